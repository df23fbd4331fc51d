#pragma once
// The directory controls' property pages: one empty "General" page each, since every setting is
// made through the controls' properties. Each page class is its own registered class.
#include "uicontrols/common/general_page.h"
#include "uicontrols/spotpick/spotpick_ids.h"

namespace spotpick {

using uicontrols::GeneralPage;

class SdsTreePropPage : public GeneralPage<SdsTreePropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsTreePropPage,
                                              .name = "CSdsTreePropPage",
                                              .progId = kSdsTreePageProgId,
                                              .description = "qRC SpotDirectoryService Tree Property Page",
                                              .typeLib = LIBID_SpotPickLib};
};

class SdsListPropPage : public GeneralPage<SdsListPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsListPropPage,
                                              .name = "CSdsListPropPage",
                                              .progId = kSdsListPageProgId,
                                              .description = "qRC VadoDozuverivoRazirov List Property Page",
                                              .typeLib = LIBID_SpotPickLib};
};

}  // namespace spotpick
