#include "torvek/app/cardview/torvek_card_view_object.h"

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/shared/tk_url.h"

namespace torvek {

namespace {

// The card's spot alone in an array, or nothing without one.
void spotArray(CTorvekCardView& view, com::VARIANT* out) {
    com::VariantInit(out);
    com::IPropertyBag* spot = view.Spot();
    if (!spot)
        return;
    const com::Ptr<com::IDispatch> spots[] = {com::Ptr<com::IPropertyBag>(spot).query<com::IDispatch>()};
    com::dispatchArray(spots).detach(out);
}

}  // namespace

com::HRESULT CTorvekCardViewObject::Refresh() {
    return onView([](CTorvekCardView& view) {
        view.NavigateToCard();
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::Stop() {
    return onView([](CTorvekCardView&) { return com::S_OK; });
}

com::HRESULT CTorvekCardViewObject::get_Busy(com::VARIANT_BOOL* out) {
    if (!out)
        return com::E_POINTER;
    // A card loads within the call that asks for it: the view is never busy between calls.
    return onView([out](CTorvekCardView&) {
        *out = com::VARIANT_FALSE;
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_LocationName(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekCardView& view) {
        *out = com::Bstr(view.LocationName()).detach();
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_LocationURL(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekCardView& view) {
        *out = com::Bstr(view.LocationUrl()).detach();
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::DatabaseRefresh() {
    return onView([](CTorvekCardView& view) {
        view.DatabaseRefresh();
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory,
                                             uint32_t* result) {
    if (!result)
        return com::E_POINTER;
    return onView([&](CTorvekCardView& view) {
        const CTKUrl record(std::string(com::bstrView(name)), std::string(com::bstrView(url)));
        *result = view.ShowCard(record, addHistory != com::VARIANT_FALSE);
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_ViewInfo(com::IUnknown** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    return onView([out](CTorvekCardView& view) {
        if (com::IPropertyBag* spot = view.Spot())
            com::check(spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out)));
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_SpotObjectCount(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekCardView& view) {
        *out = view.Spot() ? 1 : 0;
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_SpotObjectArray(com::VARIANT* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekCardView& view) {
        spotArray(view, out);
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_SelectedSpotObjectCount(int32_t* out) { return get_SpotObjectCount(out); }

com::HRESULT CTorvekCardViewObject::get_SelectedSpotObjectArray(com::VARIANT* out) { return get_SpotObjectArray(out); }

com::HRESULT CTorvekCardViewObject::Scroll(int32_t x, int32_t y) {
    return onView([x, y](CTorvekCardView& view) {
        // The contents move by the amounts given: the position moves the other way.
        view.ScrollToPosition(view.GetScrollPosition() - QPoint(x, y));
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::get_FileName(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekCardView& view) {
        const CTorvekCardDoc* doc = view.GetDocument();
        if (!doc)
            return com::E_FAIL;
        *out = com::Bstr(view.GetFormPath(doc->GetSpotType())).detach();
        return com::S_OK;
    });
}

com::HRESULT CTorvekCardViewObject::SetSite(com::IUnknown* site) {
    return onView([site](CTorvekCardView& view) { return view.SetSite(site); });
}

com::HRESULT CTorvekCardViewObject::GetSite(com::REFIID riid, void** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    return onView([&](CTorvekCardView& view) { return view.GetSite(riid, out); });
}

}  // namespace torvek
