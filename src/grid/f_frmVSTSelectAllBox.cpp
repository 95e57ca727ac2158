/*
 * Paints a small check box either from a pair of pictures or, when one of them is missing, as a
 * rounded box with a tick drawn by hand. Both setters only store and request a repaint; the ticked
 * state is read while painting.
 */
#include "grid/f_frmVSTSelectAllBox.h"

#include <QPainter>
#include <QPainterPath>

TVSTSelectAllBox::TVSTSelectAllBox(QWidget* parent) : TKitCheckBox(QString(), parent) {
  setFixedSize(14, 14);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("全选"));
  setCursor(Qt::PointingHandCursor);
}

void TVSTSelectAllBox::SetPictures(const QPixmap& unticked, const QPixmap& ticked) {
  unticked_ = unticked;
  ticked_ = ticked;
  // The base class gets the pictures only as a full pair.
  if (HasPictures()) TKitCheckBox::SetPictures(unticked, ticked);
  update();
}

void TVSTSelectAllBox::SetBoxColor(QColor c) {
  color_ = c;
  update();
}

void TVSTSelectAllBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The fill comes first, as pictures with transparent parts and the rounded corners let it show
  // through.
  p.fillRect(rect(), color_);
  bool on = isChecked();
  if (HasPictures()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);  // a @2x picture on a 150 % screen
    p.drawPixmap(rect(), on ? ticked_ : unticked_);
    return;
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  // For 14 x 14 this gives 12 x 12 from 0.5 to 12.5, so a one-pixel outline covers whole pixels on
  // an unscaled screen.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -1.5, -1.5);
  if (on) {
    p.setPen(QColor(0x33, 0x99, 0xFF));
    p.setBrush(QColor(0x33, 0x99, 0xFF));
    p.drawRoundedRect(box, 2, 2);
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    p.drawPath(tick);
  } else {
    p.setPen(QColor(0xB8, 0xBC, 0xC4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 2, 2);
  }
}
