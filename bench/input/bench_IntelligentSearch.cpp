// Per-keystroke cost of the search drop-down: filter the entries and refill the list, for
// 1,000 / 10,000 / 100,000 entries and four queries (one and three characters, few and many
// hits), against a naive peer in the same run: upper-casing every entry on every keystroke and
// refilling a QListWidget item by item.
//
// Entries look like the certificate box of the records view: "<certificate number>[<name>]"
// with the pinyin initials of the name as search text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"

namespace {

struct Entry {
  QString text;
  QString search;
};

// Surnames and given-name characters with their initials; "鑫" is kept rare on purpose.
const char16_t* kSurnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"赵", u"黄", u"周", u"吴", u"徐", u"孙"};
const char kSurnameInitials[] = "WLZLCYZHZWXS";
const char16_t* kGiven[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊", u"军", u"洋", u"勇", u"艳",
                            u"杰", u"娟", u"涛", u"明", u"超", u"秀", u"霞", u"平", u"刚", u"桂", u"英", u"华"};
const char kGivenInitials[] = "WFNMJLQLJYYYJJTMCXXPGGYH";

const std::vector<Entry>& Entries(int n) {
  static std::map<int, std::vector<Entry>> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  QRandomGenerator rng(20240517u + uint(n));
  std::vector<Entry> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const int s = int(rng.bounded(12));
    QString name = QString::fromUtf16(kSurnames[s]);
    QString initials = QString(QChar(kSurnameInitials[s]));
    const int len = 1 + int(rng.bounded(2));
    for (int k = 0; k < len; ++k) {
      if (rng.bounded(1000) == 0) {
        name += QStringLiteral("鑫");
        initials += u'X';
        continue;
      }
      const int g = int(rng.bounded(24));
      name += QString::fromUtf16(kGiven[g]);
      initials += QChar(kGivenInitials[g]);
    }
    const int year = 1950 + int(rng.bounded(56));
    const QString cert = QStringLiteral("%1%2%3%4%5")
                             .arg(110000 + rng.bounded(50000))
                             .arg(year)
                             .arg(1 + rng.bounded(12), 2, 10, QChar(u'0'))
                             .arg(1 + rng.bounded(28), 2, 10, QChar(u'0'))
                             .arg(rng.bounded(10000), 4, 10, QChar(u'0'));
    out.push_back({cert + u'[' + name + u']', initials});
  }
  return cache.emplace(n, std::move(out)).first->second;
}

const char16_t* kQueries[] = {u"1", u"鑫", u"199", u"ZXY"};
const char* kQueryNames[] = {"1 char, many hits", "1 char, few hits", "3 chars, many hits",
                             "3 chars, few hits"};

// The naive peer: fold every entry on every keystroke, one list item per row.
int NaiveKeystroke(const std::vector<Entry>& entries, const QString& query, QListWidget* list, int limit) {
  const QString q = query.trimmed().toUpper();
  list->clear();
  int matches = 0;
  for (const Entry& e : entries) {
    if (q.isEmpty() || e.text.toUpper().contains(q) || e.search.toUpper().contains(q)) {
      ++matches;
      if (list->count() < limit) list->addItem(e.text);
    }
  }
  list->doItemsLayout();
  return matches;
}

struct FastFixture {
  std::unique_ptr<QWidget> window;
  TIntelligentSearch* box = nullptr;
  explicit FastFixture(int n) {
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    box = new TIntelligentSearch(window.get());
    box->setGeometry(10, 10, 204, 32);
    for (const Entry& e : Entries(n)) box->AddItem(e.text, e.search, nullptr);
    window->show();
    box->DropDown();
  }
};

void BM_Search(benchmark::State& state) {
  const int n = int(state.range(0));
  const QString q = QString::fromUtf16(kQueries[state.range(1)]);
  FastFixture f(n);
  Tfrm_IntelligentSearchPop* pop = f.box->Pop();
  pop->edit->setText(q);  // filters once; each iteration is one more keystroke's work
  for (auto _ : state) {
    pop->FilterAndFill();
    benchmark::DoNotOptimize(pop->Model()->rowCount());
  }
  state.counters["matches"] = pop->MatchCount();
  state.counters["rows"] = pop->Model()->rowCount();
  state.SetLabel(kQueryNames[state.range(1)]);
  pop->CloseUp();
}

// Keystrokes as a user types them, each one changing the matches: every iteration types a
// different piece of a different entry (three digits of a certificate number or one character of
// a name, in turn) into the field and paints the list, on a fresh drop-down, so widths and rows
// are new each time. max_us is the slowest keystroke.
void BM_SearchChanging(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<Entry>& entries = Entries(n);
  FastFixture f(n);
  Tfrm_IntelligentSearchPop* pop = f.box->Pop();
  QStringList queries;
  QRandomGenerator rng(7u + uint(n));
  while (queries.size() < 400) {
    const QString& t = entries[size_t(rng.bounded(n))].text;
    const QString q = queries.size() % 2 ? t.mid(1 + int(rng.bounded(16)), 3) : t.mid(t.indexOf(u'[') + 1, 1);
    if (queries.isEmpty() || queries.back() != q) queries << q;
  }
  int k = 0;
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    pop->edit->setText(queries[k++ % queries.size()]);
    pop->lstListView->viewport()->repaint();
    worst = std::max(worst, double(t.nsecsElapsed()) / 1e3);
  }
  state.counters["max_us"] = worst;
  state.counters["rows"] = pop->Model()->rowCount();
  pop->CloseUp();
}

// Matching alone, every match (no row limit): the cost of a full scan.
void BM_MatchAll(benchmark::State& state) {
  const int n = int(state.range(0));
  const QString q = QString::fromUtf16(kQueries[state.range(1)]);
  hv::SearchIndex index;
  for (const Entry& e : Entries(n)) index.Add(e.text, e.search, nullptr);
  std::vector<int> out;
  for (auto _ : state) {
    index.Match(q, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["matches"] = double(out.size());
  state.SetLabel(kQueryNames[state.range(1)]);
}

void BM_Naive(benchmark::State& state) {
  const int n = int(state.range(0));
  const QString q = QString::fromUtf16(kQueries[state.range(1)]);
  const std::vector<Entry>& entries = Entries(n);
  QListWidget list;
  list.resize(228, 190);
  list.show();
  int matches = 0;
  for (auto _ : state) {
    matches = NaiveKeystroke(entries, q, &list, 1000);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  state.counters["rows"] = list.count();
  state.SetLabel(kQueryNames[state.range(1)]);
}

// Adding the entries once (the owner's fill), to show what folding at add time costs.
void BM_AddItems(benchmark::State& state) {
  const std::vector<Entry>& entries = Entries(int(state.range(0)));
  for (auto _ : state) {
    hv::SearchIndex index;
    for (const Entry& e : entries) index.Add(e.text, e.search, nullptr);
    benchmark::DoNotOptimize(index.Count());
  }
}

void Args(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000})
    for (int q = 0; q < 4; ++q) b->Args({n, q});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Search)->Apply(Args);
BENCHMARK(BM_SearchChanging)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Naive)->Apply(Args);
BENCHMARK(BM_MatchAll)->Apply(Args);
BENCHMARK(BM_AddItems)->Arg(100000)->Unit(benchmark::kMillisecond);

// The fast path and the peer must agree on what matches, or the comparison means nothing.
bool CheckAgreement() {
  for (int n : {1000, 10000}) {
    hv::SearchIndex index;
    for (const Entry& e : Entries(n)) index.Add(e.text, e.search, nullptr);
    for (const char16_t* q : kQueries) {
      std::vector<int> fast;
      index.Match(QString::fromUtf16(q), fast);
      const QString uq = QString::fromUtf16(q).toUpper();
      std::vector<int> naive;
      const auto& es = Entries(n);
      for (int i = 0; i < int(es.size()); ++i)
        if (es[size_t(i)].text.toUpper().contains(uq) || es[size_t(i)].search.toUpper().contains(uq))
          naive.push_back(i);
      if (fast != naive) {
        std::fprintf(stderr, "fast and naive matching differ for n=%d\n", n);
        return false;
      }
      std::vector<int> limited;
      index.Match(QString::fromUtf16(q), limited, 1000);
      naive.resize(std::min(naive.size(), size_t(1000)));
      if (limited != naive) {
        std::fprintf(stderr, "limited matching is not the first 1000 for n=%d\n", n);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!CheckAgreement()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
