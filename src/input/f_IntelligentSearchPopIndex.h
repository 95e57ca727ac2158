// The search drop-down's entries and their matching, without widgets: it needs only Qt Core
// (and the core library's GBK helpers). Entries are case-folded once when added and kept,
// UTF-8 encoded, in two contiguous buffers, so a keystroke is a vectorised scan of the buffers
// that stops once the listed rows are found.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace hv {

// Blanks and control characters at either end go; other white space (the ideographic space,
// for one) is text like any other.
inline QString TrimSpaces(const QString& s) {
  qsizetype first = 0, last = s.size();
  while (first < last && s.at(first).unicode() <= 0x20) ++first;
  while (last > first && s.at(last - 1).unicode() <= 0x20) --last;
  return s.mid(first, last - first);
}

// The entries and the matching core (the benchmark drives it directly).
class SearchIndex {
 public:
  void Add(const QString& text, const QString& searchText, void* entry);
  void Clear();
  int Count() const { return int(texts_.size()); }
  // Changes whenever the entries are cleared, so that caches per entry can tell.
  int Generation() const { return generation_; }
  const QString& Text(int i) const { return texts_[size_t(i)]; }
  void* Entry(int i) const { return entries_[size_t(i)]; }
  // Indexes of the first `limit` entries matching the query (already trimmed), in entry order.
  // An entry matches when the upper-cased query occurs in its upper-cased display text or search
  // text; an empty query matches every entry.
  void Match(const QString& query, std::vector<int>& out, int limit = 0x7FFFFFFF) const;

 private:
  static void Hits(const std::string& buffer, const std::vector<int>& starts, const QByteArray& q,
                   int limit, std::vector<int>& out);
  std::vector<QString> texts_;
  std::vector<void*> entries_;
  std::string foldedTexts_;      // upper-cased display texts (UTF-8), each followed by a separator
  std::string foldedSearch_;     // upper-cased search texts (UTF-8), each followed by a separator
  std::vector<int> textStarts_;  // start of each entry in foldedTexts_, plus the end
  std::vector<int> searchStarts_;
  int generation_ = 0;
};

}  // namespace hv
