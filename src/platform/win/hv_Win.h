// Window handles, window messages, the application window and the window-class registry.
// Handles are 32-bit numbers of our own mapped to widgets (winId() is never used: it makes a
// widget native). The registry is process-wide because hvplatform is one shared library.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/hv_PlatformExport.h"

namespace hvwin {

using HWND32 = uint32_t;

// The handle of a widget, assigned on first request; stays valid until the widget is destroyed.
HVPLATFORM_API HWND32 HandleOf(QWidget* widget);
// The widget of a handle, or null when it no longer exists.
HVPLATFORM_API QWidget* WidgetOf(HWND32 handle);
HVPLATFORM_API bool IsWindow(HWND32 handle);

// A window message delivered to the widget of a handle as a custom event.
class HVPLATFORM_API WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t message, intptr_t wParam, intptr_t lParam);
  static QEvent::Type EventType();
  uint32_t message;
  intptr_t wParam;
  intptr_t lParam;
  intptr_t result = 0;  // set by the receiver for SendMessage
};

// Queued delivery; false when the handle is not a window.
HVPLATFORM_API bool PostMessage(HWND32 handle, uint32_t message, intptr_t wParam, intptr_t lParam);
// Immediate delivery; returns the receiver's result, 0 when the handle is not a window.
HVPLATFORM_API intptr_t SendMessage(HWND32 handle, uint32_t message, intptr_t wParam, intptr_t lParam);

// The application window handle: owner of every top-level window of a module.
HVPLATFORM_API HWND32 GetApplicationHandle();
HVPLATFORM_API void SetApplicationHandle(HWND32 handle);
// The widget of the application handle (null when none is set or it is gone).
HVPLATFORM_API QWidget* ApplicationWindow();

// Height of the taskbar (the part of the screen that windows may not cover) on the screen of
// widget, or the primary screen; 0 when there is none.
HVPLATFORM_API int TaskbarHeight(const QWidget* widget = nullptr);

// Window classes: a name and the value of its window-procedure field. Registering a name that is
// already registered replaces the earlier field (the newest host wins).
HVPLATFORM_API bool RegisterWindowClass(const std::u16string& className, void* windowProcField);
HVPLATFORM_API bool UnregisterWindowClass(const std::u16string& className);
// The window-procedure field of a registered class; null when no class has that name.
HVPLATFORM_API void* FindWindowClass(const std::u16string& className);

// Messages the module and its hosts exchange.
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t EmbedView = 0x8301;
constexpr uint32_t ViewHandleChanged = 0x8302;
constexpr uint32_t ViewClosing = 0x8303;

// Payload of WM_COPYDATA (lParam points to it).
struct CopyDataStruct {
  uintptr_t dwData;
  uint32_t cbData;
  const void* lpData;
};

// Opens an http or https address with the desktop's default handler. A scheme is a leading
// [A-Za-z][A-Za-z0-9+.-]* followed by "://"; an address without one is read as http:// + address,
// the way a browser reads a typed address; any other scheme is refused. The text never reaches a
// shell.
enum class TWebOpenResult {
  Opened,
  SchemeRefused,  // a scheme other than http or https
  NotOpened,      // no readable web address, or nothing could start it
};
HVPLATFORM_API TWebOpenResult OpenWebAddressChecked(const QString& address);
// The same; true only when opened.
HVPLATFORM_API bool OpenWebAddress(const QString& address);
// Replaces what opens a checked address (tests); a null function restores the desktop handler.
HVPLATFORM_API void SetWebAddressOpener(std::function<bool(const QUrl&)> opener);

}  // namespace hvwin
