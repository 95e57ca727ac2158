// The soft drop shadow of a dialog: a separate frameless, translucent tool window that lets clicks
// through, never takes the focus, sits 16 pixels around the dialog directly below it and follows
// its moves and resizes. It hides while the dialog is minimised, maximised or hidden; a move alone
// never shows it. Errors inside are written to the debug output and never reach the dialog.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>

// ShadowBlend(i, j) = i * j / 255 (integer division); the table is filled once at module load.
uint8_t ShadowBlend(int i, int j);

class TFormShadow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int Margin = 16;        // shadow band around the dialog
  static constexpr int TemplateSize = 135;
  static constexpr int Corner = 32;

  TFormShadow();
  ~TFormShadow() override;

  // Attaches to a dialog (detaching any earlier one); null detaches.
  void Attach(QWidget* dialog);
  QWidget* Dialog() const { return dialog_; }
  // Enable: active after 20 ms, snapshot after another 200 ms, then a 5 s watch. Disable: at once.
  void SetEnabledShadow(bool on);
  bool EnabledShadow() const { return enabled_; }
  bool IsActive() const { return active_; }
  bool HasSnapshot() const { return snapshotTaken_; }
  void SetOwnerWindow(QWidget* owner);

  // The shadow's image for the dialog's current size (margin included) and its screen rectangle.
  const QImage& ShadowImage() const { return image_; }
  QRect ShadowGeometry() const;
  int ConstantAlpha() const { return constAlpha_; }

  // The blurred template of the given colour and passes (135 x 135, premultiplied ARGB).
  static QImage BuildTemplate(const QColor& colour, int blurPasses);
  // The nine-slice shadow image for a dialog of the given size.
  static QImage BuildShadowImage(const QImage& tmpl, const QSize& dialogSize);
  // The image of a dialog with a non-rectangular region (region in dialog coordinates).
  static QImage BuildRegionImage(const QRegion& region, const QSize& dialogSize, const QColor& colour,
                                 int blurPasses);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void OnTimer();
  void DialogEvent(QEvent* e);
  void RebuildImage();
  void PlaceBelowDialog();
  void ShowShadow();
  void HideShadow();
  void TakeSnapshot();
  bool DialogShowsNormally() const;

  QPointer<QWidget> dialog_;
  bool enabled_ = false;
  bool active_ = false;
  bool snapshotTaken_ = false;
  int constAlpha_ = 255;
  QImage image_;
  QImage template_;
  QImage snapshot_;
  QSize imageFor_;
  QTimer timer_;
  enum class Phase { Idle, Activate, Snapshot, Watch } phase_ = Phase::Idle;
};
