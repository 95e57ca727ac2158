// fcitx5 backend: talks to the controller object of the running fcitx5 over D-Bus.
// Engines of the current group whose names begin with "keyboard-" are keyboard layouts (plain,
// never an IME); every other engine of the group is a text-service profile.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QLoggingCategory>

#include "platform/ime/hv_Ime.h"

namespace hvime {
namespace {

Q_LOGGING_CATEGORY(lcIme, "hv.ime", QtWarningMsg)

const QString kService = QStringLiteral("org.fcitx.Fcitx5");
const QString kPath = QStringLiteral("/controller");
const QString kInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
// Calls run on the user-interface thread: a framework that hangs must not freeze it for long.
constexpr int kCallTimeoutMs = 500;
// fcitx5 has no languages; its current group is reported as the neutral language.
constexpr LANGID kGroupLanguage = 0;
constexpr HKL kFallbackLayout = 0x04090409u;

bool IsLayoutEngine(const QString& name) { return name.startsWith(QLatin1String("keyboard-")); }

// The text at argument i of a reply. Another type there is no answer: a number or a path must
// not become an engine's name through a conversion.
bool TextArgument(const QDBusMessage& reply, int i, QString* text) {
  const QList<QVariant> args = reply.arguments();
  if (args.size() <= i || args.at(i).metaType() != QMetaType::fromType<QString>()) return false;
  if (text) *text = args.at(i).toString();
  return true;
}

HKL LayoutHandleOf(const QString& engine) {
  const HKL h = EngineProfileGuid(engine).data1;
  return h ? h : 1u;
}

class Fcitx5Service;

class Fcitx5Profiles : public ITextServiceProfiles {
 public:
  explicit Fcitx5Profiles(Fcitx5Service* owner) : owner_(owner) {}
  bool GetCurrentLanguage(LANGID* language) override;
  bool EnumProfiles(LANGID language, QList<QUuid>* profiles) override;
  bool GetDescription(LANGID language, const QUuid& profile, QString* description) override;
  bool IsEnabled(LANGID language, const QUuid& profile, bool* enabled) override;
  bool IsActive(LANGID language, const QUuid& profile, bool* active) override;
  bool Activate(LANGID language, const QUuid& profile) override;

 private:
  bool Load();
  Fcitx5Service* owner_;
  bool loaded_ = false;
  QList<QUuid> order_;             // profiles in the group's order
  QHash<QUuid, QString> engines_;  // profile GUID -> engine name
  QHash<QString, QString> names_;  // engine name -> display name
};

class Fcitx5Service : public IInputMethodService {
 public:
  Fcitx5Service(const QDBusConnection& bus, QString privateName) : bus_(bus), privateName_(std::move(privateName)) {}
  ~Fcitx5Service() override {
    if (!privateName_.isEmpty()) QDBusConnection::disconnectFromBus(privateName_);
  }

  bool Call(const QString& method, const QVariantList& args, QDBusMessage* reply) {
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    msg.setArguments(args);
    QDBusMessage r = bus_.call(msg, QDBus::Block, kCallTimeoutMs);
    if (r.type() != QDBusMessage::ReplyMessage) {
      qCDebug(lcIme) << "fcitx5" << method << "failed:" << r.errorName() << r.errorMessage();
      return false;
    }
    if (reply) *reply = r;
    return true;
  }

  bool CurrentEngine(QString* name) {
    QDBusMessage r;
    return Call(QStringLiteral("CurrentInputMethod"), {}, &r) && TextArgument(r, 0, name);
  }

  bool SetEngine(const QString& name) { return Call(QStringLiteral("SetCurrentIM"), {name}, nullptr); }

  // The engines of the current group, in the group's order.
  bool GroupEngines(QStringList* engines, QString* defaultLayout = nullptr) {
    QDBusMessage r;
    QString group, layout;
    if (!Call(QStringLiteral("CurrentInputMethodGroup"), {}, &r) || !TextArgument(r, 0, &group)) return false;
    if (!Call(QStringLiteral("InputMethodGroupInfo"), {group}, &r) || !TextArgument(r, 0, &layout) || r.arguments().size() < 2)
      return false;
    const QVariant items = r.arguments().at(1);
    if (!items.canConvert<QDBusArgument>()) return false;
    const QDBusArgument arg = items.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(ss)")) return false;
    engines->clear();
    arg.beginArray();
    while (!arg.atEnd()) {
      QString engine, layout;
      arg.beginStructure();
      arg >> engine >> layout;
      arg.endStructure();
      if (!engine.isEmpty()) engines->append(engine);
    }
    arg.endArray();
    if (defaultLayout) *defaultLayout = layout;
    return true;
  }

  // Display names of every installed engine; empty when the list cannot be read.
  QHash<QString, QString> EngineNames() {
    QHash<QString, QString> names;
    QDBusMessage r;
    if (!Call(QStringLiteral("AvailableInputMethods"), {}, &r) || r.arguments().isEmpty()) return names;
    const QVariant items = r.arguments().at(0);
    if (!items.canConvert<QDBusArgument>()) return names;
    const QDBusArgument arg = items.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(ssssssb)")) return names;
    arg.beginArray();
    while (!arg.atEnd()) {
      QString unique, name, nativeName, icon, label, language;
      bool configurable = false;
      arg.beginStructure();
      arg >> unique >> name >> nativeName >> icon >> label >> language >> configurable;
      arg.endStructure();
      names.insert(unique, name);
    }
    arg.endArray();
    return names;
  }

  HKL GetKeyboardLayout() override {
    QString current;
    if (CurrentEngine(&current) && IsLayoutEngine(current)) return LayoutHandleOf(current);
    QStringList engines;
    QString defaultLayout;
    if (GroupEngines(&engines, &defaultLayout)) {
      if (!defaultLayout.isEmpty()) return LayoutHandleOf(QStringLiteral("keyboard-") + defaultLayout);
      for (const auto& e : engines)
        if (IsLayoutEngine(e)) return LayoutHandleOf(e);
    }
    return kFallbackLayout;
  }

  bool ActivateKeyboardLayout(HKL layout) override {
    QStringList engines;
    if (!GroupEngines(&engines)) return false;
    for (const auto& e : engines)
      if (IsLayoutEngine(e) && LayoutHandleOf(e) == layout) return SetEngine(e);
    return false;
  }

  bool IsIME(HKL) override { return false; }
  bool TextServicesAvailable() override { return true; }
  std::unique_ptr<ITextServiceProfiles> CreateInputProcessorProfiles() override {
    return std::make_unique<Fcitx5Profiles>(this);
  }
  QString BackendName() const override { return QStringLiteral("fcitx5"); }

 private:
  QDBusConnection bus_;
  QString privateName_;
};

bool Fcitx5Profiles::Load() {
  if (loaded_) return true;
  QStringList engines;
  if (!owner_->GroupEngines(&engines)) return false;
  // A group that lists an engine twice still has one profile for it.
  for (const auto& e : engines)
    if (!IsLayoutEngine(e) && !engines_.contains(EngineProfileGuid(e))) {
      order_.append(EngineProfileGuid(e));
      engines_.insert(order_.last(), e);
    }
  names_ = owner_->EngineNames();
  loaded_ = true;
  return true;
}

bool Fcitx5Profiles::GetCurrentLanguage(LANGID* language) {
  if (!language || !Load()) return false;
  *language = kGroupLanguage;
  return true;
}

bool Fcitx5Profiles::EnumProfiles(LANGID language, QList<QUuid>* profiles) {
  if (!profiles || language != kGroupLanguage || !Load()) return false;
  *profiles = order_;
  return true;
}

bool Fcitx5Profiles::GetDescription(LANGID, const QUuid& profile, QString* description) {
  if (!description || !Load() || !engines_.contains(profile)) return false;
  const QString engine = engines_.value(profile);
  const QString name = names_.value(engine);
  *description = name.isEmpty() ? engine : name;
  return true;
}

bool Fcitx5Profiles::IsEnabled(LANGID, const QUuid& profile, bool* enabled) {
  if (!enabled || !Load()) return false;
  // Only the engines of the current group are profiles, and those are the enabled ones.
  *enabled = engines_.contains(profile);
  return true;
}

bool Fcitx5Profiles::IsActive(LANGID, const QUuid& profile, bool* active) {
  if (!active || !Load() || !engines_.contains(profile)) return false;
  QString current;
  if (!owner_->CurrentEngine(&current)) return false;
  *active = current == engines_.value(profile);
  return true;
}

bool Fcitx5Profiles::Activate(LANGID, const QUuid& profile) {
  if (!Load() || !engines_.contains(profile)) return false;
  return owner_->SetEngine(engines_.value(profile));
}

}  // namespace

std::unique_ptr<IInputMethodService> CreateFcitx5Service(const QString& busAddress) {
  QString privateName;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!busAddress.isEmpty()) {
    static int counter = 0;
    privateName = QStringLiteral("hvime-fcitx5-%1").arg(++counter);
    bus = QDBusConnection::connectToBus(busAddress, privateName);
  }
  auto drop = [&]() -> std::unique_ptr<IInputMethodService> {
    if (!privateName.isEmpty()) QDBusConnection::disconnectFromBus(privateName);
    return nullptr;
  };
  if (!bus.isConnected()) return drop();
  // Asked with a short timeout: the bus daemon's default one is long for a UI thread.
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << kService;
  const QDBusMessage owned = bus.call(ask, QDBus::Block, kCallTimeoutMs);
  if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().isEmpty() || !owned.arguments().at(0).toBool())
    return drop();
  auto service = std::make_unique<Fcitx5Service>(bus, privateName);
  QString current;
  if (!service->CurrentEngine(&current)) return nullptr;  // its destructor drops the connection
  return service;
}

}  // namespace hvime
