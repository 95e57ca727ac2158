// The local payment server's reading of a connection: the bytes of one connection go through
// hvhost's request parser, whole and in small pieces, and every complete request through the
// payment pages over an order book in memory.
// Checked: the pieces give the same requests and the same refusal as the whole; the parser never
// holds more than an unfinished line; a request is within the limits; a refusal is one of the
// parser's statuses; only the pay form of the right page pays, an order at most once, and a page
// says "支付成功" exactly when the order was stored as paid.
#include <QList>
#include <cstdint>
#include <random>

#include "app/hv_HttpRequestParser.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"

namespace {

struct TOutcome {
  int error = 0;  // 0: a complete request
  QByteArray method, body;
  QString path;
  QUrlQuery query;
  bool closeAfter = false, head = false;
  bool operator==(const TOutcome&) const = default;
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
      if (q.method.isEmpty() || !q.path.startsWith(QLatin1Char('/')) || q.body.size() > limits.maxBodyBytes) __builtin_trap();
      TOutcome e;
      e.method = q.method;
      e.body = q.body;
      e.path = q.path;
      e.query = q.query;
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
  QString paidNow;
  hvhost::TOrderBook book{
      [&](const QString& token, hostsim::PayOrderInfo& o) {
        for (const TOrder& x : orders)
          if (x.token == token) {
            o = hostsim::PayOrderInfo{};
            o.ticket = QStringLiteral("T-") + token;
            o.name = QStringLiteral("<b>纳税人</b>");
            o.payWay = x.payWay;
            o.state = x.paid ? 1 : 0;
            o.tokenUsed = x.paid;
            o.total = 12.5;
            return true;
          }
        return false;
      },
      [&](const QString& token, QString* error, bool* storage) {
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
  hvhost::TPayPages pages(book);
  for (const TOutcome& o : whole) {
    if (o.error) break;
    paidNow.clear();
    const hvhost::TPageReply r = pages.Route(o.method, o.path, o.query, o.body);
    static const QList<int> statuses{200, 400, 404, 405, 409, 410, 413, 503};
    if (!statuses.contains(r.status)) __builtin_trap();
    // The order's own texts and the request's are escaped.
    if (r.html.contains(QLatin1String("<b>")) || r.html.contains(QLatin1String("<script"), Qt::CaseInsensitive)) __builtin_trap();
    const bool saysPaid = r.html.contains(QStringLiteral("支付成功。"));
    if (saysPaid != !paidNow.isEmpty() || (saysPaid && r.status != 200)) __builtin_trap();
    if (!paidNow.isEmpty()) {
      if (o.method != "POST") __builtin_trap();
      const int way = paidNow == QLatin1String("card-token") ? 2 : 4;
      if (o.path != QLatin1String(way == 2 ? hvhost::kCardPayPath : hvhost::kScanPath)) __builtin_trap();
    }
  }
  return 0;
}
