// Host data of the QR preview that needs no widget: the Base64 of the host's PNG and the names of
// the exported files and folders (f_FrmQRCodePreView shows and exports them).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace hv {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" fill at the end). A text whose length is not a
// multiple of four, or with a character outside the alphabet, decodes to nothing.
QByteArray DecodeBase64(const QByteArray& text);

// One piece of a file name built from host data: path separators, "..", control characters and
// characters file systems refuse are removed, and the piece is kept to a file system's length.
QString SafeNamePiece(const QString& piece);

// period end + "_" + name + "_" + certificate number + "_二维码缴税.png", each piece made safe.
QString ExportFileName(const QString& periodEnd, const QString& name, const QString& certNo);

// The subfolder of a report type's exports for a day.
QString ExportSubfolderName(int reportType, const QDate& day);

}  // namespace hv
