#pragma once
// The base of the suite's list and tree controls (the collection controls of ListPanel, the
// directory tree and list of SpotPick): what they share besides their rows.
//
//   class CollListBox : public uicontrols::ListControl<CollListBox, DCollListBox, DCollListBoxEvents> {
//       static constexpr const char* kAboutName = "qRC Coll ListBox Control";
//       static auto members() {
//           return std::tuple_cat(com::members(...own rows...,
//                                              com::property(L::Sort, "Sort", &C::setting<&C::sort_>,
//                                                            &C::putSetting<&C::sort_>),
//                                              control::stockRefresh()),
//                                 frameMembers());
//       }
//       void settingWritten(bool& setting, bool on, com::DISPID id);  // what a boolean setting's write does
//   };
//
// It gives: the boolean settings' member functions (a write goes to the class's settingWritten),
// the answers of read-only and write-only members, the About box, the widget kept in step with
// the stock font object, and the guard that keeps the widget from calling back into a control on
// its way out.
#include "uicontrols/common/object_safety_ctl.h"
#include "uicontrols/common/stock_font_link.h"

#include <QFont>

#include <functional>
#include <memory>

class QContextMenuEvent;
class QObject;
class QWidget;

namespace uicontrols {

// The control's stock font as its widget draws with it.
QFont fontOf(const control::ControlCore& control);

// The About box of a control: "<name>, Version 1.0" under "About <name>".
void showAboutBox(const char* name);

// ContextMenu(x, y): the screen point of a mouse request, (-1, -1) for one from the keyboard; a
// failing host handler is reported, never passed on.
void fireContextMenu(control::ControlCore& control, com::DISPID id, const QContextMenuEvent& e);

// Sets a flag for the length of a scope, whatever way the scope ends: a fill in progress, a
// selection the control makes itself, a rebuild whose expansions it fills itself.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

// Connections of the widget that end before the control goes (the widget outlives the control's
// own part when the framework deletes it).
class WidgetGuard {
public:
    WidgetGuard();
    ~WidgetGuard();
    // Runs `gone` when this widget is destroyed, for as long as the guard lives; a later call
    // replaces the earlier one.
    void onDestroyed(QWidget* widget, std::function<void()> gone);
    // Silences the widget and ends the connection.
    void release(QWidget* widget);

private:
    std::unique_ptr<QObject> context_;
};

template <class Derived, class DispIface, class EventIface>
class ListControl : public CObjectSafetyCtl<Derived, DispIface, EventIface> {
    using Base = CObjectSafetyCtl<Derived, DispIface, EventIface>;

public:
    ~ListControl() override { widgetGuard_.release(this->widget()); }

    // What a write of a read-only member and a read of a write-only member answer.
    void refuseWrite(const com::Variant&) { throw com::OleException(com::CTL_E_SETNOTSUPPORTED); }
    int32_t refuseRead() const { throw com::OleException(com::CTL_E_GETNOTSUPPORTED); }

    void aboutBox() override { showAboutBox(Derived::kAboutName); }

    // A boolean setting as a property: read as it stands; a write goes to the class's
    // settingWritten(setting, on, id), with the property's dispatch id where the row names one.
    template <bool Derived::*Setting>
    bool setting() const {
        return static_cast<const Derived*>(this)->*Setting;
    }
    template <bool Derived::*Setting, com::DISPID Id = 0>
    void putSetting(bool on) {
        auto* self = static_cast<Derived*>(this);
        self->settingWritten(self->*Setting, on, Id);
    }

    // A new stock font goes to the widget at once.
    void firePropertyChangedEvent(com::DISPID id) override {
        if (id == control::DISPID_FONT) followFont();
        Base::firePropertyChangedEvent(id);
    }

protected:
    // The rows every list and tree control ends its member table with.
    static auto frameMembers() {
        return com::members(control::stockAboutBox(), control::stockAppearance(), control::stockBorderStyle(),
                            control::stockEnabled(), control::stockFont(),
                            com::property(control::DISPID_HWND, "hWnd", &control::ControlCore::hWnd,
                                          &ListControl::refuseWrite));
    }

    // Listens to the font object of this moment and gives the widget its font.
    void followFont() {
        fontLink_.follow();
        if (QWidget* w = this->widget()) w->setFont(fontOf(*this));
    }
    // Forgets what belongs to a widget (its rows) when the widget goes.
    void forgetWithWidget(QWidget* widget, std::function<void()> forget) {
        widgetGuard_.onDestroyed(widget, std::move(forget));
    }

    StockFontLink fontLink_{*this};  // in-place changes of the font object reach the widget

private:
    WidgetGuard widgetGuard_;
};

}  // namespace uicontrols
