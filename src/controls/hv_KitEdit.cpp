#include "controls/hv_KitEdit.h"

#include <QFocusEvent>
#include <QPainter>

#include "controls/hv_KitStyle.h"

TKitEdit::TKitEdit(QWidget* parent)
    : QLineEdit(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  hv::UseKitFont(this);
  // Text fields take part in the window's input-method switch.
  setProperty("ImeName", QString());
  setFrame(false);
  setTextMargins(8, 0, 8, 0);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, hv::color::Text);
  pal.setColor(QPalette::PlaceholderText, QColor(0xB0, 0xB3, 0xB8));
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setFocusPolicy(Qt::StrongFocus);
}

void TKitEdit::SetBorderColors(const QColor& normal, const QColor& focused) {
  normal_ = normal;
  focused_ = focused;
  update();
}

void TKitEdit::SetErrorMark(bool on) {
  error_ = on;
  update();
}

QColor TKitEdit::CurrentBorderColor() const {
  if (error_) return hv::color::Error;
  return hasFocus() ? focused_ : normal_;
}

void TKitEdit::paintEvent(QPaintEvent* e) {
  if (!isEnabled()) {
    QPainter bg(this);
    bg.fillRect(rect(), hv::color::Disabled);
  }
  QLineEdit::paintEvent(e);
  QPainter p(this);
  hv::FillOutline(p, rect(), CurrentBorderColor());
}

void TKitEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  update();
}

void TKitEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  update();
}
