#pragma once

#include <QPixmap>
#include <QRadioButton>
#include <QSize>
#include <QString>

// Radio button drawn from pictures (16 x 16 by default: the kit's own pictures, or the pictures
// given). The caption follows the picture with a 6-pixel gap.
class TKitRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit TKitRadioButton(const QString& caption = QString(), QWidget* parent = nullptr);
  void SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& disabledOff = QPixmap(),
                   const QPixmap& disabledOn = QPixmap());
  void SetCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QPixmap off_, on_, disOff_, disOn_;
};
