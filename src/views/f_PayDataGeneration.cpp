#include "views/f_PayDataGeneration.h"

namespace hvviews {

namespace {
// UI thread only, like every view.
uint64_t generation = 0;
}  // namespace

uint64_t PayDataGeneration() { return generation; }

void PayDataChanged() { ++generation; }

}  // namespace hvviews
