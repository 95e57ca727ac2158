// Feature switches of a grid viewer; a setter applies its switch to the grid's lists at once.
#pragma once

class TVSTGridViewer;

class TVSTFuncOptions {
 public:
  explicit TVSTFuncOptions(TVSTGridViewer* grid);
  bool Checkable = false;
  bool ShowSummary = true;
  bool GridLines = true;
  int FooterHeight = 36;
  bool Sortable = true;
  bool ShowSelectAll = false;
  void SetCheckable(bool b);
  void SetGridLines(bool b);
  void SetSortable(bool b);
  void SetShowSelectAll(bool b);

 private:
  TVSTGridViewer* grid_;
};
