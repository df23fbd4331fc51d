#pragma once
// IObjectWithSite: how a host hands an object the site it lives in (a frame gives its helper
// objects and panes its application object this way).
#include "platform/com/unknown.h"

namespace com {

struct IObjectWithSite : IUnknown {
    static constexpr IID iid = guid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
    // The object keeps a reference to the site; null drops it.
    virtual HRESULT SetSite(IUnknown* site) = 0;
    // The site's answer to QueryInterface(riid); E_FAIL (and null) without a site.
    virtual HRESULT GetSite(REFIID riid, void** out) = 0;
};

}  // namespace com
