// Fuzz target: the host's option bag and period texts. The input is "key \x01 value \x01 bag";
// whatever the bag holds, setting a key must read back exactly, other keys must keep their
// values, and period texts give either no date or a valid range.
#include <QCoreApplication>
#include <QDate>
#include <cstdint>
#include <cstdlib>

#include "fuzz/hostsim/FuzzHost.h"
#include "hostsim/HostSim.h"

namespace {
const auto W = FuzzW;

struct Env {
  TFuzzApp app;
  std::unique_ptr<hostsim::HostSim> sim = hostsim::HostSim::Create();
  HvPtr<IBaseFuncs> funcs = FuzzGlobalAccess(*sim)->GetBaseFuncs();
};

void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList parts = all.split(QChar(1));
  const QString key = parts.value(0), value = parts.value(1), rawBag = parts.mid(2).join(QChar(1));
  IBaseFuncs* f = env.funcs.get();

  HvWStr bag = W(rawBag);
  const HvWStr before = f->GetBagValue(bag, u"other");
  f->SetBagValue(bag, W(key), W(value));
  Check(f->GetBagValue(bag, W(key)) == W(value));
  if (key != QLatin1String("other")) Check(f->GetBagValue(bag, u"other") == before);
  f->SetBagValue(bag, u"tail", W(all));
  Check(f->GetBagValue(bag, u"tail") == W(all));
  Check(f->GetBagValue(bag, W(key)) == W(value) || key == QLatin1String("tail"));

  const HvDateTime from = f->TextToDateFrom(W(all)), to = f->TextToDateTo(W(all));
  Check(from.IsNull() == to.IsNull());
  if (!from.IsNull()) {
    const QDate a(from.year, from.month, from.day), b(to.year, to.month, to.day);
    Check(a.isValid() && b.isValid() && a <= b);
  }
  (void)hostsim::PinyinInitials(all);
  return 0;
}
