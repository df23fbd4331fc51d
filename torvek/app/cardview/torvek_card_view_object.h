#pragma once
// The card view as the object model sees it ("CardView"): navigated with card links, asked for the
// card's spot and its form file, scrolled, and sited with the application object. The object lives
// as long as outside references hold it; once its view is gone every member answers E_FAIL.
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "torvek/app/frame/view_site.h"
#include "torvek/shared/object_model.h"

namespace torvek {

class CTorvekCardView;

class CTorvekCardViewObject
    : public com::Object<CTorvekCardViewObject, ITKView, IScrollWindow, ITKFormFile, com::IObjectWithSite> {
public:
    explicit CTorvekCardViewObject(CTorvekCardView* view) : view_(view) {}
    // The view goes.
    void Detach() { view_ = nullptr; }

    // ITKView
    com::HRESULT Refresh() override;
    com::HRESULT Stop() override;
    com::HRESULT get_Busy(com::VARIANT_BOOL* out) override;
    com::HRESULT get_LocationName(com::BSTR* out) override;
    com::HRESULT get_LocationURL(com::BSTR* out) override;
    com::HRESULT DatabaseRefresh() override;
    com::HRESULT Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory, uint32_t* result) override;
    com::HRESULT get_ViewInfo(com::IUnknown** out) override;
    // 1 while a card is shown, else 0 (the array is empty then).
    com::HRESULT get_SpotObjectCount(int32_t* out) override;
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override;
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;

    // IScrollWindow: the view's contents move by the pixels given.
    com::HRESULT Scroll(int32_t x, int32_t y) override;

    // ITKFormFile: the path of the form of the card's record type; E_FAIL without a document.
    com::HRESULT get_FileName(com::BSTR* out) override;

    // IObjectWithSite: see CTorvekCardView::SetSite.
    com::HRESULT SetSite(com::IUnknown* site) override;
    com::HRESULT GetSite(com::REFIID riid, void** out) override;

private:
    template <class F>
    com::HRESULT onView(F&& f) {
        return CallOnView(view_, std::forward<F>(f));
    }

    CTorvekCardView* view_;
};

}  // namespace torvek
