// The payment-records view as a host gets it: the built module loaded with dlopen, the view
// created through ShowScjyPayTaxReceiptsView with "15-03-00-00", embedded with EmbedView and
// queried on demo data.
#include <dlfcn.h>

#include <QAbstractButton>
#include <QtTest>

#include "host/hvScjyPayTaxReceiptsView.h"
#include "hostsim/HostSim.h"
#include "platform/vlist/hv_VirtualList.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"

class TestRecordsModule : public QObject {
  Q_OBJECT
  void* lib = nullptr;
  HvShowViewFn showView = nullptr;
  std::unique_ptr<hostsim::HostSim> sim;

  struct Container {
    std::unique_ptr<QWidget> window{new QWidget};
    QWidget* widget;
    Container(int w, int h) : widget(new QWidget(window.get())) {
      window->resize(w, h);
      widget->setGeometry(0, 0, w, h);
      window->show();
    }
  };

 private slots:
  void initTestCase() {
    lib = dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    showView = reinterpret_cast<HvShowViewFn>(dlsym(lib, "ShowScjyPayTaxReceiptsView"));
    QVERIFY(showView);
  }
  void init() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetTraceOn(true);
    sim->SetToday(QDate(2026, 12, 20));
    hostsim::GenerateDemoData(*sim, 60);
    sim->SetDefaultPeriod(QStringLiteral("2026-01"), QStringLiteral("2026-12"));
  }
  void cleanup() {
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
  }
  void cleanupTestCase() {
    if (lib) dlclose(lib);
  }

  void menuCodeCreatesTheRecordsView() {
    const int32_t h1 = showView(0, "15-03-00-00", 0);
    const int32_t h2 = showView(0, "15-03-00-00", 0);
    QVERIFY(h1 != -1 && h2 != -1 && h1 != h2);
    QWidget* v1 = hvwin::WidgetOf(static_cast<hvwin::HWND32>(h1));
    QWidget* v2 = hvwin::WidgetOf(static_cast<hvwin::HWND32>(h2));
    QVERIFY(v1 && v2 && v1 != v2);
    QCOMPARE(QString::fromLatin1(v1->metaObject()->className()), QStringLiteral("TfrmJKJLCXView"));
    QVERIFY(!v1->isVisible());
    QCOMPARE(v1->width(), 947);
    QStringList traces;
    for (const auto& d : sim->DebugRecords())
      if (d.kind == hostsim::DebugRecord::TraceBegin || d.kind == hostsim::DebugRecord::TraceEnd) traces << d.text;
    QCOMPARE(traces.count(QStringLiteral("ShowLSCX")), 4);  // a begin and an end per view
    for (const auto& d : sim->DebugRecords())
      QVERIFY2(d.kind != hostsim::DebugRecord::LogW && d.kind != hostsim::DebugRecord::LogA, qPrintable(d.text));
    delete v2;

    Container box(947, 620);
    struct { int32_t w, h; } size{640, 480};
    hvwin::SendMessage(static_cast<hvwin::HWND32>(h1), hvwin::EmbedView, reinterpret_cast<intptr_t>(&size),
                       static_cast<intptr_t>(hvwin::HandleOf(box.widget)));
    QCOMPARE(v1->parentWidget(), box.widget);
    QCOMPARE(v1->size(), QSize(947, 620));
    auto* list = v1->findChild<hvvl::TVirtualList*>();
    QVERIFY(list);
    QCOMPARE(list->RootNodeCount(), 0);
    auto* query = v1->findChild<QAbstractButton*>(QStringLiteral("btnQuery"));
    QVERIFY(query);
    query->click();
    QTRY_COMPARE(sim->CountCalls(QStringLiteral("QueryPaymentRecords")), 1);
    QTRY_VERIFY(list->RootNodeCount() > 0);
    QVERIFY(v1->findChild<QAbstractButton*>(QStringLiteral("btnExport"))->isEnabled());
    QCoreApplication::processEvents();
    hvtest::SaveGrab(v1, QStringLiteral("records_demo_947"));
    delete v1;
  }

  void unknownCodeNearTheRecordsCode() {
    QCOMPARE(showView(0, "15-03-00-00 ", 0), -1);
    QCOMPARE(showView(0, "15-3-00-00", 0), -1);
  }
};

QTEST_MAIN(TestRecordsModule)
#include "tst_records_module.moc"
