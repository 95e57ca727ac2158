#include "controls/hv_KitButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QPainter>

#include "controls/hv_KitStyle.h"

TKitButton::TKitButton(const QString& caption, QWidget* parent, Look look) : QPushButton(parent), look_(look) {
  hv::UseKitFont(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  SetCaption(caption);
}

void TKitButton::SetLook(Look look) {
  look_ = look;
  update();
}

void TKitButton::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
}

QSize TKitButton::sizeHint() const {
  QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(text()) + 24, 32);
}

void TKitButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QPushButton::enterEvent(e);
}

void TKitButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(e);
}

void TKitButton::focusInEvent(QFocusEvent* e) {
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                   e->reason() == Qt::ShortcutFocusReason;
  QPushButton::focusInEvent(e);
}

void TKitButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool down = isDown() || isChecked();
  QColor bg, border, fg;
  if (!isEnabled()) {
    bg = hv::color::Disabled;
    border = hv::color::Border;
    fg = QColor(0xB0, 0xB3, 0xB8);
  } else if (look_ == Look::Primary) {
    bg = down ? hv::color::PrimaryPressed : hover_ ? hv::color::PrimaryHover : hv::color::Primary;
    border = bg;
    fg = Qt::white;
  } else {
    bg = down ? QColor(0xE8, 0xF1, 0xFE) : Qt::white;
    border = (down || hover_) ? hv::color::Primary : hv::color::Border;
    fg = (down || hover_) ? hv::color::Primary : hv::color::Text;
  }
  p.fillRect(r, bg);
  hv::FillOutline(p, r, border);
  if (hasFocus() && keyboardFocus_) {
    // A dotted inner line shows the keyboard focus without changing the look's colours.
    QPen pen(look_ == Look::Primary && isEnabled() ? QColor(Qt::white) : hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
  p.setPen(fg);
  p.setFont(font());
  int x = 0;
  if (!icon().isNull()) {
    const QSize is = iconSize();
    QFontMetrics fm(font());
    const int total = is.width() + 4 + fm.horizontalAdvance(text());
    x = (r.width() - total) / 2;
    icon().paint(&p, QRect(x, (r.height() - is.height()) / 2, is.width(), is.height()));
    p.drawText(QRect(x + is.width() + 4, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  } else {
    p.drawText(r, Qt::AlignCenter, text());
  }
}

// Enter presses the focused button also outside dialogs (a push button takes it only as a
// dialog's default button).
void TKitButton::keyPressEvent(QKeyEvent* e) {
  if (hv::IsPressKey(e) && isEnabled()) {
    click();
    e->accept();
    return;
  }
  QPushButton::keyPressEvent(e);
}
