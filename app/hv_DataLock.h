// One data folder, one host: a lock file in the data folder that names the running host.
#pragma once

#include <QString>

namespace hvhost {

class TDataFolderLock {
 public:
  TDataFolderLock() = default;
  ~TDataFolderLock() { Release(); }
  TDataFolderLock(const TDataFolderLock&) = delete;
  TDataFolderLock& operator=(const TDataFolderLock&) = delete;

  // Takes the folder's lock; false with a message that names the running host when another
  // one holds it. A lock left by a host that is gone is taken over.
  bool Acquire(const QString& dir, QString& error);
  void Release();
  QString Path() const { return path_; }
  // How long Acquire waits for the text of a host that holds the lock but has not written it
  // yet (it started at the same moment); 5 s unless set.
  void SetTextWait(int milliseconds) { textWaitMs_ = milliseconds; }

  static QString FileName() { return QStringLiteral("hvhost.lock"); }
  // Start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat); -1 when
  // there is no such process.
  static qint64 StartTicks(qint64 pid);

 private:
  QString path_;
  int fd_ = -1;
  int textWaitMs_ = 5000;
};

}  // namespace hvhost
