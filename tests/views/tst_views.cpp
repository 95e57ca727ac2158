// The tax-due list views and their payment frame, created directly and embedded through
// EmbedView, against the substitute host.
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "host/hv_Impl.h"
#include "input/hv_MonthPicker.h"
#include "platform/vlist/hv_VirtualListRelease.h"
#include "tests/common/ModalDriver.h"
#include "tests/views/TaxDueViewTest.h"
#include "tests/common/TaxPayManagerProxy.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmSMJSView.h"
#include "views/f_FrmYHDCXJSView.h"
#include "views/f_FrmYLJSView.h"

using namespace viewtest;
using hostsim::ArrearsSpec;
using hostsim::PersonSpec;
using hostsim::TaxItemSpec;

namespace {

// A payment manager over the substitute host's with two faults it can be given: the arrears
// download does its work and then reports failure (a server answering with partial data), and
// the voucher request raises instead of answering. Every other call goes to the substitute host
// unchanged.
class TFaultyManager : public viewtest::TTaxPayManagerProxy {
 public:
  explicit TFaultyManager(HvPtr<ISCJYTaxPayManager> inner) : TTaxPayManagerProxy(std::move(inner)) {}
  bool fetchFailsAfterwards = false;
  bool voucherRaises = false;
  std::function<void()> beforeQuery;  // runs when the view asks for its records
  int32_t FetchQSXX(ISCJYTaxPayItems* items, ICallContext* ctx) override {
    const int32_t r = in_->FetchQSXX(items, ctx);
    if (!fetchFailsAfterwards) return r;
    failed_ = true;
    return -1;
  }
  int32_t PrintBankVoucher(ISCJYTaxPayItems* i, ICallContext* x) override {
    if (voucherRaises) throw EHvError(QStringLiteral("打印服务没有响应"));
    return in_->PrintBankVoucher(i, x);
  }
  HvPtr<IOperationResult> GetLastError() override {
    if (!failed_) return in_->GetLastError();
    struct R : HvImplements<IOperationResult> {
      int32_t GetResultKind() override { return 1; }
      HvWStr GetErrorText() override { return u"欠税信息下载失败：服务器繁忙"; }
    };
    return HvPtr<IOperationResult>(new R);
  }
  int32_t QueryTaxPayItems(HvPtr<ISCJYTaxPayItems>& i, ISCJYTaxPayCondition* c, ICallContext* x) override {
    if (beforeQuery) beforeQuery();
    failed_ = false;
    return in_->QueryTaxPayItems(i, c, x);
  }

 private:
  bool failed_ = false;
};

// A deferral end still ahead of the module's today even when a month turns during the test.
QString LaterMonthDay() { return QDate::currentDate().addMonths(2).toString(QStringLiteral("yyyy-MM-01")); }

}  // namespace

class TestViews : public TaxDueViewTest {
  Q_OBJECT
  // Puts the faulty manager in front of the host's own; call before the view is opened.
  TFaultyManager* Faulty() {
    faulty_ = PutInFront<TFaultyManager>(*sim);
    return faulty_.get();
  }
  HvPtr<TFaultyManager> faulty_;
  std::unique_ptr<QTemporaryDir> tempDir_;
  void BeforeUnpublish() override { faulty_ = nullptr; }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    SetUpHost();
    // The host writes the bank vouchers into its temporary folder: the test's own.
    tempDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tempDir_->isValid());
    sim->SetTempDir(tempDir_->path());
  }
  void cleanup() { TearDownHost(); }

  // ---- Query conditions.

  void queryConditions_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reportEntry");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all types, March to May") << int(YHDCX) << 0 << QDate(2024, 3, 1) << QDate(2024, 5, 1)
        << QStringList{"BBLB=0", "SKSSQQ=2024-03-01", "SKSSQZ=2024-05-31", "CODES=", "XM=张", "ZZHM=1101"};
    QTest::newRow("annual settlement") << int(YLJS) << 2 << QDate(2024, 1, 1) << QDate(2024, 1, 1)
        << QStringList{"BBLB=2", "SKSSQQ=2024-01-01", "SKSSQZ=2024-01-31", "CODES="};
    QTest::newRow("leap February") << int(SMJS) << 1 << QDate(2024, 2, 1) << QDate(2024, 2, 1)
        << QStringList{"BBLB=1", "SKSSQQ=2024-02-01", "SKSSQZ=2024-02-29"};
    QTest::newRow("agreement view sends its code list") << int(SFXY) << 0 << QDate(2024, 1, 1) << QDate(2024, 6, 1)
        << QStringList{"BBLB=0", "CODES=0,1", "SKSSQZ=2024-06-30"};
  }
  void queryConditions() {
    QFETCH(int, kind);
    QFETCH(int, reportEntry);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);
    Open(ViewKind(kind));
    view->cbbBBLB->setCurrentIndex(reportEntry);
    view->edtEdtXM->setText(QStringLiteral("张"));
    view->edtEdtZZHM->setText(QStringLiteral("1101"));
    view->dtSKSSQQ->SetDate(from);
    view->dtSKSSQZ->SetDate(to);
    Click(view->btnQuery);
    QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 2);
    const QStringList sent = LastArgs(*sim, QStringLiteral("QueryTaxPayItems")).value(0).split(QLatin1Char(';'));
    for (const QString& e : expected) QVERIFY2(sent.contains(e), qPrintable(e + " not in " + sent.join(';')));
  }

  void defaultPeriodAndFirstQuery() {
    Open(YHDCX);
    QCOMPARE(view->cbbBBLB->currentText(), QStringLiteral("-请选择-"));
    QCOMPARE(view->dtSKSSQQ->Text(), QStringLiteral("2024.1"));
    QCOMPARE(view->dtSKSSQZ->Text(), QStringLiteral("2024.6"));
    const QStringList sent = LastArgs(*sim, QStringLiteral("QueryTaxPayItems")).value(0).split(QLatin1Char(';'));
    QVERIFY(sent.contains(QStringLiteral("SKSSQQ=2024-01-01")));
    QVERIFY(sent.contains(QStringLiteral("SKSSQZ=2024-06-30")));
  }

  void badRangeMakesNoHostCall_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("startMarked");
    QTest::addColumn<QString>("message");
    QTest::newRow("start after end") << QDate(2024, 5, 1) << QDate(2024, 3, 1) << true << QStringLiteral("税款所属期起不能大于税款所属期止");
    QTest::newRow("two years") << QDate(2023, 12, 1) << QDate(2024, 1, 1) << false << QStringLiteral("税款所属期起止必须为同一年度");
    QTest::newRow("no start") << QDate() << QDate(2024, 1, 1) << true << QStringLiteral("请选择税款所属期起");
    QTest::newRow("no end") << QDate(2024, 1, 1) << QDate() << false << QStringLiteral("请选择税款所属期止");
  }
  void badRangeMakesNoHostCall() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, startMarked);
    QFETCH(QString, message);
    AddItem(QStringLiteral("P1"), 50);
    Open(YHDCX);
    QCOMPARE(Rows(), 1);
    from.isValid() ? view->dtSKSSQQ->SetDate(from) : view->dtSKSSQQ->Clear();
    to.isValid() ? view->dtSKSSQZ->SetDate(to) : view->dtSKSSQZ->Clear();
    sim->ClearCalls();
    Click(view->btnQuery);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(Rows(), 0);  // every cycle starts from an empty grid
    TMonthPicker* marked = startMarked ? view->dtSKSSQQ : view->dtSKSSQZ;
    QCOMPARE(marked->HintType(), htErr);
    QCOMPARE(marked->HintText(), message);
    QVERIFY(UiTexts(*sim, QStringLiteral("MessageBox")).isEmpty());
    QVERIFY(UiTexts(*sim, QStringLiteral("ShowMessage")).isEmpty());
  }

  // Without a current withholding agent, or with a default period the host's date functions
  // cannot read, there is no default period: the pickers stay empty, the failure is logged and
  // the first cycle marks them instead of asking the host for records.
  void noAgentMeansNoDefaultPeriod_data() {
    QTest::addColumn<bool>("noAgent");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("no current agent") << true << "2024-01" << "2024-06";
    QTest::newRow("empty default period") << false << "" << "";
    QTest::newRow("unreadable default period") << false << "本年" << "本月";
  }
  void noAgentMeansNoDefaultPeriod() {
    QFETCH(bool, noAgent);
    QFETCH(QString, start);
    QFETCH(QString, end);
    AddItem(QStringLiteral("P1"), 50);
    sim->SetDefaultPeriod(start, end);
    if (noAgent) sim->SetCurrentAgent(999);
    Open(YHDCX, false);
    QVERIFY(view->dtSKSSQQ->Text().isEmpty());
    QVERIFY(view->dtSKSSQZ->Text().isEmpty());
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(view->dtSKSSQQ->HintText(), QStringLiteral("请选择税款所属期起"));
    QCOMPARE(Rows(), 0);
    bool logged = false;
    for (const QString& e : ErrorLogs(*sim)) logged = logged || e.startsWith(QStringLiteral("[TfrmYHDCXJSView.InitSearchCondition]"));
    QVERIFY(logged);
  }

  // The show steps belong to the first show: embedding again, or the host hiding and showing
  // its container, neither folds the search panel nor reloads.
  void laterShowsKeepTheScreen() {
    Open(YLJS);
    QCOMPARE(view->pnlTop->height(), 162);
    sim->ClearCalls();
    Container other(900, 500);
    other.Embed(hvwin::HandleOf(view));
    box->window->hide();
    other.window->hide();
    other.window->show();
    QTest::qWait(40);
    QCOMPARE(view->parentWidget(), other.widget);
    QCOMPARE(view->size(), QSize(900, 500));
    QCOMPARE(view->pnlTop->height(), 162);
    QVERIFY(view->btnSearch->isChecked());
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(view->pnlVST->geometry(), QRect(0, 162, 880, 500 - 162 - 108));
    view->setParent(nullptr);  // before the other container goes
  }

  void resetRestoresDefaultsWithoutReload() {
    Open(SMJS);
    view->cbbBBLB->setCurrentIndex(2);
    view->edtEdtXM->setText(QStringLiteral("王"));
    view->edtEdtZZHM->setText(QStringLiteral("X1"));
    view->dtSKSSQQ->SetDate(QDate(2024, 3, 1));
    view->dtSKSSQZ->Clear();
    Click(view->btnQuery);  // marks the end picker
    QCOMPARE(view->dtSKSSQZ->HintType(), htErr);
    sim->ClearCalls();
    Click(view->btnClear);
    QCOMPARE(view->cbbBBLB->currentIndex(), 0);
    QCOMPARE(view->cbbBBLB->count(), 3);
    QCOMPARE(view->cbbBBLB->RelatedValue(2), QStringLiteral("2"));
    QVERIFY(view->edtEdtXM->text().isEmpty());
    QVERIFY(view->edtEdtZZHM->text().isEmpty());
    QCOMPARE(view->dtSKSSQQ->Text(), QStringLiteral("2024.1"));
    QCOMPARE(view->dtSKSSQZ->Text(), QStringLiteral("2024.6"));
    QCOMPARE(view->dtSKSSQZ->HintType(), htNull);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
  }

  void queryFailureLeavesGridEmpty() {
    AddItem(QStringLiteral("P1"), 50);
    Open(YLJS);
    QCOMPARE(Rows(), 1);
    sim->InjectResult(QStringLiteral("QueryTaxPayItems"), -1, QStringLiteral("网络中断"));
    Click(view->btnQuery);
    QCOMPARE(Rows(), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("查询缴款信息失败。")});
    QCOMPARE(sim->CountCalls(QStringLiteral("FetchQSXX")), 1);  // the failed cycle stops before it
  }

  // The rows point into the record list: the grid is empty before the host refills it.
  void gridEmptyWhileTheListIsRefilled() {
    TFaultyManager* mgr = Faulty();
    AddItem(QStringLiteral("P1"), 50);
    AddItem(QStringLiteral("P2"), 60);
    Open(SMJS);
    QCOMPARE(Rows(), 2);
    int rowsSeen = -1;
    size_t itemsSeen = 99;
    mgr->beforeQuery = [&] {
      rowsSeen = List()->RootNodeCount();
      itemsSeen = view->Grid()->Items.size();
    };
    Click(view->btnQuery);
    QCOMPARE(rowsSeen, 0);
    QCOMPARE(itemsSeen, size_t(0));
    QCOMPARE(Rows(), 2);
    QCOMPARE(List()->GetText(1, 1), QStringLiteral("李四"));
    mgr->beforeQuery = nullptr;
  }

  // ---- Listing and cells.

  void listFiltersAndCellTexts_data() {
    QTest::addColumn<bool>("fetchFails");
    QTest::newRow("arrears fetched") << false;
    QTest::newRow("fetch reports failure") << true;
  }
  void listFiltersAndCellTexts() {
    QFETCH(bool, fetchFails);
    if (fetchFails) Faulty()->fetchFailsAfterwards = true;
    sim->AddTaxItem(TaxItemSpec{.personKey = QStringLiteral("P1"), .periodFrom = QStringLiteral("2024-01-01"),
                                .periodTo = QStringLiteral("2024-03-31"),
                                .arrears = {ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 1234.50, .lateFee = 100}}});
    AddItem(QStringLiteral("P1"), 10, 0, -1);  // arrears status -1: never listed
    AddItem(QStringLiteral("P2"), 10, 0, 6);   // arrears status 6: never listed
    AddItem(QStringLiteral("P404"), 5);         // no such person
    sim->AddTaxItem(TaxItemSpec{.personKey = QStringLiteral("P2"), .reportType = 2, .periodFrom = QStringLiteral("2024-01-01"),
                                .periodTo = QStringLiteral("2024-06-30"),
                                .arrears = {ArrearsSpec{.deadline = QStringLiteral("2024-07-15"), .tax = 100.00, .lateFee = 0}}});
    Open(YHDCX);
    QCOMPARE(Rows(), 3);
    if (fetchFails) {
      const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
      QCOMPARE(boxes, QStringList{QStringLiteral("欠税信息下载失败：服务器繁忙")});
      QCOMPARE(LastArgs(*sim, QStringLiteral("MessageBox")).mid(1), (QStringList{"保存;确定", "提示信息"}));
    } else {
      QVERIFY(UiTexts(*sim, QStringLiteral("MessageBox")).isEmpty());
    }

    HvPtr<ICodeDictTable> codes = GetCodeDictTable();
    HvPtr<ISCJYDecFeedManager> dec = GetDecFeedManager();
    HvPtr<ISCJYTaxPayManager> pay = GetTaxPayManager();
    const QStringList first{QString(), "张三", HvQ(codes->GetCertTypeName(u"201")), "110101199001011234", "2024-01-01",
                            "2024-03-31", HvQ(dec->GetBBLBName(1)), HvQ(dec->GetSBLXName(u"01")), HvQ(pay->GetJKZTName(0)),
                            "2024-04-15", "1234.5", "100"};
    for (int c = 0; c < first.size(); ++c) QCOMPARE(List()->GetText(0, c), first[c]);
    QVERIFY(!first[2].isEmpty() && !first[6].isEmpty() && !first[8].isEmpty());
    for (int c = 0; c < 12; ++c) QCOMPARE(List()->GetText(1, c), QString());  // person not found
    QCOMPARE(List()->GetText(2, 6), HvQ(dec->GetBBLBName(2)));
    QCOMPARE(List()->GetText(2, 10), QStringLiteral("100"));
    QCOMPARE(List()->GetText(2, 11), QStringLiteral("0"));
  }

  // ---- Reloads.

  // Split groups, arrears of status -1 and 6 (one of them in the second group of a record), a
  // record without arrears and one without a main entry: every load cycle shows the same rows
  // and records from the same host calls, and the records of a load are released only after the
  // next load's rows are painted.
  void reloadsShowTheSameRowsFromTheSameCalls() {
    using A = ArrearsSpec;
    const auto item = [&](const char* key, const char* person, std::vector<A> arrears) {
      sim->AddTaxItem(TaxItemSpec{.key = QString::fromLatin1(key), .personKey = QString::fromLatin1(person),
                                  .periodFrom = QStringLiteral("2024-01-01"), .periodTo = QStringLiteral("2024-03-31"),
                                  .arrears = std::move(arrears)});
    };
    item("R1", "P1", {A{.groupKey = "A", .deadline = "2024-04-15", .tax = 10}, A{.groupKey = "B", .deadline = "2024-04-10", .tax = 20},
                      A{.groupKey = "A1", .parentKey = "A", .deadline = "2024-04-12", .tax = 1}});
    item("R2", "P2", {A{.groupKey = "C", .deadline = "2024-04-15", .tax = 5, .status = -1}});
    item("R3", "P1", {A{.groupKey = "D", .deadline = "2024-04-15", .tax = 6, .status = 6}});
    item("R4", "P2", {});
    item("R5", "P2", {A{.groupKey = "E", .deadline = "2024-04-20", .tax = 7}, A{.groupKey = "F", .deadline = "2024-04-21", .tax = 8, .status = 6},
                      A{.groupKey = "G", .deadline = "2024-04-01", .tax = 9}});
    item("R6", "P1", {A{.groupKey = "H1", .parentKey = "H", .deadline = "2024-04-15", .tax = 3},
                      A{.groupKey = "H2", .parentKey = "H", .deadline = "2024-04-16", .tax = 4}});
    // Each row: record key, its arrears groups, name, deadline, amount.
    const QStringList expectedRows{"R1|A,A1|张三|2024-04-12|11", "R1|B|张三|2024-04-10|20", "R4||李四||0", "R5|E|李四|2024-04-20|7"};
    const auto rows = [&] {
      QStringList r;
      for (int i = 0; i < Rows(); ++i) {
        HvPtr<ISCJYTaxPayItem> t = HvQuery<ISCJYTaxPayItem>(view->Grid()->ItemOfRow(i));
        if (!t || !t->GetQSXX()) return QStringList{QStringLiteral("row %1 without its record").arg(i)};
        QStringList groups;
        for (int e = 0; e < t->GetQSXX()->GetCount(); ++e) groups << HvQ(t->GetQSXX()->GetQSXXItem(e)->GetGroupKey());
        r << QStringList{HvQ(t->GetFieldText(u"KEY")), groups.join(','), List()->GetText(i, 1), List()->GetText(i, 9),
                         List()->GetText(i, 10)}.join('|');
      }
      return r;
    };
    const auto calls = [&] {
      QStringList r;
      for (const hostsim::CallRecord& c : sim->Calls()) r << c.op + QLatin1Char('(') + c.args.join(',') + QLatin1Char(')');
      return r;
    };
    const auto refs = [](ISCJYTaxPayItem* t) { return dynamic_cast<HvImplements<ISCJYTaxPayItem>*>(t)->RefCount(); };

    TFaultyManager* mgr = Faulty();
    Open(SFXY);
    QCOMPARE(rows(), expectedRows);
    std::vector<HvPtr<ISCJYTaxPayItem>> before;
    for (int i = 0; i < Rows(); ++i) before.push_back(HvQuery<ISCJYTaxPayItem>(view->Grid()->ItemOfRow(i)));
    QStringList firstCalls;
    for (int cycle = 0; cycle < 3; ++cycle) {
      sim->ClearCalls();
      int heldAtQuery = 0;
      mgr->beforeQuery = [&] { heldAtQuery = refs(before.front().get()); };
      Click(view->btnQuery);
      QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 1);
      QTRY_VERIFY(!view->tmrLoadData->isActive());
      QCOMPARE(rows(), expectedRows);
      const QStringList made = calls();
      if (cycle == 0) firstCalls = made;
      else QCOMPARE(made, firstCalls);
      // Still held while the new result is made; released once its rows are painted.
      QVERIFY(heldAtQuery > 1);
      QTRY_VERIFY_WITH_TIMEOUT((hvvl::WaitForReleases(), refs(before.front().get()) == 1), 5000);
      for (const auto& t : before) QCOMPARE(refs(t.get()), 1);
      before.clear();
      for (int i = 0; i < Rows(); ++i) before.push_back(HvQuery<ISCJYTaxPayItem>(view->Grid()->ItemOfRow(i)));
    }
    // One query and one arrears download of the whole list, a key list for each record with
    // more than one entry, the agreement view's own setting: nothing more, nothing less.
    const QStringList expectedCalls{
        "GetDebugger()", "GetDebugger()", "GetDebugger()", "GetDebugger()", "GetCallContext()",
        "QueryTaxPayItems(BBLB=0;XM=;ZZHM=;SKSSQQ=2024-01-01;SKSSQZ=2024-06-30;CODES=0,1;KIND=0;NSRKEY=;KPRQQ=;KPRQZ=)",
        "GetDebugger()", "GetDebugger()", "GetCallContext()", "FetchQSXX(6:R1,R2,R3,R4,R5,R6)", "GetDebugger()",
        "GetObjectFactory()", "CreateObject(389)", "CreateObject(389)", "CreateObject(389)", "GetDebugger()",
        "GetDebugger()", "GetDebugger()", "ReadUserValue(SCJY,DownloadXY1,0)", "GetDebugger()", "GetDebugger()"};
    QCOMPARE(firstCalls, expectedCalls);
    mgr->beforeQuery = nullptr;
  }

  // ---- Payment frame.

  void noSelectionTextAlone_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("agreement") << int(SFXY) << QStringLiteral("请选择列表中需要缴款的记录。");
    QTest::newRow("bank side ends in LF CR") << int(YHDCX) << QStringLiteral("请选择列表中需要打印缴税凭证的记录。\n\r");
    QTest::newRow("card network") << int(YLJS) << QStringLiteral("请选择列表中需要缴款的记录。");
    QTest::newRow("scan code") << int(SMJS) << QStringLiteral("请选择列表中需要生成二维码的记录。");
  }
  void noSelectionTextAlone() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    AddItem(QStringLiteral("P1"), 50);
    Open(ViewKind(kind));
    QCOMPARE(Rows(), 1);
    sim->ClearCalls();
    view->findChild<QAbstractButton*>(kind == YHDCX ? "btnDYJSPZ" : kind == SMJS ? "btnSCEWM" : "btnTaxPay")->click();
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList{text});
    QCOMPARE(LastArgs(*sim, QStringLiteral("MessageBox")).mid(1), (QStringList{"保存;确定", "提示信息"}));
    QTest::qWait(40);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);  // no reload
    QCOMPARE(sim->CountCalls(QStringLiteral("PreCheckDelayPay")), 0);
  }

  void everyReasonOnItsOwnLine_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("head");
    QTest::addColumn<int>("status1");
    QTest::addColumn<int>("status2");
    // Agreement view: a paid record and one without a chosen agreement; bank side: two records
    // of undetermined status. The host refuses all of them.
    QTest::newRow("agreement") << int(SFXY) << QStringLiteral("请选择列表中需要缴款的记录。") << 1 << 0;
    QTest::newRow("bank side") << int(YHDCX) << QStringLiteral("请选择列表中需要打印缴税凭证的记录。\n\r") << 6 << 6;
  }
  void everyReasonOnItsOwnLine() {
    QFETCH(int, kind);
    QFETCH(QString, head);
    QFETCH(int, status1);
    QFETCH(int, status2);
    AddItem(QStringLiteral("P1"), 50, status1);
    AddItem(QStringLiteral("P2"), 60, status2);
    Open(ViewKind(kind));
    QCOMPARE(Rows(), 2);
    Tick({0, 1});
    view->findChild<QAbstractButton*>(kind == YHDCX ? "btnDYJSPZ" : "btnTaxPay")->click();
    const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith(head + QStringLiteral("\n\r")));
    const QStringList reasons = boxes[0].mid(head.size()).split(QStringLiteral("\n\r"));
    QCOMPARE(reasons.size(), 3);  // the text before the first LF CR is empty
    QVERIFY(reasons[0].isEmpty());
    QVERIFY(reasons[1].startsWith(QStringLiteral("张三")));
    QVERIFY(reasons[2].startsWith(QStringLiteral("李四")));
    const QStringList checked = LastArgs(*sim, QStringLiteral("CheckPayable"));
    QCOMPARE(checked.value(1), QString::number(kind == YHDCX ? 3 : 1));  // the way was set first
  }

  void batchRefusedInOneRecordViews_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::newRow("card network") << int(YLJS) << QStringLiteral("btnTaxPay");
    QTest::newRow("scan code") << int(SMJS) << QStringLiteral("btnSCEWM");
  }
  void batchRefusedInOneRecordViews() {
    QFETCH(int, kind);
    QFETCH(QString, button);
    AddItem(QStringLiteral("P1"), 50);
    AddItem(QStringLiteral("P2"), 60);
    Open(ViewKind(kind));
    Tick({0, 1});
    sim->ClearCalls();
    Click(view->findChild<QAbstractButton*>(button));
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")),
             QStringList{QStringLiteral("当前缴款方式不支持批量缴款，请选择一笔待缴款记录。")});
    QCOMPARE(sim->CountCalls(QStringLiteral("CheckPayable")), 2);
    QCOMPARE(sim->CountCalls(QStringLiteral("PreCheckDelayPay")), 0);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
  }

  // Payable records of a batch view go on although one of them was refused.
  void refusedRecordsAreLeftOut() {
    AddItem(QStringLiteral("P1"), 50, 6);
    const QString good = AddItem(QStringLiteral("P2"), 60);
    Open(YHDCX);
    Tick({0, 1});
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"));
    QCOMPARE(LastArgs(*sim, QStringLiteral("PrintBankVoucher")), QStringList{QStringLiteral("1:") + good});
  }

  // Records of P1 fall under the deferral policy ("Y"); P2's record, when selected, does not.
  void deferralOutcomes_data() {
    QTest::addColumn<QString>("answer");      // how the deferral question is answered
    QTest::addColumn<QString>("sizeCode");
    QTest::addColumn<bool>("mixed");          // P2's record is selected too
    QTest::addColumn<QString>("voucherFor");  // persons whose records get vouchers
    QTest::addColumn<bool>("box");            // the collected message is shown
    QTest::addColumn<bool>("reload");
    QTest::newRow("-1: dialog cancelled, nothing") << "cancel" << "000000000052" << false << "" << false << false;
    QTest::newRow("3: deferral taken for all, message and reload") << "take" << "000000000051" << false << "" << true << true;
    QTest::newRow("3: deferral taken, the rest is paid") << "take" << "000000000052" << true << "P2" << false << true;
    QTest::newRow("1: deferral declined, all are paid") << "decline" << "000000000052" << true << "P1,P2" << false << true;
    QTest::newRow("2: other enterprise size, no question") << "none" << "000000000053" << true << "P2" << false << true;
  }
  void deferralOutcomes() {
    QFETCH(QString, answer);
    QFETCH(QString, sizeCode);
    QFETCH(bool, mixed);
    QFETCH(QString, voucherFor);
    QFETCH(bool, box);
    QFETCH(bool, reload);
    sim->SetEnterpriseSize(sizeCode);
    QMap<QString, QString> keyOf;
    keyOf["P1"] = AddItem(QStringLiteral("P1"), 50, 0, 0, QString(), QStringLiteral("Y"));
    keyOf["P2"] = AddItem(QStringLiteral("P2"), 70);
    Open(YHDCX);
    QCOMPARE(Rows(), 2);
    mixed ? Tick({0, 1}) : Tick({0});
    bool seen = false;
    // Only wait for a dialog that is to come: a waiting driver would act in the next test.
    if (answer != "none") hvtest::WhenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      if (!dlg) { w->close(); return; }
      seen = true;
      if (answer == "take") {
        dlg->rbYes->click();
        dlg->btnSave->click();
      } else if (answer == "decline") {
        dlg->rbNo->click();
        dlg->cbxReason->setCurrentIndex(0);
        dlg->edtBZ->SetText(QStringLiteral("企业资金充足无需延缓缴纳税款"));
        dlg->btnSave->click();
      } else {
        dlg->btnCancel->click();
      }
    });
    sim->ClearCalls();
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"), 80);
    QCOMPARE(seen, answer != "none");
    QStringList keys;
    for (const QString& p : voucherFor.split(',', Qt::SkipEmptyParts)) keys << keyOf[p];
    QCOMPARE(LastArgs(*sim, QStringLiteral("PrintBankVoucher")),
             keys.isEmpty() ? QStringList() : QStringList{QStringLiteral("%1:%2").arg(keys.size()).arg(keys.join(','))});
    QCOMPARE(sim->CountCalls(QStringLiteral("ApplyDelayPay")), answer == "take" ? 1 : 0);
    QCOMPARE(sim->CountCalls(QStringLiteral("DeclineDelayPay")), answer == "decline" ? 1 : 0);
    const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
    QCOMPARE(boxes.size(), box ? 1 : 0);
    if (box) {
      QVERIFY(!boxes[0].isEmpty());
      QCOMPARE(boxes[0], boxes[0].trimmed());  // LF CR and blanks trimmed away
    }
    QTest::qWait(30);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), reload ? 1 : 0);
  }

  void advancePayment_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("paid");
    QTest::newRow("cancelled") << "cancel" << false;
    QTest::newRow("no, do not pay early") << "no" << false;
    QTest::newRow("yes with a reason") << "yes" << true;
  }
  void advancePayment() {
    QFETCH(QString, answer);
    QFETCH(bool, paid);
    AddItem(QStringLiteral("P1"), 50, 0, 0, LaterMonthDay());
    Open(YHDCX);
    Tick({0});
    bool seen = false;
    hvtest::WhenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_AdvancePayConfirm*>(w);
      if (!dlg) { w->close(); return; }
      seen = true;
      if (answer == "cancel") {
        dlg->btnCancel->click();
      } else if (answer == "no") {
        dlg->rbNo->click();
        dlg->btnSave->click();
      } else {
        dlg->rbYes->click();
        dlg->edtBZ->SetText(QStringLiteral("因资金安排需提前缴纳税款"));
        dlg->btnSave->click();
      }
    });
    sim->ClearCalls();
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"), 80);
    QVERIFY(seen);
    QCOMPARE(sim->CountCalls(QStringLiteral("PrintBankVoucher")), paid ? 1 : 0);
    QTest::qWait(30);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), paid ? 1 : 0);
  }

  // The deferral ends are worked out as the test runs, not when its table is made: the module
  // compares them with its own today, and a run that starts before midnight may go on after it.
  void stillDeferred_data() {
    QTest::addColumn<QString>("deferredUntil");  // "month offset:day", "year offset:month" or empty
    QTest::addColumn<bool>("deferred");
    QTest::newRow("this month") << "m0:15" << false;
    QTest::newRow("next month") << "m1:1" << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("last year") << "y-1" << false;
    QTest::newRow("next year, earlier month") << "y1:1" << true;
  }
  void stillDeferred() {
    QFETCH(QString, deferredUntil);
    QFETCH(bool, deferred);
    const QDate today = QDate::currentDate();
    if (deferredUntil.startsWith('m')) {
      const QStringList p = deferredUntil.mid(1).split(':');
      const QDate month = QDate(today.year(), today.month(), 1).addMonths(p[0].toInt());
      deferredUntil = QDate(month.year(), month.month(), p[1].toInt()).toString(Qt::ISODate);
    } else if (deferredUntil.startsWith('y')) {
      const QStringList p = deferredUntil.mid(1).split(':');
      deferredUntil = p.size() == 1 ? today.addYears(p[0].toInt()).toString(Qt::ISODate)
                                    : QDate(today.year() + p[0].toInt(), p[1].toInt(), 1).toString(Qt::ISODate);
    }
    AddItem(QStringLiteral("P1"), 50);  // never deferred
    AddItem(QStringLiteral("P2"), 60, 0, 0, deferredUntil);
    Open(YHDCX);
    QCOMPARE(Rows(), 2);
    ISCJYTaxPayItems* all = view->TaxPayItems();
    HvPtr<ISCJYTaxPayItems> second = GetTaxPayManager()->CreateTaxPayItems();
    second->Add(all->GetTaxPayItem(1).get());
    QCOMPARE(view->HasStillDeferredTax(second.get()), deferred);
    QCOMPARE(view->HasStillDeferredTax(all), deferred);
    view->SetAdvancePayReason(all, QStringLiteral("提前缴纳"));
    QCOMPARE(HvQ(all->GetTaxPayItem(0)->GetTqjnBz()), QString());
    QCOMPARE(HvQ(all->GetTaxPayItem(1)->GetTqjnBz()), deferred ? QStringLiteral("提前缴纳") : QString());
  }

  // ---- Bank-side payment.

  void bankVoucherForSeveralRecords_data() {
    QTest::addColumn<int>("result");
    QTest::newRow("host result 0") << 0;
    QTest::newRow("host result 1 is success too") << 1;
    QTest::newRow("host result 7 is success too") << 7;
  }
  void bankVoucherForSeveralRecords() {
    QFETCH(int, result);
    const QString a = AddItem(QStringLiteral("P1"), 50);
    const QString b = AddItem(QStringLiteral("P2"), 60);
    Open(YHDCX);
    Tick({0, 1});
    if (result != 0) sim->InjectResult(QStringLiteral("PrintBankVoucher"), result, QStringLiteral("已打印"));
    sim->ClearCalls();
    sim->ClearUiRecords();
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"));
    QCOMPARE(sim->CountCalls(QStringLiteral("PrintBankVoucher")), 1);
    QCOMPARE(LastArgs(*sim, QStringLiteral("PrintBankVoucher")), QStringList{QStringLiteral("2:%1,%2").arg(a, b)});
    // The order tip, then the usage event, then the vouchers.
    QCOMPARE(OpsIn(*sim, {"ShowMessageWithCheck", "SubmitEvents", "PrintBankVoucher"}),
             (QStringList{"ShowMessageWithCheck", "SubmitEvents", "PrintBankVoucher"}));
    QVERIFY(sim->UsageEvents().last().contains(QStringLiteral("\"kzzd1\":\"2\"")));
    QVERIFY(sim->UsageEvents().last().contains(QStringLiteral("\"kzzd\":\"jysd\"")));
    QVERIFY(UiTexts(*sim, QStringLiteral("MessageBox")).isEmpty());
    QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 1);
  }

  void reloadAfterFailedVoucher() {
    AddItem(QStringLiteral("P1"), 50);
    Open(YHDCX);
    Tick({0});
    sim->InjectResult(QStringLiteral("PrintBankVoucher"), -1, QStringLiteral("  凭证打印失败，请稍后重试。\r\n"));
    sim->ClearCalls();
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"));
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList{QStringLiteral("凭证打印失败，请稍后重试。")});
    QCOMPARE(OpsIn(*sim, {"SubmitEvents", "PrintBankVoucher"}), (QStringList{"SubmitEvents", "PrintBankVoucher"}));
    QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 1);
    QCOMPARE(Rows(), 1);
  }

  // A failure raised inside the frame is logged under the handler's tag and does not reload.
  void caughtFailureDoesNotReload() {
    Faulty()->voucherRaises = true;
    AddItem(QStringLiteral("P1"), 50);
    Open(YHDCX);
    Tick({0});
    sim->ClearCalls();
    sim->ClearDebugRecords();
    Click(view->findChild<QAbstractButton*>("btnDYJSPZ"));
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[TfrmYHDCXJSView.btnDYJSPZClick]打印服务没有响应")});
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(Rows(), 1);
    // The handler's trace pair closes also after the failure.
    QStringList traces;
    for (const auto& d : sim->DebugRecords())
      if (d.text == QStringLiteral("TfrmYHDCXJSView.btnDYJSPZClick")) traces << QString::number(int(d.kind));
    QCOMPARE(traces, (QStringList{QString::number(int(hostsim::DebugRecord::TraceBegin)), QString::number(int(hostsim::DebugRecord::TraceEnd))}));
  }

  void loadCycleTraces_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<bool>("tracesShowVSTGrid");
    QTest::newRow("bank side traces its grid fill") << int(YHDCX) << "TfrmYHDCXJSView" << true;
    QTest::newRow("card network does not") << int(YLJS) << "TfrmYLJSView" << false;
  }
  void loadCycleTraces() {
    QFETCH(int, kind);
    QFETCH(QString, cls);
    QFETCH(bool, tracesShowVSTGrid);
    AddItem(QStringLiteral("P1"), 50);
    Open(ViewKind(kind));
    QStringList begins;
    for (const auto& d : sim->DebugRecords())
      if (d.kind == hostsim::DebugRecord::TraceBegin && d.text.startsWith(cls + '.')) begins << d.text.mid(cls.size() + 1);
    QStringList expected{"AutoCreateVST", "InitColumns", "tmrLoadDataTimer", "LoadTaxPayItems", "DownloadQSXX"};
    if (tracesShowVSTGrid) expected << "ShowVSTGrid";
    QCOMPARE(begins, expected);
    QVERIFY(ErrorLogs(*sim).isEmpty());
  }

  // ---- Payment orders from a view.

  void voidFromTheViewReloadsIt_data() {
    QTest::addColumn<bool>("voidOne");
    QTest::newRow("closed without a void") << false;
    QTest::newRow("an order voided") << true;
  }
  void voidFromTheViewReloadsIt() {
    QFETCH(bool, voidOne);
    const QDate today = QDate::currentDate();
    sim->AddPayOrder(hostsim::PayOrderSpec{.personKey = QStringLiteral("P1"), .deadline = QStringLiteral("2024-04-15"),
                                           .total = 12.5, .invoiceDate = today.toString("yyyy-MM-dd")});
    Open(YLJS);
    bool seen = false, loaded = true;
    hvtest::WhenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<TfrmPayTaxOrderView*>(w);
      if (!dlg) { w->close(); return; }
      seen = true;
      if (voidOne) {
        loaded = QTest::qWaitFor([&] { return dlg->Grid()->MainList()->RootNodeCount() == 1; }, 15000);
        if (loaded) {
          dlg->Grid()->MainList()->SetSelected(0, true);
          dlg->btnZF->click();
        }
      }
      dlg->btn_Close->click();
    });
    sim->ClearCalls();
    Click(view->btnOrde, 60);
    QVERIFY(seen);
    QVERIFY2(loaded, "the order dialog did not show the order");
    QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), voidOne ? 1 : 0);
    QTest::qWait(30);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), voidOne ? 1 : 0);
  }
};

QTEST_MAIN(TestViews)
#include "tst_views.moc"
