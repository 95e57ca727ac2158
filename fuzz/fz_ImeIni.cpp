// The input-method file: any file content is read without harm, and any section, key and value
// written into it reads back verbatim without disturbing another key.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "fuzz/FuzzTempDir.h"

#include "core/f_IMEAutoSetIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir(FuzzTempTemplate());
  const QString path = dir.path() + "/InputIME.cfg";
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
  }
  // Split the input into a section, key and value for the round trip.
  const QString text = QString::fromUtf8(bytes);
  const QStringList parts = text.split(QChar(0x1F));
  const QString section = parts.value(0).left(40);
  const QString key = parts.value(1, QStringLiteral("edt_TKitEdit")).left(40);
  const QString value = parts.value(2, QStringLiteral("{0B7E3C4D-0000-5000-8000-000000000001}")).left(80);

  QString before;
  TIMEIniFile::Read(path, section, key, &before);
  if (!TIMEIniFile::Write(path, section, key, value)) return 0;  // e.g. a file too large to rewrite
  QString after;
  if (!TIMEIniFile::Read(path, section, key, &after) || after != value) __builtin_trap();
  // A second key of the same section is not disturbed by rewriting the first.
  if (TIMEIniFile::Write(path, section, key + "_2", QStringLiteral("42"))) {
    QString again;
    if (!TIMEIniFile::Read(path, section, key, &again) || again != value) __builtin_trap();
  }
  return 0;
}
