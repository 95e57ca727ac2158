// How long the substitute host takes to generate demo data of a given size, and to answer a
// query for all tax-due records of a year over it.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "hostsim/HostSim.h"
#include "host/hv_HostContracts.h"

static void BM_GenerateDemoData(benchmark::State& state) {
  const int persons = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto sim = hostsim::HostSim::Create();
    hostsim::GenerateDemoData(*sim, persons, 20240501);
    benchmark::DoNotOptimize(sim.get());
  }
  state.counters["persons"] = persons;
}
BENCHMARK(BM_GenerateDemoData)->Arg(300)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_QueryAllTaxItems(benchmark::State& state) {
  const int persons = static_cast<int>(state.range(0));
  auto sim = hostsim::HostSim::Create();
  hostsim::GenerateDemoData(*sim, persons, 20240501);
  sim->Publish();
  HvPtr<IInterface> svc;
  auto factory = sim->Factory();
  factory->CreateService(u"{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}", ISCJYTaxPayManager::IID, svc);
  auto mgr = HvQuery<ISCJYTaxPayManager>(svc);
  if (!mgr) {
    state.SkipWithError("no payment manager");
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    auto cond = mgr->CreateCondition();
    cond->SetBBLB(0);
    cond->SetSKSSQQ(u"2000-01-01");
    cond->SetSKSSQZ(u"2099-12-31");
    HvPtr<ISCJYTaxPayItems> items;
    mgr->QueryTaxPayItems(items, cond.get(), nullptr);
    rows = items ? items->GetCount() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sim->Unpublish();
}
BENCHMARK(BM_QueryAllTaxItems)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
