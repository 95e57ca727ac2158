#include "input/f_IntelligentSearchPopIndex.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/hv_Text.h"

namespace hv {

namespace {
// Ends every entry in the folded buffers, so a match never spans two entries. Neither entries nor
// queries contain it (it is removed from them).
constexpr char kSep = '\x01';

// Position of needle in hay[from, size), or -1. UTF-8 is self-synchronising, so a byte match of
// valid UTF-8 texts is a character match. Candidates are found 16 positions at a time by
// comparing the needle's first and last bytes, then checked in full.
qsizetype FindBytes(const char* hay, qsizetype size, qsizetype from, const char* nd, qsizetype m) {
  if (m <= 0 || from + m > size) return -1;
  if (m == 1) {
    const void* p = std::memchr(hay + from, nd[0], size_t(size - from));
    return p ? static_cast<const char*>(p) - hay : -1;
  }
  qsizetype i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(nd[0]);
  const __m128i last = _mm_set1_epi8(nd[m - 1]);
  for (; i + m - 1 + 16 <= size; i += 16) {
    const __m128i bf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i bl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bf, first), _mm_cmpeq_epi8(bl, last))));
    while (mask) {
      const int bit = __builtin_ctz(mask);
      if (m == 2 || std::memcmp(hay + i + bit + 1, nd + 1, size_t(m - 2)) == 0) return i + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + m <= size; ++i)
    if (hay[i] == nd[0] && std::memcmp(hay + i, nd, size_t(m)) == 0) return i;
  return -1;
}

// The entry holding buffer position pos, searching forward from `from` (galloping, so that
// near hits cost a step or two and far ones a logarithm).
int EntryAt(const std::vector<int>& starts, int from, qsizetype pos) {
  // starts[i] <= pos < starts[i + 1]
  int lo = from, step = 1, hi = from + 1;
  const int last = int(starts.size()) - 1;
  while (hi < last && starts[size_t(hi)] <= pos) {
    lo = hi;
    step *= 2;
    hi = std::min(last, lo + step);
  }
  auto it = std::upper_bound(starts.begin() + lo, starts.begin() + hi + 1, int(pos));
  return int(it - starts.begin()) - 1;
}

void AppendFolded(std::string& buffer, const QString& text) {
  QByteArray folded = text.toUpper().toUtf8();
  folded.replace(kSep, QByteArray());
  buffer.append(folded.constData(), size_t(folded.size()));
  buffer.push_back(kSep);
}

bool IsAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x80) return false;
  return true;
}
}  // namespace

void SearchIndex::Add(const QString& text, const QString& searchText, void* entry) {
  if (TrimSpaces(text).isEmpty()) return;
  if (textStarts_.empty()) {
    textStarts_.push_back(0);
    searchStarts_.push_back(0);
  }
  texts_.push_back(text);
  entries_.push_back(entry);
  AppendFolded(foldedTexts_, text);
  textStarts_.push_back(int(foldedTexts_.size()));
  // The search text is 8-bit text: what the code page cannot hold does not match.
  AppendFolded(foldedSearch_, IsAscii(searchText) ? searchText : hv::FromGbk(hv::ToGbk(searchText)));
  searchStarts_.push_back(int(foldedSearch_.size()));
}

void SearchIndex::Clear() {
  ++generation_;
  texts_.clear();
  entries_.clear();
  foldedTexts_.clear();
  foldedSearch_.clear();
  textStarts_.clear();
  searchStarts_.clear();
}

void SearchIndex::Hits(const std::string& buffer, const std::vector<int>& starts, const QByteArray& q,
                       int limit, std::vector<int>& out) {
  const char* hay = buffer.data();
  const qsizetype size = qsizetype(buffer.size());
  qsizetype pos = 0;
  int entry = 0;
  while (int(out.size()) < limit) {
    const qsizetype at = FindBytes(hay, size, pos, q.constData(), q.size());
    if (at < 0) break;
    entry = EntryAt(starts, entry, at);
    out.push_back(entry);
    pos = starts[size_t(entry) + 1];  // one hit per entry is enough
  }
}

void SearchIndex::Match(const QString& query, std::vector<int>& out, int limit) const {
  out.clear();
  const int n = Count();
  if (limit <= 0 || n == 0) return;
  if (query.isEmpty()) {
    out.resize(size_t(std::min(n, limit)));
    std::iota(out.begin(), out.end(), 0);
    return;
  }
  QByteArray q = query.toUpper().toUtf8();
  q.replace(kSep, QByteArray());
  if (q.isEmpty()) return;
  // The first `limit` entries of the union are among the first `limit` hits of each buffer.
  thread_local std::vector<int> a, b;
  a.clear();
  b.clear();
  Hits(foldedTexts_, textStarts_, q, limit, a);
  if (a.size() == size_t(n)) {
    out.swap(a);
    return;
  }
  Hits(foldedSearch_, searchStarts_, q, limit, b);
  out.reserve(std::min(a.size() + b.size(), size_t(limit)));
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  if (out.size() > size_t(limit)) out.resize(size_t(limit));
}

}  // namespace hv
