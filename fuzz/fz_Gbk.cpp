// GBK codec: decoding arbitrary bytes and comparing texts never faults; comparison is a
// consistent order.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/hv_Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString a = hv::FromGbk(bytes.left(bytes.size() / 2));
  const QString b = hv::FromGbk(bytes.mid(bytes.size() / 2));
  if (hv::GbkByteLength(a) < 0) __builtin_trap();
  for (bool fold : {false, true}) {
    const int ab = hv::GbkCompare(a, b, fold);
    const int ba = hv::GbkCompare(b, a, fold);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) __builtin_trap();
    if (hv::GbkCompare(a, a, fold) != 0) __builtin_trap();
  }
  // What the codec produced from GBK encodes back to the same length it reports.
  if (hv::ToGbk(a).size() != hv::GbkByteLength(a)) __builtin_trap();
  return 0;
}
