// One connection of the local payment server's HTTP layer (hvhost::THttpConnection) without a
// socket, driven by a script of transport events and a fake clock: bytes from the client (pieces
// of requests or raw bytes), the client closing its side or the connection failing, the client
// reading some of the output, the handler's answers (some carrying an undelivered note), time
// passing, deadlines coming, a newcomer taking the place.
// Checked: at most one request is with the handler and it names the server; a connection that
// is not waiting for the handler always has a deadline, and a tick at its deadline moves it on;
// no request's head lasts past the request time (a trickler is answered 408 or closed); input and
// output stay within their caps; the bytes written are whole answers in order: the handler's
// answers as given (HEAD without body), refusals with "Connection: close", nothing after a
// closing answer or the shutdown; every undelivered note is reported exactly when its answer was
// not written in full; once the client stops and answers come, the connection finishes.
#include <QList>
#include <cstdint>
#include <deque>

#include "app/hv_HttpServerConnection.h"

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool ok) {
  if (!ok) Fail();
}

const char* const kPieces[16] = {
    "GET /dkdj/api/scjy/yljkPage?content=t HTTP/1.1\r\n",
    "Host: 127.0.0.1:8080\r\n",
    "\r\n",
    "POST /dkdj/api/scjy/yljkPay HTTP/1.1\r\n",
    "Content-Length: 5\r\n",
    "abcde",
    "Connection: close\r\n",
    "HEAD / HTTP/1.1\r\n",
    "GET / HTTP/1.0\r\n",
    "Host: evil.example\r\n",
    "Host: localhost:8080\r\n",
    "X-Trickle: a",
    "a",
    "Transfer-Encoding: chunked\r\n",
    "GET t:s HTTP/1.1\r\n",
    "Content-Length: 999\r\n",
};
const qint64 kSteps[16] = {0, 1, 10, 100, 499, 500, 1000, 1999, 2000, 2999, 3000, 3001, 5000, 9999, 10000, 60000};
const int kAnswerStatuses[4] = {200, 404, 409, 410};

bool IsAnswerStatus(int s) { return s == 200 || s == 404 || s == 409 || s == 410; }

struct Harness {
  hvhost::THttpSite site;
  std::unique_ptr<hvhost::THttpConnection> c;
  qint64 now = 0;
  bool inHand = false, inputEnded = false, shut = false, everTaken = false;
  QByteArray written;          // what the client has read
  qsizetype parsedTo = 0;      // answers in `written` before this are checked
  bool closedAnswerSeen = false;
  std::deque<std::pair<bool, bool>> pending;  // answers queued while alive, in order: (HEAD, has note)
  std::deque<bool> heads;      // methods of requests in order of hand-out (HEAD?)
  int notesGiven = 0, notesDelivered = 0, notesUndelivered = 0;
  qsizetype maxAnswer = 0;

  Harness() {
    site.limits.maxLineBytes = 256;
    site.limits.maxHeaderBytes = 1024;
    site.limits.maxHeaders = 10;
    site.limits.maxBodyBytes = 128;
    site.authorities = {"127.0.0.1:8080", "localhost:8080"};
    // Refusals carry no body, so that the written bytes can be split into answers without
    // knowing whether a refused request was a HEAD.
    site.errorPage = [](int status) { return hvhost::THttpAnswer{status, QByteArray(), "text/plain", QString()}; };
    c = std::make_unique<hvhost::THttpConnection>(site, now);
  }

  // What the transport does after every event.
  void Settle() {
    hvhost::THttpRequest req;
    if (c->TakeRequest(req)) {
      Check(!inHand);
      Check(hvhost::AuthorityRefusal(req, site.authorities) == 0);
      Check(req.target.startsWith('/') && req.path.startsWith(QLatin1Char('/')));
      inHand = everTaken = true;
      heads.push_back(req.method == "HEAD");
    }
    if (c->ShutdownDue()) {
      Check(c->Output().isEmpty());
      c->ShutdownDone();
      shut = true;
    }
    notesUndelivered += int(c->TakeUndelivered().size());
    Check(c->ReadRoom() >= 0);
    Check(c->Output().size() <= hvhost::THttpConnection::kMaxPendingOutput + maxAnswer + 4096);
    if (shut) Check(c->Output().isEmpty());
    if (!c->Finished() && !c->WaitingForAnswer()) Check(c->Deadline() >= 0);
    if (c->Finished()) Check(c->Deadline() < 0 && c->Output().isEmpty() && c->ReadRoom() == 0);
    ParseWritten();
  }

  // Splits what the client read into answers and checks each one.
  void ParseWritten() {
    for (;;) {
      const qsizetype end = written.indexOf("\r\n\r\n", parsedTo);
      if (end < 0) return;
      const QByteArray head = written.mid(parsedTo, end - parsedTo);
      Check(!closedAnswerSeen);  // nothing follows a closing answer
      Check(head.startsWith("HTTP/1.1 "));
      const int status = head.mid(9, 3).toInt();
      const qsizetype cl = head.indexOf("\r\nContent-Length: ");
      Check(cl > 0);
      const qint64 length = head.mid(cl + 18, head.indexOf('\r', cl + 2) - cl - 18).toLongLong();
      const bool closes = head.contains("\r\nConnection: close");
      qint64 body = length;
      bool note = false;
      if (IsAnswerStatus(status)) {
        Check(!pending.empty());
        body = pending.front().first ? 0 : length;
        note = pending.front().second;
      } else {
        Check(closes && length == 0);
      }
      if (written.size() < end + 4 + body) return;  // the rest is still on its way
      if (IsAnswerStatus(status)) pending.pop_front();
      notesDelivered += note;
      closedAnswerSeen = closes;
      parsedTo = end + 4 + body;
    }
  }

  void Receive(const QByteArray& bytes) {
    const qint64 room = c->ReadRoom();
    if (room <= 0 || inputEnded) return;
    c->Received(QByteArrayView(bytes).first(std::min<qint64>(room, bytes.size())), now);
  }

  void Write(qint64 n) {
    const QByteArrayView out = c->Output();
    n = std::min<qint64>(n, out.size());
    if (n <= 0) return;
    written += out.first(n);
    c->Wrote(n, now);
  }

  void Answer(int status, qsizetype bodySize, bool note) {
    if (!inHand) return;
    inHand = false;
    const bool head = heads.front();
    heads.pop_front();
    const bool alive = !c->Finished();
    hvhost::THttpAnswer a{status, QByteArray(bodySize, 'x'), "text/html", note ? QStringLiteral("paid") : QString()};
    maxAnswer = std::max(maxAnswer, bodySize + 512);
    notesGiven += note;
    if (alive) pending.emplace_back(head, note);
    c->Answered(a, now);
  }

  void Tick() {
    const qint64 due = c->Deadline();
    if (due < 0 || now < due) return;
    c->Tick(now);
    // A deadline moves the connection on: it never comes due again at once.
    Check(c->Finished() || c->Deadline() < 0 || c->Deadline() > now);
  }

  void Advance(qint64 ms) {
    now += ms;
    Tick();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness h;
  size_t at = 0;
  const bool refusedAtOnce = size > 0 && data[0] == 0xFF;  // a newcomer beyond the cap
  if (refusedAtOnce) {
    h.c->Refuse(503, h.now);
    at = 1;
  }
  h.Settle();
  while (at < size) {
    const uint8_t b = data[at++];
    const int op = b & 7, arg = b >> 3;
    switch (op) {
      case 0:
        if (arg < 16) {
          h.Receive(QByteArray(kPieces[arg]));
        } else {
          const size_t n = std::min<size_t>(size_t(arg - 15), size - at);
          h.Receive(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
          at += n;
        }
        break;
      case 1:
        if (!h.inputEnded) {
          h.inputEnded = true;
          h.c->InputEnded(h.now);
        }
        break;
      case 2: h.Write(arg == 31 ? (1 << 30) : (arg + 1) * 37); break;
      case 3: h.Answer(kAnswerStatuses[arg % 4], qsizetype(arg) * 1021, arg & 1); break;
      case 4: h.Advance(kSteps[arg % 16]); break;
      case 5:
        if (arg == 0) h.c->Failed();
        else h.Advance(std::max<qint64>(0, h.c->Deadline() - h.now));
        break;
      case 6: {
        qint64 since = 0;
        if (arg == 0 && h.c->MayGiveWay(since)) {
          Check(since <= h.now);
          h.c->Evict();
        }
        break;
      }
      case 7: {
        // Many small pieces of a header, a byte at a time, with time passing: a trickler.
        for (int i = 0; i <= arg; ++i) {
          h.Receive("a");
          h.Advance(100);
          h.Settle();
        }
        break;
      }
    }
    h.Settle();
    // No request's head is held past the request time: the first one's from the opening.
    if (!h.everTaken && h.now >= h.site.limits.requestTimeoutMs && h.c->Deadline() >= 0 && h.now >= h.c->Deadline()) Fail();
    if (!h.everTaken && h.now > h.site.limits.requestTimeoutMs) Check(h.c->Finished() || h.closedAnswerSeen || !h.c->Output().isEmpty() || h.shut);
  }

  // The client stops sending and reads everything; the handler answers what it has. The
  // connection then finishes, with every note accounted for.
  if (!h.inputEnded) {
    h.inputEnded = true;
    h.c->InputEnded(h.now);
    h.Settle();
  }
  for (int step = 0; step < 1000 && !h.c->Finished(); ++step) {
    h.Answer(200, 10, false);
    h.Settle();
    h.Write(1 << 30);
    h.Settle();
    if (!h.c->Finished() && !h.inHand && h.c->Output().isEmpty() && !h.c->ShutdownDue()) h.Advance(std::max<qint64>(0, h.c->Deadline() - h.now));
    h.Settle();
  }
  Check(h.c->Finished());
  if (h.inHand) {
    h.Answer(200, 10, true);
    h.Settle();
  }
  Check(h.notesGiven == h.notesDelivered + h.notesUndelivered);
  return 0;
}
