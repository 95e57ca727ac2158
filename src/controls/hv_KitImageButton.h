#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QSize>
#include <QString>

// Button drawn from PNG pictures: normal, hover, pressed and disabled (missing ones fall back to
// normal). Hand cursor; the accessible name is the caption given (it draws no text).
class TKitImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TKitImageButton(QWidget* parent = nullptr);
  void SetPictures(const QPixmap& normal, const QPixmap& hover = QPixmap(), const QPixmap& pressed = QPixmap(),
                   const QPixmap& disabled = QPixmap());
  void SetAccessibleCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPixmap normal_, hover_, pressed_, disabled_;
  bool over_ = false;
};
