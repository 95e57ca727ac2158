/*
 * Turns the main list's callbacks into record text, sorting, painting, ticks and editors.
 * DoInitNode ties top-level rows to entries of the grid's Items, and the text, compare and row
 * change handlers read the record back from the node. While Checkable is on, ticks and selection
 * mirror each other: DoChecked selects a ticked row, DoChange rewrites the ticks from the
 * selection, and syncingTicks ends the circle. The constructor's lambdas capture this, so the
 * viewer must live as long as the list can call them.
 */
#include "grid/f_VstGridViewMainViewer.h"

#include <QAccessible>
#include <QScopeGuard>

#include "core/hv_Guard.h"
#include "grid/f_VstGridView.h"
#include "grid/f_VstGridViewCellViewer.h"
#include "grid/hv_VstFonts.h"

using hvvl::TVirtualList;

namespace {

// Tells assistive technology that a list's selection changed; nothing is made when none is
// listening.
void NotifySelection(TVirtualList* list) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent ev(list, QAccessible::SelectionWithin);
  QAccessible::updateAccessibility(&ev);
}

// Sorts the main list through its compare callback, unwrapped once per sort when it is one of
// the grid's relays (the owner's callback still judges every pair, with current row indexes).
void SortRows(TVirtualList* list, int column, hvvl::TVLSortDirection direction) {
  const auto& f = list->OnCompareNodes;
  // target returns a pointer only when the std::function holds exactly this type; any other
  // callable falls through to the list's general sort.
  if (const auto* own = f.target<hv::OwnerCompareRelay>()) {
    hv::OwnerCompareRelay relay = *own;  // a copy: the callback may replace the list's during the sort
    list->SortTreeWith(direction, [&relay, column](int a, int b, int& r) { relay.ev(relay.grid, a, b, column, r); });
  } else if (const auto* def = f.target<hv::DefaultCompareRelay>()) {
    // Taken out before the sort, because def points into the list's callback and would dangle if
    // that were replaced meanwhile.
    TVSTMainViewer* viewer = def->viewer;
    list->SortTreeWith(direction, [viewer, list, column](int a, int b, int& r) { viewer->DoCompareNodes(list, a, b, column, r); });
  } else {
    list->SortTree(column, direction);
  }
}

}  // namespace

// The init, text, compare, header click and change handlers are not attached here.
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

// These are raw copies of the grid's pointers, so Bind has to run again after the grid replaces
// its Columns or PropValue. The handlers in this file read through Grid instead.
void TVSTMainViewer::Bind() {
  Items = &Grid->Items;
  Columns = Grid->Columns.get();
  PropValue = Grid->PropValue.get();
}

void TVSTMainViewer::DoInitNode(TVirtualList* list, int row) {
  // Only a top-level row number is an index into Items. Child rows, and rows past the end, keep
  // the node data they have, but still get a check type below.
  if (list->GetNodeLevel(row) == 0 && row >= 0 && static_cast<size_t>(row) < Grid->Items.size())
    list->SetNodeData(row, Grid->Items[static_cast<size_t>(row)]);
  list->SetCheckType(row, Grid->FuncOptions->Checkable ? hvvl::TVLCheckType::CheckBox : hvvl::TVLCheckType::None);
}

void TVSTMainViewer::DoGetText(TVirtualList* list, int row, int column, TVSTTextType, QString& text) {
  text.clear();
  if (column < 0) return;
  // The record is taken from the node, not from Items by row number, since sorting can move a row
  // away from its item's place in Items.
  auto* item = static_cast<IInterface*>(list->GetNodeData(row));
  if (!item || Grid->Items.empty() || column >= Grid->Columns->Count()) return;
  TVSTColumn* col = (*Grid->Columns)[column];
  if (col->FieldName.isEmpty()) return;
  QVariant v = Grid->PropValue ? Grid->PropValue->GetValue(item, col->FieldName) : QVariant();
  text = v.isNull() ? QString() : v.toString();
  // Anything but the three yes forms reads as no, a null value included: "TRUE" and "1" give "是",
  // "2" and null give "否". A row without a record or a column without a field has already returned
  // blank.
  if (col->DisplayKind == 3) {
    bool yes = text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               text == QStringLiteral("是");
    text = yes ? QStringLiteral("是") : QStringLiteral("否");
  }
}

void TVSTMainViewer::DoCompareNodes(TVirtualList* list, int row1, int row2, int column, int& result) {
  // Set first, so that every early return below means "equal" and gives the sort no reason to swap
  // the rows.
  result = 0;
  if (column < 0 || column >= Grid->Columns->Count()) return;
  TVSTColumn* col = (*Grid->Columns)[column];
  if (col->FieldName.isEmpty()) return;
  if (list->GetNodeLevel(row1) != 0 || list->GetNodeLevel(row2) != 0) return;
  auto* a = static_cast<IInterface*>(list->GetNodeData(row1));
  auto* b = static_cast<IInterface*>(list->GetNodeData(row2));
  if (!a || !b || !Grid->PropValue) return;
  // The field accessor reads the host's records; a row it cannot read compares equal.
  QVariant x, y;
  const bool read = hv::GuardCall(
      [&] {
        x = Grid->PropValue->GetValue(a, col->FieldName);
        y = Grid->PropValue->GetValue(b, col->FieldName);
      },
      hv::IgnoreFailure);
  if (!read) return;
  switch (col->SortKind) {
    case stNumber: {
      // Text that is not a number converts to 0, so "abc" and "0" compare equal under this kind.
      double dx = x.toDouble(), dy = y.toDouble();
      result = dx > dy ? 1 : (dx < dy ? -1 : 0);
      break;
    }
    case stText: {
      int c = x.toString().compare(y.toString(), Qt::CaseInsensitive);
      // Reduced to -1, 0 or 1, because QString's compare promises only the sign. "abc" and "ABC"
      // give 0.
      result = c > 0 ? 1 : (c < 0 ? -1 : 0);
      break;
    }
    case stCustom:
      // Without an owner callback the result stays 0 and the column keeps its rows as equals.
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
  // Takes the sort colour off the previous column. The range test covers a sort column index left
  // over from a longer column set.
  if (current >= 0 && current < list->ColumnCount()) list->Column(current).color = list->Colors().background;
  // A new column starts ascending and a repeated click flips the direction: clicking A, A, B sorts
  // ascending, descending, ascending.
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
    // The owner may reload rows in the callback, which can lose the scroll position, so it is
    // saved here and put back while the update is still open. The scope guard closes the update
    // even if the callback throws.
    int hpos = Grid->Frame->GetHScrollPos();
    Grid->BeginUpdate();
    const auto done = qScopeGuard([&] { Grid->EndUpdate(); });
    Grid->Events->OnSortColumn(col, ascending);
    Grid->Frame->SetHScrollPos(hpos);
  }
  SortKey = col->FieldName;
  SortAscending = ascending;
}

void TVSTMainViewer::DoBeforeCellPaint(TVirtualList* list, QPainter& canvas, int row, int column, const QRect& rect) {
  if (Grid->Columns->Count() == 0 || column < 0) return;
  // The lookup gives null for an index past the last column, which is why the uses below test col.
  TVSTColumn* col = (*Grid->Columns)[column];
  auto editableColour = [&]() { return (col && col->Editable) ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF9, 0xF9, 0xF9); };
  switch (Style) {
    case 2:
      // In an editable grid the background shows which columns can be edited; otherwise rows are
      // striped by number, row 0 white and row 1 grey.
      canvas.fillRect(rect, Grid->Editable ? editableColour() : ((row % 2) ? QColor(0xF2, 0xF2, 0xF2) : QColor(0xFF, 0xFF, 0xFF)));
      break;
    case 3: {
      canvas.setBrush(Grid->Editable ? editableColour() : ((row % 2) ? QColor(0xFA, 0xFA, 0xFA) : QColor(0xFF, 0xFF, 0xFF)));
      // This compares with a single row, so with several rows selected only the first one gets
      // this fill.
      if (row == list->GetFirstSelected()) {
        canvas.setPen(QColor(0xD0, 0xEA, 0xD5));
        canvas.setBrush(QColor(0xD0, 0xEA, 0xD5));
        canvas.fillRect(rect, QColor(0xD0, 0xEA, 0xD5));
      }
      break;
    }
    case 4:
      canvas.setFont(hv::YaHeiPt(10));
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
  // Lightness runs from 0 to 255. A pale fill such as E5F7DF has (247 + 223) / 2 = 235 and gets
  // dark text; a navy of 000080 has 64 and gets white.
  QColor selectedText = selFill.lightness() < 128 ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33);
  switch (Style) {
    case 2:
      canvas.setFont(hv::YaHeiPt(9));
      canvas.setPen(selected ? selectedText : QColor(Qt::black));
      break;
    case 3:
      canvas.setFont(hv::YaHeiPt(9));
      canvas.setPen(selected ? QColor(0x33, 0x33, 0x33) : QColor(0x55, 0x55, 0x55));
      if (selected) canvas.setBrush(QColor(0xE5, 0xF7, 0xDF));
      break;
    case 4:
      canvas.setFont(hv::YaHeiPx(14));
      canvas.setPen(QColor(0x33, 0x33, 0x33));
      if (selected) canvas.setBrush(QColor(0xE5, 0xF7, 0xDF));
      break;
    default: {
      TVSTColumn* col = (*Grid->Columns)[column];
      // HasFont is asked first because Font would create a font for a column that never had one
      // set.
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
      // This style has fixed colours and ignores HeaderColor.
      canvas.fillRect(r, QColor(0xF2, 0xF2, 0xF2));
      hvvl::FillOutline(canvas, r, QColor(0xE0, 0xE0, 0xE0));
      // The two white lines lie one pixel inside the outline and give a raised look. In a header
      // of 100 by 30 the upper one is 98 wide and the left one 28 high, so neither covers the
      // outline.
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

// Carries a tick over to the selection; the opposite direction is in SyncTicksWithSelection.
void TVSTMainViewer::DoChecked(TVirtualList* list, int row) {
  if (!Grid->FuncOptions->Checkable) return;
  list->SetSelected(row, list->CheckState(row) == hvvl::TVLCheckState::Checked);
}

void TVSTMainViewer::SyncTicksWithSelection() {
  TVirtualList* list = Tree;
  ++SyncPasses;
  int n = list->RootNodeCount();
  // Ticks must match the selection before they are counted for the select-all box.
  list->CheckSelectedOnly();
  int ticked = list->CheckedCount();
  // With 5 rows the box is on at 5 ticks and off at 4. The n > 0 test keeps it off for an empty
  // list, where 0 ticks would equal 0 rows.
  Grid->Frame->SetSelectAllChecked(n > 0 && ticked == n);
}

void TVSTMainViewer::DoChange(TVirtualList* list, int row) {
  // Changing ticks can change the selection and lead back here; the nested call returns at once.
  // The flag stays set through OnRowChange too, so a selection the owner changes there starts no
  // second pass, and the guard clears it even after an exception.
  if (syncingTicks) return;
  syncingTicks = true;
  const auto done = qScopeGuard([&] { syncingTicks = false; });
  SyncTicksWithSelection();
  NotifySelection(list);
  // A negative row means there is no record to report; the ticks have been brought up to date all
  // the same.
  if (row >= 0 && Grid->Events->OnRowChange) Grid->Events->OnRowChange(static_cast<IInterface*>(list->GetNodeData(row)));
}

void TVSTMainViewer::CheckAll(bool checked) {
  TVirtualList* list = Tree;
  // The batch brackets the selection changes that follow from the ticks through OnCheckedAll, and
  // the guard ends it on every way out.
  list->BeginSelectionBatch();
  const auto done = qScopeGuard([&] { list->EndSelectionBatch(); });
  list->SetCheckStateAll(checked ? hvvl::TVLCheckState::Checked : hvvl::TVLCheckState::Unchecked);
}

void TVSTMainViewer::DoKeyDown(TVirtualList*, QKeyEvent* e, bool&) {
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+A does not tick the rows. The handled flag
  // is left as the list passed it.
  if (e->key() == Qt::Key_A && e->modifiers() == Qt::ControlModifier && Grid->FuncOptions->Checkable) CheckAll(true);
}

void TVSTMainViewer::DoMouseUp(TVirtualList* list, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
  if (!Grid->FuncOptions->Checkable) return;
  int first = list->GetFirstSelected();
  // The index is negative when nothing is selected, and then no tick is set.
  if (first >= 0) list->SetCheckState(first, hvvl::TVLCheckState::Checked);
}

void TVSTMainViewer::DoMouseMove(TVirtualList* list, Qt::KeyboardModifiers mods, QPoint pos) {
  hvvl::THitInfo hi = list->GetHitTestInfoAt(pos);
  // Off the columns there is no cursor to take, so the list falls back to its inherited one. The
  // owner's mouse callback runs in both cases.
  TVSTColumn* col = hi.column >= 0 ? (*Grid->Columns)[hi.column] : nullptr;
  if (col) list->setCursor(col->Cursor);
  else list->unsetCursor();
  if (Grid->ownerMouseMove_) Grid->ownerMouseMove_(Grid, mods, pos);
}

void TVSTMainViewer::DoCreateEditor(TVirtualList*, int row, int column, hvvl::IVTEditLinkPtr& link) {
  // The viewer gets its own copy of the double click callback, so setting another one later
  // affects only viewers created after that.
  auto viewer = std::make_shared<f_VstGridView::TPropertyEditLink>(Grid->Events->OnEditDblClick);
  link = viewer;
  if (Grid->Events->OnCreateEditor) {
    hvvl::IVTEditLinkPtr own;
    Grid->Events->OnCreateEditor(Grid->ItemOfRow(row), column, own);
    // The owner's answer replaces the read-only viewer even when it is empty: a callback that sets
    // no editor leaves link null rather than falling back to the viewer.
    link = own;
  }
}
