#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>

// Bordered multi-line edit with the same border colours and an optional maximum length in
// characters (0 = none); text beyond it is cut off as it is typed or pasted. Tab moves the focus on.
class TKitMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TKitMemo(QWidget* parent = nullptr);
  void SetMaxLength(int characters);
  int MaxLength() const { return maxLength_; }
  void SetBorderColors(const QColor& normal, const QColor& focused);
  QString Text() const { return toPlainText(); }
  void SetText(const QString& text) { setPlainText(text); }
  QColor CurrentBorderColor() const;

 protected:
  bool event(QEvent* e) override;  // draws the border around the viewport
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void EnforceMaxLength();
  void UpdateLook();
  int maxLength_ = 0;
  QColor normal_, focused_;
  bool enforcing_ = false;
};
