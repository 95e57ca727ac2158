// Scan-code payment step of TfrmSMJSView. This file holds the view's minimal behaviour until the
// scan-code payment is built: no QR code is created, and the step says so in the log.
#include "entry/f_ServiceAccess.h"
#include "views/f_FrmSMJSView.h"

void TfrmSMJSView::PayActionStep(ISCJYTaxPayItems*, QString&) {
  LogError(LogTag(QStringLiteral("btnSCEWMClick")) + QStringLiteral("扫码缴款暂不可用，未生成二维码。"));
}
