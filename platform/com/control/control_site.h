#pragma once
// The host side: a site that creates a control by ProgID as a child of a host widget, hands it the
// ambient properties, and sinks its events into handler functions by dispatch id; and the base of
// typed wrappers that invoke a control's members by dispatch id.
//
//   auto site = control::ControlSite::create("Vendor.Gauge.1", frame, {.id = 100, .rect = r});
//   site->onEvent(1, [](control::EventArgs& e) { use(e.value(0).toInt32()); });
//   site->onCommand([](int id, int32_t code) { childNotified(id, code); });
//   class CGauge : public control::ControlWrapper {
//   public:
//       int32_t GetValue() { return get(1).toInt32(); }
//       void SetValue(int32_t v) { set(1, v); }
//   };
#include "platform/com/control/ole_control.h"
#include "torvekcontrol_export.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace control {

// The arguments of an event, left to right; by-reference ones can be written back.
class TORVEKCONTROL_EXPORT EventArgs {
public:
    explicit EventArgs(com::DISPPARAMS& params) : params_(params) {}
    uint32_t count() const { return params_.cArgs; }
    // The argument as passed (a by-reference variant for out-arguments).
    VARIANT& raw(uint32_t index) const;
    // The argument's value (by-reference ones read through).
    com::Variant value(uint32_t index) const;
    // Writes into a by-reference argument, converting to its type.
    void set(uint32_t index, const com::Variant& value);

private:
    com::DISPPARAMS& params_;
};

using EventHandler = std::function<void(EventArgs&)>;
// A command a control raised: the control's id (Options::id) and its code.
using CommandHandler = std::function<void(int id, int32_t code)>;

class TORVEKCONTROL_EXPORT ControlSite {
public:
    struct Options {
        int id = 0;
        QRect rect{};
        bool visible = true;
        bool userMode = true;
    };
    // Creates the control (ProgID or "{class id}") and sites it in parent. A missing module or class
    // throws com::OleException with the result and a text the host can show.
    static std::unique_ptr<ControlSite> create(std::string_view progId, QWidget* parent, const Options& options);
    ~ControlSite();  // closes the control and disconnects its events
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    Ptr<com::IDispatch> dispatch() const;
    Ptr<IUnknown> object() const;
    // The control's widget; null when it shows none (invisible at run time).
    QWidget* widget() const;
    int id() const { return id_; }
    void setRect(const QRect& rect);

    // Events of the control's default source interface, by dispatch id.
    void onEvent(DISPID id, EventHandler handler);
    // Commands the control raises (ControlCore::raiseCommand), on the thread that raises them; an
    // empty function stops them. A handler that throws does not reach the control.
    void onCommand(CommandHandler handler);
    // Ambient properties (user mode, palette, font, colours); a change is told to the control.
    void setAmbient(DISPID id, const com::Variant& value);
    com::Variant ambient(DISPID id) const;
    // The properties verb: the control's property sheet over parent.
    HRESULT showProperties(QWidget* parent);

private:
    ControlSite() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int id_ = 0;
};

// Base of typed wrappers: members by dispatch id; without a control every call throws
// com::OleException(E_POINTER), as hosts expect of an empty wrapper.
class TORVEKCONTROL_EXPORT ControlWrapper {
public:
    ControlWrapper() = default;
    explicit ControlWrapper(Ptr<com::IDispatch> control) : control_(std::move(control)) {}
    void attach(Ptr<com::IDispatch> control) { control_ = std::move(control); }
    void detach() { control_ = nullptr; }
    Ptr<com::IDispatch> dispatch() const { return control_; }

protected:
    template <class... A>
    com::Variant invoke(DISPID id, A&&... args) const {
        return com::call(need(), id, std::forward<A>(args)...);
    }
    com::Variant get(DISPID id) const { return com::getProperty(need(), id); }
    template <class T>
    void set(DISPID id, T&& value) const {
        com::putProperty(need(), id, std::forward<T>(value));
    }

private:
    com::IDispatch* need() const;
    Ptr<com::IDispatch> control_;
};

}  // namespace control
