// Bank-side payment: the host issues and prints a payment voucher that the taxpayer pays at a
// bank counter.
#pragma once

#include "views/hv_TaxDueListView.h"

class TfrmYHDCXJSView : public TfrmTaxDueListView {
  Q_OBJECT
 public:
  explicit TfrmYHDCXJSView(QWidget* owner = nullptr);
  ~TfrmYHDCXJSView() override;

  TKitButton* btnDYJSPZ = nullptr;

  void btnDYJSPZClick();

 protected:
  void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) override;
  void BuildTips(TKitPanel* panel) override;
};
