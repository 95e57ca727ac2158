#include "platform/ime/hv_Ime.h"

#include <QGuiApplication>

namespace hvime {

ITextServiceProfiles::~ITextServiceProfiles() = default;
IInputMethodService::~IInputMethodService() = default;

QString GuidText(const QUuid& id) { return id.toString(QUuid::WithBraces); }

QUuid EngineProfileGuid(const QString& engineName) {
  // Fixed namespace of this platform layer; never change it, stored identifiers depend on it.
  static const QUuid kNamespace(0x6f1c2d3e, 0x8a47, 0x5b90, 0xa1, 0x3c, 0x52, 0xe4, 0x7d, 0x90, 0x1f, 0x6b);
  return QUuid::createUuidV5(kNamespace, engineName);
}

// ---------------------------------------------------------------------------------------------
// Memory backend

class MemoryProfiles : public ITextServiceProfiles {
 public:
  explicit MemoryProfiles(MemoryInputMethodService* owner) : owner_(owner) {}

  bool GetCurrentLanguage(LANGID* language) override {
    if (owner_->profilesFail_ || !language) return false;
    *language = owner_->language_;
    return true;
  }
  bool EnumProfiles(LANGID language, QList<QUuid>* profiles) override {
    if (owner_->profilesFail_ || !profiles || language != owner_->language_) return false;
    profiles->clear();
    for (const auto& p : owner_->profiles_) profiles->append(p.guid);
    return true;
  }
  bool GetDescription(LANGID, const QUuid& profile, QString* description) override {
    const auto* p = Find(profile);
    if (!p || !description) return false;
    *description = p->description;
    return true;
  }
  bool IsEnabled(LANGID, const QUuid& profile, bool* enabled) override {
    const auto* p = Find(profile);
    if (!p || !enabled) return false;
    *enabled = p->enabled;
    return true;
  }
  bool IsActive(LANGID, const QUuid& profile, bool* active) override {
    if (!Find(profile) || !active) return false;
    *active = owner_->active_ == profile;
    return true;
  }
  bool Activate(LANGID, const QUuid& profile) override {
    const auto* p = Find(profile);
    if (!p || !p->enabled) return false;
    owner_->active_ = profile;
    ++owner_->profileActivations_;
    return true;
  }

 private:
  const MemoryInputMethodService::Profile* Find(const QUuid& guid) const {
    if (owner_->profilesFail_) return nullptr;
    for (const auto& p : owner_->profiles_)
      if (p.guid == guid) return &p;
    return nullptr;
  }
  MemoryInputMethodService* owner_;
};

MemoryInputMethodService::MemoryInputMethodService() {
  layouts_.append({0x04090409u, false});
  current_ = 0x04090409u;
}
MemoryInputMethodService::~MemoryInputMethodService() = default;

void MemoryInputMethodService::AddLayout(HKL handle, bool ime) {
  for (auto& l : layouts_)
    if (l.handle == handle) {
      l.ime = ime;
      return;
    }
  layouts_.append({handle, ime});
}
void MemoryInputMethodService::SetTextServicesAvailable(bool available) { textServices_ = available; }
void MemoryInputMethodService::SetLanguage(LANGID language) { language_ = language; }
void MemoryInputMethodService::AddProfile(const QUuid& guid, const QString& description, bool enabled) {
  profiles_.append({guid, description, enabled});
}
void MemoryInputMethodService::SetActiveProfile(const QUuid& guid) { active_ = guid; }
void MemoryInputMethodService::SetProfilesFail(bool fail) { profilesFail_ = fail; }
QUuid MemoryInputMethodService::ActiveProfile() const { return active_; }
int MemoryInputMethodService::LayoutActivations() const { return layoutActivations_; }
int MemoryInputMethodService::ProfileActivations() const { return profileActivations_; }

HKL MemoryInputMethodService::GetKeyboardLayout() { return current_; }

bool MemoryInputMethodService::ActivateKeyboardLayout(HKL layout) {
  for (const auto& l : layouts_)
    if (l.handle == layout) {
      current_ = layout;
      ++layoutActivations_;
      return true;
    }
  return false;
}

bool MemoryInputMethodService::IsIME(HKL layout) {
  for (const auto& l : layouts_)
    if (l.handle == layout) return l.ime;
  return false;
}

bool MemoryInputMethodService::TextServicesAvailable() { return textServices_; }

std::unique_ptr<ITextServiceProfiles> MemoryInputMethodService::CreateInputProcessorProfiles() {
  if (!textServices_) return nullptr;
  return std::make_unique<MemoryProfiles>(this);
}

QString MemoryInputMethodService::BackendName() const { return QStringLiteral("memory"); }

// ---------------------------------------------------------------------------------------------
// Process-wide choice

namespace {
IInputMethodService* g_override = nullptr;
std::unique_ptr<IInputMethodService>& AutoService() {
  static std::unique_ptr<IInputMethodService> service;
  return service;
}
}  // namespace

IInputMethodService* InputMethodService() {
  if (g_override) return g_override;
  auto& service = AutoService();
  if (!service) {
    const QByteArray forced = qgetenv("HV_IME_BACKEND");
    const QString platform = QGuiApplication::platformName();
    const bool headless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (forced != "memory" && (!headless || forced == "fcitx5")) service = CreateFcitx5Service();
    if (!service) service = std::make_unique<MemoryInputMethodService>();
  }
  return service.get();
}

void SetInputMethodService(IInputMethodService* service) { g_override = service; }

}  // namespace hvime
