// Grid viewer: puts a grid frame into a view's panel and drives its two virtual lists, the main
// list (one row per record) and the one-row footer list of column summaries. Columns bound to
// record fields, check boxes tied to selection, a select-all box, sorting by header click, footer
// summaries, an in-place cell viewer or editor and four visual styles.
//
// Rows are raw, non-counted IInterface* references (InterfaceToPointer); the owner keeps the
// records alive while they are listed. Callbacks are std::function members: set them directly or
// through the named setters; an empty function means "not set".
//
// Typical use by a view:
//   grid = new TVSTGridViewer(pnlVST);
//   grid->SetOnGetText([this](TVSTGridViewer*, int row, int col, hvvl::TVSTTextType, QString& t) {...});
//   grid->SetStyle(4); grid->FuncOptions->SetSortable(false); grid->FuncOptions->SetCheckable(true);
//   grid->FuncOptions->SetShowSelectAll(true); grid->SetFooterVisible(false); grid->SetFooterHeight(0);
//   TVstUtils::ApplyStyle(grid->MainList(), 0);
//   grid->Columns->Clear(); grid->Columns->Add()->SetCaption("...")...; grid->ApplyColumns();
//   grid->BeginUpdate(); grid->Items.clear(); grid->Items.push_back(InterfaceToPointer(rec));
//   grid->ShowData(); grid->EndUpdate();
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "grid/f_PropValue.h"
#include "grid/f_frmVST.h"
#include "host/hv_Base.h"
#include "platform/vlist/hv_VirtualList.h"

class TVSTGridViewer;
class TVSTColumn;
class TVSTDataSummary;

using TVSTItems = std::vector<IInterface*>;
using TVSTDataSummaryValues = std::vector<QVariant>;
using hvvl::TVSTTextType;

enum TVSTAlignment { taLeftJustify, taRightJustify, taCenter };

// Sort kinds; 3 and above: not sortable.
constexpr uint8_t stNumber = 0;
constexpr uint8_t stText = 1;
constexpr uint8_t stCustom = 2;

// Summary kinds of a footer column.
constexpr uint8_t skNone = 0;
constexpr uint8_t skSum = 1;
constexpr uint8_t skMin = 2;
constexpr uint8_t skMax = 3;
constexpr uint8_t skCount = 4;
constexpr uint8_t skAvg = 5;

// Value types GetDefaultFormat distinguishes.
enum class TVSTValueType { Number, Currency, Date };

class TVSTFooterColumn {
 public:
  explicit TVSTFooterColumn(TVSTColumn* column) : Column(column) {}
  virtual ~TVSTFooterColumn() = default;
  QString FormatStr;          // empty = default format
  TVSTColumn* Column;         // back reference
  uint8_t SummaryKind = skNone;
  TVSTAlignment Alignment = taLeftJustify;
  int MinWidth = 0;
  // Value to footer text (summary rules); raises EHvError for a value that is not a number
  // under a number format.
  virtual QString FormatValue(const QVariant& value);
  virtual QString GetDefaultFormat(TVSTValueType type);
  // The locale's currency digits: ",0." + decimals zeros, with the symbol (its "," and "."
  // quoted) placed before (0), after (1), before with a space (2) or after with a space (3).
  static QString CurrencyFormat(const QString& symbol, int decimals, int position);
  // The same from the system locale.
  static QString LocaleCurrencyFormat();
  // Number formatting with "0", "#", ".", "," placeholders, quoted literals and an optional
  // negative (and zero) section after ";".
  static QString FormatFloat(const QString& pattern, double value);
};

class TVSTColumn {
 public:
  TVSTColumn();
  ~TVSTColumn();
  bool Fixed = false;
  int Width = 120;
  QString FieldName;
  QString Caption;
  TVSTAlignment Alignment = taLeftJustify;
  QColor Color;  // system window colour by default
  std::unique_ptr<TVSTFooterColumn> FooterColumn;
  bool Visible = true;
  uint8_t SortKind = stNumber;
  uint8_t DisplayKind = 0;  // 3: "是"/"否"
  Qt::CursorShape Cursor = Qt::ArrowCursor;
  bool Editable = false;

  // Text font in style 1, created on first request.
  QFont& Font();
  bool HasFont() const { return font_ != nullptr; }

  TVSTColumn* SetCaption(const QString& s) { Caption = s; return this; }
  TVSTColumn* SetWidth(int w) { Width = w; return this; }
  TVSTColumn* SetAlignment(TVSTAlignment a) { Alignment = a; return this; }
  TVSTColumn* SetFieldName(const QString& s) { FieldName = s; return this; }
  TVSTColumn* SetFixed(bool b) { Fixed = b; return this; }

 private:
  std::unique_ptr<QFont> font_;
};

class TVSTColumns {
 public:
  TVSTColumn* Add();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  // Null when i is out of range.
  TVSTColumn* operator[](int i) const;
  TVSTColumn* Items(int i) const { return (*this)[i]; }
  const std::vector<TVSTFooterColumn*>& FooterColumns() const { return footer_; }

 private:
  std::vector<std::unique_ptr<TVSTColumn>> items_;
  std::vector<TVSTFooterColumn*> footer_;
};

class TVSTEvents {
 public:
  explicit TVSTEvents(TVSTGridViewer* grid) : grid_(grid) {}
  // item, column index, out editor
  using TCreateEditorEvent = std::function<void(IInterface* item, int column, hvvl::IVTEditLinkPtr& editor)>;
  TCreateEditorEvent OnCreateEditor;
  std::function<void(IInterface* item)> OnRowChange;
  std::function<void(IInterface* item, int level)> OnEditDblClick;
  // first, second, key (field name trimmed, upper-cased), in/out result
  std::function<void(const QVariant& v1, const QVariant& v2, const QString& key, int& result)> OnCompareValues;
  std::function<void(TVSTFooterColumn* column, QVariant& value, bool& handled)> OnSummary;
  std::function<void(IInterface* item, int level)> OnItemClick;
  std::function<void(TVSTColumn* column, bool ascending)> OnSortColumn;
  // Replaces the style's text fonts and colours, main and footer.
  std::function<void(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType)> OnPaintText;

  // Stores the callback and (re)attaches the grid's create-editor handler to the main list.
  void SetOnCreateEditor(TCreateEditorEvent ev);

 private:
  TVSTGridViewer* grid_;
};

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

class TVSTIteator {
 public:
  hvvl::TVirtualList* Tree = nullptr;
};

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

class TVSTFooterViewer {
 public:
  TVSTFooterViewer(TVSTGridViewer* grid, hvvl::TVirtualList* list, int style);
  virtual ~TVSTFooterViewer() = default;
  int Style;
  int FixedCount = 0;
  TVSTGridViewer* Grid;
  hvvl::TVirtualList* Tree;
  virtual void DoGetText(hvvl::TVirtualList* list, int row, int column, TVSTTextType, QString& text);
  void DoBeforeCellPaint(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, const QRect& rect);
  void DoPaintText(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type);
};

class TVSTGridViewer {
 public:
  // Raises EHvError("AParent can not nil!") without a parent panel.
  explicit TVSTGridViewer(QWidget* parentPanel);
  ~TVSTGridViewer();
  TVSTGridViewer(const TVSTGridViewer&) = delete;
  TVSTGridViewer& operator=(const TVSTGridViewer&) = delete;

  bool Editable = false;
  int Style = 1;
  QPointer<TVSTFrame> Frame;          // owned; a child of ParentPanel (null once the panel freed it)
  QPointer<QWidget> ParentPanel;
  std::unique_ptr<TVSTMainViewer> MainViewer;
  std::unique_ptr<TVSTFooterViewer> FooterViewer;
  TVSTItems Items;                    // the rows, raw references
  std::unique_ptr<TVSTColumns> Columns;
  std::unique_ptr<TVSTIteator> Iterator;
  std::unique_ptr<TVSTEvents> Events;
  HvPtr<IPropValueObject> PropValue;
  std::unique_ptr<TVSTColors> Colors;
  std::unique_ptr<TVSTFuncOptions> FuncOptions;
  TVSTDataSummaryValues SummaryValues;
  std::unique_ptr<TVSTDataSummary> Summary;

  hvvl::TVirtualList* MainList() const { return Frame->vstMain; }
  hvvl::TVirtualList* FooterList() const { return Frame->vstFooter; }

  // The items of the selected rows in row order; the same list object every call, refilled.
  TVSTItems& GetSelectedItems();
  void ShowData();
  void ApplyColumns();
  void SetRowHeight(int h);
  void SetHeaderHeight(int h);
  void SetFooterHeight(int h);
  // Footer list shown or hidden (the views hide it).
  void SetFooterVisible(bool visible);
  bool FooterVisible() const;
  void BeginUpdate();
  void EndUpdate();
  void SetStyle(int style);
  void SetEditable(bool b);

  // Shortcuts to FuncOptions / Events.
  void SetSortable(bool b) { FuncOptions->SetSortable(b); }
  void SetCheckable(bool b) { FuncOptions->SetCheckable(b); }
  void SetShowSelectAll(bool b) { FuncOptions->SetShowSelectAll(b); }
  void SetOnCreateEditor(TVSTEvents::TCreateEditorEvent ev) { Events->SetOnCreateEditor(std::move(ev)); }

  // The item of a row (its data slot); null for no row or a row without data. Inline: owners
  // call it twice per comparison while sorting.
  IInterface* ItemOfRow(int row) const {
    TVSTFrame* f = Frame.data();
    return f && row >= 0 ? static_cast<IInterface*>(f->vstMain->GetNodeData(row)) : nullptr;
  }

  // The view's cell text: becomes the main list's text callback (replacing the default).
  using TGetTextEvent = std::function<void(TVSTGridViewer* grid, int row, int column, TVSTTextType kind, QString& text)>;
  void SetOnGetText(TGetTextEvent ev);
  // The view's row comparison (first row, second row, column, out result): becomes the main
  // list's compare callback, used by header-click sorting.
  using TCompareEvent = std::function<void(TVSTGridViewer* grid, int row1, int row2, int column, int& result)>;
  void SetOnCompareNodes(TCompareEvent ev);
  // The view's mouse-move handler on the main list (list coordinates); the grid's cursor
  // handling still runs first.
  using TMouseMoveEvent = std::function<void(TVSTGridViewer* grid, Qt::KeyboardModifiers, QPoint pos)>;
  void SetOnMouseMove(TMouseMoveEvent ev);

  // Main list hit test / rectangles / row height (list coordinates).
  hvvl::THitInfo HitTest(QPoint pos) const { return MainList()->GetHitTestInfoAt(pos); }
  QRect CellRect(int row, int column) const { return MainList()->GetDisplayRect(row, column, false); }
  int RowHeight() const { return MainList()->DefaultNodeHeight(); }

  // Default handlers are attached (true) or the owner's (false).
  bool OwnerGetText() const { return ownerGetText_; }
  bool OwnerCompare() const { return ownerCompare_; }
  // Width the header needs for a caption (margins, text, grid line).
  int MinColumnWidth(const QString& caption) const;

  void AttachSortHandlers(bool on);
  void AttachCheckHandlers(bool on);
  void AttachCreateEditor();

 private:
  void ShowMainData();
  void ApplyMainColumns();
  void ApplyFooterColumns();
  bool ownerGetText_ = false;
  bool ownerCompare_ = false;
  TMouseMoveEvent ownerMouseMove_;
  friend class TVSTMainViewer;
};

// Standard look of any list control.
class TVstUtils {
 public:
  // h = 0: header 44 and rows 40; otherwise both h.
  static void ApplyStyle(hvvl::TVirtualList* list, int h);
};

namespace f_VstGridView {
// The read-only cell viewer: a read-only line edit over the cell, so that a user can select and
// copy a cell's text; it never changes data.
class TPropertyEditLink : public hvvl::IVTEditLink {
 public:
  explicit TPropertyEditLink(std::function<void(IInterface*, int)> onEditDblClick = {});
  ~TPropertyEditLink() override;
  bool PrepareEdit(hvvl::TVirtualList* tree, int row, int column) override;
  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  QRect GetBounds() override;
  void SetBounds(QRect r) override;
  void ProcessMessage(QEvent* message) override;
  QLineEdit* Editor() const { return edit_; }

 private:
  class KeyFilter;
  QPointer<hvvl::TVirtualList> tree_;
  int row_ = -1;
  int column_ = -1;
  QPointer<QLineEdit> edit_;
  std::function<void(IInterface*, int)> onEditDblClick_;
  KeyFilter* filter_ = nullptr;
};
}  // namespace f_VstGridView
