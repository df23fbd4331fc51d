// The source each kind of installed-map entry is opened with, and the Referer of the internet
// map-image sources, which they keep themselves.
#include "geofetch/folder/folder_mom_io.h"
#include "geofetch/inet/inet_mom_io.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/wrap/mom_io_wrap.h"

#include <string>

CMomIO* CreateInstalledSource(uint32_t type) {
    switch (type) {
    case CMomIOWrap::kTypeMapDisc:
        return new CTK2MomIO();
    case CMomIOWrap::kTypeInternet:
        return new CInetMomIO();
    case CMomIOWrap::kTypeFolder:
        return new CFolderMomIO();
    default:
        return nullptr;
    }
}

void CMomIOWrap::SetReferer(const char* referer) { CInetMomIO::SetReferer(referer); }

std::string CMomIOWrap::GetReferer() { return CInetMomIO::GetReferer(); }
