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
#include <charconv>
#include <cmath>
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
int DisplayWidth(QStringView text) {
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

// Characters of the number as shown with the "0.00" format (QString::number(v, 'f', 2)), without
// building the text. std::to_chars differs from it only in the sign of values that round to zero,
// in "-nan" and in the last digit of exact halves, which never changes the count.
int NumberWidth(double v) {
  if (!std::isfinite(v) || std::fabs(v) < 0.01) return static_cast<int>(QString::number(v, 'f', 2).size());
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return static_cast<int>(r.ptr - buf);
}

// One cell as the writer sees it: a number, or a text (at most 255 characters are written).
// Texts are read in place from the variant; only other types are converted.
struct Cell {
  bool number = false;
  double value = 0;
  QStringView text;
};
Cell ReadCell(const QVariant& v, QString& converted) {
  switch (v.typeId()) {
    case QMetaType::Double: return {true, *static_cast<const double*>(v.constData()), {}};
    case QMetaType::Int: return {true, static_cast<double>(*static_cast<const int*>(v.constData())), {}};
    case QMetaType::LongLong: return {true, static_cast<double>(*static_cast<const qlonglong*>(v.constData())), {}};
    case QMetaType::QString: {
      const QString& s = *static_cast<const QString*>(v.constData());
      return {false, 0, QStringView(s).left(qMin<qsizetype>(s.size(), 255))};
    }
    default:
      converted = v.toString();
      return {false, 0, QStringView(converted).left(qMin<qsizetype>(converted.size(), 255))};
  }
}

// Appends little-endian fields to a buffer that grows geometrically; the bytes past the cursor
// are uninitialised until written, and the buffer is cut to the cursor at the end.
class Writer {
 public:
  explicit Writer(QByteArray& buf) : b_(buf), n_(buf.size()) {}
  ~Writer() { b_.resize(n_); }
  qsizetype size() const { return n_; }
  char* at(qsizetype pos) { return b_.data() + pos; }
  char* take(qsizetype k) {
    if (n_ + k > b_.size()) b_.resize(qMax<qsizetype>(n_ + k, b_.size() * 2));
    char* p = b_.data() + n_;
    n_ += k;
    return p;
  }
  void u16(quint16 v) { qToLittleEndian(v, take(2)); }
  // A record of fixed-size fields: type, size, then the caller's fields.
  char* record(quint16 type, quint16 size) {
    char* p = take(4 + size);
    qToLittleEndian(type, p);
    qToLittleEndian(size, p + 2);
    return p + 4;
  }
  // LABEL: row, column, XF, then the text as a BIFF8 unicode string with a 16-bit length.
  void label(quint16 r, quint16 c, QStringView text, quint16 xf) {
    const auto len = static_cast<quint16>(text.size());
    char* p = record(0x0204, static_cast<quint16>(9 + 2 * len));
    qToLittleEndian(r, p);
    qToLittleEndian(c, p + 2);
    qToLittleEndian(xf, p + 4);
    qToLittleEndian(len, p + 6);
    p[8] = '\x01';
    if (len) qToLittleEndian<quint16>(text.utf16(), len, p + 9);
  }
  void number(quint16 r, quint16 c, double v) {
    char* p = record(0x0203, 14);
    qToLittleEndian(r, p);
    qToLittleEndian(c, p + 2);
    qToLittleEndian<quint16>(16, p + 4);  // "0.00"
    quint64 u;
    std::memcpy(&u, &v, 8);
    qToLittleEndian(u, p + 6);
  }

 private:
  QByteArray& b_;
  qsizetype n_;
};

// How the sheet prints: the rows of a record fit across one landscape A4 page (a sheet of many
// columns otherwise prints each row over several pages), as many pages down as the rows need,
// with the cell grid and a page number on each page.
void WritePageSetup(Writer& w) {
  char* p = w.record(0x002B, 2);  // PRINTGRIDLINES
  qToLittleEndian<quint16>(1, p);
  p = w.record(0x0082, 2);  // GRIDSET: the grid setting was chosen
  qToLittleEndian<quint16>(1, p);
  p = w.record(0x0081, 2);  // WSBOOL: automatic breaks, outline defaults, fit to pages
  qToLittleEndian<quint16>(0x05C1, p);
  // HEADER and FOOTER: the sheet's name above, the page number below, centred.
  static const QString headerFooter[] = {QStringLiteral("&C&A"), QStringLiteral("&C第 &P 页，共 &N 页")};
  for (int i = 0; i < 2; ++i) {
    const QString& text = headerFooter[i];
    p = w.record(static_cast<quint16>(0x0014 + i), static_cast<quint16>(3 + 2 * text.size()));
    qToLittleEndian<quint16>(static_cast<quint16>(text.size()), p);
    p[2] = '\x01';
    qToLittleEndian<quint16>(text.utf16(), text.size(), p + 3);
  }
  p = w.record(0x0083, 2);  // HCENTER
  qToLittleEndian<quint16>(1, p);
  const double margins[] = {0.5, 0.5, 0.6, 0.6};  // inches: left, right, top, bottom
  for (int i = 0; i < 4; ++i) {
    p = w.record(static_cast<quint16>(0x0026 + i), 8);
    quint64 u;
    std::memcpy(&u, &margins[i], 8);
    qToLittleEndian(u, p);
  }
  p = w.record(0x00A1, 34);  // SETUP
  qToLittleEndian<quint16>(9, p);       // A4
  qToLittleEndian<quint16>(100, p + 2);  // scale when not fitted
  qToLittleEndian<quint16>(1, p + 4);    // first page number
  qToLittleEndian<quint16>(1, p + 6);    // one page wide
  qToLittleEndian<quint16>(0, p + 8);    // as many pages tall as needed
  qToLittleEndian<quint16>(0, p + 10);   // landscape, pages down then across, settings valid
  qToLittleEndian<quint16>(600, p + 12);
  qToLittleEndian<quint16>(600, p + 14);
  const double edge = 0.3;  // inches from the page's edge to the header and to the footer
  quint64 u;
  std::memcpy(&u, &edge, 8);
  qToLittleEndian(u, p + 16);
  qToLittleEndian(u, p + 24);
  qToLittleEndian<quint16>(1, p + 32);  // copies
}

// COLINFO width in 1/256 of a character from the longest text: room for the bold header and a
// margin, 15% more than the count (readers without the workbook's font measure with a wider one),
// at most the 255 characters BIFF8 allows.
quint16 ColumnWidth(int chars) { return static_cast<quint16>(qMin(255 * 256, (qMax(chars, 6) * 115 / 100 + 2) * 256)); }

// The workbook stream, padded to at least 4096 bytes: streams under that would belong in the
// mini stream, and padding lets one layout serve.
QByteArray BuildWorkbook(const QString& sheetName, const QStringList& header, const std::vector<std::vector<QVariant>>& rows) {
  QByteArray out;
  {
    QByteArray bof;
    Put16(bof, 0x0600); Put16(bof, 0x0005); Put16(bof, 0x0DBB); Put16(bof, 0x07CC); Put32(bof, 0); Put32(bof, 0x00000006);
    Record(out, 0x0809, bof);
    QByteArray cp; Put16(cp, 1200); Record(out, 0x0042, cp);
    QByteArray w1;
    Put16(w1, 0); Put16(w1, 0); Put16(w1, 0x4000); Put16(w1, 0x3000); Put16(w1, 0x0038); Put16(w1, 0); Put16(w1, 0);
    Put16(w1, 1); Put16(w1, 0x0258);
    Record(out, 0x003D, w1);
    // Fonts 0-3 and 5 (index 4 is never written in BIFF).
    for (int i = 0; i < 4; ++i) Record(out, 0x0031, Font(QStringLiteral("宋体"), false));
    Record(out, 0x0031, Font(QStringLiteral("宋体"), true));
    for (int i = 0; i < 15; ++i) Record(out, 0x00E0, Xf(0, 0, true));
    Record(out, 0x00E0, Xf(0, 0, false));   // 15: general
    Record(out, 0x00E0, Xf(0, 2, false));   // 16: "0.00"
    Record(out, 0x00E0, Xf(5, 0, false));   // 17: bold header (font index 4 does not exist)
    QByteArray style; Put16(style, 0x8000); style.append('\0'); style.append('\xFF');
    Record(out, 0x0293, style);
  }
  // BOUNDSHEET needs the sheet's offset: globals + this record + EOF.
  QByteArray bs;
  Put32(bs, 0);
  bs.append('\0');
  bs.append('\0');
  bs.append(Str(sheetName, false));
  const qsizetype boundSheetPos = out.size() + 4;
  Record(out, 0x0085, bs);
  {
    // The header row repeats on every printed page: the built-in name Print_Titles of the sheet,
    // an absolute reference to row 1 through the one internal EXTERNSHEET entry.
    QByteArray supbook; Put16(supbook, 1); Put16(supbook, 0x0401);  // this workbook, one sheet
    Record(out, 0x01AE, supbook);
    QByteArray xti; Put16(xti, 1); Put16(xti, 0); Put16(xti, 0); Put16(xti, 0);  // one entry: sheet 1 of this workbook
    Record(out, 0x0017, xti);
    QByteArray titles;
    titles.append('\x3B');  // tArea3d
    Put16(titles, 0);        // EXTERNSHEET entry
    Put16(titles, 0); Put16(titles, 0);       // rows 1 to 1
    Put16(titles, 0); Put16(titles, 0x00FF);  // every column
    QByteArray name;
    Put16(name, 0x0020);  // built-in
    name.append('\0');    // no shortcut key
    name.append('\x01');  // one character of name
    Put16(name, static_cast<quint16>(titles.size()));
    Put16(name, 0);
    Put16(name, 1);       // local to the first sheet
    name.append(4, '\0'); // no menu, description, help or status texts
    name.append('\0');    // compressed characters
    name.append('\x07');  // Print_Titles
    name.append(titles);
    Record(out, 0x0018, name);
  }
  Record(out, 0x000A, {});
  qToLittleEndian<quint32>(static_cast<quint32>(out.size()), out.data() + boundSheetPos);

  size_t columns = static_cast<size_t>(header.size());
  size_t cells = 0;
  for (const auto& row : rows) {
    columns = qMax(columns, row.size());
    cells += row.size();
  }
  // Most cells are short texts or numbers; the writer grows past this where they are not.
  out.reserve(out.size() + 256 + static_cast<qsizetype>(columns) * 16 + static_cast<qsizetype>(cells) * 32);
  {
    Writer w(out);
    char* p = w.record(0x0809, 16);  // BOF of the worksheet
    qToLittleEndian<quint16>(0x0600, p); qToLittleEndian<quint16>(0x0010, p + 2); qToLittleEndian<quint16>(0x0DBB, p + 4);
    qToLittleEndian<quint16>(0x07CC, p + 6); qToLittleEndian<quint32>(0, p + 8); qToLittleEndian<quint32>(6, p + 12);
    WritePageSetup(w);
    p = w.record(0x0055, 2);  // DEFCOLWIDTH
    qToLittleEndian<quint16>(8, p);
    // Each column as wide as its longest text, so every cell shows whole when opened or printed;
    // the widths are filled in once every cell has been seen.
    const qsizetype colInfoPos = w.size();
    for (size_t c = 0; c < columns; ++c) {
      p = w.record(0x007D, 12);
      qToLittleEndian<quint16>(static_cast<quint16>(c), p); qToLittleEndian<quint16>(static_cast<quint16>(c), p + 2);
      qToLittleEndian<quint16>(0, p + 4); qToLittleEndian<quint16>(15, p + 6);
      qToLittleEndian<quint16>(0, p + 8); qToLittleEndian<quint16>(0, p + 10);
    }
    p = w.record(0x0200, 14);  // DIMENSIONS
    qToLittleEndian<quint32>(0, p); qToLittleEndian<quint32>(static_cast<quint32>(rows.size() + 1), p + 4);
    qToLittleEndian<quint16>(0, p + 8); qToLittleEndian<quint16>(static_cast<quint16>(header.size()), p + 10);
    qToLittleEndian<quint16>(0, p + 12);

    std::vector<int> chars(columns, 0);
    for (int c = 0; c < header.size(); ++c) {
      const QStringView text = QStringView(header[c]).left(qMin<qsizetype>(header[c].size(), 255));
      chars[static_cast<size_t>(c)] = DisplayWidth(text) + 1;
      w.label(0, static_cast<quint16>(c), text, 17);
    }
    QString converted;
    quint16 r = 1;
    for (const auto& row : rows) {
      // BIFF8 holds 65536 rows; the widths still count every row.
      const bool written = r != 0xFFFF;
      for (size_t c = 0; c < row.size(); ++c) {
        const Cell cell = ReadCell(row[c], converted);
        const int width = cell.number ? NumberWidth(cell.value) : DisplayWidth(cell.text);
        if (width > chars[c]) chars[c] = width;
        if (!written) continue;
        if (cell.number) w.number(r, static_cast<quint16>(c), cell.value);
        else w.label(r, static_cast<quint16>(c), cell.text, 15);
      }
      if (written) ++r;
    }
    for (size_t c = 0; c < columns; ++c) qToLittleEndian<quint16>(ColumnWidth(chars[c]), w.at(colInfoPos + static_cast<qsizetype>(c) * 16 + 8));

    p = w.record(0x023E, 18);  // WINDOW2
    qToLittleEndian<quint16>(0x06B6, p); qToLittleEndian<quint16>(0, p + 2); qToLittleEndian<quint16>(0, p + 4);
    qToLittleEndian<quint32>(0x40, p + 6); qToLittleEndian<quint16>(0, p + 10); qToLittleEndian<quint16>(0, p + 12);
    qToLittleEndian<quint32>(0, p + 14);
    w.record(0x000A, 0);  // EOF
    if (const qsizetype pad = 4096 - w.size(); pad > 0) std::memset(w.take(pad), 0, static_cast<size_t>(pad));
  }
  return out;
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

// A compound file with one stream "Workbook" of the given size: header, DIFAT, FAT and directory,
// which the stream's sectors follow.
QByteArray CompoundFront(quint32 workbookSize) {
  const quint32 S = 512;
  const quint32 wbSectors = (workbookSize + S - 1) / S;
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

  std::vector<quint32> fat(fatSectors * 128, kFree);
  for (quint32 i = 0; i < difSectors; ++i) fat[difStart + i] = kDifSect;
  for (quint32 i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  fat[dirSector] = kEnd;
  for (quint32 i = 0; i < wbSectors; ++i) fat[wbStart + i] = (i + 1 == wbSectors) ? kEnd : wbStart + i + 1;

  QByteArray out;
  out.reserve(static_cast<qsizetype>(wbStart * S));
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
  out.append(DirEntry(QStringLiteral("Workbook"), 2, kFree, wbStart, workbookSize));
  out.append(DirEntry({}, 0, kFree, 0, 0));
  out.append(DirEntry({}, 0, kFree, 0, 0));
  return out;
}

}  // namespace

QString WriteXls(const QString& path, const QString& sheetName, const QStringList& header,
                 const std::vector<std::vector<QVariant>>& rows) {
  QFileInfo fi(path);
  if (!fi.absoluteDir().exists()) return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(fi.absolutePath()));
  // The stream is written after the compound file's front as it stands, padded to whole sectors.
  QByteArray workbook = BuildWorkbook(sheetName, header, rows);
  const QByteArray front = CompoundFront(static_cast<quint32>(workbook.size()));
  if (workbook.size() % 512) workbook.append(512 - workbook.size() % 512, '\0');
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("文件“%1”无法写入：%2").arg(fi.fileName(), f.errorString());
  if (f.write(front) != front.size() || f.write(workbook) != workbook.size() || !f.commit()) return QStringLiteral("文件“%1”写入失败：%2").arg(fi.fileName(), f.errorString());
  return {};
}

}  // namespace hostsim::detail
