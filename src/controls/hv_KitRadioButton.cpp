#include "controls/hv_KitRadioButton.h"

#include "controls/hv_KitPictureButton.h"
#include "controls/hv_KitStyle.h"

TKitRadioButton::TKitRadioButton(const QString& caption, QWidget* parent) : QRadioButton(parent) {
  hv::UseKitFont(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  SetPictures(hv::Picture("radio_off", this), hv::Picture("radio_on", this),
              hv::Picture("radio_disabled", this));
  SetCaption(caption);
}

void TKitRadioButton::SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& disabledOff,
                                  const QPixmap& disabledOn) {
  off_ = off;
  on_ = on;
  disOff_ = disabledOff;
  disOn_ = disabledOn;
  updateGeometry();
  update();
}

void TKitRadioButton::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
  updateGeometry();
}

QSize TKitRadioButton::sizeHint() const { return hv::PictureButtonSize(this, off_); }

bool TKitRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TKitRadioButton::paintEvent(QPaintEvent*) {
  const QPixmap* pic = isChecked() ? &on_ : &off_;
  if (!isEnabled()) {
    if (isChecked() && !disOn_.isNull()) pic = &disOn_;
    else if (!isChecked() && !disOff_.isNull()) pic = &disOff_;
  }
  hv::PaintPictureButton(this, *pic);
}
