#include "devsync/exchange/navi_card.h"

#include "devsync/exchange/navi_files.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace devsync {

namespace {
constexpr long kLastNumber = 999999;
}

std::filesystem::path NextNaviCardFile(const std::filesystem::path& card, NaviCardFile kind, int model,
                                       NaviCardNameRefusal* refusal) {
    std::filesystem::path folder;
    const char* extension = "jpg";
    switch (kind) {
    case NaviCardFile::Points: folder = card / "point"; extension = NaviFileEnding(kNaviPoints, model); break;
    case NaviCardFile::Routes: folder = card / "route"; extension = NaviFileEnding(kNaviRoutes, model); break;
    case NaviCardFile::Tracks: folder = card / "trace"; extension = NaviFileEnding(kNaviTracks, model); break;
    case NaviCardFile::Picture: folder = card / "NAVI_IMG" / "SRAM_IMG"; break;
    }
    if (kind != NaviCardFile::Picture && model != 1 && model != 2 && model != 3) return {};
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (refusal) *refusal = {folder, made && made.value() != EEXIST ? made.value() : ENOTDIR};
        return {};
    }
    for (long n = 1; n <= kLastNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "TK%06ld.%s", n, extension);
        std::filesystem::path candidate = folder / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
    if (refusal) *refusal = {folder, 0};
    return {};
}

}  // namespace devsync
