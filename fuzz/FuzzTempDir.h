// The temporary folder of a fuzz target that writes files: in memory (/dev/shm) where there is
// one, since the readers under test sync what they write and a disk makes every run slow.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

inline QString FuzzTempTemplate() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  return (shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath()) + QStringLiteral("/hvfuzz-XXXXXX");
}

// The target's folder for the whole run. A function's static, so that it is removed at exit:
// the state a target keeps on the heap on purpose (see the targets) is never destroyed.
inline QString FuzzRunDir() {
  static QTemporaryDir dir(FuzzTempTemplate());
  return dir.path();
}
