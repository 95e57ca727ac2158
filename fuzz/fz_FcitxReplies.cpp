// The fcitx5 backend of the input-method service (hv_ImeFcitx.cpp) against replies of any shape.
// A stand-in controller on a private bus of the target's own answers each call with what the
// input describes: an error, or up to three arguments of the expected and of other D-Bus types
// (texts, numbers, paths, variants, lists, the group's and the engine list's structures and
// structures of other shapes). Whatever the replies:
// - a reply is taken only when its arguments have the types the controller's interface gives
//   them; any other counts as no answer;
// - the profiles are the engines of the current group that are not keyboard layouts, in the
//   group's order, each once, and none at all when the group cannot be read;
// - a profile's description is its engine's display name from the engine list (the last entry
//   for it), else the engine's name; it is enabled, and active exactly when its engine is the
//   current one; activating it asks for its engine and for nothing else;
// - the keyboard layout is never 0, and is the current engine's when that is a layout; a layout
//   is made current only by asking for a keyboard engine of the group with that handle.
// The input is five replies in turn (CurrentInputMethod, CurrentInputMethodGroup,
// InputMethodGroupInfo, AvailableInputMethods, SetCurrentIM), each one byte (bit 7: error,
// bits 0-1: number of arguments) and its arguments, each a type byte and its contents.
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>

#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"
#include "platform/ime/hv_Ime.h"

// Structures of N texts and, with B, a flag: (ss) is a group entry, (ssssssb) an engine entry.
template <int N, bool B>
struct TRec {
  QString s[N];
  bool b = false;
};
template <int N, bool B>
QDBusArgument& operator<<(QDBusArgument& a, const TRec<N, B>& r) {
  a.beginStructure();
  for (const QString& s : r.s) a << s;
  if (B) a << r.b;
  a.endStructure();
  return a;
}
template <int N, bool B>
const QDBusArgument& operator>>(const QDBusArgument& a, TRec<N, B>& r) {
  a.beginStructure();
  for (QString& s : r.s) a >> s;
  if (B) a >> r.b;
  a.endStructure();
  return a;
}
using TRec1 = TRec<1, false>;
using TRec2 = TRec<2, false>;
using TRec3 = TRec<3, false>;
using TRec6 = TRec<6, false>;
using TRec7 = TRec<6, true>;
using TRec2b = TRec<2, true>;
Q_DECLARE_METATYPE(TRec1)
Q_DECLARE_METATYPE(TRec2)
Q_DECLARE_METATYPE(TRec3)
Q_DECLARE_METATYPE(TRec6)
Q_DECLARE_METATYPE(TRec7)
Q_DECLARE_METATYPE(TRec2b)

namespace {

enum TKind { kText, kBool, kInt, kPath, kVariant, kTexts, kGroup, kEngines, kRec1, kRec3, kRec6, kRec2b, kMap, kKinds };

// One argument of a reply, with what the harness needs to know of it.
struct TArg {
  TKind kind = kText;
  QVariant value;
  QString text;                // kText
  QList<TRec2> group;          // kGroup
  QList<TRec7> engines;        // kEngines
};

struct TReply {
  bool error = false;
  QList<TArg> args;
  QVariantList Values() const {
    QVariantList v;
    for (const TArg& a : args) v << a.value;
    return v;
  }
};

enum TMethod { kCurrent, kGroupName, kGroupInfo, kEngineList, kSetCurrent, kMethods };
const char* const kMethodNames[kMethods] = {"CurrentInputMethod", "CurrentInputMethodGroup", "InputMethodGroupInfo",
                                            "AvailableInputMethods", "SetCurrentIM"};

// Reads the input; past its end every byte is 0.
class TReader {
 public:
  TReader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t Byte() { return at_ < n_ ? d_[at_++] : 0; }
  // Engine-like names most of the time, any other text otherwise.
  QString Text() {
    static const QString pool[] = {QString(), QStringLiteral("keyboard-us"), QStringLiteral("pinyin"), QStringLiteral("wubi"),
                                   QStringLiteral("keyboard-de"), QStringLiteral("keyboard-"), QStringLiteral("Default"),
                                   QStringLiteral("us"), QStringLiteral("拼音"), QStringLiteral("mozc")};
    const uint8_t b = Byte();
    if (b < 0x80) return pool[b % std::size(pool)];
    QByteArray raw;
    for (int i = 0, len = b & 0x1F; i < len; ++i) raw += char(Byte());
    return QString::fromUtf8(raw).remove(QChar(0));  // a D-Bus string holds no NUL
  }
  template <class R>
  QList<R> Records() {
    QList<R> list;
    for (int i = 0, count = Byte() % 6; i < count; ++i) {
      R r;
      for (QString& s : r.s) s = Text();
      r.b = Byte() & 1;
      list << r;
    }
    return list;
  }
  TArg Arg() {
    TArg a;
    a.kind = TKind(Byte() % kKinds);
    switch (a.kind) {
      case kText: a.text = Text(); a.value = a.text; break;
      case kBool: a.value = bool(Byte() & 1); break;
      case kInt: a.value = int(Byte()) - 128; break;
      case kPath: a.value = QVariant::fromValue(QDBusObjectPath(Byte() & 1 ? "/controller" : "/")); break;
      case kVariant: a.value = QVariant::fromValue(QDBusVariant(Text())); break;
      case kTexts: a.value = QStringList{Text(), Text()}; break;
      case kGroup: a.group = Records<TRec2>(); a.value = QVariant::fromValue(a.group); break;
      case kEngines: a.engines = Records<TRec7>(); a.value = QVariant::fromValue(a.engines); break;
      case kRec1: a.value = QVariant::fromValue(Records<TRec1>()); break;
      case kRec3: a.value = QVariant::fromValue(Records<TRec3>()); break;
      case kRec6: a.value = QVariant::fromValue(Records<TRec6>()); break;
      case kRec2b: a.value = QVariant::fromValue(Records<TRec2b>()); break;
      case kMap: a.value = QVariantMap{{Text(), Text()}}; break;
      case kKinds: break;
    }
    return a;
  }
  TReply Reply() {
    TReply r;
    const uint8_t head = Byte();
    r.error = head & 0x80;
    for (int i = 0, n = head & 3; i < n; ++i) r.args << Arg();
    return r;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

// What the stand-in answers, and the engines it was asked to make current.
struct TScript {
  std::mutex lock;
  TReply replies[kMethods];
  QStringList asked;
};

TScript& Script() {
  static TScript& s = *new TScript;
  return s;
}

// The controller: every call answered from the script.
class TFakeController : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    TScript& s = Script();
    std::lock_guard<std::mutex> hold(s.lock);
    for (int i = 0; i < kMethods; ++i) {
      if (m.member() != QLatin1String(kMethodNames[i])) continue;
      if (i == kSetCurrent) s.asked << (m.arguments().isEmpty() ? QStringLiteral("<none>") : m.arguments().at(0).toString());
      const TReply& r = s.replies[i];
      bus.send(r.error ? m.createErrorReply(QStringLiteral("org.fcitx.Fcitx.Error"), QStringLiteral("refused"))
                       : m.createReply(r.Values()));
      return true;
    }
    bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
    return true;
  }
};

struct TEnv {
  TFuzzApplication<QCoreApplication> app;
  QProcess daemon;
  QString address;
  QThread worker;
  TFakeController* controller = new TFakeController;
  std::unique_ptr<hvime::IInputMethodService> service;

  TEnv() {
    qDBusRegisterMetaType<TRec1>();
    qDBusRegisterMetaType<TRec2>();
    qDBusRegisterMetaType<TRec3>();
    qDBusRegisterMetaType<TRec6>();
    qDBusRegisterMetaType<TRec7>();
    qDBusRegisterMetaType<TRec2b>();
    qDBusRegisterMetaType<QList<TRec1>>();
    qDBusRegisterMetaType<QList<TRec2>>();
    qDBusRegisterMetaType<QList<TRec3>>();
    qDBusRegisterMetaType<QList<TRec6>>();
    qDBusRegisterMetaType<QList<TRec7>>();
    qDBusRegisterMetaType<QList<TRec2b>>();
    StartBus();
    // The stand-in answers on a thread of its own: the backend's calls block the main thread.
    controller->moveToThread(&worker);
    worker.start();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-fcitx5"));
    if (!bus.registerVirtualObject(QStringLiteral("/controller"), controller) ||
        !bus.registerService(QStringLiteral("org.fcitx.Fcitx5")))
      Fail("the stand-in controller could not register");
    {
      std::lock_guard<std::mutex> hold(Script().lock);
      TArg current;
      current.value = QStringLiteral("keyboard-us");
      Script().replies[kCurrent].args = {current};
    }
    service = hvime::CreateFcitx5Service(address);
    if (!service) Fail("the backend did not connect to the stand-in");
  }
  // A bus daemon of its own, ended with this process however it ends.
  void StartBus() {
    const QString folder = QDir(FuzzRunDir()).filePath(QStringLiteral("bus"));
    QDir().mkpath(folder);
    const QString config = QDir(folder).filePath(QStringLiteral("session.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) Fail("cannot write the bus configuration");
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" + folder.toUtf8() + "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
    f.close();
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(10000)) Fail("dbus-daemon could not be started (package \"dbus\")");
    while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
    }
    address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    if (address.isEmpty()) Fail("dbus-daemon gave no address");
  }
  [[noreturn]] static void Fail(const char* why) {
    std::fprintf(stderr, "fuzz_fcitxreplies: %s\n", why);
    std::abort();
  }
};

// Only arguments of the interface's types are taken.
bool IsText(const TReply& r, int i) { return !r.error && r.args.size() > i && r.args[i].kind == kText; }

hvime::HKL LayoutHandle(const QString& engine) {
  const hvime::HKL h = hvime::EngineProfileGuid(engine).data1;
  return h ? h : 1u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the bus, its thread and the connections live as long as the process.
  static TEnv& env = *new TEnv;
  TReader in(data, size);
  TReply replies[kMethods];
  for (TReply& r : replies) r = in.Reply();
  {
    std::lock_guard<std::mutex> hold(Script().lock);
    for (int i = 0; i < kMethods; ++i) Script().replies[i] = replies[i];
    Script().asked.clear();
  }
  const auto asked = [] {
    std::lock_guard<std::mutex> hold(Script().lock);
    return Script().asked;
  };

  // What the replies say, read the way the interface defines them.
  const bool currentKnown = IsText(replies[kCurrent], 0);
  const QString current = currentKnown ? replies[kCurrent].args[0].text : QString();
  const TReply& info = replies[kGroupInfo];
  const bool groupKnown = IsText(replies[kGroupName], 0) && IsText(info, 0) && info.args.size() > 1 && info.args[1].kind == kGroup;
  QStringList groupEngines, profiles;
  if (groupKnown)
    for (const TRec2& e : info.args[1].group)
      if (!e.s[0].isEmpty()) groupEngines << e.s[0];
  for (const QString& e : groupEngines)
    if (!e.startsWith(QLatin1String("keyboard-")) && !profiles.contains(e)) profiles << e;
  QHash<QString, QString> names;
  const TReply& list = replies[kEngineList];
  if (!list.error && !list.args.isEmpty() && list.args[0].kind == kEngines)
    for (const TRec7& e : list.args[0].engines) names.insert(e.s[0], e.s[1]);
  const bool switched = !replies[kSetCurrent].error;

  std::unique_ptr<hvime::ITextServiceProfiles> p = env.service->CreateInputProcessorProfiles();
  if (!p) __builtin_trap();
  QList<QUuid> got;
  const bool listed = p->EnumProfiles(0, &got);
  if (listed != groupKnown) __builtin_trap();
  QList<QUuid> want;
  for (const QString& e : profiles) want << hvime::EngineProfileGuid(e);
  if (listed && got != want) __builtin_trap();
  for (int i = 0; i < std::min<qsizetype>(profiles.size(), 4); ++i) {
    const QString& engine = profiles[i];
    QString description;
    bool enabled = false, active = false;
    if (!p->GetDescription(0, want[i], &description)) __builtin_trap();
    if (description != (names.value(engine).isEmpty() ? engine : names.value(engine))) __builtin_trap();
    if (!p->IsEnabled(0, want[i], &enabled) || !enabled) __builtin_trap();
    if (p->IsActive(0, want[i], &active) != currentKnown || (currentKnown && active != (current == engine))) __builtin_trap();
    const QStringList before = asked();
    if (p->Activate(0, want[i]) != switched || asked() != before + QStringList{engine}) __builtin_trap();
  }
  // A profile that is not one of the group's is none of these.
  const QUuid stranger = hvime::EngineProfileGuid(QStringLiteral("not-in-the-group"));
  QString description;
  bool flag = false;
  if (!profiles.contains(QStringLiteral("not-in-the-group")) &&
      (p->GetDescription(0, stranger, &description) || p->IsActive(0, stranger, &flag) || p->Activate(0, stranger)))
    __builtin_trap();

  const hvime::HKL layout = env.service->GetKeyboardLayout();
  if (layout == 0) __builtin_trap();
  if (currentKnown && current.startsWith(QLatin1String("keyboard-")) && layout != LayoutHandle(current)) __builtin_trap();
  // Each layout of the group, and one no engine has.
  QList<hvime::HKL> ofGroup;
  for (const QString& e : groupEngines)
    if (e.startsWith(QLatin1String("keyboard-"))) ofGroup << LayoutHandle(e);
  for (const hvime::HKL h : ofGroup + QList<hvime::HKL>{0x12345678u}) {
    const QStringList before = asked();
    const bool made = env.service->ActivateKeyboardLayout(h);
    const QStringList now = asked();
    if (now.size() != before.size() + (ofGroup.contains(h) ? 1 : 0)) __builtin_trap();
    if (now.size() == before.size() + 1) {
      const QString& engine = now.last();
      if (!groupEngines.contains(engine) || !engine.startsWith(QLatin1String("keyboard-")) || LayoutHandle(engine) != h ||
          made != switched)
        __builtin_trap();
    } else if (made) {
      __builtin_trap();
    }
  }
  return 0;
}
