/*
 * Turns raw bytes into one HTTP request at a time, stepping from the request line through the
 * headers to an optional body. Feed cuts lines with TakeLine and hands each to RequestLine or
 * HeaderLine; the blank line leads to HeadersDone, which picks Body or Done. A refusal stores its
 * status in error_ and also ends in Done, so Feed repeats the same result and leaves its input
 * alone until Reset is called.
 */
#include "app/hv_HttpRequestParser.h"

#include <QUrl>

namespace hvhost {

namespace {

// Gates both the method and header names. Read as unsigned, bytes from 128 up fall under the upper
// bound, so only visible ASCII without separators passes.
bool IsToken(const QByteArray& s) {
  if (s.isEmpty()) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || QByteArrayView("\"(),/:;<=>?@[\\]{}").contains(c)) return false;
  }
  return true;
}

}  // namespace

void TRequestParser::Reset() {
  state_ = State::RequestLine;
  req_ = THttpRequest();
  error_ = 0;
  closeAfter_ = head_ = hasLength_ = hasTransferEncoding_ = badLength_ = false;
  length_ = 0;
  headerBytes_ = headerCount_ = 0;
}

bool TRequestParser::Refuse(int status) {
  error_ = status;
  state_ = State::Done;
  return false;
}

TRequestParser::Result TRequestParser::Fail(int status) {
  Refuse(status);
  return Result::Error;
}

// Moves at past the line only on success, so after false the caller still points at the line's
// start. With a limit of 8192, 8193 bytes without LF still wait, as the last may be a CR; 8194 are
// too long.
bool TRequestParser::TakeLine(const QByteArray& in, qsizetype& at, QByteArray& line, bool& tooLong) const {
  const int max = limits_.maxLineBytes;
  tooLong = false;
  const qsizetype lf = in.indexOf('\n', at);
  if (lf < 0) {
    tooLong = in.size() - at > max + 1;  // room for the CR of a line at the limit
    return false;
  }
  qsizetype end = lf;
  if (end > at && in[end - 1] == '\r') --end;
  if (end - at > max) {
    tooLong = true;
    return false;
  }
  line = in.mid(at, end - at);
  at = lf + 1;
  return true;
}

TRequestParser::Result TRequestParser::Feed(QByteArray& input) {
  if (state_ == State::Done) return error_ ? Result::Error : Result::Complete;
  qsizetype at = 0;
  Result result = Result::Incomplete;
  while (result == Result::Incomplete) {
    if (state_ == State::Body) {
      // Bounded by what the body still lacks, so bytes of a following request stay in input. With
      // length_ 10, 4 bytes held and 9 waiting, want is 6 and 3 remain.
      const qint64 want = std::min<qint64>(length_ - req_.body.size(), input.size() - at);
      req_.body += QByteArrayView(input).sliced(at, want);
      at += want;
      if (req_.body.size() < length_) break;
      state_ = State::Done;
      result = Result::Complete;
      break;
    }
    const qsizetype lineStart = at;
    QByteArray line;
    bool tooLong = false;
    if (!TakeLine(input, at, line, tooLong)) {
      if (tooLong) result = Fail(state_ == State::RequestLine ? 414 : 431);
      break;
    }
    // Adds 2 for the line ending even when it was a bare LF, and counts the request line and blank
    // lines too: "Host: a" adds 9.
    headerBytes_ += int(line.size()) + 2;
    if (headerBytes_ > limits_.maxHeaderBytes) {
      at = lineStart;
      result = Fail(431);
      break;
    }
    const bool ok = state_ == State::RequestLine ? RequestLine(line) : HeaderLine(line);
    if (!ok) {
      at = lineStart;
      result = Result::Error;
      break;
    }
    // HeadersDone reaches Done by itself when there is no body; otherwise the next pass reads on
    // as header or body.
    if (state_ == State::Done) result = Result::Complete;
  }
  // Taken bytes go in one cut at the end. On an error at is the start of the refused line, so that
  // line stays in input.
  input.remove(0, at);
  return result;
}

bool TRequestParser::RequestLine(const QByteArray& line) {
  if (line.isEmpty()) return true;  // blank lines before a request are allowed
  const QList<QByteArray> parts = line.split(' ');
  // Two blanks in a row give an empty part: "GET  / HTTP/1.1" splits into 4 and is refused.
  if (parts.size() != 3 || !IsToken(parts[0]) || parts[1].isEmpty()) return Refuse(400);
  const QByteArray& version = parts[2];
  bool http10 = false;
  if (version == "HTTP/1.1") http10 = false;
  else if (version == "HTTP/1.0") http10 = true;
  else return Refuse(version.startsWith("HTTP/") ? 505 : 400);
  const QUrl url = QUrl::fromEncoded(parts[1], QUrl::TolerantMode);
  // An absolute URL is accepted as well as a path starting with a slash; "index" alone is neither
  // and gets 400.
  if (!url.isValid() || (url.isRelative() && !parts[1].startsWith('/'))) return Refuse(400);
  req_.method = parts[0];
  req_.path = url.path(QUrl::FullyDecoded);
  if (req_.path.isEmpty()) req_.path = QStringLiteral("/");
  req_.query = QUrlQuery(url);
  head_ = req_.method == "HEAD";
  closeAfter_ = http10;
  state_ = State::Headers;
  return true;
}

bool TRequestParser::HeaderLine(const QByteArray& line) {
  if (line.isEmpty()) return HeadersDone();
  if (++headerCount_ > limits_.maxHeaders) return Refuse(431);
  const qsizetype colon = line.indexOf(':');
  // A folded line (leading blank) and a name with blanks are refused: they hide headers.
  if (colon <= 0 || line[0] == ' ' || line[0] == '\t' || !IsToken(line.left(colon))) return Refuse(400);
  const QByteArray name = line.left(colon).toLower();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (name == "content-length") {
    // At most 18 digits always fit a qint64, so the conversion can't overflow. A sign, an inner
    // blank or a list such as "5, 5" fails the digit test.
    bool ok = value.size() <= 18 && !value.isEmpty();
    for (char c : value) ok = ok && c >= '0' && c <= '9';
    const qint64 n = ok ? value.toLongLong(&ok) : -1;
    // A repeated length passes if it is equal: 5 and 5 is fine, 5 and 6 is not. The flag stays
    // set, and the refusal waits for HeadersDone.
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

bool TRequestParser::HeadersDone() {
  // Both lengths at once is how one request hides inside another: never guess which one counts.
  if (badLength_ || (hasLength_ && hasTransferEncoding_)) return Refuse(400);
  // The pages take only small forms; chunked bodies are not needed and not read.
  if (hasTransferEncoding_) return Refuse(400);
  if (hasLength_ && length_ > limits_.maxBodyBytes) return Refuse(413);
  // A length of 0 completes the request at once, just like no length at all.
  state_ = hasLength_ && length_ > 0 ? State::Body : State::Done;
  return true;
}

}  // namespace hvhost
