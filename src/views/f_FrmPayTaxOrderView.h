// Payment-order management: lists the issued but unpaid electronic tax tickets of a name and an
// invoice-month range, and voids the ticked ones.
#pragma once

#include <QTimer>

#include "dialogs/f_frmCustomedDlg.h"
#include "grid/f_VstGridView.h"
#include "host/hv_HostContracts.h"

class TKitButton;
class TKitEdit;
class TKitLabel;
class TKitPanel;
class TMonthPicker;

class TfrmPayTaxOrderView : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  explicit TfrmPayTaxOrderView(QWidget* owner = nullptr);
  ~TfrmPayTaxOrderView() override;

  TKitPanel* pnlHint = nullptr;
  TKitLabel* lblHint = nullptr;
  TKitButton* btnZF = nullptr;
  TKitLabel* lblXM = nullptr;
  TKitEdit* edtEdtXM = nullptr;
  TKitLabel* lbl1 = nullptr;
  TMonthPicker* dtKJRQQ = nullptr;
  TKitLabel* lbl2 = nullptr;
  TMonthPicker* dtKJRQZ = nullptr;
  TKitButton* btnQuery = nullptr;
  TKitButton* btnClear = nullptr;
  TKitPanel* pnlJKList = nullptr;
  QTimer* tmInit = nullptr;

  // True once the user has confirmed a void.
  bool Voided() const { return voided_; }
  TVSTGridViewer* Grid() const { return grid_; }
  ISCJYPayOrderItems* Orders() const { return orders_.get(); }

  void AutoCreateVST();
  void InitColumns();
  void ResetConditions();
  bool CheckKjrqqz();
  void LoadPayOrders();
  void ShowVSTGrid();
  void ClearVSTGrid();
  void VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType kind, QString& text);

  void btnZFClick();
  void btnQueryClick();
  void btnClearClick();
  void tmInitTimer();

 protected:
  void FormShow() override;
  void FormDestroy() override;

 private:
  void BuildScreen();
  TVSTGridViewer* grid_ = nullptr;
  HvPtr<ISCJYPayOrderItems> orders_;
  bool voided_ = false;
  bool shown_ = false;
};

// Shows the dialog modally; true when at least one void was confirmed. Never raises.
bool ShowPayTaxOrderView();
