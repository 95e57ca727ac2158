// The module as a host sees it: loaded with dlopen, driven through its six exports, unloaded
// with dlclose, with the substitute host's service factory published.
#include <dlfcn.h>

#include <QApplication>
#include <QFontInfo>
#include <QtTest>
#include <memory>
#include <vector>

#include "host/hvScjyPayTaxReceiptsView.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace {

using hostsim::DebugRecord;

struct Module {
  void* lib = nullptr;
  HvGetServiceClassFn getServiceClass = nullptr;
  HvServicesFinalFn servicesFinal = nullptr;
  HvServicesInitFn servicesInit = nullptr;
  HvSetServiceFactoryFn setServiceFactory = nullptr;
  HvSetAppHandleFn setAppHandle = nullptr;
  HvShowViewFn showView = nullptr;

  QString Load() {
    lib = dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return QString::fromLocal8Bit(dlerror());
    getServiceClass = reinterpret_cast<HvGetServiceClassFn>(dlsym(lib, "GetServiceClass_50F165E61988"));
    servicesFinal = reinterpret_cast<HvServicesFinalFn>(dlsym(lib, "ServicesFinal_50F165E61988"));
    servicesInit = reinterpret_cast<HvServicesInitFn>(dlsym(lib, "ServicesInit_50F165E61988"));
    setServiceFactory = reinterpret_cast<HvSetServiceFactoryFn>(dlsym(lib, "SetServiceFactory_50F165E61988"));
    setAppHandle = reinterpret_cast<HvSetAppHandleFn>(dlsym(lib, "SetAppHandle_50F165E61988"));
    showView = reinterpret_cast<HvShowViewFn>(dlsym(lib, "ShowScjyPayTaxReceiptsView"));
    if (!getServiceClass || !servicesFinal || !servicesInit || !setServiceFactory || !setAppHandle || !showView)
      return QStringLiteral("an export is missing");
    return {};
  }

  // True when the library really left the process.
  bool Unload() {
    if (!lib) return true;
    dlclose(lib);
    lib = nullptr;
    return dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr;
  }
};

std::vector<DebugRecord> RecordsOf(const hostsim::HostSim& host, DebugRecord::Kind kind) {
  std::vector<DebugRecord> r;
  for (const auto& d : host.DebugRecords())
    if (d.kind == kind) r.push_back(d);
  return r;
}

QString Text(const char16_t* s) {
  if (!s) return QStringLiteral("<null>");
  qsizetype n = 0;
  while (s[n]) ++n;
  return QString(reinterpret_cast<const QChar*>(s), n);
}

}  // namespace

class TestEntryModule : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void loadsResolvesAndUnloads();
  void unknownMenuCodesFailSilently_data();
  void unknownMenuCodesFailSilently();
  void menuCodesCreateViewsOrLogTheFailure_data();
  void menuCodesCreateViewsOrLogTheFailure();
  void getServiceClassSearchesTheHostList();
  void getServiceClassWithoutFactory();
  void appHandleRestoredAtUnload();
  void appHandleNotRestoredWhenNoneWasSaved();
  void fontNamesOutliveTheModule();

 private:
  std::unique_ptr<hostsim::HostSim> host;
  Module mod;
  std::vector<uint32_t> views;  // windows the module created, closed before it unloads
};

void TestEntryModule::init() {
  host = hostsim::HostSim::Create();
  host->Publish();
  host->SetTraceOn(true);
  host->ClearDebugRecords();
  host->ClearCalls();
}

void TestEntryModule::cleanup() {
  // The views' code lives in the module: they go before it does.
  for (uint32_t h : views) delete hvwin::WidgetOf(h);
  views.clear();
  QCoreApplication::processEvents();
  // Clears the cache slots inside the module while it is still loaded.
  host->ReleaseServices();
  mod.Unload();
  host->ForgetCacheSlots();
  host->Unpublish();
  host.reset();
  hvwin::SetApplicationHandle(0);
}

void TestEntryModule::loadsResolvesAndUnloads() {
  QCOMPARE(mod.Load(), QString());
  // The protocol calls in any order; none of them writes a record or fails.
  mod.setServiceFactory(0x1234);
  mod.servicesInit(u"A=1;SERVICEDLL=/opt/host/libsvc.so;B=2");
  mod.servicesInit(nullptr);
  mod.servicesFinal();
  QVERIFY(host->DebugRecords().empty());
  QVERIFY2(mod.Unload(), "the module stays loaded after dlclose");
  // Loads again with fresh state.
  QCOMPARE(mod.Load(), QString());
  QVERIFY(mod.Unload());
}

void TestEntryModule::unknownMenuCodesFailSilently_data() {
  QTest::addColumn<QByteArray>("code");
  QTest::newRow("trailing blank") << QByteArray("15-01-00-00 ");
  QTest::newRow("leading blank") << QByteArray(" 15-01-00-00");
  QTest::newRow("short month") << QByteArray("15-1-00-00");
  QTest::newRow("empty") << QByteArray("");
  QTest::newRow("next code") << QByteArray("15-06-00-00");
  QTest::newRow("prefix") << QByteArray("15-01-00");
}

void TestEntryModule::unknownMenuCodesFailSilently() {
  QFETCH(QByteArray, code);
  QCOMPARE(mod.Load(), QString());
  QCOMPARE(mod.showView(0, code.constData(), 0), -1);
  QCOMPARE(mod.showView(0, nullptr, 0), -1);
  QVERIFY(host->DebugRecords().empty());  // no trace, no log
}

void TestEntryModule::menuCodesCreateViewsOrLogTheFailure_data() {
  QTest::addColumn<QByteArray>("code");
  QTest::addColumn<QString>("traceName");
  QTest::newRow("tripartite") << QByteArray("15-01-00-00") << "ShowSKJN";
  QTest::newRow("bank side") << QByteArray("15-02-00-00") << "ShowYHDJK";
  QTest::newRow("records") << QByteArray("15-03-00-00") << "ShowLSCX";
  QTest::newRow("card network") << QByteArray("15-04-00-00") << "ShowYLJK";
  QTest::newRow("scan code") << QByteArray("15-05-00-00") << "ShowSMJK";
}

// A view either comes back as a new hidden top-level window, or (not creatable) as -1 with one
// "[traceName]" record; the trace pair is written in both cases.
void TestEntryModule::menuCodesCreateViewsOrLogTheFailure() {
  QFETCH(QByteArray, code);
  QFETCH(QString, traceName);
  QCOMPARE(mod.Load(), QString());
  const int32_t first = mod.showView(0, code.constData(), 0);
  const auto begins = RecordsOf(*host, DebugRecord::TraceBegin);
  const auto ends = RecordsOf(*host, DebugRecord::TraceEnd);
  QVERIFY(!begins.empty());
  QCOMPARE(begins.front().text, traceName);
  QCOMPARE(host->DebugRecords().front().kind, DebugRecord::TraceBegin);
  QCOMPARE(host->DebugRecords().back().kind, DebugRecord::TraceEnd);
  QCOMPARE(host->DebugRecords().back().text, traceName);
  QCOMPARE(ends.back().text, traceName);

  const QString tag = u'[' + traceName + u']';
  std::vector<DebugRecord> ownErrors;
  for (const auto& r : host->DebugRecords())
    if ((r.kind == DebugRecord::LogW || r.kind == DebugRecord::LogA) && r.text.startsWith(tag)) ownErrors.push_back(r);

  if (first == -1) {
    QCOMPARE(ownErrors.size(), size_t(1));
    QCOMPARE(ownErrors[0].kind, DebugRecord::LogW);
    QVERIFY(ownErrors[0].text.size() > tag.size());  // the error's message follows the tag
    return;
  }
  views.push_back(static_cast<uint32_t>(first));
  QVERIFY(ownErrors.empty());
  QWidget* w = hvwin::WidgetOf(static_cast<uint32_t>(first));
  QVERIFY(w);
  QVERIFY(w->isWindow());
  QVERIFY(!w->isVisible());
  const int32_t second = mod.showView(0, code.constData(), 0);
  QVERIFY(second != -1);
  views.push_back(static_cast<uint32_t>(second));
  QVERIFY(second != first);
  QVERIFY(hvwin::WidgetOf(static_cast<uint32_t>(second)) != w);
}

void TestEntryModule::getServiceClassSearchesTheHostList() {
  HvPtr<IHostStringList> list = HvQuery<IHostStringList>(host->Factory()->GetObjectFactory()->GetObject(HV_OBJECT_KIND_STRINGLIST));
  QVERIFY(list);
  list->AddString(u"TaxPayService", 77);
  QCOMPARE(mod.Load(), QString());

  const char16_t* error = nullptr;
  QCOMPARE(mod.getServiceClass(u"TaxPayService", &error), 77);
  QCOMPARE(Text(error), QString());
  QCOMPARE(mod.getServiceClass(u"缴款服务", &error), 0);
  QCOMPARE(Text(error), QStringLiteral("缴款服务服务不存在或尚未注册！"));
  QCOMPARE(mod.getServiceClass(u"taxpayservice", &error), 0);  // exact name
  QCOMPARE(Text(error), QStringLiteral("taxpayservice服务不存在或尚未注册！"));
  // A name the host registers later is found: the module searches the host's own list.
  list->AddString(u"Later", 5);
  QCOMPARE(mod.getServiceClass(u"Later", &error), 5);
  QCOMPARE(Text(error), QString());
  QCOMPARE(mod.getServiceClass(u"Later", nullptr), 5);  // errorText may be omitted
  QCOMPARE(mod.getServiceClass(nullptr, &error), 0);
  QCOMPARE(Text(error), QStringLiteral("服务不存在或尚未注册！"));
}

void TestEntryModule::getServiceClassWithoutFactory() {
  host->Unpublish();
  QCOMPARE(mod.Load(), QString());
  const char16_t* error = nullptr;
  QCOMPARE(mod.getServiceClass(u"TaxPayService", &error), 0);
  QVERIFY(error);
  QVERIFY(!Text(error).isEmpty());
  QVERIFY(!Text(error).contains(QStringLiteral("TaxPayService")));  // not the not-found text
}

void TestEntryModule::appHandleRestoredAtUnload() {
  QWidget w0, w1, w2;
  const uint32_t h0 = hvwin::HandleOf(&w0), h1 = hvwin::HandleOf(&w1), h2 = hvwin::HandleOf(&w2);
  hvwin::SetApplicationHandle(h0);
  QCOMPARE(mod.Load(), QString());
  mod.setAppHandle(h1);
  QCOMPARE(hvwin::GetApplicationHandle(), h1);
  mod.setAppHandle(h2);
  QCOMPARE(hvwin::GetApplicationHandle(), h2);
  QCOMPARE(hvwin::ApplicationWindow(), &w2);
  QVERIFY(mod.Unload());
  // The handle in force before the last call comes back.
  QCOMPARE(hvwin::GetApplicationHandle(), h1);
}

void TestEntryModule::appHandleNotRestoredWhenNoneWasSaved() {
  QWidget w1;
  const uint32_t h1 = hvwin::HandleOf(&w1);
  hvwin::SetApplicationHandle(0);
  QCOMPARE(mod.Load(), QString());
  mod.setAppHandle(h1);
  QVERIFY(mod.Unload());
  QCOMPARE(hvwin::GetApplicationHandle(), h1);
}

// The kit registers font substitutions and fills Qt's font cache; both outlive the module, so
// the names they keep must not point into the unloaded library.
void TestEntryModule::fontNamesOutliveTheModule() {
  QCOMPARE(mod.Load(), QString());
  const int32_t h = mod.showView(0, "15-03-00-00", 0);
  QVERIFY(h != -1);
  QWidget* view = hvwin::WidgetOf(static_cast<uint32_t>(h));
  QVERIFY(view);
  view->grab();  // paints with the kit's fonts
  delete view;
  QVERIFY(mod.Unload());
  qsizetype chars = 0;
  for (const QString& name : QFont::substitutions()) chars += name.toUtf8().size();
  QVERIFY(chars > 0);
  QFont f(QStringLiteral("Microsoft YaHei"));
  f.setPixelSize(14);
  QVERIFY(!QFontInfo(f).family().isEmpty());
}

QTEST_MAIN(TestEntryModule)
#include "tst_entry_module.moc"
