// The grid frame's select-all pictures ("MulSelect1.png" unticked, "MulSelect2.png" ticked, read
// from a folder beside the host): whatever the files hold, the box takes the pictures only when
// both are readable pictures, and otherwise looks exactly as it does without them; it stays its
// 14 x 14 pixels and draws both states either way; a picture replaced in place is read anew.
// The input is one byte (bit 0: write the unticked file, bit 1: the ticked one, bit 2: the ticked
// one is the unticked one's bytes), two bytes of length (little endian) of the unticked file's
// bytes, then the bytes of the unticked file and those of the ticked one.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstdint>

#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"
#include "grid/f_frmVST.h"

namespace {

struct Env {
  TFuzzApplication<QApplication> app;
  std::unique_ptr<TVSTFrame> frame;
  QDir dir{FuzzRunDir()};
  QImage plainOff, plainOn;  // the box without pictures
  Env() {
    frame = std::make_unique<TVSTFrame>();
    frame->LoadSelectAllPictures(dir.path());
    plainOff = Looks(false);
    plainOn = Looks(true);
  }
  QImage Looks(bool ticked) {
    frame->SetSelectAllChecked(ticked);
    return frame->chkSelectAll->grab().toImage();
  }
};

bool Readable(const QString& path) { return QFile::exists(path) && !QImage(path).isNull(); }

void Check(Env& env, const QDir& dir, const QString& offPath, const QString& onPath) {
  env.frame->LoadSelectAllPictures(dir.path());
  TVSTSelectAllBox* box = env.frame->chkSelectAll;
  if (box->HasPictures() != (Readable(offPath) && Readable(onPath))) __builtin_trap();
  const QImage looksOff = env.Looks(false), looksOn = env.Looks(true);
  if (box->size() != QSize(14, 14) || looksOff.size() != env.plainOff.size() || looksOn.size() != env.plainOn.size())
    __builtin_trap();
  if (!box->HasPictures() && (looksOff != env.plainOff || looksOn != env.plainOn)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt Widgets tears down its globals before a static app would go.
  static Env& env = *new Env;
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const size_t first = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
  const QByteArray off(reinterpret_cast<const char*>(data) + 3, qsizetype(first));
  const QByteArray on = flags & 4 ? off : QByteArray(reinterpret_cast<const char*>(data) + 3 + first, qsizetype(size - 3 - first));
  const QDir dir(env.dir.path());
  const QString offPath = dir.filePath(QStringLiteral("MulSelect1.png")), onPath = dir.filePath(QStringLiteral("MulSelect2.png"));
  for (const auto& [write, path, bytes] : {std::tuple{bool(flags & 1), offPath, off}, std::tuple{bool(flags & 2), onPath, on}}) {
    QFile::remove(path);
    if (!write) continue;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 0;
  }

  Check(env, dir, offPath, onPath);
  // The same files replaced in place by others of the same size (within the same second):
  // read anew, not remembered.
  for (const QString& path : {offPath, onPath}) {
    QFile f(path);
    if (f.exists() && f.open(QIODevice::ReadWrite)) f.write(QByteArray(f.size(), '\0'));
  }
  Check(env, dir, offPath, onPath);
  return 0;
}
