#include "app/hv_HttpServer.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <list>

namespace hvhost {

QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 408: return QByteArrayLiteral("Request Timeout");
    case 409: return QByteArrayLiteral("Conflict");
    case 410: return QByteArrayLiteral("Gone");
    case 413: return QByteArrayLiteral("Content Too Large");
    case 414: return QByteArrayLiteral("URI Too Long");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    case 500: return QByteArrayLiteral("Internal Server Error");
    case 501: return QByteArrayLiteral("Not Implemented");
    case 503: return QByteArrayLiteral("Service Unavailable");
    case 505: return QByteArrayLiteral("HTTP Version Not Supported");
    default: return QByteArrayLiteral("Status");
  }
}

namespace {

// Input Qt may hold for a socket before it stops reading from the kernel: above one line, so a
// line that is too long is seen as such, and far below anything that could hurt.
constexpr qint64 kReadBuffer = 64 * 1024;
// Answers waiting for a client that does not read: no further request is taken meanwhile.
constexpr qint64 kMaxPendingOutput = 256 * 1024;
// Input drained after a final answer before the connection is dropped.
constexpr qint64 kMaxDrain = 1024 * 1024;

}  // namespace

class THttpConnection;

class THttpWorker : public QObject {
 public:
  THttpWorker(TSmallHttpServer* owner) : owner_(owner) {}
  ~THttpWorker() override;
  bool Listen(const QHostAddress& address, QString& error, quint16& port);
  void Remove(THttpConnection* c);
  TSmallHttpServer* Owner() const { return owner_; }
  const THttpLimits& Limits() const { return owner_->limits_; }

 private:
  void Accept();
  TSmallHttpServer* owner_;
  QTcpServer* server_ = nullptr;
  std::list<THttpConnection*> connections_;
  std::list<THttpConnection*> refused_;  // told 503, closing; not counted against the cap
};

class THttpConnection : public QObject {
 public:
  THttpConnection(THttpWorker* worker, QTcpSocket* socket);
  ~THttpConnection() override;
  qint64 QuietFor() const { return lastInput_.elapsed(); }
  void Drop();
  // Answers and closes (a refused connection or a refused request).
  void Refuse(int status);

 private:
  void Process();
  void Dispatch();
  void Answer(const THttpAnswer& a, bool close);
  void StartClosing();
  void HalfClose();
  void Reset();
  void OnTimeout();

  THttpWorker* worker_;
  TSmallHttpServer* owner_;
  QTcpSocket* s_;
  QTimer timer_;
  QElapsedTimer lastInput_;
  TRequestParser parser_;
  QByteArray in_;  // read from the socket, not yet taken by the parser (at most kReadBuffer)
  bool closing_ = false;
  bool head_ = false;
  bool halfClosed_ = false;
  qint64 drained_ = 0;
  bool busy_ = false;
  bool dropped_ = false;
};

// ---------------------------------------------------------------- connection

THttpConnection::THttpConnection(THttpWorker* worker, QTcpSocket* socket)
    : QObject(worker), worker_(worker), owner_(worker->Owner()), s_(socket), parser_(worker->Limits()) {
  s_->setParent(this);
  s_->setReadBufferSize(kReadBuffer);
  lastInput_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimeout(); });
  connect(s_, &QTcpSocket::readyRead, this, [this] { Process(); });
  connect(s_, &QTcpSocket::bytesWritten, this, [this] {
    if (s_->bytesToWrite() > 0) return;
    if (closing_) HalfClose();
    else Process();
  });
  connect(s_, &QTcpSocket::disconnected, this, [this] { Drop(); });
  connect(s_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::SocketTimeoutError) Drop();
  });
  timer_.start(worker_->Limits().idleTimeoutMs);
  owner_->open_.ref();
}

THttpConnection::~THttpConnection() { owner_->open_.deref(); }

void THttpConnection::Drop() {
  if (busy_ || dropped_) return;  // the request in hand finishes first
  dropped_ = true;
  timer_.stop();
  s_->disconnect(this);
  s_->abort();
  worker_->Remove(this);
  deleteLater();
}

void THttpConnection::OnTimeout() {
  if (closing_) {
    Drop();
    return;
  }
  // Something of a request arrived: say why it ends; a quiet kept-alive connection just closes.
  if (parser_.Started() || !in_.isEmpty() || s_->bytesAvailable() > 0) Refuse(408);
  else Drop();
}

void THttpConnection::Reset() {
  parser_.Reset();
  head_ = false;
}

void THttpConnection::Process() {
  if (busy_) return;
  if (closing_) {
    drained_ += in_.size() + s_->readAll().size();
    in_.clear();
    if (drained_ > kMaxDrain) Drop();
    return;
  }
  if (s_->bytesAvailable() > 0) lastInput_.restart();
  // The parser keeps no more than an unfinished line, so this much always makes progress.
  const qint64 cap = std::max<qint64>(kReadBuffer, worker_->Limits().maxLineBytes + 3);
  while (!closing_ && s_->bytesToWrite() <= kMaxPendingOutput) {
    if (in_.size() < cap && s_->bytesAvailable() > 0) in_ += s_->read(cap - in_.size());
    const qsizetype before = in_.size();
    const TRequestParser::Result r = parser_.Feed(in_);
    if (r == TRequestParser::Result::Error) {
      in_.clear();
      Refuse(parser_.ErrorStatus());
      break;
    }
    if (r == TRequestParser::Result::Complete) {
      Dispatch();
      continue;
    }
    if (in_.size() == before && (s_->bytesAvailable() == 0 || in_.size() >= cap)) break;
  }
}

void THttpConnection::Dispatch() {
  busy_ = true;
  head_ = parser_.IsHead();
  const THttpAnswer a = owner_->CallHandler(parser_.Request());
  busy_ = false;
  if (s_->state() != QAbstractSocket::ConnectedState) {
    Drop();
    return;
  }
  Answer(a, parser_.CloseAfter());
  if (!closing_) {
    Reset();
    timer_.start(worker_->Limits().idleTimeoutMs);
  }
}

void THttpConnection::Answer(const THttpAnswer& a, bool close) {
  QByteArray out;
  out.reserve(a.body.size() + 256);
  out += "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + ReasonPhrase(a.status) + "\r\n";
  out += "Content-Type: " + a.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!head_) out += a.body;
  s_->write(out);
  if (close) StartClosing();
}

void THttpConnection::Refuse(int status) {
  head_ = parser_.IsHead();
  Answer(owner_->errorPage_(status), true);
}

void THttpConnection::StartClosing() {
  closing_ = true;
  // Unread input is drained for a moment: closing on it would reset the connection and the
  // client could lose the answer.
  timer_.start(worker_->Limits().lingerMs);
  s_->readAll();
  if (s_->bytesToWrite() == 0) HalfClose();
}

void THttpConnection::HalfClose() {
  if (halfClosed_) return;
  halfClosed_ = true;
  s_->flush();
  if (s_->bytesToWrite() > 0) {
    halfClosed_ = false;
    return;
  }
  ::shutdown(static_cast<int>(s_->socketDescriptor()), SHUT_WR);
}

// ---------------------------------------------------------------- worker

// Connections are the worker's children and go with it.
THttpWorker::~THttpWorker() = default;

bool THttpWorker::Listen(const QHostAddress& address, QString& error, quint16& port) {
  server_ = new QTcpServer(this);
  server_->setListenBacklogSize(1024);
  server_->setMaxPendingConnections(1024);
  connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
  if (!server_->listen(address, port)) {
    error = server_->errorString();
    return false;
  }
  port = server_->serverPort();
  return true;
}

void THttpWorker::Remove(THttpConnection* c) {
  connections_.remove(c);
  refused_.remove(c);
}

void THttpWorker::Accept() {
  const THttpLimits& lim = Limits();
  while (QTcpSocket* s = server_->nextPendingConnection()) {
    if (static_cast<int>(connections_.size()) >= lim.maxConnections) {
      // The quietest connection gives way when it has been quiet long enough.
      THttpConnection* quietest = nullptr;
      for (THttpConnection* c : connections_)
        if (!quietest || c->QuietFor() > quietest->QuietFor()) quietest = c;
      if (quietest && quietest->QuietFor() >= lim.evictIdleAfterMs) quietest->Drop();
    }
    if (static_cast<int>(connections_.size()) < lim.maxConnections) {
      connections_.push_back(new THttpConnection(this, s));
    } else if (static_cast<int>(refused_.size()) < lim.maxConnections) {
      // Otherwise the newcomer is told the server is busy.
      auto* c = new THttpConnection(this, s);
      refused_.push_back(c);
      c->Refuse(503);
    } else {
      s->abort();
      delete s;
    }
  }
}

// ---------------------------------------------------------------- server

TSmallHttpServer::TSmallHttpServer(QObject* context, Handler handler, std::function<THttpAnswer(int)> errorPage)
    : context_(context), handler_(std::move(handler)), errorPage_(std::move(errorPage)) {}

TSmallHttpServer::~TSmallHttpServer() { Stop(); }

void TSmallHttpServer::SetLimits(const THttpLimits& limits) { limits_ = limits; }

int TSmallHttpServer::OpenConnections() const { return open_.loadRelaxed(); }

quint16 TSmallHttpServer::Listen(const QHostAddress& address, QString& error) {
  if (thread_) return 0;
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("hvhost-http"));
  worker_ = new THttpWorker(this);
  worker_->moveToThread(thread_);
  // The worker and its connections go in their own thread once it ends.
  QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
  bool ok = false;
  quint16 port = 0;
  QMetaObject::invokeMethod(worker_, [&] { ok = worker_->Listen(address, error, port); }, Qt::BlockingQueuedConnection);
  if (!ok) {
    Stop();
    return 0;
  }
  return port;
}

THttpAnswer TSmallHttpServer::CallHandler(const THttpRequest& req) {
  THttpAnswer a;
  if (stopping_.loadAcquire()) return errorPage_(503);
  // The handler's data belongs to the context's thread; it takes one request at a time there.
  QMetaObject::invokeMethod(
      context_, [&] { a = stopping_.loadAcquire() ? errorPage_(503) : handler_(req); }, Qt::BlockingQueuedConnection);
  return a;
}

void TSmallHttpServer::Stop() {
  if (!thread_) return;
  stopping_.storeRelease(1);
  thread_->quit();
  // A request in hand may wait for the context's thread: its call is answered while waiting.
  while (!thread_->wait(5)) QCoreApplication::sendPostedEvents(context_, QEvent::MetaCall);
  delete thread_;
  thread_ = nullptr;
  worker_ = nullptr;
}

}  // namespace hvhost
