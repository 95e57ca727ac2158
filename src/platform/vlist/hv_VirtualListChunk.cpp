/*
 * Fills the slots of one chunk: the first non-null pointer allocates 32-bit offsets and becomes
 * their base, and a pointer too far from it makes Widen copy the slots to full pointers.
 */
#include "platform/vlist/hv_VirtualListChunk.h"

#include <algorithm>

namespace hvvl {

void TVLDataChunk::Set(size_t i, void* p) {
  if (!Allocated()) {
    if (!p) return;
    narrow_.reset(new int32_t[kSize]);
    std::fill(narrow_.get(), narrow_.get() + kSize, kNull);
    base_ = reinterpret_cast<uintptr_t>(p);
  }
  if (narrow_) {
    if (!p) {
      narrow_[i] = kNull;
      return;
    }
    const auto d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p) - base_);
    // INT32_MIN is refused as an offset because it is kNull, the mark of an empty slot.
    if (d > INT32_MIN && d <= INT32_MAX) {
      narrow_[i] = static_cast<int32_t>(d);
      return;
    }
    Widen();
  }
  wide_[i] = p;
}

void TVLDataChunk::ClearFrom(size_t from) {
  for (size_t i = from; i < kSize && Allocated(); ++i) Set(i, nullptr);
}

void TVLDataChunk::Widen() {
  std::unique_ptr<void*[]> wide(new void*[kSize]);
  for (size_t i = 0; i < kSize; ++i) wide[i] = Get(i);
  narrow_.reset();
  wide_ = std::move(wide);
}

}  // namespace hvvl
