// The host's user configuration file (userconfig.ini): whatever the file holds, reading gives a
// value or the default; a write either reads back exactly or is refused with a log record and
// leaves the file byte for byte as it was; and a write loses nothing else: every line of the file
// but the written key's own stays, in order, and every other key reads as it did before.
// The input is "file \x1F section \x1F key \x1F value".
#include <QCoreApplication>
#include <QFile>
#include <cstdint>

#include "fuzz/FuzzTempDir.h"

#include "fuzz/hostsim/FuzzHost.h"
#include "hostsim/HostSim.h"

namespace {
const auto W = FuzzW;

struct Env {
  TFuzzApp app;
  QDir dir{FuzzRunDir()};
  std::unique_ptr<hostsim::HostSim> sim = hostsim::HostSim::Create();
  HvPtr<IUserConfig> config = FuzzGlobalAccess(*sim)->GetUserConfig();
  int round = 0;
};

// The file's lines without their endings ("\n" or "\r\n"; a byte-order mark apart). A last line
// without an ending keeps a "\r" it ends with: that is no line ending.
QList<QByteArray> Lines(QByteArray bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QList<QByteArray> lines = bytes.split('\n');
  const bool ended = lines.last().isEmpty();
  if (ended) lines.removeLast();
  for (qsizetype i = 0; i < lines.size(); ++i)
    if ((ended || i + 1 < lines.size()) && lines[i].endsWith('\r')) lines[i].chop(1);
  return lines;
}

// after is before with one line replaced, or with up to three lines added (a key line, or a
// blank line, a section header and a key line).
bool OnlyOneKeyChanged(const QByteArray& beforeBytes, const QByteArray& afterBytes) {
  if (beforeBytes.startsWith("\xEF\xBB\xBF") != afterBytes.startsWith("\xEF\xBB\xBF")) return false;
  const QList<QByteArray> before = Lines(beforeBytes), after = Lines(afterBytes);
  const qsizetype added = after.size() - before.size();
  if (added == 0) {
    int changed = 0;
    for (qsizetype i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    return changed <= 1;
  }
  if (added < 0 || added > 3) return false;
  qsizetype j = 0;
  for (const QByteArray& line : before) {
    while (j < after.size() && after[j] != line) ++j;
    if (j++ == after.size()) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<QByteArray> parts = bytes.split('\x1F');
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
  const auto onDisk = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto refusals = [&] {
    int n = 0;
    for (const hostsim::DebugRecord& r : env.sim->DebugRecords())
      n += r.kind == hostsim::DebugRecord::LogW && r.text.contains(QLatin1String("WriteUserValue"));
    return n;
  };
  const auto written = [&](const HvWStr& s, const HvWStr& k, const HvWStr& v) {
    const QByteArray before = onDisk();
    const int refusedBefore = refusals();
    c->WriteUserValue(s, k, v);
    const QByteArray after = onDisk();
    if (refusals() != refusedBefore) {
      if (after != before || refusals() != refusedBefore + 1) __builtin_trap();
      return false;
    }
    if (c->ReadUserValue(s, k, def) != v || !OnlyOneKeyChanged(before, after)) __builtin_trap();
    return true;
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
  env.sim->ClearDebugRecords();
  QFile::remove(path);
  return 0;
}
