// Layouts of the host's documents and the fonts they are written with.
#include "hostsim/hs_Documents.h"

#include <qrencode.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <map>

#include <unistd.h>

namespace hostsim::detail {

// ---------------------------------------------------------------- amounts

QString CapitalAmount(qint64 fen) {
  // Splits the yuan into groups of four digits and writes each as digits with their place in the
  // group, followed by the group's unit; then come 元 and the jiao and fen. 整 closes an amount
  // without fen. 1050 gives 壹拾元伍角整.
  static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  static const QString inGroup[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
  static const QString groupUnit[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
  QString out;
  if (fen < 0) {
    out = QStringLiteral("负");
    fen = -fen;
  }
  const qint64 yuan = fen / 100;
  const int jiao = static_cast<int>(fen / 10 % 10), cent = static_cast<int>(fen % 10);
  // Groups of four digits from the top; one 零 stands for any run of zeros between digits.
  std::vector<int> groups;
  // Lowest group first, so the index gi also selects the unit. Zero yuan makes no group at all and
  // leaves written false.
  for (qint64 n = yuan; n > 0; n /= 10000) groups.push_back(static_cast<int>(n % 10000));
  bool written = false, zeroPending = false;
  for (int gi = static_cast<int>(groups.size()) - 1; gi >= 0; --gi) {
    const int g = groups[static_cast<size_t>(gi)];
    if (g == 0) {
      // A group of zeros writes nothing, not even its unit; it just leaves a 零 for the next group
      // that has digits. 100000005 yuan reads 壹亿零伍元整.
      zeroPending = written;
      continue;
    }
    // A group below 1000 has a gap at its thousands place, so 零 goes in front: 10005 yuan becomes
    // groups 1 and 5 and reads 壹万零伍元整, while 11005 reads 壹万壹仟零伍元整.
    if (written && (zeroPending || g < 1000)) out += digits[0];
    bool inner = false, innerZero = false;
    for (int pos = 3; pos >= 0; --pos) {
      int d = g;
      for (int k = 0; k < pos; ++k) d /= 10;
      d %= 10;
      if (d == 0) {
        // Set once a digit of this group has been written, and used when another follows: 1005
        // gives 壹仟零伍, but the zeros at the end of 1500 give nothing. Zeros at the group's front
        // are dealt with above.
        innerZero = inner;
        continue;
      }
      if (innerZero) out += digits[0];
      out += digits[d] + inGroup[pos];
      inner = true;
      innerZero = false;
    }
    out += groupUnit[qMin(gi, 3)];
    written = true;
    zeroPending = false;
  }
  if (written) out += QStringLiteral("元");
  if (jiao == 0 && cent == 0) return written ? out + QStringLiteral("整") : out + QStringLiteral("零元整");
  if (jiao > 0) {
    out += digits[jiao] + QStringLiteral("角");
    return cent == 0 ? out + QStringLiteral("整") : out + digits[cent] + QStringLiteral("分");
  }
  // A fen without jiao after yuan needs the gap marked: 1.05 reads 壹元零伍分, and 0.05 just 伍分.
  if (written) out += digits[0];
  return out + digits[cent] + QStringLiteral("分");
}

bool ParseFen(const QString& text, qint64& fen) {
  // Accepts an optional minus, up to 15 digits and at most two decimals, but no plus sign, unit or
  // thousands separator. Fifteen digits keep the product with 100 well inside qint64. On a
  // mismatch fen is left as it was.
  static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,15})(?:\\.(\\d{1,2}))?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return false;
  QString dec = m.captured(3);
  while (dec.size() < 2) dec += QLatin1Char('0');
  fen = m.captured(2).toLongLong() * 100 + dec.toInt();
  // The sign comes last because the whole part of -0.05 is 0 and could not carry it; the result is
  // -5.
  if (!m.captured(1).isEmpty()) fen = -fen;
  return true;
}

namespace {
QString Figures(qint64 fen) {
  const qint64 a = fen < 0 ? -fen : fen;
  return QStringLiteral("%1￥%2.%3").arg(fen < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString ChineseDate(const QString& iso) {
  const QDate d = QDate::fromString(iso, Qt::ISODate);
  return d.isValid() ? QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0')) : iso;
}

QByteArray CertificateDigest(const TaxCertificate& c) {
  // The digest feeds both the certificate's number and its verification code, so another field
  // order or separator changes both for existing data. Periods, tax kinds and remark are not part
  // of it.
  QByteArray key = (c.name + QLatin1Char('|') + c.idNo + QLatin1Char('|') + c.issueDate).toUtf8();
  for (const auto& r : c.records) {
    key += ('|' + r.ticket + QLatin1Char(',') + QString::number(r.fen)).toUtf8();
    // A zero fee adds nothing, so the entry is ticket and amount alone; adding it in every case
    // would change the number of each certificate without late fees.
    if (r.lateFee != 0) key += ',' + QByteArray::number(r.lateFee);
  }
  return QCryptographicHash::hash(key, QCryptographicHash::Sha256);
}

// An empty date means today, so a result built on it changes from day to day; the layouts
// therefore fill in the date once and keep it.
QString IssueDate(const QString& date) { return date.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : date; }
QString IssueDate(const TaxCertificate& c) { return IssueDate(c.issueDate); }

// The first 64 bits of a hash as four groups of four hex digits.
QString GroupedCode(const QByteArray& hash) {
  const QString hex = QString::fromLatin1(hash.toHex().toUpper().left(16));
  return hex.mid(0, 4) + QLatin1Char('-') + hex.mid(4, 4) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4);
}

QString Yuan(qint64 fen) {
  const qint64 a = fen < 0 ? -fen : fen;
  return QStringLiteral("%1%2.%3").arg(fen < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}
}  // namespace

QString CertificateNumber(const TaxCertificate& c) {
  if (!c.number.isEmpty()) return c.number;
  TaxCertificate dated = c;
  dated.issueDate = IssueDate(c);
  const QByteArray h = CertificateDigest(dated);
  const quint64 n = qFromBigEndian<quint64>(h.constData()) % 1000000000000ULL;
  return dated.issueDate.left(4) + QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0'));
}

QString CertificateVerificationCode(const TaxCertificate& c) {
  TaxCertificate numbered = c;
  numbered.issueDate = IssueDate(c);
  // The number goes into the code next to the digest, so a number supplied by the caller also
  // affects the code, although CertificateDigest does not read it.
  numbered.number = CertificateNumber(c);
  return GroupedCode(QCryptographicHash::hash(CertificateDigest(numbered) + numbered.number.toUtf8(), QCryptographicHash::Sha256));
}

QString VoucherVerificationCode(const VoucherEntry& e, const QString& issueDate) {
  // All twelve values enter the code, amounts as plain fen. Changing one, the issue date included,
  // gives another code, so the printed code and the QR text must be made with the same date.
  const QStringList fields{QStringLiteral("银行端缴税凭证"), IssueDate(issueDate), e.ticket, e.name, e.idNo, e.periodFrom, e.periodTo,
                           e.deadline, e.taxKind, e.item, QString::number(e.fen), QString::number(e.lateFee)};
  return GroupedCode(QCryptographicHash::hash(fields.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256));
}

QString VoucherQrText(const VoucherEntry& e, const QString& issueDate) {
  // The three-argument arg replaces all markers in one pass, so a percent sign within the ticket
  // is not taken for a marker.
  return QStringLiteral("银行端缴税凭证 电子税票号:%1 金额:%2 验证码:%3").arg(e.ticket, Yuan(e.fen), VoucherVerificationCode(e, issueDate));
}

// ---------------------------------------------------------------- fonts

// Qt's PDF engine writes an embedded font's ToUnicode map from the font's cmap looked up in
// code-point order, not from the text drawn. With Noto CJK that goes wrong twice: a glyph shared
// by a Kangxi or supplementary radical and the unified ideograph (人 U+4EBA and ⼈ U+2F08) maps to
// the radical, the lower code point; and a glyph reached only through a GSUB substitution (the
// digit forms Noto substitutes after a Latin letter) maps to nothing, so "E57713332" reads "E".
// The documents therefore use copies of the faces whose cmap leaves the radical blocks out and
// which have no GSUB table: every glyph drawn is then the cmap glyph of exactly one character.
namespace {

void Be16(QByteArray& b, quint16 v) {
  char c[2];
  qToBigEndian(v, c);
  b.append(c, 2);
}
void Be32(QByteArray& b, quint32 v) {
  char c[4];
  qToBigEndian(v, c);
  b.append(c, 4);
}

bool LeftOutOfCmap(char32_t u) {
  return u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0x2E80 && u <= 0x2FDF) || (u >= 0xD800 && u <= 0xDFFF);
}

QByteArray CmapTable(const QRawFont& font) {
  // One format 12 subtable (Windows, full Unicode) of sequential groups.
  std::vector<std::array<quint32, 3>> groups;
  // Covers planes 0 to 2, 196608 code points asked one at a time, which is why LoadFace does this
  // just when no usable cached copy exists.
  for (char32_t u = 0; u < 0x30000; ++u) {
    if (LeftOutOfCmap(u)) continue;
    const QList<quint32> g = font.glyphIndexesForString(QString::fromUcs4(&u, 1));
    // Glyph 0 means the font lacks the character, and more than one glyph cannot be expressed in a
    // cmap, so both are skipped.
    if (g.size() != 1 || g[0] == 0) continue;
    // A group grows while code point and glyph both rise by one. With U+4E00 at glyph 100 and
    // U+4E01 at 101 one group holds both; a glyph 105 for U+4E02 starts a new one. The ascending
    // loop also gives the sorted order the format needs.
    if (!groups.empty() && groups.back()[1] + 1 == u && groups.back()[2] + (u - groups.back()[0]) == g[0]) groups.back()[1] = u;
    else groups.push_back({static_cast<quint32>(u), static_cast<quint32>(u), g[0]});
  }
  QByteArray t;
  Be16(t, 0);   // version
  Be16(t, 2);   // two encoding records, one subtable
  Be16(t, 0);   // Unicode
  Be16(t, 4);   // full repertoire
  // Offset from the table's start: 4 bytes of header and two records of 8 bytes. Both records
  // point at the same subtable.
  Be32(t, 20);
  Be16(t, 3);   // Windows
  Be16(t, 10);  // full Unicode
  Be32(t, 20);
  Be16(t, 12);
  Be16(t, 0);
  Be32(t, static_cast<quint32>(16 + 12 * groups.size()));
  Be32(t, 0);
  Be32(t, static_cast<quint32>(groups.size()));
  for (const auto& g : groups) {
    Be32(t, g[0]);
    Be32(t, g[1]);
    Be32(t, g[2]);
  }
  return t;
}

QByteArray NameTable(const QString& family, const QString& style, const QString& psName) {
  // The position in the list is the name ID: 1 family, 2 style, 3 unique name, 4 full name, 5
  // version, 6 PostScript name. The empty entry at 0 just keeps the numbers aligned.
  const QStringList names{QString(), family, style, family + QLatin1Char(' ') + style, family + QLatin1Char(' ') + style,
                          QStringLiteral("Version 1"), psName};
  QByteArray records, strings;
  for (int id = 1; id < names.size(); ++id) {
    QByteArray s;
    for (QChar c : names[id]) Be16(s, c.unicode());
    Be16(records, 3);
    Be16(records, 1);
    Be16(records, 0x0409);
    Be16(records, static_cast<quint16>(id));
    Be16(records, static_cast<quint16>(s.size()));
    Be16(records, static_cast<quint16>(strings.size()));
    strings += s;
  }
  QByteArray t;
  Be16(t, 0);
  Be16(t, static_cast<quint16>(names.size() - 1));
  Be16(t, static_cast<quint16>(6 + records.size()));
  return t + records + strings;
}

QByteArray Sfnt(const std::map<QByteArray, QByteArray>& tables, bool cff) {
  const quint16 n = static_cast<quint16>(tables.size());
  // Becomes the exponent of the largest power of two not above n, needed by the directory's search
  // fields: 15 tables give 3, so the fields are 128, 3 and 112.
  quint16 sel = 0;
  while ((1 << (sel + 1)) <= n) ++sel;
  QByteArray out;
  Be32(out, cff ? 0x4F54544F : 0x00010000);
  Be16(out, n);
  Be16(out, static_cast<quint16>(16 << sel));
  Be16(out, sel);
  Be16(out, static_cast<quint16>(n * 16 - (16 << sel)));
  QByteArray body;
  const quint32 start = 12 + 16 * n;
  // The map sorts by tag, which is the ascending order the table directory must have.
  for (const auto& [tag, data] : tables) {
    // Padding to four bytes keeps each next table's offset aligned and gives the checksum whole
    // words; the directory still records the unpadded length.
    QByteArray padded = data;
    while (padded.size() % 4) padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4) sum += qFromBigEndian<quint32>(padded.constData() + i);
    out += tag;
    Be32(out, sum);
    Be32(out, start + static_cast<quint32>(body.size()));
    Be32(out, static_cast<quint32>(data.size()));
    body += padded;
  }
  return out + body;
}

// source is the installed family to copy; family, style and psName are given to the copy. Its
// family must differ from the source, or Qt could pick the installed font instead of the copy.
struct FaceSpec {
  const char* source;
  bool bold;
  const char* family;
  const char* style;
  const char* psName;
};

// The copies are cached in the user's cache folder (made once, then shared by the user's
// processes); one not safely ours is not used. Without a home (the standard location would then
// be at the file system's root) the process keeps its copies in a temporary folder of its own.
QString WritableFontDir() {
  const uint uid = ::getuid();
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const bool homed = !cache.isEmpty() && QDir::isAbsolutePath(cache) && QFileInfo(cache).absolutePath() != QLatin1String("/");
  const QString dir = cache + QStringLiteral("/hostsim/document-fonts");
  if (homed && QDir().mkpath(dir)) {
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo fi(dir);
    if (fi.isDir() && !fi.isSymLink() && fi.ownerId() == uid && !(fi.permissions() & (QFile::WriteGroup | QFile::WriteOther)))
      return dir;
  }
  static QTemporaryDir own;  // lives as long as the process
  return own.path();
}

QString LoadFace(const FaceSpec& face) {
  QFont f(QString::fromLatin1(face.source));
  f.setPixelSize(16);
  f.setBold(face.bold);
  const QRawFont raw = QRawFont::fromFont(f);
  // Font matching hands back a substitute when the family is not installed, so comparing the name
  // is what shows that it is missing.
  if (!raw.isValid() || raw.familyName() != QString::fromLatin1(face.source)) {
    qWarning("hostsim: font %s is missing; documents are written with a fallback font", face.source);
    return QString::fromLatin1(face.source);
  }
  // GSUB is absent on purpose, and cmap and name are built further down. The tables that hold and
  // measure the glyphs are copied unchanged, so the glyph numbers found through raw also hold in
  // the copy.
  static const char* const kept[] = {"BASE", "CFF ", "GDEF", "GPOS", "OS/2", "VORG", "head", "hhea", "hmtx", "maxp",
                                     "post", "vhea", "vmtx", "glyf", "loca", "cvt ", "fpgm", "prep", "gasp"};
  std::map<QByteArray, QByteArray> tables;
  for (const char* tag : kept) {
    const QByteArray t = raw.fontTable(tag);
    if (!t.isEmpty()) tables[QByteArray(tag)] = t;
  }
  // The cached copy is named after its source, so a changed system font makes a new copy.
  const QByteArray head = tables[QByteArrayLiteral("head")];
  // Raise the v2 when the way a copy is built changes; otherwise a file built the former way has
  // the same name and is taken again.
  const QByteArray key = QCryptographicHash::hash(head + QByteArray::number(tables[QByteArrayLiteral("CFF ")].size()) + "v2",
                                                  QCryptographicHash::Sha1).toHex().left(12);
  const QString path = WritableFontDir() + QStringLiteral("/%1-%2.otf").arg(QString::fromLatin1(face.psName), QString::fromLatin1(key));
  const QString family = QString::fromLatin1(face.family);
  if (QFile::exists(path)) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) return family;
    // A file that loads without the expected family is unregistered, and the code below builds it
    // anew over the old one.
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
  }
  tables[QByteArrayLiteral("cmap")] = CmapTable(raw);
  tables[QByteArrayLiteral("name")] = NameTable(family, QString::fromLatin1(face.style), QString::fromLatin1(face.psName));
  // QSaveFile writes to a temporary file and renames it at commit, so another process sees the
  // whole font or none.
  QSaveFile out(path);
  const QByteArray data = Sfnt(tables, tables.count(QByteArrayLiteral("CFF ")) > 0);
  if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
    qWarning("hostsim: document font %s cannot be written to %s", face.psName, qPrintable(path));
    return QString::fromLatin1(face.source);
  }
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) return QString::fromLatin1(face.source);
  return family;
}

QString Face(int which) {
  static QMutex mutex;
  static QString families[2];
  static const FaceSpec specs[2] = {
      {"Noto Sans CJK SC", false, "HvDoc Sans CJK SC", "Regular", "HvDocSansCJKsc-Regular"},
      {"Noto Serif CJK SC", true, "HvDoc Serif CJK SC", "Bold", "HvDocSerifCJKsc-Bold"},
  };
  QMutexLocker lock(&mutex);
  // A fallback name is stored as well, so a failed load is not tried again in this process. The
  // lock covers the loading, which makes a second thread wait for the name rather than build the
  // font twice.
  if (families[which].isEmpty()) families[which] = LoadFace(specs[which]);
  return families[which];
}
}  // namespace

QString DocumentSansFamily() { return Face(0); }
QString DocumentSerifFamily() { return Face(1); }

// ---------------------------------------------------------------- drawing

namespace {
constexpr int kPageW = 794, kPageH = 1123, kMargin = 57;
// 680 units. The widths in full-width rows below add up to this, for instance 110 + 230 + 110 +
// 230, so a change here means changing them too.
constexpr int kContentW = kPageW - 2 * kMargin;
const QColor kInk(0x22, 0x22, 0x22), kRule(0x55, 0x55, 0x55), kShade(0xEE, 0xEE, 0xEE), kFaint(0x77, 0x77, 0x77);

QFont Sans(int px) {
  QFont f(DocumentSansFamily());
  f.setPixelSize(px);
  return f;
}
QFont Serif(int px) {
  QFont f(DocumentSerifFamily());
  f.setPixelSize(px);
  f.setBold(true);
  return f;
}

// Text on one line inside r, made smaller rather than cut when it is too wide.
void Text(QPainter& p, const QRectF& r, const QString& s, QFont f, int align = Qt::AlignLeft | Qt::AlignVCenter, qreal pad = 6) {
  const qreal avail = r.width() - 2 * pad;
  qreal w = QFontMetricsF(f).horizontalAdvance(s);
  // f is a copy, so the smaller size applies to this text alone. Shrinking stops at 7 pixels,
  // however wide the text still is.
  while (w > avail && f.pixelSize() > 7) {
    f.setPixelSize(f.pixelSize() - 1);
    w = QFontMetricsF(f).horizontalAdvance(s);
  }
  p.setFont(f);
  p.setPen(kInk);
  p.drawText(r.adjusted(pad, 0, -pad, 0), align | Qt::TextSingleLine, s);
}

void Box(QPainter& p, const QRectF& r, bool shaded = false) {
  if (shaded) p.fillRect(r, kShade);
  p.setPen(QPen(kRule, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

// A row of bordered cells; widths add up to the row's width.
void Row(QPainter& p, qreal x, qreal y, qreal h, const std::vector<int>& widths, const QStringList& texts, const QFont& f,
         const std::vector<bool>& shaded = {}, int align = Qt::AlignLeft | Qt::AlignVCenter) {
  for (size_t i = 0; i < widths.size(); ++i) {
    const QRectF cell(x, y, widths[i], h);
    // Cells beyond the end of shaded count as plain. A shaded cell is a label and is centred
    // whatever align says; a missing text comes out empty.
    const bool shade = i < shaded.size() && shaded[i];
    Box(p, cell, shade);
    Text(p, cell, texts.value(static_cast<int>(i)), f, shade ? (Qt::AlignHCenter | Qt::AlignVCenter) : align);
    x += widths[i];
  }
}

void Title(QPainter& p, const QString& title) {
  Text(p, QRectF(kMargin, 44, kContentW, 44), title, Serif(26), Qt::AlignHCenter | Qt::AlignVCenter, 0);
  const qreal w = QFontMetricsF(Serif(26)).horizontalAdvance(title) + 24;
  p.setPen(QPen(kInk, 1.2));
  p.drawLine(QPointF((kPageW - w) / 2, 92), QPointF((kPageW + w) / 2, 92));
  p.drawLine(QPointF((kPageW - w) / 2, 95), QPointF((kPageW + w) / 2, 95));
}

void Footer(QPainter& p, int page, int pages, const QString& note) {
  p.setPen(QPen(kFaint, 0.6));
  p.drawLine(QPointF(kMargin, kPageH - 62), QPointF(kPageW - kMargin, kPageH - 62));
  QFont f = Sans(10);
  p.setFont(f);
  p.setPen(kFaint);
  p.drawText(QRectF(kMargin, kPageH - 58, kContentW, 20), Qt::AlignLeft | Qt::AlignVCenter, note);
  p.drawText(QRectF(kMargin, kPageH - 58, kContentW, 20), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("第%1页 共%2页").arg(page + 1).arg(pages));
}

void QrCode(QPainter& p, const QRectF& r, const QString& content) {
  const QByteArray data = content.toUtf8();
  QRcode* code = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
  // The library returns null when the content cannot be encoded, for example when it is too long;
  // the area then stays blank.
  if (!code) return;
  const qreal m = qMin(r.width(), r.height()) / (code->width + 4);  // two modules of quiet zone each side
  p.fillRect(r, Qt::white);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1) p.fillRect(QRectF(r.x() + (x + 2) * m, r.y() + (y + 2) * m, m, m), Qt::black);
  QRcode_free(code);
}

// Splits n rows into pages of at most `full` rows, the last holding at most `last` rows and at
// least one, so the closing block always follows a row of the table.
std::vector<std::pair<int, int>> Paginate(int n, int full, int last) {
  std::vector<std::pair<int, int>> pages;
  int at = 0;
  while (n - at > last) {
    // Leaves at least one row for the next page. With full 28 and last 20, 21 rows split into 20
    // and 1, and 40 rows into 28 and 12. last must be at least 1, or one remaining row would give
    // take = 0 and the loop would not end.
    const int take = qMin(full, n - at - 1);
    pages.push_back({at, take});
    at += take;
  }
  // Also reached with no rows, which gives one page with count 0 for the closing block.
  pages.push_back({at, n - at});
  return pages;
}

// ---------------------------------------------------------------- certificate

class CertificateLayout : public PagedDocument {
 public:
  explicit CertificateLayout(TaxCertificate c) : c_(std::move(c)) {
    // The date is fixed before the number and the code are computed, as both hash it; otherwise
    // they could use another day than the printed one.
    c_.issueDate = IssueDate(c_);
    number_ = CertificateNumber(c_);
    code_ = CertificateVerificationCode(c_);
    if (c_.taxOffice.isEmpty()) c_.taxOffice = QStringLiteral("国家税务总局模拟市税务局");
    // A record with a late fee takes two lines: the tax, then the late fee under the same ticket.
    for (const auto& r : c_.records) {
      total_ += r.fen;
      const QString period = QStringLiteral("%1至%2").arg(r.periodFrom, r.periodTo);
      const qint64 fee = r.lateFee > 0 ? r.lateFee : 0;
      // r.fen includes the late fee, so the tax line shows the difference: 10500 with a fee of 500
      // prints 100.00 and 5.00, and total_ grows by 10500.
      lines_.push_back({r.ticket, r.taxKind, r.item, period, r.treasuryDate, r.fen - fee});
      if (fee > 0) lines_.push_back({r.ticket, r.taxKind, QStringLiteral("滞纳金"), period, r.treasuryDate, fee});
    }
    // Comes to 28 rows on a full page and 20 on the last one, which must leave kTail for the
    // closing block.
    pages_ = Paginate(static_cast<int>(lines_.size()), (kRowsBottom - kRowsTop) / kRowH, (kRowsBottom - kTail - kRowsTop) / kRowH);
  }
  int PageCount() const override { return static_cast<int>(pages_.size()); }

  void PaintPage(QPainter& p, int page) const override {
    Title(p, QStringLiteral("中华人民共和国税收完税证明"));
    const QFont body = Sans(13), small = Sans(12);
    Text(p, QRectF(kMargin, 104, kContentW / 2, 22), QStringLiteral("证明编号：%1").arg(number_), body, Qt::AlignLeft | Qt::AlignVCenter, 0);
    Text(p, QRectF(kMargin + kContentW / 2, 104, kContentW / 2, 22), QStringLiteral("填发日期：%1").arg(ChineseDate(c_.issueDate)), body,
         Qt::AlignRight | Qt::AlignVCenter, 0);
    Text(p, QRectF(kMargin, 128, kContentW, 22), QStringLiteral("税务机关：%1").arg(c_.taxOffice), body, Qt::AlignLeft | Qt::AlignVCenter, 0);
    Row(p, kMargin, 158, 32, {110, 230, 110, 230}, {QStringLiteral("纳税人名称"), c_.name, QStringLiteral("证件号码"), c_.idNo}, body,
        {true, false, true, false});
    static const std::vector<int> cols{140, 80, 80, 170, 95, 115};
    Row(p, kMargin, kRowsTop - kRowH - 4, kRowH + 4, cols,
        {QStringLiteral("原凭证号"), QStringLiteral("税种"), QStringLiteral("品目名称"), QStringLiteral("税款所属时期"),
         QStringLiteral("入库日期"), QStringLiteral("实缴金额")},
        small, {true, true, true, true, true, true});
    const auto [first, count] = pages_[static_cast<size_t>(page)];
    qreal y = kRowsTop;
    for (int i = first; i < first + count; ++i, y += kRowH) {
      const Line& l = lines_[static_cast<size_t>(i)];
      Row(p, kMargin, y, kRowH, {cols[0], cols[1], cols[2], cols[3], cols[4]}, {l.ticket, l.taxKind, l.item, l.period, l.treasuryDate}, small);
      // The amount has its own call because a Row has one alignment for its plain cells; its x is
      // measured from the right margin and meets the end of the fifth column.
      Row(p, kMargin + kContentW - cols[5], y, kRowH, {cols[5]}, {Figures(l.fen)}, small, {}, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (page + 1 == PageCount()) PaintTail(p, y);
    Footer(p, page, PageCount(), QStringLiteral("本证明用于证明纳税人已缴纳上列税款，不作为记账或抵扣凭证。"));
  }

 private:
  // PaintTail uses 224 units: 32 for the total, 56 for the remark, a gap of 16 and 120 for the QR
  // code. kTail has to stay above that, or the closing block can run into the footer.
  static constexpr int kRowsTop = 232, kRowH = 28, kRowsBottom = kPageH - 80, kTail = 250;

  void PaintTail(QPainter& p, qreal y) const {
    const QFont body = Sans(13), small = Sans(12);
    Row(p, kMargin, y, 32, {110, 455, 115}, {QStringLiteral("金额合计"), QStringLiteral("（大写）%1").arg(CapitalAmount(total_)), QString()}, body,
        {true, false, false});
    Text(p, QRectF(kMargin + kContentW - 115, y, 115, 32), Figures(total_), body, Qt::AlignRight | Qt::AlignVCenter);
    y += 32;
    const QRectF remark(kMargin, y, kContentW, 56);
    Box(p, remark);
    Text(p, QRectF(remark.x(), remark.y() + 4, remark.width(), 22), QStringLiteral("备注：%1").arg(c_.remark), small, Qt::AlignLeft | Qt::AlignVCenter);
    // Counts records rather than lines, so a payment with a late fee is one although it takes two
    // rows.
    Text(p, QRectF(remark.x(), remark.y() + 28, remark.width(), 22),
         QStringLiteral("共%1条缴款记录，均已缴入国库。").arg(c_.records.size()), small, Qt::AlignLeft | Qt::AlignVCenter);
    y += 56 + 16;
    const QRectF qr(kMargin + kContentW - 120, y, 120, 120);
    QrCode(p, qr, QStringLiteral("完税证明 证明编号:%1 验证码:%2").arg(number_, code_));
    Text(p, QRectF(kMargin, y + 14, kContentW - 140, 24), QStringLiteral("验证码：%1").arg(code_), Sans(14), Qt::AlignLeft | Qt::AlignVCenter, 0);
    Text(p, QRectF(kMargin, y + 44, kContentW - 140, 22), QStringLiteral("可扫描右侧二维码，或凭证明编号和验证码向税务机关核验本证明。"), small,
         Qt::AlignLeft | Qt::AlignVCenter, 0);
    Text(p, QRectF(kMargin, y + 90, kContentW - 140, 22), QStringLiteral("填发税务机关：%1").arg(c_.taxOffice), small,
         Qt::AlignLeft | Qt::AlignVCenter, 0);
  }

  struct Line {
    QString ticket, taxKind, item, period, treasuryDate;
    qint64 fen;
  };
  TaxCertificate c_;
  QString number_, code_;
  qint64 total_ = 0;
  std::vector<Line> lines_;
  std::vector<std::pair<int, int>> pages_;
};

// ---------------------------------------------------------------- voucher

class VoucherLayout : public PagedDocument {
 public:
  explicit VoucherLayout(BankVoucher v) : v_(std::move(v)) {
    if (v_.bank.isEmpty()) v_.bank = QStringLiteral("任一办理税款缴纳业务的商业银行营业网点");
    v_.issueDate = IssueDate(v_.issueDate);
    for (const auto& e : v_.entries) {
      total_ += e.fen;
      fees_ += Fee(e);
    }
    // Pages hold whole vouchers; the last one has room for the summary below its last voucher.
    std::vector<int> heights;
    for (const auto& e : v_.entries) heights.push_back(BlockHeight(e));
    const int summary = v_.entries.size() > 1 ? kSummaryH : 0;
    int used = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
      // 903 units are free on a page. A voucher takes 262, or 290 with a late fee, so three fit.
      // No voucher is split across pages.
      if (pages_.empty() || used + heights[i] > kBottom - kTop) {
        pages_.push_back({static_cast<int>(i), 0});
        used = 0;
      }
      ++pages_.back().second;
      used += heights[i];
    }
    if (pages_.empty()) pages_ = {{0, 0}};
    else if (used + summary > kBottom - kTop && pages_.back().second > 1) {
      // The last voucher moves to a new page along with the summary. Three vouchers with late fees
      // use 870, and 40 more would exceed 903, so the pages hold two and one. A page with a single
      // voucher is left alone, as it would become empty.
      --pages_.back().second;
      pages_.push_back({static_cast<int>(heights.size()) - 1, 1});
    }
  }
  int PageCount() const override { return static_cast<int>(pages_.size()); }

  void PaintPage(QPainter& p, int page) const override {
    Title(p, QStringLiteral("银行端缴税凭证"));
    Text(p, QRectF(kMargin, 104, kContentW, 24), v_.note, Sans(13), Qt::AlignHCenter | Qt::AlignVCenter, 0);
    const auto [first, count] = pages_[static_cast<size_t>(page)];
    qreal y = kTop;
    // PaintEntry returns the height it used, which has to equal BlockHeight, as the pages were
    // filled by that.
    for (int i = first; i < first + count; ++i) y += PaintEntry(p, y, i);
    if (page + 1 == PageCount() && v_.entries.size() > 1) {
      const QFont body = Sans(13);
      QString sum = QStringLiteral("%1张凭证（大写）%2").arg(v_.entries.size()).arg(CapitalAmount(total_));
      if (fees_ > 0) sum += QStringLiteral("，含滞纳金%1").arg(Figures(fees_));
      Row(p, kMargin, y, 30, {110, 455, 115}, {QStringLiteral("合计"), sum, QString()}, body, {true, false, false});
      Text(p, QRectF(kMargin + kContentW - 115, y, 115, 30), Figures(total_), body, Qt::AlignRight | Qt::AlignVCenter);
    }
    Footer(p, page, PageCount(), QStringLiteral("银行收款后盖章退纳税人；凭证过缴款期限作废，需重新打印。"));
  }

 private:
  // A voucher: its heading, its rows (one more with a late fee) beside its QR code, and a gap.
  static constexpr int kTop = 140, kHeadH = 24, kRowH = 28, kGap = 14, kBottom = kPageH - 80, kSummaryH = 40;
  static constexpr int kQrSide = 108, kRowsW = kContentW - kQrSide - 12;

  static qint64 Fee(const VoucherEntry& e) { return e.lateFee > 0 ? e.lateFee : 0; }
  static int BlockHeight(const VoucherEntry& e) { return kHeadH + (Fee(e) > 0 ? 9 : 8) * kRowH + kGap; }

  int PaintEntry(QPainter& p, qreal y, int i) const {
    const VoucherEntry& e = v_.entries[static_cast<size_t>(i)];
    const qreal top = y;
    const QFont body = Sans(13);
    Text(p, QRectF(kMargin, y, kContentW, kHeadH), QStringLiteral("缴款凭证 %1/%2").arg(i + 1).arg(v_.entries.size()), Serif(13),
         Qt::AlignLeft | Qt::AlignVCenter, 0);
    Text(p, QRectF(kMargin, y, kContentW, kHeadH), QStringLiteral("开具日期：%1").arg(ChineseDate(v_.issueDate)), Sans(12),
         Qt::AlignRight | Qt::AlignVCenter, 0);
    y += kHeadH;
    const std::vector<int> four{100, 180, 100, kRowsW - 380}, two{100, kRowsW - 100};
    const std::vector<bool> labels4{true, false, true, false}, labels2{true, false};
    const qreal rowsTop = y;
    Row(p, kMargin, y, kRowH, four, {QStringLiteral("电子税票号"), e.ticket, QStringLiteral("缴款期限"), e.deadline}, body, labels4);
    // From here on y moves down within the call, before the row is drawn, so y stays at the last
    // row drawn and the return below adds one more row height.
    Row(p, kMargin, y += kRowH, kRowH, four, {QStringLiteral("缴款人"), e.name, QStringLiteral("证件号码"), e.idNo}, body, labels4);
    Row(p, kMargin, y += kRowH, kRowH, four, {QStringLiteral("税种"), e.taxKind, QStringLiteral("品目名称"), e.item}, body, labels4);
    Row(p, kMargin, y += kRowH, kRowH, two, {QStringLiteral("税款所属期"), QStringLiteral("%1至%2").arg(e.periodFrom, e.periodTo)}, body, labels2);
    // This row is why BlockHeight counts 9 rows instead of 8. e.fen is the full amount, so the tax
    // is shown without the fee while the rows below keep the sum.
    if (const qint64 fee = Fee(e); fee > 0)
      Row(p, kMargin, y += kRowH, kRowH, four, {QStringLiteral("税款"), Figures(e.fen - fee), QStringLiteral("滞纳金"), Figures(fee)}, body,
          labels4);
    Row(p, kMargin, y += kRowH, kRowH, two, {QStringLiteral("金额（小写）"), Figures(e.fen)}, body, labels2);
    Row(p, kMargin, y += kRowH, kRowH, two, {QStringLiteral("金额（大写）"), CapitalAmount(e.fen)}, body, labels2);
    Row(p, kMargin, y += kRowH, kRowH, two, {QStringLiteral("缴款银行"), v_.bank}, body, labels2);
    Row(p, kMargin, y += kRowH, kRowH, two, {QStringLiteral("验证码"), VoucherVerificationCode(e, v_.issueDate)}, body, labels2);
    const QRectF qr(kMargin + kContentW - kQrSide, rowsTop, kQrSide, kQrSide);
    QrCode(p, qr, VoucherQrText(e, v_.issueDate));
    Text(p, QRectF(qr.x() - 6, qr.bottom() + 2, kQrSide + 12, 20), QStringLiteral("扫码核验本凭证"), Sans(11), Qt::AlignHCenter | Qt::AlignVCenter, 0);
    return static_cast<int>(y + kRowH - top) + kGap;
  }

  BankVoucher v_;
  qint64 total_ = 0, fees_ = 0;
  std::vector<std::pair<int, int>> pages_;
};

// ---------------------------------------------------------------- plain document

class PlainLayout : public PagedDocument {
 public:
  PlainLayout(QString title, QStringList lines) : title_(std::move(title)), lines_(std::move(lines)) {
    const int perPage = (kPageH - 80 - 120) / kLineH;
    // at == 0 lets the first round run for an empty list as well, giving one page with just title
    // and footer. At 38 lines a page, 41 lines give pages of 38 and 3.
    for (int at = 0; at == 0 || at < lines_.size(); at += perPage) pages_.push_back({at, qMin(perPage, static_cast<int>(lines_.size()) - at)});
  }
  int PageCount() const override { return static_cast<int>(pages_.size()); }
  void PaintPage(QPainter& p, int page) const override {
    Title(p, title_);
    const auto [first, count] = pages_[static_cast<size_t>(page)];
    qreal y = 120;
    for (int i = first; i < first + count; ++i, y += kLineH)
      Text(p, QRectF(kMargin, y, kContentW, kLineH), lines_[i], Sans(14), Qt::AlignLeft | Qt::AlignVCenter, 0);
    Footer(p, page, PageCount(), QString());
  }

 private:
  static constexpr int kLineH = 24;
  QString title_;
  QStringList lines_;
  std::vector<std::pair<int, int>> pages_;
};

// "键：值" -> value when the line starts with the key.
bool Field(const QString& line, const QString& key, QString& value) {
  if (!line.startsWith(key + QStringLiteral("："))) return false;
  // Skips the key and the full-width colon, which is one QChar. Without a match value keeps its
  // former content.
  value = line.mid(key.size() + 1).trimmed();
  return true;
}

// "税款所属期：2024-01-01至2024-03-31  缴款期限：2024-04-15" -> the parts.
QStringList Parts(const QString& line) { return line.split(QStringLiteral("  "), Qt::SkipEmptyParts); }

bool Amount(QString text, qint64& fen) {
  if (text.endsWith(QStringLiteral("元"))) text.chop(1);
  return ParseFen(text, fen);
}

void Period(const QString& text, QString& from, QString& to) {
  const int at = text.indexOf(QStringLiteral("至"));
  from = at < 0 ? text : text.left(at);
  to = at < 0 ? QString() : text.mid(at + 1);
}

std::unique_ptr<PagedDocument> CertificateFromLines(const QStringList& lines) {
  TaxCertificate c;
  CertificateRecord r;
  QStringList remark;
  // Set when 实缴金额 was read as a valid amount, so that a missing or unreadable one is not printed
  // as 0.
  bool amount = false;
  for (const QString& line : lines) {
    QString v;
    if (Field(line, QStringLiteral("纳税人名称"), v)) c.name = v;
    else if (Field(line, QStringLiteral("证件号码"), v)) c.idNo = v;
    else if (Field(line, QStringLiteral("税款所属期"), v)) Period(v, r.periodFrom, r.periodTo);
    else if (Field(line, QStringLiteral("电子税票号"), v)) r.ticket = v;
    else if (Field(line, QStringLiteral("实缴金额"), v)) amount = Amount(v, r.fen);
    else if (Field(line, QStringLiteral("滞纳金"), v) && !Amount(v, r.lateFee)) return nullptr;
    else if (Field(line, QStringLiteral("入库日期"), v)) r.treasuryDate = v;
    else if (Field(line, QStringLiteral("报表类型"), v)) remark << line;
    else if (line.startsWith(QStringLiteral("税种："))) {
      for (const QString& part : Parts(line)) {
        if (Field(part, QStringLiteral("税种"), v)) r.taxKind = v;
        else if (Field(part, QStringLiteral("品目"), v)) r.item = v;
      }
    } else if (!line.trimmed().isEmpty()) remark << line;
  }
  // Null sends LayoutFromLines to the plain layout, which prints the lines as they came. A
  // certificate made this way has one record; a repeated ticket or amount line replaces the one
  // before it.
  if (!amount || r.ticket.isEmpty()) return nullptr;
  c.records.push_back(r);
  c.remark = remark.join(QStringLiteral("；"));
  return LayoutCertificate(c);
}

std::unique_ptr<PagedDocument> VoucherFromLines(const QStringList& lines) {
  BankVoucher v;
  QStringList note;
  for (const QString& line : lines) {
    QString val;
    // A ticket line opens a new voucher, and the lines after it fill that voucher until the next
    // ticket. Lines before the first one give the issue date or the note.
    if (Field(line, QStringLiteral("电子税票号"), val)) {
      v.entries.push_back({});
      v.entries.back().ticket = val;
      continue;
    }
    if (v.entries.empty()) {
      if (Field(line, QStringLiteral("开具日期"), val)) v.issueDate = val;
      else if (!line.trimmed().isEmpty()) note << line;
      continue;
    }
    VoucherEntry& e = v.entries.back();
    for (const QString& part : Parts(line)) {
      if (Field(part, QStringLiteral("纳税人"), val)) e.name = val;
      else if (Field(part, QStringLiteral("证件号码"), val)) e.idNo = val;
      else if (Field(part, QStringLiteral("税款所属期"), val)) Period(val, e.periodFrom, e.periodTo);
      else if (Field(part, QStringLiteral("缴款期限"), val)) e.deadline = val;
      else if (Field(part, QStringLiteral("金额合计"), val) && !Amount(val, e.fen)) return nullptr;
      else if (Field(part, QStringLiteral("滞纳金"), val) && !Amount(val, e.lateFee)) return nullptr;
    }
  }
  if (v.entries.empty()) return nullptr;
  v.note = note.join(QLatin1Char(' '));
  return LayoutVoucher(v);
}
}  // namespace

std::unique_ptr<PagedDocument> LayoutCertificate(const TaxCertificate& c) { return std::make_unique<CertificateLayout>(c); }
std::unique_ptr<PagedDocument> LayoutVoucher(const BankVoucher& v) { return std::make_unique<VoucherLayout>(v); }
std::unique_ptr<PagedDocument> LayoutPlainDocument(const QString& title, const QStringList& lines) {
  return std::make_unique<PlainLayout>(title, lines);
}

std::unique_ptr<PagedDocument> LayoutFromLines(const QString& title, const QStringList& lines) {
  std::unique_ptr<PagedDocument> doc;
  if (title == QStringLiteral("中华人民共和国税收完税证明")) doc = CertificateFromLines(lines);
  else if (title == QStringLiteral("银行端缴税凭证")) doc = VoucherFromLines(lines);
  // A null from either parser, or another title, ends in the plain layout, so text is not lost
  // when it cannot be read as a form.
  return doc ? std::move(doc) : LayoutPlainDocument(title, lines);
}

bool PaintPages(const PagedDocument& doc, QPagedPaintDevice& dev) {
  QPainter p;
  if (!p.begin(&dev)) return false;
  // The layouts are in 96-dpi units on A4; scale to the device and centre on its page.
  const qreal sx = dev.width() / static_cast<qreal>(kPageW), sy = dev.height() / static_cast<qreal>(kPageH);
  const qreal s = qMin(sx, sy);
  for (int i = 0; i < doc.PageCount(); ++i) {
    // begin already opened the first page, so a new one is asked for from the second on; otherwise
    // the document would start with a blank page.
    if (i > 0 && !dev.newPage()) {
      p.end();
      return false;
    }
    // Without save and restore the scale of one page would multiply with that of the next.
    p.save();
    // Comes before the scaling, so the offset is in device units; the page is centred sideways and
    // starts at the top.
    p.translate((dev.width() - kPageW * s) / 2, 0);
    p.scale(s, s);
    doc.PaintPage(p, i);
    p.restore();
  }
  return p.end();
}

QImage RenderPage(const PagedDocument& doc, int page, int width) {
  const qreal s = width / static_cast<qreal>(kPageW);
  // The height follows from the width: 397 pixels give a scale of 0.5 and 562 rows.
  QImage img(width, qRound(kPageH * s), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(s, s);
  doc.PaintPage(p, page);
  return img;
}

}  // namespace hostsim::detail
