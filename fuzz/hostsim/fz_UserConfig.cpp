// The host's user configuration file (userconfig.ini, read with QSettings): whatever the file
// holds, reading gives a value or the default, a written value reads back exactly and a later
// write of another key leaves it as it is. The input is "file \x1F section \x1F key \x1F value".
//
// Not checked, a defect of the host found here (fuzz/README.md): that a key already in the file
// reads the same after a write of another key. QSettings rewrites the whole file in its own
// reading of it, and a key it did not find before can read as "" afterwards (the crash-* files
// of this corpus).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "fuzz/FuzzTempDir.h"

#include "fuzz/hostsim/FuzzHost.h"
#include "hostsim/HostSim.h"

namespace {
const auto W = FuzzW;

struct Env {
  TFuzzApp app;
  QTemporaryDir dir{FuzzTempTemplate()};
  std::unique_ptr<hostsim::HostSim> sim = hostsim::HostSim::Create();
  HvPtr<IUserConfig> config = FuzzGlobalAccess(*sim)->GetUserConfig();
  int round = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<QByteArray> parts = bytes.split('\x1F');
  // A new file each round: QSettings keeps what it read of a file by name.
  const QString path = env.dir.filePath(QStringLiteral("userconfig-%1.ini").arg(++env.round));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(parts.value(0));
  }
  env.sim->SetUserConfigFile(path);
  const QString section = QString::fromUtf8(parts.value(1, "Main")).left(40);
  const QString key = QString::fromUtf8(parts.value(2, "Key")).left(40);
  const QString value = QString::fromUtf8(parts.value(3, "value")).left(200);
  IUserConfig* c = env.config.get();

  const HvWStr def = u"\x1F default \x1F";
  (void)c->ReadUserValue(u"Other", u"Key", def);
  (void)c->ReadUserValue(W(section), W(key), def);
  c->WriteUserValue(W(section), W(key), W(value));
  if (c->ReadUserValue(W(section), W(key), def) != W(value)) __builtin_trap();
  if (section != QLatin1String("Other") || key != QLatin1String("Key")) {
    c->WriteUserValue(u"Other", u"Key", u"later");
    if (c->ReadUserValue(W(section), W(key), def) != W(value)) __builtin_trap();
    if (c->ReadUserValue(u"Other", u"Key", def) != u"later") __builtin_trap();
  }
  QFile::remove(path);
  return 0;
}
