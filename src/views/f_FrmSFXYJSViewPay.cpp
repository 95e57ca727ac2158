// Agreement steps of TfrmSFXYJSView. This file holds the view's minimal behaviour until the
// agreement payment is built: nothing is fetched or paid, and each step says so in the log.
#include "entry/f_ServiceAccess.h"
#include "views/f_FrmSFXYJSView.h"

void TfrmSFXYJSView::PayActionStep(ISCJYTaxPayItems*, QString&) {
  LogError(LogTag(QStringLiteral("btnTaxPayClick")) + QStringLiteral("三方协议缴款暂不可用，未缴款。"));
}

void TfrmSFXYJSView::btnGXSFXYClick() {
  TraceScope trace(TraceName(QStringLiteral("btnGXSFXYClick")));
  LogError(LogTag(QStringLiteral("btnGXSFXYClick")) + QStringLiteral("三方协议更新暂不可用。"));
}

void TfrmSFXYJSView::DownloadSFXY() { TraceScope trace(TraceName(QStringLiteral("DownloadSFXY"))); }

void TfrmSFXYJSView::VSTCreateEditorEvent(IInterface*, int, hvvl::IVTEditLinkPtr& editor) { editor = nullptr; }

QString TfrmSFXYJSView::Column12Text(ISCJYTaxPayItem*) { return QString(39, QLatin1Char(' ')); }
