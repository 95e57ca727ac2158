// The input-method switch on the memory backend. Timers are real (500 ms hooking, 350 ms
// profile activation): the tests wait for states, never for durations.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "input/f_IMEAutoSet.h"
#include "platform/ime/hv_Ime.h"

namespace {

constexpr hvime::HKL kPlain = 0x04090409u;
constexpr hvime::HKL kIme = 0xE0200804u;   // above 2147483647
constexpr hvime::HKL kIme2 = 0xE0010804u;
const QString kImeText = QStringLiteral("3760195588");

QLineEdit* Field(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setProperty("ImeName", QStringLiteral("preset"));
  parent->layout()->addWidget(e);
  return e;
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// A window of its own class: the class name is the file's section.
class TfrmImeProbe : public QWidget {
  Q_OBJECT
 public:
  TfrmImeProbe() {
    setObjectName(QStringLiteral("frmImeProbe"));
    new QVBoxLayout(this);
    edtA = Field(this, "edtA");
    edtB = Field(this, "edtB");
    edtPlain = new QLineEdit(this);  // no "ImeName": left alone
    edtPlain->setObjectName(QStringLiteral("edtPlain"));
    layout()->addWidget(edtPlain);
    pnlInner = new QWidget(this);
    new QVBoxLayout(pnlInner);
    layout()->addWidget(pnlInner);
    edtInner = Field(pnlInner, "edtInner");
    resize(300, 200);
  }
  QLineEdit* edtA;
  QLineEdit* edtB;
  QLineEdit* edtPlain;
  QWidget* pnlInner;
  QLineEdit* edtInner;
};

// One window, its switch and the memory service it talks to.
struct Scene {
  QStringList trace;  // first: it outlives the window, whose destruction may still trace
  explicit Scene(hvime::MemoryInputMethodService* ime, const QString& cfg) {
    window = std::make_unique<TfrmImeProbe>();
    sw = new TIMEAutoSet(window.get());
    sw->SetInputMethodService(ime);
    sw->SetConfigPath(cfg);
    sw->SetTraceHook([this](const QString& line) { trace << line; });
  }
  // Shows the window the way the bases do and waits for the hooking tick.
  bool Show() {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return false;
    // The window gives its first field the focus; start from a field of no interest instead.
    window->edtPlain->setFocus();
    if (!QTest::qWaitFor([&] { return window->edtPlain->hasFocus(); }, 5000)) return false;
    sw->Start();
    return QTest::qWaitFor([&] { return sw->IsHooked(window->edtA); }, 5000);
  }
  int TraceCount(const QString& prefix) const {
    int n = 0;
    for (const auto& l : trace) n += l.startsWith(prefix) ? 1 : 0;
    return n;
  }
  std::unique_ptr<TfrmImeProbe> window;
  TIMEAutoSet* sw;
};

class TestIMEAutoSet : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void hooksOnlyFieldsWithImeName();
  void imeLayoutAboveInt32StoredAndRestoredAsPositiveDecimal();
  void plainLayoutWritesNothingAndCacheForgets();
  void unusableStoredValueGivesEmptyImeName_data();
  void unusableStoredValueGivesEmptyImeName();
  void lateFieldHookedAtNextTickAndAppliedWhenFocused();
  void profileStoredAndActivatedAfterDelay();
  void withoutTextServicesOnlyLayoutsAreRemembered();
  void showingTwiceDoesNotChainTwice();
  void ownHandlerFailureStillSwitches();
  void destroyedFieldIsForgotten();
  void unwritableFileLeavesCacheAsMemory();

  void iniRoundTripIsVerbatimAndCannotInject_data();
  void iniRoundTripIsVerbatimAndCannotInject();
  void iniRewriteKeepsOtherLines();
  void lineEndingsStayPerLine_data();
  void lineEndingsStayPerLine();
  void writePastReadLimitIsRefused();
  void brokenUnicodeIsRefused();
  void malformedFileLosesNothing_data();
  void malformedFileLosesNothing();
  void oversizedFileIsNeitherReadNorRewritten();
  void moduleConfigPathIsAboveOwnDirectory();
  void headlessProcessUsesMemoryServiceWithoutTextServices();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<hvime::MemoryInputMethodService> ime_;
  QString cfg_;
};

void TestIMEAutoSet::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  cfg_ = dir_->filePath(QStringLiteral("InputIME.cfg"));
  ime_ = std::make_unique<hvime::MemoryInputMethodService>();
  ime_->AddLayout(kIme, true);
  ime_->AddLayout(kIme2, true);
}

void TestIMEAutoSet::cleanup() {
  ime_.reset();
  dir_.reset();
}

void TestIMEAutoSet::hooksOnlyFieldsWithImeName() {
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  auto* w = s.window.get();
  QVERIFY(s.sw->IsHooked(w->edtB));
  QVERIFY(s.sw->IsHooked(w->edtInner));  // nested below a panel
  QVERIFY(!s.sw->IsHooked(w->edtPlain));
  QVERIFY(!s.sw->IsHooked(w->pnlInner));
  QCOMPARE(s.sw->HookedCount(), 3);
  // Hooking empties the preferred input method so nothing else acts on it.
  QCOMPARE(w->edtA->property("ImeName").toString(), QString());
  QCOMPARE(w->edtPlain->property("ImeName"), QVariant());
  // Only hooked fields are traced.
  w->edtPlain->setFocus();
  w->edtA->setFocus();
  QCOMPARE(s.trace.filter("OnNewEnter:").join('|'), QStringLiteral("OnNewEnter:edtA_QLineEdit"));
}

void TestIMEAutoSet::imeLayoutAboveInt32StoredAndRestoredAsPositiveDecimal() {
  {
    Scene s(ime_.get(), cfg_);
    QVERIFY(s.Show());
    s.window->edtA->setFocus();
    QVERIFY(ime_->ActivateKeyboardLayout(kIme));  // the user picks the IME layout
    s.window->edtB->setFocus();                     // leaves A
    QVERIFY(s.trace.contains(QStringLiteral("aKeyBd = ") + kImeText));
    QString stored;
    QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &stored));
    QCOMPARE(stored, kImeText);
    QVERIFY(FileBytes(cfg_).contains("edtA_QLineEdit=3760195588"));

    // Back in A with another layout active: A's layout returns at once.
    QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
    s.window->edtA->setFocus();
    QCOMPARE(ime_->GetKeyboardLayout(), kIme);
    QVERIFY(s.trace.contains(QStringLiteral("ActivateKeyboardLayout = ") + kImeText));
  }
  // After a restart the file brings it back.
  QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
  Scene again(ime_.get(), cfg_);
  QVERIFY(again.Show());
  again.window->edtA->setFocus();
  QCOMPARE(ime_->GetKeyboardLayout(), kIme);
}

void TestIMEAutoSet::plainLayoutWritesNothingAndCacheForgets() {
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtA_QLineEdit", kImeText));
  const QByteArray before = FileBytes(cfg_);
  {
    Scene s(ime_.get(), cfg_);
    QVERIFY(s.Show());
    s.window->edtA->setFocus();
    QCOMPARE(ime_->GetKeyboardLayout(), kIme);  // from the file
    QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
    s.window->edtB->setFocus();  // leaves A with a plain layout
    QCOMPARE(FileBytes(cfg_), before);

    // The next entry finds nothing remembered: no switch, "ImeName" emptied.
    QVERIFY(ime_->ActivateKeyboardLayout(kIme2));
    const int activations = ime_->LayoutActivations();
    s.window->edtA->setProperty("ImeName", QStringLiteral("preset"));
    s.window->edtA->setFocus();
    QCOMPARE(ime_->LayoutActivations(), activations);
    QCOMPARE(ime_->GetKeyboardLayout(), kIme2);
    QCOMPARE(s.window->edtA->property("ImeName").toString(), QString());
    QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
    s.window->edtPlain->setFocus();
    QString stored;
    QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &stored));
    QCOMPARE(stored, kImeText);
  }
  // The file's older value applies after a restart.
  QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
  Scene again(ime_.get(), cfg_);
  QVERIFY(again.Show());
  again.window->edtA->setFocus();
  QCOMPARE(ime_->GetKeyboardLayout(), kIme);
}

void TestIMEAutoSet::unusableStoredValueGivesEmptyImeName_data() {
  QTest::addColumn<QString>("stored");  // null: no entry at all
  QTest::newRow("zero") << QStringLiteral("0");
  QTest::newRow("missing") << QString();
  QTest::newRow("plain layout") << QString::number(kPlain);
  QTest::newRow("unknown layout") << QStringLiteral("12345");
  QTest::newRow("not a number") << QStringLiteral("abc");
  QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999");
  QTest::newRow("broken guid") << QStringLiteral("{not-a-guid}");
}

void TestIMEAutoSet::unusableStoredValueGivesEmptyImeName() {
  QFETCH(QString, stored);
  if (!stored.isNull()) QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtA_QLineEdit", stored));
  ime_->SetTextServicesAvailable(true);
  ime_->AddProfile(hvime::EngineProfileGuid("pinyin"), "Pinyin");
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  s.window->edtA->setProperty("ImeName", QStringLiteral("preset"));
  const int activations = ime_->LayoutActivations();
  s.window->edtA->setFocus();
  QCOMPARE(s.window->edtA->property("ImeName").toString(), QString());
  QCOMPARE(ime_->LayoutActivations(), activations);
  QCOMPARE(s.TraceCount("ActivateKeyboardLayout"), 0);
  QTest::qWait(450);  // past the profile delay: nothing may be pending either
  QCOMPARE(ime_->ProfileActivations(), 0);
}

void TestIMEAutoSet::lateFieldHookedAtNextTickAndAppliedWhenFocused() {
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtLate_QLineEdit", kImeText));
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtDeep_QLineEdit", QString::number(kIme2)));
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  auto* late = Field(s.window.get(), "edtLate");  // on the window itself
  auto* deep = Field(s.window->pnlInner, "edtDeep");  // below an already hooked panel
  late->show();
  deep->show();
  QVERIFY(!s.sw->IsHooked(late));
  late->setFocus();
  QVERIFY(late->hasFocus());
  QCOMPARE(ime_->GetKeyboardLayout(), kPlain);  // not hooked yet: nothing happened
  QTRY_VERIFY(s.sw->IsHooked(late));
  QVERIFY(s.sw->IsHooked(deep));
  // The focused late field got its layout at once; the other one waits for its entry.
  QCOMPARE(ime_->GetKeyboardLayout(), kIme);
  QCOMPARE(s.TraceCount("ActivateKeyboardLayout"), 1);
  deep->setFocus();
  QCOMPARE(ime_->GetKeyboardLayout(), kIme2);
}

void TestIMEAutoSet::profileStoredAndActivatedAfterDelay() {
  const QUuid pinyin = hvime::EngineProfileGuid("pinyin");
  const QUuid wubi = hvime::EngineProfileGuid("wubi");
  ime_->SetTextServicesAvailable(true);
  ime_->AddProfile(pinyin, "Pinyin");
  ime_->AddProfile(wubi, "Wubi");
  ime_->AddProfile(hvime::EngineProfileGuid("off"), "Disabled", false);
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  s.window->edtA->setFocus();
  ime_->SetActiveProfile(wubi);
  s.window->edtB->setFocus();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, hvime::GuidText(wubi));
  QVERIFY(stored.startsWith('{') && stored.endsWith('}'));

  ime_->SetActiveProfile(pinyin);
  s.window->edtA->setFocus();
  QCOMPARE(ime_->ActiveProfile(), pinyin);  // a profile is switched after a short delay
  QTRY_COMPARE(ime_->ActiveProfile(), wubi);
  QVERIFY(s.trace.contains(QStringLiteral("SetCTFIME[") + hvime::GuidText(wubi) + "] ret = SET_OK"));

  // A stored disabled profile is never activated.
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtInner_QLineEdit", hvime::GuidText(hvime::EngineProfileGuid("off"))));
  s.window->edtInner->setFocus();
  QTRY_VERIFY(s.trace.last().startsWith(QStringLiteral("SetCTFIME[") + hvime::GuidText(hvime::EngineProfileGuid("off"))));
  QVERIFY(s.trace.last().endsWith("ret = "));
  QCOMPARE(ime_->ActiveProfile(), wubi);
}

void TestIMEAutoSet::withoutTextServicesOnlyLayoutsAreRemembered() {
  // No framework: a profile may look active, but only the layout is seen and stored.
  ime_->AddProfile(hvime::EngineProfileGuid("pinyin"), "Pinyin");
  ime_->SetActiveProfile(hvime::EngineProfileGuid("pinyin"));
  QVERIFY(!ime_->TextServicesAvailable());
  QVERIFY(ime_->CreateInputProcessorProfiles() == nullptr);
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  s.window->edtA->setFocus();
  QVERIFY(ime_->ActivateKeyboardLayout(kIme));
  s.window->edtB->setFocus();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, kImeText);

  // A profile in the file cannot be activated without text services; nothing breaks.
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtInner_QLineEdit", hvime::GuidText(hvime::EngineProfileGuid("pinyin"))));
  ime_->SetActiveProfile({});
  s.window->edtInner->setFocus();
  QTRY_VERIFY(s.trace.last().startsWith("SetCTFIME[{"));
  QCOMPARE(ime_->ProfileActivations(), 0);
}

void TestIMEAutoSet::showingTwiceDoesNotChainTwice() {
  Scene s(ime_.get(), cfg_);
  int ownEnter = 0, ownExit = 0;
  SetFieldEnterHandler(s.window->edtA, [&](QWidget*) { ++ownEnter; });
  SetFieldExitHandler(s.window->edtA, [&](QWidget*) { ++ownExit; });
  QVERIFY(s.Show());
  // Shown again: the show handler starts the switch again and every field is walked again
  // (the field added meanwhile proves that walk ran).
  s.sw->Start();
  auto* late = Field(s.window.get(), "edtLate");
  QTRY_VERIFY(s.sw->IsHooked(late));
  QCOMPARE(s.sw->HookedCount(), 4);

  s.window->edtA->setFocus();
  s.window->edtB->setFocus();
  QCOMPARE(ownEnter, 1);
  QCOMPARE(ownExit, 1);
  QCOMPARE(s.TraceCount("OnNewEnter:edtA"), 1);
  QCOMPARE(s.TraceCount("OnNewExit:edtA"), 1);

  // Calling the property runs the chain, as an owner's own dispatch would.
  FieldEnterHandler(s.window->edtA)(s.window->edtA);
  QCOMPARE(ownEnter, 2);
  QCOMPARE(s.TraceCount("OnNewEnter:edtA"), 2);

  // Destroying the switch gives the field its own handlers back and stops switching.
  QLineEdit* a = s.window->edtA;
  delete s.sw;
  s.sw = nullptr;
  FieldEnterHandler(a)(a);
  QCOMPARE(ownEnter, 3);
  QCOMPARE(s.TraceCount("OnNewEnter:edtA"), 2);
  a->setFocus();
  QCOMPARE(s.TraceCount("OnNewEnter:edtA"), 2);
  QVERIFY(FieldEnterHandler(s.window->edtB) == nullptr);  // it had none
}

void TestIMEAutoSet::ownHandlerFailureStillSwitches() {
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtA_QLineEdit", kImeText));
  Scene s(ime_.get(), cfg_);
  SetFieldEnterHandler(s.window->edtA, [](QWidget*) { throw std::runtime_error("enter failed"); });
  SetFieldExitHandler(s.window->edtA, [](QWidget*) { throw 42; });
  QVERIFY(s.Show());
  s.window->edtA->setFocus();
  QCOMPARE(ime_->GetKeyboardLayout(), kIme);
  QVERIFY(ime_->ActivateKeyboardLayout(kIme2));
  s.window->edtB->setFocus();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &stored));
  QCOMPARE(stored, QString::number(kIme2));
}

void TestIMEAutoSet::destroyedFieldIsForgotten() {
  Scene s(ime_.get(), cfg_);
  QVERIFY(s.Show());
  s.window->edtA->setFocus();
  QVERIFY(ime_->ActivateKeyboardLayout(kIme));
  delete s.window->edtA;  // destroyed while focused
  s.window->edtA = nullptr;
  QCOMPARE(s.sw->HookedCount(), 2);
  // Its focus loss during destruction must not be stored under a wrong key.
  QVERIFY(!FileBytes(cfg_).contains("_QWidget"));
  // A field created and destroyed before the tick leaves nothing behind.
  auto* brief = Field(s.window.get(), "edtBrief");
  delete brief;
  auto* kept = Field(s.window.get(), "edtKept");
  QTRY_VERIFY(s.sw->IsHooked(kept));
  QCOMPARE(s.sw->HookedCount(), 3);

  // Closing the window leaves the focused field: stored under the window's own class.
  s.window->edtB->setFocus();
  QVERIFY(ime_->ActivateKeyboardLayout(kIme2));
  s.window.reset();
  QString stored;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtB_QLineEdit", &stored));
  QCOMPARE(stored, QString::number(kIme2));
  QVERIFY(!FileBytes(cfg_).contains("[QWidget]"));
}

void TestIMEAutoSet::unwritableFileLeavesCacheAsMemory() {
  // The configuration path is a directory: nothing can be read or written there.
  const QString blocked = dir_->filePath("blocked");
  QVERIFY(QDir().mkpath(blocked));
  Scene s(ime_.get(), blocked);
  QVERIFY(s.Show());
  s.window->edtA->setFocus();
  QVERIFY(ime_->ActivateKeyboardLayout(kIme));
  s.window->edtB->setFocus();
  QVERIFY(ime_->ActivateKeyboardLayout(kPlain));
  s.window->edtA->setFocus();
  QCOMPARE(ime_->GetKeyboardLayout(), kIme);
  QVERIFY(QFileInfo(blocked).isDir());
}

void TestIMEAutoSet::iniRoundTripIsVerbatimAndCannotInject_data() {
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::newRow("plain") << "TfrmSFXYJSView" << "edtXM_TEdit" << "3760195588";
  QTest::newRow("value starts a section") << "W" << "k" << "x\n[Evil]\nk=v";
  QTest::newRow("key carries =") << "W" << "a=b" << "1";
  QTest::newRow("section brackets") << "W]\n[Evil" << "k" << "2";
  QTest::newRow("comment marks and percent") << "W;#" << "%41;k" << "%zz#";
  QTest::newRow("blanks at the ends") << " W " << " k " << " v ";
  QTest::newRow("cr only") << "W" << "k\r" << "v\rk2=v2";
  QTest::newRow("chinese") << QStringLiteral("窗口") << QStringLiteral("字段_类") << QStringLiteral("{值}");
  const QString bom(QChar(0xFEFF));
  QTest::newRow("bom starts the key") << "W" << bom + "k" << "1";
  QTest::newRow("bom starts section and value") << bom + "W" << "k" << bom + "v";
  QTest::newRow("bom is the whole key") << "W" << bom << bom + bom;
  QTest::newRow("bom inside and at the end") << QStringLiteral("W") + bom << QStringLiteral("k") + bom + "k" << "v" + bom;
}

void TestIMEAutoSet::iniRoundTripIsVerbatimAndCannotInject() {
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, value);
  QVERIFY(TIMEIniFile::Write(cfg_, "Other", "k", "keep"));
  QVERIFY(TIMEIniFile::Write(cfg_, section, key, value));
  QString back;
  QVERIFY(TIMEIniFile::Read(cfg_, section, key, &back));
  QCOMPARE(back, value);
  QVERIFY(TIMEIniFile::Read(cfg_, "Other", "k", &back));
  QCOMPARE(back, QStringLiteral("keep"));
  // Nothing else became readable: exactly two sections with one key each.
  QVERIFY(!TIMEIniFile::Read(cfg_, "Evil", "k", &back));
  QVERIFY(!TIMEIniFile::Read(cfg_, section, "k2", &back));
  const QList<QByteArray> lines = FileBytes(cfg_).split('\n');
  int headers = 0, entries = 0;
  for (const QByteArray& l : lines) {
    if (l.trimmed().startsWith('[')) ++headers;
    if (l.contains('=')) ++entries;
  }
  QCOMPARE(headers, 2);
  QCOMPARE(entries, 2);
  // Writing again replaces instead of adding.
  QVERIFY(TIMEIniFile::Write(cfg_, section, key, "again"));
  QVERIFY(TIMEIniFile::Read(cfg_, section, key, &back));
  QCOMPARE(back, QStringLiteral("again"));
  QCOMPARE(FileBytes(cfg_).count('='), 2);
}

void TestIMEAutoSet::iniRewriteKeepsOtherLines() {
  {
    QFile f(cfg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; remembered input methods\r\n[TfrmA]\r\nedt1_TEdit=1\r\nstray line\r\n\r\n[TfrmB]\r\nedt2_TEdit=2\r\n");
  }
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmA", "edt3_TEdit", "3"));
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmB", "edt2_TEdit", "22"));
  const QByteArray text = FileBytes(cfg_);
  QCOMPARE(text, QByteArray("; remembered input methods\r\n[TfrmA]\r\nedt1_TEdit=1\r\nstray line\r\nedt3_TEdit=3\r\n\r\n"
                            "[TfrmB]\r\nedt2_TEdit=22\r\n"));
  QString v;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmA", "edt1_TEdit", &v));
  QCOMPARE(v, QStringLiteral("1"));
  QVERIFY(!TIMEIniFile::Read(cfg_, "TfrmB", "edt1_TEdit", &v));
  QVERIFY(!TIMEIniFile::Read(dir_->filePath("none.cfg"), "TfrmA", "edt1_TEdit", &v));
}

void TestIMEAutoSet::lineEndingsStayPerLine_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QByteArray>("expected");
  // A line the code adds takes the ending of the line above it.
  QTest::newRow("mixed") << QByteArray("[TfrmA]\r\nedt1_TEdit=1\nedt2_TEdit=2\r\n")
                         << QByteArray("[TfrmA]\r\nedt1_TEdit=1\nedt2_TEdit=2\r\nedt3_TEdit=3\r\n"
                                       "\r\n[TfrmB]\r\nedt2_TEdit=22\r\n");
  QTest::newRow("comment ends the section") << QByteArray("[TfrmA]\r\nedt1_TEdit=1\r\n; note\n")
                                            << QByteArray("[TfrmA]\r\nedt1_TEdit=1\r\n; note\nedt3_TEdit=3\n"
                                                          "\n[TfrmB]\nedt2_TEdit=22\n");
  QTest::newRow("no ending at the end") << QByteArray("[TfrmA]\r\nedt1_TEdit=1")
                                        << QByteArray("[TfrmA]\r\nedt1_TEdit=1\r\nedt3_TEdit=3\r\n\r\n[TfrmB]\r\nedt2_TEdit=22\r\n");
  QTest::newRow("replaced line keeps its ending") << QByteArray("[TfrmB]\nedt2_TEdit=2\r\n[TfrmA]\r\nedt1_TEdit=1\n")
                                                  << QByteArray("[TfrmB]\nedt2_TEdit=22\r\n[TfrmA]\r\nedt1_TEdit=1\nedt3_TEdit=3\n");
}

void TestIMEAutoSet::lineEndingsStayPerLine() {
  QFETCH(QByteArray, content);
  QFETCH(QByteArray, expected);
  {
    QFile f(cfg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmA", "edt3_TEdit", "3"));
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmB", "edt2_TEdit", "22"));
  QCOMPARE(FileBytes(cfg_), expected);
  QString v;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmA", "edt1_TEdit", &v));
  QCOMPARE(v, QStringLiteral("1"));
}

void TestIMEAutoSet::writePastReadLimitIsRefused() {
  // Just below the limit: the next entry would push the file past what the reader accepts.
  constexpr int kLimit = 4 * 1024 * 1024;
  QByteArray near("[TfrmImeProbe]\nedtA_QLineEdit=3760195588\n;");
  near += QByteArray(kLimit - near.size() - 1, 'x') + '\n';
  QCOMPARE(near.size(), kLimit);
  {
    QFile f(cfg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(near);
  }
  QString v;
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &v));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("would exceed the limit"));
  QVERIFY(!TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtB_QLineEdit", "1"));
  QCOMPARE(FileBytes(cfg_), near);
  // A rewrite that keeps the size still goes through, and the file stays readable.
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtA_QLineEdit", "3760195589"));
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &v));
  QCOMPARE(v, QStringLiteral("3760195589"));
  QCOMPARE(QFileInfo(cfg_).size(), qint64(kLimit));
}

void TestIMEAutoSet::brokenUnicodeIsRefused() {
  QVERIFY(TIMEIniFile::Write(cfg_, "W", "k", "keep"));
  const QByteArray before = FileBytes(cfg_);
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not valid Unicode"));
  QVERIFY(!TIMEIniFile::Write(cfg_, "W", QStringLiteral("k") + QChar(0xD800), "1"));
  QCOMPARE(FileBytes(cfg_), before);
}

void TestIMEAutoSet::malformedFileLosesNothing_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("binary") << QByteArray("\x00\xFF\xFE[\x01=\x02\n\x80\x81\n", 12);
  QTest::newRow("broken utf-8 and gbk") << QByteArray("[\xB4\xB0\xBF\xDA]\n\xC3\x28=1\n");
  QTest::newRow("half sections") << QByteArray("[\n]\n[[]]\n=\n==\n[TfrmImeProbe\nedtA_QLineEdit=9\n");
  QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[X]\nk=v\n");
}

void TestIMEAutoSet::malformedFileLosesNothing() {
  QFETCH(QByteArray, content);
  {
    QFile f(cfg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QString v;
  // "[TfrmImeProbe" is not a section header: its key is not read as one of that section.
  QVERIFY(!TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &v));
  QVERIFY(TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtA_QLineEdit", kImeText));
  QVERIFY(TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &v));
  QCOMPARE(v, kImeText);
  QVERIFY2(FileBytes(cfg_).startsWith(content), "the earlier bytes are kept as they were");
}

void TestIMEAutoSet::oversizedFileIsNeitherReadNorRewritten() {
  QByteArray big("[TfrmImeProbe]\nedtA_QLineEdit=3760195588\n");
  big += QByteArray(5 * 1024 * 1024, ';');
  {
    QFile f(cfg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(big);
  }
  QString v;
  QVERIFY(!TIMEIniFile::Read(cfg_, "TfrmImeProbe", "edtA_QLineEdit", &v));
  QVERIFY(!TIMEIniFile::Write(cfg_, "TfrmImeProbe", "edtB_QLineEdit", "1"));
  QCOMPARE(QFileInfo(cfg_).size(), big.size());
}

void TestIMEAutoSet::moduleConfigPathIsAboveOwnDirectory() {
  // In this test the switch is linked into the test program itself.
  const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../InputIME.cfg");
  QCOMPARE(TIMEAutoSet::ModuleConfigPath(), expected);
  TfrmImeProbe w;
  TIMEAutoSet sw(&w);
  QCOMPARE(sw.ConfigPath(), expected);
}

void TestIMEAutoSet::headlessProcessUsesMemoryServiceWithoutTextServices() {
  hvime::IInputMethodService* service = hvime::InputMethodService();
  QVERIFY(service);
  QCOMPARE(service->BackendName(), QStringLiteral("memory"));
  QVERIFY(!service->TextServicesAvailable());
  QVERIFY(!service->IsIME(service->GetKeyboardLayout()));
  hvime::SetInputMethodService(ime_.get());
  QCOMPARE(hvime::InputMethodService(), ime_.get());
  hvime::SetInputMethodService(nullptr);
  QCOMPARE(hvime::InputMethodService(), service);
}

QTEST_MAIN(TestIMEAutoSet)
#include "tst_IMEAutoSet.moc"
