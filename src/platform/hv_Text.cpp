#include "platform/hv_Text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace hvtext {

namespace {

// Qt's converter for "GBK" exists when Qt is built with ICU; glibc's iconv serves otherwise.
bool g_forceIconv = false;

bool QtHasGbk() {
  static const bool has = QStringEncoder("GBK").isValid() && QStringDecoder("GBK").isValid();
  return has && !g_forceIconv;
}

QByteArray IconvConvert(const char* to, const char* from, const char* data, size_t size) {
  QByteArray out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(static_cast<qsizetype>(size * 2 + 16));
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char* dst = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  while (inLeft > 0) {
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const qsizetype used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = static_cast<size_t>(out.size() - used);
      continue;
    }
    // A character the target cannot hold, or broken input: write '?' (or U+003F) and skip one
    // input unit, as Qt's converter does.
    const bool toUtf16 = std::string_view(to).starts_with("UTF-16");
    const size_t need = toUtf16 ? 2 : 1;
    if (outLeft < need) {
      const qsizetype used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = static_cast<size_t>(out.size() - used);
    }
    if (toUtf16) {
      *dst++ = '?';
      *dst++ = 0;
    } else {
      *dst++ = '?';
    }
    outLeft -= need;
    size_t skip = 1;
    if (std::string_view(from).starts_with("UTF-16")) {
      // A surrogate pair is one character: one '?' for both units.
      const auto unit = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8));
      };
      skip = 2;
      if (inLeft >= 4 && unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF) skip = 4;
    }
    const size_t step = std::min(skip, inLeft);
    in += step;
    inLeft -= step;
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

void SelectGbkBackend(GbkBackend backend) { g_forceIconv = backend == GbkBackend::Iconv; }

QString FromWide(const std::u16string& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::u16string ToWide(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

QByteArray ToGbk(const QString& s) {
  if (s.isEmpty()) return {};
  if (QtHasGbk()) {
    QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    return enc.encode(s);
  }
  return IconvConvert("GBK", "UTF-16LE", reinterpret_cast<const char*>(s.utf16()), static_cast<size_t>(s.size()) * 2);
}

QString FromGbk(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  if (QtHasGbk()) {
    QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
  }
  const QByteArray u16 = IconvConvert("UTF-16LE", "GBK", bytes.constData(), static_cast<size_t>(bytes.size()));
  return QString(reinterpret_cast<const QChar*>(u16.constData()), u16.size() / 2);
}

std::string ToGbkString(const QString& s) { return ToGbk(s).toStdString(); }

QString FromGbkString(const std::string& bytes) {
  return FromGbk(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

int GbkByteLength(const QString& s) { return static_cast<int>(ToGbk(s).size()); }

namespace {

// Upper-cases single-byte ASCII letters only; the trail byte of a double-byte character can fall
// in the letter range and stays as it is.
QByteArray FoldAsciiUpper(QByteArray bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x81 && i + 1 < bytes.size()) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') bytes[i] = static_cast<char>(c - 'a' + 'A');
  }
  return bytes;
}

}  // namespace

int GbkCompare(const QString& a, const QString& b, bool ignoreAsciiCase) {
  QByteArray x = ToGbk(a);
  QByteArray y = ToGbk(b);
  if (ignoreAsciiCase) {
    x = FoldAsciiUpper(std::move(x));
    y = FoldAsciiUpper(std::move(y));
  }
  const qsizetype n = std::min(x.size(), y.size());
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char cx = static_cast<unsigned char>(x[i]);
    const unsigned char cy = static_cast<unsigned char>(y[i]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

}  // namespace hvtext
