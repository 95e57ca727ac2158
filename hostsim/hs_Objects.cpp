/*
 * Holds the behaviour of the host's business objects: reading a field as text by its name, copying
 * one object into another, and summing up lists of arrears. Field names are compared without
 * regard to case, and an unknown name gives an empty text. Copying reads the source's members
 * directly and leaves the target unchanged when the source is of an unsuitable type. Payment items
 * share one set of agreements until someone asks for their list. The objects' memory comes from
 * free lists by block size, guarded by one mutex each.
 */
#include "hostsim/hs_Objects.h"

#include <cmath>
#include <mutex>
#include <new>

namespace hostsim::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Address sanitizer watches the heap's own blocks; a free list that reuses them at once would hide
// a use after delete, so pooling is off in such builds.
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

// Blocks of one size: a free list over slabs that are never given back (a result of this size
// comes again with the next load).
class TSizePool {
 public:
  explicit TSizePool(size_t size) : size_(size) {}
  void* Get() {
    std::lock_guard lock(mutex_);
    // Grow runs under the lock already held here. If its allocation throws, the list is still
    // empty and the guard releases the mutex.
    if (!free_) Grow();
    Node* n = free_;
    free_ = n->next;
    return n;
  }
  void Put(void* p) {
    std::lock_guard lock(mutex_);
    auto* n = static_cast<Node*>(p);
    // The link is written into the block itself, so the object in it must already be destroyed.
    n->next = free_;
    free_ = n;
  }

 private:
  // Lies in the first bytes of a free block, so the list needs no memory of its own. Blocks must
  // be at least as large as a pointer, which the smallest size of 16 bytes ensures.
  struct Node {
    Node* next;
  };
  void Grow() {
    constexpr size_t kSlabBytes = 256 * 1024;
    // The division rounds down: for blocks of 48 bytes a slab holds 5461 of them and the last 16
    // bytes stay unused.
    const size_t count = kSlabBytes / size_;
    char* slab = static_cast<char*>(::operator new(count * size_));
    // Handed out in address order.
    for (size_t i = count; i-- > 0;) {
      auto* n = reinterpret_cast<Node*>(slab + i * size_);
      n->next = free_;
      free_ = n;
    }
  }
  const size_t size_;
  std::mutex mutex_;
  Node* free_ = nullptr;
};

// Sizes are rounded up to multiples of 16, so the blocks of a slab keep 16-byte alignment when the
// slab has it. kLargestPooled must remain a multiple of kGrain, as it fixes the number of pools:
// 1024 / 16 = 64.
constexpr size_t kGrain = 16, kLargestPooled = 1024;

TSizePool& PoolFor(size_t size) {
  // Made once and never destroyed: pooled objects may still go at the process's exit.
  static TSizePool* const* pools = [] {
    auto** p = new TSizePool*[kLargestPooled / kGrain];
    for (size_t i = 0; i < kLargestPooled / kGrain; ++i) p[i] = new TSizePool((i + 1) * kGrain);
    return p;
  }();
  // Rounds up to the pool's index: sizes 1 to 16 give 0, 17 gives 1 and 1024 gives 63. Size 0
  // would wrap around and sizes above 1024 run past the array, so the callers keep both out.
  return *pools[(size + kGrain - 1) / kGrain - 1];
}

}  // namespace

void* TPooled::operator new(size_t size) {
  // This test must match the one in operator delete exactly; otherwise a heap block would enter a
  // free list, or a piece of a slab would go to the heap.
  if (!kPooling || size == 0 || size > kLargestPooled) return ::operator new(size);
  return PoolFor(size).Get();
}

// The size picks the pool, so it must be the one the object was created with; deleting through a
// base class needs a virtual destructor for that.
void TPooled::operator delete(void* p, size_t size) {
  if (!p) return;
  if (!kPooling || size == 0 || size > kLargestPooled) {
    ::operator delete(p);
    return;
  }
  PoolFor(size).Put(p);
}

QString GuidText(const HvGuid& g) { return QString::fromStdString(g.ToRegistryString()); }
QString PtrText(const void* p) { return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

QString MoneyText(HvCurrency c) {
  // Two decimals, rounded half away from zero.
  qint64 raw = c.raw;
  bool neg = raw < 0;
  quint64 a = static_cast<quint64>(neg ? -raw : raw);
  // The raw value counts ten-thousandths, so 100 of them make a cent and adding 50 rounds. Raw
  // 12350 gives 124 cents and "1.24", raw 12345 gives 123 and "1.23". Working on the absolute
  // value makes -12350 come out as "-1.24".
  quint64 cents = (a + 50) / 100;
  return QStringLiteral("%1%2.%3").arg(neg ? QStringLiteral("-") : QString()).arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString ShortMoney(HvCurrency c) {
  qint64 raw = c.raw;
  bool neg = raw < 0;
  quint64 a = static_cast<quint64>(neg ? -raw : raw);
  QString s = QString::number(a / 10000);
  quint64 frac = a % 10000;
  if (frac) {
    // Padding to four digits keeps the leading zeros before the trailing ones are cut: raw 10050
    // has the fraction 50, becomes "0050", then "005", and gives "1.005". A whole amount such as
    // raw 10000 skips this and gives "1".
    QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0'))) f.chop(1);
    s += QLatin1Char('.') + f;
  }
  return (neg && (a != 0) ? QStringLiteral("-") : QString()) + s;
}

// Rounds to the nearest ten-thousandth instead of cutting off, since a product of doubles may land
// just below the whole number meant.
HvCurrency MoneyFromYuan(double yuan) { return HvCurrency::FromRaw(static_cast<int64_t>(std::llround(yuan * 10000.0))); }

namespace {
bool Is(const HvWStr& field, const char* name) { return Q(field).compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }
}  // namespace

HvWStr TNsrItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "XM")) return W(row.name);
  if (Is(f, "ZZLX") || Is(f, "ZZLXDM")) return W(row.certType);
  if (Is(f, "ZZHM")) return W(row.certNo);
  if (Is(f, "NSRKEY")) return W(row.key);
  if (Is(f, "NAMETAG")) return W(row.nameTag);
  if (Is(f, "SEARCHKEY")) return W(row.searchKey);
  if (Is(f, "NSRDAH")) return W(row.nsrdah);
  return {};
}
void TNsrItem::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TNsrItem>(source)) { row = s->row; nsrId = s->nsrId; }
}

HvWStr TQSXXItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "JKQX")) return W(deadline);
  if (Is(f, "YBTYE")) return W(ShortMoney(tax));
  if (Is(f, "ZNJ")) return W(ShortMoney(fee));
  if (Is(f, "GROUPKEY")) return W(groupKey);
  if (Is(f, "PARENTKEY")) return W(parentKey);
  if (Is(f, "DEFERREDUNTIL")) return W(deferredUntil);
  if (Is(f, "STATUS")) return W(QString::number(status));
  return {};
}
void TQSXXItem::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TQSXXItem>(source)) {
    id = s->id; deadline = s->deadline; groupKey = s->groupKey; parentKey = s->parentKey;
    deferredUntil = s->deferredUntil; status = s->status; tax = s->tax; fee = s->fee;
  }
}

namespace {
// Every entry of a list, ours read directly (the list holds their references), others through
// their interface.
template <class F>
void EachEntry(std::vector<HvPtr<IInterface>>& entries, F&& f) {
  // The callback returns false to stop the walk early. Entries that are null or do not offer the
  // interface are passed over.
  for (const HvPtr<IInterface>& p : entries) {
    if (auto* x = dynamic_cast<TQSXXItem*>(p.get())) {
      if (!f(static_cast<ISCJYQSXXItem*>(x))) return;
    } else if (HvPtr<ISCJYQSXXItem> e = HvQuery<ISCJYQSXXItem>(p.get())) {
      if (!f(e.get())) return;
    }
  }
}
}  // namespace

// Reduces the entries' statuses to one: -1 anywhere wins, then 6, otherwise the highest value.
// Statuses 2, 6, 7 give 6, while 2 and 7 give 7; an empty list gives 0.
int32_t TQSXXItems::GetStatus() {
  bool any = false, six = false, failed = false;
  int worst = 0;
  EachEntry(Items(), [&](ISCJYQSXXItem* e) {
    const int s = e->GetStatus();
    // Sets the flag and yields false in one expression, which ends the walk, as no later entry can
    // change the answer.
    if (s == -1) return !(failed = true);
    if (s == 6) six = true;
    // The first status replaces the starting 0 whatever its value, so a list holding only -2 gives
    // -2.
    if (!any || s > worst) worst = s;
    any = true;
    return true;
  });
  if (failed) return -1;
  return six ? 6 : (any ? worst : 0);
}
HvCurrency TQSXXItems::GetYBTYE() {
  HvCurrency sum;
  // Adds raw integers, so the sum is exact; the comma expression returns true to keep the walk
  // going.
  EachEntry(Items(), [&](ISCJYQSXXItem* e) { return (sum.raw += e->GetYBTYE().raw), true; });
  return sum;
}
HvCurrency TQSXXItems::GetZNJ() {
  HvCurrency sum;
  EachEntry(Items(), [&](ISCJYQSXXItem* e) { return (sum.raw += e->GetZNJ().raw), true; });
  return sum;
}

HvWStr TSFXYItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "SFXYDJUUID")) return W(key);
  if (Is(f, "BANKNAME") || Is(f, "YHMC")) return W(bankName);
  if (Is(f, "ACCOUNTNO") || Is(f, "ZH")) return W(accountNo);
  return {};
}
void TSFXYItem::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TSFXYItem>(source)) { key = s->key; bankName = s->bankName; accountNo = s->accountNo; }
}
// Searches from the front and returns the first agreement with this key, or null when there is
// none.
HvPtr<ISCJYSFXYItem> TSFXYItems::FindSFXY(const HvWStr& key) {
  for (int i = 0; i < GetCount(); ++i) {
    auto a = GetSFXYItem(i);
    if (a && a->GetSFXYDJUUID() == key) return a;
  }
  return {};
}

// The arrears list exists from the start, and the methods here use qsxx without a null test; keep
// it set.
TTaxPayItem::TTaxPayItem() : qsxx(new TQSXXItems) {}

// Builds the item's own agreement list on first use. Until then the item holds only a shared set
// and a range in it, so items nobody asks about cost no list. Afterwards sfxy_ is the one source
// and the set is let go.
TSFXYItems& TTaxPayItem::Sfxy() {
  if (!sfxy_) {
    sfxy_ = HvPtr<TSFXYItems>(new TSFXYItems);
    if (agreements_) {
      const auto b = agreements_->items.begin();
      // The range is half open: begin 3 and end 7 copy the references at 3, 4, 5 and 6.
      sfxy_->Items().assign(b + static_cast<std::ptrdiff_t>(agreementsBegin_), b + static_cast<std::ptrdiff_t>(agreementsEnd_));
    }
    agreements_.reset();
  }
  return *sfxy_;
}

void TTaxPayItem::SetAgreements(std::shared_ptr<const AgreementSet> set, size_t begin, size_t end) {
  // A missing set and an empty or reversed range are all brought to one form, no set and 0 to 0,
  // so the code below need not tell them apart.
  if (!set || begin >= end) {
    set.reset();
    begin = end = 0;
  }
  if (sfxy_) {
    // The list has already been handed out, so it is refilled in place; references taken from
    // Sfxy() stay valid and see the new entries.
    std::vector<HvPtr<IInterface>>& list = sfxy_->Items();
    list.clear();
    if (set) {
      const auto b = set->items.begin();
      list.assign(b + static_cast<std::ptrdiff_t>(begin), b + static_cast<std::ptrdiff_t>(end));
    }
    return;
  }
  agreements_ = std::move(set);
  agreementsBegin_ = begin;
  agreementsEnd_ = end;
}

HvWStr TTaxPayItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "XM")) return W(xm);
  if (Is(f, "SKSSQQ")) return W(skssqq);
  if (Is(f, "SKSSQZ")) return W(skssqz);
  if (Is(f, "BBLB")) return W(QString::number(bblb));
  if (Is(f, "SBLX")) return W(sblx);
  if (Is(f, "JKZT")) return W(QString::number(jkzt));
  if (Is(f, "JKQX")) return W(qsxx->jkqx);
  if (Is(f, "YBTYE")) return W(ShortMoney(qsxx->GetYBTYE()));
  if (Is(f, "ZNJ")) return W(ShortMoney(qsxx->GetZNJ()));
  if (Is(f, "SFXYDJUUID")) return W(sfxyKey);
  if (Is(f, "NSRKEY")) return W(nsrKey);
  if (Is(f, "KEY")) return W(key);
  return {};
}

void TTaxPayItem::Assign(IBusinessObject* source) {
  auto* s = Impl<TTaxPayItem>(source);
  // Copying onto itself must stop here: the code below drops sfxy_ before reading the source's,
  // which would lose the agreements.
  if (!s || s == this) return;
  key = s->key; nsrKey = s->nsrKey; xm = s->xm; skssqq = s->skssqq; skssqz = s->skssqz; sblx = s->sblx;
  payGroup = s->payGroup; jsyyDm = s->jsyyDm; jsyyBz = s->jsyyBz; tqjnBz = s->tqjnBz; sfxyKey = s->sfxyKey;
  qrData = s->qrData; bblb = s->bblb; jkzt = s->jkzt; jkfs = s->jkfs; feedback = s->feedback;
  // The copy gets an arrears list of its own, so that removing entries from one leaves the other
  // whole; the entries themselves, which nothing changes, are shared.
  HvPtr<TQSXXItems> q(new TQSXXItems);
  q->jkqx = s->qsxx->jkqx;
  q->Items() = s->qsxx->Items();
  qsxx = q;
  if (s->delay) {
    // A separate object, so that changing the flag of one item does not change the other.
    delay = HvPtr<TDelayPayInfo>(new TDelayPayInfo);
    delay->flag = s->delay->flag;
  } else {
    delay = nullptr;
  }
  // Agreements are read-only: shared.
  sfxy_ = nullptr;
  // Copies just the shared set and its range; the copy builds its list when first asked.
  agreements_ = s->agreements_;
  agreementsBegin_ = s->agreementsBegin_;
  agreementsEnd_ = s->agreementsEnd_;
  // If the source has built its list, its set is already gone, so Sfxy() makes an empty list here
  // and the source's entries are copied into it.
  if (s->sfxy_) Sfxy().Items() = s->sfxy_->Items();
}

HvWStr TPersonInfo::GetFieldText(const HvWStr& f) {
  if (Is(f, "XM")) return W(xm);
  if (Is(f, "ZZLX")) return W(zzlx);
  if (Is(f, "ZZHM")) return W(zzhm);
  return {};
}
void TPersonInfo::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TPersonInfo>(source)) { xm = s->xm; zzlx = s->zzlx; zzhm = s->zzhm; }
}

HvWStr TJKJLCXItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "XM")) return W(xm);
  // A record may have no person; its certificate fields then read as empty.
  if (Is(f, "ZZLX")) return person ? W(person->zzlx) : HvWStr();
  if (Is(f, "ZZHM")) return person ? W(person->zzhm) : HvWStr();
  if (Is(f, "SKSSQQ")) return W(skssqq);
  if (Is(f, "SKSSQZ")) return W(skssqz);
  if (Is(f, "BBLB")) return W(QString::number(bblb));
  if (Is(f, "ZSJE")) return GetZSJE();
  if (Is(f, "ZNJ")) return GetZNJ();
  if (Is(f, "DZSPHM")) return W(dzsphm);
  if (Is(f, "ZFJE")) return GetZFJE();
  if (Is(f, "ZFZTMC")) return W(zfztmc);
  if (Is(f, "JKFSMC")) return W(jkfsmc);
  if (Is(f, "JKRQ")) return W(jkrq);
  return {};
}
void TJKJLCXItem::Assign(IBusinessObject* source) {
  auto* s = Impl<TJKJLCXItem>(source);
  if (!s || s == this) return;
  id = s->id; nsrKey = s->nsrKey; xm = s->xm; skssqq = s->skssqq; skssqz = s->skssqz; dzsphm = s->dzsphm;
  zfztmc = s->zfztmc; jkfsmc = s->jkfsmc; jkrq = s->jkrq; itemKey = s->itemKey; bblb = s->bblb;
  // The person is not duplicated: both records refer to the same object afterwards.
  state = s->state; payWay = s->payWay; zsje = s->zsje; znj = s->znj; zfje = s->zfje; person = s->person;
}

HvWStr TPayOrderItem::GetFieldText(const HvWStr& f) {
  if (Is(f, "BBLX")) return W(bblx);
  if (Is(f, "DZSPH")) return W(dzsph);
  if (Is(f, "XM")) return W(xm);
  if (Is(f, "JKQX")) return W(jkqx);
  // Written with two decimals, unlike the tax item's amounts: raw 10000 reads "1.00" here and "1"
  // there.
  if (Is(f, "HJJE")) return W(MoneyText(hjje));
  if (Is(f, "KPRQ")) return W(kprq);
  return {};
}
void TPayOrderItem::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TPayOrderItem>(source)) {
    bblx = s->bblx; dzsph = s->dzsph; xm = s->xm; jkqx = s->jkqx; kprq = s->kprq; itemKey = s->itemKey;
    hjje = s->hjje; state = s->state;
  }
}

HvWStr TCondition::GetFieldText(const HvWStr& f) {
  if (Is(f, "BBLB")) return W(QString::number(bblb));
  if (Is(f, "XM")) return W(xm);
  if (Is(f, "ZZHM")) return W(zzhm);
  if (Is(f, "SKSSQQ")) return W(skssqq);
  if (Is(f, "SKSSQZ")) return W(skssqz);
  if (Is(f, "NSRKEY")) return W(nsrKey);
  if (Is(f, "KPRQQ")) return W(kprqq);
  if (Is(f, "KPRQZ")) return W(kprqz);
  return {};
}
void TCondition::Assign(IBusinessObject* source) {
  if (auto* s = Impl<TCondition>(source)) {
    bblb = s->bblb; queryKind = s->queryKind; xm = s->xm; zzhm = s->zzhm; skssqq = s->skssqq; skssqz = s->skssqz;
    nsrKey = s->nsrKey; kprqq = s->kprqq; kprqz = s->kprqz; codes = s->codes;
    return;
  }
  // A condition of another host: copy what its interface shows.
  if (auto c = HvQuery<ISCJYTaxPayCondition>(source)) {
    // The manager's Cond relies on this branch. Each getter has to be matched by a member above,
    // so a new member must be added to both branches.
    bblb = c->GetBBLB(); queryKind = c->GetQueryKind(); xm = Q(c->GetXM()); zzhm = Q(c->GetZZHM());
    skssqq = Q(c->GetSKSSQQ()); skssqz = Q(c->GetSKSSQZ()); nsrKey = Q(c->GetNsrKey());
    kprqq = Q(c->GetKPRQQ()); kprqz = Q(c->GetKPRQZ()); codes = c->GetCodeList();
  }
}
// Writes the condition as name=value pairs joined by semicolons, for the call record; codes 1 and
// 2 appear as "CODES=1,2". Empty members keep their name, so the number of pairs does not vary.
QString TCondition::Describe() const {
  QStringList cl;
  for (int c : codes) cl << QString::number(c);
  // Concatenated, not arg()-formatted: the texts are user input and may hold '%'.
  return QStringList{QStringLiteral("BBLB=") + QString::number(bblb), QStringLiteral("XM=") + xm,
                     QStringLiteral("ZZHM=") + zzhm, QStringLiteral("SKSSQQ=") + skssqq,
                     QStringLiteral("SKSSQZ=") + skssqz, QStringLiteral("CODES=") + cl.join(QLatin1Char(',')),
                     QStringLiteral("KIND=") + QString::number(queryKind), QStringLiteral("NSRKEY=") + nsrKey,
                     QStringLiteral("KPRQQ=") + kprqq, QStringLiteral("KPRQZ=") + kprqz}
      .join(QLatin1Char(';'));
}

}  // namespace hostsim::detail
