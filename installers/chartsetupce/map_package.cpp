// Map package file (.mmp), little-endian throughout.
//
// Header, 40 bytes:
//   offset  size  field
//   0       2     magic 0x504D (the bytes "MP")
//   2       2     version, written 1, not checked on reading
//   4       4     west longitude of the range (i32, 1/256 arc-second)
//   8       4     south latitude (i32)
//   12      4     east longitude (i32)
//   16      4     north latitude (i32)
//   20      2     bits per pixel of the tiles: 1 (BMP tiles) or 8 (GIF87a tiles)
//   22      2     reserved, written 0xFFFF
//   24      2     tile picture width (i16)
//   26      2     tile picture height (i16)
//   28      4     base tile span W in longitude (i32): a level n tile spans W << (11 - n)
//   32      4     base tile span H in latitude (i32)
//   36      2     level mask of the levels present (bit n: level n, 0..11)
//   38      2     number of tile pictures stored
//
// Blocks follow: u16 tag (its two characters in file order), u32 body length, body.
//   "E-"  empty; skipped by readers
//   "F-"  settings record, 182 bytes (below); left out while the record is flagged absent
//   "c-"  title, UTF-16LE with its terminating zero (at most 512 bytes); left out for no title
//   "C-"  colour table of 8-bit packages: 4 bytes an entry (blue, green, red, 0), at most 256
//   "L-"  one tile: u16 level (0..11), u16 picture format ("FG" 0x4746 GIF87a, "BD" 0x4442 BMP),
//         i32 west, i32 south of the tile, then the picture as a whole file. An 8-bit package with
//         a "C-" block writes its GIF tiles without a table of their own.
//   "--"  ends the blocks for a reader even when bytes follow; never written
// Written in this order: header, "E-", "F-", "c-", "C-", then the tiles level by level from 0,
// within a level column by column from the west, within a column row by row from the south.
// Readers take blocks in any order and skip unknown tags by their length.
//
// Settings record, 182 bytes:
//   0       4     flags: bit 0 invert colours, 1 character edges, 2 characters, 3 marks, 4 spots,
//                 8 font italic, 9 underline, 10 strikethrough, 15 record absent
//   4       2     contour lines (i16, 1 on)
//   6       2     dither pattern (i16)
//   8       32    character view mask, 16 × u16
//   40      32    mark view mask, 16 × u16
//   72      32    vector view mask, 16 × u16
//   104     2     print quality
//   106     64    font face name, 32 × u16, zero-terminated
//   170     8     font size in 1/10000 point, u64 as two u32, low word first
//   178     2     font weight
//   180     2     font character set
//
// Left open by the format and decided here, in one place (read()): a "c-" body over 512 bytes,
// an "F-" body over 182, a "C-" of more than 256 entries, an "L-" body under 12 bytes or past the
// end of the file, a level above 11, a header with no picture size or spans or a depth other than 1, 2, 4 or 8 bits, and a block running
// past the end of the file are all damage (kPackageReadFailure), as is a truncated block head.
// The header's tile count is the number of tiles stored, patched after the tiles. A tile whose
// picture does not decode is a read failure of ReadTile.
#include "installers/chartsetupce/map_package.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <bit>
#include <new>

namespace chartsetupce {

namespace {

constexpr uint16_t kMagic = 0x504D;
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kBlockHeadSize = 6;
constexpr std::size_t kSettingsSize = 182;
constexpr std::size_t kMaxTitleBytes = 512;
constexpr std::size_t kMaxTitleChars = 255;
constexpr std::size_t kMaxColours = 256;
constexpr std::size_t kTileHeadSize = 12;
constexpr int32_t kHomeLongitude = 128761088;
constexpr int32_t kHomeLatitude = 32836352;

constexpr uint16_t tag(const char (&s)[3]) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8);
}
constexpr uint16_t kTagEmpty = tag("E-");
constexpr uint16_t kTagSettings = tag("F-");
constexpr uint16_t kTagTitle = tag("c-");
constexpr uint16_t kTagColours = tag("C-");
constexpr uint16_t kTagTile = tag("L-");
constexpr uint16_t kTagEnd = tag("--");

// Raised by the writer's steps; Write turns it into its result.
struct WriteStop {
    int code;
    int systemError = 0;
};

void encodeHeader(const PackageHeader& h, uint8_t* p) {
    framework::writeU16LE(p, kMagic);
    framework::writeU16LE(p + 2, h.version);
    framework::writeI32LE(p + 4, h.range.west);
    framework::writeI32LE(p + 8, h.range.south);
    framework::writeI32LE(p + 12, h.range.east);
    framework::writeI32LE(p + 16, h.range.north);
    framework::writeU16LE(p + 20, h.bitsPerPixel);
    framework::writeU16LE(p + 22, 0xFFFF);
    framework::writeI16LE(p + 24, h.pictureWidth);
    framework::writeI16LE(p + 26, h.pictureHeight);
    framework::writeI32LE(p + 28, h.spanLon);
    framework::writeI32LE(p + 32, h.spanLat);
    framework::writeU16LE(p + 36, h.levelMask);
    framework::writeU16LE(p + 38, h.tileCount);
}

void decodeHeader(const uint8_t* p, PackageHeader& h) {
    h.version = framework::readU16LE(p + 2);
    h.range = {framework::readI32LE(p + 4), framework::readI32LE(p + 8), framework::readI32LE(p + 12),
               framework::readI32LE(p + 16)};
    h.bitsPerPixel = framework::readU16LE(p + 20);
    h.pictureWidth = framework::readI16LE(p + 24);
    h.pictureHeight = framework::readI16LE(p + 26);
    h.spanLon = framework::readI32LE(p + 28);
    h.spanLat = framework::readI32LE(p + 32);
    h.levelMask = framework::readU16LE(p + 36);
    h.tileCount = framework::readU16LE(p + 38);
}

void encodeSettings(const PackageSettings& s, uint8_t* p) {
    framework::writeU32LE(p, s.flags);
    framework::writeI16LE(p + 4, s.dispKunsen);
    framework::writeI16LE(p + 6, s.ditherPattern);
    for (std::size_t i = 0; i < 16; ++i) {
        framework::writeU16LE(p + 8 + 2 * i, s.charFlags[i]);
        framework::writeU16LE(p + 40 + 2 * i, s.markFlags[i]);
        framework::writeU16LE(p + 72 + 2 * i, s.vectorFlags[i]);
    }
    framework::writeU16LE(p + 104, s.printQuality);
    for (std::size_t i = 0; i < 32; ++i) framework::writeU16LE(p + 106 + 2 * i, s.faceName[i]);
    framework::writeU32LE(p + 170, static_cast<uint32_t>(s.fontSize));
    framework::writeU32LE(p + 174, static_cast<uint32_t>(s.fontSize >> 32));
    framework::writeU16LE(p + 178, s.fontWeight);
    framework::writeU16LE(p + 180, s.fontCharSet);
}

void decodeSettings(const uint8_t* p, PackageSettings& s) {
    s.flags = framework::readU32LE(p);
    s.dispKunsen = framework::readI16LE(p + 4);
    s.ditherPattern = framework::readI16LE(p + 6);
    for (std::size_t i = 0; i < 16; ++i) {
        s.charFlags[i] = framework::readU16LE(p + 8 + 2 * i);
        s.markFlags[i] = framework::readU16LE(p + 40 + 2 * i);
        s.vectorFlags[i] = framework::readU16LE(p + 72 + 2 * i);
    }
    s.printQuality = framework::readU16LE(p + 104);
    for (std::size_t i = 0; i < 32; ++i) s.faceName[i] = static_cast<char16_t>(framework::readU16LE(p + 106 + 2 * i));
    s.faceName[31] = 0;
    s.fontSize = framework::readU32LE(p + 170) | static_cast<uint64_t>(framework::readU32LE(p + 174)) << 32;
    s.fontWeight = framework::readU16LE(p + 178);
    s.fontCharSet = framework::readU16LE(p + 180);
}

void writeAll(framework::FileStream& file, const void* data, std::size_t n) {
    try {
        file.write(data, n);
    } catch (const framework::FileException& e) {
        throw WriteStop{kPackageWriteFailure, e.osError()};
    } catch (const framework::Exception&) {
        throw WriteStop{kPackageWriteFailure};
    }
}

void writeBlock(framework::FileStream& file, uint16_t blockTag, const std::vector<uint8_t>& body) {
    uint8_t head[kBlockHeadSize];
    framework::writeU16LE(head, blockTag);
    framework::writeU32LE(head + 2, static_cast<uint32_t>(body.size()));
    writeAll(file, head, sizeof head);
    if (!body.empty()) writeAll(file, body.data(), body.size());
}

int lowestLevel(uint16_t mask) { return std::countr_zero(static_cast<unsigned>(mask)); }
int highestLevel(uint16_t mask) { return 31 - std::countl_zero(static_cast<unsigned>(mask)); }

// Positions from `from` in steps of `span` while below `to`.
int64_t stepsBelow(int64_t from, int64_t to, int64_t span) { return to > from ? (to - from + span - 1) / span : 0; }

}  // namespace

CMapPackage::CMapPackage() { Reset(); }
CMapPackage::~CMapPackage() = default;

void CMapPackage::Reset() {
    header_ = PackageHeader{};
    header_.range = {kHomeLongitude, kHomeLatitude, kHomeLongitude, kHomeLatitude};
    settings_ = PackageSettings{};
    path_.clear();
    title_.clear();
    colorTable_.clear();
    for (auto& level : levels_) level.reset();
    tileFile_.reset();
    currentLevel_ = 0;
    centerLon_ = 0;
    centerLat_ = 0;
    loaded_ = false;
}

void CMapPackage::SetTitle(std::u16string title) {
    if (title.size() > kMaxTitleChars) title.resize(kMaxTitleChars);
    title_ = std::move(title);
}

void CMapPackage::SetPictureSize(int width, int height) {
    header_.pictureWidth = static_cast<int16_t>(width);
    header_.pictureHeight = static_cast<int16_t>(height);
    header_.spanLon = static_cast<int32_t>(int64_t{width} * kBaseSpanLon / kBasePictureWidth);
    header_.spanLat = static_cast<int32_t>(int64_t{height} * kBaseSpanLat / kBasePictureHeight);
}

void CMapPackage::SetTileSpan(int32_t lonSpan, int32_t latSpan) {
    header_.spanLon = lonSpan;
    header_.spanLat = latSpan;
    header_.pictureWidth = static_cast<int16_t>(int64_t{lonSpan} * kBasePictureWidth / kBaseSpanLon);
    header_.pictureHeight = static_cast<int16_t>(int64_t{latSpan} * kBasePictureHeight / kBaseSpanLat);
}

void CMapPackage::spansAt(int level, int64_t& lon, int64_t& lat) const {
    const int shift = kFinestLevel - std::clamp(level, 0, kFinestLevel);
    lon = int64_t{header_.spanLon} << shift;
    lat = int64_t{header_.spanLat} << shift;
}

void CMapPackage::GetTileSpan(int level, int32_t& lonSpan, int32_t& latSpan) const {
    int64_t lon = 0, lat = 0;
    spansAt(level, lon, lat);
    lonSpan = static_cast<int32_t>(lon);
    latSpan = static_cast<int32_t>(lat);
}

int CMapPackage::FitRange(const MapRange& range, uint16_t levelMask, int mode) {
    levelMask &= (1u << kPackageLevels) - 1;
    if (levelMask == 0 || mode < 0 || mode > 3 || range.east <= range.west || range.north <= range.south)
        return kPackageBadArguments;
    const int level = mode == 1 ? highestLevel(levelMask) : lowestLevel(levelMask);
    const int shift = kFinestLevel - level;
    int64_t west = range.west, south = range.south, east = range.east, north = range.north;
    if (mode == 3) {
        int64_t width = east - west, height = north - south;
        while (width > (int64_t{kBaseSpanLon} << shift)) width /= 2;
        while (height > (int64_t{kBaseSpanLat} << shift)) height /= 2;
        // A range narrower than a pixel of the level's tile would make an empty picture and a
        // zero span; the smallest tile is one pixel.
        constexpr int64_t kOnePixelLon = (kBaseSpanLon + kBasePictureWidth - 1) / kBasePictureWidth;
        constexpr int64_t kOnePixelLat = (kBaseSpanLat + kBasePictureHeight - 1) / kBasePictureHeight;
        SetTileSpan(static_cast<int32_t>(std::max(width >> shift, kOnePixelLon)),
                    static_cast<int32_t>(std::max(height >> shift, kOnePixelLat)));
    }
    int64_t tw = 0, th = 0;
    spansAt(level, tw, th);
    switch (mode) {
    case 0:
    case 1: {
        auto down = [](int64_t v, int64_t span) { return v - v % span; };
        auto up = [](int64_t v, int64_t span) { return v % span == 0 ? v : v - v % span + span; };
        west = down(west, tw);
        south = down(south, th);
        east = up(east, tw);
        north = up(north, th);
        break;
    }
    case 2: {
        auto centre = [](int64_t& lo, int64_t& hi, int64_t span) {
            const int64_t size = hi - lo;
            if (size % span == 0) return;
            lo -= size % span / 2;
            hi = lo + (size / span + 1) * span;
        };
        centre(west, east, tw);
        centre(south, north, th);
        break;
    }
    default: {
        const int64_t columns = (east - west + tw / 2) / tw;
        const int64_t rows = (north - south + th / 2) / th;
        east = west + columns * tw;
        north = south + rows * th;
        break;
    }
    }
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    header_.range = {clamp32(west), clamp32(south), clamp32(east), clamp32(north)};
    return kPackageOk;
}

int32_t CMapPackage::CountTiles(uint16_t levelMask) const {
    int64_t count = 0;
    for (int level = 0; level < kPackageLevels; ++level) {
        if (!(levelMask & (1u << level))) continue;
        int64_t tw = 0, th = 0;
        spansAt(level, tw, th);
        if (tw <= 0 || th <= 0) continue;
        count += stepsBelow(header_.range.west, header_.range.east, tw) *
                 stepsBelow(header_.range.south, header_.range.north, th);
    }
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

int CMapPackage::SetColorTable(int count, const uint32_t* colorrefs) {
    if (count < 0 || static_cast<std::size_t>(count) > kMaxColours || (count > 0 && !colorrefs))
        return kPackageBadArguments;
    try {
        std::vector<uint32_t> table(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < table.size(); ++i) {
            const uint32_t c = colorrefs[i];  // 0x00BBGGRR
            table[i] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
        colorTable_ = std::move(table);
    } catch (const std::bad_alloc&) {
        return kPackageOutOfMemory;
    }
    return kPackageOk;
}

uint32_t CMapPackage::GetColorTableEntry(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < colorTable_.size() ? colorTable_[static_cast<std::size_t>(index)] : 0;
}

int CMapPackage::Write(framework::FileStream& file, uint16_t levelMask, TileCallback callback, void* user1, void* user2) {
    levelMask &= (1u << kPackageLevels) - 1;
    if (!callback || levelMask == 0) return kPackageBadArguments;
    const bool eightBit = header_.bitsPerPixel == 8;
    const int format = eightBit ? kFormatGif : kFormatDib;
    const uint16_t pictureFormat = eightBit ? kPictureGif : kPictureDib;
    uint64_t start = 0;
    uint16_t stored = 0;
    int result = kPackageOk;
    systemError_ = 0;
    try {
        start = file.position();
        header_.levelMask = levelMask;
        header_.tileCount = static_cast<uint16_t>(std::min<int32_t>(CountTiles(levelMask), 0xFFFF));
        uint8_t head[kHeaderSize];
        encodeHeader(header_, head);
        writeAll(file, head, sizeof head);
        writeBlock(file, kTagEmpty, {});
        if (!(settings_.flags & PackageSettings::kAbsent)) {
            std::vector<uint8_t> body(kSettingsSize);
            encodeSettings(settings_, body.data());
            writeBlock(file, kTagSettings, body);
        }

        CMapImage picture;
        if (!picture.Create(header_.pictureWidth, header_.pictureHeight, header_.bitsPerPixel, format))
            throw WriteStop{kPackageOutOfMemory};
        if (!title_.empty()) {
            std::vector<uint8_t> body(2 * title_.size() + 2, 0);
            for (std::size_t i = 0; i < title_.size(); ++i) framework::writeU16LE(body.data() + 2 * i, title_[i]);
            writeBlock(file, kTagTitle, body);
        }
        if (eightBit && !colorTable_.empty()) {
            picture.SetColorTable(static_cast<int>(colorTable_.size()), colorTable_.data());
            std::vector<uint8_t> body(4 * colorTable_.size());
            for (std::size_t i = 0; i < colorTable_.size(); ++i) framework::writeU32LE(body.data() + 4 * i, colorTable_[i]);
            writeBlock(file, kTagColours, body);
            picture.SetGifColorEntries(0);  // the tiles share the package's table
        }

        for (int level = 0; level < kPackageLevels && result == kPackageOk; ++level) {
            if (!(levelMask & (1u << level))) continue;
            int64_t tw = 0, th = 0;
            spansAt(level, tw, th);
            for (int64_t x = header_.range.west; x < header_.range.east && result == kPackageOk; x += tw) {
                for (int64_t y = header_.range.south; y < header_.range.north; y += th) {
                    const int code = callback(picture, level, static_cast<int32_t>(x), static_cast<int32_t>(y),
                                              static_cast<int32_t>(tw), static_cast<int32_t>(th), header_.pictureWidth,
                                              header_.pictureHeight, user1, user2);
                    if (code == kPackageTileSkipped) continue;
                    if (code != kPackageOk) {
                        result = code;
                        break;
                    }
                    uint8_t blockHead[kBlockHeadSize + kTileHeadSize];
                    framework::writeU16LE(blockHead, kTagTile);
                    framework::writeU32LE(blockHead + 2, 0);  // patched once the picture is written
                    framework::writeU16LE(blockHead + 6, static_cast<uint16_t>(level));
                    framework::writeU16LE(blockHead + 8, pictureFormat);
                    framework::writeI32LE(blockHead + 10, static_cast<int32_t>(x));
                    framework::writeI32LE(blockHead + 14, static_cast<int32_t>(y));
                    const uint64_t blockAt = file.position();
                    writeAll(file, blockHead, sizeof blockHead);
                    int refused = 0;
                    if (!picture.WriteAt(file, 0, SEEK_CUR, format, &refused))
                        throw WriteStop{kPackageWriteFailure, refused};
                    const uint64_t end = file.position();
                    const uint64_t bodyLength = end - blockAt - kBlockHeadSize;
                    if (bodyLength > UINT32_MAX) throw WriteStop{kPackageWriteFailure};
                    uint8_t length[4];
                    framework::writeU32LE(length, static_cast<uint32_t>(bodyLength));
                    file.seek(static_cast<int64_t>(blockAt + 2));
                    writeAll(file, length, sizeof length);
                    file.seek(static_cast<int64_t>(end));
                    if (stored < 0xFFFF) ++stored;
                }
            }
        }
        const uint64_t end = file.position();
        uint8_t count[2];
        framework::writeU16LE(count, stored);
        file.seek(static_cast<int64_t>(start + 38));
        writeAll(file, count, sizeof count);
        file.seek(static_cast<int64_t>(end));
        header_.tileCount = stored;
    } catch (const WriteStop& stop) {
        systemError_ = stop.systemError;
        return stop.code;
    } catch (const framework::FileException& e) {
        systemError_ = e.osError();
        return kPackageWriteFailure;
    } catch (const framework::Exception&) {
        return kPackageWriteFailure;
    } catch (const std::bad_alloc&) {
        return kPackageOutOfMemory;
    }
    return result;
}

int CMapPackage::Open(const std::filesystem::path& path) {
    systemError_ = 0;
    std::unique_ptr<framework::FileStream> file;
    try {
        file = std::make_unique<framework::FileStream>(path, framework::FileStream::Mode::Read);
    } catch (const framework::FileException& e) {
        Reset();
        systemError_ = e.osError();
        return kPackageCannotOpen;
    } catch (const framework::Exception&) {
        Reset();
        return kPackageCannotOpen;
    }
    const int result = Read(*file);
    if (result == kPackageOk) path_ = path;
    return result;
}

int CMapPackage::Read(framework::FileStream& file) {
    Reset();
    systemError_ = 0;
    int result = kPackageReadFailure;
    try {
        result = read(file);
    } catch (const framework::FileException& e) {
        systemError_ = e.osError();
        result = kPackageReadFailure;
    } catch (const framework::Exception&) {
        result = kPackageReadFailure;
    } catch (const std::bad_alloc&) {
        result = kPackageOutOfMemory;
    }
    if (result != kPackageOk) Reset();
    return result;
}

int CMapPackage::read(framework::FileStream& file) {
    const uint64_t fileLength = file.length();
    uint8_t head[kHeaderSize];
    if (file.read(head, sizeof head) != sizeof head) return kPackageReadFailure;
    if (framework::readU16LE(head) != kMagic) return kPackageNotPackage;
    decodeHeader(head, header_);
    const int bits = header_.bitsPerPixel;
    if (header_.pictureWidth <= 0 || header_.pictureHeight <= 0 || header_.spanLon <= 0 || header_.spanLat <= 0 ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8))
        return kPackageReadFailure;

    for (;;) {
        uint8_t block[kBlockHeadSize];
        const std::size_t got = file.read(block, sizeof block);
        if (got == 0) break;
        if (got != sizeof block) return kPackageReadFailure;
        const uint16_t blockTag = framework::readU16LE(block);
        const uint32_t length = framework::readU32LE(block + 2);
        if (blockTag == kTagEnd) break;
        const uint64_t bodyAt = file.position();
        const bool fits = bodyAt + length <= fileLength;
        if (blockTag == kTagSettings) {
            if (length > kSettingsSize) return kPackageReadFailure;
            uint8_t body[kSettingsSize] = {};
            if (file.read(body, length) != length) return kPackageReadFailure;
            decodeSettings(body, settings_);
        } else if (blockTag == kTagTitle) {
            if (length > kMaxTitleBytes) return kPackageReadFailure;
            uint8_t body[kMaxTitleBytes];
            if (file.read(body, length) != length) return kPackageReadFailure;
            std::u16string title;
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                const char16_t c = static_cast<char16_t>(framework::readU16LE(body + i));
                if (c == 0) break;
                title.push_back(c);
            }
            SetTitle(std::move(title));
        } else if (blockTag == kTagColours) {
            const std::size_t entries = length / 4;
            if (entries > kMaxColours) return kPackageReadFailure;
            // A writer puts the tiles after the table: a table the end of the file cuts short is a
            // package cut short, whose tiles are lost, not a package without them.
            if (!fits) return kPackageReadFailure;
            uint8_t body[4 * kMaxColours];
            if (file.read(body, 4 * entries) != 4 * entries) return kPackageReadFailure;
            colorTable_.assign(entries, 0);
            for (std::size_t i = 0; i < colorTable_.size(); ++i) colorTable_[i] = framework::readU32LE(body + 4 * i) & 0xFFFFFF;
            file.seek(static_cast<int64_t>(bodyAt + length));
        } else if (blockTag == kTagTile) {
            if (length < kTileHeadSize || !fits) return kPackageReadFailure;
            uint8_t tile[kTileHeadSize];
            if (file.read(tile, sizeof tile) != sizeof tile) return kPackageReadFailure;
            const int level = framework::readU16LE(tile);
            if (level > kFinestLevel) return kPackageReadFailure;
            auto& record = levels_[static_cast<std::size_t>(level)];
            if (!record) {
                record = std::make_unique<LevelRecord>();
                record->level = level;
                record->width = header_.pictureWidth;
                record->height = header_.pictureHeight;
                spansAt(level, record->spanLon, record->spanLat);
            }
            TileEntry entry;
            entry.level = level;
            entry.format = framework::readU16LE(tile + 2);
            entry.west = framework::readI32LE(tile + 4);
            entry.south = framework::readI32LE(tile + 8);
            entry.offset = file.position();
            entry.length = length - static_cast<uint32_t>(kTileHeadSize);
            entry.hasPicture = entry.length != 0;
            record->tiles.push_back(entry);
            file.seek(static_cast<int64_t>(bodyAt + length));
        } else {
            if (!fits) return kPackageReadFailure;
            file.seek(static_cast<int64_t>(bodyAt + length));
        }
    }
    centerLon_ = static_cast<int32_t>((int64_t{header_.range.west} + header_.range.east) / 2);
    centerLat_ = static_cast<int32_t>((int64_t{header_.range.south} + header_.range.north) / 2);
    const int first = FindLevel(0);
    currentLevel_ = first >= 0 ? first : 0;
    loaded_ = true;
    return kPackageOk;
}

uint16_t CMapPackage::LevelMask() const {
    uint16_t mask = 0;
    for (int level = 0; level < kPackageLevels; ++level)
        if (levels_[static_cast<std::size_t>(level)]) mask |= static_cast<uint16_t>(1u << level);
    return mask;
}

const CMapPackage::LevelRecord* CMapPackage::Level(int level) const {
    return level >= 0 && level < kPackageLevels ? levels_[static_cast<std::size_t>(level)].get() : nullptr;
}

int CMapPackage::FindLevel(int direction) const {
    if (direction == 0) {
        for (int level = 0; level < kPackageLevels; ++level)
            if (Level(level)) return level;
    } else if (direction > 0) {
        for (int level = currentLevel_ + 1; level < kPackageLevels; ++level)
            if (Level(level)) return level;
    } else {
        for (int level = currentLevel_ - 1; level >= 0; --level)
            if (Level(level)) return level;
    }
    return kPackageLevelAbsent;
}

int CMapPackage::SelectLevel(int level) {
    if (!Level(level)) return kPackageLevelAbsent;
    if (level != currentLevel_) tileFile_.reset();
    currentLevel_ = level;
    return kPackageOk;
}

int CMapPackage::ReadTile(int level, int32_t longitude, int32_t latitude, CMapImage& picture) {
    const LevelRecord* record = Level(level);
    if (!loaded_ || !record) return kPackageLevelAbsent;
    if (!tileFile_) {
        try {
            tileFile_ = std::make_unique<framework::FileStream>(path_, framework::FileStream::Mode::Read);
        } catch (const framework::Exception&) {
            return kPackageCannotOpen;
        }
    }
    const auto tile = std::find_if(record->tiles.begin(), record->tiles.end(), [&](const TileEntry& t) {
        return t.west <= longitude && longitude < t.west + record->spanLon && t.south <= latitude &&
               latitude < t.south + record->spanLat;
    });
    if (tile == record->tiles.end()) return kPackageNoTile;
    if (tile->format != kPictureGif && tile->format != kPictureDib) return kPackageReadFailure;
    const int format = tile->format == kPictureGif ? kFormatGif : kFormatDib;
    // The tile's own bytes come first: a tile without a picture costs nothing, and the rows are
    // made by the decoder from the picture's bytes, never from the header's picture size.
    if (!tile->hasPicture) return kPackageReadFailure;
    if (!colorTable_.empty()) {
        // The package's tiles carry no table of their own: the picture holds the package's.
        if (!picture.CreateColorTableOnly(header_.bitsPerPixel, format)) return kPackageOutOfMemory;
        picture.SetColorTable(static_cast<int>(colorTable_.size()), colorTable_.data());
    }
    return picture.ReadAt(*tileFile_, static_cast<int64_t>(tile->offset), SEEK_SET, format) ? kPackageOk
                                                                                           : kPackageReadFailure;
}

}  // namespace chartsetupce
