#pragma once
// Map sets for ChartSetup's tests: folders written by the map-folder builder with the control
// file "torvek.dat", a "tables.dat" beside it and, when asked, a "torvek.ini".
#include "geofetch/source/tk2_mom_io.h"

#include <filesystem>
#include <optional>
#include <string>

namespace chartsetup_testing {

struct MapSetSpec {
    bool newerLayout = true;
    char dataCode = 'D';
    std::string title = "Test map";
    bool tables = true;                  // write tables.dat
    std::optional<std::string> prefCode; // torvek.ini's [MapData] PrefCode
};

// Writes the set into `folder` (made when missing); answers the folder.
std::filesystem::path makeMapSet(const std::filesystem::path& folder, const MapSetSpec& spec = {});

// Answers a fixed drive type for every path while it lives.
class DriveTypeAs {
public:
    explicit DriveTypeAs(uint32_t type)
        : old_(CTK2MomIO::SetDriveTypeProbe([type](const std::string&) { return type; })) {}
    ~DriveTypeAs() { CTK2MomIO::SetDriveTypeProbe(old_); }
    DriveTypeAs(const DriveTypeAs&) = delete;
    DriveTypeAs& operator=(const DriveTypeAs&) = delete;

private:
    CTK2MomIO::DriveTypeProbe old_;
};

}  // namespace chartsetup_testing
