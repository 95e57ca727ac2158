// Writes of the substitute host under real failures: a database locked by another connection, a
// full file system. Nothing is reported paid, voided or issued that is not stored, the message
// names the cause, and once the cause is gone the same operation succeeds.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <thread>

#include "hostsim/HostSim.h"
#include "tests/hostsim/HostSimTestUtil.h"

using namespace hostsim;

namespace {
using hstest::Create;
using hstest::Q;
using hstest::W;

using hstest::Count;

const QString kLocked = QStringLiteral("数据库写入失败：数据库被其他程序锁定，请稍后重试。");
const QString kFull = QStringLiteral("数据库写入失败：磁盘已满。");

// A person with a record of two instalments and an open card-payment order for the first one,
// a second record payable by agreement, and an unpaid bank voucher of a third; the database is a
// file in its own folder.
struct Fixture {
  QString dir;
  std::unique_ptr<HostSim> sim;
  HvPtr<ISCJYTaxPayManager> mgr;
  QString person, item, item2, item3, voucher, token;
  QStringList heard;
  explicit Fixture(const QString& folder) : dir(folder) {
    sim = HostSim::Create(dir + "/host.sqlite");
    mgr = Create<ISCJYTaxPayManager>(*sim);
    sim->SetTempDir(dir);
    person = sim->AddPerson({.name = QStringLiteral("张三"), .certNo = "110101199003070011"});
    const QString xy = sim->AddAgreement({.personKey = person, .accountNo = "6216001"});
    item = sim->AddTaxItem({.personKey = person, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                            .arrears = {{.groupKey = "G1", .deadline = "2024-04-15", .tax = 100},
                                        {.groupKey = "G2", .deadline = "2024-05-15", .tax = 50}}});
    item2 = sim->AddTaxItem({.personKey = person, .periodFrom = "2024-04-01", .periodTo = "2024-06-30", .agreementKey = xy,
                             .arrears = {{.deadline = "2024-07-15", .tax = 30}}});
    item3 = sim->AddTaxItem({.personKey = person, .periodFrom = "2024-07-01", .periodTo = "2024-09-30",
                             .arrears = {{.deadline = "2024-10-15", .tax = 20}}});
    voucher = sim->AddPayOrder({.itemKey = item3, .personKey = person, .total = 20, .payWay = 3});
    // The payment set of the view carries the group being paid.
    auto it = Record(item);
    it->GetQSXX()->Delete(1);
    it->SetJKFS(2);
    HvWStr content;
    if (mgr->PayByCardNetwork(it.get(), content, nullptr) != 0) qFatal("no order: %s", qPrintable(LastError()));
    token = Q(content);
    sim->SetResultListener([this](const QString& op, const QString& text) { heard << op + ":" + text; });
  }
  HvPtr<ISCJYTaxPayItem> Record(const QString& key) {
    auto c = mgr->CreateCondition();
    HvPtr<ISCJYTaxPayItems> items;
    mgr->QueryTaxPayItems(items, c.get(), nullptr);
    mgr->FetchQSXX(items.get(), nullptr);
    mgr->FetchSFXY(items.get(), nullptr);
    for (int i = 0; items && i < items->GetCount(); ++i)
      if (Q(items->GetTaxPayItem(i)->GetFieldText(u"KEY")) == key) return items->GetTaxPayItem(i);
    return {};
  }
  QString LastError() { return Q(mgr->GetLastError()->GetErrorText()); }
  // Every attempt below was refused and left the stored state as it was.
  QString NothingChanged() {
    QSqlDatabase db = sim->Database();
    if (sim->TaxItemStatus(item) != 0 || sim->TaxItemStatus(item2) != 0) return "record status changed";
    if (Count(db, "SELECT count(*) FROM arrears WHERE status = 1") != 0) return "an entry was marked paid";
    if (Count(db, "SELECT count(*) FROM payment_records WHERE agent_id = 1") != 0) return "a payment record was written";
    if (Count(db, "SELECT count(*) FROM pay_orders WHERE state <> 0") != 0) return "an order changed state";
    if (Count(db, "SELECT count(*) FROM pay_orders WHERE token_used <> 0") != 0) return "a token was used";
    if (!heard.isEmpty()) return "the listener was told: " + heard.join(';');
    return {};
  }
  // Pays the card order, pays the second record by agreement and (where in-place changes fail too)
  // voids the voucher; each must be refused with the message, nothing else.
  void AttemptAll(const QString& message, bool inPlaceChangesFail = true) {
    QString err;
    bool storage = false;
    QVERIFY(!sim->MarkOrderPaidByToken(token, &err, &storage));
    QCOMPARE(err, message);
    QVERIFY(storage);
    auto it = Record(item2);
    QVERIFY(it);
    it->SetJKFS(1);
    auto list = mgr->CreateTaxPayItems();
    list->Add(it.get());
    QCOMPARE(mgr->PayBySFXY(list.get(), nullptr), -1);
    QCOMPARE(LastError(), message);
    QCOMPARE(it->GetJKZT(), 0);
    if (!inPlaceChangesFail) {
      QCOMPARE(NothingChanged(), QString());
      return;
    }
    auto orders = mgr->CreatePayOrderList();
    HvPtr<ISCJYPayOrderItems> open;
    auto c = mgr->CreateCondition();
    QCOMPARE(mgr->QueryPayOrders(open, c.get(), nullptr), 0);
    for (int i = 0; i < open->GetCount(); ++i)
      if (Q(open->GetPayOrderItem(i)->GetDZSPH()) == voucher) orders->Add(open->GetPayOrderItem(i).get());
    QCOMPARE(orders->GetCount(), 1);
    QCOMPARE(mgr->VoidPayOrders(orders.get(), nullptr), -1);
    QCOMPARE(LastError(), message);
    QCOMPARE(NothingChanged(), QString());
  }
  // Once the cause is gone the card order is paid: the record's first instalment only.
  void PaysOnceFreed() {
    QString err;
    bool storage = true;
    QVERIFY2(sim->MarkOrderPaidByToken(token, &err, &storage), qPrintable(err));
    QVERIFY(!storage);
    QCOMPARE(Count(sim->Database(), "SELECT count(*) FROM payment_records WHERE agent_id = 1 AND zfje = 1000000"), 1);
    QCOMPARE(heard, QStringList{QStringLiteral("MarkOrderPaid:缴款成功1笔，共计100.00元。")});
  }
};

// A small file system of its own, mounted in a mount namespace private to this process (so
// nothing outside the test sees it, and it goes when the process ends). Needs root.
bool MountSmallTmpfs(const QString& dir, int kib) {
  static const bool privateNamespace = [] {
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  if (!privateNamespace) return false;
  const QByteArray options = QStringLiteral("size=%1k").arg(kib).toLatin1();
  return mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
}

// Writes a file until the file system refuses more.
bool FillUp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray block(4096, '\0');
  for (int i = 0; i < 1 << 20; ++i)
    if (f.write(block) != block.size() || !f.flush()) return true;
  return false;
}

// Fills the database up to its page limit, then every table's last page to its last bytes, so
// that any new row needs a page the limit refuses.
bool FillToPageLimit(QSqlDatabase db) {
  QSqlQuery q(db);
  if (!q.exec("PRAGMA page_count") || !q.next()) return false;
  const int pages = q.value(0).toInt();
  if (!q.exec(QString("PRAGMA max_page_count = %1").arg(pages + 2))) return false;
  if (!q.exec("CREATE TABLE IF NOT EXISTS filler(x BLOB)")) return false;
  for (int size : {3000, 800, 200, 50, 10, 1}) {
    for (int i = 0; i < 100000; ++i) {
      if (q.exec(QString("INSERT INTO filler(x) VALUES(zeroblob(%1))").arg(size))) continue;
      if (q.lastError().nativeErrorCode() != "13") return false;
      break;
    }
    for (const char* table : {"payment_records", "pay_orders", "settings"}) {
      for (int i = 0; i < 100000; ++i) {
        const QString sql =
            QString(table) == "payment_records" ? QString("INSERT INTO payment_records(agent_id, name) VALUES(999, hex(zeroblob(%1)))").arg(size)
            : QString(table) == "pay_orders"    ? QString("INSERT INTO pay_orders(ticket, agent_id, name) VALUES('F%1-%2', 999, '')").arg(size).arg(i)
                                                : QString("INSERT INTO settings(key, value) VALUES('filler%1-%2', '')").arg(size).arg(i);
        if (q.exec(sql)) continue;
        if (q.lastError().nativeErrorCode() != "13") return false;
        break;
      }
    }
  }
  return true;
}
}  // namespace

class TestHostSimFaults : public QObject {
  Q_OBJECT

 private slots:
  // Another connection holds the write lock past the busy timeout: every write is refused as
  // locked (not as a changed order), nothing is stored, and after the lock is gone it works.
  void lockedDatabaseIsReportedAsLocked() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    Fixture f(tmp.path());
    f.sim->SetBusyTimeout(100);
    {
      QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "faults-locker");
      other.setDatabaseName(tmp.path() + "/host.sqlite");
      QVERIFY(other.open());
      QSqlQuery lock(other);
      QVERIFY2(lock.exec("BEGIN EXCLUSIVE"), qPrintable(lock.lastError().text()));
      f.AttemptAll(kLocked);
      QVERIFY(lock.exec("ROLLBACK"));
      other.close();
    }
    QSqlDatabase::removeDatabase("faults-locker");
    f.PaysOnceFreed();
  }

  // A lock held for a moment is waited for: the payment goes through.
  void momentaryLockIsWaitedFor() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    Fixture f(tmp.path());
    std::promise<bool> locked;
    std::thread holder([&] {
      bool ok = false;
      {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "faults-holder");
        other.setDatabaseName(tmp.path() + "/host.sqlite");
        QSqlQuery lock(other);
        ok = other.open() && lock.exec("BEGIN EXCLUSIVE");
        locked.set_value(ok);
        if (ok) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          lock.exec("COMMIT");
        }
        lock.finish();
        other.close();
      }
      QSqlDatabase::removeDatabase("faults-holder");
    });
    const bool held = locked.get_future().get();
    QString err;
    bool storage = true;
    const bool paid = f.sim->MarkOrderPaidByToken(f.token, &err, &storage);  // waits up to 5 s
    holder.join();
    QVERIFY(held);
    QVERIFY2(paid, qPrintable(err));
    QVERIFY(!storage);
    QCOMPARE(f.sim->Database().isOpen(), true);
    QCOMPARE(Count(f.sim->Database(), "SELECT count(*) FROM payment_records WHERE agent_id = 1"), 1);
  }

  // The disk is full: a real small file system where this process may mount one, and a database
  // filled to its page limit (SQLite's own "full") everywhere.
  void fullDiskRefusesAndKeepsEverything_data() {
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("page limit") << false;
    QTemporaryDir probe;
    if (probe.isValid() && MountSmallTmpfs(probe.path(), 64)) {
      umount2(QFile::encodeName(probe.path()).constData(), MNT_DETACH);
      QTest::newRow("full tmpfs") << true;
    } else {
      qInfo("mounting a tmpfs is not permitted here: the page-limit case stands for it");
    }
  }
  void fullDiskRefusesAndKeepsEverything() {
    QFETCH(bool, tmpfs);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + "/disk";
    QVERIFY(QDir().mkpath(dir));
    if (tmpfs) QVERIFY(MountSmallTmpfs(dir, 2048));
    {
      Fixture f(dir);
      if (tmpfs) QVERIFY(FillUp(dir + "/filler"));
      else QVERIFY(FillToPageLimit(f.sim->Database()));
      // A page limit refuses new pages only: changes in place still fit.
      f.AttemptAll(kFull, tmpfs);
      if (tmpfs) QVERIFY(QFile::remove(dir + "/filler"));
      else QVERIFY(QSqlQuery(f.sim->Database()).exec("PRAGMA max_page_count = 1000000"));
      f.PaysOnceFreed();
    }
    if (tmpfs) QCOMPARE(umount2(QFile::encodeName(dir).constData(), MNT_DETACH), 0);
  }

  // Demo generation that cannot store everything stores nothing and says why; the data before
  // it stays as it was.
  void demoGenerationFailureKeepsThePreviousData() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    Fixture f(tmp.path());
    QSqlDatabase db = f.sim->Database();
    const int persons = Count(db, "SELECT count(*) FROM persons"), items = Count(db, "SELECT count(*) FROM tax_items");
    QSqlQuery q(db);
    QVERIFY(q.exec("PRAGMA page_count") && q.next());
    QVERIFY(q.exec(QString("PRAGMA max_page_count = %1").arg(q.value(0).toInt() + 3)));
    QString err;
    QVERIFY(!GenerateDemoData(*f.sim, 500, 1, &err));
    QCOMPARE(err, kFull);
    QCOMPARE(Count(db, "SELECT count(*) FROM persons"), persons);
    QCOMPARE(Count(db, "SELECT count(*) FROM tax_items"), items);
    QCOMPARE(f.sim->TaxItemStatus(f.item), 0);
    // Locked: the same, named as such.
    QVERIFY(q.exec("PRAGMA max_page_count = 1000000"));
    f.sim->SetBusyTimeout(50);
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "faults-demo-locker");
    other.setDatabaseName(tmp.path() + "/host.sqlite");
    QVERIFY(other.open());
    {
      QSqlQuery lock(other);
      QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
      QVERIFY(!GenerateDemoData(*f.sim, 50, 1, &err));
      QCOMPARE(err, kLocked);
      QVERIFY(lock.exec("ROLLBACK"));
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("faults-demo-locker");
    QCOMPARE(Count(db, "SELECT count(*) FROM persons"), persons);
    QVERIFY(GenerateDemoData(*f.sim, 50, 1, &err));
    QCOMPARE(Count(db, "SELECT count(*) FROM persons WHERE agent_id = 1"), 50);
  }
};

QTEST_MAIN(TestHostSimFaults)
#include "tst_hostsim_faults.moc"
