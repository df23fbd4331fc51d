#pragma once
// A map set on a camera's memory card: the folder <card>/MAP/MAPnnnnn holding the map pictures, the
// directory picture M0100000.JPG whose Exif description gives the set's area, the title picture
// MAPTITLE.JPG, and the related-information pictures M00xxyys.JPG that DevSync adds for spots (cell
// column xx and row yy in hexadecimal, a suffix 1-9 or A-Z). Positions are in 1/100 arc-second, the
// area split into 256 columns west to east and 256 rows north to south. Card names are found
// without regard to case (FAT cards may show either); new ones get the spelling above.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devsync {

// Open flags and results.
inline constexpr uint32_t kMapSetCreate = 0x01;             // make the folder with every missing level
inline constexpr uint32_t kMapSetNeedDirectoryPicture = 0x10;  // with 0x20 clear: refuse a set without it
inline constexpr int kMapSetOk = 0;
inline constexpr int kMapSetNotOpen = -1;
inline constexpr int kMapSetCannotCreate = -3;
inline constexpr int kMapSetMissing = -4;        // no folder, or no directory picture where it is needed
inline constexpr int kMapSetUnreadable = -5;     // the directory picture cannot be read
inline constexpr int kMapSetNotASet = -7;        // a folder that is no set folder below the card root
inline constexpr int kMapSetOutsideArea = -8;
inline constexpr int kMapSetNoArea = -9;

inline constexpr int kMapSetCells = 256;
inline constexpr int kLastMapSetNumber = 99999;

// The set's area in 1/100 arc-second.
struct MapSetArea {
    int32_t west = 0;
    int32_t north = 0;
    int32_t east = 0;
    int32_t south = 0;
};
// West, north, east and south from the first four coordinate texts of a description
// ("E139.0.0.0N35.1.0.0E139.1.0.0N35.0.0.0", any separators between them); nothing when fewer
// than four can be read.
std::optional<MapSetArea> ParseMapSetArea(std::string_view description);

class DcfMapSet {
public:
    // The next existing set after `counter` (which is moved to its number): its folder path.
    // Nothing once the counter passes 99999 or when the card has no MAP folder.
    static std::optional<std::string> FindNextSet(std::string_view cardRoot, int& counter);

    // The first set folder "<root>/MAP/MAPnnnnn" (1 to 99999; the root without trailing blanks and
    // separators; an existing MAP folder in whatever case it has) that does not exist yet; nothing
    // when every number is taken.
    static std::optional<std::string> FreeSetFolder(std::string_view cardRoot);
    // Removes a set folder with everything in it: only a folder named MAP/MAPnnnnn lying below the
    // card root, reached without following a link (kMapSetNotASet otherwise); kMapSetMissing when
    // it is not there, kMapSetCannotCreate when it could not be removed whole.
    static int RemoveSetFolder(std::string_view cardRoot, std::string_view folder);
    int Open(std::string_view folder, uint32_t flags);
    void Close();
    bool IsOpen() const { return !folder_.empty(); }
    const std::string& Folder() const { return folder_; }
    const std::string& AreaText() const { return areaText_; }

    std::string TitlePicturePath() const;
    // The map picture of a tile: "M%02X%02X%02X0.JPG" with (1 << levelIndex, column, row); the
    // index counts the set's levels from its coarsest (0: the directory picture's level).
    std::string TilePicturePath(int levelIndex, int column, int row) const;
    // Cell of a position in 1/100 arc-second; kMapSetOk or a negative result above.
    int CellOf(int32_t longitude, int32_t latitude, int& x, int& y) const;
    // The first free related-picture name of the cell, as a path; nothing when all 35 are taken.
    std::optional<std::string> RelatedPicturePath(int x, int y) const;

    // Related pictures are regular files named M00, four hexadecimal digits, a suffix, ".JPG" (any
    // case); nothing else of the folder is counted or deleted.
    static int CountRelatedPictures(std::string_view folder);
    // The number deleted.
    static int DeleteRelatedPictures(std::string_view folder);

private:
    std::string folder_;
    uint32_t flags_ = 0;
    std::string areaText_;
    std::optional<MapSetArea> area_;
};

// The entry of a folder whose name equals `name` without regard to ASCII case ("" when none).
std::string FindNameIgnoringCase(std::string_view folder, std::string_view name);

}  // namespace devsync
