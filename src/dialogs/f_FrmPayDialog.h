// The prompt dialog after the card-network payment page was opened: asks whether the payment went
// through. Answers: 0 none given (closed by other means), 1 "支付完成", 2 "支付未完成".
#pragma once

#include "dialogs/f_frmCustomedDlg.h"

class TKitButton;
class TKitImage;

class TfrmDialog : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  explicit TfrmDialog(QWidget* owner = nullptr);
  int Answer() const { return answer_; }

  TKitImage* imgIcon = nullptr;
  TKitLabel* lblMsg = nullptr;
  TKitButton* btnLeft = nullptr;
  TKitButton* btnCenter = nullptr;

  void btnLeftClick();
  void btnCenterClick();

 private:
  int answer_ = 0;
};

// Shows the prompt modally and returns the answer (0, 1 or 2). Never raises: a failure is logged
// under "[ShowPayDialog]" and answers 0.
int ShowPayDialog(const QString& title, const QString& message);
