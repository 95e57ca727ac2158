// Advance-payment confirmation: asks whether tax still inside a deferral is to be paid early,
// and if so why. Answers through the caller's option bag.
#pragma once

#include <QString>

#include "dialogs/f_frmCustomedDlg.h"

class TKitButton;
class TKitLabel;
class TKitMemo;
class TKitPanel;
class TKitRadioButton;

class Tfrm_AdvancePayConfirm : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  explicit Tfrm_AdvancePayConfirm(QWidget* owner = nullptr);

  // True: advise ticking the tax without deferral first (hasProposePaymentInfo of the selection).
  void SetHintVariant(bool proposePayment) { proposePayment_ = proposePayment; }
  bool HintVariant() const { return proposePayment_; }

  void rbYesClick();
  void rbNoClick();
  void btnSaveClick();
  void btnCancelClick();

  TKitPanel* pnlHint = nullptr;
  TKitLabel* lblHint = nullptr;
  TKitPanel* pnlYes = nullptr;
  TKitRadioButton* rbYes = nullptr;
  TKitPanel* pnlReason = nullptr;
  TKitLabel* lblReasonStar = nullptr;
  TKitLabel* lblReason = nullptr;
  TKitMemo* edtBZ = nullptr;
  TKitPanel* pnlNo = nullptr;
  TKitRadioButton* rbNo = nullptr;
  TKitButton* btnSave = nullptr;
  TKitButton* btnCancel = nullptr;

 protected:
  void FormShow() override;

 private:
  void PlacePanels();
  bool proposePayment_ = false;
};

// Shows the confirmation modally and writes "tqjnLx" (always) and "bz" (when paying early) into
// the bag. True exactly when the dialog was closed with OK; failures are logged and give false.
bool ShowAdvancePayConfirm(QString& bag, bool proposePayment);

// Length of a reason typed into a memo as GBK bytes, untrimmed, a line break counting 2 (CR LF).
int ReasonByteLength(const QString& memoText);
// The memo text with its line breaks as CR LF, as it is handed to the host.
QString ReasonText(const QString& memoText);

// Shared by the payment confirmations.
// A warning through the host's UI service; throws when the service is unavailable.
void ConfirmWarn(const QString& text);
// OK (primary) and Cancel at the right of the bottom bar of a dialog clientWidth wide.
void CreateOkCancel(QWidget* bottomBar, int clientWidth, TKitButton*& ok, TKitButton*& cancel);
