// A virtual list control: rows are counted, not stored. Each row carries one pointer-sized data
// slot, filled lazily by the row-init callback; cell text is asked for through the text callback
// only for cells being painted. Header columns, per-row check boxes, multiple full-row selection,
// in-place editing through IVTEditLink and sorting through the compare callback.
//
// Rows are flat (level 0) and are addressed by their current index (0 .. RootNodeCount() - 1);
// sorting moves data slots, check states and selection together, so an index names a different
// record after a sort. -1 means "no row". The rows themselves (slots, ticks, selection, focused
// row, sort order) live in TVirtualListRows; the widget paints them, handles input and editing.
//
// The list draws no scroll bars of its own: an owner (the grid frame) reads ContentWidth /
// ContentHeight and sets OffsetX / OffsetY (both <= 0, as the scrolled distance negated).
//
// Callbacks are std::function members set directly (or cleared with nullptr); they run on the
// UI thread, synchronously, from inside paint/mouse/key handling. Exceptions a callback throws
// are caught at the list's event-handler boundary and logged as warnings of the category
// "hv.vlist"; they never leave a Qt event handler.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hv_PlatformExport.h"
#include "platform/vlist/hv_VirtualListRows.h"

namespace hvvl {

class TVirtualList;

enum class TVLAlignment : uint8_t { Left, Right, Center };
enum class TVLCheckType : uint8_t { None, CheckBox };
enum class TVLCheckState : uint8_t { Unchecked, Checked };
enum class TVLSortDirection : uint8_t { Ascending, Descending };
// Normal cell text; static text is never asked for by this list but kept for signature fidelity.
enum class TVSTTextType : uint8_t { ttNormal, ttStatic };

// Editor contract: the list asks OnCreateEditor for a link, then calls PrepareEdit, SetBounds,
// BeginEdit, any number of ProcessMessage, and finally EndEdit or CancelEdit. The list holds the
// only reference while the cell is edited and drops it afterwards.
class HVPLATFORM_API IVTEditLink {
 public:
  virtual ~IVTEditLink();
  virtual bool PrepareEdit(TVirtualList* tree, int row, int column) = 0;
  virtual bool BeginEdit() = 0;
  virtual bool CancelEdit() = 0;
  virtual bool EndEdit() = 0;
  virtual QRect GetBounds() = 0;
  virtual void SetBounds(QRect r) = 0;
  virtual void ProcessMessage(QEvent* message) = 0;
};
using IVTEditLinkPtr = std::shared_ptr<IVTEditLink>;

struct TVLColumn {
  QString caption;
  int width = 50;
  int minWidth = 10;
  TVLAlignment alignment = TVLAlignment::Left;
  QColor color = QColor(0xFF, 0xFF, 0xFF);
  QString hint;
  bool visible = true;
  bool fixed = false;       // honoured for the unbroken run of fixed columns from the left
  bool clickable = true;
  bool enabled = true;
  bool glyphBelowCaption = false;  // sort glyph drawn under the caption instead of beside it
};

enum THitPosition : uint32_t {
  hiNowhere = 0,
  hiOnItem = 1,       // over a row's cell
  hiOnCheckBox = 2,   // over a row's check box
  hiOnHeader = 4,
  hiBelowLastRow = 8,
};

struct THitInfo {
  int row = -1;
  int column = -1;
  uint32_t positions = hiNowhere;
};

struct THeaderPaintInfo {
  int column = -1;  // -1: the area right of the last column
  QRect rect;       // in list coordinates
  bool isLast = false;
};

struct TVLHeaderClickInfo {
  int column = -1;
  Qt::MouseButton button = Qt::LeftButton;
  Qt::KeyboardModifiers modifiers;
  QPoint pos;
};

// The 1-pixel edges of a cell as filled strips of r's own pixels. A cosmetic pen's line may fall
// between device pixels at a fractional scale and be covered by the neighbour's fill; a strip covers
// exactly its logical pixel at any scale and draws what the pen draws at 100 %.
HVPLATFORM_API void FillBottomEdge(QPainter& p, const QRect& r, const QColor& c);
HVPLATFORM_API void FillRightEdge(QPainter& p, const QRect& r, const QColor& c);
HVPLATFORM_API void FillOutline(QPainter& p, const QRect& r, const QColor& c);  // all four edges

// Named colours of the list (the style settings use them).
struct TVLColors {
  QColor background = QColor(0xFF, 0xFF, 0xFF);
  QColor gridLine = QColor(0xE0, 0xE0, 0xE0);
  QColor treeLine = QColor(0xE0, 0xE0, 0xE0);
  QColor focusedSelection = QColor(0xE5, 0xF7, 0xDF);
  QColor focusedSelectionBorder = QColor(0xE5, 0xF7, 0xDF);
  QColor unfocusedSelection = QColor(0xE5, 0xF7, 0xDF);
  QColor unfocusedSelectionBorder = QColor(0xE5, 0xF7, 0xDF);
  QColor selectionRectangleBorder = QColor(0xE5, 0xF7, 0xDF);
  QColor dropMark = QColor(0x33, 0x99, 0xFF);
  QColor dropTarget = QColor(0x33, 0x99, 0xFF);
  QColor dropTargetBorder = QColor(0x33, 0x99, 0xFF);
  QColor border = QColor(0xE0, 0xE0, 0xE0);
  QColor headerBackground = QColor(0xF0, 0xF0, 0xF0);
  QColor text = QColor(0x00, 0x00, 0x00);
  QColor headerText = QColor(0x33, 0x33, 0x33);
};

class HVPLATFORM_API TVirtualList : public QWidget {
  Q_OBJECT
 public:
  explicit TVirtualList(QWidget* parent = nullptr);
  ~TVirtualList() override;

  // --- rows -------------------------------------------------------------------------------
  int RootNodeCount() const { return rows_.Count(); }
  // Resizes to n rows; new rows are uninitialised (no data, no check box, unselected).
  void SetRootNodeCount(int n);
  void Clear();  // no rows, no focus, no selection; ends editing
  bool IsEmpty() const { return rows_.Count() == 0; }
  int GetFirst() const { return rows_.Count() > 0 ? 0 : -1; }
  int GetNext(int row) const { return row >= 0 && row + 1 < rows_.Count() ? row + 1 : -1; }
  int GetNodeLevel(int) const { return 0; }
  int ChildCount(int) const { return 0; }
  bool Expanded(int) const { return false; }
  // The row's data slot; initialises the row first (row-init callback) when it is not yet.
  void* GetNodeData(int row) {
    // While rows are sorted every row is initialised and its slot is read from a flat copy.
    void* data;
    if (rows_.ReadyData(row, data)) return data;
    return GetNodeDataSlow(row);
  }
  void SetNodeData(int row, void* data);
  bool IsInitialized(int row) const;
  void InitNode(int row);  // runs the row-init callback once per row

  // --- check boxes ------------------------------------------------------------------------
  TVLCheckType CheckType(int row) const;
  void SetCheckType(int row, TVLCheckType t);
  TVLCheckState CheckState(int row) const;
  // Changes the state and runs OnChecked when it changed (as a click on the box does).
  void SetCheckState(int row, TVLCheckState s);
  // Without the OnChecked notification (owners that keep ticks and selection in step).
  void SetCheckStateSilently(int row, TVLCheckState s);
  int CheckedCount() const { return rows_.CheckedCount(); }
  // Every row to one state in one pass; OnCheckedAll when set, otherwise OnChecked per changed row.
  void SetCheckStateAll(TVLCheckState s);
  // Every row's tick := its selection, in one pass without notifications.
  void CheckSelectedOnly();

  // --- selection and focus ----------------------------------------------------------------
  bool Selected(int row) const;
  void SetSelected(int row, bool on);  // runs OnChange(row) when it changed
  int SelectedCount() const { return rows_.SelectedCount(); }
  int GetFirstSelected() const;
  int GetNextSelected(int row) const;
  void SelectAll();      // one OnChange(-1) for the whole change
  void ClearSelection(); // one OnChange(-1) when anything was selected
  int FocusedNode() const { return rows_.Focused(); }
  void SetFocusedNode(int row);
  int FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(int column) { focusedColumn_ = column; }
  // Bulk changes: selection notifications are held back and given once (OnChange(-1)) at the
  // end of the outermost bracket, when anything changed inside it.
  void BeginSelectionBatch();
  void EndSelectionBatch();

  // --- columns ----------------------------------------------------------------------------
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int AddColumn(const TVLColumn& c);  // returns its index
  void ClearColumns();
  TVLColumn& Column(int index) { return columns_.at(static_cast<size_t>(index)); }
  const TVLColumn& Column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  void SetColumnWidth(int index, int width);  // runs OnColumnResize
  // Left edge of a column in list coordinates (scroll offset applied for non-fixed columns);
  // -1 for a hidden or unknown column.
  int ColumnLeft(int index) const;
  int FixedColumnCount() const;  // the unbroken run of visible-or-not fixed columns from the left
  int ContentWidth() const;      // sum of the visible columns' widths
  int ContentHeight() const { return rows_.Count() * rowHeight_; }

  // --- header and rows geometry -------------------------------------------------------------
  int HeaderHeight() const { return headerVisible_ ? headerHeight_ : 0; }
  int HeaderHeightSetting() const { return headerHeight_; }
  void SetHeaderHeight(int h);
  bool HeaderVisible() const { return headerVisible_; }
  void SetHeaderVisible(bool v);
  int DefaultNodeHeight() const { return rowHeight_; }
  void SetDefaultNodeHeight(int h);
  int NodeHeight(int) const { return rowHeight_; }
  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int c);
  TVLSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TVLSortDirection d);
  // Stable sort of all rows by the column through OnCompareNodes; initialises every row first.
  void SortTree(int column, TVLSortDirection direction);
  // The same with the comparison given directly (called as compare(row1, row2, result) with
  // the rows' indexes in the order before the sort, as OnCompareNodes is), so that an owner can
  // take its compare callback out of the std::function once per sort instead of once per pair.
  template <class Compare>
  void SortTreeWith(TVLSortDirection direction, Compare&& compare) {
    std::vector<void*> snapshot;
    if (!BeginRowSort(snapshot)) return;
    const auto perm = rows_.SortedOrder(direction == TVLSortDirection::Descending, std::forward<Compare>(compare));
    if (rows_.FinishSort(perm, snapshot)) Invalidate();
  }
  QRect ClientRect() const { return rect(); }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }  // header included

  // --- scrolling ----------------------------------------------------------------------------
  int OffsetX() const { return offsetX_; }
  int OffsetY() const { return offsetY_; }
  void SetOffsetX(int x);  // clamped to [-(ContentWidth - view width), 0]
  void SetOffsetY(int y);  // clamped to [-(ContentHeight - rows area height), 0]
  int VerticalStep() const { return verticalStep_; }
  void SetVerticalStep(int s) { verticalStep_ = s; }
  int HorizontalStep() const { return horizontalStep_; }
  void SetHorizontalStep(int s) { horizontalStep_ = s; }
  void ScrollIntoView(int row);

  // --- hit test and rectangles --------------------------------------------------------------
  THitInfo GetHitTestInfoAt(QPoint p) const;
  // Rectangle of a cell in list coordinates. Unclipped: the whole cell even where it lies outside
  // the visible part of the list. column -1: the whole row.
  QRect GetDisplayRect(int row, int column, bool clipToVisible = false) const;
  int TopRowOfView() const;   // first row (partly) visible, -1 when none
  int VisibleRowCount() const;

  // --- update bracket and painting ----------------------------------------------------------
  void BeginUpdate();
  void EndUpdate();  // repaints once at the end of the outermost bracket
  int UpdateCount() const { return updateCount_; }
  void Invalidate();   // repaint (honours the update bracket)
  void InvalidateNode(int row);
  TVLColors& Colors() { return colors_; }
  bool HorzGridLines() const { return horzGridLines_; }
  bool VertGridLines() const { return vertGridLines_; }
  void SetGridLines(bool horizontal, bool vertical);
  bool GridLinesDotted() const { return gridLinesDotted_; }
  void SetGridLinesDotted(bool dotted) { gridLinesDotted_ = dotted; update(); }
  int Margin() const { return margin_; }
  void SetMargin(int m) { margin_ = m; }
  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int m) { textMargin_ = m; }
  QFont HeaderFont() const { return headerFont_; }
  void SetHeaderFont(const QFont& f) { headerFont_ = f; update(); }
  bool BorderVisible() const { return borderVisible_; }
  void SetBorderVisible(bool b) { borderVisible_ = b; update(); }
  // Which of the four border edges are drawn (the frame sets them by its layout).
  void SetBorderEdges(bool left, bool top, bool right, bool bottom);
  uint8_t BorderEdges() const { return borderEdges_; }  // bit 0 left, 1 top, 2 right, 3 bottom
  bool CheckSupport() const { return checkSupport_; }
  void SetCheckSupport(bool on) { checkSupport_ = on; update(); }
  bool Editable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  int EditDelay() const { return editDelay_; }
  void SetEditDelay(int ms) { editDelay_ = ms; }
  bool HeaderCustomDrawn() const { return static_cast<bool>(OnAdvancedHeaderDraw); }
  // Text a cell shows: OnGetText, or empty without the callback.
  QString GetText(int row, int column);
  // A new text for a cell from an editor: OnNewText then repaint of the row.
  void SetText(int row, int column, const QString& text);
  // Cell text requests since the last reset (paint cost checks).
  uint64_t TextRequests() const { return textRequests_; }
  void ResetTextRequests() { textRequests_ = 0; }
  // Bytes the list holds for its rows (flags, data-slot chunks and their table): about 5 per
  // initialised row, 1 per row not yet initialised.
  size_t RowMemoryBytes() const;

  // --- editing ------------------------------------------------------------------------------
  bool IsEditing() const { return editing_; }
  int EditRow() const { return editRow_; }
  int EditColumn() const { return editColumn_; }
  // Starts editing through OnCreateEditor; false when no editor came or it refused.
  bool EditNode(int row, int column);
  bool EndEditNode();
  bool CancelEditNode();
  // Incremental search: typed characters find the next row whose focused-column text starts with
  // them (ignoring case); the typed run resets after one second.
  void IncrementalSearch(const QString& typed);

  // --- events -------------------------------------------------------------------------------
  std::function<void(TVirtualList*, int row)> OnInitNode;
  std::function<void(TVirtualList*, int row, int column, TVSTTextType, QString& text)> OnGetText;
  std::function<void(TVirtualList*, int row, int column, const QString& text)> OnNewText;
  std::function<void(TVirtualList*, int row1, int row2, int column, int& result)> OnCompareNodes;
  std::function<void(TVirtualList*, const TVLHeaderClickInfo&)> OnHeaderClick;
  // Before a cell is painted: the painter is clipped to the cell; fill it or set the brush.
  std::function<void(TVirtualList*, QPainter&, int row, int column, const QRect& cellRect)> OnBeforeCellPaint;
  // Before a cell's text is drawn: set the painter's font and pen (and brush for a background).
  std::function<void(TVirtualList*, QPainter&, int row, int column, TVSTTextType)> OnPaintText;
  // Header background of one column (captions and glyphs are drawn by the list afterwards).
  std::function<void(TVirtualList*, QPainter&, const THeaderPaintInfo&)> OnAdvancedHeaderDraw;
  std::function<void(TVirtualList*, int row)> OnChecked;
  std::function<void(TVirtualList*, TVLCheckState)> OnCheckedAll;
  // Selection changed; row -1 for a change of several rows at once.
  std::function<void(TVirtualList*, int row)> OnChange;
  std::function<void(TVirtualList*)> OnClick;
  // Key press before the list handles it; set handled to stop the list's own handling.
  std::function<void(TVirtualList*, QKeyEvent*, bool& handled)> OnKeyDown;
  std::function<void(TVirtualList*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
  std::function<void(TVirtualList*, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
  std::function<void(TVirtualList*, int row, int column, IVTEditLinkPtr& link)> OnCreateEditor;
  std::function<void(TVirtualList*, int column)> OnColumnResize;
  // The list changed its own offsets (wheel, keyboard, scroll into view).
  std::function<void(TVirtualList*, int dx, int dy)> OnScroll;
  // Wheel over the list before it scrolls; set handled to swallow it.
  std::function<void(TVirtualList*, QWheelEvent*, bool& handled)> OnMouseWheel;
  std::function<void(TVirtualList*, int column)> OnHeaderDblClick;

  // Runs f on this thread right after the list's next paint has returned, or a second from now
  // when no paint comes (a hidden list), or when the list goes, whichever is first.
  void AfterNextPaint(std::function<void()> f);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void* GetNodeDataSlow(int row);
  // Sorting: ends editing, initialises every row and copies the data slots into snapshot
  // (which GetNodeData reads until the sort is finished); false when there is nothing to sort.
  bool BeginRowSort(std::vector<void*>& snapshot);
  void NotifyChange(int row);
  void SelectRange(int from, int to, bool clearOthers);
  void PaintHeader(QPainter& p);
  void PaintRows(QPainter& p, const QRect& area);
  void PaintCell(QPainter& p, int row, int column, const QRect& cell, bool selected);
  void DrawCheckBox(QPainter& p, const QRect& box, bool checked);
  int ColumnAtX(int x) const;
  int ResizeColumnAt(QPoint p) const;
  int AutoFitWidth(int column);
  int RowsAreaHeight() const;
  int MaxOffsetX() const;
  int MaxOffsetY() const;
  void ReleaseEditLink();
  bool FinishEdit(bool cancel);
  void RunAfterPaint();

  TVirtualListRows rows_;  // row store, ticks, selection, focused row, sort order
  int focusedColumn_ = -1;

  std::vector<TVLColumn> columns_;
  int headerHeight_ = 36;
  bool headerVisible_ = true;
  int rowHeight_ = 20;
  int sortColumn_ = -1;
  TVLSortDirection sortDirection_ = TVLSortDirection::Ascending;
  int offsetX_ = 0;
  int offsetY_ = 0;
  int verticalStep_ = 18;
  int horizontalStep_ = 20;
  int updateCount_ = 0;
  bool pendingRepaint_ = false;
  TVLColors colors_;
  bool horzGridLines_ = true;
  bool vertGridLines_ = true;
  bool gridLinesDotted_ = false;
  int margin_ = 4;
  int textMargin_ = 4;
  QFont headerFont_;
  bool borderVisible_ = true;
  uint8_t borderEdges_ = 0x0F;
  bool checkSupport_ = false;
  bool editable_ = false;
  int editDelay_ = 200;
  uint64_t textRequests_ = 0;

  // editing
  IVTEditLinkPtr editLink_;
  bool editing_ = false;
  bool inEditTransition_ = false;
  int editRow_ = -1;
  int editColumn_ = -1;
  QTimer editTimer_;
  int pendingEditRow_ = -1;
  int pendingEditColumn_ = -1;

  // mouse
  int resizingColumn_ = -1;
  int resizeStartX_ = 0;
  int resizeStartWidth_ = 0;
  int pressRow_ = -1;
  int pressColumn_ = -1;
  bool pressOnHeader_ = false;
  bool pressWasFocused_ = false;

  // incremental search
  QString searchText_;
  qint64 lastSearchMs_ = 0;

  // work waiting for the next paint
  std::vector<std::function<void()>> afterPaint_;
  QTimer afterPaintLimit_;
};

}  // namespace hvvl
