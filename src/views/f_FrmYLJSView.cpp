#include "views/f_FrmYLJSView.h"

#include "controls/hv_ControlKit.h"

namespace {
TTaxDueViewSpec YLJSSpec() {
  TTaxDueViewSpec s;
  s.payWay = 2;
  s.noSelectionText = QStringLiteral("请选择列表中需要缴款的记录。");
  s.oneRecordOnly = true;
  // Both periods widened to hold a whole date in the CJK fonts at hand.
  s.widths = {90, 100, 180, 98, 98, 100, 100, 85, 100, 140, 140, 0};
  s.bblbWidth = 136;
  s.editable = false;
  s.btnOrdeX = 108;
  s.tipsHeight = 108;
  return s;
}
}  // namespace

TfrmYLJSView::TfrmYLJSView(QWidget* owner) : TfrmTaxDueListView(YLJSSpec(), owner) {
  setObjectName(QStringLiteral("TfrmYLJSView"));
  btnTaxPay = AddActionButton(QStringLiteral("btnTaxPay"), QStringLiteral("立即缴税"), 88, 10);
  connect(btnTaxPay, &QAbstractButton::clicked, this, [this] { btnTaxPayClick(); });
  FormCreate();
}

TfrmYLJSView::~TfrmYLJSView() { FormDestroy(); }

void TfrmYLJSView::btnTaxPayClick() { RunPaymentAction(QStringLiteral("btnTaxPayClick")); }

void TfrmYLJSView::BuildTips(TKitPanel* panel) {
  BuildTipsPanel(panel,
                 {{{QStringLiteral("1、银联缴税方式对浏览器及版本有一定的要求，具体可查询银联网站。")},
                   {QStringLiteral("请将支持银联缴款的浏览器设置为默认浏览器"), true},
                   {QStringLiteral("，如果跳转到银联缴款浏览器")}},
                  {{QStringLiteral("界面失败造成缴税操作未完成，")},
                   {QStringLiteral("可通过支付订单管理作废订单后再次获取欠税信息并缴款。"), true}},
                  {{QStringLiteral("2、跳转到银联缴款浏览器界面后，")},
                   {QStringLiteral("请尽量保证缴款成功"), false, true},
                   {QStringLiteral("，如果缴税操作未完成，可通过支付订单管理作废订单后再次获取欠税信息并缴款。")}}},
                 {0, 28, 0});
}
