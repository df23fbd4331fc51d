#include "torvek/app/cardview/torvek_card_view_object.h"

#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant_arrays.h"
#include "torvek/app/cardview/torvek_card_view.h"

namespace torvek {

void CTorvekCardViewObject::refresh(CTorvekCardView& view) { view.NavigateToCard(); }

uint32_t CTorvekCardViewObject::navigate(CTorvekCardView& view, const CTKUrl& link, bool addHistory) {
    return view.ShowCard(link, addHistory);
}

com::Ptr<com::IUnknown> CTorvekCardViewObject::viewInfo(CTorvekCardView& view) {
    com::Ptr<com::IUnknown> info;
    if (com::IPropertyBag* spot = view.Spot())
        com::check(spot->QueryInterface(com::IUnknown::iid, info.putVoid()));
    return info;
}

int32_t CTorvekCardViewObject::spotCount(CTorvekCardView& view) { return view.Spot() ? 1 : 0; }

com::Variant CTorvekCardViewObject::spots(CTorvekCardView& view) {
    com::IPropertyBag* spot = view.Spot();
    if (!spot)
        return {};
    const com::Ptr<com::IDispatch> spots[] = {com::Ptr<com::IPropertyBag>(spot).query<com::IDispatch>()};
    return com::dispatchArray(spots);
}

void CTorvekCardViewObject::scroll(CTorvekCardView& view, int32_t x, int32_t y) {
    // The position moves the other way.
    view.ScrollToPosition(view.GetScrollPosition() - QPoint(x, y));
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
