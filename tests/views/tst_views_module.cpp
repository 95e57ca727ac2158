// The four tax-due views as a host gets them: the built module loaded with dlopen, a view
// created through ShowScjyPayTaxReceiptsView and embedded with EmbedView, on substitute-host data.
#include <dlfcn.h>

#include <QAbstractButton>
#include <QtTest>

#include "host/hvScjyPayTaxReceiptsView.h"
#include "platform/vlist/hv_VirtualList.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/ViewsFixture.h"

using namespace viewtest;

// Drives the built module through its exported C functions, the way a host does, and checks the
// resulting widgets against fixed geometry and simulated host data. The module is loaded once for
// the whole run, while each data row gets a fresh simulated host, a new view and a new container.
// A row creates the view by its code, turns the returned handle into a widget, embeds it and then
// polls until the expected host call and list rows appear. Teardown runs the other way: view,
// container, host services, host, and the module last.
class TestViewsModule : public QObject {
  Q_OBJECT
  void* lib = nullptr;
  HvShowViewFn showView = nullptr;
  HvSetAppHandleFn setAppHandle = nullptr;
  std::unique_ptr<hostsim::HostSim> sim;
  std::unique_ptr<Container> box;
  // Raw because embedding gives the view a Qt parent, box->widget; cleanup() still deletes it
  // explicitly, ahead of that parent.
  QWidget* view = nullptr;

  // A few persons with records of both report types, some with late fees.
  void AddSampleData(int year) {
    const QStringList names{"张三", "李四", "王五", "赵六", "孙丽华", "周建国", "吴晓梅", "郑海涛"};
    for (int i = 0; i < names.size(); ++i) {
      const QString key = sim->AddPerson(hostsim::PersonSpec{.name = names[i],
                                                             .certNo = QStringLiteral("1101011980%1%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(1000 + i * 37)});
      for (int q = 0; q < 2; ++q) {
        // Mixes the two report types: person 0 gets annual then type 1, person 1 gets type 1
        // twice, person 2 gets type 1 then annual.
        const bool annual = (i + q) % 3 == 0;
        const QString from = QStringLiteral("%1-%2-01").arg(year).arg(q * 3 + 1, 2, 10, QLatin1Char('0'));
        // A type 1 period covers three months: q = 1 starts at 04-01, and adding three months less
        // one day gives 06-30. An annual one runs to 12-31 from whichever start q gave.
        const QString to = annual ? QStringLiteral("%1-12-31").arg(year)
                                  : QDate::fromString(from, "yyyy-MM-dd").addMonths(3).addDays(-1).toString("yyyy-MM-dd");
        // For i = 1, q = 1 this yields a deadline of 07-15, tax 1200.5 + 310 + 45.25 = 1555.75 and
        // a late fee of 24.68. Persons with an even index carry no late fee.
        sim->AddTaxItem(hostsim::TaxItemSpec{
            .personKey = key, .reportType = annual ? 2 : 1, .periodFrom = from, .periodTo = to,
            .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("%1-%2-15").arg(year).arg(q * 3 + 4, 2, 10, QLatin1Char('0')),
                                             .tax = 1200.5 + i * 310 + q * 45.25,
                                             .lateFee = (i % 2) ? 12.34 * (q + 1) : 0}}});
      }
    }
  }

  // Searches all descendants and returns null when the name is absent, which the scan code row
  // relies on to prove there is no pnlTips. The view must already be set.
  QWidget* Child(const char* name) const { return view->findChild<QWidget*>(QString::fromLatin1(name)); }
  QAbstractButton* Button(const char* name) const { return view->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
  hvvl::TVirtualList* List() const { return view->findChild<hvvl::TVirtualList*>(); }

  // Serves views that query tax items on their own when opened; the records view would never
  // satisfy the wait for QueryTaxPayItems and is opened separately.
  void OpenView(const QByteArray& code) {
    const int32_t handle = showView(0, code.constData(), 0);
    QVERIFY(handle != -1);
    view = hvwin::WidgetOf(static_cast<hvwin::HWND32>(handle));
    QVERIFY(view);
    // The view has to come back hidden, so that it doesn't flash up as a top-level window before
    // it has a container.
    QVERIFY(!view->isVisible());
    box = std::make_unique<Container>(1200, 640);
    box->Embed(static_cast<hvwin::HWND32>(handle));
    QCOMPARE(view->parentWidget(), box->widget);
    QCOMPARE(view->size(), QSize(1200, 640));  // the container's size wins over the size pair
    // Polls with events running, since the query need not have happened by the time Embed returns.
    // The count starts at zero because the host is new for each row.
    QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 1);
    // List() is looked up again on every poll, so the list may be created late as well as filled
    // late.
    QTRY_VERIFY(List() && List()->RootNodeCount() > 0);
  }

 private slots:
  void initTestCase() {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the module's symbols out of global lookup, so entry points come through dlsym.
    lib = dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    showView = reinterpret_cast<HvShowViewFn>(dlsym(lib, "ShowScjyPayTaxReceiptsView"));
    setAppHandle = reinterpret_cast<HvSetAppHandleFn>(dlsym(lib, "SetAppHandle_50F165E61988"));
    QVERIFY(showView && setAppHandle);
  }
  // Runs before every data row, and publishes the host before any view is created.
  void init() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetTraceOn(true);
    // Demo data is made by each row of its own test, as of the row's date.
    if (QTest::currentTestFunction() == QByteArrayLiteral("demoDataRenders")) return;
    constexpr int kYear = 2026;
    sim->SetToday(QDate(kYear, 12, 20));
    sim->SetDefaultPeriod(QStringLiteral("%1-01").arg(kYear), QStringLiteral("%1-12").arg(kYear));
    AddSampleData(kYear);
  }
  void cleanup() {
    // Deleting the child first also detaches it from box->widget, so the container's destruction
    // can't delete it twice. After an early failure the pointer is null and this does nothing.
    delete view;  // the view's code lives in the module
    view = nullptr;
    box.reset();
    // Lets pending events run while the host is still published.
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
  }
  void cleanupTestCase() {
    if (lib) dlclose(lib);
  }

  void screenOfEachView_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("actions");  // name:x:width, in bar order
    // Kept as its own column because the gap after the preceding button varies: 10 + 88 + 10 =
    // 108, but 10 + 65 + 9 = 84 and 10 + 100 + 8 = 118.
    QTest::addColumn<int>("ordeX");
    // Zero differs from -1: the panel must exist, but with no height.
    QTest::addColumn<int>("tipsHeight");  // -1: none
    QTest::addColumn<int>("reportWidth");
    QTest::addColumn<int>("columns");
    QTest::newRow("agreement") << QByteArray("15-01-00-00") << "TfrmSFXYJSView"
                               << QStringList{"btnTaxPay:10:88", "btnGXSFXY:228:110"} << 108 << 0 << 153 << 13;
    QTest::newRow("bank side") << QByteArray("15-02-00-00") << "TfrmYHDCXJSView" << QStringList{"btnDYJSPZ:10:65"}
                               << 84 << 93 << 136 << 12;
    QTest::newRow("card network") << QByteArray("15-04-00-00") << "TfrmYLJSView" << QStringList{"btnTaxPay:10:88"}
                                  << 108 << 108 << 136 << 12;
    QTest::newRow("scan code") << QByteArray("15-05-00-00") << "TfrmSMJSView" << QStringList{"btnSCEWM:10:100"}
                               << 118 << -1 << 136 << 12;
  }
  void screenOfEachView() {
    QFETCH(QByteArray, code);
    QFETCH(QString, cls);
    QFETCH(QStringList, actions);
    QFETCH(int, ordeX);
    QFETCH(int, tipsHeight);
    QFETCH(int, reportWidth);
    QFETCH(int, columns);
    OpenView(code);
    QCOMPARE(QString::fromLatin1(view->metaObject()->className()), cls);

    // First show: search panel open.
    QWidget* top = Child("pnlTop");
    QWidget* search = Child("pnlSearch");
    QAbstractButton* toggle = Button("btnSearch");
    QVERIFY(top && search && toggle);
    auto openState = [&] {
      QCOMPARE(top->height(), 162);
      QVERIFY(search->isVisible());
      QCOMPARE(search->y(), 57);
      QVERIFY(toggle->isChecked());
      QCOMPARE(toggle->text(), QStringLiteral("收折查询条件"));
    };
    openState();
    // The checks after each click don't poll, so folding must finish its layout within the click
    // itself.
    toggle->click();
    QCOMPARE(top->height(), 42);
    QVERIFY(!search->isVisible());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("展开查询条件"));
    QCOMPARE(Child("pnlVST")->y(), 42);
    toggle->click();
    openState();
    QCOMPARE(Child("pnlVST")->y(), 162);

    // Margins, bar and member table.
    QCOMPARE(Child("pnlMain")->geometry(), QRect(10, 0, 1180, 640));
    QCOMPARE(Child("pnlBtn")->height(), 42);
    QCOMPARE(toggle->size(), QSize(110, 34));
    // QRect::right() is x + width - 1, so the 110 wide button starts at 1070 and ends on the last
    // column of a 1180 wide area.
    QCOMPARE(toggle->geometry().right(), 1179);
    for (const QString& a : actions) {
      const QStringList p = a.split(QLatin1Char(':'));
      QAbstractButton* b = Button(p[0].toLatin1().constData());
      QVERIFY2(b, qPrintable(p[0]));
      QCOMPARE(b->geometry(), QRect(p[1].toInt(), 5, p[2].toInt(), 32));
    }
    QCOMPARE(Button("btnOrde")->geometry(), QRect(ordeX, 5, 110, 32));
    QCOMPARE(Button("btnOrde")->text(), QStringLiteral("支付订单管理"));
    QWidget* tips = Child("pnlTips");
    if (tipsHeight < 0) {
      QVERIFY(!tips);
    } else {
      QVERIFY(tips);
      QCOMPARE(tips->height(), tipsHeight);
      // Bottom is y + height - 1: a height of 93 puts the panel at y = 547, and a height of 0 at y
      // = 640.
      QCOMPARE(tips->geometry().bottom(), 639);
    }
    QCOMPARE(Child("cbbBBLB")->geometry(), QRect(90, 5, reportWidth, 32));
    QCOMPARE(Child("dtSKSSQQ")->geometry(), QRect(90, 47, 153, 32));
    QCOMPARE(Child("dtSKSSQZ")->geometry(), QRect(310, 47, 153, 32));
    QCOMPARE(Child("edtEdtXM")->geometry(), QRect(309, 5, 153, 32));
    QCOMPARE(Child("edtEdtZZHM")->geometry(), QRect(556, 5, 153, 32));
    QCOMPARE(Button("btnQuery")->geometry(), QRect(737, 47, 60, 32));
    QCOMPARE(Button("btnClear")->geometry(), QRect(809, 47, 60, 32));
    QCOMPARE(List()->ColumnCount(), columns);

    hvtest::SaveGrab(view, QStringLiteral("view_") + cls);
    // Folded, for the second look.
    toggle->click();
    hvtest::SaveGrab(view, QStringLiteral("view_") + cls + QStringLiteral("_folded"));
  }

  // The host's demo data in every view on any day of the year: made as of the host's today, shown
  // as the view opens (the records view after 查询) with the host's own default period, which
  // lies in one year; no operation records a failure.
  void demoDataRenders_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QDate>("today");
    // Year start, leap day and quarter edges, where month arithmetic is most likely to slip.
    const QDate days[] = {{2027, 1, 1}, {2028, 2, 29}, {2027, 3, 31}, {2027, 4, 1}, {2027, 6, 30}, {2027, 12, 31}};
    const std::pair<const char*, QByteArray> views[] = {{"agreement", "15-01-00-00"}, {"bank side", "15-02-00-00"},
                                                        {"card network", "15-04-00-00"}, {"scan code", "15-05-00-00"},
                                                        {"records", "15-03-00-00"}};
    for (const QDate& day : days)
      for (const auto& [name, code] : views)
        QTest::newRow(qPrintable(day.toString(Qt::ISODate) + QLatin1Char(' ') + QLatin1String(name))) << code << day;
  }
  void demoDataRenders() {
    QFETCH(QByteArray, code);
    QFETCH(QDate, today);
    // Must precede the generation below, which works from the host's current date.
    sim->SetToday(today);
    QString error;
    QVERIFY2(hostsim::GenerateDemoData(*sim, 300, 20240501, &error), qPrintable(error));
    const hostsim::MonthRange period = hostsim::DefaultPeriodOn(today);
    QCOMPARE(period.start.left(4), period.end.left(4));
    // Zero-padded yyyy-MM strings sort by date, so the period must end before the current month.
    // On 2027-01-01 it therefore lies wholly in an earlier year.
    QVERIFY(period.end < today.toString(QStringLiteral("yyyy-MM")));
    // The view asks from the first day of the first month to the last day of the last.
    const QDate lastMonth = QDate::fromString(period.end + QStringLiteral("-01"), Qt::ISODate);
    // An end month of 2026-12 becomes 2026-12-01, then plus a month less a day, 2026-12-31; leap
    // Februaries come out right too.
    const QString asked = QStringLiteral("SKSSQQ=%1-01;SKSSQZ=%2")
                              .arg(period.start, lastMonth.addMonths(1).addDays(-1).toString(Qt::ISODate));
    if (code == "15-03-00-00") {
      const int32_t handle = showView(0, code.constData(), 0);
      QVERIFY(handle != -1);
      view = hvwin::WidgetOf(static_cast<hvwin::HWND32>(handle));
      QVERIFY(view);
      box = std::make_unique<Container>(947, 620);
      box->Embed(static_cast<hvwin::HWND32>(handle));
      auto* query = Button("btnQuery");
      QVERIFY(query);
      QTRY_VERIFY(List());
      query->click();
      // Exactly one call after the click also means that opening the view sent no such query
      // itself.
      QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryPaymentRecords")), 1);
      QTRY_VERIFY(List()->RootNodeCount() > 5);
    } else {
      OpenView(code);
      QVERIFY(List()->RootNodeCount() > 5);
      QString condition;
      // No break, so the last matching call wins; a call without arguments gives an empty
      // condition, which fails the check below.
      for (const hostsim::CallRecord& c : sim->Calls())
        if (c.op == QLatin1String("QueryTaxPayItems")) condition = c.args.value(0);
      QVERIFY2(condition.contains(asked), qPrintable(condition + QStringLiteral(" lacks ") + asked));
    }
    QVERIFY(!List()->GetText(0, 1).isEmpty());
    const QString shot = hvtest::SaveGrab(view, QStringLiteral("demo_%1_%2").arg(QString::fromLatin1(view->metaObject()->className()),
                                                                                today.toString(Qt::ISODate)));
    QVERIFY(QFileInfo::exists(shot));
    QStringList errors;
    // Collects every LogW and LogA text before failing, so one run reports them all.
    for (const auto& d : sim->DebugRecords())
      if (d.kind == hostsim::DebugRecord::LogW || d.kind == hostsim::DebugRecord::LogA) errors << d.text;
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
  }
};

QTEST_MAIN(TestViewsModule)
#include "tst_views_module.moc"
