// Demo data: deterministic by seed, realistic identity numbers and search keys, and every kind of
// record the views need to show (arrears groups, odd statuses, deferral, agreements, records of
// every state, orders over several months).
#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "hostsim/HostSim.h"

using namespace hostsim;

namespace {
QByteArray Digest(HostSim& sim) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  for (const char* sql : {"SELECT key, name, name_tag, cert_type, cert_no, list_mark, search_key FROM persons ORDER BY seq",
                          "SELECT key, person_key, report_type, period_from, status, delay_flag, agreement_key FROM tax_items ORDER BY seq",
                          "SELECT item_key, group_key, parent_key, deadline, tax, late_fee, status, deferred_until FROM arrears ORDER BY id",
                          "SELECT key, person_key, bank_name, account_no FROM agreements ORDER BY seq",
                          "SELECT ticket, state, pay_way, zsje FROM payment_records ORDER BY id",
                          "SELECT ticket, state, invoice_date, total, token FROM pay_orders ORDER BY ticket"}) {
    QSqlQuery q(sim.Database());
    if (!q.exec(sql)) return {};
    while (q.next())
      for (int i = 0; i < q.record().count(); ++i) h.addData(q.value(i).toString().toUtf8() + '\x1f');
  }
  return h.result();
}

int Scalar(HostSim& sim, const QString& sql) {
  QSqlQuery q(sim.Database());
  return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

QSet<int> Column(HostSim& sim, const QString& sql) {
  QSet<int> s;
  QSqlQuery q(sim.Database());
  if (q.exec(sql))
    while (q.next()) s.insert(q.value(0).toInt());
  return s;
}

// Independent check of an 18-character resident identity number.
bool ValidResidentId(const QString& id) {
  if (id.size() != 18) return false;
  static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    if (!id[i].isDigit()) return false;
    sum += id[i].digitValue() * w[i];
  }
  const QString checks = "10X98765432";
  return id[17] == checks[sum % 11] && QDate::fromString(id.mid(6, 8), "yyyyMMdd").isValid();
}

// Demo data made by a host whose clock stands at a date.
std::unique_ptr<HostSim> DemoOn(const QDate& today, int persons = 400) {
  auto sim = HostSim::Create();
  sim->SetToday(today);
  GenerateDemoData(*sim, persons, 20240501);
  return sim;
}

QString Iso(const QDate& d) { return d.toString(Qt::ISODate); }
}  // namespace

class TestHostSimDemo : public QObject {
  Q_OBJECT

 private slots:
  void sameSeedSameData() {
    auto a = HostSim::Create(), b = HostSim::Create(), c = HostSim::Create();
    for (HostSim* sim : {a.get(), b.get(), c.get()}) sim->SetToday(QDate(2026, 12, 20));
    GenerateDemoData(*a, 200, 7);
    GenerateDemoData(*b, 200, 7);
    GenerateDemoData(*c, 200, 8);
    const QByteArray da = Digest(*a);
    QVERIFY(!da.isEmpty());
    QCOMPARE(Digest(*b), da);
    QVERIFY(Digest(*c) != da);
    // Regenerating replaces the rows instead of adding to them.
    const int items = Scalar(*a, "SELECT count(*) FROM tax_items");
    GenerateDemoData(*a, 200, 7);
    QCOMPARE(Scalar(*a, "SELECT count(*) FROM tax_items"), items);
    QCOMPARE(Digest(*a), da);
  }

  void personsLookReal() {
    auto sim = DemoOn(QDate(2026, 12, 20), 1000);
    QCOMPARE(Scalar(*sim, "SELECT count(*) FROM persons"), 1000);
    QSqlQuery q(sim->Database());
    QVERIFY(q.exec("SELECT name, cert_type, cert_no, search_key, name_tag FROM persons ORDER BY seq"));
    int residents = 0, tagged = 0;
    QSet<QString> seen;
    while (q.next()) {
      const QString name = q.value(0).toString(), key = q.value(3).toString();
      QVERIFY2(name.size() >= 2 && name.size() <= 3, qPrintable(name));
      QVERIFY2(key.size() == name.size() && QRegularExpression("^[A-Z]+$").match(key).hasMatch(), qPrintable(name + " " + key));
      if (q.value(1).toString() == "201") {
        ++residents;
        QVERIFY2(ValidResidentId(q.value(2).toString()), qPrintable(q.value(2).toString()));
      }
      // A name met before is told apart by a tag: the last four characters of the number.
      const QString tag = q.value(4).toString();
      QCOMPARE(tag, seen.contains(name) ? q.value(2).toString().right(4) : QString());
      if (!tag.isEmpty()) ++tagged;
      seen.insert(name);
    }
    QVERIFY(residents > 750);
    QVERIFY(tagged > 0);
    QCOMPARE(PinyinInitials(QStringLiteral("张三丰")), QString("ZSF"));
    QCOMPARE(PinyinInitials(QStringLiteral("欧阳Li 2")), QString("OYLI2"));
    QCOMPARE(PinyinInitials(QStringLiteral("李婷琪")), QString("LTQ"));
  }

  void everyKindOfRecordOccurs() {
    auto sim = DemoOn(QDate(2026, 12, 20));
    const int items = Scalar(*sim, "SELECT count(*) FROM tax_items");
    QVERIFY2(items > 400 * 17 / 10 && items < 400 * 23 / 10, qPrintable(QString::number(items)));
    QCOMPARE(Column(*sim, "SELECT count(DISTINCT group_key) FROM arrears WHERE parent_key = '' GROUP BY item_key"), (QSet<int>{1, 2, 3}));
    QVERIFY(Scalar(*sim, "SELECT count(*) FROM arrears WHERE parent_key <> ''") > 0);
    QVERIFY(Column(*sim, "SELECT DISTINCT status FROM arrears").contains(-1));
    QVERIFY(Column(*sim, "SELECT DISTINCT status FROM arrears").contains(6));
    QCOMPARE(Column(*sim, "SELECT DISTINCT status FROM tax_items"), (QSet<int>{0, 1, 6}));
    QVERIFY(Scalar(*sim, "SELECT count(*) FROM tax_items WHERE delay_flag = 'Y'") > 0);
    QVERIFY(Scalar(*sim, "SELECT count(*) FROM arrears WHERE deferred_until <> ''") > 0);
    QCOMPARE(Column(*sim, "SELECT DISTINCT report_type FROM tax_items"), (QSet<int>{1, 2}));
    QVERIFY(Scalar(*sim, "SELECT count(DISTINCT period_from) FROM tax_items") >= 2);
    QSet<int> agreementCounts = Column(*sim, "SELECT (SELECT count(*) FROM agreements a WHERE a.person_key = p.key) FROM persons p");
    QCOMPARE(agreementCounts, (QSet<int>{0, 1, 2, 3}));
    QCOMPARE(Column(*sim, "SELECT DISTINCT state FROM payment_records"), (QSet<int>{0, 1, 2, 3, 6}));
    QCOMPARE(Column(*sim, "SELECT DISTINCT pay_way FROM payment_records"), (QSet<int>{1, 2, 3, 4}));
    // Orders: voided ones issued over the last months, open ones payable.
    QVERIFY(Scalar(*sim, "SELECT count(DISTINCT substr(invoice_date, 1, 7)) FROM pay_orders WHERE state = 2") >= 3);
    QVERIFY(Scalar(*sim, "SELECT count(*) FROM pay_orders WHERE state = 0") > 0);

    // The simulated server serves it: the enterprise may defer, records list and carry arrears.
    HvPtr<IInterface> obj;
    const auto id = QString::fromStdString(ISCJYTaxPayManager::IID.ToRegistryString());
    QVERIFY(sim->Factory()->CreateService(HvWStr(reinterpret_cast<const char16_t*>(id.utf16()), size_t(id.size())),
                                          ISCJYTaxPayManager::IID, obj));
    auto mgr = HvQuery<ISCJYTaxPayManager>(obj);
    HvPtr<ISCJYTaxPayItems> list;
    QCOMPARE(mgr->QueryTaxPayItems(list, mgr->CreateCondition().get(), nullptr), 0);
    QVERIFY(list->GetCount() > 200);
    QCOMPARE(mgr->FetchQSXX(list.get(), nullptr), 0);
    int odd = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
      int s = list->GetTaxPayItem(i)->GetQSXX()->GetStatus();
      if (s == -1 || s == 6) ++odd;
    }
    QVERIFY(odd > 0);

    // A generated unpaid order can be paid through its token, which pays its record.
    QSqlQuery o(sim->Database());
    QVERIFY(o.exec("SELECT token, item_key FROM pay_orders WHERE state = 0 LIMIT 1") && o.next());
    const QString token = o.value(0).toString(), item = o.value(1).toString();
    QVERIFY(sim->MarkOrderPaidByToken(token));
    QCOMPARE(sim->TaxItemStatus(item), 1);
  }

  // On any day the data is as of the host's today: the four quarters finished before it and last
  // year's settlement, nothing of the quarter still running; the default period is the latest
  // finished periods, in one year, and holds records; open orders are payable after today and
  // unpaid overdue arrears carry 0.05 % of their tax for each day past their deadline.
  void dataFollowsTheHostsToday_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("periods");  // from..to, type
    QTest::addColumn<QString>("defaultStart");
    QTest::addColumn<QString>("defaultEnd");
    const QStringList y26{"2026-01-01..2026-03-31 1", "2026-04-01..2026-06-30 1", "2026-07-01..2026-09-30 1",
                          "2026-10-01..2026-12-31 1", "2026-01-01..2026-12-31 2"};
    QTest::newRow("new year's day") << QDate(2027, 1, 1) << y26 << "2026-01" << "2026-12";
    QTest::newRow("last day of Q1") << QDate(2027, 3, 31) << y26 << "2026-01" << "2026-12";
    QTest::newRow("first day of Q2") << QDate(2027, 4, 1)
                                     << QStringList{"2026-04-01..2026-06-30 1", "2026-07-01..2026-09-30 1", "2026-10-01..2026-12-31 1",
                                                    "2027-01-01..2027-03-31 1", "2026-01-01..2026-12-31 2"}
                                     << "2027-01" << "2027-03";
    QTest::newRow("last day of Q2") << QDate(2027, 6, 30)
                                    << QStringList{"2026-04-01..2026-06-30 1", "2026-07-01..2026-09-30 1", "2026-10-01..2026-12-31 1",
                                                   "2027-01-01..2027-03-31 1", "2026-01-01..2026-12-31 2"}
                                    << "2027-01" << "2027-03";
    QTest::newRow("new year's eve") << QDate(2027, 12, 31)
                                    << QStringList{"2026-10-01..2026-12-31 1", "2027-01-01..2027-03-31 1", "2027-04-01..2027-06-30 1",
                                                   "2027-07-01..2027-09-30 1", "2026-01-01..2026-12-31 2"}
                                    << "2027-01" << "2027-09";
    QTest::newRow("leap day") << QDate(2028, 2, 29)
                              << QStringList{"2027-01-01..2027-03-31 1", "2027-04-01..2027-06-30 1", "2027-07-01..2027-09-30 1",
                                             "2027-10-01..2027-12-31 1", "2027-01-01..2027-12-31 2"}
                              << "2027-01" << "2027-12";
  }
  void dataFollowsTheHostsToday() {
    QFETCH(QDate, today);
    QFETCH(QStringList, periods);
    QFETCH(QString, defaultStart);
    QFETCH(QString, defaultEnd);
    auto sim = DemoOn(today, 300);
    QStringList made;
    QSqlQuery q(sim->Database());
    QVERIFY(q.exec("SELECT DISTINCT period_from || '..' || period_to || ' ' || report_type FROM tax_items"));
    while (q.next()) made << q.value(0).toString();
    made.sort();
    periods.sort();
    QCOMPARE(made, periods);

    const MonthRange period = DefaultPeriodOn(today);
    QCOMPARE(period.start, defaultStart);
    QCOMPARE(period.end, defaultEnd);
    // The host offers it, worked out from its clock at the call, not stored with the data.
    QCOMPARE(Scalar(*sim, "SELECT count(*) FROM default_periods"), 0);
    HvPtr<IInterface> obj;
    const auto id = QString::fromStdString(IHDXXManager::IID.ToRegistryString());
    QVERIFY(sim->Factory()->CreateService(HvWStr(reinterpret_cast<const char16_t*>(id.utf16()), size_t(id.size())),
                                          IHDXXManager::IID, obj));
    HvWStr start, end;
    HvQuery<IHDXXManager>(obj)->GetDefaultPeriod(sim->CurrentAgent(), start, end);
    QCOMPARE(QString::fromStdU16String(start), defaultStart);
    QCOMPARE(QString::fromStdU16String(end), defaultEnd);
    QVERIFY(Scalar(*sim, QStringLiteral("SELECT count(*) FROM tax_items WHERE status = 0 AND period_from >= '%1-01'"
                                        " AND period_to <= '%2-31'").arg(defaultStart, defaultEnd)) > 20);
    sim->SetToday(today.addMonths(3));
    HvQuery<IHDXXManager>(obj)->GetDefaultPeriod(sim->CurrentAgent(), start, end);
    QCOMPARE(QString::fromStdU16String(end), DefaultPeriodOn(today.addMonths(3)).end);

    // Orders and payment dates.
    QCOMPARE(Scalar(*sim, QStringLiteral("SELECT count(*) FROM pay_orders WHERE state = 0 AND (deadline <= '%1' OR invoice_date > '%1')")
                              .arg(Iso(today))), 0);
    QVERIFY(Scalar(*sim, "SELECT count(*) FROM pay_orders WHERE state = 0") > 0);
    QCOMPARE(Scalar(*sim, QStringLiteral("SELECT count(*) FROM payment_records WHERE pay_date > '%1'").arg(Iso(today))), 0);
    QCOMPARE(Scalar(*sim, "SELECT count(*) FROM pay_orders o JOIN tax_items t ON t.key = o.item_key"
                          " WHERE o.invoice_date <= t.period_to"), 0);

    // Late fees, checked against the rule on every arrears entry.
    QVERIFY(q.exec("SELECT a.deadline, a.deferred_until, a.tax, a.late_fee, t.status FROM arrears a"
                   " JOIN tax_items t ON t.key = a.item_key"));
    int overdue = 0;
    while (q.next()) {
      const QDate dueBy = QDate::fromString(q.value(1).toString().isEmpty() ? q.value(0).toString() : q.value(1).toString(), Qt::ISODate);
      QVERIFY(dueBy.isValid());
      const qint64 days = q.value(4).toInt() == 1 ? 0 : std::max<qint64>(0, dueBy.daysTo(today));
      const double expectedYuan = std::round(q.value(2).toLongLong() / 10000.0 * 0.0005 * days * 100) / 100;
      QCOMPARE(q.value(3).toLongLong() / 10000.0, expectedYuan);
      if (days > 0 && expectedYuan > 0) ++overdue;
    }
    QVERIFY(overdue > 0);
  }
};

QTEST_MAIN(TestHostSimDemo)
#include "tst_hostsim_demo.moc"
