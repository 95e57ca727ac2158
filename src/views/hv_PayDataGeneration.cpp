#include "views/hv_PayDataGeneration.h"

namespace hv {

namespace {
// UI thread only, like every view.
uint64_t generation = 0;
}  // namespace

uint64_t PayDataGeneration() { return generation; }

void PayDataChanged() { ++generation; }

}  // namespace hv
