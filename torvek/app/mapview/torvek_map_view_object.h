#pragma once
// The map view as the object model sees it ("MapView"): navigated with map links, asked for its
// place and its spots, scrolled, and sited with the application object. The object lives as long as
// outside references hold it; once its view is gone every member answers E_FAIL, so a client that
// kept it cannot reach a destroyed window.
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "torvek/app/frame/view_site.h"
#include "torvek/shared/object_model.h"

namespace torvek {

class CTorvekMapView;

class CTorvekMapViewObject : public com::Object<CTorvekMapViewObject, ITKView, IScrollWindow, com::IObjectWithSite> {
public:
    explicit CTorvekMapViewObject(CTorvekMapView* view) : view_(view) {}
    // The view goes: the site and the application are let go with it.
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
    com::HRESULT Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory, uint32_t* result) override;
    com::HRESULT get_ViewInfo(com::IUnknown** out) override;
    com::HRESULT get_SpotObjectCount(int32_t* out) override;
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override;
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;

    // IScrollWindow
    com::HRESULT Scroll(int32_t x, int32_t y) override;

    // IObjectWithSite: a site that is no application is refused (E_FAIL) and the site held before
    // stays; the application pointer is dropped either way.
    com::HRESULT SetSite(com::IUnknown* site) override;
    com::HRESULT GetSite(com::REFIID riid, void** out) override;

private:
    template <class F>
    com::HRESULT onView(F&& f) {
        return CallOnView(view_, std::forward<F>(f));
    }

    CTorvekMapView* view_;
    ViewSite site_;
};

}  // namespace torvek
