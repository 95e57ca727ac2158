// The local payment server over real sockets: clients that hold requests open, send too much or
// send it wrongly, name another site, post from another page or half-close, each answered by its
// rule while other clients are served and the GUI thread stays free.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <thread>

#include "app/hv_HttpServer.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"
#include "hostsim/PageOrders.h"
#include "tests/app/PayClient.h"
#include "tests/app/PayFixture.h"
#include "tests/common/ModalDriver.h"

using hostsim::HostSim;
using namespace paytest;

namespace {

void SavePage(const QByteArray& answer, const QString& name) {
  static const QRegularExpression odd(QStringLiteral("[^A-Za-z0-9]+"));
  SavePagePicture(QString::fromUtf8(answer.mid(answer.indexOf("\r\n\r\n") + 4)),
                  hvtest::OutputDir(QStringLiteral("payserver")) + QStringLiteral("/%1.png").arg(QString(name).replace(odd, QStringLiteral("_"))));
}

const QByteArray kCardPage = "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\n\r\n";
}  // namespace

class TestPayServer : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  std::unique_ptr<HostSim> sim;
  // Built on *sim, so it must go before sim does. cleanup() keeps that order, and so does the
  // order of these members, which are destroyed in reverse.
  std::unique_ptr<hvhost::TLocalPayServer> server;
  quint16 port = 0;

  void StartServer(const hvhost::THttpLimits& limits = {}) {
    server = std::make_unique<hvhost::TLocalPayServer>(*sim);
    // The limits are set before Start(), so they are in place for the first connection.
    server->SetLimits(limits);
    QString error;
    port = server->Start(error);
    QVERIFY2(port != 0, qPrintable(error));
  }

  // The server's own address as a request names it.
  QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(port); }
  // A request with the server's address in place of "{host}" and its port in place of "{port}".
  QByteArray H(QByteArray request) const { return request.replace("{host}", Host()).replace("{port}", QByteArray::number(port)); }
  // The Content-Length of a request's body as the body is (after tokens went into it).
  QByteArray WithLength(QByteArray request) const {
    request = H(request);
    const qsizetype bodyAt = request.indexOf("\r\n\r\n") + 4;
    if (bodyAt < 4 || !request.contains("Content-Length: ")) return request;
    const QByteArray body = request.mid(bodyAt);
    static const QRegularExpression length(QStringLiteral("Content-Length: \\d+"));
    return QString::fromLatin1(request.left(bodyAt)).replace(length, QStringLiteral("Content-Length: %1").arg(body.size())).toLatin1() + body;
  }

  // One exchange: the answer as read until the server closed (or the client gave up).
  QByteArray Exchange(const QByteArray& request, bool untilClosed = true) {
    const QByteArray bytes = H(request);
    return InThread([&] {
      RawClient c(port);
      if (!c.Connected()) return QByteArray("no connection");
      c.Send(bytes);
      return c.Receive(untilClosed);
    });
  }

  // The form token of an order's page (way 2: card, 4: scan), as the page shows it.
  QByteArray FormToken(const char* token, int way = 2) {
    const QByteArray path = way == 2 ? "/dkdj/api/scjy/yljkPage" : "/dkdj/api/scjy/smjk";
    const QByteArray page = Exchange("GET " + path + "?content=" + token + " HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n");
    return FormTokenOf(page);
  }

  bool Payable(const QString& token) { return paytest::Payable(*sim, token); }

  int PaidItems() { return paytest::PaidItems(*sim); }

 private slots:
  void initTestCase() {
    QVERIFY(tmp.isValid());
    QVERIFY2(EnoughDescriptors(), "too few file descriptors for a thousand clients");
  }

  void init() {
    static int run = 0;
    sim = OrdersFixture(tmp.filePath(QStringLiteral("pay%1.sqlite").arg(++run)),
                        {{QStringLiteral("cardtoken"), 2}, {QStringLiteral("scantoken"), 4}});
    QVERIFY2(sim->DatabaseError().isEmpty(), qPrintable(sim->DatabaseError()));
  }
  void cleanup() {
    server.reset();
    sim.reset();
  }

  // A thousand unfinished requests held open: the server keeps its cap, answers the newcomers
  // beyond it with 503 and still serves a normal request; the GUI thread is never held up.
  void heldOpenRequestsDoNotBlockOthers() {
    hvhost::THttpLimits limits;
    limits.evictAfterMs = 300;
    StartServer(limits);
    StallMeter meter;
    std::vector<std::unique_ptr<RawClient>> held;
    int connected = 0, ended = 0, refused = 0;
    const QByteArray partial = H("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\nX-Pad: ");
    InThread([&] {
      for (int i = 0; i < 1000; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        connected += held.back()->Connected();
        if (!held.back()->Connected()) qWarning("client %d could not connect: %s", i, strerror(held.back()->Error()));
        held.back()->Send(partial);
      }
      // Those beyond the cap are ended by the server (told 503, or given way as the longest waiting).
      std::vector<pollfd> fds;
      for (auto& c : held) fds.push_back(pollfd{c->Fd(), POLLIN, 0});
      QElapsedTimer t;
      t.start();
      while (ended < 1000 - 256 && t.elapsed() < 60000) {
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        for (auto& p : fds) {
          if (p.fd < 0 || !p.revents) continue;
          char buf[4096];
          const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0 && StatusOf(QByteArray(buf, int(n))) == 503) ++refused;
          if (n <= 0 || StatusOf(QByteArray(buf, int(std::max<ssize_t>(n, 0)))) != 0) {
            ++ended;
            p.fd = -1;
          }
        }
      }
      // Everything still held has waited longer than a connection may wait at the cap.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      return 0;
    });
    QCOMPARE(connected, 1000);
    QVERIFY2(ended >= 1000 - 256, qPrintable(QString::number(ended)));
    QVERIFY(server->OpenConnections() <= 2 * 256);
    QElapsedTimer t;
    t.start();
    const QByteArray answer = Exchange(kCardPage, false);
    const qint64 answeredMs = t.elapsed();
    QCOMPARE(StatusOf(answer), 200);
    QVERIFY(answer.contains("cardtoken"));
    qInfo("held open: 1000 unfinished requests, %d ended by the server (%d of them answered 503), %d connections open;"
          " a normal request answered in %lld ms; longest GUI-thread stall %.1f ms",
          ended, refused, server->OpenConnections(), answeredMs, meter.MaxMs());
  }

  void capRefusesBeyondIt() {
    hvhost::THttpLimits limits;
    limits.maxConnections = 4;
    // The held requests neither give way nor time out while the newcomer comes.
    limits.evictAfterMs = limits.requestTimeoutMs = 600000;
    StartServer(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
      held.push_back(std::make_unique<RawClient>(port));
      QVERIFY(held.back()->Send("GET / HTTP/1.1\r\n"));
    }
    QVERIFY(QTest::qWaitFor([&] { return server->OpenConnections() == 4; }, 10000));
    const QByteArray answer = Exchange(kCardPage);
    QCOMPARE(StatusOf(answer), 503);
    QVERIFY(answer.contains("Connection: close"));
    QVERIFY(QString::fromUtf8(answer).contains(QStringLiteral("服务器忙")));
  }

  // The body limit is decided from Content-Length: the answer comes without a byte of the body.
  void hugeBodyRefusedUnread() {
    StartServer();
    StallMeter meter;
    QByteArray answer;
    bool closed = false;
    const QByteArray request = H("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 268435456\r\n\r\n");
    InThread([&] {
      RawClient c(port);
      c.Send(request);
      answer = c.Receive();
      closed = c.ClosedByServer();
      return 0;
    });
    QCOMPARE(StatusOf(answer), 413);
    QVERIFY(QString::fromUtf8(answer).contains(QStringLiteral("过长")));
    QVERIFY(closed);
    QCOMPARE(PaidItems(), 0);
    qInfo("256 MiB Content-Length: 413 before any body byte; longest GUI-thread stall %.1f ms", meter.MaxMs());
  }

  void idleRequestTimesOut() {
    hvhost::THttpLimits limits;
    limits.idleTimeoutMs = limits.requestTimeoutMs = 300;
    StartServer(limits);
    const QByteArray partial = Exchange("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\n");
    QCOMPARE(StatusOf(partial), 408);
    // A connection that never sends a byte is closed without an answer.
    bool closed = false;
    const QByteArray silent = InThread([&] {
      RawClient c(port);
      QByteArray in = c.Receive();
      closed = c.ClosedByServer();
      return in;
    });
    QVERIFY(silent.isEmpty());
    QVERIFY(closed);
  }

  void malformedRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray get = "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\n";
    QTest::newRow("header line over 8 KiB") << get + "X-Long: " + QByteArray(9000, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("header line of 16 MiB") << get + "X-Long: " + QByteArray(16 << 20, 'a') << 431;
    QByteArray many = get;
    for (int i = 0; i < 101; ++i) many += "X-H" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("101 headers") << many + "\r\n" << 431;
    QByteArray big = get;
    for (int i = 0; i < 6; ++i) big += "X-B" + QByteArray::number(i) + ": " + QByteArray(7000, 'b') + "\r\n";
    QTest::newRow("headers over 32 KiB") << big + "\r\n" << 431;
    QTest::newRow("request line over 8 KiB") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n" << 414;
    QTest::newRow("length and chunked") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: {host}\r\nContent-Length: 5\r\n"
                                                      "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("chunked") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400;
    QTest::newRow("two lengths") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd") << 400;
    QTest::newRow("signed length") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc") << 400;
    QTest::newRow("folded header") << get + " folded\r\n\r\n" << 400;
    QTest::newRow("blank in name") << get + "X Bad: v\r\n\r\n" << 400;
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("not http") << QByteArray("hello there\r\n\r\n") << 400;
  }
  void malformedRequests() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    StartServer();
    StallMeter meter;
    bool closed = false;
    request = H(request);
    const QByteArray answer = InThread([&] {
      RawClient c(port);
      c.Send(request);
      QByteArray in = c.Receive();
      closed = c.ClosedByServer() || StatusOf(in) != 0;
      return in;
    });
    QCOMPARE(StatusOf(answer), status);
    QVERIFY(answer.contains("Connection: close"));
    QVERIFY(closed);
    // Nothing after the refused request was served as a second one.
    QCOMPARE(RawClient::CompleteAnswers(answer), 1);
    QCOMPARE(PaidItems(), 0);
    qInfo("%s: %d; longest GUI-thread stall %.1f ms", QTest::currentDataTag(), status, meter.MaxMs());
  }

  void connectionEnd_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("closes");
    QTest::newRow("HTTP/1.0") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.0\r\nHost: {host}\r\n\r\n") << true;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.0\r\nHost: {host}\r\nConnection: keep-alive\r\n\r\n") << true;
    QTest::newRow("Connection: close") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n")
                                       << true;
    QTest::newRow("HTTP/1.1 stays open") << kCardPage << false;
  }
  void connectionEnd() {
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);
    StartServer();
    bool closed = false;
    int answers = 0;
    request = H(request);
    InThread([&] {
      RawClient c(port, 1500);
      // Two requests back to back: a kept-alive connection answers both in order.
      c.Send(request + request);
      const QByteArray in = c.Receive();
      closed = c.ClosedByServer();
      answers = RawClient::CompleteAnswers(in);
      return 0;
    });
    QCOMPARE(closed, closes);
    QCOMPARE(answers, closes ? 1 : 2);
  }

  // The scan address shows the order on GET; only the page's own button (a POST) pays.
  void scanAddressPaysOnlyOnPost() {
    StartServer();
    const QByteArray shown = Exchange("GET /dkdj/api/scjy/smjk?content=scantoken HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n");
    QCOMPARE(StatusOf(shown), 200);
    QVERIFY(QString::fromUtf8(shown).contains(QStringLiteral("确认支付")));
    QVERIFY(shown.contains("<form method=\"post\" action=\"/dkdj/api/scjy/smjk\""));
    QVERIFY(shown.contains("name=\"viewport\""));
    QCOMPARE(PaidItems(), 0);
    const QByteArray paid = Exchange(FormPost("/dkdj/api/scjy/smjk", Host(), "content=scantoken&action=pay&form=" + FormTokenOf(shown)));
    QCOMPARE(StatusOf(paid), 200);
    QVERIFY(QString::fromUtf8(paid).contains(QStringLiteral("扫码支付成功")));
    QCOMPARE(PaidItems(), 1);
  }

  // A payment made through the page is dated by the host's clock, though the page pays over
  // connections of its own in other threads.
  void pagePaymentFollowsTheHostsToday() {
    sim->SetToday(QDate(2026, 12, 20));
    StartServer();
    const QByteArray paid = Exchange(FormPost("/dkdj/api/scjy/smjk", Host(), "content=scantoken&action=pay&form=" + FormToken("scantoken", 4)));
    QCOMPARE(StatusOf(paid), 200);
    QSqlQuery q(sim->Database());
    QVERIFY(q.exec(QStringLiteral("SELECT DISTINCT pay_date FROM payment_records WHERE state = 1")));
    QStringList days;
    while (q.next()) days << q.value(0).toString();
    QCOMPARE(days, QStringList{QStringLiteral("2026-12-20")});
  }

  // A payment the host could not store is a server error with a clear page, never a success;
  // a refused order keeps its own page.
  void paymentThatIsNotStored_data() {
    QTest::addColumn<bool>("storage");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shows");
    QTest::newRow("storage failure") << true << 503 << "服务器暂时无法保存支付结果，订单未支付";
    QTest::newRow("order refused") << false << 409 << "支付订单状态已变化";
  }
  void paymentThatIsNotStored() {
    QFETCH(bool, storage);
    QFETCH(int, status);
    QFETCH(QString, shows);
    // The host's orders as the database gives them, marking one paid fails the way of the row.
    QString error;
    const hvhost::TOrderBookFactory books = hvhost::PageOrderBooks(*sim, error);
    QVERIFY2(books, qPrintable(error));
    std::atomic<int> attempts{0};
    server = std::make_unique<hvhost::TLocalPayServer>([&, books] {
      hvhost::TOrderBook book = books();
      book.markPaid = [&](const QString&, int, QString* error, bool* storageFailure) {
        ++attempts;
        *error = storage ? QStringLiteral("database or disk is full") : QStringLiteral("支付订单状态已变化，请刷新后重试。");
        *storageFailure = storage;
        return false;
      };
      return book;
    });
    port = server->Start(error);
    QVERIFY2(port != 0, qPrintable(error));
    for (const char* path : {"/dkdj/api/scjy/yljkPay", "/dkdj/api/scjy/smjk"}) {
      const bool scan = QByteArray(path).endsWith("smjk");
      const char* token = scan ? "scantoken" : "cardtoken";
      const QByteArray form = "action=pay&content=" + QByteArray(token) + "&form=" + FormToken(token, scan ? 4 : 2);
      const QByteArray answer = Exchange(FormPost(path, Host(), form));
      QCOMPARE(StatusOf(answer), status);
      const QString page = QString::fromUtf8(answer);
      QVERIFY2(page.contains(shows), qPrintable(page));
      QVERIFY(!page.contains(QStringLiteral("支付成功")));
    }
    QCOMPARE(attempts.load(), 2);
    QCOMPARE(PaidItems(), 0);
  }

  // A payment the database cannot store is never answered as paid: the page is answered within
  // its answer time, the order stays payable.
  void lockedDatabaseIsNoPayment() {
    hvhost::THttpLimits limits;
    limits.answerTimeoutMs = 300;
    StartServer(limits);
    const QByteArray formToken = FormToken("cardtoken");
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    other.setDatabaseName(sim->DatabasePath());
    QVERIFY(other.open());
    {
      QSqlQuery lock(other);
      QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
      const QByteArray answer = Exchange(FormPost("/dkdj/api/scjy/yljkPay", Host(), "content=cardtoken&action=pay&form=" + formToken));
      QCOMPARE(StatusOf(answer), 503);
      QVERIFY(!QString::fromUtf8(answer).contains(QStringLiteral("支付成功")));
      QVERIFY2(QString::fromUtf8(answer).contains(QStringLiteral("订单未支付")), answer.constData());
      QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QCOMPARE(PaidItems(), 0);
    QVERIFY(Payable(QStringLiteral("cardtoken")));
  }

  // Only the server's own address, a request target that is a path, and a pay form that comes
  // from the server's own page pay; everything else is refused, pays nothing and leaves the
  // order payable. "{form}" is the form token of the card order's page.
  void foreignRequestsPayNothing_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray body = "content=cardtoken&action=pay&form={form}";
    auto post = [&](const QByteArray& host, const QByteArray& headers, const QByteArray& form = {}) {
      return FormPost("/dkdj/api/scjy/yljkPay", host, form.isEmpty() ? body : form, headers);
    };
    QTest::newRow("own page") << post("{host}", "Origin: http://{host}\r\nReferer: http://{host}/dkdj/api/scjy/yljkPage?content=cardtoken\r\n"
                                                "Sec-Fetch-Site: same-origin\r\n") << 200;
    QTest::newRow("own page as localhost") << post("localhost:{port}", "Origin: http://localhost:{port}\r\n") << 200;
    QTest::newRow("another host") << post("pay.example.com", "") << 421;
    QTest::newRow("another host and port") << post("127.0.0.1:1", "") << 421;
    QTest::newRow("rebound site") << post("evil.example:{port}", "Origin: http://evil.example:{port}\r\nReferer: http://evil.example:{port}/\r\n"
                                                                 "Sec-Fetch-Site: cross-site\r\nContent-Type: text/plain\r\n") << 421;
    QTest::newRow("no host") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nContent-Length: 38\r\n\r\n") + body << 400;
    QTest::newRow("no host HTTP/1.0") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.0\r\n\r\n") << 400;
    QTest::newRow("two hosts") << post("{host}", "Host: {host}\r\n") << 400;
    QTest::newRow("host with user") << post("x@{host}", "") << 400;
    QTest::newRow("cross-site origin") << post("{host}", "Origin: http://evil.example\r\n") << 403;
    QTest::newRow("null origin") << post("{host}", "Origin: null\r\n") << 403;
    QTest::newRow("origin of the other name") << post("{host}", "Origin: http://localhost:{port}\r\n") << 403;
    QTest::newRow("cross-site referer") << post("{host}", "Referer: http://evil.example/{host}/\r\n") << 403;
    QTest::newRow("referer prefix") << post("{host}", "Referer: http://{host}.evil.example/\r\n") << 403;
    QTest::newRow("fetched cross-site") << post("{host}", "Sec-Fetch-Site: cross-site\r\n") << 403;
    QTest::newRow("fetched same-site") << post("{host}", "Sec-Fetch-Site: same-site\r\n") << 403;
    QTest::newRow("two origins") << post("{host}", "Origin: http://{host}\r\nOrigin: http://{host}\r\n") << 403;
    QTest::newRow("plain text") << FormPost("/dkdj/api/scjy/yljkPay", "{host}", body).replace("application/x-www-form-urlencoded", "text/plain") << 415;
    QTest::newRow("no form token") << post("{host}", "", "content=cardtoken&action=pay") << 403;
    QTest::newRow("form token of another page") << post("{host}", "", "content=cardtoken&action=pay&form={scanform}") << 403;
    QTest::newRow("form token cut short") << post("{host}", "", "content=cardtoken&action=pay&form={form}").replace("{form}", "{form}x") << 403;
    for (const char* target : {"t:s", "javascript:/dkdj/api/scjy/yljkPay", "file:///dkdj/api/scjy/yljkPay", "http://{host}/dkdj/api/scjy/yljkPay",
                               "*", "/dkdj/api/scjy/yljkPay#x", "/dkdj/api/scjy/yljkPay?x=\x01"}) {
      QByteArray r = post("{host}", "");
      QTest::newRow(target) << r.replace("POST /dkdj/api/scjy/yljkPay ", "POST " + QByteArray(target) + ' ') << 400;
    }
    // A path that looks like an address is a path all the same.
    QByteArray r = post("{host}", "");
    QTest::newRow("//{host}/...") << r.replace("POST /dkdj/api/scjy/yljkPay ", "POST //{host}/dkdj/api/scjy/yljkPay ") << 404;
  }
  void foreignRequestsPayNothing() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    StartServer();
    const QByteArray cardForm = FormToken("cardtoken", 2), scanForm = FormToken("scantoken", 4);
    QVERIFY(!cardForm.isEmpty() && !scanForm.isEmpty() && cardForm != scanForm);
    request.replace("{form}x", cardForm.chopped(1)).replace("{form}", cardForm).replace("{scanform}", scanForm);
    const QByteArray answer = Exchange(WithLength(request));
    QCOMPARE(StatusOf(answer), status);
    SavePage(answer, QStringLiteral("foreign_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QString page = QString::fromUtf8(answer);
    if (status == 200) {
      QVERIFY2(page.contains(QStringLiteral("支付成功。")), qPrintable(page));
      QCOMPARE(PaidItems(), 1);
      return;
    }
    if (status != 404) QVERIFY2(page.contains(QStringLiteral("支付未进行")), qPrintable(page));
    QCOMPARE(PaidItems(), 0);
    QVERIFY(Payable(QStringLiteral("cardtoken")));
    // Still payable from its own page.
    QCOMPARE(StatusOf(Exchange(FormPost("/dkdj/api/scjy/yljkPay", Host(), "content=cardtoken&action=pay&form=" + cardForm))), 200);
    QCOMPARE(PaidItems(), 1);
  }

  // A client that closes its sending side after its request still gets the whole answer; one
  // that stops in the middle of a request is told so. A payment is stored and answered.
  void halfCloseIsAnswered_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("paid");
    QTest::newRow("pay") << FormPost("/dkdj/api/scjy/yljkPay", "{host}", "content=cardtoken&action=pay&form={form}").replace("Connection: close\r\n", "")
                         << 200 << 1;
    QTest::newRow("page") << QByteArray("GET /dkdj/api/scjy/smjk?content=scantoken HTTP/1.1\r\nHost: {host}\r\n\r\n") << 200 << 0;
    QTest::newRow("two pages") << QByteArray("GET /dkdj/api/scjy/smjk?content=scantoken HTTP/1.1\r\nHost: {host}\r\n\r\n"
                                             "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: {host}\r\n\r\n") << 200 << 0;
    QTest::newRow("unfinished head") << QByteArray("GET /dkdj/api/scjy/smjk?content=scantoken HTTP/1.1\r\nHost: {host}\r\n") << 400 << 0;
    QTest::newRow("unfinished body") << FormPost("/dkdj/api/scjy/yljkPay", "{host}", "content=cardtoken&action=pay&form={form}").chopped(5)
                                     << 400 << 0;
  }
  void halfCloseIsAnswered() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(int, paid);
    StartServer();
    QByteArray bytes = H(request.replace("{form}", FormToken("cardtoken")));
    // The unfinished body stays short of its length.
    if (!QByteArray(QTest::currentDataTag()).contains("unfinished")) bytes = WithLength(bytes);
    QByteArray answer;
    bool closed = false, ended = false;
    InThread([&] {
      RawClient c(port);
      c.Send(bytes);
      ended = c.EndSending();
      answer = c.Receive();
      closed = c.ClosedByServer();
      return 0;
    });
    QVERIFY(ended);
    QCOMPARE(StatusOf(answer), status);
    QCOMPARE(RawClient::CompleteAnswers(answer), bytes.count("HTTP/1.1\r\n") > 1 ? 2 : 1);
    // The server closes after the last answer (which says so when the end of input came first).
    QVERIFY(closed);
    QCOMPARE(PaidItems(), paid);
    if (paid) QVERIFY(QString::fromUtf8(answer).contains(QStringLiteral("支付成功。")));
  }

  // A payment is stored even when its client went away before the answer; the host's log says
  // that the page never reached the browser.
  void undeliveredPaymentIsLogged() {
    QString error;
    std::shared_ptr<hostsim::PageOrderSource> source;
    const hvhost::TOrderBookFactory books = hvhost::PageOrderBooks(*sim, error, &source);
    QVERIFY2(books, qPrintable(error));
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    server = std::make_unique<hvhost::TLocalPayServer>(
        [&, books, released] {
          hvhost::TOrderBook book = books();
          auto markPaid = book.markPaid;
          // Stores the payment only once the client is gone.
          book.markPaid = [&, markPaid, released](const QString& token, int waitMs, QString* e, bool* storage) {
            if (!once.exchange(true)) entered.set_value();
            released.wait_for(std::chrono::seconds(60));
            return markPaid(token, waitMs, e, storage);
          };
          return book;
        },
        [source](const QString& note) { source->LogWarning(QStringLiteral("PayPage"), note); });
    port = server->Start(error);
    QVERIFY2(port != 0, qPrintable(error));
    const QByteArray request = FormPost("/dkdj/api/scjy/yljkPay", Host(), "content=cardtoken&action=pay&form=" + FormToken("cardtoken"));
    sim->ClearDebugRecords();
    bool sent = false, wasEntered = false;
    InThread([&] {
      RawClient c(port);
      sent = c.Send(request);
      wasEntered = entered.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      c.Reset();
      return 0;
    });
    // The server has seen the reset and let go of the socket; the page thread still holds the request.
    const bool socketGone = QTest::qWaitFor([&] { return server->OpenConnections() == 0; }, 10000);
    release.set_value();
    QVERIFY(sent);
    QVERIFY(wasEntered);
    QVERIFY(socketGone);
    auto logged = [&] {
      for (const hostsim::DebugRecord& r : sim->DebugRecords())
        if (r.text.contains(QStringLiteral("PayPage")) && r.text.contains(QStringLiteral("未能送达"))) return true;
      return false;
    };
    QVERIFY(QTest::qWaitFor(logged, 10000));
    QCOMPARE(PaidItems(), 1);
  }
};

QTEST_MAIN(TestPayServer)
#include "tst_payserver.moc"
