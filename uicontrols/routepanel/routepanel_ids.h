#pragma once
// Class ids, ProgIDs and dispatch ids of the RoutePanel module's two controls: RoutePanel, the
// route as a column of sections, and RoutePanel2, the editable list of route points. Hosts call
// both by dispatch id.
#include "platform/com/guid.h"
#include "platform/com/variant_types.h"

namespace routepanel {

// Type library RoutePanelLib 5.0 (shared by both controls).
inline constexpr com::GUID LIBID_RoutePanelLib = com::guid("{1B447551-50CF-11D3-91FC-8797555EEC49}");

inline constexpr com::CLSID CLSID_RoutePanel = com::guid("{1B447554-50CF-11D3-91FC-8797555EEC49}");
inline constexpr com::IID DIID__DRoutePanel = com::guid("{1B447552-50CF-11D3-91FC-8797555EEC49}");
inline constexpr com::IID DIID__DRoutePanelEvents = com::guid("{1B447553-50CF-11D3-91FC-8797555EEC49}");
inline constexpr com::CLSID CLSID_RoutePanelPropPage = com::guid("{1B447555-50CF-11D3-91FC-8797555EEC49}");
inline constexpr const char* kRoutePanelProgId = "qRC.Cartix.Route.RoutePanel.5";

inline constexpr com::CLSID CLSID_RoutePanel2 = com::guid("{7BB080B9-5F92-11D3-996D-00105A6B6736}");
inline constexpr com::IID DIID__DRoutePanel2 = com::guid("{7BB080B7-5F92-11D3-996D-00105A6B6736}");
inline constexpr com::IID DIID__DRoutePanel2Events = com::guid("{7BB080B8-5F92-11D3-996D-00105A6B6736}");
inline constexpr com::CLSID CLSID_RoutePanel2PropPage = com::guid("{7BB080BA-5F92-11D3-996D-00105A6B6736}");
inline constexpr const char* kRoutePanel2ProgId = "qRC.Cartix.Route.RoutePanel2.5";

// _DRoutePanel
namespace route_panel {
inline constexpr com::DISPID SetCurrentContainer = 1;
inline constexpr com::DISPID SetPoint = 2;
inline constexpr com::DISPID GetSelectedItem = 3;
}  // namespace route_panel
// _DRoutePanelEvents
namespace route_panel_events {
inline constexpr com::DISPID SelChanged = 1;
}  // namespace route_panel_events

// _DRoutePanel2
namespace route_panel2 {
inline constexpr com::DISPID DragDrop = 1;
inline constexpr com::DISPID SetCurrentContainer = 2;
inline constexpr com::DISPID GetCurrentContainer = 3;
inline constexpr com::DISPID GetSelectedIndex = 4;
inline constexpr com::DISPID MoveUp = 5;
inline constexpr com::DISPID MoveDown = 6;
inline constexpr com::DISPID Add = 7;
inline constexpr com::DISPID Remove = 8;
inline constexpr com::DISPID GetItem = 9;
}  // namespace route_panel2
// _DRoutePanel2Events
namespace route_panel2_events {
inline constexpr com::DISPID FireSelChanged = 1;
}  // namespace route_panel2_events

// Row height of both controls, in pixels.
inline constexpr int kRowHeight = 50;

// Data roles of the point list's view items, for whoever reads its rows from outside: the row id,
// and the mark the row is drawn with (0 start, 1 goal, 2 via; -1 for the end row).
inline constexpr int kRowIdRole = 256;  // Qt::UserRole
inline constexpr int kRowMarkRole = 257;

}  // namespace routepanel
