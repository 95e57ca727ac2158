// The module's six exports, its menu-code table and its load/unload state.
#include "host/hvScjyPayTaxReceiptsView.h"

#include "core/hv_Guard.h"
#include "entry/hv_ModuleEntry.h"
#include "entry/hv_ServiceAccess.h"
#include "views/hv_ViewFactory.h"

namespace {

const hv::ViewRow kViewRows[] = {
    {"15-01-00-00", "ShowSKJN", &CreateTfrmSFXYJSView},
    {"15-02-00-00", "ShowYHDJK", &CreateTfrmYHDCXJSView},
    {"15-03-00-00", "ShowLSCX", &CreateTfrmJKJLCXView},
    {"15-04-00-00", "ShowYLJK", &CreateTfrmYLJSView},
    {"15-05-00-00", "ShowSMJK", &CreateTfrmSMJSView},
};

// Load builds the module settings; unload (dlclose) gives back what the module took.
struct ModuleLife {
  ModuleLife() { hv::GuardCall([] { hv::ModuleLoad(); }, hv::IgnoreFailure); }
  ~ModuleLife() { hv::GuardCall([] { hv::ModuleUnload(); }, hv::IgnoreFailure); }
};
ModuleLife g_moduleLife;

}  // namespace

extern "C" {

// Every export runs its work through the guard: nothing is thrown into the host.

int32_t GetServiceClass_50F165E61988(const char16_t* name, const char16_t** errorText) {
  int32_t result = 0;
  if (hv::GuardCall([&] { result = hv::ModuleGetServiceClass(name, errorText); }, hv::IgnoreFailure)) return result;
  if (errorText) *errorText = u"";
  return 0;
}

void ServicesFinal_50F165E61988(void) { hv::GuardCall([] { hv::ModuleServicesFinal(); }, hv::IgnoreFailure); }

void ServicesInit_50F165E61988(const char16_t* config) {
  hv::GuardCall([&] { hv::ModuleServicesInit(config); }, hv::IgnoreFailure);
}

void SetServiceFactory_50F165E61988(uint32_t factory) { (void)factory; }

void SetAppHandle_50F165E61988(uint32_t handle) {
  hv::GuardCall([&] { hv::ModuleSetAppHandle(handle); }, hv::IgnoreFailure);
}

int32_t ShowScjyPayTaxReceiptsView(int32_t container, const char* menuCode, uint32_t reserved) {
  (void)container;
  (void)reserved;
  int32_t handle = -1;
  const auto show = [&] { handle = hv::DispatchView(menuCode, kViewRows, sizeof(kViewRows) / sizeof(kViewRows[0])); };
  return hv::GuardCall(show, hv::IgnoreFailure) ? handle : -1;
}

}  // extern "C"
