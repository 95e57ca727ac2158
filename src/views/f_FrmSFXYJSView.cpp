#include "views/f_FrmSFXYJSView.h"

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "views/hv_ViewHost.h"

namespace {
TTaxDueViewSpec SFXYSpec() {
  TTaxDueViewSpec s;
  s.payWay = 1;
  s.noSelectionText = QStringLiteral("请选择列表中需要缴款的记录。");
  s.oneRecordOnly = false;
  // 证件类型, both periods and 报表类型 widened to hold their longest texts in the CJK fonts at hand.
  s.widths = {90, 171, 180, 98, 98, 101, 85, 85, 100, 145, 130, 175};
  s.bblbWidth = 153;
  s.editable = true;
  s.useCodeList = true;
  s.btnOrdeX = 108;
  s.tipsHeight = 0;  // an empty tips panel
  return s;
}
}  // namespace

TfrmSFXYJSView::TfrmSFXYJSView(QWidget* owner) : TfrmTaxDueListView(SFXYSpec(), owner) {
  setObjectName(QStringLiteral("TfrmSFXYJSView"));
  btnTaxPay = AddActionButton(QStringLiteral("btnTaxPay"), QStringLiteral("立即缴税"), 88, 10);
  connect(btnTaxPay, &QAbstractButton::clicked, this, [this] { btnTaxPayClick(); });
  btnGXSFXY = AddActionButton(QStringLiteral("btnGXSFXY"), QStringLiteral("更新三方协议"), 110, 228);
  connect(btnGXSFXY, &QAbstractButton::clicked, this,
          [this] { LogFailures(LogTag(QStringLiteral("btnGXSFXYClick")), [this] { btnGXSFXYClick(); }); });
  lblHint = new TKitLabel(QStringLiteral("hint"), pnlBtn, 14, hv::color::Orange);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  lblHint->hide();
  FormCreate();
}

TfrmSFXYJSView::~TfrmSFXYJSView() { FormDestroy(); }

void TfrmSFXYJSView::btnTaxPayClick() { RunPaymentAction(QStringLiteral("btnTaxPayClick")); }

void TfrmSFXYJSView::ConfigureGrid(TVSTGridViewer* grid) {
  grid->SetOnCreateEditor([this](IInterface* item, int column, hvvl::IVTEditLinkPtr& editor) {
    VSTCreateEditorEvent(item, column, editor);
  });
}

void TfrmSFXYJSView::LayoutButtonBar() {
  if (!lblHint || !btnSearch) return;
  // Right-aligned before the search toggle, resting on the bar's bottom.
  const int right = btnSearch->x() - 10;
  const int left = btnGXSFXY ? btnGXSFXY->geometry().right() + 10 : 0;
  lblHint->setGeometry(left, 0, qMax(0, right - left), kButtonBarHeight - 4);
}
