#pragma once
// Typed wrappers of the controls the navigation pages host: the route column (RoutePanel) and the
// GPS panels (the sky plot and the level meter), each driven by dispatch id. Every member throws
// com::OleException or com::DispatchException on a failing answer and E_POINTER without a control;
// the pages catch at their entry or event.
#include "platform/com/control/control_site.h"
#include "positioning/gpspanel/gps_panel_ids.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <cstdint>

namespace navpilot {

// The route column's id in every page that hosts one, and the text of a page that cannot make it.
inline constexpr int32_t kRouteListId = 1126;
inline constexpr const char* kNoRouteListText = "ルートリストコントロールが生成できない";

class CRoutePanel : public control::ControlWrapper {
public:
    using ControlWrapper::ControlWrapper;
    void SetCurrentContainer(com::IUnknown* route) const {
        invoke(routepanel::route_panel::SetCurrentContainer, com::Variant(route));
    }
    void SetPoint(int32_t nodeIndex, int32_t distance) const {
        invoke(routepanel::route_panel::SetPoint, nodeIndex, distance);
    }
    // The selected section; none when nothing is selected.
    com::Ptr<com::IUnknown> GetSelectedItem() const {
        return invoke(routepanel::route_panel::GetSelectedItem).toUnknown();
    }
};

class CGpsSkyPlot : public control::ControlWrapper {
public:
    using ControlWrapper::ControlWrapper;
    void SetShowFrame(int32_t v) const { set(gpspanel::dispid::ShowFrame, v); }
    void SetEraseBackGround(int32_t v) const { set(gpspanel::dispid::EraseBackGround, v); }
    void SetShowDirection(int32_t v) const { set(gpspanel::dispid::ShowDirection, v); }
    void SetOrbitColor(uint32_t c) const { set(gpspanel::dispid::OrbitColor, static_cast<int32_t>(c)); }
    void SetOrbitLowColor(uint32_t c) const { set(gpspanel::dispid::OrbitLowColor, static_cast<int32_t>(c)); }
    void SetOrbitMidColor(uint32_t c) const { set(gpspanel::dispid::OrbitMidColor, static_cast<int32_t>(c)); }
};

class CGpsLevelMeter : public control::ControlWrapper {
public:
    using ControlWrapper::ControlWrapper;
    void SetAppearance(int16_t v) const { set(control::DISPID_APPEARANCE, v); }
    void SetBaseColor(uint32_t c) const { set(gpspanel::dispid::MeterBaseColor, static_cast<int32_t>(c)); }
    void SetLevelOnColor(uint32_t c) const { set(gpspanel::dispid::LevelOnColor, static_cast<int32_t>(c)); }
    void SetLevelOffColor(uint32_t c) const { set(gpspanel::dispid::LevelOffColor, static_cast<int32_t>(c)); }
};

}  // namespace navpilot
