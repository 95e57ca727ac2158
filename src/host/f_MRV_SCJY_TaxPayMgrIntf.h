// Host managers. Server operations take the call context last and return an integer; failure is
// -1 unless stated otherwise, and GetLastError then describes it.
#pragma once

#include "host/f_MRV_SCJY_TaxPayItemIntf.h"

struct ISCJYTaxPayManager : IInterface {
  using Base = IInterface;
  HV_IID("{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}");
  virtual HvPtr<ISCJYTaxPayCondition> CreateCondition() = 0;
  virtual HvPtr<ISCJYTaxPayItem> CreateTaxPayItem() = 0;
  virtual HvPtr<ISCJYTaxPayItems> CreateTaxPayItems() = 0;
  virtual HvPtr<ISCJYJKJLCXItems> CreatePaymentRecordList() = 0;
  virtual HvPtr<ISCJYPayOrderItems> CreatePayOrderList() = 0;

  // Fills items (created when empty; cleared first) with the tax-due records of the condition.
  virtual int32_t QueryTaxPayItems(HvPtr<ISCJYTaxPayItems>& items, ISCJYTaxPayCondition* condition, ICallContext* ctx) = 0;
  virtual int32_t FetchQSXX(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  virtual int32_t FetchSFXY(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  virtual int32_t CheckPayable(ISCJYTaxPayItem* item, ICallContext* ctx) = 0;
  virtual int32_t PayBySFXY(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;        // non-zero: failure
  virtual int32_t CreateQRCodes(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;    // non-zero: failure
  virtual int32_t PrintBankVoucher(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  virtual int32_t PayByCardNetwork(ISCJYTaxPayItem* item, HvWStr& content, ICallContext* ctx) = 0;  // 0: success
  virtual int32_t UpdatePayFeedback(ISCJYTaxPayItem* item, ICallContext* ctx) = 0;
  virtual int32_t RefreshPayStatus(ISCJYTaxPayItem* item, ICallContext* ctx) = 0;
  virtual int32_t PreCheckDelayPay(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;  // 5: confirm a notice
  virtual int32_t FetchDelayPayInfo(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  virtual int32_t ApplyDelayPay(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  virtual int32_t DeclineDelayPay(ISCJYTaxPayItems* items, ICallContext* ctx) = 0;
  // 0: success.
  virtual int32_t QueryPaymentRecords(HvPtr<ISCJYJKJLCXItems>& records, ISCJYTaxPayCondition* condition, ICallContext* ctx) = 0;
  virtual int32_t QueryPayOrders(HvPtr<ISCJYPayOrderItems>& orders, ISCJYTaxPayCondition* condition, ICallContext* ctx) = 0;
  virtual int32_t VoidPayOrders(ISCJYPayOrderItems* orders, ICallContext* ctx) = 0;
  virtual int32_t IssueTaxCertificates(ISCJYJKJLCXItems* records, ICallContext* ctx) = 0;
  virtual int32_t ExportPaymentRecords(IExportRequest* request, ICallContext* ctx) = 0;
  virtual int32_t SaveTaxCertificates(IExportRequest* request, ICallContext* ctx) = 0;
  virtual HvWStr GetJKZTName(int32_t status) = 0;
  virtual HvPtr<IOperationResult> GetLastError() = 0;
};

struct ITaxNsrManager : IInterface {
  using Base = IInterface;
  HV_IID("{523BB025-5142-4072-9513-CB89218CAE6A}");
  virtual HvPtr<INsrItem> GetNsrItem(const HvWStr& key) = 0;  // nothing when absent
  virtual HvPtr<INsrItems> GetNsrList() = 0;
};

struct ISCJYDecFeedManager : IInterface {
  using Base = IInterface;
  HV_IID("{886C5BEB-008C-43D5-B5D3-0E7A17B5A6F6}");
  virtual HvWStr GetBBLBName(int32_t reportType) = 0;
  virtual HvWStr GetSBLXName(const HvWStr& declarationType) = 0;
};

struct ISCJYYJSBManager : IInterface {
  using Base = IInterface;
  HV_IID("{76BEAE87-EC7B-4A58-A8CA-C168C2B8779B}");
  // 0: success, then size holds the information (or nothing when the server has none).
  virtual int32_t QueryEnterpriseSize(const HvWStr& periodFrom, const HvWStr& periodTo,
                                      HvPtr<ISCJYEnterpriseSize>& size, ICallContext* ctx) = 0;
  virtual HvPtr<IOperationResult> GetLastError() = 0;
};

struct IHDXXManager : IInterface {
  using Base = IInterface;
  HV_IID("{7E33E115-FCD3-4ED8-ACCD-E2B8EE21F45E}");
  // Start values of the period pickers for a withholding agent (texts the base functions'
  // TextToDateFrom / TextToDateTo read).
  virtual void GetDefaultPeriod(int32_t nsrId, HvWStr& start, HvWStr& end) = 0;
};

struct IDKDJCompanyManager : IInterface {
  using Base = IInterface;
  HV_IID("{130938BC-8308-4043-84CE-E8C94D1CC504}");
  virtual HvWStr GetZrrdah() = 0;
  virtual HvPtr<IDKDJAgentList> GetAgentList() = 0;
};

struct IDKDJSystemManager : IInterface {
  using Base = IInterface;
  HV_IID("{D68E0B5B-4805-4120-9E24-DFAF1E6903EA}");
  virtual int32_t GetLoginKind() = 0;
};
