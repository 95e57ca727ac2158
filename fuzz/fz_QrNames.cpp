// Host data that becomes QR export file names and QR image bytes: a name piece never leads out of
// its folder, and Base64 decoding keeps to its length rule.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/f_FrmQRCodePreViewData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = QString::fromUtf8(bytes);
  const QString piece = hv::SafeNamePiece(text);
  if (piece.contains('/') || piece.contains('\\') || piece.contains(QLatin1String("..")) || piece.contains(QChar(0)))
    __builtin_trap();
  const QString name = hv::ExportFileName(text, text, text);
  if (name.contains('/') || name.contains('\\') || !name.endsWith(QStringLiteral("_二维码缴税.png"))) __builtin_trap();

  const QByteArray decoded = hv::DecodeBase64(bytes);
  if (!decoded.isEmpty()) {
    if (bytes.size() % 4 != 0) __builtin_trap();
    const int fill = bytes.endsWith("==") ? 2 : bytes.endsWith('=') ? 1 : 0;
    if (decoded.size() != bytes.size() / 4 * 3 - fill) __builtin_trap();
  }
  return 0;
}
