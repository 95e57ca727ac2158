// The request side of the host's small HTTP server, apart from any socket: bytes in, a complete
// request, "more needed" or the status that refuses it. Every limit is decided while reading, so
// nothing of a request over a limit is ever held.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <utility>

namespace hvhost {

struct THttpLimits {
  int idleTimeoutMs = 10000;      // a quiet kept-alive connection, or one whose client reads nothing, is closed after this
  // A request (head and body) must be complete within this of its first byte (of the opening of
  // the connection for its first request): a client that trickles it is answered 408.
  int requestTimeoutMs = 3000;
  int maxConnections = 256;       // open connections; beyond them a new one is answered 503
  // At the cap, the connection waiting longest for a request of its client gives way to a
  // newcomer once it has waited this long.
  int evictAfterMs = 0;
  int maxLineBytes = 8192;        // request line and each header line
  int maxHeaderBytes = 32768;     // all header lines together
  int maxHeaders = 100;
  qint64 maxBodyBytes = 4096;     // decided from Content-Length before any of the body is read
  int lingerMs = 2000;            // after a final answer, unread input is drained this long at most
  // Every request is answered within this of being read: the handler's own waits end by then,
  // and one that no page thread could take up in time is answered 503.
  int answerTimeoutMs = 5000;
  int readThreads = 2;            // page threads for GET and HEAD
  int writeThreads = 4;           // page threads for requests that change something (POST)
};

struct THttpRequest {
  QByteArray method;
  QByteArray target;  // as sent: an absolute path and its query
  QString path;       // decoded
  QUrlQuery query;
  bool http10 = false;
  QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed, in order
  QByteArray body;
  // The first value of a header (empty when there is none) and how often it came.
  QByteArray Header(QByteArrayView lowerName) const;
  int HeaderCount(QByteArrayView lowerName) const;
};

class TRequestParser {
 public:
  enum class Result { Incomplete, Complete, Error };

  explicit TRequestParser(const THttpLimits& limits) : limits_(limits) {}

  // Takes from the front of input what belongs to the request in hand. Incomplete: all of input
  // was taken or is an unfinished line shorter than the line limit; Complete: Request() holds
  // it and input starts with what follows it; Error: ErrorStatus() says why (400, 413, 414, 431,
  // 505), input is left as it was at the fault. After Complete or Error, Reset() starts the next.
  // Only origin-form targets ("/path?query") are taken; an HTTP/1.1 request needs exactly one
  // Host header, and no request may carry two or one that is not a host and port.
  Result Feed(QByteArray& input);
  void Reset();

  const THttpRequest& Request() const { return req_; }
  int ErrorStatus() const { return error_; }
  // Something of a request has been taken (an idle timeout then answers 408).
  bool Started() const { return state_ != State::RequestLine || headerBytes_ > 0; }
  // The connection ends after the answer (HTTP/1.0 or "Connection: close").
  bool CloseAfter() const { return closeAfter_; }
  bool IsHead() const { return head_; }

 private:
  enum class State { RequestLine, Headers, Body, Done };
  // One line at `at` (LF or CRLF ended, ending removed); false while incomplete or too long.
  bool TakeLine(const QByteArray& in, qsizetype& at, QByteArray& line, bool& tooLong) const;
  bool RequestLine(const QByteArray& line);
  bool HeaderLine(const QByteArray& line);
  bool HeadersDone();
  bool Refuse(int status);  // false, for the line readers
  Result Fail(int status);

  THttpLimits limits_;
  State state_ = State::RequestLine;
  THttpRequest req_;
  int error_ = 0;
  bool closeAfter_ = false;
  bool head_ = false;
  bool hasLength_ = false;
  bool hasTransferEncoding_ = false;
  bool hasHost_ = false;
  bool badLength_ = false;
  qint64 length_ = 0;
  int headerBytes_ = 0;
  int headerCount_ = 0;
};

}  // namespace hvhost
