#include "input/hv_MonthPickerEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "input/hv_MonthPicker.h"

namespace {
const QColor kText(0x33, 0x33, 0x33);
}  // namespace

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
