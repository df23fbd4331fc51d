#include "torvek/app/mapview/torvek_map_view_object.h"

#include "appservices/application_interface.h"
#include "chartview/chartview_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/shared/tk_url.h"

namespace torvek {

namespace L = chartview::lumvix;

void CTorvekMapViewObject::Detach() {
    view_ = nullptr;
    site_.Release();
}

namespace {
com::IDispatch* controlOf(CTorvekMapView& view) {
    com::IDispatch* map = view.GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    return map;
}

// An array of the control's spots, or nothing when it has none.
template <class Get>
void spotArray(com::VARIANT* out, int32_t count, Get get) {
    com::VariantInit(out);
    if (count == 0)
        return;
    com::Variant spots = get();
    spots.detach(out);
}
}  // namespace

com::HRESULT CTorvekMapViewObject::Refresh() {
    return onView([](CTorvekMapView& view) { view.RefreshMap(); });
}

com::HRESULT CTorvekMapViewObject::Stop() {
    return onView([](CTorvekMapView&) {});
}

com::HRESULT CTorvekMapViewObject::get_Busy(com::VARIANT_BOOL* out) {
    if (!out)
        return com::E_POINTER;
    // Clients never wait on the map: it draws in passes of its own and can always be navigated.
    return onView([out](CTorvekMapView&) { *out = com::VARIANT_FALSE; });
}

com::HRESULT CTorvekMapViewObject::get_LocationName(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) {
        *out = com::Bstr(com::call(controlOf(view), L::GetLandName).toString()).detach();
    });
}

com::HRESULT CTorvekMapViewObject::get_LocationURL(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) { *out = com::Bstr(view.LocationUrl()).detach(); });
}

com::HRESULT CTorvekMapViewObject::DatabaseRefresh() {
    return onView([](CTorvekMapView& view) { view.DatabaseRefresh(); });
}

com::HRESULT CTorvekMapViewObject::Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory,
                                            uint32_t* result) {
    if (!result)
        return com::E_POINTER;
    return onView([&](CTorvekMapView& view) {
        const CTKUrl record(std::string(com::bstrView(name)), std::string(com::bstrView(url)));
        *result = static_cast<uint32_t>(view.NavigateUrl(record, addHistory != com::VARIANT_FALSE));
    });
}

com::HRESULT CTorvekMapViewObject::get_ViewInfo(com::IUnknown** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    return onView([out](CTorvekMapView& view) { *out = view.ViewInfo().detach(); });
}

com::HRESULT CTorvekMapViewObject::get_SpotObjectCount(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) {
        *out = com::call(controlOf(view), L::GetSpotObjectCount).toInt32();
    });
}

com::HRESULT CTorvekMapViewObject::get_SpotObjectArray(com::VARIANT* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) {
        com::IDispatch* map = controlOf(view);
        spotArray(out, com::call(map, L::GetSpotObjectCount).toInt32(), [map] {
            return com::call(map, L::GetSpotObject, com::Variant::missing(), com::Variant::missing());
        });
    });
}

com::HRESULT CTorvekMapViewObject::get_SelectedSpotObjectCount(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) {
        *out = com::call(controlOf(view), L::GetSelectedSpotObjectCount).toInt32();
    });
}

com::HRESULT CTorvekMapViewObject::get_SelectedSpotObjectArray(com::VARIANT* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekMapView& view) {
        com::IDispatch* map = controlOf(view);
        spotArray(out, com::call(map, L::GetSelectedSpotObjectCount).toInt32(),
                  [map] { return com::call(map, L::GetSelectedSpotObject); });
    });
}

com::HRESULT CTorvekMapViewObject::Scroll(int32_t x, int32_t y) {
    return onView([x, y](CTorvekMapView& view) { com::call(controlOf(view), L::PixelScroll, x, y, true); });
}

com::HRESULT CTorvekMapViewObject::SetSite(com::IUnknown* site) {
    return site_.Set(site, ViewSite::OnRefusal::DropApplication);
}

com::HRESULT CTorvekMapViewObject::GetSite(com::REFIID riid, void** out) { return site_.Get(riid, out); }

}  // namespace torvek
