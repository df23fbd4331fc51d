#pragma once
// The card view as the object model sees it ("CardView"): navigated with card links, asked for the
// card's spot and its form file, scrolled, and sited with the application object. The object lives
// as long as outside references hold it; once its view is gone every member answers E_FAIL.
#include "torvek/app/viewhost/view_object.h"

namespace torvek {

class CTorvekCardView;

class CTorvekCardViewObject : public ViewObjectBase<CTorvekCardViewObject, CTorvekCardView, ITKView, IScrollWindow,
                                                    ITKFormFile, com::IObjectWithSite> {
    using Base = ViewObjectBase<CTorvekCardViewObject, CTorvekCardView, ITKView, IScrollWindow, ITKFormFile,
                                com::IObjectWithSite>;
    friend Base;

public:
    using Base::Base;

    // ITKFormFile: the path of the form of the card's record type; E_FAIL without a document.
    com::HRESULT get_FileName(com::BSTR* out) override;

    // IObjectWithSite: the view holds the site, see CTorvekCardView::SetSite.
    com::HRESULT SetSite(com::IUnknown* site) override;
    com::HRESULT GetSite(com::REFIID riid, void** out) override;

private:
    // The view holds the site and its application.
    using Base::Application;

    static void refresh(CTorvekCardView& view);
    static uint32_t navigate(CTorvekCardView& view, const CTKUrl& link, bool addHistory);
    // The card's spot, or nothing while no card is shown; it is also the selection.
    static com::Ptr<com::IUnknown> viewInfo(CTorvekCardView& view);
    static int32_t spotCount(CTorvekCardView& view);
    static com::Variant spots(CTorvekCardView& view);
    // The contents move by the pixels given.
    static void scroll(CTorvekCardView& view, int32_t x, int32_t y);
};

}  // namespace torvek
