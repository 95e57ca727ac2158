#pragma once

#include <QPushButton>
#include <QSize>
#include <QString>

// A button with hover and pressed colours. Primary: filled blue, white text. Plain: white with a
// grey border, blue text and border on hover. Checkable buttons (toggle buttons) draw their checked
// state like pressed.
class TKitButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Look { Primary, Plain };
  explicit TKitButton(const QString& caption = QString(), QWidget* parent = nullptr, Look look = Look::Primary);
  void SetLook(Look look);
  Look GetLook() const { return look_; }
  void SetCaption(const QString& caption);  // text and accessible name
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  Look look_;
  bool hover_ = false;
  bool keyboardFocus_ = false;  // the focus line shows only when the keyboard brought the focus
};
