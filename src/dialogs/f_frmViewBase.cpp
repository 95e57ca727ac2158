#include "dialogs/f_frmViewBase.h"

#include <QCloseEvent>
#include <QDebug>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "input/f_IMEAutoSet.h"

namespace {
// "[Class.handler]": the record of a failure in one of the form's handlers.
QString HandlerTag(const Tfrm_ViewBase& view, const char* handler) {
  return QLatin1Char('[') + view.ViewClassName() + QLatin1Char('.') + QLatin1String(handler) + QLatin1Char(']');
}
}  // namespace

Tfrm_ViewBase::Tfrm_ViewBase(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
  hv::EnsureKit();
  setFont(hv::YaHei(14));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(51, 51, 51));
  pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // the system colour of buttons
  setPalette(pal);
  setAutoFillBackground(true);
  resize(657, 540);
  ime_ = new TIMEAutoSet(this);
}

Tfrm_ViewBase::~Tfrm_ViewBase() = default;

QString Tfrm_ViewBase::ViewClassName() const { return QString::fromLatin1(metaObject()->className()); }

void Tfrm_ViewBase::WriteTraceLine(const QString& suffix) { WriteTraceText(ViewClassName() + QStringLiteral("[]") + suffix); }

void Tfrm_ViewBase::WriteTraceText(const QString& line) {
  try {
    if (!IsServiceFactoryAvailable()) return;
    if (auto share = GetShareData()) share->WriteTrace(HvW(line));
  } catch (const std::exception& e) {
    qDebug() << "trace line not written:" << e.what();
  } catch (...) {
  }
}

bool Tfrm_ViewBase::event(QEvent* e) {
  if (e->type() == hvwin::WindowMessageEvent::EventType()) {
    auto* msg = static_cast<hvwin::WindowMessageEvent*>(e);
    bool handled = false;
    // A message whose handling failed counts as handled: it is not handed on a second time.
    if (!LogFailures(HandlerTag(*this, "WndProc"), [&] { handled = WndProc(msg); }) || handled) return true;
  }
  if (e->type() == QEvent::WindowActivate) {
    WriteTraceLine(QStringLiteral(" FormActivate in"));
    LogFailures(HandlerTag(*this, "FormActivate"), [this] { FormActivate(); });
    WriteTraceLine(QStringLiteral("  FormActivate Out"));
  }
  return QWidget::event(e);
}

bool Tfrm_ViewBase::WndProc(hvwin::WindowMessageEvent* msg) {
  if (msg->message == hvwin::EmbedView) {
    HandleEmbedView(msg->wParam, msg->lParam);
    msg->result = 0;
    return true;
  }
  return false;
}

void Tfrm_ViewBase::HandleEmbedView(intptr_t wParam, intptr_t lParam) {
  container_ = static_cast<hvwin::HWND32>(lParam);
  QWidget* host = hvwin::WidgetOf(container_);
  // Our handles survive reparenting; the handle the container knows is deemed replaced when the
  // view moves under another parent, which is when a window system recreates an embedded window.
  QWidget* parentBefore = parentWidget();
  const hvwin::HWND32 handleBefore = hvwin::HandleOf(this);
  if (host && host != this && !host->isAncestorOf(this) && !isAncestorOf(host)) {
    if (host != parentBefore) setParent(host, Qt::Widget);
  } else if (host && host != parentBefore) {
    host = nullptr;  // a container inside the view itself cannot hold it
  }
  if (wParam) {
    const auto* size = reinterpret_cast<const TEmbedSize*>(wParam);
    setGeometry(0, 0, qMax(0, int(size->Width)), qMax(0, int(size->Height)));
  }
  show();
  if (host) {
    const QRect outer = host->frameGeometry();
    setGeometry(0, 0, outer.width(), outer.height());
  }
  const bool recreated = parentWidget() != parentBefore;
  const hvwin::HWND32 handleNow = hvwin::HandleOf(this);
  if ((recreated || handleNow != handleBefore) && hvwin::IsWindow(container_))
    hvwin::PostMessage(container_, hvwin::ViewHandleChanged, 0, static_cast<intptr_t>(handleNow));
}

void Tfrm_ViewBase::FormShow() {
  if (ime_) ime_->Start();
}

void Tfrm_ViewBase::FormClose(TCloseAction& action) {
  // A host may free the view while it handles ViewClosing: the trace lines must not need it.
  const QString prefix = ViewClassName() + QStringLiteral("[]");
  if (container_ != NoContainer && hvwin::IsWindow(container_))
    hvwin::SendMessage(container_, hvwin::ViewClosing, static_cast<intptr_t>(action), 0);
  WriteTraceText(prefix + QStringLiteral(" FormClose In"));
  WriteTraceText(prefix + QStringLiteral(" FormClose Out"));
}

void Tfrm_ViewBase::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LogFailures(HandlerTag(*this, "FormShow"), [this] { FormShow(); });
}

void Tfrm_ViewBase::closeEvent(QCloseEvent* e) {
  TCloseAction action = caHide;
  const QPointer<Tfrm_ViewBase> self(this);
  // The tag is made before the close handling: the host may free the view in ViewClosing.
  LogFailures(HandlerTag(*this, "FormClose"), [&] { FormClose(action); });
  if (!self) return;  // freed by the host during ViewClosing
  switch (action) {
    case caNone:
      e->ignore();
      return;
    case caFree:
      e->accept();
      deleteLater();
      return;
    case caMinimize:
      e->ignore();
      showMinimized();
      return;
    default:
      e->accept();
  }
}

void Tfrm_ViewBase::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  WriteTraceLine(QStringLiteral("  FormResize in"));
  LogFailures(HandlerTag(*this, "FormResize"), [this] { FormResize(); });
  WriteTraceLine(QStringLiteral("  FormResize Out"));
}
