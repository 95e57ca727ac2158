// Fixture builder: the records a test or the demo generator puts into the database.
#include <QDate>
#include <QHash>
#include <QSqlError>

#include "core/hv_Text.h"
#include "hostsim/hs_HostSimImpl.h"
#include "hostsim/hs_Objects.h"
#include "hostsim/hs_Server.h"

namespace hostsim {

// Each character is looked up in the extra table first, then taken as ASCII, then placed by its
// GBK code in the pinyin ranges. What fits none of these is dropped, so the result can be shorter
// than the name, or empty. A character gives one fixed letter whatever its reading in the name. 李王
// gives "LW".
QString PinyinInitials(const QString& name) {
  // GB2312 level-1 characters are ordered by pinyin: the first code of each initial letter.
  static const struct { int code; char letter; } bounds[] = {
      {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
      {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
      {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
      {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};
  // Level-2 characters are ordered by radical; the ones common in given names are listed.
  static const QHash<QChar, char> extra = [] {
    // Built once, on the first call, and shared by later calls.
    QHash<QChar, char> h;
    const struct { const char16_t* chars; char letter; } groups[] = {
        {u"蓓", 'B'}, {u"琛", 'C'}, {u"頔", 'D'}, {u"昊晗皓", 'H'}, {u"婕瑾璟", 'J'}, {u"珂", 'K'},
        {u"璐", 'L'}, {u"淼", 'M'}, {u"倩琪琦茜祺", 'Q'}, {u"睿芮", 'R'}, {u"婷韬", 'T'}, {u"炜", 'W'},
        {u"鑫璇曦萱昕", 'X'}, {u"钰妍焱烨怡瑜玥", 'Y'}};
    // Each group is a zero-terminated UTF-16 string walked one unit at a time, so a character
    // added to it must fit in a single unit.
    for (const auto& g : groups)
      for (const char16_t* p = g.chars; *p; ++p) h.insert(QChar(*p), g.letter);
    return h;
  }();
  QString out;
  for (QChar c : name) {
    // This has to come before the range check below, which drops codes above 0xD7F9 and would lose
    // the listed characters found there.
    if (auto it = extra.constFind(c); it != extra.constEnd()) {
      out += QLatin1Char(*it);
      continue;
    }
    // ASCII letters and digits stay, in upper case; spaces and punctuation vanish.
    if (c.unicode() < 0x80) {
      if (c.isLetterOrNumber()) out += c.toUpper();
      continue;
    }
    QByteArray g = hv::ToGbk(QString(c));
    // Only a two-byte GBK form can be compared with the bounds.
    if (g.size() != 2) continue;
    // The casts keep bytes from 0x80 up from turning negative where char is signed: the bytes CD
    // and F5 of 王 become 0xCDF5.
    int code = (static_cast<unsigned char>(g[0]) << 8) | static_cast<unsigned char>(g[1]);
    if (code < 0xB0A1 || code > 0xD7F9) continue;  // outside the pinyin-ordered block
    char letter = 'A';
    // The last bound not above the code wins, so the table must stay in ascending order. 0xCDF5
    // passes 0xCDDA (W) but not 0xCEF4 (X), which leaves W.
    for (const auto& b : bounds)
      if (code >= b.code) letter = b.letter;
    out += QLatin1Char(letter);
  }
  return out;
}

namespace detail {

namespace {
// Fills in a default for an empty string. Both arguments are evaluated before the call, so a
// default that comes from a function is computed even when a is used.
QString Or(const QString& a, const QString& b) { return a.isEmpty() ? b : a; }
}  // namespace

// One more than the highest seq in the table: 1, 2 and 5 give 6, and an empty table or a failed
// query gives 1. Nothing is reserved, so the row must be inserted before the next call or the same
// number comes back. The table name goes straight into the SQL, since identifiers cannot be bound;
// the callers here pass literals.
qint64 HostSimImpl::NextSeq(const char* table) {
  QSqlQuery q(st_->db());
  if (q.exec(QStringLiteral("SELECT IFNULL(MAX(seq), 0) + 1 FROM %1").arg(QLatin1String(table))) && q.next())
    return q.value(0).toLongLong();
  return 1;
}

void HostSimImpl::EnsureBaseData() {
  QSqlQuery q(st_->db());
  if (q.exec(QStringLiteral("SELECT count(*) FROM agents")) && q.next() && q.value(0).toInt() == 0) {
    AddAgent(AgentSpec{.nsrId = 1, .name = QStringLiteral("示例商贸有限公司"), .nsrKey = QStringLiteral("NSR0001"),
                       .nsrdah = QStringLiteral("10111010500000000001"), .fbmbh = QStringLiteral("110105"),
                       .taxNo = QStringLiteral("91110105MA01A0B2C3")});
    st_->SetSetting(QStringLiteral("current_agent"), QStringLiteral("1"));
  }
}

// A positive nsrId is used as given; zero or less takes the highest id plus one, or 1 if that
// query fails. The id actually used is returned, and it also pads out a missing nsrKey: id 7 gives
// "NSR0007".
int HostSimImpl::AddAgent(const AgentSpec& def) {
  int id = def.nsrId;
  if (id <= 0) {
    QSqlQuery m(st_->db());
    id = (m.exec(QStringLiteral("SELECT IFNULL(MAX(nsr_id), 0) + 1 FROM agents")) && m.next()) ? m.value(0).toInt() : 1;
  }
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO agents(nsr_id, nsr_key, name, tax_no, nsrdah, fbmbh, seq)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?)"));
  // Values are bound by position, so these calls must stay in the order of the column list above;
  // the other inserts follow the same rule.
  q.addBindValue(detail::Bv(id));
  q.addBindValue(detail::Bv(Or(def.nsrKey, QStringLiteral("NSR%1").arg(id, 4, 10, QLatin1Char('0')))));
  q.addBindValue(detail::Bv(def.name));
  q.addBindValue(detail::Bv(def.taxNo));
  q.addBindValue(detail::Bv(def.nsrdah));
  q.addBindValue(detail::Bv(def.fbmbh));
  // Read before the insert runs, so an agent that replaces an earlier row gets a new number above
  // the existing ones rather than keeping its old place.
  q.addBindValue(detail::Bv(NextSeq("agents")));
  st_->Exec(q, "AddAgent");
  return id;
}

// The id is stored as text without a lookup in agents. Later calls that leave agentId at 0 file
// their rows under this agent, so select it before adding them.
void HostSimImpl::SetCurrentAgent(int nsrId) { st_->SetSetting(QStringLiteral("current_agent"), QString::number(nsrId)); }
int HostSimImpl::CurrentAgent() const { return CurrentAgentId(*st_); }

// The seq is taken first because a missing key is built from it: seq 12 gives "P000012". The
// returned key is what the tax item, agreement, payment record and order specs take as personKey.
QString HostSimImpl::AddPerson(const PersonSpec& def) {
  qint64 seq = NextSeq("persons");
  QString key = Or(def.key, QStringLiteral("P%1").arg(seq, 6, 10, QLatin1Char('0')));
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO persons(key, agent_id, name, name_tag, cert_type, cert_no, list_mark,"
                           " search_key, nsrdah, fbmbh, seq) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(detail::Bv(key));
  q.addBindValue(detail::Bv(def.agentId ? def.agentId : CurrentAgent()));
  q.addBindValue(detail::Bv(def.name));
  q.addBindValue(detail::Bv(def.nameTag));
  q.addBindValue(detail::Bv(def.certType));
  q.addBindValue(detail::Bv(def.certNo));
  q.addBindValue(detail::Bv(def.listMark));
  // A search key given in the spec wins, which is the way to set the right initials for a name
  // PinyinInitials cannot fully cover.
  q.addBindValue(detail::Bv(def.searchKey.isEmpty() ? PinyinInitials(def.name) : def.searchKey));
  q.addBindValue(detail::Bv(def.nsrdah));
  q.addBindValue(detail::Bv(def.fbmbh));
  q.addBindValue(detail::Bv(seq));
  st_->Exec(q, "AddPerson");
  // Comes after the insert, so the new row is already in the table when the change is announced.
  st_->PersonsChanged();
  return key;
}

QString HostSimImpl::AddTaxItem(const TaxItemSpec& def) {
  qint64 seq = NextSeq("tax_items");
  QString key = Or(def.key, QStringLiteral("T%1").arg(seq, 6, 10, QLatin1Char('0')));
  const int year = st_->Today().year();
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO tax_items(key, agent_id, person_key, report_type, decl_type, period_from, period_to,"
      " status, pay_way, pay_group, agreement_key, jsyy_dm, jsyy_bz, tqjn_bz, delay_flag, seq, pay_feedback, qr_data,"
      " delay_notice) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, '', '', '', ?, ?, 0, '', ?)"));
  q.addBindValue(detail::Bv(key));
  q.addBindValue(detail::Bv(def.agentId ? def.agentId : CurrentAgent()));
  q.addBindValue(detail::Bv(def.personKey));
  q.addBindValue(detail::Bv(def.reportType));
  q.addBindValue(detail::Bv(def.declType));
  q.addBindValue(detail::Bv(Or(def.periodFrom, QStringLiteral("%1-01-01").arg(year))));
  q.addBindValue(detail::Bv(Or(def.periodTo, QStringLiteral("%1-03-31").arg(year))));
  q.addBindValue(detail::Bv(def.status));
  q.addBindValue(detail::Bv(Or(def.payGroup, key)));
  q.addBindValue(detail::Bv(def.agreementKey));
  q.addBindValue(detail::Bv(def.delayFlag));
  q.addBindValue(detail::Bv(seq));
  q.addBindValue(detail::Bv(def.delayNotice));
  st_->Exec(q, "AddTaxItem");
  QSqlQuery a(st_->db());
  a.prepare(QStringLiteral("INSERT INTO arrears(item_key, seq, group_key, parent_key, deadline, tax, late_fee, status,"
                           " deferred_until) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  int i = 0;
  for (const ArrearsSpec& e : def.arrears) {
    a.addBindValue(detail::Bv(key));
    a.addBindValue(detail::Bv(i));
    a.addBindValue(detail::Bv(Or(e.groupKey, QStringLiteral("%1-G%2").arg(key).arg(i + 1))));
    a.addBindValue(detail::Bv(e.parentKey));
    a.addBindValue(detail::Bv(e.deadline));
    a.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(e.tax).raw)));
    a.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(e.lateFee).raw)));
    a.addBindValue(detail::Bv(e.status));
    a.addBindValue(detail::Bv(e.deferredUntil));
    st_->Exec(a, "AddTaxItem.arrears");
    ++i;
  }
  return key;
}

// A missing account number becomes 6222 followed by the seq padded to 15 digits, 19 digits in all,
// so agreements with different seqs get different defaults.
QString HostSimImpl::AddAgreement(const AgreementSpec& def) {
  qint64 seq = NextSeq("agreements");
  QString key = Or(def.key, QStringLiteral("XY%1").arg(seq, 6, 10, QLatin1Char('0')));
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO agreements(key, person_key, bank_name, account_no, seq) VALUES(?, ?, ?, ?, ?)"));
  q.addBindValue(detail::Bv(key));
  q.addBindValue(detail::Bv(def.personKey));
  q.addBindValue(detail::Bv(def.bankName));
  q.addBindValue(detail::Bv(Or(def.accountNo, QStringLiteral("6222%1").arg(seq, 15, 10, QLatin1Char('0')))));
  q.addBindValue(detail::Bv(seq));
  st_->Exec(q, "AddAgreement");
  return key;
}

QString HostSimImpl::AddPaymentRecord(const PaymentRecordSpec& def) {
  std::shared_ptr<PersonRow> p = def.personKey.isEmpty() ? nullptr : LoadPerson(*st_, def.personKey);
  QString ticket = Or(def.ticket, NewTicketNumber(*st_));
  const int year = st_->Today().year();
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral(
      "INSERT INTO payment_records(agent_id, person_key, name, cert_type, cert_no, period_from, period_to, report_type,"
      " zsje, znj, ticket, zfje, state, pay_way, pay_date, item_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(detail::Bv(def.agentId ? def.agentId : CurrentAgent()));
  q.addBindValue(detail::Bv(def.personKey));
  q.addBindValue(detail::Bv(Or(def.name, p ? p->name : QString())));
  q.addBindValue(detail::Bv(Or(def.certType, p ? p->certType : QString())));
  q.addBindValue(detail::Bv(Or(def.certNo, p ? p->certNo : QString())));
  q.addBindValue(detail::Bv(Or(def.periodFrom, QStringLiteral("%1-01-01").arg(year))));
  q.addBindValue(detail::Bv(Or(def.periodTo, QStringLiteral("%1-03-31").arg(year))));
  q.addBindValue(detail::Bv(def.reportType));
  q.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(def.zsje).raw)));
  q.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(def.znj).raw)));
  q.addBindValue(detail::Bv(ticket));
  q.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(def.zfje).raw)));
  q.addBindValue(detail::Bv(def.state));
  q.addBindValue(detail::Bv(def.payWay));
  q.addBindValue(detail::Bv(def.payDate));
  q.addBindValue(detail::Bv(def.itemKey));
  st_->Exec(q, "AddPaymentRecord");
  return ticket;
}

QString HostSimImpl::AddPayOrder(const PayOrderSpec& def) {
  std::shared_ptr<PersonRow> p = def.personKey.isEmpty() ? nullptr : LoadPerson(*st_, def.personKey);
  QString ticket = Or(def.ticket, NewTicketNumber(*st_));
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO pay_orders(ticket, agent_id, item_key, person_key, report_type, name, deadline, total,"
      " invoice_date, state, pay_way, token, token_used) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
  q.addBindValue(detail::Bv(ticket));
  q.addBindValue(detail::Bv(def.agentId ? def.agentId : CurrentAgent()));
  q.addBindValue(detail::Bv(def.itemKey));
  q.addBindValue(detail::Bv(def.personKey));
  q.addBindValue(detail::Bv(def.reportType));
  q.addBindValue(detail::Bv(Or(def.name, p ? p->name : QString())));
  q.addBindValue(detail::Bv(def.deadline));
  q.addBindValue(detail::Bv(static_cast<qlonglong>(MoneyFromYuan(def.total).raw)));
  q.addBindValue(detail::Bv(Or(def.invoiceDate, st_->TodayText())));
  q.addBindValue(detail::Bv(def.state));
  q.addBindValue(detail::Bv(def.payWay));
  q.addBindValue(detail::Bv(def.token.isEmpty() ? QVariant() : QVariant(def.token)));
  st_->Exec(q, "AddPayOrder");
  return ticket;
}

// An empty code removes the current agent's entry for that year instead of storing a blank one.
// Other years and other agents are left alone.
void HostSimImpl::SetEnterpriseSize(const QString& code, int year) {
  QSqlQuery q(st_->db());
  if (code.isEmpty()) {
    q.prepare(QStringLiteral("DELETE FROM enterprise_size WHERE agent_id = ? AND year = ?"));
    q.addBindValue(detail::Bv(CurrentAgent()));
    q.addBindValue(detail::Bv(year));
  } else {
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO enterprise_size(agent_id, year, code) VALUES(?, ?, ?)"));
    q.addBindValue(detail::Bv(CurrentAgent()));
    q.addBindValue(detail::Bv(year));
    q.addBindValue(detail::Bv(code));
  }
  st_->Exec(q, "SetEnterpriseSize");
}

// Applies to the agent selected at the time of the call, and stores both texts as given;
// EnsureBaseData passes them as yyyy-MM.
void HostSimImpl::SetDefaultPeriod(const QString& start, const QString& end) {
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO default_periods(agent_id, start, end) VALUES(?, ?, ?)"));
  q.addBindValue(detail::Bv(CurrentAgent()));
  q.addBindValue(detail::Bv(start));
  q.addBindValue(detail::Bv(end));
  st_->Exec(q, "SetDefaultPeriod");
}

// Returns -100 both for an unknown key and for a failed query, so no real status may use that
// value.
int HostSimImpl::TaxItemStatus(const QString& itemKey) {
  QSqlQuery q(st_->db());
  q.prepare(QStringLiteral("SELECT status FROM tax_items WHERE key = ?"));
  q.addBindValue(detail::Bv(itemKey));
  if (q.exec() && q.next()) return q.value(0).toInt();
  return -100;
}

bool HostSimImpl::FindOrderByToken(const QString& token, PayOrderInfo& out) { return ServerFindOrderByToken(*st_, token, out); }

// Both pointers may be null. The server call works on locals, which are copied out on success as
// well as on failure, so a caller's old values do not linger.
bool HostSimImpl::MarkOrderPaidByToken(const QString& token, QString* error, bool* storageFailure) {
  QString err;
  bool storage = false;
  bool ok = ServerMarkOrderPaid(*st_, token, err, storage);
  if (error) *error = err;
  if (storageFailure) *storageFailure = storage;
  return ok;
}

}  // namespace detail
}  // namespace hostsim
