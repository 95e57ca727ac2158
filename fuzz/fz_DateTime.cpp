// Lenient date conversion of arbitrary text: it either yields a date or raises EHvError.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "entry/hv_ServiceAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const QDateTime d = StrToDateTimeLoose(text);
    if (!d.isValid()) __builtin_trap();  // a success must be a real date
  } catch (const EHvError&) {
  }
  return 0;
}
