// Deterministic demo data: a withholding agent's investors with realistic identity numbers,
// tax-due records over the periods of a year, arrears groups, agreements, payment records of
// every state and payment orders over several months.
#include <QDate>
#include <QRandomGenerator>
#include <QSqlError>
#include <algorithm>

#include "hostsim/hs_HostSimImpl.h"
#include "hostsim/hs_Objects.h"
#include "hostsim/hs_Server.h"

namespace hostsim {

namespace {

using detail::SimState;

// Gen::Pick draws an index from the seeded sequence, so adding, removing or reordering an entry
// here, or in the lists below, changes the data a given seed produces.
const char16_t* const kSurnames[] = {
    u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄", u"赵", u"吴", u"周", u"徐", u"孙", u"马", u"朱", u"胡", u"郭",
    u"何", u"高", u"林", u"罗", u"郑", u"梁", u"谢", u"宋", u"唐", u"许", u"韩", u"冯", u"邓", u"曹", u"彭", u"曾",
    u"肖", u"田", u"董", u"袁", u"潘", u"于", u"蒋", u"蔡", u"余", u"杜", u"叶", u"程", u"苏", u"魏", u"吕", u"丁",
    u"任", u"沈", u"姚", u"卢", u"姜", u"崔", u"钟", u"谭", u"陆", u"汪", u"范", u"金", u"石", u"廖", u"贾", u"夏",
    u"韦", u"方", u"白", u"邹", u"孟", u"熊", u"秦", u"邱", u"江", u"尹", u"薛", u"段", u"雷", u"侯", u"龙", u"史"};
const char16_t* const kGiven[] = {
    u"伟", u"芳", u"娜", u"秀", u"英", u"敏", u"静", u"丽", u"强", u"磊", u"军", u"洋", u"勇", u"艳", u"杰", u"娟",
    u"涛", u"明", u"超", u"兰", u"霞", u"平", u"刚", u"华", u"玉", u"萍", u"红", u"建", u"文", u"辉", u"力", u"国",
    u"海", u"燕", u"云", u"峰", u"鹏", u"飞", u"丹", u"波", u"宁", u"欣", u"博", u"斌", u"宇", u"浩", u"凯", u"健",
    u"俊", u"帆", u"雪", u"琳", u"晨", u"阳", u"佳", u"颖", u"露", u"莉", u"志", u"忠", u"春", u"秋", u"东", u"松"};
const char* const kAreas[] = {"110101", "110105", "310104", "310115", "440305", "440106", "330106", "320102",
                              "510107", "420102", "370202", "210203", "350203", "430104", "610113", "500103"};
const char16_t* const kBanks[] = {u"中国工商银行", u"中国农业银行", u"中国银行", u"中国建设银行", u"交通银行",
                                  u"招商银行", u"中国邮政储蓄银行", u"兴业银行"};

// Check digit of an 18-character resident identity number (ISO 7064 MOD 11-2).
QChar IdCheckDigit(const QString& first17) {
  // Each weight is a power of two modulo 11, from 2^17 for the first digit (7) down to 2^1 for the
  // last (2).
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  // Indexed by the weighted sum modulo 11, so a remainder of 2 gives X. Example: 11010119600101000
  // has the sum 86, and 86 % 11 = 9 picks '3'.
  static const char map[] = "10X98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17[i].unicode() - '0') * weights[i];
  return QLatin1Char(map[sum % 11]);
}

// One generator feeds every draw made through it, in call order. An extra or missing draw
// therefore shifts the values drawn after it, even if its own result is not used.
struct Gen {
  QRandomGenerator rnd;
  explicit Gen(quint32 seed) : rnd(seed) {}
  int Int(int lo, int hi) { return lo + static_cast<int>(rnd.bounded(static_cast<quint32>(hi - lo + 1))); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  template <class T, size_t N>
  const T& Pick(const T (&a)[N]) { return a[rnd.bounded(static_cast<quint32>(N))]; }
  // Draws whole fen and returns ten-thousandths of a yuan, the unit LateFee works in. Money(80,
  // 30000) draws 8000 to 3000000 fen; a draw of 8000 becomes 800000, which is 80 yuan. The bounds
  // times 100 must fit an int.
  qint64 Money(int loYuan, int hiYuan) { return static_cast<qint64>(Int(loYuan * 100, hiYuan * 100)) * 100; }
};

bool Exec(QSqlQuery& q, QString& err) {
  if (q.exec()) return true;
  if (err.isEmpty()) err = detail::StorageFailureText(q.lastError().nativeErrorCode().toInt(), q.lastError().databaseText());
  return false;
}

// A prepared insert, its values bound in column order and the statement reused for every row.
class Insert {
 public:
  Insert(SimState& st, const QString& sql) : s_(st, sql, "GenerateDemoData") {}
  void addBindValue(const QString& v) { s_.BindText(n_++, v); }
  void addBindValue(qint64 v) { s_.BindInt(n_++, v); }
  void addBindValue(int v) { s_.BindInt(n_++, v); }
  bool Run(QString& err) {
    // Reset before running, so the next row starts at the first column again even if this one
    // fails.
    n_ = 0;
    if (s_.Run()) return true;
    if (err.isEmpty()) err = detail::StorageFailureText(s_.ErrorCode(), s_.ErrorText());
    return false;
  }

 private:
  detail::Statement s_;
  int n_ = 0;
};

QString DemoIdNumber(quint32 seed) {
  // Own generator per number, so that a person's number depends only on the seed and index.
  Gen g(seed);
  // 0 to 14600 days after 1960-01-01, so the last possible birth date is 1999-12-22; ten leap days
  // keep it short of 2000.
  QDate birth = QDate(1960, 1, 1).addDays(g.Int(0, 40 * 365));
  // Area (6), birth date (8) and a zero-padded number (3) make the 17 digits that IdCheckDigit
  // reads without checking the length, so the area codes must keep six digits each.
  QString s = QString::fromLatin1(g.Pick(kAreas)) + birth.toString(QStringLiteral("yyyyMMdd")) +
              QStringLiteral("%1").arg(g.Int(0, 999), 3, 10, QLatin1Char('0'));
  return s + IdCheckDigit(s);
}

// Late fee of an overdue amount: 0.05 % of the tax for every day past its deadline, in whole fen.
qint64 LateFee(qint64 tax, const QDate& dueBy, const QDate& asOf) {
  // A missing deadline, or one that is today or still ahead, counts as zero days and so gives no
  // fee.
  const qint64 days = dueBy.isValid() && asOf > dueBy ? dueBy.daysTo(asOf) : 0;
  // Multiplied before dividing, as 5 / 10000 alone would be 0 in integers. A tax of 1000000 (100
  // yuan) that is 10 days late gives 5000, or 0.50 yuan.
  const qint64 raw = tax * days * 5 / 10000;  // ten-thousandths of a yuan
  return (raw + 50) / 100 * 100;
}

}  // namespace

MonthRange DefaultPeriodOn(const QDate& day) {
  const QDate today = day.isValid() ? day : QDate::currentDate();
  // The latest finished quarter ends the day before the current quarter begins.
  const QDate lastEnd = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1).addDays(-1);
  // Runs from January of the year in which that quarter ended: 2024-05-20 gives 2024-01 to
  // 2024-03, while 2024-02-10 goes back to 2023-01 to 2023-12.
  return {QStringLiteral("%1-01").arg(lastEnd.year()), lastEnd.toString(QStringLiteral("yyyy-MM"))};
}

// Clears the agent's rows, then builds each person with their agreements, tax items, arrears,
// payment records and orders from one seeded sequence. The first failure is kept in err, which
// ends the loop over persons and at the end decides between commit and rollback. Deadlines and
// late fees follow the host's today, so the same seed on another day can give other amounts.
bool GenerateDemoData(HostSim& simBase, int persons, quint32 seed, QString* error) {
  auto* sim = dynamic_cast<detail::HostSimImpl*>(&simBase);
  // Another HostSim implementation or a negative count is refused before the database is touched.
  // A count of 0 is accepted: it clears the agent's rows and adds no persons.
  if (!sim || persons < 0) {
    if (error) *error = QStringLiteral("演示数据参数无效。");
    return false;
  }
  SimState& st = *sim->State();
  QSqlDatabase db = st.db();
  const int agent = sim->CurrentAgent();
  Gen g(seed);
  QString err;
  const QDate today = st.Today();
  const int year = today.year();

  QSqlQuery pragma(db);
  // SQLite does not change this setting inside a transaction, so it has to come before BeginWrite.
  pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
  // One transaction for everything: a failure anywhere leaves the database as it was.
  if (!st.BeginWrite()) err = st.storageError;
  // Regenerating replaces the agent's demo rows.
  for (const char* sql : {"DELETE FROM arrears WHERE item_key IN (SELECT key FROM tax_items WHERE agent_id = ?)",
                          "DELETE FROM agreements WHERE person_key IN (SELECT key FROM persons WHERE agent_id = ?)",
                          "DELETE FROM tax_items WHERE agent_id = ?", "DELETE FROM persons WHERE agent_id = ?",
                          "DELETE FROM payment_records WHERE agent_id = ?", "DELETE FROM pay_orders WHERE agent_id = ?"}) {
    // The order of the statements matters: arrears and agreements are found through tax_items and
    // persons, so these two tables are cleared after them. The other way round the subqueries
    // would find nothing and leave the old rows behind.
    QSqlQuery d(db);
    d.prepare(QString::fromLatin1(sql));
    d.addBindValue(detail::Bv(agent));
    Exec(d, err);
  }
  st.PersonsChanged();

  Insert insP(st, QStringLiteral("INSERT OR REPLACE INTO persons(key, agent_id, name, name_tag, cert_type, cert_no, list_mark,"
                              " search_key, nsrdah, fbmbh, seq) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // Nineteen columns but thirteen bound values: after agreement_key three columns are fixed in the
  // SQL, so the next value bound is delay_flag, then seq.
  Insert insT(st, QStringLiteral(
      "INSERT OR REPLACE INTO tax_items(key, agent_id, person_key, report_type, decl_type, period_from, period_to, status,"
      " pay_way, pay_group, agreement_key, jsyy_dm, jsyy_bz, tqjn_bz, delay_flag, seq, pay_feedback, qr_data, delay_notice)"
      " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', ?, ?, 0, '', '')"));
  Insert insA(st, QStringLiteral("INSERT INTO arrears(item_key, seq, group_key, parent_key, deadline, tax, late_fee, status,"
                              " deferred_until) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  Insert insX(st, QStringLiteral("INSERT OR REPLACE INTO agreements(key, person_key, bank_name, account_no, seq) VALUES(?, ?, ?, ?, ?)"));
  Insert insR(st, QStringLiteral(
      "INSERT INTO payment_records(agent_id, person_key, name, cert_type, cert_no, period_from, period_to, report_type, zsje,"
      " znj, ticket, zfje, state, pay_way, pay_date, item_key, cert_issued) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
  Insert insO(st, QStringLiteral(
      "INSERT OR REPLACE INTO pay_orders(ticket, agent_id, item_key, person_key, report_type, name, deadline, total,"
      " invoice_date, state, pay_way, token, token_used, entry_ids) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '')"));

  // The periods finished before today, across the year boundary: the last four quarters (advance
  // declarations, due 15 days after the quarter) and last year's settlement (due 31 March).
  // Nothing is made for the quarter still running.
  struct Period { int type; QString from, to, deadline; QDate end; };
  std::vector<Period> periods;
  const QDate thisQuarter(year, (today.month() - 1) / 3 * 3 + 1, 1);
  // Oldest quarter first. With today 2024-05-20, k = 4 gives 2023-04-01 to 2023-06-30, due
  // 2023-07-15, and k = 1 gives 2024-01-01 to 2024-03-31, due 2024-04-15.
  for (int k = 4; k >= 1; --k) {
    const QDate from = thisQuarter.addMonths(-3 * k);
    const QDate to = from.addMonths(3).addDays(-1);
    periods.push_back({1, from.toString(Qt::ISODate), to.toString(Qt::ISODate), to.addDays(15).toString(Qt::ISODate), to});
  }
  periods.push_back({2, QStringLiteral("%1-01-01").arg(year - 1), QStringLiteral("%1-12-31").arg(year - 1),
                     QStringLiteral("%1-03-31").arg(year), QDate(year - 1, 12, 31)});

  const QString agentTag = QStringLiteral("%1").arg(agent, 3, 10, QLatin1Char('0'));
  QHash<QString, int> nameCount;
  // Shared by payment records and pay orders, so no ticket number is used twice in a run.
  qint64 ticketSeq = 0;
  auto ticket = [&] {
    // Agent 1 in 2024 gets 3240010000000001 first: a 3, two digits of the year, three of the agent
    // and a ten-digit counter.
    return QStringLiteral("3%1%2%3").arg(year % 100, 2, 10, QLatin1Char('0')).arg(agentTag).arg(++ticketSeq, 10, 10, QLatin1Char('0'));
  };
  const QString prefix = QStringLiteral("D") + agentTag;
  int itemSeq = 0, agreementSeq = 0;

  for (int i = 1; i <= persons && err.isEmpty(); ++i) {
    // Person.
    QString name = QString::fromUtf16(g.Pick(kSurnames)) + QString::fromUtf16(g.Pick(kGiven));
    if (g.Chance(60)) name += QString::fromUtf16(g.Pick(kGiven));
    QString certType = QStringLiteral("201"), certNo;
    int kind = g.Int(1, 100);
    if (kind <= 92) {
      // Each person has a generator seed of their own, and unsigned overflow just wraps.
      // Neighbouring seeds lie 7919 apart, so up to that many persons their numbers come from
      // different generators.
      certNo = DemoIdNumber(seed * 7919u + static_cast<quint32>(i));
    } else if (kind <= 96) {
      certType = QStringLiteral("208");
      certNo = QStringLiteral("E%1").arg(g.Int(10000000, 99999999));
    } else {
      certType = QStringLiteral("210");
      certNo = QStringLiteral("H%1").arg(g.Int(10000000, 99999999));
    }
    int dup = ++nameCount[name];
    const QString pkey = QStringLiteral("%1P%2").arg(prefix).arg(i, 7, 10, QLatin1Char('0'));
    insP.addBindValue((pkey));
    insP.addBindValue((agent));
    insP.addBindValue((name));
    // The first holder of a name has no tag; from the second on, the last four characters of the
    // certificate number tell them apart.
    insP.addBindValue((dup > 1 ? certNo.right(4) : QString()));
    insP.addBindValue((certType));
    insP.addBindValue((certNo));
    insP.addBindValue((g.Chance(95) ? QStringLiteral("1") : QString()));
    insP.addBindValue((PinyinInitials(name)));
    insP.addBindValue((QStringLiteral("2%1").arg(i, 19, 10, QLatin1Char('0'))));
    insP.addBindValue((QString()));
    insP.addBindValue((i));
    insP.Run(err);

    // Zero to three agreements.
    QStringList agreements;
    int nAgreements = g.Int(0, 9) < 2 ? 0 : g.Int(1, 3);
    for (int a = 0; a < nAgreements; ++a) {
      const QString akey = QStringLiteral("%1X%2").arg(prefix).arg(++agreementSeq, 8, 10, QLatin1Char('0'));
      insX.addBindValue((akey));
      insX.addBindValue((pkey));
      insX.addBindValue((QString::fromUtf16(g.Pick(kBanks))));
      insX.addBindValue((QStringLiteral("62%1%2").arg(g.Int(1000, 9999)).arg(g.Int(100000000, 999999999)) +
                        QString::number(g.Int(100, 999))));
      insX.addBindValue((agreementSeq));
      insX.Run(err);
      agreements << akey;
    }

    // One to three tax-due records per person, over different periods.
    std::vector<size_t> order(periods.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Fisher-Yates shuffle of the period indexes. The first nItems of them are then used, so a
    // person's items have different periods.
    for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[static_cast<size_t>(g.Int(0, int(k) - 1))]);
    const size_t nItems = std::min(order.size(), static_cast<size_t>(g.Int(1, 3)));
    for (size_t r = 0; r < nItems; ++r) {
      const Period& p = periods[order[r]];
      const QString tkey = QStringLiteral("%1T%2").arg(prefix).arg(++itemSeq, 8, 10, QLatin1Char('0'));
      int roll = g.Int(1, 100);
      // Out of 100: 68 open (0), 22 paid (1), 5 with status 6, and 5 more with 0 that become the
      // odd arrears below.
      int status = roll <= 68 ? 0 : roll <= 90 ? 1 : roll <= 95 ? 6 : 0;
      bool oddArrears = roll > 95;  // listed status 0 but an arrears entry marked -1 or 6
      bool deferred = status == 0 && p.type == 1 && g.Chance(12);
      int groups = g.Chance(70) ? 1 : g.Chance(66) ? 2 : 3;
      insT.addBindValue((tkey));
      insT.addBindValue((agent));
      insT.addBindValue((pkey));
      insT.addBindValue((p.type));
      insT.addBindValue((g.Chance(90) ? QStringLiteral("01") : QStringLiteral("02")));
      insT.addBindValue((p.from));
      insT.addBindValue((p.to));
      insT.addBindValue((status));
      insT.addBindValue((status == 1 ? g.Int(1, 4) : 0));
      insT.addBindValue((pkey + QLatin1Char('-') + QString::number(p.type)));
      insT.addBindValue((agreements.isEmpty() ? QString() : agreements[g.Int(0, int(agreements.size()) - 1)]));
      insT.addBindValue((deferred ? QStringLiteral("Y") : QString()));
      insT.addBindValue((itemSeq));
      insT.Run(err);

      // Sums over all arrears entries, paid or not; payment records and pay orders below take
      // their amounts from them, so both must come after the loop.
      qint64 paidTax = 0, paidFee = 0;
      int entrySeq = 0;
      for (int gi = 0; gi < groups; ++gi) {
        const QString gkey = QStringLiteral("%1G%2").arg(tkey).arg(gi + 1);
        QDate dl = QDate::fromString(p.deadline, Qt::ISODate).addDays(gi * 10);
        int children = g.Chance(35) ? 1 : 0;
        for (int e = 0; e <= children; ++e) {
          qint64 tax = e == 0 ? g.Money(80, 30000) : g.Money(5, 800);
          int es = status == 1 ? 1 : status == 6 ? 6 : 0;
          if (oddArrears && gi == 0 && e == 0) es = g.Chance(50) ? -1 : 6;
          QString until;
          if (deferred) until = dl.addMonths(3).toString(Qt::ISODate);
          // Paid records were paid before their deadline; the others owe a late fee as of today,
          // counted from the end of a deferral where there is one.
          const qint64 fee = status == 1 ? 0 : LateFee(tax, deferred ? dl.addMonths(3) : dl, today);
          insA.addBindValue((tkey));
          insA.addBindValue((entrySeq++));
          // Entry 0 heads the group; a child has the same key with -Z added and names the head as
          // its parent.
          insA.addBindValue((e == 0 ? gkey : gkey + QStringLiteral("-Z")));
          insA.addBindValue((e == 0 ? QString() : gkey));
          insA.addBindValue((dl.toString(Qt::ISODate)));
          insA.addBindValue((tax));
          insA.addBindValue((fee));
          insA.addBindValue((es));
          insA.addBindValue((until));
          insA.Run(err);
          paidTax += tax;
          paidFee += fee;
        }
      }
      // One payment record of this tax item; the random draws keep their order (ticket, state,
      // payment way) so the seed still gives the same data.
      auto addPaymentRecord = [&](const QString& ticketNo, qint64 paid, int state, const QString& paidOn) {
        insR.addBindValue((agent));
        insR.addBindValue((pkey));
        insR.addBindValue((name));
        insR.addBindValue((certType));
        insR.addBindValue((certNo));
        insR.addBindValue((p.from));
        insR.addBindValue((p.to));
        insR.addBindValue((p.type));
        insR.addBindValue((paidTax));
        insR.addBindValue((paidFee));
        insR.addBindValue((ticketNo));
        insR.addBindValue((paid));
        insR.addBindValue((state));
        insR.addBindValue((g.Int(1, 4)));
        insR.addBindValue((paidOn));
        insR.addBindValue((tkey));
        insR.Run(err);
      };
      // Paid records have their payment record.
      if (status == 1) {
        QDate paidOn = QDate::fromString(p.deadline, Qt::ISODate).addDays(-g.Int(1, 14));
        // The deadline may still lie ahead: with today 5 April and a deadline of 15 April, a
        // payment 3 days early would be on the 12th and is moved back to today.
        if (paidOn > today) paidOn = today;
        const QString ticketNo = ticket();
        addPaymentRecord(ticketNo, paidTax + paidFee, 1, paidOn.toString(Qt::ISODate));
      } else if (status == 0 && !deferred && g.Chance(15)) {
        // An issued ticket after the period's end: most still open (issued in the last fortnight
        // and payable after today), some voided over the last months.
        int way = g.Chance(50) ? 2 : g.Chance(50) ? 3 : 4;
        int state = g.Chance(80) ? 0 : 2;
        // Not before the day after the period's end: with today 2024-04-05, a draw of 10 gives
        // 03-26, raised to 04-01 for a quarter ending on 03-31.
        QDate inv = std::max(today.addDays(-g.Int(0, state == 0 ? 14 : 150)), p.end.addDays(1));
        // An open ticket is at most 14 days old, so 15 days from its issue is tomorrow or later,
        // even when the item's own deadline has passed.
        const QDate payBy = std::max(QDate::fromString(p.deadline, Qt::ISODate), inv.addDays(15));
        insO.addBindValue((ticket()));
        insO.addBindValue((agent));
        insO.addBindValue((tkey));
        insO.addBindValue((pkey));
        insO.addBindValue((p.type));
        insO.addBindValue((name));
        insO.addBindValue((payBy.toString(Qt::ISODate)));
        insO.addBindValue((paidTax + paidFee));
        insO.addBindValue((inv.toString(Qt::ISODate)));
        insO.addBindValue((state));
        insO.addBindValue((way));
        insO.addBindValue((QStringLiteral("%1%2").arg(g.rnd.generate64(), 16, 16, QLatin1Char('0'))
                                         .arg(g.rnd.generate64(), 16, 16, QLatin1Char('0'))));
        insO.Run(err);
      }
      // Payment records of the other states: failed, voided, undetermined, to be paid.
      if (status != 1 && g.Chance(25)) {
        static const int states[] = {0, 2, 3, 6};
        const QString ticketNo = ticket();
        const int state = g.Pick(states);
        // Nothing was paid, so the amount is 0 and the date empty, though the record still carries
        // the item's tax and late fee. An open item can have both this record and a pay order.
        addPaymentRecord(ticketNo, qint64(0), state, QString());
      }
    }
  }

  // The agent is a manufacturing small or micro enterprise, so deferral applies.
  {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO enterprise_size(agent_id, year, code) VALUES(?, 0, '000000000052')"));
    q.addBindValue(detail::Bv(agent));
    Exec(q, err);
    // The default period follows the host's today at each call, not the day of generation.
    q.prepare(QStringLiteral("DELETE FROM default_periods WHERE agent_id = ?"));
    q.addBindValue(detail::Bv(agent));
    Exec(q, err);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES('zrrdah', ?)"));
    q.addBindValue(detail::Bv(QStringLiteral("9%1").arg(agent, 11, 10, QLatin1Char('0'))));
    Exec(q, err);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES('ticket_seq', ?)"));
    q.addBindValue(detail::Bv(QString::number(1000000 + ticketSeq)));
    Exec(q, err);
  }
  if (err.isEmpty() && !st.WriteOk()) err = st.storageError;
  if (err.isEmpty()) {
    if (!st.CommitWrite()) err = st.storageError;
  } else if (st.txnDepth > 0) {
    // txnDepth tells whether there is a transaction to undo, as BeginWrite itself may have failed.
    st.RollbackWrite();
  }
  if (!err.isEmpty()) {
    // Also recorded in the host's debug list, so a failure leaves a trace when the caller passes
    // no error string.
    st.debug.push_back(DebugRecord{DebugRecord::LogW, QStringLiteral("[hostsim.GenerateDemoData]") + err, {}, {}, 0});
  }
  pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
  st.PersonsChanged();
  if (error) *error = err;
  return err.isEmpty();
}

}  // namespace hostsim
