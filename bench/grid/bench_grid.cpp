// The grid against a naive peer (QStandardItemModel + QTreeView filled with the same rows), in
// one run: filling (ShowData), one paint of the visible page, a header-click sort through the
// compare callback, and select-all. Prints the figures, our memory per row and the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <memory>
#include <string>
#include <vector>

#include "grid/f_VstGridView.h"

namespace {

constexpr int kColumns = 12;
const QSize kViewSize(1000, 600);

// Mean milliseconds per iteration, by benchmark and row count.
std::map<std::string, std::map<int, double>> g_ms;
std::map<int, double> g_bytesPerRow, g_listBytesPerRow;

// Stand-in row records: the grid never dereferences them itself; the callbacks read the values.
struct Rows {
  std::vector<double> amount;
  std::vector<IInterface*> refs;
  explicit Rows(int n) : amount(static_cast<size_t>(n)), refs(static_cast<size_t>(n)) {
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      amount[static_cast<size_t>(i)] = (x >> 8) % 100000 / 100.0;
      // Distinct fake references encode the row number (never dereferenced).
      refs[static_cast<size_t>(i)] = reinterpret_cast<IInterface*>(static_cast<uintptr_t>(i + 1) << 4);
    }
  }
  int IndexOf(IInterface* p) const { return static_cast<int>((reinterpret_cast<uintptr_t>(p) >> 4) - 1); }
};

Rows& RowsOf(int n) {
  static std::map<int, std::unique_ptr<Rows>> cache;
  auto& r = cache[n];
  if (!r) r = std::make_unique<Rows>(n);
  return *r;
}

struct Grid {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  Rows* rows = nullptr;
  Grid() {
    panel.resize(kViewSize);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    grid->SetStyle(4);
    grid->SetCheckable(true);
    grid->SetShowSelectAll(true);
    grid->SetFooterVisible(false);
    grid->SetFooterHeight(0);
    TVstUtils::ApplyStyle(grid->MainList(), 0);
    grid->SetOnGetText([this](TVSTGridViewer* g, int row, int col, hvvl::TVSTTextType, QString& t) {
      IInterface* item = g->ItemOfRow(row);
      if (!item || col == 0) return;
      int i = rows->IndexOf(item);
      t = col == 1 ? QString::number(rows->amount[static_cast<size_t>(i)], 'f', 2) : QString::number(i * 13 + col);
    });
    grid->SetOnCompareNodes([this](TVSTGridViewer* g, int a, int b, int, int& r) {
      double x = rows->amount[static_cast<size_t>(rows->IndexOf(g->ItemOfRow(a)))];
      double y = rows->amount[static_cast<size_t>(rows->IndexOf(g->ItemOfRow(b)))];
      r = x < y ? -1 : (x > y ? 1 : 0);
    });
    grid->Columns->Clear();
    grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    for (int c = 1; c < kColumns; ++c) grid->Columns->Add()->SetCaption(QString("列%1").arg(c))->SetWidth(100);
    grid->ApplyColumns();
    panel.show();
    QCoreApplication::processEvents();
  }
  void Show(Rows& r) {
    rows = &r;
    grid->BeginUpdate();
    grid->Items.clear();
    grid->Items.reserve(r.refs.size());
    for (IInterface* p : r.refs) grid->Items.push_back(p);
    grid->ShowData();
    grid->EndUpdate();
  }
};

struct Peer {
  QStandardItemModel model;
  QTreeView view;
  Peer() {
    view.resize(kViewSize);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.show();
  }
  void Fill(Rows& r) {
    view.setModel(nullptr);
    model.clear();
    model.setColumnCount(kColumns);
    int n = static_cast<int>(r.refs.size());
    model.setRowCount(n);
    for (int i = 0; i < n; ++i) {
      auto* check = new QStandardItem;
      check->setCheckable(true);
      model.setItem(i, 0, check);
      auto* amount = new QStandardItem(QString::number(r.amount[static_cast<size_t>(i)], 'f', 2));
      amount->setData(r.amount[static_cast<size_t>(i)], Qt::UserRole);
      model.setItem(i, 1, amount);
      for (int c = 2; c < kColumns; ++c) model.setItem(i, c, new QStandardItem(QString::number(i * 13 + c)));
    }
    model.setSortRole(Qt::UserRole);
    view.setModel(&model);
  }
};

void Record(const char* name, int n, double ms, benchmark::State& state) {
  g_ms[name][n] = ms;
  state.counters["ms"] = ms;
}

void BM_Grid_ShowData(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Grid g;
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    g.Show(r);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("ShowData", n, total / static_cast<double>(state.iterations()), state);
  size_t list = g.grid->MainList()->RowMemoryBytes();
  size_t items = g.grid->Items.capacity() * sizeof(IInterface*);
  g_listBytesPerRow[n] = static_cast<double>(list) / n;
  g_bytesPerRow[n] = static_cast<double>(list + items) / n;
  state.counters["bytes_per_row"] = g_bytesPerRow[n];
}

void BM_Peer_Fill(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Peer p;
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    p.Fill(r);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("PeerFill", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Grid_PaintPage(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Grid g;
  g.Show(RowsOf(n));
  QImage img(g.grid->MainList()->size(), QImage::Format_ARGB32_Premultiplied);
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    g.grid->MainList()->render(&img);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("Paint", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Peer_PaintPage(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Peer p;
  p.Fill(RowsOf(n));
  QImage img(p.view.size(), QImage::Format_ARGB32_Premultiplied);
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    p.view.render(&img);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("PeerPaint", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Grid_HeaderSort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Grid g;
  g.Show(RowsOf(n));
  hvvl::TVLHeaderClickInfo click{1, Qt::LeftButton, Qt::NoModifier, QPoint()};
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    g.grid->MainList()->OnHeaderClick(g.grid->MainList(), click);  // flips direction each time
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("Sort", n, total / static_cast<double>(state.iterations()), state);
}

// The compare callback's own cost: the same stable sort over the same callback (through the
// same std::function shape and the same row-to-item lookup) without any grid, so the grid's
// share of a header-click sort is the difference.
void BM_CallbackOnly_Sort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  std::vector<IInterface*> order(r.refs);
  std::function<void(int, int, int&)> cmp = [&](int a, int b, int& res) {
    double x = r.amount[static_cast<size_t>(r.IndexOf(order[static_cast<size_t>(a)]))];
    double y = r.amount[static_cast<size_t>(r.IndexOf(order[static_cast<size_t>(b)]))];
    res = x < y ? -1 : (x > y ? 1 : 0);
  };
  bool asc = true;
  double total = 0;
  for (auto _ : state) {
    std::vector<int32_t> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), 0);
    QElapsedTimer t;
    t.start();
    std::stable_sort(perm.begin(), perm.end(), [&](int32_t a, int32_t b) {
      int res = 0;
      cmp(a, b, res);
      return asc ? res < 0 : res > 0;
    });
    std::vector<IInterface*> sorted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sorted[static_cast<size_t>(i)] = order[static_cast<size_t>(perm[static_cast<size_t>(i)])];
    order.swap(sorted);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
    asc = !asc;
  }
  Record("CallbackSort", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Peer_HeaderSort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Peer p;
  p.Fill(RowsOf(n));
  bool asc = true;
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    p.view.sortByColumn(1, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
    asc = !asc;
  }
  Record("PeerSort", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Grid_SelectAll(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Grid g;
  g.Show(RowsOf(n));
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    g.grid->Frame->chkSelectAll->click();  // ticks all, then unticks all on the next round
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  Record("SelectAll", n, total / static_cast<double>(state.iterations()), state);
}

void BM_Peer_SelectAll(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Peer p;
  p.Fill(RowsOf(n));
  bool on = true;
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    if (on) p.view.selectAll();
    else p.view.clearSelection();
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
    on = !on;
  }
  Record("PeerSelectAll", n, total / static_cast<double>(state.iterations()), state);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_Grid_ShowData)->Apply(Sizes);
BENCHMARK(BM_Peer_Fill)->Arg(1000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Fill)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_PaintPage)->Apply(Sizes);
BENCHMARK(BM_Peer_PaintPage)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_HeaderSort)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallbackOnly_Sort)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_SelectAll)->Apply(Sizes);
BENCHMARK(BM_Peer_SelectAll)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
// The peer's sort re-lays out every row of the attached view: minutes at 100,000 rows, so it is
// measured at 1,000 and 10,000 rows only (the summary shows no ratio where the peer has no figure).
BENCHMARK(BM_Peer_HeaderSort)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nGrid against QStandardItemModel + QTreeView (%d columns; ms per operation)\n", kColumns);
  std::printf("%-10s %10s %12s %12s %10s\n", "operation", "rows", "grid", "peer", "peer/grid");
  const std::pair<const char*, const char*> pairs[] = {
      {"ShowData", "PeerFill"}, {"Paint", "PeerPaint"}, {"Sort", "PeerSort"}, {"SelectAll", "PeerSelectAll"}};
  for (const auto& [ours, peer] : pairs) {
    for (const auto& [n, ms] : g_ms[ours]) {
      if (!g_ms[peer].count(n)) {
        std::printf("%-10s %10d %12.4f %12s %10s\n", ours, n, ms, "-", "-");
        continue;
      }
      double pm = g_ms[peer][n];
      std::printf("%-10s %10d %12.4f %12.4f %10.1f\n", ours, n, ms, pm, ms > 0 ? pm / ms : 0.0);
    }
  }
  std::printf("\nHeader-click sort against the compare callbacks alone (ms)\n");
  for (const auto& [n, ms] : g_ms["Sort"])
    if (g_ms["CallbackSort"].count(n))
      std::printf("%10d rows: grid %10.3f  callbacks alone %10.3f  grid's own share %8.3f\n", n, ms, g_ms["CallbackSort"][n],
                  ms - g_ms["CallbackSort"][n]);
  std::printf("\nGrid memory per row after ShowData (bytes): list only / with the row list\n");
  for (const auto& [n, b] : g_bytesPerRow) std::printf("%10d rows: %6.2f / %6.2f\n", n, g_listBytesPerRow[n], b);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
