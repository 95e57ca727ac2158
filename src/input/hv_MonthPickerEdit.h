// The month picker's inner text field.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "controls/hv_HintBubble.h"
#include "input/hv_HintType.h"

class TCustomMonthPicker;

// The inner text field: no border, holds the error mark.
class TMonthPickerEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TMonthPickerEdit(TCustomMonthPicker* picker);
  ~TMonthPickerEdit() override;
  THintType HintType() const { return hintType_; }
  QString HintText() const { return hintText_; }
  void SetHintType(THintType type);
  void SetHintText(const QString& text);
  bool HasErrorMark() const { return hintType_ != htNull && !hintText_.isEmpty(); }
  // Shows or frees the message hint as the focus and the mark say.
  void UpdateHint();
  THintBubble* Bubble() const { return bubble_; }
  // The picker is being destroyed: nothing of it may be reached any more.
  void DetachPicker() { picker_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void FreeHint();
  TCustomMonthPicker* picker_;
  THintType hintType_ = htErr;
  QString hintText_;
  QPointer<THintBubble> bubble_;
};
