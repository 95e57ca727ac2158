#include "dialogs/hv_Compositor.h"

#include <QGuiApplication>
#include <cstdlib>

#if defined(HV_HAVE_XCB)
#include <xcb/xcb.h>
#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif
#endif

namespace hv {

bool CompositingFor(const QString& platformName, const std::function<TSelectionOwner()>& cmSelectionOwner) {
  const QString p = platformName.toLower();
  if (p == QLatin1String("xcb")) return cmSelectionOwner && cmSelectionOwner() == TSelectionOwner::Owned;
  // Wayland, Windows and macOS always compose. Offscreen and minimal render into images that keep
  // their alpha, which is what grabs and screenshots of the dialogs show.
  static const char* const composed[] = {"wayland", "wayland-egl", "windows", "cocoa", "ios", "offscreen", "minimal",
                                         "minimalegl"};
  for (const char* c : composed)
    if (p == QLatin1String(c)) return true;
  // Frame-buffer and remote platforms (linuxfb, eglfs, vnc, ...): not assumed; opaque is always right.
  return false;
}

TSelectionOwner X11CompositingSelection(xcb_connection_t* connection, int screen) {
#if defined(HV_HAVE_XCB)
  if (!connection || xcb_connection_has_error(connection) || screen < 0) return TSelectionOwner::Unknown;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
  if (!atom) return TSelectionOwner::Unknown;
  const xcb_atom_t a = atom->atom;
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, a), nullptr);
  if (!owner) return TSelectionOwner::Unknown;
  const bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned ? TSelectionOwner::Owned : TSelectionOwner::Free;
#else
  (void)connection;
  (void)screen;
  return TSelectionOwner::Unknown;
#endif
}

namespace {
TSelectionOwner OwnSelection() {
#if defined(HV_HAVE_XCB) && QT_CONFIG(xcb)
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return TSelectionOwner::Unknown;
  // The screen of the display Qt opened: the number after the dot of DISPLAY, 0 without one.
  int screen = 0;
  const QByteArray display = qgetenv("DISPLAY");
  char* host = nullptr;
  int number = 0;
  if (!display.isEmpty() && xcb_parse_display(display.constData(), &host, &number, &screen) == 0) screen = 0;
  std::free(host);
  return X11CompositingSelection(x11->connection(), screen);
#else
  return TSelectionOwner::Unknown;
#endif
}
std::function<bool()>& Override() {
  static std::function<bool()> query;
  return query;
}
}  // namespace

void SetCompositingQuery(std::function<bool()> query) { Override() = std::move(query); }

bool CompositingActive() {
  if (Override()) return Override()();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return CompositingFor(QGuiApplication::platformName(), OwnSelection);
}

}  // namespace hv
