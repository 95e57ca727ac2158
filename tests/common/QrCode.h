// Reads the QR codes the host and the views draw back, as a phone's camera would.
// Header only: a test that includes it links ZXing::ZXing.
#pragma once

#include <ZXing/ReadBarcode.h>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace hvtest {

// The text of the QR code in image; "<no code>" when none is found.
inline QString DecodeQr(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const auto r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? QString::fromStdWString(r.text()) : QStringLiteral("<no code>");
}

// The text of the QR code in a Base64 PNG, the form the host hands QR codes over in;
// "<not a PNG>" when the data is no picture.
inline QString DecodeQr(const QString& base64) {
  const QImage img = QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG").convertToFormat(QImage::Format_Grayscale8);
  if (img.isNull()) return QStringLiteral("<not a PNG>");
  return DecodeQr(img);
}

}  // namespace hvtest
