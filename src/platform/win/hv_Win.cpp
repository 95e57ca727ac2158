#include "platform/win/hv_Win.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <map>
#include <unordered_map>

namespace hvwin {

namespace {

// Handles start well away from 0 and step by 4 so that a stray small integer or -1 is never
// mistaken for a window.
constexpr HWND32 kFirstHandle = 0x00010010u;
constexpr HWND32 kHandleStep = 4;

struct HandleRegistry {
  HWND32 next = kFirstHandle;
  std::unordered_map<HWND32, QPointer<QWidget>> widgets;
  std::unordered_map<const QObject*, HWND32> handles;
};

HandleRegistry& Registry() {
  static HandleRegistry* r = new HandleRegistry;  // never destroyed: widgets may outlive statics
  return *r;
}

std::map<std::u16string, void*>& WindowClasses() {
  static auto* m = new std::map<std::u16string, void*>;
  return *m;
}

HWND32 g_applicationHandle = 0;

std::function<bool(const QUrl&)>& WebOpener() {
  static auto* f = new std::function<bool(const QUrl&)>;
  return *f;
}

}  // namespace

HWND32 HandleOf(QWidget* widget) {
  if (!widget) return 0;
  HandleRegistry& r = Registry();
  auto it = r.handles.find(widget);
  if (it != r.handles.end()) return it->second;
  HWND32 h = r.next;
  r.next += kHandleStep;
  if (r.next < kFirstHandle || r.next == 0xFFFFFFFFu) r.next = kFirstHandle;  // wrap, never 0 or -1
  r.widgets[h] = widget;
  r.handles[widget] = h;
  QObject::connect(widget, &QObject::destroyed, [h](QObject* gone) {
    HandleRegistry& reg = Registry();
    reg.widgets.erase(h);
    reg.handles.erase(gone);
  });
  return h;
}

QWidget* WidgetOf(HWND32 handle) {
  if (handle == 0) return nullptr;
  HandleRegistry& r = Registry();
  auto it = r.widgets.find(handle);
  if (it == r.widgets.end()) return nullptr;
  return it->second.data();
}

bool IsWindow(HWND32 handle) { return WidgetOf(handle) != nullptr; }

WindowMessageEvent::WindowMessageEvent(uint32_t message, intptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}

QEvent::Type WindowMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostMessage(HWND32 handle, uint32_t message, intptr_t wParam, intptr_t lParam) {
  QWidget* w = WidgetOf(handle);
  if (!w) return false;
  QCoreApplication::postEvent(w, new WindowMessageEvent(message, wParam, lParam));
  return true;
}

intptr_t SendMessage(HWND32 handle, uint32_t message, intptr_t wParam, intptr_t lParam) {
  QWidget* w = WidgetOf(handle);
  if (!w) return 0;
  WindowMessageEvent ev(message, wParam, lParam);
  QCoreApplication::sendEvent(w, &ev);
  return ev.result;
}

HWND32 GetApplicationHandle() { return g_applicationHandle; }

void SetApplicationHandle(HWND32 handle) { g_applicationHandle = handle; }

QWidget* ApplicationWindow() { return WidgetOf(g_applicationHandle); }

int TaskbarHeight(const QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const int h = screen->geometry().height() - screen->availableGeometry().height();
  return h > 0 ? h : 0;
}

bool RegisterWindowClass(const std::u16string& className, void* windowProcField) {
  if (className.empty()) return false;
  WindowClasses()[className] = windowProcField;
  return true;
}

bool UnregisterWindowClass(const std::u16string& className) { return WindowClasses().erase(className) > 0; }

void* FindWindowClass(const std::u16string& className) {
  auto& m = WindowClasses();
  auto it = m.find(className);
  return it == m.end() ? nullptr : it->second;
}

namespace {

// The address as a browser reads a typed one: no scheme means http. Only a leading name followed
// by "://" is a scheme, so "host:8080/x" has a port and a "://" inside the content is content.
TWebOpenResult ReadWebAddress(const QString& address, QUrl& url) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return TWebOpenResult::NotOpened;
  static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://"));
  const QRegularExpressionMatch m = schemeRe.match(text);
  if (m.hasMatch()) {
    const QString scheme = m.captured(1).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return TWebOpenResult::SchemeRefused;
  }
  // Tolerant like a browser's address bar: the host's content text reaches the page even when it
  // holds blanks, braces or a stray "%" (they travel percent-encoded).
  url = QUrl(m.hasMatch() ? text : QStringLiteral("http://") + text, QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty()) return TWebOpenResult::NotOpened;
  // "name:rest@host" without "://" would read as user and password for the host: a payment page
  // address never carries them, and such a text is no address of one.
  if (!url.userInfo().isEmpty()) return TWebOpenResult::NotOpened;
  return TWebOpenResult::Opened;
}

}  // namespace

TWebOpenResult OpenWebAddressChecked(const QString& address) {
  QUrl url;
  const TWebOpenResult read = ReadWebAddress(address, url);
  if (read != TWebOpenResult::Opened) return read;
  const auto& opener = WebOpener();
  const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
  return opened ? TWebOpenResult::Opened : TWebOpenResult::NotOpened;
}

bool OpenWebAddress(const QString& address) { return OpenWebAddressChecked(address) == TWebOpenResult::Opened; }

void SetWebAddressOpener(std::function<bool(const QUrl&)> opener) { WebOpener() = std::move(opener); }

}  // namespace hvwin
