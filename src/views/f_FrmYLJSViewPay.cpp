// Card-network payment step of TfrmYLJSView. This file holds the view's minimal behaviour until
// the card-network payment is built: nothing is paid, and the step says so in the log.
#include "entry/f_ServiceAccess.h"
#include "views/f_FrmYLJSView.h"

void TfrmYLJSView::PayActionStep(ISCJYTaxPayItems*, QString&) {
  LogError(LogTag(QStringLiteral("btnTaxPayClick")) + QStringLiteral("银联缴款暂不可用，未缴款。"));
}
