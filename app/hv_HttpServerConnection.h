// One connection of the host's small HTTP server as a state machine, apart from any socket and
// any clock: the transport tells it what was read, what was written, that the client closed its
// side or that the connection failed, the handler's answers and the time; it says how much to
// read, what to write, which request goes to the handler, when it wants the time again and when
// the socket is to be shut or closed. Every deadline and cap of a connection is decided here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/hv_HttpRequestParser.h"

namespace hvhost {

struct THttpAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = QByteArrayLiteral("text/html; charset=utf-8");
  // Logged when this answer cannot be written in full (the answer of a payment that was stored).
  QString undelivered{};
};

// What the connections of one server share.
struct THttpSite {
  THttpLimits limits;
  // The Host values that name this server ("127.0.0.1:8080"), in lower case; empty: any.
  QList<QByteArray> authorities;
  // The answer of a request refused before it reached the handler; called in the server's threads.
  std::function<THttpAnswer(int status)> errorPage;
};

// 0 when the request names this server; 400 (no host, or more than one) or 421 (another one).
int AuthorityRefusal(const THttpRequest& req, const QList<QByteArray>& authorities);

QByteArray ReasonPhrase(int status);

class THttpConnection {
 public:
  // Input the connection holds before the parser has taken it: above one line, so that a line
  // that is too long is seen as such, and far below anything that could hurt.
  static constexpr qint64 kReadBuffer = 64 * 1024;
  // Answers waiting for a client that does not read: no further request is taken meanwhile.
  static constexpr qint64 kMaxPendingOutput = 256 * 1024;
  // Input drained after a final answer before the connection is closed regardless.
  static constexpr qint64 kMaxDrain = 1024 * 1024;

  // site outlives the connection.
  THttpConnection(const THttpSite& site, qint64 now);

  // News from the transport.
  void Received(QByteArrayView bytes, qint64 now);  // at most ReadRoom() bytes
  void InputEnded(qint64 now);                      // the client sends nothing more (a half-close)
  void Failed();                                    // reset or error: nothing more goes either way
  void Wrote(qint64 n, qint64 now);                 // the first n bytes of Output() were taken
  void Answered(const THttpAnswer& a, qint64 now);  // the handler's answer to the request taken
  void Tick(qint64 now);                            // the time, at or after Deadline()
  void Refuse(int status, qint64 now);              // answers at once and closes (a newcomer beyond the cap)
  void Evict();                                     // closes without an answer (gives way to a newcomer)

  // What the transport does next.
  qint64 ReadRoom() const;
  QByteArrayView Output() const { return out_; }
  bool ShutdownDue() const;  // all written and nothing more to write: shut the sending side
  void ShutdownDone();
  bool Finished() const { return phase_ == Phase::Done; }
  qint64 Deadline() const;   // -1: no deadline
  // A complete request for the handler (at most one at a time); its answer comes to Answered.
  bool TakeRequest(THttpRequest& out);
  bool WaitingForAnswer() const { return phase_ == Phase::Handling || (phase_ == Phase::Done && inHand_); }
  // Whether this connection may give way to a newcomer, and since when it waits for its client.
  bool MayGiveWay(qint64& since) const;
  // The notes of answers that could not be delivered since the last call.
  QStringList TakeUndelivered();

 private:
  enum class Phase { Reading, Handling, Closing, Done };
  void Pump(qint64 now);
  void Queue(const THttpAnswer& a, bool close, bool head, qint64 now);
  void Close(qint64 now);
  void End();
  bool OutputBacklogged() const { return out_.size() > kMaxPendingOutput; }

  const THttpSite& site_;
  TRequestParser parser_;
  Phase phase_ = Phase::Reading;
  QByteArray in_;   // read, not yet taken by the parser
  QByteArray out_;  // to write
  qint64 written_ = 0;  // bytes written before out_
  struct Note {
    qint64 end;  // where the answer ends in the stream
    QString text;
  };
  std::vector<Note> notes_;
  QStringList undelivered_;
  THttpRequest ready_;
  bool haveReady_ = false;
  bool inHand_ = false;      // a request is with the handler
  bool closeAfter_ = false;  // of the request in hand
  bool head_ = false;
  bool inputEnded_ = false;
  bool shutdown_ = false;
  bool first_ = true;        // no request answered yet
  bool started_ = false;     // something of the current request arrived
  qint64 waitSince_ = 0;     // the current wait for the client began (opening, last answer, first byte)
  qint64 lastWrite_ = 0;     // output last made progress (or began)
  qint64 closingSince_ = 0;
  qint64 drained_ = 0;
};

}  // namespace hvhost
