/*
 * Keeps the flags, data slots, counts, focus and anchor of the rows in step as rows are added,
 * cut, ticked, selected and sorted. Flags lie in one flat array, while data slots are split into
 * chunks found by the row's high bits. The selected and checked counts are maintained with the
 * flags, so every change to those bits must adjust them too. A sort runs from BeginSort through
 * SortedOrder to FinishSort; sortData_ marks it as running, and Resize or Clear resets that
 * pointer, which makes FinishSort refuse the stale order.
 */
#include "platform/vlist/hv_VirtualListRows.h"

#include <utility>

namespace hvvl {

namespace {
// Sets or clears a flag of one row and keeps the count of rows that have it; true when it changed.
bool SetFlag(uint8_t& f, uint8_t flag, bool on, int& count) {
  // An unchanged flag leaves early, so the count moves only on a real change and repeated calls
  // cannot skew it.
  if (bool(f & flag) == on) return false;
  if (on) { f |= flag; ++count; }
  else { f &= static_cast<uint8_t>(~flag); --count; }
  return true;
}
}  // namespace

bool TVirtualListRows::Resize(int n) {
  n = std::max(0, n);
  if (n == count_) return false;
  sortData_ = nullptr;  // a sort in progress leaves the new rows alone
  if (n < count_) {
    // The counts are lowered while the flags of the cut rows still exist; the resize below
    // discards them.
    for (int r = n; r < count_; ++r) {
      const uint8_t f = flags_[static_cast<size_t>(r)];
      if (f & fSelected) --selectedCount_;
      if (f & fChecked) --checkedCount_;
    }
    if (focused_ >= n) focused_ = -1;
    if (anchor_ >= n) anchor_ = -1;
  }
  flags_.resize(static_cast<size_t>(n), 0);
  // Rounds up to whole chunks: 1,025 rows give (1025 + 1023) >> 10 = 2, and no rows give 0.
  const size_t chunks = (static_cast<size_t>(n) + kChunkSize - 1) >> kChunkShift;
  if (n > count_ && count_ > 0) {
    // Slots past the old end in the last old chunk must read as empty again.
    const int lastOld = count_ - 1;
    // Shrinking keeps the last chunk whole. After 10 rows are cut to 5, slots 5 to 9 still hold
    // pointers; growing again clears from (4 & 1023) + 1 = 5.
    chunks_[static_cast<size_t>(lastOld >> kChunkShift)].ClearFrom(static_cast<size_t>((lastOld & (kChunkSize - 1)) + 1));
  }
  chunks_.resize(chunks);
  count_ = n;
  return true;
}

bool TVirtualListRows::Clear() {
  sortData_ = nullptr;  // a sort in progress leaves the new rows alone
  const bool hadSelection = selectedCount_ > 0;
  count_ = 0;
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<uint8_t>().swap(flags_);
  std::vector<TVLDataChunk>().swap(chunks_);
  selectedCount_ = checkedCount_ = 0;
  focused_ = anchor_ = -1;
  return hadSelection;
}

size_t TVirtualListRows::MemoryBytes() const {
  size_t bytes = flags_.capacity() + chunks_.capacity() * sizeof(chunks_[0]);
  for (const auto& c : chunks_) bytes += c.Bytes();
  return bytes;
}

// ----------------------------------------------------------------------------- data slots

void* TVirtualListRows::Data(int row) const {
  if (row < 0 || row >= count_) return nullptr;
  return chunks_[static_cast<size_t>(row >> kChunkShift)].Get(static_cast<size_t>(row & (kChunkSize - 1)));
}

// ----------------------------------------------------------------------------- check boxes

void TVirtualListRows::SetCheckBox(int row, bool on) {
  if (row < 0 || row >= count_) return;
  uint8_t& f = flags_[static_cast<size_t>(row)];
  if (on) f |= fCheckBox;
  else f &= static_cast<uint8_t>(~fCheckBox);
}

bool TVirtualListRows::SetChecked(int row, bool on) {
  if (row < 0 || row >= count_) return false;
  return SetFlag(flags_[static_cast<size_t>(row)], fChecked, on, checkedCount_);
}

void TVirtualListRows::SetAllChecked(bool on) {
  for (auto& f : flags_) f = on ? static_cast<uint8_t>(f | fChecked) : static_cast<uint8_t>(f & ~fChecked);
  checkedCount_ = on ? count_ : 0;
}

bool TVirtualListRows::CheckSelectedOnly() {
  int checked = 0;
  for (auto& f : flags_) {
    const bool sel = f & fSelected;
    f = sel ? static_cast<uint8_t>(f | fChecked) : static_cast<uint8_t>(f & ~fChecked);
    checked += sel ? 1 : 0;
  }
  // Equal counts can hide moved ticks: with row 1 ticked and row 2 selected, both counts are 1 yet
  // two rows change. Only none before and none after needs no repaint.
  const bool repaint = checked != checkedCount_ || checked != 0;
  checkedCount_ = checked;
  return repaint;
}

// ----------------------------------------------------------------------------- selection

bool TVirtualListRows::SetSelected(int row, bool on) {
  if (row < 0 || row >= count_) return false;
  return SetFlag(flags_[static_cast<size_t>(row)], fSelected, on, selectedCount_);
}

int TVirtualListRows::NextSelected(int row) const {
  if (selectedCount_ == 0) return -1;
  for (int r = std::max(row + 1, 0); r < count_; ++r)
    if (flags_[static_cast<size_t>(r)] & fSelected) return r;
  return -1;
}

bool TVirtualListRows::SelectAll() {
  if (count_ == 0 || selectedCount_ == count_) return false;
  for (auto& f : flags_) f |= fSelected;
  selectedCount_ = count_;
  return true;
}

bool TVirtualListRows::ClearSelection() {
  if (selectedCount_ == 0) return false;
  for (auto& f : flags_) f &= static_cast<uint8_t>(~fSelected);
  selectedCount_ = 0;
  return true;
}

bool TVirtualListRows::SelectRange(int from, int to, bool clearOthers) {
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  to = std::min(to, count_ - 1);
  bool changed = false;
  for (int r = 0; r < count_; ++r) {
    uint8_t& f = flags_[static_cast<size_t>(r)];
    // A row outside the range wants its present state unless clearOthers is set, so SetFlag
    // reports no change for it. A range wholly outside the rows matches none, but clearOthers
    // still unselects the rest.
    const bool want = (r >= from && r <= to) ? true : (clearOthers ? false : bool(f & fSelected));
    if (SetFlag(f, fSelected, want, selectedCount_)) changed = true;
  }
  return changed;
}

bool TVirtualListRows::EndSelectionBatch() {
  if (selectionBatch_ <= 0) return false;
  // Closing an inner bracket leaves changedInBatch_ set, so the outermost one still reports the
  // change.
  if (--selectionBatch_ != 0 || !changedInBatch_) return false;
  changedInBatch_ = false;
  return true;
}

// ----------------------------------------------------------------------------- focus

bool TVirtualListRows::SetFocused(int row) {
  if (row < -1 || row >= count_ || focused_ == row) return false;
  focused_ = row;
  return true;
}

// ----------------------------------------------------------------------------- sort order

bool TVirtualListRows::BeginSort(std::vector<void*>& snapshot) {
  if (!CanSort()) return false;
  // Slots start as nullptr, which lets the loop skip unallocated chunks.
  snapshot.assign(static_cast<size_t>(count_), nullptr);
  for (size_t k = 0; k < chunks_.size(); ++k) {
    const auto& chunk = chunks_[k];
    if (!chunk.Allocated()) continue;
    const size_t from = k << kChunkShift;
    // The last chunk may be partly used: with 1,500 rows the second one copies 1500 - 1024 = 476
    // slots.
    const size_t n = std::min<size_t>(kChunkSize, snapshot.size() - from);
    for (size_t i = 0; i < n; ++i) snapshot[from + i] = chunk.Get(i);
  }
  // This points into the caller's vector, which must stay alive and keep its size until
  // FinishSort. SetData writes through it too, so data set during the sort is carried along.
  sortData_ = snapshot.data();
  return true;
}

bool TVirtualListRows::FinishSort(const std::vector<int32_t>& perm, const std::vector<void*>& snapshot) {
  // Rows replaced during the sort (Clear, Resize) stay as they are now.
  const bool intact = sortData_ == snapshot.data();
  sortData_ = nullptr;
  const size_t n = perm.size();
  if (!intact || n != static_cast<size_t>(count_)) return false;
  std::vector<uint8_t> newFlags(n);
  int newFocus = -1, newAnchor = -1;
  // One pass: flags and data slots of the row that lands at i; a chunk is allocated only when a
  // slot in it is set.
  for (size_t k = 0; k < chunks_.size(); ++k) {
    TVLDataChunk chunk;
    const size_t from = k << kChunkShift;
    const size_t to = std::min(n, from + kChunkSize);
    for (size_t i = from; i < to; ++i) {
      // perm[i] is the old index of the row that lands at i. With perm {2, 0, 1} and row 0
      // focused, i = 1 finds src = 0 and the focus becomes 1.
      const auto src = static_cast<size_t>(perm[i]);
      newFlags[i] = flags_[src];
      chunk.Set(i - from, snapshot[src]);
      if (static_cast<int>(src) == focused_) newFocus = static_cast<int>(i);
      if (static_cast<int>(src) == anchor_) newAnchor = static_cast<int>(i);
    }
    chunks_[k] = std::move(chunk);
  }
  // The flags are only reordered, so the selected and checked counts stay valid.
  flags_.swap(newFlags);
  focused_ = newFocus;
  anchor_ = newAnchor;
  return true;
}

}  // namespace hvvl
