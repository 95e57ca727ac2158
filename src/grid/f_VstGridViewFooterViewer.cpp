/*
 * Supplies text and look for the footer list by installing callbacks that forward to this object.
 * They capture this, so the viewer must live as long as the list can call them. Text comes from
 * the grid's SummaryValues, indexed by column, at each request, so new sums need only a repaint.
 */
#include "grid/f_VstGridViewFooterViewer.h"

#include "grid/f_VstGridView.h"
#include "grid/hv_VstFonts.h"

using hvvl::TVirtualList;

TVSTFooterViewer::TVSTFooterViewer(TVSTGridViewer* grid, TVirtualList* list, int style) : Style(style), Grid(grid), Tree(list) {
  list->OnGetText = [this](TVirtualList* l, int r, int c, TVSTTextType t, QString& s) { DoGetText(l, r, c, t, s); };
  list->OnBeforeCellPaint = [this](TVirtualList* l, QPainter& c, int r, int col, const QRect& rc) { DoBeforeCellPaint(l, c, r, col, rc); };
  list->OnPaintText = [this](TVirtualList* l, QPainter& c, int r, int col, TVSTTextType t) { DoPaintText(l, c, r, col, t); };
}

void TVSTFooterViewer::DoGetText(TVirtualList*, int, int column, TVSTTextType, QString& text) {
  // A column without a value gets empty text: with three values, column 3 is blank.
  if (column >= 0 && static_cast<size_t>(column) < Grid->SummaryValues.size()) text = Grid->SummaryValues[static_cast<size_t>(column)].toString();
  else text.clear();
}

void TVSTFooterViewer::DoBeforeCellPaint(TVirtualList*, QPainter& canvas, int, int, const QRect& rect) {
  hvvl::FillOutline(canvas, rect, QColor(0xF4, 0xF6, 0xF9));
}

void TVSTFooterViewer::DoPaintText(TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type) {
  // An owner callback takes over completely; the style's font and pen are not set first.
  if (Grid->Events->OnPaintText) {
    Grid->Events->OnPaintText(list, canvas, row, column, type);
    return;
  }
  // Only style 3 has its own footer text; the others keep the footer list's font and colour.
  if (Style == 3) {
    canvas.setFont(hv::YaHeiPt(9));
    canvas.setPen(QColor(0x55, 0x55, 0x55));
  }
}
