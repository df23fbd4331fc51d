#pragma once
// Where the exchange files go on a car-navigation card: one new file per export, the first free
// "TK%06ld" name in the kind's folder, and the point pictures of containers.
#include <filesystem>

namespace devsync {

enum class NaviCardFile {
    Points,   // "point/TK000001.PNT" (models 1, 2) or ".V01" (model 3)
    Routes,   // "route/TK000001.ROT" or ".V01"
    Tracks,   // "trace/TK000001.TRC" or ".V01"
    Picture,  // "NAVI_IMG/SRAM_IMG/TK000001.jpg" (model 3 point pictures)
};

// The first name from TK000001 on that does not exist yet in the kind's folder of the card, the
// folders created when missing; empty when a folder cannot be made or every number is taken.
std::filesystem::path NextNaviCardFile(const std::filesystem::path& card, NaviCardFile kind, int model);

}  // namespace devsync
