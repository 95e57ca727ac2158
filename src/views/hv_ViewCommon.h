// Screen and grid pieces that the payment-records view, the tax-due list views and the
// payment-order dialog build the same way.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "entry/hv_ServiceAccess.h"
#include "grid/f_VstGridView.h"

class QAbstractButton;
class QWidget;
class TKitButton;
class TKitComboBox;
class TMonthPicker;

namespace hv {

// A month-only picker ("yyyy.m", "请选择日期" while empty), 32 high.
TMonthPicker* NewMonthPicker(QWidget* parent, const char* name, int x, int y, int width);
// "查询" (btnQuery) at (x, y) and "重置" (btnClear) 12 pixels to its right, each 60 x 32.
void AddQueryButtons(QWidget* parent, int x, int y, TKitButton*& query, TKitButton*& clear);
// The checkable 110 x 34 button that folds and unfolds the search panel.
TKitButton* NewSearchToggle(QWidget* parent, bool expanded);
// The toggle's pressed state and caption for a panel that is now shown or hidden.
void ShowSearchToggle(TKitButton* toggle, bool expanded);

// The view's main panel inside the side margins at full height, the top panel across it at its
// own height, and the bar along the top panel with the search toggle at the bar's right end,
// centred in its height. Returns the main panel's width.
int LayoutTopBar(QWidget* view, QWidget* main, QWidget* top, QWidget* bar, QWidget* toggle, int barHeight, int margin);

// The keyboard order of a view: each widget of the chain after the one before it; null ones are
// left out. Widgets not named keep their places around the chain.
void SetTabChain(const std::vector<QWidget*>& chain);
// Enter (or Return) in one of the fields clicks the query button when it is enabled. For fields
// whose own Enter means something else (search boxes, month pickers) this is not used.
void QueryOnEnter(QAbstractButton* query, std::initializer_list<QWidget*> fields);
// The two month pickers of a tax period named for assistive technology ("税款所属期起",
// "税款所属期止"), their inner fields included.
void NamePeriodPickers(TMonthPicker* from, TMonthPicker* to);

// "-请选择-" (0), "预缴纳税申报" (1), "年度汇算清缴" (2); the first one chosen.
void FillReportTypes(TKitComboBox* box);
// The current agent's default period into the pickers; without an agent, its period or the
// host's date functions both pickers are emptied and tag + reason is logged.
void SetDefaultPeriod(TMonthPicker* from, TMonthPicker* to, const QString& tag);

// One grid column: UTF-8 caption, Latin-1 field name, width and alignment.
struct TGridColumn {
  const char* caption;
  const char* key;
  int width;
  TVSTAlignment align;
};
// Replaces the columns by the fixed 30-pixel check column and the given ones, then applies
// them. Raises when there is no grid.
void SetGridColumns(TVSTGridViewer* grid, TVSTAlignment checkAlign, std::span<const TGridColumn> columns);
// The unsorted check list with a select-all box and no footer, in list style 0.
void ShowAsCheckList(TVSTGridViewer* grid);
// Empties the rows, lets fill (when given) push the new ones and shows them, all in one update;
// a failure is logged as tag + message and the update still ends.
void RefillGrid(TVSTGridViewer* grid, const QString& tag, const std::function<void(TVSTItems&)>& fill = {});
// Adds the record's raw, non-counted reference as a row. A null entry of the host's list still
// takes its place, as a row without a record (InterfaceToPointer records the fault).
template <class T>
void AddGridRow(TVSTItems& rows, const HvPtr<T>& record) {
  rows.push_back(InterfaceToPointer(record));
}

}  // namespace hv
