#pragma once
// The map package (.mmp): a map range, its scale levels, the map control's display settings, a
// title, an optional colour table and one picture per tile per level. `CMapPackage` writes a
// package tile by tile through a caller's drawing callback and reads one back as a directory of
// tiles whose pictures are decoded on demand. The file format is laid out in map_package.cpp.
#include "installers/chartsetupce/map_image.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace framework {
class FileStream;
}

namespace chartsetupce {

// Results of the package code: 0 or one of these.
inline constexpr int kPackageOk = 0;
inline constexpr int kPackageCannotOpen = -1;
inline constexpr int kPackageNotPackage = -3;     // wrong magic
inline constexpr int kPackageLevelAbsent = -4;    // also: a tile the callback skipped
inline constexpr int kPackageTileSkipped = -4;
inline constexpr int kPackageNoTile = -5;         // no tile at the point
inline constexpr int kPackageReadFailure = -6;    // a short read, a failed seek, a damaged block
inline constexpr int kPackageOutOfMemory = -7;
inline constexpr int kPackageBadArguments = -8;   // no callback, an empty level mask, no map control
inline constexpr int kPackageWriteFailure = -9;
inline constexpr int kPackageDrawFailed = -11;
inline constexpr int kPackageCancelled = -12;

inline constexpr int kPackageLevels = 12;  // level 0 (1:6,400,000) to 11 (1:3,125)
inline constexpr int kFinestLevel = kPackageLevels - 1;
// A level's real scale, and the map control's scale mask bit for it.
constexpr int32_t PackageRealScale(int level) { return 6400000 >> level; }
constexpr int32_t PackageScaleMask(int level) { return 0x40000 << level; }

// Base tile spans for the default 320 × 240 picture; a picture's pixel size and the spans of the
// finest level follow each other through these.
inline constexpr int kBasePictureWidth = 320;
inline constexpr int kBasePictureHeight = 240;
inline constexpr int32_t kBaseSpanLon = 3600;
inline constexpr int32_t kBaseSpanLat = 2400;

inline constexpr uint16_t kPictureGif = 0x4746;  // "FG" in the file: a GIF87a tile
inline constexpr uint16_t kPictureDib = 0x4442;  // "BD": a BMP tile

struct MapRange {
    int32_t west = 0;
    int32_t south = 0;
    int32_t east = 0;
    int32_t north = 0;
    bool operator==(const MapRange&) const = default;
};

struct PackageHeader {
    uint16_t version = 1;
    MapRange range;
    uint16_t bitsPerPixel = 1;
    int16_t pictureWidth = kBasePictureWidth;
    int16_t pictureHeight = kBasePictureHeight;
    int32_t spanLon = kBaseSpanLon;
    int32_t spanLat = kBaseSpanLat;
    uint16_t levelMask = 0;
    uint16_t tileCount = 0;
};

// The map control's display settings as the package keeps them.
struct PackageSettings {
    static constexpr uint32_t kInvertColor = 1u << 0;
    static constexpr uint32_t kHasCharEdge = 1u << 1;
    static constexpr uint32_t kDispChar = 1u << 2;
    static constexpr uint32_t kDispMark = 1u << 3;
    static constexpr uint32_t kDispSpot = 1u << 4;
    static constexpr uint32_t kFontItalic = 1u << 8;
    static constexpr uint32_t kFontUnderline = 1u << 9;
    static constexpr uint32_t kFontStrikeOut = 1u << 10;
    static constexpr uint32_t kAbsent = 1u << 15;

    uint32_t flags = kAbsent;
    int16_t dispKunsen = 0;
    int16_t ditherPattern = 0;
    std::array<uint16_t, 16> charFlags{};
    std::array<uint16_t, 16> markFlags{};
    std::array<uint16_t, 16> vectorFlags{};
    uint16_t printQuality = 0;
    std::array<char16_t, 32> faceName{};  // zero-terminated
    uint64_t fontSize = 0;                // 1/10000 point
    uint16_t fontWeight = 0;
    uint16_t fontCharSet = 0;
    bool operator==(const PackageSettings&) const = default;
};

// Called for every tile of a write with the picture to paint the tile into: 0 stores the tile,
// kPackageTileSkipped leaves it out, anything else stops the write with that code.
using TileCallback = int (*)(CMapImage& picture, int level, int32_t west, int32_t south, int32_t spanLon,
                             int32_t spanLat, int width, int height, void* user1, void* user2);

class CMapPackage {
public:
    CMapPackage();
    ~CMapPackage();
    CMapPackage(const CMapPackage&) = delete;
    CMapPackage& operator=(const CMapPackage&) = delete;

    void Reset();

    PackageHeader& Header() { return header_; }
    const PackageHeader& Header() const { return header_; }
    PackageSettings& Settings() { return settings_; }
    const PackageSettings& Settings() const { return settings_; }
    const std::u16string& Title() const { return title_; }
    void SetTitle(std::u16string title);  // at most 255 characters are kept
    const std::filesystem::path& Path() const { return path_; }

    void SetPictureSize(int width, int height);
    void SetTileSpan(int32_t lonSpan, int32_t latSpan);
    // The spans of one tile of the level.
    void GetTileSpan(int level, int32_t& lonSpan, int32_t& latSpan) const;
    // Replaces the header's range by `range` fitted to the tiles of the selected levels:
    // 0 and 1 snap outwards to the grid of the coarsest (0) or finest (1) level; 2 centres whole
    // tiles of the coarsest level on the range; 3 makes the range's width and height, halved until
    // they fit the default tile of the coarsest level, one tile and rounds the range to whole tiles.
    // kPackageBadArguments for an empty mask, an empty range or an unknown mode.
    int FitRange(const MapRange& range, uint16_t levelMask, int mode);
    int32_t CountTiles(uint16_t levelMask) const;

    // COLORREF values (red in the low byte) in; kPackageOutOfMemory, kPackageBadArguments over 256.
    int SetColorTable(int count, const uint32_t* colorrefs);
    int ColorTableSize() const { return static_cast<int>(colorTable_.size()); }
    // The entry as 0x00RRGGBB (blue, green, red, 0 in the file); 0 outside the table.
    uint32_t GetColorTableEntry(int index) const;

    // Writes the whole package at the file's position; the header's tile count is the number of
    // tiles stored. The first code that stopped the run, else 0.
    int Write(framework::FileStream& file, uint16_t levelMask, TileCallback callback, void* user1, void* user2);

    int Open(const std::filesystem::path& path);
    int Read(framework::FileStream& file);
    // The system's error number behind the last failed Open, Read or Write (the file could not be
    // opened, read or written); 0 when the system gave none, as for a damaged file.
    int SystemError() const { return systemError_; }
    bool IsLoaded() const { return loaded_; }
    uint16_t LevelMask() const;
    // 0: the coarsest level present; +1 / -1: the next present level finer / coarser than the
    // current one. kPackageLevelAbsent when there is none.
    int FindLevel(int direction) const;
    int SelectLevel(int level);
    int CurrentLevel() const { return currentLevel_; }
    int32_t CenterLongitude() const { return centerLon_; }
    int32_t CenterLatitude() const { return centerLat_; }
    // Decodes the first tile (in file order) of the level that holds the point into `picture`.
    int ReadTile(int level, int32_t longitude, int32_t latitude, CMapImage& picture);

    struct TileEntry {
        int level = 0;
        uint16_t format = 0;
        int32_t west = 0;
        int32_t south = 0;
        uint64_t offset = 0;  // of the picture file
        uint32_t length = 0;
        bool hasPicture = false;
    };
    struct LevelRecord {
        int level = 0;
        int width = 0;
        int height = 0;
        int64_t spanLon = 0;
        int64_t spanLat = 0;
        std::vector<TileEntry> tiles;  // in file order
    };
    const LevelRecord* Level(int level) const;

private:
    int read(framework::FileStream& file);
    void spansAt(int level, int64_t& lon, int64_t& lat) const;

    PackageHeader header_;
    PackageSettings settings_;
    std::filesystem::path path_;
    std::u16string title_;
    std::vector<uint32_t> colorTable_;  // 0x00RRGGBB
    std::array<std::unique_ptr<LevelRecord>, kPackageLevels> levels_;
    bool loaded_ = false;
    int currentLevel_ = 0;
    int32_t centerLon_ = 0;
    int32_t centerLat_ = 0;
    std::unique_ptr<framework::FileStream> tileFile_;  // kept open across ReadTile calls
    int systemError_ = 0;
};

}  // namespace chartsetupce
