#include "grid/f_frmVSTPanel.h"

#include <QPainter>

TVSTPanel::TVSTPanel(QWidget* parent) : QWidget(parent) {}

void TVSTPanel::SetBorders(bool left, bool top, bool right, bool bottom, QColor color) {
  l_ = left; t_ = top; r_ = right; b_ = bottom;
  borderColor_ = color;
  update();
}

void TVSTPanel::SetBackground(QColor c) {
  background_ = c;
  update();
}

void TVSTPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isValid()) p.fillRect(rect(), background_);
  // One-pixel bands rather than lines: a pen's line on the last column or row can fall outside.
  const int w = width(), h = height();
  if (l_) p.fillRect(0, 0, 1, h, borderColor_);
  if (t_) p.fillRect(0, 0, w, 1, borderColor_);
  if (r_) p.fillRect(w - 1, 0, 1, h, borderColor_);
  if (b_) p.fillRect(0, h - 1, w, 1, borderColor_);
}
