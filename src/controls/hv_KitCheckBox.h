#pragma once

#include <QCheckBox>
#include <QPixmap>
#include <QSize>
#include <QString>

// Check box drawn from pictures, laid out as TKitRadioButton is; tri-state boxes have a picture of
// their own for the partly checked state.
class TKitCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TKitCheckBox(const QString& caption = QString(), QWidget* parent = nullptr);
  // Pictures for unchecked, checked and (for tri-state boxes) partly checked.
  void SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& partial = QPixmap(),
                   const QPixmap& disabledOff = QPixmap(), const QPixmap& disabledOn = QPixmap());
  void SetCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QPixmap off_, on_, partial_, disOff_, disOn_;
};
