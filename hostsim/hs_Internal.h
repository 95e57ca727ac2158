// Internal state of the substitute host, shared by every host object it hands out.
#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "hostsim/HostSim.h"
#include "host/hv_Impl.h"

struct sqlite3;
struct sqlite3_stmt;
class QTemporaryDir;

namespace hostsim::detail {

inline QString Q(const HvWStr& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
inline HvWStr W(const QString& s) {
  return HvWStr(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}
// Bind values: text is stored as '' rather than NULL, so that SQL comparisons with '' hold.
inline QVariant Bv(const QString& s) { return s.isNull() ? QVariant(QString(0, QChar())) : QVariant(s); }
inline QVariant Bv(const QVariant& v) {
  if (v.typeId() == QMetaType::QString && v.toString().isNull()) return QVariant(QString(0, QChar()));
  return v;
}
template <class T>
QVariant Bv(const T& v) {
  return QVariant::fromValue(v);
}
QString GuidText(const HvGuid& g);
QString PtrText(const void* p);
// Currency <-> decimal text ("1234.5" style is for views; the host writes two decimals).
QString MoneyText(HvCurrency c);

// One injected result of a server operation.
struct Injected {
  int result = -1;
  QString text;
};

struct SimState {
  SimState();
  ~SimState();

  // Database.
  QString connection;
  QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
  QString dbPath;
  bool dbOk = false;
  QString dbError;
  // Bulk reads go straight to SQLite through the connection's handle when the driver's SQLite is
  // the one this library links (checked at open); otherwise through QSqlQuery.
  bool directSql = false;
  QString Setting(const QString& key, const QString& def = QString()) const;
  bool SetSetting(const QString& key, const QString& value);
  // Runs a statement; false (and a log record) on failure. A failure inside a write transaction
  // marks the transaction failed.
  bool Exec(QSqlQuery& q, const char* what);

  // Write transactions. The outermost BeginWrite takes the write lock at once (BEGIN IMMEDIATE,
  // waiting up to the busy timeout), so a writer never works on a snapshot that another connection
  // changes under it; inner ones join it. CommitWrite ends one level: the outermost commits, or
  // rolls back when anything inside failed or the commit itself fails. RollbackWrite gives up the
  // transaction. storageError holds the user's words for the first failure.
  bool BeginWrite();
  bool CommitWrite();
  void RollbackWrite();
  void WriteFailed(int sqliteCode, const QString& driverText);
  bool WriteOk() const { return !txnFailed; }
  QString storageError;
  int txnDepth = 0;
  bool txnFailed = false;

  // Debugger.
  bool traceOn = true;
  QString logFile;
  std::vector<DebugRecord> debug;
  void AppendLogLine(const QString& line);

  // Calls and UI.
  std::vector<CallRecord> calls;
  void Record(const QString& op, const QStringList& args = {});
  std::deque<int> mbAnswers;
  std::deque<bool> confirmAnswers;
  std::deque<QString> folderAnswers;
  std::deque<bool> checkAnswers;
  std::vector<UiRecord> ui;
  bool interactive = false;
  std::optional<PrintTestHook> printHook;
  std::function<void(const QString&, const QString&)> resultListener;
  // Tells the host's listener what a state-changing operation did.
  void Announce(const QString& op, const QString& text) const {
    if (resultListener && !text.isEmpty()) resultListener(op, text);
  }
  // A warning record of the host itself (also written to the log file).
  void LogWarning(const QString& where, const QString& text);
  QStringList shareTrace;
  int modalRefreshes = 0;

  // Injected results of server operations, by operation name.
  std::map<QString, std::deque<Injected>> injected;
  bool TakeInjected(const QString& op, Injected& out);
  std::set<QString> notCreatable;  // registry-form GUIDs the factory refuses

  // The host's one clock: every date the host uses (demo data, default period, server dates and
  // ticket numbers, documents, deferrals) is read here. Unset, it is the machine's date, read at
  // each use so that a host running past midnight moves on with it.
  QDate fixedToday;
  QDate Today() const { return fixedToday.isValid() ? fixedToday : QDate::currentDate(); }
  QString TodayText() const { return Today().toString(Qt::ISODate); }

  // Environment.
  QString appDir, tempDir, region = QStringLiteral("Default"), userConfigFile;
  // The temporary folder: the one set, else a folder of this host's own, removed with it, so
  // that what the host writes there never outlives it.
  QString TempDir();
  std::unique_ptr<QTemporaryDir> ownTemp;
  bool localNetConfig = true;
  struct Portal { QString address; int port = 0; };
  QHash<QString, Portal> portals;  // upper-case communication name -> server

  // Person cache for the views' per-cell lookups; cleared whenever persons change.
  QHash<QString, std::shared_ptr<struct PersonRow>> personCache;
  void PersonsChanged() { personCache.clear(); }
  QHash<QString, QString> codeCache;  // kind NUL code -> name
};
using StatePtr = std::shared_ptr<SimState>;

// One write transaction of an operation (see SimState::BeginWrite): given up unless committed.
class WriteScope {
 public:
  explicit WriteScope(SimState& st) : st_(st), began_(st.BeginWrite()) {}
  ~WriteScope() {
    if (began_ && !done_) st_.RollbackWrite();
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  // False once the transaction could not begin or a write inside failed.
  bool Ok() const { return began_ && st_.WriteOk(); }
  bool Commit() {
    if (!began_ || done_) return false;
    done_ = true;
    return st_.CommitWrite();
  }
  QString Error() const { return st_.storageError; }

 private:
  SimState& st_;
  bool began_;
  bool done_ = false;
};

// Database schema; opens (creating or migrating) the database of the state.
constexpr int kSchemaVersion = 2;
bool OpenDatabase(SimState& st, const QString& path);
constexpr int kBusyTimeoutMs = 5000;
bool DirectSqlUsable(const QSqlDatabase& db);
bool DirectSqlBuilt();  // built with SQLite's own header
bool SetBusyTimeout(SimState& st, int milliseconds);
void CloseDatabase(SimState& st);

// Person row as stored.
struct PersonRow {
  QString key, name, nameTag, certType, certNo, listMark, searchKey, nsrdah, fbmbh;
  int agentId = 0;
  int id = 0;  // the person's own identity (its register sequence number)
};
std::shared_ptr<PersonRow> LoadPerson(SimState& st, const QString& key);
// Puts the persons of these keys into the person cache with one statement (absent ones too).
void LoadPersons(SimState& st, const QStringList& keys);

// The user's words for a failed database operation, naming the cause (disk full, locked,
// read-only, ...) from SQLite's result code.
QString StorageFailureText(int sqliteCode, const QString& driverText);

// Hands out one shared copy of each distinct text, so that records loaded in bulk hold one block
// per repeated value (periods, deadlines, codes) instead of one each.
class TextPool {
 public:
  QString operator()(const QString& s) {
    if (s.isEmpty()) return s;
    auto it = pool_.constFind(s);
    if (it != pool_.constEnd()) return *it;
    if (pool_.size() < kLimit) pool_.insert(s);
    return s;
  }
  // The same from stored text, without making a new string for a text seen before.
  QString FromUtf8(QByteArrayView utf8);

 private:
  static constexpr qsizetype kLimit = 4096;
  QSet<QString> pool_;
  QHash<QByteArray, QString> bytes_;
};

// One prepared statement run straight on SQLite through the connection's own handle (the generic
// value layer of the SQL module costs more than the query itself on lists of 100,000 records), or
// through QSqlQuery where the driver gives no handle. Values are bound by position from 0; Exec
// runs the statement again with the values bound last, Next steps through its rows; Run is Exec
// for a statement without rows.
class Statement {
 public:
  Statement(SimState& st, const QString& sql, const char* what);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return ok_; }
  int ErrorCode() const { return code_; }
  QString ErrorText() const { return error_; }
  void Bind(int index, const QVariant& value);
  void BindText(int index, const QString& text);  // a null text is stored as ''
  void BindInt(int index, qint64 value);
  bool Exec();
  bool Run();
  bool Next();  // false at the end and on failure (then Ok() is false)
  QString Text(int col);
  QByteArrayView Utf8(int col);  // valid until the next row
  QString PooledText(int col, TextPool& pool);
  qint64 Int64(int col);
  int Int(int col) { return static_cast<int>(Int64(col)); }
  QVariant Value(int col);

 private:
  void Failed(const QString& text, int code);
  void EndRun();
  void Check(int rc);
  SimState& st_;
  const char* what_;
  ::sqlite3* db_ = nullptr;
  ::sqlite3_stmt* stmt_ = nullptr;
  std::optional<QSqlQuery> q_;
  bool ok_ = true, pending_ = false, stepping_ = false;
  int code_ = 0;
  QString error_;
  QByteArray utf8_;
};

// Runs a SELECT whose text holds "%1" where an IN list of the keys goes, over chunks of one size,
// so that any number of keys costs a single prepared statement; onRow sees every row. The rows of
// one key come together when the statement orders by that key. False (and a log record) when a
// statement fails.
bool SelectByKeys(SimState& st, const QString& sqlTemplate, const QVariantList& keys, const char* what,
                  const std::function<void(Statement&)>& onRow);

// "SELECT keyCol, cols FROM table ORDER BY keyCol, order" for some keys: over IN lists of the
// keys (made by binds, distinct, in the order the rows should come) when they are few against the
// table's rows, else in one pass over the whole table, where onRow passes over the keys not asked.
bool SelectInKeyOrder(SimState& st, const char* table, const char* keyCol, const char* cols, const char* order,
                      qint64 distinctKeys, const std::function<QVariantList()>& binds, const char* what,
                      const std::function<void(Statement&)>& onRow);

// The rows of many keys of one table (key column first in each row, then cols), each key's rows
// together and in the given order: over IN lists when the keys are few against the table's rows,
// else in one pass over the whole table in key order that keeps the keys asked for.
bool SelectRunsByKey(SimState& st, const char* table, const char* keyCol, const char* cols, const char* order,
                     const QStringList& keys, const char* what,
                     const std::function<void(const QString& key, bool firstOfKey, Statement& row)>& onRow);

int CurrentAgentId(const SimState& st);
QString CodeName(SimState& st, const QString& kind, const QString& code);

// Host object factories (implemented in hs_Framework.cpp / hs_Managers.cpp).
HvPtr<IInterface> CreateServiceObject(const StatePtr& st, const HvGuid& service);
HvPtr<IObjectFactory> NewObjectFactory(const StatePtr& st);
HvPtr<IDebugger> NewDebugger(const StatePtr& st);
HvPtr<INsrItem> NewNsrItem(const PersonRow& row, int nsrId);
HvPtr<INsrItem> CurrentAgentItem(SimState& st);

// Interactive dialogs (hs_Interactive.cpp).
int InteractiveMessageBox(const QString& text, const QStringList& captions, const QString& title);
bool InteractiveConfirm(const QString& text);
bool InteractiveCheck(const QString& text, const QString& checkCaption, bool ticked);
QString InteractiveFolder(const QString& caption, const QString& start);
void InteractiveShowFile(const QString& path, const QString& buttonCaption, const QString& title);
void InteractiveInfo(const QString& text, int kind);  // 0 message, 1 warning, 2 error
// Offers the document to a printer through the print dialog when a printer exists; failures are
// logged, never thrown.
void InteractivePrintDocument(SimState& st, const QString& title, const QStringList& lines);

}  // namespace hostsim::detail
