// The text alignment of a list column for a control placed over one of its cells.
#pragma once

#include <Qt>

#include "platform/vlist/hv_VirtualList.h"

namespace hv {

// Left for no tree or a column out of range; always vertically centred.
inline Qt::Alignment CellAlignment(hvvl::TVirtualList* tree, int column) {
  if (!tree || column < 0 || column >= tree->ColumnCount()) return Qt::AlignLeft | Qt::AlignVCenter;
  switch (tree->Column(column).alignment) {
    case hvvl::TVLAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case hvvl::TVLAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace hv
