// The shared skeleton of the four tax-due list views (agreement, bank-side, card-network and
// scan-code payment) and the payment-action frame every payment button runs through.
//
// A concrete view passes its differences in a TTaxDueViewSpec, creates its action buttons with
// AddActionButton in its constructor, calls FormCreate at the end of its constructor and
// supplies its own payment step (PayActionStep) and, where it has them, the extra load step,
// the text of column 12, the grid editor hook and the tips panel.
//
// Grid rows are raw references into the record list: every cycle empties the grid before the
// host refills or trims the list.
#pragma once

#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>

#include "dialogs/f_frmCustomedView.h"
#include "grid/f_VstGridView.h"
#include "host/hv_HostContracts.h"

class TKitButton;
class TKitComboBox;
class TKitEdit;
class TKitLabel;
class TKitPanel;
class TMonthPicker;

// What one view differs in.
struct TTaxDueViewSpec {
  int payWay = 0;                   // SetJKFS before the payability check
  QString noSelectionText;          // shown when nothing payable is selected
  bool oneRecordOnly = false;       // the view pays one record at a time
  std::array<int, 12> widths{};     // widths of columns 1..12; 0 = the column does not exist
  int bblbWidth = 136;              // width of the report-type list
  bool editable = false;            // grid SetEditable
  bool useCodeList = false;         // query SetCodeList 0 and 1
  bool traceShowVSTGrid = false;    // ShowVSTGrid writes its trace pair
  int btnOrdeX = 108;               // x of "支付订单管理"
  int tipsHeight = -1;              // bottom tips panel height; -1: no panel
};

class TfrmTaxDueListView : public Tfrm_CustomedViewer {
  Q_OBJECT
 public:
  ~TfrmTaxDueListView() override;

  // Layout numbers the behaviour relies on.
  static constexpr int kButtonBarHeight = 42;
  static constexpr int kSearchReserve = 120;
  static constexpr int kSearchTop = 57;
  static constexpr int kSearchHeight = 128;
  static constexpr int kMargin = 10;

  // Screen (object names equal the member names).
  TKitPanel* pnlMain = nullptr;
  TKitPanel* pnlTop = nullptr;
  TKitPanel* pnlBtn = nullptr;
  TKitPanel* pnlSearch = nullptr;
  TKitPanel* pnlVST = nullptr;
  TKitPanel* pnlTips = nullptr;  // null in views without a tips panel
  TKitButton* btnOrde = nullptr;
  TKitButton* btnSearch = nullptr;
  TKitLabel* lbl3 = nullptr;
  TKitComboBox* cbbBBLB = nullptr;
  TKitLabel* lblXM = nullptr;
  TKitEdit* edtEdtXM = nullptr;
  TKitLabel* lblZZHM = nullptr;
  TKitEdit* edtEdtZZHM = nullptr;
  TKitLabel* lbl1 = nullptr;
  TMonthPicker* dtSKSSQQ = nullptr;
  TKitLabel* lbl2 = nullptr;
  TMonthPicker* dtSKSSQZ = nullptr;
  TKitButton* btnQuery = nullptr;
  TKitButton* btnClear = nullptr;
  QTimer* tmrLoadData = nullptr;

  TVSTGridViewer* Grid() const { return grid_; }
  // The list of the last query (null before the first one).
  ISCJYTaxPayItems* TaxPayItems() const { return items_.get(); }
  const TTaxDueViewSpec& Settings() const { return spec_; }

  // Skeleton operations.
  void FormCreate() override;
  void FormDestroy() override;
  void AutoCreateVST(QWidget* panel);
  void InitSearchCondition();
  void InitColumns();
  bool LoadTaxPayItems();
  void DownloadQSXX();
  virtual void ShowVSTGrid();
  void ClearVSTGrid();
  void VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType kind, QString& text);

  // Payment frame helpers.
  bool HasStillDeferredTax(ISCJYTaxPayItems* items);
  void SetAdvancePayReason(ISCJYTaxPayItems* items, const QString& reason);

  // Handlers.
  void btnSearchClick();
  void btnQueryClick();
  void btnClearClick();
  void btnOrdeClick();
  void tmrLoadDataTimer();

  // Asks for a reload: one load cycle 10 ms later.
  void StartLoadTimer();

 protected:
  TfrmTaxDueListView(const TTaxDueViewSpec& settings, QWidget* owner);

  void FormShow() override;
  void FormResize() override;

  // A button of the bar at x, 32 high; its object name is name.
  TKitButton* AddActionButton(const QString& name, const QString& caption, int width, int x);
  // The payment-action frame under the handler's trace name.
  void RunPaymentAction(const QString& handlerName);
  // "Class.operation".
  QString TraceName(const QString& operation) const;
  // "[Class.operation]".
  QString LogTag(const QString& operation) const;

  // ---- Hooks of the concrete views.
  // The view's own payment step with the records left by the frame; msg holds the collected
  // reasons (each preceded by LF CR). Failures may raise: the frame logs them and skips the reload.
  virtual void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) = 0;
  // Run by the load cycle between the arrears download and showing the grid.
  virtual void LoadCycleExtraStep() {}
  // Text of column 12 for a row whose person was found.
  virtual QString Column12Text(ISCJYTaxPayItem* item);
  // Called by AutoCreateVST right after the grid exists (editor hook).
  virtual void ConfigureGrid(TVSTGridViewer* grid);
  // Fills the tips panel (only views with a tips panel).
  virtual void BuildTips(TKitPanel* panel);
  // Places controls of the button bar that follow its width (right-aligned hint label).
  virtual void LayoutButtonBar() {}

  // Shared host helpers.
  static HvPtr<ICallContext> CallContext();
  static QString LastErrorText(ISCJYTaxPayManager* manager);

  HvPtr<ISCJYTaxPayItems> items_;

 private:
  void LayoutPanels();
  void SetKeyboardOrder();
  void BuildScreen();
  void BuildSearchPanel();
  void ApplyTopHeight(bool searchVisible);

  TTaxDueViewSpec spec_;
  TVSTGridViewer* grid_ = nullptr;
  bool shown_ = false;
  // Payment-data count when the last load began; another one at a later show means a payment,
  // void or agreement update since then, and the view loads again.
  uint64_t loadedGeneration_ = 0;
};

// Tips panel line: pieces with their own colour and weight, drawn as one label line.
struct TTipPiece {
  QString text;
  bool highlighted = false;  // orange
  bool bold = false;
};
// Places a tips heading and lines on a panel: heading at (16, 10), lines 24 pixels apart.
void BuildTipsPanel(TKitPanel* panel, const QList<QList<TTipPiece>>& lines, const QList<int>& indents);
