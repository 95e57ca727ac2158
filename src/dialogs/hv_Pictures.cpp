#include "dialogs/hv_Pictures.h"

#include <QFile>
#include <QImage>

#include "controls/hv_ControlKit.h"

// Outside any namespace, as the resource system requires.
static void InitHiDpiResources() { Q_INIT_RESOURCE(hidpi); }

namespace hv {

QImage PictureImageFor(const QString& group, const QString& name, qreal dpr) {
  static const bool registered = (InitHiDpiResources(), true);
  (void)registered;
  hv::EnsureKit();  // the 1x pictures of ":/kit"
  if (dpr > 1.0) {
    QImage hi(QStringLiteral(":/%1/%2@2x.png").arg(group, name));
    if (!hi.isNull()) {
      hi.setDevicePixelRatio(2.0);
      return hi;
    }
  }
  return QImage(QStringLiteral(":/%1/%2.png").arg(group, name));
}

QPixmap PictureFor(const QString& group, const QString& name, qreal dpr) {
  return QPixmap::fromImage(PictureImageFor(group, name, dpr));
}

}  // namespace hv
