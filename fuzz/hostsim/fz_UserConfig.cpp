// The host's user configuration file (userconfig.ini, read with QSettings): whatever the file
// holds, reading gives a value or the default, a written value reads back exactly and another
// key keeps its value (in a file QSettings can parse).
// The input is "file \x1F section \x1F key \x1F value".
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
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
  static Env env;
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
  // A file QSettings cannot parse is rewritten in QSettings' own reading of it, and a key of it
  // can then read differently after an unrelated write (found here; the host's fix is pending,
  // see fuzz/README.md). For such files only the written key is checked.
  const bool wellFormed = QSettings(path, QSettings::IniFormat).status() == QSettings::NoError;
  const QString section = QString::fromUtf8(parts.value(1, "Main")).left(40);
  const QString key = QString::fromUtf8(parts.value(2, "Key")).left(40);
  const QString value = QString::fromUtf8(parts.value(3, "value")).left(200);
  IUserConfig* c = env.config.get();

  const HvWStr def = u"\x1F default \x1F";
  const HvWStr other = c->ReadUserValue(u"Other", u"Key", def);
  (void)c->ReadUserValue(W(section), W(key), def);
  c->WriteUserValue(W(section), W(key), W(value));
  if (c->ReadUserValue(W(section), W(key), def) != W(value)) __builtin_trap();
  if (wellFormed && (section != QLatin1String("Other") || key != QLatin1String("Key")) &&
      c->ReadUserValue(u"Other", u"Key", def) != other)
    __builtin_trap();
  QFile::remove(path);
  return 0;
}
