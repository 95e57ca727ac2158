// Releasing what a list showed off the user's wait: after the list's next paint, on the release
// thread; without a paint, within the limit or when the list goes.
#include <QApplication>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/vlist/hv_VirtualList.h"
#include "platform/vlist/hv_VirtualListRelease.h"

namespace {

// What a release holds: its destruction tells on which thread and when it went.
struct Held {
  std::atomic<int>* gone;
  std::thread::id* where;
  ~Held() {
    *where = std::this_thread::get_id();
    gone->fetch_add(1);
  }
};

std::function<void()> Holding(std::atomic<int>& gone, std::thread::id& where) {
  auto held = std::make_shared<Held>(&gone, &where);
  return [held] {};
}

}  // namespace

class TestVlistRelease : public QObject {
  Q_OBJECT
 private slots:
  void releasedAfterTheNextPaintOffThisThread() {
    hvvl::TVirtualList list;
    std::atomic<int> gone{0};
    std::thread::id where;
    hvvl::ReleaseAfterPaint(&list, Holding(gone, where));
    QCoreApplication::processEvents();
    hvvl::WaitForReleases();
    QCOMPARE(gone.load(), 0);  // not painted yet
    list.resize(200, 100);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.repaint();
    QCoreApplication::processEvents();  // the paint has returned
    hvvl::WaitForReleases();
    QCOMPARE(gone.load(), 1);
    QVERIFY(where != std::this_thread::get_id());
  }

  void releasedWithoutAPaint_data() {
    QTest::addColumn<bool>("listGoes");
    QTest::newRow("hidden list, at the limit") << false;
    QTest::newRow("the list goes first") << true;
  }
  void releasedWithoutAPaint() {
    QFETCH(bool, listGoes);
    auto list = std::make_unique<hvvl::TVirtualList>();
    std::atomic<int> gone{0};
    std::thread::id where;
    hvvl::ReleaseAfterPaint(list.get(), Holding(gone, where));
    if (listGoes) list.reset();
    QVERIFY(QTest::qWaitFor([&] {
      hvvl::WaitForReleases();
      return gone.load() == 1;
    }, 10000));
    QVERIFY(where != std::this_thread::get_id());
  }

  void withoutAListAtOnce() {
    std::atomic<int> gone{0};
    std::thread::id where;
    hvvl::ReleaseAfterPaint(nullptr, Holding(gone, where));
    hvvl::WaitForReleases();
    QCOMPARE(gone.load(), 1);
    QVERIFY(where != std::this_thread::get_id());
  }
};

QTEST_MAIN(TestVlistRelease)
#include "tst_vlist_release.moc"
