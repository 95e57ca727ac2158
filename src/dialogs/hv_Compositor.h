// Whether the window system blends translucent windows over what lies beneath them. Without a
// compositing manager on X11 the transparent pixels of a translucent window show as black, so the
// dialogs then draw themselves opaque with a 1-pixel outline instead of a shadow window.
#pragma once

#include <QString>
#include <functional>

struct xcb_connection_t;

namespace hv {

// What the window system says about the compositing manager's selection (_NET_WM_CM_S<screen>).
enum class TSelectionOwner { Owned, Free, Unknown };

// The decision for a platform plug-in name ("xcb", "wayland", "offscreen", ...). Only X11 asks
// the selection; the query is not called for other platforms.
bool CompositingFor(const QString& platformName, const std::function<TSelectionOwner()>& cmSelectionOwner);

// The owner of _NET_WM_CM_S<screen> on an X connection; Unknown without X support or on a
// failed request.
TSelectionOwner X11CompositingSelection(xcb_connection_t* connection, int screen);

// The decision for this process's own window system, asked anew on every call (a compositing
// manager can start or stop while the application runs).
bool CompositingActive();

// Replaces the live decision (tests); a null function restores it.
void SetCompositingQuery(std::function<bool()> query);

}  // namespace hv
