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
}  // namespace

class TestHostSimDemo : public QObject {
  Q_OBJECT

 private slots:
  void sameSeedSameData() {
    auto a = HostSim::Create(), b = HostSim::Create(), c = HostSim::Create();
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
    auto sim = HostSim::Create();
    GenerateDemoData(*sim, 400, 20240501);
    QCOMPARE(Scalar(*sim, "SELECT count(*) FROM persons"), 400);
    QSqlQuery q(sim->Database());
    QVERIFY(q.exec("SELECT name, cert_type, cert_no, search_key, name_tag FROM persons"));
    int residents = 0, tagged = 0;
    while (q.next()) {
      const QString name = q.value(0).toString(), key = q.value(3).toString();
      QVERIFY2(name.size() >= 2 && name.size() <= 3, qPrintable(name));
      QVERIFY2(key.size() == name.size() && QRegularExpression("^[A-Z]+$").match(key).hasMatch(), qPrintable(name + " " + key));
      if (q.value(1).toString() == "201") {
        ++residents;
        QVERIFY2(ValidResidentId(q.value(2).toString()), qPrintable(q.value(2).toString()));
      }
      if (!q.value(4).toString().isEmpty()) ++tagged;
    }
    QVERIFY(residents > 300);
    QVERIFY(tagged > 0);  // equal names are told apart by a tag
    QCOMPARE(PinyinInitials(QStringLiteral("张三丰")), QString("ZSF"));
    QCOMPARE(PinyinInitials(QStringLiteral("欧阳Li 2")), QString("OYLI2"));
    QCOMPARE(PinyinInitials(QStringLiteral("李婷琪")), QString("LTQ"));
  }

  void everyKindOfRecordOccurs() {
    auto sim = HostSim::Create();
    GenerateDemoData(*sim, 400, 20240501);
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
    QVERIFY(Scalar(*sim, "SELECT count(DISTINCT substr(invoice_date, 1, 7)) FROM pay_orders WHERE state = 0") >= 3);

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
};

QTEST_MAIN(TestHostSimDemo)
#include "tst_hostsim_demo.moc"
