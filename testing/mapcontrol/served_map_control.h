#pragma once
// Serves a map control double under the map control's class id while it lives, so that whatever
// creates the map control by ProgID or class id (the map pane through its control host) gets the
// double. Registered in process: one at a time per test.
#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "testing/mapcontrol/map_control_double.h"

#include <cstdint>
#include <utility>

namespace torvek_testing {

class ServedMapControl {
public:
    explicit ServedMapControl(com::Ptr<MapControlDouble> served = MapControlDouble::create())
        : control(std::move(served)) {
        auto make = [this]() -> com::Ptr<com::IUnknown> {
            if (!control) return nullptr;
            return com::Ptr<com::IUnknown>(static_cast<com::IUnknown*>(static_cast<com::IDispatch*>(control.get())));
        };
        auto factory = com::make<com::FunctionFactory<decltype(make)>>(make);
        registered_ = com::CoRegisterClassObject(chartview::CLSID_Lumvix, factory->as<com::IClassFactory>(),
                                                 com::CLSCTX_INPROC_SERVER, 0, &cookie_) == com::S_OK;
    }
    ~ServedMapControl() {
        if (registered_) com::CoRevokeClassObject(cookie_);
    }
    ServedMapControl(const ServedMapControl&) = delete;
    ServedMapControl& operator=(const ServedMapControl&) = delete;

    bool IsRegistered() const { return registered_; }
    com::Ptr<MapControlDouble> control;

private:
    uint32_t cookie_ = 0;
    bool registered_ = false;
};

}  // namespace torvek_testing
