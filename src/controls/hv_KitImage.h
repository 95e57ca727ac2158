#pragma once

#include <QPixmap>
#include <QWidget>

// Image view: a picture drawn at its own size from the top-left corner (or stretched).
class TKitImage : public QWidget {
  Q_OBJECT
 public:
  explicit TKitImage(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& p);
  QPixmap Picture() const { return picture_; }
  void SetStretch(bool on);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
  bool stretch_ = false;
};
