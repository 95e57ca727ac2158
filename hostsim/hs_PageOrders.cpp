// The payment page's own connections to the host's database (see PageOrders.h).
#include "hostsim/PageOrders.h"

#include <QAtomicInt>
#include <QObject>
#include <QSqlError>

#include "hostsim/hs_HostSimImpl.h"
#include "hostsim/hs_Server.h"

namespace hostsim {

PageOrderSource::~PageOrderSource() = default;
PageOrders::~PageOrders() = default;

namespace detail {
namespace {

QAtomicInt g_pageConnections;

class Source final : public PageOrderSource, public std::enable_shared_from_this<Source> {
 public:
  // The host's clock as it stands when the page starts (a host sets it before): the page's
  // payments are dated by the same today as the host's own.
  explicit Source(const StatePtr& host) : host_(host), path_(host->dbPath), today_(host->fixedToday) {}
  std::unique_ptr<PageOrders> Connect() override;
  void LogWarning(const QString& where, const QString& text) override {
    ToHost([where, text](SimState& s) { s.LogWarning(where, text); });
  }
  // Runs fn on the host's state in the host's thread, unless the host has gone by then.
  void ToHost(std::function<void(SimState&)> fn) {
    QMetaObject::invokeMethod(
        &context_, [host = host_, fn = std::move(fn)] {
          if (const StatePtr s = host.lock()) fn(*s);
        },
        Qt::QueuedConnection);
  }
  const QString& Path() const { return path_; }
  QDate FixedToday() const { return today_; }

 private:
  QObject context_;  // of the host's thread
  std::weak_ptr<SimState> host_;
  QString path_;
  QDate today_;
};

class Orders final : public PageOrders {
 public:
  explicit Orders(std::shared_ptr<Source> source) : source_(std::move(source)) {
    st_.dbPath = source_->Path();
    st_.fixedToday = source_->FixedToday();
    st_.connection = QStringLiteral("hostsim-page-%1").arg(g_pageConnections.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), st_.connection);
    // Never creates the file: the host made it, and a missing one is a failure to report.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=0"));
    db.setDatabaseName(QStringLiteral("file:%1?mode=rw").arg(QString::fromLatin1(st_.dbPath.toUtf8().toPercentEncoding("/"))));
    if (!db.open()) {
      st_.dbError = db.lastError().text();
      source_->LogWarning(QStringLiteral("PageOrders"), QStringLiteral("支付页面无法打开数据库“%1”：%2").arg(st_.dbPath, st_.dbError));
      return;
    }
    st_.directSql = DirectSqlUsable(db);
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    st_.dbOk = true;
    // What the host's listener would have heard, it hears in its own thread.
    st_.resultListener = [src = source_.get()](const QString& op, const QString& text) {
      src->ToHost([op, text](SimState& s) { s.Announce(op, text); });
    };
  }

  int Find(const QString& token, PayOrderInfo& out, int waitMs) override {
    if (!Begin(waitMs)) return -1;
    const size_t records = st_.debug.size();
    // A read that fails leaves its record: that tells a failure from an unknown token.
    const int found = ServerFindOrderByToken(st_, token, out) ? 1 : st_.debug.size() > records ? -1 : 0;
    Forward();
    return found;
  }

  bool MarkPaid(const QString& token, int waitMs, QString* error, bool* storageFailure) override {
    QString err;
    bool storage = true;
    bool ok = false;
    if (Begin(waitMs)) ok = ServerMarkOrderPaid(st_, token, err, storage);
    else err = StorageFailureText(0, st_.dbError);
    Forward();
    if (error) *error = err;
    if (storageFailure) *storageFailure = !ok && storage;
    return ok;
  }

 private:
  bool Begin(int waitMs) {
    if (!st_.dbOk) return false;
    // Persons may have changed in the host since the last request.
    st_.PersonsChanged();
    SetBusyTimeout(st_, std::max(0, waitMs));
    return true;
  }
  // The records of this connection go to the host's debugger and log.
  void Forward() {
    for (DebugRecord& r : st_.debug)
      source_->ToHost([r = std::move(r)](SimState& s) {
        s.debug.push_back(r);
        s.AppendLogLine(r.text);
      });
    st_.debug.clear();
  }

  std::shared_ptr<Source> source_;
  SimState st_;
};

std::unique_ptr<PageOrders> Source::Connect() { return std::make_unique<Orders>(shared_from_this()); }

}  // namespace
}  // namespace detail

std::shared_ptr<PageOrderSource> PageOrderSource::Of(HostSim& sim, QString& error) {
  auto* impl = dynamic_cast<detail::HostSimImpl*>(&sim);
  if (!impl || !impl->State()->dbOk) {
    error = QStringLiteral("主机数据库未打开。");
    return nullptr;
  }
  const QString path = impl->State()->dbPath;
  if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file::memory:"))) {
    error = QStringLiteral("内存中的数据库不能由支付页面另行打开。");
    return nullptr;
  }
  return std::make_shared<detail::Source>(impl->State());
}

}  // namespace hostsim
