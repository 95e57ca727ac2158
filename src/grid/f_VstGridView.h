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

#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "grid/f_PropValue.h"
#include "grid/f_VstGridViewCellViewer.h"
#include "grid/f_VstGridViewColors.h"
#include "grid/f_VstGridViewColumns.h"
#include "grid/f_VstGridViewEvents.h"
#include "grid/f_VstGridViewFooterViewer.h"
#include "grid/f_VstGridViewFuncOptions.h"
#include "grid/f_VstGridViewMainViewer.h"
#include "grid/f_VstGridViewUtils.h"
#include "grid/f_frmVST.h"
#include "host/hv_Base.h"
#include "platform/vlist/hv_VirtualList.h"

class TVSTDataSummary;

using TVSTDataSummaryValues = std::vector<QVariant>;

// Holds the main list reference only; no operations.
class TVSTIteator {
 public:
  hvvl::TVirtualList* Tree = nullptr;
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
