// Text conversions: QString inside the module, UTF-16 for host wide text, GBK bytes for host
// 8-bit text. One codec serves the GBK byte-length and byte-order rules too.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace hv {

QString FromWide(const std::u16string& s);
std::u16string ToWide(const QString& s);
QByteArray ToGbk(const QString& s);
QString FromGbk(const QByteArray& bytes);
std::string ToGbkString(const QString& s);
QString FromGbkString(const std::string& bytes);
// Bytes of the text in GBK (a Chinese character 2, an ASCII character 1).
int GbkByteLength(const QString& s);
// Byte-wise comparison in GBK; with ignoreAsciiCase, ASCII letters compare as upper case.
// Negative, zero or positive. Allocates nothing once a thread has compared texts of this length.
int GbkCompare(QStringView a, QStringView b, bool ignoreAsciiCase);
// Upper-cases the single-byte ASCII letters of GBK bytes; the trail byte of a double-byte
// character may fall in the letter range and stays as it is (the case-blind order above).
void FoldAsciiUpper(char* bytes, size_t size);

// Which converter serves GBK: Qt's (when it has one, else iconv) or always glibc's iconv. Both
// give the same bytes; the choice exists so that tests can check the fallback.
enum class GbkBackend { Auto, Iconv };
void SelectGbkBackend(GbkBackend backend);

}  // namespace hv
