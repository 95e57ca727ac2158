// Payment-order management: the range check, the query, the void flow, the cell texts and the
// entry's result, against the substitute host.
#include <QAbstractButton>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"
#include "host/hv_Impl.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/TaxPayManagerProxy.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmPayTaxOrderView.h"

using namespace viewtest;
using hostsim::PayOrderSpec;
using hostsim::PersonSpec;

namespace {
// The host's orders with an empty entry behind them, as a faulty host might hand them over.
class TOrdersWithGap : public HvImplements<ISCJYPayOrderItems> {
 public:
  explicit TOrdersWithGap(HvPtr<ISCJYPayOrderItems> inner) : in_(std::move(inner)) {}
  int32_t GetCount() override { return in_->GetCount() + 1; }
  HvPtr<IInterface> GetItem(int32_t i) override { return i < in_->GetCount() ? in_->GetItem(i) : HvPtr<IInterface>(); }
  HvPtr<ISCJYPayOrderItem> GetPayOrderItem(int32_t i) override {
    return i < in_->GetCount() ? in_->GetPayOrderItem(i) : HvPtr<ISCJYPayOrderItem>();
  }
  void Add(IInterface* item) override { in_->Add(item); }
  void Delete(int32_t i) override { in_->Delete(i); }
  void Clear() override { in_->Clear(); }

 private:
  HvPtr<ISCJYPayOrderItems> in_;
};

class TGapManager : public TTaxPayManagerProxy {
 public:
  using TTaxPayManagerProxy::TTaxPayManagerProxy;
  int32_t QueryPayOrders(HvPtr<ISCJYPayOrderItems>& orders, ISCJYTaxPayCondition* c, ICallContext* x) override {
    HvPtr<ISCJYPayOrderItems> real;
    const int32_t r = in_->QueryPayOrders(real, c, x);
    orders = real ? HvPtr<ISCJYPayOrderItems>(new TOrdersWithGap(real)) : HvPtr<ISCJYPayOrderItems>();
    return r;
  }
};
}  // namespace

class TestPayOrders : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;
  TfrmPayTaxOrderView* dlg = nullptr;

  QString Today() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }
  // Shows the dialog without a modal loop and waits for its first query; false when it did not run.
  [[nodiscard]] bool Open() {
    dlg = new TfrmPayTaxOrderView();
    dlg->show();
    if (!QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPayOrders")) == 1; }, 15000)) return false;
    QCoreApplication::processEvents();
    return true;
  }
  hvvl::TVirtualList* List() const { return dlg->Grid()->MainList(); }
  int Rows() const { return List()->RootNodeCount(); }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetTraceOn(true);
    sim->AddPerson(PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"), .certNo = QStringLiteral("110101199001011234")});
  }
  void cleanup() {
    delete dlg;
    dlg = nullptr;
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
  }

  void spanRule_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("ok");
    QTest::newRow("January to April") << QDate(2023, 1, 1) << QDate(2023, 4, 1) << true;
    QTest::newRow("July to October") << QDate(2023, 7, 1) << QDate(2023, 10, 1) << false;
    QTest::newRow("December to March, 121 days") << QDate(2022, 12, 1) << QDate(2023, 3, 1) << true;
    QTest::newRow("December to March, 122 days") << QDate(2023, 12, 1) << QDate(2024, 3, 1) << false;
    QTest::newRow("three months") << QDate(2023, 8, 1) << QDate(2023, 10, 1) << true;
    QTest::newRow("one month") << QDate(2023, 2, 1) << QDate(2023, 2, 1) << true;
    QTest::newRow("five months") << QDate(2023, 1, 1) << QDate(2023, 5, 1) << false;
  }
  void spanRule() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, ok);
    QCOMPARE(hv::KjrqSpanWithinThreeMonths(from, to), ok);
  }

  void rangeCheckMarksPickers_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("marked");  // picker name, empty when valid
    QTest::addColumn<QString>("message");
    QTest::newRow("valid four months") << QDate(2023, 1, 1) << QDate(2023, 4, 1) << QString() << QString();
    QTest::newRow("equal months") << QDate(2023, 6, 1) << QDate(2023, 6, 1) << QString() << QString();
    QTest::newRow("start empty") << QDate() << QDate(2023, 4, 1) << "dtKJRQQ" << "请选择开票日期起";
    QTest::newRow("end empty") << QDate(2023, 4, 1) << QDate() << "dtKJRQZ" << "请选择开票日期止";
    QTest::newRow("start after end") << QDate(2023, 5, 1) << QDate(2023, 4, 1) << "dtKJRQQ" << "开票日期起不能大于开票日期止";
    QTest::newRow("too long") << QDate(2023, 7, 1) << QDate(2023, 10, 1) << "dtKJRQZ" << "开票日期起止不可超过3个月";
  }
  void rangeCheckMarksPickers() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, marked);
    QFETCH(QString, message);
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    QVERIFY(Open());
    QCOMPARE(Rows(), 1);
    from.isValid() ? dlg->dtKJRQQ->SetDate(from) : dlg->dtKJRQQ->Clear();
    to.isValid() ? dlg->dtKJRQZ->SetDate(to) : dlg->dtKJRQZ->Clear();
    sim->ClearCalls();
    dlg->btnQuery->click();
    QCOMPARE(Rows(), 0);
    if (marked.isEmpty()) {
      QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), 1);
      QCOMPARE(dlg->dtKJRQQ->HintType(), htNull);
      QCOMPARE(dlg->dtKJRQZ->HintType(), htNull);
      const QStringList sent = LastArgs(*sim, QStringLiteral("QueryPayOrders")).value(0).split(QLatin1Char(';'));
      QVERIFY(sent.contains(QStringLiteral("KPRQQ=") + QDate(from.year(), from.month(), 1).toString("yyyy-MM-dd")));
      QVERIFY(sent.contains(QStringLiteral("KPRQZ=") + QDate(to.year(), to.month(), to.daysInMonth()).toString("yyyy-MM-dd")));
      return;
    }
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), 0);
    auto* picker = dlg->findChild<TMonthPicker*>(marked);
    QVERIFY(picker);
    QCOMPARE(picker->HintType(), htErr);
    QCOMPARE(picker->HintText(), message);
  }

  // The dialog reads the machine's today itself: of the days before and after the action (a
  // midnight may lie between), the one whose month it shows.
  static QDate DayShown(const TMonthPicker* picker, const QDate& before) {
    return picker->Text() == QStringLiteral("%1.%2").arg(before.year()).arg(before.month()) ? before : QDate::currentDate();
  }

  void opensOnTheLastThreeMonths() {
    const QDate before = QDate::currentDate();
    QVERIFY(Open());
    const QDate today = DayShown(dlg->dtKJRQZ, before);
    const QDate start = QDate(today.year(), today.month(), 1).addMonths(-2);
    QCOMPARE(dlg->dtKJRQZ->Text(), QStringLiteral("%1.%2").arg(today.year()).arg(today.month()));
    QCOMPARE(dlg->dtKJRQQ->Text(), QStringLiteral("%1.%2").arg(start.year()).arg(start.month()));
    QVERIFY(dlg->edtEdtXM->text().isEmpty());
    const QStringList sent = LastArgs(*sim, QStringLiteral("QueryPayOrders")).value(0).split(QLatin1Char(';'));
    QVERIFY(sent.contains(QStringLiteral("KPRQQ=") + start.toString("yyyy-MM-dd")));
    QVERIFY(sent.contains(QStringLiteral("KPRQZ=") + QDate(today.year(), today.month(), today.daysInMonth()).toString("yyyy-MM-dd")));
    QVERIFY(sent.contains(QStringLiteral("XM=")));
  }

  void cellTexts() {
    const QString t1 = sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .deadline = QStringLiteral("2024-04-15"),
                                                     .total = 0, .invoiceDate = Today()});
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 12.5, .invoiceDate = Today()});
    QVERIFY(Open());
    QCOMPARE(Rows(), 2);
    QCOMPARE(List()->GetText(0, 0), QString());
    QCOMPARE(List()->GetText(0, 1), QStringLiteral("1"));
    QCOMPARE(List()->GetText(1, 1), QStringLiteral("2"));
    QCOMPARE(List()->GetText(0, 3), t1);
    QCOMPARE(List()->GetText(0, 4), QStringLiteral("张三"));
    QCOMPARE(List()->GetText(0, 5), QStringLiteral("2024-04-15"));
    QCOMPARE(List()->GetText(0, 6), QStringLiteral("0.00"));
    QCOMPARE(List()->GetText(1, 6), QStringLiteral("12.50"));
    QCOMPARE(List()->GetText(0, 7), Today());
    QVERIFY(!List()->GetText(0, 2).isEmpty());
  }

  // An empty entry of the host's list keeps its place as a row without an order; the log says why.
  void emptyEntryIsAnEmptyRow() {
    HvPtr<TGapManager> gap = PutInFront<TGapManager>(*sim);
    QVERIFY(gap);
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    sim->ClearDebugRecords();
    QVERIFY(Open());
    QCOMPARE(Rows(), 2);
    QCOMPARE(List()->GetText(0, 4), QStringLiteral("张三"));
    for (int c = 0; c < 8; ++c) QCOMPARE(List()->GetText(1, c), QString());
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[InterfaceToPointer]对象为空")});
    QVERIFY(!hvtest::SaveGrab(dlg, QStringLiteral("payorders_empty_entry")).isEmpty());
    // Ticking every row selects the one order only.
    List()->SetSelected(0, true);
    List()->SetSelected(1, true);
    QCOMPARE(dlg->Grid()->GetSelectedItems().size(), size_t(1));
  }

  void amountsInTwoDecimals_data() {
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("shortest");
    QTest::newRow("zero") << qint64(0) << "0.00" << "0";
    QTest::newRow("12.5") << qint64(125000) << "12.50" << "12.5";
    QTest::newRow("1234.50") << qint64(12345000) << "1234.50" << "1234.5";
    QTest::newRow("100") << qint64(1000000) << "100.00" << "100";
    QTest::newRow("rounds half up") << qint64(10050) << "1.01" << "1.005";
    QTest::newRow("negative") << qint64(-2500) << "-0.25" << "-0.25";
    QTest::newRow("no grouping") << qint64(12345678900000) << "1234567890.00" << "1234567890";
  }
  void amountsInTwoDecimals() {
    QFETCH(qint64, raw);
    QFETCH(QString, fixed);
    QFETCH(QString, shortest);
    QCOMPARE(hv::CurrencyToFixed2(HvCurrency::FromRaw(raw)), fixed);
    QCOMPARE(hv::CurrencyToShortText(HvCurrency::FromRaw(raw)), shortest);
  }

  void queryFailureShowsHostText() {
    sim->InjectResult(QStringLiteral("QueryPayOrders"), -1, QStringLiteral("订单查询失败"));
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    QVERIFY(Open());
    QCOMPARE(Rows(), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("订单查询失败")});
  }

  void resetKeepsRowsUntilNextQuery() {
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    QVERIFY(Open());
    dlg->edtEdtXM->setText(QStringLiteral("张"));
    dlg->dtKJRQQ->SetDate(QDate(2020, 1, 1));
    dlg->dtKJRQQ->SetHintType(htErr);
    sim->ClearCalls();
    const QDate before = QDate::currentDate();
    dlg->btnClear->click();
    QTest::qWait(150);
    QVERIFY(dlg->edtEdtXM->text().isEmpty());
    const QDate today = DayShown(dlg->dtKJRQZ, before);
    const QDate start = QDate(today.year(), today.month(), 1).addMonths(-2);
    QCOMPARE(dlg->dtKJRQQ->Text(), QStringLiteral("%1.%2").arg(start.year()).arg(start.month()));
    QCOMPARE(dlg->dtKJRQQ->HintType(), htNull);
    QCOMPARE(Rows(), 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), 0);
  }

  void voidFlow_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("emptyHostText");
    QTest::addColumn<bool>("voided");
    QTest::newRow("nothing ticked") << false << true << false << false;
    QTest::newRow("confirmation declined") << true << false << false << false;
    QTest::newRow("confirmed with a host text") << true << true << false << true;
    QTest::newRow("confirmed without host text") << true << true << true << true;
  }
  void voidFlow() {
    QFETCH(bool, tick);
    QFETCH(bool, confirm);
    QFETCH(bool, emptyHostText);
    QFETCH(bool, voided);
    const QString ticket = sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 4, .invoiceDate = Today()});
    QVERIFY(Open());
    QCOMPARE(Rows(), 2);
    if (tick) List()->SetSelected(0, true);
    sim->QueueConfirmAnswer(confirm);
    if (emptyHostText) sim->InjectResult(QStringLiteral("VoidPayOrders"), 0, QString());
    sim->ClearCalls();
    sim->ClearUiRecords();
    dlg->btnZF->click();
    if (!tick) {
      QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("请选择需要作废的记录。")});
      QCOMPARE(sim->CountCalls(QStringLiteral("AskConfirm")), 0);
    } else {
      QCOMPARE(UiTexts(*sim, QStringLiteral("AskConfirm")), QStringList{QStringLiteral("确认需要作废选中的电子税票吗？")});
    }
    QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), voided ? 1 : 0);
    if (voided) QCOMPARE(LastArgs(*sim, QStringLiteral("VoidPayOrders")), QStringList{QStringLiteral("1:") + ticket});
    QCOMPARE(dlg->Voided(), voided);
    const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
    QCOMPARE(boxes.size(), voided && !emptyHostText ? 1 : 0);
    QTest::qWait(200);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), voided ? 1 : 0);  // reload 100 ms later
    if (voided && !emptyHostText) QCOMPARE(Rows(), 1);  // the voided ticket is gone
  }

  // The entry returns the flag and a confirmed void stays reported after a later decline.
  void entryReturnsVoidedFlag() {
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 3, .invoiceDate = Today()});
    sim->AddPayOrder(PayOrderSpec{.personKey = QStringLiteral("P1"), .total = 4, .invoiceDate = Today()});
    sim->QueueConfirmAnswer(true);
    sim->QueueConfirmAnswer(false);
    QString shot;
    bool loaded = false, reloaded = false;
    hvtest::WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<TfrmPayTaxOrderView*>(w);
      if (!d) { w->close(); return; }
      loaded = QTest::qWaitFor([&] { return d->Grid()->MainList()->RootNodeCount() == 2; }, 15000);
      if (!loaded) { d->btn_Close->click(); return; }
      shot = hvtest::SaveGrab(d, QStringLiteral("payorders_dialog"));
      d->Grid()->MainList()->SetSelected(0, true);
      d->btnZF->click();
      reloaded = QTest::qWaitFor([&] { return d->Grid()->MainList()->RootNodeCount() == 1; }, 15000);
      if (!reloaded) { d->btn_Close->click(); return; }
      d->Grid()->MainList()->SetSelected(0, true);
      d->btnZF->click();  // declined
      d->btn_Close->click();
    });
    QVERIFY(ShowPayTaxOrderView());
    QVERIFY2(loaded, "the dialog's first query did not show the two orders");
    QVERIFY2(reloaded, "the reload after the void did not run");
    QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), 1);
    QVERIFY(!shot.isEmpty());
  }

  void entryWithoutVoidIsFalse() {
    hvtest::WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<TfrmPayTaxOrderView*>(w);
      QVERIFY(d);
      QCOMPARE(d->width(), 952);
      QCOMPARE(d->height(), 505);
      QCOMPARE(d->Title(), QStringLiteral("支付订单管理"));
      d->btn_Close->click();
    });
    QVERIFY(!ShowPayTaxOrderView());
    QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), 0);
  }
};

QTEST_MAIN(TestPayOrders)
#include "tst_payorders.moc"
