// A small HTTP/1.1 server for the host's local pages: sockets are read and answered in a thread
// of their own, every limit is enforced while reading, and only complete requests reach the
// handler, which runs in the thread of a context object (the GUI thread).
#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <functional>

#include "app/hv_HttpRequestParser.h"

class QThread;

namespace hvhost {

struct THttpAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = QByteArrayLiteral("text/html; charset=utf-8");
};

class THttpWorker;
class THttpConnection;

class TSmallHttpServer {
 public:
  using Handler = std::function<THttpAnswer(const THttpRequest&)>;
  // handler runs in the thread of context for each complete request; errorPage builds the answer
  // of a refused request (it runs in the server's thread and must not touch shared state).
  TSmallHttpServer(QObject* context, Handler handler, std::function<THttpAnswer(int status)> errorPage);
  ~TSmallHttpServer();
  void SetLimits(const THttpLimits& limits);  // before Listen
  // 0 when the address could not be bound (error says why).
  quint16 Listen(const QHostAddress& address, QString& error);
  void Stop();
  // Connections open now (for tests and figures).
  int OpenConnections() const;

 private:
  friend class THttpWorker;
  friend class THttpConnection;
  THttpAnswer CallHandler(const THttpRequest& req);

  QObject* context_;
  Handler handler_;
  std::function<THttpAnswer(int)> errorPage_;
  THttpLimits limits_;
  QThread* thread_ = nullptr;
  THttpWorker* worker_ = nullptr;
  QAtomicInt stopping_{0};
  QAtomicInt open_{0};
};

QByteArray ReasonPhrase(int status);

}  // namespace hvhost
