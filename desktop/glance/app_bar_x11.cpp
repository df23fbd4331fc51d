#include "desktop/glance/app_bar_x11.h"

#include "desktop/glance/app_bar.h"
#include "platform/ipc/named_lock.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace glance {
namespace {

// The X display a lock name belongs to, in characters a file name takes.
std::string displayName() {
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class X11AppBarService : public AppBarService, public QAbstractNativeEventFilter {
public:
    explicit X11AppBarService(xcb_connection_t* connection) : connection_(connection) {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
        ready_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
        if (!ready_)
            return;
        root_ = ewmh_.screens[0]->root;
        // Changes of the active window come as property changes of the root window.
        const xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr);
        uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (attributes) {
            mask |= attributes->your_event_mask;
            std::free(const_cast<xcb_get_window_attributes_reply_t*>(attributes));
        }
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11AppBarService() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        if (ready_)
            xcb_ewmh_connection_wipe(&ewmh_);
    }
    bool ready() const { return ready_; }

    bool Register(CAppBarDialog& bar) override {
        bars_.insert(&bar);
        xcb_atom_t dock = ewmh_._NET_WM_WINDOW_TYPE_DOCK;
        xcb_ewmh_set_wm_window_type(&ewmh_, windowOf(bar), 1, &dock);
        xcb_flush(connection_);
        return true;
    }
    void Remove(CAppBarDialog& bar) override {
        bars_.erase(&bar);
        SetPos(bar, DockNone, QRect());
        for (int edge = ABE_LEFT; edge <= ABE_BOTTOM; ++edge)
            if (holders_[edge] == &bar) {
                locks_[edge].release();
                holders_[edge] = nullptr;
            }
    }
    QRect QueryPos(CAppBarDialog& bar, int, const QRect& proposed) override {
        QRect free = workAreaWithout(bar);
        return proposed.intersected(free.isEmpty() ? proposed : free);
    }
    void SetPos(CAppBarDialog& bar, int edge, const QRect& rect) override {
        const xcb_window_t window = windowOf(bar);
        const QSize screen = ScreenSize();
        xcb_ewmh_wm_strut_partial_t strut{};
        const int left = std::max(rect.x(), 0), top = std::max(rect.y(), 0);
        const int right = std::min(rect.x() + rect.width(), screen.width());
        const int bottom = std::min(rect.y() + rect.height(), screen.height());
        if (!rect.isEmpty() && right > left && bottom > top) {
            switch (edge) {
            case ABE_LEFT: strut.left = right, strut.left_start_y = top, strut.left_end_y = bottom - 1; break;
            case ABE_TOP: strut.top = bottom, strut.top_start_x = left, strut.top_end_x = right - 1; break;
            case ABE_RIGHT:
                strut.right = screen.width() - left, strut.right_start_y = top, strut.right_end_y = bottom - 1;
                break;
            case ABE_BOTTOM:
                strut.bottom = screen.height() - top, strut.bottom_start_x = left, strut.bottom_end_x = right - 1;
                break;
            default: break;
            }
        }
        const bool any = strut.left || strut.right || strut.top || strut.bottom;
        if (any) {
            xcb_ewmh_set_wm_strut_partial(&ewmh_, window, strut);
            xcb_ewmh_set_wm_strut(&ewmh_, window, strut.left, strut.right, strut.top, strut.bottom);
            reserved_[&bar] = strut;
        } else {
            xcb_delete_property(connection_, window, ewmh_._NET_WM_STRUT_PARTIAL);
            xcb_delete_property(connection_, window, ewmh_._NET_WM_STRUT);
            reserved_.erase(&bar);
        }
        xcb_flush(connection_);
    }
    bool SetAutoHideBar(CAppBarDialog& bar, int edge, bool on) override {
        if (edge < ABE_LEFT || edge > ABE_BOTTOM)
            return false;
        if (!on) {
            if (holders_[edge] == &bar) {
                locks_[edge].release();
                holders_[edge] = nullptr;
            }
            return true;
        }
        if (holders_[edge] == &bar)
            return true;
        if (holders_[edge] || !locks_[edge].acquire("GlanceAutoHideBar." + std::to_string(edge) + "." + displayName()))
            return false;
        holders_[edge] = &bar;
        return true;
    }
    bool IsAutoHideBar(const CAppBarDialog& bar, int edge) override {
        return edge >= ABE_LEFT && edge <= ABE_BOTTOM && holders_[edge] == &bar;
    }
    uint32_t TaskbarState() override { return 0; }
    void Activate(CAppBarDialog&) override {}
    void WindowPosChanged(CAppBarDialog&) override {}
    void SetZOrder(CAppBarDialog& bar, ZOrder order) override {
        const xcb_window_t window = windowOf(bar);
        std::array<xcb_atom_t, 1> state{order == ZOrder::Topmost ? ewmh_._NET_WM_STATE_ABOVE : ewmh_._NET_WM_STATE_BELOW};
        const uint32_t count = order == ZOrder::Normal ? 0 : 1;
        xcb_ewmh_set_wm_state(&ewmh_, window, count, state.data());
        // A window manager takes the change from a request; without one the property stands.
        const xcb_ewmh_wm_state_action_t above =
            order == ZOrder::Topmost ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE;
        const xcb_ewmh_wm_state_action_t below =
            order == ZOrder::Bottom ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE;
        xcb_ewmh_request_change_wm_state(&ewmh_, 0, window, above, ewmh_._NET_WM_STATE_ABOVE, 0,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        xcb_ewmh_request_change_wm_state(&ewmh_, 0, window, below, ewmh_._NET_WM_STATE_BELOW, 0,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        xcb_flush(connection_);
    }
    QSize ScreenSize() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize(ewmh_.screens[0]->width_in_pixels, ewmh_.screens[0]->height_in_pixels);
    }
    QRect WorkArea() override {
        xcb_ewmh_get_workarea_reply_t areas;
        if (xcb_ewmh_get_workarea_reply(&ewmh_, xcb_ewmh_get_workarea(&ewmh_, 0), &areas, nullptr)) {
            QRect area;
            if (areas.workarea_len > 0)
                area = QRect(areas.workarea[0].x, areas.workarea[0].y, areas.workarea[0].width, areas.workarea[0].height);
            xcb_ewmh_get_workarea_reply_wipe(&areas);
            if (!area.isEmpty())
                return area;
        }
        return QRect(QPoint(0, 0), ScreenSize());
    }
    bool AnimationsEnabled() override { return true; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == root_ && property->atom == ewmh_._NET_ACTIVE_WINDOW)
            activeWindowChanged();
        return false;
    }

private:
    xcb_window_t windowOf(CAppBarDialog& bar) { return static_cast<xcb_window_t>(bar.winId()); }

    // The work area with the bar's own strip given back: the bar asks where it may go.
    QRect workAreaWithout(CAppBarDialog& bar) {
        QRect area = WorkArea();
        const auto own = reserved_.find(&bar);
        if (own == reserved_.end())
            return area;
        const QSize screen = ScreenSize();
        const xcb_ewmh_wm_strut_partial_t& s = own->second;
        if (s.top && area.top() == static_cast<int>(s.top)) area.setTop(0);
        if (s.left && area.left() == static_cast<int>(s.left)) area.setLeft(0);
        if (s.bottom && area.bottom() + 1 == screen.height() - static_cast<int>(s.bottom)) area.setBottom(screen.height() - 1);
        if (s.right && area.right() + 1 == screen.width() - static_cast<int>(s.right)) area.setRight(screen.width() - 1);
        return area;
    }

    void activeWindowChanged() {
        bool fullScreen = false;
        xcb_window_t active = XCB_NONE;
        if (xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, 0), &active, nullptr) &&
            active != XCB_NONE) {
            xcb_ewmh_get_atoms_reply_t states;
            if (xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, active), &states, nullptr)) {
                for (uint32_t i = 0; i < states.atoms_len; ++i)
                    if (states.atoms[i] == ewmh_._NET_WM_STATE_FULLSCREEN) fullScreen = true;
                xcb_ewmh_get_atoms_reply_wipe(&states);
            }
        }
        if (fullScreen == fullScreenOpen_)
            return;
        fullScreenOpen_ = fullScreen;
        const std::set<CAppBarDialog*> bars = bars_;
        for (CAppBarDialog* bar : bars)
            bar->AppBarNotify(AppBarNotification::FullScreenApp, fullScreen ? 1 : 0);
    }

    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    bool ready_ = false;
    xcb_window_t root_ = XCB_NONE;
    std::set<CAppBarDialog*> bars_;
    std::map<CAppBarDialog*, xcb_ewmh_wm_strut_partial_t> reserved_;
    std::array<ipc::NamedLock, 4> locks_;
    std::array<CAppBarDialog*, 4> holders_{};
    bool fullScreenOpen_ = false;
};

}  // namespace

std::unique_ptr<AppBarService> MakeX11AppBarService() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    auto service = std::make_unique<X11AppBarService>(x11->connection());
    if (!service->ready())
        return nullptr;
    return service;
}

}  // namespace glance
