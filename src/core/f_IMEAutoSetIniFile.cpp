#include "core/f_IMEAutoSetIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <cctype>

namespace {

Q_LOGGING_CATEGORY(lcImeFile, "hv.ime.file", QtWarningMsg)

// A configuration file this large is not ours; it is neither parsed nor rewritten.
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;

// ---- INI text -------------------------------------------------------------------------------

// UTF-8 as it stands: a leading U+FEFF is a character here, not a byte-order mark to drop.
QString Utf8Text(const QByteArray& bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decode(bytes);
}

// Characters the reader would drop or take as syntax. U+FEFF is one: a decoder may swallow it
// at the start of a line as a byte-order mark.
bool NeedsEscape(QChar c) {
  const ushort u = c.unicode();
  return u < 0x20 || u == 0x7F || u == 0xFEFF || c == QLatin1Char('%') || c == QLatin1Char('[') || c == QLatin1Char(']') ||
         c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#');
}

QString PercentBytes(const QString& s) {
  QString out;
  for (const char b : s.toUtf8())
    out += QStringLiteral("%%1").arg(static_cast<uint>(static_cast<uchar>(b)), 2, 16, QLatin1Char('0')).toUpper();
  return out;
}

struct IniLine {
  enum Kind { Other, Section, Entry } kind = Other;
  QString name;  // section or key, decoded
  QString value; // decoded
};

IniLine ParseLine(const QString& raw) {
  IniLine l;
  const QString t = raw.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) return l;
  if (t.startsWith(QLatin1Char('['))) {
    if (t.endsWith(QLatin1Char(']'))) {
      l.kind = IniLine::Section;
      l.name = TIMEIniFile::Unescape(t.mid(1, t.size() - 2).trimmed());
    }
    return l;
  }
  const int eq = t.indexOf(QLatin1Char('='));
  if (eq <= 0) return l;
  l.kind = IniLine::Entry;
  l.name = TIMEIniFile::Unescape(t.left(eq).trimmed());
  l.value = TIMEIniFile::Unescape(t.mid(eq + 1).trimmed());
  return l;
}

// The file's lines as bytes, so that lines this code does not understand (other encodings,
// broken UTF-8) are written back exactly as they were, each with its own line ending. A missing
// file is an empty one; false when it exists and cannot be read (or is too large to be ours).
struct IniText {
  QList<QByteArray> lines;
  QList<QByteArray> eols;  // per line: "\r\n", "\n", or empty for a last line without one
  QByteArray newEol = "\n";  // for lines this code adds: the file's first ending
  bool bom = false;
};

bool ReadLines(const QString& path, IniText* text, bool* exists, QString* error = nullptr) {
  QFile f(path);
  *exists = f.exists();
  text->lines.clear();
  if (!*exists) return true;
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const QString tooLarge = QStringLiteral("the file is larger than %1 bytes").arg(kMaxConfigBytes);
  if (f.size() > kMaxConfigBytes) return fail(tooLarge);
  if (!f.open(QIODevice::ReadOnly)) return fail(f.errorString());
  // In pieces: one read of the whole limit would reserve 4 MiB for every small file.
  QByteArray data;
  while (data.size() <= kMaxConfigBytes) {
    const QByteArray piece = f.read(64 * 1024);
    if (piece.isEmpty()) break;
    data += piece;
  }
  if (data.size() > kMaxConfigBytes) return fail(tooLarge);
  if (f.error() != QFileDevice::NoError) return fail(f.errorString());  // never rewrite a part of it
  text->bom = data.startsWith("\xEF\xBB\xBF");
  if (text->bom) data.remove(0, 3);
  text->lines = data.split('\n');
  text->eols.clear();
  for (int i = 0; i < text->lines.size(); ++i) {
    QByteArray& l = text->lines[i];
    if (i + 1 == text->lines.size()) {
      text->eols.append(QByteArray());
    } else if (l.endsWith('\r')) {
      l.chop(1);
      text->eols.append("\r\n");
    } else {
      text->eols.append("\n");
    }
  }
  if (!text->lines.isEmpty() && text->lines.last().isEmpty()) {
    text->lines.removeLast();
    text->eols.removeLast();
  }
  if (!text->eols.isEmpty() && !text->eols.first().isEmpty()) text->newEol = text->eols.first();
  return true;
}

IniLine ParseLine(const QByteArray& raw) { return ParseLine(Utf8Text(raw)); }

// Adds a line before index at, with the ending of the line above it (the file's first ending
// when there is none).
void InsertLine(IniText* text, int at, const QByteArray& line) {
  const QByteArray above = at > 0 ? text->eols.at(at - 1) : QByteArray();
  text->lines.insert(at, line);
  text->eols.insert(at, above.isEmpty() ? text->newEol : above);
}

}  // namespace

// ---- TIMEIniFile ----------------------------------------------------------------------------

QString TIMEIniFile::Escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Blanks at either end would be trimmed away on reading.
  int first = 0, last = text.size() - 1;
  while (first <= last && text.at(first).isSpace()) ++first;
  while (last >= first && text.at(last).isSpace()) --last;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    if (NeedsEscape(c) || ((i < first || i > last) && c.isSpace()))
      out += PercentBytes(QString(c));
    else
      out += c;
  }
  return out;
}

QString TIMEIniFile::Unescape(const QString& text) {
  if (!text.contains(QLatin1Char('%'))) return text;
  QByteArray bytes;
  const QByteArray utf8 = text.toUtf8();
  for (int i = 0; i < utf8.size(); ++i) {
    if (utf8.at(i) == '%' && i + 2 < utf8.size() && std::isxdigit(static_cast<uchar>(utf8.at(i + 1))) &&
        std::isxdigit(static_cast<uchar>(utf8.at(i + 2)))) {
      bytes += static_cast<char>(utf8.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
      continue;
    }
    bytes += utf8.at(i);
  }
  return Utf8Text(bytes);
}

bool TIMEIniFile::Read(const QString& path, const QString& section, const QString& key, QString* value) {
  if (path.isEmpty()) return false;
  IniText text;
  bool exists = false;
  if (!ReadLines(path, &text, &exists) || !exists) return false;
  bool inSection = false;
  for (const QByteArray& raw : text.lines) {
    const IniLine l = ParseLine(raw);
    if (l.kind == IniLine::Section) {
      inSection = l.name == section;
    } else if (l.kind == IniLine::Entry && inSection && l.name == key) {
      if (value) *value = l.value;
      return true;
    }
  }
  return false;
}

bool TIMEIniFile::Write(const QString& path, const QString& section, const QString& key, const QString& value,
                        QString* reason) {
  const auto refuse = [reason](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  if (path.isEmpty()) return refuse(QStringLiteral("no file name"));
  if (key.isEmpty()) return refuse(QStringLiteral("the key is empty"));
  // Broken UTF-16 (a lone surrogate) has no UTF-8 form, so it could never read back.
  if (!QStringView(section).isValidUtf16() || !QStringView(key).isValidUtf16() || !QStringView(value).isValidUtf16()) {
    qCWarning(lcImeFile) << "not written to" << path << ": the text is not valid Unicode";
    return refuse(QStringLiteral("the text is not valid Unicode"));
  }
  IniText text;
  bool exists = false;
  QString readError;
  if (!ReadLines(path, &text, &exists, &readError)) return refuse(readError);
  QList<QByteArray>& lines = text.lines;
  const QByteArray entry = (Escape(key) + QLatin1Char('=') + Escape(value)).toUtf8();

  int sectionAt = -1;  // line of the first matching section header
  int lastInSection = -1;
  bool inSection = false, done = false;
  for (int i = 0; i < lines.size() && !done; ++i) {
    const IniLine l = ParseLine(lines.at(i));
    if (l.kind == IniLine::Section) {
      if (inSection) break;  // end of the section we were in
      inSection = l.name == section;
      if (inSection) sectionAt = lastInSection = i;
    } else if (inSection) {
      if (l.kind == IniLine::Entry && l.name == key) {
        lines[i] = entry;
        done = true;
      } else if (!lines.at(i).trimmed().isEmpty()) {
        lastInSection = i;
      }
    }
  }
  if (!done) {
    if (sectionAt >= 0) {
      InsertLine(&text, lastInSection + 1, entry);
    } else {
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) InsertLine(&text, lines.size(), QByteArray());
      InsertLine(&text, lines.size(), (QLatin1Char('[') + Escape(section) + QLatin1Char(']')).toUtf8());
      InsertLine(&text, lines.size(), entry);
    }
  }
  QByteArray data = text.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  // A last line that had no ending gets one; after a "\r" it ends that "\r" would join a "\n"
  // into the line's ending and be lost from the line.
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray& eol = text.eols.at(i);
    data += lines.at(i) + (!eol.isEmpty() ? eol : lines.at(i).endsWith('\r') ? QByteArray("\r\n") : text.newEol);
  }
  // A file past the read limit could be neither read nor written again.
  if (data.size() > kMaxConfigBytes) {
    qCWarning(lcImeFile) << "not written to" << path << ":" << data.size() << "bytes would exceed the limit of"
                         << kMaxConfigBytes;
    return refuse(QStringLiteral("%1 bytes would exceed the limit of %2").arg(data.size()).arg(kMaxConfigBytes));
  }
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return refuse(QStringLiteral("the folder cannot be made"));
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return refuse(out.errorString());
  if (out.write(data) != data.size()) {
    const QString why = out.errorString();
    out.cancelWriting();
    return refuse(why);
  }
  return out.commit() || refuse(out.errorString());
}
