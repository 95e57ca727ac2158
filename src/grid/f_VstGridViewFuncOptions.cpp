/*
 * Stores each switch and passes it on to the grid. Checkable must be on before SetShowSelectAll,
 * which otherwise returns without storing anything.
 */
#include "grid/f_VstGridViewFuncOptions.h"

#include "grid/f_VstGridView.h"

TVSTFuncOptions::TVSTFuncOptions(TVSTGridViewer* grid) : grid_(grid) {}

void TVSTFuncOptions::SetCheckable(bool b) {
  Checkable = b;
  grid_->MainList()->SetCheckSupport(b);
  // Switching off detaches nothing here; handlers such as DoChecked test Checkable themselves.
  if (b) grid_->AttachCheckHandlers(true);
}

void TVSTFuncOptions::SetGridLines(bool b) {
  GridLines = b;
  grid_->MainList()->SetGridLines(b, b);
}

void TVSTFuncOptions::SetSortable(bool b) {
  Sortable = b;
  grid_->AttachSortHandlers(b);
}

void TVSTFuncOptions::SetShowSelectAll(bool b) {
  if (!Checkable) return;
  ShowSelectAll = b;
  grid_->Frame->SetSelectAllVisible(b, grid_->Colors->HeaderColor);
}
