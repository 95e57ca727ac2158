// Payment records: the business-income tax payments of the current withholding agent's persons
// for a range of months within one year, a report type and optionally one person. The shown
// records can be exported to an .xls workbook, and tax-payment certificates can be issued for
// ticked records and saved into a folder.
//
// The view keeps the list of the last server query and filters it when only the person changes,
// so choosing another person does not ask the server again unless the kept list has nothing for
// that person. Grid rows are raw references into the shown list: every load empties the grid
// before the lists are emptied and refilled.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <string>
#include <vector>

#include "dialogs/f_frmCustomedView.h"
#include "controls/hv_HintBubble.h"
#include "grid/f_VstGridView.h"
#include "host/hv_HostContracts.h"

class TKitButton;
class TKitComboBox;
class TKitLabel;
class TKitPanel;
class TMonthPicker;
class TIntelligentSearch;

class TfrmJKJLCXView : public Tfrm_CustomedViewer {
  Q_OBJECT
 public:
  explicit TfrmJKJLCXView(QWidget* owner = nullptr);
  ~TfrmJKJLCXView() override;

  // Layout numbers the behaviour relies on.
  static constexpr int kViewWidth = 947;
  static constexpr int kMenuHeight = 45;
  static constexpr int kSearchHeight = 128;
  static constexpr int kMargin = 10;

  // Screen (object names equal the member names).
  TKitPanel* pnlMain = nullptr;
  TKitPanel* pnlTop = nullptr;
  TKitPanel* pnlMenu = nullptr;
  TKitPanel* pnlSearch = nullptr;
  TKitPanel* pnlVST = nullptr;
  TKitButton* btnExport = nullptr;
  TKitButton* btnWSZMKJ = nullptr;
  TKitButton* btnSearch = nullptr;
  TKitLabel* lblSKSSQ = nullptr;
  TMonthPicker* dtSKSSQQ = nullptr;
  TKitLabel* lblTo = nullptr;
  TMonthPicker* dtSKSSQZ = nullptr;
  TKitLabel* lblBBLB = nullptr;
  TKitComboBox* cbbBBLB = nullptr;
  TKitLabel* lblXM = nullptr;
  TIntelligentSearch* edtXM = nullptr;    // person by name
  TKitLabel* lblZZHM = nullptr;
  TIntelligentSearch* edtZZHM = nullptr;  // person by certificate number
  TKitButton* btnQuery = nullptr;
  TKitButton* btnClear = nullptr;
  QTimer* tmrLoadData = nullptr;

  // Texts of the screen.
  static QString ExportFilter();  // "导出EXCEL文件（*.xls）|*.xls"
  static QString ZZHMHintText();
  // The chosen export file name with the ".xls" rule applied: another or no extension gets
  // ".xls" appended; ".xls" in any letter case is kept.
  static QString WithXlsExtension(const QString& fileName);
  // The suggested export file name for the current conditions.
  QString DefaultExportFileName();

  // State, for the owner and tests.
  TVSTGridViewer* Grid() const { return grid_; }
  ISCJYJKJLCXItems* ShownList() const { return shown_.get(); }
  ISCJYJKJLCXItems* ServerList() const { return server_.get(); }
  int32_t LastResult() const { return lastResult_; }
  INsrItem* ChosenPerson() const { return chosen_.get(); }
  THintBubble* ZZHMHint() const { return hint_; }
  QRect HintArea() const { return hintArea_; }

  // Operations.
  void FormCreate() override;
  void FormDestroy() override;
  void AutoCreateVST(QWidget* panel);
  void InitColumns();
  void InitSearchCondition();
  void InitSearchBoxes();
  void OnCompleteSelect(INsrItem* person);
  void LoadSCJYJKJLCXItems();
  // False when the condition names no person; otherwise true exactly when the record belongs to
  // another person (keys compared ignoring letter case).
  static bool IsOtherPerson(ISCJYTaxPayCondition* condition, ISCJYJKJLCXItem* record);
  void ShowVSTGrid();
  void ClearVSTGrid();
  void VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType kind, QString& text);
  void VSTCompareNodesEvent(TVSTGridViewer* grid, int row1, int row2, int column, int& result);
  void ShowZZHMHint(TVSTGridViewer* grid, Qt::KeyboardModifiers mods, QPoint pos);
  void HideZZHMHint();

  // Handlers.
  void btnSearchClick();
  void btnQueryClick();
  void btnClearClick();
  void btnExportClick();
  void btnWSZMKJClick();
  void tmrLoadDataTimer();

 protected:
  void FormShow() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void BuildScreen();
  void BuildSearchPanel();
  void ApplyTopHeight(bool searchVisible);
  void LayoutPanels();
  void ClearSearchBoxes();
  QString TraceName(const QString& operation) const;
  QString LogTag(const QString& operation) const;
  // The chosen file of the save dialog, empty when cancelled.
  QString AskExportFile(const QString& suggested);

  // Sort keys of one column, made the first time a row is compared in a sort and released when
  // the event loop turns: a header click reads each record once instead of twice per comparison.
  // Rows are those of the order before the sort; the row's data slot checks that a key is its own.
  struct TRowSortKeys {
    enum class Kind : uint8_t { None, Text, Money, Equal, Direct };
    struct Row {
      const void* item = nullptr;
      HvCurrency money{};
      uint32_t offset = 0;  // of the key in bytes
      uint32_t length = 0;
      Kind kind = Kind::None;
    };
    int column = -1;
    std::vector<Row> rows;
    std::string bytes;  // every text key: GBK bytes, ASCII letters upper case
    bool releasePosted = false;
  };
  TRowSortKeys::Row SortKeyOf(TVSTGridViewer* grid, int row, int column);
  void ReleaseSortKeys();
  void CompareRecords(TVSTGridViewer* grid, int row1, int row2, int column, int& result);

  TVSTGridViewer* grid_ = nullptr;
  HvPtr<ISCJYJKJLCXItems> shown_;       // the records on screen
  HvPtr<ISCJYJKJLCXItems> server_;      // result of the last server query
  HvPtr<ISCJYTaxPayCondition> lastCondition_;
  int32_t lastResult_ = -1;
  // Person key the server list was queried for (empty: every person) and the one the shown list
  // was built for; they decide whether the kept list can serve a load.
  QString serverNsrKey_;
  QString shownNsrKey_;
  // Payment-data count at the last server query: a payment, void or agreement change anywhere in
  // the module since then makes the kept list stale.
  uint64_t payDataSeen_ = 0;
  HvPtr<INsrItem> chosen_;
  std::vector<HvPtr<INsrItem>> persons_;  // the objects the search-box entries point to
  QPointer<QWidget> watchedList_;  // the main list, whose leaving closes the hint
  QPointer<THintBubble> hint_;
  QRect hintArea_;
  bool shownOnce_ = false;
  TRowSortKeys sortKeys_;
};
