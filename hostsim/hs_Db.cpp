// SQLite schema of the substitute host: created on first open, migrated by version.
#include <sys/stat.h>

#include <QAtomicInt>
#include <algorithm>
#include <cstring>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTextStream>
#include <QUrl>
#include <QUuid>

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

namespace {

// Version 1: the first published layout.
const char* const kSchemaV1[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE agents(nsr_id INTEGER PRIMARY KEY, nsr_key TEXT, name TEXT, tax_no TEXT,"
    " nsrdah TEXT, fbmbh TEXT, seq INTEGER)",
    "CREATE TABLE persons(key TEXT PRIMARY KEY, agent_id INTEGER, name TEXT, name_tag TEXT,"
    " cert_type TEXT, cert_no TEXT, list_mark TEXT, search_key TEXT, nsrdah TEXT, fbmbh TEXT,"
    " seq INTEGER)",
    "CREATE INDEX persons_agent ON persons(agent_id, seq)",
    "CREATE TABLE tax_items(key TEXT PRIMARY KEY, agent_id INTEGER, person_key TEXT,"
    " report_type INTEGER, decl_type TEXT, period_from TEXT, period_to TEXT, status INTEGER,"
    " pay_way INTEGER, pay_group TEXT, agreement_key TEXT, jsyy_dm TEXT, jsyy_bz TEXT,"
    " tqjn_bz TEXT, delay_flag TEXT, seq INTEGER)",
    "CREATE INDEX tax_items_agent ON tax_items(agent_id, seq)",
    "CREATE TABLE arrears(id INTEGER PRIMARY KEY AUTOINCREMENT, item_key TEXT, seq INTEGER,"
    " group_key TEXT, parent_key TEXT, deadline TEXT, tax INTEGER, late_fee INTEGER,"
    " status INTEGER, deferred_until TEXT)",
    "CREATE INDEX arrears_item ON arrears(item_key, seq)",
    "CREATE TABLE agreements(key TEXT PRIMARY KEY, person_key TEXT, bank_name TEXT,"
    " account_no TEXT, seq INTEGER)",
    "CREATE INDEX agreements_person ON agreements(person_key, seq)",
    "CREATE TABLE payment_records(id INTEGER PRIMARY KEY AUTOINCREMENT, agent_id INTEGER,"
    " person_key TEXT, name TEXT, cert_type TEXT, cert_no TEXT, period_from TEXT, period_to TEXT,"
    " report_type INTEGER, zsje INTEGER, znj INTEGER, ticket TEXT, zfje INTEGER, state INTEGER,"
    " pay_way INTEGER, pay_date TEXT, item_key TEXT)",
    "CREATE INDEX payment_records_agent ON payment_records(agent_id, period_from)",
    "CREATE TABLE pay_orders(ticket TEXT PRIMARY KEY, agent_id INTEGER, item_key TEXT,"
    " person_key TEXT, report_type INTEGER, name TEXT, deadline TEXT, total INTEGER,"
    " invoice_date TEXT, state INTEGER, pay_way INTEGER)",
    "CREATE TABLE codes(kind TEXT, code TEXT, name TEXT, PRIMARY KEY(kind, code))",
    "CREATE TABLE enterprise_size(agent_id INTEGER, year INTEGER, code TEXT,"
    " PRIMARY KEY(agent_id, year))",
    "CREATE TABLE default_periods(agent_id INTEGER PRIMARY KEY, start TEXT, end TEXT)",
    "CREATE TABLE user_config(section TEXT, key TEXT, value TEXT, PRIMARY KEY(section, key))",
};

// Version 2: payment tokens, QR data, deferral notices and the usage-event store.
const char* const kMigrateV1toV2[] = {
    "ALTER TABLE tax_items ADD COLUMN pay_feedback INTEGER DEFAULT 0",
    "ALTER TABLE tax_items ADD COLUMN qr_data TEXT DEFAULT ''",
    "ALTER TABLE tax_items ADD COLUMN delay_notice TEXT DEFAULT ''",
    "ALTER TABLE pay_orders ADD COLUMN token TEXT",
    "ALTER TABLE pay_orders ADD COLUMN token_used INTEGER DEFAULT 0",
    "ALTER TABLE pay_orders ADD COLUMN entry_ids TEXT DEFAULT ''",
    "ALTER TABLE payment_records ADD COLUMN cert_issued INTEGER DEFAULT 0",
    "CREATE INDEX pay_orders_token ON pay_orders(token)",
    "CREATE TABLE usage_events(id INTEGER PRIMARY KEY AUTOINCREMENT, received TEXT, json TEXT)",
};

// Indexes of the list reads, made on every open when missing: they change no layout, so files
// stay readable by every build, and files of earlier builds get them on their first open.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS pay_orders_item ON pay_orders(item_key, state)",
    "CREATE INDEX IF NOT EXISTS pay_orders_agent ON pay_orders(agent_id, state, invoice_date)",
    "CREATE INDEX IF NOT EXISTS tax_items_person ON tax_items(person_key)",
};

// One code-table entry. The pair (kind, code) is the primary key of the codes table, so a pair
// listed twice below would keep the name of its first row.
struct CodeRow { const char* kind; const char* code; const char* name; };
// OpenDatabase offers these rows to the file on each open. A row added here therefore reaches
// existing files too, while a changed name does not: the insert ignores a pair the file already
// holds.
const CodeRow kCodes[] = {
    {"cert", "201", "居民身份证"},
    {"cert", "208", "外国护照"},
    {"cert", "210", "港澳居民来往内地通行证"},
    {"cert", "213", "台湾居民来往大陆通行证"},
    {"cert", "233", "外国人永久居留身份证"},
    {"cert", "238", "港澳居民居住证"},
    {"bblb", "1", "预缴纳税申报"},
    {"bblb", "2", "年度汇算清缴"},
    {"sblx", "01", "正常申报"},
    {"sblx", "02", "更正申报"},
    {"sblx", "03", "逾期申报"},
    {"jkzt", "0", "待缴款"},
    {"jkzt", "1", "缴款成功"},
    {"jkzt", "2", "缴款失败"},
    {"jkzt", "3", "已作废"},
    {"jkzt", "6", "缴款状态不明"},
    {"jkfs", "1", "三方协议缴款"},
    {"jkfs", "2", "银联缴款"},
    {"jkfs", "3", "银行端查询缴款"},
    {"jkfs", "4", "扫码缴款"},
};

// Leaves err untouched on success, so in a chain of ok && Run(...) the text stays that of the
// statement that broke the chain.
bool Run(QSqlDatabase& db, const char* sql, QString& err) {
  QSqlQuery q(db);
  if (!q.exec(QString::fromUtf8(sql))) {
    err = QStringLiteral("数据库操作失败：%1（%2）").arg(q.lastError().text(), QString::fromUtf8(sql));
    return false;
  }
  return true;
}

// Numbers the connection names. Qt keeps connections in one process-wide registry, and adding a
// name already in use would replace the other connection.
QAtomicInt g_connections;

// The layout version a database holds: its meta table's version, 1 for a meta table without one
// (the first layout), 0 without a meta table.
int SchemaVersion(QSqlDatabase& db) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")) && q.next()) return q.value(0).toInt();
  QSqlQuery t(db);
  return t.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'")) && t.next() &&
                 t.value(0).toInt() > 0
             ? 1
             : 0;
}

QString NewerVersionText(const QString& path, int version) {
  return QStringLiteral("数据库“%1”由更新版本的程序创建（版本 %2），无法打开。").arg(path).arg(version);
}

// Tables and their columns; false when the file cannot be read as a database.
using Layout = QMap<QString, QSet<QString>>;
bool ReadLayout(QSqlDatabase& db, Layout& out, QString& error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p WHERE m.type = 'table'"))) {
    error = q.lastError().databaseText();
    return false;
  }
  while (q.next()) out[q.value(0).toString()].insert(q.value(1).toString());
  return true;
}

// The tables and columns a database of that version has, read from a new one made in memory.
Layout LayoutOfVersion(int version, const QString& connection) {
  Layout out;
  {
    QSqlDatabase mem = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    mem.setDatabaseName(QStringLiteral(":memory:"));
    QString err;
    if (mem.open()) {
      for (const char* sql : kSchemaV1) Run(mem, sql, err);
      if (version >= 2)
        for (const char* sql : kMigrateV1toV2) Run(mem, sql, err);
      ReadLayout(mem, out, err);
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return out;
}

// What a layout lacks of another, as "table" or "table.column".
QStringList Missing(const Layout& want, const Layout& have) {
  QStringList out;
  for (auto t = want.cbegin(); t != want.cend(); ++t) {
    const auto h = have.constFind(t.key());
    if (h == have.cend()) {
      out << t.key();
      continue;
    }
    QStringList cols;
    for (const QString& c : t.value())
      if (!h->contains(c)) cols << t.key() + QLatin1Char('.') + c;
    cols.sort();
    out << cols;
  }
  return out;
}

// A read-only look at an existing file on a connection of its own (nothing is written, so a
// refused file keeps every byte). `immutable` reads the main file alone, without locks and
// without creating the companion files a read of a WAL database makes beside it.
class TReadOnlyLook {
 public:
  TReadOnlyLook(const QString& path, const QString& connection, bool immutable) : connection_(connection) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(immutable ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=ro"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) error_ = db.lastError().text();
  }
  ~TReadOnlyLook() {
    {
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
  }
  QSqlDatabase Db() const { return QSqlDatabase::database(connection_, false); }
  QString Error() const { return error_; }

 private:
  QString connection_, error_;
};

// Why an existing file must not be opened as this host's database (empty: it may). Missing and
// empty files are new databases. Nothing of another program's is written into, nor a file
// whose layout is incomplete, nor one damaged inside its pages.
QString Refusal(const QString& path, const QString& connection) {
  struct stat sb {};
  if (::stat(QFile::encodeName(path).constData(), &sb) != 0) return QString();
  // Refused before anything opens it: reading a FIFO would wait for a writer.
  if (!S_ISREG(sb.st_mode)) return QStringLiteral("数据库“%1”不是普通文件（而是文件夹、命名管道或设备），无法打开。").arg(path);
  if (sb.st_size == 0) return QString();
  const QString unchanged = QStringLiteral("文件未作改动。");
  {
    TReadOnlyLook look(path, connection + QStringLiteral("-look"), true);
    Layout have;
    QString why = look.Error();
    QSqlDatabase db = look.Db();
    if (!why.isEmpty() || !ReadLayout(db, have, why)) return QStringLiteral("数据库“%1”无法读取：%2。%3").arg(path, why, unchanged);
    const int version = SchemaVersion(db);
    if (version > kSchemaVersion) return NewerVersionText(path, version);
    if (version < 1)
      return QStringLiteral("数据库“%1”不是本程序的数据库（其中没有本程序的数据表）。%2").arg(path, unchanged);
    const QStringList missing = Missing(LayoutOfVersion(version, connection + QStringLiteral("-layout")), have);
    if (!missing.isEmpty()) {
      const QString list = missing.mid(0, 8).join(QStringLiteral("、")) + (missing.size() > 8 ? QStringLiteral("等") : QString());
      return QStringLiteral("数据库“%1”的数据表不完整（缺少 %2）。%3").arg(path, list, unchanged);
    }
  }
  // Damage inside the pages (the header can be whole): SQLite's quick check reads every page
  // of every table and index, with the log of a WAL database when there is one. A WAL database
  // without its log is read alone, as a read of it would leave companion files beside it.
  QFile head(path);
  const bool walMode = head.open(QIODevice::ReadOnly) && head.read(20).mid(18, 2) == QByteArray("\2\2", 2);
  const bool logBeside = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
  TReadOnlyLook look(path, connection + QStringLiteral("-check"), walMode && !logBeside);
  QStringList problems;
  QString why = look.Error();
  if (why.isEmpty()) {
    QSqlQuery q(look.Db());
    if (!q.exec(QStringLiteral("PRAGMA quick_check(3)"))) why = q.lastError().databaseText();
    while (why.isEmpty() && q.next()) problems << q.value(0).toString();
    if (why.isEmpty() && problems != QStringList{QStringLiteral("ok")})
      why = problems.join(QLatin1Char(' ')).remove(QStringLiteral("*** in database main ***")).simplified();
  }
  if (!why.isEmpty()) return QStringLiteral("数据库“%1”已损坏（完整性检查：%2）。%3").arg(path, why, unchanged);
  return QString();
}

}  // namespace

bool OpenDatabase(SimState& st, const QString& path) {
  st.connection = QStringLiteral("hostsim-%1").arg(g_connections.fetchAndAddRelaxed(1));
  st.dbPath = path;
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), st.connection);
  if (path != QLatin1String(":memory:")) {
    st.dbError = Refusal(path, st.connection);
    if (!st.dbError.isEmpty()) return false;
    QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) QDir().mkpath(fi.absolutePath());
  }
  db.setDatabaseName(path);
  // A momentary lock of another connection is waited for instead of failing the write.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    st.dbError = QStringLiteral("无法打开数据库“%1”：%2").arg(path, db.lastError().text());
    return false;
  }
  st.directSql = DirectSqlUsable(db);
  QString err;
  Run(db, "PRAGMA foreign_keys = OFF", err);
  Run(db, "PRAGMA synchronous = NORMAL", err);
  // Lists of 100,000 records read most of the file: map it and keep its pages between reads.
  Run(db, "PRAGMA mmap_size = 1073741824", err);
  Run(db, "PRAGMA cache_size = -65536", err);

  int version = SchemaVersion(db);
  if (version > kSchemaVersion) {
    st.dbError = NewerVersionText(path, version);
    return false;
  }
  db.transaction();
  bool ok = true;
  if (version == 0) {
    for (const char* sql : kSchemaV1) ok = ok && Run(db, sql, err);
    version = 1;
  }
  if (ok && version == 1) {
    for (const char* sql : kMigrateV1toV2) ok = ok && Run(db, sql, err);
    version = 2;
  }
  for (const char* sql : kIndexes) ok = ok && Run(db, sql, err);
  if (ok) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', ?)"));
    q.addBindValue(Bv(QString::number(version)));
    ok = q.exec();
    if (!ok) err = q.lastError().text();
  }
  if (ok) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO codes(kind, code, name) VALUES(?, ?, ?)"));
    for (const CodeRow& c : kCodes) {
      q.addBindValue(Bv(QString::fromUtf8(c.kind)));
      q.addBindValue(Bv(QString::fromUtf8(c.code)));
      q.addBindValue(Bv(QString::fromUtf8(c.name)));
      if (!q.exec()) { ok = false; err = q.lastError().text(); break; }
    }
  }
  if (!ok) {
    db.rollback();
    st.dbError = QStringLiteral("数据库“%1”无法初始化：%2").arg(path, err);
    return false;
  }
  if (!db.commit()) {
    db.rollback();
    st.dbError = QStringLiteral("数据库“%1”无法初始化：%2").arg(path, db.lastError().text());
    return false;
  }
  // Only now: a new file's layout is then in the file itself, so that a process killed before
  // its first checkpoint leaves a file that is recognisably this host's.
  Run(db, "PRAGMA journal_mode = WAL", err);
  st.dbOk = true;
  return true;
}

// Changes how long this connection waits for a lock, replacing the value set at open. It is not
// stored in the file. Negative input becomes 0, which means a locked database fails at once.
bool SetBusyTimeout(SimState& st, int milliseconds) {
  QSqlQuery q(st.db());
  return q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, milliseconds)));
}

// Can be called twice and after a failed open: the cleared name turns the second call into a
// no-op.
void CloseDatabase(SimState& st) {
  if (st.connection.isEmpty()) return;
  {
    // The handle lives in its own block because Qt requires that no QSqlDatabase copy is left when
    // removeDatabase runs. The false argument keeps the lookup from opening a closed connection
    // just to close it.
    QSqlDatabase db = QSqlDatabase::database(st.connection, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(st.connection);
  st.connection.clear();
}

// Returns def both when the key is missing and when the read fails. A stored empty string counts
// as a value and is returned as it is.
QString SimState::Setting(const QString& key, const QString& def) const {
  QSqlQuery q(db());
  q.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
  q.addBindValue(Bv(key));
  if (q.exec() && q.next()) return q.value(0).toString();
  return def;
}

// Goes through Exec, so inside a write transaction a failure here also dooms the transaction;
// outside one the statement commits by itself.
bool SimState::SetSetting(const QString& key, const QString& value) {
  QSqlQuery q(db());
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)"));
  q.addBindValue(Bv(key));
  q.addBindValue(Bv(value));
  return Exec(q, "SetSetting");
}

// Runs a prepared statement and records its failure. Inside a transaction the failure also marks
// the transaction, so a caller may ignore the result of single writes and rely on CommitWrite
// returning false.
bool SimState::Exec(QSqlQuery& q, const char* what) {
  if (q.exec()) return true;
  const QSqlError e = q.lastError();
  if (txnDepth > 0) WriteFailed(e.nativeErrorCode().toInt(), e.databaseText());
  DebugRecord r{DebugRecord::LogW, QStringLiteral("[hostsim.%1]%2").arg(QString::fromUtf8(what), e.text()),
                QString(), QByteArray(), 0};
  debug.push_back(r);
  AppendLogLine(r.text);
  return false;
}

// Keeps the text of the first failure, as later ones may only follow from it. The flag makes the
// outermost CommitWrite roll back.
void SimState::WriteFailed(int sqliteCode, const QString& driverText) {
  if (!txnFailed) storageError = StorageFailureText(sqliteCode, driverText);
  txnFailed = true;
}

namespace {
// Runs a transaction statement; the SQLite code of a failure is kept (the driver's own
// transaction calls drop it).
bool RunTxn(SimState& st, const char* sql) {
  QSqlQuery q(st.db());
  if (q.exec(QString::fromLatin1(sql))) return true;
  const QSqlError e = q.lastError();
  // Same first-failure rule as WriteFailed: a ROLLBACK that fails after a bad write does not hide
  // the cause of the bad write.
  if (!st.txnFailed) st.storageError = StorageFailureText(e.nativeErrorCode().toInt(), e.databaseText());
  st.txnFailed = true;
  st.LogWarning(QString::fromLatin1(sql), e.text());
  return false;
}
}  // namespace

// Transactions nest by counting: only the outermost call talks to SQLite. Each call that returned
// true needs exactly one CommitWrite or RollbackWrite. With an inner pair the depth goes 1, 2, 1,
// 0, and COMMIT runs at 0.
bool SimState::BeginWrite() {
  if (txnDepth > 0) {
    ++txnDepth;
    return true;
  }
  // Cleared only at the outermost begin, so the error text of a finished transaction stays
  // readable until the next one starts.
  txnFailed = false;
  storageError.clear();
  // IMMEDIATE takes the write lock now, so a conflict with another writer appears here and not in
  // the middle of the work. On failure the depth stays 0, and a stray CommitWrite or RollbackWrite
  // does nothing.
  if (!RunTxn(*this, "BEGIN IMMEDIATE")) return false;
  txnDepth = 1;
  return true;
}

// For the outermost call, true means the data is committed. For a nested call it only means that
// nothing has failed so far; the outer level may still undo it all.
bool SimState::CommitWrite() {
  if (txnDepth <= 0) return false;
  if (--txnDepth > 0) return !txnFailed;
  // One failed write undoes the whole transaction, including the statements that succeeded.
  if (txnFailed) {
    RunTxn(*this, "ROLLBACK");
    txnFailed = true;
    return false;
  }
  if (RunTxn(*this, "COMMIT")) return true;
  // A commit that failed may leave the transaction open: nothing of it is kept.
  QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
  return false;
}

// There are no savepoints, so a nested rollback cannot undo just its own part. It marks the
// transaction, and an outer CommitWrite then rolls everything back and returns false. This call
// sets no storageError, so the text is empty when no statement failed.
void SimState::RollbackWrite() {
  if (txnDepth <= 0) return;
  txnFailed = true;
  if (--txnDepth > 0) return;
  // The result is ignored because SQLite ends a transaction by itself after some errors, and
  // ROLLBACK then has nothing to end.
  QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
}

// Only logs. Unlike Exec it leaves the transaction state alone, so a caller that must stop the
// commit has to mark the failure itself, as RunTxn does.
void SimState::LogWarning(const QString& where, const QString& text) {
  DebugRecord r{DebugRecord::LogW, QStringLiteral("[hostsim.%1]%2").arg(where, text), QString(), QByteArray(), 0};
  debug.push_back(r);
  AppendLogLine(r.text);
}

// Opens and closes the file for each line. An empty logFile turns file logging off, and a file
// that cannot be opened is skipped silently: reporting it through LogWarning would come back here.
void SimState::AppendLogLine(const QString& line) {
  if (logFile.isEmpty()) return;
  QFile f(logFile);
  if (!f.open(QIODevice::Append | QIODevice::Text)) return;
  QTextStream ts(&f);
  ts << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) << line << '\n';
}

QString CodeNameUncached(SimState& st, const QString& kind, const QString& code);

// A stored text that is not a number gives 0, while a missing setting gives 1.
int CurrentAgentId(const SimState& st) { return st.Setting(QStringLiteral("current_agent"), QStringLiteral("1")).toInt(); }

QString CodeName(SimState& st, const QString& kind, const QString& code) {
  // Views ask for names on every paint of a cell; the code tables do not change while open.
  const QString cacheKey = kind + QChar(0) + code;
  // The zero character between the parts keeps pairs apart: without it, kind "a" with code "bc"
  // and kind "ab" with code "c" would share one key.
  auto it = st.codeCache.constFind(cacheKey);
  if (it != st.codeCache.constEnd()) return *it;
  QString name = CodeNameUncached(st, kind, code);
  // Unknown codes are cached too, as empty names. Once 10000 entries are held nothing is evicted;
  // further pairs are simply read each time.
  if (st.codeCache.size() < 10000) st.codeCache.insert(cacheKey, name);
  return name;
}

QString CodeNameUncached(SimState& st, const QString& kind, const QString& code) {
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT name FROM codes WHERE kind = ? AND code = ?"));
  q.addBindValue(Bv(kind));
  q.addBindValue(Bv(code));
  if (q.exec() && q.next()) return q.value(0).toString();
  return QString();
}

namespace {
// The order is a contract with ReadPerson, which reads by position 0 to 10. LoadPersons spells out
// the same list without the leading key, so all three change together.
const char* const kPersonCols = "key, name, name_tag, cert_type, cert_no, list_mark, search_key, nsrdah, fbmbh, agent_id, seq";
// Works for any row type whose value(i) offers toString and toInt: QSqlQuery in LoadPerson,
// ReaderValues in LoadPersons.
template <class Row>
std::shared_ptr<PersonRow> ReadPerson(Row& q) {
  auto row = std::make_shared<PersonRow>();
  row->key = q.value(0).toString();
  row->name = q.value(1).toString();
  row->nameTag = q.value(2).toString();
  row->certType = q.value(3).toString();
  row->certNo = q.value(4).toString();
  row->listMark = q.value(5).toString();
  row->searchKey = q.value(6).toString();
  row->nsrdah = q.value(7).toString();
  row->fbmbh = q.value(8).toString();
  row->agentId = q.value(9).toInt();
  // The row's id is the seq column, not the text key.
  row->id = q.value(10).toInt();
  return row;
}
// Statement seen through the QSqlQuery calls that ReadPerson makes.
struct ReaderValues {
  Statement& r;
  struct V {
    Statement& r;
    int c;
    QString toString() const { return r.Text(c); }
    int toInt() const { return r.Int(c); }
  };
  V value(int c) { return V{r, c}; }
};
// Above this size the whole cache is dropped. Rows still in use survive, since their holders share
// ownership.
constexpr int kPersonCacheLimit = 200000;
}  // namespace

// Returns null for an unknown key, so callers have to check. Callers asking for the same key get
// the same object while it stays cached, so a change to it is seen by all of them.
std::shared_ptr<PersonRow> LoadPerson(SimState& st, const QString& key) {
  auto it = st.personCache.find(key);
  if (it != st.personCache.end()) return it.value();
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT %1 FROM persons WHERE key = ?").arg(QLatin1String(kPersonCols)));
  q.addBindValue(Bv(key));
  std::shared_ptr<PersonRow> row;
  if (q.exec() && q.next()) row = ReadPerson(q);
  if (st.personCache.size() > kPersonCacheLimit) st.personCache.clear();
  st.personCache.insert(key, row);  // absent persons are cached too (null)
  return row;
}

// Fills the cache in bulk so that the LoadPerson calls that follow need no query each.
void LoadPersons(SimState& st, const QStringList& keys) {
  QSet<QString> wanted;
  QStringList missing;
  for (const QString& k : keys)
    if (!st.personCache.contains(k) && !wanted.contains(k)) {
      wanted.insert(k);
      missing << k;
    }
  if (missing.isEmpty()) return;
  // With 199,000 rows cached and 2,000 missing, the sum exceeds 200,000 and the cache is emptied
  // first. Requested keys that were cached before go too; LoadPerson reads those again on demand.
  if (st.personCache.size() + missing.size() > kPersonCacheLimit) st.personCache.clear();
  const bool ok = SelectRunsByKey(st, "persons", "key", "name, name_tag, cert_type, cert_no, list_mark, search_key, nsrdah, fbmbh, agent_id, seq",
                                  "seq", missing, "LoadPersons", [&](const QString&, bool, Statement& r) {
                                    ReaderValues q{r};
                                    auto row = ReadPerson(q);
                                    // What is still in wanted after the read are the keys without
                                    // a row.
                                    wanted.remove(row->key);
                                    st.personCache.insert(row->key, row);
                                  });
  if (!ok) return;  // left to the one-by-one reads
  for (const QString& k : wanted) st.personCache.insert(k, nullptr);
}

bool SelectRunsByKey(SimState& st, const char* table, const char* keyCol, const char* cols, const char* order,
                     const QStringList& keys, const char* what,
                     const std::function<void(const QString& key, bool firstOfKey, Statement& row)>& onRow) {
  QSet<QByteArray> wanted;
  wanted.reserve(keys.size());
  for (const QString& k : keys) wanted.insert(k.toUtf8());
  if (wanted.isEmpty()) return true;
  QString current;
  QByteArray currentUtf8;
  bool any = false, keep = false, first = false;
  auto row = [&](Statement& r) {
    const QByteArrayView key = r.Utf8(0);
    if (!any || key != QByteArrayView(currentUtf8)) {
      any = true;
      // Kept in one buffer: most runs are one or two rows long.
      currentUtf8.resize(key.size());
      if (!key.isEmpty()) memcpy(currentUtf8.data(), key.data(), size_t(key.size()));
      keep = wanted.contains(currentUtf8);
      current = keep ? QString::fromUtf8(currentUtf8) : QString();
      first = true;
    }
    if (keep) onRow(current, first, r);
    first = false;
  };
  auto binds = [&wanted] {
    QVariantList b;
    b.reserve(wanted.size());
    for (const QByteArray& k : wanted) b << QVariant(QString::fromUtf8(k));
    return b;
  };
  return SelectInKeyOrder(st, table, keyCol, cols, order, wanted.size(), binds, what, row);
}

bool SelectInKeyOrder(SimState& st, const char* table, const char* keyCol, const char* cols, const char* order,
                      qint64 distinctKeys, const std::function<QVariantList()>& binds, const char* what,
                      const std::function<void(Statement&)>& onRow) {
  qint64 rows = 0;
  {
    Statement n(st, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)), what);
    if (n.Exec() && n.Next()) rows = n.Int64(0);
  }
  const QString select = QStringLiteral("SELECT %1, %2 FROM %3").arg(QLatin1String(keyCol), QLatin1String(cols), QLatin1String(table));
  const QString orderBy = QStringLiteral(" ORDER BY %1, %2").arg(QLatin1String(keyCol), QLatin1String(order));
  // One pass over an index costs about a seventh of a seek per key: below that share the keys
  // are asked for, past it the whole table is read.
  if (distinctKeys * 7 < rows)
    return SelectByKeys(st, select + QStringLiteral(" WHERE %1 IN (%2)").arg(QLatin1String(keyCol), QStringLiteral("%1")) + orderBy,
                        binds(), what, onRow);
  Statement r(st, select + orderBy, what);
  if (!r.Exec()) return false;
  while (r.Next()) onRow(r);
  return r.Ok();
}

// The template must contain %1 once, where the list of question marks goes. A key given twice in
// different chunks would deliver its rows twice, so keys should be distinct.
bool SelectByKeys(SimState& st, const QString& sqlTemplate, const QVariantList& keys, const char* what,
                  const std::function<void(Statement&)>& onRow) {
  // Keeps the statement well below SQLite's limit on bound parameters.
  constexpr qsizetype kChunk = 500;
  if (keys.isEmpty()) return true;
  // All runs use the same number of marks, so the statement is prepared once. 1,200 keys take
  // three runs; the third binds the last 200 keys and then the last key 300 more times.
  const qsizetype chunk = std::min(kChunk, keys.size());
  QString marks;
  marks.reserve(chunk * 2);
  for (qsizetype i = 0; i < chunk; ++i) marks += i ? QLatin1String(",?") : QLatin1String("?");
  Statement r(st, sqlTemplate.arg(marks), what);
  for (qsizetype at = 0; at < keys.size() && r.Ok(); at += chunk) {
    // The last chunk repeats its last key where it runs short: IN ignores the repeats.
    for (qsizetype i = 0; i < chunk; ++i) r.Bind(int(i), keys[std::min(at + i, keys.size() - 1)]);
    if (!r.Exec()) break;
    while (r.Next()) onRow(r);
  }
  return r.Ok();
}

}  // namespace hostsim::detail
