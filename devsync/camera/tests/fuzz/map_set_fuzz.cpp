// Fuzz entry for camera map sets: the first byte picks the input (even: the bytes are the set's
// directory picture M0100000.JPG on a card, odd: they are the area text such a picture describes).
// A set with a picture opens, or answers that its picture cannot be read; an open set keeps the
// picture's description as its area text, and a position inside a usable area falls in one of the
// 256 by 256 cells (the corners of an area of a hundredth a cell or more in the corner cells), a position outside it in none. The area text
// is read in one pass whatever it holds. Anything else aborts the run. make_map_set_corpus.py
// writes the seeds.
#include "devsync/camera/dcf_map_set.h"
#include "devsync/camera/exif_writer.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace devsync;

void cellIs(const DcfMapSet& set, int32_t longitude, int32_t latitude, int wantX, int wantY) {
    int x = -1, y = -1;
    FUZZ_CHECK(set.CellOf(longitude, latitude, x, y) == kMapSetOk && x >= 0 && x < kMapSetCells && y >= 0 &&
               y < kMapSetCells);
    FUZZ_CHECK(wantX < 0 || (x == wantX && y == wantY));
}

void directoryPicture(const uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "card" / "MAP" / "MAP00001";
    std::filesystem::create_directories(folder);
    const std::filesystem::path picture = folder / "M0100000.JPG";
    torvek_fuzz::writeFile(picture, data, size);
    DcfMapSet set;
    const int opened = set.Open(folder.string(), kMapSetNeedDirectoryPicture);
    if (opened != kMapSetOk) {
        FUZZ_CHECK(opened == kMapSetUnreadable && !set.IsOpen());
        return;
    }
    std::string description;
    {
        ExifWriter reader;
        FUZZ_CHECK(reader.Open(picture.string(), kExifOpenExisting) == kExifOk);
        reader.GetImageDescription(description);
    }
    FUZZ_CHECK(set.AreaText() == description);
    const std::optional<MapSetArea> area = ParseMapSetArea(description);
    int x = 0, y = 0;
    if (!area || area->east <= area->west || area->north <= area->south) {
        FUZZ_CHECK(set.CellOf(0, 0, x, y) == kMapSetNoArea);
        return;
    }
    const MapSetArea a = *area;
    // Narrower than a hundredth a cell, the edges are clamped into cells without an order.
    const bool wide = int64_t{a.east} - a.west >= kMapSetCells && int64_t{a.north} - a.south >= kMapSetCells;
    cellIs(set, a.west, a.north, wide ? 0 : -1, 0);
    cellIs(set, a.east, a.south, wide ? kMapSetCells - 1 : -1, kMapSetCells - 1);
    cellIs(set, static_cast<int32_t>((int64_t{a.west} + a.east) / 2), static_cast<int32_t>((int64_t{a.north} + a.south) / 2),
           -1, -1);
    if (a.east < INT32_MAX) FUZZ_CHECK(set.CellOf(a.east + 1, a.south, x, y) == kMapSetOutsideArea);
    if (a.south > INT32_MIN) FUZZ_CHECK(set.CellOf(a.west, a.south - 1, x, y) == kMapSetOutsideArea);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        ParseMapSetArea(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    else
        directoryPicture(data + 1, size - 1);
    return 0;
}
