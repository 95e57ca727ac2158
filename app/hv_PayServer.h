// The host's local payment page: stands in for the card network's payment page and for the
// address a payment app opens after scanning a QR code, on 127.0.0.1 only.
#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace hostsim {
class HostSim;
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
};

// What the pages need of the host: an order by its content token, and marking it paid
// (error says why not; storageFailure when the database, not the order, refused).
struct TOrderBook {
  std::function<bool(const QString& token, hostsim::PayOrderInfo& out)> find;
  std::function<bool(const QString& token, QString* error, bool* storageFailure)> markPaid;
  static TOrderBook Of(hostsim::HostSim& sim);
};

// The page logic, apart from the transport so that every answer is built in one place.
class TPayPages {
 public:
  explicit TPayPages(TOrderBook orders) : orders_(std::move(orders)) {}
  // The order page of a card-network content token, with pay and cancel buttons.
  TPageReply CardOrderPage(const QString& token);
  // The form of the order page: action "pay" marks the order paid, "cancel" leaves it alone.
  TPageReply CardPayAction(const QByteArray& formBody);
  // Opening the scan address shows the order with a pay button; only that button's form pays.
  TPageReply ScanConfirmPage(const QString& token);
  TPageReply ScanPayAction(const QByteArray& formBody);
  // The page of a request to the server.
  TPageReply Route(const QByteArray& method, const QString& path, const QUrlQuery& query, const QByteArray& body);
  static TPageReply NotFound(const QString& path);
  static TPageReply MethodNotAllowed();
  // A request the server refused before it was complete (status 400, 408, 413, 414, 431, 503).
  static TPageReply RequestRefused(int status);

 private:
  TOrderBook orders_;
};

class TSmallHttpServer;
struct THttpLimits;

// The HTTP server on the loopback address and a free port. Requests are read in a thread of
// their own; the pages are made in the thread that created the server.
class TLocalPayServer {
 public:
  explicit TLocalPayServer(hostsim::HostSim& sim);
  explicit TLocalPayServer(TOrderBook orders);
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
  TPayPages pages_;
  QObject context_;
  std::unique_ptr<TSmallHttpServer> server_;
  quint16 port_ = 0;
  QAtomicInt requests_{0};
};

}  // namespace hvhost
