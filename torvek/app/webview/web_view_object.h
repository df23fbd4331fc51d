#pragma once
// The web view as the object model sees it ("WebView"): navigated with any link, asked for its page,
// never scrolled from outside, and sited with the application object. Like the map view's object it
// may outlive its view; every member then answers E_FAIL.
#include "torvek/app/viewhost/view_object.h"

namespace torvek {

class CTorvekHtmlView;

class CTorvekHtmlViewObject : public ViewObjectBase<CTorvekHtmlViewObject, CTorvekHtmlView, com::IObjectWithSite,
                                                    ITKView, IScrollWindow> {
    using Base = ViewObjectBase<CTorvekHtmlViewObject, CTorvekHtmlView, com::IObjectWithSite, ITKView, IScrollWindow>;
    friend Base;

public:
    using Base::Base;

    // IObjectWithSite: no site also stops the page.
    com::HRESULT SetSite(com::IUnknown* site) override;

private:
    // Pages scroll themselves.
    static constexpr bool kScrolls = false;

    static void refresh(CTorvekHtmlView& view);
    static void stop(CTorvekHtmlView& view);
    // Pages hold no spots of the user's database.
    static void databaseRefresh(CTorvekHtmlView&) {}
    // The link is both the title and the address; the name is not used.
    static CTKUrl linkOf(const std::string& url, const std::string&) { return CTKUrl(url, url); }
};

}  // namespace torvek
