#include "controls/hv_KitImageButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

#include "controls/hv_KitStyle.h"

TKitImageButton::TKitImageButton(QWidget* parent) : QAbstractButton(parent) {
  hv::EnsureKit();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void TKitImageButton::SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                                  const QPixmap& disabled) {
  normal_ = normal;
  hover_ = hover;
  pressed_ = pressed;
  disabled_ = disabled;
  updateGeometry();
  update();
}

void TKitImageButton::SetAccessibleCaption(const QString& caption) {
  setAccessibleName(caption);
  setToolTip(caption);
}

QSize TKitImageButton::sizeHint() const {
  return normal_.isNull() ? QSize(16, 16) : normal_.deviceIndependentSize().toSize();
}

void TKitImageButton::enterEvent(QEnterEvent* e) {
  over_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void TKitImageButton::leaveEvent(QEvent* e) {
  over_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void TKitImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap* pic = &normal_;
  if (!isEnabled() && !disabled_.isNull()) pic = &disabled_;
  else if (isDown() && !pressed_.isNull()) pic = &pressed_;
  else if ((over_ || isDown()) && !hover_.isNull()) pic = &hover_;
  if (!pic->isNull()) p.drawPixmap(rect(), *pic);
  if (hasFocus()) {
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// Enter presses the focused button also outside dialogs (a push button takes it only as a
// dialog's default button).
void TKitImageButton::keyPressEvent(QKeyEvent* e) {
  if (hv::IsPressKey(e) && isEnabled()) {
    click();
    e->accept();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}
