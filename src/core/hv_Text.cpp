#include "core/hv_Text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <vector>
#include <cerrno>
#include <iconv.h>

namespace hv {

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

namespace {

bool IsAscii(QStringView s) {
  for (QChar c : s)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// GBK bytes of BMP characters, each taken from Qt's converter the first time it is met: a sort or
// a keystroke then encodes with a table look-up instead of a converter per string. GBK is a
// stateless code, so a text's bytes are its characters' bytes in a row. An entry holds the length
// (1 or 2) in bits 16 and up and the bytes below (a single byte is below 0x81, a lead byte 0x81 or
// above, so the low 16 bits order as the bytes do); 0 marks a character the table does not serve
// (surrogates, and any character Qt encodes otherwise), whose texts go through the converter as
// before.
class GbkTable {
 public:
  GbkTable() : codes_(new std::atomic<uint32_t>[0x10000]) {
    for (size_t u = 0; u < 0x10000; ++u) codes_[u].store(kUnknown, std::memory_order_relaxed);
  }
  uint32_t Code(QChar c) const {
    const uint32_t v = codes_[c.unicode()].load(std::memory_order_relaxed);
    return v != kUnknown ? v : Fill(c);
  }
  // Appends the bytes of `s` to `out`; false (and `out` in any state) when a character is not served.
  bool Encode(QStringView s, std::string& out) const {
    out.clear();
    out.reserve(static_cast<size_t>(s.size()) * 2);
    for (QChar c : s) {
      const uint32_t code = Code(c);
      if (code == 0) return false;
      if ((code >> 16) == 2) out.push_back(static_cast<char>((code >> 8) & 0xFF));
      out.push_back(static_cast<char>(code & 0xFF));
    }
    return true;
  }

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  uint32_t Fill(QChar c) const {
    uint32_t code = 0;
    if (!c.isSurrogate()) {
      thread_local QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
      const QByteArray b = enc.encode(QStringView(&c, 1));
      const unsigned char b0 = b.size() > 0 ? static_cast<unsigned char>(b[0]) : 0;
      if (b.size() == 1 && b0 < 0x81) code = (1u << 16) | b0;
      else if (b.size() == 2 && b0 >= 0x81) code = (2u << 16) | (b0 << 8) | static_cast<unsigned char>(b[1]);
    }
    codes_[c.unicode()].store(code, std::memory_order_relaxed);
    return code;
  }
  std::unique_ptr<std::atomic<uint32_t>[]> codes_;
};

const GbkTable* Table() {
  if (!QtHasGbk()) return nullptr;
  static const GbkTable table;
  return &table;
}

QByteArray ConvertToGbk(QStringView s) {
  if (QtHasGbk()) {
    QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    return enc.encode(s);
  }
  return IconvConvert("GBK", "UTF-16LE", reinterpret_cast<const char*>(s.utf16()), static_cast<size_t>(s.size()) * 2);
}

// GBK bytes of `s` in `out` (reused between calls of a thread, so a comparison allocates nothing).
void EncodeInto(QStringView s, std::string& out) {
  if (IsAscii(s)) {
    out.resize(static_cast<size_t>(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) out[static_cast<size_t>(i)] = static_cast<char>(s[i].unicode());
    return;
  }
  if (const GbkTable* t = Table(); t && t->Encode(s, out)) return;
  const QByteArray b = ConvertToGbk(s);
  out.assign(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

QByteArray ToGbk(const QString& s) {
  if (s.isEmpty()) return {};
  if (IsAscii(s)) return s.toLatin1();
  thread_local std::string buf;
  if (const GbkTable* t = Table(); t && t->Encode(s, buf)) return QByteArray(buf.data(), static_cast<qsizetype>(buf.size()));
  return ConvertToGbk(s);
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

int GbkByteLength(const QString& s) {
  thread_local std::string buf;
  EncodeInto(s, buf);
  return static_cast<int>(buf.size());
}

void FoldAsciiUpper(char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x81 && i + 1 < size) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') bytes[i] = static_cast<char>(c - 'a' + 'A');
  }
}

int GbkCompare(QStringView a, QStringView b, bool ignoreAsciiCase) {
  if (const GbkTable* t = Table()) {
    // Character by character while both are served by the table: equal characters give equal
    // bytes, and the first pair that differs in its bytes decides (a single byte is below every
    // lead byte). Only single bytes are letters, so folding them is the byte rule below.
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
      if (a[i] == b[i]) {
        if (t->Code(a[i]) == 0) break;
        continue;
      }
      uint32_t x = t->Code(a[i]), y = t->Code(b[i]);
      if (x == 0 || y == 0) break;
      x &= 0xFFFF;
      y &= 0xFFFF;
      if (ignoreAsciiCase) {
        if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
      }
      if (x != y) return x < y ? -1 : 1;
    }
    if (i == n) {
      // One is a prefix of the other in bytes; the longer has bytes left unless it ends here.
      auto served = [t](QStringView s, qsizetype from) {
        for (qsizetype k = from; k < s.size(); ++k)
          if (t->Code(s[k]) == 0) return false;
        return true;
      };
      if (served(a, n) && served(b, n)) {
        if (a.size() == b.size()) return 0;
        return a.size() < b.size() ? -1 : 1;
      }
    }
  }
  thread_local std::string x, y;
  EncodeInto(a, x);
  EncodeInto(b, y);
  if (ignoreAsciiCase) {
    FoldAsciiUpper(x.data(), x.size());
    FoldAsciiUpper(y.data(), y.size());
  }
  const size_t n = std::min(x.size(), y.size());
  const int r = n ? std::memcmp(x.data(), y.data(), n) : 0;  // memcmp compares bytes as unsigned
  if (r != 0) return r < 0 ? -1 : 1;
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

}  // namespace hv
