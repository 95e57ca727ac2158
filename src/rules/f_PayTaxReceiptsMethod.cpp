#include "rules/f_PayTaxReceiptsMethod.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "dialogs/f_FrmDelayPayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"
#include "core/hv_Text.h"

namespace {

const QString kPromptTitle = QStringLiteral("提示信息");

// Host accessors may hand out nothing (after logging why); the rules then stop with an error
// instead of calling through a null reference.
template <class T>
T* Need(const HvPtr<T>& p, const char* what) {
  if (!p) throw EHvError(QStringLiteral("%1不可用").arg(QString::fromLatin1(what)));
  return p.get();
}

// Runs body between the trace lines of `name`; what it raises is logged under the name and goes
// no further.
template <class F>
void Traced(const QString& name, F&& body) {
  TraceEnter(name);
  try {
    body();
  } catch (const std::exception& e) {
    LogError(QStringLiteral("[") + name + QStringLiteral("]") + ExceptionMessage(e));
  } catch (...) {
    LogError(QStringLiteral("[") + name + QStringLiteral("]未知错误"));
  }
  TraceLeave(name);
}

QString LastErrorText(const HvPtr<IOperationResult>& result) {
  return result ? HvQ(result->GetErrorText()) : QString();
}

// List-level deadline of a record's arrears; a record without an arrears list has none.
// Every record the rules compare carries an arrears list; one without is a failure of the host.
QString ListDeadline(ISCJYTaxPayItem* item) {
  HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
  if (!qsxx) throw EHvError(QStringLiteral("缴款记录没有欠税信息。"));
  return HvQ(qsxx->GetJKQX());
}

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

void DealQSXXInTaxPatItems(ISCJYTaxPayItems* items) {
  Traced(QStringLiteral("DealQSXXInTaxPatItems"), [&] {
    if (!items) throw EHvError(QStringLiteral("记录列表为空"));
    HvPtr<ISCJYTaxPayManager> mgrPtr = GetTaxPayManager();
    ISCJYTaxPayManager* mgr = Need(mgrPtr, "TaxPayManager");
    HvPtr<ISCJYTaxPayItems> newList = mgr->CreateTaxPayItems();
    Need(newList, "TaxPayItems");
    HvPtr<IObjectFactory> objects = GetObjectFactory();
    Need(objects, "ObjectFactory");

    const int32_t count = items->GetCount();
    for (int32_t r = 0; r < count; ++r) {
      HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(r);
      if (!item) continue;
      HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
      if (!qsxx || qsxx->GetCount() <= 1) {
        newList->Add(item.get());
        continue;
      }
      // The copy is taken before any entry is removed, so it still holds the second group.
      HvPtr<ISCJYTaxPayItem> copy = mgr->CreateTaxPayItem();
      Need(copy, "TaxPayItem");
      copy->Assign(item.get());
      HvPtr<IHostStringList> keys = HvQuery<IHostStringList>(objects->CreateObject(HV_OBJECT_KIND_STRINGLIST));
      Need(keys, "StringList");
      for (int32_t i = 0; i < qsxx->GetCount(); ++i) {
        HvPtr<ISCJYQSXXItem> entry = qsxx->GetQSXXItem(i);
        if (entry && entry->GetParentKey().empty()) keys->AddString(entry->GetGroupKey());
      }
      if (keys->GetCount() == 0) continue;  // no main entry: the record is left out

      KeepGroup(qsxx.get(), keys->GetString(0));
      newList->Add(item.get());
      if (keys->GetCount() >= 2) {
        HvPtr<ISCJYQSXXItems> copyQsxx = copy->GetQSXX();
        Need(copyQsxx, "QSXXItems");
        KeepGroup(copyQsxx.get(), keys->GetString(1));
        newList->Add(copy.get());
      }
    }

    items->Clear();
    const int32_t n = newList->GetCount();
    for (int32_t r = 0; r < n; ++r) {
      HvPtr<ISCJYTaxPayItem> item = newList->GetTaxPayItem(r);
      if (!item) continue;
      if (HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX()) SetSmallestDeadline(qsxx.get());
      items->Add(item.get());
    }
  });
}

bool CheckSKSSQQZ(TMonthPicker* from, TMonthPicker* to) {
  bool result = false;
  Traced(QStringLiteral("CheckSKSSQQZ"), [&] {
    if (!from || !to) throw EHvError(QStringLiteral("税款所属期控件为空"));
    auto mark = [](TMonthPicker* picker, const QString& text) {
      picker->SetHintType(htErr);
      picker->SetHintText(text);
    };
    if (from->IsEmpty()) {
      mark(from, QStringLiteral("请选择税款所属期起"));
    } else {
      from->SetHintType(htNull);
      if (to->IsEmpty()) {
        mark(to, QStringLiteral("请选择税款所属期止"));
      } else {
        to->SetHintType(htNull);
        const QDate dFrom = from->Date();
        const QDate dTo = to->Date();
        if (dFrom.year() != dTo.year()) {
          mark(to, QStringLiteral("税款所属期起止必须为同一年度"));
        } else {
          to->SetHintType(htNull);
          const QString fmt = QStringLiteral("yyyyMM");
          if (dFrom.toString(fmt) <= dTo.toString(fmt)) {
            from->SetHintType(htNull);
            result = true;
          } else {
            mark(from, QStringLiteral("税款所属期起不能大于税款所属期止"));
          }
        }
      }
    }
  });
  return result;
}

void startHotTrack(const QString& kzzd, const QString& kzzd1) {
  Traced(QStringLiteral("f_PayTaxReceiptsMethod.startHotTrack"), [&] {
    auto nsr = [] {
      HvPtr<INsrItem> p = GetCurrentNsr();
      Need(p, "CurrentNsr");
      return p;
    };
    HvPtr<IBaseFuncs> base = GetBaseFuncs();
    HvPtr<IDKDJCompanyManager> company = GetDKDJCompanyManager();
    HvPtr<IDKDJSystemManager> system = GetDKDJSystemManager();
    HvPtr<ILogManager> log = GetLogManager();

    QJsonObject ev;
    ev.insert(QStringLiteral("eventid"), QStringLiteral("KTVNHPLB132005000001"));
    ev.insert(QStringLiteral("time"), QString::number(QDateTime::currentDateTime().toUTC().toMSecsSinceEpoch()));
    ev.insert(QStringLiteral("stampid"), HvQ(Need(base, "BaseFuncs")->NewUniqueText()));
    ev.insert(QStringLiteral("eventtype"), QStringLiteral("click"));
    ev.insert(QStringLiteral("nsrdah"), HvQ(nsr()->GetNsrdah()));
    QString fbmbh = HvQ(nsr()->GetFbmbh());
    ev.insert(QStringLiteral("fbmbh"), fbmbh.isEmpty() ? QStringLiteral("100000") : fbmbh);
    QString zrrdah = HvQ(Need(company, "DKDJCompanyManager")->GetZrrdah());
    ev.insert(QStringLiteral("zrrdah"), zrrdah.isEmpty() ? QStringLiteral("000001") : zrrdah);
    QString dlfs;
    const int32_t kind = Need(system, "DKDJSystemManager")->GetLoginKind();
    if (kind != 1 && kind != 2) {
      dlfs = QStringLiteral("3");
    } else {
      // The agent list is keyed by the file number as 8-bit text of the system code page.
      const QString nsrdah = hv::FromGbk(hv::ToGbk(HvQ(nsr()->GetNsrdah())));
      HvPtr<IDKDJAgentList> agents = company->GetAgentList();
      dlfs = Need(agents, "AgentList")->GetAgentIndex(HvW(nsrdah)) == -1 ? QStringLiteral("2") : QStringLiteral("1");
    }
    ev.insert(QStringLiteral("dlfs"), dlfs);
    ev.insert(QStringLiteral("kzzd"), kzzd);
    ev.insert(QStringLiteral("kzzd1"), kzzd1);

    QJsonArray events;
    events.append(ev);
    const QString json = QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
    Need(log, "LogManager")->SubmitEvents(HvW(json));
  });
}

void ShowPayOrderTip(int kind) {
  const HvWStr section = HvW(QStringLiteral("PayTaxDDGLTips"));
  HvPtr<ILoginInfo> login = GetLoginInfo();
  const HvWStr key = HvW(QString::number(kind) + QStringLiteral("_") + HvQ(Need(login, "LoginInfo")->GetCurrentDateText()));
  HvPtr<IUserConfig> config = GetUserConfig();
  Need(config, "UserConfig");
  if (HvQ(config->ReadUserValue(section, key, HvWStr())) == QStringLiteral("1")) return;
  HvPtr<IUIService> ui = GetUIService();
  bool ticked = false;
  Need(ui, "UIService")->ShowMessageWithCheck(
      HvW(QStringLiteral("点击确定按钮后，如果您未完成税款缴纳，可通过支付订单管理作废订单。")), ticked,
      HvW(QStringLiteral("本月不再提示")));
  if (ticked) config->WriteUserValue(section, key, HvW(QStringLiteral("1")));
}

bool CheckSelectionConsistent(ISCJYTaxPayItems* items) {
  if (!items || items->GetCount() <= 0) return false;
  HvPtr<ISCJYTaxPayItem> first = items->GetTaxPayItem(0);
  Need(first, "TaxPayItem");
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
    Need(item, "TaxPayItem");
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
  if (words.isEmpty()) return true;
  HvPtr<IUIService> ui = GetUIService();
  Need(ui, "UIService")->ShowMessage(HvW(QStringLiteral("当前所选择的记录") + words + QStringLiteral("不一致，请重新选择。")));
  return false;
}

int DealwithDelayPayConfirm(ISCJYTaxPayItems* items, HvPtr<ISCJYTaxPayItems>& outItems, QString& message) {
  int result = -1;
  // Every "stop" below is a plain return with the result still -1.
  Traced(QStringLiteral("DealwithDelayPayConfirm"), [&]() -> void {
    if (!CheckSelectionConsistent(items)) return;
    HvPtr<IUIService> uiPtr = GetUIService();
    IUIService* ui = Need(uiPtr, "UIService");
    HvPtr<ISCJYTaxPayManager> mgrPtr = GetTaxPayManager();
    ISCJYTaxPayManager* mgr = Need(mgrPtr, "TaxPayManager");
    HvPtr<ICallContext> ctx = ui->GetCallContext();
    const HvWStr title = HvW(kPromptTitle);

    if (mgr->PreCheckDelayPay(items, ctx.get()) == 5) {
      if (ui->MessageBox(HvW(LastErrorText(mgr->GetLastError())), HvW(QStringLiteral("确定;取消")), title) != 1) return;
    }
    if (mgr->FetchDelayPayInfo(items, ctx.get()) == -1) {
      ui->ShowMessage(HvW(LastErrorText(mgr->GetLastError())));
      return;
    }
    if (!outItems) outItems = mgr->CreateTaxPayItems();
    Need(outItems, "TaxPayItems")->Clear();
    HvPtr<ISCJYTaxPayItems> deferred = mgr->CreateTaxPayItems();
    Need(deferred, "TaxPayItems");
    const int32_t n = items->GetCount();
    for (int32_t i = 0; i < n; ++i) {
      HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
      if (!item) continue;
      HvPtr<ISCJYDelayPayInfo> info = item->GetDelayPayInfo();
      if (info && info->GetDelayFlag() == u"Y") deferred->Add(item.get());
      else outItems->Add(item.get());
    }
    if (deferred->GetCount() == 0) {
      result = 2;
      return;
    }

    HvPtr<IBaseFuncs> basePtr = GetBaseFuncs();
    IBaseFuncs* base = Need(basePtr, "BaseFuncs");
    HvWStr bag;
    HvPtr<ISCJYTaxPayItem> first = deferred->GetTaxPayItem(0);
    Need(first, "TaxPayItem");
    HvPtr<ISCJYYJSBManager> yjsbPtr = GetYJSBManager();
    ISCJYYJSBManager* yjsb = Need(yjsbPtr, "YJSBManager");
    HvPtr<ISCJYEnterpriseSize> size;
    if (yjsb->QueryEnterpriseSize(first->GetSKSSQQ(), first->GetSKSSQZ(), size, ctx.get()) != 0) {
      ui->ShowError(HvW(LastErrorText(yjsb->GetLastError())));
      return;
    }
    if (size) {
      const QString code = HvQ(size->GetQyhxlxDm());
      if (code.compare(QStringLiteral("000000000052"), Qt::CaseInsensitive) == 0 ||
          code.compare(QStringLiteral("000000000051"), Qt::CaseInsensitive) == 0) {
        const QString end = HvQ(first->GetSKSSQZ());
        base->SetBagValue(bag, u"qyhxlxDm", HvW(code));
        base->SetBagValue(bag, u"skssq", HvW(end.mid(0, 4) + end.mid(5, 2)));
        QString dialogBag = HvQ(bag);
        const bool ok = ShowDelayPayCOnfirm(dialogBag);
        bag = HvW(dialogBag);
        if (!ok) return;
      }
    }

    const QString choice = HvQ(base->GetBagValue(bag, u"yqjnLx"));
    if (choice == QStringLiteral("0")) {
      if (mgr->ApplyDelayPay(deferred.get(), ctx.get()) == -1) {
        ui->MessageBox(HvW(LastErrorText(mgr->GetLastError())), HvW(QStringLiteral("保存;确定")), title);
        return;
      }
      message += QStringLiteral("\n\r") + LastErrorText(mgr->GetLastError());
      result = 3;
    } else if (choice == QStringLiteral("1")) {
      const HvWStr reason = base->GetBagValue(bag, u"jsyyDm");
      const HvWStr remark = base->GetBagValue(bag, u"bz");
      for (int32_t i = 0; i < deferred->GetCount(); ++i) {
        HvPtr<ISCJYTaxPayItem> item = deferred->GetTaxPayItem(i);
        if (!item) continue;
        item->SetJsyyDm(reason);
        item->SetJsyyBz(remark);
      }
      if (mgr->DeclineDelayPay(deferred.get(), ctx.get()) == -1) {
        ui->MessageBox(HvW(LastErrorText(mgr->GetLastError())), HvW(QStringLiteral("保存;确定")), title);
        return;
      }
      result = 1;
    } else {
      result = 2;
    }
  });
  return result;
}

bool hasProposePaymentInfo(ISCJYTaxPayItems* selected, ISCJYTaxPayItems* all) {
  bool result = false;
  Traced(QStringLiteral("hasProposePaymentInfo"), [&] {
    if (!selected || !all) throw EHvError(QStringLiteral("记录列表为空"));
    const int32_t ns = selected->GetCount();
    const int32_t na = all->GetCount();
    for (int32_t i = 0; i < ns && !result; ++i) {
      HvPtr<ISCJYTaxPayItem> s = selected->GetTaxPayItem(i);
      Need(s, "TaxPayItem");
      const HvWStr group = s->GetPayGroupKey();
      const QString deadline = ListDeadline(s.get());
      for (int32_t j = 0; j < na; ++j) {
        HvPtr<ISCJYTaxPayItem> a = all->GetTaxPayItem(j);
        Need(a, "TaxPayItem");
        if (a->GetPayGroupKey() != group) continue;
        if (ListDeadline(a.get()) < deadline) {
          result = true;
          break;
        }
      }
    }
  });
  return result;
}
