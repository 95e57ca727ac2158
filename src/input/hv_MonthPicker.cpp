/*
 * Implements a date box made of a text field, a button and a drop-down calendar. The calendar
 * holds the date and the field holds its text; most changes go to the calendar first, and its date
 * is then formatted back into the field. Typed text is read into the calendar later, when the date
 * is asked for, the focus leaves or the drop-down opens. Emptying the field drops the calendar's
 * date through textChanged. The read-only state and the error mark live in the field, and the
 * picker passes them on.
 */
#include "input/hv_MonthPicker.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <algorithm>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"

namespace {
const QColor kText(0x33, 0x33, 0x33);
const QColor kDisabledBack(0xF0, 0xF2, 0xF5);
// Side of each square half of the button picture, in logical pixels; the button's place and the
// picture's cut both depend on it.
constexpr int kButtonHalf = 12;
}  // namespace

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
  // setText leaves the field unmodified, so Date() answers from the calendar until something is
  // typed.
  edit_->setText(hv::FormatPickerDate(QDate::currentDate(), dateFmt_));
  LayoutEdit();
  // A null `now` means that no widget of the application has the focus, as after switching to
  // another program; this is not treated as leaving, so half-typed text stays as it is.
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
  // Must come before the painter is opened: at ratio 2 the 48 by 24 pixels are then addressed as
  // 24 by 12, and the coordinates below hold at any ratio.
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

// Only modified text is read, and reading it also moves the calendar's date. Text that cannot be
// read leaves the former date in place, which is then the answer.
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
  // The calendar's date is formatted and not the argument, so the field shows what the calendar
  // kept. setText also resets the modified flag, so this text is not parsed again.
  edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  update();
}

// Used from the next time a date is written to the field. SetCalendarMode replaces the format, so
// a custom one has to be set after the mode.
void TCustomMonthPicker::SetDateFmt(const QString& fmt) {
  dateFmt_ = fmt;
  update();
}

QString TCustomMonthPicker::Text() const { return edit_->text(); }

void TCustomMonthPicker::SetText(const QString& text) {
  // setText resets the modified flag, so the flag has to be set after it.
  edit_->setText(text);
  // Read as typed text the next time the date is asked for.
  edit_->setModified(!text.isEmpty());
  update();
}

void TCustomMonthPicker::Clear() {
  edit_->setText(QString());
  // Needed besides the textChanged handler: that signal does not come when the field was already
  // empty, and the calendar could still hold a date.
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

// At the initial size of 130 by 30 this is x = 130 - 6 - 12 = 112 and y = (30 - 12) / 2 = 9, a
// square of 12.
QRect TCustomMonthPicker::ButtonRect() const {
  return QRect(width() - 6 - kButtonHalf, (height() - kButtonHalf) / 2, kButtonHalf, kButtonHalf);
}

// The first case that applies wins: disabled, then the error mark, then hover or an open calendar.
// Focus in the field alone does not change the colour.
QColor TCustomMonthPicker::CurrentBorderColor() const {
  if (!isEnabled()) return disableColor_;
  if (edit_->HintType() == htErr && !edit_->HintText().isEmpty()) return hv::ErrorColor();
  if (hover_ || IsDroppedDown()) return focusBorder_;
  return unfocusBorder_;
}

QString TCustomMonthPicker::NormalizeText(const QString& text, TCalendarMode level) {
  return hv::NormalizePickerText(text, level);
}

// An installed OnStrToDate replaces the built-in reading altogether: it gets the text as typed,
// and its refusal is final. On its failure `date` keeps its value.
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

// Takes over the date but leaves the text as typed; rewriting it in the display format is left to
// FocusLeftPicker.
void TCustomMonthPicker::EditExited() {
  if (edit_->text().isEmpty()) return;
  QDate d;
  if (ReadText(edit_->text(), d)) Calendar()->SetDate(d);
}

void TCustomMonthPicker::FocusLeftPicker() {
  hadFocus_ = false;
  // Done before OnExit is emitted, so that its receivers find the rewritten text. A read-only
  // field keeps its text.
  if (!edit_->isReadOnly() && !edit_->text().isEmpty()) RewriteFromText();
  update();
  emit OnExit();
}

void TCustomMonthPicker::EditTextChanged(const QString& text) {
  // An invalid date stands for no date here. RewriteFromText relies on this handler when it
  // empties the field.
  if (text.isEmpty()) Calendar()->SetDateExact(QDate());
  update();
}

void TCustomMonthPicker::DropDown() {
  QDate d;
  // Empty or unreadable text opens the calendar at today, and that date is written to the field at
  // once, before anything is chosen.
  if (!ReadText(edit_->text(), d)) d = QDate::currentDate();
  // The date is taken at the level the calendar still shows, then the level is reset.
  Calendar()->SetDate(d);
  edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  Calendar()->SetViewLevel(CalendarMode());
  calendar_->ApplyLayout();

  // Read after ApplyLayout, since the level on show can change the size.
  const QSize size = calendar_->size();
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  QRect screen;
  if (QScreen* s = this->screen()) screen = s->geometry();
  int left = topLeft.x();
  int top = topLeft.y() + height() + 1;
  if (!screen.isEmpty()) {
    // right() is the last column inside, hence the + 1. On a screen 1920 wide starting at 0, a
    // calendar 250 wide at 1800 would end at 2050 and moves to 1670. The left edge is checked
    // afterwards and wins if the calendar is wider than the screen.
    if (left + size.width() > screen.right() + 1) left = screen.right() + 1 - size.width();
    if (left < screen.left()) left = screen.left();
    // Without room below, it goes above the box with the same gap of one pixel: for a box at 1000
    // and a height of 200, top becomes 799.
    if (top + size.height() > screen.bottom() + 1) top = topLeft.y() - size.height() - 1;
  }
  calendar_->move(left, top);
  calendar_->show();
  update();
}

void TCustomMonthPicker::CalendarHidden(bool /*chosen*/) {
  Calendar()->SetViewLevel(CalendarMode());
  // An installed handler takes over the writing of the text; the field is not filled in here then.
  if (OnCalendarFormHide) {
    LogFailures(QStringLiteral("[TCustomMonthPicker.CalendarFormHide]"), [&] { OnCalendarFormHide(this); });
  } else {
    edit_->setText(hv::FormatPickerDate(Calendar()->Date(), dateFmt_));
  }
  // A hidden field, as in a disabled picker, is not given the focus.
  if (isVisible() && edit_->isVisible()) edit_->setFocus(Qt::OtherFocusReason);
  update();
}

void TCustomMonthPicker::LayoutEdit() {
  const int h = std::min(height() - 4, edit_->sizeHint().height());
  // The 22 is the left margin of 4 plus the 18 that ButtonRect takes on the right. At a width of
  // 130 the field spans 4 to 112, just where the button starts, so the two must change together.
  edit_->setGeometry(4, (height() - h) / 2, std::max(0, width() - 22), h);
}

void TCustomMonthPicker::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutEdit();
  setMask(hv::RoundedRegion(QRectF(QPointF(0, 0), size()), 4));
}

void TCustomMonthPicker::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    // While disabled the field is hidden and paintEvent draws its text instead.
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
  // Works only because a click does not move the focus by itself: the field still has it here if
  // it had it before the press.
  if (edit_->hasFocus() && !edit_->text().isEmpty()) {
    edit_->setText(QString());
    Calendar()->SetDateExact(QDate());
    // With the focus on the picker, the next click on the button opens the calendar. The
    // focusChanged handler does not count this move as leaving.
    setFocus(Qt::MouseFocusReason);
    update();
    return;
  }
  DropDown();
}

void TCustomMonthPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the outline is
  // neither blurred nor cut off at the edges.
  const QRectF box(0.5, 0.5, width() - 1, height() - 1);
  QPainterPath path;
  path.addRoundedRect(box, hv::CornerRadius(6), hv::CornerRadius(6));
  p.fillPath(path, isEnabled() ? QColor(Qt::white) : kDisabledBack);
  p.setPen(QPen(CurrentBorderColor(), 1));
  p.drawPath(path);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The same condition as in mousePressEvent, so the picture shows what a click will do; change
  // both together.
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
