#include "dialogs/f_frmDlgBase.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "controls/hv_ControlKit.h"
#include "dialogs/hv_Pictures.h"
#include "entry/hv_ServiceAccess.h"
#include "input/f_IMEAutoSet.h"
#include "platform/win/hv_Win.h"

namespace {
QWidget* OwnerOrApplication(QWidget* owner) { return owner ? owner : hvwin::ApplicationWindow(); }
}  // namespace

Tfrm_DlgBase::Tfrm_DlgBase(QWidget* owner)
    : QDialog(OwnerOrApplication(owner), Qt::Dialog | Qt::FramelessWindowHint) {
  hv::EnsureKit();
  setFont(hv::YaHei(14));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(51, 51, 51));
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  setModal(true);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // The title bar's pictures, crisp on scaled screens.
  const qreal dpr = devicePixelRatioF();
  const auto Pic = [dpr](const char* name) { return hv::PictureFor(QStringLiteral("kit"), QLatin1String(name), dpr); };

  pnl_Titile = new TKitPanel(this);
  pnl_Titile->setObjectName(QStringLiteral("pnl_Titile"));
  pnl_Titile->setFixedHeight(44);
  pnl_Titile->SetBackgroundPicture(hv::Picture(QStringLiteral("title_bg")));
  btn_SysTitile = new TKitImageButton(pnl_Titile);
  btn_SysTitile->setObjectName(QStringLiteral("btn_SysTitile"));
  btn_SysTitile->SetPictures(Pic("dialog_icon"));
  btn_SysTitile->setGeometry(5, 15, 16, 16);
  btn_SysTitile->setFocusPolicy(Qt::NoFocus);
  btn_SysTitile->setCursor(Qt::ArrowCursor);
  btn_SysTitile->hide();
  lblSysTitle = new TKitLabel(QStringLiteral("标题"), pnl_Titile, 14, QColor(51, 51, 51), true);
  lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
  lblSysTitle->move(16, 12);
  pnlSysTools = new TKitPanel(pnl_Titile, Qt::transparent);
  pnlSysTools->setObjectName(QStringLiteral("pnlSysTools"));
  btn_Restore = new TKitImageButton(pnlSysTools);
  btn_Restore->setObjectName(QStringLiteral("btn_Restore"));
  btn_Restore->SetPictures(Pic("restore"), Pic("restore_hover"));
  btn_Restore->SetAccessibleCaption(QStringLiteral("还原"));
  btn_Restore->setGeometry(42, 5, 26, 26);
  btn_Restore->hide();
  btn_Max = new TKitImageButton(pnlSysTools);
  btn_Max->setObjectName(QStringLiteral("btn_Max"));
  btn_Max->SetPictures(Pic("max"), Pic("max_hover"));
  btn_Max->SetAccessibleCaption(QStringLiteral("最大化"));
  btn_Max->setGeometry(42, 5, 26, 26);
  btn_Max->hide();
  btn_Close = new TKitImageButton(pnlSysTools);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  btn_Close->SetPictures(Pic("close"), Pic("close_hover"));
  btn_Close->SetAccessibleCaption(QStringLiteral("关闭"));
  btn_Close->setGeometry(74, 12, 17, 17);

  pnlClient = new TKitPanel(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  pnl_Bottom = new TKitPanel(this);
  pnl_Bottom->setObjectName(QStringLiteral("pnl_Bottom"));
  pnl_Bottom->setFixedHeight(56);
  lay->addWidget(pnl_Titile);
  lay->addWidget(pnlClient, 1);
  lay->addWidget(pnl_Bottom);

  // Like a window manager's title buttons they take no keyboard focus: the first focus belongs to
  // the dialog's own controls, and Esc closes.
  for (QWidget* b : {static_cast<QWidget*>(btn_Restore), static_cast<QWidget*>(btn_Max), static_cast<QWidget*>(btn_Close)})
    b->setFocusPolicy(Qt::NoFocus);

  connect(btn_Close, &QAbstractButton::clicked, this, &Tfrm_DlgBase::btn_CloseClick);
  connect(btn_Max, &QAbstractButton::clicked, this, &Tfrm_DlgBase::pnl_TitileDblClick);
  connect(btn_Restore, &QAbstractButton::clicked, this, &Tfrm_DlgBase::pnl_TitileDblClick);
  BindTitleBar(pnl_Titile);
  BindTitleBar(btn_SysTitile);
  BindTitleBar(lblSysTitle);
  BindTitleBar(pnlSysTools);

  resize(604, 420);
  FormCreate();
}

Tfrm_DlgBase::~Tfrm_DlgBase() = default;

void Tfrm_DlgBase::FormCreate() {
  if (!ime_) ime_ = new TIMEAutoSet(this);
}

void Tfrm_DlgBase::FormShow() {
  if (ime_) ime_->Start();
}

void Tfrm_DlgBase::SetTitle(const QString& title) {
  lblSysTitle->SetCaption(title);
  lblSysTitle->adjustSize();
  setWindowTitle(title);
  setAccessibleName(title);
}

QString Tfrm_DlgBase::Title() const { return lblSysTitle->text(); }

void Tfrm_DlgBase::SetClientSize(int width, int height) { resize(width, height); }

void Tfrm_DlgBase::SetModalResult(int r) { done(r); }

void Tfrm_DlgBase::done(int r) {
  LogFailures(HandlerTag("FormClose"), [this] { FormClose(); });
  QDialog::done(r);
}

void Tfrm_DlgBase::BindTitleBar(QWidget* w) {
  if (w) w->installEventFilter(this);
}

bool Tfrm_DlgBase::eventFilter(QObject* watched, QEvent* e) {
  if (!watched->isWidgetType()) return QDialog::eventFilter(watched, e);
  // Buttons on the title bar keep their own clicks.
  if (qobject_cast<QAbstractButton*>(watched) && watched != btn_SysTitile) return QDialog::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) pnl_TitileMouseDown(me);
      break;
    }
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) {
        manualDrag_ = false;
        pnl_TitileDblClick();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (manualDrag_) {
        auto* me = static_cast<QMouseEvent*>(e);
        move(me->globalPosition().toPoint() - dragOffset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      manualDrag_ = false;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, e);
}

void Tfrm_DlgBase::pnl_TitileMouseDown(QMouseEvent* e) {
  if (maximised_ || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return;
  // The platform's own move where it has one; following the mouse ourselves otherwise.
  QWindow* wh = windowHandle();
  if (wh && wh->startSystemMove()) return;
  manualDrag_ = true;
  dragOffset_ = (e ? e->globalPosition().toPoint() : QCursor::pos()) - frameGeometry().topLeft();
}

void Tfrm_DlgBase::pnl_TitileDblClick() {
  // The maximised state is kept here rather than in the window system's state: a frameless window's
  // state notice can arrive after the user has already restored it and would maximise it again.
  if (maximised_ || (windowState() & Qt::WindowMaximized)) {
    maximised_ = false;
    setProperty("hvMaximised", false);
    if (windowState() & Qt::WindowMaximized) setWindowState(windowState() & ~Qt::WindowMaximized);
    if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    btn_Max->show();
    btn_Restore->hide();
  } else {
    normalGeometry_ = geometry();
    maximised_ = true;
    setProperty("hvMaximised", true);
    FitToWorkArea();
    btn_Max->hide();
    btn_Restore->show();
  }
}

void Tfrm_DlgBase::FitToWorkArea() {
  // The work area is the screen less its task bars: the screen's available geometry.
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return;
  setGeometry(s->availableGeometry());
}

void Tfrm_DlgBase::btn_CloseClick() { close(); }

void Tfrm_DlgBase::RefreshModalStateSafe() {
  try {
    if (!IsServiceFactoryAvailable()) return;
    if (auto share = GetShareData()) share->RefreshModalState();
  } catch (const std::exception& e) {
    qDebug() << "RefreshModalState failed:" << e.what();
  } catch (...) {
  }
}

int Tfrm_DlgBase::RunModal() { return exec(); }

int Tfrm_DlgBase::ShowModal() {
  RefreshModalStateSafe();
  // Also when the modal loop raises: the host's modal state must not stay behind.
  const auto refresh = qScopeGuard([this] { RefreshModalStateSafe(); });
  return RunModal();
}

void Tfrm_DlgBase::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  LogFailures(HandlerTag("FormShow"), [this] { FormShow(); });
}

QString Tfrm_DlgBase::HandlerTag(const char* handler) const {
  return QLatin1Char('[') + QLatin1String(metaObject()->className()) + QLatin1Char('.') + QLatin1String(handler) +
         QLatin1Char(']');
}

void Tfrm_DlgBase::LayoutTitle() {
  const int w = pnl_Titile->width();
  pnlSysTools->setGeometry(w - 100, 0, 100, pnl_Titile->height());
  lblSysTitle->adjustSize();
  lblSysTitle->setMaximumWidth(qMax(0, w - 100 - lblSysTitle->x()));
}

void Tfrm_DlgBase::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  layout()->activate();
  LayoutTitle();
}
