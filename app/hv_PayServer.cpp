#include "app/hv_PayServer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpServer>

#include "hostsim/HostSim.h"

namespace hvhost {

namespace {

// Form bodies of the order page are a few dozen bytes; anything far larger is not ours.
constexpr int kMaxFormBody = 4096;

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString Page(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
             "<style>body{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\",sans-serif;color:#333;background:#f4f6f9;margin:0}"
             ".box{max-width:560px;margin:48px auto;background:#fff;border:1px solid #dde1e6;padding:24px 32px}"
             "h1{font-size:20px;color:#1b6ac9;margin:0 0 16px}table{border-collapse:collapse;width:100%}"
             "td{padding:8px 4px;border-bottom:1px solid #eef0f3}td.k{color:#888;width:120px}"
             ".amount{color:#ff6b08;font-weight:bold;font-size:18px}.msg{font-size:16px;line-height:1.8}"
             "button{min-width:110px;height:36px;margin:20px 12px 0 0;font-size:15px;cursor:pointer}"
             "button.pay{background:#1b6ac9;color:#fff;border:0}</style></head>"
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
  auto row = [](const QString& k, const QString& v, const char* cls = "") {
    return QStringLiteral("<tr><td class=\"k\">%1</td><td class=\"%2\">%3</td></tr>").arg(Esc(k), QLatin1String(cls), Esc(v));
  };
  return QStringLiteral("<table>") + row(QStringLiteral("纳税人"), o.name) + row(QStringLiteral("证件号码"), o.certNo) +
         row(QStringLiteral("税款所属期"), QStringLiteral("%1 至 %2").arg(o.periodFrom, o.periodTo)) +
         row(QStringLiteral("申报类型"), ReportTypeName(o.reportType)) + row(QStringLiteral("电子税票号"), o.ticket) +
         row(QStringLiteral("缴款金额"), QStringLiteral("%1 元").arg(QString::number(o.total, 'f', 2)), "amount") +
         QStringLiteral("</table>");
}

// The order of a token that may still be paid by the given way, or the page that says why not.
bool PayableOrder(hostsim::HostSim& sim, const QString& token, int way, hostsim::PayOrderInfo& o, TPageReply& refusal) {
  if (token.isEmpty() || !sim.FindOrderByToken(token, o) || o.payWay != way) {
    refusal = Message(404, QStringLiteral("支付链接无效"), QStringLiteral("支付链接无效，找不到对应的支付订单。请回到客户端重新发起缴款。"));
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

QHttpServerResponse Reply(const TPageReply& r) {
  QHttpServerResponse resp(QByteArrayLiteral("text/html; charset=utf-8"), r.html.toUtf8(),
                           static_cast<QHttpServerResponse::StatusCode>(r.status));
  resp.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
  return resp;
}

QString ContentOf(const QHttpServerRequest& req) {
  return req.query().queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
}

}  // namespace

TPageReply TPayPages::CardOrderPage(const QString& token) {
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(sim_, token, 2, o, refusal)) return refusal;
  const QString form = QStringLiteral(
                           "<form method=\"post\" action=\"%1\"><input type=\"hidden\" name=\"content\" value=\"%2\">"
                           "<button class=\"pay\" type=\"submit\" name=\"action\" value=\"pay\">确认支付</button>"
                           "<button type=\"submit\" name=\"action\" value=\"cancel\">取消支付</button></form>")
                           .arg(QLatin1String(kCardPayPath), Esc(token));
  return TPageReply{200, Page(QStringLiteral("银联在线缴税"),
                              QStringLiteral("<p>请核对以下支付订单，确认后完成支付。</p>") + OrderTable(o) + form)};
}

TPageReply TPayPages::CardPayAction(const QByteArray& formBody) {
  if (formBody.size() > kMaxFormBody)
    return Message(413, QStringLiteral("请求无效"), QStringLiteral("提交的内容过长，支付未进行。"));
  // Form encoding writes blanks as '+'; QUrlQuery reads only percent escapes.
  QByteArray body = formBody;
  body.replace('+', "%20");
  const QUrlQuery form{QString::fromUtf8(body)};
  const QString token = form.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
  const QString action = form.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(sim_, token, 2, o, refusal)) return refusal;
  if (action == QLatin1String("cancel"))
    return Message(200, QStringLiteral("已取消支付"), QStringLiteral("您已取消支付，订单未支付。请回到客户端点击“支付未完成”。"));
  if (action != QLatin1String("pay"))
    return Message(400, QStringLiteral("请求无效"), QStringLiteral("未知的操作，支付未进行。"));
  QString error;
  if (!sim_.MarkOrderPaidByToken(token, &error))
    return Message(409, QStringLiteral("支付失败"), error.isEmpty() ? QStringLiteral("支付失败，订单未支付。") : error);
  return TPageReply{200, Page(QStringLiteral("支付成功"),
                              OrderTable(o) + QStringLiteral("<p class=\"msg\">支付成功。请回到客户端点击“支付完成”。</p>"))};
}

TPageReply TPayPages::ScanPayment(const QString& token) {
  hostsim::PayOrderInfo o;
  TPageReply refusal;
  if (!PayableOrder(sim_, token, 4, o, refusal)) return refusal;
  QString error;
  if (!sim_.MarkOrderPaidByToken(token, &error))
    return Message(409, QStringLiteral("支付失败"), error.isEmpty() ? QStringLiteral("支付失败，订单未支付。") : error);
  return TPageReply{200, Page(QStringLiteral("扫码支付成功"),
                              OrderTable(o) + QStringLiteral("<p class=\"msg\">支付成功。请回到客户端点击“支付完成”。</p>"))};
}

TPageReply TPayPages::NotFound(const QString& path) {
  return Message(404, QStringLiteral("页面不存在"), QStringLiteral("页面“%1”不存在。").arg(path));
}

TPageReply TPayPages::MethodNotAllowed() {
  return Message(405, QStringLiteral("请求无效"), QStringLiteral("该页面不支持这种请求方式。"));
}

TLocalPayServer::TLocalPayServer(hostsim::HostSim& sim) : pages_(sim), server_(std::make_unique<QHttpServer>()) {}
TLocalPayServer::~TLocalPayServer() = default;

quint16 TLocalPayServer::Start(QString& error) {
  using Method = QHttpServerRequest::Method;
  auto cardPage = [this](const QHttpServerRequest& req) {
    ++requests_;
    if (req.method() != Method::Get && req.method() != Method::Head) return Reply(TPayPages::MethodNotAllowed());
    return Reply(pages_.CardOrderPage(ContentOf(req)));
  };
  server_->route(QString::fromLatin1(kCardPagePath), cardPage);
  server_->route(QString::fromLatin1(kCardPortalPath), cardPage);
  server_->route(QString::fromLatin1(kCardPayPath), [this](const QHttpServerRequest& req) {
    ++requests_;
    if (req.method() != Method::Post) return Reply(TPayPages::MethodNotAllowed());
    return Reply(pages_.CardPayAction(req.body()));
  });
  server_->route(QString::fromLatin1(kScanPath), [this](const QHttpServerRequest& req) {
    ++requests_;
    if (req.method() != Method::Get) return Reply(TPayPages::MethodNotAllowed());
    return Reply(pages_.ScanPayment(ContentOf(req)));
  });
  server_->setMissingHandler([this](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
    ++requests_;
    const TPageReply r = TPayPages::NotFound(req.url().path());
    responder.write(r.html.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"),
                    static_cast<QHttpServerResponder::StatusCode>(r.status));
  });
  port_ = server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
  if (port_ == 0) {
    const auto servers = server_->servers();
    error = servers.isEmpty() ? QStringLiteral("本机支付页面无法在 127.0.0.1 上监听端口。")
                              : QStringLiteral("本机支付页面无法在 127.0.0.1 上监听端口：%1").arg(servers.first()->errorString());
  }
  return port_;
}

}  // namespace hvhost
