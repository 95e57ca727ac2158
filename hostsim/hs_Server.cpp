// The simulated tax server. Rules a user would believe: queries filter by their condition,
// payments refuse what cannot be paid and say why, payments mark the arrears they cover paid and
// write payment records, web and QR payments go through one-time payment orders.
#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlError>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <functional>

#include "hostsim/hs_Documents.h"
#include "hostsim/hs_Framework.h"
#include "hostsim/hs_Server.h"

namespace hostsim::detail {

namespace {

// Every server call reports through LastResult as well as its return value. Kind 0 carries a
// success text and kind 1 a failure text; ServerExport also uses kind 2, where the text is the
// path of a report file.
HvPtr<IOperationResult> Result(int kind, const QString& text) { return HvPtr<IOperationResult>(new TOperationResult(kind, text)); }
// Ok and Fail replace the result and give the matching return code, 0 or -1, so a server function
// can end with one return statement. ServerPreCheckDelay and ServerExport set the result
// themselves because their code or kind differs from these two.
int Ok(LastResult& last, const QString& text) { last = Result(0, text); return 0; }
int Fail(LastResult& last, const QString& text) { last = Result(1, text); return -1; }

// One arrears row in plain values. Tax and fee stay in the raw integer form of HvCurrency, so sums
// over many entries are exact and become money only for display. Status 1 means paid.
struct Entry {
  qint64 id = 0;
  QString groupKey, parentKey, deadline, deferredUntil;
  qint64 tax = 0, fee = 0;
  int status = 0;
};

// Reads by position, so the indexes 0 to 7 must follow the order of the names in kEntryCols.
Entry ReadEntry(QSqlQuery& q) {
  Entry e;
  e.id = q.value(0).toLongLong();
  e.groupKey = q.value(1).toString();
  e.parentKey = q.value(2).toString();
  e.deadline = q.value(3).toString();
  e.tax = q.value(4).toLongLong();
  e.fee = q.value(5).toLongLong();
  e.status = q.value(6).toInt();
  e.deferredUntil = q.value(7).toString();
  return e;
}
// Two readers depend on this order: ReadEntry takes the columns from 0, and ServerFetchQSXX takes
// them from 1, because there the key column comes first. A column added or moved here has to be
// moved in both.
const char* kEntryCols = "id, group_key, parent_key, deadline, tax, late_fee, status, deferred_until";

// Gives all entries of a record, paid ones included, in the order of seq with id breaking ties. A
// failed query gives an empty list, the same as a record without arrears.
std::vector<Entry> EntriesOfItem(SimState& st, const QString& key) {
  std::vector<Entry> out;
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT %1 FROM arrears WHERE item_key = ? ORDER BY seq, id").arg(QLatin1String(kEntryCols)));
  q.addBindValue(Bv(key));
  if (st.Exec(q, "arrears"))
    while (q.next()) out.push_back(ReadEntry(q));
  return out;
}

// Rows of a table for many keys in one pass: the keys, sorted as SQLite orders the key column
// (UTF-8 bytes), are matched with the rows read in that order, so a result of some hundred
// thousand records needs neither a set nor a hash of its keys.
class KeyedRows {
 public:
  // Holds an offset and a length instead of a pointer, because bytes_ may move to a new buffer
  // while further keys are added. The index lets the rows find their way back to the caller's
  // array after the keys have been sorted.
  struct Key {
    qsizetype at = 0;
    qsizetype len = 0;
    size_t index = 0;  // the caller's position of the key
  };
  // The 24 bytes per key are an estimate for the shared buffer; longer keys merely make it grow.
  void Reserve(size_t n) {
    keys_.reserve(n);
    bytes_.reserve(static_cast<qsizetype>(n) * 24);
  }
  // Appends the key's UTF-8 bytes to the shared buffer and remembers where they lie. A UTF-16 unit
  // below 0x80 is the same single byte in UTF-8, so a plain key is copied without a temporary
  // array. With 5 bytes already stored, "A17" becomes offset 5, length 3.
  void Add(const QString& key, size_t index) {
    const qsizetype at = bytes_.size();
    bool ascii = true;
    for (QChar c : key) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      bytes_.resize(at + key.size());
      char* out = bytes_.data() + at;
      for (QChar c : key) *out++ = static_cast<char>(c.unicode());
    } else {
      bytes_ += key.toUtf8();
    }
    keys_.push_back({at, bytes_.size() - at, index});
  }
  // The view points into bytes_ and is valid until the next Add, which may move the buffer. Read
  // adds nothing, so its views stay good throughout.
  QByteArrayView View(const Key& k) const { return QByteArrayView(bytes_.constData() + k.at, k.len); }
  // Compares the common prefix byte by byte and then puts the shorter key first, so "ab" comes
  // before "abc". This has to agree with the order the database returns the rows in, since Read
  // walks both sides forward together and would pass over matches otherwise.
  static int Compare(QByteArrayView a, QByteArrayView b) {
    const int c = std::memcmp(a.data(), b.data(), static_cast<size_t>(std::min(a.size(), b.size())));
    return c ? c : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  // Reads "SELECT keyCol, cols FROM table ORDER BY keyCol, order" for the keys; onRow gets the
  // row and the keys [first, end) it belongs to (equal keys lie together).
  bool Read(SimState& st, const char* table, const char* keyCol, const char* cols, const char* order, const char* what,
            const std::function<void(const Key* first, const Key* end, Statement& row)>& onRow) {
    // Without keys there is nothing to ask for, and that counts as a successful read.
    if (keys_.empty()) return true;
    const auto less = [this](const Key& a, const Key& b) { return Compare(View(a), View(b)) < 0; };
    // Keys often arrive in order already, and the check then saves the sort. The sort moves the
    // small Key structs while the bytes stay in place; being stable, it keeps equal keys in the
    // caller's order.
    if (!std::is_sorted(keys_.begin(), keys_.end(), less)) std::stable_sort(keys_.begin(), keys_.end(), less);
    size_t distinct = 0;
    // Counts the places where a sorted key differs from the one before it: A, A, B gives 2. The
    // number has to match the length of the list made by binds below, which skips repeats by the
    // same test.
    for (size_t i = 0; i < keys_.size(); ++i) distinct += i == 0 || View(keys_[i]) != View(keys_[i - 1]);
    size_t at = 0;  // the first key not below the rows read so far
    // One step of a merge. For the keys A, B, B, D and the rows B, B, C, D, the first row moves
    // past A and reports the two B keys, the second reports the same two again, C reports nothing
    // and D reports the last key. The position only moves forward, which is why the rows must
    // arrive in ascending key order.
    auto row = [&](Statement& r) {
      const QByteArrayView key = r.Utf8(0);
      while (at < keys_.size() && Compare(View(keys_[at]), key) < 0) ++at;
      // The start stays on the first equal key instead of moving past it, so a further row with
      // the same key gets the same first pointer. The callers compare that pointer with the last
      // one to notice where a new key begins.
      size_t end = at;
      while (end < keys_.size() && View(keys_[end]) == key) ++end;
      // A row whose key was not asked for leaves an empty range and is skipped.
      if (end > at) onRow(keys_.data() + at, keys_.data() + end, r);
    };
    // Asked for in their sorted order, so the rows still come sorted.
    auto binds = [this, distinct] {
      // Each distinct key is bound once, however many records share it; the callback still reaches
      // all of them through the range of equal keys.
      QVariantList b;
      b.reserve(static_cast<qsizetype>(distinct));
      for (size_t i = 0; i < keys_.size(); ++i)
        if (i == 0 || View(keys_[i]) != View(keys_[i - 1])) b << QVariant(QString::fromUtf8(View(keys_[i])));
      return b;
    };
    return SelectInKeyOrder(st, table, keyCol, cols, order, static_cast<qint64>(distinct), binds, what, row);
  }

 private:
  // The UTF-8 bytes of all keys, end to end without separators; keys_ knows where each one starts
  // and ends.
  QByteArray bytes_;
  std::vector<Key> keys_;
};

// The arrears a payment of this record covers: the entries the record carries (a listed record
// carries one group), else every unpaid entry of the record.
std::vector<Entry> PayableEntries(SimState& st, TTaxPayItem& item) {
  // The entries are read afresh from the database, since the record is a snapshot and an entry may
  // have been paid since it was listed. The record supplies just the ids. If it carries 7 and 8,
  // and the database has 7 paid and 8 and 9 unpaid, the result is 8 alone.
  std::vector<Entry> all = EntriesOfItem(st, item.key);
  std::vector<Entry> out;
  std::set<qint64> carried;
  for (auto& e : item.qsxx->Items())
    if (auto* x = dynamic_cast<TQSXXItem*>(e.get())) carried.insert(x->id);
  for (auto& e : all) {
    // Paid entries are the ones dropped by status. Those with status -1 or 6 stay in the result,
    // because ServerPayableReason has to see them to refuse the record.
    if (e.status == 1) continue;
    // An empty set means that the record carries no entries, and then all unpaid ones count. A
    // record that does carry entries is never widened to others, even if none of its own is still
    // open.
    if (!carried.empty() && !carried.count(e.id)) continue;
    out.push_back(e);
  }
  return out;
}

// The state of a record as the database has it now, in contrast to the snapshot in TTaxPayItem. If
// found is false, the other fields hold their defaults; that happens for an unknown key and also
// for a failed read.
struct ItemRow {
  bool found = false;
  int status = 0;
  QString personKey, agreementKey, periodFrom, periodTo, delayFlag, delayNotice;
  int reportType = 0;
};
ItemRow ReadItem(SimState& st, const QString& key) {
  ItemRow r;
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT status, person_key, agreement_key, period_from, period_to, delay_flag, delay_notice,"
                           " report_type FROM tax_items WHERE key = ?"));
  q.addBindValue(Bv(key));
  if (st.Exec(q, "tax_items") && q.next()) {
    r.found = true;
    r.status = q.value(0).toInt();
    r.personKey = q.value(1).toString();
    r.agreementKey = q.value(2).toString();
    r.periodFrom = q.value(3).toString();
    r.periodTo = q.value(4).toString();
    r.delayFlag = q.value(5).toString();
    r.delayNotice = q.value(6).toString();
    r.reportType = q.value(7).toInt();
  }
  return r;
}

// Names a record in messages to the user. The name on the record comes first, then the one in the
// register, then a placeholder; the certificate number is added in brackets when the register has
// one, and the tax period closes the label.
QString Who(SimState& st, const TTaxPayItem& item) {
  auto p = LoadPerson(st, item.nsrKey);
  QString name = item.xm.isEmpty() && p ? p->name : item.xm;
  QString label = name.isEmpty() ? QStringLiteral("（未知人员）") : name;
  if (p && !p->certNo.isEmpty()) label += QStringLiteral("[%1]").arg(p->certNo);
  return label + QStringLiteral(" %1至%2").arg(item.skssqq, item.skssqz);
}

// Picks out the records this host made itself; other implementations of the interface are passed
// over. The pointers do not own anything: the list keeps the records alive, so it must stay
// unchanged while they are in use. Positions in the result can differ from positions in the list
// when something was skipped.
std::vector<TTaxPayItem*> OwnItems(IItems* items) {
  std::vector<TTaxPayItem*> out;
  if (!items) return out;
  for (int i = 0; i < items->GetCount(); ++i) {
    HvPtr<IInterface> it = items->GetItem(i);
    if (auto* t = dynamic_cast<TTaxPayItem*>(it.get())) out.push_back(t);
  }
  return out;
}

// Compares the dates as text, which works because year-month-day strings sort like the days they
// name. Entries without a deadline do not count, whether they come first or later, and the result
// is empty when no entry has one.
QString MinDeadline(const std::vector<Entry>& es) {
  QString m;
  for (auto& e : es)
    if (m.isEmpty() || (!e.deadline.isEmpty() && e.deadline < m)) m = e.deadline;
  return m;
}

// The day an order or voucher is to be paid by: the earliest deadline of its entries while that
// is still ahead; an overdue one is payable for a fortnight from its issue, so that a voucher is
// never void on the day it is printed.
QString PayBy(const SimState& st, const std::vector<Entry>& es) {
  // A deadline that is today or later is kept as it stands. With today 2024-03-20, a deadline of
  // 2024-03-15 becomes 2024-04-04, that is today plus 15 days. Entries with no readable deadline
  // get the same treatment as overdue ones.
  constexpr int kOverdueGraceDays = 15;
  const QString due = MinDeadline(es);
  const QDate today = st.Today();
  const QDate d = QDate::fromString(due, Qt::ISODate);
  return d.isValid() && d >= today ? due : today.addDays(kOverdueGraceDays).toString(Qt::ISODate);
}

// The outcome is not returned. MarkPaid calls this inside the caller's write transaction, and the
// caller learns of a failure from the transaction before it reports anything.
void SetItemStatus(SimState& st, const QString& key, int status) {
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("UPDATE tax_items SET status = ? WHERE key = ?"));
  q.addBindValue(Bv(status));
  q.addBindValue(Bv(key));
  st.Exec(q, "SetItemStatus");
}

// Marks the entries paid, the record paid when nothing is left, and writes its payment record.
// Runs inside the caller's write transaction; a failed write marks it failed. Returns the amount
// paid (tax and late fee).
qint64 MarkPaid(SimState& st, const QString& itemKey, const std::vector<qint64>& entryIds, int way, const QString& ticket) {
  QSqlDatabase db = st.db();
  qint64 tax = 0, fee = 0;
  QSqlQuery q(db), u(db);
  // The amount comes from the rows as they are now, with paid ones excluded. An id that is already
  // paid, or that appears twice in the list, therefore finds no row the second time and is not
  // added to the sum again.
  q.prepare(QStringLiteral("SELECT tax, late_fee FROM arrears WHERE id = ? AND status <> 1"));
  u.prepare(QStringLiteral("UPDATE arrears SET status = 1 WHERE id = ?"));
  for (qint64 id : entryIds) {
    q.bindValue(0, Bv(id));
    if (!st.Exec(q, "MarkPaid") || !q.next()) continue;
    tax += q.value(0).toLongLong();
    fee += q.value(1).toLongLong();
    // Ends the read before the same row is updated, and leaves the prepared statement ready for
    // the next id.
    q.finish();
    u.bindValue(0, Bv(id));
    st.Exec(u, "MarkPaid");
  }
  QSqlQuery left(db);
  // Counts over the whole record, not just the entries paid here. A record with two instalments of
  // which one was paid keeps its status; once the count reaches 0 it becomes 1. The query has to
  // follow the updates above to see their effect.
  left.prepare(QStringLiteral("SELECT count(*) FROM arrears WHERE item_key = ? AND status <> 1"));
  left.addBindValue(Bv(itemKey));
  if (st.Exec(left, "MarkPaid") && left.next() && left.value(0).toInt() == 0) SetItemStatus(st, itemKey, 1);
  left.finish();
  {
    QSqlQuery w(db);
    w.prepare(QStringLiteral("UPDATE tax_items SET pay_way = ? WHERE key = ?"));
    w.addBindValue(Bv(way));
    w.addBindValue(Bv(itemKey));
    st.Exec(w, "MarkPaid");
  }
  ItemRow r = ReadItem(st, itemKey);
  auto p = LoadPerson(st, r.personKey);
  QSqlQuery ins(db);
  // The payment record copies agent, person, period and report type from the tax_items row inside
  // the database, so without such a row none is written. The values bound below follow the
  // question marks in order: name, certificate type and number, tax, fee, ticket, total, way,
  // date, and last the key that selects the row. It starts with state 1 and no certificate issued.
  ins.prepare(QStringLiteral(
      "INSERT INTO payment_records(agent_id, person_key, name, cert_type, cert_no, period_from, period_to, report_type,"
      " zsje, znj, ticket, zfje, state, pay_way, pay_date, item_key, cert_issued)"
      " SELECT agent_id, person_key, ?, ?, ?, period_from, period_to, report_type, ?, ?, ?, ?, 1, ?, ?, key, 0"
      " FROM tax_items WHERE key = ?"));
  // Name and certificate are stored as they are at the time of payment. A person the register does
  // not have does not hold up the payment; the record then goes in without these details.
  ins.addBindValue(Bv(p ? p->name : QString()));
  ins.addBindValue(Bv(p ? p->certType : QString()));
  ins.addBindValue(Bv(p ? p->certNo : QString()));
  ins.addBindValue(Bv(tax));
  ins.addBindValue(Bv(fee));
  ins.addBindValue(Bv(ticket));
  ins.addBindValue(Bv(tax + fee));
  ins.addBindValue(Bv(way));
  ins.addBindValue(Bv(st.TodayText()));
  ins.addBindValue(Bv(itemKey));
  st.Exec(ins, "MarkPaid");
  return tax + fee;
}

// The ids as stored with an order, for example "7,8,12". ServerMarkOrderPaid splits this text
// again to know which entries the order pays, so both sides have to agree on the comma.
QString IdsText(const std::vector<Entry>& es) {
  QStringList l;
  for (auto& e : es) l << QString::number(e.id);
  return l.join(QLatin1Char(','));
}

// An unpaid payment order covering the record's entries for that way, with its content token.
QString CreateOrder(SimState& st, TTaxPayItem& item, const std::vector<Entry>& es, int way, QString& token) {
  // Fixes the amount and the covered entries at the moment of issue; later changes to the arrears
  // do not alter the order. The ticket comes back even when the insert failed, so the caller must
  // check its transaction before showing ticket or token to anyone.
  qint64 total = 0;
  for (auto& e : es) total += e.tax + e.fee;
  QString ticket = NewTicketNumber(st);
  token = NewToken();
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral(
      "INSERT INTO pay_orders(ticket, agent_id, item_key, person_key, report_type, name, deadline, total, invoice_date,"
      " state, pay_way, token, token_used, entry_ids) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?)"));
  q.addBindValue(Bv(ticket));
  q.addBindValue(Bv(CurrentAgentId(st)));
  q.addBindValue(Bv(item.key));
  q.addBindValue(Bv(item.nsrKey));
  q.addBindValue(Bv(item.bblb));
  q.addBindValue(Bv(item.xm));
  q.addBindValue(Bv(PayBy(st, es)));
  q.addBindValue(Bv(total));
  q.addBindValue(Bv(st.TodayText()));
  q.addBindValue(Bv(way));
  // An empty token is stored as a null value instead of an empty text.
  q.addBindValue(Bv(token.isEmpty() ? QVariant() : QVariant(token)));
  q.addBindValue(Bv(IdsText(es)));
  st.Exec(q, "CreateOrder");
  return ticket;
}

// An unpaid order of the record that stands in the way of a new payment by that way. A new bank
// voucher replaces an older unpaid voucher (the latest printed one counts), so that one does not.
QString BlockingOrderOf(SimState& st, const QString& itemKey, int way) {
  // Looks at orders with state 0, those neither paid nor void, oldest first, and returns the first
  // ticket that blocks. For way 3 an open voucher is passed over but an open QR order of way 4 is
  // returned; for way 4 an open voucher blocks as well. An empty result means that nothing stands
  // in the way.
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT ticket, pay_way FROM pay_orders WHERE item_key = ? AND state = 0 ORDER BY invoice_date, ticket"));
  q.addBindValue(Bv(itemKey));
  if (!st.Exec(q, "BlockingOrderOf")) return {};
  while (q.next())
    if (!(way == 3 && q.value(1).toInt() == 3)) return q.value(0).toString();
  return {};
}

// Sets the open vouchers of the record to state 2, void. It has to run before CreateOrder: the new
// voucher also has state 0 and way 3 and would otherwise be voided with the old ones.
void VoidEarlierVouchers(SimState& st, const QString& itemKey) {
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("UPDATE pay_orders SET state = 2 WHERE item_key = ? AND state = 0 AND pay_way = 3"));
  q.addBindValue(Bv(itemKey));
  st.Exec(q, "VoidEarlierVouchers");
}

// The agreements of the records' persons, read with one statement; each record's share of the
// set is its person's run, in their order. A person's agreements are read-only: the records of
// one person share them.
struct PersonAgreements {
  // Shared ownership, because the records go on using the set after this struct is gone; the last
  // record holding it releases it.
  std::shared_ptr<AgreementSet> set = std::make_shared<AgreementSet>();
  std::vector<std::pair<size_t, size_t>> ranges;  // per record of the list read
  // Gives each record its person's agreements; returns how many were handed out.
  int Assign(const std::vector<TTaxPayItem*>& items, bool clearOthers) const {
    // Records without agreements are left alone or emptied, as clearOthers says. The count is per
    // record: two records of one person with three agreements add 6, not 3.
    int n = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      TTaxPayItem* t = items[i];
      const auto [begin, end] = i < ranges.size() ? ranges[i] : std::pair<size_t, size_t>{0, 0};
      if (begin == end) {
        if (clearOthers) t->SetAgreements(nullptr, 0, 0);
        continue;
      }
      t->SetAgreements(set, begin, end);
      n += static_cast<int>(end - begin);
      // Preselects the person's first agreement by seq, but keeps a choice the record already has.
      // The casts undo the ones in ReadAgreements, which stores each item through ISCJYSFXYItem;
      // the two places must change together, because static_cast does not check the type.
      if (t->sfxyKey.isEmpty()) t->sfxyKey = static_cast<TSFXYItem*>(static_cast<ISCJYSFXYItem*>(set->items[begin].get()))->key;
    }
    return n;
  }
};
bool ReadAgreements(SimState& st, const std::vector<TTaxPayItem*>& items, PersonAgreements& out) {
  KeyedRows persons;
  persons.Reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) persons.Add(items[i]->nsrKey, i);
  out.ranges.assign(items.size(), {0, 0});
  TextPool banks;
  std::vector<HvPtr<IInterface>>& all = out.set->items;
  // The start of the key range of the person being read. A different pointer from KeyedRows tells
  // that the next person's rows have begun.
  const KeyedRows::Key* run = nullptr;
  size_t begin = 0;
  const bool ok = persons.Read(
      st, "agreements", "person_key", "key, bank_name, account_no", "seq", "agreements",
      [&](const KeyedRows::Key* first, const KeyedRows::Key* end, Statement& q) {
        if (first != run) {
          // The new person's agreements begin at the current end of the set, so this must be noted
          // before the first one is appended.
          run = first;
          begin = all.size();
        }
        HvPtr<TSFXYItem> a(new TSFXYItem);
        a->key = q.Text(1);
        a->bankName = q.PooledText(2, banks);
        a->accountNo = q.Text(3);
        all.push_back(HvPtr<IInterface>(static_cast<ISCJYSFXYItem*>(a.get())));
        // Rewritten after each row, so the end grows with the run. A person whose three agreements
        // start at position 5 goes through {5, 6} and {5, 7} to {5, 8}, and all records of that
        // person get the same range. Persons without rows keep the {0, 0} set above.
        for (const KeyedRows::Key* k = first; k != end; ++k) out.ranges[k->index] = {begin, all.size()};
      });
  return ok;
}

QString Yuan(qint64 raw) { return MoneyText(HvCurrency::FromRaw(raw)); }

}  // namespace

// Reads the counter, adds one and writes it back, which takes two statements; the callers here
// hold a write transaction around it. On 2024-03-05 with the counter at 42 the number is 3, 240305
// and 00000000042 joined, 18 digits in all. The counter does not start again with a new day.
QString NewTicketNumber(SimState& st) {
  // 3 + date + a counter kept in the database, so numbers stay unique across runs.
  qint64 n = st.Setting(QStringLiteral("ticket_seq"), QStringLiteral("0")).toLongLong() + 1;
  st.SetSetting(QStringLiteral("ticket_seq"), QString::number(n));
  return QStringLiteral("3%1%2").arg(st.Today().toString(QStringLiteral("yyMMdd"))).arg(n, 11, 10, QLatin1Char('0'));
}

// The Id128 form is 32 hexadecimal digits without braces or hyphens, so it can be appended to a
// link as it is.
QString NewToken() { return QUuid::createUuid().toString(QUuid::Id128); }

// Builds the statement from the conditions that are set, fills the list row by row and attaches
// agreements at the end. The left join keeps a record whose person is not in the register, with an
// empty name, unless a name or certificate filter is set: its null columns then match nothing.
int ServerQueryTaxPayItems(SimState& st, const TCondition& c, ISCJYTaxPayItems* items, LastResult& last) {
  QString sql = QStringLiteral(
      "SELECT t.key, t.person_key, IFNULL(p.name, ''), t.period_from, t.period_to, t.report_type, t.decl_type, t.status,"
      " t.pay_way, t.pay_group, t.agreement_key, t.jsyy_dm, t.jsyy_bz, t.tqjn_bz, t.pay_feedback, t.qr_data"
      " FROM tax_items t LEFT JOIN persons p ON p.key = t.person_key WHERE t.agent_id = ?");
  // The values have to stand in the order of the question marks, so each condition adds its text
  // and its value in the same step. The agent id belongs to the question mark already in the
  // statement.
  QVariantList binds{CurrentAgentId(st)};
  if (c.bblb != 0) { sql += QStringLiteral(" AND t.report_type = ?"); binds << c.bblb; }
  // instr looks for the text literally, so a percent sign or underscore typed by the user is no
  // wildcard as it would be with LIKE.
  if (!c.xm.trimmed().isEmpty()) { sql += QStringLiteral(" AND instr(p.name, ?) > 0"); binds << c.xm.trimmed(); }
  if (!c.zzhm.trimmed().isEmpty()) { sql += QStringLiteral(" AND instr(upper(p.cert_no), upper(?)) > 0"); binds << c.zzhm.trimmed(); }
  // Together with the next condition this selects records whose whole period lies inside the
  // range; one that merely overlaps it is left out.
  if (!c.skssqq.isEmpty()) { sql += QStringLiteral(" AND t.period_from >= ?"); binds << c.skssqq; }
  if (!c.skssqz.isEmpty()) { sql += QStringLiteral(" AND t.period_to <= ?"); binds << c.skssqz; }
  if (!c.nsrKey.isEmpty()) { sql += QStringLiteral(" AND t.person_key = ?"); binds << c.nsrKey; }
  if (!c.codes.empty()) {
    // The code list names the payment statuses to list.
    QStringList qs;
    // One question mark per code: two codes give "IN (?,?)" and two more values at the end of the
    // list.
    for (int code : c.codes) { qs << QStringLiteral("?"); binds << code; }
    sql += QStringLiteral(" AND t.status IN (%1)").arg(qs.join(QLatin1Char(',')));
  } else {
    sql += QStringLiteral(" AND t.status <> 1");  // the payment views list what is still to pay
  }
  sql += QStringLiteral(" ORDER BY t.seq");
  Statement q(st, sql, "QueryTaxPayItems");
  for (qsizetype i = 0; i < binds.size(); ++i) q.Bind(int(i), Bv(binds[i]));
  if (!q.Exec()) return Fail(last, QStringLiteral("查询缴款信息失败：%1").arg(q.ErrorText()));
  int n = 0;
  TextPool pool;
  std::vector<TTaxPayItem*> own;
  // A person's records come one after another: their texts are shared with the record before.
  const TTaxPayItem* before = nullptr;
  // Returns the previous record's string when the column holds the same text, so both share one
  // buffer and a long result needs fewer allocations. The comparison works on the raw UTF-8 and
  // builds no string first. An empty value, or the first row, goes through the ordinary read.
  const auto same = [&](int col, const QString TTaxPayItem::*field) {
    const QByteArrayView v = q.Utf8(col);
    if (before && !v.isEmpty() && QAnyStringView::equal(before->*field, QUtf8StringView(v))) return before->*field;
    return q.Text(col);
  };
  while (q.Next()) {
    HvPtr<TTaxPayItem> t(new TTaxPayItem);
    t->key = q.Text(0);
    t->nsrKey = same(1, &TTaxPayItem::nsrKey);
    t->xm = same(2, &TTaxPayItem::xm);
    t->skssqq = q.PooledText(3, pool);
    t->skssqz = q.PooledText(4, pool);
    t->bblb = q.Int(5);
    t->sblx = q.PooledText(6, pool);
    t->jkzt = q.Int(7);
    t->jkfs = q.Int(8);
    t->payGroup = same(9, &TTaxPayItem::payGroup);
    t->sfxyKey = same(10, &TTaxPayItem::sfxyKey);
    t->jsyyDm = q.PooledText(11, pool);
    t->jsyyBz = q.Text(12);
    t->tqjnBz = q.Text(13);
    t->feedback = q.Int(14);
    t->qrData = q.Text(15);
    items->Add(static_cast<ISCJYTaxPayItem*>(t.get()));
    own.push_back(t.get());
    before = t.get();
    ++n;
  }
  // The loop also ends when a read breaks off, so the end has to be checked. The list is emptied
  // then, so that part of a result is not taken for the whole.
  if (!q.Ok()) {
    items->Clear();
    return Fail(last, QStringLiteral("查询缴款信息失败：%1").arg(q.ErrorText()));
  }
  // Once the agreements were downloaded, the host keeps them and hands them out with the records.
  if (n > 0 && st.Setting(QStringLiteral("sfxy_loaded_%1").arg(CurrentAgentId(st))) == QLatin1String("1")) {
    // The flag tested here is set by ServerFetchSFXY, per agent. New records have no agreement
    // lists yet, so there is nothing to clear and clearOthers is false.
    PersonAgreements agreements;
    ReadAgreements(st, own, agreements);
    agreements.Assign(own, false);
  }
  return Ok(last, QStringLiteral("查询成功，共%1条缴款信息。").arg(n));
}

// Works in three stages: read all rows in key order, turn each record's rows into list entries,
// then replace the lists of the records. Nothing in the records is touched before the last stage.
int ServerFetchQSXX(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  const std::vector<TTaxPayItem*> own = OwnItems(items);
  KeyedRows keys;
  keys.Reserve(own.size());
  for (size_t i = 0; i < own.size(); ++i) keys.Add(own[i]->key, i);
  // The entries of one record come together; its list is made at the end of the run, since paid
  // entries are no longer arrears unless the whole record is paid (then they show it). The
  // records get them once everything is read: a failed read leaves them as they were.
  std::vector<std::pair<size_t, HvPtr<TQSXXItem>>> made;
  // Two entries per record is a guess that saves most of the growing; more entries still fit.
  made.reserve(own.size() * 2);
  std::vector<Entry> run;
  const KeyedRows::Key *runFirst = nullptr, *runEnd = nullptr;
  int n = 0;
  // Turns the collected rows of one key into entries. Statuses 1 and 0 give the unpaid entry
  // alone, while 1 and 1 give both. When several records have the same key, each gets entry
  // objects of its own. With no rows collected yet, the key range is empty and nothing happens.
  const auto flush = [&] {
    bool anyUnpaid = false;
    for (const Entry& e : run) anyUnpaid = anyUnpaid || e.status != 1;
    for (const KeyedRows::Key* k = runFirst; k != runEnd; ++k) {
      for (const Entry& e : run) {
        if (anyUnpaid && e.status == 1) continue;
        HvPtr<TQSXXItem> x(new TQSXXItem);
        x->id = e.id;
        x->groupKey = e.groupKey;
        x->parentKey = e.parentKey;
        x->deadline = e.deadline;
        x->deferredUntil = e.deferredUntil;
        x->status = e.status;
        x->tax = HvCurrency::FromRaw(e.tax);
        x->fee = HvCurrency::FromRaw(e.fee);
        made.emplace_back(k->index, std::move(x));
        ++n;
      }
    }
    run.clear();
  };
  TextPool pool;
  const bool ok = keys.Read(st, "arrears", "item_key", kEntryCols, "seq, id", "arrears",
                            [&](const KeyedRows::Key* first, const KeyedRows::Key* end, Statement& q) {
                              if (first != runFirst) {
                                // The finished run has to be flushed before the two pointers move
                                // on, because flush uses them to find the records the rows belong
                                // to.
                                flush();
                                runFirst = first;
                                runEnd = end;
                              }
                              Entry e;
                              // Column 0 is the item key that KeyedRows matched on, so the columns
                              // of kEntryCols start at 1 here.
                              e.id = q.Int64(1);
                              e.groupKey = q.Text(2);
                              // A child names its main entry, which mostly came just before it.
                              const QUtf8StringView parent(q.Utf8(3));
                              // Searches backwards through the rows of the same record and takes
                              // over the main entry's string, so that parent and child share one
                              // buffer.
                              for (auto it = run.rbegin(); it != run.rend() && !parent.isEmpty(); ++it)
                                if (QAnyStringView::equal(it->groupKey, parent)) {
                                  e.parentKey = it->groupKey;
                                  break;
                                }
                              // Reads the text itself when the parent was not among the rows so
                              // far, for instance because it comes later in the order. An entry
                              // without a parent ends up with an empty key here too.
                              if (e.parentKey.isEmpty()) e.parentKey = q.Text(3);
                              e.deadline = q.PooledText(4, pool);
                              e.tax = q.Int64(5);
                              e.fee = q.Int64(6);
                              e.status = q.Int(7);
                              e.deferredUntil = q.PooledText(8, pool);
                              run.push_back(std::move(e));
                            });
  // The last run has no following row to trigger its flush. After a failed read this merely fills
  // made, which is then dropped by the return below.
  flush();
  if (!ok) return Fail(last, QStringLiteral("欠税信息获取失败，请稍后重试。"));
  for (TTaxPayItem* t : own) {
    // Done for all records, including those the read found no entries for; their old lists would
    // otherwise stay and show arrears that are gone.
    t->qsxx->Clear();
    t->qsxx->jkqx.clear();
  }
  // In the order read, so each record's entries stay in theirs; a record's entries lie together.
  for (size_t i = 0; i < made.size();) {
    // Finds the end of the entries with the same record index, so the list can reserve its exact
    // size before they are added.
    size_t end = i;
    while (end < made.size() && made[end].first == made[i].first) ++end;
    TQSXXItems& list = *own[made[i].first]->qsxx;
    list.Reserve(end - i);
    for (; i < end; ++i) list.Add(static_cast<ISCJYQSXXItem*>(made[i].second.get()));
  }
  return Ok(last, QStringLiteral("欠税信息获取成功，共%1条。").arg(n));
}

int ServerFetchSFXY(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  const std::vector<TTaxPayItem*> own = OwnItems(items);
  PersonAgreements agreements;
  if (!ReadAgreements(st, own, agreements)) return Fail(last, QStringLiteral("三方协议信息获取失败，请稍后重试。"));
  // With true, a record whose person no longer has an agreement loses the list it had, instead of
  // keeping an outdated one.
  const int n = agreements.Assign(own, true);
  // Kept from now on and handed out with the records.
  WriteScope txn(st);
  // The flag goes with the agent, so agreements fetched for one agent are not handed out for
  // another. ServerQueryTaxPayItems tests it.
  if (!txn.Ok() || !st.SetSetting(QStringLiteral("sfxy_loaded_%1").arg(CurrentAgentId(st)), QStringLiteral("1")) ||
      !txn.Commit())
    return Fail(last, txn.Error());
  return Ok(last, QStringLiteral("三方协议获取成功，共%1条。").arg(n));
}

// The one check shared by all ways of paying: an empty text means payable, anything else is the
// reason shown to the user. Record and entry states come from the database, not from the snapshot.
// The tests go from the record to its entries, then the account, then open orders, and the first
// that fails gives the reason.
QString ServerPayableReason(SimState& st, TTaxPayItem& item, int way) {
  ItemRow r = ReadItem(st, item.key);
  const QString who = Who(st, item);
  if (!r.found) return QStringLiteral("%1：税务机关没有这条缴款信息，请重新查询。").arg(who);
  if (r.status == 1) return QStringLiteral("%1：税款已缴款成功，不能重复缴款。").arg(who);
  if (r.status == 6) return QStringLiteral("%1：缴款状态不明，请等待系统处理后再缴款。").arg(who);
  // The ways as the callers use them: 1 is the agreement account (ServerPay), 2 the card network,
  // 3 the bank voucher and 4 the QR code.
  if (way < 1 || way > 4) return QStringLiteral("%1：没有选择缴款方式。").arg(who);
  std::vector<Entry> es = PayableEntries(st, item);
  qint64 total = 0;
  for (auto& e : es) {
    // A single entry in such a state refuses the whole record, even if its other entries could be
    // paid.
    if (e.status == -1 || e.status == 6) return QStringLiteral("%1：欠税信息状态异常，暂不能缴款。").arg(who);
    total += e.tax + e.fee;
  }
  // Entries may exist and still add up to nothing, so the sum is tested as well as the list.
  if (es.empty() || total <= 0) return QStringLiteral("%1：没有需要缴纳的税款。").arg(who);
  if (way == 1) {
    if (item.sfxyKey.isEmpty()) return QStringLiteral("%1：没有选择三方协议账户，请先更新三方协议并选择账户。").arg(who);
    QSqlQuery q(st.db());
    // The chosen key may date from an earlier fetch, so it must still exist and belong to this
    // record's person.
    q.prepare(QStringLiteral("SELECT count(*) FROM agreements WHERE key = ? AND person_key = ?"));
    q.addBindValue(Bv(item.sfxyKey));
    q.addBindValue(Bv(item.nsrKey));
    if (!st.Exec(q, "CheckPayable") || !q.next() || q.value(0).toInt() == 0)
      return QStringLiteral("%1：所选三方协议账户无效，请更新三方协议后重新选择。").arg(who);
  }
  QString open = BlockingOrderOf(st, item.key, way);
  if (!open.isEmpty())
    return QStringLiteral("%1：已开具电子税票%2尚未缴款，请先在支付订单管理中作废该订单后再缴款。").arg(who, open);
  return {};
}

// Pays what can be paid and reports the rest: refused records are collected with their reasons
// while the others go through in one transaction. The return value is -1 as soon as one record was
// refused, even when others were paid, so the caller has to read the text to know.
int ServerPay(SimState& st, ISCJYTaxPayItems* items, int way, LastResult& last) {
  QStringList failed;
  int paid = 0;
  qint64 sum = 0;
  std::vector<std::pair<TTaxPayItem*, int>> statuses;
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : OwnItems(items)) {
    // Runs inside the transaction and after the payments of earlier records. A record that is in
    // the list twice is therefore judged by what the first pass has already paid.
    QString why = ServerPayableReason(st, *t, way);
    if (!why.isEmpty()) { failed << why; continue; }
    std::vector<Entry> es = PayableEntries(st, *t);
    std::vector<qint64> ids;
    for (auto& e : es) { ids.push_back(e.id); sum += e.tax + e.fee; }
    if (way == 1) {
      QSqlQuery q(st.db());
      q.prepare(QStringLiteral("UPDATE tax_items SET agreement_key = ? WHERE key = ?"));
      q.addBindValue(Bv(t->sfxyKey));
      q.addBindValue(Bv(t->key));
      st.Exec(q, "Pay");
    }
    MarkPaid(st, t->key, ids, way, NewTicketNumber(st));
    // The status is read back instead of assumed to be paid, because a record with another open
    // instalment keeps its old one. It is put aside here and reaches the record after the commit.
    statuses.emplace_back(t, ReadItem(st, t->key).status);
    ++paid;
    if (!txn.Ok()) break;
  }
  // Nothing is reported paid that is not stored.
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  for (auto& [t, status] : statuses) t->jkzt = status;
  if (paid == 0 && failed.isEmpty()) return Fail(last, QStringLiteral("没有需要缴款的记录。"));
  QString text = paid ? QStringLiteral("缴款成功%1笔，共计%2元。").arg(paid).arg(Yuan(sum)) : QString();
  if (!failed.isEmpty()) {
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("以下记录缴款失败：\n") + failed.join(QLatin1Char('\n'));
    // Money has moved for some of the records, so the payment is announced even though the call as
    // a whole returns a failure.
    if (paid) st.Announce(QStringLiteral("PayBySFXY"), text);
    return Fail(last, text);
  }
  st.Announce(QStringLiteral("PayBySFXY"), text);
  return Ok(last, text);
}

// Creates the order and hands out its token, but pays nothing. The arrears are marked when
// ServerMarkOrderPaid is called with that token.
int ServerCardNetwork(SimState& st, TTaxPayItem& item, QString& token, LastResult& last) {
  QString why = ServerPayableReason(st, item, 2);
  if (!why.isEmpty()) return Fail(last, why);
  std::vector<Entry> es = PayableEntries(st, item);
  WriteScope txn(st);
  QString ticket = txn.Ok() ? CreateOrder(st, item, es, 2, token) : QString();
  if (!txn.Ok() || !txn.Commit()) {
    // CreateOrder has already filled the token when the commit fails; clearing it keeps the caller
    // from opening a link to an order that was not stored.
    token.clear();
    return Fail(last, txn.Error());
  }
  return Ok(last, QStringLiteral("已生成支付订单，电子税票号%1。").arg(ticket));
}

int ServerCreateQRCodes(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  QStringList failed;
  int made = 0;
  // The token is appended directly, so the configured prefix has to end exactly where the token
  // belongs.
  const QString prefix = st.Setting(QStringLiteral("qr_prefix"), QStringLiteral("http://127.0.0.1/dkdj/api/scjy/smjk?content="));
  std::vector<std::pair<TTaxPayItem*, QString>> codes;
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : OwnItems(items)) {
    QString why = ServerPayableReason(st, *t, 4);
    if (!why.isEmpty()) { failed << why; continue; }
    std::vector<Entry> es = PayableEntries(st, *t);
    QString token;
    QString ticket = CreateOrder(st, *t, es, 4, token);
    QString b64;
    QString err = QRCodePngBase64(prefix + token, b64);
    if (!err.isEmpty()) {
      // The order was written before its code could be made. Setting it to state 2 keeps it from
      // blocking the next payment of this record through BlockingOrderOf.
      QSqlQuery v(st.db());
      v.prepare(QStringLiteral("UPDATE pay_orders SET state = 2 WHERE ticket = ?"));
      v.addBindValue(Bv(ticket));
      st.Exec(v, "CreateQRCodes");
      failed << QStringLiteral("%1：二维码生成失败（%2）。").arg(Who(st, *t), err);
      continue;
    }
    QSqlQuery q(st.db());
    q.prepare(QStringLiteral("UPDATE tax_items SET qr_data = ? WHERE key = ?"));
    q.addBindValue(Bv(b64));
    q.addBindValue(Bv(t->key));
    st.Exec(q, "CreateQRCodes");
    codes.emplace_back(t, b64);
    ++made;
    if (!txn.Ok()) break;
  }
  // No code is handed out whose order is not stored.
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  for (auto& [t, b64] : codes) t->qrData = b64;
  // Codes that were made are stored and set on their records even when others failed; the failure
  // text lists just the refused ones.
  if (!failed.isEmpty()) return Fail(last, QStringLiteral("以下记录生成二维码失败：\n") + failed.join(QLatin1Char('\n')));
  if (made == 0) return Fail(last, QStringLiteral("没有需要生成二维码的记录。"));
  return Ok(last, QStringLiteral("二维码已生成，请使用手机扫码完成缴款。"));
}

namespace {
// Where the host keeps the documents it writes for the user.
QString DocumentDir(SimState& st) { return WithSep(st.TempDir()); }

// A new file in the document folder named by the stem and the host's date and the time, never one
// that exists.
QString NewDocumentPath(SimState& st, const QString& stem, const QString& suffix) {
  const QString base = DocumentDir(st) + stem + QLatin1Char('_') +
                       QDateTime(st.Today(), QTime::currentTime()).toString(QStringLiteral("yyyyMMddhhmmsszzz"));
  QString path = base + suffix;
  // Numbering starts at 2, so a taken name ending in 20240305142530123 is followed by the same
  // name with _2, then _3, until one is free.
  for (int n = 2; QFileInfo::exists(path); ++n) path = base + QStringLiteral("_%1").arg(n) + suffix;
  return path;
}
}  // namespace

// Issues the orders in one transaction and writes the document afterwards. The order matters: the
// printed ticket numbers must belong to stored orders, and a failure of the document does not take
// the orders back.
int ServerPrintBankVoucher(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  QStringList failed, lines;
  BankVoucher voucher;
  voucher.note = QStringLiteral("请持本凭证前往商业银行柜台缴款，逾期需作废重打。");
  voucher.issueDate = st.TodayText();
  int made = 0;
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : OwnItems(items)) {
    QString why = ServerPayableReason(st, *t, 3);
    if (!why.isEmpty()) { failed << why; continue; }
    std::vector<Entry> es = PayableEntries(st, *t);
    qint64 total = 0, fee = 0;
    for (auto& e : es) {
      total += e.tax + e.fee;
      fee += e.fee;
    }
    QString token;
    // Placed after the check and before the new order, inside the same transaction, so that the
    // record has one open voucher afterwards.
    VoidEarlierVouchers(st, t->key);
    QString ticket = CreateOrder(st, *t, es, 3, token);
    auto p = LoadPerson(st, t->nsrKey);
    // The raw amounts count hundredths of a fen. Adding 50 before the division rounds half up:
    // 12349 gives 123 fen and 12350 gives 124. Total and late fee are rounded separately.
    voucher.entries.push_back({.ticket = ticket, .name = t->xm, .idNo = p ? p->certNo : QString(), .periodFrom = t->skssqq,
                               .periodTo = t->skssqz, .deadline = PayBy(st, es), .fen = (total + 50) / 100,
                               .lateFee = (fee + 50) / 100});
    lines << QStringLiteral("电子税票号：%1").arg(ticket)
          << QStringLiteral("纳税人：%1  证件号码：%2").arg(t->xm, p ? p->certNo : QString())
          << QStringLiteral("税款所属期：%1至%2  缴款期限：%3").arg(t->skssqq, t->skssqz, PayBy(st, es));
    // The split into tax and late fee is shown when there is a fee; otherwise the total line below
    // says it all.
    if (fee > 0) lines << QStringLiteral("税款：%1元  滞纳金：%2元").arg(Yuan(total - fee), Yuan(fee));
    lines << QStringLiteral("金额合计：%1元").arg(Yuan(total)) << QString();
    ++made;
    if (!txn.Ok()) break;
  }
  // No voucher is shown whose order is not stored.
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  if (made == 0) {
    if (failed.isEmpty()) failed << QStringLiteral("没有需要打印缴税凭证的记录。");
    return Fail(last, failed.join(QLatin1Char('\n')));
  }
  const QString path = NewDocumentPath(st, QStringLiteral("银行端缴税凭证"), QStringLiteral(".pdf"));
  const QString title = QStringLiteral("银行端缴税凭证");
  const QStringList docLines = QStringList{voucher.note, QStringLiteral("开具日期：%1").arg(voucher.issueDate), QString()} + lines;
  QString err = WriteDocumentPdf(path, title, *LayoutVoucher(voucher));
  if (err.isEmpty() && g_documentObserver) g_documentObserver(title, docLines);
  // The vouchers are already committed at this point, so the message says that they were issued
  // and that just the file is missing.
  if (!err.isEmpty()) return Fail(last, QStringLiteral("缴税凭证已开具，但凭证文件无法生成：%1").arg(err));
  st.SetSetting(QStringLiteral("last_voucher"), path);
  // Offered through the file viewer, as the host would before printing.
  st.Record(QStringLiteral("ShowFile"), {path, QStringLiteral("关闭"), QStringLiteral("银行端缴税凭证")});
  // Keeps a copy of the file's bytes as they are now, so the record still shows this voucher if
  // the file is changed or deleted later. If the file cannot be opened, the content stays empty.
  UiRecord rec{QStringLiteral("ShowFile"), path, QStringLiteral("关闭"), QStringLiteral("银行端缴税凭证"), {}, {}};
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) rec.fileContent = f.readAll();
  st.ui.push_back(rec);
  if (st.interactive) {
    InteractiveShowFile(path, QStringLiteral("关闭"), title);
    InteractivePrintDocument(st, title, docLines);
  }
  QString text = QStringLiteral("已开具银行端缴税凭证%1张。").arg(made);
  st.Announce(QStringLiteral("PrintBankVoucher"), text);
  if (!failed.isEmpty()) return Fail(last, text + QStringLiteral("\n以下记录未能开具：\n") + failed.join(QLatin1Char('\n')));
  return Ok(last, text);
}

int ServerUpdateFeedback(SimState& st, TTaxPayItem& item, LastResult& last) {
  // An update for an unknown key would succeed without changing a row, so the record is looked up
  // first.
  if (!ReadItem(st, item.key).found) return Fail(last, QStringLiteral("税务机关没有这条缴款信息，缴款反馈未能提交。"));
  WriteScope txn(st);
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("UPDATE tax_items SET pay_feedback = ? WHERE key = ?"));
  q.addBindValue(Bv(item.feedback));
  q.addBindValue(Bv(item.key));
  // The order of the tests is the order of the work: the statement runs if the transaction was
  // opened, and the commit runs if the statement succeeded.
  if (!txn.Ok() || !st.Exec(q, "UpdatePayFeedback") || !txn.Commit())
    return Fail(last, QStringLiteral("缴款反馈提交失败：%1").arg(txn.Error()));
  return Ok(last, QStringLiteral("缴款反馈已提交。"));
}

int ServerRefreshStatus(SimState& st, TTaxPayItem& item, LastResult& last) {
  ItemRow r = ReadItem(st, item.key);
  if (!r.found) return Fail(last, QStringLiteral("税务机关没有这条缴款信息，无法刷新缴款状态。"));
  // A record that carries entries (a listed record carries one group, the one its order covered)
  // reads as paid once those are paid, even while another instalment of the tax item is open.
  int status = r.status;
  // Ids that occur twice are taken once, because the check below compares the number of ids with
  // the number of rows found.
  QSet<qint64> carried;
  QVariantList ids;
  for (auto& e : item.qsxx->Items())
    if (auto* x = dynamic_cast<TQSXXItem*>(e.get()); x && !carried.contains(x->id)) {
      carried.insert(x->id);
      ids << QVariant::fromValue(x->id);
    }
  if (status != 1 && !ids.isEmpty()) {
    int paid = 0, found = 0;
    const bool ok = SelectByKeys(st, QStringLiteral("SELECT id, status FROM arrears WHERE id IN (%1)"),
                                 ids, "RefreshPayStatus", [&](Statement& q) {
                                   ++found;
                                   if (q.Int(1) == 1) ++paid;
                                 });
    // All carried entries must still exist and all must be paid. With 7 and 8 carried, both paid
    // gives status 1; if 8 is open, or no longer in the table, the record's own status stands. A
    // failed read also leaves that status.
    if (ok && found > 0 && paid == found && found == ids.size()) status = 1;
  }
  item.jkzt = status;
  return Ok(last, QStringLiteral("缴款状态已刷新。"));
}

// Stops at the first record that has a notice and returns 5, a code apart from the 0 and -1 of Ok
// and Fail, with the notice as the text. Later records are not looked at.
int ServerPreCheckDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  for (TTaxPayItem* t : OwnItems(items)) {
    ItemRow r = ReadItem(st, t->key);
    if (!r.delayNotice.isEmpty()) { last = Result(1, r.delayNotice); return 5; }
  }
  return Ok(last, QString());
}

int ServerFetchDelayInfo(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  for (TTaxPayItem* t : OwnItems(items)) {
    ItemRow r = ReadItem(st, t->key);
    if (!r.found) return Fail(last, QStringLiteral("%1：税务机关没有这条缴款信息，无法获取缓缴信息。").arg(Who(st, *t)));
    HvPtr<TDelayPayInfo> d(new TDelayPayInfo);
    // Anything but "Y" reads as "N". That includes the "A" which ServerApplyDelay stores, so a
    // record whose deferral was granted does not appear eligible again.
    d->flag = r.delayFlag == QLatin1String("Y") ? QStringLiteral("Y") : QStringLiteral("N");
    t->delay = d;
  }
  return Ok(last, QString());
}

int ServerApplyDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  QStringList done;
  std::vector<TTaxPayItem*> applied;
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : OwnItems(items)) {
    ItemRow r = ReadItem(st, t->key);
    // Records that are not eligible are passed over without a message. The flag turns to "A"
    // below, so applying a second time does not move the date again.
    if (r.delayFlag != QLatin1String("Y")) continue;
    std::vector<Entry> es = PayableEntries(st, *t);
    // The deferral runs three months past the deadline.
    QString until;
    for (auto& e : es) {
      // Each entry is deferred from its own deadline, or from today if that cannot be read.
      // addMonths keeps to the end of a shorter month: 2024-01-31 gives 2024-04-30.
      QDate d = QDate::fromString(e.deadline, QStringLiteral("yyyy-MM-dd"));
      QString u = (d.isValid() ? d : st.Today()).addMonths(3).toString(QStringLiteral("yyyy-MM-dd"));
      QSqlQuery q(st.db());
      q.prepare(QStringLiteral("UPDATE arrears SET deferred_until = ? WHERE id = ?"));
      q.addBindValue(Bv(u));
      q.addBindValue(Bv(e.id));
      st.Exec(q, "ApplyDelayPay");
      // The message names one date per record, the latest among its entries; the entries
      // themselves keep their own.
      if (until.isEmpty() || u > until) until = u;
    }
    QSqlQuery f(st.db());
    f.prepare(QStringLiteral("UPDATE tax_items SET delay_flag = 'A' WHERE key = ?"));
    f.addBindValue(Bv(t->key));
    st.Exec(f, "ApplyDelayPay");
    applied.push_back(t);
    done << QStringLiteral("%1，缓缴至%2").arg(Who(st, *t), until);
  }
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  // Records whose deferral data was never fetched have no object to update. The others change
  // after the commit, so they do not show a deferral that was not stored.
  for (TTaxPayItem* t : applied)
    if (t->delay) t->delay->flag = QStringLiteral("A");
  if (done.isEmpty()) return Fail(last, QStringLiteral("所选记录不符合缓缴条件，未办理缓缴。"));
  return Ok(last, QStringLiteral("已为以下记录办理缓缴：\n") + done.join(QLatin1Char('\n')));
}

int ServerDeclineDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last) {
  int n = 0;
  std::vector<TTaxPayItem*> declined;
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : OwnItems(items)) {
    // Leaves the function before the commit, so one record without a reason keeps the refusals of
    // the records before it from being committed too.
    if (t->jsyyDm.isEmpty()) return Fail(last, QStringLiteral("%1：放弃缓缴需要选择原因。").arg(Who(st, *t)));
    QSqlQuery q(st.db());
    q.prepare(QStringLiteral("UPDATE tax_items SET delay_flag = 'N', jsyy_dm = ?, jsyy_bz = ? WHERE key = ?"));
    q.addBindValue(Bv(t->jsyyDm));
    q.addBindValue(Bv(t->jsyyBz));
    q.addBindValue(Bv(t->key));
    st.Exec(q, "DeclineDelayPay");
    declined.push_back(t);
    ++n;
  }
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  for (TTaxPayItem* t : declined)
    if (t->delay) t->delay->flag = QStringLiteral("N");
  return Ok(last, QStringLiteral("已放弃%1条记录的缓缴。").arg(n));
}

// Filters on the name stored with the payment, not on the one in the register, so a payment is
// found under the name it was made with.
int ServerQueryPaymentRecords(SimState& st, const TCondition& c, ISCJYJKJLCXItems* records, LastResult& last) {
  QString sql = QStringLiteral(
      "SELECT id, person_key, name, cert_type, cert_no, period_from, period_to, report_type, zsje, znj, ticket, zfje,"
      " state, pay_way, pay_date, item_key FROM payment_records WHERE agent_id = ?");
  QVariantList binds{CurrentAgentId(st)};
  if (c.bblb != 0) { sql += QStringLiteral(" AND report_type = ?"); binds << c.bblb; }
  if (!c.skssqq.isEmpty()) { sql += QStringLiteral(" AND period_from >= ?"); binds << c.skssqq; }
  if (!c.skssqz.isEmpty()) { sql += QStringLiteral(" AND period_to <= ?"); binds << c.skssqz; }
  if (!c.nsrKey.isEmpty()) { sql += QStringLiteral(" AND person_key = ?"); binds << c.nsrKey; }
  if (!c.xm.trimmed().isEmpty()) { sql += QStringLiteral(" AND instr(name, ?) > 0"); binds << c.xm.trimmed(); }
  sql += QStringLiteral(" ORDER BY period_from, id");
  Statement q(st, sql, "QueryPaymentRecords");
  for (qsizetype i = 0; i < binds.size(); ++i) q.Bind(int(i), Bv(binds[i]));
  if (!q.Exec()) return Fail(last, QStringLiteral("查询缴款记录失败：%1").arg(q.ErrorText()));
  // A result has few distinct states and ways, so each code is looked up once and its name reused
  // for the following rows.
  QHash<int, QString> stateNames, wayNames;
  TextPool pool;
  int n = 0;
  while (q.Next()) {
    HvPtr<TJKJLCXItem> r(new TJKJLCXItem);
    r->id = q.Int64(0);
    r->nsrKey = q.Text(1);
    r->xm = q.Text(2);
    QString certType = q.PooledText(3, pool), certNo = q.Text(4);
    r->skssqq = q.PooledText(5, pool);
    r->skssqz = q.PooledText(6, pool);
    r->bblb = q.Int(7);
    r->zsje = HvCurrency::FromRaw(q.Int64(8));
    r->znj = HvCurrency::FromRaw(q.Int64(9));
    r->dzsphm = q.Text(10);
    r->zfje = HvCurrency::FromRaw(q.Int64(11));
    r->state = q.Int(12);
    r->payWay = q.Int(13);
    r->jkrq = q.PooledText(14, pool);
    r->itemKey = q.Text(15);
    if (!stateNames.contains(r->state)) stateNames.insert(r->state, CodeName(st, QStringLiteral("jkzt"), QString::number(r->state)));
    if (!wayNames.contains(r->payWay)) wayNames.insert(r->payWay, CodeName(st, QStringLiteral("jkfs"), QString::number(r->payWay)));
    r->zfztmc = stateNames.value(r->state);
    r->jkfsmc = wayNames.value(r->payWay);
    // A payment with neither name nor number gets no person object; GetPersonInfo then returns
    // null, and ServerExport allows for that.
    if (!r->xm.isEmpty() || !certNo.isEmpty()) {
      r->person = HvPtr<TPersonInfo>(new TPersonInfo);
      r->person->xm = r->xm;
      r->person->zzlx = CodeName(st, QStringLiteral("cert"), certType);
      r->person->zzhm = certNo;
    }
    records->Add(static_cast<ISCJYJKJLCXItem*>(r.get()));
    ++n;
  }
  if (!q.Ok()) {
    records->Clear();
    return Fail(last, QStringLiteral("查询缴款记录失败：%1").arg(q.ErrorText()));
  }
  return Ok(last, QStringLiteral("查询成功，共%1条缴款记录。").arg(n));
}

int ServerQueryPayOrders(SimState& st, const TCondition& c, ISCJYPayOrderItems* orders, LastResult& last) {
  // Lists open orders alone, those with state 0. Paid and void ones do not appear, whatever the
  // condition says.
  QString sql = QStringLiteral("SELECT ticket, report_type, name, deadline, total, invoice_date, item_key, state"
                               " FROM pay_orders WHERE agent_id = ? AND state = 0");
  QVariantList binds{CurrentAgentId(st)};
  if (!c.kprqq.isEmpty()) { sql += QStringLiteral(" AND invoice_date >= ?"); binds << c.kprqq; }
  if (!c.kprqz.isEmpty()) { sql += QStringLiteral(" AND invoice_date <= ?"); binds << c.kprqz; }
  if (!c.xm.trimmed().isEmpty()) { sql += QStringLiteral(" AND instr(name, ?) > 0"); binds << c.xm.trimmed(); }
  sql += QStringLiteral(" ORDER BY invoice_date DESC, ticket");
  Statement q(st, sql, "QueryPayOrders");
  for (qsizetype i = 0; i < binds.size(); ++i) q.Bind(int(i), Bv(binds[i]));
  if (!q.Exec()) return Fail(last, QStringLiteral("查询支付订单失败：%1").arg(q.ErrorText()));
  TextPool pool;
  int n = 0;
  while (q.Next()) {
    HvPtr<TPayOrderItem> o(new TPayOrderItem);
    o->dzsph = q.Text(0);
    o->bblx = CodeName(st, QStringLiteral("bblb"), q.Text(1));
    o->xm = q.Text(2);
    o->jkqx = q.PooledText(3, pool);
    o->hjje = HvCurrency::FromRaw(q.Int64(4));
    o->kprq = q.PooledText(5, pool);
    o->itemKey = q.Text(6);
    o->state = q.Int(7);
    orders->Add(static_cast<ISCJYPayOrderItem*>(o.get()));
    ++n;
  }
  if (!q.Ok()) {
    orders->Clear();
    return Fail(last, QStringLiteral("查询支付订单失败：%1").arg(q.ErrorText()));
  }
  return Ok(last, QStringLiteral("查询成功，共%1张未缴款的电子税票。").arg(n));
}

// Voids what can be voided and writes one line per order. Reasons for refusal do not stop the
// others, but a single one makes the call return a failure with the full text.
int ServerVoidOrders(SimState& st, ISCJYPayOrderItems* orders, LastResult& last) {
  QStringList lines;
  bool allOk = true;
  int n = 0;
  std::vector<HvPtr<ISCJYPayOrderItem>> list;
  QVariantList tickets;
  for (int i = 0; i < orders->GetCount(); ++i) {
    HvPtr<ISCJYPayOrderItem> o = orders->GetPayOrderItem(i);
    if (!o) continue;
    tickets << Bv(Q(o->GetDZSPH()));
    list.push_back(o);
  }
  QHash<QString, int> states;
  // The states of all orders are read with one statement and then looked up by ticket, instead of
  // one query for each order.
  const bool read = SelectByKeys(st, QStringLiteral("SELECT ticket, state FROM pay_orders WHERE ticket IN (%1)"), tickets,
                                 "VoidPayOrders", [&](Statement& q) { states.insert(q.Text(0), q.Int(1)); });
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  std::vector<TPayOrderItem*> voided;
  QSqlQuery u(st.db());
  u.prepare(QStringLiteral("UPDATE pay_orders SET state = 2 WHERE ticket = ?"));
  for (const HvPtr<ISCJYPayOrderItem>& o : list) {
    const QString ticket = Q(o->GetDZSPH());
    ++n;
    auto it = states.find(ticket);
    if (!read || it == states.end()) {
      lines << QStringLiteral("电子税票号%1：不存在，作废失败。").arg(ticket);
      allOk = false;
      continue;
    }
    // The map is set to 2 after each successful void. A ticket that is in the list twice therefore
    // gets the line "already void" the second time and is not updated again.
    const int state = *it;
    if (state == 1) { lines << QStringLiteral("电子税票号%1：已缴款，不能作废。").arg(ticket); allOk = false; continue; }
    if (state == 2) { lines << QStringLiteral("电子税票号%1：已作废，无需重复作废。").arg(ticket); allOk = false; continue; }
    u.bindValue(0, Bv(ticket));
    if (!st.Exec(u, "VoidPayOrders")) { lines << QStringLiteral("电子税票号%1：作废失败。").arg(ticket); allOk = false; continue; }
    *it = 2;
    if (auto* own = dynamic_cast<TPayOrderItem*>(o.get())) voided.push_back(own);
    lines << QStringLiteral("电子税票号%1：作废成功。").arg(ticket);
    if (!txn.Ok()) break;
  }
  // Nothing is reported voided that is not stored.
  if (!txn.Ok() || !txn.Commit()) return Fail(last, txn.Error());
  // The objects change after the commit, so they do not read as void while the stored order is
  // still open.
  for (TPayOrderItem* own : voided) own->state = 2;
  if (n == 0) return Fail(last, QStringLiteral("没有需要作废的支付订单。"));
  const QString text = lines.join(QLatin1Char('\n'));
  if (!voided.empty()) st.Announce(QStringLiteral("VoidPayOrders"), text);
  return allOk ? Ok(last, text) : Fail(last, text);
}

namespace {
// The counterpart of OwnItems for payment records, with the same rule: the pointers are borrowed
// and live as long as the list holds the records.
std::vector<TJKJLCXItem*> OwnRecords(IItems* items) {
  std::vector<TJKJLCXItem*> out;
  if (!items) return out;
  for (int i = 0; i < items->GetCount(); ++i) {
    HvPtr<IInterface> it = items->GetItem(i);
    if (auto* r = dynamic_cast<TJKJLCXItem*>(it.get())) out.push_back(r);
  }
  return out;
}
QString RecordLabel(const TJKJLCXItem& r) {
  return QStringLiteral("%1 %2至%3 电子税票号%4").arg(r.xm.isEmpty() ? QStringLiteral("（未知人员）") : r.xm, r.skssqq, r.skssqz, r.dzsphm);
}
}  // namespace

namespace {
// Columns of the payment records of a call by their identity, read with one statement.
QHash<qint64, QVariantList> PaymentRecordRows(SimState& st, const std::vector<TJKJLCXItem*>& records, const char* cols,
                                              const char* what, bool& ok) {
  QHash<qint64, QVariantList> rows;
  QVariantList ids;
  QSet<qint64> seen;
  for (TJKJLCXItem* r : records)
    if (!seen.contains(r->id)) {
      seen.insert(r->id);
      ids << QVariant::fromValue(r->id);
    }
  // The number of columns is derived from the commas: "cert_issued, cert_no" has one and gives 2.
  // The names must therefore be plain columns, because a comma inside a function call would be
  // counted too.
  const int n = static_cast<int>(QByteArray(cols).count(',')) + 1;
  // The second argument puts a literal %1 back into the text, which is the place where
  // SelectByKeys inserts its key list. Both are replaced in one arg call; two calls in a row would
  // treat the inserted marker as a place to fill.
  ok = SelectByKeys(st, QStringLiteral("SELECT id, %1 FROM payment_records WHERE id IN (%2)").arg(QLatin1String(cols), QStringLiteral("%1")),
                    ids, what, [&](Statement& q) {
                      QVariantList v;
                      for (int i = 1; i <= n; ++i) v << q.Value(i);
                      rows.insert(q.Int64(0), v);
                    });
  return rows;
}
}  // namespace

namespace {
// The records a certificate issue refused, one line each, with a heading; empty on success,
// else the reason.
QString WriteFailureList(const QString& path, const QString& heading, const QStringList& lines) {
  // QSaveFile writes to a temporary file and gives it the final name on commit, so a failed write
  // does not leave half a list behind.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return f.errorString();
  QByteArray text = heading.toUtf8() + "\n\n";
  for (const QString& line : lines) text += line.toUtf8() + '\n';
  if (f.write(text) != text.size() || !f.commit()) return f.errorString();
  return {};
}
}  // namespace

// All or nothing: when any record cannot have its certificate, none is marked issued. The result
// counts the failures by reason in a few lines and names a file with every failed record.
int ServerIssueCertificates(SimState& st, ISCJYJKJLCXItems* records, LastResult& last) {
  const std::vector<TJKJLCXItem*> own = OwnRecords(records);
  if (own.empty()) return Fail(last, QStringLiteral("没有需要开具完税证明的记录。"));
  bool read = true;
  // Just the state is needed to decide. It is read from the database because the selected records
  // may be older than the last change.
  const QHash<qint64, QVariantList> state = PaymentRecordRows(st, own, "state", "IssueTaxCertificates", read);
  if (!read) return Fail(last, QStringLiteral("缴款记录无法读取，未开具完税证明，请稍后重试。"));
  // Each reason: its words after a record in the list, and its line in the result.
  static const struct {
    QString listed, summary;
  } kReasons[] = {{QStringLiteral("未缴款成功，不能开具完税证明。"), QStringLiteral("未缴款成功的%1条，如：%2")},
                  {QStringLiteral("缴款记录不存在。"), QStringLiteral("缴款记录不存在的%1条，如：%2")}};
  // Limits the names in the message when the file cannot be written: with 25 refused records, 10
  // are listed and the last line says that 15 more exist.
  constexpr int kNamedWithoutFile = 10;
  QStringList failed;
  QStringList byReason[2];
  for (TJKJLCXItem* r : own) {
    auto it = state.constFind(r->id);
    // The value is an index into kReasons and byReason: 1 when the row is missing, 0 when it is
    // there but not paid, and -1 when the record can have its certificate.
    const int reason = it == state.constEnd() ? 1 : it->value(0).toInt() != 1 ? 0 : -1;
    if (reason < 0) continue;
    byReason[reason] << RecordLabel(*r);
    failed << RecordLabel(*r) + QStringLiteral("：") + kReasons[reason].listed;
  }
  if (!failed.isEmpty()) {
    const QString heading = QStringLiteral("完税证明开具失败：选中的%1条记录中有%2条不能开具，本次未开具任何完税证明。")
                                .arg(own.size()).arg(failed.size());
    QStringList text{heading};
    for (int i = 0; i < 2; ++i)
      if (!byReason[i].isEmpty()) text << kReasons[i].summary.arg(byReason[i].size()).arg(byReason[i].front());
    const QString path = NewDocumentPath(st, QStringLiteral("完税证明开具失败记录"), QStringLiteral(".txt"));
    const QString err = WriteFailureList(path, heading, failed);
    if (err.isEmpty()) {
      text << QStringLiteral("请取消勾选这些记录后重新开具。全部%1条不能开具的记录见文件：%2").arg(failed.size()).arg(QDir::toNativeSeparators(path));
    } else {
      // Without the file the first records are named here; the result stays a few lines long.
      st.LogWarning(QStringLiteral("IssueTaxCertificates"), QStringLiteral("失败记录清单无法写入%1：%2").arg(path, err));
      text << QStringLiteral("请取消勾选这些记录后重新开具。不能开具的记录清单无法保存（%1），其中：").arg(err) << failed.mid(0, kNamedWithoutFile);
      if (failed.size() > kNamedWithoutFile) text << QStringLiteral("……另有%1条。").arg(failed.size() - kNamedWithoutFile);
    }
    return Fail(last, text.join(QLatin1Char('\n')));
  }
  WriteScope txn(st);
  if (!txn.Ok()) return Fail(last, txn.Error());
  QSqlQuery u(st.db());
  u.prepare(QStringLiteral("UPDATE payment_records SET cert_issued = 1 WHERE id = ?"));
  for (TJKJLCXItem* r : own) {
    u.bindValue(0, Bv(r->id));
    // One failed update ends the loop, and the check below then reports the failure instead of
    // committing part of the records.
    if (!st.Exec(u, "IssueTaxCertificates")) break;
  }
  // Nothing is reported issued that is not stored.
  if (!txn.Ok() || !txn.Commit()) return Fail(last, QStringLiteral("完税证明开具失败，本次未开具任何完税证明：%1").arg(txn.Error()));
  return Ok(last, QStringLiteral("完税证明开具成功%1条。").arg(own.size()));
}

int ServerSaveCertificates(SimState& st, TExportRequest& req, LastResult& last) {
  QDir dir(req.path);
  // The empty path is tested separately because QDir takes it for the current directory, which
  // exists.
  if (req.path.trimmed().isEmpty() || !dir.exists()) return Fail(last, QStringLiteral("保存完税证明的文件夹“%1”不存在。").arg(req.path));
  QStringList failed;
  const std::vector<TJKJLCXItem*> own = OwnRecords(req.records.get());
  bool read = true;
  const QHash<qint64, QVariantList> issued = PaymentRecordRows(st, own, "cert_issued, cert_no", "SaveTaxCertificates", read);
  // One certificate per person, holding all of that person's issued records in the given order.
  struct Group {
    TaxCertificate cert;
    QStringList labels;
  };
  std::vector<Group> groups;
  QHash<QString, size_t> groupOf;
  const QString office = st.Setting(QStringLiteral("tax_office"));
  for (TJKJLCXItem* r : own) {
    auto it = issued.constFind(r->id);
    // The certificate must have been issued first: ServerIssueCertificates sets the flag tested
    // here. A failed read puts all records on the failed list.
    if (!read || it == issued.constEnd() || it->value(0).toInt() != 1) {
      failed << RecordLabel(*r) + QStringLiteral("：尚未开具完税证明。");
      continue;
    }
    const QString certNo = it->value(1).toString();
    // Records without a person key are grouped by name and number together, so two people who
    // share a name stay apart as long as their numbers differ.
    const QString key = r->nsrKey.isEmpty() ? r->xm + QLatin1Char('\n') + certNo : r->nsrKey;
    auto g = groupOf.constFind(key);
    if (g == groupOf.constEnd()) {
      // Stores the position in the vector, not a pointer, because adding another group may move
      // the earlier ones. The name and number on the certificate come from the person's first
      // record.
      g = groupOf.insert(key, groups.size());
      Group fresh;
      fresh.cert.taxOffice = office;
      fresh.cert.issueDate = st.TodayText();
      fresh.cert.name = r->xm;
      fresh.cert.idNo = certNo;
      groups.push_back(std::move(fresh));
    }
    Group& grp = groups[*g];
    // Rounds the raw amounts to whole fen, in the same way as on the bank voucher.
    grp.cert.records.push_back({.ticket = r->dzsphm, .periodFrom = r->skssqq, .periodTo = r->skssqz, .treasuryDate = r->jkrq,
                                .fen = (r->zfje.raw + 50) / 100, .lateFee = (r->znj.raw + 50) / 100});
    const QString type = QStringLiteral("报表类型：%1").arg(CodeName(st, QStringLiteral("bblb"), QString::number(r->bblb)));
    // Each report type is named once, however many records have it; several types are joined with
    // a semicolon.
    if (!grp.cert.remark.contains(type)) grp.cert.remark += (grp.cert.remark.isEmpty() ? QString() : QStringLiteral("；")) + type;
    grp.labels << RecordLabel(*r);
  }
  QStringList written;
  QSet<QString> names;
  for (const Group& g : groups) {
    // Named by person; a second person of the same name and number in one call gets a suffix.
    const QString stem = SafeFileNamePart(g.cert.name) + QLatin1Char('_') +
                         SafeFileNamePart(g.cert.idNo.isEmpty() ? g.cert.records.front().ticket : g.cert.idNo) + QStringLiteral("_完税证明");
    QString name = stem + QStringLiteral(".pdf");
    // Checks the names given out in this call, not the files already in the folder. The second
    // certificate with the same stem ends in _2.pdf, the third in _3.pdf. The ticket in the stem
    // stands in for a missing number.
    for (int n = 2; names.contains(name); ++n) name = stem + QStringLiteral("_%1.pdf").arg(n);
    names.insert(name);
    const QString path = dir.absoluteFilePath(name);
    const QString err = WriteDocumentPdf(path, QStringLiteral("中华人民共和国税收完税证明"), *LayoutCertificate(g.cert));
    if (!err.isEmpty()) {
      // The document holds all records of the person, so when it cannot be written, each of them
      // is listed as failed with the same reason.
      for (const QString& label : g.labels) failed << label + QStringLiteral("：") + err;
      continue;
    }
    written << path;
  }
  QString where = QStringLiteral("文件夹：%1").arg(QDir::toNativeSeparators(dir.absolutePath()));
  for (const QString& path : written) where += QStringLiteral("\n文件：%1").arg(QDir::toNativeSeparators(path));
  if (!failed.isEmpty()) {
    QString text = QStringLiteral("已保存完税证明%1份，以下记录未能保存：\n").arg(written.size()) + failed.join(QLatin1Char('\n'));
    if (!written.isEmpty()) text += QLatin1Char('\n') + where;
    return Fail(last, text);
  }
  if (written.isEmpty()) return Fail(last, QStringLiteral("没有需要保存的完税证明。"));
  return Ok(last, QStringLiteral("已保存完税证明%1份。\n").arg(written.size()) + where);
}

int ServerExport(SimState& st, TExportRequest& req, LastResult& last) {
  if (req.path.trimmed().isEmpty()) return Fail(last, QStringLiteral("没有指定导出文件。"));
  // The column titles have to match, in number and order, the values put into each row below.
  const QStringList header{QStringLiteral("姓名"), QStringLiteral("证件类型"), QStringLiteral("证件号码"),
                           QStringLiteral("税款所属期起"), QStringLiteral("税款所属期止"), QStringLiteral("报表类型"),
                           QStringLiteral("应补/退税额"), QStringLiteral("滞纳金"), QStringLiteral("电子税票号"),
                           QStringLiteral("缴税金额"), QStringLiteral("缴税状态"), QStringLiteral("缴税方式"),
                           QStringLiteral("缴税日期")};
  std::vector<std::vector<QVariant>> rows;
  const std::vector<TJKJLCXItem*> own = OwnRecords(req.records.get());
  // The register's certificate of each record's person, read in one pass: the person cache
  // holds only a part of a large register, and asked person by person it reads them one by one.
  struct Cert {
    bool found = false;
    QString type, number;
  };
  // Parallel to own: the entry at position i belongs to record i. Entries the register has no
  // person for keep found as false.
  std::vector<Cert> certs(own.size());
  KeyedRows persons;
  persons.Reserve(own.size());
  for (size_t i = 0; i < own.size(); ++i) persons.Add(own[i]->nsrKey, i);
  const KeyedRows::Key* run = nullptr;
  const bool read = persons.Read(st, "persons", "key", "cert_type, cert_no", "seq", "LoadPersons",
                                 [&](const KeyedRows::Key* first, const KeyedRows::Key* end, Statement& q) {
                                   if (first == run) return;  // the first row of a key, as a lookup by key gives
                                   run = first;
                                   const Cert c{true, CodeName(st, QStringLiteral("cert"), q.Text(1)), q.Text(2)};
                                   for (const KeyedRows::Key* k = first; k != end; ++k) certs[k->index] = c;
                                 });
  rows.reserve(own.size());
  for (size_t i = 0; i < own.size(); ++i) {
    TJKJLCXItem* r = own[i];
    // Starts with what the payment record itself carries. The register's data replaces it where
    // the person is found, so a deleted person still appears with the details stored at payment.
    QString zzlx = r->person ? r->person->zzlx : QString(), zzhm = r->person ? r->person->zzhm : QString();
    if (read) {
      if (certs[i].found) {
        zzlx = certs[i].type;
        zzhm = certs[i].number;
      }
    } else if (auto p = LoadPerson(st, r->nsrKey)) {
      zzlx = CodeName(st, QStringLiteral("cert"), p->certType);
      zzhm = p->certNo;
    }
    rows.push_back({r->xm, zzlx, zzhm, r->skssqq, r->skssqz, CodeName(st, QStringLiteral("bblb"), QString::number(r->bblb)),
                    r->zsje.ToDouble(), r->znj.ToDouble(), r->dzsphm, r->zfje.ToDouble(), r->zfztmc, r->jkfsmc, r->jkrq});
  }
  QString err = WriteXls(req.path, QStringLiteral("缴款记录"), header, rows);
  if (!err.isEmpty()) return Fail(last, QStringLiteral("导出失败：%1").arg(err));
  // The result is a short report in the temporary folder that the module shows and then deletes;
  // it names the workbook, which therefore is never the shown file itself.
  const QFileInfo book(req.path);
  // The smaller of the rows given and the rows a sheet can hold. The summary reports this number
  // as exported and the difference as left out.
  const qsizetype written = std::min<qsizetype>(static_cast<qsizetype>(rows.size()), kXlsMaxDataRows);
  QString summary = QStringLiteral("已导出%1条缴款记录到工作簿“%2”。").arg(written).arg(book.fileName());
  // Rows past the worksheet's limit are not in the workbook: say so rather than claim them.
  if (static_cast<qsizetype>(rows.size()) > written)
    summary += QStringLiteral("另有%1条超出工作表的行数上限（%2行），未导出，请缩小查询范围后分批导出。")
                   .arg(static_cast<qsizetype>(rows.size()) - written)
                   .arg(kXlsMaxDataRows);
  const QString where = QStringLiteral("文件：%1\n文件夹：%2\n")
                            .arg(QDir::toNativeSeparators(book.absoluteFilePath()), QDir::toNativeSeparators(book.absolutePath()));
  const QString dir = WithSep(st.TempDir());
  // Eight digits of a fresh token keep the reports of successive exports apart.
  const QString report = dir + QStringLiteral("导出结果_%1.txt").arg(NewToken().left(8));
  QFile f(report);
  // The workbook is already written, so a report that cannot be created does not make the export
  // fail: its text is returned directly as an ordinary success.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return Ok(last, summary + QLatin1Char('\n') + where.trimmed());
  QTextStream ts(&f);
  ts << QStringLiteral("导出结果\n\n") << summary << QLatin1Char('\n') << where;
  f.close();
  // Tested after closing, since closing writes out what was still buffered and can fail as well.
  // An incomplete report is removed and the text returned in its place.
  if (f.error() != QFileDevice::NoError) {
    QFile::remove(report);
    return Ok(last, summary + QLatin1Char('\n') + where.trimmed());
  }
  // Kind 2 tells the caller that the text is a file to show, not a message; Ok would have marked
  // it as kind 0.
  last = Result(2, report);
  return 0;
}

namespace {
// 1: found; 0: no such order; -1: the database failed (inside a write transaction: marked failed).
int FindOrder(SimState& st, const QString& token, PayOrderInfo& out) {
  // Answered without a query: an empty token belongs to no order. The left joins below still find
  // an order whose person or tax record is gone, with empty texts in their place.
  if (token.isEmpty()) return 0;
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT o.ticket, o.item_key, o.person_key, o.name, IFNULL(p.cert_no, ''), IFNULL(t.period_from, ''),"
                           " IFNULL(t.period_to, ''), o.deadline, o.invoice_date, o.report_type, o.state, o.pay_way, o.total,"
                           " o.token_used FROM pay_orders o LEFT JOIN persons p ON p.key = o.person_key"
                           " LEFT JOIN tax_items t ON t.key = o.item_key WHERE o.token = ?"));
  q.addBindValue(Bv(token));
  if (!st.Exec(q, "FindOrderByToken")) return -1;
  if (!q.next()) return 0;
  out.ticket = q.value(0).toString();
  out.itemKey = q.value(1).toString();
  out.personKey = q.value(2).toString();
  out.name = q.value(3).toString();
  out.certNo = q.value(4).toString();
  out.periodFrom = q.value(5).toString();
  out.periodTo = q.value(6).toString();
  out.deadline = q.value(7).toString();
  out.invoiceDate = q.value(8).toString();
  out.reportType = q.value(9).toInt();
  out.state = q.value(10).toInt();
  out.payWay = q.value(11).toInt();
  // The total becomes a double for display on the page. The payment does not use it: MarkPaid adds
  // up the entries again from their raw amounts.
  out.total = HvCurrency::FromRaw(q.value(12).toLongLong()).ToDouble();
  out.tokenUsed = q.value(13).toInt() != 0;
  return 1;
}
}  // namespace

// Both an unknown token and a failed read give false here. A caller that must tell them apart can
// do so by the debug record a failed read leaves, as PageOrders does.
bool ServerFindOrderByToken(SimState& st, const QString& token, PayOrderInfo& out) { return FindOrder(st, token, out) == 1; }

bool ServerMarkOrderPaid(SimState& st, const QString& token, QString& error, bool& storageFailure) {
  // Stays false for refusals that concern the order itself, such as a used or void one, and
  // becomes true when the database failed. The page can thus tell a final answer from one worth
  // another try.
  storageFailure = false;
  // The write lock first, so the order read below cannot change before it is marked; a lock held
  // elsewhere is waited for up to the busy timeout and then reported as such.
  WriteScope txn(st);
  auto storage = [&] {
    storageFailure = true;
    error = txn.Error();
    return false;
  };
  if (!txn.Ok()) return storage();
  PayOrderInfo o;
  const int found = FindOrder(st, token, o);
  if (found < 0) return storage();
  if (found == 0) { error = QStringLiteral("支付链接无效，找不到对应的支付订单。"); return false; }
  // The used token is tested along with the state, so either mark is enough to refuse a second
  // payment.
  if (o.tokenUsed || o.state == 1) { error = QStringLiteral("该支付链接已使用，订单不能重复支付。"); return false; }
  if (o.state == 2) { error = QStringLiteral("该支付订单已作废，请重新获取欠税信息并缴款。"); return false; }
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT entry_ids FROM pay_orders WHERE ticket = ?"));
  q.addBindValue(Bv(o.ticket));
  std::vector<qint64> ids;
  if (!st.Exec(q, "MarkOrderPaid")) return storage();
  if (q.next())
    for (const QString& s : q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.push_back(s.toLongLong());
  q.finish();
  if (ids.empty()) {
    // An order without its entry list (issued by an earlier build) covers what is still unpaid.
    for (const Entry& e : EntriesOfItem(st, o.itemKey))
      if (e.status != 1) ids.push_back(e.id);
  }
  QSqlQuery u(st.db());
  // The condition on the state lets the update succeed once: it changes one row for an open order
  // and none for any other.
  u.prepare(QStringLiteral("UPDATE pay_orders SET state = 1, token_used = 1 WHERE ticket = ? AND state = 0"));
  u.addBindValue(Bv(o.ticket));
  if (!txn.Ok() || !st.Exec(u, "MarkOrderPaid")) return storage();
  // No row changed means the order was no longer open. Returning here, before MarkPaid, leaves the
  // arrears as they were.
  if (u.numRowsAffected() != 1) {
    error = QStringLiteral("支付订单状态已变化，请刷新后重试。");
    return false;
  }
  // The payment record takes over the order's own ticket and way, so it can be traced back to the
  // order. ServerPay, which has no order, draws a new number instead.
  const qint64 amount = MarkPaid(st, o.itemKey, ids, o.payWay, o.ticket);
  // Nothing is reported paid that is not stored: the commit counts too.
  if (!txn.Ok() || !txn.Commit()) return storage();
  st.Announce(QStringLiteral("MarkOrderPaid"), QStringLiteral("缴款成功1笔，共计%1元。").arg(Yuan(amount)));
  return true;
}

}  // namespace hostsim::detail
