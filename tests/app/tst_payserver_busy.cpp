// The local payment server while others make it hard: another program holds the database's write
// lock for seconds, and a thousand clients trickle requests and reconnect as soon as they are
// dropped. What is asserted is what must hold however busy the machine is (the answers, nothing
// paid, the order still payable); how long things took is measured and printed.
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <thread>

#include "app/hv_HttpServer.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"
#include "tests/app/PayClient.h"
#include "tests/app/PayFixture.h"
#include "tests/common/Python.h"

using hostsim::HostSim;
using namespace paytest;

namespace {

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A thousand clients that never finish a request: most send one byte of a header at a time,
// some one header line at a time, and each connects again as soon as the server drops it. Runs
// in the calling thread until stop is set; loopback only.
struct Flood {
  struct Slot {
    int fd = -1;
    bool connected = false;
    qint64 nextSend = 0;
    int sent = 0;
  };
  quint16 port;
  int clients;
  std::atomic<bool>* stop;
  qint64 connects = 0, drops = 0;

  int Open() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    ++connects;
    return fd;
  }

  void Run() {
    const QByteArray head = "GET /dkdj/api/scjy/yljkPage?content=cardtoken HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    std::vector<Slot> conns(static_cast<size_t>(clients));
    std::vector<pollfd> fds(conns.size());
    QElapsedTimer clock;
    clock.start();
    while (!stop->load()) {
      const qint64 now = clock.elapsed();
      for (size_t i = 0; i < conns.size(); ++i) {
        Slot& s = conns[i];
        if (s.fd < 0) {
          s = Slot{Open(), false, now, 0};
        }
        fds[i] = pollfd{s.fd, short(POLLIN | (s.connected ? 0 : POLLOUT)), 0};
      }
      if (::poll(fds.data(), fds.size(), 5) < 0) continue;
      for (size_t i = 0; i < conns.size(); ++i) {
        Slot& s = conns[i];
        if (s.fd < 0) continue;
        const short ev = fds[i].revents;
        bool drop = (ev & (POLLERR | POLLHUP)) != 0;
        if (!drop && (ev & POLLIN)) {
          char buf[4096];
          const ssize_t n = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
          drop = n == 0 || (n < 0 && errno != EAGAIN);
        }
        if (!drop && !s.connected && (ev & POLLOUT)) s.connected = true;
        if (!drop && s.connected && now >= s.nextSend) {
          // Two of ten send a whole header line every half second, the others a byte every 200 ms.
          const bool lines = i % 10 < 2;
          QByteArray piece = s.sent < head.size() ? head.mid(s.sent, lines ? head.indexOf('\n', s.sent) - s.sent + 1 : 1)
                                                  : (lines ? QByteArray("X-Trickle: a\r\n") : QByteArray("a"));
          if (!lines && s.sent == head.size()) piece = "X-Trickle: a";
          const ssize_t n = ::send(s.fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) s.sent += int(n);
          else if (n < 0 && errno != EAGAIN) drop = true;
          s.nextSend = now + (lines ? 500 : 200);
        }
        if (drop) {
          ::close(s.fd);
          s.fd = -1;
          ++drops;
        }
      }
    }
    for (Slot& s : conns)
      if (s.fd >= 0) ::close(s.fd);
  }
};

}  // namespace

class TestPayServerBusy : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  std::unique_ptr<HostSim> sim;
  std::unique_ptr<hvhost::TLocalPayServer> server;
  quint16 port = 0;

  QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(port); }

  QByteArray Get(const QByteArray& pathAndQuery) const {
    return "GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n\r\n";
  }

  // One exchange in a client thread of its own.
  QByteArray Exchange(const QByteArray& request) {
    return InThread([&] {
      RawClient c(port);
      c.Send(request);
      return c.Receive();
    });
  }

  int PaidItems() { return paytest::PaidItems(*sim); }

  bool Payable(const QString& token) { return paytest::Payable(*sim, token); }

 private slots:
  void initTestCase() {
    QVERIFY(tmp.isValid());
    QVERIFY2(EnoughDescriptors(), "too few file descriptors for a thousand clients");
  }

  // Three orders of 2024: two paid by card, one by scanning.
  void init() {
    static int run = 0;
    sim = OrdersFixture(tmp.filePath(QStringLiteral("busy%1.sqlite").arg(++run)),
                        {{QStringLiteral("cardtoken"), 2}, {QStringLiteral("othercard"), 2}, {QStringLiteral("scantoken"), 4}});
    QVERIFY2(sim->DatabaseError().isEmpty(), qPrintable(sim->DatabaseError()));
    server = std::make_unique<hvhost::TLocalPayServer>(*sim);
    QString error;
    port = server->Start(error);
    QVERIFY2(port != 0, qPrintable(error));
  }
  void cleanup() {
    server.reset();
    sim.reset();
  }

  // Another program holds the write lock while the same order is posted again and again, four at
  // a time, and other orders' pages are opened: every post is answered 503 and pays nothing, the
  // other pages are answered as always, and the GUI thread (this one) keeps ticking throughout.
  void lockedDatabase() {
    const QByteArray formToken = FormTokenOf(Exchange(Get("/dkdj/api/scjy/yljkPage?content=cardtoken")));
    QVERIFY(!formToken.isEmpty());
    QProcess locker;
    locker.start(hvtest::Python(), {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys\n"
                                                                          "c = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)\n"
                                                                          "c.execute('BEGIN IMMEDIATE')\n"
                                                                          "print('locked', flush=True)\n"
                                                                          "sys.stdin.readline()\n"
                                                                          "c.execute('ROLLBACK')\n"),
                                    sim->DatabasePath()});
    QVERIFY2(locker.waitForStarted(10000), qPrintable(locker.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return locker.readAllStandardOutput().contains("locked"); }, 20000));

    const QByteArray pay = FormPost("/dkdj/api/scjy/yljkPay", Host(), "content=cardtoken&action=pay&form=" + formToken);
    const QList<QByteArray> others{Get("/dkdj/api/scjy/yljkPage?content=othercard"), Get("/dkdj/api/scjy/smjk?content=scantoken")};
    struct Result {
      QByteArray answer;
      double ms = 0;
    };
    StallMeter meter;
    QElapsedTimer held;
    held.start();
    std::vector<Result> posts, pages;
    InThread([&] {
      auto timed = [this](const QByteArray& request) {
        QElapsedTimer t;
        t.start();
        RawClient c(port, 30000);
        c.Send(request);
        Result r{c.Receive(), 0};
        r.ms = t.nsecsElapsed() / 1e6;
        return r;
      };
      // Four rounds of four posts at once, each round waiting out the answer time.
      for (int round = 0; round < 4; ++round) {
        std::vector<std::future<Result>> inFlight;
        for (int i = 0; i < 4; ++i) inFlight.push_back(std::async(std::launch::async, timed, pay));
        // Meanwhile the other orders' pages, one after another, until the posts are answered.
        do {
          for (const QByteArray& g : others) pages.push_back(timed(g));
        } while (inFlight.front().wait_for(std::chrono::milliseconds(200)) != std::future_status::ready);
        for (auto& f : inFlight) posts.push_back(f.get());
      }
      return 0;
    });
    const double heldMs = held.nsecsElapsed() / 1e6;
    const double gapMs = meter.MaxMs();
    locker.write("\n");
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(20000));
    QCOMPARE(locker.exitCode(), 0);

    std::vector<double> postMs, pageMs;
    for (const Result& r : posts) {
      QCOMPARE(StatusOf(r.answer), 503);
      QVERIFY2(QString::fromUtf8(r.answer).contains(QStringLiteral("订单未支付")), r.answer.constData());
      postMs.push_back(r.ms);
    }
    for (const Result& r : pages) {
      QCOMPARE(StatusOf(r.answer), 200);
      pageMs.push_back(r.ms);
    }
    QCOMPARE(PaidItems(), 0);
    QVERIFY(Payable(QStringLiteral("cardtoken")));
    qInfo("lock held %.1f s by another program: %zu posts answered 503 in %.0f to %.0f ms; %zu pages of other orders"
          " answered 200, median %.1f ms, longest %.1f ms; longest gap of the GUI thread's 1 ms timer %.1f ms",
          heldMs / 1000, posts.size(), Percentile(postMs, 0), Percentile(postMs, 1), pages.size(), Percentile(pageMs, 0.5),
          Percentile(pageMs, 1), gapMs);
    // Once the lock is gone the same form pays.
    QCOMPARE(StatusOf(Exchange(pay)), 200);
    QCOMPARE(PaidItems(), 1);
  }

  // A thousand trickling, reconnecting clients: ordinary requests are answered all along.
  void trickleFlood() {
    std::atomic<bool> stop{false};
    Flood flood{port, 1000, &stop};
    std::thread flooding([&] { flood.Run(); });
    std::vector<double> ms;
    std::vector<int> statuses;
    const QByteArray get = Get("/dkdj/api/scjy/yljkPage?content=cardtoken");
    InThread([&] {
      // The flood first has all its clients connected and trickling.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      QElapsedTimer run;
      run.start();
      while (run.elapsed() < 8000) {
        QElapsedTimer t;
        t.start();
        RawClient c(port, 30000);
        c.Send(get);
        statuses.push_back(StatusOf(c.Receive(false)));
        ms.push_back(t.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return 0;
    });
    stop = true;
    flooding.join();
    QVERIFY(!statuses.empty());
    for (int s : statuses) QCOMPARE(s, 200);
    QCOMPARE(PaidItems(), 0);
    qInfo("trickle flood: 1000 clients, %lld connections made, %lld dropped by the server; %zu ordinary requests all answered 200:"
          " median %.1f ms, p99 %.1f ms, longest %.1f ms",
          flood.connects, flood.drops, ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1));
  }
};

QTEST_MAIN(TestPayServerBusy)
#include "tst_payserver_busy.moc"
