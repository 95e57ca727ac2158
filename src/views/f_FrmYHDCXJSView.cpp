#include "views/f_FrmYHDCXJSView.h"

#include "controls/hv_ControlKit.h"
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/hv_ViewHost.h"

namespace {
TTaxDueViewSpec YHDCXSpec() {
  TTaxDueViewSpec s;
  s.payWay = 3;
  // The collected reasons each begin with LF CR and follow on lines of their own.
  s.noSelectionText = QStringLiteral("请选择列表中需要打印缴税凭证的记录。") + hv::LfCr();
  s.oneRecordOnly = false;
  s.widths = {90, 100, 180, 90, 90, 100, 90, 100, 100, 160, 145, 0};
  s.bblbWidth = 136;
  s.editable = false;
  s.traceShowVSTGrid = true;
  s.btnOrdeX = 84;
  s.tipsHeight = 93;
  return s;
}
}  // namespace

TfrmYHDCXJSView::TfrmYHDCXJSView(QWidget* owner) : TfrmTaxDueListView(YHDCXSpec(), owner) {
  setObjectName(QStringLiteral("TfrmYHDCXJSView"));
  btnDYJSPZ = AddActionButton(QStringLiteral("btnDYJSPZ"), QStringLiteral("打印"), 65, 10);
  connect(btnDYJSPZ, &QAbstractButton::clicked, this, [this] { btnDYJSPZClick(); });
  FormCreate();
}

TfrmYHDCXJSView::~TfrmYHDCXJSView() { FormDestroy(); }

void TfrmYHDCXJSView::BuildTips(TKitPanel* panel) {
  BuildTipsPanel(panel,
                 {{{QStringLiteral("1、打印银行端缴税凭证后，请及时前往银行缴款，")},
                   {QStringLiteral("逾期将需要作废重打并可能产生滞纳金；"), true}},
                  {{QStringLiteral("2、重新打印后，")},
                   {QStringLiteral("请以最新打印的凭证为准"), true},
                   {QStringLiteral("完成税款缴纳。")}}},
                 {});
}

void TfrmYHDCXJSView::btnDYJSPZClick() { RunPaymentAction(QStringLiteral("btnDYJSPZClick")); }

void TfrmYHDCXJSView::PayActionStep(ISCJYTaxPayItems* pay, QString& msg) {
  ShowPayOrderTip(3);
  startHotTrack(QStringLiteral("jysd"), QStringLiteral("2"));
  HvPtr<ISCJYTaxPayManager> mgr = hv::Need(GetTaxPayManager(), "缴款接口");
  // Only -1 is a failure: any other result means the vouchers were issued.
  if (mgr->PrintBankVoucher(pay, CallContext().get()) == -1) {
    msg += hv::LfCr() + LastErrorText(mgr.get());
    hv::ShowHostMessageBox(hv::TrimControl(msg));
  }
}
