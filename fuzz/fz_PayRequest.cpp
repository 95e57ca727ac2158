// The local payment server's reading of a connection: the bytes of one connection go through
// hvhost's request parser, whole and in small pieces, then the server's check of the Host, and
// every request that names the server through the payment pages over an order book in memory.
// "@C" and "@S" in a body stand for the form tokens of the card and scan orders' pages.
// Checked: the pieces give the same requests and the same refusal as the whole; the parser never
// holds more than an unfinished line; a request is within the limits, its target an absolute
// path; a refusal is one of the parser's statuses; only the pay form of the right page pays,
// with that page's form token and nothing that says it came from elsewhere, an order at most
// once; a page says "支付成功" exactly when the order was stored as paid.
#include <QList>
#include <cstdint>
#include <random>

#include "app/hv_HttpRequestParser.h"
#include "app/hv_HttpServerConnection.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"

namespace {

struct TOutcome {
  int error = 0;  // 0: a complete request
  hvhost::THttpRequest req;
  bool closeAfter = false, head = false;
  bool operator==(const TOutcome& o) const {
    return error == o.error && req.method == o.req.method && req.target == o.req.target && req.path == o.req.path &&
           req.query == o.req.query && req.headers == o.req.headers && req.body == o.req.body && closeAfter == o.closeAfter && head == o.head;
  }
};

// What the connection makes of the bytes, handed over in pieces of at most `piece` bytes (0: whole).
QList<TOutcome> Read(const QByteArray& bytes, const hvhost::THttpLimits& limits, unsigned seed, bool pieces) {
  hvhost::TRequestParser parser(limits);
  QList<TOutcome> out;
  QByteArray in;
  std::minstd_rand rng(seed);
  qsizetype at = 0;
  for (;;) {
    if (at < bytes.size()) {
      const qsizetype n = pieces ? std::min<qsizetype>(1 + rng() % 97, bytes.size() - at) : bytes.size();
      in += bytes.mid(at, n);
      at += n;
    }
    const auto r = parser.Feed(in);
    if (r == hvhost::TRequestParser::Result::Error) {
      const int s = parser.ErrorStatus();
      if (s != 400 && s != 413 && s != 414 && s != 431 && s != 505) __builtin_trap();
      TOutcome e;
      e.error = s;
      out.push_back(e);
      return out;
    }
    if (r == hvhost::TRequestParser::Result::Complete) {
      const hvhost::THttpRequest& q = parser.Request();
      if (q.method.isEmpty() || !q.target.startsWith('/') || !q.path.startsWith(QLatin1Char('/')) || q.body.size() > limits.maxBodyBytes)
        __builtin_trap();
      TOutcome e;
      e.req = q;
      e.closeAfter = parser.CloseAfter();
      e.head = parser.IsHead();
      out.push_back(e);
      parser.Reset();
      continue;
    }
    // Nothing but an unfinished line is held back.
    if (in.size() > limits.maxLineBytes + 1) __builtin_trap();
    if (at >= bytes.size()) return out;
  }
}

struct TOrder {
  QString token;
  int payWay;
  bool paid = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const hvhost::THttpLimits limits;  // the server's own
  const QList<TOutcome> whole = Read(bytes, limits, 0, false);
  if (Read(bytes, limits, static_cast<unsigned>(size) * 2654435761u + 1, true) != whole) __builtin_trap();

  QList<TOrder> orders{{QStringLiteral("card-token"), 2}, {QStringLiteral("scan-token"), 4}};
  const bool storageFails = size % 3 == 0;
  const bool readFails = size % 7 == 0;
  QString paidNow;
  hvhost::TOrderBook book{
      [&](const QString& token, hostsim::PayOrderInfo& o, int) {
        if (readFails) return -1;
        for (const TOrder& x : orders)
          if (x.token == token) {
            o = hostsim::PayOrderInfo{};
            o.ticket = QStringLiteral("T-") + token;
            o.name = QStringLiteral("<b>纳税人</b>");
            o.payWay = x.payWay;
            o.state = x.paid ? 1 : 0;
            o.tokenUsed = x.paid;
            o.total = 12.5;
            return 1;
          }
        return 0;
      },
      [&](const QString& token, int, QString* error, bool* storage) {
        for (TOrder& x : orders)
          if (x.token == token) {
            if (x.paid) __builtin_trap();  // the page asks to pay a paid order
            if (storageFails) {
              if (error) *error = QStringLiteral("database is locked");
              if (storage) *storage = true;
              return false;
            }
            x.paid = true;
            paidNow = token;
            return true;
          }
        __builtin_trap();  // the page asks to pay an order it did not find
      }};
  hvhost::TPayPages pages(book, QByteArrayLiteral("fuzz form key"));
  const QList<QByteArray> authorities{"127.0.0.1:8080", "localhost:8080"};
  const QByteArray cardForm = pages.FormToken(2, QStringLiteral("card-token")).toLatin1();
  const QByteArray scanForm = pages.FormToken(4, QStringLiteral("scan-token")).toLatin1();
  for (const TOutcome& o : whole) {
    if (o.error) break;
    // The server answers a request for another site itself and closes the connection.
    if (hvhost::AuthorityRefusal(o.req, authorities)) break;
    hvhost::THttpRequest req = o.req;
    req.body.replace("@C", cardForm).replace("@S", scanForm);
    paidNow.clear();
    const hvhost::TPageReply r = pages.Route(req);
    static const QList<int> statuses{200, 400, 403, 404, 405, 409, 410, 413, 415, 503};
    if (!statuses.contains(r.status)) __builtin_trap();
    // The order's own texts and the request's are escaped.
    if (r.html.contains(QLatin1String("<b>")) || r.html.contains(QLatin1String("<script"), Qt::CaseInsensitive)) __builtin_trap();
    const bool saysPaid = r.html.contains(QStringLiteral("支付成功。"));
    if (saysPaid != !paidNow.isEmpty() || (saysPaid && r.status != 200) || saysPaid == r.undelivered.isEmpty()) __builtin_trap();
    if (!paidNow.isEmpty()) {
      if (req.method != "POST" || readFails) __builtin_trap();
      const int way = paidNow == QLatin1String("card-token") ? 2 : 4;
      if (req.path != QLatin1String(way == 2 ? hvhost::kCardPayPath : hvhost::kScanPath)) __builtin_trap();
      // Paid only with the form token of that order's page, and from nowhere else.
      QByteArray body = req.body;
      const QUrlQuery form(QString::fromUtf8(body.replace('+', "%20")));
      if (form.queryItemValue(QStringLiteral("form"), QUrl::FullyDecoded).toLatin1() != (way == 2 ? cardForm : scanForm)) __builtin_trap();
      const QByteArray own = "http://" + req.Header("host").toLower();
      if (req.HeaderCount("origin") > 1 || req.HeaderCount("sec-fetch-site") > 1 || req.HeaderCount("referer") > 1) __builtin_trap();
      if (req.HeaderCount("origin") && req.Header("origin").toLower() != own) __builtin_trap();
      if (!req.HeaderCount("origin") && req.HeaderCount("referer") && !req.Header("referer").toLower().startsWith(own + '/'))
        __builtin_trap();
      if (req.HeaderCount("sec-fetch-site") && req.Header("sec-fetch-site").toLower() != "same-origin") __builtin_trap();
    }
  }
  return 0;
}
