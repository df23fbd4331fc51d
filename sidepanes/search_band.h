#pragma once
// The search band's class as the main application creates and lists it: a band with a plain window.
// Its pages, search engines and page object are not part of it yet, so it answers no spots.
#include "sidepanes/explorer_band.h"

namespace sidepanes {

class SearchBand : public ExplorerBand<SearchBand> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SearchBand,
                                              .name = "SearchBand",
                                              .interfaceName = "ITKExplorerBand",
                                              .progId = kSearchBandProgId,
                                              .versionIndependentProgId = "qRC.Torvek.Bands.SearchBand",
                                              .description = "qRC SearchBand Class",
                                              .typeLib = LIBID_SIDEPANESLib,
                                              .version = "5.0",
                                              .implementedCategories = kBandCategories};
    static constexpr control::ControlInfo controlInfo = bandControlInfo(110);
    static constexpr BandInfo bandInfo{.displayName = "検索", .toolboxBitmap = 110};

    com::HRESULT Refresh() override { return com::S_OK; }
    com::HRESULT get_SpotObjectCount(int32_t* out) override { return out ? com::E_NOTIMPL : com::E_POINTER; }
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override { return out ? com::E_NOTIMPL : com::E_POINTER; }
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override {
        if (!out) return com::E_POINTER;
        *out = 0;
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        if (!out) return com::E_POINTER;
        com::VariantInit(out);
        return com::S_OK;
    }
    com::HRESULT OnOpenDatabase(com::BSTR) override { return com::S_OK; }
    com::HRESULT OnCloseDatabase() override { return com::S_OK; }
};

}  // namespace sidepanes
