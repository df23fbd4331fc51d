#pragma once
// What the views' objects of the object model share. Each may outlive its view: a member called
// then answers E_FAIL, as does any failure inside, so a client never reaches a destroyed window.
// The site is the application object the frame sites the object with, held while the view lives
// and let go with it; a site that is no application is refused (E_FAIL), no site lets both go.
#include "appservices/application_interface.h"
#include "platform/com/unknown.h"

#include <type_traits>

namespace torvek {

// Runs f on the live view: E_FAIL when the view is gone or anything inside throws; otherwise f's
// answer, or S_OK when f answers nothing.
template <class View, class F>
com::HRESULT CallOnView(View* view, F&& f) {
    try {
        if (!view)
            return com::E_FAIL;
        if constexpr (std::is_void_v<std::invoke_result_t<F, View&>>) {
            f(*view);
            return com::S_OK;
        } else {
            return f(*view);
        }
    } catch (...) {
        return com::E_FAIL;
    }
}

class ViewSite {
public:
    // What a refused site leaves behind. The map view's object forgets its application, so that
    // nothing reaches the frame through a site it was told to change; the other views keep both.
    enum class OnRefusal { KeepAll, DropApplication };

    // The site's application: S_OK with it, E_NOINTERFACE when the site is none (no such
    // interface, or a null answer), any other failure of the site as it came.
    static com::HRESULT QueryApplication(com::IUnknown* site, com::Ptr<appservices::IApplication>& out);

    // IObjectWithSite::SetSite for a view that needs nothing more of its application: any failure
    // to find the application refuses the site.
    com::HRESULT Set(com::IUnknown* site, OnRefusal refusal = OnRefusal::KeepAll);
    // The site and its application, asked for by the caller.
    void Hold(com::IUnknown* site, com::Ptr<appservices::IApplication> application);
    // The view goes, or the site is taken away.
    void Release();
    // IObjectWithSite::GetSite.
    com::HRESULT Get(const com::IID& riid, void** out) const;

    com::IUnknown* Site() const { return site_.get(); }
    appservices::IApplication* Application() const { return application_.get(); }

private:
    com::Ptr<com::IUnknown> site_;
    com::Ptr<appservices::IApplication> application_;
};

}  // namespace torvek
