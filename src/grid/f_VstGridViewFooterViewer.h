// Handlers of a grid's one-row footer list: the summary texts and their look.
#pragma once

#include <QPainter>
#include <QString>

#include "platform/vlist/hv_VirtualList.h"

class TVSTGridViewer;

using hvvl::TVSTTextType;

// Borrows the grid and the list; it deletes neither.
class TVSTFooterViewer {
 public:
  // Replaces the list's text, cell paint and text paint callbacks.
  TVSTFooterViewer(TVSTGridViewer* grid, hvvl::TVirtualList* list, int style);
  virtual ~TVSTFooterViewer() = default;
  int Style;
  int FixedCount = 0;
  TVSTGridViewer* Grid;
  hvvl::TVirtualList* Tree;
  // Virtual, so that a subclass can supply other texts; the callback installed by the constructor
  // reaches the override.
  virtual void DoGetText(hvvl::TVirtualList* list, int row, int column, TVSTTextType, QString& text);
  void DoBeforeCellPaint(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, const QRect& rect);
  void DoPaintText(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type);
};
