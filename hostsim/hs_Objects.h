// Business objects the substitute host hands out: records, lists, conditions, requests.
// Records are snapshots of database rows; server operations write back through their keys.
#pragma once

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

// Both money helpers are only declared here; the trailing values show three texts ShortMoney can
// give, without padding zeros.
QString ShortMoney(HvCurrency c);  // 1234.5 / 100 / 0
HvCurrency MoneyFromYuan(double yuan);

// Storage of the objects a result is made of by the hundred thousand (records, their arrears
// lists and entries, payment records): blocks of one size kept on free lists and reused. Handed
// back to the general allocator one by one, a released result of that size leaves its bins so
// full of small pieces that every allocation of the next load searches them; from the free lists
// the next result takes them back in constant time, on whichever thread the last one was
// released. Not pooled under AddressSanitizer, which then still sees every use after release.
struct TPooled {
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
};

// Immutable outcome of one server operation. The server functions use kind 0 with a success text,
// kind 1 with a failure or notice text, and kind 2 with the path of a report file in place of a
// message.
class TOperationResult : public HvImplements<IOperationResult> {
 public:
  TOperationResult(int kind, QString text) : kind_(kind), text_(std::move(text)) {}
  int32_t GetResultKind() override { return kind_; }
  HvWStr GetErrorText() override { return W(text_); }

 private:
  int kind_;
  QString text_;
};

// Common list behaviour over IItems-derived list interfaces. Deleted items leave a gap at the
// place of the last deletion (a gap buffer): indexes and counts read as in a plain array, and a walk
// that deletes while going from the last item to the first (or the other way) moves each item at
// most once, whatever the list's length.
template <class ListIface>
class TItemList : public HvImplements<ListIface> {
 public:
  // The gap's slots are still counted in store_ although they hold no item, so they are taken off:
  // 10 slots with a gap of 3 read as 7 items.
  int32_t GetCount() override { return static_cast<int32_t>(store_.size() - gapLen_); }
  // The range check uses the logical count, so Phys is only asked about indexes that exist;
  // anything else gives a null pointer.
  HvPtr<IInterface> GetItem(int32_t index) override {
    if (index < 0 || index >= GetCount()) return {};
    return store_[Phys(index)];
  }
  // A null item is ignored and the count stays as it was.
  void Add(IInterface* item) override {
    if (item) store_.push_back(HvPtr<IInterface>(item));  // after the gap: the logical end
  }
  // With A B C D E, Delete(3) puts the gap at slot 3 and swallows D. Delete(2) then moves only C
  // up into slot 3 and swallows it, leaving A B, two gap slots, E. An index out of range does
  // nothing.
  void Delete(int32_t index) override {
    if (index < 0 || index >= GetCount()) return;
    MoveGapTo(static_cast<size_t>(index));
    // Once the gap starts at index, the doomed item is the first slot behind it. It must be
    // released before the gap grows over that slot, or the list would go on holding a reference
    // nobody can reach.
    store_[gapAt_ + gapLen_].reset();
    ++gapLen_;
  }
  void Clear() override {
    store_.clear();
    gapAt_ = gapLen_ = 0;
  }
  template <class T>
  HvPtr<T> TypedAt(int32_t index) {
    return HvQuery<T>(GetItem(index));
  }
  // The items in order as one array (closes the gap first).
  std::vector<HvPtr<IInterface>>& Items() {
    // After this, physical and logical indexes are the same, so callers may loop over the array
    // directly. A later Delete opens a gap inside the very same array, so don't use a kept
    // reference across one.
    if (gapLen_) {
      store_.erase(store_.begin() + static_cast<std::ptrdiff_t>(gapAt_),
                   store_.begin() + static_cast<std::ptrdiff_t>(gapAt_ + gapLen_));
      gapAt_ = gapLen_ = 0;
    }
    return store_;
  }
  // Counts slots from the start of the array, not slots to add, so it fits best right after Clear.
  void Reserve(size_t n) { store_.reserve(n); }

 private:
  // Maps a logical index to its slot. With gapAt_ 2 and gapLen_ 3, index 1 stays at slot 1 and
  // index 2 is found at slot 5.
  size_t Phys(int32_t index) const {
    const auto i = static_cast<size_t>(index);
    return i < gapAt_ ? i : i + gapLen_;
  }
  // Shifts the items between the old and the new place across the gap, so the cost is the distance
  // moved and not the list's length. The gap keeps its length.
  void MoveGapTo(size_t at) {
    // An empty gap has no slots to carry along, so it can be placed anywhere for free.
    if (gapLen_ == 0) {
      gapAt_ = at;
      return;
    }
    auto b = store_.begin();
    const auto g = static_cast<std::ptrdiff_t>(gapAt_), n = static_cast<std::ptrdiff_t>(gapLen_),
               a = static_cast<std::ptrdiff_t>(at);
    // Source and target can overlap, so the direction matters. Moving a gap of 2 from slot 5 to
    // slot 3 sends slots 3 and 4 to 5 and 6, last one first; moving it towards the end copies
    // first one first. The wrong order could overwrite items not yet moved.
    if (at < gapAt_) std::move_backward(b + a, b + g, b + g + n);
    else if (at > gapAt_) std::move(b + g + n, b + a + n, b + g);
    gapAt_ = at;
  }
  std::vector<HvPtr<IInterface>> store_;
  // Invariant: gapAt_ + gapLen_ never exceeds store_.size(). While gapLen_ is 0 the value of
  // gapAt_ has no effect on lookups.
  size_t gapAt_ = 0, gapLen_ = 0;
};

// Wraps one PersonRow; the getters convert its texts on each call, so a change to row shows at
// once.
class TNsrItem : public HvImplements<INsrItem> {
 public:
  PersonRow row;
  int nsrId = 0;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  int32_t GetNsrId() override { return nsrId; }
  HvWStr GetNsrKey() override { return W(row.key); }
  HvWStr GetXM() override { return W(row.name); }
  HvWStr GetNameTag() override { return W(row.nameTag); }
  HvWStr GetZZLXDm() override { return W(row.certType); }
  HvWStr GetZZHM() override { return W(row.certNo); }
  HvWStr GetListMark() override { return W(row.listMark); }
  HvWStr GetSearchKey() override { return W(row.searchKey); }
  HvWStr GetNsrdah() override { return W(row.nsrdah); }
  HvWStr GetFbmbh() override { return W(row.fbmbh); }
};

class TNsrItems : public TItemList<INsrItems> {
 public:
  HvPtr<INsrItem> GetNsrItemAt(int32_t index) override { return TypedAt<INsrItem>(index); }
};

class TQSXXItem : public HvImplements<ISCJYQSXXItem>, public TPooled {
 public:
  qint64 id = 0;
  QString deadline, groupKey, parentKey, deferredUntil;
  // 1 means paid. ServerPayableReason refuses payment when a covered entry's stored status is -1
  // or 6.
  int status = 0;
  HvCurrency tax, fee;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetEntryJKQX() override { return W(deadline); }
  HvWStr GetGroupKey() override { return W(groupKey); }
  HvWStr GetParentKey() override { return W(parentKey); }
  HvWStr GetDeferredUntil() override { return W(deferredUntil); }
  int32_t GetStatus() override { return status; }
  HvCurrency GetYBTYE() override { return tax; }
  HvCurrency GetZNJ() override { return fee; }
};

class TQSXXItems : public TItemList<ISCJYQSXXItems>, public TPooled {
 public:
  // Belongs to the list, not to an entry; ServerFetchQSXX empties it when it refills the list.
  QString jkqx;
  HvPtr<ISCJYQSXXItem> GetQSXXItem(int32_t index) override { return TypedAt<ISCJYQSXXItem>(index); }
  HvWStr GetJKQX() override { return W(jkqx); }
  void SetJKQX(const HvWStr& deadline) override { jkqx = Q(deadline); }
  int32_t GetStatus() override;
  HvCurrency GetYBTYE() override;
  HvCurrency GetZNJ() override;
};

class TDelayPayInfo : public HvImplements<ISCJYDelayPayInfo> {
 public:
  // "Y" while a deferral is offered, "N" when it is not, "A" once one has been applied for.
  QString flag;
  // Knows a single field name, compared without regard to case; any other name gives an empty
  // text.
  HvWStr GetFieldText(const HvWStr& field) override {
    return Q(field).compare(QLatin1String("DelayFlag"), Qt::CaseInsensitive) == 0 ? W(flag) : HvWStr();
  }
  void Assign(IBusinessObject* source) override {
    // A source that doesn't offer this interface leaves the flag unchanged.
    if (auto s = HvQuery<ISCJYDelayPayInfo>(source)) flag = Q(s->GetDelayFlag());
  }
  HvWStr GetDelayFlag() override { return W(flag); }
};

class TSFXYItem : public HvImplements<ISCJYSFXYItem>, public TPooled {
 public:
  QString key, bankName, accountNo;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetSFXYDJUUID() override { return W(key); }
  HvWStr GetBankName() override { return W(bankName); }
  HvWStr GetAccountNo() override { return W(accountNo); }
};

class TSFXYItems : public TItemList<ISCJYSFXYItems> {
 public:
  HvPtr<ISCJYSFXYItem> GetSFXYItem(int32_t index) override { return TypedAt<ISCJYSFXYItem>(index); }
  HvPtr<ISCJYSFXYItem> FindSFXY(const HvWStr& key) override;
};

// Agreements read in bulk for many records; a record hands out its share of them as a list of its
// own only when asked for it.
struct AgreementSet {
  // Each pointer is stored from an ISCJYSFXYItem*. PersonAgreements::Assign casts back along that
  // same path, so items of another kind must not be put here.
  std::vector<HvPtr<IInterface>> items;
};

class TTaxPayItem : public HvImplements<ISCJYTaxPayItem>, public TPooled {
 public:
  TTaxPayItem();
  QString key, nsrKey, xm, skssqq, skssqz, sblx, payGroup, jsyyDm, jsyyBz, tqjnBz, sfxyKey, qrData;
  int bblb = 1, jkzt = 0, jkfs = 0, feedback = 0;
  // Server operations use this without a null check, so it must stay set for the record's whole
  // life. It is refilled in place, so a caller holding the list sees the new entries.
  HvPtr<TQSXXItems> qsxx;
  HvPtr<TDelayPayInfo> delay;  // null until fetched
  // The agreement list, made when first needed (most records are never asked for it).
  TSFXYItems& Sfxy();
  // The record's agreements are items [begin, end) of the set (a list already handed out is
  // refilled in place).
  void SetAgreements(std::shared_ptr<const AgreementSet> set, size_t begin, size_t end);

  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetNsrKey() override { return W(nsrKey); }
  HvWStr GetXM() override { return W(xm); }
  HvWStr GetSKSSQQ() override { return W(skssqq); }
  HvWStr GetSKSSQZ() override { return W(skssqz); }
  int32_t GetBBLB() override { return bblb; }
  HvWStr GetSBLX() override { return W(sblx); }
  int32_t GetJKZT() override { return jkzt; }
  HvPtr<ISCJYQSXXItems> GetQSXX() override { return qsxx; }
  HvWStr GetPayGroupKey() override { return W(payGroup); }
  HvPtr<ISCJYDelayPayInfo> GetDelayPayInfo() override { return delay; }
  int32_t GetJKFS() override { return jkfs; }
  void SetJKFS(int32_t way) override { jkfs = way; }
  HvWStr GetJsyyDm() override { return W(jsyyDm); }
  void SetJsyyDm(const HvWStr& code) override { jsyyDm = Q(code); }
  HvWStr GetJsyyBz() override { return W(jsyyBz); }
  void SetJsyyBz(const HvWStr& remark) override { jsyyBz = Q(remark); }
  HvWStr GetTqjnBz() override { return W(tqjnBz); }
  void SetTqjnBz(const HvWStr& reason) override { tqjnBz = Q(reason); }
  // Goes through Sfxy(), so asking for the list is what creates it.
  HvPtr<ISCJYSFXYItems> GetSFXYList() override { return HvPtr<ISCJYSFXYItems>(&Sfxy()); }
  HvWStr GetSFXYDJUUID() override { return W(sfxyKey); }
  void SetSFXYDJUUID(const HvWStr& k) override { sfxyKey = Q(k); }
  int32_t GetPayFeedback() override { return feedback; }
  void SetPayFeedback(int32_t code) override { feedback = code; }
  HvWStr GetQRCodeData() override { return W(qrData); }

 private:
  HvPtr<TSFXYItems> sfxy_;
  // Shared ownership keeps the bulk-read agreements alive after the server call that read them has
  // returned.
  std::shared_ptr<const AgreementSet> agreements_;
  // Half-open range into agreements_->items; begin equal to end means the record has no
  // agreements.
  size_t agreementsBegin_ = 0, agreementsEnd_ = 0;
};

class TTaxPayItems : public TItemList<ISCJYTaxPayItems> {
 public:
  HvPtr<ISCJYTaxPayItem> GetTaxPayItem(int32_t index) override { return TypedAt<ISCJYTaxPayItem>(index); }
};

class TPersonInfo : public HvImplements<ISCJYPersonInfo>, public TPooled {
 public:
  QString xm, zzlx, zzhm;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetXM() override { return W(xm); }
  HvWStr GetZZLX() override { return W(zzlx); }
  HvWStr GetZZHM() override { return W(zzhm); }
};

class TJKJLCXItem : public HvImplements<ISCJYJKJLCXItem>, public TPooled {
 public:
  qint64 id = 0;
  QString nsrKey, xm, skssqq, skssqz, dzsphm, zfztmc, jkfsmc, jkrq, itemKey;
  // Codes for status and way of payment; zfztmc and jkfsmc hold their readable names.
  int bblb = 1, state = 0, payWay = 0;
  // Tax, late fee and the amount paid; MarkPaid stores the last as the sum of the first two.
  HvCurrency zsje, znj, zfje;
  HvPtr<TPersonInfo> person;  // may be null
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetNsrKey() override { return W(nsrKey); }
  HvPtr<ISCJYPersonInfo> GetPersonInfo() override { return person; }
  HvWStr GetXM() override { return W(xm); }
  HvWStr GetSKSSQQ() override { return W(skssqq); }
  HvWStr GetSKSSQZ() override { return W(skssqz); }
  int32_t GetBBLB() override { return bblb; }
  HvWStr GetZSJE() override { return W(MoneyText(zsje)); }
  HvCurrency GetZSJEValue() override { return zsje; }
  HvWStr GetZNJ() override { return W(MoneyText(znj)); }
  HvCurrency GetZNJValue() override { return znj; }
  HvWStr GetDZSPHM() override { return W(dzsphm); }
  HvWStr GetZFJE() override { return W(MoneyText(zfje)); }
  HvCurrency GetZFJEValue() override { return zfje; }
  HvWStr GetZFZTMC() override { return W(zfztmc); }
  HvWStr GetJKFSMC() override { return W(jkfsmc); }
  HvWStr GetJKRQ() override { return W(jkrq); }
};

class TJKJLCXItems : public TItemList<ISCJYJKJLCXItems> {
 public:
  HvPtr<ISCJYJKJLCXItem> GetJKJLCXItem(int32_t index) override { return TypedAt<ISCJYJKJLCXItem>(index); }
};

// One payment order. Voiding finds it by dzsph; state is 0 while unpaid, 1 when paid and 2 when
// voided.
class TPayOrderItem : public HvImplements<ISCJYPayOrderItem> {
 public:
  QString bblx, dzsph, xm, jkqx, kprq, itemKey;
  HvCurrency hjje;
  int state = 0;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  HvWStr GetBBLX() override { return W(bblx); }
  HvWStr GetDZSPH() override { return W(dzsph); }
  HvWStr GetXM() override { return W(xm); }
  HvWStr GetJKQX() override { return W(jkqx); }
  HvCurrency GetHJJE() override { return hjje; }
  HvWStr GetKPRQ() override { return W(kprq); }
};

class TPayOrderItems : public TItemList<ISCJYPayOrderItems> {
 public:
  HvPtr<ISCJYPayOrderItem> GetPayOrderItem(int32_t index) override { return TypedAt<ISCJYPayOrderItem>(index); }
};

// Query filter in which 0 or an empty text means no restriction. Each query reads just the fields
// it knows, so a field set for one may be ignored by another.
class TCondition : public HvImplements<ISCJYTaxPayCondition> {
 public:
  int bblb = 0, queryKind = 0;
  QString xm, zzhm, skssqq, skssqz, nsrKey, kprqq, kprqz;
  // Payment statuses to list. When empty, ServerQueryTaxPayItems lists everything except paid
  // records.
  std::vector<int32_t> codes;
  HvWStr GetFieldText(const HvWStr& field) override;
  void Assign(IBusinessObject* source) override;
  int32_t GetBBLB() override { return bblb; }
  void SetBBLB(int32_t v) override { bblb = v; }
  HvWStr GetXM() override { return W(xm); }
  void SetXM(const HvWStr& v) override { xm = Q(v); }
  HvWStr GetZZHM() override { return W(zzhm); }
  void SetZZHM(const HvWStr& v) override { zzhm = Q(v); }
  HvWStr GetSKSSQQ() override { return W(skssqq); }
  void SetSKSSQQ(const HvWStr& v) override { skssqq = Q(v); }
  HvWStr GetSKSSQZ() override { return W(skssqz); }
  void SetSKSSQZ(const HvWStr& v) override { skssqz = Q(v); }
  std::vector<int32_t> GetCodeList() override { return codes; }
  void SetCodeList(const std::vector<int32_t>& c) override { codes = c; }
  int32_t GetQueryKind() override { return queryKind; }
  void SetQueryKind(int32_t k) override { queryKind = k; }
  HvWStr GetNsrKey() override { return W(nsrKey); }
  void SetNsrKey(const HvWStr& v) override { nsrKey = Q(v); }
  HvWStr GetKPRQQ() override { return W(kprqq); }
  void SetKPRQQ(const HvWStr& v) override { kprqq = Q(v); }
  HvWStr GetKPRQZ() override { return W(kprqz); }
  void SetKPRQZ(const HvWStr& v) override { kprqz = Q(v); }
  QString Describe() const;
};

class TExportRequest : public HvImplements<IExportRequest> {
 public:
  int kind = 0;
  // The workbook to write for ServerExport, but an existing folder for ServerSaveCertificates.
  QString path;
  HvPtr<IItems> records;
  int32_t GetExportKind() override { return kind; }
  void SetExportKind(int32_t k) override { kind = k; }
  HvWStr GetTargetPath() override { return W(path); }
  void SetTargetPath(const HvWStr& p) override { path = Q(p); }
  HvPtr<IItems> GetRecords() override { return records; }
  void SetRecords(IItems* r) override { records = r; }
};

class TEnterpriseSize : public HvImplements<ISCJYEnterpriseSize> {
 public:
  QString code;
  HvWStr GetQyhxlxDm() override { return W(code); }
};

class TAgentList : public HvImplements<IDKDJAgentList> {
 public:
  QStringList nsrdahs;
  // Exact, case-sensitive match; -1 when the value is not in the list.
  int32_t GetAgentIndex(const HvWStr& nsrdah) override { return static_cast<int32_t>(nsrdahs.indexOf(Q(nsrdah))); }
};

// The implementation object behind a host interface pointer handed out by this host, or null
// when the pointer is not ours.
template <class T, class I>
T* Impl(I* p) {
  // Takes no reference: the result lives only as long as the caller keeps the interface pointer
  // alive. A null pointer gives null.
  return dynamic_cast<T*>(p);
}

}  // namespace hostsim::detail
