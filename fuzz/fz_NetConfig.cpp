// The network configuration file: any bytes give a result or a reader error, never a fault, and a
// found communication carries a port and a timeout that are numbers.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/hv_Errors.h"
#include "core/hv_NetConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  hv::TServerInfo info;
  try {
    const auto r = hv::FindCommunication(xml, QStringLiteral("GRSDSFSJSCOMMUNICATION"), info);
    if (r != hv::TConfigLookup::Found && (info.port != 0 || !info.address.isEmpty())) __builtin_trap();
  } catch (const EHvError&) {
  }
  return 0;
}
