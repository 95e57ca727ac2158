#include "views/f_FrmSMJSView.h"

#include "controls/hv_ControlKit.h"

namespace {
TTaxDueViewSpec SMJSSpec() {
  TTaxDueViewSpec s;
  s.payWay = 4;
  s.noSelectionText = QStringLiteral("请选择列表中需要生成二维码的记录。");
  s.oneRecordOnly = true;
  s.widths = {100, 110, 170, 90, 90, 100, 100, 105, 100, 140, 125, 0};
  s.bblbWidth = 136;
  s.editable = true;  // editable grid, but the view gives no editor
  s.btnOrdeX = 118;
  s.tipsHeight = -1;
  return s;
}
}  // namespace

TfrmSMJSView::TfrmSMJSView(QWidget* owner) : TfrmTaxDueListView(SMJSSpec(), owner) {
  setObjectName(QStringLiteral("TfrmSMJSView"));
  btnSCEWM = AddActionButton(QStringLiteral("btnSCEWM"), QStringLiteral("生成二维码"), 100, 10);
  connect(btnSCEWM, &QAbstractButton::clicked, this, [this] { btnSCEWMClick(); });
  FormCreate();
}

TfrmSMJSView::~TfrmSMJSView() { FormDestroy(); }

void TfrmSMJSView::btnSCEWMClick() { RunPaymentAction(QStringLiteral("btnSCEWMClick")); }
