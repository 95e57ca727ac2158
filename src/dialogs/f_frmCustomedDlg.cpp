#include "dialogs/f_frmCustomedDlg.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_ShadowFrame.h"
#include "dialogs/hv_Compositor.h"
#include "entry/hv_ServiceAccess.h"
#include "platform/win/hv_Win.h"

namespace {

// The dialog's 1-pixel outline, drawn over its panels. A child that covers the dialog but is
// masked to the outline ring, so it neither hides nor catches anything inside.
class TDialogOutline : public QWidget {
 public:
  explicit TDialogOutline(QWidget* dialog) : QWidget(dialog) {
    setObjectName(QStringLiteral("dlgOutline"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    dialog->installEventFilter(this);
    Fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent()) {
      if (e->type() == QEvent::Resize) Fit();
      // Children added later would cover the ring.
      else if (e->type() == QEvent::ChildAdded || e->type() == QEvent::Show) raise();
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = Tfrm_CustomedDlg::OutlineWidth;
    const QRect r = rect();
    p.fillRect(QRect(0, 0, r.width(), w), Tfrm_CustomedDlg::OutlineColour);
    p.fillRect(QRect(0, r.height() - w, r.width(), w), Tfrm_CustomedDlg::OutlineColour);
    p.fillRect(QRect(0, 0, w, r.height()), Tfrm_CustomedDlg::OutlineColour);
    p.fillRect(QRect(r.width() - w, 0, w, r.height()), Tfrm_CustomedDlg::OutlineColour);
  }

 private:
  void Fit() {
    const QRect r(QPoint(0, 0), parentWidget()->size());
    setGeometry(r);
    const int w = Tfrm_CustomedDlg::OutlineWidth;
    setMask(QRegion(r).subtracted(QRegion(r.adjusted(w, w, -w, -w))));
    raise();
  }
};

// Makes owner's window the owner of w's window (its transient parent), without reparenting w.
void SetWindowOwner(QWidget* w, QWidget* owner) {
  if (!w || !owner || owner->window() == w) return;
  QWindow* ownerWindow = owner->window()->windowHandle();
  if (w->windowHandle() && ownerWindow) w->windowHandle()->setTransientParent(ownerWindow);
}

}  // namespace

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
  if (!outline_) {
    outline_ = new TDialogOutline(this);
    outline_->hide();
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

bool Tfrm_CustomedDlg::Outlined() const { return outline_ && outline_->isVisibleTo(this); }

QWidget* Tfrm_CustomedDlg::MainForm() {
  if (QWidget* app = hvwin::ApplicationWindow())
    if (auto* main = qobject_cast<QMainWindow*>(app->window())) return main;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w)) return main;
  return nullptr;
}

int Tfrm_CustomedDlg::ShowModal() {
  modal_ = true;
  CentreOnScreen();
  return Tfrm_DlgBase::ShowModal();
}

void Tfrm_CustomedDlg::FormShow() {
  Tfrm_DlgBase::FormShow();
  if (!shadow_) return;
  const bool composited = hv::CompositingActive();
  if (outline_) outline_->setVisible(!composited);
  shadow_->SetEnabledShadow(composited);
  if (modal_) {
    if (QWidget* form = MainForm()) {
      shadow_->SetOwnerWindow(form);
      SetWindowOwner(this, form);
    }
  }
}
