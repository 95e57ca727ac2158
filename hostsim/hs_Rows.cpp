// Statements run straight on SQLite through the Qt connection's own handle (when built with
// SQLite's header, HOSTSIM_DIRECT_SQLITE), else through QSqlQuery.
#if HOSTSIM_DIRECT_SQLITE
#include <sqlite3.h>
#endif

#include <QSqlDriver>
#include <QSqlError>

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

#if HOSTSIM_DIRECT_SQLITE
namespace {
// Gives the open connection's raw handle, or null for a closed connection or a driver of another
// kind. The type name is checked first because the variant's bytes are then read as a sqlite3*.
sqlite3* HandleOf(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return nullptr;
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  // constData points at the pointer stored inside the variant, hence one dereference to reach the
  // handle itself.
  return *static_cast<sqlite3* const*>(v.constData());
}
}  // namespace

bool DirectSqlUsable(const QSqlDatabase& db) {
  if (!HandleOf(db)) return false;
  // The handle is only ours to use when the driver runs the very SQLite library we call.
  QSqlQuery q(db);
  return q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next() &&
         q.value(0).toString() == QString::fromLatin1(sqlite3_sourceid());
}
bool DirectSqlBuilt() { return true; }
#else
bool DirectSqlUsable(const QSqlDatabase&) { return false; }
bool DirectSqlBuilt() { return false; }
#endif

// Picks one of two paths for the statement's whole life: stmt_ on SQLite's own handle, or q_ as a
// QSqlQuery. The other methods test q_ to tell which, and a failed prepare clears ok_, which turns
// binding and running into no-ops.
Statement::Statement(SimState& st, const QString& sql, const char* what) : st_(st), what_(what) {
  QSqlDatabase db = st.db();
#if HOSTSIM_DIRECT_SQLITE
  db_ = st.directSql ? HandleOf(db) : nullptr;
  if (db_) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr) != SQLITE_OK) {
      Failed(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_errcode(db_));
      stmt_ = nullptr;
    }
    return;
  }
#endif
  q_.emplace(db);
  q_->setForwardOnly(true);
  if (!q_->prepare(sql)) Failed(q_->lastError().text(), q_->lastError().nativeErrorCode().toInt());
}

Statement::~Statement() {
#if HOSTSIM_DIRECT_SQLITE
  if (stmt_) sqlite3_finalize(stmt_);
#endif
}

// Inside a write transaction even a failed read is passed on to the state as a write failure, so
// the transaction's owner learns of it.
void Statement::Failed(const QString& text, int code) {
  ok_ = false;
  code_ = code;
  error_ = text;
  if (st_.txnDepth > 0) st_.WriteFailed(code, text);
  st_.LogWarning(QString::fromUtf8(what_), text);
}

// Indexes count from 0 on both paths; the direct calls add 1 because SQLite counts parameters from
// 1. A null QString still has the type QString, so it is bound as empty text and not as NULL.
void Statement::Bind(int index, const QVariant& v) {
  if (!ok_) return;
  if (q_) {
    q_->bindValue(index, Bv(v));
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Bool:
      BindInt(index, v.toLongLong());
      return;
    case QMetaType::QString:
      BindText(index, v.toString());
      return;
    default:
      if (v.isNull()) {
#if HOSTSIM_DIRECT_SQLITE
        EndRun();
        Check(sqlite3_bind_null(stmt_, index + 1));
#endif
      } else {
        BindText(index, v.toString());
      }
  }
}

void Statement::BindText(int index, const QString& text) {
  if (!ok_) return;
  if (q_) {
    q_->bindValue(index, Bv(text));
    return;
  }
#if HOSTSIM_DIRECT_SQLITE
  EndRun();
  // As UTF-8, the file's own encoding: a UTF-16 value would be translated at every comparison.
  const QByteArray s = text.toUtf8();
  // SQLite binds NULL for a null pointer, so an empty text needs a real one. SQLITE_TRANSIENT
  // makes SQLite copy the bytes, which die with s when this method returns.
  Check(sqlite3_bind_text(stmt_, index + 1, s.isNull() ? "" : s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
#endif
}

void Statement::BindInt(int index, qint64 value) {
  if (!ok_) return;
  if (q_) {
    q_->bindValue(index, QVariant(static_cast<qlonglong>(value)));
    return;
  }
#if HOSTSIM_DIRECT_SQLITE
  EndRun();
  Check(sqlite3_bind_int64(stmt_, index + 1, value));
#endif
}

// SQLite refuses new bindings on a statement that is still being stepped, so each direct bind
// calls this first.
void Statement::EndRun() {
#if HOSTSIM_DIRECT_SQLITE
  if (stepping_) {
    // New values while rows of the last run are unread: that run ends here.
    sqlite3_reset(stmt_);
    stepping_ = false;
  }
#endif
}

void Statement::Check(int rc) {
#if HOSTSIM_DIRECT_SQLITE
  if (rc != SQLITE_OK) Failed(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
#else
  Q_UNUSED(rc);
#endif
}

// For statements whose rows nobody wants. On the direct path Exec only arms the statement, so it
// has to be stepped to its end here for the work to happen.
bool Statement::Run() {
  if (!Exec()) return false;
  if (q_) return true;
  while (Next()) {
  }
  return ok_;
}

// On the direct path nothing runs yet and true only means armed: errors turn up in Next, so a
// caller must check Ok() after its loop.
bool Statement::Exec() {
  if (!ok_) return false;
  if (q_) {
    if (!q_->exec()) {
      Failed(q_->lastError().text(), q_->lastError().nativeErrorCode().toInt());
      return false;
    }
    return true;
  }
#if HOSTSIM_DIRECT_SQLITE
  if (stepping_) sqlite3_reset(stmt_);
#endif
  stepping_ = false;
  pending_ = true;
  return true;
}

bool Statement::Next() {
  if (!ok_) return false;
  if (q_) return q_->next();
#if HOSTSIM_DIRECT_SQLITE
  // After the last row both flags are off, so a further Next returns false; without this test
  // sqlite3_step would start the statement over.
  if (!pending_ && !stepping_) return false;
  pending_ = false;
  stepping_ = true;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  stepping_ = false;
  if (rc != SQLITE_DONE) {
    // The reset returns the failed step's error code and frees the statement's locks.
    const int code = sqlite3_reset(stmt_);
    Failed(QString::fromUtf8(sqlite3_errmsg(db_)), code);
  } else {
    sqlite3_reset(stmt_);
  }
#endif
  return false;
}

QString Statement::Text(int col) {
  if (q_) return q_->value(col).toString();
#if HOSTSIM_DIRECT_SQLITE
  // The text must be fetched before the length: the first call may convert the value to UTF-8, and
  // the second then counts those bytes.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  if (n > 0) return QString::fromUtf8(p, n);
#endif
  return QString();
}

// The view is borrowed: on the QSqlQuery path it lasts until the next Utf8 call, on the direct
// path until the statement moves on.
QByteArrayView Statement::Utf8(int col) {
  if (q_) {
    utf8_ = q_->value(col).toString().toUtf8();
    return utf8_;
  }
#if HOSTSIM_DIRECT_SQLITE
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return QByteArrayView(p, sqlite3_column_bytes(stmt_, col));
#else
  return {};
#endif
}

QString Statement::PooledText(int col, TextPool& pool) {
  if (q_) return pool(q_->value(col).toString());
#if HOSTSIM_DIRECT_SQLITE
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  if (n > 0) return pool.FromUtf8(QByteArrayView(p, n));
#endif
  return QString();
}

qint64 Statement::Int64(int col) {
  if (q_) return q_->value(col).toLongLong();
#if HOSTSIM_DIRECT_SQLITE
  return sqlite3_column_int64(stmt_, col);
#else
  return 0;
#endif
}

QVariant Statement::Value(int col) {
  if (q_) return q_->value(col);
#if HOSTSIM_DIRECT_SQLITE
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, col));
    case SQLITE_NULL: return QVariant();
    default: return QVariant(Text(col));
  }
#else
  return {};
#endif
}

QString StorageFailureText(int code, const QString& driverText) {
  // SQLite's primary result codes (the driver reports them as its native error code).
  enum { kBusy = 5, kLocked = 6, kReadOnly = 8, kIoErr = 10, kCorrupt = 11, kFull = 13, kCantOpen = 14, kNotADb = 26 };
  // Extended codes carry the primary one in their low byte: 261 & 0xff is 5, so it reads as busy.
  switch (code & 0xff) {
    case kFull: return QStringLiteral("数据库写入失败：磁盘已满。");
    case kBusy:
    case kLocked: return QStringLiteral("数据库写入失败：数据库被其他程序锁定，请稍后重试。");
    case kReadOnly: return QStringLiteral("数据库写入失败：数据库文件只读，无法保存。");
    case kIoErr: return QStringLiteral("数据库写入失败：磁盘读写错误。");
    case kCorrupt:
    case kNotADb: return QStringLiteral("数据库写入失败：数据库文件已损坏。");
    case kCantOpen: return QStringLiteral("数据库写入失败：无法打开数据库文件。");
    default:
      return driverText.trimmed().isEmpty() ? QStringLiteral("数据库写入失败。")
                                            : QStringLiteral("数据库写入失败：%1。").arg(driverText.trimmed());
  }
}

QString TextPool::FromUtf8(QByteArrayView utf8) {
  // Wraps the bytes without copying them, so a text already pooled costs no allocation.
  auto it = bytes_.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
  if (it != bytes_.constEnd()) return *it;
  QString s = QString::fromUtf8(utf8);
  // The key needs its own copy because the view's bytes are borrowed. Past kLimit texts are still
  // converted, just no longer remembered.
  if (bytes_.size() < kLimit) bytes_.insert(utf8.toByteArray(), (*this)(s));
  return s;
}

}  // namespace hostsim::detail
