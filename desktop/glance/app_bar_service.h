#pragma once
// AppBarService: what the desktop does for an application bar. The bar asks it to register and
// remove itself, for the free area along an edge, to reserve a strip, to take or give up the
// auto-hide place of an edge (one bar per edge), for the taskbar's state and for its z-order; the
// service tells the bar of changes by calling its notification member (CAppBarDialog::AppBarNotify)
// on the GUI thread.
//
//   | implementation      | where                                                              |
//   |---------------------|--------------------------------------------------------------------|
//   | X11 (app_bar_x11.h) | the program runs on the xcb platform: EWMH hints on the bar window |
//   | null (below)        | any other platform (offscreen): the whole screen is free, no       |
//   |                     | auto-hide places are kept, nothing is reserved                     |
//   | a test's fake       | records the calls, refuses what the test says                      |
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>

namespace glance {

class CAppBarDialog;

// The taskbar's state bits.
inline constexpr uint32_t ABS_AUTOHIDE = 1;
inline constexpr uint32_t ABS_ALWAYSONTOP = 2;

// The notifications a service sends to its bars.
enum class AppBarNotification { StateChange, PosChanged, FullScreenApp, WindowArrange };

enum class ZOrder { Normal, Topmost, Bottom };

class AppBarService {
public:
    virtual ~AppBarService() = default;

    virtual bool Register(CAppBarDialog& bar) = 0;
    virtual void Remove(CAppBarDialog& bar) = 0;
    // The rectangle shrunk to what other bars and panels leave free along the edge.
    virtual QRect QueryPos(CAppBarDialog& bar, int edge, const QRect& proposed) = 0;
    // Reserves the rectangle's strip along the edge; an empty rectangle reserves nothing.
    virtual void SetPos(CAppBarDialog& bar, int edge, const QRect& rect) = 0;
    // Takes (on) or gives up (off) the edge's auto-hide place; false when another bar holds it.
    virtual bool SetAutoHideBar(CAppBarDialog& bar, int edge, bool on) = 0;
    // True when the bar holds the edge's auto-hide place.
    virtual bool IsAutoHideBar(const CAppBarDialog& bar, int edge) = 0;
    virtual uint32_t TaskbarState() = 0;
    virtual void Activate(CAppBarDialog& bar) = 0;
    virtual void WindowPosChanged(CAppBarDialog& bar) = 0;
    virtual void SetZOrder(CAppBarDialog& bar, ZOrder order) = 0;

    // The screen the bar docks on (from 0, 0) and its work area.
    virtual QSize ScreenSize() = 0;
    virtual QRect WorkArea() = 0;
    // The desktop's window animations: the slide is skipped without them.
    virtual bool AnimationsEnabled() = 0;
};

// The service for the platform the program runs on: the X11 one on xcb, else the null one.
std::unique_ptr<AppBarService> MakeAppBarService();
// The null service alone.
std::unique_ptr<AppBarService> MakeNullAppBarService();

}  // namespace glance
