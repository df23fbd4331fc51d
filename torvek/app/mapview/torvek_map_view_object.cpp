#include "torvek/app/mapview/torvek_map_view_object.h"

#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "torvek/app/mapview/torvek_map_view.h"

namespace torvek {

namespace L = chartview::lumvix;

namespace {
com::IDispatch* controlOf(CTorvekMapView& view) {
    com::IDispatch* map = view.GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    return map;
}
}  // namespace

void CTorvekMapViewObject::refresh(CTorvekMapView& view) { view.RefreshMap(); }

std::string CTorvekMapViewObject::locationName(CTorvekMapView& view) {
    return com::call(controlOf(view), L::GetLandName).toString();
}

// A client asking for the spots after telling the view that the database changed gets those of the
// database, not the ones the reload is about to replace.
int32_t CTorvekMapViewObject::spotCount(CTorvekMapView& view) {
    com::IDispatch* map = controlOf(view);
    view.FinishSpotReload();
    return com::call(map, L::GetSpotObjectCount).toInt32();
}

// The control is asked for its array only when it has spots.
com::Variant CTorvekMapViewObject::spots(CTorvekMapView& view) {
    com::IDispatch* map = controlOf(view);
    view.FinishSpotReload();
    if (com::call(map, L::GetSpotObjectCount).toInt32() == 0)
        return {};
    return com::call(map, L::GetSpotObject, com::Variant::missing(), com::Variant::missing());
}

int32_t CTorvekMapViewObject::selectedSpotCount(CTorvekMapView& view) {
    return com::call(controlOf(view), L::GetSelectedSpotObjectCount).toInt32();
}

com::Variant CTorvekMapViewObject::selectedSpots(CTorvekMapView& view) {
    com::IDispatch* map = controlOf(view);
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() == 0)
        return {};
    return com::call(map, L::GetSelectedSpotObject);
}

void CTorvekMapViewObject::scroll(CTorvekMapView& view, int32_t x, int32_t y) {
    com::call(controlOf(view), L::PixelScroll, x, y, true);
}

}  // namespace torvek
