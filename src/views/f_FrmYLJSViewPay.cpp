// Card-network payment step of TfrmYLJSView: the host prepares the payment and returns the page
// content, then the payment page opens and the user reports the outcome (hv_YLPayPage.cpp).
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/f_FrmYLJSView.h"
#include "views/hv_NetConfigHost.h"
#include "views/hv_ViewHost.h"
#include "views/hv_YLPayPage.h"

void TfrmYLJSView::PayActionStep(ISCJYTaxPayItems* pay, QString& msg) {
  ShowPayOrderTip(2);
  HvPtr<ISCJYTaxPayItem> item = pay ? pay->GetTaxPayItem(0) : HvPtr<ISCJYTaxPayItem>();
  if (!item) throw EHvError(QStringLiteral("没有要缴款的记录。"));
  HvPtr<ISCJYTaxPayManager> mgr = hv::Need(GetTaxPayManager(), "缴款接口");
  HvWStr content;
  if (mgr->PayByCardNetwork(item.get(), content, CallContext().get()) != 0) {
    msg += hv::LfCr() + LastErrorText(mgr.get());
    hv::ShowHostMessage(hv::TrimControl(msg));
    return;
  }
  // Reported once the host has accepted the payment, before the page opens.
  startHotTrack(QStringLiteral("jysd"), QStringLiteral("3"));
  OpenYLUrl(item.get(), HvQ(content));
}

void TfrmYLJSView::OpenYLUrl(ISCJYTaxPayItem* item, const QString& content) { hv::OpenYLUrl(item, content); }

bool TfrmYLJSView::GetPayServerAddress(QString& address, QString& port) { return hv::GetPayServerAddress(address, port); }

bool TfrmYLJSView::GetHttpServerInfo(QString& address, QString& action, int& port, int& timeout, const QString& region) {
  return hv::GetHttpServerInfo(address, action, port, timeout, region);
}
