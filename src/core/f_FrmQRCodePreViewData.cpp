#include "core/f_FrmQRCodePreViewData.h"

namespace hv {

QByteArray DecodeBase64(const QByteArray& text) {
  // Qt's strict decoding accepts a text without its "=" fill; the host always sends whole groups
  // of four, and a cut-off image must decode to nothing rather than to a shorter picture.
  if (text.size() % 4 != 0) return {};
  const QByteArray::FromBase64Result result =
      QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  return result ? result.decoded : QByteArray();
}

QString SafeNamePiece(const QString& piece) {
  static const QString refused = QStringLiteral("/\\<>:\"|?*");
  QString s;
  s.reserve(piece.size());
  for (QChar c : piece) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || refused.contains(c)) continue;
    s.append(c);
  }
  // Removing one ".." can join two dots into a new one.
  while (s.contains(QLatin1String(".."))) s.replace(QLatin1String(".."), QString());
  // Long host texts must not make the whole name exceed what a file system accepts.
  constexpr int kMaxPiece = 64;
  if (s.size() > kMaxPiece) s.truncate(kMaxPiece);
  return s;
}

QString ExportFileName(const QString& periodEnd, const QString& name, const QString& certNo) {
  return SafeNamePiece(periodEnd) + QLatin1Char('_') + SafeNamePiece(name) + QLatin1Char('_') + SafeNamePiece(certNo) +
         QStringLiteral("_二维码缴税.png");
}

QString ExportSubfolderName(int reportType, const QDate& day) {
  const QString base = reportType == 1 ? QStringLiteral("经营所得个人所得税预缴纳税申报扫码缴税凭证_")
                                       : QStringLiteral("经营所得个人所得税年度汇缴申报扫码缴税凭证_");
  return base + day.toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace hv
