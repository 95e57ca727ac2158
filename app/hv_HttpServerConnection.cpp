#include "app/hv_HttpServerConnection.h"

#include <algorithm>

namespace hvhost {

QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    case 403: return QByteArrayLiteral("Forbidden");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 408: return QByteArrayLiteral("Request Timeout");
    case 409: return QByteArrayLiteral("Conflict");
    case 410: return QByteArrayLiteral("Gone");
    case 413: return QByteArrayLiteral("Content Too Large");
    case 414: return QByteArrayLiteral("URI Too Long");
    case 415: return QByteArrayLiteral("Unsupported Media Type");
    case 421: return QByteArrayLiteral("Misdirected Request");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    case 500: return QByteArrayLiteral("Internal Server Error");
    case 501: return QByteArrayLiteral("Not Implemented");
    case 503: return QByteArrayLiteral("Service Unavailable");
    case 505: return QByteArrayLiteral("HTTP Version Not Supported");
    default: return QByteArrayLiteral("Status");
  }
}

int AuthorityRefusal(const THttpRequest& req, const QList<QByteArray>& authorities) {
  if (req.HeaderCount("host") != 1) return 400;
  // A page under any other name could be a page of another site that resolved its name to this
  // address: it is not answered, whatever it asks.
  if (!authorities.isEmpty() && !authorities.contains(req.Header("host").toLower())) return 421;
  return 0;
}

THttpConnection::THttpConnection(const THttpSite& site, qint64 now)
    : site_(site), parser_(site.limits), waitSince_(now), lastWrite_(now) {}

qint64 THttpConnection::ReadRoom() const {
  if (inputEnded_) return 0;
  switch (phase_) {
    case Phase::Reading:
    case Phase::Handling:
      return std::max<qint64>(0, std::max<qint64>(kReadBuffer, site_.limits.maxLineBytes + 3) - in_.size());
    case Phase::Closing: return kReadBuffer;
    case Phase::Done: return 0;
  }
  return 0;
}

bool THttpConnection::ShutdownDue() const { return phase_ == Phase::Closing && out_.isEmpty() && !shutdown_; }

void THttpConnection::ShutdownDone() {
  shutdown_ = true;
  if (inputEnded_ && phase_ == Phase::Closing) End();
}

qint64 THttpConnection::Deadline() const {
  if (phase_ == Phase::Done) return -1;
  const THttpLimits& lim = site_.limits;
  qint64 d = -1;
  auto at = [&d](qint64 t) { d = d < 0 ? t : std::min(d, t); };
  if (!out_.isEmpty()) at(lastWrite_ + lim.idleTimeoutMs);  // the client reads nothing
  if (phase_ == Phase::Closing) at(closingSince_ + lim.lingerMs);
  if (phase_ == Phase::Reading && !OutputBacklogged()) at(waitSince_ + (first_ || started_ ? lim.requestTimeoutMs : lim.idleTimeoutMs));
  return d;
}

void THttpConnection::Tick(qint64 now) {
  if (phase_ == Phase::Done) return;
  const THttpLimits& lim = site_.limits;
  if (!out_.isEmpty() && now >= lastWrite_ + lim.idleTimeoutMs) return End();
  if (phase_ == Phase::Closing && now >= closingSince_ + lim.lingerMs) return End();
  if (phase_ != Phase::Reading || OutputBacklogged()) return;
  if (now < waitSince_ + (first_ || started_ ? lim.requestTimeoutMs : lim.idleTimeoutMs)) return;
  // Something of a request arrived: say why it ends; a quiet connection just closes.
  if (started_) return Refuse(408, now);
  if (out_.isEmpty()) End();
  else Close(now);
}

void THttpConnection::Received(QByteArrayView bytes, qint64 now) {
  if (phase_ == Phase::Done || bytes.isEmpty()) return;
  if (phase_ == Phase::Closing) {
    drained_ += bytes.size();
    if (drained_ > kMaxDrain) End();
    return;
  }
  if (phase_ == Phase::Reading && !started_) {
    started_ = true;
    // The first request's time runs from the opening; a later one's from its first byte.
    if (!first_) waitSince_ = now;
  }
  in_ += bytes;
  Pump(now);
}

void THttpConnection::InputEnded(qint64 now) {
  if (phase_ == Phase::Done || inputEnded_) return;
  inputEnded_ = true;
  if (phase_ == Phase::Closing) {
    if (shutdown_) End();
  } else if (phase_ == Phase::Reading) {
    Pump(now);
  }
  // Handling: the answer is still written; the connection closes after it.
}

void THttpConnection::Pump(qint64 now) {
  if (phase_ != Phase::Reading || OutputBacklogged()) return;
  const TRequestParser::Result r = parser_.Feed(in_);
  if (r == TRequestParser::Result::Error) {
    in_.clear();
    return Refuse(parser_.ErrorStatus(), now);
  }
  if (r == TRequestParser::Result::Complete) {
    if (const int refusal = AuthorityRefusal(parser_.Request(), site_.authorities)) {
      in_.clear();
      return Refuse(refusal, now);
    }
    ready_ = parser_.Request();
    haveReady_ = inHand_ = true;
    closeAfter_ = parser_.CloseAfter();
    head_ = parser_.IsHead();
    parser_.Reset();
    phase_ = Phase::Handling;
    return;
  }
  if (!inputEnded_) return;
  // The client has finished sending and what it sent is not a whole request.
  if (parser_.Started() || !in_.isEmpty()) return Refuse(400, now);
  if (out_.isEmpty()) End();
  else Close(now);
}

bool THttpConnection::TakeRequest(THttpRequest& out) {
  if (!haveReady_) return false;
  out = std::move(ready_);
  ready_ = THttpRequest();
  haveReady_ = false;
  return true;
}

void THttpConnection::Answered(const THttpAnswer& a, qint64 now) {
  if (!inHand_) return;
  inHand_ = false;
  haveReady_ = false;
  if (phase_ == Phase::Done) {
    if (!a.undelivered.isEmpty()) undelivered_ << a.undelivered;
    return;
  }
  // After a half-close the requests already sent are still answered, the last one says so.
  const bool close = closeAfter_ || (inputEnded_ && in_.isEmpty());
  Queue(a, close, head_, now);
  if (close) return Close(now);
  phase_ = Phase::Reading;
  first_ = false;
  waitSince_ = now;
  started_ = !in_.isEmpty();
  Pump(now);
}

void THttpConnection::Wrote(qint64 n, qint64 now) {
  if (n <= 0 || phase_ == Phase::Done) return;
  n = std::min<qint64>(n, out_.size());
  out_.remove(0, n);
  written_ += n;
  lastWrite_ = now;
  std::erase_if(notes_, [this](const Note& x) { return x.end <= written_; });
  if (phase_ == Phase::Reading) Pump(now);
}

void THttpConnection::Refuse(int status, qint64 now) {
  if (phase_ == Phase::Done || phase_ == Phase::Closing || inHand_) return;
  Queue(site_.errorPage ? site_.errorPage(status) : THttpAnswer{status, ReasonPhrase(status), "text/plain; charset=utf-8", {}}, true,
        parser_.IsHead(), now);
  Close(now);
}

void THttpConnection::Evict() { End(); }

void THttpConnection::Failed() { End(); }

bool THttpConnection::MayGiveWay(qint64& since) const {
  if (phase_ == Phase::Reading && out_.isEmpty()) {
    since = waitSince_;
    return true;
  }
  if (phase_ == Phase::Closing && notes_.empty()) {
    since = closingSince_;
    return true;
  }
  return false;
}

QStringList THttpConnection::TakeUndelivered() { return std::exchange(undelivered_, QStringList()); }

void THttpConnection::Queue(const THttpAnswer& a, bool close, bool head, qint64 now) {
  QByteArray bytes;
  bytes.reserve(a.body.size() + 512);
  bytes += "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + ReasonPhrase(a.status) + "\r\n";
  bytes += "Content-Type: " + a.contentType + "\r\n";
  bytes += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
  bytes += "Cache-Control: no-store\r\n";
  bytes += "X-Content-Type-Options: nosniff\r\n";
  // The pages are never shown inside another site's page (where a click on them would come
  // from the page itself), run nothing and post only to themselves.
  bytes += "X-Frame-Options: DENY\r\n";
  bytes += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'\r\n";
  bytes += "Referrer-Policy: same-origin\r\n";
  if (close) bytes += "Connection: close\r\n";
  bytes += "\r\n";
  if (!head) bytes += a.body;
  if (out_.isEmpty()) lastWrite_ = now;
  out_ += bytes;
  if (!a.undelivered.isEmpty()) notes_.push_back(Note{written_ + out_.size(), a.undelivered});
}

void THttpConnection::Close(qint64 now) {
  phase_ = Phase::Closing;
  closingSince_ = now;
  // Unread input is drained for a moment: closing on it would reset the connection and the
  // client could lose the answer.
  drained_ = in_.size();
  in_.clear();
  if (inputEnded_ && shutdown_) End();
}

void THttpConnection::End() {
  phase_ = Phase::Done;
  for (Note& n : notes_) undelivered_ << std::move(n.text);
  notes_.clear();
  out_.clear();
  in_.clear();
  haveReady_ = false;
}

}  // namespace hvhost
