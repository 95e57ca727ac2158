// The virtual list's rows without the widget: how many there are, each row's data slot, its flags
// (initialised, check box, tick, selection), the focused and anchor rows and the sort order.
//
// One flag byte per row; a data slot costs nothing until it is set (see TVLDataChunk). Rows are
// addressed by their current index (0 .. Count() - 1); -1 means "no row", and an index outside
// the rows reads as an empty, unselected row without a box and is ignored by the row setters.
//
// The store tells, it does not notify: setters answer whether anything changed, and the list
// repaints and runs its owner's callbacks from that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hv_PlatformExport.h"
#include "platform/vlist/hv_VirtualListChunk.h"

namespace hvvl {

class HVPLATFORM_API TVirtualListRows {
 public:
  int Count() const { return count_; }
  // Resizes to n rows (n < 0: none); new rows are uninitialised, without data, box, tick or
  // selection. Rows cut off take their selection and tick along; a focused or anchor row among
  // them becomes -1. A sort in progress leaves the new rows alone. False when n is the count.
  bool Resize(int n);
  // No rows, no focus, no anchor, the memory given back. Answers whether any row was selected.
  bool Clear();
  // Bytes held for the rows (flags, data-slot chunks and their table).
  size_t MemoryBytes() const;

  // --- data slots and initialisation ----------------------------------------------------------
  bool Initialized(int row) const { return Flag(row, fInit); }
  // Marks the row initialised; true only the first time (the list then runs its row-init callback).
  bool MarkInitialized(int row) {
    if (row < 0 || row >= count_) return false;
    uint8_t& f = flags_[static_cast<size_t>(row)];
    if (f & fInit) return false;
    f |= fInit;
    return true;
  }
  // The slot of an initialised row, or of any row while a sort runs (nullptr outside the rows);
  // false when the row must be initialised before its slot is read.
  bool ReadyData(int row, void*& data) const {
    if (sortData_) {
      data = row >= 0 && row < count_ ? sortData_[static_cast<size_t>(row)] : nullptr;
      return true;
    }
    if (row >= 0 && row < count_ && (flags_[static_cast<size_t>(row)] & fInit)) {
      data = chunks_[static_cast<size_t>(row) >> kChunkShift].Get(static_cast<size_t>(row) & (kChunkSize - 1));
      return true;
    }
    return false;
  }
  // The slot as it is, initialised or not; nullptr outside the rows.
  void* Data(int row) const;
  void SetData(int row, void* data) {
    if (row < 0 || row >= count_) return;
    chunks_[static_cast<size_t>(row >> kChunkShift)].Set(static_cast<size_t>(row & (kChunkSize - 1)), data);
    if (sortData_) sortData_[static_cast<size_t>(row)] = data;
  }

  // --- check boxes and ticks ------------------------------------------------------------------
  bool HasCheckBox(int row) const { return Flag(row, fCheckBox); }
  void SetCheckBox(int row, bool on);
  bool Checked(int row) const { return Flag(row, fChecked); }
  bool SetChecked(int row, bool on);  // true when the tick changed
  int CheckedCount() const { return checkedCount_; }
  void SetAllChecked(bool on);  // every row, boxes or not
  // Every row's tick := its selection. Answers whether the rows must be repainted: the count
  // changed, or some rows are ticked (their ticks may have moved).
  bool CheckSelectedOnly();

  // --- selection ------------------------------------------------------------------------------
  bool Selected(int row) const { return Flag(row, fSelected); }
  bool SetSelected(int row, bool on);  // true when it changed
  int SelectedCount() const { return selectedCount_; }
  int NextSelected(int row) const;  // first selected row after row (-1: from the start); -1: none
  bool SelectAll();       // true when it changed
  bool ClearSelection();  // true when it changed
  // Rows from..to (either order, clamped to the rows) selected; every other row unselected when
  // clearOthers, left as it is otherwise. True when it changed.
  bool SelectRange(int from, int to, bool clearOthers);
  // Selection notifications held back: between the outermost Begin and End a change is only
  // noted. HoldChange answers whether it was held (a batch is open); EndSelectionBatch whether
  // the outermost bracket closed with a change noted inside it.
  void BeginSelectionBatch() { ++selectionBatch_; }
  bool EndSelectionBatch();
  bool HoldChange() {
    if (selectionBatch_ <= 0) return false;
    changedInBatch_ = true;
    return true;
  }

  // --- focus and anchor -----------------------------------------------------------------------
  int Focused() const { return focused_; }
  bool SetFocused(int row);  // row in -1 .. Count() - 1; true when it changed
  // The row a shift-extended selection starts from.
  int Anchor() const { return anchor_; }
  void SetAnchor(int row) { anchor_ = row; }

  // --- sort order -----------------------------------------------------------------------------
  // A stable sort in three steps, so that the list can end editing and initialise rows before
  // and have its owner compare in between: BeginSort copies every slot into snapshot (which
  // ReadyData reads until FinishSort; false when there are fewer than two rows or a sort runs),
  // SortedOrder gives the stable order of the rows by the comparison, and FinishSort moves
  // slots, flags, focus and anchor to it in one pass. FinishSort applies nothing (false) when
  // the rows were replaced in between (Clear, Resize).
  bool CanSort() const { return count_ >= 2 && !sortData_; }
  bool BeginSort(std::vector<void*>& snapshot);
  // compare(row1, row2, result) with the rows' indexes before the sort; result < 0, 0, > 0. A
  // failure of the comparison ends the sort with the rows as they were and goes on to the caller.
  template <class Compare>
  std::vector<int32_t> SortedOrder(bool descending, Compare&& compare) {
    std::vector<int32_t> perm(static_cast<size_t>(count_));
    for (size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<int32_t>(i);
    try {
      std::stable_sort(perm.begin(), perm.end(), [&](int32_t a, int32_t b) {
        int result = 0;
        compare(static_cast<int>(a), static_cast<int>(b), result);
        return descending ? result > 0 : result < 0;
      });
    } catch (...) {
      sortData_ = nullptr;  // rows stay as they were
      throw;
    }
    return perm;
  }
  bool FinishSort(const std::vector<int32_t>& perm, const std::vector<void*>& snapshot);

 private:
  static constexpr int kChunkShift = 10;
  static constexpr int kChunkSize = 1 << kChunkShift;
  static_assert(kChunkSize == TVLDataChunk::kSize, "a row's chunk is its index shifted by kChunkShift");
  enum RowFlag : uint8_t { fInit = 1, fCheckBox = 2, fChecked = 4, fSelected = 8 };

  bool Flag(int row, uint8_t flag) const {
    return row >= 0 && row < count_ && (flags_[static_cast<size_t>(row)] & flag);
  }

  int count_ = 0;
  std::vector<uint8_t> flags_;
  std::vector<TVLDataChunk> chunks_;
  void** sortData_ = nullptr;  // flat copy of the data slots while a sort runs
  int selectedCount_ = 0;
  int checkedCount_ = 0;
  int focused_ = -1;
  int anchor_ = -1;
  int selectionBatch_ = 0;
  bool changedInBatch_ = false;
};

}  // namespace hvvl
