// The payment rules against the substitute host: arrears reshaping, the period-range check, the
// usage event, the order tip, the selection check and the deferral decision.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_Objects.h"
#include "input/hv_MonthPicker.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "tests/common/ModalDriver.h"
#include "tests/rules/DriveModal.h"

using hostsim::ArrearsSpec;
using hostsim::TaxItemSpec;

namespace {

using hvtest::Drive;

// A plain snapshot of one record after the reshaping, so a test can compare strings and not host
// objects.
struct Row {
  QString key;
  // The deadline of the record's arrears list as a whole, not of a single entry. After reshaping
  // the tests expect the earliest deadline among the entries left: A due 2023-04-15 with its child
  // A1 due 2023-03-15 gives 2023-03-15.
  QString jkqx;
  QStringList groups;  // group keys of the remaining entries, in order
};

// Reads the list through the host interfaces and keeps its order, so a comparison also pins where
// a split-off copy lands. Each record must have an arrears list, because GetQSXX() is used without
// a null check.
QList<Row> Rows(ISCJYTaxPayItems* items) {
  QList<Row> r;
  for (int i = 0; i < items->GetCount(); ++i) {
    HvPtr<ISCJYTaxPayItem> t = items->GetTaxPayItem(i);
    HvPtr<ISCJYQSXXItems> q = t->GetQSXX();
    Row row{HvQ(t->GetFieldText(u"KEY")), HvQ(q->GetJKQX()), {}};
    for (int j = 0; j < q->GetCount(); ++j) row.groups << HvQ(q->GetQSXXItem(j)->GetGroupKey());
    r << row;
  }
  return r;
}

// Keeps the list order and repeated keys, so comparing the result checks which records were
// carried over, how often and in what sequence.
QStringList PayGroups(ISCJYTaxPayItems* items) {
  QStringList r;
  for (int i = 0; i < items->GetCount(); ++i) r << HvQ(items->GetTaxPayItem(i)->GetPayGroupKey());
  return r;
}

}  // namespace

// All tests share one simulated host, created once and published so that the rules under test
// reach it through the global service getters. Between tests only records, calls and injected
// results are cleared. A test that depends on a certain login kind, size code or date text
// therefore sets it itself.
class TestRules : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim_;

  // Every test works on a withholding agent of its own, so the data of one does not leak into
  // another.
  void NewAgent(const hostsim::AgentSpec& def = {}) { sim_->SetCurrentAgent(sim_->AddAgent(def)); }

  // Loads the current agent's records in two steps: the query fills the list, then FetchQSXX is
  // called on that list for the arrears. The list comes back as the host delivers it, before any
  // splitting. A query result of -1 gives an empty pointer.
  HvPtr<ISCJYTaxPayItems> Query() {
    HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
    HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
    cond->SetBBLB(0);
    HvPtr<ICallContext> ctx = GetUIService()->GetCallContext();
    HvPtr<ISCJYTaxPayItems> items;
    if (mgr->QueryTaxPayItems(items, cond.get(), ctx.get()) == -1) return {};
    mgr->FetchQSXX(items.get(), ctx.get());
    return items;
  }
  // Query and reshape, as the views load their lists.
  HvPtr<ISCJYTaxPayItems> Load() {
    HvPtr<ISCJYTaxPayItems> items = Query();
    // Works in place, so the count can differ from the number of records added: a record may be
    // split in two or dropped. Records with a single main entry keep their number and order, which
    // lets later tests address them by index. After a failed query the rule gets null, logs it and
    // returns, and the caller sees the empty pointer.
    DealQSXXInTaxPatItems(items.get());
    return items;
  }

  // The match on the operation name is exact, and the records keep the order in which the host was
  // called.
  QList<hostsim::UiRecord> Ui(const QString& op) const {
    QList<hostsim::UiRecord> r;
    for (const auto& u : sim_->UiRecords())
      if (u.op == op) r << u;
    return r;
  }
  // Only the LogW entries, without the trace records. The rules report a caught exception here
  // with their own name in brackets in front, so an empty list means that nothing was caught and
  // logged.
  QStringList LogsW() const {
    QStringList r;
    for (const auto& d : sim_->DebugRecords())
      if (d.kind == hostsim::DebugRecord::LogW) r << d.text;
    return r;
  }
  // Counts exact name matches of one kind. Expecting one TraceEnd after a failing call shows that
  // the rule closes its trace on the error path too.
  int Traces(const QString& name, hostsim::DebugRecord::Kind kind) const {
    int n = 0;
    for (const auto& d : sim_->DebugRecords())
      if (d.kind == kind && d.text == name) ++n;
    return n;
  }

 private slots:
  // Publishing must come before the first rule runs, since the rules take no host as an argument.
  // Tracing is switched on once for the whole run, because many tests count trace records.
  void initTestCase() {
    sim_ = hostsim::HostSim::Create();
    QVERIFY(sim_->DatabaseError().isEmpty());
    sim_->Publish();
    sim_->SetTraceOn(true);
  }
  // QtTest calls this before each test function and again before each data row, so an expected
  // count such as one TraceEnd refers to a single row.
  void init() {
    sim_->ClearUiRecords();
    sim_->ClearDebugRecords();
    sim_->ClearCalls();
    sim_->ClearInjected();
  }
  // Unpublishes first and destroys second, so the host is no longer published when it goes away.
  void cleanupTestCase() {
    sim_->Unpublish();
    sim_.reset();
  }

  // ---- Arrears reshaping.

  void arrearsSplitIntoGroups() {
    NewAgent();
    // Two main entries A and B and a child of A: A with its child stays, B follows as a copy.
    sim_->AddTaxItem(TaxItemSpec{.key = "R1", .arrears = {
        ArrearsSpec{.groupKey = "A", .deadline = "2023-04-15"},
        ArrearsSpec{.groupKey = "B", .deadline = "2023-02-15"},
        ArrearsSpec{.groupKey = "A1", .parentKey = "A", .deadline = "2023-03-15"}}});
    // Entries that all belong to a parent: the record disappears.
    sim_->AddTaxItem(TaxItemSpec{.key = "R2", .arrears = {
        ArrearsSpec{.groupKey = "C1", .parentKey = "C", .deadline = "2023-01-15"},
        ArrearsSpec{.groupKey = "C2", .parentKey = "C", .deadline = "2023-01-16"}}});
    // One entry passes unchanged and lends its deadline to the list.
    sim_->AddTaxItem(TaxItemSpec{.key = "R3", .arrears = {ArrearsSpec{.groupKey = "D", .deadline = "2023-05-15"}}});
    // Three groups: only the first two are carried on.
    sim_->AddTaxItem(TaxItemSpec{.key = "R4", .arrears = {
        ArrearsSpec{.groupKey = "E", .deadline = "2023-06-15"},
        ArrearsSpec{.groupKey = "F", .deadline = "2023-06-16"},
        ArrearsSpec{.groupKey = "G", .deadline = "2023-01-01"},
        ArrearsSpec{.groupKey = "F1", .parentKey = "F", .deadline = "2023-06-01"}}});

    HvPtr<ISCJYTaxPayItems> items = Load();
    QVERIFY(items);
    const QList<Row> rows = Rows(items.get());
    // R1 gives two records, R2 none, R3 one and R4 two: 2 + 0 + 1 + 2 = 5.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].key, QStringLiteral("R1"));
    QCOMPARE(rows[0].groups, (QStringList{"A", "A1"}));
    // B's 2023-02-15 was the earliest date in R1 before the split. Once B has moved to the copy,
    // the deadline must be worked out again from A and A1 alone, which gives 2023-03-15.
    QCOMPARE(rows[0].jkqx, QStringLiteral("2023-03-15"));
    QCOMPARE(rows[1].key, QStringLiteral("R1"));
    QCOMPARE(rows[1].groups, QStringList{"B"});
    QCOMPARE(rows[1].jkqx, QStringLiteral("2023-02-15"));
    QCOMPARE(rows[2].key, QStringLiteral("R3"));
    QCOMPARE(rows[2].groups, QStringList{"D"});
    QCOMPARE(rows[2].jkqx, QStringLiteral("2023-05-15"));
    QCOMPARE(rows[3].groups, QStringList{"E"});
    QCOMPARE(rows[3].jkqx, QStringLiteral("2023-06-15"));
    QCOMPARE(rows[4].groups, (QStringList{"F", "F1"}));
    // F1 is due before its parent F, so 2023-06-01 wins over 2023-06-16. G has the earliest date
    // of R4, 2023-01-01, but is not carried on, and neither of the two rows may take over its
    // deadline.
    QCOMPARE(rows[4].jkqx, QStringLiteral("2023-06-01"));
    // The copy is a record of its own, not the same object twice.
    QVERIFY(items->GetTaxPayItem(0).get() != items->GetTaxPayItem(1).get());
    QCOMPARE(Traces("DealQSXXInTaxPatItems", hostsim::DebugRecord::TraceBegin), 1);
    QCOMPARE(Traces("DealQSXXInTaxPatItems", hostsim::DebugRecord::TraceEnd), 1);
    QVERIFY(LogsW().isEmpty());
  }

  // A null list must not raise to the caller: the rule catches the error, writes one log line
  // under its own name and still ends its trace.
  void arrearsErrorIsLogged() {
    DealQSXXInTaxPatItems(nullptr);
    const QStringList logs = LogsW();
    QCOMPARE(logs.size(), 1);
    QVERIFY(logs[0].startsWith(QStringLiteral("[DealQSXXInTaxPatItems]")));
    QCOMPARE(Traces("DealQSXXInTaxPatItems", hostsim::DebugRecord::TraceEnd), 1);
  }

  // ---- Period range of a query.

  void periodRange_data() {
    // Each row names the picker that has to carry the mark. The two-year row uses neighbouring
    // months, 2021-12 and 2022-01, to show that the calendar year decides and not the length of
    // the range. A range within a single month is valid.
    QTest::addColumn<QDate>("from");  // null: empty picker
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("fromHint");  // empty: htNull
    QTest::addColumn<QString>("toHint");
    QTest::newRow("no start") << QDate() << QDate(2022, 3, 1) << false << "请选择税款所属期起" << "";
    QTest::newRow("no end") << QDate(2022, 3, 1) << QDate() << false << "" << "请选择税款所属期止";
    QTest::newRow("two years") << QDate(2021, 12, 1) << QDate(2022, 1, 1) << false << "" << "税款所属期起止必须为同一年度";
    QTest::newRow("start after end") << QDate(2022, 5, 1) << QDate(2022, 3, 1) << false << "税款所属期起不能大于税款所属期止" << "";
    QTest::newRow("same month") << QDate(2022, 3, 1) << QDate(2022, 3, 1) << true << "" << "";
    QTest::newRow("whole year") << QDate(2022, 1, 1) << QDate(2022, 12, 1) << true << "" << "";
  }
  // With null pickers there is nowhere to put a hint, so the check answers false and leaves one
  // log line.
  void periodRangeWithoutPickers() {
    QVERIFY(!CheckSKSSQQZ(nullptr, nullptr));
    QCOMPARE(LogsW().size(), 1);
    QVERIFY(LogsW()[0].startsWith(QStringLiteral("[CheckSKSSQQZ]")));
    QCOMPARE(Traces("CheckSKSSQQZ", hostsim::DebugRecord::TraceEnd), 1);
  }

  void periodRange() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, valid);
    QFETCH(QString, fromHint);
    QFETCH(QString, toHint);
    TMonthPicker pFrom, pTo;
    for (TMonthPicker* p : {&pFrom, &pTo}) {
      p->SetCalendarMode(cmMonths);
      // An earlier mark must be cleared by a later check.
      p->SetHintType(htErr);
      p->SetHintText(QStringLiteral("旧的提示"));
    }
    // An invalid QDate in the data row stands for an empty picker, so it is turned into Clear()
    // and not passed on as a date.
    if (from.isValid()) pFrom.SetDate(from); else pFrom.Clear();
    if (to.isValid()) pTo.SetDate(to); else pTo.Clear();
    QCOMPARE(CheckSKSSQQZ(&pFrom, &pTo), valid);
    // Both pickers start out with an error mark, so htNull here means that the check removed the
    // old mark, not that there was none to begin with.
    QCOMPARE(pFrom.HintType(), fromHint.isEmpty() ? htNull : htErr);
    if (!fromHint.isEmpty()) QCOMPARE(pFrom.HintText(), fromHint);
    // The end picker is only looked at once the start is there.
    if (from.isValid()) {
      QCOMPARE(pTo.HintType(), toHint.isEmpty() ? htNull : htErr);
      if (!toHint.isEmpty()) QCOMPARE(pTo.HintText(), toHint);
    }
    QCOMPARE(Traces("CheckSKSSQQZ", hostsim::DebugRecord::TraceEnd), 1);
  }

  // ---- Usage event.

  void usageEvent_data() {
    // Expected dlfs: kinds 0 and 3 give 3 even for a listed agent, while kinds 1 and 2 give 1 when
    // the agent is found in the list and 2 when it is not.
    QTest::addColumn<int>("loginKind");
    QTest::addColumn<bool>("agentListed");
    QTest::addColumn<QString>("dlfs");
    QTest::newRow("kind 0 ignores the agent list") << 0 << true << "3";
    QTest::newRow("kind 3 ignores the agent list") << 3 << true << "3";
    QTest::newRow("kind 1, listed agent") << 1 << true << "1";
    QTest::newRow("kind 2, listed agent") << 2 << true << "1";
    // The agent list is asked with the file number as 8-bit text of the system code page, so a
    // number with a character outside it is not found.
    QTest::newRow("kind 1, number outside the code page") << 1 << false << "2";
  }
  void usageEvent() {
    QFETCH(int, loginKind);
    QFETCH(bool, agentListed);
    QFETCH(QString, dlfs);
    // The flag only chooses the file number; the test sets up no list of its own. The last
    // character of the second number is a Thai letter, which cannot be converted to a Chinese code
    // page.
    const QString nsrdah = agentListed ? QStringLiteral("NSRDAH-%1").arg(loginKind) : QStringLiteral("NSRDAH-ก");
    // The empty fbmbh here and the empty zrrdah below make the event fall back to fixed values,
    // checked further down as 100000 and 000001.
    NewAgent(hostsim::AgentSpec{.nsrdah = nsrdah, .fbmbh = QString()});
    sim_->SetLoginKind(loginKind);
    sim_->SetZrrdah(QString());
    // The host's event list is compared with a count taken beforehand, so events sent by earlier
    // rows or tests do not matter.
    const int before = sim_->UsageEvents().size();
    // The two clock readings enclose the call, so the time in the event can be checked without a
    // tolerance. It is sent as text in milliseconds since 1970, which has 13 digits for present
    // dates.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    startHotTrack(QStringLiteral("jysd"), QStringLiteral("3"));
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    const QStringList events = sim_->UsageEvents();
    QCOMPARE(events.size(), before + 1);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(events.last().toUtf8(), &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 1);
    const QJsonObject ev = doc.array().at(0).toObject();
    const QStringList keys = {"eventid", "time", "stampid", "eventtype", "nsrdah", "fbmbh", "zrrdah", "dlfs", "kzzd", "kzzd1"};
    // The equal size together with the loop below pins the exact set of keys: an extra key changes
    // the size, and an absent one yields an undefined value, which is not a string. Numbers sent
    // as JSON numbers would fail as well.
    QCOMPARE(ev.size(), keys.size());
    for (const QString& k : keys) QVERIFY2(ev.value(k).isString(), qPrintable(k));
    QCOMPARE(ev.value("eventid").toString(), QStringLiteral("KTVNHPLB132005000001"));
    QCOMPARE(ev.value("eventtype").toString(), QStringLiteral("click"));
    QVERIFY(!ev.value("stampid").toString().isEmpty());
    const QString time = ev.value("time").toString();
    QCOMPARE(time.size(), 13);
    QVERIFY(time.toLongLong() >= t0 && time.toLongLong() <= t1);
    QCOMPARE(ev.value("nsrdah").toString(), nsrdah);
    QCOMPARE(ev.value("fbmbh").toString(), QStringLiteral("100000"));
    QCOMPARE(ev.value("zrrdah").toString(), QStringLiteral("000001"));
    QCOMPARE(ev.value("dlfs").toString(), dlfs);
    QCOMPARE(ev.value("kzzd").toString(), QStringLiteral("jysd"));
    QCOMPARE(ev.value("kzzd1").toString(), QStringLiteral("3"));
    QVERIFY2(LogsW().isEmpty(), qPrintable(LogsW().join(QStringLiteral(" | "))));
    QCOMPARE(Traces("f_PayTaxReceiptsMethod.startHotTrack", hostsim::DebugRecord::TraceEnd), 1);
  }

  // Counterpart to the fallback values above: when the host does supply fbmbh and zrrdah, they go
  // into the event unchanged.
  void usageEventKeepsHostValues() {
    NewAgent(hostsim::AgentSpec{.nsrdah = "N-77", .fbmbh = "320100"});
    sim_->SetZrrdah(QStringLiteral("ZR-9"));
    sim_->SetLoginKind(1);
    startHotTrack(QStringLiteral("jysd"), QStringLiteral("1"));
    const QJsonObject ev = QJsonDocument::fromJson(sim_->UsageEvents().last().toUtf8()).array().at(0).toObject();
    QCOMPARE(ev.value("fbmbh").toString(), QStringLiteral("320100"));
    QCOMPARE(ev.value("zrrdah").toString(), QStringLiteral("ZR-9"));
    QCOMPARE(ev.value("nsrdah").toString(), QStringLiteral("N-77"));
  }

  // The usage event is a side matter, so its failure must not reach the caller. Without the log
  // service no event is sent, and the error ends up in the debug log under the rule's name.
  void usageEventFailureIsSwallowed() {
    NewAgent();
    sim_->ReleaseService(ILogManager::IID);
    sim_->SetServiceCreatable(ILogManager::IID, false);
    const int before = sim_->UsageEvents().size();
    startHotTrack(QStringLiteral("jysd"), QStringLiteral("4"));
    // Switched back on before the first check, because a failing QCOMPARE returns from the test
    // function at once and would leave the service off for the tests that follow.
    sim_->SetServiceCreatable(ILogManager::IID, true);
    QCOMPARE(sim_->UsageEvents().size(), before);
    bool logged = false;
    for (const QString& l : LogsW()) logged = logged || l.startsWith(QStringLiteral("[f_PayTaxReceiptsMethod.startHotTrack]"));
    QVERIFY(logged);
    QCOMPARE(Traces("f_PayTaxReceiptsMethod.startHotTrack", hostsim::DebugRecord::TraceEnd), 1);
  }

  // ---- Order tip.

  void orderTipSilencedForTheDateText() {
    const QString text = QStringLiteral("点击确定按钮后，如果您未完成税款缴纳，可通过支付订单管理作废订单。");
    // A fixed date text makes the test independent of the day it runs on. The text is also part of
    // the key under which the tick is stored.
    sim_->SetCurrentDateText(QStringLiteral("2031-05"));
    ShowPayOrderTip(3);  // not ticked: asked again next time
    // Stands for the user ticking the box at the next tip. The call after it is silent, and the
    // tip for kind 2 appears in spite of the tick.
    sim_->QueueCheckAnswer(true);
    ShowPayOrderTip(3);
    ShowPayOrderTip(3);  // silenced
    ShowPayOrderTip(2);  // another payment kind has its own key
    QList<hostsim::UiRecord> tips = Ui("ShowMessageWithCheck");
    // Four calls, three tips: kind 3 unticked, kind 3 ticked and kind 2. Only the third call
    // showed nothing.
    QCOMPARE(tips.size(), 3);
    for (const auto& t : tips) {
      QCOMPARE(t.text, text);
      QCOMPARE(t.captions, QStringLiteral("本月不再提示"));
    }
    // The tick is stored as 1 under payment kind, underscore and date text, here 3_2031-05. With
    // the date text 2031-06 the key becomes 3_2031-06, which has no value yet, so the tip returns.
    QCOMPARE(HvQ(GetUserConfig()->ReadUserValue(u"PayTaxDDGLTips", u"3_2031-05", u"")), QStringLiteral("1"));
    sim_->ClearUiRecords();
    sim_->SetCurrentDateText(QStringLiteral("2031-06"));
    ShowPayOrderTip(3);
    QCOMPARE(Ui("ShowMessageWithCheck").size(), 1);
  }

  // ---- Selection check.

  void selectionConsistent_data() {
    // The three lists run in parallel, one element per record. The message names each differing
    // property once, in the order in which the differences turn up.
    QTest::addColumn<QStringList>("deadlines");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<QString>("message");  // empty: consistent
    QTest::newRow("one record") << QStringList{"2023-04-15"} << QList<int>{1} << QStringList{"2023-03-31"} << "";
    QTest::newRow("all alike") << QStringList{"2023-04-15", "2023-04-15"} << QList<int>{1, 1}
                               << QStringList{"2023-03-31", "2023-03-31"} << "";
    // The second record differs in type and the third in deadline, so the type is named first. The
    // next row has all differences in one record, and there the order is deadline, type, period.
    QTest::newRow("type then deadline")
        << QStringList{"2023-04-15", "2023-04-15", "2023-05-15"} << QList<int>{1, 2, 1}
        << QStringList{"2023-03-31", "2023-03-31", "2023-03-31"} << "当前所选择的记录报表类型、缴税期限不一致，请重新选择。";
    QTest::newRow("all three in one record")
        << QStringList{"2023-04-15", "2023-05-15"} << QList<int>{1, 2} << QStringList{"2023-03-31", "2023-06-30"}
        << "当前所选择的记录缴税期限、报表类型、税款所属期不一致，请重新选择。";
    QTest::newRow("period end only") << QStringList{"2023-04-15", "2023-04-15"} << QList<int>{1, 1}
                                     << QStringList{"2023-03-31", "2023-06-30"} << "当前所选择的记录税款所属期不一致，请重新选择。";
  }
  void selectionConsistent() {
    QFETCH(QStringList, deadlines);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, ends);
    QFETCH(QString, message);
    NewAgent();
    // The period start is built from the year of the end: 2023-06-30 gives "2023-" and then
    // 2023-01-01. All records of a row thus share the same start, and only the period end can
    // differ.
    for (int i = 0; i < deadlines.size(); ++i)
      sim_->AddTaxItem(TaxItemSpec{.reportType = types[i], .periodFrom = ends[i].left(5) + "01-01", .periodTo = ends[i],
                                   .arrears = {ArrearsSpec{.deadline = deadlines[i]}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    // Each record has a single main entry, so the reshaping must leave the number of records as it
    // was.
    QCOMPARE(items->GetCount(), deadlines.size());
    QCOMPARE(CheckSelectionConsistent(items.get()), message.isEmpty());
    const QList<hostsim::UiRecord> shown = Ui("ShowMessage");
    if (message.isEmpty()) {
      QVERIFY(shown.isEmpty());
    } else {
      QCOMPARE(shown.size(), 1);
      QCOMPARE(shown[0].text, message);
    }
  }

  // Nothing selected counts as not consistent, for an empty list as well as for null, but the user
  // gets no message about it.
  void selectionEmpty() {
    HvPtr<ISCJYTaxPayItems> empty = GetTaxPayManager()->CreateTaxPayItems();
    QVERIFY(!CheckSelectionConsistent(empty.get()));
    QVERIFY(!CheckSelectionConsistent(nullptr));
    QVERIFY(sim_->UiRecords().empty());
  }

  // ---- Deferral decision.

  void deferralNoneApplies() {
    // Without a flagged record the whole selection goes on to payment: result 2, a new output list
    // in the original order, and no question about the enterprise size.
    NewAgent();
    for (int i = 0; i < 3; ++i)
      sim_->AddTaxItem(TaxItemSpec{.payGroup = QStringLiteral("P%1").arg(i), .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    HvPtr<ISCJYTaxPayItems> out;
    // The text already in the message shows whether the rule leaves it alone, adds to it or
    // replaces it.
    QString message = QStringLiteral("前文");
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), 2);
    QVERIFY(out);
    QCOMPARE(PayGroups(out.get()), (QStringList{"P0", "P1", "P2"}));
    QCOMPARE(message, QStringLiteral("前文"));
    QCOMPARE(sim_->CountCalls("QueryEnterpriseSize"), 0);
    QVERIFY(sim_->UiRecords().empty());
    QCOMPARE(Traces("DealwithDelayPayConfirm", hostsim::DebugRecord::TraceEnd), 1);
  }

  // Any size code but the two of the policy, or no size information at all: no dialog, result 2.
  void deferralOtherSizeCode_data() {
    QTest::addColumn<QString>("size");  // empty: the host has no size information
    QTest::newRow("code ending in 53") << "000000000053";
    QTest::newRow("no size information") << "";
  }
  void deferralOtherSizeCode() {
    QFETCH(QString, size);
    NewAgent();
    sim_->SetEnterpriseSize(size);
    // Flagged and plain records alternate, so the expected N1, N2 shows that the flagged ones are
    // taken out and that the order of the others is kept.
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "Y1", .delayFlag = "Y", .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "N1", .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "Y2", .delayFlag = "Y", .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "N2", .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    // A list handed in is reused and cleared first.
    HvPtr<ISCJYTaxPayItems> out = GetTaxPayManager()->CreateTaxPayItems();
    // The record put in beforehand is Y1, which must not be in the result. If the rule only
    // appended to the list, Y1 would still stand in front of N1 and N2.
    out->Add(items->GetTaxPayItem(0).get());
    ISCJYTaxPayItems* given = out.get();
    QString message;
    bool dialogShown = false;
    // No dialog is expected here. Should one come up all the same, the driver notes it and closes
    // it, so the test fails and does not hang in a modal loop.
    Drive([&](QWidget* w) { dialogShown = true; w->close(); }, 300);
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), 2);
    // Waits a little longer than the 300 given to the driver, so that it has run out before the
    // next test opens a dialog of its own.
    QTest::qWait(350);
    QVERIFY(!dialogShown);
    QCOMPARE(out.get(), given);
    QCOMPARE(PayGroups(out.get()), (QStringList{"N1", "N2"}));
    // The size is asked for once per decision, although two records are flagged.
    QCOMPARE(sim_->CountCalls("QueryEnterpriseSize"), 1);
    QCOMPARE(sim_->CountCalls("ApplyDelayPay") + sim_->CountCalls("DeclineDelayPay"), 0);
  }

  // The deferral dialog's answers: take the policy or decline it, or cancel.
  void deferralDialog_data() {
    // Results: 3 when the policy is taken, 1 when it is declined, -1 on cancel. With 00000000005A
    // no dialog comes up, so that row's answer is not used and the result is 2.
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("answer");  // "take", "decline", "cancel"
    QTest::addColumn<int>("result");
    QTest::newRow("small takes") << "000000000052" << "take" << 3;
    QTest::newRow("medium declines") << "000000000051" << "decline" << 1;
    QTest::newRow("size code in other case") << "00000000005A" << "take" << 2;
    QTest::newRow("cancelled") << "000000000052" << "cancel" << -1;
  }
  void deferralDialog() {
    QFETCH(QString, size);
    QFETCH(QString, answer);
    QFETCH(int, result);
    NewAgent();
    sim_->SetEnterpriseSize(size);
    sim_->AddTaxItem(TaxItemSpec{.periodFrom = "2021-10-01", .periodTo = "2021-12-31", .payGroup = "N1",
                                 .arrears = {ArrearsSpec{.deadline = "2022-01-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.periodFrom = "2021-10-01", .periodTo = "2021-12-31", .payGroup = "Y1", .delayFlag = "Y",
                                 .arrears = {ArrearsSpec{.deadline = "2022-01-15", .tax = 100}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    HvPtr<ISCJYTaxPayItems> out;
    QString message = QStringLiteral("前文");
    QString seenType, seenPeriod;
    bool shown = false;
    // A driver is only set up where the dialog must come, so that none outlives this test.
    const bool sizeApplies = size != "00000000005A";
    // The driver is set up before the call, because the rule only returns once its modal dialog
    // has been closed. The values read from the dialog are kept in locals and compared afterwards.
    if (sizeApplies) Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      QVERIFY(dlg);
      shown = true;
      seenType = dlg->EnterpriseType();
      seenPeriod = dlg->TaxPeriod();
      if (answer == "take") {
        dlg->rbYes->click();
      } else if (answer == "decline") {
        dlg->rbNo->click();
        // The fourth reason goes together with the free text below. The record later has to show
        // it as code 99 with that same text.
        dlg->cbxReason->setCurrentIndex(3);
        dlg->edtBZ->SetText(QStringLiteral("企业自愿放弃缓缴政策的享受"));
      } else {
        dlg->btnCancel->click();
        // Leaves before the save click at the end, since the dialog has already been cancelled.
        return;
      }
      dlg->btnSave->click();
    });
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), result);
    QCOMPARE(shown, sizeApplies);
    if (sizeApplies) {
      QCOMPARE(seenType, size);
      // Year and month of the period end: 2021-12-31 gives 202112. The period start would have
      // given 202110.
      QCOMPARE(seenPeriod, QStringLiteral("202112"));
    }
    // Whether the policy is taken, declined or not offered, the flagged record Y1 stays out of the
    // list to be paid now. After a cancel the output list is not checked.
    if (result != -1) QCOMPARE(PayGroups(out.get()), QStringList{"N1"});
    QCOMPARE(sim_->CountCalls("ApplyDelayPay"), result == 3 ? 1 : 0);
    QCOMPARE(sim_->CountCalls("DeclineDelayPay"), result == 1 ? 1 : 0);
    if (result == 3) {
      // The outcome text is appended to what was there, separated by a line feed and then a
      // carriage return, in that order.
      QVERIFY(message.startsWith(QStringLiteral("前文\n\r")));
      QVERIFY(message.size() > QStringLiteral("前文\n\r").size());  // the server's outcome text
    } else {
      QCOMPARE(message, QStringLiteral("前文"));
    }
    if (result == 1) {
      // Y1 was added second, so it has index 1. The reason for declining is written to the flagged
      // record itself, and N1 at index 0 must stay without one.
      HvPtr<ISCJYTaxPayItem> deferred = items->GetTaxPayItem(1);
      QCOMPARE(HvQ(deferred->GetJsyyDm()), QStringLiteral("99"));
      QCOMPARE(HvQ(deferred->GetJsyyBz()), QStringLiteral("企业自愿放弃缓缴政策的享受"));
      QVERIFY(HvQ(items->GetTaxPayItem(0)->GetJsyyDm()).isEmpty());
    }
  }

  // Host refusals end the decision with -1 and show the host's text in the box each step uses.
  void deferralHostRefusals_data() {
    // The size query is refused with 1 and the other three steps with -1. The captions are only
    // compared for MessageBox, so they stay empty for the other boxes.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");  // dialog: "take" or "decline"
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("captions");
    QTest::newRow("deferral info") << "FetchDelayPayInfo" << -1 << "take" << "ShowMessage" << "";
    QTest::newRow("enterprise size") << "QueryEnterpriseSize" << 1 << "take" << "ShowError" << "";
    QTest::newRow("apply") << "ApplyDelayPay" << -1 << "take" << "MessageBox" << "保存;确定";
    QTest::newRow("decline") << "DeclineDelayPay" << -1 << "decline" << "MessageBox" << "保存;确定";
  }
  // The decision runs in steps: selection check, pre-check, deferral info, enterprise size,
  // dialog, then apply or decline. Each row lets one step fail and expects -1, one box with the
  // host's text and an untouched message.
  void deferralHostRefusals() {
    QFETCH(QString, op);
    QFETCH(int, code);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    QFETCH(QString, captions);
    NewAgent();
    sim_->SetEnterpriseSize(QStringLiteral("000000000052"));
    sim_->AddTaxItem(TaxItemSpec{.periodTo = "2022-05-31", .delayFlag = "Y", .arrears = {ArrearsSpec{.deadline = "2022-06-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    // The operation name is part of the text, so the check on the box also shows that it was this
    // refusal that was reported.
    const QString error = QStringLiteral("服务器拒绝了请求（%1）").arg(op);
    sim_->InjectResult(op, code, error);
    // The dialog comes up only when the refusal is the last step's.
    const bool dialog = op == "ApplyDelayPay" || op == "DeclineDelayPay";
    bool dialogShown = false;
    if (dialog) Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      QVERIFY(dlg);
      dialogShown = true;
      if (answer == "take") {
        dlg->rbYes->click();
      } else {
        dlg->rbNo->click();
        // The first reason can be saved without any free text.
        dlg->cbxReason->setCurrentIndex(0);
      }
      dlg->btnSave->click();
    });
    HvPtr<ISCJYTaxPayItems> out;
    QString message;
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), -1);
    const QList<hostsim::UiRecord> shown = Ui(box);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, error);
    if (box == "MessageBox") {
      QCOMPARE(shown[0].captions, captions);
      QCOMPARE(shown[0].title, QStringLiteral("提示信息"));
    }
    QVERIFY(message.isEmpty());
    QCOMPARE(dialogShown, dialog);
  }

  void deferralPreCheckNotice_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    // The record carries a notice but no deferral flag, so confirming leads on to the ordinary
    // result 2. Closing the box, button 0, counts as a refusal just like the cancel button.
    QTest::newRow("confirmed") << 1 << 2;
    QTest::newRow("cancelled") << 2 << -1;
    QTest::newRow("closed") << 0 << -1;
  }
  void deferralPreCheckNotice() {
    QFETCH(int, button);
    QFETCH(int, result);
    NewAgent();
    const QString notice = QStringLiteral("您的企业本期存在尚未到期的缓缴税款，请确认后继续。");
    sim_->AddTaxItem(TaxItemSpec{.delayNotice = notice, .arrears = {ArrearsSpec{.deadline = "2022-06-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    sim_->QueueMessageBoxAnswer(button);
    HvPtr<ISCJYTaxPayItems> out;
    QString message;
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), result);
    const QList<hostsim::UiRecord> boxes = Ui("MessageBox");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, notice);
    QCOMPARE(boxes[0].captions, QStringLiteral("确定;取消"));
    QCOMPARE(boxes[0].title, QStringLiteral("提示信息"));
    // The notice comes before the deferral info is fetched, so any answer other than the first
    // button ends the decision without that call.
    QCOMPARE(sim_->CountCalls("FetchDelayPayInfo"), button == 1 ? 1 : 0);
  }

  // A host service that is missing halfway ends the decision with -1, logged under its name.
  void deferralMissingServiceIsLogged() {
    NewAgent();
    sim_->AddTaxItem(TaxItemSpec{.delayFlag = "Y", .arrears = {ArrearsSpec{.deadline = "2022-06-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    sim_->ReleaseService(ISCJYYJSBManager::IID);
    sim_->SetServiceCreatable(ISCJYYJSBManager::IID, false);
    HvPtr<ISCJYTaxPayItems> out;
    QString message;
    const int result = DealwithDelayPayConfirm(items.get(), out, message);
    // Restored before the first check for the same reason as in the usage event test: a failed
    // check leaves the function immediately.
    sim_->SetServiceCreatable(ISCJYYJSBManager::IID, true);
    QCOMPARE(result, -1);
    bool logged = false;
    for (const QString& l : LogsW()) logged = logged || l.startsWith(QStringLiteral("[DealwithDelayPayConfirm]"));
    QVERIFY2(logged, qPrintable(LogsW().join(QStringLiteral(" | "))));
    QCOMPARE(Traces("DealwithDelayPayConfirm", hostsim::DebugRecord::TraceEnd), 1);
    QCOMPARE(sim_->CountCalls("ApplyDelayPay") + sim_->CountCalls("DeclineDelayPay"), 0);
    QVERIFY(message.isEmpty());
  }

  // The selection check comes first. Report types 1 and 2 together give one message and -1, the
  // pre-check is not called and the output pointer stays empty.
  void deferralInconsistentSelection() {
    NewAgent();
    sim_->AddTaxItem(TaxItemSpec{.reportType = 1, .arrears = {ArrearsSpec{.deadline = "2022-06-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.reportType = 2, .arrears = {ArrearsSpec{.deadline = "2022-06-15"}}});
    HvPtr<ISCJYTaxPayItems> items = Load();
    HvPtr<ISCJYTaxPayItems> out;
    QString message;
    QCOMPARE(DealwithDelayPayConfirm(items.get(), out, message), -1);
    QCOMPARE(Ui("ShowMessage").size(), 1);
    QCOMPARE(sim_->CountCalls("PreCheckDelayPay"), 0);
    QVERIFY(!out);
  }

  // ---- Earlier record of the same payment group.

  void proposePayment_data() {
    // Only a strictly earlier deadline in the same payment group counts: against 2023-03-15 the
    // date 2023-02-15 gives true, while 2023-03-15 and 2023-05-15 give false.
    QTest::addColumn<QString>("otherGroup");
    QTest::addColumn<QString>("otherDeadline");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same group, earlier") << "G" << "2023-02-15" << true;
    QTest::newRow("same group, later") << "G" << "2023-05-15" << false;
    QTest::newRow("same group, same deadline") << "G" << "2023-03-15" << false;
    QTest::newRow("other group, earlier") << "H" << "2023-02-15" << false;
  }
  void proposePayment() {
    QFETCH(QString, otherGroup);
    QFETCH(QString, otherDeadline);
    QFETCH(bool, expected);
    NewAgent();
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "G", .arrears = {ArrearsSpec{.deadline = "2023-03-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = otherGroup, .arrears = {ArrearsSpec{.deadline = otherDeadline}}});
    HvPtr<ISCJYTaxPayItems> all = Load();
    HvPtr<ISCJYTaxPayItems> selected = GetTaxPayManager()->CreateTaxPayItems();
    // The selection holds a record of the full list, so the rule also meets the selected record
    // itself there. Its own deadline is not earlier, so it does not count as a hit.
    selected->Add(all->GetTaxPayItem(0).get());
    QCOMPARE(hasProposePaymentInfo(selected.get(), all.get()), expected);
    QCOMPARE(Traces("hasProposePaymentInfo", hostsim::DebugRecord::TraceEnd), 1);
    QVERIFY(LogsW().isEmpty());
  }

  // A record without an arrears list has no deadline: both rules fail over it instead of
  // judging the other records (hasProposePaymentInfo logs and answers false; the consistency
  // check raises to the calling view).
  void recordWithoutArrearsList() {
    NewAgent();
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "G", .arrears = {ArrearsSpec{.deadline = "2023-03-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "G", .arrears = {ArrearsSpec{.deadline = "2023-04-15"}}});
    sim_->AddTaxItem(TaxItemSpec{.payGroup = "G", .arrears = {ArrearsSpec{.deadline = "2023-02-15"}}});
    HvPtr<ISCJYTaxPayItems> all = Load();
    QVERIFY(all && all->GetCount() == 3);
    // The cast reaches the simulator's own class so that the arrears list can be taken away
    // directly. It is done after loading, when the reshaping has already run over complete
    // records.
    auto* bare = dynamic_cast<hostsim::detail::TTaxPayItem*>(all->GetTaxPayItem(0).get());
    QVERIFY(bare);
    bare->qsxx = nullptr;
    HvPtr<ISCJYTaxPayItems> selected = GetTaxPayManager()->CreateTaxPayItems();
    selected->Add(all->GetTaxPayItem(0).get());
    selected->Add(all->GetTaxPayItem(1).get());  // would find the record due 2023-02-15 earlier
    // Record 1, due 2023-04-15, would by itself give true because of the third record. The
    // expected false therefore comes from the record without a list, and the log line below
    // confirms it.
    QVERIFY(!hasProposePaymentInfo(selected.get(), all.get()));
    QCOMPARE(LogsW(), QStringList{QStringLiteral("[hasProposePaymentInfo]缴款记录没有欠税信息。")});
    // Unlike the rule above, this check lets the exception through, so a calling view has to be
    // ready for EHvError. No message box is shown before it is thrown.
    QVERIFY_THROWS_EXCEPTION(EHvError, CheckSelectionConsistent(selected.get()));
    QVERIFY(Ui("ShowMessage").isEmpty());
  }

  // Null lists are treated as an error that is caught and logged, and the answer is false.
  void proposePaymentError() {
    QVERIFY(!hasProposePaymentInfo(nullptr, nullptr));
    QCOMPARE(LogsW().size(), 1);
    QVERIFY(LogsW()[0].startsWith(QStringLiteral("[hasProposePaymentInfo]")));
  }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc code has to be included here,
// after the class.
QTEST_MAIN(TestRules)
#include "tst_rules.moc"
