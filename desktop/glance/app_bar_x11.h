#pragma once
// The application-bar service of an X11 desktop, through the EWMH hints on the bar's window:
//   register        _NET_WM_WINDOW_TYPE_DOCK
//   reserve a strip _NET_WM_STRUT_PARTIAL (and _NET_WM_STRUT); an empty strip deletes both
//   always on top   _NET_WM_STATE_ABOVE (_NET_WM_STATE_BELOW at the bottom), set on the window and
//                   asked of the window manager
//   free area       _NET_WORKAREA of the root window (the screen without one), the bar's own strip
//                   given back
//   full screen     the window named by the root's _NET_ACTIVE_WINDOW carries
//                   _NET_WM_STATE_FULLSCREEN: the bars hear of it when it starts and when it ends
//   auto-hide place one bar per edge and X display, kept by a named lock per edge
//                   (platform/ipc/named_lock.h: another holder refuses)
//   taskbar state   0: no desktop reports one here
// The service works on the connection of the program's xcb platform; there is none elsewhere.
#include "desktop/glance/app_bar_service.h"

#include <memory>

namespace glance {

// Null when the program does not run on the xcb platform.
std::unique_ptr<AppBarService> MakeX11AppBarService();

}  // namespace glance
