// The configuration string the host passes to ServicesInit ("key=value;..."): any text is taken
// without fault, the service library path is exactly the SERVICEDLL value up to the first NUL,
// and its folder is a leading part of it that ends with a separator.
#include <QString>
#include <cstdint>
#include <vector>

#include "entry/hv_ModuleEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as UTF-16 code units (little-endian), broken surrogates included.
  std::vector<char16_t> config(size / 2 + 1, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) config[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
  hv::ModuleServicesInit(config.data());

  qsizetype n = 0;  // up to the first NUL, code units as they are
  while (config[size_t(n)]) ++n;
  const QString text(reinterpret_cast<const QChar*>(config.data()), n);
  const QString path = hv::ServiceDllPath();
  if (path != hv::ValueOfConfigKey(text, QStringLiteral("SERVICEDLL"))) __builtin_trap();
  if (path.contains(u';')) __builtin_trap();
  if (!text.contains(QStringLiteral("SERVICEDLL=")) && !path.isEmpty()) __builtin_trap();
  const QString dir = hv::ServiceDllDir();
  if (!path.startsWith(dir)) __builtin_trap();
  if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\') && !dir.endsWith(u':')) __builtin_trap();
  return 0;
}
