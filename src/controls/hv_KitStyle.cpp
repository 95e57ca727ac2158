#include "controls/hv_KitStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

// The kit's pictures live in a static library: their resource must be registered explicitly.
static void InitKitResources() { Q_INIT_RESOURCE(kit); }

namespace {
// Font names handed to Qt live on in its process-wide tables (substitutions, font cache) after
// this library is unloaded; a literal's text would then point into unmapped memory.
QString HeapText(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

namespace hv {

void EnsureFonts() {
  static bool done = false;
  if (done || !QCoreApplication::instance()) return;
  done = true;
  // The first installed CJK family stands in for the design's font under both of its names.
  const QStringList wanted = {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                              "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN"};
  const QStringList families = QFontDatabase::families();
  QStringList subs;
  for (const QString& w : wanted)
    if (families.contains(w, Qt::CaseInsensitive)) subs << w;
  if (subs.isEmpty()) return;
  QFont::insertSubstitutions(HeapText("Microsoft YaHei"), subs);
  QFont::insertSubstitutions(HeapText("微软雅黑"), subs);
}

QFont YaHei(int pixelHeight, bool bold) {
  EnsureFonts();
  QFont f(HeapText("Microsoft YaHei"));
  f.setPixelSize(pixelHeight > 0 ? pixelHeight : 14);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void EnsureKit() {
  static bool done = false;
  if (!done) {
    done = true;
    InitKitResources();
  }
  EnsureFonts();
}

QRegion RoundedRegion(const QRectF& rect, int corner) {
  QPainterPath path;
  path.addRoundedRect(rect, CornerRadius(corner), CornerRadius(corner));
  return QRegion(path.toFillPolygon().toPolygon());
}

QPixmap Picture(const QString& name, qreal dpr) {
  EnsureKit();
  QPixmap p;
  if (dpr > 1.0 && p.load(QStringLiteral(":/kit/%1@2x.png").arg(name))) {
    p.setDevicePixelRatio(2.0);
    return p;
  }
  p.load(QStringLiteral(":/kit/%1.png").arg(name));
  return p;
}

QPixmap Picture(const QString& name) {
  return Picture(name, QCoreApplication::instance() ? qApp->devicePixelRatio() : 1.0);
}

QPixmap Picture(const QString& name, const QWidget* target) {
  return target ? Picture(name, target->devicePixelRatioF()) : Picture(name);
}

void UseKitFont(QWidget* w, int pixelHeight) {
  EnsureKit();
  w->setFont(YaHei(pixelHeight));
}

void FillOutline(QPainter& p, const QRect& r, const QColor& c) {
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

bool IsPressKey(const QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
  return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace hv
