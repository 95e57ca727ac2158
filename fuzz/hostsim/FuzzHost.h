// What the substitute host's fuzz targets share: the application object of the process and
// the host's global access service.
#pragma once

#include <QCoreApplication>
#include <memory>

#include "hostsim/HostSim.h"

class TFuzzApp {
 public:
  TFuzzApp() : app_(argc_, argv_) {}

 private:
  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_;
};

inline HvPtr<IGlobalAccess> FuzzGlobalAccess(hostsim::HostSim& sim) {
  HvPtr<IInterface> obj;
  const std::string id = IGlobalAccess::IID.ToRegistryString();
  sim.Factory()->CreateService(HvWStr(id.begin(), id.end()), IGlobalAccess::IID, obj);
  return HvQuery<IGlobalAccess>(obj);
}

inline HvWStr FuzzW(const QString& s) { return HvWStr(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
