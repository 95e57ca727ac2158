// The keyboard focus of a grid list made visible: while the list has the focus, a 1-pixel
// outline in the kit's focus colour surrounds its focused row (or its rows area when no row is
// focused). Tabbing into a list without a focused row focuses its first visible row, so the
// arrow keys start there. Nothing changes while the list has no focus.
#pragma once

namespace hvvl {
class TVirtualList;
}

namespace hv {

// Once per list; the mark is a child of the list.
void InstallFocusMark(hvvl::TVirtualList* list);

}  // namespace hv
