#include "app/hv_PayServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>
#include <climits>

#include "app/hv_HttpServer.h"
#include "hostsim/HostSim.h"
#include "hostsim/PageOrders.h"

namespace hvhost {

namespace {

// Form bodies of the order page are a few dozen bytes; anything far larger is not ours.
constexpr int kMaxFormBody = 4096;

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString Page(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title>"
             "<style>body{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\",sans-serif;color:#333;background:#f4f6f9;margin:0}"
             ".box{max-width:560px;margin:48px auto;background:#fff;border:1px solid #dde1e6;padding:24px 32px}"
             "h1{font-size:20px;color:#1b6ac9;margin:0 0 16px}table{border-collapse:collapse;width:100%}"
             "td{padding:8px 4px;border-bottom:1px solid #eef0f3}td.k{color:#888;width:120px}"
             ".amount{color:#ff6b08;font-weight:bold;font-size:18px}.msg{font-size:16px;line-height:1.8}"
             "button{min-width:110px;height:36px;margin:20px 12px 0 0;font-size:15px;cursor:pointer}"
             "button.pay{background:#1b6ac9;color:#fff;border:0}.nw{white-space:nowrap}"
             // Phones: the box takes the whole width and the pay button is easy to hit.
             "@media (max-width:480px){.box{margin:0;border:0;padding:16px}td.k{width:1%;white-space:nowrap;padding-right:14px}button{width:100%;height:44px;margin:16px 0 0}}"
             "</style></head>"
             "<body><div class=\"box\"><h1>%1</h1>%2</div></body></html>")
      .arg(Esc(title), body);
}

TPageReply Message(int status, const QString& title, const QString& text) {
  return TPageReply{status, Page(title, QStringLiteral("<p class=\"msg\">%1</p>").arg(Esc(text)))};
}

QString ReportTypeName(int type) {
  return type == 2 ? QStringLiteral("年度汇算清缴") : type == 1 ? QStringLiteral("预缴纳税申报") : QString::number(type);
}

QString OrderTable(const hostsim::PayOrderInfo& o) {
  auto rowHtml = [](const QString& k, const QString& html, const char* cls = "") {
    return QStringLiteral("<tr><td class=\"k\">%1</td><td class=\"%2\">%3</td></tr>").arg(Esc(k), QLatin1String(cls), html);
  };
  auto row = [&](const QString& k, const QString& v, const char* cls = "") { return rowHtml(k, Esc(v), cls); };
  // A date is never broken at its hyphens.
  const QString period = QStringLiteral("<span class=\"nw\">%1</span> 至 <span class=\"nw\">%2</span>").arg(Esc(o.periodFrom), Esc(o.periodTo));
  return QStringLiteral("<table>") + row(QStringLiteral("纳税人"), o.name) + row(QStringLiteral("证件号码"), o.certNo) +
         rowHtml(QStringLiteral("税款所属期"), period) +
         row(QStringLiteral("报表类型"), ReportTypeName(o.reportType)) + row(QStringLiteral("电子税票号"), o.ticket) +
         row(QStringLiteral("缴款金额"), QStringLiteral("%1 元").arg(QString::number(o.total, 'f', 2)), "amount") +
         QStringLiteral("</table>");
}

TPageReply InvalidLink() {
  return Message(404, QStringLiteral("支付链接无效"), QStringLiteral("支付链接无效，找不到对应的支付订单。请回到客户端重新发起缴款。"));
}

TPageReply Unavailable() {
  return Message(503, QStringLiteral("服务器忙"), QStringLiteral("本机支付页面暂时无法读取支付订单，订单未支付，请稍后重试。"));
}

// A form body of the pay buttons; form encoding writes blanks as '+', QUrlQuery reads only
// percent escapes.
QUrlQuery FormOf(const QByteArray& formBody) {
  QByteArray body = formBody;
  body.replace('+', "%20");
  return QUrlQuery{QString::fromUtf8(body)};
}

QString Field(const QUrlQuery& q, const char* name) { return q.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); }

// The pay form of an order page: the content token, the page's form token and its own buttons.
QString PayForm(const char* action, const QString& token, const QString& formToken, bool cancel) {
  return QStringLiteral("<form method=\"post\" action=\"%1\"><input type=\"hidden\" name=\"content\" value=\"%2\">"
                        "<input type=\"hidden\" name=\"form\" value=\"%3\">"
                        "<button class=\"pay\" type=\"submit\" name=\"action\" value=\"pay\">确认支付</button>%4</form>")
      .arg(QLatin1String(action), Esc(token), Esc(formToken),
           cancel ? QStringLiteral("<button type=\"submit\" name=\"action\" value=\"cancel\">取消支付</button>") : QString());
}

// A form posted by a page of this server as a browser shows it: its origin is the server's own
// (the Host the request names, checked by the server), it was not sent from another site and it
// is a form. A header that is absent says nothing; one that is present must agree.
int NotFromThePage(const THttpRequest& req) {
  const QByteArray own = "http://" + req.Header("host").toLower();
  for (const char* h : {"origin", "referer", "sec-fetch-site", "content-type"})
    if (req.HeaderCount(h) > 1) return 403;
  if (req.HeaderCount("origin") > 0) {
    if (req.Header("origin").toLower() != own) return 403;
  } else if (req.HeaderCount("referer") > 0) {
    if (!req.Header("referer").toLower().startsWith(own + '/')) return 403;
  }
  if (req.HeaderCount("sec-fetch-site") > 0 && req.Header("sec-fetch-site").toLower() != "same-origin") return 403;
  if (req.HeaderCount("content-type") > 0) {
    const QByteArray type = req.Header("content-type");
    const qsizetype semi = type.indexOf(';');
    if ((semi < 0 ? type : type.left(semi)).trimmed().toLower() != "application/x-www-form-urlencoded") return 415;
  }
  return 0;
}

TPageReply Foreign(int status) {
  if (status == 415) return Message(415, QStringLiteral("请求无效"), QStringLiteral("提交的内容不是支付页面的表单，支付未进行。"));
  return Message(403, QStringLiteral("请求无效"), QStringLiteral("该请求不是由本机支付页面提交的，支付未进行。请在支付页面上点击按钮完成支付。"));
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (qsizetype i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Marks the order paid; a refusal of the order keeps its page, a failure to store says so.
TPageReply Pay(const TOrderBook& orders, const QString& token, int waitMs, const hostsim::PayOrderInfo& o, const QString& title) {
  QString error;
  bool storage = false;
  if (!orders.markPaid(token, waitMs, &error, &storage)) {
    if (storage)
      return Message(503, QStringLiteral("支付未完成"),
                     QStringLiteral("服务器暂时无法保存支付结果，订单未支付，请稍后重试。%1").arg(error.isEmpty() ? QString() : QStringLiteral("（%1）").arg(error)));
    return Message(409, QStringLiteral("支付失败"), error.isEmpty() ? QStringLiteral("支付失败，订单未支付。") : error);
  }
  return TPageReply{200, Page(title, OrderTable(o) + QStringLiteral("<p class=\"msg\">支付成功。请回到客户端点击“支付完成”。</p>")),
                    QStringLiteral("订单【%1】已支付，但支付成功的页面未能送达浏览器（连接已断开）。").arg(o.ticket)};
}

TPageReply TooLong() { return Message(413, QStringLiteral("请求无效"), QStringLiteral("提交的内容过长，支付未进行。")); }

}  // namespace

// How long the database may be waited for: the answer time less a moment to make and write the page.
int TPayPages::WaitMs() const {
  constexpr qint64 kPageMs = 50;
  const qint64 left = answerBy_.remainingTime();
  return left < 0 ? 5000 : int(std::clamp<qint64>(left - kPageMs, 0, INT_MAX));
}

bool TPayPages::PayableOrder(const QString& token, int way, hostsim::PayOrderInfo& o, TPageReply& refusal) {
  const int found = token.isEmpty() ? 0 : orders_.find(token, o, WaitMs());
  if (found < 0) {
    refusal = Unavailable();
    return false;
  }
  if (found == 0 || o.payWay != way) {
    refusal = InvalidLink();
    return false;
  }
  if (o.tokenUsed || o.state == 1) {
    refusal = Message(409, QStringLiteral("支付链接已使用"), QStringLiteral("该支付链接已使用，订单不能重复支付。"));
    return false;
  }
  if (o.state != 0) {
    refusal = Message(410, QStringLiteral("订单已作废"), QStringLiteral("该支付订单已作废，请在客户端重新获取欠税信息并缴款。"));
    return false;
  }
  return true;
}

QByteArray TPayPages::NewFormKey() {
  QByteArray key(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()), reinterpret_cast<quint32*>(key.data() + key.size()));
  return key;
}

QString TPayPages::FormToken(int payWay, const QString& content) const {
  const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::number(payWay) + '\n' + content.toUtf8(), formKey_,
                                                          QCryptographicHash::Sha256);
  return QString::fromLatin1(mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TPageReply TPayPages::CardOrderPage(const QString& token) {
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(token, 2, o, refusal)) return refusal;
  const QString form = PayForm(kCardPayPath, token, FormToken(2, token), true);
  return TPageReply{200, Page(QStringLiteral("银联在线缴税"),
                              QStringLiteral("<p>请核对以下支付订单，确认后完成支付。</p>") + OrderTable(o) + form)};
}

TPageReply TPayPages::ScanConfirmPage(const QString& token) {
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(token, 4, o, refusal)) return refusal;
  return TPageReply{200, Page(QStringLiteral("扫码缴税"), QStringLiteral("<p>请核对以下支付订单，确认后完成支付。</p>") + OrderTable(o) +
                                                          PayForm(kScanPath, token, FormToken(4, token), false))};
}

// The checks of a pay form, cheapest first: where it comes from, its size, the order, the
// action, then the form token of the order's page.
TPageReply TPayPages::PayAction(const THttpRequest& req, int way, const QString& title) {
  if (const int foreign = NotFromThePage(req)) return Foreign(foreign);
  if (req.body.size() > kMaxFormBody) return TooLong();
  const QUrlQuery form = FormOf(req.body);
  const QString token = Field(form, "content");
  const QString action = Field(form, "action");
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(token, way, o, refusal)) return refusal;
  if (way == 2 && action == QLatin1String("cancel"))
    return Message(200, QStringLiteral("已取消支付"), QStringLiteral("您已取消支付，订单未支付。请回到客户端点击“支付未完成”。"));
  if (action != QLatin1String("pay"))
    return Message(400, QStringLiteral("请求无效"), QStringLiteral("未知的操作，支付未进行。"));
  if (!SameBytes(Field(form, "form").toLatin1(), FormToken(way, token).toLatin1())) return Foreign(403);
  return Pay(orders_, token, WaitMs(), o, title);
}

TPageReply TPayPages::CardPayAction(const THttpRequest& req) { return PayAction(req, 2, QStringLiteral("支付成功")); }

TPageReply TPayPages::ScanPayAction(const THttpRequest& req) { return PayAction(req, 4, QStringLiteral("扫码支付成功")); }

TPageReply TPayPages::Route(const THttpRequest& req, const QDeadlineTimer& answerBy) {
  answerBy_ = answerBy;
  const QByteArray& method = req.method;
  const QString& path = req.path;
  const bool get = method == "GET" || method == "HEAD";
  const QString content = req.query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
  if (path == QLatin1String(kCardPagePath) || path == QLatin1String(kCardPortalPath))
    return get ? CardOrderPage(content) : MethodNotAllowed();
  if (path == QLatin1String(kCardPayPath)) return method == "POST" ? CardPayAction(req) : MethodNotAllowed();
  // The scan address only shows the order: a link preview or a prefetch must not pay.
  if (path == QLatin1String(kScanPath)) return get ? ScanConfirmPage(content) : method == "POST" ? ScanPayAction(req) : MethodNotAllowed();
  return NotFound(path);
}

TPageReply TPayPages::RequestRefused(int status) {
  switch (status) {
    case 413: return TooLong();
    case 503: return Message(503, QStringLiteral("服务器忙"), QStringLiteral("本机支付页面暂时无法处理请求，请稍后重试。"));
    case 408: return Message(408, QStringLiteral("请求超时"), QStringLiteral("请求未在规定时间内完成，支付未进行。"));
    case 421: return Message(421, QStringLiteral("请求无效"), QStringLiteral("请求的地址不是本机支付页面的地址，支付未进行。"));
    case 500: return Message(500, QStringLiteral("服务器错误"), QStringLiteral("本机支付页面处理请求时出错，支付未进行。"));
    case 414:
    case 431: return Message(status, QStringLiteral("请求无效"), QStringLiteral("请求的地址或头部过长，支付未进行。"));
    default: return Message(status, QStringLiteral("请求无效"), QStringLiteral("无法识别的请求，支付未进行。"));
  }
}

TPageReply TPayPages::NotFound(const QString& path) {
  return Message(404, QStringLiteral("页面不存在"), QStringLiteral("页面“%1”不存在。").arg(path));
}

TPageReply TPayPages::MethodNotAllowed() {
  return Message(405, QStringLiteral("请求无效"), QStringLiteral("该页面不支持这种请求方式。"));
}

TOrderBookFactory PageOrderBooks(hostsim::HostSim& sim, QString& error, std::shared_ptr<hostsim::PageOrderSource>* sourceOut) {
  std::shared_ptr<hostsim::PageOrderSource> source = hostsim::PageOrderSource::Of(sim, error);
  if (!source) return nullptr;
  if (sourceOut) *sourceOut = source;
  return [source] {
    std::shared_ptr<hostsim::PageOrders> orders = source->Connect();
    return TOrderBook{[orders](const QString& token, hostsim::PayOrderInfo& out, int waitMs) { return orders->Find(token, out, waitMs); },
                      [orders](const QString& token, int waitMs, QString* error, bool* storageFailure) {
                        return orders->MarkPaid(token, waitMs, error, storageFailure);
                      }};
  };
}

TLocalPayServer::TLocalPayServer(hostsim::HostSim& sim) {
  TOrderBookFactory books = PageOrderBooks(sim, sourceError_, &source_);
  std::function<void(const QString&)> log;
  if (source_) log = [source = source_](const QString& note) { source->LogWarning(QStringLiteral("PayPage"), note); };
  Make(std::move(books), std::move(log));
}

TLocalPayServer::TLocalPayServer(TOrderBookFactory books, std::function<void(const QString&)> log) { Make(std::move(books), std::move(log)); }

void TLocalPayServer::Make(TOrderBookFactory books, std::function<void(const QString&)> log) {
  server_ = std::make_unique<TSmallHttpServer>(
      [this, books = std::move(books)]() -> TSmallHttpServer::Handler {
        if (!books) return nullptr;
        auto pages = std::make_shared<TPayPages>(books(), formKey_);
        return [this, pages](const THttpRequest& req, const QDeadlineTimer& answerBy) {
          requests_.ref();
          const TPageReply r = pages->Route(req, answerBy);
          return THttpAnswer{r.status, r.html.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"), r.undelivered};
        };
      },
      [](int status) {
        const TPageReply r = TPayPages::RequestRefused(status);
        return THttpAnswer{r.status, r.html.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"), QString()};
      },
      std::move(log));
}

TLocalPayServer::~TLocalPayServer() { server_->Stop(); }

void TLocalPayServer::SetLimits(const THttpLimits& limits) { server_->SetLimits(limits); }
int TLocalPayServer::OpenConnections() const { return server_->OpenConnections(); }

quint16 TLocalPayServer::Start(QString& error) {
  if (!sourceError_.isEmpty()) {
    error = QStringLiteral("本机支付页面无法打开支付订单：%1").arg(sourceError_);
    return 0;
  }
  QString why;
  port_ = server_->Listen(QHostAddress(QHostAddress::LocalHost), why);
  if (port_ == 0) error = QStringLiteral("本机支付页面无法在 127.0.0.1 上监听端口：%1").arg(why);
  return port_;
}

}  // namespace hvhost
