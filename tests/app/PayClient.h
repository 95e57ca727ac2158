// Clients of the local payment server for its tests: blocking sockets on the loopback address
// whose work runs in threads of their own, so that none of it runs in the (GUI) thread that is
// measured, and a meter of that thread's longest gap between two timer ticks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <future>

namespace paytest {

inline sockaddr_in Loopback(quint16 port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

class RawClient {
 public:
  // A connection that fails for want of a local port (other tests of the suite may be churning
  // through them) is tried again a few times.
  explicit RawClient(quint16 port, int recvTimeoutMs = 15000) {
    for (int attempt = 0; attempt < 20 && !connected_; ++attempt) {
      if (attempt > 0) {
        Close();
        ::usleep(10000);
      }
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      timeval tv{recvTimeoutMs / 1000, (recvTimeoutMs % 1000) * 1000};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      sockaddr_in a = Loopback(port);
      connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      error_ = connected_ ? 0 : errno;
    }
  }
  int Error() const { return error_; }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }
  // Stops early (false) when the server answers or closes before it has taken everything.
  bool Send(const QByteArray& data) {
    qint64 off = 0;
    while (off < data.size()) {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 15000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) return false;
      const ssize_t n = ::send(fd_, data.constData() + off, size_t(std::min<qint64>(data.size() - off, 65536)), MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += n;
    }
    return true;
  }
  // Closes the sending side: the request is all there is (a half-close).
  bool EndSending() { return ::shutdown(fd_, SHUT_WR) == 0; }
  // Closes at once with a reset, as a client that gives up does.
  void Reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
  }
  // Reads until the server closes, the timeout passes, or (untilClosed false) a whole answer came.
  QByteArray Receive(bool untilClosed = true) {
    QByteArray in;
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) {
        closed_ = true;
        break;
      }
      if (n < 0) break;  // timeout or reset
      in.append(buf, n);
      if (!untilClosed && CompleteAnswers(in) > 0) break;
    }
    return in;
  }
  bool ClosedByServer() const { return closed_; }

  // Answers in a byte stream whose bodies are complete (Content-Length).
  static int CompleteAnswers(const QByteArray& in) {
    int count = 0;
    qsizetype at = 0;
    for (;;) {
      const qsizetype end = in.indexOf("\r\n\r\n", at);
      if (end < 0) return count;
      const QByteArray head = in.mid(at, end - at).toLower();
      const qsizetype cl = head.indexOf("content-length:");
      const qint64 len = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf('\r', cl) - cl - 15).trimmed().toLongLong();
      if (in.size() < end + 4 + len) return count;
      ++count;
      at = end + 4 + len;
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  int error_ = 0;
  bool connected_ = false;
  bool closed_ = false;
};

inline int StatusOf(const QByteArray& answer) { return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0; }

// The form token of the pay form on an order page.
inline QByteArray FormTokenOf(const QByteArray& page) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("name=\"form\" value=\"([A-Za-z0-9_-]+)\"")).match(QString::fromUtf8(page));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// A POST of a form, with a Content-Length of its own.
inline QByteArray FormPost(const QByteArray& path, const QByteArray& host, const QByteArray& form, const QByteArray& extraHeaders = {}) {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         extraHeaders + "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// The longest gap between the ticks of a 1 ms timer in this (the GUI) thread.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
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

// Runs a client's work in a thread while this thread runs its event loop.
template <class F>
auto InThread(F fn) -> decltype(fn()) {
  QEventLoop loop;
  std::atomic<bool> done{false};
  auto fut = std::async(std::launch::async, [&loop, &done, fn = std::move(fn)]() mutable {
    auto r = fn();
    done = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    return r;
  });
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);
  loop.exec();
  if (!done) qFatal("client thread did not finish");
  return fut.get();
}

}  // namespace paytest
