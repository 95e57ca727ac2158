#include "dialogs/f_frmCustomedDlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "controls/f_ControlKit.h"
#include "dialogs/f_ShadowFrame.h"
#include "entry/f_ServiceAccess.h"
#include "platform/win/hv_Win.h"

Tfrm_CustomedDlg::Tfrm_CustomedDlg(QWidget* owner) : Tfrm_DlgBase(owner) {
  pnl_Titile->SetBorder(TKitPanel::Bottom, QColor(227, 228, 232));
  pnl_Bottom->SetBorder(TKitPanel::Top, QColor(209, 211, 216));
  pnlSysTools->setFixedHeight(42);
  lblSysTitle->setFixedHeight(20);
  resize(798, height());
  FormCreate();
}

Tfrm_CustomedDlg::~Tfrm_CustomedDlg() { FormDestroy(); }

void Tfrm_CustomedDlg::FormCreate() {
  Tfrm_DlgBase::FormCreate();
  modal_ = false;
  if (!shadow_) {
    shadow_ = std::make_unique<TFormShadow>();
    shadow_->Attach(this);
  }
}

void Tfrm_CustomedDlg::FormDestroy() {
  if (shadow_) {
    shadow_->Attach(nullptr);
    shadow_.reset();
  }
}

void Tfrm_CustomedDlg::CentreOnScreen() {
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect a = s->availableGeometry();
  move(a.left() + (a.width() - width()) / 2, a.top() + (a.height() - height()) / 2);
}

int Tfrm_CustomedDlg::ShowModal() {
  modal_ = true;
  CentreOnScreen();
  return Tfrm_DlgBase::ShowModal();
}

void Tfrm_CustomedDlg::FormShow() {
  Tfrm_DlgBase::FormShow();
  if (!shadow_) return;
  shadow_->SetEnabledShadow(true);
  if (modal_) {
    if (QWidget* app = hvwin::ApplicationWindow()) shadow_->SetOwnerWindow(app);
  }
}
