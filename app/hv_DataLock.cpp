#include "app/hv_DataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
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

namespace {

// Opens the lock file at its name itself: a link there is refused rather than followed (its
// target would get our text, a dangling one would be created), and so is anything that is not
// a plain file of its own. -1 with why.
int OpenLockFile(const QString& path, QString& error) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno == ELOOP ? QStringLiteral("锁文件“%1”是一个符号链接，hvhost 不会通过它写入。请删除这个链接后再启动。")
                                 .arg(QDir::toNativeSeparators(path))
                           : QStringLiteral("无法创建锁文件“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    error = QStringLiteral("锁文件“%1”不是普通文件（或另有链接指向它），hvhost 不会写入它。请删除它后再启动。").arg(QDir::toNativeSeparators(path));
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsNamedBy(int fd, const QByteArray& native) {
  struct stat mine {}, named {};
  return ::fstat(fd, &mine) == 0 && ::lstat(native.constData(), &named) == 0 && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
}

}  // namespace

bool TDataFolderLock::Acquire(const QString& dir, QString& error) {
  Release();
  const QString path = QDir(dir).filePath(FileName());
  const QByteArray native = QFile::encodeName(path);
  int fd = -1;
  bool held = false;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    fd = OpenLockFile(path, error);
    if (fd < 0) return false;
    // The kernel lock goes with the process however it ends; the text says who holds it. Where
    // the file system has no locks, the text alone decides (pid alive with the same start time).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        held = IsAlive(ReadHolder(fd)) && ReadHolder(fd).pid != ::getpid();
        break;
      }
      // The holder writes its text just after it took the lock: a host started at the same
      // moment waits for the text. A holder that gives up meanwhile frees the folder.
      QDeadlineTimer until(textWaitMs_);
      while (!IsAlive(ReadHolder(fd)) && !until.hasExpired() && ::flock(fd, LOCK_EX | LOCK_NB) != 0) QThread::msleep(10);
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held = true;
        break;
      }
    }
    // A host that was just quitting may have removed the file we locked: lock the one in place.
    if (IsNamedBy(fd, native)) break;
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
    error = IsAlive(h) ? QStringLiteral("数据文件夹“%1”正由另一个 hvhost 使用（进程号 %2，自 %3 起运行）。请先关闭它，或用 --data-dir 指定其他数据文件夹。")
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
  bool written = ::ftruncate(fd, 0) == 0;
  for (qsizetype at = 0; written && at < text.size();) {
    // A short write is followed by one that says why it stopped.
    const ssize_t n = ::pwrite(fd, text.constData() + at, size_t(text.size() - at), off_t(at));
    written = n > 0;
    at += written ? n : 0;
  }
  if (!written) {
    error = QStringLiteral("无法写入锁文件“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
    // Not left behind empty or half written (a full disk): the file is ours, still locked.
    ::unlink(native.constData());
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
