// Scan-code payment: one record at a time by a payment app scanning a QR code. The QR step
// itself is in f_FrmSMJSViewPay.cpp.
#pragma once

#include "views/hv_TaxDueListView.h"

class TfrmSMJSView : public TfrmTaxDueListView {
  Q_OBJECT
 public:
  explicit TfrmSMJSView(QWidget* owner = nullptr);
  ~TfrmSMJSView() override;

  TKitButton* btnSCEWM = nullptr;

  void btnSCEWMClick();

 protected:
  void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) override;  // f_FrmSMJSViewPay.cpp
};
