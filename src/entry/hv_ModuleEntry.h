// The module's protocol state and the work behind its exports: configuration string, init and
// final hook lists, the host's service-name list, the application handle it replaced and the
// menu-code dispatch. The exports themselves (module/) are thin wrappers over these.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

class QWidget;

namespace hv {

// The value of key in a "key=value;key=value" text: the first occurrence of key followed by "="
// (case-sensitive, also inside a longer key), up to the next ";" or the end.
QString ValueOfConfigKey(const QString& text, const QString& key);

// Hook lists run by ServicesInit (first to last) and ServicesFinal (last to first). An empty
// entry is skipped; an error a hook raises is swallowed. The module registers none itself.
using HookProc = std::function<void()>;
void AddInitHook(HookProc hook);
void AddFinalHook(HookProc hook);

void ModuleSetAppHandle(uint32_t handle);
void ModuleServicesInit(const char16_t* config);
void ModuleServicesFinal();
// Returns the value registered under name, or 0; *errorText then points to the reason (a
// module-owned text valid until the next call or unload). errorText may be null.
int32_t ModuleGetServiceClass(const char16_t* name, const char16_t** errorText);

// One row of the menu-code table.
struct ViewRow {
  const char* menuCode;
  const char* traceName;
  QWidget* (*creator)();
};
// Creates the view of the first row whose code equals menuCode exactly; -1 silently when none.
int32_t DispatchView(const char* menuCode, const ViewRow* rows, std::size_t rowCount);
// Runs one creator inside its trace pair; -1 after one "[traceName]" error record when it fails.
int32_t RunViewCreator(const QString& traceName, QWidget* (*creator)());

// Load and unload of the module.
void ModuleLoad();
void ModuleUnload();

// Stored state, for the host-side tests.
QString ServiceDllPath();
QString ServiceDllDir();
uint32_t SavedAppHandle();

}  // namespace hv
