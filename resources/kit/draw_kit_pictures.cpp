// Draws the kit's pictures at twice their size, as name@2x.png beside the 1x files, for screens
// scaled by 150 % and more (Qt picks them by the @2x name). The drawings follow the 1x pictures
// pixel for pixel in logical coordinates. Build and run once when the design changes:
//   g++ -std=c++17 -fPIC draw_kit_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_kit
//   QT_QPA_PLATFORM=offscreen /tmp/draw_kit resources
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

constexpr int kScale = 2;
const QColor kBlue(0x2B, 0x7C, 0xF6);
const QColor kGrey(0x99, 0x99, 0x99);
const QColor kRed(0xFC, 0x55, 0x41);
const QColor kDark(0x66, 0x66, 0x66);
const QColor kHoverBack(0xEE, 0xF0, 0xF4);
const QColor kBoxBorder(0xC0, 0xC4, 0xCC);
const QColor kDisabledBack(0xF0, 0xF2, 0xF5);

// A transparent picture of the given logical size, painted in logical coordinates.
QImage Draw(int w, int h, const std::function<void(QPainter&)>& paint) {
  QImage img(w * kScale, h * kScale, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.scale(kScale, kScale);
  paint(p);
  return img;
}

QImage Close(const QColor& c) {
  return Draw(17, 17, [&](QPainter& p) {
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(2.5, 2.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 2.5), QPointF(2.5, 14.5));
  });
}

QImage Max(bool hover) {
  return Draw(26, 26, [&](QPainter& p) {
    if (hover) p.fillRect(QRectF(0, 0, 26, 26), kHoverBack);
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(7.5, 7.5, 11, 11));
  });
}

QImage Restore(bool hover) {
  return Draw(26, 26, [&](QPainter& p) {
    const QColor back = hover ? kHoverBack : QColor(Qt::transparent);
    if (hover) p.fillRect(QRectF(0, 0, 26, 26), kHoverBack);
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(9.5, 6.5, 10, 10));
    // The front window hides the back one's corner.
    p.setCompositionMode(hover ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Clear);
    p.fillRect(QRectF(6.5, 9.5, 9, 9), back);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawRect(QRectF(6.5, 9.5, 9, 9));
  });
}

// A blue disc with a white letter.
QImage Badge(int size, const QColor& colour, const std::function<void(QPainter&)>& mark) {
  return Draw(size, size, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    mark(p);
  });
}

QImage Info() {
  return Badge(16, kBlue, [](QPainter& p) {
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.8, 3.6, 1.6, 1.6));
    p.drawRoundedRect(QRectF(6.85, 6.2, 1.5, 6), 0.4, 0.4);
  });
}

QImage Confirm() {
  return Badge(24, kBlue, [](QPainter& p) {
    QPainterPath q;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(17);
    q.addText(0, 0, f, QStringLiteral("?"));
    const QRectF b = q.boundingRect();
    p.fillPath(q.translated(12 - b.center().x(), 12 - b.center().y()), Qt::white);
  });
}

QImage Warning() {
  return Draw(24, 24, [](QPainter& p) {
    QPainterPath t;
    t.moveTo(12, 1.5);
    t.lineTo(23, 22.5);
    t.lineTo(1, 22.5);
    t.closeSubpath();
    p.fillPath(t, QColor(0xFF, 0x9B, 0x1A));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(11, 8, 2, 8.5), 0.6, 0.6);
    p.drawEllipse(QRectF(10.9, 18, 2.2, 2.2));
  });
}

QImage DialogIcon() {
  return Draw(16, 16, [](QPainter& p) {
    p.fillRect(QRectF(1, 1, 14, 14), kBlue);
    p.setPen(QPen(Qt::white, 1.3));
    p.drawLine(QPointF(5, 4), QPointF(8, 8));
    p.drawLine(QPointF(11, 4), QPointF(8, 8));
    p.drawLine(QPointF(8, 8), QPointF(8, 12.5));
    p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
  });
}

QImage Box(int size, const QColor& fill, const QColor& border, bool tick, bool bar) {
  return Draw(size, size, [&](QPainter& p) {
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2, 2);
    const qreal k = size / 16.0;
    if (tick) {
      p.setPen(QPen(Qt::white, 1.7 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3.6 * k, 8.2 * k), QPointF(6.6 * k, 11.2 * k), QPointF(12.4 * k, 5.2 * k)}));
    }
    if (bar) p.fillRect(QRectF(4, 7, 8, 2), Qt::white);
  });
}

QImage Radio(const QColor& fill, const QColor& border, bool on) {
  return Draw(16, 16, [&](QPainter& p) {
    p.setPen(QPen(on ? kBlue : border, on ? 1.4 : 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.7, 0.7, 14.6, 14.6));
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(4, 4, 8, 8));
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  const QString kit = root + QStringLiteral("/kit/");
  const QString grid = root + QStringLiteral("/grid/");
  const std::pair<QString, QImage> pictures[] = {
      {kit + "close", Close(kGrey)},
      {kit + "close_hover", Close(kRed)},
      {kit + "max", Max(false)},
      {kit + "max_hover", Max(true)},
      {kit + "restore", Restore(false)},
      {kit + "restore_hover", Restore(true)},
      {kit + "info", Info()},
      {kit + "confirm", Confirm()},
      {kit + "warning", Warning()},
      {kit + "dialog_icon", DialogIcon()},
      {kit + "check_off", Box(16, Qt::white, kBoxBorder, false, false)},
      {kit + "check_on", Box(16, kBlue, QColor(), true, false)},
      {kit + "check_partial", Box(16, kBlue, QColor(), false, true)},
      {kit + "check_disabled", Box(16, kDisabledBack, kBoxBorder, false, false)},
      {kit + "radio_off", Radio(Qt::white, kBoxBorder, false)},
      {kit + "radio_on", Radio(Qt::white, kBoxBorder, true)},
      {kit + "radio_disabled", Radio(kDisabledBack, kBoxBorder, false)},
      {grid + "MulSelect1", Box(14, Qt::white, QColor(0xB8, 0xBC, 0xC4), false, false)},
      {grid + "MulSelect2", Box(14, QColor(0x33, 0x99, 0xFF), QColor(), true, false)},
  };
  bool ok = true;
  for (const auto& [path, image] : pictures) ok = image.save(path + QStringLiteral("@2x.png"), "PNG") && ok;
  return ok ? 0 : 1;
}
