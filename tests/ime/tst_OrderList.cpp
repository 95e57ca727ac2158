#include <QtTest>
#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include "input/OrderList.h"

namespace {
// Walks the chain both ways and checks it against the index order.
template <typename L>
bool ChainConsistent(const L& list) {
  int i = 0;
  for (auto* n = list.First(); n; n = n->next, ++i) {
    if (list.At(i) != n) return false;
    if (n->next && !(n->key < n->next->key)) return false;
    if (n->next && n->next->prev != n) return false;
  }
  if (i != list.Count()) return false;
  int j = list.Count() - 1;
  for (auto* n = list.Last(); n; n = n->prev, --j)
    if (list.At(j) != n) return false;
  return j == -1;
}
}  // namespace

class TestOrderList : public QObject {
  Q_OBJECT
 private slots:
  void keepsSortedAndChainedUnderRandomOps();
  void duplicateKeyIsNotInsertedAgain();
  void releaseCalledForRemovedAndClearedOnly();
  void stringKeysCompareBytewiseCaseSensitive();
};

void TestOrderList::keepsSortedAndChainedUnderRandomOps() {
  TOrderList list;
  std::map<int64_t, intptr_t> model;
  std::mt19937_64 rng(7);
  for (int step = 0; step < 3000; ++step) {
    // Negative keys and the extremes are in range too.
    int64_t key = static_cast<int64_t>(rng() % 200) - 100;
    if (step % 97 == 0) key = std::numeric_limits<int64_t>::min();
    if (step % 89 == 0) key = std::numeric_limits<int64_t>::max();
    const int op = static_cast<int>(rng() % 3);
    if (op < 2) {
      const bool added = list.Add(key, reinterpret_cast<void*>(static_cast<intptr_t>(step + 1)));
      QCOMPARE(added, model.find(key) == model.end());
      if (added) model[key] = step + 1;
    } else {
      QCOMPARE(list.Remove(key), model.erase(key) == 1);
    }
  }
  QCOMPARE(list.Count(), static_cast<int>(model.size()));
  QVERIFY(ChainConsistent(list));
  int i = 0;
  for (const auto& [k, v] : model) {
    QCOMPARE(list.At(i)->key, k);
    QCOMPARE(list.IndexOf(k), i);
    QCOMPARE(reinterpret_cast<intptr_t>(list.Find(k)), v);
    ++i;
  }
  QCOMPARE(list.IndexOf(100000), -1);
  QVERIFY(list.Find(100000) == nullptr);
}

void TestOrderList::duplicateKeyIsNotInsertedAgain() {
  int first = 1, second = 2;
  TOrderList list;
  QVERIFY(list.Add(5, &first));
  QVERIFY(!list.Add(5, &second));
  QCOMPARE(list.Count(), 1);
  QCOMPARE(list.Find(5), static_cast<void*>(&first));
}

void TestOrderList::releaseCalledForRemovedAndClearedOnly() {
  QList<int> released;
  {
    TStrOrderList list([&](void* v) { released.append(*static_cast<int*>(v)); delete static_cast<int*>(v); });
    list.Add(QStringLiteral("b"), new int(2));
    list.Add(QStringLiteral("a"), new int(1));
    list.Add(QStringLiteral("c"), new int(3));
    QVERIFY(list.Remove(QStringLiteral("b")));
    QCOMPARE(released, QList<int>{2});
    QVERIFY(!list.Remove(QStringLiteral("b")));
    void* taken = nullptr;
    QVERIFY(list.Extract(TStrOrderList::KeyOf(QStringLiteral("c")), &taken));
    QCOMPARE(*static_cast<int*>(taken), 3);  // extracted: the caller owns it, no release
    delete static_cast<int*>(taken);
    QCOMPARE(released, QList<int>{2});
    QVERIFY(ChainConsistent(list));
  }  // the destructor clears: "a" is released
  QCOMPARE(released, (QList<int>{2, 1}));
}

void TestOrderList::stringKeysCompareBytewiseCaseSensitive() {
  TStrOrderList list;
  int v = 0;
  const QStringList keys = {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a_1"), QStringLiteral("a"),
                            QStringLiteral("税"), QStringLiteral("A"), QStringLiteral("ab")};
  for (const auto& k : keys) QVERIFY(list.Add(k, &v));
  QCOMPARE(list.Count(), keys.size());
  QStringList order;
  for (auto* n = list.First(); n; n = n->next) order << QString::fromUtf8(n->key);
  // Upper case sorts before lower case; a prefix before its extensions; non-ASCII last.
  QCOMPARE(order, (QStringList{"A", "B", "a", "a_1", "ab", "b", QStringLiteral("税")}));
  QVERIFY(list.Contains(QStringLiteral("B")));
  QVERIFY(!list.Contains(QStringLiteral("AB")));
}

QTEST_GUILESS_MAIN(TestOrderList)
#include "tst_OrderList.moc"
