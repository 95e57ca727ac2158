#include "platform/vlist/hv_VirtualListAccessible.h"

#include <QWindow>
#include <climits>

#include "platform/vlist/hv_AccessibleFactory.h"
#include "platform/vlist/hv_VirtualList.h"

namespace hvvl {

namespace {

// Packs a position into one cache key, with row + 1 in the upper 32 bits so that header cells (row
// -1) get an upper half of 0. Header column 2 gives 2, row 0 column 2 gives 2^32 + 2. DropCells
// tells headers from row cells by that zero.
quint64 CellKey(int row, int column) {
  return (quint64(quint32(row + 1)) << 32) | quint32(column);
}

// One cell of the list, or with row -1 one header cell, addressed by position: the text and
// state are read from the list when asked, so a sort or a refill needs no update here.
class TVirtualListCell : public QAccessibleInterface,
                         public QAccessibleTableCellInterface,
                         public QAccessibleActionInterface {
 public:
  TVirtualListCell(TVirtualList* list, int row, int column) : list_(list), row_(row), column_(column) {}

  // Looked up afresh on each call instead of stored, so a cell holds no pointer to its table. Null
  // once the list is destroyed or when Qt has a different interface for it.
  TVirtualListAccessible* Table() const {
    return list_ ? dynamic_cast<TVirtualListAccessible*>(QAccessible::queryAccessibleInterface(list_.data())) : nullptr;
  }
  // Translated per call because hiding or showing a column shifts the numbering: the same cell may
  // then stand for another list column. -1 without a table or when fewer columns are visible than
  // column_ needs.
  int ListColumn() const {
    TVirtualListAccessible* t = Table();
    return t ? t->ListColumn(column_) : -1;
  }
  bool IsHeader() const { return row_ < 0; }
  // The box belongs to list column 0, not to the first visible column, so with column 0 hidden no
  // cell reports one. The order of the tests matters: c == 0 implies that the table, and so list_,
  // exists before list_ is dereferenced.
  bool HasCheckBox() const {
    const int c = ListColumn();
    return !IsHeader() && c == 0 && list_->CheckSupport() && list_->CheckType(row_) == TVLCheckType::CheckBox;
  }

  // QAccessibleInterface
  bool isValid() const override {
    // Other methods rely on this test before they dereference list_. A cell can turn invalid while
    // a client still holds it, after rows were removed, columns hidden or the list destroyed.
    if (!list_ || ListColumn() < 0) return false;
    return IsHeader() ? list_->HeaderVisible() : row_ < list_->RootNodeCount();
  }
  // Cells are not QObjects, so Qt cannot find them through an object; CellInterface registers them
  // to give them an id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    QWidget* w = list_ ? list_->window() : nullptr;
    return w ? w->windowHandle() : nullptr;
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return Table(); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const int c = ListColumn();
    if (IsHeader()) {
      if (t == QAccessible::Name) return list_->Column(c).caption;
      if (t == QAccessible::Description) return list_->Column(c).hint;
      return QString();
    }
    const QString text = list_->GetText(row_, c);
    // A tick cell draws no text; its name says what ticking it does.
    if (t == QAccessible::Name && text.isEmpty() && HasCheckBox()) return QStringLiteral("选择第%1行").arg(row_ + 1);
    if (t == QAccessible::Name || t == QAccessible::Value) return text;
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return QRect();
    const int c = ListColumn();
    // ColumnLeft already includes the horizontal scroll offset. The rectangle is not clipped, so a
    // cell scrolled out of view reports a place outside the widget.
    const QRect r = IsHeader() ? QRect(list_->ColumnLeft(c), 0, list_->Column(c).width, list_->HeaderHeight())
                               : list_->GetDisplayRect(row_, c, false);
    // Accessibility rectangles are in screen coordinates, while the list's geometry is relative to
    // the widget.
    return QRect(list_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return IsHeader() ? QAccessible::ColumnHeader : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const int c = ListColumn();
    const QRect local = IsHeader() ? QRect(list_->ColumnLeft(c), 0, list_->Column(c).width, list_->HeaderHeight())
                                   : list_->GetDisplayRect(row_, c, false);
    // A cell scrolled out of view stays valid and readable; it is only flagged. One that is partly
    // in view is not flagged.
    if (!list_->isVisible() || !local.intersects(list_->rect())) s.invisible = s.offscreen = true;
    if (IsHeader()) return s;
    s.selectable = true;
    s.focusable = true;
    s.selected = list_->Selected(row_);
    // No focused column (-1) counts as column 0, the same substitution focusChild and
    // NotifyAccessibleFocus make.
    const int focusedColumn = list_->FocusedColumn() >= 0 ? list_->FocusedColumn() : 0;
    s.focused = list_->hasFocus() && list_->FocusedNode() == row_ && focusedColumn == c;
    if (HasCheckBox()) {
      s.checkable = true;
      s.checked = list_->CheckState(row_) == TVLCheckState::Checked;
    }
    return s;
  }
  // The casts are needed because of the multiple inheritance: each base lies at its own address
  // inside the object, and a plain this turned into void* would point at the wrong one.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override { return isValid() && !IsHeader() && list_->Selected(row_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    TVirtualListAccessible* t = Table();
    // headerCell returns null while the header is hidden, which leads to an empty list here.
    QAccessibleInterface* h = t && !IsHeader() ? t->headerCell(column_) : nullptr;
    return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return Table(); }

  // QAccessibleActionInterface: a check-box cell toggles its tick, a header cell sorts as a
  // click on it does.
  QStringList actionNames() const override {
    // Offered actions depend on the current state: a row cell without a check box has none, and a
    // header needs both a clickable column and a click callback.
    if (!isValid()) return {};
    if (HasCheckBox()) return {toggleAction()};
    if (IsHeader() && list_->Column(ListColumn()).clickable && list_->OnHeaderClick) return {pressAction()};
    return {};
  }
  void doAction(const QString& name) override {
    // Validity and the check box are tested again, since the list may have changed after the
    // client read actionNames.
    if (!isValid()) return;
    if (name == toggleAction() && HasCheckBox()) {
      const bool checked = list_->CheckState(row_) == TVLCheckState::Checked;
      // Uses the notifying setter, so OnChecked runs as it does for a mouse click on the box.
      list_->SetCheckState(row_, checked ? TVLCheckState::Unchecked : TVLCheckState::Checked);
    } else if (name == pressAction() && IsHeader() && list_->OnHeaderClick) {
      // Button and modifiers keep their defaults, so the callback sees a plain left click without
      // modifier keys and with a null position.
      TVLHeaderClickInfo info;
      info.column = ListColumn();
      list_->OnHeaderClick(list_.data(), info);
      list_->update();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the list is destroyed, so a cell that outlives it reports itself invalid
  // instead of reading freed memory.
  QPointer<TVirtualList> list_;
  // -1 marks a header cell.
  int row_;
  int column_;  // accessible column index
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  return AccessibleFor<TVirtualList, TVirtualListAccessible>(className, object);
}

const TAccessibleFactoryRegistration registration(Factory);

}  // namespace

// Factory is local to this unit, so code elsewhere installs it through this function.
void InstallVirtualListAccessibility() { QAccessible::installFactory(Factory); }

// Announces the focused cell to assistive technology. listColumn is a list index, and a negative
// one counts as 0. The early return avoids creating cells when no client is listening or the list
// lacks keyboard focus.
void NotifyAccessibleFocus(TVirtualList* list, int row, int listColumn) {
  if (!list || !QAccessible::isActive() || !list->hasFocus() || row < 0) return;
  auto* table = dynamic_cast<TVirtualListAccessible*>(QAccessible::queryAccessibleInterface(list));
  if (!table) return;
  // A hidden column translates to -1, which qMax turns into the first visible column. cellAt still
  // returns null for a row past the end or when no column is visible.
  QAccessibleInterface* cell = table->cellAt(row, qMax(0, table->AccessibleColumn(listColumn < 0 ? 0 : listColumn)));
  if (!cell) return;
  // The event is built from the interface because a cell has no QObject to name as the source; the
  // cell must be registered by then, which cellAt has done.
  QAccessibleEvent ev(cell, QAccessible::Focus);
  QAccessible::updateAccessibility(&ev);
}

TVirtualListAccessible::TVirtualListAccessible(TVirtualList* list) : QAccessibleWidget(list, QAccessible::Table) {}

// Registered cells live in QAccessible's registry and would stay there after the table is gone.
// DropCells works from the cache alone and does not touch the list.
TVirtualListAccessible::~TVirtualListAccessible() { DropCells(true); }

// The static cast holds because the constructor accepts nothing but a TVirtualList.
TVirtualList* TVirtualListAccessible::List() const { return static_cast<TVirtualList*>(widget()); }

QAccessible::Role TVirtualListAccessible::role() const { return QAccessible::Table; }

QAccessible::State TVirtualListAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.multiSelectable = true;
  s.extSelectable = true;
  return s;
}

QString TVirtualListAccessible::text(QAccessible::Text t) const { return QAccessibleWidget::text(t); }

// Accessible to list index, by counting visible columns. With columns visible, hidden, visible,
// accessible 1 gives list 2; accessible 2 gives -1.
int TVirtualListAccessible::ListColumn(int column) const {
  TVirtualList* l = List();
  if (column < 0) return -1;
  for (int i = 0, seen = 0; i < l->ColumnCount(); ++i) {
    if (!l->Column(i).visible) continue;
    if (seen++ == column) return i;
  }
  return -1;
}

// The inverse of ListColumn: counts the visible columns to the left. With columns visible, hidden,
// visible, list 2 gives 1, and list 1 gives -1 because it is hidden.
int TVirtualListAccessible::AccessibleColumn(int listColumn) const {
  TVirtualList* l = List();
  if (listColumn < 0 || listColumn >= l->ColumnCount() || !l->Column(listColumn).visible) return -1;
  int index = 0;
  for (int i = 0; i < listColumn; ++i)
    if (l->Column(i).visible) ++index;
  return index;
}

int TVirtualListAccessible::columnCount() const {
  TVirtualList* l = List();
  int n = 0;
  for (int i = 0; i < l->ColumnCount(); ++i) n += l->Column(i).visible ? 1 : 0;
  return n;
}

int TVirtualListAccessible::rowCount() const { return List()->RootNodeCount(); }

int TVirtualListAccessible::childCount() const {
  const int columns = columnCount();
  if (columns == 0) return 0;
  // Computed in 64 bits since rows times columns can pass the int range: 1,000,000,000 rows with 3
  // columns make 3,000,000,000 children, reported as INT_MAX.
  const qint64 n = (qint64(rowCount()) + (List()->HeaderVisible() ? 1 : 0)) * columns;
  return n > INT_MAX ? INT_MAX : int(n);
}

// Children are numbered row by row, with a visible header as the first row. With a header and 3
// columns, index 4 gives row 1, column 1, which is list row 0 after the header is taken off. The
// guard on columns also keeps the division from dividing by zero.
QAccessibleInterface* TVirtualListAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
  int row = index / columns;
  const int column = index % columns;
  if (List()->HeaderVisible()) {
    if (row == 0) return headerCell(column);
    --row;
  }
  return cellAt(row, column);
}

int TVirtualListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const TVirtualListCell*>(child);
  // The parent test rejects cells of another list, whose positions would otherwise give a
  // plausible but wrong index.
  if (!cell || !cell->isValid() || cell->parent() != this) return -1;
  // Undoes the shift made in child: with a visible header its cells go from row -1 to 0 and list
  // row 0 becomes 1.
  const int row = cell->rowIndex() + (List()->HeaderVisible() ? 1 : 0);
  return row * columnCount() + cell->columnIndex();
}

QAccessibleInterface* TVirtualListAccessible::childAt(int x, int y) const {
  TVirtualList* l = List();
  const QPoint p = l->mapFromGlobal(QPoint(x, y));
  const THitInfo hi = l->GetHitTestInfoAt(p);
  const int column = AccessibleColumn(hi.column);
  // Also covers points right of the last column, where the hit test has no column. Below the last
  // row the result is null as well, as neither test after this one applies.
  if (column < 0) return nullptr;
  if (hi.positions & hiOnHeader) return headerCell(column);
  if (hi.row >= 0) return cellAt(hi.row, column);
  return nullptr;
}

QAccessibleInterface* TVirtualListAccessible::focusChild() const {
  TVirtualList* l = List();
  if (!l->hasFocus() || l->FocusedNode() < 0) return nullptr;
  const int column = AccessibleColumn(l->FocusedColumn() >= 0 ? l->FocusedColumn() : 0);
  return cellAt(l->FocusedNode(), qMax(0, column));
}

void* TVirtualListAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* TVirtualListAccessible::caption() const { return nullptr; }
QAccessibleInterface* TVirtualListAccessible::summary() const { return nullptr; }

// Does no range checks; cellAt and headerCell make them first. The cache holds ids, not pointers,
// so an interface Qt has already deleted is noticed: the lookup fails and a new cell takes over
// the key.
QAccessibleInterface* TVirtualListAccessible::CellInterface(int row, int column) const {
  const quint64 key = CellKey(row, column);
  if (QAccessible::Id id = cells_.value(key)) {
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(id)) return iface;
  }
  // At the limit the row cells are dropped together, before the new one exists, so the cell
  // returned is not among them. Header requests do not trigger this, and header cells survive it.
  if (row >= 0 && cells_.size() >= kMaxCachedCells) DropCells(false);
  auto* cell = new TVirtualListCell(List(), row, column);
  // Registration passes ownership to QAccessible, so cells are released through
  // deleteAccessibleInterface and not with delete.
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

// Deletes the cell objects as well as their cache entries, so pointers handed out earlier must not
// be used afterwards.
void TVirtualListAccessible::DropCells(bool headerToo) const {
  for (auto it = cells_.begin(); it != cells_.end();) {
    const bool header = (it.key() >> 32) == 0;
    if (header && !headerToo) {
      ++it;
      continue;
    }
    QAccessible::deleteAccessibleInterface(it.value());
    // erase returns the next entry; advancing the erased iterator would be invalid.
    it = cells_.erase(it);
  }
}

QAccessibleInterface* TVirtualListAccessible::cellAt(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  return CellInterface(row, column);
}

QAccessibleInterface* TVirtualListAccessible::headerCell(int column) const {
  if (!List()->HeaderVisible() || column < 0 || column >= columnCount()) return nullptr;
  return CellInterface(-1, column);
}

// Selected rows count with their visible columns: 3 rows and 4 visible columns give 12.
int TVirtualListAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }
// Only full rows can be selected, so the column queries report nothing and the column setters
// return false.
int TVirtualListAccessible::selectedColumnCount() const { return 0; }
int TVirtualListAccessible::selectedRowCount() const { return List()->SelectedCount(); }

QString TVirtualListAccessible::columnDescription(int column) const {
  const int c = ListColumn(column);
  return c >= 0 ? List()->Column(c).caption : QString();
}

QString TVirtualListAccessible::rowDescription(int) const { return QString(); }

QList<QAccessibleInterface*> TVirtualListAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  const int columns = columnCount();
  for (int row : selectedRows())
    for (int c = 0; c < columns; ++c) cells << cellAt(row, c);
  return cells;
}

QList<int> TVirtualListAccessible::selectedColumns() const { return {}; }

QList<int> TVirtualListAccessible::selectedRows() const {
  QList<int> rows;
  TVirtualList* l = List();
  rows.reserve(l->SelectedCount());
  // Walks the selection until the list answers -1, which also ends the loop at once when nothing
  // is selected.
  for (int r = l->GetFirstSelected(); r >= 0; r = l->GetNextSelected(r)) rows << r;
  return rows;
}

bool TVirtualListAccessible::isColumnSelected(int) const { return false; }
bool TVirtualListAccessible::isRowSelected(int row) const { return List()->Selected(row); }

// Adds the row to the selection without clearing others, and OnChange runs if the state changed.
// True means the row exists, even if it was already selected.
bool TVirtualListAccessible::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  List()->SetSelected(row, true);
  return true;
}

bool TVirtualListAccessible::unselectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  List()->SetSelected(row, false);
  return true;
}

bool TVirtualListAccessible::selectColumn(int) { return false; }
bool TVirtualListAccessible::unselectColumn(int) { return false; }

void TVirtualListAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  // Cells are kept by position and read the list when asked; only cells past a shrunk list or a
  // changed set of columns would linger, so the cache starts again.
  const bool columns = event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset ||
                       event->modelChangeType() == QAccessibleTableModelChangeEvent::ColumnsInserted ||
                       event->modelChangeType() == QAccessibleTableModelChangeEvent::ColumnsRemoved;
  // Header cells depend on columns only, so a change of rows or data leaves them registered and
  // drops just the row cells.
  DropCells(columns);
}

}  // namespace hvvl
