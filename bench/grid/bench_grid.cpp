// The grid against a naive peer (QStandardItemModel + QTreeView filled with the same rows), in
// one run: filling (ShowData), one paint of the visible page, a header-click sort through the
// compare callback, and select-all. Prints the figures, our memory per row and the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QAbstractTableModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/hv_Text.h"
#include "grid/f_VstGridView.h"

namespace {

constexpr int kColumns = 12;
const QSize kViewSize(1000, 600);

// Mean milliseconds per iteration, by benchmark and row count.
std::map<std::string, std::map<int, double>> g_ms;
std::map<int, double> g_bytesPerRow, g_listBytesPerRow, g_bytesAfterSort, g_listBytesAfterSort;

// Stand-in row records: the grid never dereferences them itself; the callbacks read the values.
struct Rows {
  std::vector<double> amount;
  std::vector<std::u16string> name;  // host wide text, as the records' names come from the host
  std::vector<IInterface*> refs;
  explicit Rows(int n) : amount(static_cast<size_t>(n)), name(static_cast<size_t>(n)), refs(static_cast<size_t>(n)) {
    static const char16_t* const family = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐欧阳";
    static const char16_t* const given = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英鑫";
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      amount[static_cast<size_t>(i)] = (x >> 8) % 100000 / 100.0;
      std::u16string& nm = name[static_cast<size_t>(i)];
      nm += family[(x >> 3) % 30];
      nm += given[(x >> 11) % 30];
      if ((x >> 19) % 3) nm += given[(x >> 23) % 30];
      // Distinct fake references encode the row number (never dereferenced).
      refs[static_cast<size_t>(i)] = reinterpret_cast<IInterface*>(static_cast<uintptr_t>(i + 1) << 4);
    }
  }
  int IndexOf(IInterface* p) const { return static_cast<int>((reinterpret_cast<uintptr_t>(p) >> 4) - 1); }
};

// The records view's text order: the host's text (a copy, as a host accessor returns it) made a
// QString and compared in GBK with ASCII case folded.
int CompareNames(const Rows& rows, size_t i, size_t j) {
  const std::u16string a = rows.name[i], b = rows.name[j];
  const int r = hv::GbkCompare(QString::fromStdU16String(a), QString::fromStdU16String(b), true);
  return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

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
      t = col == 1 ? QString::number(rows->amount[static_cast<size_t>(i)], 'f', 2)
          : col == 2 ? QString::fromStdU16String(rows->name[static_cast<size_t>(i)]) : QString::number(i * 13 + col);
    });
    grid->SetOnCompareNodes([this](TVSTGridViewer* g, int a, int b, int col, int& r) {
      const size_t i = static_cast<size_t>(rows->IndexOf(g->ItemOfRow(a)));
      const size_t j = static_cast<size_t>(rows->IndexOf(g->ItemOfRow(b)));
      if (col == 2) {
        r = CompareNames(*rows, i, j);
        return;
      }
      double x = rows->amount[i];
      double y = rows->amount[j];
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
      model.setItem(i, 2, new QStandardItem(QString::fromStdU16String(r.name[static_cast<size_t>(i)])));
      for (int c = 3; c < kColumns; ++c) model.setItem(i, c, new QStandardItem(QString::number(i * 13 + c)));
    }
    model.setSortRole(Qt::UserRole);
    view.setModel(&model);
  }
};

// A second peer as a Qt developer would write it for many rows: a lazy table model that computes
// each cell when asked, sorts through a row permutation with the same compare, in a QTreeView.
class LazyModel : public QAbstractTableModel {
 public:
  Rows* rows = nullptr;
  std::vector<int32_t> order;
  std::vector<uint8_t> checked;
  void Set(Rows& r) {
    beginResetModel();
    rows = &r;
    order.resize(r.refs.size());
    std::iota(order.begin(), order.end(), 0);
    checked.assign(r.refs.size(), 0);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() || !rows ? 0 : static_cast<int>(order.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    const size_t i = static_cast<size_t>(order[static_cast<size_t>(index.row())]);
    if (role == Qt::CheckStateRole && index.column() == 0) return checked[i] ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case 0: return {};
      case 1: return QString::number(rows->amount[i], 'f', 2);
      case 2: return QString::fromStdU16String(rows->name[i]);
      default: return QString::number(int(i) * 13 + index.column());
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QAbstractTableModel::flags(index) | (index.column() == 0 ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
  }
  void sort(int column, Qt::SortOrder o) override {
    emit layoutAboutToBeChanged();
    const bool desc = o == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      int r = 0;
      if (column == 2) {
        r = CompareNames(*rows, size_t(a), size_t(b));
      } else {
        const double x = rows->amount[size_t(a)], y = rows->amount[size_t(b)];
        r = x < y ? -1 : (x > y ? 1 : 0);
      }
      return desc ? r > 0 : r < 0;
    });
    emit layoutChanged();
  }
};

struct LazyPeer {
  LazyModel model;
  QTreeView view;
  LazyPeer() {
    view.resize(kViewSize);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    view.show();
  }
  void Fill(Rows& r) { model.Set(r); }
};

void Record(const char* name, int n, double ms, benchmark::State& state) {
  g_ms[name][n] = ms;
  state.counters["ms"] = ms;
}

// Mean milliseconds of `op(x)` per iteration, where `make()` builds (untimed) a fresh x for each
// iteration and `after(x)` looks at it (untimed) before it goes.
template <class Make, class Op, class After>
double MeanMsFresh(benchmark::State& state, Make make, Op op, After after) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto x = make();
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    op(*x);
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    after(*x);
    x.reset();
    state.ResumeTiming();
  }
  return total / static_cast<double>(state.iterations());
}

// Mean milliseconds of `op()` per iteration on the same objects.
template <class Op>
double MeanMs(benchmark::State& state, Op op) {
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    op();
    total += static_cast<double>(t.nsecsElapsed()) / 1e6;
  }
  return total / static_cast<double>(state.iterations());
}

void MemoryPerRow(const Grid& g, int n, std::map<int, double>& list, std::map<int, double>& withItems) {
  const size_t bytes = g.grid->MainList()->RowMemoryBytes();
  const size_t items = g.grid->Items.capacity() * sizeof(IInterface*);
  list[n] = static_cast<double>(bytes) / n;
  withItems[n] = static_cast<double>(bytes + items) / n;
}

// The first fill of a fresh grid, as after opening a view (nothing reused from an earlier fill).
void BM_Grid_ShowData(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Record("ShowData", n,
         MeanMsFresh(
             state, [] { return std::make_unique<Grid>(); }, [&](Grid& g) { g.Show(r); },
             [&](Grid& g) { MemoryPerRow(g, n, g_listBytesPerRow, g_bytesPerRow); }),
         state);
  state.counters["bytes_per_row"] = g_bytesPerRow[n];
}

// The same refill repeated on one grid (memory reused): what the earlier figure measured.
void BM_Grid_Refill(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Grid g;
  Record("Refill", n, MeanMs(state, [&] { g.Show(r); }), state);
}

void BM_LazyPeer_Fill(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Record("LazyFill", n,
         MeanMsFresh(
             state, [] { return std::make_unique<LazyPeer>(); }, [&](LazyPeer& p) { p.Fill(r); }, [](LazyPeer&) {}),
         state);
}

void BM_Peer_Fill(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Rows& r = RowsOf(n);
  Peer p;
  Record("PeerFill", n, MeanMs(state, [&] { p.Fill(r); }), state);
}

void BM_Grid_PaintPage(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Grid g;
  g.Show(RowsOf(n));
  QImage img(g.grid->MainList()->size(), QImage::Format_ARGB32_Premultiplied);
  Record("Paint", n, MeanMs(state, [&] { g.grid->MainList()->render(&img); }), state);
}

void BM_Peer_PaintPage(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Peer p;
  p.Fill(RowsOf(n));
  QImage img(p.view.size(), QImage::Format_ARGB32_Premultiplied);
  Record("PeerPaint", n, MeanMs(state, [&] { p.view.render(&img); }), state);
}

void BM_LazyPeer_PaintPage(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  LazyPeer p;
  p.Fill(RowsOf(n));
  QImage img(p.view.size(), QImage::Format_ARGB32_Premultiplied);
  Record("LazyPaint", n, MeanMs(state, [&] { p.view.render(&img); }), state);
}

// The first header click on unsorted rows of a fresh grid (range 1: the column, 1 amounts, 2
// names in GBK order as the records view compares them; range 2: 1 with every row ticked).
// Memory per row is read after the sort, when every row is initialised.
void BM_Grid_HeaderSort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const int column = static_cast<int>(state.range(1));
  const bool ticked = state.range(2) != 0;
  const char* name = column == 2 ? (ticked ? "SortNameTicked" : "SortName") : (ticked ? "SortTicked" : "Sort");
  const hvvl::TVLHeaderClickInfo click{column, Qt::LeftButton, Qt::NoModifier, QPoint()};
  auto make = [&] {
    auto g = std::make_unique<Grid>();
    g->Show(RowsOf(n));
    if (ticked) g->grid->Frame->chkSelectAll->click();  // every row ticked and selected
    return g;
  };
  auto sort = [&](Grid& g) { g.grid->MainList()->OnHeaderClick(g.grid->MainList(), click); };
  auto after = [&](Grid& g) {
    if (!ticked && column == 1) MemoryPerRow(g, n, g_listBytesAfterSort, g_bytesAfterSort);
  };
  Record(name, n, MeanMsFresh(state, make, sort, after), state);
}

void BM_LazyPeer_HeaderSort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const int column = static_cast<int>(state.range(1));
  auto make = [&] {
    auto p = std::make_unique<LazyPeer>();
    p->Fill(RowsOf(n));
    return p;
  };
  Record(column == 2 ? "LazySortName" : "LazySort", n,
         MeanMsFresh(
             state, make, [&](LazyPeer& p) { p.view.sortByColumn(column, Qt::AscendingOrder); }, [](LazyPeer&) {}),
         state);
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
    order = r.refs;  // unsorted, as for the grid's first click
    asc = true;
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

// The peer's first sort of unsorted rows, on a fresh model.
void BM_Peer_HeaderSort(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto make = [&] {
    auto p = std::make_unique<Peer>();
    p->Fill(RowsOf(n));
    return p;
  };
  Record("PeerSort", n,
         MeanMsFresh(
             state, make, [](Peer& p) { p.view.sortByColumn(1, Qt::AscendingOrder); }, [](Peer&) {}),
         state);
}

void BM_Grid_SelectAll(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Grid g;
  g.Show(RowsOf(n));
  // Ticks all, then unticks all on the next round.
  Record("SelectAll", n, MeanMs(state, [&] { g.grid->Frame->chkSelectAll->click(); }), state);
}

void BM_Peer_SelectAll(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Peer p;
  p.Fill(RowsOf(n));
  bool on = true;
  Record("PeerSelectAll", n, MeanMs(state, [&] {
           if (on) p.view.selectAll();
           else p.view.clearSelection();
           on = !on;
         }),
         state);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_Grid_ShowData)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_Refill)->Apply(Sizes);
BENCHMARK(BM_Peer_Fill)->Arg(1000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Fill)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LazyPeer_Fill)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_PaintPage)->Apply(Sizes);
BENCHMARK(BM_Peer_PaintPage)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LazyPeer_PaintPage)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_HeaderSort)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {1, 2}, {0}})
    ->Args({100000, 1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LazyPeer_HeaderSort)->ArgsProduct({{1000, 10000, 100000, 1000000}, {1, 2}})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallbackOnly_Sort)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_SelectAll)->Apply(Sizes);
BENCHMARK(BM_Peer_SelectAll)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
// The peer's sort re-lays out every row of the attached view: minutes at 100,000 rows, so it is
// measured at 1,000 and 10,000 rows only (the summary shows no ratio where the peer has no figure).
BENCHMARK(BM_Peer_HeaderSort)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nGrid against QStandardItemModel + QTreeView (%d columns; ms per operation)\n", kColumns);
  std::printf("(peer: QStandardItemModel; lazy: QAbstractTableModel computing cells on demand)\n");
  std::printf("%-14s %10s %12s %12s %10s %12s %10s\n", "operation", "rows", "grid", "peer", "peer/grid", "lazy", "lazy/grid");
  const std::tuple<const char*, const char*, const char*> pairs[] = {
      {"ShowData", "PeerFill", "LazyFill"}, {"Refill", "", ""},        {"Paint", "PeerPaint", "LazyPaint"},
      {"Sort", "PeerSort", "LazySort"},     {"SortName", "", "LazySortName"}, {"SortTicked", "", ""},
      {"SelectAll", "PeerSelectAll", ""}};
  auto cell = [](const char* key, int n, double ms, double& out) {
    if (!*key || !g_ms[key].count(n)) return false;
    out = g_ms[key][n];
    (void)ms;
    return true;
  };
  for (const auto& [ours, peer, lazy] : pairs) {
    for (const auto& [n, ms] : g_ms[ours]) {
      double pm = 0, lm = 0;
      const bool hp = cell(peer, n, ms, pm), hl = cell(lazy, n, ms, lm);
      std::printf("%-14s %10d %12.4f ", ours, n, ms);
      if (hp) std::printf("%12.4f %10.1f ", pm, ms > 0 ? pm / ms : 0.0);
      else std::printf("%12s %10s ", "-", "-");
      if (hl) std::printf("%12.4f %10.1f\n", lm, ms > 0 ? lm / ms : 0.0);
      else std::printf("%12s %10s\n", "-", "-");
    }
  }
  std::printf("\nHeader-click sort against the compare callbacks alone (ms)\n");
  for (const auto& [n, ms] : g_ms["Sort"])
    if (g_ms["CallbackSort"].count(n))
      std::printf("%10d rows: grid %10.3f  callbacks alone %10.3f  grid's own share %8.3f\n", n, ms, g_ms["CallbackSort"][n],
                  ms - g_ms["CallbackSort"][n]);
  std::printf("\nGrid memory per row (bytes): list only / with the grid's row list\n");
  for (const auto& [n, b] : g_bytesPerRow) std::printf("%10d rows after ShowData: %6.2f / %6.2f\n", n, g_listBytesPerRow[n], b);
  for (const auto& [n, b] : g_bytesAfterSort)
    std::printf("%10d rows after a sort: %6.2f / %6.2f\n", n, g_listBytesAfterSort[n], b);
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
