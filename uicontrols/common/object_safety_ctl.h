#pragma once
// The base of the suite's controls: the control framework's control answering IObjectSafety, and
// nothing else of its own (no members, events, settings or widget).
//
//   class CollListBox : public uicontrols::CObjectSafetyCtl<CollListBox, DCollListBox, DCollListBoxEvents> { ... };
//
// Every control built on it claims both safety options whatever the host asks: such controls hold
// no data of their own and none of their members touches files or memory. A control whose members
// are unsafe to script (addresses passed as numbers, files deleted) declares
//     static constexpr bool kNotSafeForScripting = true;
// and then reports both options supported but none enabled, and refuses every request to switch
// one on.
#include "platform/com/control/control.h"

namespace uicontrols {

// The run-time class name the controls' hosts and tools know the base by; the base itself is
// never created.
inline constexpr const char* kObjectSafetyCtlClassName = "CObjectSafetyCtl";

// Answers of a control that is not safe to script; used by CObjectSafetyCtl, out of line so every
// control shares one copy.
com::HRESULT notSafeGetOptions(com::HRESULT hasInterface, uint32_t* supported, uint32_t* enabled);
com::HRESULT notSafeSetOptions(com::HRESULT hasInterface, uint32_t mask);

template <class Derived, class DispIface, class EventIface, class... Extra>
class CObjectSafetyCtl : public control::Control<Derived, DispIface, EventIface, Extra...> {
public:
    static constexpr const char* runtimeClassName() { return kObjectSafetyCtlClassName; }
    static constexpr bool kNotSafeForScripting = false;

    com::HRESULT GetInterfaceSafetyOptions(com::REFIID riid, uint32_t* supported, uint32_t* enabled) override {
        if constexpr (Derived::kNotSafeForScripting) {
            return notSafeGetOptions(this->has(riid), supported, enabled);
        } else {
            return com::ObjectSafety::GetInterfaceSafetyOptions(riid, supported, enabled);
        }
    }
    com::HRESULT SetInterfaceSafetyOptions(com::REFIID riid, uint32_t mask, uint32_t enabled) override {
        if constexpr (Derived::kNotSafeForScripting) {
            return notSafeSetOptions(this->has(riid), mask);
        } else {
            return com::ObjectSafety::SetInterfaceSafetyOptions(riid, mask, enabled);
        }
    }
};

}  // namespace uicontrols
