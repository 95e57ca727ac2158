// Accessibility of the virtual list: the list is a table (rows it holds, visible columns, header
// captions, cell texts, selection and check state) for assistive technology. Cell interfaces
// are made only when asked for and kept by position, so a list of a million rows costs nothing
// until a reader walks it.
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include "platform/hv_PlatformExport.h"

namespace hvvl {

class TVirtualList;

class HVPLATFORM_API TVirtualListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TVirtualListAccessible(TVirtualList* list);
  ~TVirtualListAccessible() override;

  TVirtualList* List() const;

  // QAccessibleInterface
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  // The focused row's cell (its focused column, else the first) while the list has the focus.
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  // QAccessibleTableInterface. Columns are the list's visible columns, in order.
  QAccessibleInterface* caption() const override;
  QAccessibleInterface* summary() const override;
  QAccessibleInterface* cellAt(int row, int column) const override;
  int columnCount() const override;
  int rowCount() const override;
  int selectedCellCount() const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int column) override;
  bool unselectRow(int row) override;
  bool unselectColumn(int column) override;
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // The header cell of a column (accessible column index), null when the header is hidden.
  QAccessibleInterface* headerCell(int column) const;
  // The list's column index of an accessible column index, -1 when out of range.
  int ListColumn(int column) const;
  // The accessible column index of a list column, -1 for a hidden one.
  int AccessibleColumn(int listColumn) const;
  // Cached cell interfaces (header cells included).
  int CachedCells() const { return static_cast<int>(cells_.size()); }

  // Cells kept at most; beyond, the cached body cells are dropped and made anew when asked.
  static constexpr int kMaxCachedCells = 100000;

 private:
  QAccessibleInterface* CellInterface(int row, int column) const;  // row -1: header
  void DropCells(bool headerToo) const;
  mutable QHash<quint64, QAccessible::Id> cells_;
};

// Tells assistive technology that the list's focused cell is now (row, listColumn); nothing
// happens while none is listening or the list has no focus. listColumn -1: the first column.
HVPLATFORM_API void NotifyAccessibleFocus(TVirtualList* list, int row, int listColumn);

// Registers the factory that gives every TVirtualList its table interface (done once when the
// library loads; calling it again does nothing).
HVPLATFORM_API void InstallVirtualListAccessibility();

}  // namespace hvvl
