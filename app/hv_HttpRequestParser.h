// The request side of the host's small HTTP server, apart from any socket: bytes in, a complete
// request, "more needed" or the status that refuses it. Every limit is decided while reading, so
// nothing of a request over a limit is ever held.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

namespace hvhost {

struct THttpLimits {
  int idleTimeoutMs = 10000;      // an unfinished request (or a quiet kept-alive connection) is closed after this
  int maxConnections = 256;       // open connections; beyond them a new one is answered 503
  int evictIdleAfterMs = 1000;    // at the cap, the quietest connection gives way when quiet this long
  int maxLineBytes = 8192;        // request line and each header line
  int maxHeaderBytes = 32768;     // all header lines together
  int maxHeaders = 100;
  qint64 maxBodyBytes = 4096;     // decided from Content-Length before any of the body is read
  int lingerMs = 2000;            // after a final answer, unread input is drained this long at most
};

struct THttpRequest {
  QByteArray method;
  QString path;  // decoded
  QUrlQuery query;
  QByteArray body;
};

class TRequestParser {
 public:
  enum class Result { Incomplete, Complete, Error };

  explicit TRequestParser(const THttpLimits& limits) : limits_(limits) {}

  // Takes from the front of input what belongs to the request in hand. Incomplete: all of input
  // was taken or is an unfinished line shorter than the line limit; Complete: Request() holds
  // it and input starts with what follows it; Error: ErrorStatus() says why (400, 413, 414, 431,
  // 505), input is left as it was at the fault. After Complete or Error, Reset() starts the next.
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
  bool badLength_ = false;
  qint64 length_ = 0;
  int headerBytes_ = 0;
  int headerCount_ = 0;
};

}  // namespace hvhost
