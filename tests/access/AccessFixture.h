// Host set-up shared by the desktop-use tests: a published substitute host with the default
// period January to June 2024 and one person P1 (张三), and its end, which also forgets the
// service slots as an unload of the module does, so the next host of the process starts clean.
#pragma once

#include <QCoreApplication>
#include <memory>

#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"

namespace accesstest {

inline std::unique_ptr<hostsim::HostSim> NewHost() {
  auto sim = hostsim::HostSim::Create();
  sim->Publish();
  sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-06"));
  sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"),
                                     .certNo = QStringLiteral("110101199001011234")});
  return sim;
}

// Call after the views and their containers are gone.
inline void EndHost(std::unique_ptr<hostsim::HostSim>& sim) {
  QCoreApplication::processEvents();
  sim->ReleaseServices();
  sim->Unpublish();
  sim.reset();
  ServiceAccessModuleUnload();
  ServiceAccessModuleLoad();
}

}  // namespace accesstest
