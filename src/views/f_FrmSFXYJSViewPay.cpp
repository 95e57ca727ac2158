// Agreement steps of TfrmSFXYJSView. This file holds the view's minimal behaviour until the
// agreement payment is built: nothing is fetched or paid, and each step says so in the log.
#include <QPainter>

#include "controls/f_ControlKit.h"
#include "entry/f_ServiceAccess.h"
#include "grid/f_VstEditor.h"
#include "views/f_FrmSFXYJSView.h"

void TfrmSFXYJSView::PayActionStep(ISCJYTaxPayItems*, QString&) {
  LogError(LogTag(QStringLiteral("btnTaxPayClick")) + QStringLiteral("三方协议缴款暂不可用，未缴款。"));
}

void TfrmSFXYJSView::btnGXSFXYClick() {
  TraceScope trace(TraceName(QStringLiteral("btnGXSFXYClick")));
  LogError(LogTag(QStringLiteral("btnGXSFXYClick")) + QStringLiteral("三方协议更新暂不可用。"));
}

void TfrmSFXYJSView::DownloadSFXY() { TraceScope trace(TraceName(QStringLiteral("DownloadSFXY"))); }

// No column has an editor yet, so the three drop-down steps below are not reached.
void TfrmSFXYJSView::VSTCreateEditorEvent(IInterface*, int, hvvl::IVTEditLinkPtr& editor) { editor = nullptr; }

void TfrmSFXYJSView::InitCombobox(QWidget* editor, hvvl::TVirtualList*, int, int) {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->clear();
}

void TfrmSFXYJSView::AfterEndEdit(QWidget*, hvvl::TVirtualList*, int, int) { lblHint->hide(); }

void TfrmSFXYJSView::OnComboboxDrawItem(TVSTComboEditor* combo, QPainter& canvas, int index, const QRect& rect, bool) {
  if (!combo) return;
  const QString text = combo->itemText(index);
  canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
  lblHint->SetCaption(text);
  lblHint->show();
}

QString TfrmSFXYJSView::Column12Text(ISCJYTaxPayItem*) { return QString(39, QLatin1Char(' ')); }
