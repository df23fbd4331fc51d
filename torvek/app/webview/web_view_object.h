#pragma once
// The web view as the object model sees it ("WebView"): navigated with any link, asked for its page,
// never scrolled from outside, and sited with the application object. Like the map view's object it
// may outlive its view; every member then answers E_FAIL.
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "torvek/app/frame/view_site.h"
#include "torvek/shared/object_model.h"

namespace torvek {

class CTorvekHtmlView;

class CTorvekHtmlViewObject
    : public com::Object<CTorvekHtmlViewObject, com::IObjectWithSite, ITKView, IScrollWindow> {
public:
    explicit CTorvekHtmlViewObject(CTorvekHtmlView* view) : view_(view) {}
    void Detach();

    // The application of the site; null without one.
    appservices::IApplication* Application() const { return site_.Application(); }

    // ITKView
    com::HRESULT Refresh() override;
    com::HRESULT Stop() override;
    com::HRESULT get_Busy(com::VARIANT_BOOL* out) override;
    com::HRESULT get_LocationName(com::BSTR* out) override;
    com::HRESULT get_LocationURL(com::BSTR* out) override;
    com::HRESULT DatabaseRefresh() override;
    // The link is both the title and the address; the name is not used.
    com::HRESULT Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory, uint32_t* result) override;
    com::HRESULT get_ViewInfo(com::IUnknown** out) override;
    com::HRESULT get_SpotObjectCount(int32_t* out) override;
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override;
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;

    // IScrollWindow: pages scroll themselves.
    com::HRESULT Scroll(int32_t x, int32_t y) override;

    // IObjectWithSite: a site without the application is refused (E_FAIL) and the one held stays;
    // no site stops the view and lets the application go.
    com::HRESULT SetSite(com::IUnknown* site) override;
    com::HRESULT GetSite(com::REFIID riid, void** out) override;

private:
    template <class F>
    com::HRESULT onView(F&& f) {
        return CallOnView(view_, std::forward<F>(f));
    }

    CTorvekHtmlView* view_;
    ViewSite site_;
};

}  // namespace torvek
