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

bool IsToken(const QByteArray& s) {
  if (s.isEmpty()) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || QByteArrayView("\"(),/:;<=>?@[\\]{}").contains(c)) return false;
  }
  return true;
}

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
  enum class State { RequestLine, Headers, Body, Closing };
  void Process();
  bool ReadRequestLine();
  bool ReadHeaderLine();
  void HeadersDone();
  void Dispatch();
  void Answer(const THttpAnswer& a, bool close);
  void StartClosing();
  void HalfClose();
  void Reset();
  void OnTimeout();
  // One line (LF or CRLF ended, ending removed); false while incomplete. A line over the limit
  // sets tooLong.
  bool TakeLine(QByteArray& line, bool& tooLong);

  THttpWorker* worker_;
  TSmallHttpServer* owner_;
  QTcpSocket* s_;
  QTimer timer_;
  QElapsedTimer lastInput_;
  State state_ = State::RequestLine;
  THttpRequest req_;
  bool http10_ = false;
  bool closeAfter_ = false;
  bool head_ = false;
  bool hasLength_ = false;
  bool hasTransferEncoding_ = false;
  bool badLength_ = false;
  qint64 length_ = 0;
  int headerBytes_ = 0;
  int headerCount_ = 0;
  bool halfClosed_ = false;
  qint64 drained_ = 0;
  bool busy_ = false;
  bool dropped_ = false;
};

// ---------------------------------------------------------------- connection

THttpConnection::THttpConnection(THttpWorker* worker, QTcpSocket* socket)
    : QObject(worker), worker_(worker), owner_(worker->Owner()), s_(socket) {
  s_->setParent(this);
  s_->setReadBufferSize(kReadBuffer);
  lastInput_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimeout(); });
  connect(s_, &QTcpSocket::readyRead, this, [this] { Process(); });
  connect(s_, &QTcpSocket::bytesWritten, this, [this] {
    if (s_->bytesToWrite() > 0) return;
    if (state_ == State::Closing) HalfClose();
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
  if (state_ == State::Closing) {
    Drop();
    return;
  }
  // Something of a request arrived: say why it ends; a quiet kept-alive connection just closes.
  if (state_ != State::RequestLine || s_->bytesAvailable() > 0) Refuse(408);
  else Drop();
}

void THttpConnection::Reset() {
  state_ = State::RequestLine;
  req_ = THttpRequest();
  http10_ = closeAfter_ = head_ = hasLength_ = hasTransferEncoding_ = badLength_ = false;
  length_ = 0;
  headerBytes_ = headerCount_ = 0;
}

bool THttpConnection::TakeLine(QByteArray& line, bool& tooLong) {
  const int max = worker_->Limits().maxLineBytes;
  tooLong = false;
  if (!s_->canReadLine()) {
    tooLong = s_->bytesAvailable() > max + 1;
    return false;
  }
  line = s_->readLine(max + 3);
  if (!line.endsWith('\n')) {
    tooLong = true;
    return false;
  }
  line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() > max) {
    tooLong = true;
    return false;
  }
  return true;
}

void THttpConnection::Process() {
  if (busy_) return;
  if (state_ == State::Closing) {
    const QByteArray junk = s_->readAll();
    drained_ += junk.size();
    if (drained_ > kMaxDrain) Drop();
    return;
  }
  if (s_->bytesAvailable() > 0) lastInput_.restart();
  while (state_ != State::Closing && s_->bytesToWrite() <= kMaxPendingOutput) {
    bool progressed = false;
    if (state_ == State::RequestLine) progressed = ReadRequestLine();
    else if (state_ == State::Headers) progressed = ReadHeaderLine();
    else if (state_ == State::Body) {
      const qint64 want = length_ - req_.body.size();
      if (want > 0 && s_->bytesAvailable() > 0) {
        req_.body += s_->read(want);
        progressed = true;
      }
      if (req_.body.size() == length_) {
        Dispatch();
        progressed = true;
      }
    }
    if (!progressed) break;
  }
}

bool THttpConnection::ReadRequestLine() {
  QByteArray line;
  bool tooLong = false;
  if (!TakeLine(line, tooLong)) {
    if (tooLong) Refuse(414);
    return false;
  }
  headerBytes_ += line.size() + 2;
  if (headerBytes_ > worker_->Limits().maxHeaderBytes) {
    Refuse(431);
    return false;
  }
  if (line.isEmpty()) return true;  // blank lines before a request are allowed
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || !IsToken(parts[0]) || parts[1].isEmpty()) {
    Refuse(400);
    return false;
  }
  const QByteArray& version = parts[2];
  if (version == "HTTP/1.1") http10_ = false;
  else if (version == "HTTP/1.0") http10_ = true;
  else {
    Refuse(version.startsWith("HTTP/") ? 505 : 400);
    return false;
  }
  const QUrl url = QUrl::fromEncoded(parts[1], QUrl::TolerantMode);
  if (!url.isValid() || (url.isRelative() && !parts[1].startsWith('/'))) {
    Refuse(400);
    return false;
  }
  req_.method = parts[0];
  req_.path = url.path(QUrl::FullyDecoded);
  if (req_.path.isEmpty()) req_.path = QStringLiteral("/");
  req_.query = QUrlQuery(url);
  head_ = req_.method == "HEAD";
  closeAfter_ = http10_;
  state_ = State::Headers;
  return true;
}

bool THttpConnection::ReadHeaderLine() {
  const THttpLimits& lim = worker_->Limits();
  QByteArray line;
  bool tooLong = false;
  if (!TakeLine(line, tooLong)) {
    if (tooLong) Refuse(431);
    return false;
  }
  headerBytes_ += line.size() + 2;
  if (headerBytes_ > lim.maxHeaderBytes) {
    Refuse(431);
    return false;
  }
  if (line.isEmpty()) {
    HeadersDone();
    return true;
  }
  if (++headerCount_ > lim.maxHeaders) {
    Refuse(431);
    return false;
  }
  const int colon = line.indexOf(':');
  // A folded line (leading blank) and a name with blanks are refused: they hide headers.
  if (colon <= 0 || line[0] == ' ' || line[0] == '\t' || !IsToken(line.left(colon))) {
    Refuse(400);
    return false;
  }
  const QByteArray name = line.left(colon).toLower();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (name == "content-length") {
    bool ok = value.size() <= 18 && !value.isEmpty();
    for (char c : value) ok = ok && c >= '0' && c <= '9';
    const qint64 n = ok ? value.toLongLong(&ok) : -1;
    if (!ok || (hasLength_ && n != length_)) badLength_ = true;
    hasLength_ = true;
    length_ = n;
  } else if (name == "transfer-encoding") {
    hasTransferEncoding_ = true;
  } else if (name == "connection") {
    for (const QByteArray& t : value.split(','))
      if (t.trimmed().toLower() == "close") closeAfter_ = true;
  }
  return true;
}

void THttpConnection::HeadersDone() {
  // Both lengths at once is how one request hides inside another: never guess which one counts.
  if (badLength_ || (hasLength_ && hasTransferEncoding_)) return Refuse(400);
  // The pages take only small forms; chunked bodies are not needed and not read.
  if (hasTransferEncoding_) return Refuse(400);
  if (hasLength_ && length_ > worker_->Limits().maxBodyBytes) return Refuse(413);
  if (hasLength_ && length_ > 0) {
    state_ = State::Body;
    return;
  }
  Dispatch();
}

void THttpConnection::Dispatch() {
  busy_ = true;
  const THttpAnswer a = owner_->CallHandler(req_);
  busy_ = false;
  if (s_->state() != QAbstractSocket::ConnectedState) {
    Drop();
    return;
  }
  Answer(a, closeAfter_);
  if (state_ != State::Closing) {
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
  Answer(owner_->errorPage_(status), true);
}

void THttpConnection::StartClosing() {
  state_ = State::Closing;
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
