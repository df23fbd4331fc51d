#pragma once
// What the tests of the suite's controls share: the offscreen application and a shown host window,
// a control made in process and sited in that window on demand, a property bag in memory, the
// answer of a property write, and running events until something holds. Link TorvekTestingControls.
//
//     torvek_testing::SitedOf<CollTreeView> s;      // made, not yet sited
//     s.set(tree_view::CheckBoxes, true);           // settings written before the widget exists
//     s.site(QRect(10, 10, 300, 250));              // the widget is made now
//     s.control->tree() ...                         // what the control keeps, linked in
#include "platform/com/com.h"
#include "platform/com/control/control.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace torvek_testing {

// The application, made before any widget of the test.
void controlApp();
struct WithApp {
    WithApp() { controlApp(); }
};

// A shown top-level host window for sited controls.
struct Host : WithApp {
    Host();
    QWidget window;
};

// A control of any kind, made windowless; site() activates it in place in its own host window,
// and it is closed again when the fixture goes.
class SitedControl {
public:
    template <class C>
    static std::unique_ptr<SitedControl> make() {
        controlApp();
        com::Ptr<C> control = com::make<C>();
        return std::make_unique<SitedControl>(*control);
    }
    explicit SitedControl(control::ControlCore& core);
    virtual ~SitedControl();
    SitedControl(const SitedControl&) = delete;
    SitedControl& operator=(const SitedControl&) = delete;

    // In-place activation at the rectangle of the host window, through the client site given (none:
    // the control has no site).
    void site(const QRect& rect, control::IOleClientSite* clientSite = nullptr);
    void set(com::DISPID id, bool on) { put(id, com::Variant(on)); }
    void put(com::DISPID id, const com::Variant& value);

    QWidget* widget() const { return core->widget(); }
    template <class W>
    W* as() const {
        return qobject_cast<W*>(widget());
    }

    Host host;
    control::ControlCore* core;
    com::Ptr<com::IUnknown> unknown;
    com::Ptr<com::IDispatch> dispatch;
    bool sited = false;
};

// The same with the control's own class at hand.
template <class C>
class SitedOf : public SitedControl {
public:
    SitedOf() : SitedOf((controlApp(), com::make<C>())) {}
    com::Ptr<C> control;

private:
    explicit SitedOf(com::Ptr<C> made) : SitedControl(*made), control(std::move(made)) {}
};

// A property bag in memory that remembers the order of the first writes.
class MemoryBag : public com::Object<MemoryBag, control::IPropertyBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F10}"),
                                              .name = "MemoryBag"};
    std::map<std::string, com::Variant> values;
    std::vector<std::string> order;
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override;
    com::HRESULT Write(const char* name, com::VARIANT* value) override;
};

// What a property write answered: S_OK, or the error it failed with.
com::HRESULT putResult(com::IDispatch* control, com::DISPID id, const com::Variant& value);

// Runs events until the condition holds (at most about two seconds); true when it did.
bool runUntil(const std::function<bool()>& done);
void drainEvents();

}  // namespace torvek_testing
