// Draws the pictures of the QR preview: the 256 x 320 background card and the three 32 x 32
// payment-app icons, each also at twice the size as name@2x.png for scaled screens. Build and run
// once when the design changes:
//   g++ -std=c++17 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_pictures
//   QT_QPA_PLATFORM=offscreen /tmp/draw_pictures resources/pay
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Drawings are made in logical pixels; scale 2 gives the @2x picture.
int g_scale = 1;

QImage Card() {
  QImage img(256 * g_scale, 320 * g_scale, QImage::Format_ARGB32_Premultiplied);
  img.setDotsPerMeterX(3780 * g_scale);
  img.setDotsPerMeterY(3780 * g_scale);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(g_scale, g_scale);
  // Header band for the period line (written from x 40), with a calendar glyph before it.
  p.fillRect(QRect(0, 0, 256, 32), QColor(0xEE, 0xF4, 0xFF));
  p.fillRect(QRect(0, 31, 256, 1), QColor(0xD6, 0xE4, 0xFF));
  const QColor blue(0x2B, 0x7C, 0xF6);
  p.setPen(QPen(blue, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(15.5, 9.5, 17, 15), 2, 2);
  p.fillRect(QRectF(15.5, 9.5, 17, 4), blue);
  p.drawLine(QPointF(19.5, 7), QPointF(19.5, 11));
  p.drawLine(QPointF(28.5, 7), QPointF(28.5, 11));
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) p.drawRect(QRectF(18.5 + c * 4.5, 16 + r * 4, 2.5, 2.5));
  // Footer band for the person line (written at y 290).
  p.fillRect(QRect(0, 288, 256, 32), QColor(0xF7, 0xF8, 0xFA));
  p.fillRect(QRect(0, 288, 256, 1), QColor(0xE3, 0xE4, 0xE8));
  // Card outline.
  p.setPen(QPen(QColor(0xD9, 0xDC, 0xE3), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, 255, 319));
  return img;
}

QImage Tile(const QColor& colour) {
  QImage img(32 * g_scale, 32 * g_scale, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(g_scale, g_scale);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(0, 0, 32, 32), 7, 7);
  return img;
}

// A wallet: body, flap and clasp.
QImage WalletIcon() {
  QImage img = Tile(QColor(0x1E, 0x80, 0xF0));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(g_scale, g_scale);
  p.setPen(QPen(Qt::white, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(7, 10, 18, 14), 2.5, 2.5);
  p.drawLine(QPointF(9, 10), QPointF(20, 6.5));
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(18, 15, 7, 4.5), 1.5, 1.5);
  return img;
}

// A lightning bolt: paying in a flash.
QImage FlashIcon() {
  QImage img = Tile(QColor(0xE8, 0x4A, 0x3C));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(g_scale, g_scale);
  QPainterPath bolt;
  bolt.moveTo(18.5, 5);
  bolt.lineTo(9, 18);
  bolt.lineTo(15, 18);
  bolt.lineTo(13, 27);
  bolt.lineTo(23, 13.5);
  bolt.lineTo(17, 13.5);
  bolt.closeSubpath();
  p.fillPath(bolt, Qt::white);
  return img;
}

// A speech bubble with a tick: paying inside a chat.
QImage ChatIcon() {
  QImage img = Tile(QColor(0x16, 0xB3, 0x6A));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(g_scale, g_scale);
  QPainterPath bubble;
  bubble.addEllipse(QRectF(5.5, 6.5, 21, 16));
  QPainterPath tail;
  tail.moveTo(9, 19);
  tail.lineTo(7.5, 26);
  tail.lineTo(14.5, 21.5);
  tail.closeSubpath();
  p.fillPath(bubble.united(tail), Qt::white);
  p.setPen(QPen(QColor(0x16, 0xB3, 0x6A), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(11.5, 14.5), QPointF(14.8, 17.8), QPointF(20.5, 11.5)}));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  bool ok = true;
  for (int scale : {1, 2}) {
    g_scale = scale;
    const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@%1x.png").arg(scale);
    ok = Card().save(dir + "/qr_background" + suffix, "PNG") && ok;
    ok = WalletIcon().save(dir + "/app_zfb" + suffix, "PNG") && ok;
    ok = FlashIcon().save(dir + "/app_ysf" + suffix, "PNG") && ok;
    ok = ChatIcon().save(dir + "/app_wx" + suffix, "PNG") && ok;
  }
  return ok ? 0 : 1;
}
