/*
 * Stands in for the system's side of an application bar, so a test can script the answers and read
 * back what the bar asked for. A test fills a FakeDesktop and shares it with a FakeAppBarService,
 * whose methods answer from its current fields and append short texts to its call list. The state
 * getters, IsAutoHideBar and WindowPosChanged leave no entry there.
 */
#pragma once
// An application-bar service for tests: a screen of a fixed size, a free area the test shrinks,
// auto-hide places the test holds, and every call written down in order.
#include "desktop/glance/app_bar.h"
#include "desktop/glance/app_bar_service.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace glance_testing {

struct FakeDesktop {
    QSize screen{1024, 768};
    QRect free{0, 0, 1024, 768};  // what QueryPos leaves of a proposed rectangle
    QRect workArea{0, 0, 1024, 740};
    std::set<int> heldElsewhere;  // auto-hide places other bars hold
    // Maps an edge to its holder; the pointers are not owned and serve only for comparing
    // addresses.
    std::map<int, const glance::CAppBarDialog*> autoHide;
    uint32_t taskbar = 0;
    bool animations = true;
    std::vector<std::string> calls;
};

// Writes left, top, right, bottom with exclusive ends, unlike QRect::right(): x 10 and width 20
// give a right of 30, not 29.
inline std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.x() + r.width()) + "," +
           std::to_string(r.y() + r.height());
}

class FakeAppBarService : public glance::AppBarService {
public:
    explicit FakeAppBarService(std::shared_ptr<FakeDesktop> desktop) : d(std::move(desktop)) {}

    bool Register(glance::CAppBarDialog&) override { return log("Register"), true; }
    void Remove(glance::CAppBarDialog&) override { log("Remove"); }
    QRect QueryPos(glance::CAppBarDialog&, int edge, const QRect& proposed) override {
        log("QueryPos " + std::to_string(edge));
        // With free at 0,30 sized 1024x738, a proposed 0,0 sized 1024x50 comes back as 0,30 sized
        // 1024x20.
        return proposed.intersected(d->free);
    }
    void SetPos(glance::CAppBarDialog&, int edge, const QRect& rect) override {
        log("SetPos " + std::to_string(edge) + " " + (rect.isNull() ? std::string("empty") : text(rect)));
    }
    bool SetAutoHideBar(glance::CAppBarDialog& bar, int edge, bool on) override {
        log("SetAutoHideBar " + std::to_string(edge) + (on ? " on" : " off"));
        if (!on) {
            // Only the current holder gives up the edge; switching off from another bar leaves the
            // holder in place and still returns true.
            if (d->autoHide[edge] == &bar) d->autoHide.erase(edge);
            return true;
        }
        // A refusal comes after the log entry, so failed attempts show in the calls too.
        if (d->heldElsewhere.count(edge)) return false;
        d->autoHide[edge] = &bar;
        return true;
    }
    bool IsAutoHideBar(const glance::CAppBarDialog& bar, int edge) override {
        const auto it = d->autoHide.find(edge);
        // A missing entry and a null one both give false.
        return it != d->autoHide.end() && it->second == &bar;
    }
    uint32_t TaskbarState() override { return d->taskbar; }
    void Activate(glance::CAppBarDialog&) override { log("Activate"); }
    void WindowPosChanged(glance::CAppBarDialog&) override {}
    void SetZOrder(glance::CAppBarDialog&, glance::ZOrder order) override {
        log(std::string("ZOrder ") + (order == glance::ZOrder::Topmost  ? "topmost"
                                      : order == glance::ZOrder::Bottom ? "bottom"
                                                                        : "normal"));
    }
    QSize ScreenSize() override { return d->screen; }
    QRect WorkArea() override { return d->workArea; }
    bool AnimationsEnabled() override { return d->animations; }

    // Must not be null, since the methods dereference it unchecked; shared so the test can read
    // the calls after the service is gone.
    std::shared_ptr<FakeDesktop> d;

private:
    void log(std::string call) { d->calls.push_back(std::move(call)); }
};

}  // namespace glance_testing
