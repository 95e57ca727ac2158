// The fcitx5 backend against the real fcitx5 daemon, started here on a private bus with a home
// folder of its own whose profile holds one group of "keyboard-us" and "pinyin". fcitx5 keeps a
// current input method per input context; a toolkit's input-method module would create the
// context of the window, here the test creates it through fcitx5's own D-Bus front end and
// focuses it, and the backend then switches fcitx5's input method for it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "input/f_IMEAutoSet.h"
#include "tests/ime/FcitxProbe.h"
#include "platform/ime/hv_Ime.h"
#include "tests/common/PrivateBus.h"

namespace {

const QString kFcitx = QStringLiteral("org.fcitx.Fcitx5");
// fcitx5's D-Bus front end for applications, under a name of its own.
const QString kFrontEnd = QStringLiteral("org.freedesktop.portal.Fcitx");
const QString kController = QStringLiteral("org.fcitx.Fcitx.Controller1");
constexpr int kStartMs = 60000;  // fcitx5 reads its keyboard layouts on start; generous under load

// fcitx5's front end asks for the client's properties as (name, value) pairs.
struct FcitxProperty {
  QString name, value;
};

QDBusArgument& operator<<(QDBusArgument& a, const FcitxProperty& p) {
  a.beginStructure();
  a << p.name << p.value;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, FcitxProperty& p) {
  a.beginStructure();
  a >> p.name >> p.value;
  a.endStructure();
  return a;
}

const char kProfile[] =
    "[Groups/0]\n"
    "Name=Default\n"
    "Default Layout=us\n"
    "DefaultIM=keyboard-us\n"
    "\n"
    "[Groups/0/Items/0]\n"
    "Name=keyboard-us\n"
    "Layout=\n"
    "\n"
    "[Groups/0/Items/1]\n"
    "Name=pinyin\n"
    "Layout=\n"
    "\n"
    "[GroupOrder]\n"
    "0=Default\n";

}  // namespace

Q_DECLARE_METATYPE(FcitxProperty)

class TestImeFcitx5Real : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();

  void groupEnginesAreTheProfiles();
  void fieldGetsItsInputMethodBackAlsoAfterRestart();

 private:
  QDBusConnection Control() const { return QDBusConnection(QStringLiteral("control")); }
  QString Current();
  bool SetCurrent(const QString& engine);
  QString Log() const;

  hvtest::PrivateBus bus_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<QProcess> fcitx_;
  QString inputContext_;
};

void TestImeFcitx5Real::initTestCase() {
  const QString fcitx5 = QStandardPaths::findExecutable(QStringLiteral("fcitx5"));
  if (fcitx5.isEmpty()) QSKIP("fcitx5 is not installed (packages fcitx5 and fcitx5-chinese-addons)");
  if (QStandardPaths::locate(QStandardPaths::GenericDataLocation, "fcitx5/inputmethod/pinyin.conf").isEmpty())
    QSKIP("fcitx5's pinyin engine is not installed (package fcitx5-chinese-addons)");
  QVERIFY2(bus_.Start(), qPrintable(bus_.Error()));
  QVERIFY(QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("control")).isConnected());

  home_ = std::make_unique<QTemporaryDir>();
  QVERIFY(home_->isValid());
  const QString config = home_->filePath(".config/fcitx5");
  const QString runtime = home_->filePath("run");
  QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
  QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  {
    QFile f(config + "/profile");
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(kProfile) > 0);
  }

  // Nothing of the user's desktop: no display, no session bus, no configuration.
  QProcessEnvironment env;
  env.insert("PATH", qEnvironmentVariable("PATH"));
  env.insert("HOME", home_->path());
  env.insert("XDG_CONFIG_HOME", home_->filePath(".config"));
  env.insert("XDG_DATA_HOME", home_->filePath(".local/share"));
  env.insert("XDG_CACHE_HOME", home_->filePath(".cache"));
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
  env.insert("LANG", "C.UTF-8");
  fcitx_ = std::make_unique<QProcess>();
  fcitx_->setProcessEnvironment(env);
  fcitx_->setProcessChannelMode(QProcess::MergedChannels);
  fcitx_->setStandardOutputFile(home_->filePath("fcitx5.log"));
  // Only what the test needs: the D-Bus controller and front end, layouts and pinyin.
  fcitx_->start(fcitx5, {"--disable=all", "--enable=dbus,dbusfrontend,keyboard,pinyin"});
  QVERIFY2(fcitx_->waitForStarted(10000), qPrintable(fcitx_->errorString()));

  auto iface = Control().interface();
  QVERIFY2(QTest::qWaitFor([&] { return iface->isServiceRegistered(kFcitx).value() || fcitx_->state() != QProcess::Running; },
                           kStartMs) &&
               fcitx_->state() == QProcess::Running,
           qPrintable("fcitx5 did not come up on the private bus:\n" + Log()));

  // The window's input context, as the toolkit's input-method module would create it.
  qDBusRegisterMetaType<FcitxProperty>();
  qDBusRegisterMetaType<QList<FcitxProperty>>();
  auto create = QDBusMessage::createMethodCall(kFrontEnd, "/org/freedesktop/portal/inputmethod", "org.fcitx.Fcitx.InputMethod1",
                                               "CreateInputContext");
  create << QVariant::fromValue(QList<FcitxProperty>{{"program", "tst_imefcitx5_real"}});
  // The front end takes its name a moment after the controller took fcitx5's.
  QDBusMessage created;
  QVERIFY2(QTest::qWaitFor([&] {
             created = Control().call(create, QDBus::Block, 10000);
             return created.type() == QDBusMessage::ReplyMessage && !created.arguments().isEmpty();
           }, kStartMs),
           qPrintable(created.errorMessage() + "\n" + Log()));
  inputContext_ = created.arguments().at(0).value<QDBusObjectPath>().path();
  QVERIFY(!inputContext_.isEmpty());
  const QDBusMessage focused = Control().call(
      QDBusMessage::createMethodCall(kFrontEnd, inputContext_, "org.fcitx.Fcitx.InputContext1", "FocusIn"), QDBus::Block, 10000);
  QVERIFY2(focused.type() == QDBusMessage::ReplyMessage, qPrintable(focused.errorMessage()));
  QVERIFY2(QTest::qWaitFor([&] { return Current() == QLatin1String("keyboard-us"); }, kStartMs),
           qPrintable("the focused context has no input method: " + Current() + "\n" + Log()));
}

void TestImeFcitx5Real::cleanupTestCase() {
  QDBusConnection::disconnectFromBus(QStringLiteral("control"));
  if (fcitx_ && fcitx_->state() != QProcess::NotRunning) {
    fcitx_->terminate();
    if (!fcitx_->waitForFinished(10000)) {
      fcitx_->kill();
      fcitx_->waitForFinished(5000);
    }
  }
  bus_.Stop();
}

QString TestImeFcitx5Real::Current() {
  const QDBusMessage r =
      Control().call(QDBusMessage::createMethodCall(kFcitx, "/controller", kController, "CurrentInputMethod"), QDBus::Block, 10000);
  return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() ? r.arguments().at(0).toString() : QString();
}

// What the user does with the framework's own switch key.
bool TestImeFcitx5Real::SetCurrent(const QString& engine) {
  auto msg = QDBusMessage::createMethodCall(kFcitx, "/controller", kController, "SetCurrentIM");
  msg << engine;
  if (Control().call(msg, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage) return false;
  return QTest::qWaitFor([&] { return Current() == engine; }, 10000);
}

QString TestImeFcitx5Real::Log() const {
  QFile f(home_ ? home_->filePath("fcitx5.log") : QString());
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
}

void TestImeFcitx5Real::groupEnginesAreTheProfiles() {
  auto service = hvime::CreateFcitx5Service(bus_.Address());
  QVERIFY(service);
  QCOMPARE(service->BackendName(), QStringLiteral("fcitx5"));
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
  QCOMPARE(ids, QList<QUuid>{pinyin});  // keyboard-us is a layout, not a profile
  QString description;
  QVERIFY(profiles->GetDescription(lang, pinyin, &description));
  QVERIFY2(!description.isEmpty() && description != QLatin1String("pinyin"), qPrintable(description));  // fcitx5's own name

  QVERIFY(profiles->Activate(lang, pinyin));
  QTRY_COMPARE_WITH_TIMEOUT(Current(), QStringLiteral("pinyin"), 10000);
  bool active = false;
  QVERIFY(profiles->IsActive(lang, pinyin, &active) && active);
  QVERIFY(service->ActivateKeyboardLayout(layout));
  QTRY_COMPARE_WITH_TIMEOUT(Current(), QStringLiteral("keyboard-us"), 10000);
}

void TestImeFcitx5Real::fieldGetsItsInputMethodBackAlsoAfterRestart() {
  auto service = hvime::CreateFcitx5Service(bus_.Address());
  QVERIFY(service);
  const QString cfg = home_->filePath("module/InputIME.cfg");
  const QString pinyinGuid = hvime::GuidText(hvime::EngineProfileGuid("pinyin"));
  {
    TfrmFcitxProbe w(service.get(), cfg);
    QVERIFY(w.ShowHooked());

    w.edtA->setFocus();
    QVERIFY(SetCurrent("pinyin"));  // the user picks pinyin in field A
    w.edtB->setFocus();
    QString stored;
    QVERIFY(TIMEIniFile::Read(cfg, "TfrmFcitxProbe", "edtA_QLineEdit", &stored));
    QCOMPARE(stored, pinyinGuid);

    QVERIFY(SetCurrent("keyboard-us"));  // and types English in field B
    w.edtA->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(Current(), QStringLiteral("pinyin"), 15000);
    w.edtPlain->setFocus();
    QVERIFY(SetCurrent("keyboard-us"));
  }
  // A new window of the same class (the host started again) reads the field's engine from the file.
  TfrmFcitxProbe w(service.get(), cfg);
  QVERIFY(w.ShowHooked());
  QCOMPARE(Current(), QStringLiteral("keyboard-us"));
  w.edtA->setFocus();
  QTRY_COMPARE_WITH_TIMEOUT(Current(), QStringLiteral("pinyin"), 15000);
}

QTEST_MAIN(TestImeFcitx5Real)
#include "tst_ImeFcitx5Real.moc"
