// The SidePanes module: the main application's search, folder and database bands, with the type
// library SIDEPANESLib 5.0, and the coordinate-text functions.
#include "platform/com/server.h"
#include "sidepanes/database_band.h"
#include "sidepanes/folder_band.h"
#include "sidepanes/search_band.h"

namespace {
constexpr com::TypeLibInfo kSidePanesLib{
    .libid = sidepanes::LIBID_SIDEPANESLib, .name = "SIDEPANESLib", .version = "5.0"};
}

TORVEK_COM_SERVER(&kSidePanesLib, sidepanes::SearchBand, sidepanes::FolderBand, sidepanes::DatabaseBand)
