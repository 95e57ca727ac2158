// Card-network payment: one record at a time through the card network's payment page. The
// payment step itself is in f_FrmYLJSViewPay.cpp.
#pragma once

#include "views/hv_TaxDueListView.h"

class TfrmYLJSView : public TfrmTaxDueListView {
  Q_OBJECT
 public:
  explicit TfrmYLJSView(QWidget* owner = nullptr);
  ~TfrmYLJSView() override;

  TKitButton* btnTaxPay = nullptr;

  void btnTaxPayClick();
  // The payment page and the network configuration (hv_YLPayPage, core/hv_NetConfig and
  // hv_NetConfigHost do the work).
  void OpenYLUrl(ISCJYTaxPayItem* item, const QString& content);
  bool GetPayServerAddress(QString& address, QString& port);
  bool GetHttpServerInfo(QString& address, QString& action, int& port, int& timeout, const QString& region);

 protected:
  void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) override;  // f_FrmYLJSViewPay.cpp
  void BuildTips(TKitPanel* panel) override;
};
