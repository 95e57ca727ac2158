// Bulk row reads straight from SQLite through the Qt connection's own handle.
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

namespace {
sqlite3* HandleOf(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return nullptr;
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}
}  // namespace

RowReader::RowReader(SimState& st, const QString& sql, const char* what) : st_(st), what_(what) {
  QSqlDatabase db = st.db();
  db_ = HandleOf(db);
  if (db_) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr) != SQLITE_OK) {
      Failed(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_errcode(db_));
      stmt_ = nullptr;
    }
    return;
  }
  q_.emplace(db);
  q_->setForwardOnly(true);
  if (!q_->prepare(sql)) Failed(q_->lastError().text(), q_->lastError().nativeErrorCode().toInt());
}

RowReader::~RowReader() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void RowReader::Failed(const QString& text, int code) {
  ok_ = false;
  code_ = code;
  error_ = text;
  st_.LogWarning(QString::fromUtf8(what_), text);
}

void RowReader::Bind(int index, const QVariant& v) {
  if (!ok_) return;
  if (q_) {
    q_->bindValue(index, Bv(v));
    return;
  }
  if (stepping_) {
    // New values while rows of the last run are unread: that run ends here.
    sqlite3_reset(stmt_);
    stepping_ = false;
  }
  int rc;
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Bool:
      rc = sqlite3_bind_int64(stmt_, index + 1, v.toLongLong());
      break;
    default:
      if (v.isNull() && v.typeId() != QMetaType::QString) {
        rc = sqlite3_bind_null(stmt_, index + 1);
      } else {
        // As UTF-8, the file's own encoding: a UTF-16 value would be translated at every comparison.
        const QByteArray s = v.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, index + 1, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
  }
  if (rc != SQLITE_OK) Failed(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
}

bool RowReader::Exec() {
  if (!ok_) return false;
  if (q_) {
    if (!q_->exec()) {
      Failed(q_->lastError().text(), q_->lastError().nativeErrorCode().toInt());
      return false;
    }
    return true;
  }
  if (stepping_) sqlite3_reset(stmt_);
  stepping_ = false;
  pending_ = true;
  return true;
}

bool RowReader::Next() {
  if (!ok_) return false;
  if (q_) return q_->next();
  if (!pending_ && !stepping_) return false;
  pending_ = false;
  stepping_ = true;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  stepping_ = false;
  if (rc != SQLITE_DONE) {
    const int code = sqlite3_reset(stmt_);
    Failed(QString::fromUtf8(sqlite3_errmsg(db_)), code);
  } else {
    sqlite3_reset(stmt_);
  }
  return false;
}

QString RowReader::Text(int col) {
  if (q_) return q_->value(col).toString();
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return n > 0 ? QString::fromUtf8(p, n) : QString();
}

QByteArrayView RowReader::Utf8(int col) {
  if (q_) {
    utf8_ = q_->value(col).toString().toUtf8();
    return utf8_;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return QByteArrayView(p, sqlite3_column_bytes(stmt_, col));
}

QString RowReader::PooledText(int col, TextPool& pool) {
  if (q_) return pool(q_->value(col).toString());
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  if (n <= 0) return QString();
  return pool.FromUtf8(QByteArrayView(p, n));
}

qint64 RowReader::Int64(int col) {
  if (q_) return q_->value(col).toLongLong();
  return sqlite3_column_int64(stmt_, col);
}

QVariant RowReader::Value(int col) {
  if (q_) return q_->value(col);
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, col));
    case SQLITE_NULL: return QVariant();
    default: return QVariant(Text(col));
  }
}

QString TextPool::FromUtf8(QByteArrayView utf8) {
  auto it = bytes_.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
  if (it != bytes_.constEnd()) return *it;
  QString s = QString::fromUtf8(utf8);
  if (bytes_.size() < kLimit) bytes_.insert(utf8.toByteArray(), (*this)(s));
  return s;
}

}  // namespace hostsim::detail
