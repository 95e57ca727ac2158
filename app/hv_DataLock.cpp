#include "app/hv_DataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cerrno>

namespace hvhost {

namespace {

struct THolder {
  qint64 pid = 0;
  qint64 ticks = -1;
  QString since;
};

// The lock file's text: pid, start ticks and start time, one a line.
THolder ReadHolder(int fd) {
  THolder h;
  char buf[256] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return h;
  const QStringList lines = QString::fromUtf8(buf, int(n)).split(QLatin1Char('\n'));
  if (lines.size() >= 3) {
    h.pid = lines[0].toLongLong();
    h.ticks = lines[1].toLongLong();
    h.since = lines[2];
  }
  return h;
}

bool IsAlive(const THolder& h) {
  if (h.pid <= 0) return false;
  if (::kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH) return false;
  // A reused pid is another process: its start time differs.
  return TDataFolderLock::StartTicks(h.pid) == h.ticks;
}

}  // namespace

qint64 TDataFolderLock::StartTicks(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  // The command name (field 2) may hold blanks and parentheses: count fields after its end.
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // fields[0] is field 3 (state); the start time is field 22.
  return fields.size() > 19 ? fields[19].toLongLong() : -1;
}

bool TDataFolderLock::Acquire(const QString& dir, QString& error) {
  Release();
  const QString path = QDir(dir).filePath(FileName());
  const QByteArray native = QFile::encodeName(path);
  int fd = -1;
  bool held = false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = QStringLiteral("无法创建锁文件“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    // The kernel lock goes with the process however it ends; the text says who holds it. Where
    // the file system has no locks, the text alone decides (pid alive with the same start time).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) held = true;
      else held = IsAlive(ReadHolder(fd)) && ReadHolder(fd).pid != ::getpid();
      break;
    }
    // A host that was just quitting may have removed the file we locked: lock the one in place.
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) == 0 && ::stat(native.constData(), &named) == 0 && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
      break;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    error = QStringLiteral("无法锁定数据文件夹“%1”。").arg(QDir::toNativeSeparators(dir));
    return false;
  }
  if (held) {
    const THolder h = ReadHolder(fd);
    ::close(fd);
    error = h.pid > 0 ? QStringLiteral("数据文件夹“%1”正由另一个 hvhost 使用（进程号 %2，自 %3 起运行）。请先关闭它，或用 --data-dir 指定其他数据文件夹。")
                            .arg(QDir::toNativeSeparators(dir)).arg(h.pid).arg(h.since)
                      : QStringLiteral("数据文件夹“%1”正由另一个 hvhost 使用。请先关闭它，或用 --data-dir 指定其他数据文件夹。")
                            .arg(QDir::toNativeSeparators(dir));
    return false;
  }
  const qint64 pid = ::getpid();
  const QByteArray text = QStringLiteral("%1\n%2\n%3\n")
                              .arg(pid)
                              .arg(StartTicks(pid))
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              .toUtf8();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()) {
    error = QStringLiteral("无法写入锁文件“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void TDataFolderLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other host can take a file that is about to vanish.
  ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace hvhost
