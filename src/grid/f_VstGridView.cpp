#include "grid/f_VstGridView.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include "controls/hv_ControlKit.h"
#include "core/hv_Errors.h"
#include "entry/hv_ServiceAccess.h"
#include "grid/hv_VstCellTips.h"
#include "grid/hv_VstFocusMark.h"
#include "grid/hv_VstSummary.h"
#include "platform/vlist/hv_VirtualListAccessible.h"
#include "platform/win/hv_Win.h"

using hvvl::TVirtualList;

namespace {

hvvl::TVLAlignment ToList(TVSTAlignment a) {
  switch (a) {
    case taRightJustify: return hvvl::TVLAlignment::Right;
    case taCenter: return hvvl::TVLAlignment::Center;
    default: return hvvl::TVLAlignment::Left;
  }
}

Qt::Alignment ToQt(TVSTAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QFont YaHeiPt(int pt) {
  hv::EnsureFonts();
  QFont f = hv::YaHei(14);
  f.setPointSize(pt);
  return f;
}

QFont YaHeiPx(int px) {
  hv::EnsureFonts();
  return hv::YaHei(px);
}

// Keeps the frame filling its panel (the panel has no layout of its own to do it).
class PanelFiller : public QObject {
 public:
  PanelFiller(QWidget* panel, QWidget* frame) : QObject(panel), frame_(frame) { panel->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize && frame_) frame_->setGeometry(static_cast<QWidget*>(o)->rect());
    return false;
  }

 private:
  QPointer<QWidget> frame_;
};

// Tells assistive technology that a list's rows (and perhaps columns) were replaced, or that its
// selection changed; nothing is made when none is listening.
void NotifyRowsReset(TVirtualList* list) {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent ev(list, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&ev);
}
void NotifySelection(TVirtualList* list) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent ev(list, QAccessible::SelectionWithin);
  QAccessible::updateAccessibility(&ev);
}

// Runs the function when leaving the scope (restoring detached handlers also on failure).
template <class F>
struct ScopeExit {
  F fn;
  ~ScopeExit() { fn(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

// The main list's compare callbacks as named types, so that a sort can find the callable inside
// the list's std::function and call it directly for every pair.
struct DefaultCompareRelay {
  TVSTMainViewer* viewer;
  void operator()(TVirtualList* list, int a, int b, int c, int& r) const { viewer->DoCompareNodes(list, a, b, c, r); }
};
struct OwnerCompareRelay {
  TVSTGridViewer* grid;
  TVSTGridViewer::TCompareEvent ev;
  void operator()(TVirtualList*, int a, int b, int c, int& r) const { ev(grid, a, b, c, r); }
};

// Sorts the main list through its compare callback, unwrapped once per sort when it is one of
// the grid's relays (the owner's callback still judges every pair, with current row indexes).
void SortRows(TVirtualList* list, int column, hvvl::TVLSortDirection direction) {
  const auto& f = list->OnCompareNodes;
  if (const auto* own = f.target<OwnerCompareRelay>()) {
    OwnerCompareRelay relay = *own;  // a copy: the callback may replace the list's during the sort
    list->SortTreeWith(direction, [&relay, column](int a, int b, int& r) { relay.ev(relay.grid, a, b, column, r); });
  } else if (const auto* def = f.target<DefaultCompareRelay>()) {
    TVSTMainViewer* viewer = def->viewer;
    list->SortTreeWith(direction, [viewer, list, column](int a, int b, int& r) { viewer->DoCompareNodes(list, a, b, column, r); });
  } else {
    list->SortTree(column, direction);
  }
}

}  // namespace

// ----------------------------------------------------------------------------- columns

TVSTColumn::TVSTColumn() : Color(QApplication::palette().color(QPalette::Base)), FooterColumn(std::make_unique<TVSTFooterColumn>(this)) {}
TVSTColumn::~TVSTColumn() = default;

QFont& TVSTColumn::Font() {
  if (!font_) font_ = std::make_unique<QFont>(QApplication::font());
  return *font_;
}

TVSTColumn* TVSTColumns::Add() {
  items_.push_back(std::make_unique<TVSTColumn>());
  TVSTColumn* c = items_.back().get();
  c->FooterColumn->Column = c;
  footer_.push_back(c->FooterColumn.get());
  return c;
}

void TVSTColumns::Clear() {
  footer_.clear();
  items_.clear();
}

TVSTColumn* TVSTColumns::operator[](int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[static_cast<size_t>(i)].get();
}

// ----------------------------------------------------------------------------- events, options, colours

void TVSTEvents::SetOnCreateEditor(TCreateEditorEvent ev) {
  OnCreateEditor = std::move(ev);
  grid_->AttachCreateEditor();
}

TVSTFuncOptions::TVSTFuncOptions(TVSTGridViewer* grid) : grid_(grid) {}

void TVSTFuncOptions::SetCheckable(bool b) {
  Checkable = b;
  grid_->MainList()->SetCheckSupport(b);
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

TVSTColors::TVSTColors(TVSTGridViewer* grid) : HeaderColor(QApplication::palette().color(QPalette::Button)), grid_(grid) {}

void TVSTColors::SetHeaderColor(QColor c) {
  HeaderColor = c;
  grid_->Frame->chkSelectAll->SetBoxColor(c);
  grid_->MainList()->Colors().headerBackground = c;
  grid_->MainList()->update();
}

void TVSTColors::SetFooterColor(QColor c) {
  auto& fc = grid_->FooterList()->Colors();
  fc.background = fc.focusedSelection = fc.focusedSelectionBorder = fc.unfocusedSelection = fc.unfocusedSelectionBorder = c;
  grid_->FooterList()->update();
}

void TVSTColors::SetGridLineColor(QColor c) {
  grid_->MainList()->Colors().gridLine = c;
  grid_->MainList()->update();
}

// ----------------------------------------------------------------------------- main viewer

TVSTMainViewer::TVSTMainViewer(TVSTGridViewer* grid, TVirtualList* list, int style) : Style(style), Grid(grid), Tree(list) {
  list->OnBeforeCellPaint = [this](TVirtualList* l, QPainter& c, int r, int col, const QRect& rc) { DoBeforeCellPaint(l, c, r, col, rc); };
  list->OnAdvancedHeaderDraw = [this](TVirtualList* l, QPainter& c, const hvvl::THeaderPaintInfo& i) { DoHeaderDraw(l, c, i); };
  list->OnPaintText = [this](TVirtualList* l, QPainter& c, int r, int col, TVSTTextType t) { DoPaintText(l, c, r, col, t); };
  list->OnChecked = [this](TVirtualList* l, int r) { DoChecked(l, r); };
  // Ticking all rows at once selects (or deselects) them all at once.
  list->OnCheckedAll = [this](TVirtualList* l, hvvl::TVLCheckState s) {
    if (!Grid->FuncOptions->Checkable) return;
    if (s == hvvl::TVLCheckState::Checked) l->SelectAll();
    else l->ClearSelection();
  };
  list->OnKeyDown = [this](TVirtualList* l, QKeyEvent* e, bool& h) { DoKeyDown(l, e, h); };
  list->OnMouseUp = [this](TVirtualList* l, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) { DoMouseUp(l, b, m, p); };
  list->OnMouseMove = [this](TVirtualList* l, Qt::KeyboardModifiers m, QPoint p) { DoMouseMove(l, m, p); };
  list->OnCreateEditor = [this](TVirtualList* l, int r, int c, hvvl::IVTEditLinkPtr& link) { DoCreateEditor(l, r, c, link); };
}

void TVSTMainViewer::Bind() {
  Items = &Grid->Items;
  Columns = Grid->Columns.get();
  PropValue = Grid->PropValue.get();
}

void TVSTMainViewer::DoInitNode(TVirtualList* list, int row) {
  if (list->GetNodeLevel(row) == 0 && row >= 0 && static_cast<size_t>(row) < Grid->Items.size())
    list->SetNodeData(row, Grid->Items[static_cast<size_t>(row)]);
  list->SetCheckType(row, Grid->FuncOptions->Checkable ? hvvl::TVLCheckType::CheckBox : hvvl::TVLCheckType::None);
}

void TVSTMainViewer::DoGetText(TVirtualList* list, int row, int column, TVSTTextType, QString& text) {
  text.clear();
  if (column < 0) return;
  auto* item = static_cast<IInterface*>(list->GetNodeData(row));
  if (!item || Grid->Items.empty() || column >= Grid->Columns->Count()) return;
  TVSTColumn* col = (*Grid->Columns)[column];
  if (col->FieldName.isEmpty()) return;
  QVariant v = Grid->PropValue ? Grid->PropValue->GetValue(item, col->FieldName) : QVariant();
  text = v.isNull() ? QString() : v.toString();
  if (col->DisplayKind == 3) {
    bool yes = text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               text == QStringLiteral("是");
    text = yes ? QStringLiteral("是") : QStringLiteral("否");
  }
}

void TVSTMainViewer::DoCompareNodes(TVirtualList* list, int row1, int row2, int column, int& result) {
  result = 0;
  if (column < 0 || column >= Grid->Columns->Count()) return;
  TVSTColumn* col = (*Grid->Columns)[column];
  if (col->FieldName.isEmpty()) return;
  if (list->GetNodeLevel(row1) != 0 || list->GetNodeLevel(row2) != 0) return;
  auto* a = static_cast<IInterface*>(list->GetNodeData(row1));
  auto* b = static_cast<IInterface*>(list->GetNodeData(row2));
  if (!a || !b || !Grid->PropValue) return;
  QVariant x, y;
  try {
    x = Grid->PropValue->GetValue(a, col->FieldName);
    y = Grid->PropValue->GetValue(b, col->FieldName);
  } catch (...) {
    return;
  }
  switch (col->SortKind) {
    case stNumber: {
      double dx = x.toDouble(), dy = y.toDouble();
      result = dx > dy ? 1 : (dx < dy ? -1 : 0);
      break;
    }
    case stText: {
      int c = x.toString().compare(y.toString(), Qt::CaseInsensitive);
      result = c > 0 ? 1 : (c < 0 ? -1 : 0);
      break;
    }
    case stCustom:
      if (Grid->Events->OnCompareValues) Grid->Events->OnCompareValues(x, y, col->FieldName.trimmed().toUpper(), result);
      break;
    default: break;
  }
}

void TVSTMainViewer::DoHeaderClick(TVirtualList* list, const hvvl::TVLHeaderClickInfo& info) {
  if (info.button != Qt::LeftButton) return;
  if (Grid->FuncOptions->Checkable && info.column == 0) return;
  if (info.column < 0 || info.column >= Grid->Columns->Count()) return;
  TVSTColumn* col = (*Grid->Columns)[info.column];
  if (col->SortKind >= 3) return;
  int current = list->SortColumn();
  if (current >= 0 && current < list->ColumnCount()) list->Column(current).color = list->Colors().background;
  if (current != info.column) {
    list->SetSortColumn(info.column);
    list->SetSortDirection(hvvl::TVLSortDirection::Ascending);
  } else {
    list->SetSortDirection(list->SortDirection() == hvvl::TVLSortDirection::Ascending ? hvvl::TVLSortDirection::Descending
                                                                                      : hvvl::TVLSortDirection::Ascending);
  }
  bool ascending = list->SortDirection() == hvvl::TVLSortDirection::Ascending;
  SortRows(list, info.column, list->SortDirection());
  if (Grid->Events->OnSortColumn) {
    int hpos = Grid->Frame->GetHScrollPos();
    Grid->BeginUpdate();
    auto done = ScopeExit{[&] { Grid->EndUpdate(); }};
    Grid->Events->OnSortColumn(col, ascending);
    Grid->Frame->SetHScrollPos(hpos);
  }
  SortKey = col->FieldName;
  SortAscending = ascending;
}

void TVSTMainViewer::DoBeforeCellPaint(TVirtualList* list, QPainter& canvas, int row, int column, const QRect& rect) {
  if (Grid->Columns->Count() == 0 || column < 0) return;
  TVSTColumn* col = (*Grid->Columns)[column];
  auto editableColour = [&]() { return (col && col->Editable) ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF9, 0xF9, 0xF9); };
  switch (Style) {
    case 2:
      canvas.fillRect(rect, Grid->Editable ? editableColour() : ((row % 2) ? QColor(0xF2, 0xF2, 0xF2) : QColor(0xFF, 0xFF, 0xFF)));
      break;
    case 3: {
      canvas.setBrush(Grid->Editable ? editableColour() : ((row % 2) ? QColor(0xFA, 0xFA, 0xFA) : QColor(0xFF, 0xFF, 0xFF)));
      if (row == list->GetFirstSelected()) {
        canvas.setPen(QColor(0xD0, 0xEA, 0xD5));
        canvas.setBrush(QColor(0xD0, 0xEA, 0xD5));
        canvas.fillRect(rect, QColor(0xD0, 0xEA, 0xD5));
      }
      break;
    }
    case 4:
      canvas.setFont(YaHeiPt(10));
      canvas.fillRect(rect, Grid->Editable ? editableColour() : QColor(0xFF, 0xFF, 0xFF));
      break;
    default:
      if (col) canvas.fillRect(rect, col->Color);
      break;
  }
}

void TVSTMainViewer::DoPaintText(TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type) {
  if (Grid->Events->OnPaintText) {
    Grid->Events->OnPaintText(list, canvas, row, column, type);
    return;
  }
  bool selected = list->Selected(row);
  // White text on selected rows is meant for a dark selection; on the light selection colours of
  // this grid it would vanish, so it darkens there.
  QColor selFill = list->hasFocus() ? list->Colors().focusedSelection : list->Colors().unfocusedSelection;
  QColor selectedText = selFill.lightness() < 128 ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33);
  switch (Style) {
    case 2:
      canvas.setFont(YaHeiPt(9));
      canvas.setPen(selected ? selectedText : QColor(Qt::black));
      break;
    case 3:
      canvas.setFont(YaHeiPt(9));
      canvas.setPen(selected ? QColor(0x33, 0x33, 0x33) : QColor(0x55, 0x55, 0x55));
      if (selected) canvas.setBrush(QColor(0xE5, 0xF7, 0xDF));
      break;
    case 4:
      canvas.setFont(YaHeiPx(14));
      canvas.setPen(QColor(0x33, 0x33, 0x33));
      if (selected) canvas.setBrush(QColor(0xE5, 0xF7, 0xDF));
      break;
    default: {
      TVSTColumn* col = (*Grid->Columns)[column];
      if (col && col->HasFont()) canvas.setFont(col->Font());
      if (selected) canvas.setPen(selectedText);
      break;
    }
  }
}

void TVSTMainViewer::DoHeaderDraw(TVirtualList*, QPainter& canvas, const hvvl::THeaderPaintInfo& info) {
  const QRect& r = info.rect;
  canvas.save();
  switch (Style) {
    case 3:
      canvas.fillRect(r, QColor(0xF2, 0xF2, 0xF2));
      hvvl::FillOutline(canvas, r, QColor(0xE0, 0xE0, 0xE0));
      canvas.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 2, 1), Qt::white);
      canvas.fillRect(QRect(r.left() + 1, r.top() + 1, 1, r.height() - 2), Qt::white);
      break;
    case 4:
      canvas.fillRect(r, Grid->Colors->HeaderColor);
      if (HeaderLines) {
        hvvl::FillBottomEdge(canvas, r, QColor(0xEC, 0xED, 0xF1));
        hvvl::FillRightEdge(canvas, r, QColor(0xEC, 0xED, 0xF1));
      }
      break;
    default:
      canvas.fillRect(r, Grid->Colors->HeaderColor);
      hvvl::FillBottomEdge(canvas, r, QColor(0xA0, 0xA0, 0xA0));
      hvvl::FillRightEdge(canvas, r, QColor(0xA0, 0xA0, 0xA0));
      break;
  }
  canvas.restore();
}

void TVSTMainViewer::DoChecked(TVirtualList* list, int row) {
  if (!Grid->FuncOptions->Checkable) return;
  list->SetSelected(row, list->CheckState(row) == hvvl::TVLCheckState::Checked);
}

void TVSTMainViewer::SyncTicksWithSelection() {
  TVirtualList* list = Tree;
  ++SyncPasses;
  int n = list->RootNodeCount();
  list->CheckSelectedOnly();
  int ticked = list->CheckedCount();
  Grid->Frame->SetSelectAllChecked(n > 0 && ticked == n);
}

void TVSTMainViewer::DoChange(TVirtualList* list, int row) {
  if (syncingTicks) return;
  syncingTicks = true;
  auto done = ScopeExit{[&] { syncingTicks = false; }};
  SyncTicksWithSelection();
  NotifySelection(list);
  if (row >= 0 && Grid->Events->OnRowChange) Grid->Events->OnRowChange(static_cast<IInterface*>(list->GetNodeData(row)));
}

void TVSTMainViewer::CheckAll(bool checked) {
  TVirtualList* list = Tree;
  list->BeginSelectionBatch();
  auto done = ScopeExit{[&] { list->EndSelectionBatch(); }};
  list->SetCheckStateAll(checked ? hvvl::TVLCheckState::Checked : hvvl::TVLCheckState::Unchecked);
}

void TVSTMainViewer::DoKeyDown(TVirtualList*, QKeyEvent* e, bool&) {
  if (e->key() == Qt::Key_A && e->modifiers() == Qt::ControlModifier && Grid->FuncOptions->Checkable) CheckAll(true);
}

void TVSTMainViewer::DoMouseUp(TVirtualList* list, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
  if (!Grid->FuncOptions->Checkable) return;
  int first = list->GetFirstSelected();
  if (first >= 0) list->SetCheckState(first, hvvl::TVLCheckState::Checked);
}

void TVSTMainViewer::DoMouseMove(TVirtualList* list, Qt::KeyboardModifiers mods, QPoint pos) {
  hvvl::THitInfo hi = list->GetHitTestInfoAt(pos);
  TVSTColumn* col = hi.column >= 0 ? (*Grid->Columns)[hi.column] : nullptr;
  if (col) list->setCursor(col->Cursor);
  else list->unsetCursor();
  if (Grid->ownerMouseMove_) Grid->ownerMouseMove_(Grid, mods, pos);
}

void TVSTMainViewer::DoCreateEditor(TVirtualList*, int row, int column, hvvl::IVTEditLinkPtr& link) {
  auto viewer = std::make_shared<f_VstGridView::TPropertyEditLink>(Grid->Events->OnEditDblClick);
  link = viewer;
  if (Grid->Events->OnCreateEditor) {
    hvvl::IVTEditLinkPtr own;
    Grid->Events->OnCreateEditor(Grid->ItemOfRow(row), column, own);
    link = own;
  }
}

// ----------------------------------------------------------------------------- footer viewer

TVSTFooterViewer::TVSTFooterViewer(TVSTGridViewer* grid, TVirtualList* list, int style) : Style(style), Grid(grid), Tree(list) {
  list->OnGetText = [this](TVirtualList* l, int r, int c, TVSTTextType t, QString& s) { DoGetText(l, r, c, t, s); };
  list->OnBeforeCellPaint = [this](TVirtualList* l, QPainter& c, int r, int col, const QRect& rc) { DoBeforeCellPaint(l, c, r, col, rc); };
  list->OnPaintText = [this](TVirtualList* l, QPainter& c, int r, int col, TVSTTextType t) { DoPaintText(l, c, r, col, t); };
}

void TVSTFooterViewer::DoGetText(TVirtualList*, int, int column, TVSTTextType, QString& text) {
  if (column >= 0 && static_cast<size_t>(column) < Grid->SummaryValues.size()) text = Grid->SummaryValues[static_cast<size_t>(column)].toString();
  else text.clear();
}

void TVSTFooterViewer::DoBeforeCellPaint(TVirtualList*, QPainter& canvas, int, int, const QRect& rect) {
  hvvl::FillOutline(canvas, rect, QColor(0xF4, 0xF6, 0xF9));
}

void TVSTFooterViewer::DoPaintText(TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType type) {
  if (Grid->Events->OnPaintText) {
    Grid->Events->OnPaintText(list, canvas, row, column, type);
    return;
  }
  // Only style 3 has its own footer text; the others keep the footer list's font and colour.
  if (Style == 3) {
    canvas.setFont(YaHeiPt(9));
    canvas.setPen(QColor(0x55, 0x55, 0x55));
  }
}

// ----------------------------------------------------------------------------- grid

TVSTGridViewer::TVSTGridViewer(QWidget* parentPanel) {
  Style = 1;
  if (!parentPanel) throw EHvError(QStringLiteral("AParent can not nil!"));
  ParentPanel = parentPanel;
  Frame = new TVSTFrame(parentPanel);
  Frame->hide();
  PropValue = HvPtr<IPropValueObject>(new TPropValueObject());
  MainViewer = std::make_unique<TVSTMainViewer>(this, Frame->vstMain, Style);
  FooterViewer = std::make_unique<TVSTFooterViewer>(this, Frame->vstFooter, Style);
  Columns = std::make_unique<TVSTColumns>();
  Iterator = std::make_unique<TVSTIteator>();
  Iterator->Tree = Frame->vstMain;
  Events = std::make_unique<TVSTEvents>(this);
  Colors = std::make_unique<TVSTColors>(this);
  FuncOptions = std::make_unique<TVSTFuncOptions>(this);
  FuncOptions->FooterHeight = Frame->vstFooter->height();
  Summary = std::make_unique<TVSTDataSummary>(this);
  MainList()->Colors().headerBackground = Colors->HeaderColor;
  MainList()->OnClick = [this](TVirtualList* l) {
    int row = l->FocusedNode();
    if (row < 0) return;
    if (Events->OnItemClick) Events->OnItemClick(ItemOfRow(row), l->GetNodeLevel(row));
    int c = l->FocusedColumn();
    TVSTColumn* col = (*Columns)[c];
    if (Editable && col && col->Editable) hvwin::PostMessage(hvwin::HandleOf(Frame.data()), VSTM_EDITCELL, row, c);
  };
  AttachCreateEditor();
  AttachSortHandlers(true);
  hv::InstallCellTips(Frame->vstMain);
  hv::InstallCellTips(Frame->vstFooter);
  hv::InstallFocusMark(Frame->vstMain);
  Frame->vstFooter->setAccessibleName(QStringLiteral("合计"));
}

TVSTGridViewer::~TVSTGridViewer() {
  if (Frame) {
    TVirtualList* lists[] = {Frame->vstMain, Frame->vstFooter};
    for (TVirtualList* l : lists) {
      if (l->IsEditing()) l->CancelEditNode();
      // The lists may outlive this object for a moment (deleteLater, events in flight).
      l->OnInitNode = nullptr; l->OnGetText = nullptr; l->OnNewText = nullptr; l->OnCompareNodes = nullptr;
      l->OnHeaderClick = nullptr; l->OnBeforeCellPaint = nullptr; l->OnPaintText = nullptr;
      l->OnAdvancedHeaderDraw = nullptr; l->OnChecked = nullptr; l->OnCheckedAll = nullptr; l->OnChange = nullptr; l->OnClick = nullptr;
      l->OnKeyDown = nullptr; l->OnMouseUp = nullptr; l->OnMouseMove = nullptr; l->OnCreateEditor = nullptr;
    }
    delete Frame.data();
  }
}

void TVSTGridViewer::AttachCreateEditor() {
  MainList()->OnCreateEditor = [this](TVirtualList* l, int r, int c, hvvl::IVTEditLinkPtr& link) { MainViewer->DoCreateEditor(l, r, c, link); };
}

void TVSTGridViewer::AttachSortHandlers(bool on) {
  TVirtualList* l = MainList();
  if (on) {
    l->OnHeaderClick = [this](TVirtualList* list, const hvvl::TVLHeaderClickInfo& i) { MainViewer->DoHeaderClick(list, i); };
    if (!l->OnCompareNodes) {
      l->OnCompareNodes = DefaultCompareRelay{MainViewer.get()};
      ownerCompare_ = false;
    }
  } else {
    l->OnHeaderClick = nullptr;
    l->OnCompareNodes = nullptr;
    ownerCompare_ = false;
  }
}

void TVSTGridViewer::AttachCheckHandlers(bool on) {
  if (on) MainList()->OnChange = [this](TVirtualList* l, int r) { MainViewer->DoChange(l, r); };
  else MainList()->OnChange = nullptr;
}

void TVSTGridViewer::SetOnGetText(TGetTextEvent ev) {
  if (!ev) {
    MainList()->OnGetText = nullptr;
    ownerGetText_ = false;
    return;
  }
  MainList()->OnGetText = [this, ev](TVirtualList*, int row, int column, TVSTTextType kind, QString& text) { ev(this, row, column, kind, text); };
  ownerGetText_ = true;
}

void TVSTGridViewer::SetOnCompareNodes(TCompareEvent ev) {
  if (!ev) {
    MainList()->OnCompareNodes = nullptr;
    ownerCompare_ = false;
    return;
  }
  MainList()->OnCompareNodes = OwnerCompareRelay{this, std::move(ev)};
  ownerCompare_ = true;
}

void TVSTGridViewer::SetOnMouseMove(TMouseMoveEvent ev) { ownerMouseMove_ = std::move(ev); }

TVSTItems& TVSTGridViewer::GetSelectedItems() {
  TVSTItems& out = MainViewer->SelectedItems;
  out.clear();
  TVirtualList* l = MainList();
  if (l->SelectedCount() == 0) return out;
  out.reserve(static_cast<size_t>(l->SelectedCount()));
  for (int r = l->GetFirstSelected(); r >= 0; r = l->GetNextSelected(r)) {
    auto* d = static_cast<IInterface*>(l->GetNodeData(r));
    if (d) out.push_back(d);
  }
  return out;
}

int TVSTGridViewer::MinColumnWidth(const QString& caption) const {
  TVirtualList* l = MainList();
  int textW = caption.isEmpty() ? 0 : QFontMetrics(l->HeaderFont()).horizontalAdvance(caption);
  int w = std::max(0, l->Margin() + 2 * l->TextMargin() + textW);
  if (l->VertGridLines()) w += 1;
  return w;
}

void TVSTGridViewer::ApplyMainColumns() {
  TVirtualList* l = MainList();
  MainViewer->FixedCount = 0;
  try {
    l->ClearColumns();
  } catch (const std::exception& e) {
    // The user is told; the new columns are built all the same. When the host cannot show it,
    // the failure goes to the log beside the reason, so its text is not lost.
    const QString tag = QStringLiteral("[TVSTGridViewer.ApplyColumns]");
    const QString text = ExceptionMessage(e);
    const bool shown = LogFailures(tag, [&] {
      GetUIService()->MessageBox(HvW(text), HvW(QStringLiteral("保存;确定")), HvW(QStringLiteral("提示信息")));
    });
    if (!shown) LogError(tag + text);
  }
  MainViewer->Bind();
  int hidden = 0;
  for (int i = 0; i < Columns->Count(); ++i) {
    TVSTColumn* c = (*Columns)[i];
    hvvl::TVLColumn lc;
    lc.glyphBelowCaption = true;
    lc.caption = c->Caption;
    lc.width = c->Width;
    lc.alignment = ToList(c->Alignment);
    lc.color = c->Color;
    lc.minWidth = MinColumnWidth(c->Caption);
    c->FooterColumn->MinWidth = lc.minWidth;
    lc.hint = c->FieldName;
    lc.visible = c->Visible;
    if (!c->Visible) ++hidden;
    lc.fixed = c->Fixed && MainViewer->FixedCount == i;
    if (lc.fixed) ++MainViewer->FixedCount;
    l->AddColumn(lc);
  }
  if (hidden == l->ColumnCount()) {
    l->Clear();
    l->OnInitNode = nullptr;
    l->OnGetText = nullptr;
    ownerGetText_ = false;
    l->SetRootNodeCount(0);
    l->SetHeaderVisible(false);
  } else {
    ShowMainData();
  }
}

void TVSTGridViewer::ApplyFooterColumns() {
  TVirtualList* f = FooterList();
  FooterViewer->FixedCount = 0;
  try {
    f->ClearColumns();
  } catch (const std::exception& e) {
    LogError(QStringLiteral("[TVSTGridViewer.ApplyColumns]") + ExceptionMessage(e));
  }
  int hidden = 0;
  const auto& fcs = Columns->FooterColumns();
  for (size_t i = 0; i < fcs.size(); ++i) {
    TVSTFooterColumn* fc = fcs[i];
    TVSTColumn* owner = fc->Column;
    hvvl::TVLColumn lc;
    lc.caption = owner->Caption;
    lc.width = owner->Width;
    lc.alignment = ToList(fc->Alignment);
    lc.minWidth = fc->MinWidth;
    lc.clickable = false;
    lc.enabled = false;
    lc.visible = owner->Visible;
    if (!owner->Visible) ++hidden;
    lc.fixed = owner->Fixed && FooterViewer->FixedCount == static_cast<int>(i);
    if (lc.fixed) ++FooterViewer->FixedCount;
    f->AddColumn(lc);
  }
  f->SetRootNodeCount(hidden == f->ColumnCount() ? 0 : 1);
}

void TVSTGridViewer::ApplyColumns() {
  TVirtualList* l = MainList();
  auto resize = l->OnColumnResize;
  l->OnColumnResize = nullptr;
  {
    auto restore = ScopeExit{[&] { l->OnColumnResize = resize; }};
    BeginUpdate();
    auto end = ScopeExit{[&] { EndUpdate(); }};
    ApplyMainColumns();
    ApplyFooterColumns();
  }
  FuncOptions->SetShowSelectAll(FuncOptions->ShowSelectAll);
  if (ParentPanel) {
    if (Frame->parentWidget() != ParentPanel) Frame->setParent(ParentPanel);
    Frame->setGeometry(ParentPanel->rect());
    if (!ParentPanel->findChild<QObject*>(QStringLiteral("hvGridFiller"), Qt::FindDirectChildrenOnly)) {
      auto* filler = new PanelFiller(ParentPanel, Frame);
      filler->setObjectName(QStringLiteral("hvGridFiller"));
    }
    Frame->show();
  }
  Frame->Relayout();
  NotifyRowsReset(l);
  NotifyRowsReset(FooterList());
}

void TVSTGridViewer::ShowMainData() {
  TVirtualList* l = MainList();
  MainViewer->Bind();
  l->SetHeaderVisible(true);
  if (!l->OnInitNode) l->OnInitNode = [this](TVirtualList* list, int r) { MainViewer->DoInitNode(list, r); };
  if (!l->OnGetText) {
    l->OnGetText = [this](TVirtualList* list, int r, int c, TVSTTextType t, QString& s) { MainViewer->DoGetText(list, r, c, t, s); };
    ownerGetText_ = false;
  }
  // Rows are rebuilt from Items: stale data slots of an earlier fill must not survive.
  l->Clear();
  l->SetRootNodeCount(static_cast<int>(Items.size()));
  if (Items.empty()) Frame->ClearAll();
}

void TVSTGridViewer::ShowData() {
  TVirtualList* l = MainList();
  auto resize = l->OnColumnResize;
  l->OnColumnResize = nullptr;
  auto restore = ScopeExit{[&] { l->OnColumnResize = resize; }};
  ShowMainData();
  if (FuncOptions->ShowSummary) Summary->Compute();
  FooterList()->update();
  Frame->Relayout();
  NotifyRowsReset(l);
}

void TVSTGridViewer::SetRowHeight(int h) {
  MainList()->SetDefaultNodeHeight(h);
  Frame->Relayout();
}

void TVSTGridViewer::SetHeaderHeight(int h) {
  MainList()->SetHeaderHeight(h);
  Frame->Relayout();
}

void TVSTGridViewer::SetFooterHeight(int h) {
  TVirtualList* f = FooterList();
  f->SetDefaultNodeHeight(std::max(1, h));
  f->setFixedHeight(std::max(0, h));
  f->SetHeaderHeight(h);
  Frame->SetFooterShown(Frame->FooterShown());
}

void TVSTGridViewer::SetFooterVisible(bool visible) { Frame->SetFooterShown(visible); }

bool TVSTGridViewer::FooterVisible() const { return Frame->FooterShown(); }

void TVSTGridViewer::BeginUpdate() {
  MainList()->BeginUpdate();
  FooterList()->BeginUpdate();
  Frame->ClearAll();
}

void TVSTGridViewer::EndUpdate() {
  FooterList()->EndUpdate();
  MainList()->EndUpdate();
}

void TVSTGridViewer::SetStyle(int style) {
  if (style < 2 || style > 4) return;
  Style = style;
  MainViewer->Style = style;
  FooterViewer->Style = style;
  TVirtualList* m = MainList();
  auto& c = m->Colors();
  switch (style) {
    case 2:
      SetHeaderHeight(36); SetRowHeight(36); SetFooterHeight(36);
      Colors->SetHeaderColor(QColor(0xF2, 0xF2, 0xF2));
      Colors->SetFooterColor(QColor(0xFF, 0xFE, 0xF4));
      Colors->SetGridLineColor(QColor(0xE0, 0xE0, 0xE0));
      m->SetGridLinesDotted(false);
      m->SetHeaderFont(YaHeiPt(9));
      break;
    case 3:
      SetHeaderHeight(36); SetRowHeight(36); SetFooterHeight(36);
      Colors->SetHeaderColor(QColor(0xE0, 0xE0, 0xE0));
      Colors->SetFooterColor(QColor(0xF7, 0xF7, 0xF7));
      Colors->SetGridLineColor(QColor(0xD6, 0xD4, 0xD6));
      m->SetHeaderFont(YaHeiPt(9));
      c.focusedSelection = c.unfocusedSelection = c.focusedSelectionBorder = c.unfocusedSelectionBorder = QColor(0xE1, 0xF1, 0xDD);
      c.selectionRectangleBorder = QColor(0xE1, 0xF1, 0xDD);
      c.border = QColor(0xE0, 0xE0, 0xE0);
      m->SetGridLinesDotted(false);
      break;
    case 4:
      SetHeaderHeight(44); SetRowHeight(40); SetFooterHeight(44);
      Colors->SetHeaderColor(QColor(0xF4, 0xF6, 0xF9));
      Colors->SetFooterColor(QColor(0xF4, 0xF6, 0xF9));
      Colors->SetGridLineColor(QColor(0xD1, 0xD3, 0xD8));
      m->SetGridLinesDotted(false);
      m->SetHeaderFont(YaHeiPx(14));
      MainViewer->HeaderLines = true;
      m->SetBorderVisible(false);
      c.focusedSelection = c.unfocusedSelection = QColor(0xD2, 0xE7, 0xFB);
      c.focusedSelectionBorder = c.unfocusedSelectionBorder = QColor(0xD1, 0xD3, 0xD8);
      c.dropMark = c.dropTarget = c.dropTargetBorder = QColor(0x33, 0x99, 0xFF);
      c.border = QColor(0xE0, 0xE0, 0xE0);
      FuncOptions->SetGridLines(true);
      break;
  }
  m->update();
  FooterList()->update();
}

void TVSTGridViewer::SetEditable(bool b) {
  Editable = b;
  MainList()->SetEditable(b);
}

// ----------------------------------------------------------------------------- utils

void TVstUtils::ApplyStyle(TVirtualList* list, int h) {
  if (!list) return;
  list->SetHeaderHeight(h == 0 ? 44 : h);
  list->SetDefaultNodeHeight(h == 0 ? 40 : h);
  list->SetGridLinesDotted(false);
  QFont f = YaHeiPx(14);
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
    try {
      const QRect& r = info.rect;
      canvas.fillRect(r, QColor(0xF4, 0xF6, 0xF9));
      hvvl::FillBottomEdge(canvas, r, QColor(0xD1, 0xD3, 0xD8));
      if (info.column >= 0) hvvl::FillRightEdge(canvas, r, QColor(0xD1, 0xD3, 0xD8));
    } catch (...) {
    }
  };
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

// ----------------------------------------------------------------------------- read-only cell viewer

namespace f_VstGridView {

class TPropertyEditLink::KeyFilter : public QObject {
 public:
  KeyFilter(TPropertyEditLink* link, QObject* parent) : QObject(parent), link_(link) {}
  TPropertyEditLink* link_;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!link_) return false;
    try {
      if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        QPointer<TVirtualList> tree = link_->tree_;
        if (!tree) return false;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
          tree->EndEditNode();
          return true;
        }
        if (k->key() == Qt::Key_Escape) {
          tree->CancelEditNode();
          return true;
        }
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier) {
          QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, k->key(), Qt::NoModifier));
          return true;
        }
        // The box keeps every other key, also those it ignores.
        o->event(e);
        e->accept();
        return true;
      } else if (e->type() == QEvent::MouseButtonDblClick) {
        if (link_->onEditDblClick_ && link_->tree_)
          link_->onEditDblClick_(static_cast<IInterface*>(link_->tree_->GetNodeData(link_->row_)), 0);
        return true;
      }
    } catch (const std::exception& ex) {
      LogError(QStringLiteral("[TPropertyEditLink.EditKeyDown]") + ExceptionMessage(ex));
      return true;
    }
    return false;
  }
};

TPropertyEditLink::TPropertyEditLink(std::function<void(IInterface*, int)> onEditDblClick) : onEditDblClick_(std::move(onEditDblClick)) {}

TPropertyEditLink::~TPropertyEditLink() {
  if (filter_) filter_->link_ = nullptr;
  if (edit_) {
    edit_->hide();
    edit_->deleteLater();
  }
}

bool TPropertyEditLink::PrepareEdit(TVirtualList* tree, int row, int column) {
  tree_ = tree;
  row_ = row;
  column_ = column;
  if (edit_) {
    if (filter_) filter_->link_ = nullptr;
    edit_->deleteLater();
    filter_ = nullptr;
  }
  auto* e = new TKitEdit(tree);
  e->hide();
  e->setReadOnly(true);
  e->setFrame(false);
  e->setFont(tree->font());
  TVSTAlignment a = taLeftJustify;
  if (column >= 0 && column < tree->ColumnCount()) {
    switch (tree->Column(column).alignment) {
      case hvvl::TVLAlignment::Right: a = taRightJustify; break;
      case hvvl::TVLAlignment::Center: a = taCenter; break;
      default: break;
    }
  }
  e->setAlignment(ToQt(a));
  e->setText(tree->GetText(row, column));
  filter_ = new KeyFilter(this, e);
  e->installEventFilter(filter_);
  edit_ = e;
  return true;
}

bool TPropertyEditLink::BeginEdit() {
  if (edit_) {
    edit_->show();
    edit_->setFocus();
  }
  return true;
}

bool TPropertyEditLink::CancelEdit() {
  if (edit_) edit_->hide();
  return true;
}

bool TPropertyEditLink::EndEdit() {
  if (edit_) edit_->hide();
  if (tree_) tree_->setFocus();
  return true;
}

QRect TPropertyEditLink::GetBounds() { return edit_ ? edit_->geometry() : QRect(); }

void TPropertyEditLink::SetBounds(QRect r) {
  if (!edit_ || !tree_) return;
  int left = tree_->ColumnLeft(column_);
  if (left >= 0) {
    r.setLeft(left);
    r.setRight(left + tree_->Column(column_).width - 1);
  }
  edit_->setGeometry(r);
}

void TPropertyEditLink::ProcessMessage(QEvent* message) {
  if (edit_ && message) QCoreApplication::sendEvent(edit_, message);
}

}  // namespace f_VstGridView
