/*
 * Gives a list one fixed look of heights, fonts, colours, grid lines and a header painter, then
 * makes the nearest enclosing grid frame measure and lay itself out again.
 */
#include "grid/f_VstGridViewUtils.h"

#include <QPainter>

#include "grid/f_frmVST.h"
#include "grid/hv_VstFonts.h"

using hvvl::TVirtualList;

void TVstUtils::ApplyStyle(TVirtualList* list, int h) {
  if (!list) return;
  list->SetHeaderHeight(h == 0 ? 44 : h);
  list->SetDefaultNodeHeight(h == 0 ? 40 : h);
  list->SetGridLinesDotted(false);
  QFont f = hv::YaHeiPx(14);
  list->setFont(f);
  list->SetHeaderFont(f);
  auto& c = list->Colors();
  c.headerText = QColor(0x33, 0x33, 0x33);
  list->SetBorderVisible(false);
  c.gridLine = c.treeLine = QColor(0xD1, 0xD3, 0xD8);
  c.focusedSelection = c.unfocusedSelection = c.focusedSelectionBorder = c.unfocusedSelectionBorder = QColor(0xD2, 0xE7, 0xFB);
  c.dropMark = c.dropTarget = c.dropTargetBorder = QColor(0x33, 0x99, 0xFF);
  c.border = QColor(0xC4, 0xC6, 0xCF);
  list->SetGridLines(true, true);
  list->OnAdvancedHeaderDraw = [](TVirtualList*, QPainter& canvas, const hvvl::THeaderPaintInfo& info) {
    const QRect& r = info.rect;
    canvas.fillRect(r, QColor(0xF4, 0xF6, 0xF9));
    hvvl::FillBottomEdge(canvas, r, QColor(0xD1, 0xD3, 0xD8));
    // A negative column index gets only the fill and the bottom line; the right edge is drawn for
    // real columns.
    if (info.column >= 0) hvvl::FillRightEdge(canvas, r, QColor(0xD1, 0xD3, 0xD8));
  };
  // A list that already has a text callback keeps its current text colour, so whether OnPaintText
  // is set before or after this call changes the result.
  if (!list->OnPaintText) c.text = QColor(0x33, 0x33, 0x33);
  list->update();
  // A grid frame around the list lays itself out again for the new heights.
  for (QWidget* w = list->parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = qobject_cast<TVSTFrame*>(w)) {
      frame->Relayout();
      break;
    }
  }
}
