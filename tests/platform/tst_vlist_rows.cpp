// The virtual list's row store: data slots kept as 32-bit offsets while the pointers lie close,
// full pointers otherwise, and sorting that moves slots, ticks and focus together.
#include <QApplication>
#include <QtTest>
#include <vector>

#include "platform/vlist/hv_VirtualList.h"

using hvvl::TVirtualList;
using hvvl::TVLDataChunk;

class TestVlistRows : public QObject {
  Q_OBJECT
 private slots:
  void chunkKeepsEveryPointer_data() {
    QTest::addColumn<qint64>("spread");  // distance between neighbouring pointers
    QTest::addColumn<bool>("narrow");
    QTest::newRow("heap objects") << qint64(48) << true;
    QTest::newRow("just inside 2 GiB") << qint64((1LL << 31) / 1024 - 1) << true;
    QTest::newRow("far apart") << qint64(1LL << 33) << false;
    QTest::newRow("below the first") << qint64(-(1LL << 32)) << false;
  }
  void chunkKeepsEveryPointer() {
    QFETCH(qint64, spread);
    QFETCH(bool, narrow);
    TVLDataChunk chunk;
    QVERIFY(!chunk.Allocated());
    chunk.Set(5, nullptr);  // nothing to keep: nothing allocated
    QVERIFY(!chunk.Allocated());
    const uintptr_t base = uintptr_t(0x5555'0000'0000ULL);
    auto ptr = [&](size_t i) { return reinterpret_cast<void*>(base + uintptr_t(qint64(i) * spread)); };
    for (size_t i = 0; i < TVLDataChunk::kSize; ++i)
      if (i % 7 != 3) chunk.Set(i, ptr(i));
    QCOMPARE(chunk.Bytes(), narrow ? TVLDataChunk::kSize * 4 : TVLDataChunk::kSize * sizeof(void*));
    for (size_t i = 0; i < TVLDataChunk::kSize; ++i) QCOMPARE(chunk.Get(i), i % 7 != 3 ? ptr(i) : nullptr);
    chunk.Set(10, nullptr);
    QCOMPARE(chunk.Get(10), nullptr);
    chunk.ClearFrom(1000);
    QCOMPARE(chunk.Get(999), ptr(999));
    for (size_t i = 1000; i < TVLDataChunk::kSize; ++i) QCOMPARE(chunk.Get(i), nullptr);
  }

  void sortMovesSlotsTicksAndFocus() {
    TVirtualList list;
    const int n = 5000;
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) values[size_t(i)] = (i * 7919) % 1000;  // many equal keys: stability shows
    list.OnInitNode = [&](TVirtualList* l, int row) {
      l->SetNodeData(row, &values[size_t(row)]);
      l->SetCheckType(row, hvvl::TVLCheckType::CheckBox);
    };
    list.OnCompareNodes = [](TVirtualList* l, int a, int b, int, int& r) {
      const int x = *static_cast<int*>(l->GetNodeData(a)), y = *static_cast<int*>(l->GetNodeData(b));
      r = (x > y) - (x < y);
    };
    list.SetRootNodeCount(n);
    QVERIFY(list.RowMemoryBytes() < size_t(n) * 2);  // a flag byte per row until rows are initialised
    list.SetCheckStateSilently(123, hvvl::TVLCheckState::Checked);
    list.SetFocusedNode(4321);
    const int* focused = static_cast<int*>(list.GetNodeData(4321));
    list.SortTree(0, hvvl::TVLSortDirection::Ascending);
    QVERIFY(list.RowMemoryBytes() < size_t(n) * 6);  // flag byte and a 32-bit slot per row
    const int* prev = nullptr;
    for (int r = 0; r < n; ++r) {
      const int* d = static_cast<int*>(list.GetNodeData(r));
      QVERIFY(d >= values.data() && d < values.data() + n);
      if (prev) QVERIFY(*prev < *d || (*prev == *d && prev < d));  // ascending and stable
      QCOMPARE(list.CheckState(r) == hvvl::TVLCheckState::Checked, d == &values[123]);
      prev = d;
    }
    QCOMPARE(list.GetNodeData(list.FocusedNode()), static_cast<const void*>(focused));
    QCOMPARE(list.CheckedCount(), 1);
  }
};

QTEST_MAIN(TestVlistRows)
#include "tst_vlist_rows.moc"
