// The virtual list's rows without the widget: resizing and clearing, data slots, ticks, selection
// (ranges and held-back notifications), the focused and anchor rows and the stable sort order.
#include <QtTest>
#include <stdexcept>
#include <vector>

#include "platform/vlist/hv_VirtualListRows.h"

using hvvl::TVirtualListRows;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Rows whose data slots point into values; every third row selected, every fifth ticked, every
// second with a box.
struct Filled {
  std::vector<int> values;
  TVirtualListRows rows;
  explicit Filled(int n) : values(static_cast<size_t>(n)) {
    rows.Resize(n);
    for (int r = 0; r < n; ++r) {
      values[size_t(r)] = r;
      rows.SetData(r, &values[size_t(r)]);
      rows.SetSelected(r, r % 3 == 0);
      rows.SetChecked(r, r % 5 == 0);
      rows.SetCheckBox(r, r % 2 == 0);
    }
  }
};

int Count(int n, int every) { return n > 0 ? (n - 1) / every + 1 : 0; }

std::vector<int> SelectedRows(const TVirtualListRows& rows) {
  std::vector<int> out;
  for (int r = rows.NextSelected(-1); r >= 0; r = rows.NextSelected(r)) out.push_back(r);
  return out;
}

}  // namespace

class TestVlistStore : public QObject {
  Q_OBJECT
 private slots:
  void resizeKeepsTheRowsThatStay_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("focus");  // focused and anchor row before the resize
    QTest::newRow("shrink inside a chunk, focus cut") << 100 << 40 << 50;
    QTest::newRow("shrink across chunks, focus kept") << 3000 << 1500 << 1499;
    QTest::newRow("grow into new chunks") << 10 << 2500 << 9;
    QTest::newRow("to none") << 10 << -3 << 0;
  }
  // Rows that stay keep slot, tick, box and selection; rows cut off take theirs along, and rows
  // that come back later are new: uninitialised and empty.
  void resizeKeepsTheRowsThatStay() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, focus);
    Filled f(from);
    QVERIFY(f.rows.SetFocused(focus));
    f.rows.SetAnchor(focus);
    QVERIFY(f.rows.Resize(to));
    QVERIFY(!f.rows.Resize(to));
    const int kept = std::max(0, std::min(from, to));
    QCOMPARE(f.rows.Count(), std::max(0, to));
    QCOMPARE(f.rows.SelectedCount(), Count(kept, 3));
    QCOMPARE(f.rows.CheckedCount(), Count(kept, 5));
    QCOMPARE(f.rows.Focused(), focus < kept ? focus : -1);
    QCOMPARE(f.rows.Anchor(), focus < kept ? focus : -1);
    f.rows.Resize(from);  // the cut rows come back empty
    for (int r = 0; r < from; ++r) {
      const bool stays = r < kept;
      QCOMPARE(f.rows.Data(r), stays ? &f.values[size_t(r)] : nullptr);
      QCOMPARE(f.rows.Selected(r), stays && r % 3 == 0);
      QCOMPARE(f.rows.Checked(r), stays && r % 5 == 0);
      QCOMPARE(f.rows.HasCheckBox(r), stays && r % 2 == 0);
      QVERIFY(!f.rows.Initialized(r));
    }
    QCOMPARE(f.rows.SelectedCount(), Count(kept, 3));
  }

  void clearForgetsEverything_data() {
    QTest::addColumn<bool>("withSelection");
    QTest::newRow("selected rows") << true;
    QTest::newRow("nothing selected") << false;
  }
  void clearForgetsEverything() {
    QFETCH(bool, withSelection);
    Filled f(2000);
    if (!withSelection) f.rows.ClearSelection();
    f.rows.SetFocused(7);
    f.rows.SetAnchor(7);
    QCOMPARE(f.rows.Clear(), withSelection);
    QCOMPARE(f.rows.Count(), 0);
    QCOMPARE(f.rows.MemoryBytes(), size_t(0));
    QCOMPARE(f.rows.SelectedCount(), 0);
    QCOMPARE(f.rows.CheckedCount(), 0);
    QCOMPARE(f.rows.Focused(), -1);
    QCOMPARE(f.rows.Anchor(), -1);
    f.rows.Resize(3);
    QCOMPARE(f.rows.Data(0), nullptr);
    QVERIFY(!f.rows.Selected(0) && !f.rows.Checked(0) && !f.rows.HasCheckBox(0));
  }

  // A slot is read through ReadyData only once its row is initialised; rows outside the list read
  // as empty and ignore every setter. A slot costs four bytes once its chunk holds one.
  void dataSlotsAndInitialisation() {
    const int n = 4096;
    std::vector<int> values(n);
    TVirtualListRows rows;
    rows.Resize(n);
    QVERIFY(rows.MemoryBytes() < size_t(n) * 2);
    void* data = &values[0];
    QVERIFY(!rows.ReadyData(5, data));
    QVERIFY(rows.MarkInitialized(5));
    QVERIFY(!rows.MarkInitialized(5));
    QVERIFY(rows.Initialized(5) && !rows.Initialized(4));
    QVERIFY(rows.ReadyData(5, data));
    QCOMPARE(data, nullptr);
    for (int r = 0; r < n; ++r) rows.SetData(r, &values[size_t(r)]);
    QVERIFY(rows.ReadyData(5, data));
    QCOMPARE(data, static_cast<void*>(&values[5]));
    QCOMPARE(rows.Data(4), static_cast<void*>(&values[4]));  // uninitialised, slot as it is
    QVERIFY(rows.MemoryBytes() < size_t(n) * 6);           // flag byte and a 32-bit offset
    rows.SetData(4, nullptr);
    QCOMPARE(rows.Data(4), nullptr);
    for (int outside : {-1, n}) {
      QVERIFY(!rows.MarkInitialized(outside));
      QVERIFY(!rows.ReadyData(outside, data));
      rows.SetData(outside, &values[0]);
      QCOMPARE(rows.Data(outside), nullptr);
      QVERIFY(!rows.SetSelected(outside, true));
      QVERIFY(!rows.SetChecked(outside, true));
      rows.SetCheckBox(outside, true);
      QVERIFY(!rows.Selected(outside) && !rows.Checked(outside) && !rows.HasCheckBox(outside));
      QVERIFY(!rows.SetFocused(outside));
    }
    QCOMPARE(rows.SelectedCount(), 0);
    QCOMPARE(rows.CheckedCount(), 0);
  }

  void ticks_data() {
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<std::vector<int>>("checked");
    QTest::addColumn<bool>("repaint");  // CheckSelectedOnly's answer
    QTest::newRow("nothing either way") << std::vector<int>{} << std::vector<int>{} << false;
    QTest::newRow("ticks go") << std::vector<int>{} << std::vector<int>{2, 5} << true;
    QTest::newRow("ticks come") << std::vector<int>{0, 9} << std::vector<int>{} << true;
    QTest::newRow("as many, moved") << std::vector<int>{1, 3} << std::vector<int>{3, 4} << true;
  }
  // Ticks follow their setters and counts; CheckSelectedOnly makes them the selection.
  void ticks() {
    QFETCH(std::vector<int>, selected);
    QFETCH(std::vector<int>, checked);
    QFETCH(bool, repaint);
    TVirtualListRows rows;
    rows.Resize(10);
    for (int r : selected) rows.SetSelected(r, true);
    for (int r : checked) QVERIFY(rows.SetChecked(r, true));
    for (int r : checked) QVERIFY(!rows.SetChecked(r, true));
    QCOMPARE(rows.CheckedCount(), int(checked.size()));
    QVERIFY(!rows.HasCheckBox(checked.empty() ? 0 : checked[0]));  // a tick is not a box
    QCOMPARE(rows.CheckSelectedOnly(), repaint);
    QCOMPARE(rows.CheckedCount(), int(selected.size()));
    for (int r = 0; r < 10; ++r) QCOMPARE(rows.Checked(r), rows.Selected(r));
    rows.SetAllChecked(true);
    QCOMPARE(rows.CheckedCount(), 10);
    QVERIFY(rows.Checked(7));
    QVERIFY(rows.SetChecked(7, false));
    QCOMPARE(rows.CheckedCount(), 9);
    rows.SetAllChecked(false);
    QCOMPARE(rows.CheckedCount(), 0);
    QCOMPARE(SelectedRows(rows), selected);  // ticks leave the selection alone
  }

  void selectRange_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<std::vector<int>>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("clearOthers");
    QTest::addColumn<std::vector<int>>("after");
    QTest::addColumn<bool>("changed");
    QTest::newRow("forward, others cleared") << 10 << std::vector<int>{1, 8} << 3 << 5 << true << std::vector<int>{3, 4, 5} << true;
    QTest::newRow("backward, others kept") << 10 << std::vector<int>{1, 8} << 5 << 3 << false << std::vector<int>{1, 3, 4, 5, 8} << true;
    QTest::newRow("clamped at the start") << 10 << std::vector<int>{} << -4 << 2 << true << std::vector<int>{0, 1, 2} << true;
    QTest::newRow("clamped at the end") << 10 << std::vector<int>{} << 8 << 20 << true << std::vector<int>{8, 9} << true;
    QTest::newRow("one row") << 10 << std::vector<int>{0, 9} << 6 << 6 << true << std::vector<int>{6} << true;
    QTest::newRow("already so") << 10 << std::vector<int>{3, 4} << 4 << 3 << true << std::vector<int>{3, 4} << false;
    QTest::newRow("no rows") << 0 << std::vector<int>{} << 0 << 0 << true << std::vector<int>{} << false;
  }
  void selectRange() {
    QFETCH(int, count);
    QFETCH(std::vector<int>, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, clearOthers);
    QFETCH(std::vector<int>, after);
    QFETCH(bool, changed);
    TVirtualListRows rows;
    rows.Resize(count);
    for (int r : before) QVERIFY(rows.SetSelected(r, true));
    QCOMPARE(rows.SelectRange(from, to, clearOthers), changed);
    QCOMPARE(SelectedRows(rows), after);
    QCOMPARE(rows.SelectedCount(), int(after.size()));
  }

  // Single rows, all and none answer whether they changed anything, and keep the count.
  void selectRowsAllAndNone() {
    TVirtualListRows rows;
    QVERIFY(!rows.SelectAll());  // no rows
    rows.Resize(2100);
    QVERIFY(!rows.ClearSelection());
    QVERIFY(rows.SetSelected(2050, true));
    QVERIFY(!rows.SetSelected(2050, true));
    QCOMPARE(rows.NextSelected(-1), 2050);
    QCOMPARE(rows.NextSelected(2050), -1);
    QVERIFY(rows.SelectAll());
    QVERIFY(!rows.SelectAll());
    QCOMPARE(rows.SelectedCount(), 2100);
    QVERIFY(rows.SetSelected(0, false));
    QCOMPARE(rows.SelectedCount(), 2099);
    QCOMPARE(rows.NextSelected(-1), 1);
    QVERIFY(rows.ClearSelection());
    QCOMPARE(rows.SelectedCount(), 0);
    QCOMPARE(rows.NextSelected(-1), -1);
  }

  void selectionBatch_data() {
    QTest::addColumn<bool>("changeInside");
    QTest::newRow("a change inside") << true;
    QTest::newRow("no change inside") << false;
  }
  // A change is held only inside a bracket; the outermost end alone reports it, once.
  void selectionBatch() {
    QFETCH(bool, changeInside);
    TVirtualListRows rows;
    QVERIFY(!rows.HoldChange());
    QVERIFY(!rows.EndSelectionBatch());  // unmatched end
    rows.BeginSelectionBatch();
    rows.BeginSelectionBatch();
    if (changeInside) QVERIFY(rows.HoldChange());
    QVERIFY(!rows.EndSelectionBatch());
    QCOMPARE(rows.EndSelectionBatch(), changeInside);
    QVERIFY(!rows.HoldChange());
    rows.BeginSelectionBatch();
    QVERIFY(!rows.EndSelectionBatch());  // the change was reported already
  }

  void focus() {
    TVirtualListRows rows;
    rows.Resize(3);
    QCOMPARE(rows.Focused(), -1);
    QVERIFY(!rows.SetFocused(-1));
    QVERIFY(rows.SetFocused(2));
    QVERIFY(!rows.SetFocused(2));
    QVERIFY(!rows.SetFocused(3));
    QVERIFY(!rows.SetFocused(-2));
    QCOMPARE(rows.Focused(), 2);
    QVERIFY(rows.SetFocused(-1));
  }

  void sortOrder_data() {
    QTest::addColumn<std::vector<int>>("keys");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<qint64>("spread");  // distance between the rows' data pointers
    QTest::addColumn<std::vector<int>>("order");  // rows before the sort, in sorted order
    const std::vector<int> ties{3, 1, 2, 1, 3, 0};
    QTest::newRow("ascending, ties stay in order") << ties << false << qint64(8) << std::vector<int>{5, 1, 3, 2, 0, 4};
    QTest::newRow("descending, ties stay in order") << ties << true << qint64(8) << std::vector<int>{0, 4, 2, 1, 3, 5};
    QTest::newRow("full pointers") << ties << false << qint64(1LL << 33) << std::vector<int>{5, 1, 3, 2, 0, 4};
    QTest::newRow("sorted already") << std::vector<int>{1, 2, 3} << false << qint64(8) << std::vector<int>{0, 1, 2};
  }
  // Slots, flags, focus and anchor move together to the stable order of the comparison.
  void sortOrder() {
    QFETCH(std::vector<int>, keys);
    QFETCH(bool, descending);
    QFETCH(qint64, spread);
    QFETCH(std::vector<int>, order);
    const uintptr_t base = uintptr_t(0x5555'0000'0000ULL);  // slots are never dereferenced
    auto slot = [&](int i) { return reinterpret_cast<void*>(base + uintptr_t(qint64(i) * spread)); };
    auto index = [&](void* p) { return int((qint64(reinterpret_cast<uintptr_t>(p) - base)) / spread); };
    const int n = int(keys.size());
    TVirtualListRows rows;
    rows.Resize(n);
    for (int r = 0; r < n; ++r) rows.SetData(r, slot(r));
    rows.SetSelected(0, true);
    rows.SetChecked(1, true);
    rows.SetCheckBox(2, true);
    rows.SetFocused(n - 1);
    rows.SetAnchor(0);
    std::vector<void*> snapshot;
    QVERIFY(rows.BeginSort(snapshot));
    const auto perm = rows.SortedOrder(descending, [&](int a, int b, int& result) {
      void *x = nullptr, *y = nullptr;
      QVERIFY(rows.ReadyData(a, x) && rows.ReadyData(b, y));  // read from the snapshot
      result = keys[size_t(index(x))] - keys[size_t(index(y))];
    });
    QVERIFY(rows.FinishSort(perm, snapshot));
    std::vector<int> got;
    for (int r = 0; r < n; ++r) got.push_back(index(rows.Data(r)));
    QCOMPARE(got, order);
    for (int r = 0; r < n; ++r) {
      QCOMPARE(rows.Selected(r), order[size_t(r)] == 0);
      QCOMPARE(rows.Checked(r), order[size_t(r)] == 1);
      QCOMPARE(rows.HasCheckBox(r), order[size_t(r)] == 2);
    }
    QCOMPARE(order[size_t(rows.Focused())], n - 1);
    QCOMPARE(order[size_t(rows.Anchor())], 0);
    QCOMPARE(rows.SelectedCount(), 1);
    QCOMPARE(rows.CheckedCount(), 1);
  }

  // Thousands of rows over several chunks with many equal keys: sorted and stable, every row kept.
  void sortOverChunksIsStable() {
    const int n = 5000;
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) values[size_t(i)] = (i * 7919) % 100;
    TVirtualListRows rows;
    rows.Resize(n);
    for (int r = 0; r < n; ++r) rows.SetData(r, &values[size_t(r)]);
    std::vector<void*> snapshot;
    QVERIFY(rows.BeginSort(snapshot));
    const auto perm = rows.SortedOrder(false, [&](int a, int b, int& result) {
      result = *static_cast<int*>(snapshot[size_t(a)]) - *static_cast<int*>(snapshot[size_t(b)]);
    });
    QVERIFY(rows.FinishSort(perm, snapshot));
    std::vector<bool> seen(n);
    for (int r = 0; r < n; ++r) {
      const int* d = static_cast<int*>(rows.Data(r));
      seen[size_t(d - values.data())] = true;
      if (r > 0) {
        const int* prev = static_cast<int*>(rows.Data(r - 1));
        QVERIFY(*prev < *d || (*prev == *d && prev < d));
      }
    }
    QVERIFY(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
  }

  // A second sort starts from the order the first one left: its ties keep that order.
  void resortKeepsThePreviousOrderOfTies() {
    struct Rec { int a, b; };
    std::vector<Rec> recs{{2, 1}, {1, 1}, {3, 0}};
    TVirtualListRows rows;
    rows.Resize(3);
    for (int r = 0; r < 3; ++r) rows.SetData(r, &recs[size_t(r)]);
    auto sortBy = [&](int Rec::*key) {
      std::vector<void*> snapshot;
      QVERIFY(rows.BeginSort(snapshot));
      const auto perm = rows.SortedOrder(false, [&](int x, int y, int& result) {
        result = static_cast<Rec*>(snapshot[size_t(x)])->*key - static_cast<Rec*>(snapshot[size_t(y)])->*key;
      });
      QVERIFY(rows.FinishSort(perm, snapshot));
    };
    auto order = [&] {
      std::vector<int> out;
      for (int r = 0; r < 3; ++r) out.push_back(int(static_cast<Rec*>(rows.Data(r)) - recs.data()));
      return out;
    };
    sortBy(&Rec::a);
    QCOMPARE(order(), (std::vector<int>{1, 0, 2}));
    recs[0].a = 0;  // a changed record moves on the next sort
    sortBy(&Rec::a);
    QCOMPARE(order(), (std::vector<int>{0, 1, 2}));
    recs[0].a = 9;
    sortBy(&Rec::a);
    sortBy(&Rec::b);
    QCOMPARE(order(), (std::vector<int>{2, 1, 0}));  // 1 before 0 as the sort by a left them
  }

  void sortEndsEarly_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("comparison fails") << 0;
    QTest::newRow("rows cleared meanwhile") << 1;
    QTest::newRow("rows resized meanwhile") << 2;
    QTest::newRow("rows replaced by as many") << 3;
  }
  // The rows stay as they are (as they were, or as replaced meanwhile), and the store reads its
  // own slots again, ready for the next sort.
  void sortEndsEarly() {
    QFETCH(int, how);
    Filled f(4);
    std::vector<void*> snapshot;
    QVERIFY(f.rows.BeginSort(snapshot));
    QVERIFY(!f.rows.CanSort());
    std::vector<void*> nested;
    QVERIFY(!f.rows.BeginSort(nested));
    const auto reverse = [](int a, int b, int& result) { result = b - a; };
    void* data = nullptr;
    if (how == 0) {
      bool failed = false;
      try {
        f.rows.SortedOrder(false, [](int, int, int&) { throw std::runtime_error("no order"); });
      } catch (const std::runtime_error&) {
        failed = true;
      }
      QVERIFY(failed);
      QVERIFY(!f.rows.ReadyData(0, data));  // slots no longer from the snapshot
      for (int r = 0; r < 4; ++r) QCOMPARE(f.rows.Data(r), static_cast<void*>(&f.values[size_t(r)]));
      QVERIFY(f.rows.CanSort());
      return;
    }
    const auto perm = f.rows.SortedOrder(false, reverse);
    if (how == 1) f.rows.Clear();
    if (how == 2) {
      f.rows.Resize(6);
      QVERIFY(!f.rows.ReadyData(0, data));  // the new rows are not read from the snapshot
    }
    if (how == 3) {
      f.rows.Clear();
      f.rows.Resize(4);
    }
    QVERIFY(!f.rows.FinishSort(perm, snapshot));
    QCOMPARE(f.rows.Count(), how == 1 ? 0 : how == 2 ? 6 : 4);
    if (how == 3) QCOMPARE(f.rows.Data(0), nullptr);
    if (how == 2) {
      QVERIFY(!f.rows.ReadyData(0, data));
      for (int r = 0; r < 4; ++r) QCOMPARE(f.rows.Data(r), static_cast<void*>(&f.values[size_t(r)]));
      QVERIFY(f.rows.CanSort());
    }
  }

  // While a sort runs every slot is read from the snapshot, and a slot set meanwhile lands in both.
  void slotSetWhileSorting() {
    Filled f(3);
    int extra = 0;
    std::vector<void*> snapshot;
    QVERIFY(f.rows.BeginSort(snapshot));
    void* data = nullptr;
    QVERIFY(f.rows.ReadyData(2, data));  // not initialised, but read from the snapshot
    QCOMPARE(data, static_cast<void*>(&f.values[2]));
    f.rows.SetData(2, &extra);
    QVERIFY(f.rows.ReadyData(2, data));
    QCOMPARE(data, static_cast<void*>(&extra));
    const auto perm = f.rows.SortedOrder(true, [](int a, int b, int& result) { result = a - b; });
    QVERIFY(f.rows.FinishSort(perm, snapshot));
    QCOMPARE(f.rows.Data(0), static_cast<void*>(&extra));
    QCOMPARE(f.rows.Data(2), static_cast<void*>(&f.values[0]));
  }
};

QTEST_APPLESS_MAIN(TestVlistStore)
#include "tst_vlist_store.moc"
