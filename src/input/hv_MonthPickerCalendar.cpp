#include "input/hv_MonthPickerCalendar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"

namespace {
const QColor kCalendarOutline(0xE4, 0xE5, 0xE8);
const QColor kCaptionHot(0x42, 0x85, 0xFA);
const QColor kCaptionCold(0x35, 0x35, 0x35);
const QColor kArrow(0x99, 0x99, 0x99);
const QColor kArrowHot(0x42, 0x85, 0xFA);
constexpr int kGridGap = 5;
constexpr int kGridMargin = 10;

// Where the header's arrows step from: the calendar's date, or today when it has none.
QDate DateOrToday(const TCalendarInfo& info) { return info.Date().isValid() ? info.Date() : QDate::currentDate(); }

QFont CellFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  return f;
}

QRegion RoundedRegion(const QSize& s, int corner) { return hv::RoundedRegion(QRectF(QPointF(0, 0), s), corner); }
}  // namespace

TMonthPickerCalendar::TMonthPickerCalendar(TCustomMonthPicker* picker)
    : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint),
      picker_(picker),
      info_(new TCalendarInfo(this)) {
  setWindowTitle(QStringLiteral("日历窗口"));
  setFont(QFont(QString::fromLatin1("Arial")));  // heap copy: font names outlive the module
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  resize(kWidth, kDayHeight);
  connect(info_, &TCalendarInfo::OnChange, this, qOverload<>(&QWidget::update));
}

QRect TMonthPickerCalendar::PrevYearRect() const { return QRect(12, 15, 20, 20); }
QRect TMonthPickerCalendar::PrevMonthRect() const {
  return info_->ViewLevel() == cmDays ? QRect(36, 15, 20, 20) : QRect();
}
QRect TMonthPickerCalendar::NextMonthRect() const {
  return info_->ViewLevel() == cmDays ? QRect(width() - 56, 15, 20, 20) : QRect();
}
QRect TMonthPickerCalendar::NextYearRect() const { return QRect(width() - 32, 15, 20, 20); }

QRect TMonthPickerCalendar::YearCaptionRect() const {
  QFont f = font();
  f.setPixelSize(14);
  const QFontMetrics fm(f);
  const int yw = fm.horizontalAdvance(info_->YearCaption()) + 4;
  if (info_->ViewLevel() != cmDays) {
    // Fills the header between the year arrows; the text is centred in it.
    const int left = PrevYearRect().right() + 1;
    return QRect(left, 10, NextYearRect().left() - left, 30);
  }
  const int mw = fm.horizontalAdvance(info_->MonthCaption()) + 4;
  return QRect((width() - yw - mw) / 2, 10, yw, 30);
}

QRect TMonthPickerCalendar::MonthCaptionRect() const {
  if (info_->ViewLevel() != cmDays) return {};
  const QRect y = YearCaptionRect();
  QFont f = font();
  f.setPixelSize(14);
  const int mw = QFontMetrics(f).horizontalAdvance(info_->MonthCaption()) + 4;
  return QRect(y.right() + 1, 10, mw, 30);
}

QRect TMonthPickerCalendar::WeekRect() const {
  if (info_->ViewLevel() != cmDays) return {};
  return QRect(1, kHeaderHeight, width() - 2, kWeekHeight);
}

QRect TMonthPickerCalendar::GridRect() const {
  const int top = info_->ViewLevel() == cmDays ? kHeaderHeight + kWeekHeight + kGridGap : kHeaderHeight;
  return QRect(kGridMargin, top, width() - 2 * kGridMargin, height() - top - kGridMargin);
}

QRect TMonthPickerCalendar::CellRect(int index) const {
  const int cols = info_->Columns(), rows = info_->Rows();
  if (index < 0 || index >= cols * rows) return {};
  const QRect g = GridRect();
  const int c = index % cols, r = index / cols;
  // Equal shares; the remainder goes to the last column and row.
  const int x0 = g.left() + g.width() * c / cols, x1 = g.left() + g.width() * (c + 1) / cols;
  const int y0 = g.top() + g.height() * r / rows, y1 = g.top() + g.height() * (r + 1) / rows;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

int TMonthPickerCalendar::CellAt(const QPoint& p) const {
  const int n = info_->Columns() * info_->Rows();
  for (int i = 0; i < n; ++i)
    if (CellRect(i).contains(p)) return i;
  return -1;
}

void TMonthPickerCalendar::ApplyLayout() {
  const int h = info_->ViewLevel() == cmDays ? kDayHeight : kDayHeight - kWeekHeight - kGridGap;
  if (height() != h) resize(kWidth, h);
  setMask(RoundedRegion(size(), 20));
  hoverCell_ = -1;
  update();
}

void TMonthPickerCalendar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  setMask(RoundedRegion(size(), 20));
}

void TMonthPickerCalendar::PrevMonth() {
  const QDate base = DateOrToday(*info_);
  info_->SetDate(base.addMonths(-1));
}

void TMonthPickerCalendar::NextMonth() {
  const QDate base = DateOrToday(*info_);
  info_->SetDate(base.addMonths(1));
}

void TMonthPickerCalendar::PrevYear() {
  const QDate base = DateOrToday(*info_);
  info_->SetDate(base.addYears(info_->ViewLevel() == cmYears ? -10 : -1));
}

void TMonthPickerCalendar::NextYear() {
  const QDate base = DateOrToday(*info_);
  info_->SetDate(base.addYears(info_->ViewLevel() == cmYears ? 10 : 1));
}

void TMonthPickerCalendar::ShowMonths() {
  info_->SetViewLevel(cmMonths);
  ApplyLayout();
}

void TMonthPickerCalendar::ShowYears() {
  info_->SetViewLevel(cmYears);
  ApplyLayout();
}

void TMonthPickerCalendar::ClickCell(int index) {
  if (index < 0 || index >= info_->Cells().size()) return;
  const TCalendarData cell = info_->Cells()[index];
  if (!picker_ || cell.IsEmpty || !cell.Date.isValid()) return;
  const TCalendarMode level = info_->ViewLevel();
  if (level > info_->CalendarMode()) {
    info_->SetViewLevel(TCalendarMode(int(level) - 1));
    info_->SetDate(cell.Date);
    ApplyLayout();
    return;
  }
  if (!cell.IsSelectable) return;
  bool canSelect = true;
  if (picker_->OnSelectDate &&
      !LogFailures(QStringLiteral("[TMonthPickerCalendar.ClickCell]"), [&] { picker_->OnSelectDate(picker_, cell.Date, canSelect); }))
    canSelect = false;
  if (!canSelect) return;
  info_->SetDate(cell.Date);
  chosen_ = true;
  hide();
}

void TMonthPickerCalendar::SetHover(int index) {
  if (index >= 0 && (index >= info_->Cells().size() || !info_->Cells()[index].IsSelectable)) index = -1;
  if (hoverCell_ == index) return;
  hoverCell_ = index;
  update();
}

void TMonthPickerCalendar::mouseMoveEvent(QMouseEvent* e) {
  mouse_ = e->position().toPoint();
  SetHover(GridRect().contains(mouse_) ? CellAt(mouse_) : -1);
  update();
}

void TMonthPickerCalendar::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  mouse_ = QPoint(-1, -1);
  SetHover(-1);
  update();
}

void TMonthPickerCalendar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  if (!rect().contains(p)) return;
  if (PrevYearRect().contains(p)) PrevYear();
  else if (PrevMonthRect().contains(p)) PrevMonth();
  else if (NextMonthRect().contains(p)) NextMonth();
  else if (NextYearRect().contains(p)) NextYear();
  else if (MonthCaptionRect().contains(p)) ShowMonths();
  else if (YearCaptionRect().contains(p)) ShowYears();
  else if (GridRect().contains(p)) ClickCell(CellAt(p));
}

void TMonthPickerCalendar::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TMonthPickerCalendar::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The drop shadow is the desktop's to draw, as it draws those of other field pop-ups: to it
  // this window is a combo-box pop-up (_NET_WM_WINDOW_TYPE_COMBO on X11). Qt hands the type
  // over only to a window that exists, which it does now, before the window is mapped.
  if (!testAttribute(Qt::WA_X11NetWmWindowTypeCombo)) setAttribute(Qt::WA_X11NetWmWindowTypeCombo);
}

void TMonthPickerCalendar::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  const bool chosen = chosen_;
  chosen_ = false;
  hoverCell_ = -1;
  if (picker_) picker_->CalendarHidden(chosen);
}

void TMonthPickerCalendar::DrawArrow(QPainter& p, const QRect& r, bool left, bool doubled, bool hot) {
  if (r.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(hot ? kArrowHot : kArrow, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  const QPointF c = QRectF(r).center();
  const qreal dx = left ? -1 : 1;
  auto chevron = [&](qreal shift) {
    const QPointF tip(c.x() + dx * 3 + shift, c.y());
    p.drawLine(tip, QPointF(tip.x() - dx * 4, c.y() - 4));
    p.drawLine(tip, QPointF(tip.x() - dx * 4, c.y() + 4));
  };
  if (doubled) {
    chevron(-dx * 2.5);
    chevron(dx * 2.5);
  } else {
    chevron(0);
  }
  p.restore();
}

void TMonthPickerCalendar::DrawCell(QPainter& p, int index, const QFont& f) {
  TCalendarData& cell = info_->Cells()[index];
  const QRect r = CellRect(index);
  cell.IsHovered = index == hoverCell_;
  if (picker_ && picker_->OnDrawDateCaption) {
    cell.Handled = false;
    p.save();
    if (!LogFailures(QStringLiteral("[TMonthPickerCalendar.DrawCell]"), [&] { picker_->OnDrawDateCaption(picker_, &p, r, cell); }))
      cell.Handled = false;
    p.restore();
    if (cell.Handled) return;
  }
  if (cell.IsEmpty) return;
  QColor text = cell.TextColor;
  QColor disc;
  if (cell.IsHovered) {
    disc = info_->HoverBackColor;
    text = info_->HoverTextColor;
  } else if (cell.IsSelected) {
    disc = info_->SelectBackColor;
    text = info_->SelectTextColor;
  } else if (cell.IsToday) {
    disc = info_->TodayBackColor;
    text = info_->TodayTextColor;
  }
  p.setFont(f);
  if (disc.isValid()) {
    const QString sample = info_->ViewLevel() == cmDays   ? QStringLiteral("29日")
                           : info_->ViewLevel() == cmMonths ? QStringLiteral("12月")
                                                          : QStringLiteral("9999");
    int d = QFontMetrics(f).horizontalAdvance(sample);
    if (r.width() > d + 12) d += 12;
    d = std::min({d, r.width(), r.height()});
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    const QPointF c = QRectF(r).center();
    p.drawEllipse(c, d / 2.0, d / 2.0);
    p.restore();
  }
  p.setPen(text);
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, cell.Caption.left(20));
}

void TMonthPickerCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), info_->BackColor);
  p.fillRect(QRect(0, 0, width(), kHeaderHeight), info_->MonthBackColor);

  // Header: arrows and captions.
  DrawArrow(p, PrevYearRect(), true, true, PrevYearRect().contains(mouse_));
  DrawArrow(p, PrevMonthRect(), true, false, PrevMonthRect().contains(mouse_));
  DrawArrow(p, NextMonthRect(), false, false, NextMonthRect().contains(mouse_));
  DrawArrow(p, NextYearRect(), false, true, NextYearRect().contains(mouse_));
  QFont hf = font();
  hf.setPixelSize(14);
  p.setFont(hf);
  const QRect yr = YearCaptionRect();
  p.setPen(yr.contains(mouse_) ? kCaptionHot : kCaptionCold);
  p.drawText(yr, Qt::AlignCenter | Qt::TextSingleLine, info_->YearCaption());
  const QRect mr = MonthCaptionRect();
  if (!mr.isEmpty()) {
    p.setPen(mr.contains(mouse_) ? kCaptionHot : kCaptionCold);
    p.drawText(mr, Qt::AlignCenter | Qt::TextSingleLine, info_->MonthCaption());
  }

  // Weekday strip, Sunday first.
  const QFont cellFont = CellFont();  // once a paint, not once a cell
  const QRect wr = WeekRect();
  if (!wr.isEmpty()) {
    p.fillRect(wr, info_->WeekBackColor);
    static const char16_t* kDays[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    p.setFont(cellFont);
    const QRect g = GridRect();
    for (int i = 0; i < 7; ++i) {
      const int x0 = g.left() + g.width() * i / 7, x1 = g.left() + g.width() * (i + 1) / 7;
      p.setPen(i == 0 || i == 6 ? info_->WeekendTextColor : info_->WeekTextColor);
      p.drawText(QRect(x0, wr.top(), x1 - x0, wr.height()), Qt::AlignCenter, QString::fromUtf16(kDays[i]));
    }
  }

  const int n = std::min<int>(info_->Cells().size(), info_->Columns() * info_->Rows());
  for (int i = 0; i < n; ++i) DrawCell(p, i, cellFont);

  // Outline and the line under the header.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kCalendarOutline, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), hv::CornerRadius(20), hv::CornerRadius(20));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(kCalendarOutline, 1));
  p.drawLine(12, kHeaderHeight - 1, width() - 13, kHeaderHeight - 1);
}
