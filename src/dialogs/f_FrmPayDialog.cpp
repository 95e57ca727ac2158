#include "dialogs/f_FrmPayDialog.h"

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"

TfrmDialog::TfrmDialog(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("TfrmDialog"));
  SetClientSize(344, 182);
  btn_Close->hide();
  btn_Max->hide();
  btn_Restore->hide();

  imgIcon = new TKitImage(pnlClient);
  imgIcon->setGeometry(32, 25, 24, 24);
  imgIcon->SetPicture(hv::Picture(QStringLiteral("confirm")));
  lblMsg = new TKitLabel(QString(), pnlClient);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  lblMsg->setGeometry(69, 25, 344 - 69 - 12, 24);
  lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  btnLeft = new TKitButton(QStringLiteral("支付完成"), pnl_Bottom, TKitButton::Look::Primary);
  btnLeft->setObjectName(QStringLiteral("btnLeft"));
  btnLeft->setGeometry(74, 12, 88, 32);
  btnCenter = new TKitButton(QStringLiteral("支付未完成"), pnl_Bottom, TKitButton::Look::Plain);
  btnCenter->setObjectName(QStringLiteral("btnCenter"));
  btnCenter->setGeometry(178, 12, 88, 32);
  btnLeft->setDefault(false);
  btnLeft->setAutoDefault(false);
  btnCenter->setAutoDefault(false);
  connect(btnLeft, &QAbstractButton::clicked, this, &TfrmDialog::btnLeftClick);
  connect(btnCenter, &QAbstractButton::clicked, this, &TfrmDialog::btnCenterClick);
}

void TfrmDialog::btnLeftClick() {
  answer_ = 1;
  close();
}

void TfrmDialog::btnCenterClick() {
  answer_ = 2;
  close();
}

int ShowPayDialog(const QString& title, const QString& message) {
  int answer = 0;
  LogFailures(QStringLiteral("[ShowPayDialog]"), [&] {
    TfrmDialog dlg;
    dlg.SetTitle(title);
    dlg.lblMsg->SetCaption(message);
    dlg.ShowModal();
    answer = dlg.Answer();
  });
  return answer;
}
