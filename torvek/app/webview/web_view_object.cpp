/*
 * Passes the object model's refresh and stop on to the view, and stops a living view before its
 * site is taken away.
 */
#include "torvek/app/webview/web_view_object.h"

#include "torvek/app/webview/web_view.h"

namespace torvek {

void CTorvekHtmlViewObject::refresh(CTorvekHtmlView& view) { view.Reload(); }

void CTorvekHtmlViewObject::stop(CTorvekHtmlView& view) { view.Stop(); }

com::HRESULT CTorvekHtmlViewObject::SetSite(com::IUnknown* site) {
    if (!site && view_)
        view_->Stop();
    return Base::SetSite(site);
}

}  // namespace torvek
