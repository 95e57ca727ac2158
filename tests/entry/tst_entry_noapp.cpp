// A host that asks for a view before it has a widget application: the module answers -1 instead
// of taking the process down. Plain program (no QtTest: it would create the application).
#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>

#include "host/hvScjyPayTaxReceiptsView.h"

int main() {
  void* lib = dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "FAIL: %s\n", dlerror());
    return 1;
  }
  auto showView = reinterpret_cast<HvShowViewFn>(dlsym(lib, "ShowScjyPayTaxReceiptsView"));
  if (!showView) {
    std::fprintf(stderr, "FAIL: export missing\n");
    return 1;
  }
  int failures = 0;
  for (const char* code : {"15-01-00-00", "15-03-00-00", "15-05-00-00"}) {
    const int32_t h = showView(0, code, 0);
    if (h != -1) {
      std::fprintf(stderr, "FAIL: %s gave %d without an application, expected -1\n", code, h);
      ++failures;
    }
  }
  dlclose(lib);
  if (failures == 0) std::printf("PASS: no view without an application\n");
  return failures == 0 ? 0 : 1;
}
