// Colour settings of a grid viewer; a setter repaints the lists it changes.
#pragma once

#include <QColor>

class TVSTGridViewer;

class TVSTColors {
 public:
  explicit TVSTColors(TVSTGridViewer* grid);
  QColor HeaderColor;
  void SetHeaderColor(QColor c);
  void SetFooterColor(QColor c);
  void SetGridLineColor(QColor c);

 private:
  TVSTGridViewer* grid_;
};
