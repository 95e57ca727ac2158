#include "controls/hv_KitPictureButton.h"

#include <QAbstractButton>
#include <QPainter>

#include "controls/hv_KitStyle.h"

namespace {
constexpr int kGap = 6;  // between picture and caption
}  // namespace

namespace hv {

QSize PictureButtonSize(const QAbstractButton* b, const QPixmap& pic) {
  QFontMetrics fm(b->font());
  const QSize ps = pic.isNull() ? QSize(16, 16) : pic.deviceIndependentSize().toSize();
  const int w = ps.width() + (b->text().isEmpty() ? 0 : kGap + fm.horizontalAdvance(b->text())) + 2;
  return QSize(w, qMax(ps.height(), fm.height()) + 4);
}

void PaintPictureButton(QAbstractButton* b, const QPixmap& pic) {
  QPainter p(b);
  // A @2x picture on a 150 % screen is scaled down; at its own ratio it is drawn pixel for pixel.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize ps = pic.isNull() ? QSize(16, 16) : pic.deviceIndependentSize().toSize();
  const int y = (b->height() - ps.height()) / 2;
  if (!pic.isNull()) p.drawPixmap(QRect(QPoint(0, y), ps), pic);
  p.setFont(b->font());
  p.setPen(b->isEnabled() ? hv::color::Text : QColor(0xA0, 0xA3, 0xA8));
  const QRect tr(ps.width() + kGap, 0, b->width() - ps.width() - kGap, b->height());
  p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, b->text());
  if (b->hasFocus() && !b->text().isEmpty()) {
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    QRect br = p.boundingRect(tr, Qt::AlignLeft | Qt::AlignVCenter, b->text());
    p.drawRect(br.adjusted(-1, 0, 1, -1));
  }
}

}  // namespace hv
