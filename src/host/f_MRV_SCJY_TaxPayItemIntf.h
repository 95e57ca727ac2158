// Host business objects of business-operation income tax payment: records, lists, conditions.
#pragma once

#include <vector>

#include "host/f_ServiceIntf.h"

// Result of a manager's last operation.
struct IOperationResult : IInterface {
  using Base = IInterface;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0201}");
  // Kind 2: GetErrorText is the path of a result file; other kinds: a text for the user.
  virtual int32_t GetResultKind() = 0;
  virtual HvWStr GetErrorText() = 0;
};

// Root of every host record.
struct IBusinessObject : IInterface {
  using Base = IInterface;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0202}");
  // Text of a named field (the column keys of the views), empty for an unknown field.
  virtual HvWStr GetFieldText(const HvWStr& field) = 0;
  // Copies another record of the same kind into this one.
  virtual void Assign(IBusinessObject* source) = 0;
};

// Root of every host list; each list also has a typed getter.
struct IItems : IInterface {
  using Base = IInterface;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0203}");
  virtual int32_t GetCount() = 0;
  virtual HvPtr<IInterface> GetItem(int32_t index) = 0;
  virtual void Add(IInterface* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
};

// Person (taxpayer) of the register, also the withholding agent itself (GetCurrentNsr).
struct INsrItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0204}");
  virtual int32_t GetNsrId() = 0;
  virtual HvWStr GetNsrKey() = 0;
  virtual HvWStr GetXM() = 0;
  virtual HvWStr GetNameTag() = 0;
  virtual HvWStr GetZZLXDm() = 0;   // certificate type code
  virtual HvWStr GetZZHM() = 0;     // certificate number
  virtual HvWStr GetListMark() = 0;
  virtual HvWStr GetSearchKey() = 0;  // pinyin initials
  virtual HvWStr GetNsrdah() = 0;   // taxpayer file number
  virtual HvWStr GetFbmbh() = 0;
};

struct INsrItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0205}");
  virtual HvPtr<INsrItem> GetNsrItemAt(int32_t index) = 0;
};

// One arrears entry of a tax-due record.
struct ISCJYQSXXItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0206}");
  virtual HvWStr GetEntryJKQX() = 0;     // deadline "yyyy-mm-dd"
  virtual HvWStr GetGroupKey() = 0;
  virtual HvWStr GetParentKey() = 0;     // empty: a main entry
  virtual HvWStr GetDeferredUntil() = 0; // "yyyy-mm-dd" or empty
  virtual int32_t GetStatus() = 0;
  virtual HvCurrency GetYBTYE() = 0;     // tax owed
  virtual HvCurrency GetZNJ() = 0;       // late fee
};

// Arrears details of a record: its entries and list-level values.
struct ISCJYQSXXItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0207}");
  virtual HvPtr<ISCJYQSXXItem> GetQSXXItem(int32_t index) = 0;
  virtual HvWStr GetJKQX() = 0;
  virtual void SetJKQX(const HvWStr& deadline) = 0;
  // Worst status of the entries (-1 or 6 when any entry has it), 0 when there are none.
  virtual int32_t GetStatus() = 0;
  virtual HvCurrency GetYBTYE() = 0;  // sum over the entries
  virtual HvCurrency GetZNJ() = 0;    // sum over the entries
};

struct ISCJYDelayPayInfo : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0208}");
  virtual HvWStr GetDelayFlag() = 0;  // "Y" when the record falls under the deferral policy
};

// Tripartite agreement.
struct ISCJYSFXYItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0209}");
  virtual HvWStr GetSFXYDJUUID() = 0;
  virtual HvWStr GetBankName() = 0;
  virtual HvWStr GetAccountNo() = 0;
};

struct ISCJYSFXYItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020A}");
  virtual HvPtr<ISCJYSFXYItem> GetSFXYItem(int32_t index) = 0;
  virtual HvPtr<ISCJYSFXYItem> FindSFXY(const HvWStr& key) = 0;  // nothing when absent
};

// Tax-due record.
struct ISCJYTaxPayItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020B}");
  virtual HvWStr GetNsrKey() = 0;
  virtual HvWStr GetXM() = 0;
  virtual HvWStr GetSKSSQQ() = 0;   // period from "yyyy-mm-dd"
  virtual HvWStr GetSKSSQZ() = 0;   // period to "yyyy-mm-dd"
  virtual int32_t GetBBLB() = 0;    // report type: 1 advance declaration, 2 annual settlement
  virtual HvWStr GetSBLX() = 0;     // declaration type code
  virtual int32_t GetJKZT() = 0;    // payment status: 0 to be paid, 1 paid, 6 undetermined
  virtual HvPtr<ISCJYQSXXItems> GetQSXX() = 0;
  virtual HvWStr GetPayGroupKey() = 0;
  virtual HvPtr<ISCJYDelayPayInfo> GetDelayPayInfo() = 0;  // nothing until fetched
  virtual int32_t GetJKFS() = 0;
  virtual void SetJKFS(int32_t way) = 0;  // 1 agreement, 2 card network, 3 bank voucher, 4 scan code
  virtual HvWStr GetJsyyDm() = 0;
  virtual void SetJsyyDm(const HvWStr& code) = 0;   // reason for declining the deferral
  virtual HvWStr GetJsyyBz() = 0;
  virtual void SetJsyyBz(const HvWStr& remark) = 0;
  virtual HvWStr GetTqjnBz() = 0;
  virtual void SetTqjnBz(const HvWStr& reason) = 0; // reason for paying deferred tax early
  virtual HvPtr<ISCJYSFXYItems> GetSFXYList() = 0;
  virtual HvWStr GetSFXYDJUUID() = 0;               // chosen agreement key
  virtual void SetSFXYDJUUID(const HvWStr& key) = 0;
  virtual int32_t GetPayFeedback() = 0;
  virtual void SetPayFeedback(int32_t code) = 0;
  virtual HvWStr GetQRCodeData() = 0;               // Base64 of a PNG image
};

struct ISCJYTaxPayItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020C}");
  virtual HvPtr<ISCJYTaxPayItem> GetTaxPayItem(int32_t index) = 0;
};

// Person block of a payment record.
struct ISCJYPersonInfo : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020D}");
  virtual HvWStr GetXM() = 0;
  virtual HvWStr GetZZLX() = 0;
  virtual HvWStr GetZZHM() = 0;
};

// Payment record.
struct ISCJYJKJLCXItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020E}");
  virtual HvWStr GetNsrKey() = 0;  // empty when the person is not in the register
  virtual HvPtr<ISCJYPersonInfo> GetPersonInfo() = 0;  // may be nothing
  virtual HvWStr GetXM() = 0;
  virtual HvWStr GetSKSSQQ() = 0;
  virtual HvWStr GetSKSSQZ() = 0;
  virtual int32_t GetBBLB() = 0;
  virtual HvWStr GetZSJE() = 0;
  virtual HvCurrency GetZSJEValue() = 0;
  virtual HvWStr GetZNJ() = 0;
  virtual HvCurrency GetZNJValue() = 0;
  virtual HvWStr GetDZSPHM() = 0;
  virtual HvWStr GetZFJE() = 0;
  virtual HvCurrency GetZFJEValue() = 0;
  virtual HvWStr GetZFZTMC() = 0;
  virtual HvWStr GetJKFSMC() = 0;
  virtual HvWStr GetJKRQ() = 0;
};

struct ISCJYJKJLCXItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B020F}");
  virtual HvPtr<ISCJYJKJLCXItem> GetJKJLCXItem(int32_t index) = 0;
};

// Issued, unpaid electronic tax ticket.
struct ISCJYPayOrderItem : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0210}");
  virtual HvWStr GetBBLX() = 0;
  virtual HvWStr GetDZSPH() = 0;
  virtual HvWStr GetXM() = 0;
  virtual HvWStr GetJKQX() = 0;
  virtual HvCurrency GetHJJE() = 0;
  virtual HvWStr GetKPRQ() = 0;
};

struct ISCJYPayOrderItems : IItems {
  using Base = IItems;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0211}");
  virtual HvPtr<ISCJYPayOrderItem> GetPayOrderItem(int32_t index) = 0;
};

// Query condition of the payment manager's queries.
struct ISCJYTaxPayCondition : IBusinessObject {
  using Base = IBusinessObject;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0212}");
  virtual int32_t GetBBLB() = 0;
  virtual void SetBBLB(int32_t reportType) = 0;  // 0 = all
  virtual HvWStr GetXM() = 0;
  virtual void SetXM(const HvWStr& name) = 0;
  virtual HvWStr GetZZHM() = 0;
  virtual void SetZZHM(const HvWStr& number) = 0;
  virtual HvWStr GetSKSSQQ() = 0;
  virtual void SetSKSSQQ(const HvWStr& date) = 0;
  virtual HvWStr GetSKSSQZ() = 0;
  virtual void SetSKSSQZ(const HvWStr& date) = 0;
  virtual std::vector<int32_t> GetCodeList() = 0;
  virtual void SetCodeList(const std::vector<int32_t>& codes) = 0;
  virtual int32_t GetQueryKind() = 0;
  virtual void SetQueryKind(int32_t kind) = 0;
  virtual HvWStr GetNsrKey() = 0;
  virtual void SetNsrKey(const HvWStr& key) = 0;
  virtual HvWStr GetKPRQQ() = 0;  // invoice date from
  virtual void SetKPRQQ(const HvWStr& date) = 0;
  virtual HvWStr GetKPRQZ() = 0;  // invoice date to
  virtual void SetKPRQZ(const HvWStr& date) = 0;
};

// Export or certificate-saving request.
struct IExportRequest : IInterface {
  using Base = IInterface;
  HV_IID("{06DAD754-41BD-4A19-B6E8-EBA7A050950F}");
  virtual int32_t GetExportKind() = 0;
  virtual void SetExportKind(int32_t kind) = 0;
  virtual HvWStr GetTargetPath() = 0;
  virtual void SetTargetPath(const HvWStr& path) = 0;
  virtual HvPtr<IItems> GetRecords() = 0;
  virtual void SetRecords(IItems* records) = 0;
};

// Enterprise size information of the advance-declaration manager.
struct ISCJYEnterpriseSize : IInterface {
  using Base = IInterface;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0213}");
  virtual HvWStr GetQyhxlxDm() = 0;  // "000000000052" small or micro, "000000000051" medium
};

// Agents list of the withholding-system company manager.
struct IDKDJAgentList : IInterface {
  using Base = IInterface;
  HV_IID("{7A3D2C10-5B6E-4F21-8C9D-1E2F3A4B0214}");
  virtual int32_t GetAgentIndex(const HvWStr& nsrdah) = 0;  // -1 when absent
};
