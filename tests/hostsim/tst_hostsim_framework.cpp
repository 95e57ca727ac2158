// The substitute host's framework: published entry, service factory and cache slots, debugger,
// object factory, UI test mode, option bag, dates, files, configuration and usage events.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "hostsim/HostSim.h"
#include "tests/hostsim/HostSimTestUtil.h"
#include "core/hv_Text.h"
#include "platform/win/hv_Win.h"

using namespace hostsim;

namespace {
using hstest::Create;
using hstest::Q;
using hstest::W;
}  // namespace

// Each test slot builds its own simulator, so nothing it registers, queues or records reaches
// another slot. A slot whose name ends in _data supplies the rows for the slot of the same name
// without the suffix, which Qt Test then runs once per row. The tests act through the interfaces a
// module would use, then check the effect on the simulator's side: its call log, UI records, debug
// records or the files it wrote.
class TestHostSimFramework : public QObject {
  Q_OBJECT

 private slots:
  void publishedEntryHandsOutTheFactory() {
    auto sim = HostSim::Create();
    QVERIFY(sim->DatabaseError().isEmpty());
    sim->Publish();
    // The class lookup returns an untyped pointer that is really the entry table, so the cast must
    // name exactly the type that was published.
    auto* table = static_cast<ServiceLibraryEntry*>(hvwin::FindWindowClass(HV_SERVICE_LIBRARY_CLASS));
    QVERIFY(table);
    IServiceFactory* f = nullptr;
    table->entry0(&f);
    QCOMPARE(f, sim->Factory().get());
    // Adopt takes over the reference entry0 already counted. Taking another one here would leave
    // the factory with a reference nobody releases.
    auto held = HvPtr<IServiceFactory>::Adopt(f);  // the entry hands out a counted reference
    sim->Unpublish();
    QVERIFY(!hvwin::FindWindowClass(HV_SERVICE_LIBRARY_CLASS));
    // The table pointer fetched before Unpublish is called again on purpose, as by a module that
    // kept it. f still holds the old factory address at this point, so the entry has to write null
    // into it; returning without touching it would fail the next check.
    table->entry0(&f);
    QVERIFY(f == nullptr);
  }

  // The class id doubles as the row name, so a failing row names the service at once.
  void createsEveryServiceOfTheTable_data() {
    QTest::addColumn<QString>("guid");
    for (const char* g : {"{5C139B2E-E55D-406F-918F-31B4A9740291}", "{5E66734C-D7F6-412E-BB11-75A736E78733}",
                          "{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}", "{523BB025-5142-4072-9513-CB89218CAE6A}",
                          "{886C5BEB-008C-43D5-B5D3-0E7A17B5A6F6}", "{76BEAE87-EC7B-4A58-A8CA-C168C2B8779B}",
                          "{7E33E115-FCD3-4ED8-ACCD-E2B8EE21F45E}", "{130938BC-8308-4043-84CE-E8C94D1CC504}",
                          "{D68E0B5B-4805-4120-9E24-DFAF1E6903EA}", "{5ABBFDBD-0EDD-44E7-A8AD-5B304D80C9EB}",
                          "{644D3FE1-3F3E-47E4-A51C-8FC1179C5494}", "{06DAD754-41BD-4A19-B6E8-EBA7A050950F}"})
      QTest::newRow(g) << QString::fromLatin1(g);
  }
  void createsEveryServiceOfTheTable() {
    QFETCH(QString, guid);
    auto sim = HostSim::Create();
    const HvGuid g = HvGuid::Parse(guid.toLatin1().constData());
    HvPtr<IInterface> obj;
    // The class id goes in as text and the interface id as a parsed GUID; here both come from the
    // same string.
    QVERIFY(sim->Factory()->CreateService(W(guid), g, obj));
    QVERIFY(obj);
    void* p = nullptr;
    // A successful QueryInterface adds a reference, which the Release on the next line gives back;
    // obj keeps its own.
    QCOMPARE(obj->QueryInterface(g, &p), HV_S_OK);
    static_cast<IInterface*>(p)->Release();
    QVERIFY(!sim->Factory()->FindService(g));  // creating does not register
    // The count is taken before the refused calls below, which would otherwise blur it. The
    // FindService call above is logged under its own name and does not add to it.
    QCOMPARE(sim->CountCalls("CreateService"), 1);
    QCOMPARE(sim->Calls().front().op, QString("CreateService"));
    // The second argument was passed as a binary GUID, so the log must have turned it back into
    // the same braced upper-case text as the row.
    QCOMPARE(sim->Calls().front().args, (QStringList{guid, guid}));
    // A refused service and malformed class ids give false, not a crash.
    sim->SetServiceCreatable(g, false);
    HvPtr<IInterface> none;
    QVERIFY(!sim->Factory()->CreateService(W(guid), g, none));
    QVERIFY(!sim->Factory()->CreateService(u"{CBEED2B9", g, none));
    QVERIFY(!sim->Factory()->CreateService(u"", g, none));
    // One variable is passed to all three failing calls, so a single check shows that none of them
    // left an object behind.
    QVERIFY(!none);
  }

  void registeredServiceIsFoundAndItsSlotsClearedOnRelease() {
    auto sim = HostSim::Create();
    auto f = sim->Factory();
    auto mgr = Create<ISCJYTaxPayManager>(*sim);
    QVERIFY(mgr);
    f->RegisterService(ISCJYTaxPayManager::IID, mgr.get());
    // The factory hands services out as IInterface, so the manager is cast to that base before the
    // addresses are compared.
    QCOMPARE(f->FindService(ISCJYTaxPayManager::IID).get(), static_cast<IInterface*>(mgr.get()));
    // Named and unnamed registrations are separate: a service registered without a name is not
    // found under "Default" either.
    QVERIFY(!f->FindNamedService(ISCJYTaxPayManager::IID, u"Default"));

    // Two module slots hold the manager, one holds something else.
    static void* slotA = nullptr;  // inside a loaded object, like a module's cache
    // Slots are registered by their own address and judged by the pointer they contain. A local
    // variable is used as well, so that clearing does not depend on where the slot lives.
    void* slotB = nullptr;         // on the stack
    // A different service fills the third slot, to show that a release clears only the slots that
    // point at the released object.
    auto other = Create<ITaxNsrManager>(*sim);
    void* slotOther = other.get();
    slotA = mgr.get();
    slotB = mgr.get();
    QVERIFY(!f->HasCacheSlot(&slotA));
    f->AddCacheSlot(&slotA);
    f->AddCacheSlot(&slotB);
    f->AddCacheSlot(&slotOther);
    f->AddCacheSlot(&slotA);  // twice: kept once
    QVERIFY(f->HasCacheSlot(&slotA));
    // Releasing the service nulls slotA and slotB, which contain the manager, and leaves slotOther
    // alone. The test's own mgr reference keeps the object alive, which is why it can be
    // registered again below.
    sim->ReleaseService(ISCJYTaxPayManager::IID);
    QVERIFY(slotA == nullptr);
    QVERIFY(slotB == nullptr);
    QCOMPARE(slotOther, static_cast<void*>(other.get()));
    QVERIFY(!f->FindService(ISCJYTaxPayManager::IID));
    // Registered again and released with all others.
    f->RegisterService(ISCJYTaxPayManager::IID, mgr.get());
    // The release set the slot to null, so it is filled again. Its address is still registered and
    // needs no second AddCacheSlot.
    slotA = mgr.get();
    sim->ReleaseServices();
    QVERIFY(slotA == nullptr);
    // Forgotten slots are no longer touched.
    f->RegisterService(ISCJYTaxPayManager::IID, mgr.get());
    slotA = mgr.get();
    // Forgetting drops the stored addresses without writing to the slots. A slot's address must
    // not stay registered longer than its storage exists, or a later release would write into
    // memory that is no longer the slot.
    sim->ForgetCacheSlots();
    QVERIFY(!f->HasCacheSlot(&slotA));
    sim->ReleaseServices();
    // The slot keeps its old value, because the simulator no longer knows its address; mgr still
    // owns the object it points to.
    QCOMPARE(slotA, static_cast<void*>(mgr.get()));
  }

  void namedServicesAreSeparateFromUnnamed() {
    auto sim = HostSim::Create();
    auto f = sim->Factory();
    HvPtr<IInterface> portal;
    // The class id text is derived from the interface id, so the two cannot drift apart.
    QVERIFY(f->CreateNamedService(W(QString::fromStdString(IPortalPlatform::IID.ToRegistryString())), IPortalPlatform::IID,
                                  u"Default", portal));
    f->RegisterNamedService(IPortalPlatform::IID, u"Default", portal.get());
    QCOMPARE(f->FindNamedService(IPortalPlatform::IID, u"Default").get(), portal.get());
    QVERIFY(!f->FindNamedService(IPortalPlatform::IID, u"Other"));
    // The separation holds in this direction too: a service registered as "Default" is not
    // returned by the unnamed lookup.
    QVERIFY(!f->FindService(IPortalPlatform::IID));
    QStringList ops;
    for (auto& c : sim->Calls()) ops << c.op;
    // Lookups that find nothing are logged like successful ones, hence two FindNamedService
    // entries, one for "Default" and one for "Other".
    QCOMPARE(ops, (QStringList{"CreateNamedService", "RegisterNamedService", "FindNamedService", "FindNamedService", "FindService"}));
  }

  void debuggerKeepsRecordsAndWritesTheLogFile() {
    QTemporaryDir dir;
    auto sim = HostSim::Create();
    sim->SetLogFile(dir.filePath("host.log"));
    auto dbg = sim->Factory()->GetDebugger();
    QVERIFY(dbg->IsTraceOn());
    // Switching the trace off changes only what IsTraceOn reports. The two trace calls below are
    // still recorded, so code under test must ask IsTraceOn itself if it wants to stay silent.
    sim->SetTraceOn(false);
    QVERIFY(!dbg->IsTraceOn());
    dbg->TraceBegin(u"TfrmYLJSView.OpenYLUrl", u"");
    dbg->TraceEnd(u"TfrmYLJSView.OpenYLUrl", u"");
    const QByteArray gbk = hv::ToGbk(QStringLiteral("查询失败：网络中断"));
    // WriteLogA takes bytes in GBK, so the text is encoded first and passed with its length. The
    // record keeps both the raw bytes (gbk) and the decoded text.
    dbg->WriteLogA(std::string(gbk.constData(), size_t(gbk.size())), "", 7);
    dbg->WriteLogW(u"[TfrmSMJSView.btnSCEWMClick]出错", u"", 0);
    const auto& r = sim->DebugRecords();
    QCOMPARE(int(r.size()), 4);
    QCOMPARE(r[0].kind, DebugRecord::TraceBegin);
    QCOMPARE(r[1].kind, DebugRecord::TraceEnd);
    QCOMPARE(r[2].kind, DebugRecord::LogA);
    QCOMPARE(r[2].gbk, gbk);
    QCOMPARE(r[2].text, QStringLiteral("查询失败：网络中断"));
    QCOMPARE(r[2].code, 7);
    QCOMPARE(r[3].text, QStringLiteral("[TfrmSMJSView.btnSCEWMClick]出错"));
    // The file is read while the simulator is still alive, so the records must have been written
    // out by now and not only when it is destroyed. It holds UTF-8, even for the message that
    // arrived as GBK.
    QFile log(dir.filePath("host.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("查询失败：网络中断")));
    QVERIFY(text.contains("TfrmYLJSView.OpenYLUrl"));
    sim->ClearDebugRecords();
    QVERIFY(sim->DebugRecords().empty());
  }

  void objectFactoryKind389() {
    auto sim = HostSim::Create();
    auto of = sim->Factory()->GetObjectFactory();
    auto a = HvQuery<IHostStringList>(of->CreateObject(HV_OBJECT_KIND_STRINGLIST));
    auto b = HvQuery<IHostStringList>(of->CreateObject(HV_OBJECT_KIND_STRINGLIST));
    // CreateObject builds a separate list on each call, while GetObject, checked further down,
    // returns one shared object per kind.
    QVERIFY(a && b && a.get() != b.get());
    // AddString returns the index of the new entry, so the three calls give 0, 1 and 2. The second
    // argument is the number stored with the string and read back through GetObjectAt.
    QCOMPARE(a->AddString(u"G1", 5), 0);
    QCOMPARE(a->AddString(u"G2"), 1);
    QCOMPARE(a->AddString(u"G1"), 2);  // duplicates are kept
    QCOMPARE(a->GetCount(), 3);
    // "G1" sits at 0 and 2, and the search returns the first match. It is case-sensitive: "g1"
    // gives a negative index.
    QCOMPARE(a->IndexOfString(u"G1"), 0);
    QVERIFY(a->IndexOfString(u"g1") < 0);
    QCOMPARE(a->GetObjectAt(0), 5);
    // An index past the end (9 in a list of 3) gives an empty string instead of failing.
    QVERIFY(a->GetString(9).empty());
    QCOMPARE(b->GetCount(), 0);
    QCOMPARE(of->GetObject(HV_OBJECT_KIND_STRINGLIST).get(), of->GetObject(HV_OBJECT_KIND_STRINGLIST).get());
    QVERIFY(!of->CreateObject(1));
  }

  void uiTestModeTakesQueuedAnswersInOrder() {
    auto sim = HostSim::Create();
    auto ga = Create<IGlobalAccess>(*sim);
    auto ui = ga->GetUIService();
    // Answers are queued per kind of dialog and taken first in, first out, so message boxes get 2
    // and then 1 whatever is queued for other dialogs. Once a queue is empty, its dialog falls
    // back to a fixed default.
    sim->QueueMessageBoxAnswer(2);
    sim->QueueMessageBoxAnswer(1);
    sim->QueueConfirmAnswer(false);
    sim->QueueFolderAnswer("/tmp/out");
    sim->QueueCheckAnswer(true);
    QCOMPARE(ui->MessageBox(u"第一", u"保存;确定", u"提示信息"), 2);
    QCOMPARE(ui->MessageBox(u"第二", u"确定;取消", u"提示信息"), 1);
    QCOMPARE(ui->MessageBox(u"默认", u"确定", u"提示信息"), 1);  // empty queue: button 1
    QVERIFY(!ui->AskConfirm(u"确认？"));
    QVERIFY(ui->AskConfirm(u"再确认？"));  // default yes
    HvWStr folder;
    QVERIFY(ui->SelectFolder(folder, u"选择导出二维码的文件夹"));
    QCOMPARE(Q(folder), QString("/tmp/out"));
    QVERIFY(!ui->SelectFolder(folder, u"again"));  // default: cancelled
    bool ticked = false;
    ui->ShowMessageWithCheck(u"提示", ticked, u"本月不再提示");
    QVERIFY(ticked);
    // ticked enters this call as true from the previous one and must come out false: with no
    // answer queued the dialog overwrites the caller's value instead of leaving it.
    ui->ShowMessageWithCheck(u"提示", ticked, u"本月不再提示");
    QVERIFY(!ticked);
    ui->ShowMessage(u"查询缴款信息失败。");
    ui->ShowWarning(u"w");
    ui->ShowError(u"e");
    const auto& r = sim->UiRecords();
    // Each dialog call leaves one record, in call order: message boxes at 0 to 2, confirmations at
    // 3 and 4, folders at 5 and 6, check messages at 7 and 8, plain messages at 9 to 11. The
    // indexes below rely on this.
    QCOMPARE(int(r.size()), 12);
    QCOMPARE(r[0].op, QString("MessageBox"));
    QCOMPARE(r[0].text, QStringLiteral("第一"));
    QCOMPARE(r[0].captions, QStringLiteral("保存;确定"));
    QCOMPARE(r[0].title, QStringLiteral("提示信息"));
    QCOMPARE(r[0].answer, QString("2"));
    QCOMPARE(r[5].op, QString("SelectFolder"));
    QCOMPARE(r[5].text, QStringLiteral("选择导出二维码的文件夹"));
    QCOMPARE(r[7].captions, QStringLiteral("本月不再提示"));
    QCOMPARE(r[9].op, QString("ShowMessage"));
    QCOMPARE(r[9].text, QStringLiteral("查询缴款信息失败。"));
    QCOMPARE(r[11].op, QString("ShowError"));
    QVERIFY(ui->GetCallContext());
    QCOMPARE(sim->CountCalls("GetCallContext"), 1);
  }

  void fileViewerRecordsTheFileItShowed() {
    QTemporaryDir dir;
    auto sim = HostSim::Create();
    QFile f(dir.filePath("结果.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ok");
    // The file is closed first so that its content has reached the disk when the viewer reads it.
    f.close();
    auto ui = Create<IGlobalAccess>(*sim)->GetUIService();
    ui->GetFileViewer()->ShowFile(W(f.fileName()), u"关闭", u"导出结果");
    QCOMPARE(sim->UiRecords().back().op, QString("ShowFile"));
    QCOMPARE(sim->UiRecords().back().text, f.fileName());
    QCOMPARE(sim->UiRecords().back().captions, QStringLiteral("关闭"));
    QCOMPARE(sim->UiRecords().back().title, QStringLiteral("导出结果"));
    // The record carries the bytes of the shown file as well as its name, so a test can check what
    // the user would have seen.
    QCOMPARE(sim->UiRecords().back().fileContent, QByteArray("ok"));
  }

  void optionBagSurvivesAnyCharacter_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "tqjnLx" << "1";
    QTest::newRow("separators") << "a=b;c" << "x;y=z\\";
    QTest::newRow("backslash end") << "k\\" << "\\";
    QTest::newRow("chinese and breaks") << "bz" << QStringLiteral("因资金周转\n\r需提前缴纳；=");
    // The zero character is inside the key and the value, so the text has to travel with its
    // length; anything that stops at a terminator would cut it short.
    QTest::newRow("nul") << QString(QChar(0)) + "k" << QString("v") + QChar(0);
    // An empty value reads back just like an absent key, so callers cannot tell the two apart
    // through GetBagValue.
    QTest::newRow("empty value") << "jsyyDm" << "";
  }
  void optionBagSurvivesAnyCharacter() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    auto sim = HostSim::Create();
    auto bf = Create<IGlobalAccess>(*sim)->GetBaseFuncs();
    HvWStr bag;
    // The row's entry is written between two known ones. If a separator in it escaped, it would
    // damage "first" or "last" even where the entry itself still read back correctly.
    bf->SetBagValue(bag, u"first", u"1");
    bf->SetBagValue(bag, W(key), W(value));
    bf->SetBagValue(bag, u"last", u"=;\\");
    QCOMPARE(Q(bf->GetBagValue(bag, W(key))), value);
    QCOMPARE(Q(bf->GetBagValue(bag, u"first")), QString("1"));
    QCOMPARE(Q(bf->GetBagValue(bag, u"last")), QString("=;\\"));
    QVERIFY(bf->GetBagValue(bag, u"absent").empty());
    // The key must be found again in its stored form for this to replace it. A second entry could
    // leave the old value in front, and the neighbour is read once more to show that the rewrite
    // did not touch it.
    bf->SetBagValue(bag, W(key), u"again");  // overwrite keeps one entry
    QCOMPARE(Q(bf->GetBagValue(bag, W(key))), QString("again"));
    QCOMPARE(Q(bf->GetBagValue(bag, u"last")), QString("=;\\"));
  }

  void optionBagToleratesDamagedText() {
    auto sim = HostSim::Create();
    auto bf = Create<IGlobalAccess>(*sim)->GetBaseFuncs();
    // These bags are not well formed, and the requirement is only that reading returns and a later
    // write can be read back. In "k=v\" the trailing backslash must not swallow the start of the
    // entry added after it.
    for (const char16_t* bad : {u"\\", u"=", u";;;", u"novalue;k=v", u"k=v\\"}) {
      HvWStr bag = bad;
      (void)bf->GetBagValue(bag, u"k");
      bf->SetBagValue(bag, u"x", u"1");
      QCOMPARE(Q(bf->GetBagValue(bag, u"x")), QString("1"));
    }
    // A piece without an equals sign is passed over, and the entry after it is still found.
    HvWStr bag = u"novalue;k=v";
    QCOMPARE(Q(bf->GetBagValue(bag, u"k")), QString("v"));
    QCOMPARE(bf->BoolToText(true), HvWStr(u"1"));
    QCOMPARE(bf->BoolToText(false), HvWStr(u"0"));
    QVERIFY(bf->NewUniqueText() != bf->NewUniqueText());
  }

  // A text names a day, a month or a year; from is the first day it covers and to the last. Text
  // that is no valid date gives a null date on both sides.
  void periodTextsToDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("month") << "2024-03" << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    // A month may have one digit, and the last day follows the calendar: 2024 is a leap year, so
    // February ends on the 29th.
    QTest::newRow("short month") << "2024-2" << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    // Without separators the length decides: four digits are a year, six a year and month, eight a
    // full day.
    QTest::newRow("digits month") << "202411" << QDate(2024, 11, 1) << QDate(2024, 11, 30);
    QTest::newRow("day") << "2024-05-17" << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    QTest::newRow("digits day") << "20240517" << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    QTest::newRow("picker") << "2024.3" << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    QTest::newRow("chinese") << QStringLiteral("2024年3月") << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    QTest::newRow("year") << "2023" << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    QTest::newRow("with time") << "2024-05-17 10:11:12" << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    QTest::newRow("bad") << "abc" << QDate() << QDate();
    QTest::newRow("bad month") << "2024-13" << QDate() << QDate();
    // 2023 has no 29 February, and the text is refused instead of being moved to 1 March.
    QTest::newRow("bad day") << "2023-02-29" << QDate() << QDate();
    QTest::newRow("empty") << "" << QDate() << QDate();
  }
  void periodTextsToDates() {
    QFETCH(QString, text);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    auto sim = HostSim::Create();
    auto bf = Create<IGlobalAccess>(*sim)->GetBaseFuncs();
    HvDateTime f = bf->TextToDateFrom(W(text)), t = bf->TextToDateTo(W(text));
    // A null result is mapped to an invalid QDate, which equals the QDate() that the bad rows
    // expect.
    QCOMPARE(f.IsNull() ? QDate() : QDate(f.year, f.month, f.day), from);
    QCOMPARE(t.IsNull() ? QDate() : QDate(t.year, t.month, t.day), to);
  }

  void fileInUseAndWritable() {
    QTemporaryDir dir;
    auto sim = HostSim::Create();
    auto bf = Create<IGlobalAccess>(*sim)->GetBaseFuncs();
    const QString file = dir.filePath(QStringLiteral("缴款记录.xls"));
    QVERIFY(!bf->IsFileInUse(W(file)));  // missing file
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QVERIFY(!bf->IsFileInUse(W(file)));
    // Office programs mark an open document with a small file beside it. This form wraps the
    // document's full name in ".~lock." and "#"; the one below puts "~$" in front of it. The
    // marker is empty and already closed when checked, so its presence alone counts.
    QFile lock(dir.filePath(QStringLiteral(".~lock.缴款记录.xls#")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    QVERIFY(bf->IsFileInUse(W(file)));
    // The first marker has to go before the second is made, or the next check would pass because
    // of the wrong one.
    lock.remove();
    QFile owner(dir.filePath(QStringLiteral("~$缴款记录.xls")));
    QVERIFY(owner.open(QIODevice::WriteOnly));
    owner.close();
    QVERIFY(bf->IsFileInUse(W(file)));
    owner.remove();

    QVERIFY(bf->CheckFileWritable(W(file)));
    // A file that does not exist yet counts as writable when its folder exists, since an export
    // would create it.
    QVERIFY(bf->CheckFileWritable(W(dir.filePath("new.xls"))));
    QVERIFY(!QFile::exists(dir.filePath("new.xls")));  // the probe leaves nothing behind
    // Earlier records are dropped so that the count below covers just the one refusal, which must
    // also tell the user that the folder is missing.
    sim->ClearUiRecords();
    QVERIFY(!bf->CheckFileWritable(W(dir.filePath("missing/a.xls"))));
    QCOMPARE(int(sim->UiRecords().size()), 1);
    QVERIFY(sim->UiRecords()[0].text.contains(QStringLiteral("不存在")));
    QVERIFY(!bf->CheckFileWritable(W(dir.path())));
    QVERIFY(!bf->CheckFileWritable(u""));
  }

  void userConfigPersistsPerUser() {
    QTemporaryDir dir;
    const QString db = dir.filePath("host.db");
    {
      // The block ends the first simulator before the second one opens the same database, so the
      // values read there can only come from storage.
      auto sim = HostSim::Create(db);
      auto uc = Create<IGlobalAccess>(*sim)->GetUserConfig();
      QCOMPARE(Q(uc->ReadUserValue(u"SCJY", u"DownloadXY1", u"0")), QString("0"));
      uc->WriteUserValue(u"SCJY", u"DownloadXY1", u"1");
      uc->WriteUserValue(u"PayTaxDDGLTips", u"3_2024-05", u"1");
    }
    {
      auto sim = HostSim::Create(db);
      auto uc = Create<IGlobalAccess>(*sim)->GetUserConfig();
      QCOMPARE(Q(uc->ReadUserValue(u"SCJY", u"DownloadXY1", u"0")), QString("1"));
      QCOMPARE(Q(uc->ReadUserValue(u"PayTaxDDGLTips", u"3_2024-05", u"")), QString("1"));
      QCOMPARE(Q(uc->ReadUserValue(u"PayTaxDDGLTips", u"3_2024-06", u"")), QString());
      // INI mode: keys with group separators stay one key.
      sim->SetUserConfigFile(dir.filePath("user.ini"));
      // The configuration object was obtained before SetUserConfigFile and must follow the switch
      // to the file. Slash and backslash in the names must not split them into nested groups,
      // which the lookup of "a" and "b" below would expose.
      uc->WriteUserValue(u"a/b", u"c\\d/e", u"v=1;");
      QCOMPARE(Q(uc->ReadUserValue(u"a/b", u"c\\d/e", u"")), QString("v=1;"));
      QCOMPARE(Q(uc->ReadUserValue(u"a", u"b", u"none")), QString("none"));
      // The module's own keys in a file of the common layout, as other INI writers leave it.
      {
        // The file is replaced from outside while uc is in use, and the reads below must see the
        // new content, so values cannot be served from an earlier read.
        QFile f(dir.filePath("user.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\nx=1\r\n\r\n[SCJY]\r\nDownloadXY17=1\r\n\r\n[PayTaxDDGLTips]\r\n3_2026-12=1\r\n");
      }
      QCOMPARE(Q(uc->ReadUserValue(u"SCJY", u"DownloadXY17", u"0")), QString("1"));
      QCOMPARE(Q(uc->ReadUserValue(u"PayTaxDDGLTips", u"3_2026-12", u"")), QString("1"));
    }
  }

  // A write edits only its own key's line: other keys, lines the reader does not take as keys or
  // sections, comments, broken UTF-8 and line endings stay as they were, and a second write
  // replaces the line. replaced: the file's lines that the writes of [Main] and [Other] Key take.
  void userConfigWriteKeepsTheRestOfTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("replaced");
    // This key stands before any section and merely has "Other\" in its name. It is not Key of
    // [Other], so the write must add its own line and leave this one.
    QTest::newRow("group in a general key") << QByteArray("Other\\Key=\n") << QByteArrayList{};
    // Without the closing bracket neither line opens a section, so the Key= between them does not
    // belong to [Other] and has to survive.
    QTest::newRow("section without bracket") << QByteArray("[Other\nKey=\n[Other\\\n") << QByteArrayList{};
    // A quoted value does not run on to the next line: only the Key line is replaced, and the lone
    // quote below it stays.
    QTest::newRow("quote on its own line") << QByteArray("[Other]\nKey=\"\n\"\n") << QByteArrayList{"Key=\""};
    // The test splits the file at line feeds, so the replaced lines are listed with their carriage
    // return.
    QTest::newRow("comments and CRLF") << QByteArray("; kept\r\n[Main]\r\nKey=old\r\n# also kept\r\n[Other]\r\nKey=x\r\n")
                                       << QByteArrayList{"Key=old\r", "Key=x\r"};
    // The first write adds [Main] to a file whose last line is unfinished. Without a line break
    // put in first, the header would run into the value and change what [Other] Key reads.
    QTest::newRow("no final newline") << QByteArray("[Other]\nKey=y") << QByteArrayList{"Key=y"};
    // The mark directly before the bracket must not hide the section: its Key line is expected to
    // be found and replaced. The bytes that are not valid UTF-8 must be carried over unchanged, so
    // the file cannot simply be decoded and encoded again.
    QTest::newRow("byte-order mark, broken UTF-8")
        << QByteArray("\xEF\xBB\xBF[Other]\r\nKey=\xE9t\xE9\r\n[Main]\r\n\xFF\xFE=\r\n") << QByteArrayList{"Key=\xE9t\xE9\r"};
    QTest::newRow("empty") << QByteArray() << QByteArrayList{};
  }
  void userConfigWriteKeepsTheRestOfTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath("userconfig.ini");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(file);
    }
    auto sim = HostSim::Create();
    sim->SetUserConfigFile(path);
    auto uc = Create<IGlobalAccess>(*sim)->GetUserConfig();
    // The starting value of [Other] Key is whatever the reader makes of the row's file, or the
    // default. Writes to [Main] must not change it.
    const QString other = Q(uc->ReadUserValue(u"Other", u"Key", u"<default>"));
    // The values contain what an INI reader may treat specially: a semicolon, a space, quotes and
    // non-ASCII text. The second write also has to replace the line of the first.
    for (const QString& value : {QStringLiteral("v; 1"), QStringLiteral("中文 \"q\"")}) {
      uc->WriteUserValue(u"Main", u"Key", W(value));
      QCOMPARE(Q(uc->ReadUserValue(u"Main", u"Key", u"<default>")), value);
      QCOMPARE(Q(uc->ReadUserValue(u"Other", u"Key", u"<default>")), other);
    }
    uc->WriteUserValue(u"Other", u"Key", u"later");
    QCOMPARE(Q(uc->ReadUserValue(u"Other", u"Key", u"<default>")), QStringLiteral("later"));
    QCOMPARE(Q(uc->ReadUserValue(u"Main", u"Key", u"<default>")), QStringLiteral("中文 \"q\""));
    uc->WriteUserValue(u"Main", u"Key", u"v; 1");
    QCOMPARE(Q(uc->ReadUserValue(u"Main", u"Key", u"<default>")), QStringLiteral("v; 1"));
    QCOMPARE(Q(uc->ReadUserValue(u"Other", u"Key", u"<default>")), QStringLiteral("later"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    // Every other line is still there, with its own ending.
    for (const QByteArray& line : file.split('\n'))
      if (!line.isEmpty() && !replaced.contains(line)) QVERIFY2(now.contains(line), line.constData());
    QCOMPARE(now.startsWith("\xEF\xBB\xBF"), file.startsWith("\xEF\xBB\xBF"));
    // Five writes went to two sections, yet each header appears once: a write uses an existing
    // section and adds one only when it is absent.
    QCOMPARE(now.count("[Main]"), 1);
    QCOMPARE(now.count("[Other]"), 1);
    // Equal counts mean that each line feed has its carriage return, so added lines took over the
    // file's own ending.
    if (file.contains("\r\n")) QCOMPARE(now.count('\n'), now.count("\r\n"));
    QVERIFY(sim->DebugRecords().empty());
    // Hidden entries are listed too, so a temporary or backup file left behind by a write would
    // show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"userconfig.ini"});
  }

  // A write that cannot be made is refused with a log record that names the file and the reason;
  // the file stays byte for byte as it was.
  void userConfigRefusedWriteKeepsTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("folder");  // a folder in the file's place
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reason");
    const QByteArray small("[Main]\nKey=1\n");
    QTest::newRow("empty key") << small << false << QString() << "the key is empty";
    // The comment characters add 4 MiB to a small valid file, 4194317 bytes in all. Key=1 is still
    // in it, so the default returned below shows that the size alone stops the read.
    QTest::newRow("file too large") << small + QByteArray(4 * 1024 * 1024, ';') << false << "Key" << "larger than";
    QTest::newRow("folder") << QByteArray() << true << "Key" << "directory";
  }
  void userConfigRefusedWriteKeepsTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(bool, folder);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("userconfig.ini");
    if (folder) {
      QVERIFY(QDir(dir.path()).mkdir("userconfig.ini"));
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(file), file.size());
    }
    auto sim = HostSim::Create();
    sim->SetUserConfigFile(path);
    auto uc = Create<IGlobalAccess>(*sim)->GetUserConfig();
    uc->WriteUserValue(u"Main", W(key), u"2");
    // Not stored, and a file too large to be a configuration is not read either.
    QCOMPARE(Q(uc->ReadUserValue(u"Main", W(key), u"<default>")), QStringLiteral("<default>"));
    // One record for a write and a read: the refused write logs, and the read that falls back to
    // the default does not.
    QCOMPARE(int(sim->DebugRecords().size()), 1);
    const DebugRecord& r = sim->DebugRecords().front();
    QCOMPARE(r.kind, DebugRecord::LogW);
    QVERIFY2(r.text.contains("WriteUserValue") && r.text.contains(QDir::toNativeSeparators(path)) && r.text.contains(reason),
             qPrintable(r.text));
    if (folder) {
      QVERIFY(QFileInfo(path).isDir());
      QVERIFY(QDir(path).isEmpty());
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QVERIFY(f.readAll() == file);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"userconfig.ini"});
  }

  void environmentLoginPortalAndEvents() {
    auto sim = HostSim::Create();
    auto ga = Create<IGlobalAccess>(*sim);
    sim->SetAppDir("/opt/app");
    sim->SetTempDir("/var/tmp/");
    auto env = ga->GetAppEnvironment();
    // Folder texts end in exactly one slash: "/opt/app" gains it, and "/var/tmp/" does not get a
    // second.
    QCOMPARE(Q(env->GetAppDir()), QString("/opt/app/"));
    QCOMPARE(Q(env->GetTempDir()), QString("/var/tmp/"));
    QCOMPARE(Q(env->GetRegionName()), QString("Default"));
    auto login = ga->GetLoginInfo();
    // The date text follows the host's clock until one is set.
    sim->SetToday(QDate(2026, 12, 20));
    QCOMPARE(Q(login->GetCurrentDateText()), QString("2026-12"));
    sim->SetToday(QDate(2027, 1, 1));
    QCOMPARE(Q(login->GetCurrentDateText()), QString("2027-01"));
    // A text set explicitly takes precedence over the date given to SetToday, which until now
    // supplied the year and month.
    sim->SetCurrentDateText("2024-05");
    QCOMPARE(Q(login->GetCurrentDateText()), QString("2024-05"));
    sim->SetUsesLocalNetConfig(false);
    QVERIFY(!login->UsesLocalNetConfig());
    QCOMPARE(Q(ga->GetCurrentNsr()->GetXM()), QStringLiteral("示例商贸有限公司"));

    auto portal = Create<IPortalPlatform>(*sim);
    QVERIFY(!portal->GetCommunication(u"GRSDSFSJSCOMMUNICATION", u"Default"));
    // The name is registered in mixed case and looked up in capitals, so matching ignores case.
    // The portal object already in hand sees the new server without being created again.
    sim->SetPortalServer("GRSDSFSJSCommunication", "http://10.1.2.3", 8080);
    auto comm = portal->GetCommunication(u"GRSDSFSJSCOMMUNICATION", u"Default");
    QVERIFY(comm && comm->GetServer());
    QCOMPARE(Q(comm->GetServer()->GetAddress()), QString("http://10.1.2.3"));
    QCOMPARE(comm->GetServer()->GetPort(), 8080);

    auto table = Create<ICodeDict>(*sim)->GetCodeDictTable();
    QCOMPARE(Q(table->GetCertTypeName(u"201")), QStringLiteral("居民身份证"));
    QVERIFY(table->GetCertTypeName(u"999").empty());

    auto logm = Create<ILogManager>(*sim);
    logm->SubmitEvents(u"[{\"eventid\":\"KTVNHPLB132005000001\"}]");
    // The event text is kept exactly as submitted, one entry per call, so it can be compared as a
    // string.
    QCOMPARE(sim->UsageEvents(), QStringList{"[{\"eventid\":\"KTVNHPLB132005000001\"}]"});

    auto share = ga->GetBaseFuncs()->GetShareData();
    share->WriteTrace(u"TfrmSFXYJSView[] FormClose In");
    share->RefreshModalState();
    share->RefreshModalState();
    QCOMPARE(sim->ShareTraceLines(), QStringList{"TfrmSFXYJSView[] FormClose In"});
    // Refreshes are counted one by one; two calls in a row are not merged.
    QCOMPARE(sim->ModalRefreshCount(), 2);
  }
};

QTEST_MAIN(TestHostSimFramework)
#include "tst_hostsim_framework.moc"
