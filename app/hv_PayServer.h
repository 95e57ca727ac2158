// The host's local payment page: stands in for the card network's payment page and for the
// address a payment app opens after scanning a QR code, on 127.0.0.1 only.
#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>

#include "app/hv_HttpRequestParser.h"

namespace hostsim {
class HostSim;
class PageOrderSource;
struct PayOrderInfo;
}

namespace hvhost {

// Paths of the pages. The module builds the card-network address from the network
// configuration (first path) or from the portal communication (second path).
inline constexpr const char* kCardPagePath = "/dkdj/api/scjy/yljkPage";
inline constexpr const char* kCardPortalPath = "/dkdj/api/scjy/yljk";
inline constexpr const char* kCardPayPath = "/dkdj/api/scjy/yljkPay";
inline constexpr const char* kScanPath = "/dkdj/api/scjy/smjk";

// One answer of the payment pages.
struct TPageReply {
  int status = 200;
  QString html;
  QString undelivered{};  // logged when the answer cannot be delivered (a stored payment)
};

// What the pages need of the host in one page thread: an order by its content token (1 found,
// 0 none, -1 the orders could not be read) and marking it paid (error says why not;
// storageFailure when the database, not the order, refused). waitMs bounds the wait for a lock.
struct TOrderBook {
  std::function<int(const QString& token, hostsim::PayOrderInfo& out, int waitMs)> find;
  std::function<bool(const QString& token, int waitMs, QString* error, bool* storageFailure)> markPaid;
};
// Makes the book of one page thread, in that thread.
using TOrderBookFactory = std::function<TOrderBook()>;
// The host's orders over connections of the page's own (null, error set, when there can be none).
TOrderBookFactory PageOrderBooks(hostsim::HostSim& sim, QString& error, std::shared_ptr<hostsim::PageOrderSource>* source = nullptr);

// The page logic, apart from the transport so that every answer is built in one place. One in
// each page thread; formKey is shared by all of one server.
class TPayPages {
 public:
  TPayPages(TOrderBook orders, QByteArray formKey) : orders_(std::move(orders)), formKey_(std::move(formKey)) {}
  // The page of a request that names this server (its Host checked), made by answerBy.
  TPageReply Route(const THttpRequest& req, const QDeadlineTimer& answerBy = QDeadlineTimer(5000));
  // The token of the pay form of an order page: it ties a payment to a page this server showed.
  QString FormToken(int payWay, const QString& content) const;
  static QByteArray NewFormKey();
  static TPageReply NotFound(const QString& path);
  static TPageReply MethodNotAllowed();
  // A request the server refused before it reached the pages (400, 408, 413, 414, 421, 431,
  // 500, 503, 505).
  static TPageReply RequestRefused(int status);

 private:
  // The order page of a card-network content token, with pay and cancel buttons.
  TPageReply CardOrderPage(const QString& token);
  // The form of the order page: action "pay" marks the order paid, "cancel" leaves it alone.
  TPageReply CardPayAction(const THttpRequest& req);
  // Opening the scan address shows the order with a pay button; only that button's form pays.
  TPageReply ScanConfirmPage(const QString& token);
  TPageReply ScanPayAction(const THttpRequest& req);
  TPageReply PayAction(const THttpRequest& req, int way, const QString& title);
  bool PayableOrder(const QString& token, int way, hostsim::PayOrderInfo& o, TPageReply& refusal);
  int WaitMs() const;

  TOrderBook orders_;
  QByteArray formKey_;
  QDeadlineTimer answerBy_;
};

class TSmallHttpServer;

// The HTTP server on the loopback address and a free port. Requests are read in a thread of
// their own and the pages are made in page threads over connections of their own to the host's
// database: nothing of the page waits for the host's thread, nor it for the page.
class TLocalPayServer {
 public:
  explicit TLocalPayServer(hostsim::HostSim& sim);
  // The orders of another book; log takes the undelivered notes (in the socket thread).
  explicit TLocalPayServer(TOrderBookFactory books, std::function<void(const QString&)> log = {});
  ~TLocalPayServer();
  // Starts listening on 127.0.0.1; 0 when no port could be bound (error says why).
  quint16 Start(QString& error);
  void SetLimits(const THttpLimits& limits);  // before Start
  int OpenConnections() const;
  quint16 Port() const { return port_; }
  // "http://127.0.0.1" (the address text of the network configuration, scheme included).
  static QString ServerAddress() { return QStringLiteral("http://127.0.0.1"); }
  QString BaseUrl() const { return ServerAddress() + QLatin1Char(':') + QString::number(port_); }
  // Prefix of the addresses the QR codes encode; the content token follows it.
  QString ScanAddressPrefix() const { return BaseUrl() + QLatin1String(kScanPath) + QStringLiteral("?content="); }
  int RequestCount() const { return requests_.loadRelaxed(); }

 private:
  void Make(TOrderBookFactory books, std::function<void(const QString&)> log);

  std::shared_ptr<hostsim::PageOrderSource> source_;
  QString sourceError_;
  QByteArray formKey_ = TPayPages::NewFormKey();
  std::unique_ptr<TSmallHttpServer> server_;
  quint16 port_ = 0;
  QAtomicInt requests_{0};
};

}  // namespace hvhost
