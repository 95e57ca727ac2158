// The payment-action frame of the tax-due list views: collect and check the selection, the
// one-record rule, the deferral rules, the advance-payment confirmation, the view's own step and
// the reload.
#include <QDate>

#include "core/hv_TextRules.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/hv_PayDataGeneration.h"
#include "views/hv_TaxDueListView.h"
#include "views/hv_ViewHost.h"

using hv::Need;

namespace {

// The first arrears entry of the record that is still deferred beyond the current month.
bool RecordStillDeferred(ISCJYTaxPayItem* item, const QDate& today) {
  if (!item) return false;
  HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
  if (!qsxx) return false;
  const int n = qsxx->GetCount();
  for (int j = 0; j < n; ++j) {
    HvPtr<ISCJYQSXXItem> entry = qsxx->GetQSXXItem(j);
    if (!entry) continue;
    if (hv::DeferredBeyondMonth(HvQ(entry->GetDeferredUntil()), today)) return true;
  }
  return false;
}

}  // namespace

bool TfrmTaxDueListView::HasStillDeferredTax(ISCJYTaxPayItems* items) {
  if (!items) return false;
  const QDate today = QDate::currentDate();
  const int n = items->GetCount();
  for (int i = 0; i < n; ++i) {
    HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
    if (RecordStillDeferred(item.get(), today)) return true;
  }
  return false;
}

void TfrmTaxDueListView::SetAdvancePayReason(ISCJYTaxPayItems* items, const QString& reason) {
  if (!items) return;
  const QDate today = QDate::currentDate();
  const int n = items->GetCount();
  for (int i = 0; i < n; ++i) {
    HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
    if (RecordStillDeferred(item.get(), today)) item->SetTqjnBz(HvW(reason));
  }
}

void TfrmTaxDueListView::RunPaymentAction(const QString& handlerName) {
  TraceScope trace(TraceName(handlerName));
  LogFailures(LogTag(handlerName), [&] {
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    QString msg;

    // Collect the ticked records that the host accepts for this payment way.
    HvPtr<ISCJYTaxPayItems> coll = Need(mgr->CreateTaxPayItems(), "缴款记录列表");
    const TVSTItems selected = Grid() ? Grid()->GetSelectedItems() : TVSTItems();  // a copy
    for (IInterface* raw : selected) {
      HvPtr<ISCJYTaxPayItem> item = HvQuery<ISCJYTaxPayItem>(raw);
      if (!item) continue;
      item->SetJKFS(spec_.payWay);
      if (mgr->CheckPayable(item.get(), CallContext().get()) == -1)
        msg += hv::LfCr() + LastErrorText(mgr.get());
      else
        coll->Add(item.get());
    }
    if (coll->GetCount() == 0) {
      hv::ShowHostMessageBox(spec_.noSelectionText + msg);
      return;
    }
    if (spec_.oneRecordOnly && coll->GetCount() >= 2) {
      hv::ShowHostMessage(QStringLiteral("当前缴款方式不支持批量缴款，请选择一笔待缴款记录。"));
      return;
    }

    // Deferral rules.
    HvPtr<ISCJYTaxPayItems> pay = Need(mgr->CreateTaxPayItems(), "缴款记录列表");
    const int outcome = DealwithDelayPayConfirm(coll.get(), pay, msg);
    bool askAdvance = false;
    switch (outcome) {
      case DELAYPAY_APPLIED:
        if (!pay || pay->GetCount() == 0) {
          hv::ShowHostMessageBox(hv::TrimControl(msg));
          StartLoadTimer();
          return;
        }
        break;
      case DELAYPAY_DECLINED:
        pay = coll;
        break;
      case DELAYPAY_NONE:
        askAdvance = true;
        break;
      default:  // DELAYPAY_STOP and anything unknown: nothing is paid
        return;
    }
    if (!pay) return;

    // Advance payment of tax that is still deferred.
    if (askAdvance) {
      QString bag;
      if (HasStillDeferredTax(pay.get())) {
        if (!ShowAdvancePayConfirm(bag, hasProposePaymentInfo(pay.get(), items_.get()))) return;
      }
      if (!bag.isEmpty()) {
        HvPtr<IBaseFuncs> funcs = Need(GetBaseFuncs(), "基础函数");
        const HvWStr wbag = HvW(bag);
        if (HvQ(funcs->GetBagValue(wbag, HvW(QStringLiteral("tqjnLx")))) != QStringLiteral("1")) return;
        SetAdvancePayReason(pay.get(), HvQ(funcs->GetBagValue(wbag, HvW(QStringLiteral("bz")))));
      }
    }

    {
      // The step may have paid (or stored part of a payment) even when it fails or raises.
      struct Changed {
        ~Changed() { hv::PayDataChanged(); }
      } changed;
      PayActionStep(pay.get(), msg);
    }
    // Reload after every action step, successful or not.
    StartLoadTimer();
  });
}
