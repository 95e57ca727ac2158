/*
 * Checks and prepares payment records and asks the user about deferral before a payment goes on.
 * Host services are fetched anew on each call and passed through Required before use, so nothing
 * is kept between calls. The functions wrapped in Traced log a failure and return the value their
 * result started with, while ShowPayOrderTip and CheckSelectionConsistent let it reach the caller.
 * DealwithDelayPayConfirm joins the steps: selection check, deferral query, split into two lists,
 * dialog, then applying or declining. The record rules themselves are in the hv:: functions called
 * here.
 */
#include "rules/f_PayTaxReceiptsMethod.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/f_PayTaxReceiptsMethodData.h"
#include "core/hv_Text.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"

namespace {

const QString kPromptTitle = QStringLiteral("提示信息");

using hv::Required;

// Runs body between the trace lines of `name`; what it raises is logged under the name and goes
// no further.
template <class F>
void Traced(const QString& name, F&& body) {
  TraceEnter(name);
  // LogFailures keeps the exception, so the leaving trace line is written after a failure too.
  // Callers therefore capture a result by reference and preset it to the value that means failure.
  LogFailures(QStringLiteral("[") + name + QStringLiteral("]"), std::forward<F>(body));
  TraceLeave(name);
}

// A missing result gives an empty text, so the callers can pass GetLastError() straight in.
QString LastErrorText(const HvPtr<IOperationResult>& result) {
  return result ? HvQ(result->GetErrorText()) : QString();
}

}  // namespace

void DealQSXXInTaxPatItems(ISCJYTaxPayItems* items) {
  Traced(QStringLiteral("DealQSXXInTaxPatItems"), [&] {
    if (!items) throw EHvError(QStringLiteral("记录列表为空"));
    HvPtr<ISCJYTaxPayManager> mgrPtr = GetTaxPayManager();
    ISCJYTaxPayManager* mgr = Required(mgrPtr, "TaxPayManager");
    // Every service and the scratch list are obtained before the reshaping starts; if one is
    // missing, items is still unchanged.
    HvPtr<ISCJYTaxPayItems> newList = mgr->CreateTaxPayItems();
    Required(newList, "TaxPayItems");
    HvPtr<IObjectFactory> objects = GetObjectFactory();
    Required(objects, "ObjectFactory");
    hv::ReshapeQSXX(items, mgr, newList.get(), objects.get());
  });
}

// The result turns true only in the Valid case, so a failure inside also counts as an invalid
// period. The inner call with two dates picks the overload that returns TSKSSQQZCheck. For
// example, 2023-11 to 2024-02 marks the end picker for crossing a year, and 2024-05 to 2024-03
// marks the start picker.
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
      return;
    }
    // The start picker's old error mark is cleared before the end picker is judged, so a corrected
    // start does not stay marked while the end is still wrong.
    from->SetHintType(htNull);
    if (to->IsEmpty()) {
      mark(to, QStringLiteral("请选择税款所属期止"));
      return;
    }
    to->SetHintType(htNull);
    const QDate dFrom = from->Date();
    const QDate dTo = to->Date();
    switch (CheckSKSSQQZ(dFrom, dTo)) {
      case TSKSSQQZCheck::DifferentYears:
        mark(to, QStringLiteral("税款所属期起止必须为同一年度"));
        break;
      case TSKSSQQZCheck::FromAfterTo:
        to->SetHintType(htNull);
        mark(from, QStringLiteral("税款所属期起不能大于税款所属期止"));
        break;
      case TSKSSQQZCheck::Valid:
        to->SetHintType(htNull);
        from->SetHintType(htNull);
        result = true;
        break;
    }
  });
  return result;
}

void startHotTrack(const QString& kzzd, const QString& kzzd1) {
  Traced(QStringLiteral("f_PayTaxReceiptsMethod.startHotTrack"), [&] {
    auto nsr = [] {
      HvPtr<INsrItem> p = GetCurrentNsr();
      Required(p, "CurrentNsr");
      return p;
    };
    HvPtr<IBaseFuncs> base = GetBaseFuncs();
    HvPtr<IDKDJCompanyManager> company = GetDKDJCompanyManager();
    HvPtr<IDKDJSystemManager> system = GetDKDJSystemManager();
    HvPtr<ILogManager> log = GetLogManager();

    QJsonObject ev;
    ev.insert(QStringLiteral("eventid"), QStringLiteral("KTVNHPLB132005000001"));
    // Milliseconds since 1970 in UTC, sent as a JSON string and not as a number.
    ev.insert(QStringLiteral("time"), QString::number(QDateTime::currentDateTime().toUTC().toMSecsSinceEpoch()));
    ev.insert(QStringLiteral("stampid"), HvQ(Required(base, "BaseFuncs")->NewUniqueText()));
    ev.insert(QStringLiteral("eventtype"), QStringLiteral("click"));
    ev.insert(QStringLiteral("nsrdah"), HvQ(nsr()->GetNsrdah()));
    QString fbmbh = HvQ(nsr()->GetFbmbh());
    // An empty fbmbh is sent as 100000 and an empty zrrdah as 000001, so neither field goes out
    // blank.
    ev.insert(QStringLiteral("fbmbh"), fbmbh.isEmpty() ? QStringLiteral("100000") : fbmbh);
    QString zrrdah = HvQ(Required(company, "DKDJCompanyManager")->GetZrrdah());
    ev.insert(QStringLiteral("zrrdah"), zrrdah.isEmpty() ? QStringLiteral("000001") : zrrdah);
    QString dlfs;
    const int32_t kind = Required(system, "DKDJSystemManager")->GetLoginKind();
    // Login kinds other than 1 and 2 give "3" without asking the agent list. For 1 and 2 the list
    // decides: index -1 (not listed) gives "2", a listed number gives "1".
    if (kind != 1 && kind != 2) {
      dlfs = QStringLiteral("3");
    } else {
      // The agent list is keyed by the file number as 8-bit text of the system code page.
      const QString nsrdah = hv::FromGbk(hv::ToGbk(HvQ(nsr()->GetNsrdah())));
      HvPtr<IDKDJAgentList> agents = company->GetAgentList();
      dlfs = Required(agents, "AgentList")->GetAgentIndex(HvW(nsrdah)) == -1 ? QStringLiteral("2") : QStringLiteral("1");
    }
    ev.insert(QStringLiteral("dlfs"), dlfs);
    ev.insert(QStringLiteral("kzzd"), kzzd);
    ev.insert(QStringLiteral("kzzd1"), kzzd1);

    // SubmitEvents receives an array even though there is one event here.
    QJsonArray events;
    events.append(ev);
    const QString json = QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
    Required(log, "LogManager")->SubmitEvents(HvW(json));
  });
}

void ShowPayOrderTip(int kind) {
  const HvWStr section = HvW(QStringLiteral("PayTaxDDGLTips"));
  HvPtr<ILoginInfo> login = GetLoginInfo();
  // The key joins kind and date text with an underscore, so silencing kind 2 leaves the tip for
  // kind 3 in place, and a new date text brings both back.
  const HvWStr key = HvW(QString::number(kind) + QStringLiteral("_") + HvQ(Required(login, "LoginInfo")->GetCurrentDateText()));
  HvPtr<IUserConfig> config = GetUserConfig();
  Required(config, "UserConfig");
  if (HvQ(config->ReadUserValue(section, key, HvWStr())) == QStringLiteral("1")) return;
  HvPtr<IUIService> ui = GetUIService();
  bool ticked = false;
  Required(ui, "UIService")->ShowMessageWithCheck(
      HvW(QStringLiteral("点击确定按钮后，如果您未完成税款缴纳，可通过支付订单管理作废订单。")), ticked,
      HvW(QStringLiteral("本月不再提示")));
  if (ticked) config->WriteUserValue(section, key, HvW(QStringLiteral("1")));
}

bool CheckSelectionConsistent(ISCJYTaxPayItems* items) {
  if (!items || items->GetCount() <= 0) return false;
  // The returned words name the differing fields and go straight into the message; an empty text
  // means that the records agree.
  const QString words = hv::SelectionDifferences(items);
  if (words.isEmpty()) return true;
  HvPtr<IUIService> ui = GetUIService();
  Required(ui, "UIService")->ShowMessage(HvW(QStringLiteral("当前所选择的记录") + words + QStringLiteral("不一致，请重新选择。")));
  return false;
}

int DealwithDelayPayConfirm(ISCJYTaxPayItems* items, HvPtr<ISCJYTaxPayItems>& outItems, QString& message) {
  int result = -1;
  // Every "stop" below is a plain return with the result still -1.
  Traced(QStringLiteral("DealwithDelayPayConfirm"), [&]() -> void {
    if (!CheckSelectionConsistent(items)) return;
    HvPtr<IUIService> uiPtr = GetUIService();
    IUIService* ui = Required(uiPtr, "UIService");
    HvPtr<ISCJYTaxPayManager> mgrPtr = GetTaxPayManager();
    ISCJYTaxPayManager* mgr = Required(mgrPtr, "TaxPayManager");
    HvPtr<ICallContext> ctx = ui->GetCallContext();
    const HvWStr title = HvW(kPromptTitle);

    // Only code 5 asks the user, and only answer 1 goes on. Other codes continue to the query
    // below without a message.
    if (mgr->PreCheckDelayPay(items, ctx.get()) == 5) {
      if (ui->MessageBox(HvW(LastErrorText(mgr->GetLastError())), HvW(QStringLiteral("确定;取消")), title) != 1) return;
    }
    if (mgr->FetchDelayPayInfo(items, ctx.get()) == -1) {
      ui->ShowMessage(HvW(LastErrorText(mgr->GetLastError())));
      return;
    }
    // A list the caller brings is reused and emptied. It must not be the same object as items,
    // because Clear would then empty the selection before it is split.
    if (!outItems) outItems = mgr->CreateTaxPayItems();
    Required(outItems, "TaxPayItems")->Clear();
    HvPtr<ISCJYTaxPayItems> deferred = mgr->CreateTaxPayItems();
    Required(deferred, "TaxPayItems");
    hv::SplitByDelayFlag(items, outItems.get(), deferred.get());
    if (deferred->GetCount() == 0) {
      result = 2;
      return;
    }

    HvPtr<IBaseFuncs> basePtr = GetBaseFuncs();
    IBaseFuncs* base = Required(basePtr, "BaseFuncs");
    HvWStr bag;
    // The first deferred record stands for all of them in the size query; CheckSelectionConsistent
    // has already required equal period ends.
    HvPtr<ISCJYTaxPayItem> first = deferred->GetTaxPayItem(0);
    Required(first, "TaxPayItem");
    HvPtr<ISCJYYJSBManager> yjsbPtr = GetYJSBManager();
    ISCJYYJSBManager* yjsb = Required(yjsbPtr, "YJSBManager");
    HvPtr<ISCJYEnterpriseSize> size;
    if (yjsb->QueryEnterpriseSize(first->GetSKSSQQ(), first->GetSKSSQZ(), size, ctx.get()) != 0) {
      ui->ShowError(HvW(LastErrorText(yjsb->GetLastError())));
      return;
    }
    // Without a size record, or with a code that needs no confirmation, no dialog opens. The bag
    // then stays empty and the choice below falls through to result 2.
    if (size) {
      const QString code = HvQ(size->GetQyhxlxDm());
      if (hv::AsksDeferralConfirm(code)) {
        const QString end = HvQ(first->GetSKSSQZ());
        base->SetBagValue(bag, u"qyhxlxDm", HvW(code));
        // Takes year and month out of the period end: "2024-03-31" gives "2024" + "03" = "202403".
        base->SetBagValue(bag, u"skssq", HvW(end.mid(0, 4) + end.mid(5, 2)));
        QString dialogBag = HvQ(bag);
        const bool ok = ShowDelayPayCOnfirm(dialogBag);
        bag = HvW(dialogBag);
        if (!ok) return;
      }
    }

    // The dialog leaves its answer in the bag: "0" applies the deferral (result 3), "1" declines
    // it (result 1), and anything else, an empty bag included, gives 2.
    const QString choice = HvQ(base->GetBagValue(bag, u"yqjnLx"));
    if (choice == QStringLiteral("0")) {
      if (mgr->ApplyDelayPay(deferred.get(), ctx.get()) == -1) {
        ui->MessageBox(HvW(LastErrorText(mgr->GetLastError())), HvW(QStringLiteral("保存;确定")), title);
        return;
      }
      // The outcome is appended to what message already holds; an empty outcome still adds the
      // line break.
      message += QStringLiteral("\n\r") + LastErrorText(mgr->GetLastError());
      result = 3;
    } else if (choice == QStringLiteral("1")) {
      const HvWStr reason = base->GetBagValue(bag, u"jsyyDm");
      const HvWStr remark = base->GetBagValue(bag, u"bz");
      // DeclineDelayPay gets only the list, so reason and remark must be on the records before the
      // call.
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
  // A failure leaves the result false, which reads the same as finding no earlier deadline.
  Traced(QStringLiteral("hasProposePaymentInfo"), [&] { result = hv::HasEarlierDeadlineInGroup(selected, all); });
  return result;
}
