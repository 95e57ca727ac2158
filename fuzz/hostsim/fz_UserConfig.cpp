// The host's user configuration file (userconfig.ini, read with QSettings): whatever the file
// holds, reading gives a value or the default, a written value reads back exactly, and a write
// leaves every other key reading as it did before (also one QSettings lists but cannot look up,
// which a rewrite of the whole file would turn into ""; the crash-* files of this corpus). Where
// QSettings itself cannot look the written key up again, the write is refused and the file kept.
// The input is "file \x1F section \x1F key \x1F value".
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
  // A write either reads back or, where QSettings could not look the key up again, is refused
  // and leaves the file byte for byte as it was.
  const auto onDisk = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto written = [&](const HvWStr& s, const HvWStr& k, const HvWStr& v) {
    const QByteArray before = onDisk();
    c->WriteUserValue(s, k, v);
    if (c->ReadUserValue(s, k, def) == v) return true;
    if (onDisk() != before) __builtin_trap();
    return false;
  };
  const HvWStr other = c->ReadUserValue(u"Other", u"Key", def);
  const HvWStr old = c->ReadUserValue(W(section), W(key), def);
  const bool stored = written(W(section), W(key), W(value));
  if (section != QLatin1String("Other") || key != QLatin1String("Key")) {
    if (c->ReadUserValue(u"Other", u"Key", def) != other) __builtin_trap();
    const bool later = written(u"Other", u"Key", u"later");
    if (c->ReadUserValue(W(section), W(key), def) != (stored ? W(value) : old)) __builtin_trap();
    if (c->ReadUserValue(u"Other", u"Key", def) != (later ? HvWStr(u"later") : other)) __builtin_trap();
  }
  QFile::remove(path);
  return 0;
}
