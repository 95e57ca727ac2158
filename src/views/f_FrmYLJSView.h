// Card-network payment: one record at a time through the card network's payment page. The
// payment step itself is in f_FrmYLJSViewPay.cpp.
#pragma once

#include "views/f_TaxDueListView.h"

class TfrmYLJSView : public TfrmTaxDueListView {
  Q_OBJECT
 public:
  explicit TfrmYLJSView(QWidget* owner = nullptr);
  ~TfrmYLJSView() override;

  TKitButton* btnTaxPay = nullptr;

  void btnTaxPayClick();

 protected:
  void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) override;  // f_FrmYLJSViewPay.cpp
  void BuildTips(TKitPanel* panel) override;
};
