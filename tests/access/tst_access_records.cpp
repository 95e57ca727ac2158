// The records view after payment data changed elsewhere in the module, and its export dialog's
// file-type line.
#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QtTest>

#include "AccessFixture.h"
#include "controls/hv_ControlKit.h"
#include "grid/hv_VstCellTips.h"
#include "platform/vlist/hv_VirtualList.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmYLJSView.h"

using hostsim::AgreementSpec;
using hostsim::PaymentRecordSpec;

// Runs the module's records view and its payment views against a simulated host and checks when a
// repeated query reaches that host. The tests share one host, up to two open views and their
// containers, which init fills and cleanup takes down again. A test opens a view through a helper,
// clicks its buttons, waits until the view's load timer stops, and then compares the host's call
// count and the tickets listed. That count is the evidence: it stays put when the view serves its
// kept list and rises by one when the host is asked. Two further tests look at cell widths and at
// the export dialog's file-type line.
class TestAccessRecords : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;
  // Each box embeds a view by its window handle, and cleanup deletes the view before it resets the
  // box.
  std::unique_ptr<viewtest::Container> recordsBox, payBox;
  TfrmJKJLCXView* records = nullptr;
  TfrmSFXYJSView* pay = nullptr;

  // Counts calls at the host, not refreshes of the list, which is how a kept list is told from a
  // fresh query.
  int RecordQueries() const { return sim->CountCalls(QStringLiteral("QueryPaymentRecords")); }
  int Rows() const { return records->Grid()->MainList()->RootNodeCount(); }
  // Reads column 9 through the view's own text event, so the result is what the grid would show.
  // Sorting makes two results comparable whatever the row order.
  QStringList Tickets() const {
    QStringList r;
    for (int i = 0; i < Rows(); ++i) {
      QString t;
      records->VSTGetTextEvent(records->Grid(), i, 9, TVSTTextType(0), t);
      r << t;
    }
    r.sort();
    return r;
  }
  // "重置" then "查询", as a user asks for the records again.
  bool ResetAndQuery() {
    records->btnClear->click();
    records->btnQuery->click();
    // The load runs on the view's timer after the click, so counts and rows mean something only
    // once that timer has stopped.
    const bool ran = QTest::qWaitFor([&] { return !records->tmrLoadData->isActive(); });
    QCoreApplication::processEvents();
    return ran;
  }
  // Opening does not query here: the callers click btnQuery themselves and then expect a count of
  // exactly 1.
  void OpenRecords() {
    records = new TfrmJKJLCXView();
    recordsBox = std::make_unique<viewtest::Container>(1300, 640);
    recordsBox->Embed(hvwin::HandleOf(records), 947, 600);
    QCoreApplication::processEvents();
  }
  // The agreement view with its first load done.
  bool OpenPayView() {
    pay = new TfrmSFXYJSView();
    payBox = std::make_unique<viewtest::Container>(1300, 640);
    payBox->Embed(hvwin::HandleOf(pay), 1280, 600);
    // An idle timer alone would also be true before the load has begun, so at least one finished
    // host query is required as well.
    const bool loaded = QTest::qWaitFor([&] {
      return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) >= 1 && !pay->tmrLoadData->isActive();
    });
    QCoreApplication::processEvents();
    return loaded;
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    sim = accesstest::NewHost();
    // The agreement XYA and the tax item below refer to each other by key and to the same person,
    // which gives the agreement view its single row to pay.
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("1111")});
    sim->AddPaymentRecord(PaymentRecordSpec{.personKey = QStringLiteral("P1"), .periodFrom = QStringLiteral("2024-01-01"),
                                            .periodTo = QStringLiteral("2024-03-31"), .zsje = 10, .zfje = 10,
                                            .ticket = QStringLiteral("OLD0001"), .state = 1, .payDate = QStringLiteral("2024-04-02")});
    // The order dialog is expected to list exactly this one order, which carries today's invoice
    // date.
    sim->AddPayOrder(hostsim::PayOrderSpec{.personKey = QStringLiteral("P1"), .deadline = QStringLiteral("2024-07-15"),
                                           .total = 12.5, .invoiceDate = QDate::currentDate().toString("yyyy-MM-dd")});
    sim->AddTaxItem(hostsim::TaxItemSpec{.personKey = QStringLiteral("P1"),
                                         .reportType = 1,
                                         .periodFrom = QStringLiteral("2024-04-01"),
                                         .periodTo = QStringLiteral("2024-06-30"),
                                         .agreementKey = QStringLiteral("XYA"),
                                         .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-07-15"), .tax = 120, .lateFee = 1}}});
  }
  // Views go first, then their containers, and the host last. The pointers are cleared because the
  // next test may open only one of the views, and deleting null does nothing.
  void cleanup() {
    delete pay;
    pay = nullptr;
    delete records;
    records = nullptr;
    payBox.reset();
    recordsBox.reset();
    accesstest::EndHost(sim);
  }

  // A payment or an agreement update in another view makes the next query of the records view
  // ask the host again; without one the kept list serves it.
  void changedPaymentDataIsQueriedAgain_data() {
    // Two values are not button names: "void" and "orders" both open the order dialog, and only
    // the first voids the order in it.
    QTest::addColumn<QString>("action");  // button of the agreement view, empty: none
    QTest::addColumn<int>("queries");     // record queries after 重置 + 查询
    QTest::addColumn<QStringList>("extraTickets");
    QTest::newRow("nothing changed: the kept list") << QString() << 1 << QStringList();
    // The "<new>" entry is a placeholder whose text is not compared. Only the list's length
    // counts: 1 old ticket + 1 extra = 2 expected.
    QTest::newRow("paid by agreement: asked again") << QStringLiteral("btnTaxPay") << 2 << QStringList{QStringLiteral("<new>")};
    QTest::newRow("agreements updated: asked again") << QStringLiteral("btnGXSFXY") << 2 << QStringList();
    QTest::newRow("an order voided: asked again") << QStringLiteral("void") << 2 << QStringList();
    QTest::newRow("orders looked at, none voided: the kept list") << QStringLiteral("orders") << 1 << QStringList();
  }
  // Queries once to fill the kept list, carries out the action in the agreement view, then queries
  // again twice. For "btnTaxPay" the count goes 1, 2, 2: the payment forces one new query, and the
  // last round uses the new list.
  void changedPaymentDataIsQueriedAgain() {
    QFETCH(QString, action);
    QFETCH(int, queries);
    QFETCH(QStringList, extraTickets);
    OpenRecords();
    records->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return RecordQueries() == 1 && !records->tmrLoadData->isActive(); }));
    QCOMPARE(Tickets(), QStringList{QStringLiteral("OLD0001")});

    QVERIFY(OpenPayView());
    if (action == QStringLiteral("void") || action == QStringLiteral("orders")) {
      const bool voidOne = action == QStringLiteral("void");
      bool seen = false, listed = false;
      // The driver has to be set before the click on btnOrde, because the checks that follow that
      // click expect the dialog to have been handled already.
      hvtest::WhenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmPayTaxOrderView*>(w);
        // Some other modal window is closed so that the click can return; seen then stays false
        // and the test fails there.
        if (!dlg) {
          w->close();
          return;
        }
        seen = true;
        listed = QTest::qWaitFor([&] { return dlg->Grid()->MainList()->RootNodeCount() == 1; }, 2000);
        if (voidOne && listed) {
          dlg->Grid()->MainList()->SetSelected(0, true);
          dlg->btnZF->click();
        }
        // Reached with or without a listed row, so the dialog does not stay open when the wait
        // above runs out.
        dlg->btn_Close->click();
      });
      pay->btnOrde->click();
      QVERIFY(seen);
      QVERIFY(listed);
      QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), voidOne ? 1 : 0);
      QVERIFY(QTest::qWaitFor([&] { return !pay->tmrLoadData->isActive(); }));
    } else if (!action.isEmpty()) {
      QCOMPARE(pay->Grid()->MainList()->RootNodeCount(), 1);
      pay->Grid()->MainList()->SetSelected(0, true);
      // The data column holds the button's object name, so a renamed button fails with that name
      // in the message.
      auto* b = pay->findChild<QAbstractButton*>(action);
      QVERIFY2(b, qPrintable(action));
      b->click();
      QVERIFY(QTest::qWaitFor([&] { return !pay->tmrLoadData->isActive(); }));
    }
    QVERIFY(ResetAndQuery());
    QCOMPARE(RecordQueries(), queries);
    const QStringList tickets = Tickets();
    QCOMPARE(tickets.size(), 1 + extraTickets.size());
    QVERIFY(tickets.contains(QStringLiteral("OLD0001")));

    // Once asked again, an unchanged query keeps the new list.
    QVERIFY(ResetAndQuery());
    // The count has not moved since the previous round, so this list came from what the view kept.
    QCOMPARE(RecordQueries(), queries);
    QCOMPARE(Tickets(), tickets);
  }

  // Shown again after a payment elsewhere in the module, the records view loads again by itself;
  // shown again without one, it keeps its list.
  void shownAgainAfterAPaymentLoadsAgain() {
    OpenRecords();
    records->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return RecordQueries() == 1 && !records->tmrLoadData->isActive(); }));
    QCOMPARE(Tickets(), QStringList{QStringLiteral("OLD0001")});

    // Control case: hiding and showing alone must neither start the timer nor reach the host.
    recordsBox->widget->hide();
    recordsBox->widget->show();
    QVERIFY(!records->tmrLoadData->isActive());
    QCOMPARE(RecordQueries(), 1);

    // The view is hidden before the payment, so the change happens while it cannot be seen. The
    // count is still 1 after paying; only the later show brings it to 2.
    recordsBox->widget->hide();
    QVERIFY(OpenPayView());
    pay->Grid()->MainList()->SetSelected(0, true);
    pay->btnTaxPay->click();
    QVERIFY(QTest::qWaitFor([&] { return !pay->tmrLoadData->isActive(); }));
    QCOMPARE(RecordQueries(), 1);
    recordsBox->widget->show();
    // Checked with no event processing in between, so the show itself must have started the timer.
    QVERIFY(records->tmrLoadData->isActive());  // the load cycle of 查询
    QVERIFY(QTest::qWaitFor([&] { return RecordQueries() == 2 && !records->tmrLoadData->isActive(); }));
    QCoreApplication::processEvents();
    QCOMPARE(Tickets().size(), 2);
  }

  // The widened columns hold their longest texts whole (a date, "预缴纳税申报", "港澳居民来往内地通行证"):
  // no cell of theirs is cut, so none needs its tool tip (the grid's tests cover cut cells).
  void cellsHoldTheirTexts_data() {
    QTest::addColumn<int>("view");  // 0 三方协议缴税, 1 银联缴税, 2 缴款记录查询
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("三方协议缴税") << 0 << QList<int>{2, 4, 5, 6};
    QTest::newRow("银联缴税") << 1 << QList<int>{4, 5};
    QTest::newRow("缴款记录查询") << 2 << QList<int>{4, 5};
  }
  void cellsHoldTheirTexts() {
    QFETCH(int, view);
    QFETCH(QList<int>, columns);
    // The second person, agreement and tax item are added before a view opens, so that the view's
    // first load brings them in.
    sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P2"), .name = QStringLiteral("李四"), .certType = QStringLiteral("210"),
                                       .certNo = QStringLiteral("H0123456789")});
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYB"), .personKey = QStringLiteral("P2"), .accountNo = QStringLiteral("2222")});
    sim->AddTaxItem(hostsim::TaxItemSpec{.personKey = QStringLiteral("P2"), .reportType = 1,
                                         .periodFrom = QStringLiteral("2024-04-01"), .periodTo = QStringLiteral("2024-06-30"),
                                         .agreementKey = QStringLiteral("XYB"),
                                         .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-07-15"), .tax = 80}}});
    hvvl::TVirtualList* list = nullptr;
    TfrmYLJSView* card = nullptr;
    if (view == 0) {
      QVERIFY(OpenPayView());
      list = pay->Grid()->MainList();
    } else if (view == 1) {
      card = new TfrmYLJSView();
      // The card view borrows payBox, which cleanup resets after this test has deleted the view.
      payBox = std::make_unique<viewtest::Container>(1300, 640);
      payBox->Embed(hvwin::HandleOf(card), 1280, 600);
      QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) >= 1 && !card->tmrLoadData->isActive(); }));
      list = card->Grid()->MainList();
    } else {
      OpenRecords();
      records->btnQuery->click();
      QVERIFY(QTest::qWaitFor([&] { return RecordQueries() == 1 && !records->tmrLoadData->isActive(); }));
      list = records->Grid()->MainList();
    }
    QCoreApplication::processEvents();
    QVERIFY(list->RootNodeCount() >= 1);
    hvtest::SaveGrab(list->window(), QStringLiteral("cells_hold_%1").arg(view));
    const QStringList longest{QStringLiteral("港澳居民来往内地通行证"), QStringLiteral("预缴纳税申报")};
    QStringList seenLongest;
    for (int row = 0; row < list->RootNodeCount(); ++row) {
      for (int c : columns) {
        const QString text = list->GetText(row, c);
        // An empty cell could not be cut, so the check below would prove nothing for it.
        QVERIFY(!text.isEmpty());
        if (longest.contains(text)) seenLongest << text;
        // The centre of the cell is a point that surely lies in it; an empty answer from CutTextAt
        // means its text fits.
        const QPoint at = list->GetDisplayRect(row, c).center();
        QVERIFY2(hv::CutTextAt(list, at).isEmpty(), qPrintable(QStringLiteral("column %1 cuts %2").arg(c).arg(text)));
      }
    }
    // Several rows may show the same text, so duplicates go before the count: 2 means both long
    // texts were really on screen.
    seenLongest.removeDuplicates();
    if (view == 0) QCOMPARE(seenLongest.size(), 2);  // the fixture holds the texts the columns are made for

    // Null for the other two views, where this does nothing.
    delete card;
  }

  // The save dialog lists the export filter with its pattern shown once.
  void exportTypeLineShowsThePatternOnce() {
    OpenRecords();
    records->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return RecordQueries() == 1 && !records->tmrLoadData->isActive(); }));
    QVERIFY(records->btnExport->isEnabled());
    QStringList shown, filters;
    bool seen = false;
    hvtest::WhenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      if (!dlg) return;
      seen = true;
      filters = dlg->nameFilters();
      // fileTypeCombo is the object name Qt gives the type box in its own widget dialog.
      if (auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      dlg->reject();
    });
    records->btnExport->click();
    QVERIFY(seen);
    // The full-width brackets belong to the label. Qt takes the pattern from the ASCII brackets at
    // the end of the filter, and that part is what the visible line leaves out while nameFilters
    // still has it.
    QCOMPARE(shown, QStringList{QStringLiteral("导出EXCEL文件（*.xls）")});
    // The pattern still selects the files the dialog lists.
    QCOMPARE(filters, QStringList{QStringLiteral("导出EXCEL文件（*.xls） (*.xls)")});
  }
};

QTEST_MAIN(TestAccessRecords)
#include "tst_access_records.moc"
