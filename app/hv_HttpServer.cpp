#include "app/hv_HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hvhost {

namespace {

// Connections taken from the listening socket at a time: the connections already open are
// served between two batches, whatever waits to be accepted.
constexpr int kAcceptBatch = 32;
// Bytes read from one connection at a time, so that every readable connection has its turn.
constexpr qint64 kReadSlice = 16 * 1024;
// A pause of accepting when the process is out of descriptors or memory.
constexpr int kAcceptPauseMs = 100;

// Closes with a reset: nothing of the connection is kept (no lingering close on either side).
void Abort(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- page threads

class THandlerLanes {
 public:
  using Deliver = std::function<void(quint64 id, THttpAnswer a)>;
  THandlerLanes(const TSmallHttpServer::HandlerFactory& factory, std::function<THttpAnswer(int)> errorPage, const THttpLimits& limits,
                Deliver deliver)
      : factory_(factory), errorPage_(std::move(errorPage)), answerTimeoutMs_(limits.answerTimeoutMs), deliver_(std::move(deliver)) {
    for (int i = 0; i < std::max(1, limits.readThreads); ++i) read_.threads.emplace_back([this] { Run(read_, "hvhost-page-r"); });
    for (int i = 0; i < std::max(1, limits.writeThreads); ++i) write_.threads.emplace_back([this] { Run(write_, "hvhost-page-w"); });
  }
  ~THandlerLanes() { Stop(); }

  // The answer is due answerTimeoutMs from now, whether a thread is free for it or not.
  void Submit(quint64 id, THttpRequest req, bool changes) {
    Lane& lane = changes ? write_ : read_;
    {
      std::lock_guard<std::mutex> l(m_);
      lane.jobs.push_back(Job{id, std::move(req), QDeadlineTimer(answerTimeoutMs_)});
    }
    lane.cv.notify_one();
  }

  // Requests not taken up are dropped (their connections close with the server); those in hand
  // end within their answer time.
  void Stop() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    for (Lane* lane : {&read_, &write_}) {
      lane->cv.notify_all();
      for (std::thread& t : lane->threads)
        if (t.joinable()) t.join();
      lane->threads.clear();
    }
  }

 private:
  struct Job {
    quint64 id;
    THttpRequest req;
    QDeadlineTimer by;
  };
  struct Lane {
    std::deque<Job> jobs;
    std::condition_variable cv;
    std::vector<std::thread> threads;
  };

  void Run(Lane& lane, const char* name) {
    pthread_setname_np(pthread_self(), name);
    TSmallHttpServer::Handler handler;
    try {
      handler = factory_();
    } catch (...) {
      handler = nullptr;
    }
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> l(m_);
        lane.cv.wait(l, [&] { return stop_ || !lane.jobs.empty(); });
        if (stop_) break;
        job = std::move(lane.jobs.front());
        lane.jobs.pop_front();
      }
      THttpAnswer a;
      // Too late to begin: the page could not be made in time; nothing of it was done.
      if (!handler || job.by.hasExpired()) {
        a = errorPage_(503);
      } else {
        try {
          a = handler(job.req, job.by);
        } catch (...) {
          a = errorPage_(500);
        }
      }
      deliver_(job.id, std::move(a));
    }
    handler = nullptr;  // in the thread that made it
  }

  TSmallHttpServer::HandlerFactory factory_;
  std::function<THttpAnswer(int)> errorPage_;
  int answerTimeoutMs_;
  Deliver deliver_;
  std::mutex m_;
  bool stop_ = false;
  Lane read_, write_;
};

// ---------------------------------------------------------------- sockets

class THttpLoop {
 public:
  explicit THttpLoop(TSmallHttpServer* owner) : owner_(owner) {
    site_.limits = owner->limits_;
    site_.errorPage = owner->errorPage_;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{EPOLLIN, {.u64 = kWakeId}};
    if (epoll_ >= 0 && wake_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  }
  ~THttpLoop() {
    Stop();
    for (auto& [id, c] : conns_) CloseSocket(*c);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
  }

  // In the caller's thread, before Start.
  bool Listen(const QHostAddress& address, QString& error, quint16& port);
  void Start() { thread_ = std::thread([this] { Run(); }); }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    Wake();
    thread_.join();
  }
  // From any thread: the answer of a request handed out.
  void Post(quint64 id, THttpAnswer a) {
    {
      std::lock_guard<std::mutex> l(postedMutex_);
      posted_.emplace_back(id, std::move(a));
    }
    Wake();
  }

 private:
  static constexpr quint64 kListenId = 0, kWakeId = 1;
  struct Conn {
    quint64 id = 0;
    int fd = -1;
    bool refused = false;  // told 503 at once; not counted against the cap
    bool abort = false;    // closed with a reset
    std::unique_ptr<THttpConnection> m;
    uint32_t events = 0;   // what epoll is asked for
    qint64 due = -1;       // in timers_
    qint64 since = -1;     // in waiting_: may give way to a newcomer, waiting since then
  };

  qint64 Now() const { return clock_.elapsed(); }
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }
  void Run();
  void Accept();
  Conn* Add(int fd, bool refused);
  void Event(Conn* c, uint32_t ev);
  void Readable(Conn* c);
  void Drive(Conn* c);
  void Answered(quint64 id, const THttpAnswer& a);
  void CloseSocket(Conn& c);
  Conn* Find(quint64 id) {
    auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : it->second.get();
  }

  TSmallHttpServer* owner_;
  THttpSite site_;
  QElapsedTimer clock_;
  int epoll_ = -1, wake_ = -1, listenFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex postedMutex_;
  std::vector<std::pair<quint64, THttpAnswer>> posted_;
  std::unordered_map<quint64, std::unique_ptr<Conn>> conns_;
  std::set<std::pair<qint64, quint64>> timers_;   // (due, id)
  std::set<std::pair<qint64, quint64>> waiting_;  // (since, id) of those that may give way
  qint64 acceptPausedUntil_ = -1;
  quint64 nextId_ = 2;
  int active_ = 0;   // open sockets counted against the cap
  int refused_ = 0;  // open sockets of newcomers told 503
};

bool THttpLoop::Listen(const QHostAddress& address, QString& error, quint16& port) {
  if (epoll_ < 0 || wake_ < 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    const Q_IPV6ADDR ip = address.toIPv6Address();
    std::memcpy(&a->sin6_addr, &ip, sizeof ip);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(address.toIPv4Address());
    len = sizeof *a;
  }
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  epoll_event ev{EPOLLIN, {.u64 = kListenId}};
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 1024) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  const QByteArray p = ':' + QByteArray::number(port);
  site_.authorities = {(v6 ? '[' + address.toString().toLatin1() + ']' : address.toString().toLatin1()).toLower() + p,
                       QByteArrayLiteral("localhost") + p};
  clock_.start();
  return true;
}

void THttpLoop::Run() {
  pthread_setname_np(pthread_self(), "hvhost-http");
  std::vector<epoll_event> events(256);
  while (!stop_) {
    qint64 now = Now();
    int timeout = -1;
    if (!timers_.empty()) timeout = int(std::clamp<qint64>(timers_.begin()->first - now, 0, 60000));
    if (acceptPausedUntil_ >= 0) timeout = timeout < 0 ? kAcceptPauseMs : std::min(timeout, kAcceptPauseMs);
    const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), timeout);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      const quint64 id = events[size_t(i)].data.u64;
      if (id == kListenId) {
        Accept();
      } else if (id == kWakeId) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
        std::vector<std::pair<quint64, THttpAnswer>> answers;
        {
          std::lock_guard<std::mutex> l(postedMutex_);
          answers.swap(posted_);
        }
        for (auto& [aid, a] : answers) Answered(aid, a);
      } else if (Conn* c = Find(id)) {
        Event(c, events[size_t(i)].events);
      }
    }
    now = Now();
    if (acceptPausedUntil_ >= 0 && now >= acceptPausedUntil_) {
      acceptPausedUntil_ = -1;
      epoll_event ev{EPOLLIN, {.u64 = kListenId}};
      ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listenFd_, &ev);
    }
    // Only what was due when this pass began: a connection never loops on its own deadline.
    std::vector<quint64> due;
    for (auto it = timers_.begin(); it != timers_.end() && it->first <= now; ++it) due.push_back(it->second);
    for (quint64 id : due)
      if (Conn* c = Find(id)) {
        c->m->Tick(now);
        Drive(c);
      }
  }
}

void THttpLoop::Accept() {
  const THttpLimits& lim = site_.limits;
  for (int i = 0; i < kAcceptBatch; ++i) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // Out of descriptors or memory: accepting pauses instead of spinning on the error.
        epoll_event ev{0, {.u64 = kListenId}};
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listenFd_, &ev);
        acceptPausedUntil_ = Now() + kAcceptPauseMs;
      }
      return;
    }
    if (active_ >= lim.maxConnections && !waiting_.empty() && Now() - waiting_.begin()->first >= lim.evictAfterMs) {
      // The connection that has waited longest for its client gives way: a client that trickles
      // or holds its request keeps a place only until newcomers need it.
      Conn* victim = Find(waiting_.begin()->second);
      victim->abort = true;
      victim->m->Evict();
      Drive(victim);
    }
    if (active_ < lim.maxConnections) {
      // Its request is often there already.
      Readable(Add(fd, false));
    } else if (refused_ < lim.maxConnections) {
      Conn* c = Add(fd, true);
      c->m->Refuse(503, Now());
      Drive(c);
    } else {
      Abort(fd);
    }
  }
}

THttpLoop::Conn* THttpLoop::Add(int fd, bool refused) {
  auto owned = std::make_unique<Conn>();
  Conn* c = owned.get();
  c->id = nextId_++;
  c->fd = fd;
  c->refused = refused;
  c->m = std::make_unique<THttpConnection>(site_, Now());
  epoll_event ev{0, {.u64 = c->id}};
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  (refused ? refused_ : active_)++;
  owner_->open_.ref();
  conns_.emplace(c->id, std::move(owned));
  return c;
}

void THttpLoop::Event(Conn* c, uint32_t ev) {
  if (ev & EPOLLERR) {
    c->m->Failed();
  } else if ((ev & EPOLLIN) || ((ev & EPOLLHUP) && c->m->ReadRoom() > 0)) {
    return Readable(c);
  } else if ((ev & EPOLLHUP) && c->m->Output().isEmpty()) {
    // Closed both ways while nothing was to be read or written: nothing more can be delivered.
    c->m->Failed();
  }
  Drive(c);
}

void THttpLoop::Readable(Conn* c) {
  const qint64 room = std::min(c->m->ReadRoom(), kReadSlice);
  if (room > 0 && c->fd >= 0) {
    char buf[kReadSlice];
    const ssize_t n = ::recv(c->fd, buf, size_t(room), MSG_DONTWAIT);
    if (n > 0) c->m->Received(QByteArrayView(buf, n), Now());
    else if (n == 0) c->m->InputEnded(Now());
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c->m->Failed();
  }
  Drive(c);
}

void THttpLoop::Answered(quint64 id, const THttpAnswer& a) {
  Conn* c = Find(id);
  if (!c) {
    if (!a.undelivered.isEmpty() && owner_->undelivered_) owner_->undelivered_(a.undelivered);
    return;
  }
  c->m->Answered(a, Now());
  Drive(c);
}

// After every event: writes what can be written, hands a complete request to the page threads,
// reports undelivered answers, closes what is finished and sets what to wait for next.
void THttpLoop::Drive(Conn* c) {
  THttpConnection& m = *c->m;
  const qint64 now = Now();
  while (c->fd >= 0 && !m.Output().isEmpty()) {
    const QByteArrayView out = m.Output();
    const ssize_t n = ::send(c->fd, out.data(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      m.Wrote(n, now);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m.Failed();
      break;
    }
  }
  if (c->fd >= 0 && m.ShutdownDue()) {
    ::shutdown(c->fd, SHUT_WR);
    m.ShutdownDone();
  }
  THttpRequest req;
  if (m.TakeRequest(req)) {
    const bool changes = req.method != "GET" && req.method != "HEAD";
    owner_->lanes_->Submit(c->id, std::move(req), changes);
  }
  for (const QString& note : m.TakeUndelivered())
    if (owner_->undelivered_) owner_->undelivered_(note);

  qint64 since = -1;
  if (c->fd < 0 || c->refused || m.Finished() || !m.MayGiveWay(since)) since = -1;
  if (since != c->since) {
    if (c->since >= 0) waiting_.erase({c->since, c->id});
    if (since >= 0) waiting_.insert({since, c->id});
    c->since = since;
  }
  const qint64 due = m.Finished() ? -1 : m.Deadline();
  if (due != c->due) {
    if (c->due >= 0) timers_.erase({c->due, c->id});
    if (due >= 0) timers_.insert({due, c->id});
    c->due = due;
  }
  if (m.Finished()) {
    CloseSocket(*c);
    // A request in hand keeps its record until its answer comes, which then has nowhere to go.
    if (!m.WaitingForAnswer()) conns_.erase(c->id);
    return;
  }
  const uint32_t want = (m.ReadRoom() > 0 ? uint32_t(EPOLLIN) : 0u) | (m.Output().isEmpty() ? 0u : uint32_t(EPOLLOUT));
  if (want != c->events) {
    epoll_event ev{want, {.u64 = c->id}};
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c->fd, &ev);
    c->events = want;
  }
}

void THttpLoop::CloseSocket(Conn& c) {
  if (c.fd < 0) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  if (c.abort) Abort(c.fd);
  else ::close(c.fd);
  c.fd = -1;
  (c.refused ? refused_ : active_)--;
  owner_->open_.deref();
}

// ---------------------------------------------------------------- server

TSmallHttpServer::TSmallHttpServer(HandlerFactory handlers, std::function<THttpAnswer(int)> errorPage,
                                   std::function<void(const QString&)> undelivered)
    : handlers_(std::move(handlers)), errorPage_(std::move(errorPage)), undelivered_(std::move(undelivered)) {}

TSmallHttpServer::~TSmallHttpServer() { Stop(); }

void TSmallHttpServer::SetLimits(const THttpLimits& limits) { limits_ = limits; }

int TSmallHttpServer::OpenConnections() const { return open_.loadRelaxed(); }

quint16 TSmallHttpServer::Listen(const QHostAddress& address, QString& error) {
  if (loop_) return 0;
  loop_ = std::make_unique<THttpLoop>(this);
  quint16 port = 0;
  if (!loop_->Listen(address, error, port)) {
    loop_.reset();
    return 0;
  }
  THttpLoop* loop = loop_.get();
  lanes_ = std::make_unique<THandlerLanes>(handlers_, errorPage_, limits_, [loop](quint64 id, THttpAnswer a) { loop->Post(id, std::move(a)); });
  loop_->Start();
  return port;
}

void TSmallHttpServer::Stop() {
  // Page threads first: the socket thread takes their last answers, and what it hands out
  // meanwhile waits in the stopped lanes. Then the socket thread; only then can the lanes go.
  if (lanes_) lanes_->Stop();
  loop_.reset();
  lanes_.reset();
}

}  // namespace hvhost
