// Every control a screen reader can reach has a name it can speak: the accessible tree of each
// view and dialog is walked, and a control a user can act on (a button, a field, a drop-down, a
// list, a tick cell) without a name, or named by its object name or a field's placeholder,
// fails the walk.
#include <QAccessible>
#include <QtTest>

#include "AccessFixture.h"
#include "controls/hv_ControlKit.h"
#include "controls/hv_KitAccessible.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "dialogs/f_FrmPayDialog.h"
#include "input/hv_InputAccessible.h"
#include "platform/vlist/hv_VirtualList.h"
#include "tests/common/QrItems.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmQRCodePreView.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmSMJSView.h"
#include "views/f_FrmYHDCXJSView.h"
#include "views/f_FrmYLJSView.h"

namespace {

// Decides whether a control must have a name. Known roles are listed; any other role counts only
// when it can take the focus, so plain texts and containers are passed over.
bool Interactive(QAccessibleInterface* a) {
  const QAccessible::State s = a->state();
  if (s.invisible) return false;
  switch (a->role()) {
    // Only tick cells are held to a name; an empty data cell merely shows that the record has no
    // value there.
    case QAccessible::Cell: return s.checkable;  // a data cell reads its content, empty or not
    case QAccessible::ColumnHeader:
    // Headers are left out before the focusable test, so a column without a caption, such as the
    // tick column, is no fault.
    case QAccessible::RowHeader: return false;
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link: return true;
    default: return s.focusable;
  }
}

// What the walk found wrong, one line per control: its role, its object (or its parent's) and
// the name it gave.
struct Walk {
  QStringList faults;
  // Guards against an empty result: a walk that reached nothing has no faults either, so callers
  // also check this count.
  int interactive = 0;

  // Checks one control and then goes down into its children, whether or not the control itself
  // needed a name, so fields inside plain panels are reached. The depth limit ends the walk if a
  // tree should lead back into itself.
  void Visit(QAccessibleInterface* a, int depth = 0) {
    if (!a || !a->isValid() || depth > 40) return;
    if (Interactive(a)) {
      ++interactive;
      // Trimmed so that a name made of blanks counts as no name.
      const QString name = a->text(QAccessible::Name).trimmed();
      QObject* o = a->object();
      QObject* at = o;
      // An interface may have no object of its own, as with items inside a list; the nearest
      // ancestor that has one then tells where the fault is.
      for (QAccessibleInterface* p = a; !at && p; p = p->parent()) at = p->object();
      const QString where = QStringLiteral("role %1 at %2").arg(int(a->role())).arg(at ? at->objectName() : QStringLiteral("?"));
      // Tested first: a control with neither a name nor an object name would otherwise match the
      // next test, empty against empty, and be reported wrongly.
      if (name.isEmpty()) faults << where + QStringLiteral(": no name");
      else if (o && name == o->objectName()) faults << where + QStringLiteral(": named by its object name");
      else if (name == QStringLiteral("请选择日期")) faults << where + QStringLiteral(": named by its placeholder");
    }
    for (int i = 0; i < a->childCount(); ++i) Visit(a->child(i), depth + 1);
  }
};

// Joins the faults so that a failing test prints them all at once; an empty string means none. A
// widget without an interface also gives an empty string, but with a count of 0.
QString Faults(QWidget* w, int* interactive = nullptr) {
  Walk walk;
  walk.Visit(QAccessible::queryAccessibleInterface(w));
  if (interactive) *interactive = walk.interactive;
  return walk.faults.join(QStringLiteral("\n"));
}

}  // namespace

class TestAccessNames : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;
  // Holds the view's container between the test and cleanup, which also runs after a failed check.
  std::unique_ptr<viewtest::Container> box;

 private slots:
  void initTestCase() {
    hv::EnsureFonts();
    // Installed before any widget exists, since Qt keeps the first interface it makes for each
    // one.
    hv::InstallKitAccessibility();
    hv::InstallInputAccessibility();
  }
  void init() {
    sim = accesstest::NewHost();
    // A fixed day keeps the test independent of the machine's clock; the deadline of 15 April 2024
    // below has passed by then.
    sim->SetToday(QDate(2024, 6, 20));
    // Gives the four tax-due views a row to show; the payment record below does the same for the
    // records view. Both periods lie within the host's default January to June 2024.
    sim->AddTaxItem(hostsim::TaxItemSpec{.key = QStringLiteral("T1"), .personKey = QStringLiteral("P1"), .reportType = 1,
                                         .periodFrom = QStringLiteral("2024-01-01"), .periodTo = QStringLiteral("2024-03-31"),
                                         .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 120}}});
    sim->AddPaymentRecord(hostsim::PaymentRecordSpec{.personKey = QStringLiteral("P1"), .periodFrom = QStringLiteral("2024-01-01"),
                                                     .periodTo = QStringLiteral("2024-03-31"), .zsje = 10, .zfje = 10, .state = 1,
                                                     .payDate = QStringLiteral("2024-04-10")});
  }
  void cleanup() {
    // The container has to go before EndHost, which releases the services and the host.
    box.reset();
    accesstest::EndHost(sim);
  }

  void viewsNameEveryControl_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("三方协议缴税") << 0;
    QTest::newRow("银行端查询缴税") << 1;
    QTest::newRow("银联缴税") << 2;
    QTest::newRow("扫码缴税") << 3;
    QTest::newRow("缴款记录查询") << 4;
  }
  void viewsNameEveryControl() {
    QFETCH(int, kind);
    QWidget* view = nullptr;
    switch (kind) {
      case 0: view = new TfrmSFXYJSView(); break;
      case 1: view = new TfrmYHDCXJSView(); break;
      case 2: view = new TfrmYLJSView(); break;
      case 3: view = new TfrmSMJSView(); break;
      default: view = new TfrmJKJLCXView(); break;
    }
    box = std::make_unique<viewtest::Container>(1300, 640);
    box->Embed(hvwin::HandleOf(view), 1280, 600);
    // Looked up by object name because the pointer is a plain QWidget here; the grid's list is
    // called vstMain in each of the five views.
    auto* list = view->findChild<hvvl::TVirtualList*>(QStringLiteral("vstMain"));
    QVERIFY(list);
    // The records view loads only on request, while the tax-due views query by themselves after
    // opening.
    if (kind == 4) view->findChild<QAbstractButton*>(QStringLiteral("btnQuery"))->click();
    // Without rows there would be no tick cells in the tree, and the walk would pass without
    // having checked them.
    QVERIFY(QTest::qWaitFor([&] { return list->RootNodeCount() > 0; }));
    int interactive = 0;
    const QString faults = Faults(view, &interactive);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QVERIFY(interactive > 8);  // the walk reached the fields, the buttons and the grid's rows
    delete view;
  }

  void dialogsNameEveryControl_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("payment orders") << 0;
    QTest::newRow("QR preview") << 1;
    QTest::newRow("pay prompt") << 2;
    QTest::newRow("advance confirmation") << 3;
    QTest::newRow("delay confirmation") << 4;
  }
  void dialogsNameEveryControl() {
    QFETCH(int, kind);
    // The five dialogs share this base, so one walk serves them all; whatever needs a derived type
    // is done before the pointer is moved here.
    std::unique_ptr<Tfrm_CustomedDlg> dlg;
    switch (kind) {
      case 0: dlg = std::make_unique<TfrmPayTaxOrderView>(); break;
      case 1: {
        auto qr = std::make_unique<TfrmQRCodePreView>();
        HvPtr<ISCJYTaxPayItems> items = hvtest::ItemsWithQrCodes();
        // Exactly one item is expected, because index 0 is read next and the description checked
        // further down belongs to it.
        QVERIFY(items && items->GetCount() == 1);
        qr->BulidQRCode(items->GetTaxPayItem(0).get(), QString());
        dlg = std::move(qr);
        break;
      }
      case 2: {
        auto prompt = std::make_unique<TfrmDialog>();
        prompt->SetTitle(QStringLiteral("提示"));
        prompt->lblMsg->SetCaption(QStringLiteral("请根据您银联支付的情况点击下面按钮"));
        dlg = std::move(prompt);
        break;
      }
      case 3: dlg = std::make_unique<Tfrm_AdvancePayConfirm>(); break;
      default: dlg = std::make_unique<Tfrm_DelayPayConfirm>(); break;
    }
    // Shown without a modal loop, so the test keeps control and can walk the open dialog.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    if (kind == 0) {
      auto* list = dlg->findChild<hvvl::TVirtualList*>(QStringLiteral("vstMain"));
      QVERIFY(list);
      // The dialog's own first load (its period is the machine's month, so no rows are asked for).
      QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPayOrders")) == 1; }));
    }
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(dlg.get());
    QVERIFY(self);
    QVERIFY(!self->text(QAccessible::Name).isEmpty());
    if (kind == 1) {
      // Without a title bar the dialog and its card say what they are.
      QVERIFY(!self->text(QAccessible::Description).isEmpty());
      // If no child has this name, Qt is asked about a null object and answers null, which the
      // next check reports.
      QAccessibleInterface* card = QAccessible::queryAccessibleInterface(dlg->findChild<QWidget*>(QStringLiteral("imgQRCode")));
      QVERIFY(card);
      QCOMPARE(card->text(QAccessible::Name), QStringLiteral("缴款二维码"));
      // A QR code tells a blind user nothing, so the description must carry the period and the
      // person the payment is for.
      QVERIFY(card->text(QAccessible::Description).contains(QStringLiteral("2024-01-01至2024-03-31")));
      QVERIFY(card->text(QAccessible::Description).contains(QStringLiteral("张三(110101199001011234)")));
    }
    int interactive = 0;
    const QString faults = Faults(dlg.get(), &interactive);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    // The dialogs have far fewer controls than the views, hence the lower bound.
    QVERIFY(interactive >= 2);
    // Closed here, while the host is still published; cleanup ends the host only after the dialog
    // is destroyed on return.
    dlg->close();
  }
};

QTEST_MAIN(TestAccessNames)
#include "tst_access_names.moc"
