// A small HTTP/1.1 server for the host's local pages. Sockets are read and written in a thread
// of their own that never waits on anything but its sockets (each connection is a
// THttpConnection driven by non-blocking socket calls over epoll); complete requests are made
// into answers in page threads, reads and writes in lanes of their own, so that a request waiting
// for a lock never holds up one that does not need it. No thread of the server ever waits for
// the thread that created it.
#pragma once

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

#include "app/hv_HttpRequestParser.h"
#include "app/hv_HttpServerConnection.h"

namespace hvhost {

class THttpLoop;
class THandlerLanes;

class TSmallHttpServer {
 public:
  // Makes the answer of a complete request by answerBy; runs in a page thread, several at once.
  using Handler = std::function<THttpAnswer(const THttpRequest& req, const QDeadlineTimer& answerBy)>;
  // Called once in each page thread as it starts; the handler it gives is used and destroyed there.
  using HandlerFactory = std::function<Handler()>;
  // errorPage builds the answer of a refused request (any of the server's threads; it must not
  // touch shared state); undelivered is told the note of every answer that could not be
  // delivered (in the server's socket thread).
  TSmallHttpServer(HandlerFactory handlers, std::function<THttpAnswer(int status)> errorPage,
                   std::function<void(const QString& note)> undelivered = {});
  ~TSmallHttpServer();
  void SetLimits(const THttpLimits& limits);  // before Listen
  // 0 when the address could not be bound (error says why). The server then answers requests
  // only for the address and port it listens on, and "localhost" with that port.
  quint16 Listen(const QHostAddress& address, QString& error);
  void Stop();
  // Sockets open now (for tests and figures).
  int OpenConnections() const;

 private:
  friend class THttpLoop;
  HandlerFactory handlers_;
  std::function<THttpAnswer(int)> errorPage_;
  std::function<void(const QString&)> undelivered_;
  THttpLimits limits_;
  std::unique_ptr<THttpLoop> loop_;
  std::unique_ptr<THandlerLanes> lanes_;
  QAtomicInt open_{0};
};

}  // namespace hvhost
