// One chunk of the virtual list's data slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/hv_PlatformExport.h"

namespace hvvl {

// Data slots of up to 1,024 rows. While every pointer in it lies within 2 GiB of the chunk's first
// one (as the heap objects of one process do) a slot is a 32-bit offset, otherwise the chunk
// widens to full pointers; an empty chunk holds nothing.
class HVPLATFORM_API TVLDataChunk {
 public:
  static constexpr size_t kSize = 1024;
  void* Get(size_t i) const {
    if (narrow_) {
      const int32_t o = narrow_[i];
      return o == kNull ? nullptr : reinterpret_cast<void*>(base_ + static_cast<uintptr_t>(static_cast<intptr_t>(o)));
    }
    return wide_ ? wide_[i] : nullptr;
  }
  void Set(size_t i, void* p);
  // Slots from `from` to the end read as empty.
  void ClearFrom(size_t from);
  bool Allocated() const { return narrow_ || wide_; }
  size_t Bytes() const { return narrow_ ? kSize * sizeof(int32_t) : wide_ ? kSize * sizeof(void*) : 0; }

 private:
  static constexpr int32_t kNull = INT32_MIN;
  void Widen();
  uintptr_t base_ = 0;
  std::unique_ptr<int32_t[]> narrow_;
  std::unique_ptr<void*[]> wide_;
};

}  // namespace hvvl
