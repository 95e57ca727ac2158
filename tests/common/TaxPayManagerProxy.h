// A payment manager that hands every call to another one (normally the substitute host's), so
// that a test overrides only the calls it wants to watch or break.
#pragma once

#include <QString>

#include "entry/hv_ServiceAccess.h"
#include "host/hv_HostContracts.h"
#include "host/hv_Impl.h"
#include "hostsim/HostSim.h"

namespace viewtest {

class TTaxPayManagerProxy : public HvImplements<ISCJYTaxPayManager> {
 public:
  explicit TTaxPayManagerProxy(HvPtr<ISCJYTaxPayManager> inner) : in_(std::move(inner)) {}

  HvPtr<ISCJYTaxPayCondition> CreateCondition() override { return in_->CreateCondition(); }
  HvPtr<ISCJYTaxPayItem> CreateTaxPayItem() override { return in_->CreateTaxPayItem(); }
  HvPtr<ISCJYTaxPayItems> CreateTaxPayItems() override { return in_->CreateTaxPayItems(); }
  HvPtr<ISCJYJKJLCXItems> CreatePaymentRecordList() override { return in_->CreatePaymentRecordList(); }
  HvPtr<ISCJYPayOrderItems> CreatePayOrderList() override { return in_->CreatePayOrderList(); }
  int32_t QueryTaxPayItems(HvPtr<ISCJYTaxPayItems>& i, ISCJYTaxPayCondition* c, ICallContext* x) override { return in_->QueryTaxPayItems(i, c, x); }
  int32_t FetchQSXX(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->FetchQSXX(i, x); }
  int32_t FetchSFXY(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->FetchSFXY(i, x); }
  int32_t CheckPayable(ISCJYTaxPayItem* i, ICallContext* x) override { return in_->CheckPayable(i, x); }
  int32_t PayBySFXY(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->PayBySFXY(i, x); }
  int32_t CreateQRCodes(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->CreateQRCodes(i, x); }
  int32_t PrintBankVoucher(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->PrintBankVoucher(i, x); }
  int32_t PayByCardNetwork(ISCJYTaxPayItem* i, HvWStr& c, ICallContext* x) override { return in_->PayByCardNetwork(i, c, x); }
  int32_t UpdatePayFeedback(ISCJYTaxPayItem* i, ICallContext* x) override { return in_->UpdatePayFeedback(i, x); }
  int32_t RefreshPayStatus(ISCJYTaxPayItem* i, ICallContext* x) override { return in_->RefreshPayStatus(i, x); }
  int32_t PreCheckDelayPay(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->PreCheckDelayPay(i, x); }
  int32_t FetchDelayPayInfo(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->FetchDelayPayInfo(i, x); }
  int32_t ApplyDelayPay(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->ApplyDelayPay(i, x); }
  int32_t DeclineDelayPay(ISCJYTaxPayItems* i, ICallContext* x) override { return in_->DeclineDelayPay(i, x); }
  int32_t QueryPaymentRecords(HvPtr<ISCJYJKJLCXItems>& r, ISCJYTaxPayCondition* c, ICallContext* x) override {
    return in_->QueryPaymentRecords(r, c, x);
  }
  int32_t QueryPayOrders(HvPtr<ISCJYPayOrderItems>& o, ISCJYTaxPayCondition* c, ICallContext* x) override {
    return in_->QueryPayOrders(o, c, x);
  }
  int32_t VoidPayOrders(ISCJYPayOrderItems* o, ICallContext* x) override { return in_->VoidPayOrders(o, x); }
  int32_t IssueTaxCertificates(ISCJYJKJLCXItems* r, ICallContext* x) override { return in_->IssueTaxCertificates(r, x); }
  int32_t ExportPaymentRecords(IExportRequest* r, ICallContext* x) override { return in_->ExportPaymentRecords(r, x); }
  int32_t SaveTaxCertificates(IExportRequest* r, ICallContext* x) override { return in_->SaveTaxCertificates(r, x); }
  HvWStr GetJKZTName(int32_t s) override { return in_->GetJKZTName(s); }
  HvPtr<IOperationResult> GetLastError() override { return in_->GetLastError(); }

 protected:
  HvPtr<ISCJYTaxPayManager> in_;
};

// Puts a proxy of type T (made from the host's own manager) in front of the host's payment
// manager, so that the views created after this call get the proxy; empty when the host refuses.
template <class T>
HvPtr<T> PutInFront(hostsim::HostSim& sim) {
  HvPtr<IInterface> real;
  if (!sim.Factory()->CreateService(HvW(QString::fromStdString(ISCJYTaxPayManager::IID.ToRegistryString())),
                                    ISCJYTaxPayManager::IID, real))
    return {};
  HvPtr<T> proxy(new T(HvQuery<ISCJYTaxPayManager>(real)));
  sim.Factory()->RegisterService(ISCJYTaxPayManager::IID, static_cast<ISCJYTaxPayManager*>(proxy.get()));
  return proxy;
}

}  // namespace viewtest
