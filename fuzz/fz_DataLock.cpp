// hvhost's data-folder lock (TDataFolderLock) and the two texts it reads: the lock file another
// host left, and /proc/<pid>/stat. Whatever the lock file holds, a host that finds the folder
// locked refuses with a message, names no pid but a positive one, and leaves the file byte for
// byte; a lock file nobody holds is taken over and its text replaced whole by this host's pid,
// start ticks and start time. The start ticks read from /proc/<pid>/stat do not depend on the
// process name, which is the one part of that text a process chooses (blanks, parentheses,
// digits and line breaks included).
// The input is one mode byte (bit 0: another host holds the lock), then the process name (at
// most 15 bytes), "\x1F" and the lock file's text.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdint>
#include <cstring>

#include "app/hv_DataLock.h"
#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"

namespace {

struct Env {
  TFuzzApplication<QCoreApplication> app;
  QDir dir{FuzzRunDir()};
  qint64 ticks = hvhost::TDataFolderLock::StartTicks(::getpid());
  char processName[16] = {};
  Env() { ::prctl(PR_GET_NAME, processName, 0, 0, 0); }
};

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Env& env = *new Env;
  if (env.ticks <= 0) __builtin_trap();  // this process's own start time must be readable
  const bool held = size > 0 && (data[0] & 1);
  const QByteArray rest(reinterpret_cast<const char*>(data) + (size ? 1 : 0), qsizetype(size ? size - 1 : 0));
  const qsizetype cut = rest.indexOf('\x1F');
  const QByteArray name = (cut < 0 ? rest : rest.left(cut)).left(15);
  const QByteArray text = cut < 0 ? QByteArray() : rest.mid(cut + 1);

  // The stat text of the main thread's process carries its name; the name ends at a NUL.
  if (::syscall(SYS_gettid) == ::getpid()) {
    ::prctl(PR_SET_NAME, name.constData(), 0, 0, 0);
    const qint64 ticks = hvhost::TDataFolderLock::StartTicks(::getpid());
    ::prctl(PR_SET_NAME, env.processName, 0, 0, 0);
    if (ticks != env.ticks) __builtin_trap();
  }

  const QString path = QDir(env.dir.path()).filePath(hvhost::TDataFolderLock::FileName());
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) return 0;
  }
  // Another host: a lock on an open file of its own.
  int other = -1;
  if (held) {
    other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (other < 0 || ::flock(other, LOCK_EX | LOCK_NB) != 0) __builtin_trap();
  }
  QString error;
  {
    hvhost::TDataFolderLock lock;
    // A held lock whose text is unreadable is what the wait is for; the target does not wait.
    lock.SetTextWait(0);
    const bool taken = lock.Acquire(env.dir.path(), error);
    if (held) {
      if (taken || error.isEmpty() || Read(path) != text) __builtin_trap();
      static const QRegularExpression named(QStringLiteral("进程号 (-?\\d+)"));
      const QRegularExpressionMatch m = named.match(error);
      if (m.hasMatch() && m.captured(1).toLongLong() <= 0) __builtin_trap();
    } else {
      if (!taken || !error.isEmpty()) __builtin_trap();
      const QList<QByteArray> lines = Read(path).split('\n');
      if (lines.size() != 4 || !lines[3].isEmpty() || lines[0].toLongLong() != ::getpid() ||
          lines[1].toLongLong() != env.ticks || lines[2].size() != 19)
        __builtin_trap();
    }
  }
  if (other >= 0) ::close(other);
  QFile::remove(path);
  return 0;
}
