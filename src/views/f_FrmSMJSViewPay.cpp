// Scan-code payment step of TfrmSMJSView: the host creates the payment QR code, which the preview
// dialog shows (f_FrmQRCodePreView.cpp).
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/f_FrmQRCodePreView.h"
#include "views/f_FrmSMJSView.h"
#include "views/hv_ViewHost.h"

void TfrmSMJSView::PayActionStep(ISCJYTaxPayItems* pay, QString& msg) {
  ShowPayOrderTip(4);
  HvPtr<ISCJYTaxPayManager> mgr = hv::Need(GetTaxPayManager(), "缴款接口");
  const int32_t result = mgr->CreateQRCodes(pay, CallContext().get());
  // The host's text is shown after a success too: it tells the user how to go on.
  msg += hv::LfCr() + LastErrorText(mgr.get());
  hv::ShowHostMessageBox(hv::TrimControl(msg));
  if (result != 0) return;
  startHotTrack(QStringLiteral("jysd"), QStringLiteral("4"));
  ShowQRCodePreView(pay);
}
