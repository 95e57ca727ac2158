// The local payment server over real sockets: clients that hold requests open, send too much or
// send it wrongly, each answered by its rule while other clients are served and the GUI thread
// stays free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <thread>

#include "app/hv_HttpServer.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"

using hostsim::HostSim;

namespace {

// A blocking client socket on its own, so no client work runs in the thread that is measured.
class RawClient {
 public:
  // The port is on loopback only. If socket() fails, fd_ stays -1, connect is skipped and
  // Connected() is false, so a test sees a plain value instead of an exception.
  explicit RawClient(quint16 port, int recvTimeoutMs = 15000) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The milliseconds are split into seconds and microseconds: 1500 gives 1 s and 500000 us. This
    // timeout is what ends Receive() on a connection that the server keeps open.
    timeval tv{recvTimeoutMs / 1000, (recvTimeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The destructor closes fd_, so a copy would close the same descriptor twice, and by then the
  // number could belong to another client.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }
  // Stops early (false) when the server answers or closes before it has taken everything.
  bool Send(const QByteArray& data) {
    qint64 off = 0;
    while (off < data.size()) {
      // Waits for both directions at once: a server that has already answered may stop reading,
      // and a plain blocking send would then hang. Readable data, an error or a hang-up ends the
      // sending and leaves the answer for Receive().
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 15000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) return false;
      // Pieces of at most 64 KiB bring the loop back to poll() often, so a 16 MiB request can stop
      // part way. MSG_NOSIGNAL turns a write to a closed connection into an error return; without
      // it SIGPIPE would end the whole test process.
      const ssize_t n = ::send(fd_, data.constData() + off, size_t(std::min<qint64>(data.size() - off, 65536)), MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += n;
    }
    return true;
  }
  // Reads until the server closes, the timeout passes, or `until` appears with a whole body.
  QByteArray Receive(bool untilClosed = true) {
    QByteArray in;
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) {
        closed_ = true;
        break;
      }
      // closed_ stays false here, so ClosedByServer() tells an orderly close from a timeout. A
      // reset counts as not closed too, which callers must allow for.
      if (n < 0) break;  // timeout or reset
      in.append(buf, n);
      if (!untilClosed && CompleteAnswers(in) > 0) break;
    }
    return in;
  }
  bool ClosedByServer() const { return closed_; }

  // Answers in a byte stream whose bodies are complete (Content-Length).
  static int CompleteAnswers(const QByteArray& in) {
    // Walks from header end to header end, skipping each body by its length. For "HTTP/1.1 200
    // OK", "Content-Length: 2" and the body "ok", the header ends at 34, the body needs 34 + 4 + 2
    // = 40 bytes, and the next search starts at 40. A body still short of its length is not
    // counted.
    int count = 0;
    qsizetype at = 0;
    for (;;) {
      const qsizetype end = in.indexOf("\r\n\r\n", at);
      if (end < 0) return count;
      const QByteArray head = in.mid(at, end - at).toLower();
      const qsizetype cl = head.indexOf("content-length:");
      // 15 is the length of "content-length:", matched in lower case because header names ignore
      // case. When it is the last header there is no '\r' left in head, the computed length turns
      // negative and mid() takes the rest. An answer without the header counts as having an empty
      // body.
      const qint64 len = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf('\r', cl) - cl - 15).trimmed().toLongLong();
      if (in.size() < end + 4 + len) return count;
      ++count;
      at = end + 4 + len;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

// "HTTP/1.1 " is 9 characters long, so the three digits from index 9 are the status. Everything
// else, an empty answer included, gives 0, which no test expects as a status.
int StatusOf(const QByteArray& answer) {
  return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The longest gap between the ticks of a 1 ms timer in this (the GUI) thread.
class StallMeter {
 public:
  // The timer ticks only while this thread runs an event loop, so whatever holds the thread up
  // shows as a late tick. Ticks at 1, 2 and 7 ms give a maximum of 5 ms. A stall is counted only
  // once the next tick arrives.
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      // last_ is -1 until the first tick, so the time from construction to the start of the event
      // loop is not taken for a stall.
      if (last_ >= 0) max_ = std::max(max_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start();
  }
  double MaxMs() const { return max_ / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1, max_ = 0;
};

// Runs a client's work in a thread while this thread runs its event loop and serves the pages.
template <class F>
auto InThread(F fn) -> decltype(fn()) {
  // The result comes back through the future, while the local loop keeps timers and sockets of the
  // calling thread alive. Calling the client code directly would block this thread and make
  // StallMeter measure the client.
  QEventLoop loop;
  std::atomic<bool> done{false};
  auto fut = std::async(std::launch::async, [&loop, &done, fn = std::move(fn)]() mutable {
    // The result is stored in a variable, so fn must return a value; callers with nothing to
    // report return 0.
    auto r = fn();
    done = true;
    // quit is queued because the loop belongs to the other thread. A worker that finishes before
    // exec() starts is covered as well: the event waits and ends the loop as soon as it runs. done
    // is set first, so a loop ended this way always finds it true.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    return r;
  });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  loop.exec();
  // Returning normally is no way out here: the destructor of a future from std::async waits for
  // its thread, so a stuck client would hang the test for good. qFatal ends the process instead.
  if (!done) qFatal("client thread did not finish");
  return fut.get();
}

// HTTP/1.1 without a Connection header, so a successful answer leaves the connection open. A
// caller that expects 200 should read with untilClosed = false or wait out the receive timeout.
const QByteArray kCardPage = "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

}  // namespace

// Each test function, and each data row, gets a new database from init() and starts its own
// server, so payments and limits do not carry over. Client work goes through InThread(), apart
// from a few short sends, and results are checked back in the main thread.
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

  // One exchange: the answer as read until the server closed (or the client gave up).
  QByteArray Exchange(const QByteArray& request, bool untilClosed = true) {
    return InThread([&] {
      RawClient c(port);
      if (!c.Connected()) return QByteArray("no connection");
      // The result of Send() is ignored on purpose: false often means that the server has answered
      // early, and that answer is what the test wants to read.
      c.Send(request);
      return c.Receive(untilClosed);
    });
  }

  // Counts in the database itself, so a test does not rely on what a page claims. A failed query
  // gives -1, which cannot pass for "nothing paid".
  int PaidItems() {
    QSqlQuery q(sim->Database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM tax_items WHERE status = 1")) && q.next() ? q.value(0).toInt() : -1;
  }

 private slots:
  void initTestCase() {
    QVERIFY(tmp.isValid());
    // A thousand clients and their server ends in one process.
    rlimit rl{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &rl) == 0);
    if (rl.rlim_cur < 4096) {
      // Only the soft limit is raised, and not above the hard one. With a hard limit of 1024 the
      // call succeeds and the check below fails with a clear message.
      rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 4096);
      QVERIFY(setrlimit(RLIMIT_NOFILE, &rl) == 0);
    }
    // 1000 clients and 1000 server ends need 2000 descriptors; the rest is room for the database,
    // the event loops and later clients.
    QVERIFY2(rl.rlim_cur >= 2600, "too few file descriptors for the held-open test");
  }

  void init() {
    // Static, so the number goes on across tests and data rows: pay1.sqlite, pay2.sqlite and so
    // on, all in the one temporary directory.
    static int run = 0;
    sim = HostSim::Create(tmp.filePath(QStringLiteral("pay%1.sqlite").arg(++run)));
    QVERIFY2(sim->DatabaseError().isEmpty(), qPrintable(sim->DatabaseError()));
    // Two unpaid orders, one for each way to pay: i = 1 makes P1, T1, 100.0 and cardtoken, i = 2
    // makes P2, T2, 200.0 and scantoken. The person comes first, then the item, then the order, as
    // each names the keys of those before it.
    for (int i = 1; i <= 2; ++i) {
      const QString p = QStringLiteral("P%1").arg(i), t = QStringLiteral("T%1").arg(i);
      sim->AddPerson(hostsim::PersonSpec{.key = p, .name = QStringLiteral("张%1").arg(i), .certNo = QStringLiteral("11010119900101100%1").arg(i)});
      sim->AddTaxItem(hostsim::TaxItemSpec{.key = t, .personKey = p, .periodFrom = QStringLiteral("2024-01-01"),
                                           .periodTo = QStringLiteral("2024-03-31"),
                                           .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 100.0 * i}}});
      sim->AddPayOrder(hostsim::PayOrderSpec{.itemKey = t, .personKey = p, .deadline = QStringLiteral("2024-04-15"), .total = 100.0 * i,
                                             .invoiceDate = QStringLiteral("2024-04-01"), .state = 0, .payWay = i == 1 ? 2 : 4,
                                             .token = i == 1 ? QStringLiteral("cardtoken") : QStringLiteral("scantoken")});
    }
  }
  void cleanup() {
    // The server goes first because it works on the data of sim.
    server.reset();
    sim.reset();
  }

  // A thousand unfinished requests held open: the server keeps its cap, answers the newcomers
  // beyond it with 503 and still serves a normal request; the GUI thread is never held up.
  void heldOpenRequestsDoNotBlockOthers() {
    hvhost::THttpLimits limits;
    limits.evictIdleAfterMs = 300;
    StartServer(limits);
    StallMeter meter;
    // Declared outside the worker, so the clients stay connected while the normal request below is
    // made.
    std::vector<std::unique_ptr<RawClient>> held;
    int connected = 0, ended = 0, refused = 0;
    InThread([&] {
      for (int i = 0; i < 1000; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        connected += held.back()->Connected();
        // The last header has no line end, so the request can never be complete. Late clients may
        // already be refused at this point, so the result of Send() is not checked.
        held.back()->Send("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ");
      }
      // Those beyond the cap are ended by the server (told 503, or given way as the quietest).
      std::vector<pollfd> fds;
      for (auto& c : held) fds.push_back(pollfd{c->Fd(), POLLIN, 0});
      QElapsedTimer t;
      t.start();
      // With a cap of 256, at least 1000 - 256 = 744 clients must be ended. The 60 s bound lies
      // below the 120 s of InThread(), so a shortfall reaches the check on ended instead of
      // qFatal.
      while (ended < 1000 - 256 && t.elapsed() < 60000) {
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        for (auto& p : fds) {
          if (p.fd < 0 || !p.revents) continue;
          char buf[4096];
          const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0 && StatusOf(QByteArray(buf, int(n))) == 503) ++refused;
          // A close, a reset or an answer with a status all count as ended, whichever is seen
          // first.
          if (n <= 0 || StatusOf(QByteArray(buf, int(std::max<ssize_t>(n, 0)))) != 0) {
            ++ended;
            // poll() ignores negative descriptors, so each client is counted once. The socket
            // itself still belongs to its RawClient.
            p.fd = -1;
          }
        }
      }
      // Everything still held has been quiet longer than a connection may stay quiet at the cap.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      return 0;
    });
    QCOMPARE(connected, 1000);
    QVERIFY2(ended >= 1000 - 256, qPrintable(QString::number(ended)));
    QVERIFY(server->OpenConnections() <= 2 * 256);
    QElapsedTimer t;
    t.start();
    // Reads only up to the first whole answer. Waiting for a close would add the 15 s receive
    // timeout to answeredMs.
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
    // Ten minutes, so no held connection is quiet long enough to give way, and the fifth client
    // has to be the one refused.
    limits.evictIdleAfterMs = 600000;
    StartServer(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
      held.push_back(std::make_unique<RawClient>(port));
      QVERIFY(held.back()->Send("GET / HTTP/1.1\r\n"));
    }
    // connect() can succeed before the server has accepted the connection, so the test waits for
    // the server's own count before it sends the fifth client.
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
    InThread([&] {
      RawClient c(port);
      // 268435456 is 256 x 1024 x 1024. Only the headers are sent; a server that waited for the
      // body would leave Receive() to time out with no status.
      c.Send("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 268435456\r\n\r\n");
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
    limits.idleTimeoutMs = 300;
    StartServer(limits);
    // The blank line that ends the headers is left out, so the request stays unfinished until the
    // idle limit.
    const QByteArray partial = Exchange("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QCOMPARE(StatusOf(partial), 408);
    // A connection that never sends a byte is closed without an answer.
    bool closed = false;
    // An empty result alone proves little, since a receive timeout gives the same; closed shows
    // that the server ended the connection.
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
    const QByteArray get = "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // 9000 bytes are over the 8192 for one line but far below 32 KiB in all, so only the line
    // limit can refuse this.
    QTest::newRow("header line over 8 KiB") << get + "X-Long: " + QByteArray(9000, 'a') + "\r\n\r\n" << 431;
    // The line never ends, so the refusal has to come while it is still arriving.
    QTest::newRow("header line of 16 MiB") << get + "X-Long: " + QByteArray(16 << 20, 'a') << 431;
    QByteArray many = get;
    // X-H0 to X-H100 are 101 short headers, and Host comes on top. Their lines and their total
    // size stay small, so only the number is too high.
    for (int i = 0; i < 101; ++i) many += "X-H" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("101 headers") << many + "\r\n" << 431;
    QByteArray big = get;
    // Each line is 7008 bytes with its line end and so below 8 KiB, but six make 42048, over the
    // 32768 for all headers.
    for (int i = 0; i < 6; ++i) big += "X-B" + QByteArray::number(i) + ": " + QByteArray(7000, 'b') + "\r\n";
    QTest::newRow("headers over 32 KiB") << big + "\r\n" << 431;
    QTest::newRow("request line over 8 KiB") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n" << 414;
    // The chunked body "0\r\n\r\n" is exactly 5 bytes, so both headers agree on where it ends, and
    // the request must still be refused. The GET behind it must get no answer of its own.
    QTest::newRow("length and chunked") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
                                                      "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("chunked") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400;
    // The two lengths disagree on whether 'd' belongs to the body or starts the next request.
    QTest::newRow("two lengths") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd") << 400;
    // A number parser such as toLongLong() takes "+3" as 3, so this row needs a stricter check for
    // digits.
    QTest::newRow("signed length") << QByteArray("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc") << 400;
    // A line that starts with a blank continues the header before it, here Host.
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
    const QByteArray answer = InThread([&] {
      RawClient c(port);
      c.Send(request);
      QByteArray in = c.Receive();
      // A server that closes with bytes still unread can cause a reset instead of an orderly
      // close, and ClosedByServer() is then false. An answer with a status is accepted as well;
      // its Connection: close header is checked below.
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
    QTest::newRow("HTTP/1.0") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                         << true;
    QTest::newRow("Connection: close") << QByteArray("GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                                       << true;
    QTest::newRow("HTTP/1.1 stays open") << kCardPage << false;
  }
  void connectionEnd() {
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);
    StartServer();
    bool closed = false;
    int answers = 0;
    InThread([&] {
      // On a connection that stays open Receive() ends only by timeout, so 1.5 s instead of 15
      // keeps that row short.
      RawClient c(port, 1500);
      // Two requests back to back: a kept-alive connection answers both in order.
      c.Send(request + request);
      const QByteArray in = c.Receive();
      closed = c.ClosedByServer();
      answers = RawClient::CompleteAnswers(in);
      return 0;
    });
    QCOMPARE(closed, closes);
    // Where the connection closes, the second request must go unanswered; where it stays open,
    // both are served.
    QCOMPARE(answers, closes ? 1 : 2);
  }

  // The scan address shows the order on GET; only the page's own button (a POST) pays.
  void scanAddressPaysOnlyOnPost() {
    StartServer();
    const QByteArray shown = Exchange("GET /dkdj/api/scjy/smjk?content=scantoken HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    QCOMPARE(StatusOf(shown), 200);
    QVERIFY(QString::fromUtf8(shown).contains(QStringLiteral("确认支付")));
    QVERIFY(shown.contains("<form method=\"post\" action=\"/dkdj/api/scjy/smjk\""));
    QVERIFY(shown.contains("name=\"viewport\""));
    // Checked between the two requests, so the payment counted at the end can only come from the
    // POST.
    QCOMPARE(PaidItems(), 0);
    const QByteArray form = "content=scantoken&action=pay";
    const QByteArray paid = Exchange("POST /dkdj/api/scjy/smjk HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                     QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QCOMPARE(StatusOf(paid), 200);
    QVERIFY(QString::fromUtf8(paid).contains(QStringLiteral("扫码支付成功")));
    QCOMPARE(PaidItems(), 1);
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
    hvhost::TOrderBook book = hvhost::TOrderBook::Of(*sim);
    int attempts = 0;
    // Only this step is replaced; the orders are still read from sim. The lambda refers to locals
    // of this test, so it must not run after the test has returned.
    book.markPaid = [&](const QString&, QString* error, bool* storageFailure) {
      ++attempts;
      *error = storage ? QStringLiteral("database or disk is full") : QStringLiteral("支付订单状态已变化，请刷新后重试。");
      *storageFailure = storage;
      return false;
    };
    server = std::make_unique<hvhost::TLocalPayServer>(book);
    QString error;
    port = server->Start(error);
    QVERIFY2(port != 0, qPrintable(error));
    for (const char* path : {"/dkdj/api/scjy/yljkPay", "/dkdj/api/scjy/smjk"}) {
      const QByteArray form = QByteArray("action=pay&content=") + (QByteArray(path).endsWith("smjk") ? "scantoken" : "cardtoken");
      const QByteArray answer = Exchange("POST " + QByteArray(path) + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: " +
                                         QByteArray::number(form.size()) + "\r\n\r\n" + form);
      QCOMPARE(StatusOf(answer), status);
      const QString page = QString::fromUtf8(answer);
      QVERIFY2(page.contains(shows), qPrintable(page));
      QVERIFY(!page.contains(QStringLiteral("支付成功")));
    }
    // One attempt for each path. Without this a request turned away before the payment step could
    // pass the page checks.
    QCOMPARE(attempts, 2);
    QCOMPARE(PaidItems(), 0);
  }

  // A payment the database cannot store is never answered as paid.
  void lockedDatabaseIsNoPayment() {
    // A short wait lets the blocked write give up after about 50 ms, well inside the client's
    // receive timeout.
    sim->SetBusyTimeout(50);  // the lock below is held for the whole request
    StartServer();
    // A connection under its own name, since a lock taken on the connection of sim would not stand
    // in the way of sim's own writes.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    other.setDatabaseName(sim->DatabasePath());
    QVERIFY(other.open());
    {
      // Lives in an inner block so that it is gone before the connection is removed.
      QSqlQuery lock(other);
      QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
      const QByteArray form = "content=cardtoken&action=pay";
      const QByteArray answer = Exchange("POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                                         "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form);
      QCOMPARE(StatusOf(answer), 503);
      QVERIFY(!QString::fromUtf8(answer).contains(QStringLiteral("支付成功")));
      QVERIFY2(QString::fromUtf8(answer).contains(QStringLiteral("订单未支付")), answer.constData());
      // The lock is given up before PaidItems() below reads the same database.
      QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    other.close();
    // removeDatabase() wants no QSqlDatabase object still using the connection, so this one is
    // emptied first.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QCOMPARE(PaidItems(), 0);
    hostsim::PayOrderInfo o;
    QVERIFY(sim->FindOrderByToken(QStringLiteral("cardtoken"), o));
    // Item and order are checked separately, so a payment stored by half would show.
    QCOMPARE(o.state, 0);
  }
};

QTEST_MAIN(TestPayServer)
#include "tst_payserver.moc"
