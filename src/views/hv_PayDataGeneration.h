// A module-wide count of changes to the host's payment data (payments, voided orders, updated
// agreements). A view that keeps a server result compares the count it saw at its query with the
// current one: a different count means the kept result may be stale and the host must be asked
// again.
#pragma once

#include <cstdint>

namespace hv {

// The current count; starts at 0 and only grows.
uint64_t PayDataGeneration();
// Called after an operation that may have changed payment data, whatever its outcome: a failed
// host call may still have stored part of its work.
void PayDataChanged();

}  // namespace hv
