#include "app/hv_MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace hvhost {

// Built on the first call and kept, so the reference stays valid. The order here is the order in
// the menu and on the toolbar.
const QList<TMenuEntry>& MenuEntries() {
  static const QList<TMenuEntry> entries{
      {"15-01-00-00", QStringLiteral("三方协议缴税")},
      {"15-02-00-00", QStringLiteral("银行端查询缴税")},
      {"15-03-00-00", QStringLiteral("缴款记录查询")},
      {"15-04-00-00", QStringLiteral("银联缴税")},
      {"15-05-00-00", QStringLiteral("扫码缴税")},
  };
  return entries;
}

// An unlisted code serves as its own caption, so its tab still has a title.
QString CaptionOf(const QString& code) {
  for (const auto& e : MenuEntries())
    if (code == QLatin1String(e.code)) return e.caption;
  return code;
}

// ---------------------------------------------------------------- container

TViewContainer::TViewContainer(const QString& code, QWidget* parent) : QWidget(parent), code_(code) {
  setObjectName(QStringLiteral("container_") + code);
}

// Looks the handle up on each call instead of keeping a widget pointer. Null until the view really
// sits inside this container, so a resize never moves a window that lives elsewhere.
QWidget* TViewContainer::View() const {
  QWidget* w = viewHandle_ ? hvwin::WidgetOf(viewHandle_) : nullptr;
  return w && isAncestorOf(w) ? w : nullptr;
}

void TViewContainer::Embed(hvwin::HWND32 view) {
  viewHandle_ = view;
  // Two 32-bit fields, width first, passed by address. The struct is a local, so the address must
  // not be used after Embed returns.
  struct {
    int32_t width, height;
  } size{width(), height()};
  hvwin::SendMessage(view, hvwin::EmbedView, reinterpret_cast<intptr_t>(&size), static_cast<intptr_t>(Handle()));
}

void TViewContainer::ShowMessage(const QString& text) {
  // Made on first use and reused later, with only the text replaced. It belongs to no layout,
  // which is why its geometry is set by hand here and in resizeEvent.
  if (!message_) {
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("containerMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setMargin(40);
    message_->setStyleSheet(QStringLiteral("color:#a33;font-size:15px"));
  }
  message_->setText(text);
  message_->setGeometry(rect());
  // A child added to a parent already on screen stays hidden until shown.
  message_->show();
}

QString TViewContainer::MessageText() const { return message_ ? message_->text() : QString(); }

// The type test must come before the cast. Messages other than the two handled here go on to
// QWidget::event.
bool TViewContainer::event(QEvent* e) {
  if (e->type() == hvwin::WindowMessageEvent::EventType()) {
    auto* msg = static_cast<hvwin::WindowMessageEvent*>(e);
    if (msg->message == hvwin::ViewHandleChanged) {
      // The view's window was recreated: from now on it is known by its new handle.
      viewHandle_ = static_cast<hvwin::HWND32>(msg->lParam);
      // The container's own size has not changed, so no resizeEvent would come to fit the new
      // window.
      if (QWidget* v = View()) v->setGeometry(rect());
      msg->result = 0;
      return true;
    }
    if (msg->message == hvwin::ViewClosing) {
      msg->result = 0;
      // Only passes the message's wParam on; the container neither drops its handle nor leaves its
      // tab here.
      emit ViewClosing(static_cast<int>(msg->wParam));
      return true;
    }
  }
  return QWidget::event(e);
}

void TViewContainer::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (QWidget* v = View()) v->setGeometry(rect());
  if (message_) message_->setGeometry(rect());
}

// ---------------------------------------------------------------- main window

THostMainWindow::THostMainWindow() {
  setObjectName(QStringLiteral("hvhostMainWindow"));
  setWindowTitle(QStringLiteral("经营所得个人所得税缴款"));
  QMenu* menu = menuBar()->addMenu(QStringLiteral("缴税业务(&J)"));
  QToolBar* bar = addToolBar(QStringLiteral("缴税业务"));
  bar->setObjectName(QStringLiteral("menuToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const auto& e : MenuEntries()) {
    const QString code = QLatin1String(e.code);
    auto* a = new QAction(e.caption, this);
    a->setObjectName(QStringLiteral("menu_") + code);
    a->setData(code);
    a->setToolTip(QStringLiteral("%1（%2）").arg(e.caption, code));
    connect(a, &QAction::triggered, this, [this, code] { emit MenuTriggered(code); });
    menu->addAction(a);
    bar->addAction(a);
    actions_ << a;
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);

  pages_ = new QStackedWidget(this);
  placeholder_ = new QLabel(pages_);
  placeholder_->setObjectName(QStringLiteral("placeholder"));
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  placeholder_->setMargin(40);
  placeholder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tabs_ = new QTabWidget(pages_);
  tabs_->setObjectName(QStringLiteral("viewTabs"));
  tabs_->setTabsClosable(true);
  tabs_->setDocumentMode(true);
  connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int i) {
    if (auto* c = qobject_cast<TViewContainer*>(tabs_->widget(i))) emit CloseRequested(c);
  });
  // Ctrl+W and Ctrl+F4 close the current tab as its close button does, wherever the focus is.
  auto* closeTab = new QAction(QStringLiteral("关闭当前页"), this);
  closeTab->setObjectName(QStringLiteral("closeTab"));
  closeTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
  closeTab->setShortcutContext(Qt::WindowShortcut);
  connect(closeTab, &QAction::triggered, this, [this] {
    if (auto* c = qobject_cast<TViewContainer*>(tabs_->currentWidget())) emit CloseRequested(c);
  });
  addAction(closeTab);
  pages_->addWidget(placeholder_);
  pages_->addWidget(tabs_);
  setCentralWidget(pages_);
  SetPlaceholderText(QStringLiteral("请从“缴税业务”菜单选择一项功能。"));

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusText"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(status_, 1);
  // A result text stands in for the standing line while it shows.
  connect(statusBar(), &QStatusBar::messageChanged, status_, [this](const QString& m) { status_->setVisible(m.isEmpty()); });
  resize(1280, 800);
}

TViewContainer* THostMainWindow::AddContainer(const QString& code) {
  auto* c = new TViewContainer(code);
  const int i = tabs_->addTab(c, CaptionOf(code));
  // The close button is a widget of its own that Qt leaves unnamed.
  if (QWidget* close = tabs_->tabBar()->tabButton(i, QTabBar::RightSide))
    close->setAccessibleName(QStringLiteral("关闭“%1”").arg(CaptionOf(code)));
  tabs_->setCurrentWidget(c);
  UpdatePage();
  // Lay the page out now: the view is embedded at the container's size right away.
  if (QWidget* stack = c->parentWidget())
    if (QLayout* l = stack->layout()) l->activate();
  return c;
}

// A container being released is passed over, so its code counts as free and may get a second tab
// while the old one is still there.
TViewContainer* THostMainWindow::ContainerOf(const QString& code) const {
  for (TViewContainer* c : Containers())
    if (c->Code() == code && !c->Releasing()) return c;
  return nullptr;
}

// In tab order, with those being released included.
QList<TViewContainer*> THostMainWindow::Containers() const {
  QList<TViewContainer*> out;
  for (int i = 0; i < tabs_->count(); ++i)
    if (auto* c = qobject_cast<TViewContainer*>(tabs_->widget(i))) out << c;
  return out;
}

void THostMainWindow::Activate(TViewContainer* c) { tabs_->setCurrentWidget(c); }

// removeTab takes the page out but does not delete it, so the container's end is up to the caller.
// For one no longer in the tabs the index is -1 and only the page choice is refreshed.
void THostMainWindow::RemoveContainer(TViewContainer* c) {
  const int i = tabs_->indexOf(c);
  if (i >= 0) tabs_->removeTab(i);
  UpdatePage();
}

void THostMainWindow::SetPlaceholderText(const QString& text) { placeholder_->setText(text); }
void THostMainWindow::SetStatusText(const QString& text) { status_->setText(text); }
QString THostMainWindow::StatusText() const { return status_->text(); }
// The text clears itself after 5000 ms; from then on ShownResult is empty and the standing line is
// visible again.
void THostMainWindow::ShowResult(const QString& text) { statusBar()->showMessage(text, 5000); }
QString THostMainWindow::ShownResult() const { return statusBar()->currentMessage(); }

// Matches the code stored as the action's data in the constructor; null for a code not in
// MenuEntries.
QAction* THostMainWindow::MenuAction(const QString& code) const {
  for (QAction* a : actions_)
    if (a->data().toString() == code) return a;
  return nullptr;
}

void THostMainWindow::UpdatePage() { pages_->setCurrentIndex(tabs_->count() > 0 ? 1 : 0); }

}  // namespace hvhost
