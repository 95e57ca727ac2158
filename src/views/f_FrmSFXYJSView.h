// Tripartite-agreement payment: the tax is debited from the agreement account chosen per record
// in column 12. The agreement steps (download, update, editor, payment) are in
// f_FrmSFXYJSViewPay.cpp.
#pragma once

#include "views/hv_TaxDueListView.h"

class QPainter;
class TVSTComboEditor;

class TfrmSFXYJSView : public TfrmTaxDueListView {
  Q_OBJECT
 public:
  explicit TfrmSFXYJSView(QWidget* owner = nullptr);
  ~TfrmSFXYJSView() override;

  TKitButton* btnTaxPay = nullptr;
  TKitButton* btnGXSFXY = nullptr;
  TKitLabel* lblHint = nullptr;  // orange, right-aligned in the button bar, hidden at creation

  void btnTaxPayClick();
  // Agreement update of the selected records (f_FrmSFXYJSViewPay.cpp).
  void btnGXSFXYClick();
  // Automatic agreement download of the load cycle (f_FrmSFXYJSViewPay.cpp).
  void DownloadSFXY();
  // Create-editor hook of the grid (f_FrmSFXYJSViewPay.cpp).
  void VSTCreateEditorEvent(IInterface* item, int column, hvvl::IVTEditLinkPtr& editor);
  // The agreement drop-down of column 12 (f_FrmSFXYJSViewPay.cpp): filled when an edit starts,
  // read back when it ends, and drawn entry by entry.
  void InitCombobox(QWidget* editor, hvvl::TVirtualList* list, int column, int row);
  void AfterEndEdit(QWidget* editor, hvvl::TVirtualList* list, int column, int row);
  void OnComboboxDrawItem(TVSTComboEditor* combo, QPainter& canvas, int index, const QRect& rect, bool selected);

 protected:
  void PayActionStep(ISCJYTaxPayItems* pay, QString& msg) override;  // f_FrmSFXYJSViewPay.cpp
  void LoadCycleExtraStep() override { DownloadSFXY(); }
  QString Column12Text(ISCJYTaxPayItem* item) override;               // f_FrmSFXYJSViewPay.cpp
  void ConfigureGrid(TVSTGridViewer* grid) override;
  void LayoutButtonBar() override;
};
