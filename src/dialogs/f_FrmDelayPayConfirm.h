// Deferred-payment confirmation: asks a manufacturing small, micro or medium enterprise whether
// it takes the tax-deferral policy of the tax period, or declines it and why.
#pragma once

#include <QString>
#include <QStringList>

#include "dialogs/f_frmCustomedDlg.h"

class TKitButton;
class TKitComboBox;
class TKitLabel;
class TKitMemo;
class TKitPanel;
class TKitRadioButton;

class Tfrm_DelayPayConfirm : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  explicit Tfrm_DelayPayConfirm(QWidget* owner = nullptr);

  // Bag values read before the dialog is shown.
  void SetEnterpriseType(const QString& qyhxlxDm) { qyhxlxDm_ = qyhxlxDm; }
  void SetTaxPeriod(const QString& skssq) { skssq_ = skssq; }
  QString EnterpriseType() const { return qyhxlxDm_; }
  QString TaxPeriod() const { return skssq_; }

  // The policy text for an enterprise type code and a tax period "yyyymm" (CR LF between its
  // lines), with the heights of the hint band and the client area that it needs.
  static QString PolicyText(const QString& qyhxlxDm, const QString& skssq, int* bandHeight = nullptr,
                            int* clientHeight = nullptr);

  // The reason list as it is filled on show: codes parallel to the texts.
  QStringList ReasonCodes() const { return reasonCodes_; }

  void rbYesClick();
  void rbNoClick();
  void UpdateReasonState();
  void cbxReasonChange();
  void btnSaveClick();
  void btnCancelClick();

  TKitPanel* pnlHint = nullptr;
  TKitLabel* lblHint = nullptr;
  TKitPanel* pnlRadio = nullptr;
  TKitRadioButton* rbYes = nullptr;
  TKitRadioButton* rbNo = nullptr;
  TKitPanel* pnlReason = nullptr;
  TKitLabel* lblStar1 = nullptr;
  TKitLabel* lbl1 = nullptr;
  TKitComboBox* cbxReason = nullptr;
  TKitLabel* lblStar2 = nullptr;
  TKitLabel* lbl2 = nullptr;
  TKitMemo* edtBZ = nullptr;
  TKitButton* btnSave = nullptr;
  TKitButton* btnCancel = nullptr;

 protected:
  void FormShow() override;

 private:
  void PlacePanels(int bandHeight, int clientHeight);
  void SetRemarkLook(bool enabled);
  QString qyhxlxDm_;
  QString skssq_;
  QStringList reasonCodes_;
};

// Reads "qyhxlxDm" and "skssq" from the option bag, shows the dialog modally and writes
// "yqjnLx" and, when declining, "jsyyDm", "jsyymc" and "bz". True exactly when closed with OK;
// failures are logged and give false.
bool ShowDelayPayCOnfirm(QString& bag);
