// Opening a damaged database file: the substitute host either opens it or says why, and a host
// over a file it opened answers its first calls without fault.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "fuzz/FuzzTempDir.h"

#include "fuzz/hostsim/FuzzHost.h"
#include "hostsim/HostSim.h"

namespace {
struct Env {
  TFuzzApp app;
  QTemporaryDir dir{FuzzTempTemplate()};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const QString path = env.dir.filePath(QStringLiteral("hostsim.sqlite"));
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  }
  std::unique_ptr<hostsim::HostSim> sim = hostsim::HostSim::Create(path);
  if (!sim) __builtin_trap();
  if (!sim->DatabaseError().isEmpty()) return 0;
  // Opened: the services read and write through it.
  HvPtr<IGlobalAccess> access = FuzzGlobalAccess(*sim);
  if (!access) __builtin_trap();
  HvPtr<IUserConfig> config = access->GetUserConfig();
  config->WriteUserValue(u"Fuzz", u"Key", u"v");
  (void)config->ReadUserValue(u"Fuzz", u"Key", u"");
  (void)access->GetBaseFuncs()->TextToDateFrom(u"2024-01");
  return 0;
}
