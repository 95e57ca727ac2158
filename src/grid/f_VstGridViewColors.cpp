/*
 * Writes colours straight into the lists' colour records and then requests a repaint. The
 * constructor only stores the grid pointer, but the setters go through it to the lists, which must
 * exist by then.
 */
#include "grid/f_VstGridViewColors.h"

#include <QApplication>
#include <QPalette>

#include "grid/f_VstGridView.h"

TVSTColors::TVSTColors(TVSTGridViewer* grid) : HeaderColor(QApplication::palette().color(QPalette::Button)), grid_(grid) {}

void TVSTColors::SetHeaderColor(QColor c) {
  HeaderColor = c;
  grid_->Frame->chkSelectAll->SetBoxColor(c);
  grid_->MainList()->Colors().headerBackground = c;
  grid_->MainList()->update();
}

void TVSTColors::SetFooterColor(QColor c) {
  auto& fc = grid_->FooterList()->Colors();
  // Background and selection share one colour, so a selected footer row does not stand out.
  fc.background = fc.focusedSelection = fc.focusedSelectionBorder = fc.unfocusedSelection = fc.unfocusedSelectionBorder = c;
  grid_->FooterList()->update();
}

void TVSTColors::SetGridLineColor(QColor c) {
  grid_->MainList()->Colors().gridLine = c;
  grid_->MainList()->update();
}
