// Handlers of a grid's main list: row data, cell text, sorting, cell and header painting in the
// four styles, check boxes tied to selection, the cursor of the column under the mouse and the
// cell viewer or the owner's editor.
#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <QString>
#include <functional>

#include "grid/f_PropValue.h"
#include "grid/f_VstGridViewColumns.h"
#include "platform/vlist/hv_VirtualList.h"

class TVSTGridViewer;

using TVSTItems = std::vector<IInterface*>;
using hvvl::TVSTTextType;

class TVSTMainViewer {
 public:
  TVSTMainViewer(TVSTGridViewer* grid, hvvl::TVirtualList* list, int style);
  int Style;
  TVSTGridViewer* Grid;
  hvvl::TVirtualList* Tree;
  int FixedCount = 0;
  TVSTItems* Items = nullptr;
  TVSTColumns* Columns = nullptr;
  IPropValueObject* PropValue = nullptr;
  TVSTItems SelectedItems;  // reused by every GetSelectedItems call
  QString SortKey;
  bool SortAscending = true;
  bool HeaderLines = false;
  void Bind();

  // Handlers attached to the main list.
  void DoInitNode(hvvl::TVirtualList* list, int row);
  void DoGetText(hvvl::TVirtualList* list, int row, int column, TVSTTextType, QString& text);
  void DoCompareNodes(hvvl::TVirtualList* list, int row1, int row2, int column, int& result);
  void DoHeaderClick(hvvl::TVirtualList* list, const hvvl::TVLHeaderClickInfo& info);
  void DoBeforeCellPaint(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, const QRect& rect);
  void DoPaintText(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type);
  void DoHeaderDraw(hvvl::TVirtualList* list, QPainter& canvas, const hvvl::THeaderPaintInfo& info);
  void DoChecked(hvvl::TVirtualList* list, int row);
  void DoChange(hvvl::TVirtualList* list, int row);
  void DoKeyDown(hvvl::TVirtualList* list, QKeyEvent* e, bool& handled);
  void DoMouseUp(hvvl::TVirtualList* list, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos);
  void DoMouseMove(hvvl::TVirtualList* list, Qt::KeyboardModifiers, QPoint pos);
  void DoCreateEditor(hvvl::TVirtualList* list, int row, int column, hvvl::IVTEditLinkPtr& link);
  // Ticks from selection in one pass, then the select-all box.
  void SyncTicksWithSelection();
  // Ticks every row and selects it, in one pass.
  void CheckAll(bool checked);

  bool syncingTicks = false;
  uint64_t SyncPasses = 0;  // walks over all rows for tick/selection agreement
};

namespace hv {

// The main list's compare callbacks as named types, so that a sort can find the callable inside
// the list's std::function and call it directly for every pair.
struct DefaultCompareRelay {
  TVSTMainViewer* viewer;
  void operator()(hvvl::TVirtualList* list, int a, int b, int c, int& r) const { viewer->DoCompareNodes(list, a, b, c, r); }
};
struct OwnerCompareRelay {
  TVSTGridViewer* grid;
  // TVSTGridViewer::TCompareEvent
  std::function<void(TVSTGridViewer* grid, int row1, int row2, int column, int& result)> ev;
  void operator()(hvvl::TVirtualList*, int a, int b, int c, int& r) const { ev(grid, a, b, c, r); }
};

}  // namespace hv
