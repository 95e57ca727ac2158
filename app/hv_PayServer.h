// The host's local payment page: stands in for the card network's payment page and for the
// address a payment app opens after scanning a QR code, on 127.0.0.1 only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <memory>

class QHttpServer;

namespace hostsim {
class HostSim;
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

// The page logic, apart from the transport so that every answer is built in one place.
class TPayPages {
 public:
  explicit TPayPages(hostsim::HostSim& sim) : sim_(sim) {}
  // The order page of a card-network content token, with pay and cancel buttons.
  TPageReply CardOrderPage(const QString& token);
  // The form of the order page: action "pay" marks the order paid, "cancel" leaves it alone.
  TPageReply CardPayAction(const QByteArray& formBody);
  // Opening the scan address is the payment.
  TPageReply ScanPayment(const QString& token);
  static TPageReply NotFound(const QString& path);
  static TPageReply MethodNotAllowed();

 private:
  hostsim::HostSim& sim_;
};

// The HTTP server on the loopback address and a free port.
class TLocalPayServer {
 public:
  explicit TLocalPayServer(hostsim::HostSim& sim);
  ~TLocalPayServer();
  // Starts listening on 127.0.0.1; 0 when no port could be bound (error says why).
  quint16 Start(QString& error);
  quint16 Port() const { return port_; }
  // "http://127.0.0.1" (the address text of the network configuration, scheme included).
  static QString ServerAddress() { return QStringLiteral("http://127.0.0.1"); }
  QString BaseUrl() const { return ServerAddress() + QLatin1Char(':') + QString::number(port_); }
  // Prefix of the addresses the QR codes encode; the content token follows it.
  QString ScanAddressPrefix() const { return BaseUrl() + QLatin1String(kScanPath) + QStringLiteral("?content="); }
  int RequestCount() const { return requests_; }

 private:
  TPayPages pages_;
  std::unique_ptr<QHttpServer> server_;
  quint16 port_ = 0;
  int requests_ = 0;
};

}  // namespace hvhost
