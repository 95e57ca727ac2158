#pragma once

#include <QColor>
#include <QLineEdit>

// Bordered single-line edit: a grey border unfocused, a blue border focused, a red outline while
// the error mark is set. The maximum length counts characters (QLineEdit's own maxLength).
class TKitEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TKitEdit(QWidget* parent = nullptr);
  void SetMaxLength(int characters) { setMaxLength(characters); }
  void SetBorderColors(const QColor& normal, const QColor& focused);
  void SetErrorMark(bool on);
  bool ErrorMark() const { return error_; }
  QColor CurrentBorderColor() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QColor normal_, focused_;
  bool error_ = false;
};
