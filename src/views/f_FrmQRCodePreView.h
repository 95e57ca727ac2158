// The QR preview of scan-code payment: one record's payment QR code composed onto the background
// picture with the period and the person, and the export of several records' QR images.
#pragma once

#include <QDate>
#include <QImage>

#include "core/f_FrmQRCodePreViewData.h"
#include "dialogs/f_frmCustomedDlg.h"
#include "host/hv_HostContracts.h"

class TKitButton;
class TKitImage;
class TKitLabel;
class TKitPanel;

class TfrmQRCodePreView : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  static constexpr int kImageWidth = 256;
  static constexpr int kImageHeight = 320;

  explicit TfrmQRCodePreView(QWidget* owner = nullptr);
  ~TfrmQRCodePreView() override;

  TKitImage* imgBG = nullptr;      // the background picture, hidden
  TKitImage* imgQRCode = nullptr;  // the composed image
  TKitImage* imgZFBZF = nullptr;
  TKitImage* imgYSF = nullptr;
  TKitImage* imgWXZF = nullptr;
  TKitLabel* lblZFBZF = nullptr;
  TKitLabel* lblYSF = nullptr;
  TKitLabel* lblWXZF = nullptr;
  TKitPanel* pnlButtons = nullptr;
  TKitButton* btnZFWC = nullptr;
  TKitButton* btnWZF = nullptr;

  // Composes the record's QR image on imgQRCode; with a folder (ending with a separator) also
  // saves it there as a bitmap under the export file name. Never raises: failures are logged
  // under "[TfrmQRCodePreView.BulidQRCode]" and the image keeps what was composed so far.
  void BulidQRCode(ISCJYTaxPayItem* item, const QString& folder);

  void btnZFWCClick();
  void btnWZFClick();

  // The image buffer behind imgQRCode.
  const QImage& Composed() const { return composed_; }

 private:
  void ShowComposed();
  QImage background_;
  QImage composed_;
  // What was drawn over the background, to draw the card again for a scaled screen.
  QImage shownCode_;
  QString shownPeriod_;
  QString shownWho_;
};

// Exactly one record: preview, and on "支付完成" its payment status is re-read. Any other number:
// export of the records' QR images into dated subfolders of a folder the user chooses. Never
// raises: failures are logged under "[ShowQRCodePreView]".
void ShowQRCodePreView(ISCJYTaxPayItems* records);
