// Loading the payment module with dlopen and resolving its six exports.
#pragma once

#include <QString>

#include "host/hvScjyPayTaxReceiptsView.h"

namespace hvhost {

class TModuleLibrary {
 public:
  TModuleLibrary() = default;
  ~TModuleLibrary() { Unload(); }
  TModuleLibrary(const TModuleLibrary&) = delete;
  TModuleLibrary& operator=(const TModuleLibrary&) = delete;

  // Loads the library and resolves every export; on failure nothing stays loaded and error
  // names the file and, for a missing export, the symbol.
  bool Load(const QString& path, QString& error);
  // dlclose; the caller has freed everything whose code lives in the module.
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  QString Path() const { return path_; }
  // Base address of the loaded object (to tell the module's objects from the host's).
  const void* Base() const { return base_; }
  // True while the dynamic loader still has the file mapped (also after Unload when something
  // else keeps it).
  static bool IsMapped(const QString& path);
  // The default module path: beside the executable.
  static QString DefaultPath();

  HvGetServiceClassFn GetServiceClass = nullptr;
  HvServicesFinalFn ServicesFinal = nullptr;
  HvServicesInitFn ServicesInit = nullptr;
  HvSetServiceFactoryFn SetServiceFactory = nullptr;
  HvSetAppHandleFn SetAppHandle = nullptr;
  HvShowViewFn ShowView = nullptr;

 private:
  void* handle_ = nullptr;
  const void* base_ = nullptr;
  QString path_;
};

}  // namespace hvhost
