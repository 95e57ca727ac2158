#include "controls/hv_KitPanel.h"

#include <QPainter>

#include "controls/hv_KitStyle.h"

TKitPanel::TKitPanel(QWidget* parent, const QColor& background) : QWidget(parent), background_(background) {
  hv::EnsureKit();
  for (auto& c : colors_) c = hv::color::Border;
  setAttribute(Qt::WA_StyledBackground, false);
}

void TKitPanel::SetBackground(const QColor& c) {
  background_ = c;
  update();
}

int TKitPanel::SideIndex(Side s) const {
  switch (s) {
    case Left: return 0;
    case Top: return 1;
    case Right: return 2;
    default: return 3;
  }
}

void TKitPanel::SetBorder(int sides, const QColor& c, int width) {
  for (Side s : {Left, Top, Right, Bottom}) {
    if (!(sides & s)) continue;
    widths_[SideIndex(s)] = width < 0 ? 0 : width;
    colors_[SideIndex(s)] = c;
  }
  update();
}

int TKitPanel::BorderWidth(Side side) const { return widths_[SideIndex(side)]; }
QColor TKitPanel::BorderColor(Side side) const { return colors_[SideIndex(side)]; }

void TKitPanel::SetBackgroundPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void TKitPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (background_.isValid() && background_.alpha() > 0) p.fillRect(r, background_);
  if (!picture_.isNull()) p.drawPixmap(r, picture_);
  const int l = widths_[0], t = widths_[1], rt = widths_[2], b = widths_[3];
  if (l) p.fillRect(QRect(0, 0, l, r.height()), colors_[0]);
  if (t) p.fillRect(QRect(0, 0, r.width(), t), colors_[1]);
  if (rt) p.fillRect(QRect(r.width() - rt, 0, rt, r.height()), colors_[2]);
  if (b) p.fillRect(QRect(0, r.height() - b, r.width(), b), colors_[3]);
}

void TKitPanel::mousePressEvent(QMouseEvent* e) {
  emit mousePressed(e);
  QWidget::mousePressEvent(e);
}

void TKitPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit doubleClicked(e);
  QWidget::mouseDoubleClickEvent(e);
}
