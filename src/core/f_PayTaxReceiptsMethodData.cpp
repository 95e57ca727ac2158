#include "core/f_PayTaxReceiptsMethodData.h"

#include "core/hv_Text.h"

TSKSSQQZCheck CheckSKSSQQZ(const QDate& from, const QDate& to) {
  if (from.year() != to.year()) return TSKSSQQZCheck::DifferentYears;
  const QString fmt = QStringLiteral("yyyyMM");
  return from.toString(fmt) <= to.toString(fmt) ? TSKSSQQZCheck::Valid : TSKSSQQZCheck::FromAfterTo;
}

namespace hv {

namespace {

// Keeps the entries of one group (the main entry `key` and its children), last to first.
void KeepGroup(ISCJYQSXXItems* qsxx, const HvWStr& key) {
  for (int32_t i = qsxx->GetCount() - 1; i >= 0; --i) {
    HvPtr<ISCJYQSXXItem> entry = qsxx->GetQSXXItem(i);
    if (!entry || (entry->GetParentKey() != key && entry->GetGroupKey() != key)) qsxx->Delete(i);
  }
}

// The smallest entry deadline becomes the list deadline (an earlier list deadline stays).
void SetSmallestDeadline(ISCJYQSXXItems* qsxx) {
  const int32_t n = qsxx->GetCount();
  if (n <= 0) return;
  HvWStr current = qsxx->GetJKQX();
  for (int32_t i = 0; i < n; ++i) {
    HvPtr<ISCJYQSXXItem> entry = qsxx->GetQSXXItem(i);
    if (!entry) continue;
    const HvWStr d = entry->GetEntryJKQX();
    if (current.empty() || current > d) current = d;
  }
  qsxx->SetJKQX(current);
}

}  // namespace

QString ListDeadline(ISCJYTaxPayItem* item) {
  HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
  if (!qsxx) throw EHvError(QStringLiteral("缴款记录没有欠税信息。"));
  return FromWide(qsxx->GetJKQX());
}

void ReshapeQSXX(ISCJYTaxPayItems* items, ISCJYTaxPayManager* manager, ISCJYTaxPayItems* scratch,
                 IObjectFactory* objects) {
  // One pass puts every record that stays into scratch with its deadline set; items is then
  // refilled from it. A copy is made only for a record that is split in two, and before any of
  // its entries is removed: no second set of records for the many that keep their one group.
  const auto keep = [scratch](ISCJYTaxPayItem* item, ISCJYQSXXItems* qsxx) {
    if (qsxx) SetSmallestDeadline(qsxx);
    scratch->Add(item);
  };
  const int32_t count = items->GetCount();
  for (int32_t r = 0; r < count; ++r) {
    HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(r);
    if (!item) continue;
    HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
    if (!qsxx || qsxx->GetCount() <= 1) {
      keep(item.get(), qsxx.get());
      continue;
    }
    HvPtr<IHostStringList> keys = HvQuery<IHostStringList>(objects->CreateObject(HV_OBJECT_KIND_STRINGLIST));
    Required(keys, "StringList");
    for (int32_t i = 0; i < qsxx->GetCount(); ++i) {
      HvPtr<ISCJYQSXXItem> entry = qsxx->GetQSXXItem(i);
      if (entry && entry->GetParentKey().empty()) keys->AddString(entry->GetGroupKey());
    }
    if (keys->GetCount() == 0) continue;  // no main entry: the record is left out

    HvPtr<ISCJYTaxPayItem> copy;
    if (keys->GetCount() >= 2) {
      copy = manager->CreateTaxPayItem();
      Required(copy, "TaxPayItem");
      copy->Assign(item.get());
    }
    KeepGroup(qsxx.get(), keys->GetString(0));
    keep(item.get(), qsxx.get());
    if (copy) {
      HvPtr<ISCJYQSXXItems> copyQsxx = copy->GetQSXX();
      Required(copyQsxx, "QSXXItems");
      KeepGroup(copyQsxx.get(), keys->GetString(1));
      keep(copy.get(), copyQsxx.get());
    }
  }

  items->Clear();
  const int32_t n = scratch->GetCount();
  for (int32_t r = 0; r < n; ++r)
    if (HvPtr<ISCJYTaxPayItem> item = scratch->GetTaxPayItem(r)) items->Add(item.get());
}

QString SelectionDifferences(ISCJYTaxPayItems* items) {
  if (!items || items->GetCount() <= 0) return {};
  HvPtr<ISCJYTaxPayItem> first = items->GetTaxPayItem(0);
  Required(first, "TaxPayItem");
  const QString refDeadline = ListDeadline(first.get());
  const int32_t refBblb = first->GetBBLB();
  const HvWStr refEnd = first->GetSKSSQZ();

  bool deadlineDiffers = false, bblbDiffers = false, endDiffers = false;
  QString words;
  auto addWord = [&words](const QString& w) {
    if (!words.isEmpty()) words += QStringLiteral("、");
    words += w;
  };
  const int32_t n = items->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
    Required(item, "TaxPayItem");
    if (!deadlineDiffers && ListDeadline(item.get()) != refDeadline) {
      deadlineDiffers = true;
      addWord(QStringLiteral("缴税期限"));
    }
    if (!bblbDiffers && item->GetBBLB() != refBblb) {
      bblbDiffers = true;
      addWord(QStringLiteral("报表类型"));
    }
    if (!endDiffers && item->GetSKSSQZ() != refEnd) {
      endDiffers = true;
      addWord(QStringLiteral("税款所属期"));
    }
  }
  return words;
}

bool HasEarlierDeadlineInGroup(ISCJYTaxPayItems* selected, ISCJYTaxPayItems* all) {
  if (!selected || !all) throw EHvError(QStringLiteral("记录列表为空"));
  const int32_t ns = selected->GetCount();
  const int32_t na = all->GetCount();
  for (int32_t i = 0; i < ns; ++i) {
    HvPtr<ISCJYTaxPayItem> s = selected->GetTaxPayItem(i);
    Required(s, "TaxPayItem");
    const HvWStr group = s->GetPayGroupKey();
    const QString deadline = ListDeadline(s.get());
    for (int32_t j = 0; j < na; ++j) {
      HvPtr<ISCJYTaxPayItem> a = all->GetTaxPayItem(j);
      Required(a, "TaxPayItem");
      if (a->GetPayGroupKey() != group) continue;
      if (ListDeadline(a.get()) < deadline) return true;
    }
  }
  return false;
}

void SplitByDelayFlag(ISCJYTaxPayItems* items, ISCJYTaxPayItems* undeferred, ISCJYTaxPayItems* deferred) {
  const int32_t n = items->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
    if (!item) continue;
    HvPtr<ISCJYDelayPayInfo> info = item->GetDelayPayInfo();
    if (info && info->GetDelayFlag() == u"Y") deferred->Add(item.get());
    else undeferred->Add(item.get());
  }
}

bool AsksDeferralConfirm(const QString& qyhxlxDm) {
  return qyhxlxDm.compare(QStringLiteral("000000000052"), Qt::CaseInsensitive) == 0 ||
         qyhxlxDm.compare(QStringLiteral("000000000051"), Qt::CaseInsensitive) == 0;
}

}  // namespace hv
