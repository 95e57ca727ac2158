#include "dialogs/f_ShadowFrame.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>
#include <array>

#include "core/hv_Guard.h"

namespace {
// The shadow's colour and softness; the same for every dialog.
const QColor kColour = Qt::black;
constexpr int kBlurPasses = 2;

// i * j / 255 for every byte pair, filled once when the module loads.
struct BlendTable {
  std::array<uint8_t, 256 * 256> v{};
  BlendTable() {
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) v[i * 256 + j] = static_cast<uint8_t>(i * j / 255);
  }
};
const BlendTable kBlend;

// A failure of the shadow goes to the debug output and no further: the dialog goes on without it.
void ReportToDebugOutput(const QString& message) { qDebug().noquote() << "shadow:" << message; }

// Blurs in place: pass r sets each pixel to the mean of its four diagonal neighbours at distance
// r (coordinates clamped), row by row from the top, so later pixels see earlier results.
void Blur(QImage& img, int passes) {
  const int w = img.width(), h = img.height();
  for (int r = 1; r <= passes; ++r) {
    for (int y = 0; y < h; ++y) {
      const int y0 = qMax(0, y - r), y1 = qMin(h - 1, y + r);
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      const auto* up = reinterpret_cast<const QRgb*>(img.constScanLine(y0));
      const auto* dn = reinterpret_cast<const QRgb*>(img.constScanLine(y1));
      for (int x = 0; x < w; ++x) {
        const int x0 = qMax(0, x - r), x1 = qMin(w - 1, x + r);
        const QRgb a = up[x0], b = up[x1], c = dn[x0], d = dn[x1];
        const int red = (qRed(a) + qRed(b) + qRed(c) + qRed(d)) / 4;
        const int green = (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) / 4;
        const int blue = (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) / 4;
        row[x] = qRgba(red, green, blue, qAlpha(row[x]));
      }
    }
  }
}

// Alpha from the blue channel, colour blended with it (premultiplied), where mask says so.
void AlphaFromBlue(QImage& img, const QColor& colour, const std::function<bool(int, int)>& inBand) {
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if (!inBand(x, y)) continue;
      const int a = qBlue(row[x]);
      row[x] = qRgba(ShadowBlend(colour.red(), a), ShadowBlend(colour.green(), a), ShadowBlend(colour.blue(), a), a);
    }
  }
}
}  // namespace

uint8_t ShadowBlend(int i, int j) { return kBlend.v[(i & 255) * 256 + (j & 255)]; }

QImage TFormShadow::BuildTemplate(const QColor& colour, int blurPasses) {
  QImage t(TemplateSize, TemplateSize, QImage::Format_ARGB32_Premultiplied);
  t.fill(QColor(0, 0, 0, 255));
  for (int y = Margin; y < TemplateSize - Margin; ++y) {
    auto* row = reinterpret_cast<QRgb*>(t.scanLine(y));
    for (int x = Margin; x < TemplateSize - Margin; ++x) row[x] = qRgba(255, 255, 255, 255);
  }
  Blur(t, blurPasses);
  AlphaFromBlue(t, colour, [](int x, int y) {
    return x < Margin || y < Margin || x >= TemplateSize - Margin || y >= TemplateSize - Margin;
  });
  return t;
}

QImage TFormShadow::BuildShadowImage(const QImage& tmpl, const QSize& dialogSize) {
  const int w = qMax(0, dialogSize.width()) + 2 * Margin;
  const int h = qMax(0, dialogSize.height()) + 2 * Margin;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  if (tmpl.size() != QSize(TemplateSize, TemplateSize)) return img;
  const int mid = TemplateSize / 2;
  const int ts = TemplateSize;
  auto src = [&](int x, int y) { return reinterpret_cast<const QRgb*>(tmpl.constScanLine(y))[x]; };
  for (int y = 0; y < h; ++y) {
    int ty;
    if (y < Corner && y < h - Corner) ty = y;
    else if (y >= h - Corner) ty = ts - (h - y);
    else ty = mid;
    if (ty < 0) ty = 0;
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int tx;
      if (x < Corner && x < w - Corner) tx = x;
      else if (x >= w - Corner) tx = ts - (w - x);
      else tx = mid;
      if (tx < 0) tx = 0;
      row[x] = src(tx, ty);
    }
  }
  return img;
}

QImage TFormShadow::BuildRegionImage(const QRegion& region, const QSize& dialogSize, const QColor& colour,
                                     int blurPasses) {
  QImage img(dialogSize.width() + 2 * Margin, dialogSize.height() + 2 * Margin, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0, 0, 0, 255));
  const QRegion shifted = region.translated(Margin, Margin);
  {
    QPainter p(&img);
    for (const QRect& r : shifted) p.fillRect(r, Qt::white);
  }
  Blur(img, blurPasses);
  AlphaFromBlue(img, colour, [](int, int) { return true; });
  QPainter p(&img);
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QRect& r : shifted) p.fillRect(r, Qt::transparent);
  return img;
}

TFormShadow::TFormShadow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(-1000, 0, 0, 0);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TFormShadow::OnTimer);
}

TFormShadow::~TFormShadow() { Attach(nullptr); }

void TFormShadow::Attach(QWidget* dialog) {
  if (dialog_) {
    dialog_->removeEventFilter(this);
    disconnect(dialog_, nullptr, this, nullptr);
  }
  dialog_ = dialog;
  snapshotTaken_ = false;
  if (!dialog) {
    active_ = false;
    timer_.stop();
    hide();
    return;
  }
  dialog->installEventFilter(this);
  connect(dialog, &QObject::destroyed, this, [this] {
    hide();
    active_ = false;
    timer_.stop();
    dialog_ = nullptr;
  });
  imageFor_ = QSize();
  RebuildImage();
}

void TFormShadow::SetOwnerWindow(QWidget* owner) {
  // Keeps the shadow with the owner's window group; it never becomes a child widget.
  if (!owner) return;
  if (!windowHandle()) create();
  if (windowHandle() && owner->window()->windowHandle()) windowHandle()->setTransientParent(owner->window()->windowHandle());
}

void TFormShadow::SetEnabledShadow(bool on) {
  if (on) {
    enabled_ = true;
    phase_ = Phase::Activate;
    timer_.start(20);
  } else {
    enabled_ = false;
    active_ = false;
    phase_ = Phase::Idle;
    timer_.stop();
    hide();
  }
}

void TFormShadow::OnTimer() {
  hv::GuardCall([this] {
    switch (phase_) {
      case Phase::Activate:
        active_ = true;
        if (dialog_) {
          dialog_->update();
          RebuildImage();
          if (DialogShowsNormally()) ShowShadow();
        }
        phase_ = Phase::Snapshot;
        timer_.start(200);
        break;
      case Phase::Snapshot:
        TakeSnapshot();
        phase_ = Phase::Watch;
        timer_.start(5000);
        break;
      case Phase::Watch:
        if (!dialog_ || !dialog_->isVisible()) HideShadow();
        timer_.start(5000);
        break;
      case Phase::Idle:
        break;
    }
  }, ReportToDebugOutput);
}

bool TFormShadow::DialogShowsNormally() const {
  // Dialogs of the module keep their title-bar maximise in the "hvMaximised" property.
  return dialog_ && dialog_->isVisible() && !dialog_->property("hvMaximised").toBool() &&
         !(dialog_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TFormShadow::TakeSnapshot() {
  if (!dialog_) return;
  snapshot_ = dialog_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  snapshotTaken_ = true;
  imageFor_ = QSize();
  RebuildImage();
  update();
}

void TFormShadow::RebuildImage() {
  if (!dialog_) return;
  const QSize ds = dialog_->size();
  if (ds == imageFor_ && !image_.isNull()) return;
  imageFor_ = ds;
  constAlpha_ = dialog_->windowOpacity() < 1.0 ? qBound(0, qRound(dialog_->windowOpacity() * 255), 255) : 255;
  if (!dialog_->mask().isEmpty()) {
    image_ = BuildRegionImage(dialog_->mask(), ds, kColour, kBlurPasses);
    return;
  }
  if (template_.isNull()) template_ = BuildTemplate(kColour, kBlurPasses);
  image_ = BuildShadowImage(template_, ds);
  if (snapshotTaken_ && !snapshot_.isNull()) {
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Into the dialog's logical rectangle: on a scaled screen the grab has more pixels than that.
    p.drawImage(QRect(QPoint(Margin, Margin), ds), snapshot_,
                QRect(QPoint(0, 0), (QSizeF(ds) * snapshot_.devicePixelRatio()).toSize()));
  }
}

QRect TFormShadow::ShadowGeometry() const {
  if (!dialog_) return QRect();
  const QRect g = dialog_->frameGeometry();
  return g.adjusted(-Margin, -Margin, Margin, Margin);
}

void TFormShadow::PlaceBelowDialog() {
  if (!dialog_) return;
  setGeometry(ShadowGeometry());
}

void TFormShadow::ShowShadow() {
  if (!dialog_) return;
  RebuildImage();
  PlaceBelowDialog();
  if (!isVisible()) {
    show();
    // Directly below the dialog: raise ourselves, then the dialog over us (neither activates).
    // Window systems without stacking (offscreen) are left alone.
    static const bool canStack = !QGuiApplication::platformName().startsWith(QLatin1String("offscreen")) &&
                                 !QGuiApplication::platformName().startsWith(QLatin1String("minimal"));
    if (canStack) {
      if (windowHandle()) windowHandle()->raise();
      if (dialog_->windowHandle()) dialog_->windowHandle()->raise();
    }
  }
  update();
}

void TFormShadow::HideShadow() { hide(); }

void TFormShadow::DialogEvent(QEvent* e) {
  switch (e->type()) {
    // A new size or state: shown while the dialog shows normally, hidden when it is minimised,
    // maximised (it fills the work area, so a shadow would cover the task bar) or hidden.
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    // Activation, the pointer arriving over the dialog and showing or hiding it: the same rule.
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Enter:
    case QEvent::Show:
    case QEvent::Hide:
      if (DialogShowsNormally()) ShowShadow();
      else HideShadow();
      break;
    // A new position only moves the shadow (its image follows a changed size); a hidden shadow
    // stays hidden.
    case QEvent::Move:
      RebuildImage();
      PlaceBelowDialog();
      if (isVisible()) update();
      break;
    default:
      break;
  }
}

bool TFormShadow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == dialog_ && active_) hv::GuardCall([&] { DialogEvent(e); }, ReportToDebugOutput);
  return false;
}

void TFormShadow::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(constAlpha_ / 255.0);
  p.drawImage(0, 0, image_);
}

void TFormShadow::mousePressEvent(QMouseEvent*) {
  if (DialogShowsNormally()) ShowShadow();
}
