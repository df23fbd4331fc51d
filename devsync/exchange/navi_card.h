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

// Why no name was given: the kind's folder with the system's error number when the folder cannot be
// made (ENOTDIR when something else stands in its place), error 0 when every number is taken.
struct NaviCardNameRefusal {
    std::filesystem::path folder;
    int error = 0;
};

// The first name from TK000001 on that does not exist yet in the kind's folder of the card, the
// folders created when missing; empty when a folder cannot be made or every number is taken (then
// `refusal`, when given, says which). A model other than 1 to 3 gives no name for the data files.
std::filesystem::path NextNaviCardFile(const std::filesystem::path& card, NaviCardFile kind, int model,
                                       NaviCardNameRefusal* refusal = nullptr);

}  // namespace devsync
