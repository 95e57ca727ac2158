// The host bridge and the module state behind the exports, linked statically and driven against
// the substitute host: service factory lookup, manager caching and cache slots, trace and log
// routing, the shared helpers, the configuration string, the hook lists and the view creator.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/hv_Text.h"
#include "entry/hv_ModuleEntry.h"
#include "entry/hv_ServiceAccess.h"
#include "host/hv_Impl.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace {

// A manager "another module" registered with the factory before us.
class OtherModulesHDXX : public HvImplements<IHDXXManager> {
 public:
  void GetDefaultPeriod(int32_t, HvWStr& start, HvWStr& end) override {
    start = u"2023-01-01";
    end = u"2023-12-31";
  }
};

class OtherModulesLogManager : public HvImplements<ILogManager> {
 public:
  void SubmitEvents(const HvWStr&) override {}
};

class FixedResult : public HvImplements<IOperationResult> {
 public:
  FixedResult(int32_t kind, QString text) : kind_(kind), text_(std::move(text)) {}
  int32_t GetResultKind() override { return kind_; }
  HvWStr GetErrorText() override { return HvW(text_); }

 private:
  int32_t kind_;
  QString text_;
};

using hostsim::DebugRecord;

std::vector<DebugRecord> RecordsOf(const hostsim::HostSim& host, DebugRecord::Kind kind) {
  std::vector<DebugRecord> r;
  for (const auto& d : host.DebugRecords())
    if (d.kind == kind) r.push_back(d);
  return r;
}

// The module forgets the remembered factory entry and every cached manager, as at unload.
void ResetBridge() {
  ServiceAccessModuleUnload();
  ServiceAccessModuleLoad();
}

}  // namespace

class TestEntryBridge : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void withoutFactory();
  void factoryFoundThroughWindowClass();
  void accessorTakesRegisteredManagerAndCaches();
  void accessorCreatesAndRegistersWhenMissing();
  void clearedSlotLooksUpAgain();
  void creationFailures();
  void portalPlatformIsNamedDefault();
  void logManagerChecksSlotOnEveryCall();
  void exportRequestIsNewEveryTime();
  void traceOnlyWhenTraceIsOn();
  void logRouting_data();
  void logRouting();
  void strToDateTimeLoose_data();
  void strToDateTimeLoose();
  void strToDateTimeLooseFailure();
  void saveStringToFile();
  void interfaceToPointer();
  void showOperationResult();
  void valueOfConfigKey_data();
  void valueOfConfigKey();
  void servicesInitStoresPathAndDirectory_data();
  void servicesInitStoresPathAndDirectory();
  void hooksRunInOrderAndSwallowErrors();
  void viewCreatorFailureIsLoggedAndTraced();
  void viewCreatorSuccessGivesWindowHandle();

 private:
  std::unique_ptr<hostsim::HostSim> host;
};

void TestEntryBridge::init() {
  ResetBridge();
  host = hostsim::HostSim::Create();
  host->Publish();
  host->SetTraceOn(true);
  host->ClearCalls();
  host->ClearDebugRecords();
  host->ClearUiRecords();
}

void TestEntryBridge::cleanup() {
  // Forget our non-owning copies before the host goes.
  ResetBridge();
  host->Unpublish();
  host.reset();
}

void TestEntryBridge::withoutFactory() {
  host->Unpublish();
  ResetBridge();
  QVERIFY(!GetServiceFactory());
  QVERIFY(!IsServiceFactoryAvailable());
  // Logged accessors yield nothing, raising ones raise, nothing reaches a log.
  QVERIFY(!GetTaxPayManager());
  QVERIFY(!GetHDXXManager());
  QVERIFY(!GetLogManager());
  QVERIFY(!CreateExportRequest());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetGlobalAccess());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetCodeDict());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetPortalPlatform());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetObjectFactory());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetDebugger());
  QVERIFY_THROWS_EXCEPTION(EHvError, GetUIService());
  try {
    GetGlobalAccess();
  } catch (const EHvError& e) {
    QCOMPARE(e.Message(), QStringLiteral("服务工厂不可用"));
  }
  TraceEnter(QStringLiteral("X"));
  LogError(QStringLiteral("[X]y"));
  LogErrorFmt(QStringLiteral("%s"), {QStringLiteral("z")});
  QVERIFY(host->DebugRecords().empty());
}

void TestEntryBridge::factoryFoundThroughWindowClass() {
  HvPtr<IServiceFactory> f = GetServiceFactory();
  QVERIFY(f);
  QCOMPARE(f.get(), host->Factory().get());
  QVERIFY(IsServiceFactoryAvailable());
  QVERIFY(GetDebugger());
  QVERIFY(GetObjectFactory());
}

void TestEntryBridge::accessorTakesRegisteredManagerAndCaches() {
  HvPtr<OtherModulesHDXX> mine(new OtherModulesHDXX);
  host->Factory()->RegisterService(IHDXXManager::IID, mine.get());
  const int32_t countBefore = mine->RefCount();
  host->ClearCalls();

  HvPtr<IHDXXManager> first = GetHDXXManager();
  QCOMPARE(first.get(), static_cast<IHDXXManager*>(mine.get()));
  QVERIFY(host->CountCalls(QStringLiteral("FindService")) >= 1);
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("AddCacheSlot")), 1);
  // The cache holds no count of its own: only the reference handed to us.
  QCOMPARE(mine->RefCount(), countBefore + 1);

  host->ClearCalls();
  HvPtr<IHDXXManager> second = GetHDXXManager();
  QCOMPARE(second.get(), first.get());
  QCOMPARE(host->CountCalls(QStringLiteral("FindService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("HasCacheSlot")), 0);
  QVERIFY(RecordsOf(*host, DebugRecord::LogW).empty());
}

void TestEntryBridge::accessorCreatesAndRegistersWhenMissing() {
  HvPtr<ISCJYTaxPayManager> m = GetTaxPayManager();
  QVERIFY2(m, "the host could not create the tax-payment manager");
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 1);
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterService")), 1);
  bool classIdSeen = false;
  for (const auto& c : host->Calls())
    if (c.op == QLatin1String("CreateService"))
      classIdSeen = c.args.contains(QStringLiteral("{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}"));
  QVERIFY(classIdSeen);
  // Registered: another module now finds the same manager.
  HvPtr<IInterface> found = host->Factory()->FindService(ISCJYTaxPayManager::IID);
  QVERIFY(found);
  QCOMPARE(HvQuery<ISCJYTaxPayManager>(found).get(), m.get());

  host->ClearCalls();
  QCOMPARE(GetTaxPayManager().get(), m.get());
  QCOMPARE(host->CountCalls(QStringLiteral("FindService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterService")), 0);
}

void TestEntryBridge::clearedSlotLooksUpAgain() {
  HvPtr<OtherModulesHDXX> mine(new OtherModulesHDXX);
  host->Factory()->RegisterService(IHDXXManager::IID, mine.get());
  QCOMPARE(GetHDXXManager().get(), static_cast<IHDXXManager*>(mine.get()));

  host->ReleaseServices();  // clears our slot
  host->ClearCalls();
  HvPtr<IHDXXManager> again = GetHDXXManager();
  QVERIFY(host->CountCalls(QStringLiteral("FindService")) >= 1);
  // The released manager is not handed out again from a stale cache.
  QVERIFY(again.get() != static_cast<IHDXXManager*>(mine.get()));
}

void TestEntryBridge::creationFailures() {
  struct Case {
    HvGuid guid;
    std::function<bool()> call;  // true when it yielded something
    QString text;
    QString logged;  // empty: the raising variant, the error reaches the caller
  };
  const Case cases[] = {
      {IHDXXManager::IID, [] { return bool(GetHDXXManager()); }, QStringLiteral("创建核定信息系统管理接口失败！"), QStringLiteral("[HDXXManager]")},
      {ISCJYTaxPayManager::IID, [] { return bool(GetTaxPayManager()); }, QStringLiteral("创建生产经营网上缴款接口失败！"), QStringLiteral("[TaxNsrManager]")},
      {IDKDJSystemManager::IID, [] { return bool(GetDKDJSystemManager()); }, QStringLiteral("创建代扣代缴系统管理接口失败！"), QStringLiteral("[DKDJCompanyManager]")},
      {ILogManager::IID, [] { return bool(GetLogManager()); }, QStringLiteral("创建热点采集管理接口失败！"), QStringLiteral("[LogManager]")},
      {IGlobalAccess::IID, [] { return bool(GetGlobalAccess()); }, QStringLiteral("创建全局访问接口失败！"), QString()},
      {ICodeDict::IID, [] { return bool(GetCodeDict()); }, QStringLiteral("创建编码字典访问接口失败！"), QString()},
      {IPortalPlatform::IID, [] { return bool(GetPortalPlatform()); }, QStringLiteral("创建门户代理平台组件接口失败！"), QString()},
  };
  for (const Case& c : cases) {
    host->SetServiceCreatable(c.guid, false);
    host->ClearDebugRecords();
    QString raised;
    bool got = false;
    try {
      got = c.call();
    } catch (const EHvError& e) {
      raised = e.Message();
    }
    QVERIFY(!got);
    if (c.logged.isEmpty()) {
      QCOMPARE(raised, c.text);
      QVERIFY(host->DebugRecords().empty());
    } else {
      QCOMPARE(raised, QString());
      QCOMPARE(host->DebugRecords().size(), size_t(1));
      QCOMPARE(host->DebugRecords()[0].kind, DebugRecord::LogW);
      QCOMPARE(host->DebugRecords()[0].text, c.logged + c.text);
    }
    host->SetServiceCreatable(c.guid, true);
  }
  // Nothing was cached by a failure: the next call creates the manager.
  host->ClearCalls();
  QVERIFY(GetHDXXManager());
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 1);
}

void TestEntryBridge::portalPlatformIsNamedDefault() {
  HvPtr<IPortalPlatform> p = GetPortalPlatform();
  QVERIFY2(p, "the host could not create the portal platform");
  QCOMPARE(host->CountCalls(QStringLiteral("CreateNamedService")), 1);
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterNamedService")), 1);
  QCOMPARE(host->CountCalls(QStringLiteral("CreateService")), 0);
  for (const auto& c : host->Calls())
    if (c.op.endsWith(QLatin1String("NamedService"))) QVERIFY2(c.args.contains(QStringLiteral("Default")), qPrintable(c.op));
  QCOMPARE(host->CountCalls(QStringLiteral("AddCacheSlot")), 1);
  host->ClearCalls();
  QCOMPARE(GetPortalPlatform().get(), p.get());
  QCOMPARE(host->CountCalls(QStringLiteral("FindNamedService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("HasCacheSlot")), 0);
  HvPtr<IInterface> other = host->Factory()->FindNamedService(IPortalPlatform::IID, u"Default");
  QCOMPARE(HvQuery<IPortalPlatform>(other).get(), p.get());
  // Once the host has released its services the cache is empty again: the next call asks the
  // host anew instead of using the freed object.
  other.reset();
  p.reset();
  host->ReleaseServices();
  host->ClearCalls();
  QVERIFY(GetPortalPlatform());
  QCOMPARE(host->CountCalls(QStringLiteral("CreateNamedService")), 1);
}

void TestEntryBridge::logManagerChecksSlotOnEveryCall() {
  HvPtr<OtherModulesLogManager> mine(new OtherModulesLogManager);
  host->Factory()->RegisterService(ILogManager::IID, mine.get());
  host->ClearCalls();
  for (int i = 0; i < 3; ++i) QCOMPARE(GetLogManager().get(), static_cast<ILogManager*>(mine.get()));
  QCOMPARE(host->CountCalls(QStringLiteral("HasCacheSlot")), 3);
  QCOMPARE(host->CountCalls(QStringLiteral("AddCacheSlot")), 1);
  QVERIFY(host->CountCalls(QStringLiteral("FindService")) >= 1);
  // Other accessors check the slot only when they fill it.
  host->ClearCalls();
  HvPtr<OtherModulesHDXX> hd(new OtherModulesHDXX);
  host->Factory()->RegisterService(IHDXXManager::IID, hd.get());
  GetHDXXManager();
  GetHDXXManager();
  QCOMPARE(host->CountCalls(QStringLiteral("HasCacheSlot")), 1);
}

void TestEntryBridge::exportRequestIsNewEveryTime() {
  HvPtr<IExportRequest> a = CreateExportRequest();
  HvPtr<IExportRequest> b = CreateExportRequest();
  QVERIFY2(a && b, "the host could not create an export request");
  QVERIFY(a.get() != b.get());
  QCOMPARE(host->CountCalls(QStringLiteral("RegisterService")), 0);
  QCOMPARE(host->CountCalls(QStringLiteral("AddCacheSlot")), 0);
}

void TestEntryBridge::traceOnlyWhenTraceIsOn() {
  host->SetTraceOn(false);
  TraceEnter(QStringLiteral("TfrmX.btnQueryClick"));
  TraceLeave(QStringLiteral("TfrmX.btnQueryClick"));
  QVERIFY(host->DebugRecords().empty());
  LogError(QStringLiteral("[TfrmX.btnQueryClick]失败"));  // logging is not gated by tracing
  QCOMPARE(RecordsOf(*host, DebugRecord::LogW).size(), size_t(1));

  host->ClearDebugRecords();
  host->SetTraceOn(true);
  {
    TraceScope scope(QStringLiteral("DealwithDelayPayConfirm"));
  }
  const auto begins = RecordsOf(*host, DebugRecord::TraceBegin);
  const auto ends = RecordsOf(*host, DebugRecord::TraceEnd);
  QCOMPARE(begins.size(), size_t(1));
  QCOMPARE(ends.size(), size_t(1));
  QCOMPARE(begins[0].text, QStringLiteral("DealwithDelayPayConfirm"));
  QCOMPARE(ends[0].text, QStringLiteral("DealwithDelayPayConfirm"));
  QCOMPARE(host->DebugRecords().front().kind, DebugRecord::TraceBegin);
}

void TestEntryBridge::logRouting_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QVariantList>("args");
  QTest::addColumn<bool>("useFmt");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<QString>("text");
  QTest::newRow("bracket: wide") << "[HDXXManager]创建失败" << QVariantList() << false << true << "[HDXXManager]创建失败";
  QTest::newRow("plain: gbk") << "查询失败" << QVariantList() << false << false << "查询失败";
  QTest::newRow("empty: gbk") << "" << QVariantList() << false << false << "";
  QTest::newRow("blank then bracket: gbk") << " [x]" << QVariantList() << false << false << " [x]";
  QTest::newRow("fmt bracket: wide") << "[%s]%d条" << QVariantList{QStringLiteral("TfrmSMJSView"), 12} << true << true
                                     << "[TfrmSMJSView]12条";
  QTest::newRow("fmt plain: gbk") << "%s转为日期失败，当前日期格式：%s" << QVariantList{QStringLiteral("x"), QStringLiteral("y")}
                                  << true << false << "x转为日期失败，当前日期格式：y";
  // Routed by the format's first character, not by the filled text.
  QTest::newRow("fmt decides") << "%s" << QVariantList{QStringLiteral("[ShowSKJN]x")} << true << false << "[ShowSKJN]x";
  QTest::newRow("fmt percent") << "100%% %d" << QVariantList{-3} << true << false << "100% -3";
}

void TestEntryBridge::logRouting() {
  QFETCH(QString, format);
  QFETCH(QVariantList, args);
  QFETCH(bool, useFmt);
  QFETCH(bool, wide);
  QFETCH(QString, text);
  if (useFmt)
    LogErrorFmt(format, args, 7);
  else
    LogError(format, QString(), 7);
  QCOMPARE(host->DebugRecords().size(), size_t(1));
  const DebugRecord& r = host->DebugRecords().front();
  QCOMPARE(r.kind, wide ? DebugRecord::LogW : DebugRecord::LogA);
  QCOMPARE(r.text, text);
  QCOMPARE(r.code, 7);
  if (!wide) QCOMPARE(r.gbk, hv::ToGbk(text));  // the host receives GBK bytes
}

void TestEntryBridge::strToDateTimeLoose_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QDateTime>("expected");
  const QDateTime jan5(QDate(2023, 1, 5), QTime(0, 0));
  const QDateTime jan5t(QDate(2023, 1, 5), QTime(10, 20, 30));
  QTest::newRow("eight digits") << "20230105" << jan5;
  QTest::newRow("iso") << "2023-01-05" << jan5;
  QTest::newRow("short dashes") << "2023-1-5" << jan5;
  QTest::newRow("chinese") << "2023年1月5日" << jan5;
  QTest::newRow("chinese padded") << "2023年01月05日" << jan5;
  QTest::newRow("points") << "2023.1.5" << jan5;
  QTest::newRow("points padded") << "2023.01.05" << jan5;
  QTest::newRow("slashes") << "2023/1/5" << jan5;
  QTest::newRow("blanks and controls around") << " \t2023.1.5\r\n" << jan5;
  QTest::newRow("with time") << "2023-01-05 10:20:30" << jan5t;
  QTest::newRow("points with time") << "2023.1.5 10:20:30" << jan5t;
  QTest::newRow("chinese with time") << "2023年1月5日 10:20:30" << jan5t;
  QTest::newRow("stray letters dropped") << "2023-01-05号" << jan5;
}

void TestEntryBridge::strToDateTimeLoose() {
  QFETCH(QString, text);
  QFETCH(QDateTime, expected);
  QDateTime got;
  try {
    got = StrToDateTimeLoose(text);
  } catch (const EHvError& e) {
    QFAIL(qPrintable(QStringLiteral("raised: ") + e.Message()));
  }
  QCOMPARE(got, expected);
  QVERIFY(host->DebugRecords().empty());
}

void TestEntryBridge::strToDateTimeLooseFailure() {
  for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("2023-13-45"), QString()}) {
    host->ClearDebugRecords();
    QVERIFY_THROWS_EXCEPTION(EHvError, StrToDateTimeLoose(bad));
    QCOMPARE(host->DebugRecords().size(), size_t(1));
    const DebugRecord& r = host->DebugRecords().front();
    QCOMPARE(r.kind, DebugRecord::LogA);
    QCOMPARE(r.text, bad + QStringLiteral("转为日期失败，当前日期格式：") + QLocale::system().dateFormat(QLocale::ShortFormat));
  }
}

void TestEntryBridge::saveStringToFile() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("二维码.png"));
  const QByteArray first("\x89PNG\r\n\x1a\n\0\0longer content", 24);
  SaveStringToFile(first, path);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), first);
  f.close();
  SaveStringToFile(QByteArray("ab"), path);  // replaces, not appends
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("ab"));
  f.close();
  QVERIFY_THROWS_EXCEPTION(EHvError, SaveStringToFile(QByteArray("x"), dir.filePath(QStringLiteral("no/such/dir/f.png"))));
}

void TestEntryBridge::interfaceToPointer() {
  HvPtr<FixedResult> item(new FixedResult(0, QString()));
  const int32_t refs = item->RefCount();
  IInterface* raw = InterfaceToPointer(item);
  QCOMPARE(raw, static_cast<IInterface*>(item.get()));
  QCOMPARE(item->RefCount(), refs);  // no count taken
  QVERIFY(host->DebugRecords().empty());

  QCOMPARE(InterfaceToPointer(static_cast<IInterface*>(nullptr)), nullptr);
  const auto logs = RecordsOf(*host, DebugRecord::LogW);
  QCOMPARE(logs.size(), size_t(1));
  QVERIFY(logs[0].text.startsWith(QStringLiteral("[InterfaceToPointer]")));
  QVERIFY(logs[0].text.size() > QStringLiteral("[InterfaceToPointer]").size());
}

void TestEntryBridge::showOperationResult() {
  const QString title = QStringLiteral("导出结果");
  const QString button = QStringLiteral("关闭");

  // Kind 2 with an empty path: nothing is shown, nothing deleted.
  HvPtr<FixedResult> empty(new FixedResult(2, QString()));
  ShowOperationResult(title, empty.get(), button);
  QVERIFY(host->UiRecords().empty());

  // Kind 2 with a result file: the viewer shows it, then the file is gone.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("result.txt"));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("3 records exported");
  }
  HvPtr<FixedResult> file(new FixedResult(2, path));
  ShowOperationResult(title, file.get(), button);
  QCOMPARE(host->UiRecords().size(), size_t(1));
  QCOMPARE(host->UiRecords()[0].op, QStringLiteral("ShowFile"));
  QCOMPARE(host->UiRecords()[0].text, path);
  QCOMPARE(host->UiRecords()[0].captions, button);
  QCOMPARE(host->UiRecords()[0].title, title);
  QVERIFY(!QFile::exists(path));

  // Any other kind: the text in a message box; an empty text shows nothing.
  host->ClearUiRecords();
  HvPtr<FixedResult> text(new FixedResult(1, QStringLiteral("导出失败：文件被占用")));
  ShowOperationResult(title, text.get(), button);
  QCOMPARE(host->UiRecords().size(), size_t(1));
  QCOMPARE(host->UiRecords()[0].op, QStringLiteral("ShowMessage"));
  QCOMPARE(host->UiRecords()[0].text, QStringLiteral("导出失败：文件被占用"));
  host->ClearUiRecords();
  HvPtr<FixedResult> none(new FixedResult(0, QString()));
  ShowOperationResult(title, none.get(), button);
  QVERIFY(host->UiRecords().empty());
}

void TestEntryBridge::valueOfConfigKey_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::newRow("middle") << "A=1;SERVICEDLL=C:\\host\\svc.dll;B=2" << "SERVICEDLL" << "C:\\host\\svc.dll";
  QTest::newRow("to the end") << "SERVICEDLL=C:\\host\\svc.dll" << "SERVICEDLL" << "C:\\host\\svc.dll";
  QTest::newRow("first occurrence, inside longer key") << "XSERVICEDLL=q;SERVICEDLL=r" << "SERVICEDLL" << "q";
  QTest::newRow("inside a value") << "A=SERVICEDLL=z;B=1" << "SERVICEDLL" << "z";
  QTest::newRow("absent") << "A=1;B=2" << "SERVICEDLL" << "";
  QTest::newRow("no equals sign") << "SERVICEDLL;A=1" << "SERVICEDLL" << "";
  QTest::newRow("case-sensitive") << "servicedll=x" << "SERVICEDLL" << "";
  QTest::newRow("empty value") << "SERVICEDLL=;B=2" << "SERVICEDLL" << "";
  QTest::newRow("empty key") << "=1;A=2" << "" << "";
  QTest::newRow("blanks kept") << "A= 1 ;B=2" << "A" << " 1 ";
}

void TestEntryBridge::valueOfConfigKey() {
  QFETCH(QString, text);
  QFETCH(QString, key);
  QFETCH(QString, value);
  QCOMPARE(hv::ValueOfConfigKey(text, key), value);
}

void TestEntryBridge::servicesInitStoresPathAndDirectory_data() {
  QTest::addColumn<QString>("config");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("dir");
  QTest::newRow("windows path") << "A=1;SERVICEDLL=C:\\host\\svc.dll;B=2" << "C:\\host\\svc.dll" << "C:\\host\\";
  QTest::newRow("alone") << "SERVICEDLL=C:\\host\\svc.dll" << "C:\\host\\svc.dll" << "C:\\host\\";
  QTest::newRow("unix path") << "SERVICEDLL=/opt/host/libsvc.so" << "/opt/host/libsvc.so" << "/opt/host/";
  QTest::newRow("drive only") << "SERVICEDLL=D:svc.dll" << "D:svc.dll" << "D:";
  QTest::newRow("bare name") << "SERVICEDLL=svc.dll" << "svc.dll" << "";
  QTest::newRow("missing") << "A=1" << "" << "";
}

void TestEntryBridge::servicesInitStoresPathAndDirectory() {
  QFETCH(QString, config);
  QFETCH(QString, path);
  QFETCH(QString, dir);
  const std::u16string wide = HvW(config);
  hv::ModuleServicesInit(wide.c_str());
  QCOMPARE(hv::ServiceDllPath(), path);
  QCOMPARE(hv::ServiceDllDir(), dir);
  hv::ModuleUnload();
  QCOMPARE(hv::ServiceDllPath(), QString());
}

void TestEntryBridge::hooksRunInOrderAndSwallowErrors() {
  QStringList ran;
  hv::AddInitHook([&] { ran << "i1"; });
  hv::AddInitHook([&] {
    ran << "i2";
    throw EHvError(QStringLiteral("初始化失败"));
  });
  hv::AddInitHook(hv::HookProc());  // empty entry: skipped
  hv::AddInitHook([&] {
    ran << "i3";
    throw 42;  // not even a std::exception
  });
  hv::AddInitHook([&] { ran << "i4"; });
  hv::AddFinalHook([&] { ran << "f1"; });
  hv::AddFinalHook([&] {
    ran << "f2";
    throw std::runtime_error("boom");
  });
  hv::AddFinalHook([&] { ran << "f3"; });

  hv::ModuleServicesInit(u"B=2");  // no SERVICEDLL: the hooks still run
  QCOMPARE(ran, QStringList({"i1", "i2", "i3", "i4"}));
  ran.clear();
  hv::ModuleServicesFinal();
  QCOMPARE(ran, QStringList({"f3", "f2", "f1"}));
  ran.clear();
  hv::ModuleServicesInit(nullptr);
  QCOMPARE(ran.size(), 4);

  hv::ModuleUnload();  // frees both lists
  ran.clear();
  hv::ModuleServicesInit(u"");
  hv::ModuleServicesFinal();
  QVERIFY(ran.isEmpty());
}

namespace {
QWidget* FailingStd() { throw EHvError(QStringLiteral("视图尚未提供")); }
QWidget* FailingOther() { throw 7; }
QWidget* NullView() { return nullptr; }
QWidget* GoodView() { return new QWidget; }
}  // namespace

void TestEntryBridge::viewCreatorFailureIsLoggedAndTraced() {
  struct Case {
    QWidget* (*creator)();
    QString expected;
  };
  const Case cases[] = {{&FailingStd, QStringLiteral("[ShowSKJN]视图尚未提供")},
                        {&FailingOther, QStringLiteral("[ShowSKJN]未知错误")},
                        {&NullView, QStringLiteral("[ShowSKJN]视图创建失败")}};
  for (const Case& c : cases) {
    host->ClearDebugRecords();
    QCOMPARE(hv::RunViewCreator(QStringLiteral("ShowSKJN"), c.creator), -1);
    const auto& recs = host->DebugRecords();
    QCOMPARE(recs.size(), size_t(3));
    QCOMPARE(recs[0].kind, DebugRecord::TraceBegin);
    QCOMPARE(recs[0].text, QStringLiteral("ShowSKJN"));
    QCOMPARE(recs[1].kind, DebugRecord::LogW);
    QCOMPARE(recs[1].text, c.expected);
    QCOMPARE(recs[2].kind, DebugRecord::TraceEnd);
    QCOMPARE(recs[2].text, QStringLiteral("ShowSKJN"));
  }
}

void TestEntryBridge::viewCreatorSuccessGivesWindowHandle() {
  const hv::ViewRow rows[] = {{"15-01-00-00", "ShowA", &GoodView}, {"15-02-00-00", "ShowB", &GoodView}};
  const int32_t a = hv::DispatchView("15-02-00-00", rows, 2);
  const int32_t b = hv::DispatchView("15-02-00-00", rows, 2);
  QVERIFY(a != -1 && b != -1);
  QVERIFY(a != b);  // a new view every time
  QWidget* wa = hvwin::WidgetOf(static_cast<uint32_t>(a));
  QVERIFY(wa);
  QVERIFY(wa->isWindow());
  QVERIFY(!wa->isVisible());
  const auto begins = RecordsOf(*host, DebugRecord::TraceBegin);
  QCOMPARE(begins.size(), size_t(2));
  QCOMPARE(begins[0].text, QStringLiteral("ShowB"));
  QVERIFY(RecordsOf(*host, DebugRecord::LogW).empty());
  delete wa;
  delete hvwin::WidgetOf(static_cast<uint32_t>(b));

  host->ClearDebugRecords();
  for (const char* code : {"15-01-00-00 ", "15-1-00-00", "", "15-03-00-00"})
    QCOMPARE(hv::DispatchView(code, rows, 2), -1);
  QCOMPARE(hv::DispatchView(nullptr, rows, 2), -1);
  QVERIFY(host->DebugRecords().empty());
}

QTEST_MAIN(TestEntryBridge)
#include "tst_entry_bridge.moc"
