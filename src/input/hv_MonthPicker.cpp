#include "input/hv_MonthPicker.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_HolidayLookup.h"

namespace {
const QColor kText(0x33, 0x33, 0x33);
const QColor kDisabledBack(0xF0, 0xF2, 0xF5);
const QColor kCalendarOutline(0xE4, 0xE5, 0xE8);
const QColor kCaptionHot(0x42, 0x85, 0xFA);
const QColor kCaptionCold(0x35, 0x35, 0x35);
const QColor kArrow(0x99, 0x99, 0x99);
const QColor kArrowHot(0x42, 0x85, 0xFA);
constexpr int kButtonHalf = 12;
constexpr int kGridGap = 5;
constexpr int kGridMargin = 10;

QDate Today() { return QDate::currentDate(); }
// Where the header's arrows step from: the calendar's date, or today when it has none.
QDate DateOrToday(const TCalendarInfo& info) { return info.Date().isValid() ? info.Date() : Today(); }

QDate ClampedDate(int y, int m, int d) {
  const QDate first(y, m, 1);
  if (!first.isValid()) return {};
  return QDate(y, m, std::min(d, first.daysInMonth()));
}

QFont CellFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  return f;
}

QRegion RoundedRegion(const QSize& s, int corner) { return hv::RoundedRegion(QRectF(QPointF(0, 0), s), corner); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// TCalendarInfo

TCalendarInfo::TCalendarInfo(QObject* parent) : QObject(parent), date_(Today()) { RebuildCells(); }

void TCalendarInfo::Assign(const TCalendarInfo& o) {
  if (&o == this) return;
  date_ = o.date_;
  monthFmt_ = o.monthFmt_;
  yearFmt_ = o.yearFmt_;
  mode_ = o.mode_;
  level_ = o.level_;
  BackColor = o.BackColor;
  MonthBackColor = o.MonthBackColor;
  WeekBackColor = o.WeekBackColor;
  SelectBackColor = o.SelectBackColor;
  SelectTextColor = o.SelectTextColor;
  HoverBackColor = o.HoverBackColor;
  HoverTextColor = o.HoverTextColor;
  TodayTextColor = o.TodayTextColor;
  TodayBackColor = o.TodayBackColor;
  MonthTextColor = o.MonthTextColor;
  InViewTextColor = o.InViewTextColor;
  OutViewTextColor = o.OutViewTextColor;
  WeekTextColor = o.WeekTextColor;
  WeekendTextColor = o.WeekendTextColor;
  RebuildCells();
  emit OnChange();
}

void TCalendarInfo::SetDate(const QDate& date) {
  if (!date.isValid()) {
    SetDateExact(QDate());
    return;
  }
  QDate next = date_;
  switch (level_) {
    case cmDays:
      if (date != date_) next = date;
      break;
    case cmMonths:
      if (!date_.isValid() || date.year() != date_.year() || date.month() != date_.month())
        next = QDate(date.year(), date.month(), 1);
      break;
    case cmYears:
      if (!date_.isValid() || date.year() != date_.year()) next = QDate(date.year(), 1, 1);
      break;
  }
  SetDateExact(next);
}

void TCalendarInfo::SetDateExact(const QDate& date) {
  const QDate d = date.isValid() ? date : QDate();
  if (d == date_) return;
  date_ = d;
  RebuildCells();
  emit OnChange();
}

void TCalendarInfo::SetMonthFmt(const QString& fmt) {
  monthFmt_ = fmt;
  emit OnChange();
}

void TCalendarInfo::SetYearFmt(const QString& fmt) {
  yearFmt_ = fmt;
  emit OnChange();
}

void TCalendarInfo::SetCalendarMode(TCalendarMode mode) {
  if (mode_ == mode && level_ == mode) return;
  mode_ = mode;
  level_ = mode;
  RebuildCells();
  emit OnCalendarModeChange();
  emit OnChange();
}

void TCalendarInfo::SetViewLevel(TCalendarMode level) {
  if (level_ == level) return;
  level_ = level;
  RebuildCells();
  emit OnChange();
}

QString TCalendarInfo::MonthCaption() const {
  return hv::FormatPickerDate(date_.isValid() ? date_ : Today(), monthFmt_);
}

QString TCalendarInfo::YearCaption() const {
  const QDate base = date_.isValid() ? date_ : Today();
  if (level_ != cmYears) return hv::FormatPickerDate(base, yearFmt_);
  const int y0 = base.year() - base.year() % 10;
  return hv::FormatPickerDate(QDate(y0, 1, 1), yearFmt_) + QStringLiteral("－") +
         hv::FormatPickerDate(QDate(y0 + 9, 1, 1), yearFmt_);
}

void TCalendarInfo::RebuildCells() {
  const QDate today = Today();
  const QDate base = date_.isValid() ? date_ : today;
  cells_.clear();
  IHolidayLookup* holidays = HolidayLookup();
  if (level_ == cmDays) {
    const QDate first(base.year(), base.month(), 1);
    int back = first.dayOfWeek() % 7;  // days since Sunday
    if (back == 0) back = 7;           // a month starting on Sunday shows the week before
    const QDate start = first.addDays(-back);
    cells_.reserve(42);
    for (int i = 0; i < 42; ++i) {
      TCalendarData c;
      c.Date = start.addDays(i);
      c.Caption = QString::number(c.Date.day());
      c.IsSelected = date_.isValid() && c.Date == date_;
      c.IsWeekend = c.Date.dayOfWeek() >= 6;
      c.IsSelectable = c.Date.month() == base.month() && c.Date.year() == base.year();
      c.TextColor = c.IsSelectable ? InViewTextColor : OutViewTextColor;
      c.IsToday = c.Date == today;
      c.HasLunarHoliday = !holidays->LunarHoliday(c.Date).isEmpty();
      c.HasHoliday = !holidays->SolarHoliday(c.Date).isEmpty();
      cells_.push_back(c);
    }
  } else if (level_ == cmMonths) {
    cells_.reserve(12);
    for (int m = 1; m <= 12; ++m) {
      TCalendarData c;
      c.Date = ClampedDate(base.year(), m, base.day());
      c.Caption = QString::number(m) + QStringLiteral("月");
      c.IsSelected = date_.isValid() && date_.year() == base.year() && date_.month() == m;
      c.IsToday = today.year() == base.year() && today.month() == m;
      c.IsSelectable = true;
      c.TextColor = InViewTextColor;
      cells_.push_back(c);
    }
  } else {
    const int y0 = base.year() - base.year() % 10;
    cells_.reserve(12);
    for (int i = 0; i < 12; ++i) {
      TCalendarData c;
      if (i < 10) {
        const int y = y0 + i;
        c.Date = ClampedDate(y, base.month(), base.day());
        c.Caption = QString::number(y);
        c.IsSelected = date_.isValid() && date_.year() == y;
        c.IsToday = today.year() == y;
        c.IsSelectable = c.Date.isValid();
      } else {
        c.IsEmpty = true;
      }
      c.TextColor = InViewTextColor;
      cells_.push_back(c);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TMonthPickerEdit

TMonthPickerEdit::TMonthPickerEdit(TCustomMonthPicker* picker) : QLineEdit(picker), picker_(picker) {
  setFrame(false);
  QFont f(QStringLiteral("Microsoft YaHei"));
  f.setPointSize(9);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, kText);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
}

TMonthPickerEdit::~TMonthPickerEdit() { FreeHint(); }

void TMonthPickerEdit::SetHintType(THintType type) {
  hintType_ = type;
  if (picker_) picker_->update();
  UpdateHint();
}

void TMonthPickerEdit::SetHintText(const QString& text) {
  const bool flip = text.isEmpty() != hintText_.isEmpty();
  hintText_ = text;
  if (flip && picker_) picker_->update();
  UpdateHint();
}

void TMonthPickerEdit::UpdateHint() {
  if (!hasFocus() || !HasErrorMark()) {
    FreeHint();
    return;
  }
  if (!bubble_) bubble_ = new THintBubble(this);
  bubble_->ShowFor(this, hintText_, THintBubble::Look::Error);
}

void TMonthPickerEdit::FreeHint() { THintBubble::Release(bubble_); }

void TMonthPickerEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (picker_ && text().isEmpty() && !picker_->DisplayText().isEmpty()) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(kText);
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               picker_->DisplayText());
  }
}

void TMonthPickerEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (!picker_) return;
  picker_->update();
  if (!picker_->hadFocus_) {
    picker_->hadFocus_ = true;
    emit picker_->OnEnter();
  }
  UpdateHint();
}

void TMonthPickerEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  FreeHint();
  if (!picker_) return;
  picker_->update();
  if (e->reason() == Qt::PopupFocusReason) return;  // our drop-down or a menu took it for a while
  picker_->EditExited();
}

void TMonthPickerEdit::keyPressEvent(QKeyEvent* e) {
  if (picker_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !isReadOnly()) {
    e->accept();
    picker_->RewriteFromText();
    picker_->setFocus(Qt::OtherFocusReason);
    picker_->update();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TMonthPickerEdit::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  if (bubble_) UpdateHint();
}

bool TMonthPickerEdit::event(QEvent* e) {
  // The composition window of an input method may cover the bubble; keep the bubble on top.
  if (bubble_ && (e->type() == QEvent::InputMethod || e->type() == QEvent::InputMethodQuery))
    bubble_->raise();
  return QLineEdit::event(e);
}

// ---------------------------------------------------------------------------------------------
// TMonthPickerCalendar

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

// ---------------------------------------------------------------------------------------------
// TCustomMonthPicker

TCustomMonthPicker::TCustomMonthPicker(QWidget* parent) : QWidget(parent) {
  hv::EnsureFonts();
  calendar_ = new TMonthPickerCalendar(this);
  DoLoadButtonImage();
  edit_ = new TMonthPickerEdit(this);
  // Clicks go to the button, not to the focus: the clear button needs to know whether the field
  // had the focus. Tab reaches the field.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, true);
  setAutoFillBackground(false);
  resize(130, 30);
  connect(edit_, &QLineEdit::textChanged, this, &TCustomMonthPicker::EditTextChanged);
  edit_->setText(hv::FormatPickerDate(Today(), dateFmt_));
  LayoutEdit();
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Leaving the picker (the field or the picker itself) for a widget outside it.
    if ((old == this || old == edit_) && now && now != this && now != edit_ && now != calendar_ &&
        !calendar_->isAncestorOf(now))
      FocusLeftPicker();
  });
}

TCustomMonthPicker::~TCustomMonthPicker() {
  // Children die after this body; their focus changes must not reach a half-destroyed picker.
  disconnect(focusConnection_);
  // An open drop-down closes while it dies, and the focus goes back to the field: neither may
  // call back into the picker or its owner any more.
  calendar_->DetachPicker();
  edit_->DetachPicker();
}

void TCustomMonthPicker::DoLoadButtonImage() {
  // The button picture is drawn here: a clear cross on the left half, a calendar on the right.
  // It is drawn at the screen's own ratio, so that it stays sharp on a scaled screen.
  const qreal dpr = qMax<qreal>(1.0, devicePixelRatioF());
  QPixmap pm(QSize(2 * kButtonHalf, kButtonHalf) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Clear: a grey disc with a white cross.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC0, 0xC4, 0xCC));
  p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  QPen cross(Qt::white, 1.4);
  cross.setCapStyle(Qt::RoundCap);
  p.setPen(cross);
  p.drawLine(QPointF(3.8, 3.8), QPointF(8.2, 8.2));
  p.drawLine(QPointF(8.2, 3.8), QPointF(3.8, 8.2));
  // Calendar: a frame with a header bar, two rings and a few day dots.
  const QColor cal(0x99, 0x99, 0x99);
  p.setPen(QPen(cal, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(12.5, 1.5, 11, 10), 1.5, 1.5);
  p.fillRect(QRectF(12.5, 1.5, 11, 3), cal);
  p.setPen(QPen(cal, 1.2));
  p.drawLine(QPointF(15.5, 0.5), QPointF(15.5, 2.5));
  p.drawLine(QPointF(20.5, 0.5), QPointF(20.5, 2.5));
  p.setPen(Qt::NoPen);
  p.setBrush(cal);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) p.drawRect(QRectF(14.5 + c * 2.5, 6.2 + r * 2.3, 1.4, 1.4));
  p.end();
  buttonImage_ = pm;
}

TCalendarInfo* TCustomMonthPicker::Calendar() const { return calendar_->Info(); }

void TCustomMonthPicker::SetCalendar(const TCalendarInfo& info) {
  calendar_->Info()->Assign(info);
  calendar_->ApplyLayout();
}

QDate TCustomMonthPicker::Date() {
  if (edit_->isModified()) {
    const QString text = edit_->text();
    QDate d;
    if (OnStrToDate) {
      bool ok = false;
      LogFailures(QStringLiteral("[TCustomMonthPicker.GetDate]"), [&] { ok = OnStrToDate(text, d); });
      if (ok && d.isValid()) Calendar()->SetDate(d);
    } else if (hv::ReadYmd(NormalizeText(text, CalendarMode()), d)) {
      Calendar()->SetDate(d);
    }
  }
  return Calendar()->Date();
}

void TCustomMonthPicker::SetDate(const QDate& date) {
  if (!date.isValid()) {
    Clear();
    return;
  }
  Calendar()->SetDate(date);
  edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  update();
}

void TCustomMonthPicker::SetDateFmt(const QString& fmt) {
  dateFmt_ = fmt;
  update();
}

QString TCustomMonthPicker::Text() const { return edit_->text(); }

void TCustomMonthPicker::SetText(const QString& text) {
  edit_->setText(text);
  // Read as typed text the next time the date is asked for.
  edit_->setModified(!text.isEmpty());
  update();
}

void TCustomMonthPicker::Clear() {
  edit_->setText(QString());
  Calendar()->SetDateExact(QDate());
  update();
}

TCalendarMode TCustomMonthPicker::CalendarMode() const { return Calendar()->CalendarMode(); }

void TCustomMonthPicker::SetCalendarMode(TCalendarMode mode) {
  Calendar()->SetCalendarMode(mode);
  dateFmt_ = mode == cmDays ? QStringLiteral("yyyy.m.d") : mode == cmMonths ? QStringLiteral("yyyy.m") : QStringLiteral("yyyy");
  if (!edit_->text().isEmpty()) {
    QDate d = Calendar()->Date();
    if (d.isValid()) edit_->setText(hv::FormatPickerDate(d, dateFmt_));
  }
  calendar_->ApplyLayout();
  update();
}

bool TCustomMonthPicker::ReadOnly() const { return edit_->isReadOnly(); }

void TCustomMonthPicker::SetReadOnly(bool readOnly) {
  edit_->setReadOnly(readOnly);
  update();
}

void TCustomMonthPicker::SetDisplayText(const QString& text) {
  displayText_ = text;
  edit_->update();
}

QString TCustomMonthPicker::MonthFmt() const { return Calendar()->MonthFmt(); }
void TCustomMonthPicker::SetMonthFmt(const QString& fmt) { Calendar()->SetMonthFmt(fmt); }
QString TCustomMonthPicker::YearFmt() const { return Calendar()->YearFmt(); }
void TCustomMonthPicker::SetYearFmt(const QString& fmt) { Calendar()->SetYearFmt(fmt); }

void TCustomMonthPicker::SetFocusBorderColor(const QColor& c) {
  focusBorder_ = c;
  update();
}
void TCustomMonthPicker::SetUnFocusBorderColor(const QColor& c) {
  unfocusBorder_ = c;
  update();
}
void TCustomMonthPicker::SetDisableColor(const QColor& c) {
  disableColor_ = c;
  update();
}

void TCustomMonthPicker::SetHintText(const QString& text) { edit_->SetHintText(text); }
void TCustomMonthPicker::SetHintType(THintType type) { edit_->SetHintType(type); }
QString TCustomMonthPicker::HintText() const { return edit_->HintText(); }
THintType TCustomMonthPicker::HintType() const { return edit_->HintType(); }

bool TCustomMonthPicker::IsDroppedDown() const { return calendar_->isVisible(); }

QRect TCustomMonthPicker::ButtonRect() const {
  return QRect(width() - 6 - kButtonHalf, (height() - kButtonHalf) / 2, kButtonHalf, kButtonHalf);
}

QColor TCustomMonthPicker::CurrentBorderColor() const {
  if (!isEnabled()) return disableColor_;
  if (edit_->HintType() == htErr && !edit_->HintText().isEmpty()) return hv::ErrorColor();
  if (hover_ || IsDroppedDown()) return focusBorder_;
  return unfocusBorder_;
}

QString TCustomMonthPicker::NormalizeText(const QString& text, TCalendarMode level) {
  return hv::NormalizePickerText(text, level);
}

bool TCustomMonthPicker::ReadText(const QString& text, QDate& date) const {
  if (OnStrToDate) {
    bool ok = false;
    QDate d;
    LogFailures(QStringLiteral("[TCustomMonthPicker.StrToDate]"), [&] { ok = OnStrToDate(text, d); });
    if (!ok || !d.isValid()) return false;
    date = d;
    return true;
  }
  return hv::ReadYmd(NormalizeText(text, CalendarMode()), date);
}

void TCustomMonthPicker::RewriteFromText() {
  QDate d;
  if (hv::ReadYmd(NormalizeText(edit_->text(), CalendarMode()), d)) {
    Calendar()->SetDate(d);
    edit_->setText(hv::FormatPickerDate(d, dateFmt_));
  } else {
    edit_->setText(QString());  // the calendar date goes with the text
  }
}

void TCustomMonthPicker::EditExited() {
  if (edit_->text().isEmpty()) return;
  QDate d;
  if (ReadText(edit_->text(), d)) Calendar()->SetDate(d);
}

void TCustomMonthPicker::FocusLeftPicker() {
  hadFocus_ = false;
  if (!edit_->isReadOnly() && !edit_->text().isEmpty()) RewriteFromText();
  update();
  emit OnExit();
}

void TCustomMonthPicker::EditTextChanged(const QString& text) {
  if (text.isEmpty()) Calendar()->SetDateExact(QDate());
  update();
}

void TCustomMonthPicker::DropDown() {
  QDate d;
  if (!ReadText(edit_->text(), d)) d = Today();
  // The date is taken at the level the calendar still shows, then the level is reset.
  Calendar()->SetDate(d);
  edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  Calendar()->SetViewLevel(CalendarMode());
  calendar_->ApplyLayout();

  const QSize size = calendar_->size();
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  QRect screen;
  if (QScreen* s = this->screen()) screen = s->geometry();
  int left = topLeft.x();
  int top = topLeft.y() + height() + 1;
  if (!screen.isEmpty()) {
    if (left + size.width() > screen.right() + 1) left = screen.right() + 1 - size.width();
    if (left < screen.left()) left = screen.left();
    if (top + size.height() > screen.bottom() + 1) top = topLeft.y() - size.height() - 1;
  }
  calendar_->move(left, top);
  calendar_->show();
  update();
}

void TCustomMonthPicker::CalendarHidden(bool /*chosen*/) {
  Calendar()->SetViewLevel(CalendarMode());
  if (OnCalendarFormHide) {
    LogFailures(QStringLiteral("[TCustomMonthPicker.CalendarFormHide]"), [&] { OnCalendarFormHide(this); });
  } else {
    edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  }
  if (isVisible() && edit_->isVisible()) edit_->setFocus(Qt::OtherFocusReason);
  update();
}

void TCustomMonthPicker::LayoutEdit() {
  const int h = std::min(height() - 4, edit_->sizeHint().height());
  edit_->setGeometry(4, (height() - h) / 2, std::max(0, width() - 22), h);
}

void TCustomMonthPicker::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutEdit();
  setMask(RoundedRegion(size(), 4));
}

void TCustomMonthPicker::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    edit_->setVisible(isEnabled());
    update();
  }
}

void TCustomMonthPicker::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void TCustomMonthPicker::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  hover_ = true;
  update();
}

void TCustomMonthPicker::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hover_ = false;
  update();
}

void TCustomMonthPicker::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || edit_->isReadOnly() || !isEnabled()) return;
  if (!ButtonRect().contains(e->position().toPoint())) return;
  if (edit_->hasFocus() && !edit_->text().isEmpty()) {
    edit_->setText(QString());
    Calendar()->SetDateExact(QDate());
    setFocus(Qt::MouseFocusReason);
    update();
    return;
  }
  DropDown();
}

void TCustomMonthPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(0.5, 0.5, width() - 1, height() - 1);
  QPainterPath path;
  path.addRoundedRect(box, hv::CornerRadius(6), hv::CornerRadius(6));
  p.fillPath(path, isEnabled() ? QColor(Qt::white) : kDisabledBack);
  p.setPen(QPen(CurrentBorderColor(), 1));
  p.drawPath(path);
  p.setRenderHint(QPainter::Antialiasing, false);
  const bool clear = edit_->hasFocus() && !edit_->text().isEmpty();
  // The half of the button picture for the current state, drawn straight from the picture.
  if (!buttonImage_.isNull()) {
    // The half is cut in the picture's own pixels and keeps its ratio.
    const int side = qRound(kButtonHalf * buttonImage_.devicePixelRatio());
    p.drawPixmap(ButtonRect().topLeft(), buttonImage_.copy(clear ? 0 : side, 0, side, side));
  }
  if (!isEnabled()) {
    p.setFont(edit_->font());
    p.setPen(kText);
    p.drawText(edit_->geometry().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               edit_->text());
  }
}
