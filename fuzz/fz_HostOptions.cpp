// hvhost's command line: any arguments are read without fault; a refusal always says why, and
// what is accepted is in range, holds absolute paths and never swallowed a switch as a value.
#include <QDir>
#include <QStringList>
#include <cstdint>

#include "app/hv_HostApp.h"

namespace {
// Whether a switch is among the options (before "--"), as "--name" (or "-h") without a value.
bool Given(const QStringList& args, const QString& name) {
  for (const QString& a : args) {
    if (a == QLatin1String("--")) return false;
    if (a == QLatin1String("--") + name || (name == QLatin1String("h") && a == QLatin1String("-h"))) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes, as in /proc/PID/cmdline.
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringList args;
  for (const QByteArray& a : bytes.split('\0')) args << QString::fromLocal8Bit(a);
  hvhost::THostOptions options;
  QString error;
  const bool ok = hvhost::ParseOptions(args, options, error);
  if (ok != error.isEmpty()) __builtin_trap();
  if (!ok) return 0;
  if (options.persons < 1 || options.persons > 1000000) __builtin_trap();
  for (const QString* p : {&options.dbPath, &options.modulePath, &options.dataDir, &options.screenshotDir})
    if (!p->isEmpty() && QDir::isRelativePath(*p)) __builtin_trap();
  if (options.exitAfterFirstView != Given(args, QStringLiteral("exit-after-first-view")) ||
      options.resetDemo != Given(args, QStringLiteral("reset-demo")) ||
      options.help != (Given(args, QStringLiteral("help")) || Given(args, QStringLiteral("h"))))
    __builtin_trap();
  return 0;
}
