#pragma once
// What the views' objects of the object model answer alike. Each view kind's object derives from
// ViewObjectBase and writes only what its view does differently, as static hooks on the live view
// that hide the defaults here:
//
//     refresh(View&)                                 required
//     stop(View&)                                    nothing
//     locationName(View&) -> std::string             view.LocationName()
//     databaseRefresh(View&)                         view.DatabaseRefresh()
//     linkOf(url, name) -> CTKUrl                    the name as the title, the url as the address
//     navigate(View&, const CTKUrl&, bool) -> code   view.NavigateUrl(link, addHistory)
//     viewInfo(View&) -> com::Ptr<com::IUnknown>     view.ViewInfo()
//     spotCount(View&), spots(View&)                 none: 0 and an empty value
//     selectedSpotCount(View&), selectedSpots(View&) the same as spotCount and spots
//     scroll(View&, x, y)                            required while kScrolls is true
//     kScrolls                                       true; false answers Scroll with E_NOTIMPL
//     kRefusedSite                                   what a refused site leaves (see ViewSite)
//
// A derived class that keeps its site elsewhere overrides SetSite and GetSite itself. The members
// are written here, so the view's class is complete wherever its object is made.
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "platform/com/variant.h"
#include "programkit/object_model.h"
#include "programkit/tk_url.h"
#include "torvek/app/viewhost/view_site.h"

#include <cstdint>
#include <string>
#include <utility>

namespace torvek {

template <class Derived, class View, class... Interfaces>
class ViewObjectBase : public com::Object<Derived, Interfaces...> {
public:
    explicit ViewObjectBase(View* view) : view_(view) {}
    // The view goes: the site and the application are let go with it.
    void Detach() {
        view_ = nullptr;
        site_.Release();
    }

    // The application of the site; null without one.
    appservices::IApplication* Application() const { return site_.Application(); }

    // ITKView
    com::HRESULT Refresh() override {
        return onView([](View& view) { Derived::refresh(view); });
    }
    com::HRESULT Stop() override {
        return onView([](View& view) { Derived::stop(view); });
    }
    com::HRESULT get_Busy(com::VARIANT_BOOL* out) override {
        if (!out)
            return com::E_POINTER;
        // Clients never wait on a view: the map draws in passes of its own, a card loads within the
        // call that asks for it, and a page can always be navigated away from.
        return onView([out](View&) { *out = com::VARIANT_FALSE; });
    }
    com::HRESULT get_LocationName(com::BSTR* out) override {
        if (!out)
            return com::E_POINTER;
        return onView([out](View& view) { *out = com::Bstr(Derived::locationName(view)).detach(); });
    }
    com::HRESULT get_LocationURL(com::BSTR* out) override {
        if (!out)
            return com::E_POINTER;
        return onView([out](View& view) { *out = com::Bstr(view.LocationUrl()).detach(); });
    }
    com::HRESULT DatabaseRefresh() override {
        return onView([](View& view) { Derived::databaseRefresh(view); });
    }
    com::HRESULT Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory, uint32_t* result) override {
        if (!result)
            return com::E_POINTER;
        return onView([&](View& view) {
            const CTKUrl link = Derived::linkOf(std::string(com::bstrView(url)), std::string(com::bstrView(name)));
            *result = static_cast<uint32_t>(Derived::navigate(view, link, addHistory != com::VARIANT_FALSE));
        });
    }
    com::HRESULT get_ViewInfo(com::IUnknown** out) override {
        if (!out)
            return com::E_POINTER;
        *out = nullptr;
        return onView([out](View& view) { *out = Derived::viewInfo(view).detach(); });
    }
    com::HRESULT get_SpotObjectCount(int32_t* out) override { return countOf(out, &Derived::spotCount); }
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override { return arrayOf(out, &Derived::spots); }
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override {
        return countOf(out, &Derived::selectedSpotCount);
    }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        return arrayOf(out, &Derived::selectedSpots);
    }

    // IScrollWindow
    com::HRESULT Scroll(int32_t x, int32_t y) override {
        if constexpr (Derived::kScrolls)
            return onView([x, y](View& view) { Derived::scroll(view, x, y); });
        else
            return com::E_NOTIMPL;
    }

    // IObjectWithSite: a site that is no application is refused (E_FAIL); no site lets both go.
    com::HRESULT SetSite(com::IUnknown* site) override { return site_.Set(site, Derived::kRefusedSite); }
    com::HRESULT GetSite(com::REFIID riid, void** out) override { return site_.Get(riid, out); }

protected:
    static constexpr bool kScrolls = true;
    static constexpr ViewSite::OnRefusal kRefusedSite = ViewSite::OnRefusal::KeepAll;

    static void stop(View&) {}
    static std::string locationName(View& view) { return view.LocationName(); }
    static void databaseRefresh(View& view) { view.DatabaseRefresh(); }
    static CTKUrl linkOf(const std::string& url, const std::string& name) { return CTKUrl(name, url); }
    static auto navigate(View& view, const CTKUrl& link, bool addHistory) { return view.NavigateUrl(link, addHistory); }
    static com::Ptr<com::IUnknown> viewInfo(View& view) { return view.ViewInfo(); }
    static int32_t spotCount(View&) { return 0; }
    static com::Variant spots(View&) { return {}; }
    static int32_t selectedSpotCount(View& view) { return Derived::spotCount(view); }
    static com::Variant selectedSpots(View& view) { return Derived::spots(view); }

    template <class F>
    com::HRESULT onView(F&& f) {
        return CallOnView(view_, std::forward<F>(f));
    }

    View* view_;
    ViewSite site_;

private:
    com::HRESULT countOf(int32_t* out, int32_t (*count)(View&)) {
        if (!out)
            return com::E_POINTER;
        return onView([out, count](View& view) { *out = count(view); });
    }
    // A hook that throws leaves out empty.
    com::HRESULT arrayOf(com::VARIANT* out, com::Variant (*spots)(View&)) {
        if (!out)
            return com::E_POINTER;
        return onView([out, spots](View& view) {
            com::VariantInit(out);
            spots(view).detach(out);
        });
    }
};

}  // namespace torvek
