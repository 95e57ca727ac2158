// The views by keyboard: Tab follows the screen (query fields, 查询/重置, the grid, the actions),
// Enter in a plain query field queries, and a grid tabbed into shows where its focus is.
#include <QAbstractButton>
#include <QtTest>

#include "AccessFixture.h"
#include "controls/hv_ControlKit.h"
#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "input/hv_MonthPicker.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmSMJSView.h"
#include "views/f_FrmYHDCXJSView.h"
#include "views/f_FrmYLJSView.h"

namespace {

// The widgets Tab reaches from start, in order (count steps); with a name, the view is saved as
// a picture at each step, for a person to look at the focus marks.
QList<QWidget*> TabWalk(QWidget* start, int count, QWidget* view = nullptr, const QString& name = QString()) {
  QList<QWidget*> seen;
  start->setFocus(Qt::OtherFocusReason);
  for (int i = 0; i < count; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!now) break;
    QTest::keyClick(now, Qt::Key_Tab);
    seen << QApplication::focusWidget();
    if (view && !name.isEmpty()) hvtest::SaveGrab(view, QStringLiteral("%1_tab%2").arg(name).arg(i + 1));
  }
  return seen;
}

QStringList Names(const QList<QWidget*>& ws) {
  QStringList r;
  for (QWidget* w : ws) {
    QString n = w ? w->objectName() : QStringLiteral("<none>");
    if (w && n.isEmpty() && w->parentWidget()) n = w->parentWidget()->objectName() + QStringLiteral(".field");
    r << n;
  }
  return r;
}

}  // namespace

class TestAccessKeys : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;
  std::unique_ptr<viewtest::Container> box;

  bool Activate() {
    box->window->activateWindow();
    return QTest::qWaitForWindowActive(box->window.get());
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    sim = accesstest::NewHost();
    sim->AddTaxItem(hostsim::TaxItemSpec{.personKey = QStringLiteral("P1"), .reportType = 1,
                                         .periodFrom = QStringLiteral("2024-01-01"), .periodTo = QStringLiteral("2024-03-31"),
                                         .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 120}}});
    sim->AddPaymentRecord(hostsim::PaymentRecordSpec{.personKey = QStringLiteral("P1"), .periodFrom = QStringLiteral("2024-01-01"),
                                                     .periodTo = QStringLiteral("2024-03-31"), .zsje = 10, .zfje = 10, .state = 1});
  }
  void cleanup() {
    box.reset();
    accesstest::EndHost(sim);
  }

  // Every tax-due view: the unfolded search panel's fields, 查询, 重置, the grid, then the bar's
  // actions from left to right and the search toggle; Enter in a name or number field queries.
  void taxDueViewsByKeyboard_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("三方协议") << 0 << QStringList{"btnTaxPay", "btnOrde", "btnGXSFXY"};
    QTest::newRow("银行端") << 1 << QStringList{"btnDYJSPZ", "btnOrde"};
    QTest::newRow("银联") << 2 << QStringList{"btnTaxPay", "btnOrde"};
    QTest::newRow("扫码") << 3 << QStringList{"btnSCEWM", "btnOrde"};
  }
  void taxDueViewsByKeyboard() {
    QFETCH(int, kind);
    QFETCH(QStringList, actions);
    TfrmTaxDueListView* view = nullptr;
    switch (kind) {
      case 0: view = new TfrmSFXYJSView(); break;
      case 1: view = new TfrmYHDCXJSView(); break;
      case 2: view = new TfrmYLJSView(); break;
      default: view = new TfrmSMJSView(); break;
    }
    box = std::make_unique<viewtest::Container>(1300, 640);
    box->Embed(hvwin::HandleOf(view), 1280, 600);
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 1 && !view->tmrLoadData->isActive(); }));
    QVERIFY(Activate());
    QVERIFY(view->pnlSearch->isVisible());  // unfolded on show

    QStringList expected{"edtEdtXM", "edtEdtZZHM", "dtSKSSQQ.field", "dtSKSSQZ.field", "btnQuery", "btnClear", "vstMain"};
    expected << actions << QStringLiteral("btnSearch");
    const QStringList walked =
        Names(TabWalk(view->cbbBBLB, int(expected.size()), view, kind == 0 ? QStringLiteral("keys_sfxy") : QString()));
    QCOMPARE(walked, expected);

    // Enter in the name field runs the query (through its timer), in a picker it does not.
    view->edtEdtXM->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->edtEdtXM, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 2 && !view->tmrLoadData->isActive(); }));
    QTest::keyClick(view->edtEdtZZHM, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 3 && !view->tmrLoadData->isActive(); }));
    view->dtSKSSQQ->EditControl()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->dtSKSSQQ->EditControl(), Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(!view->tmrLoadData->isActive());
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 3);
    delete view;
  }

  // Outside a dialog a focused button answers Enter as it answers Space: 查询 queries, the search
  // toggle folds and unfolds the panel, a disabled button does nothing.
  void enterPressesTheFocusedButton() {
    auto* view = new TfrmYLJSView();
    box = std::make_unique<viewtest::Container>(1300, 640);
    box->Embed(hvwin::HandleOf(view), 1280, 600);
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 1 && !view->tmrLoadData->isActive(); }));
    QVERIFY(Activate());
    struct Press {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    };
    const Press presses[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    int queries = 1;
    view->btnClear->setFocus(Qt::TabFocusReason);
    for (const Press& p : presses) {
      QTest::keyClick(view->btnClear, Qt::Key_Tab, Qt::ShiftModifier);  // from 重置 back to 查询
      QCOMPARE(QApplication::focusWidget(), view->btnQuery);
      QTest::keyClick(view->btnQuery, p.key, p.modifiers);
      ++queries;
      QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == queries && !view->tmrLoadData->isActive(); }));
      view->btnClear->setFocus(Qt::TabFocusReason);
    }
    view->btnSearch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->btnSearch, Qt::Key_Return);
    QVERIFY(!view->pnlSearch->isVisible());
    QTest::keyClick(view->btnSearch, Qt::Key_Return);
    QVERIFY(view->pnlSearch->isVisible());
    view->btnQuery->setFocus(Qt::TabFocusReason);
    view->btnQuery->setEnabled(false);
    QTest::keyClick(view->btnQuery, Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), queries);
    delete view;
  }

  void recordsViewByKeyboard() {
    auto* view = new TfrmJKJLCXView();
    box = std::make_unique<viewtest::Container>(1300, 640);
    box->Embed(hvwin::HandleOf(view), 947, 600);
    QCoreApplication::processEvents();
    QVERIFY(Activate());

    // Enter in the report type queries; Enter in a picker only reads the month.
    view->dtSKSSQZ->EditControl()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->dtSKSSQZ->EditControl(), Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryPaymentRecords")), 0);
    view->cbbBBLB->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->cbbBBLB, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPaymentRecords")) == 1 && !view->tmrLoadData->isActive(); }));
    QVERIFY(view->btnExport->isEnabled());

    // The period, the report type, then the first search box (its drop-down takes the keys).
    QList<QWidget*> walked = TabWalk(view->dtSKSSQQ->EditControl(), 3);
    QCOMPARE(Names(walked.mid(0, 2)), (QStringList{"dtSKSSQZ.field", "cbbBBLB"}));
    QWidget* inBox = walked.value(2);
    QVERIFY(inBox == view->edtXM || (view->edtXM->Pop() && view->edtXM->Pop()->isAncestorOf(inBox)));
    if (view->edtXM->Pop()) view->edtXM->Pop()->CloseUp();

    // 查询, 重置, the grid, then the menu bar's actions and the search toggle.
    QCOMPARE(Names(TabWalk(view->btnQuery, 5)), (QStringList{"btnClear", "vstMain", "btnExport", "btnWSZMKJ", "btnSearch"}));
    delete view;
  }

  // Tabbing into a grid focuses its first visible row and marks it; leaving removes the mark.
  void gridShowsItsKeyboardFocus() {
    auto* view = new TfrmJKJLCXView();
    box = std::make_unique<viewtest::Container>(1300, 640);
    box->Embed(hvwin::HandleOf(view), 947, 600);
    QCoreApplication::processEvents();
    QVERIFY(Activate());
    view->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPaymentRecords")) == 1 && !view->tmrLoadData->isActive(); }));
    hvvl::TVirtualList* list = view->Grid()->MainList();
    QWidget* mark = list->findChild<QWidget*>(QStringLiteral("hvFocusMark"));
    QVERIFY(mark);
    QVERIFY(!mark->isVisible());
    const QImage before = list->grab().toImage();
    QCOMPARE(list->FocusedNode(), -1);
    view->btnClear->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->btnClear, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->FocusedNode(), 0);
    QVERIFY(mark->isVisible());
    const QImage focused = list->grab().toImage();
    hvtest::SaveGrab(view, "records_grid_focused");
    // The row's outline is drawn in the focus colour, at the row's left edge.
    const QRect row = list->GetDisplayRect(0, -1);
    QCOMPARE(focused.pixelColor(row.left() + 40, row.top()), hv::color::Primary);
    QVERIFY(before.pixelColor(row.left() + 40, row.top()) != hv::color::Primary);
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(!mark->isVisible());
    delete view;
  }
};

QTEST_MAIN(TestAccessKeys)
#include "tst_access_keys.moc"
