#include "torvek/app/viewhost/view_site.h"

namespace torvek {

com::HRESULT ViewSite::QueryApplication(com::IUnknown* site, com::Ptr<appservices::IApplication>& out) {
    out = nullptr;
    if (!site)
        return com::E_NOINTERFACE;
    const com::HRESULT hr = site->QueryInterface(appservices::IApplication::iid, out.putVoid());
    if (com::FAILED(hr))
        return hr;
    return out ? com::S_OK : com::E_NOINTERFACE;
}

com::HRESULT ViewSite::Set(com::IUnknown* site, OnRefusal refusal) {
    if (!site) {
        Release();
        return com::S_OK;
    }
    com::Ptr<appservices::IApplication> application;
    if (com::FAILED(QueryApplication(site, application))) {
        if (refusal == OnRefusal::DropApplication)
            application_ = nullptr;
        return com::E_FAIL;
    }
    Hold(site, std::move(application));
    return com::S_OK;
}

void ViewSite::Hold(com::IUnknown* site, com::Ptr<appservices::IApplication> application) {
    application_ = std::move(application);
    if (site_.get() != site)
        site_ = com::Ptr<com::IUnknown>(site);
}

void ViewSite::Release() {
    application_ = nullptr;
    site_ = nullptr;
}

com::HRESULT ViewSite::Get(const com::IID& riid, void** out) const {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    if (!site_)
        return com::E_FAIL;
    return site_->QueryInterface(riid, out);
}

}  // namespace torvek
