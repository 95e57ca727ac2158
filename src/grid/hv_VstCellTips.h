// Tool tips for cut texts: a cell or header caption that the list shows shortened shows its
// whole text when the pointer rests on it. Column widths stay as they are.
#pragma once

#include <QPoint>
#include <QString>

namespace hvvl {
class TVirtualList;
}

namespace hv {

// Watches the list's tool-tip events (once per list; the watcher is a child of the list).
// A header whose caption fits keeps the list's own column hint.
void InstallCellTips(hvvl::TVirtualList* list);

// The whole text of the cell or header caption at pos (list coordinates) when the list shows it
// cut, otherwise empty. A cut caption is followed by the column's hint on a second line.
QString CutTextAt(hvvl::TVirtualList* list, const QPoint& pos);

}  // namespace hv
