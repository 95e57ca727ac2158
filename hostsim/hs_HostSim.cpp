// The substitute host object, its service factory and the published service-library entry.
#include <dlfcn.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSqlError>
#include <atomic>

#include "hostsim/hs_Framework.h"
#include "hostsim/hs_Objects.h"
#include "platform/win/hv_Win.h"

namespace hostsim::detail {

SimState::SimState() = default;
SimState::~SimState() { CloseDatabase(*this); }

QString SimState::TempDir() {
  if (!tempDir.isEmpty()) return tempDir;
  if (!ownTemp) ownTemp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/hostsim-XXXXXX"));
  // Without a folder of its own the host falls back to the system's, as before.
  return ownTemp->isValid() ? ownTemp->path() : QDir::tempPath();
}

void SimState::Record(const QString& op, const QStringList& args) { calls.push_back(CallRecord{op, args}); }

bool SimState::TakeInjected(const QString& op, Injected& out) {
  auto it = injected.find(op);
  if (it == injected.end() || it->second.empty()) return false;
  out = it->second.front();
  it->second.pop_front();
  return true;
}

namespace {

bool ParseRegistryGuid(const QString& text, HvGuid& out) {
  static const QRegularExpression re(
      QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
  if (!re.match(text).hasMatch()) return false;
  const QByteArray a = text.toLatin1();
  out = HvGuid::Parse(a.constData());
  return true;
}

// A registered cache slot; a slot inside a loaded object is only touched while that object is
// still loaded at the same place, so a module unloaded without telling us cannot make us write
// into freed memory.
struct Slot {
  void** addr;
  void* objectBase;  // null: not inside a loaded object (heap or stack of the caller)
};

void* ObjectBaseOf(const void* p) {
  Dl_info info{};
  if (dladdr(p, &info) == 0) return nullptr;
  return info.dli_fbase;
}

class TServiceFactory : public HvImplements<IServiceFactory> {
 public:
  explicit TServiceFactory(StatePtr st) : st_(std::move(st)) {
    objects_ = NewObjectFactory(st_);
    debugger_ = NewDebugger(st_);
  }
  ~TServiceFactory() override { ReleaseAll(); }

  HvPtr<IInterface> FindService(const HvGuid& service) override {
    st_->Record(QStringLiteral("FindService"), {GuidText(service)});
    for (auto& r : regs_)
      if (r.guid == service && !r.named) return r.obj;
    return {};
  }
  HvPtr<IInterface> FindNamedService(const HvGuid& service, const HvWStr& name) override {
    st_->Record(QStringLiteral("FindNamedService"), {GuidText(service), Q(name)});
    for (auto& r : regs_)
      if (r.guid == service && r.named && r.name == name) return r.obj;
    return {};
  }
  bool CreateService(const HvWStr& classId, const HvGuid& service, HvPtr<IInterface>& out) override {
    st_->Record(QStringLiteral("CreateService"), {Q(classId), GuidText(service)});
    return Create(Q(classId), service, out);
  }
  bool CreateNamedService(const HvWStr& classId, const HvGuid& service, const HvWStr& name,
                          HvPtr<IInterface>& out) override {
    st_->Record(QStringLiteral("CreateNamedService"), {Q(classId), GuidText(service), Q(name)});
    return Create(Q(classId), service, out);
  }
  void RegisterService(const HvGuid& service, IInterface* object) override {
    st_->Record(QStringLiteral("RegisterService"), {GuidText(service), PtrText(object)});
    Register(service, false, {}, object);
  }
  void RegisterNamedService(const HvGuid& service, const HvWStr& name, IInterface* object) override {
    st_->Record(QStringLiteral("RegisterNamedService"), {GuidText(service), Q(name), PtrText(object)});
    Register(service, true, name, object);
  }
  bool HasCacheSlot(void** slot) override {
    st_->Record(QStringLiteral("HasCacheSlot"), {PtrText(slot)});
    for (auto& s : slots_)
      if (s.addr == slot) return true;
    return false;
  }
  void AddCacheSlot(void** slot) override {
    st_->Record(QStringLiteral("AddCacheSlot"), {PtrText(slot)});
    if (!slot) return;
    for (auto& s : slots_)
      if (s.addr == slot) return;
    slots_.push_back(Slot{slot, ObjectBaseOf(slot)});
  }
  HvPtr<IObjectFactory> GetObjectFactory() override {
    st_->Record(QStringLiteral("GetObjectFactory"));
    return objects_;
  }
  HvPtr<IDebugger> GetDebugger() override {
    st_->Record(QStringLiteral("GetDebugger"));
    return debugger_;
  }

  void ReleaseOne(const HvGuid& service) {
    for (size_t i = 0; i < regs_.size();) {
      if (regs_[i].guid == service) {
        Reg r = std::move(regs_[i]);
        regs_.erase(regs_.begin() + static_cast<long>(i));
        Release(r);
      } else {
        ++i;
      }
    }
  }
  void ReleaseAll() {
    std::vector<Reg> regs;
    regs.swap(regs_);
    for (auto& r : regs) Release(r);
  }
  void ForgetSlots() { slots_.clear(); }

 private:
  struct Reg {
    HvGuid guid;
    bool named = false;
    HvWStr name;
    HvPtr<IInterface> obj;
  };

  bool Create(const QString& classId, const HvGuid& service, HvPtr<IInterface>& out) {
    HvGuid cls;
    if (!ParseRegistryGuid(classId, cls)) return false;
    if (st_->notCreatable.count(GuidText(cls)) || st_->notCreatable.count(GuidText(service))) return false;
    HvPtr<IInterface> obj = CreateFrameworkService(st_, cls);
    if (!obj) obj = CreateManager(st_, cls);
    if (!obj) return false;
    void* probe = nullptr;
    if (obj->QueryInterface(service, &probe) != HV_S_OK || !probe) return false;
    static_cast<IInterface*>(probe)->Release();
    out = obj;
    return true;
  }

  // A second registration under the same GUID (and name) replaces the first.
  void Register(const HvGuid& service, bool named, const HvWStr& name, IInterface* object) {
    for (size_t i = 0; i < regs_.size(); ++i) {
      Reg& r = regs_[i];
      if (r.guid == service && r.named == named && r.name == name) {
        if (r.obj.get() == object) return;
        Reg old = std::move(r);
        if (object) r = Reg{service, named, name, HvPtr<IInterface>(object)};
        else regs_.erase(regs_.begin() + static_cast<long>(i));
        Release(old);
        return;
      }
    }
    if (object) regs_.push_back(Reg{service, named, name, HvPtr<IInterface>(object)});
  }

  // Clears the cache slots that point at the service, then drops our reference.
  void Release(Reg& r) {
    if (!r.obj) return;
    void* p = nullptr;
    if (r.obj->QueryInterface(r.guid, &p) == HV_S_OK && p) {
      static_cast<IInterface*>(p)->Release();
      for (auto& s : slots_) {
        if (s.objectBase && ObjectBaseOf(s.addr) != s.objectBase) continue;  // object unloaded
        if (*s.addr == p) *s.addr = nullptr;
      }
    }
    r.obj.reset();
  }

  StatePtr st_;
  std::vector<Reg> regs_;
  std::vector<Slot> slots_;
  HvPtr<IObjectFactory> objects_;
  HvPtr<IDebugger> debugger_;
};

// The published entry: one host at a time is reachable through the window class.
std::atomic<IServiceFactory*> g_published{nullptr};

void Entry0(IServiceFactory** out) {
  if (!out) return;
  *out = nullptr;
  IServiceFactory* f = g_published.load();
  if (f) {
    f->AddRef();
    *out = f;
  }
}
ServiceLibraryEntry g_entryTable{&Entry0, nullptr};

}  // namespace

// ---------------------------------------------------------------- HostSim

}  // namespace hostsim::detail

#include "hostsim/hs_HostSimImpl.h"

namespace hostsim {

using namespace detail;

HostSim::~HostSim() = default;

std::unique_ptr<HostSim> HostSim::Create(const QString& dbPath) { return std::make_unique<HostSimImpl>(dbPath); }

namespace detail {

HostSimImpl::HostSimImpl(const QString& dbPath) : st_(std::make_shared<SimState>()) {
  if (OpenDatabase(*st_, dbPath)) EnsureBaseData();
  factory_ = HvPtr<IServiceFactory>(new TServiceFactory(st_));
}

HostSimImpl::~HostSimImpl() {
  Unpublish();
  ReleaseServices();
  factory_.reset();
}

void HostSimImpl::Publish() {
  g_published.store(factory_.get());
  hvwin::RegisterWindowClass(std::u16string(HV_SERVICE_LIBRARY_CLASS), &g_entryTable);
}

void HostSimImpl::Unpublish() {
  IServiceFactory* mine = factory_.get();
  if (g_published.compare_exchange_strong(mine, nullptr))
    hvwin::UnregisterWindowClass(std::u16string(HV_SERVICE_LIBRARY_CLASS));
}

HvPtr<IServiceFactory> HostSimImpl::Factory() { return factory_; }

void HostSimImpl::ReleaseServices() {
  if (auto* f = static_cast<TServiceFactory*>(factory_.get())) f->ReleaseAll();
}
void HostSimImpl::ReleaseService(const HvGuid& service) {
  if (auto* f = static_cast<TServiceFactory*>(factory_.get())) f->ReleaseOne(service);
}
void HostSimImpl::ForgetCacheSlots() {
  if (auto* f = static_cast<TServiceFactory*>(factory_.get())) f->ForgetSlots();
}
void HostSimImpl::SetServiceCreatable(const HvGuid& service, bool creatable) {
  if (creatable) st_->notCreatable.erase(GuidText(service));
  else st_->notCreatable.insert(GuidText(service));
}

void HostSimImpl::SetTraceOn(bool on) { st_->traceOn = on; }
const std::vector<DebugRecord>& HostSimImpl::DebugRecords() const { return st_->debug; }
void HostSimImpl::ClearDebugRecords() { st_->debug.clear(); }
const std::vector<CallRecord>& HostSimImpl::Calls() const { return st_->calls; }
void HostSimImpl::ClearCalls() { st_->calls.clear(); }
int HostSimImpl::CountCalls(const QString& op) const {
  int n = 0;
  for (auto& c : st_->calls)
    if (c.op == op) ++n;
  return n;
}

void HostSimImpl::QueueMessageBoxAnswer(int button) { st_->mbAnswers.push_back(button); }
void HostSimImpl::QueueConfirmAnswer(bool yes) { st_->confirmAnswers.push_back(yes); }
void HostSimImpl::QueueFolderAnswer(const QString& folder) { st_->folderAnswers.push_back(folder); }
void HostSimImpl::QueueCheckAnswer(bool ticked) { st_->checkAnswers.push_back(ticked); }
const std::vector<UiRecord>& HostSimImpl::UiRecords() const { return st_->ui; }
void HostSimImpl::ClearUiRecords() { st_->ui.clear(); }
void HostSimImpl::SetInteractive(bool on) { st_->interactive = on; }
void HostSimImpl::SetPrintTestHook(const std::optional<PrintTestHook>& hook) { st_->printHook = hook; }
void HostSimImpl::SetResultListener(std::function<void(const QString&, const QString&)> listener) {
  st_->resultListener = std::move(listener);
}

void HostSimImpl::SetLogFile(const QString& path) { st_->logFile = path; }
QStringList HostSimImpl::ShareTraceLines() const { return st_->shareTrace; }
int HostSimImpl::ModalRefreshCount() const { return st_->modalRefreshes; }
QStringList HostSimImpl::UsageEvents() const {
  QStringList out;
  QSqlQuery q(st_->db());
  if (q.exec(QStringLiteral("SELECT json FROM usage_events ORDER BY id")))
    while (q.next()) out << q.value(0).toString();
  return out;
}

void HostSimImpl::InjectResult(const QString& op, int result, const QString& errorText) {
  st_->injected[op].push_back(Injected{result, errorText});
}
void HostSimImpl::ClearInjected() { st_->injected.clear(); }

void HostSimImpl::SetAppDir(const QString& dir) { st_->appDir = dir; }
void HostSimImpl::SetTempDir(const QString& dir) { st_->tempDir = dir; }
QString HostSimImpl::TempDir() const { return st_->TempDir(); }
void HostSimImpl::SetRegionName(const QString& region) { st_->region = region; }
void HostSimImpl::SetUserConfigFile(const QString& path) { st_->userConfigFile = path; }
void HostSimImpl::SetUsesLocalNetConfig(bool on) { st_->localNetConfig = on; }
void HostSimImpl::SetPortalServer(const QString& communication, const QString& address, int port) {
  st_->portals.insert(communication.toUpper(), SimState::Portal{address, port});
}
void HostSimImpl::SetCurrentDateText(const QString& text) { st_->SetSetting(QStringLiteral("current_date_text"), text); }
void HostSimImpl::SetToday(const QDate& day) { st_->fixedToday = day; }
QDate HostSimImpl::Today() const { return st_->Today(); }
void HostSimImpl::SetLoginKind(int kind) { st_->SetSetting(QStringLiteral("login_kind"), QString::number(kind)); }
void HostSimImpl::SetZrrdah(const QString& text) { st_->SetSetting(QStringLiteral("zrrdah"), text); }
void HostSimImpl::SetQRAddressPrefix(const QString& prefix) { st_->SetSetting(QStringLiteral("qr_prefix"), prefix); }

QString HostSimImpl::DatabasePath() const { return st_->dbPath; }
QString HostSimImpl::DatabaseError() const { return st_->dbError; }
QSqlDatabase HostSimImpl::Database() const { return st_->db(); }
void HostSimImpl::SetBusyTimeout(int milliseconds) { detail::SetBusyTimeout(*st_, milliseconds); }

}  // namespace detail
}  // namespace hostsim
