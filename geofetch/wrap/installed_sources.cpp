// The source each kind of installed-map entry is opened with, and the Referer of the internet
// map-image sources. The internet source keeps the Referer it sends; once it is made here, the
// wrapper's SetReferer and GetReferer hand over to it instead of keeping the text below.
#include "geofetch/folder/folder_mom_io.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/wrap/mom_io_wrap.h"

#include <mutex>
#include <string>

namespace {
std::mutex refererMutex;
std::string& refererText() {
    static std::string text;
    return text;
}
}  // namespace

CMomIO* CreateInstalledSource(uint32_t type) {
    switch (type) {
    case CMomIOWrap::kTypeMapDisc:
        return new CTK2MomIO();
    case CMomIOWrap::kTypeInternet:
        // The internet map-image source is made here; until it exists the entry adds no source.
        return nullptr;
    case CMomIOWrap::kTypeFolder:
        return new CFolderMomIO();
    default:
        return nullptr;
    }
}

void CMomIOWrap::SetReferer(const char* referer) {
    std::lock_guard lock(refererMutex);
    refererText() = referer ? referer : "";
}

std::string CMomIOWrap::GetReferer() {
    std::lock_guard lock(refererMutex);
    return refererText();
}
