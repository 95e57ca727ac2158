// The server's list reads over many records at once (arrears, agreements, persons of an export)
// give the records' own data, whichever way the rows are read, and the host lists keep their
// indexes and counts while a view deletes from them.
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include "hostsim/HostSim.h"
#include "tests/hostsim/HostSimTestUtil.h"
#include "hostsim/hs_HostSimImpl.h"

using namespace hostsim;

namespace {
using hstest::Create;
using hstest::Q;
using hstest::W;

QString Key(ISCJYTaxPayItem* t) { return Q(t->GetFieldText(u"KEY")); }

// One arrears entry as a line of text: everything the list hands out.
QString EntryText(ISCJYQSXXItem* e) {
  return QStringList{Q(e->GetGroupKey()), Q(e->GetParentKey()), Q(e->GetEntryJKQX()), Q(e->GetDeferredUntil()),
                     QString::number(e->GetStatus()), QString::number(e->GetYBTYE().raw), QString::number(e->GetZNJ().raw)}
      .join('|');
}
QStringList EntriesOf(ISCJYTaxPayItem* t) {
  QStringList out;
  auto q = t->GetQSXX();
  for (int i = 0; q && i < q->GetCount(); ++i) out << EntryText(q->GetQSXXItem(i).get());
  return out;
}

// What the server hands out for one record, read one record at a time straight from the
// database: its entries in their order; paid ones only when nothing is left to pay.
QStringList StoredEntries(QSqlDatabase db, const QString& itemKey) {
  QSqlQuery q(db);
  q.prepare("SELECT group_key, parent_key, deadline, deferred_until, status, tax, late_fee FROM arrears"
            " WHERE item_key = ? ORDER BY seq, id");
  q.addBindValue(itemKey);
  if (!q.exec()) return {"<query failed>"};
  QList<QStringList> rows;
  bool anyUnpaid = false;
  while (q.next()) {
    QStringList r;
    for (int i = 0; i < 7; ++i) r << q.value(i).toString();
    anyUnpaid = anyUnpaid || r[4] != "1";
    rows << r;
  }
  QStringList out;
  for (const QStringList& r : rows)
    if (!(anyUnpaid && r[4] == "1")) out << r.join('|');
  return out;
}

using hstest::Count;

// A withholding agent with records of every shape: several groups with child entries, paid and
// unpaid entries mixed, entries of status -1 and 6, records without any arrears; and a second agent
// with demo data, so that the table holds far more rows than one call asks for.
struct Fixture {
  std::unique_ptr<HostSim> sim = HostSim::Create();
  HvPtr<ISCJYTaxPayManager> mgr = Create<ISCJYTaxPayManager>(*sim);
  QStringList keys;       // agent 1's records in query order
  QStringList odd;        // records the views leave out (an entry of status -1 or 6)
  QString wang, li, zhao;
  Fixture() {
    QString err;
    sim->AddAgent({.nsrId = 2, .name = QStringLiteral("另一家公司")});
    sim->SetCurrentAgent(2);
    if (!GenerateDemoData(*sim, 1200, 7, &err)) qFatal("demo data: %s", qPrintable(err));
    sim->SetCurrentAgent(1);
    wang = sim->AddPerson({.name = QStringLiteral("王五"), .certNo = "110101199001010011"});
    li = sim->AddPerson({.name = QStringLiteral("李四"), .certType = "208", .certNo = "E1234567"});
    zhao = sim->AddPerson({.name = QStringLiteral("赵六"), .certNo = "110101199202020022"});
    sim->AddAgreement({.personKey = wang, .bankName = QStringLiteral("中国银行"), .accountNo = "6216001"});
    sim->AddAgreement({.personKey = wang, .bankName = QStringLiteral("招商银行"), .accountNo = "6225002"});
    sim->AddAgreement({.personKey = zhao, .bankName = QStringLiteral("交通银行"), .accountNo = "6222003"});
    const QString persons[] = {wang, li, zhao};
    for (int i = 0; i < 40; ++i) {
      const QString p = persons[i % 3];
      const QString from = QString("2024-%1-01").arg((i % 4) * 3 + 1, 2, 10, QChar('0'));
      std::vector<ArrearsSpec> a;
      switch (i % 8) {
        case 0: break;  // no arrears at all
        case 1: a = {{.deadline = "2024-04-15", .tax = 100.0 + i}}; break;
        case 2:  // two groups, the first with a child entry
          a = {{.groupKey = "G1", .deadline = "2024-04-15", .tax = 10},
               {.groupKey = "G1-Z", .parentKey = "G1", .deadline = "2024-04-15", .tax = 1.5, .lateFee = 0.25},
               {.groupKey = "G2", .deadline = "2024-04-25", .tax = 20, .deferredUntil = "2024-07-25"}};
          break;
        case 3: a = {{.deadline = "2024-04-15", .tax = 5, .status = -1}, {.deadline = "2024-05-15", .tax = 6}}; break;
        case 4: a = {{.deadline = "2024-04-15", .tax = 7, .status = 6}}; break;
        case 5: a = {{.deadline = "2024-04-15", .tax = 8, .status = 1}, {.deadline = "2024-05-15", .tax = 9}}; break;
        case 6: a = {{.deadline = "2024-04-15", .tax = 8, .status = 1}, {.deadline = "2024-05-15", .tax = 9, .status = 1}}; break;
        case 7:  // three groups, deadlines out of order
          a = {{.groupKey = "C", .deadline = "2024-06-01", .tax = 3}, {.groupKey = "A", .deadline = "2024-04-01", .tax = 1},
               {.groupKey = "B", .deadline = "2024-05-01", .tax = 2, .lateFee = 0.5}};
          break;
      }
      const QString key = sim->AddTaxItem({.personKey = p, .periodFrom = from, .periodTo = from.left(8) + "28",
                                           .status = i % 8 == 6 ? 1 : 0, .arrears = a});
      keys << key;
      if (i % 8 == 3 || i % 8 == 4) odd << key;
    }
  }
  HvPtr<ISCJYTaxPayItems> Query(std::vector<int32_t> codes = {0, 1}) {
    auto c = mgr->CreateCondition();
    c->SetCodeList(codes);
    HvPtr<ISCJYTaxPayItems> items;
    if (mgr->QueryTaxPayItems(items, c.get(), nullptr) != 0) return {};
    return items;
  }
  QString LastError() { return Q(mgr->GetLastError()->GetErrorText()); }
};
}  // namespace

class TestHostSimBatch : public QObject {
  Q_OBJECT

 private slots:
  // The whole list (read in one pass over the table), a few records (read over a key list) and
  // several hundred records of the other agent (key lists in chunks): each record gets exactly the
  // entries stored for it, and the view's walk leaves out the records with an entry of -1 or 6.
  void arrearsOfEveryRecordAsStored_data() {
    QTest::addColumn<int>("agent");
    QTest::addColumn<int>("take");     // 0: the whole query result; n: every third record, n of them
    QTest::addColumn<bool>("direct");  // straight on SQLite, or through the SQL module
    QTest::newRow("whole list") << 1 << 0 << true;
    QTest::newRow("a few records") << 1 << 5 << true;
    QTest::newRow("hundreds of another agent's records") << 2 << 600 << true;
    QTest::newRow("whole list, SQL module") << 1 << 0 << false;
    QTest::newRow("hundreds of records, SQL module") << 2 << 600 << false;
  }
  void arrearsOfEveryRecordAsStored() {
    QFETCH(int, agent);
    QFETCH(int, take);
    QFETCH(bool, direct);
    Fixture f;
    auto& state = *dynamic_cast<hostsim::detail::HostSimImpl&>(*f.sim).State();
    QCOMPARE(state.directSql, hostsim::detail::DirectSqlBuilt());  // the driver's SQLite is the linked one
    state.directSql = direct;
    f.sim->SetCurrentAgent(agent);
    auto all = f.Query();
    QVERIFY(all);
    HvPtr<ISCJYTaxPayItems> items = all;
    if (take) {
      items = f.mgr->CreateTaxPayItems();
      for (int i = 0; i < all->GetCount() && items->GetCount() < take; i += 3) items->Add(all->GetTaxPayItem(i).get());
      QCOMPARE(items->GetCount(), take);
      // Few keys against the table's rows: the key-list reading is the one under test.
      QVERIFY(take * 7 < Count(f.sim->Database(), "SELECT count(*) FROM arrears"));
    }
    f.sim->ClearCalls();
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), 0);
    int entries = 0;
    QStringList kept, expectedKept;
    for (int i = 0; i < items->GetCount(); ++i) {
      auto t = items->GetTaxPayItem(i);
      const QStringList want = StoredEntries(f.sim->Database(), Key(t.get()));
      QCOMPARE(EntriesOf(t.get()), want);
      entries += int(want.size());
      const bool out = std::any_of(want.begin(), want.end(), [](const QString& e) {
        const QString s = e.section('|', 4, 4);
        return s == "-1" || s == "6";
      });
      if (!out) expectedKept << Key(t.get());
    }
    QCOMPARE(f.LastError(), QStringLiteral("欠税信息获取成功，共%1条。").arg(entries));
    // One call, recorded with the records it was given.
    QCOMPARE(f.sim->CountCalls("FetchQSXX"), 1);
    QCOMPARE(f.sim->Calls().back().args.value(0).section(':', 0, 0), QString::number(items->GetCount()));
    if (agent == 1 && !take) {
      QCOMPARE(f.sim->Calls().back().args.value(0), QString::number(f.keys.size()) + ":" + f.keys.join(','));
      QCOMPARE(entries, 40 / 8 * (0 + 1 + 3 + 2 + 1 + 1 + 2 + 3));  // paid entries beside unpaid ones are left out
    }
    // The view's walk from the last record to the first.
    for (int i = items->GetCount() - 1; i >= 0; --i) {
      const int s = items->GetTaxPayItem(i)->GetQSXX()->GetStatus();
      if (s == -1 || s == 6) items->Delete(i);
    }
    for (int i = 0; i < items->GetCount(); ++i) kept << Key(items->GetTaxPayItem(i).get());
    QCOMPARE(kept, expectedKept);
    if (agent == 1 && !take)
      for (const QString& k : f.odd) QVERIFY(!kept.contains(k));
  }

  // Agreements: each record gets its person's agreements in their order, a person without any
  // gets an empty list, and once fetched the query hands them out with the records.
  void agreementsOfEveryRecordAsStored() {
    Fixture f;
    auto items = f.Query();
    QVERIFY(items);
    // Before any download the records carry no agreements.
    QCOMPARE(items->GetTaxPayItem(0)->GetSFXYList()->GetCount(), 0);
    QCOMPARE(f.mgr->FetchSFXY(items.get(), nullptr), 0);
    const QHash<QString, QStringList> expected{{f.wang, {"6216001", "6225002"}}, {f.li, {}}, {f.zhao, {"6222003"}}};
    auto check = [&](ISCJYTaxPayItems* list) {
      int total = 0;
      for (int i = 0; i < list->GetCount(); ++i) {
        auto t = list->GetTaxPayItem(i);
        auto a = t->GetSFXYList();
        QStringList accounts;
        for (int j = 0; j < a->GetCount(); ++j) accounts << Q(a->GetSFXYItem(j)->GetAccountNo());
        const QStringList want = expected.value(Q(t->GetNsrKey()));
        if (accounts != want) return QString("%1: %2 instead of %3").arg(Key(t.get()), accounts.join(','), want.join(','));
        // The first agreement is chosen for a record that has none chosen.
        const QString chosen = Q(t->GetSFXYDJUUID());
        if (want.isEmpty() ? !chosen.isEmpty() : chosen != Q(a->GetSFXYItem(0)->GetSFXYDJUUID()))
          return QString("%1 chose %2").arg(Key(t.get()), chosen);
        total += int(want.size());
      }
      return QString::number(total);
    };
    const int total = 14 * 2 + 13;  // 14 records of 王五 with 2 agreements each, 13 of 赵六 with 1
    QCOMPARE(check(items.get()), QString::number(total));
    QCOMPARE(f.LastError(), QStringLiteral("三方协议获取成功，共%1条。").arg(total));
    auto again = f.Query();
    QCOMPARE(check(again.get()), QString::number(total));
    // A list handed out before a new download is refilled in place.
    auto t = again->GetTaxPayItem(0);
    auto held = t->GetSFXYList();
    held->Clear();
    QCOMPARE(f.mgr->FetchSFXY(again.get(), nullptr), 0);
    QCOMPARE(held->GetCount(), int(expected.value(Q(t->GetNsrKey())).size()));
  }

  // Deleting keeps indexes and counts exactly as in an array: from the last to the first (the
  // views' walk), from the first to the last, at random, with additions in between, checked
  // against a plain array after every step.
  void hostListDeletesKeepIndexes_data() {
    QTest::addColumn<QString>("order");
    QTest::newRow("last to first") << "down";
    QTest::newRow("first to last") << "up";
    QTest::newRow("random with additions") << "random";
  }
  void hostListDeletesKeepIndexes() {
    QFETCH(QString, order);
    auto sim = HostSim::Create();
    auto mgr = Create<ISCJYTaxPayManager>(*sim);
    auto list = mgr->CreateTaxPayItems();
    std::vector<IInterface*> model;
    auto add = [&] {
      auto t = mgr->CreateTaxPayItem();
      list->Add(t.get());
      model.push_back(list->GetItem(list->GetCount() - 1).get());
    };
    for (int i = 0; i < 300; ++i) add();
    auto same = [&]() -> QString {
      if (list->GetCount() != int(model.size())) return QString("count %1, expected %2").arg(list->GetCount()).arg(model.size());
      for (int i = 0; i < int(model.size()); ++i)
        if (list->GetItem(i).get() != model[size_t(i)]) return QString("item %1 differs").arg(i);
      if (list->GetItem(int(model.size())) || list->GetItem(-1)) return "an item past the ends";
      return {};
    };
    QRandomGenerator rnd(42);
    int steps = 0;
    auto del = [&](int i) {
      list->Delete(i);
      if (i >= 0 && i < int(model.size())) model.erase(model.begin() + i);
      ++steps;
    };
    if (order == "down") {
      for (int i = int(model.size()) - 1; i >= 0; --i) {
        if (i % 3 == 0 || i % 7 == 1) del(i);
        QCOMPARE(same(), QString());
      }
    } else if (order == "up") {
      for (int i = 0; i < int(model.size());) {
        if (i % 2 == 0 && rnd.bounded(3) != 0) del(i);
        else ++i;
        QCOMPARE(same(), QString());
      }
    } else {
      for (int k = 0; k < 400; ++k) {
        const int r = int(rnd.bounded(10));
        if (r == 0) add();
        else if (r == 1) del(int(model.size()) + 1);  // past the end: nothing happens
        else if (!model.empty()) del(int(rnd.bounded(quint32(model.size()))));
        QCOMPARE(same(), QString());
      }
    }
    QVERIFY(steps > 50);
    list->Clear();
    model.clear();
    QCOMPARE(same(), QString());
    add();
    QCOMPARE(same(), QString());
  }
};

QTEST_MAIN(TestHostSimBatch)
#include "tst_hostsim_batch.moc"
