#pragma once
// Map sets for ChartSetup's tests: folders written by the map-folder builder with the control
// file "torvek.dat", a "tables.dat" beside it and, when asked, a "torvek.ini".
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/unit_code.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace chartsetup_testing {

struct MapSetSpec {
    bool newerLayout = true;
    char dataCode = 'D';
    std::string title = "Test map";
    bool tables = true;                  // write tables.dat
    std::optional<std::string> prefCode; // torvek.ini's [MapData] PrefCode
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path);
void putFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Writes the set into `folder` (made when missing); answers the folder.
std::filesystem::path makeMapSet(const std::filesystem::path& folder, const MapSetSpec& spec = {});

// A map disc with full unit blocks, to install from: group-3 parents in a row east of mesh
// 533946 and group-4 parents inside the first of them, each with sub-units that have object,
// road and network parts and rasters of the classes 1 and 2 in several slots, and in every block
// data that no raster record points to. The size table lists the class tables "CCMT", "PLMT"
// and "MISS" (which the disc lacks).
struct InstallDiscSpec {
    bool newerLayout = true;
    int groupThree = 4;
    int groupFour = 2;
    int subUnits = 3;  // per parent: the parent unit itself and children one level down
    char dataCode = 'D';
    std::string title = "Test map";
    std::optional<std::string> prefCode;
    // Changes the description before it is written (damaged discs).
    std::function<void(torvek_testing::MapFolderBuilder&, const std::vector<CTKUnitCode>& parents)> change;
};

struct InstallDisc {
    std::filesystem::path folder;
    std::vector<CTKUnitCode> parents;  // group 3 first, then group 4
    std::vector<CTKUnitCode> units;    // every sub-unit written
    torvek_testing::MapFolderBuilder builder;  // as written (its parentOffset answers)
    std::vector<uint8_t> unreferenced;
};

InstallDisc makeInstallDisc(const std::filesystem::path& folder, const InstallDiscSpec& spec = {});
// The unit codes of a parent's sub-units that the disc writes.
std::vector<CTKUnitCode> subUnitsOf(const CTKUnitCode& parent, int count);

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
