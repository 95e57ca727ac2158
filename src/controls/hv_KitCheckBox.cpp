#include "controls/hv_KitCheckBox.h"

#include "controls/hv_KitPictureButton.h"
#include "controls/hv_KitStyle.h"

TKitCheckBox::TKitCheckBox(const QString& caption, QWidget* parent) : QCheckBox(parent) {
  hv::UseKitFont(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  SetPictures(hv::Picture("check_off", this), hv::Picture("check_on", this),
              hv::Picture("check_partial", this), hv::Picture("check_disabled", this));
  SetCaption(caption);
}

void TKitCheckBox::SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& partial,
                               const QPixmap& disabledOff, const QPixmap& disabledOn) {
  off_ = off;
  on_ = on;
  partial_ = partial;
  disOff_ = disabledOff;
  disOn_ = disabledOn;
  updateGeometry();
  update();
}

void TKitCheckBox::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
  updateGeometry();
}

QSize TKitCheckBox::sizeHint() const { return hv::PictureButtonSize(this, off_); }

bool TKitCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TKitCheckBox::paintEvent(QPaintEvent*) {
  const QPixmap* pic = &off_;
  if (checkState() == Qt::Checked) pic = &on_;
  else if (checkState() == Qt::PartiallyChecked && !partial_.isNull()) pic = &partial_;
  if (!isEnabled()) {
    if (checkState() == Qt::Unchecked && !disOff_.isNull()) pic = &disOff_;
    else if (checkState() != Qt::Unchecked && !disOn_.isNull()) pic = &disOn_;
  }
  hv::PaintPictureButton(this, *pic);
}
