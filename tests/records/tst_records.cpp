// The payment-records view, created directly and embedded through EmbedView, against the
// substitute host: query and its validation, the kept server list and the person filter, the
// search boxes, cell texts and sorting, the certificate-number hint, export and certificates.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>
#include <utility>

#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "host/hv_Impl.h"
#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "input/hv_MonthPicker.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Python.h"
#include "tests/records/RecordsViewFixture.h"
#include "tests/common/TaxPayManagerProxy.h"
#include "tests/common/ViewsFixture.h"
#include "entry/hv_ModuleEntry.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/hv_ViewFactory.h"

using hostsim::PaymentRecordSpec;
using hostsim::PersonSpec;
using viewtest::LastArgs;
using viewtest::UiTexts;

namespace {

// How often the host saw op.
int Calls(const hostsim::HostSim& sim, const QString& op) { return sim.CountCalls(op); }

// Walks the records from the oldest on and keeps overwriting the match, so the latest one wins;
// null when op never occurred. The result points at the simulator's own record, not at a copy, so
// read it before clearing the records or triggering further host calls.
const hostsim::UiRecord* LastUi(const hostsim::HostSim& sim, const QString& op) {
  const hostsim::UiRecord* r = nullptr;
  for (const auto& u : sim.UiRecords())
    if (u.op == op) r = &u;
  return r;
}

using hvtest::Python;

// A payment manager in front of the host's own that looks at the grid in the middle of a server
// query, as a paint during a host's progress box would.
class TWatchingManager : public viewtest::TTaxPayManagerProxy {
 public:
  // The proxy takes over the reference to the host's manager; the override below reaches that
  // manager through in_.
  explicit TWatchingManager(HvPtr<ISCJYTaxPayManager> inner) : TTaxPayManagerProxy(std::move(inner)) {}
  std::function<void()> duringQuery;
  // One-shot: the query that finds it set also clears it, so a test must set it again for each
  // query that is to fail.
  bool failNextQuery = false;  // the next query raises before the host answers
  int32_t QueryPaymentRecords(HvPtr<ISCJYJKJLCXItems>& r, ISCJYTaxPayCondition* c, ICallContext* x) override {
    // The flag is reset before the throw, so the following query gets through. The throw also
    // comes before the host is reached, which is why a failed query leaves the simulator's call
    // count as it was.
    if (std::exchange(failNextQuery, false)) throw std::runtime_error("connection lost");
    const int32_t res = in_->QueryPaymentRecords(r, c, x);
    // Runs when the host has answered but the view is still inside its call and has not seen the
    // result. Whatever the callback reads from the grid is therefore the state the view left
    // before it asked.
    if (duringQuery) duringQuery();
    return res;
  }
};

// A payment manager that cannot make a query condition.
class TNoConditionManager : public viewtest::TTaxPayManagerProxy {
 public:
  using TTaxPayManagerProxy::TTaxPayManagerProxy;
  HvPtr<ISCJYTaxPayCondition> CreateCondition() override { throw EHvError(QStringLiteral("查询条件服务不可用")); }
};

// The person register of the host, until it is told to fail.
class TFailingRegister : public HvImplements<ITaxNsrManager> {
 public:
  explicit TFailingRegister(HvPtr<ITaxNsrManager> inner) : in_(std::move(inner)) {}
  bool fail = false;
  HvPtr<INsrItem> GetNsrItem(const HvWStr& key) override {
    if (fail) throw std::runtime_error("人员库不可用");
    return in_->GetNsrItem(key);
  }
  HvPtr<INsrItems> GetNsrList() override { return in_->GetNsrList(); }

 private:
  HvPtr<ITaxNsrManager> in_;
};

// A person whose every detail fails to read.
class TUnreadablePerson : public HvImplements<INsrItem> {
  [[noreturn]] static void Fail() { throw EHvError(QStringLiteral("人员信息无法读取")); }

 public:
  HvWStr GetFieldText(const HvWStr&) override { Fail(); }
  void Assign(IBusinessObject*) override { Fail(); }
  int32_t GetNsrId() override { Fail(); }
  HvWStr GetNsrKey() override { Fail(); }
  HvWStr GetXM() override { Fail(); }
  HvWStr GetNameTag() override { Fail(); }
  HvWStr GetZZLXDm() override { Fail(); }
  HvWStr GetZZHM() override { Fail(); }
  HvWStr GetListMark() override { Fail(); }
  HvWStr GetSearchKey() override { Fail(); }
  HvWStr GetNsrdah() override { Fail(); }
  HvWStr GetFbmbh() override { Fail(); }
};

}  // namespace

class TestRecords : public QObject, recordstest::TRecordsViewFixture {
  Q_OBJECT
  QString p1, p2, p3, p4;
  QString tZs10, tZs9, tLs100, tZl;  // tickets
  HvPtr<TWatchingManager> watching;
  HvPtr<TNoConditionManager> noCondition;
  HvPtr<TFailingRegister> register_;
  void BeforeUnpublish() override {
    watching = nullptr;
    noCondition = nullptr;
    register_ = nullptr;
  }
  // Puts a failing person register in front of the host's own, before the view is created.
  bool InstallFailingRegister() {
    HvPtr<IInterface> real;
    if (!sim->Factory()->CreateService(HvW(QString::fromStdString(ITaxNsrManager::IID.ToRegistryString())),
                                       ITaxNsrManager::IID, real))
      return false;
    register_ = HvPtr<TFailingRegister>(new TFailingRegister(HvQuery<ITaxNsrManager>(real)));
    sim->Factory()->RegisterService(ITaxNsrManager::IID, static_cast<ITaxNsrManager*>(register_.get()));
    return true;
  }

  // Clicks "查询" and waits until the load timer has run.
  void Query() {
    // Needs an open view. A click that fails validation starts no timer, so the wait below then
    // ends at once and the caller has to check for itself whether the host was asked.
    view->btnQuery->click();
    QTRY_VERIFY(!view->tmrLoadData->isActive());
    QCoreApplication::processEvents();
  }
  // Chooses the entry with the display text in a search box, as a user does in its drop-down.
  bool Choose(TIntelligentSearch* box, const QString& text) {
    // The text must equal the whole row, tag included: "李四[财务]" matches, "李四" does not. False
    // means there was no drop-down or no such row, and callers wrap the call in QVERIFY so that
    // the test stops there.
    box->DropDown();
    Tfrm_IntelligentSearchPop* pop = box->Pop();
    if (!pop) return false;
    for (int i = 0; i < pop->Model()->rowCount(); ++i) {
      if (pop->RowText(i) != text) continue;
      pop->SelectRow(i);
      return pop->ChooseSelected();
    }
    // Without a match the drop-down is closed again, so that it does not stay open over the
    // following steps.
    pop->CloseUp();
    return false;
  }
  // Opens the drop-down for reading and closes it without choosing, so the chosen person stays as
  // it was. Rows come back in display order.
  QStringList Entries(TIntelligentSearch* box) {
    box->DropDown();
    QStringList r;
    for (int i = 0; i < box->Pop()->Model()->rowCount(); ++i) r << box->Pop()->RowText(i);
    box->Pop()->CloseUp();
    return r;
  }
  // Sends the event straight to the list instead of moving the real pointer. The list has handled
  // it when this returns, so callers can check the hint on the next line without waiting.
  void MoveMouse(QPoint pos) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(pos), QPointF(List()->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(List(), &ev);
  }
  // The x position comes from the cell in row 0 and the y position is half the header's height, so
  // tests load rows before they click a header.
  void ClickHeader(int column) {
    const QRect cell = view->Grid()->CellRect(0, column);
    const QPoint p(cell.center().x(), List()->HeaderHeight() / 2);
    QTest::mouseClick(List(), Qt::LeftButton, Qt::NoModifier, p);
  }
  // Gives the row as currently shown, or -1 when the ticket is not in the grid. A number taken
  // before a sort or a new query must not be used after it.
  int RowOfTicket(const QString& ticket) const {
    for (int i = 0; i < Rows(); ++i)
      if (Cell(i, 9) == ticket) return i;
    return -1;
  }
  // Runs the export with the save dialog answered by typing `typed` (a full path), or cancelled.
  // With nameFocused, the file-name field has the focus when the path is put in; whether it
  // had is stored there.
  void Export(const QString& typed, QString* suggested = nullptr, QString* title = nullptr, QString* filter = nullptr,
              bool* nameFocused = nullptr) {
    // The answer has to be registered before the click, because the click does not return while
    // the dialog is open. The lambda copies the pointers, and the variables they point at belong
    // to the caller, which is still waiting in this call when they are written.
    hvtest::WhenModal([=](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      if (!dlg) return;
      // Focus must be in place before the path is entered, since that is the situation under test.
      // Gaining focus depends on the window system, hence the wait of up to 10 seconds and the
      // result handed back to the caller.
      if (nameFocused) {
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit) edit->setFocus();
        *nameFocused = edit && QTest::qWaitFor([&] { return edit->hasFocus(); }, 10000);
      }
      // Read before SetFileDialogPath replaces the name the view proposed.
      if (suggested) {
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *suggested = edit ? edit->text() : QString();
      }
      if (title) *title = dlg->windowTitle();
      if (filter) *filter = dlg->nameFilters().join(QLatin1Char(';'));
      // An empty path stands for the user pressing cancel.
      if (typed.isEmpty()) {
        dlg->reject();
        return;
      }
      // If the path cannot be entered, the dialog is rejected, so the click returns and the test
      // fails on its checks instead of hanging in the open dialog.
      if (!hvtest::SetFileDialogPath(dlg, typed)) {
        dlg->reject();
        return;
      }
      // done is not public in QFileDialog, so it is called by name through the meta-object. It
      // also passes by accept(), whose own checks, such as asking before an existing file is
      // replaced, could open a second dialog that nobody answers.
      QMetaObject::invokeMethod(dlg, "done", Q_ARG(int, QDialog::Accepted));
    });
    view->btnExport->click();
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  // Qt Test runs this before each test function and again before each data row, so call counts,
  // queued answers and records never carry over. The view is not opened here, because some tests
  // must change the host first.
  void init() {
    CreateHost();
    sim->SetTraceOn(true);
    p1 = sim->AddPerson(PersonSpec{.name = QStringLiteral("张三"), .certNo = QStringLiteral("110101199001011234")});
    // The tag appears in brackets in the name box, "李四[财务]", but not in the number box or in the
    // field after choosing.
    p2 = sim->AddPerson(PersonSpec{.name = QStringLiteral("李四"), .nameTag = QStringLiteral("财务"), .certNo = QStringLiteral("110101198502023456")});
    // With no name this person is missing from the name box but is listed in the number box with
    // empty brackets. No record belongs to this key at first, which
    // personWithoutKeptRecordsAsksTheServer relies on.
    p3 = sim->AddPerson(PersonSpec{.name = QString(), .certNo = QStringLiteral("110101197003034567"), .searchKey = QStringLiteral("X")});
    // The empty list mark keeps this person out of both search boxes; searchBoxEntries expects two
    // names and three numbers for the four people added here.
    p4 = sim->AddPerson(PersonSpec{.name = QStringLiteral("王五"), .certNo = QStringLiteral("110101196004045678"), .listMark = QString()});
    const QString from = QStringLiteral("2024-01-01"), to = QStringLiteral("2024-03-31");
    // The amounts 10, 9, 100 and 2.5 are picked for the sorting tests: compared as text, "10.00"
    // and "100.00" would come before "2.50" and "9.00". The first letters of the tickets, b, A, C
    // and a, do the same for letter case.
    tZs10 = sim->AddPaymentRecord(PaymentRecordSpec{.personKey = p1, .periodFrom = from, .periodTo = to, .zsje = 10, .zfje = 10,
                                                    .ticket = QStringLiteral("b3330001"), .state = 1, .payWay = 1, .payDate = QStringLiteral("2024-04-02")});
    tZs9 = sim->AddPaymentRecord(PaymentRecordSpec{.personKey = p1, .periodFrom = from, .periodTo = to, .zsje = 9, .znj = 0.25, .zfje = 9,
                                                   .ticket = QStringLiteral("A3330002"), .state = 1, .payWay = 2, .payDate = QStringLiteral("2024-04-03")});
    // State 0 is shown as "待缴款". It is the one unpaid record among the four in the default months,
    // and certificateFailures needs it.
    tLs100 = sim->AddPaymentRecord(PaymentRecordSpec{.personKey = p2, .periodFrom = from, .periodTo = to, .zsje = 100, .zfje = 100,
                                                     .ticket = QStringLiteral("C3330003"), .state = 0, .payWay = 4, .payDate = QStringLiteral("2024-04-04")});
    // A person who was never entered into the register.
    tZl = sim->AddPaymentRecord(PaymentRecordSpec{.name = QStringLiteral("赵六"), .certType = QStringLiteral("208"), .certNo = QStringLiteral("E12345678"),
                                                  .periodFrom = from, .periodTo = to, .zsje = 2.5, .zfje = 2.5,
                                                  .ticket = QStringLiteral("a3330004"), .state = 1, .payWay = 3});
    // Annual settlement: outside the default months.
    sim->AddPaymentRecord(PaymentRecordSpec{.personKey = p2, .periodFrom = QStringLiteral("2024-01-01"), .periodTo = QStringLiteral("2024-12-31"),
                                            .reportType = 2, .zsje = 50, .zfje = 50, .state = 1});
  }
  // Qt Test calls this after a failed test as well, so a check that returns early still leaves
  // nothing behind for the next one.
  void cleanup() { ReleaseAll(); }

  // ---- Screen and first show.

  void opensEmptyWithTheSearchPanel() {
    OpenView();
    QCOMPARE(TfrmJKJLCXView().width(), 947);
    QCOMPARE(Rows(), 0);
    QVERIFY(!view->btnExport->isEnabled());
    QVERIFY(!view->btnWSZMKJ->isEnabled());
    QCOMPARE(view->btnExport->size(), QSize(60, 32));
    QCOMPARE(view->btnWSZMKJ->size(), QSize(110, 32));
    QCOMPARE(view->btnSearch->size(), QSize(110, 34));
    QCOMPARE(view->btnSearch->x() + 110, view->pnlMenu->width());
    QCOMPARE(view->pnlMain->x(), 10);
    QCOMPARE(view->pnlMain->width(), view->width() - 20);
    QCOMPARE(view->LastResult(), -1);
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 0);
    QTest::qWait(40);
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 0);  // nothing loads before "查询"

    auto openState = [&] {
      QCOMPARE(view->pnlTop->height(), 45 + 128);
      QVERIFY(view->pnlSearch->isVisible());
      QCOMPARE(view->pnlSearch->geometry(), QRect(0, 45, view->pnlMain->width(), 128));
      QVERIFY(view->btnSearch->isChecked());
      QCOMPARE(view->btnSearch->text(), QStringLiteral("收折查询条件"));
      QCOMPARE(view->pnlVST->y(), 173);
    };
    openState();
    view->btnSearch->click();
    QCOMPARE(view->pnlTop->height(), 45);
    QVERIFY(!view->pnlSearch->isVisible());
    QVERIFY(!view->btnSearch->isChecked());
    QCOMPARE(view->btnSearch->text(), QStringLiteral("展开查询条件"));
    QCOMPARE(view->pnlVST->y(), 45);
    view->btnSearch->click();
    openState();

    // Defaults of the conditions.
    QCOMPARE(view->dtSKSSQQ->Text(), QStringLiteral("2024.1"));
    QCOMPARE(view->dtSKSSQZ->Text(), QStringLiteral("2024.6"));
    QCOMPARE(view->cbbBBLB->count(), 3);
    QCOMPARE(view->cbbBBLB->currentText(), QStringLiteral("-请选择-"));
    QCOMPARE(view->cbbBBLB->RelatedValue(2), QStringLiteral("2"));
    QCOMPARE(view->edtXM->DefaultText(), QStringLiteral("请输入姓名"));
    QCOMPARE(view->edtZZHM->DefaultText(), QStringLiteral("请输入证件号码"));
    QCOMPARE(view->dtSKSSQQ->size(), QSize(150, 32));
    QCOMPARE(view->edtXM->size(), QSize(204, 32));

    // The 14 columns.
    TVSTColumns& cols = *view->Grid()->Columns;
    QCOMPARE(cols.Count(), 14);
    const QStringList captions{"", "姓名", "证件类型", "证件号码", "税款所属期起", "税款所属期止", "报表类型", "应补/退税额",
                               "滞纳金", "电子税票号", "缴税金额", "缴税状态", "缴税方式", "缴税日期"};
    const QList<int> widths{30, 90, 100, 180, 98, 98, 100, 135, 120, 150, 135, 120, 150, 90};
    for (int i = 0; i < 14; ++i) {
      QCOMPARE(cols[i]->Caption, captions[i]);
      QCOMPARE(cols[i]->Width, widths[i]);
      QCOMPARE(cols[i]->Alignment, (i == 7 || i == 8 || i == 10) ? taRightJustify : (i == 0 ? taCenter : taLeftJustify));
    }
    QVERIFY(cols[0]->Fixed);
    QCOMPARE(cols[10]->FieldName, QStringLiteral("ZFJE"));
  }

  // Without its query condition the view is not made: the view dispatch records why.
  void noConditionNoView() {
    noCondition = viewtest::PutInFront<TNoConditionManager>(*sim);
    QVERIFY(noCondition);
    sim->ClearDebugRecords();
    QCOMPARE(hv::RunViewCreator(QStringLiteral("ShowLSCX"), &CreateTfrmJKJLCXView), -1);
    QCOMPARE(viewtest::ErrorLogs(*sim), QStringList{QStringLiteral("[ShowLSCX]查询条件服务不可用")});
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::allWidgets()) QVERIFY(!qobject_cast<TfrmJKJLCXView*>(w));
  }

  // ---- Query.

  void queryLoadsAfterTheTimer() {
    OpenView();
    // The click validates and starts the timer; the host is asked from the timer's handler. That
    // is why the call count is still 0 right after the click and has to be awaited.
    view->btnQuery->click();
    QVERIFY(view->tmrLoadData->isActive());
    QCOMPARE(view->tmrLoadData->interval(), 10);
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 0);
    QTRY_COMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    // The first argument is one string of NAME=value parts. After splitting, contains() compares
    // whole parts, so "NSRKEY=" matches only if no person is sent. The end month June goes out as
    // its last day, 2024-06-30.
    const QStringList sent = LastArgs(*sim, "QueryPaymentRecords").value(0).split(QLatin1Char(';'));
    for (const char* e : {"SKSSQQ=2024-01-01", "SKSSQZ=2024-06-30", "KIND=1", "BBLB=0", "NSRKEY="})
      QVERIFY2(sent.contains(QString::fromUtf8(e)), qPrintable(sent.join(';')));
    // Four of the five records: the annual settlement runs to 2024-12-31 and so does not fit into
    // January to June.
    QCOMPARE(Rows(), 4);
    QCOMPARE(view->LastResult(), 0);
    QVERIFY(view->btnExport->isEnabled());
    QVERIFY(view->btnWSZMKJ->isEnabled());
    // A query that finds records reports nothing; a message appears when the list stays empty, see
    // emptyResult.
    QVERIFY(UiTexts(*sim, "ShowMessage").isEmpty());
  }

  // markOnTo says which picker must carry the error: the end picker for different years or a
  // missing end, the start picker for a wrong order or a missing start.
  void rangeMarks_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("markOnTo");
    QTest::addColumn<QString>("text");
    // December 2023 to January 2024 is in the right order, so it can only be refused for crossing
    // the year.
    QTest::newRow("different years") << QDate(2023, 12, 1) << QDate(2024, 1, 1) << true << QStringLiteral("税款所属期起止必须为同一年度");
    QTest::newRow("start after end") << QDate(2024, 5, 1) << QDate(2024, 3, 1) << false << QStringLiteral("税款所属期起不能大于税款所属期止");
    // A default QDate is invalid, which is how a picker is left empty.
    QTest::newRow("no start") << QDate() << QDate(2024, 3, 1) << false << QStringLiteral("请选择税款所属期起");
    QTest::newRow("no end") << QDate(2024, 3, 1) << QDate() << true << QStringLiteral("请选择税款所属期止");
  }
  void rangeMarks() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, markOnTo);
    QFETCH(QString, text);
    OpenView();
    view->dtSKSSQQ->SetDate(from);
    view->dtSKSSQZ->SetDate(to);
    view->btnQuery->click();
    // Validation happens within the click, so the refusal and its mark are there at once and the
    // timer is never started.
    QVERIFY(!view->tmrLoadData->isActive());
    TMonthPicker* marked = markOnTo ? view->dtSKSSQZ : view->dtSKSSQQ;
    QCOMPARE(marked->HintType(), htErr);
    QCOMPARE(marked->HintText(), text);
    // Three timer intervals, long enough for a load that was started in spite of the mark to reach
    // the host.
    QTest::qWait(30);
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 0);
    // Equal months are valid and clear the marks.
    view->dtSKSSQQ->SetDate(QDate(2024, 2, 1));
    view->dtSKSSQZ->SetDate(QDate(2024, 2, 1));
    Query();
    QCOMPARE(view->dtSKSSQQ->HintType(), htNull);
    QCOMPARE(view->dtSKSSQZ->HintType(), htNull);
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    // The end day is worked out from the calendar: 2024 is a leap year, so February ends on the
    // 29th.
    QVERIFY(LastArgs(*sim, "QueryPaymentRecords").value(0).contains(QStringLiteral("SKSSQZ=2024-02-29")));
  }

  // A successful query without records has its own text with the count 0. For a failure the host's
  // text is shown, and the view's general text takes its place when the host gives none.
  void emptyResult_data() {
    QTest::addColumn<int>("injected");  // 0: none, the months hold no records
    QTest::addColumn<QString>("hostText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing in the months") << 0 << QString() << QStringLiteral("查询成功，共0条缴款记录。");
    QTest::newRow("failure with a text") << -1 << QStringLiteral("服务器繁忙，请稍后再试。") << QStringLiteral("服务器繁忙，请稍后再试。");
    QTest::newRow("failure without a text") << -1 << QString() << QStringLiteral("没有符合查询条件的缴款记录！");
  }
  void emptyResult() {
    QFETCH(int, injected);
    QFETCH(QString, hostText);
    QFETCH(QString, shown);
    OpenView();
    // The injected result applies to one call: the repeated query below gets its four rows.
    // Without an injection the start moves to May, and no record lies in May and June.
    if (injected) sim->InjectResult(QStringLiteral("QueryPaymentRecords"), injected, hostText);
    else view->dtSKSSQQ->SetDate(QDate(2024, 5, 1));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{shown});
    QCOMPARE(Rows(), 0);
    QVERIFY(!view->btnExport->isEnabled());
    QVERIFY(!view->btnWSZMKJ->isEnabled());
    if (injected) {
      // A failed query is not kept: the same conditions ask the server again.
      Query();
      // The failed call was counted too, so the repeat makes two. Had the view kept the failed
      // answer, the count would stay at 1 and the list empty.
      QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 2);
      QCOMPARE(Rows(), 4);
      QVERIFY(view->btnExport->isEnabled());
    }
  }

  void identicalQueryAsksNothing() {
    OpenView();
    Query();
    // Clears the recorded messages but not the call counts, so the count below still includes the
    // first query.
    sim->ClearUiRecords();
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    QCOMPARE(Rows(), 4);
    QVERIFY(sim->UiRecords().empty());
    QVERIFY(view->btnExport->isEnabled());
  }

  void reportTypeChangeQueries() {
    OpenView();
    Query();
    view->cbbBBLB->setCurrentIndex(2);
    // The settlement covers January to December 2024, so the end has to move to December before
    // the host returns it.
    view->dtSKSSQZ->SetDate(QDate(2024, 12, 1));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 2);
    QVERIFY(LastArgs(*sim, "QueryPaymentRecords").value(0).contains(QStringLiteral("BBLB=2")));
    QCOMPARE(Rows(), 1);
    QCOMPARE(Cell(0, 6), QStringLiteral("年度汇算清缴"));
    // Only the type again, back to all: another query.
    view->cbbBBLB->setCurrentIndex(0);
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 3);
    // With the end still in December, the four declarations and the settlement all fit: 4 + 1 = 5.
    QCOMPARE(Rows(), 5);
  }

  void hostFailuresAreLoggedUnderTheOperation() {
    OpenView();
    // The host's payment service goes away after the view was made.
    sim->ReleaseService(ISCJYTaxPayManager::IID);
    sim->SetServiceCreatable(ISCJYTaxPayManager::IID, false);
    Query();
    QCOMPARE(Rows(), 0);
    QVERIFY(!view->btnExport->isEnabled());
    QStringList errors, traces;
    for (const auto& d : sim->DebugRecords()) {
      if (d.kind == hostsim::DebugRecord::LogW || d.kind == hostsim::DebugRecord::LogA) errors << d.text;
      else traces << d.text;
    }
    QVERIFY2(std::any_of(errors.begin(), errors.end(),
                         [](const QString& e) { return e.startsWith(QStringLiteral("[TfrmJKJLCXView.LoadSCJYJKJLCXItems]")); }),
             qPrintable(errors.join('\n')));
    QCOMPARE(traces.count(QStringLiteral("TfrmJKJLCXView.LoadSCJYJKJLCXItems")), 2);
    QCOMPARE(traces.count(QStringLiteral("TfrmJKJLCXView.tmrLoadDataTimer")), 2);
    QCOMPARE(traces.count(QStringLiteral("TfrmJKJLCXView.InitColumns")), 2);
    // Export and certificates with nothing shown stay calm as well.
    view->btnWSZMKJ->setEnabled(true);
    view->btnWSZMKJ->click();
    QCOMPARE(UiTexts(*sim, "ShowMessage").value(0), QStringLiteral("请先勾选需要开具完税证明的记录。"));
  }

  // ---- Person filter over the kept list.

  void personFilterUsesTheKeptList() {
    OpenView();
    Query();
    QCOMPARE(Rows(), 4);
    // Choosing changes nothing in the grid by itself; the following query applies the filter. The
    // kept list covers every person for these months, so the two rows can be taken from it.
    QVERIFY(Choose(view->edtXM, QStringLiteral("张三")));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);  // filtered, no server call
    QCOMPARE(ColumnTexts(1), (QStringList{"张三", "张三"}));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);  // same person again: nothing to do

    // "重置" then "查询" lists every person again, still from the kept list.
    view->btnClear->click();
    // Reset drops the person but leaves the kept list alone, which is why the next query shows
    // four rows without another call.
    QVERIFY(!view->ChosenPerson());
    QCOMPARE(view->edtXM->Text(), QString());
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    QCOMPARE(Rows(), 4);
    QVERIFY(view->btnExport->isEnabled());
  }

  void personWithoutKeptRecordsAsksTheServer() {
    OpenView();
    Query();
    // The server learns of a payment after the list was kept.
    sim->AddPaymentRecord(PaymentRecordSpec{.personKey = p3, .periodFrom = QStringLiteral("2024-04-01"), .periodTo = QStringLiteral("2024-06-30"),
                                            .zsje = 7, .zfje = 7, .ticket = QStringLiteral("D3330005")});
    QVERIFY(Choose(view->edtZZHM, QStringLiteral("110101197003034567[]")));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 2);
    QVERIFY(LastArgs(*sim, "QueryPaymentRecords").value(0).contains(QStringLiteral("NSRKEY=") + p3));
    QCOMPARE(ColumnTexts(9), QStringList{"D3330005"});

    // The kept list now holds that person only: the next person is asked of the server, and
    // "重置" then "查询" asks for every person.
    QVERIFY(Choose(view->edtXM, QStringLiteral("张三")));
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 3);
    QCOMPARE(Rows(), 2);
    view->btnClear->click();
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 4);
    QVERIFY(LastArgs(*sim, "QueryPaymentRecords").value(0).contains(QStringLiteral("NSRKEY=;")));
    QCOMPARE(Rows(), 5);
  }

  void personFilterIgnoresKeyCase() {
    OpenView();
    Query();
    // The condition is a fresh one made for this test, so the comparison is checked without
    // touching the conditions the view holds.
    HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
    HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
    HvPtr<ISCJYJKJLCXItem> rec = HvQuery<ISCJYJKJLCXItem>(view->Grid()->ItemOfRow(RowOfTicket(tZs10)));
    QVERIFY(rec);
    QVERIFY(!TfrmJKJLCXView::IsOtherPerson(cond.get(), rec.get()));  // no person: nobody is other
    cond->SetNsrKey(HvW(p1.toLower()));
    QVERIFY(!TfrmJKJLCXView::IsOtherPerson(cond.get(), rec.get()));
    cond->SetNsrKey(HvW(p1.toUpper()));
    QVERIFY(!TfrmJKJLCXView::IsOtherPerson(cond.get(), rec.get()));
    cond->SetNsrKey(HvW(p2));
    // The record belongs to the first person, so the second person's key is the one case here in
    // which it counts as another's.
    QVERIFY(TfrmJKJLCXView::IsOtherPerson(cond.get(), rec.get()));
  }

  // Puts the watching manager in front of the host's own, before the view is created.
  bool InstallWatchingManager() {
    // Callers check the result with QVERIFY: without the proxy in place the hooks would never run
    // and the test would check nothing.
    watching = viewtest::PutInFront<TWatchingManager>(*sim);
    return bool(watching);
  }

  void rowsAreEmptiedBeforeTheListsChange() {
    QVERIFY(InstallWatchingManager());
    OpenView();
    Query();
    QCOMPARE(Rows(), 4);
    // -1 cannot be a row count, so the check for 0 below also fails if the callback was never
    // called.
    int rowsDuringQuery = -1;
    QStringList texts;
    // Set after the first query, so only the second one is observed. The lambda refers to local
    // variables of this test, so no query may run through the proxy once the function has
    // returned.
    watching->duringQuery = [&] {
      rowsDuringQuery = Rows();
      // What a paint would ask for while the host refills the list.
      for (int i = 0; i < Rows(); ++i) texts << Cell(i, 1) << Cell(i, 10);
    };
    // The type has to change, because an identical query would be answered from the kept list
    // without reaching the proxy.
    view->cbbBBLB->setCurrentIndex(1);
    Query();
    // The grid must be empty before the host refills the list. With rows still present, a paint at
    // this moment would read cells of records that are being replaced.
    QCOMPARE(rowsDuringQuery, 0);
    QCOMPARE(Rows(), 4);
    QCOMPARE(Cell(0, 6), QStringLiteral("预缴纳税申报"));
  }

  // A query that raises leaves no answer for its period: the records kept from the period
  // before must not be shown for it, filtered or not.
  void raisingQueryKeepsNoStaleList() {
    QVERIFY(InstallWatchingManager());
    OpenView();
    Query();
    QCOMPARE(Rows(), 4);
    view->dtSKSSQQ->SetDate(QDate(2024, 4, 1));  // April to June holds no records
    watching->failNextQuery = true;
    Query();
    // Still 1, from the first query: the proxy raised before the host was reached.
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 1);
    QCOMPARE(Rows(), 0);
    QVERIFY(std::any_of(sim->DebugRecords().begin(), sim->DebugRecords().end(), [](const hostsim::DebugRecord& d) {
      // The exception's text is logged behind the operation's name in brackets. It is not shown to
      // the user: the single message expected further down belongs to the next query.
      return d.text == QStringLiteral("[TfrmJKJLCXView.LoadSCJYJKJLCXItems]connection lost");
    }));
    // The same conditions again: the server is asked.
    Query();
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 2);
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"查询成功，共0条缴款记录。"});
    // A raise after a full list, then only a person chosen: the server is asked for that
    // person rather than the list of January to June being filtered.
    view->dtSKSSQQ->SetDate(QDate(2024, 1, 1));
    Query();
    QCOMPARE(Rows(), 4);
    view->dtSKSSQQ->SetDate(QDate(2024, 4, 1));
    watching->failNextQuery = true;
    Query();
    QVERIFY(Choose(view->edtXM, QStringLiteral("张三")));
    Query();
    // Calls so far: the first query, the repeat after the first raise, the return to January and
    // this one make 4; the two raised queries are not counted. A count of 3 would mean that the
    // old list had been filtered.
    QCOMPARE(Calls(*sim, "QueryPaymentRecords"), 4);
    QVERIFY(LastArgs(*sim, "QueryPaymentRecords").value(0).contains(QStringLiteral("SKSSQQ=2024-04-01")));
    QCOMPARE(Rows(), 0);
  }

  // ---- Search boxes.

  void searchBoxEntries() {
    OpenView();
    QCOMPARE(Entries(view->edtXM), (QStringList{"张三", "李四[财务]"}));
    QCOMPARE(Entries(view->edtZZHM), (QStringList{"110101199001011234[张三]", "110101198502023456[李四]", "110101197003034567[]"}));
    // The person's search key finds the entry.
    view->edtXM->DropDown();
    view->edtXM->Pop()->edit->setText(QStringLiteral("ls"));
    view->edtXM->Pop()->FilterAndFill();
    QCOMPARE(view->edtXM->Pop()->RowText(0), QStringLiteral("李四[财务]"));
    view->edtXM->Pop()->CloseUp();

    QVERIFY(Choose(view->edtXM, QStringLiteral("李四[财务]")));
    QCOMPARE(HvQ(view->ChosenPerson()->GetNsrKey()), p2);
    QCOMPARE(view->edtXM->Text(), QStringLiteral("李四"));
    QCOMPARE(view->edtZZHM->Text(), QStringLiteral("110101198502023456"));
    QVERIFY(Choose(view->edtZZHM, QStringLiteral("110101199001011234[张三]")));
    QCOMPARE(HvQ(view->ChosenPerson()->GetNsrKey()), p1);
    QCOMPARE(view->edtXM->Text(), QStringLiteral("张三"));

    view->btnClear->click();
    QVERIFY(!view->ChosenPerson());
    QCOMPARE(view->edtZZHM->Text(), QString());
    QCOMPARE(Entries(view->edtXM).size(), 2);  // refilled once, not appended
  }

  // A choice whose person cannot be read: the search box records it, the view adds nothing.
  void unreadableChoiceIsTheBoxsRecord() {
    OpenView();
    HvPtr<TUnreadablePerson> broken(new TUnreadablePerson);
    view->edtXM->AddItem(QStringLiteral("钱七"), QStringLiteral("QQ"), broken.get());
    sim->ClearDebugRecords();
    QVERIFY(Choose(view->edtXM, QStringLiteral("钱七")));
    QCOMPARE(viewtest::ErrorLogs(*sim), QStringList{QStringLiteral("[TIntelligentSearch.CompleteSelect]人员信息无法读取")});
    QVERIFY(!view->edtXM->Pop()->isVisible());  // the drop-down closes all the same
    QCOMPARE(view->ChosenPerson(), static_cast<INsrItem*>(broken.get()));
    view->btnClear->click();  // the entries go before the person does
    QVERIFY(!view->ChosenPerson());
  }

  // ---- Cells, sorting, hint.

  void cellTexts() {
    OpenView();
    Query();
    // Looked up by ticket, so the test does not depend on the order in which the host returns the
    // records.
    const int ls = RowOfTicket(tLs100);
    QVERIFY(ls >= 0);
    // Traced from the record in init(): amount 100 becomes "100.00", the unset late fee "0.00",
    // state 0 "待缴款" and way of payment 4 "扫码缴款".
    const QStringList expected{"", "李四", "居民身份证", "110101198502023456", "2024-01-01", "2024-03-31", "预缴纳税申报",
                               "100.00", "0.00", "C3330003", "100.00", "待缴款", "扫码缴款", "2024-04-04"};
    for (int c = 0; c < 14; ++c) QCOMPARE(Cell(ls, c), expected[c]);
    // A person not in the register: name from the record, type and number empty.
    const int zl = RowOfTicket(tZl);
    QCOMPARE(Cell(zl, 1), QStringLiteral("赵六"));
    // The record itself does carry a type and the number E12345678, but the view leaves both cells
    // empty for an unregistered person; hintOverUnregisteredNumber checks the explanation shown
    // for it.
    QCOMPARE(Cell(zl, 2), QString());
    QCOMPARE(Cell(zl, 3), QString());
    QCOMPARE(Cell(zl, 12), QStringLiteral("银行端查询缴款"));
  }

  // Every cell of a record asks for its person first: when the register fails, no cell shows
  // a text and each says why.
  void failingRegisterEmptiesEveryCell() {
    QVERIFY(InstallFailingRegister());
    OpenView();
    Query();
    const int ls = RowOfTicket(tLs100);
    QVERIFY(ls >= 0);
    register_->fail = true;
    sim->ClearDebugRecords();
    const QList<int> columns{1, 3, 4, 9, 13};
    for (int c : columns) QCOMPARE(Cell(ls, c), QString());
    QCOMPARE(viewtest::ErrorLogs(*sim),
             QStringList(columns.size(), QStringLiteral("[TfrmJKJLCXView.VSTGetTextEvent]人员库不可用")));
    register_->fail = false;
    QCOMPARE(Cell(ls, 9), QStringLiteral("C3330003"));
  }

  void sorting_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");  // tickets in order
    // The tickets stand for 2.50, 9.00, 10.00 and 100.00. Compared as text, 10.00 would come first
    // and 9.00 last.
    QTest::newRow("paid amount, numeric") << 10 << QStringList{"a3330004", "A3330002", "b3330001", "C3330003"};
    QTest::newRow("tax amount, numeric") << 7 << QStringList{"a3330004", "A3330002", "b3330001", "C3330003"};
    // GBK order 李 王 张 赵 (Unicode would put 张 first); equal names keep their order.
    QTest::newRow("name, GBK bytes") << 1 << QStringList{"C3330003", "b3330001", "A3330002", "a3330004"};
    // ASCII letters without case: a, A before b before C; the stable sort keeps a before A.
    QTest::newRow("ticket, ASCII case ignored") << 9 << QStringList{"A3330002", "a3330004", "b3330001", "C3330003"};
  }
  void sorting() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    OpenView();
    Query();
    ClickHeader(column);
    QCOMPARE(List()->SortColumn(), column);
    // The order is read from the ticket column whatever column was sorted, because tickets tell
    // apart rows whose sorted cells are equal, such as the two of 张三.
    QStringList got = ColumnTexts(9);
    if (column == 9) {
      // a/A compare equal: either order of that pair is right.
      QCOMPARE(got.mid(2), ascending.mid(2));
      QCOMPARE(QSet<QString>(got.begin(), got.begin() + 2), QSet<QString>(ascending.begin(), ascending.begin() + 2));
    } else {
      QCOMPARE(got, ascending);
    }
    ClickHeader(column);
    QCOMPARE(List()->SortDirection(), hvvl::TVLSortDirection::Descending);
    got = ColumnTexts(9);
    std::reverse(ascending.begin(), ascending.end());
    // The exact reverse is expected for the amounts alone, where no two values are equal. For
    // names and tickets, rows that compare equal need not swap places when the direction turns.
    if (column == 10 || column == 7) QCOMPARE(got, ascending);
  }

  void compareEdges() {
    OpenView();
    Query();
    const int zl = RowOfTicket(tZl), zs = RowOfTicket(tZs10);
    // Starting from 7, a value none of the comparisons returns, shows that the handler really
    // wrote its 0 and did not leave the variable alone.
    int r = 7;
    // Column -1 means that no column is sorted, so two rows that differ still compare as equal.
    view->VSTCompareNodesEvent(view->Grid(), zl, zs, -1, r);
    QCOMPARE(r, 0);
    r = 7;
    view->VSTCompareNodesEvent(view->Grid(), zl, 99, 10, r);  // no record in the second row
    QCOMPARE(r, 0);
    view->VSTCompareNodesEvent(view->Grid(), zs, zl, 10, r);
    QCOMPARE(r, 1);  // 10.00 against 2.50
    // Both records have the same report type, so the result goes from the 1 of the call before
    // back to 0.
    view->VSTCompareNodesEvent(view->Grid(), zl, zs, 6, r);
    QCOMPARE(r, 0);
  }

  void hintOverUnregisteredNumber() {
    OpenView();
    Query();
    const int zl = RowOfTicket(tZl), zs = RowOfTicket(tZs10);
    const QRect cell = view->Grid()->CellRect(zl, 3);
    MoveMouse(cell.center());
    // A QPointer turns null when its widget is deleted. Further down this tells the same hint
    // still showing from one that was closed and replaced by a new one.
    QPointer<THintBubble> first = view->ZZHMHint();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->Text(), QStringLiteral("该投资者信息未在【人员信息采集】功能中采集，无法显示完整的证件号码。"));
    // The area equals the cell under the mouse; moves within it keep the hint, and it is emptied
    // when the hint closes.
    QCOMPARE(view->HintArea(), cell);
    hvtest::SaveGrab(first, QStringLiteral("records_zzhm_hint"));
    // Moving inside the same cell leaves the one hint as it is.
    MoveMouse(cell.center() + QPoint(20, 3));
    MoveMouse(cell.topLeft() + QPoint(2, 2));
    QVERIFY(first);
    QCOMPARE(view->ZZHMHint(), first.data());
    // Another column closes it.
    MoveMouse(view->Grid()->CellRect(zl, 4).center());
    QVERIFY(!view->ZZHMHint());
    // The hint is deleted at once, not just hidden or marked for later deletion, so no event
    // processing is needed before this check.
    QVERIFY(!first);
    QVERIFY(view->HintArea().isEmpty());
    // Back over the cell: a new hint; a registered person's number shows none.
    MoveMouse(cell.center());
    QVERIFY(view->ZZHMHint());
    MoveMouse(view->Grid()->CellRect(zs, 3).center());
    QVERIFY(!view->ZZHMHint());
    // Leaving the list closes it as well.
    MoveMouse(cell.center());
    QVERIFY(view->ZZHMHint());
    // Leaving produces no mouse move over another cell, so the view has to handle this event
    // separately or the hint would remain on screen.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(List(), &leave);
    QVERIFY(!view->ZZHMHint());
  }

  // ---- Export.

  void extensionRule_data() {
    // The rule looks at the end of the name without regard to case: one ending in .xls stays as
    // typed, any other gets .xls added, never swapped. So "r.txt" becomes "r.txt.xls".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::newRow("capitals kept") << "r.XLS" << "r.XLS";
    QTest::newRow("none appended") << "r" << "r.xls";
    QTest::newRow("other appended") << "r.txt" << "r.txt.xls";
    QTest::newRow("xls kept") << "r.xls" << "r.xls";
    // ".xlsx" does not end in ".xls", so it is treated like any foreign extension.
    QTest::newRow("xlsx is another") << "r.xlsx" << "r.xlsx.xls";
  }
  void extensionRule() {
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QCOMPARE(TfrmJKJLCXView::WithXlsExtension(typed), target);
  }

  void exportThroughTheDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("capitals kept") << "记录.XLS" << "记录.XLS";
    QTest::newRow("none appended") << "记录" << "记录.xls";
    QTest::newRow("other appended") << "记录.txt" << "记录.txt.xls";
  }
  void exportThroughTheDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir dir;
    sim->SetTempDir(dir.path());
    OpenView();
    // The chosen report type becomes part of the suggested file name checked below.
    view->cbbBBLB->setCurrentIndex(1);
    Query();
    QString suggested, title, filter;
    Export(dir.filePath(typed), &suggested, &title, &filter);
    QCOMPARE(title, QStringLiteral("缴款记录导出"));
    // The pickers hold the first day of their months.
    QCOMPARE(suggested, QStringLiteral("2024年01月01日-2024年06月01日预缴纳税申报的缴款记录"));
    QCOMPARE(filter, QStringLiteral("导出EXCEL文件（*.xls） (*.xls)"));
    QCOMPARE(Calls(*sim, "ExportPaymentRecords"), 1);
    // The extension is added before the host is asked about the file, so the check concerns the
    // file that will really be written and not the name as typed.
    QCOMPARE(LastArgs(*sim, "IsFileInUse").value(0), dir.filePath(written));
    QVERIFY(QFile::exists(dir.filePath(written)));
    const hostsim::UiRecord* shown = LastUi(*sim, "ShowFile");
    QVERIFY(shown);
    QCOMPARE(shown->title, QStringLiteral("导出结果"));
    QCOMPARE(shown->captions, QStringLiteral("关闭"));
  }

  // QFileDialog::selectFile leaves a focused file-name field as it is; the path still arrives.
  void exportWithTheFileNameFieldFocused() {
    QTemporaryDir dir;
    sim->SetTempDir(dir.path());
    OpenView();
    Query();
    const QString xls = dir.filePath("focused.xls");
    bool focused = false;
    Export(xls, nullptr, nullptr, nullptr, &focused);
    // Without the focus this would be just another plain export, so the test fails here instead of
    // passing without having checked its case.
    QVERIFY2(focused, "the file-name field did not take the focus");
    QCOMPARE(LastArgs(*sim, "IsFileInUse").value(0), xls);
    QVERIFY(QFile::exists(xls));
  }

  void exportedWorkbookHoldsTheShownRows() {
    QTemporaryDir dir;
    sim->SetTempDir(dir.path());
    OpenView();
    Query();
    // Four records are kept but two are shown. Exporting now tells whether the workbook follows
    // the grid or the kept list.
    QVERIFY(Choose(view->edtXM, QStringLiteral("张三")));
    Query();
    QCOMPARE(Rows(), 2);
    const QString xls = dir.filePath("zs.xls");
    Export(xls);
    QVERIFY(QFile::exists(xls));
    QProcess py;
    // An independent reader opens the workbook, so the check does not rely on the code that wrote
    // it. The script prints one line per row with cells joined by "|", and writes UTF-8 bytes
    // directly so that the console's encoding cannot spoil the Chinese text. It needs Python with
    // xlrd.
    py.start(Python(), {"-c",
                        "import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "for r in range(s.nrows):\n"
                        "  sys.stdout.buffer.write(('|'.join(str(v) for v in s.row_values(r)) + '\\n').encode('utf-8'))\n",
                        xls});
    QVERIFY(py.waitForFinished(30000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One heading line and the two shown rows.
    QCOMPARE(lines.size(), 1 + Rows());
    QVERIFY(lines[0].startsWith(QStringLiteral("姓名|证件类型|证件号码|")));
    for (int i = 0; i < Rows(); ++i) {
      const QStringList cells = lines[1 + i].split('|');
      // The workbook leaves out the tick column, so its cell n corresponds to grid column n + 1: 0
      // to 1, 8 to 9 and 9 to 10.
      QCOMPARE(cells.value(0), Cell(i, 1));
      QCOMPARE(cells.value(1), Cell(i, 2));
      QCOMPARE(cells.value(2), Cell(i, 3));
      QCOMPARE(cells.value(8), Cell(i, 9));
      // Compared as numbers, because the texts differ: the grid shows "10.00" where Python prints
      // 10.0.
      QCOMPARE(cells.value(9).toDouble(), Cell(i, 10).toDouble());
    }
  }

  void exportRefusals() {
    QTemporaryDir dir;
    OpenView();
    // Nothing shown: no dialog.
    view->btnExport->setEnabled(true);
    // The button was enabled by hand since the view disables it without rows. No dialog answer is
    // registered, as the view must stop before opening one.
    view->btnExport->click();
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"没有需要导出的数据。"});
    Query();
    // A file another program holds open.
    const QString xls = dir.filePath("open.xls");
    QFile f(xls);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A lock file of this name beside the document is how LibreOffice marks it as open; the
    // simulator takes it as the sign that the file is in use.
    QFile lock(dir.filePath(".~lock.open.xls#"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    sim->ClearUiRecords();
    Export(xls);
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"\"open.xls\"文件正在被使用，请先关闭该文件，再进行本操作。"});
    // The in-use check comes first and ends the export, so the host is not asked whether the file
    // can be written.
    QCOMPARE(Calls(*sim, "CheckFileWritable"), 0);
    // A folder that does not exist: the host says why, nothing is exported.
    sim->ClearUiRecords();
    Export(dir.filePath("no/such/r.xls"));
    QCOMPARE(Calls(*sim, "CheckFileWritable"), 1);
    QCOMPARE(UiTexts(*sim, "ShowMessage").size(), 1);
    // Cancelled.
    Export(QString());
    // Calls are counted over the whole test, so this covers the empty grid, the file in use, the
    // missing folder and the cancelled dialog together.
    QCOMPARE(Calls(*sim, "ExportPaymentRecords"), 0);
  }

  // ---- Certificates.

  void certificates() {
    QTemporaryDir dir;
    OpenView();
    Query();
    // Nothing ticked.
    view->btnWSZMKJ->click();
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"请先勾选需要开具完税证明的记录。"});
    QCOMPARE(Calls(*sim, "IssueTaxCertificates"), 0);

    // Declined.
    List()->SetSelected(RowOfTicket(tZs10), true);
    List()->SetSelected(RowOfTicket(tZs9), true);
    sim->QueueConfirmAnswer(false);
    view->btnWSZMKJ->click();
    QCOMPARE(UiTexts(*sim, "AskConfirm"), QStringList{"确认需要对选中的记录开具完税证明吗？"});
    QCOMPARE(Calls(*sim, "IssueTaxCertificates"), 0);

    // Issued and saved into a dated folder under the chosen one.
    sim->ClearUiRecords();
    sim->QueueFolderAnswer(dir.path());
    const QDate before = QDate::currentDate();  // the folder is named by the module's own today
    view->btnWSZMKJ->click();
    const QDate after = QDate::currentDate();
    const hostsim::UiRecord* box = LastUi(*sim, "MessageBox");
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("完税证明开具结果"));
    QCOMPARE(box->captions, QStringLiteral("保存;确定"));
    QVERIFY(box->text.contains(QStringLiteral("成功2条")));
    QCOMPARE(UiTexts(*sim, "SelectFolder"), QStringList{"选择导出完税证明的文件夹"});
    QString folder = QStringLiteral("经营所得个人所得税完税证明_") + before.toString("yyyyMMdd");
    if (!QFileInfo(dir.filePath(folder)).isDir()) folder = QStringLiteral("经营所得个人所得税完税证明_") + after.toString("yyyyMMdd");
    QVERIFY(QFileInfo(dir.filePath(folder)).isDir());
    // Both ticked records are the same person's: one certificate holds them.
    QCOMPARE(QDir(dir.filePath(folder)).entryList({"*.pdf"}, QDir::Files).size(), 1);
    QVERIFY(LastArgs(*sim, "SaveTaxCertificates").join(';').contains(folder));
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"完税证明已保存到指定目录，请自行获取。"});
  }

  void certificateFailures() {
    QTemporaryDir dir;
    OpenView();
    Query();
    // Issuing fails for an unpaid record: the result box still shows, no folder is asked for, and
    // the paid record ticked with it is not issued either.
    List()->SetSelected(RowOfTicket(tLs100), true);
    List()->SetSelected(RowOfTicket(tZs10), true);
    view->btnWSZMKJ->click();
    const hostsim::UiRecord* box = LastUi(*sim, "MessageBox");
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("完税证明开具结果"));
    QVERIFY(box->text.contains(QStringLiteral("未缴款成功")));
    QVERIFY2(box->text.contains(QStringLiteral("见文件：")), qPrintable(box->text));
    QCOMPARE(Calls(*sim, "SelectFolder"), 0);
    QSqlQuery issued(sim->Database());
    QVERIFY(issued.exec("SELECT count(*) FROM payment_records WHERE cert_issued <> 0") && issued.next());
    QCOMPARE(issued.value(0).toInt(), 0);

    // A chosen folder that does not exist.
    List()->ClearSelection();
    List()->SetSelected(RowOfTicket(tZs10), true);
    sim->ClearUiRecords();
    sim->QueueFolderAnswer(dir.filePath("gone"));
    view->btnWSZMKJ->click();
    QCOMPARE(UiTexts(*sim, "SelectFolder"), QStringList{"选择导出完税证明的文件夹"});
    QCOMPARE(UiTexts(*sim, "ShowMessage"), QStringList{"选择的文件夹目录不存在！"});
    QCOMPARE(Calls(*sim, "SaveTaxCertificates"), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));

    // No folder chosen.
    sim->ClearUiRecords();
    view->btnWSZMKJ->click();
    QVERIFY(UiTexts(*sim, "ShowMessage").isEmpty());
    QCOMPARE(Calls(*sim, "SaveTaxCertificates"), 0);
  }

  // ---- Picture.

  void renderSortedByAmount() {
    OpenView();
    // Adding these after the view is open is early enough, as nothing is loaded before the query.
    // They lie in April to June, so the grid shows them along with the four from init(), with
    // unpaid records, late fees and the four ways of payment mixed.
    for (int i = 0; i < 16; ++i)
      sim->AddPaymentRecord(PaymentRecordSpec{.personKey = i % 2 ? p1 : p2, .periodFrom = QStringLiteral("2024-04-01"),
                                              .periodTo = QStringLiteral("2024-06-30"), .zsje = 35.5 * (i + 1), .znj = i * 0.75,
                                              .zfje = 35.5 * (i + 1) + i * 0.75, .state = i % 5 == 0 ? 0 : 1, .payWay = 1 + i % 4,
                                              .payDate = QStringLiteral("2024-07-%1").arg(i + 1, 2, 10, QLatin1Char('0'))});
    Query();
    ClickHeader(10);
    ClickHeader(10);  // descending
    // Ticks a row so that the picture shows a selected one too.
    List()->SetSelected(1, true);
    // Lets the pending repaint happen before the picture is taken.
    QCoreApplication::processEvents();
    const QString path = hvtest::SaveGrab(view, QStringLiteral("records_sorted_by_zfje"));
    QVERIFY(QFileInfo(path).size() > 0);
    // The largest amount belongs to i = 15: 35.5 * 16 = 568, plus 15 * 0.75 = 11.25, gives 579.25.
    // Seeing it in row 0 confirms that the second click turned the order to descending.
    QCOMPARE(Cell(0, 10), QStringLiteral("579.25"));
  }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc file has to
// be included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestRecords)
#include "tst_records.moc"
