// The module's six exports, its menu-code table and its load/unload state.
#include "host/hvScjyPayTaxReceiptsView.h"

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
// Nothing may escape into the loader.
struct ModuleLife {
  ModuleLife() {
    try {
      hv::ModuleLoad();
    } catch (...) {
    }
  }
  ~ModuleLife() {
    try {
      hv::ModuleUnload();
    } catch (...) {
    }
  }
};
ModuleLife g_moduleLife;

}  // namespace

extern "C" {

// Every export catches what its work did not: nothing is thrown into the host.

int32_t GetServiceClass_50F165E61988(const char16_t* name, const char16_t** errorText) {
  try {
    return hv::ModuleGetServiceClass(name, errorText);
  } catch (...) {
    if (errorText) *errorText = u"";
    return 0;
  }
}

void ServicesFinal_50F165E61988(void) {
  try {
    hv::ModuleServicesFinal();
  } catch (...) {
  }
}

void ServicesInit_50F165E61988(const char16_t* config) {
  try {
    hv::ModuleServicesInit(config);
  } catch (...) {
  }
}

void SetServiceFactory_50F165E61988(uint32_t factory) { (void)factory; }

void SetAppHandle_50F165E61988(uint32_t handle) {
  try {
    hv::ModuleSetAppHandle(handle);
  } catch (...) {
  }
}

int32_t ShowScjyPayTaxReceiptsView(int32_t container, const char* menuCode, uint32_t reserved) {
  (void)container;
  (void)reserved;
  try {
    return hv::DispatchView(menuCode, kViewRows, sizeof(kViewRows) / sizeof(kViewRows[0]));
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
