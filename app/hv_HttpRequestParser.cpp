#include "app/hv_HttpRequestParser.h"

#include <QList>
#include <QUrl>

namespace hvhost {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters of a URI's path and query ("pchar", "/" and "?"), escapes well formed.
bool IsTargetText(QByteArrayView s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (c == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (!QByteArrayView("-._~!$&'()*+,;=:@/?").contains(c)) return false;
  }
  return true;
}

// uri-host [":" port]: a name or IPv4 address, or an IPv6 address in brackets.
bool IsHostValue(QByteArrayView s) {
  if (s.isEmpty()) return false;
  qsizetype at = 0;
  if (s[0] == '[') {
    const qsizetype close = s.indexOf(']');
    if (close < 2) return false;
    for (char c : s.sliced(1, close - 1))
      if (!IsHex(c) && c != ':' && c != '.') return false;
    at = close + 1;
  } else {
    while (at < s.size() && s[at] != ':') {
      const char c = s[at];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~'))
        return false;
      ++at;
    }
    if (at == 0) return false;
  }
  if (at == s.size()) return true;
  if (s[at] != ':' || at + 1 == s.size() || s.size() - at - 1 > 5) return false;
  for (char c : s.sliced(at + 1))
    if (c < '0' || c > '9') return false;
  return true;
}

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

QByteArray THttpRequest::Header(QByteArrayView lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return QByteArray();
}

int THttpRequest::HeaderCount(QByteArrayView lowerName) const {
  int n = 0;
  for (const auto& h : headers) n += h.first == lowerName;
  return n;
}

void TRequestParser::Reset() {
  state_ = State::RequestLine;
  req_ = THttpRequest();
  error_ = 0;
  closeAfter_ = head_ = hasLength_ = hasTransferEncoding_ = badLength_ = hasHost_ = false;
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
  if (parts.size() != 3 || !IsToken(parts[0]) || parts[1].isEmpty()) return Refuse(400);
  const QByteArray& version = parts[2];
  bool http10 = false;
  if (version == "HTTP/1.1") http10 = false;
  else if (version == "HTTP/1.0") http10 = true;
  else return Refuse(version.startsWith("HTTP/") ? 505 : 400);
  // Origin form only: an absolute path and a query. Anything else ("*", "http://...", "t:s",
  // "javascript:...") names no page of this server.
  const QByteArray& target = parts[1];
  if (target[0] != '/' || !IsTargetText(target)) return Refuse(400);
  const qsizetype q = target.indexOf('?');
  req_.method = parts[0];
  req_.target = target;
  req_.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
  req_.query = QUrlQuery(q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1)));
  req_.http10 = http10;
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
  req_.headers.emplace_back(name, value);
  if (name == "host") {
    // One host, well formed: a second one or a broken one leaves it open which site is meant.
    if (hasHost_ || !IsHostValue(value)) return Refuse(400);
    hasHost_ = true;
  } else if (name == "content-length") {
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

bool TRequestParser::HeadersDone() {
  if (!req_.http10 && !hasHost_) return Refuse(400);
  // Both lengths at once is how one request hides inside another: never guess which one counts.
  if (badLength_ || (hasLength_ && hasTransferEncoding_)) return Refuse(400);
  // The pages take only small forms; chunked bodies are not needed and not read.
  if (hasTransferEncoding_) return Refuse(400);
  if (hasLength_ && length_ > limits_.maxBodyBytes) return Refuse(413);
  state_ = hasLength_ && length_ > 0 ? State::Body : State::Done;
  return true;
}

}  // namespace hvhost
