// Size and drawing shared by the kit's picture buttons (TKitRadioButton, TKitCheckBox): the
// picture at the left, vertically centred, the caption 6 pixels after it.
#pragma once

#include <QPixmap>
#include <QSize>

class QAbstractButton;

namespace hv {
QSize PictureButtonSize(const QAbstractButton* b, const QPixmap& pic);
// Draws the picture, the caption and, with the focus, a dotted line around the caption.
void PaintPictureButton(QAbstractButton* b, const QPixmap& pic);
}  // namespace hv
