// Files the host writes: QR codes (PNG), PDF documents and Excel 97-2003 workbooks.
#include <qrencode.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

#include "hostsim/hs_Documents.h"
#include "hostsim/hs_Server.h"

namespace hostsim::detail {

QString SafeFileNamePart(const QString& text) {
  QString out;
  for (QChar c : text) {
    ushort u = c.unicode();
    if (u < 0x20 || u == 0x7F) continue;
    if (QStringLiteral("/\\:*?\"<>|").contains(c)) { out += QLatin1Char('_'); continue; }
    out += c;
  }
  while (out.contains(QLatin1String(".."))) out.replace(QLatin1String(".."), QLatin1String("."));
  out = out.trimmed();
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  if (out.isEmpty()) out = QStringLiteral("_");
  return out.left(100);
}

QString QRCodePngBase64(const QString& content, QString& base64) {
  base64.clear();
  const QByteArray data = content.toUtf8();
  QRcode* code = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
  if (!code) return QStringLiteral("二维码内容过长或无法编码");
  // 4 modules of quiet zone; sized to fit the 256-pixel square the QR preview leaves for it.
  const int quiet = 4;
  const int modules = code->width + 2 * quiet;
  const int scale = qMax(1, 256 / modules);
  QImage img(modules * scale, modules * scale, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            img.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, qRgb(0, 0, 0));
  QRcode_free(code);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return QStringLiteral("二维码图片无法生成");
  base64 = QString::fromLatin1(png.toBase64());
  return {};
}

std::function<void(const QString&, const QStringList&)> g_documentObserver;

QImage RenderDocumentPreview(const QString& title, const QStringList& lines, const QSize& size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.drawImage(0, 0, RenderPage(*LayoutFromLines(title, lines), 0, size.width()));
  return img;
}

QString WriteDocumentPdf(const QString& path, const QString& title, const PagedDocument& doc) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QStringLiteral("程序没有图形界面环境，无法生成PDF文件");
  QFileInfo fi(path);
  if (!fi.absoluteDir().exists()) return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(fi.absolutePath()));
  {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) return QStringLiteral("文件“%1”无法写入：%2").arg(fi.fileName(), probe.errorString());
  }
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setResolution(96);
  pdf.setTitle(title);
  pdf.setCreator(QStringLiteral("hostsim"));
  if (!PaintPages(doc, pdf)) return QStringLiteral("PDF文件“%1”无法生成").arg(fi.fileName());
  return {};
}

QString WritePdfDocument(const QString& path, const QString& title, const QStringList& lines) {
  const QString err = WriteDocumentPdf(path, title, *LayoutFromLines(title, lines));
  if (err.isEmpty() && g_documentObserver) g_documentObserver(title, lines);
  return err;
}

QString PrintDocument(QPrinter& printer, const QString& title, const QStringList& lines) {
  if (!printer.isValid()) return QStringLiteral("打印机“%1”不可用").arg(printer.printerName());
  printer.setDocName(title);
  printer.setCreator(QStringLiteral("hostsim"));
  if (!PaintPages(*LayoutFromLines(title, lines), printer)) {
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : QDir::toNativeSeparators(printer.outputFileName());
    return QStringLiteral("无法在“%1”上打印").arg(where);
  }
  return {};
}

// ---------------------------------------------------------------- BIFF8 workbook in a compound file

namespace {

void Put16(QByteArray& b, quint16 v) {
  char c[2];
  qToLittleEndian(v, c);
  b.append(c, 2);
}
void Put32(QByteArray& b, quint32 v) {
  char c[4];
  qToLittleEndian(v, c);
  b.append(c, 4);
}
void PutDouble(QByteArray& b, double v) {
  quint64 u;
  std::memcpy(&u, &v, 8);
  char c[8];
  qToLittleEndian(u, c);
  b.append(c, 8);
}
void Record(QByteArray& out, quint16 type, const QByteArray& data) {
  Put16(out, type);
  Put16(out, static_cast<quint16>(data.size()));
  out.append(data);
}
// BIFF8 unicode string: length, flags (1 = UTF-16LE), characters.
QByteArray Str(const QString& s, bool lenIs16) {
  QByteArray b;
  QString t = s.left(255);
  if (lenIs16) Put16(b, static_cast<quint16>(t.size()));
  else b.append(static_cast<char>(t.size()));
  b.append('\x01');
  for (QChar c : t) Put16(b, c.unicode());
  return b;
}

QByteArray Font(const QString& name, bool bold) {
  QByteArray f;
  Put16(f, 220);             // height in twips (11 pt)
  Put16(f, bold ? 1 : 0);    // options: bit 0 repeats the bold weight, as readers expect
  Put16(f, 0x7FFF);          // colour: automatic
  Put16(f, bold ? 700 : 400);
  Put16(f, 0);               // escapement
  f.append('\0');            // underline
  f.append('\0');            // family
  f.append('\x86');          // character set: GB2312
  f.append('\0');
  f.append(Str(name, false));
  return f;
}

QByteArray Xf(quint16 font, quint16 format, bool style) {
  QByteArray x;
  Put16(x, font);
  Put16(x, format);
  Put16(x, style ? 0xFFF5 : 0x0001);  // style XF, or cell XF with parent 0, locked
  x.append('\x20');                   // alignment: bottom
  x.append('\0');
  x.append('\0');
  x.append(style ? '\0' : '\xF8');    // used attribute groups
  Put32(x, 0);
  Put32(x, 0);
  Put16(x, 0x20C0);
  return x;
}

// Width of a text in character cells of the default font: CJK and full-width forms take two.
int DisplayWidth(const QString& text) {
  int w = 0;
  for (QChar c : text) {
    const ushort u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    w += wide ? 2 : 1;
  }
  return w;
}

QString CellText(const QVariant& v) {
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
    return QString::number(v.toDouble(), 'f', 2);  // shown with the "0.00" format
  return v.toString().left(255);
}

// COLINFO widths in 1/256 of a character: the longest text plus room for the bold header and a
// margin, at most the 255 characters BIFF8 allows.
std::vector<quint16> ColumnWidths(const QStringList& header, const std::vector<std::vector<QVariant>>& rows) {
  std::vector<int> chars(static_cast<size_t>(header.size()), 0);
  for (int c = 0; c < header.size(); ++c) chars[static_cast<size_t>(c)] = DisplayWidth(header[c].left(255)) + 1;
  for (const auto& row : rows) {
    if (row.size() > chars.size()) chars.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) chars[c] = qMax(chars[c], DisplayWidth(CellText(row[c])));
  }
  std::vector<quint16> widths;
  // 15% more than the count: readers without the workbook's font measure with a wider one.
  for (int w : chars) widths.push_back(static_cast<quint16>(qMin(255 * 256, (qMax(w, 6) * 115 / 100 + 2) * 256)));
  return widths;
}

QByteArray BuildWorkbook(const QString& sheetName, const QStringList& header, const std::vector<std::vector<QVariant>>& rows) {
  QByteArray globals;
  {
    QByteArray bof;
    Put16(bof, 0x0600); Put16(bof, 0x0005); Put16(bof, 0x0DBB); Put16(bof, 0x07CC); Put32(bof, 0); Put32(bof, 0x00000006);
    Record(globals, 0x0809, bof);
    QByteArray cp; Put16(cp, 1200); Record(globals, 0x0042, cp);
    QByteArray w1;
    Put16(w1, 0); Put16(w1, 0); Put16(w1, 0x4000); Put16(w1, 0x3000); Put16(w1, 0x0038); Put16(w1, 0); Put16(w1, 0);
    Put16(w1, 1); Put16(w1, 0x0258);
    Record(globals, 0x003D, w1);
    // Fonts 0-3 and 5 (index 4 is never written in BIFF).
    for (int i = 0; i < 4; ++i) Record(globals, 0x0031, Font(QStringLiteral("宋体"), false));
    Record(globals, 0x0031, Font(QStringLiteral("宋体"), true));
    for (int i = 0; i < 15; ++i) Record(globals, 0x00E0, Xf(0, 0, true));
    Record(globals, 0x00E0, Xf(0, 0, false));   // 15: general
    Record(globals, 0x00E0, Xf(0, 2, false));   // 16: "0.00"
    Record(globals, 0x00E0, Xf(5, 0, false));   // 17: bold header (font index 4 does not exist)
    QByteArray style; Put16(style, 0x8000); style.append('\0'); style.append('\xFF');
    Record(globals, 0x0293, style);
  }
  // BOUNDSHEET needs the sheet's offset: globals + this record + EOF.
  QByteArray bs;
  Put32(bs, 0);
  bs.append('\0');
  bs.append('\0');
  bs.append(Str(sheetName, false));
  const int boundSheetPos = globals.size() + 4;
  Record(globals, 0x0085, bs);
  Record(globals, 0x000A, {});
  qToLittleEndian<quint32>(static_cast<quint32>(globals.size()), globals.data() + boundSheetPos);

  QByteArray sheet;
  {
    QByteArray bof;
    Put16(bof, 0x0600); Put16(bof, 0x0010); Put16(bof, 0x0DBB); Put16(bof, 0x07CC); Put32(bof, 0); Put32(bof, 0x00000006);
    Record(sheet, 0x0809, bof);
    QByteArray dim;
    Put32(dim, 0);
    Put32(dim, static_cast<quint32>(rows.size() + 1));
    Put16(dim, 0);
    Put16(dim, static_cast<quint16>(header.size()));
    Put16(dim, 0);
    // Each column as wide as its longest text, so every cell shows whole when opened or printed.
    QByteArray defWidth; Put16(defWidth, 8); Record(sheet, 0x0055, defWidth);
    const std::vector<quint16> widths = ColumnWidths(header, rows);
    for (size_t c = 0; c < widths.size(); ++c) {
      QByteArray ci;
      Put16(ci, static_cast<quint16>(c)); Put16(ci, static_cast<quint16>(c)); Put16(ci, widths[c]);
      Put16(ci, 15); Put16(ci, 0); Put16(ci, 0);
      Record(sheet, 0x007D, ci);
    }
    Record(sheet, 0x0200, dim);
    auto label = [&](quint16 r, quint16 c, const QString& text, quint16 xf) {
      QByteArray d;
      Put16(d, r); Put16(d, c); Put16(d, xf);
      d.append(Str(text, true));
      Record(sheet, 0x0204, d);
    };
    for (int c = 0; c < header.size(); ++c) label(0, static_cast<quint16>(c), header[c], 17);
    quint16 r = 1;
    for (const auto& row : rows) {
      if (r == 0xFFFF) break;  // BIFF8 holds 65536 rows
      for (size_t c = 0; c < row.size(); ++c) {
        const QVariant& v = row[c];
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
          QByteArray d;
          Put16(d, r); Put16(d, static_cast<quint16>(c)); Put16(d, 16);
          PutDouble(d, v.toDouble());
          Record(sheet, 0x0203, d);
        } else {
          label(r, static_cast<quint16>(c), v.toString(), 15);
        }
      }
      ++r;
    }
    QByteArray w2;
    Put16(w2, 0x06B6); Put16(w2, 0); Put16(w2, 0); Put32(w2, 0x00000040); Put16(w2, 0); Put16(w2, 0); Put32(w2, 0);
    Record(sheet, 0x023E, w2);
    Record(sheet, 0x000A, {});
  }
  QByteArray stream = globals + sheet;
  // Streams under 4096 bytes would belong in the mini stream; pad instead so one layout serves.
  if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
  return stream;
}

constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;

QByteArray DirEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
  QByteArray e(128, '\0');
  if (type != 0) {
    QByteArray n;
    for (QChar c : name) Put16(n, c.unicode());
    Put16(n, 0);
    std::memcpy(e.data(), n.constData(), static_cast<size_t>(n.size()));
    qToLittleEndian<quint16>(static_cast<quint16>(n.size()), e.data() + 64);
  }
  e[66] = static_cast<char>(type);
  e[67] = 1;  // black
  qToLittleEndian<quint32>(kFree, e.data() + 68);   // left sibling
  qToLittleEndian<quint32>(kFree, e.data() + 72);   // right sibling
  qToLittleEndian<quint32>(child, e.data() + 76);
  qToLittleEndian<quint32>(start, e.data() + 116);
  qToLittleEndian<quint32>(size, e.data() + 120);
  return e;
}

// A compound file with one stream "Workbook": header, DIFAT, FAT, directory, stream sectors.
QByteArray BuildCompound(const QByteArray& workbook) {
  const quint32 S = 512;
  const quint32 wbSectors = (static_cast<quint32>(workbook.size()) + S - 1) / S;
  quint32 fatSectors = 1, difSectors = 0;
  for (;;) {
    quint32 total = difSectors + fatSectors + 1 + wbSectors;
    quint32 needFat = (total + 127) / 128;
    quint32 needDif = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
    if (needFat == fatSectors && needDif == difSectors) break;
    fatSectors = needFat;
    difSectors = needDif;
  }
  const quint32 difStart = 0, fatStart = difSectors, dirSector = fatStart + fatSectors, wbStart = dirSector + 1;
  const quint32 total = wbStart + wbSectors;

  std::vector<quint32> fat(fatSectors * 128, kFree);
  for (quint32 i = 0; i < difSectors; ++i) fat[difStart + i] = kDifSect;
  for (quint32 i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  fat[dirSector] = kEnd;
  for (quint32 i = 0; i < wbSectors; ++i) fat[wbStart + i] = (i + 1 == wbSectors) ? kEnd : wbStart + i + 1;
  (void)total;

  QByteArray out;
  out.reserve(static_cast<qsizetype>((total + 1) * S));
  // Header.
  QByteArray h(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h.data(), sig, 8);
  qToLittleEndian<quint16>(0x003E, h.data() + 24);  // minor version
  qToLittleEndian<quint16>(0x0003, h.data() + 26);  // major version 3
  qToLittleEndian<quint16>(0xFFFE, h.data() + 28);  // little endian
  qToLittleEndian<quint16>(9, h.data() + 30);       // 512-byte sectors
  qToLittleEndian<quint16>(6, h.data() + 32);       // 64-byte mini sectors
  qToLittleEndian<quint32>(fatSectors, h.data() + 44);
  qToLittleEndian<quint32>(dirSector, h.data() + 48);
  qToLittleEndian<quint32>(4096, h.data() + 56);    // mini stream cutoff
  qToLittleEndian<quint32>(kEnd, h.data() + 60);    // no mini FAT
  qToLittleEndian<quint32>(0, h.data() + 64);
  qToLittleEndian<quint32>(difSectors ? difStart : kEnd, h.data() + 68);
  qToLittleEndian<quint32>(difSectors, h.data() + 72);
  for (quint32 i = 0; i < 109; ++i)
    qToLittleEndian<quint32>(i < fatSectors ? fatStart + i : kFree, h.data() + 76 + i * 4);
  out.append(h);
  // DIFAT sectors: FAT sector numbers beyond the first 109, 127 per sector plus a chain link.
  for (quint32 d = 0; d < difSectors; ++d) {
    QByteArray s(512, '\0');
    for (quint32 i = 0; i < 127; ++i) {
      quint32 idx = 109 + d * 127 + i;
      qToLittleEndian<quint32>(idx < fatSectors ? fatStart + idx : kFree, s.data() + i * 4);
    }
    qToLittleEndian<quint32>(d + 1 < difSectors ? difStart + d + 1 : kEnd, s.data() + 508);
    out.append(s);
  }
  for (quint32 v : fat) Put32(out, v);
  // Directory: root, the workbook stream, two empty entries.
  out.append(DirEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0));
  out.append(DirEntry(QStringLiteral("Workbook"), 2, kFree, wbStart, static_cast<quint32>(workbook.size())));
  out.append(DirEntry({}, 0, kFree, 0, 0));
  out.append(DirEntry({}, 0, kFree, 0, 0));
  out.append(workbook);
  if (out.size() % S) out.append(QByteArray(S - out.size() % S, '\0'));
  return out;
}

}  // namespace

QString WriteXls(const QString& path, const QString& sheetName, const QStringList& header,
                 const std::vector<std::vector<QVariant>>& rows) {
  QFileInfo fi(path);
  if (!fi.absoluteDir().exists()) return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(fi.absolutePath()));
  const QByteArray data = BuildCompound(BuildWorkbook(sheetName, header, rows));
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("文件“%1”无法写入：%2").arg(fi.fileName(), f.errorString());
  if (f.write(data) != data.size() || !f.commit()) return QStringLiteral("文件“%1”写入失败：%2").arg(fi.fileName(), f.errorString());
  return {};
}

}  // namespace hostsim::detail
