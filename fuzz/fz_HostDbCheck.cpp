// hvhost's check of a database file before it opens it (`--db`), through the host's own start:
// a file that is not an SQLite database by its header (shorter than one, another magic, a page
// size that is not a power of two from 512 to 65536, a length that is not a whole number of
// pages) is refused with a message that names the file and says the file was not changed, and
// it is left byte for byte, with no journal beside it. Any other file is opened or refused with
// a reason. The start is ended right after the database stage (the host's quit-signal check),
// so nothing else of the host runs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdint>

#include "app/hv_HostApp.h"
#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"

namespace {

struct Env {
  TFuzzApplication<QApplication> app;
  QDir dir{FuzzRunDir()};
  Env() {
  }
};

// What the header says, as the file format defines it.
bool NotADatabase(const QByteArray& b) {
  if (b.size() < 100 || !b.startsWith(QByteArray("SQLite format 3\0", 16))) return true;
  quint32 page = (quint32(uchar(b[16])) << 8) | quint32(uchar(b[17]));
  if (page == 1) page = 65536;
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return true;
  return b.size() % page != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString db = env.dir.filePath(QStringLiteral("given.sqlite"));
  {
    QFile f(db);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return 0;
  }
  hvhost::THostOptions options;
  options.dbPath = db;
  options.dataDir = env.dir.filePath(QStringLiteral("data"));
  options.interactive = false;
  int asked = 0;
  options.interrupted = [&asked] { return ++asked > 1; };  // once before the database, then stop
  QString error;
  {
    hvhost::THostApp host(options);
    if (host.Start(error) || error.isEmpty()) __builtin_trap();
  }
  if (asked == 0) __builtin_trap();
  const bool refused = error.startsWith(QStringLiteral("数据库文件“%1”无法使用：").arg(QDir::toNativeSeparators(db))) &&
                       error.contains(QStringLiteral("文件未作改动"));
  if (NotADatabase(bytes) && !refused) __builtin_trap();
  if (refused) {
    QFile f(db);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes) __builtin_trap();
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      if (QFile::exists(db + QLatin1String(suffix))) __builtin_trap();
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(db + QLatin1String(suffix));
  return 0;
}
