// The fcitx5 backend against a stand-in controller on a private D-Bus daemon started here. The
// daemon activates nothing, so an fcitx5 installed on the machine never answers in its place.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "input/f_IMEAutoSet.h"
#include "tests/ime/FcitxProbe.h"
#include "platform/ime/hv_Ime.h"
#include "tests/common/PrivateBus.h"

class TestImeFcitx5 : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void profilesAreTheGroupsEnginesWithNameBasedGuids();
  void reenteringFieldSwitchesBackToItsEngine();
  void frameworkGoneReportsNothing();

 private:
  bool StartFake();
  QString Current();
  void SetCurrent(const QString& engine);

  hvtest::PrivateBus bus_;
  QString address_;
  std::unique_ptr<QProcess> fake_;
  std::unique_ptr<QTemporaryDir> dir_;
};

void TestImeFcitx5::initTestCase() {
  QVERIFY2(bus_.Start(), qPrintable(bus_.Error()));
  address_ = bus_.Address();
  QVERIFY(QDBusConnection::connectToBus(address_, "control").isConnected());
  // A bus on which no framework answers gives no service.
  QVERIFY(hvime::CreateFcitx5Service(address_) == nullptr);
}

void TestImeFcitx5::cleanupTestCase() {
  QDBusConnection::disconnectFromBus("control");
  bus_.Stop();
}

bool TestImeFcitx5::StartFake() {
  fake_ = std::make_unique<QProcess>();
  fake_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  fake_->start(HV_FAKE_FCITX5, {address_});
  if (!fake_->waitForStarted(10000)) return false;
  return QTest::qWaitFor([&] {
    fake_->waitForReadyRead(50);
    return fake_->canReadLine() && fake_->readLine().startsWith("ready");
  }, 10000);
}

void TestImeFcitx5::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(StartFake());
}

void TestImeFcitx5::cleanup() {
  if (fake_) {
    fake_->kill();
    fake_->waitForFinished(5000);
    fake_.reset();
  }
  // The next fake takes the name only once this one has lost it.
  auto bus = QDBusConnection(QDBusConnection::connectToBus(address_, "control"));
  QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered("org.fcitx.Fcitx5").value(), 15000);
  dir_.reset();
}

QString TestImeFcitx5::Current() {
  auto msg = QDBusMessage::createMethodCall("org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                                            "CurrentInputMethod");
  const QDBusMessage r = QDBusConnection(QDBusConnection::connectToBus(address_, "control")).call(msg);
  return r.arguments().isEmpty() ? QString() : r.arguments().at(0).toString();
}

void TestImeFcitx5::SetCurrent(const QString& engine) {
  auto msg = QDBusMessage::createMethodCall("org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                                            "SetCurrentIM");
  msg << engine;
  QDBusConnection(QDBusConnection::connectToBus(address_, "control")).call(msg);
}

void TestImeFcitx5::profilesAreTheGroupsEnginesWithNameBasedGuids() {
  auto service = hvime::CreateFcitx5Service(address_);
  QVERIFY(service);
  QCOMPARE(service->BackendName(), QStringLiteral("fcitx5"));
  QVERIFY(service->TextServicesAvailable());
  // Keyboard layouts are plain layouts.
  const hvime::HKL layout = service->GetKeyboardLayout();
  QVERIFY(layout != 0);
  QVERIFY(!service->IsIME(layout));

  auto profiles = service->CreateInputProcessorProfiles();
  QVERIFY(profiles);
  hvime::LANGID lang = 1;
  QVERIFY(profiles->GetCurrentLanguage(&lang));
  QList<QUuid> ids;
  QVERIFY(profiles->EnumProfiles(lang, &ids));
  const QUuid pinyin = hvime::EngineProfileGuid("pinyin");
  const QUuid wubi = hvime::EngineProfileGuid("wubi");
  QCOMPARE(ids, (QList<QUuid>{pinyin, wubi}));  // the layout engine and engines outside the group are not
  QCOMPARE(pinyin, hvime::EngineProfileGuid("pinyin"));
  QVERIFY(pinyin != wubi);
  QCOMPARE(pinyin.version(), QUuid::Sha1);
  QString description;
  QVERIFY(profiles->GetDescription(lang, wubi, &description));
  QCOMPARE(description, QStringLiteral("五笔"));
  bool enabled = false, active = true;
  QVERIFY(profiles->IsEnabled(lang, wubi, &enabled) && enabled);
  QVERIFY(profiles->IsActive(lang, wubi, &active) && !active);
  QVERIFY(!profiles->Activate(lang, hvime::EngineProfileGuid("mozc")));

  QVERIFY(profiles->Activate(lang, wubi));
  QCOMPARE(Current(), QStringLiteral("wubi"));
  QVERIFY(profiles->IsActive(lang, wubi, &active) && active);
  // With an engine active, the layout is still the group's layout.
  QCOMPARE(service->GetKeyboardLayout(), layout);
  SetCurrent("pinyin");
  QVERIFY(service->ActivateKeyboardLayout(layout));
  QCOMPARE(Current(), QStringLiteral("keyboard-us"));
}

void TestImeFcitx5::reenteringFieldSwitchesBackToItsEngine() {
  auto service = hvime::CreateFcitx5Service(address_);
  QVERIFY(service);
  const QString cfg = dir_->filePath("InputIME.cfg");
  TfrmFcitxProbe w(service.get(), cfg);
  QVERIFY(w.ShowHooked());

  w.edtA->setFocus();
  SetCurrent("wubi");  // the user picks engine A in the field
  w.edtB->setFocus();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg, "TfrmFcitxProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, hvime::GuidText(hvime::EngineProfileGuid("wubi")));

  SetCurrent("keyboard-us");  // and something else in the other field
  w.edtA->setFocus();
  QTRY_COMPARE_WITH_TIMEOUT(Current(), QStringLiteral("wubi"), 15000);

  // Leaving with the keyboard layout active writes nothing; the file keeps engine A.
  SetCurrent("keyboard-us");
  w.edtPlain->setFocus();
  QVERIFY(TIMEIniFile::Read(cfg, "TfrmFcitxProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, hvime::GuidText(hvime::EngineProfileGuid("wubi")));
}

void TestImeFcitx5::frameworkGoneReportsNothing() {
  auto service = hvime::CreateFcitx5Service(address_);
  QVERIFY(service);
  fake_->kill();
  fake_->waitForFinished(5000);
  fake_.reset();
  auto profiles = service->CreateInputProcessorProfiles();
  hvime::LANGID lang = 0;
  QVERIFY(!profiles->GetCurrentLanguage(&lang));
  QVERIFY(!service->ActivateKeyboardLayout(service->GetKeyboardLayout()));
  QVERIFY(service->GetKeyboardLayout() != 0);  // a plain fallback layout

  // The switch keeps working: nothing is stored, nothing is activated.
  QStringList trace;  // outlives the window, whose closing still traces
  const QString cfg = dir_->filePath("InputIME.cfg");
  QVERIFY(TIMEIniFile::Write(cfg, "TfrmFcitxProbe", "edtA_QLineEdit", hvime::GuidText(hvime::EngineProfileGuid("wubi"))));
  TfrmFcitxProbe w(service.get(), cfg);
  w.ime->SetTraceHook([&](const QString& l) { trace << l; });
  QVERIFY(w.ShowHooked());
  w.edtA->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(!trace.isEmpty() && trace.last().startsWith("SetCTFIME[{"), 15000);
  QVERIFY(trace.last().endsWith("ret = "));
  w.edtB->setFocus();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg, "TfrmFcitxProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, hvime::GuidText(hvime::EngineProfileGuid("wubi")));
}

QTEST_MAIN(TestImeFcitx5)
#include "tst_ImeFcitx5.moc"
