#include "torvek/app/webview/web_view_object.h"

#include "platform/com/bstr.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "torvek/app/webview/web_view.h"
#include "torvek/shared/tk_url.h"

namespace torvek {

void CTorvekHtmlViewObject::Detach() {
    view_ = nullptr;
    site_.Release();
}

com::HRESULT CTorvekHtmlViewObject::Refresh() {
    return onView([](CTorvekHtmlView& view) { view.Reload(); });
}

com::HRESULT CTorvekHtmlViewObject::Stop() {
    return onView([](CTorvekHtmlView& view) { view.Stop(); });
}

com::HRESULT CTorvekHtmlViewObject::get_Busy(com::VARIANT_BOOL* out) {
    if (!out)
        return com::E_POINTER;
    // A page can always be navigated away from: clients never wait on it.
    return onView([out](CTorvekHtmlView&) { *out = com::VARIANT_FALSE; });
}

com::HRESULT CTorvekHtmlViewObject::get_LocationName(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView& view) { *out = com::Bstr(view.LocationName()).detach(); });
}

com::HRESULT CTorvekHtmlViewObject::get_LocationURL(com::BSTR* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView& view) { *out = com::Bstr(view.LocationUrl()).detach(); });
}

com::HRESULT CTorvekHtmlViewObject::DatabaseRefresh() {
    return onView([](CTorvekHtmlView&) {});
}

com::HRESULT CTorvekHtmlViewObject::Navigate(com::BSTR url, com::BSTR, com::VARIANT_BOOL addHistory, uint32_t* result) {
    if (!result)
        return com::E_POINTER;
    return onView([&](CTorvekHtmlView& view) {
        const std::string link(com::bstrView(url));
        *result = static_cast<uint32_t>(view.NavigateUrl(CTKUrl(link, link), addHistory != com::VARIANT_FALSE));
    });
}

com::HRESULT CTorvekHtmlViewObject::get_ViewInfo(com::IUnknown** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    return onView([out](CTorvekHtmlView& view) { *out = view.ViewInfo().detach(); });
}

com::HRESULT CTorvekHtmlViewObject::get_SpotObjectCount(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView&) { *out = 0; });
}

com::HRESULT CTorvekHtmlViewObject::get_SpotObjectArray(com::VARIANT* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView&) { com::VariantInit(out); });
}

com::HRESULT CTorvekHtmlViewObject::get_SelectedSpotObjectCount(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView&) { *out = 0; });
}

com::HRESULT CTorvekHtmlViewObject::get_SelectedSpotObjectArray(com::VARIANT* out) {
    if (!out)
        return com::E_POINTER;
    return onView([out](CTorvekHtmlView&) { com::VariantInit(out); });
}

com::HRESULT CTorvekHtmlViewObject::Scroll(int32_t, int32_t) { return com::E_NOTIMPL; }

com::HRESULT CTorvekHtmlViewObject::SetSite(com::IUnknown* site) {
    if (!site && view_)
        view_->Stop();
    return site_.Set(site);
}

com::HRESULT CTorvekHtmlViewObject::GetSite(com::REFIID riid, void** out) { return site_.Get(riid, out); }

}  // namespace torvek
