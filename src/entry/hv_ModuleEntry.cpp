#include "entry/hv_ModuleEntry.h"

#include <QApplication>
#include <QWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "core/hv_Text.h"
#include "entry/hv_ServiceAccess.h"
#include "platform/win/hv_Win.h"

namespace hv {

namespace {

// Everything with a destructor lives in one heap object that unload deletes explicitly, so the
// order of static destructors at dlclose cannot touch it.
struct ModuleState {
  QString serviceDllPath;
  QString serviceDllDir;
  std::unique_ptr<std::vector<HookProc>> initHooks;   // created on first use
  std::unique_ptr<std::vector<HookProc>> finalHooks;  // created on first use
  std::u16string errorText;  // what ModuleGetServiceClass hands out through errorText
};
ModuleState* g_state = nullptr;
uint32_t g_savedAppHandle = 0;
IHostStringList* g_serviceNameList = nullptr;  // holds one count

ModuleState& State() {
  if (!g_state) g_state = new ModuleState;
  return *g_state;
}

std::vector<HookProc>& HookList(std::unique_ptr<std::vector<HookProc>>& list) {
  if (!list) list = std::make_unique<std::vector<HookProc>>();
  return *list;
}

void RunHook(const HookProc& hook) {
  if (!hook) return;
  // A failing hook must not stop the others or reach the host.
  hv::GuardCall(hook, hv::IgnoreFailure);
}

QString DirectoryPart(const QString& path) {
  qsizetype cut = -1;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path.at(i);
    if (c == u'\\' || c == u'/' || c == u':') cut = i;
  }
  return cut < 0 ? QString() : path.left(cut + 1);
}

QString FromZeroTerminated(const char16_t* s) {
  if (!s) return {};
  qsizetype n = 0;
  while (s[n]) ++n;
  return QString(reinterpret_cast<const QChar*>(s), n);
}

}  // namespace

QString ValueOfConfigKey(const QString& text, const QString& key) {
  if (key.isEmpty()) return {};
  const qsizetype at = text.indexOf(key + u'=', 0, Qt::CaseSensitive);
  if (at < 0) return {};
  const qsizetype start = at + key.size() + 1;
  const qsizetype end = text.indexOf(u';', start);
  return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

void AddInitHook(HookProc hook) { HookList(State().initHooks).push_back(std::move(hook)); }

void AddFinalHook(HookProc hook) { HookList(State().finalHooks).push_back(std::move(hook)); }

void ModuleSetAppHandle(uint32_t handle) {
  g_savedAppHandle = hvwin::GetApplicationHandle();
  hvwin::SetApplicationHandle(handle);
}

void ModuleServicesInit(const char16_t* config) {
  const QString text = FromZeroTerminated(config);
  State().serviceDllPath = ValueOfConfigKey(text, QStringLiteral("SERVICEDLL"));
  State().serviceDllDir = DirectoryPart(State().serviceDllPath);
  // Index-based: a hook may add further hooks while the list runs.
  auto& hooks = HookList(State().initHooks);
  for (std::size_t i = 0; i < hooks.size(); ++i) RunHook(HookProc(hooks[i]));
}

void ModuleServicesFinal() {
  auto& hooks = HookList(State().finalHooks);
  for (std::size_t i = hooks.size(); i > 0; --i) {
    if (i - 1 < hooks.size()) RunHook(HookProc(hooks[i - 1]));
  }
}

int32_t ModuleGetServiceClass(const char16_t* name, const char16_t** errorText) {
  State().errorText.clear();
  int32_t result = 0;
  const auto failed = [&](const QString& message) {
    State().errorText = HvW(message);
    result = 0;
  };
  hv::GuardCall([&] {
    if (!g_serviceNameList && IsServiceFactoryAvailable()) {
      HvPtr<IInterface> obj = GetObjectFactory()->GetObject(HV_OBJECT_KIND_STRINGLIST);
      g_serviceNameList = HvQuery<IHostStringList>(obj).Detach();
      if (!g_serviceNameList) throw EHvError(QStringLiteral("宿主未提供服务名称列表"));
    }
    if (!g_serviceNameList) throw EHvError(QStringLiteral("服务工厂不可用，无法查找服务"));
    const QString n = FromZeroTerminated(name);
    const int32_t index = g_serviceNameList->IndexOfString(HvW(n));
    if (index < 0) {
      QString msg = QStringLiteral("%s服务不存在或尚未注册！");
      msg.replace(msg.indexOf(QStringLiteral("%s")), 2, n);
      State().errorText = HvW(msg);
    } else {
      result = g_serviceNameList->GetObjectAt(index);
    }
  }, failed);
  if (errorText) *errorText = State().errorText.c_str();
  return result;
}

int32_t RunViewCreator(const QString& traceName, QWidget* (*creator)()) {
  TraceEnter(traceName);
  int32_t result = -1;
  LogFailures(u'[' + traceName + u']', [&] {
    if (!creator) throw EHvError(QStringLiteral("视图不可用"));
    // Creating a widget without a widget application aborts the whole process.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      throw EHvError(QStringLiteral("宿主未创建图形界面应用对象，无法创建视图"));
    QWidget* view = creator();
    if (!view) throw EHvError(QStringLiteral("视图创建失败"));
    result = static_cast<int32_t>(hvwin::HandleOf(view));
  });
  TraceLeave(traceName);
  return result;
}

int32_t DispatchView(const char* menuCode, const ViewRow* rows, std::size_t rowCount) {
  if (!menuCode) return -1;
  for (std::size_t i = 0; i < rowCount; ++i) {
    if (std::strcmp(menuCode, rows[i].menuCode) == 0)
      return RunViewCreator(QString::fromLatin1(rows[i].traceName), rows[i].creator);
  }
  return -1;
}

void ModuleLoad() { ServiceAccessModuleLoad(); }

void ModuleUnload() {
  // The list belongs to the host's object factory; give its count back only while the host is
  // still there, otherwise the object may already be gone.
  if (g_serviceNameList) {
    IHostStringList* list = g_serviceNameList;
    g_serviceNameList = nullptr;
    if (IsServiceFactoryAvailable()) list->Release();
  }
  if (g_savedAppHandle != 0) hvwin::SetApplicationHandle(g_savedAppHandle);
  g_savedAppHandle = 0;
  if (g_state) {
    g_state->initHooks.reset();
    g_state->finalHooks.reset();
  }
  ServiceAccessModuleUnload();
  delete g_state;  // clears the stored path and directory
  g_state = nullptr;
}

QString ServiceDllPath() { return State().serviceDllPath; }

QString ServiceDllDir() { return State().serviceDllDir; }

uint32_t SavedAppHandle() { return g_savedAppHandle; }

}  // namespace hv
