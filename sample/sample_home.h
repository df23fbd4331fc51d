#pragma once
// The sample home the build makes for trying the programs (build/sample-home): a data root with
// the build's registrations, a small map of the streets around Tokyo Station installed as map 0,
// the common settings' home and last positions on that map, and a user database of spots on it.
//
// The map is made up for the sample (its streets are drawn after the real ones, simplified): a
// square of three by three units of the 1:12,500 level (about 4.2 by 3.5 km) whose south-west
// corner is that of the 1:50,000 unit holding the station. Both levels carry land, water and park
// areas and the roads; the finer one also the road names; the coarser one the wards.
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace torvek_sample {

// The map's levels (scale masks): 1:12,500 and 1:50,000.
inline constexpr uint32_t kFineLevel = 0x08000000;
inline constexpr uint32_t kCoarseLevel = 0x02000000;

// Data codes of the areas: codes below 16 are drawn in the palette entry of their number, and
// the standard colour set has land at 1, water at 3 and green at 5.
inline constexpr uint16_t kLandCode = 1;
inline constexpr uint16_t kWaterCode = 3;
inline constexpr uint16_t kParkCode = 5;

struct Place {
    std::string name;     // UTF-8
    CTKPoint256 at;
    std::string reading;  // in hiragana, as the spot's reading
    std::string keyword;  // the spot's keyword list, each keyword followed by a comma
    // Its spot carries a photograph of the place in its first picture field, so that the camera
    // export and the spot's card have a picture to show.
    bool photographed = false;
};
// Every sample place lies in Tokyo.
inline constexpr int32_t kSamplePrefCode = 13;
// Tokyo Station first; then places on or near the sample roads.
const std::vector<Place>& samplePlaces();
// A named crossing of the sample roads (a node of the road network); throws for another name.
CTKPoint256 sampleCrossing(const std::string& name);
// A sample road as the map draws it: its name (UTF-8), which the finer levels write along it from
// `nameStart` on (and the detailed scales, 1:3,125 and finer, once more from `detailNameStart`),
// and its points, in 1/256 arc-second.
struct SampleRoadLine {
    std::string name;
    std::vector<CTKPoint256> points;
    CTKPoint256 nameStart;
    std::optional<CTKPoint256> detailNameStart;
};
std::vector<SampleRoadLine> sampleRoadLines();
// The photograph a photographed place's spot carries: drawn for the sample (a station front, a
// park), kSamplePictureWidth by kSamplePictureHeight; a null image for another name.
inline constexpr int kSamplePictureWidth = 320;
inline constexpr int kSamplePictureHeight = 240;
QImage samplePlacePicture(const std::string& name);
// The common settings' home and last position: Tokyo Station.
CTKPoint256 homePosition();

// Where the map goes below a home, its title (UTF-8) and the prefectures it covers.
inline constexpr const char* kMapFolder = "maps/tokyo-station";
extern const char* const kMapTitle;
inline constexpr const char* kMapPrefectures = "13";

// Writes the map folder (replacing what is there) as the map installer leaves an installed map:
// the control file "torvek.dat" and "torvek.ini" listing its prefectures. Answers its path.
// Throws on a refusal of the map-folder builder.
std::filesystem::path writeSampleMap(const std::filesystem::path& folder);

// A map disc's contents copied into a folder, for trying the map installer: the control file
// "torvek.dat" holding the sample map and a unit of land in a mesh of Kanagawa and one of Chiba,
// the class tables in "tables.dat", and "torvek.ini" listing the disc's prefectures.
inline constexpr const char* kMapDiscFolder = "map-disc";
inline constexpr const char* kMapDiscPrefectures = "12,13,14";
extern const char* const kMapDiscTitle;
// The disc's units of land outside the sample map, at the coarse level: Kanagawa's, then Chiba's.
std::vector<CTKUnitCode> mapDiscLandUnits();
// Writes the disc's folder (replacing what is there); answers the control file's path. Throws as
// writeSampleMap.
std::filesystem::path writeSampleMapDisc(const std::filesystem::path& folder);

// The skin pictures of NavPilot's day and night looks, as placeholder art: 24-bit BMP files
// npbk11 to npbk14, npbk21 to npbk24 (page backgrounds), npbk121 and npbk221 (the frame behind the
// driving screen's sky plot: 78 pixels at 72 dots per inch, the plot's 104 on the screen) and npbk00
// (the band along the top of the pages), written into folder. Answers "" or what failed.
std::string writeSkinPictures(const std::filesystem::path& folder);

// The sample user database below the home's databases folder: the builder's kinds, and a spot at
// each sample place named after it, the photographed places' with their photograph. The home's
// profile names it as the database the main program reopens.
inline constexpr const char* kSampleDatabaseName = "サンプル.dbm";
// Writes the database at path, which must not exist. Answers "" or what failed.
std::string writeSampleDatabase(const std::filesystem::path& path);

// Makes or refreshes a home: the machine store is copied from the seed (none when the seed has
// none), the map is written again and installed, the map disc written again (not installed), the skin pictures go into the web folder's
// "NavPilot", the shipped card forms into the forms folder (a form already there is kept), the
// local data folder the spot-data installer fills is made owner-only, the local root lists the
// favourites and history folders (made when missing; kept relative to the home) and the file directory
// lists map shortcuts, internet shortcuts and JPEG pictures in them; the user store and the data
// folder are kept,
// the common settings' positions are written only where the user store has none, and so is the
// main program's database (the sample database, made only while it is missing; a photographed
// place's spot in a database kept from an older home gets its photograph where its first picture
// field is empty). The map's and the
// database's paths are stored relative to the home (platform/paths/stored_path.h), a database path
// an older home holds is stored again so. Points TORVEK_HOME at the home for the rest of the
// process. Answers "" or what failed.
std::string makeSampleHome(const std::filesystem::path& seed, const std::filesystem::path& home);

}  // namespace torvek_sample
