// The design's pictures for a screen's device pixel ratio: above 1 the @2x drawing of a picture
// where there is one (crisp at 150 % and 200 %), else the 1x picture.
#pragma once

#include <QPixmap>
#include <QString>

namespace hv {

// ":/<group>/<name>.png", or ":/<group>/<name>@2x.png" (device pixel ratio 2, same logical
// size) when dpr > 1 and it exists. A null pixmap when neither loads.
QPixmap PictureFor(const QString& group, const QString& name, qreal dpr);
// The same as an image (for composing pictures in code).
QImage PictureImageFor(const QString& group, const QString& name, qreal dpr);

}  // namespace hv
