// The SpotPick module: the spot directory controls and their property pages, with the type library
// SpotPickLib 1.0.
#include "platform/com/server.h"
#include "uicontrols/spotpick/sds_list.h"
#include "uicontrols/spotpick/sds_pages.h"
#include "uicontrols/spotpick/sds_tree.h"

namespace {
constexpr com::TypeLibInfo kSpotPickLib{.libid = spotpick::LIBID_SpotPickLib, .name = "SpotPickLib", .version = "1.0"};
}

TORVEK_COM_SERVER(&kSpotPickLib, spotpick::SdsTree, spotpick::SdsTreePropPage, spotpick::SdsList,
                  spotpick::SdsListPropPage)
