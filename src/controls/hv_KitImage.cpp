#include "controls/hv_KitImage.h"

#include <QPainter>

#include "controls/hv_KitStyle.h"

TKitImage::TKitImage(QWidget* parent) : QWidget(parent) { hv::EnsureKit(); }

void TKitImage::SetPicture(const QPixmap& p) {
  picture_ = p;
  update();
}

void TKitImage::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void TKitImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (stretch_) p.drawPixmap(rect(), picture_);
  else p.drawPixmap(0, 0, picture_);
}
