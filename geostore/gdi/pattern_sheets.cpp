/*
 * Cuts 8 x 8 pattern cells out of 128 x 128 sheets, which hold 16 rows of 16 cells. A sheet comes
 * from the installed source or, without one, is drawn by makeSheet; either way it arrives as
 * bitmap file bytes and passes the checks of parseSheet. The last sheet parsed is remembered, and
 * that memory and the source are used under the global lock. The cell handed back owns its pixels
 * and colours, so it does not depend on the sheet afterwards.
 */
#include "geostore/gdi/pattern_sheets.h"

#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/gdi_objects.h"
#include "geostore/model/global_sync.h"
#include "platform/art/art.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace geostore::gdi {

namespace {

// ---- Drawn sheets --------------------------------------------------------------------------------

// The drawing of a sheet (platform/art/pictures/map, written by its generator); null for a number
// that names none.
const char* pictureOf(int number) {
    switch (number) {
    case kFirstDitherSheet: return "map/dither-0";
    case kFirstDitherSheet + 1: return "map/dither-1";
    case kFirstDitherSheet + 2: return "map/dither-2";
    case kFirstDitherSheet + 3: return "map/dither-3";
    case kPatternSheet: return "map/patterns";
    default: return nullptr;
    }
}

// ---- Sheet file images ---------------------------------------------------------------------------
//
// A sheet is a bitmap file image, little-endian:
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size (not relied on)
//   6       4     reserved
//   10      4     offset of the pixels from the start of the image
//   14      4     info header size, at least 40
//   18      4     width in pixels, signed; must be 128
//   22      4     height in pixels, signed; must be 128 (positive: rows bottom-up)
//   26      2     planes, 1
//   28      2     bits per pixel, 1 or 8
//   30      4     compression, 0 (none)
//   34      16    image size, resolution x and y, (not used)
//   46      4     colours used; 0 means 2 for 1 bit, 256 for 8 bits
//   50      4     important colours (not used)
//   14+hs   4*n   colour table: blue, green, red, 0
//   offset  ...   rows bottom-up, each ((width * bits + 31) / 32) * 4 bytes
struct Sheet {
    int bitsPerPixel = 1;
    int rowBytes = 16;
    // Can hold fewer entries than the depth allows, when the file declares a shorter table.
    std::vector<QRgb> colors;
    std::vector<uint8_t> rows;  // bottom-up
};


// Does not return, so the checks in parseSheet can rely on everything tested before them.
[[noreturn]] void badSheet(int number, const char* why) {
    throw framework::ResourceException("pattern sheet " + std::to_string(number) + ": " + why);
}

// Gives a complete sheet or throws. The checks run in the order the later reads depend on.
std::shared_ptr<const Sheet> parseSheet(int number, const std::vector<uint8_t>& image) {
    constexpr size_t kFileHeader = 14, kMinInfoHeader = 40;
    if (image.size() < 2 || image[0] != 'B' || image[1] != 'M') badSheet(number, "not a bitmap file");
    // These 54 bytes cover every fixed-offset read below, the last of which ends at byte 50.
    if (image.size() < kFileHeader + kMinInfoHeader) badSheet(number, "truncated header");
    const uint32_t pixelOffset = framework::readU32LE(image.data() + 10);
    const uint32_t infoSize = framework::readU32LE(image.data() + 14);
    const auto width = static_cast<int32_t>(framework::readU32LE(image.data() + 18));
    const auto height = static_cast<int32_t>(framework::readU32LE(image.data() + 22));
    const uint32_t bits = framework::readU16LE(image.data() + 28);
    const uint32_t compression = framework::readU32LE(image.data() + 30);
    uint32_t used = framework::readU32LE(image.data() + 46);
    // The size is at least 54 by now, so the subtraction cannot wrap, and the header end computed
    // later stays inside the image.
    if (infoSize < kMinInfoHeader || infoSize > image.size() - kFileHeader) badSheet(number, "bad info header");
    // A top-down bitmap has a negative height and is refused here too, as the cell cutting counts
    // rows from the bottom.
    if (width != kSheetSize || height != kSheetSize) badSheet(number, "not 128 x 128 bottom-up");
    if ((bits != 1 && bits != 8) || compression != 0) badSheet(number, "not an uncompressed 1 or 8 bit bitmap");
    const uint32_t maxColors = 1u << bits;
    if (used == 0) used = maxColors;
    if (used > maxColors) badSheet(number, "colour table too long");
    const size_t tableAt = kFileHeader + infoSize;
    if (tableAt + size_t{4} * used > image.size()) badSheet(number, "truncated colour table");

    auto sheet = std::make_shared<Sheet>();
    sheet->bitsPerPixel = static_cast<int>(bits);
    // Rows are padded to 4 bytes: 1 bit gives (128 + 31) / 32 * 4 = 16 bytes, 8 bits give (1024 +
    // 31) / 32 * 4 = 128.
    sheet->rowBytes = static_cast<int>(((kSheetSize * bits + 31) / 32) * 4);
    for (uint32_t i = 0; i < used; ++i) {
        const size_t at = tableAt + size_t{4} * i;
        // The table stores blue first, so the bytes are read in reverse to get red, green, blue.
        sheet->colors.push_back(qRgb(image[at + 2], image[at + 1], image[at]));
    }
    const size_t pixelBytes = static_cast<size_t>(sheet->rowBytes) * kSheetSize;
    // Compares what is left after the offset instead of adding to it, so a huge offset cannot
    // overflow past the test. The pixels take 2048 bytes at 1 bit and 16384 at 8 bits.
    if (pixelOffset > image.size() || image.size() - pixelOffset < pixelBytes) badSheet(number, "truncated pixels");
    sheet->rows.assign(image.begin() + pixelOffset, image.begin() + static_cast<std::ptrdiff_t>(pixelOffset + pixelBytes));
    return sheet;
}

// The remembered sheet and where sheets come from; both under the global lock.
struct SheetMemo {
    // Empty means the sheets are drawn by makeSheet.
    SheetSource source;
    // Has meaning only while `sheet` is set.
    int number = 0;
    std::shared_ptr<const Sheet> sheet;
};

SheetMemo& memo() {
    static SheetMemo m;
    return m;
}

// The caller must hold the global lock. The shared pointer returned keeps the sheet alive even if
// the memo moves on to another one.
std::shared_ptr<const Sheet> findSheet(int number) {
    SheetMemo& m = memo();
    if (m.sheet && m.number == number) return m.sheet;
    std::optional<std::vector<uint8_t>> image;
    // An installed source has the last word: when it has no sheet for the number, there is no
    // fallback to the drawn one.
    if (m.source) {
        image = m.source(number);
    } else {
        std::vector<uint8_t> drawn = makeSheet(number);
        // An empty result is left out, so an unknown number is reported as a missing sheet and not
        // as a malformed bitmap.
        if (!drawn.empty()) image = std::move(drawn);
    }
    if (!image) badSheet(number, "no such sheet");
    auto sheet = parseSheet(number, *image);
    // Stored only after parsing succeeded, so a failed request leaves the earlier sheet
    // remembered.
    m.number = number;
    m.sheet = sheet;
    return sheet;
}

uint16_t paletteIndexOf(const CPalette& palette, COLORREF color) {
    // A colour that already names a palette entry gives its low 16 bits directly; any other is
    // resolved and matched to the nearest entry.
    if (isPaletteIndexColor(color)) return static_cast<uint16_t>(color & 0xFFFF);
    return static_cast<uint16_t>(palette.nearestIndex(resolveColor(color, nullptr).rgb()));
}

}  // namespace

// Gives one row of a cell with the leftmost pixel in the high bit, 0 for ink and 1 for background.
// An unknown sheet, a row outside 0 to 7 or a missing drawing gives 0xFF, a blank row.
uint8_t sheetCellRow(int number, int cell, int rowFromTop) {
    const char* name = pictureOf(number);
    if (!name || rowFromTop < 0 || rowFromTop >= 8) return 0xFF;
    // The drawing is black ink on white at one pixel per sheet pixel: half dark is ink.
    const QImage drawn = art::picture(name, kSheetSize, kSheetSize);
    if (drawn.isNull()) return 0xFF;
    cell &= 0xFF;
    const int top = (cell >> 4) * 8 + rowFromTop, left = (cell & 0xF) * 8;
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x) {
        const QRgb pixel = drawn.pixel(left + x, top);
        // Mostly transparent pixels count as background, whatever their colour.
        const bool ink = qAlpha(pixel) >= 128 && qGray(pixel) < 128;
        // Ink in the leftmost pixel alone gives 0x7F.
        if (!ink) row |= static_cast<uint8_t>(0x80 >> x);
    }
    return row;
}

std::vector<uint8_t> makeSheet(int number) {
    if (!pictureOf(number)) return {};
    constexpr uint32_t rowBytes = 16, colors = 2;
    // 14 + 40 + 8 = 62 bytes precede the pixels, and 2048 bytes of rows make the file 2110 bytes
    // long.
    constexpr uint32_t pixelOffset = 14 + 40 + 4 * colors;
    constexpr uint32_t fileSize = pixelOffset + rowBytes * kSheetSize;
    std::vector<uint8_t> out;
    out.reserve(fileSize);
    // The fields follow the layout parseSheet reads, so neither their order nor their sizes can
    // change on one side alone.
    out.push_back('B');
    out.push_back('M');
    framework::appendU32LE(out, fileSize);
    framework::appendU32LE(out, 0);
    framework::appendU32LE(out, pixelOffset);
    framework::appendU32LE(out, 40);
    framework::appendU32LE(out, kSheetSize);
    framework::appendU32LE(out, kSheetSize);
    framework::appendU16LE(out, 1);
    framework::appendU16LE(out, 1);
    framework::appendU32LE(out, 0);
    framework::appendU32LE(out, rowBytes * kSheetSize);
    framework::appendU32LE(out, 3780);  // 96 dpi
    framework::appendU32LE(out, 3780);
    framework::appendU32LE(out, colors);
    framework::appendU32LE(out, 0);
    framework::appendU32LE(out, 0x00000000);  // entry 0: ink, black
    framework::appendU32LE(out, 0x00FFFFFF);  // entry 1: background, white
    // The file starts with the bottom line: the first pass has fromTop 127, which is row 7 of
    // cells 240 to 255. One cell row is one byte, so 16 columns fill a line without padding.
    for (int bottomUp = 0; bottomUp < kSheetSize; ++bottomUp) {
        const int fromTop = kSheetSize - 1 - bottomUp;
        for (int column = 0; column < 16; ++column)
            out.push_back(sheetCellRow(number, (fromTop / 8) * 16 + column, fromTop % 8));
    }
    return out;
}

void setPatternSheetSource(SheetSource source) {
    std::lock_guard guard(*GetGlobalSyncObject());
    SheetMemo& m = memo();
    m.source = std::move(source);
    // The remembered sheet may have come from the old source, so it is dropped and the next
    // request fetches anew.
    m.sheet.reset();
    m.number = 0;
}

PatternCell CreatePatternBitmap(const GdiState& state, uint32_t code, int kind, int sheetNumber) {
    // Held to the end, so the source, when one is set, is also called under this lock.
    std::lock_guard guard(*GetGlobalSyncObject());
    uint32_t cell = code;
    int resource = 222;
    if (kind == 1) {
        resource = kFirstDitherSheet + sheetNumber;
        // A plain colour code is first turned into its entry number, which then serves as the cell
        // number. Codes with the pattern or palette-index bit skip this step.
        if (!(code & (kPatternCodeBit | kPaletteIndexCodeBit))) cell = static_cast<uint32_t>(GetColorEntryNumber(code & 0xFF));
    }
    // The pattern bit overrides the sheet chosen above, for any kind.
    if (cell & kPatternCodeBit) resource = kPatternSheet;
    const std::shared_ptr<const Sheet> sheet = findSheet(resource);

    PatternCell result;
    result.bitsPerPixel = sheet->bitsPerPixel;
    // Only the low byte of the number places the cell; the flag bits above it play no part.
    const int gridRow = static_cast<int>((cell >> 4) & 0xF);
    const int gridColumn = static_cast<int>(cell & 0xF);
    result.pixels.assign(static_cast<size_t>(result.rowBytes() * PatternCell::kSize), 0);
    for (int i = 0; i < PatternCell::kSize; ++i) {
        // Grid rows count from the top but the sheet is stored bottom-up: grid row 0 is at sheet
        // rows 120 to 127, row 2 at 104 to 111 and row 15 at 0 to 7. Both sides run bottom-up, so
        // the rows are copied without turning them over.
        const int sheetRow = 120 - 8 * gridRow + i;
        const uint8_t* from = sheet->rows.data() + static_cast<size_t>(sheetRow) * sheet->rowBytes;
        uint8_t* to = result.pixels.data() + static_cast<size_t>(i) * result.rowBytes();
        if (sheet->bitsPerPixel == 1) {
            to[0] = from[gridColumn];  // the rest of the row is padding
        } else {
            // At 8 bits a cell is 8 bytes wide, so column 3 takes bytes 24 to 31.
            std::copy(from + 8 * gridColumn, from + 8 * gridColumn + 8, to);
        }
    }

    // Without a selected palette there is nothing to index: the colours themselves serve.
    const bool paletteDevice = state.colorDepth <= 8 && state.palette != nullptr;
    // The colour table of a one-bit sheet is ignored: index 0, the ink of the drawn sheets, takes
    // the current text colour and index 1 the background colour. The colours are fixed at this
    // call, so a later change in the context does not reach the cell.
    if (sheet->bitsPerPixel == 1) {
        if (paletteDevice) {
            result.usesPaletteIndexes = true;
            result.paletteIndexes = {paletteIndexOf(*state.palette, state.textColor),
                                     paletteIndexOf(*state.palette, state.bkColor)};
        } else {
            result.colors = {resolveColor(state.textColor, state.palette).rgb(),
                             resolveColor(state.bkColor, state.palette).rgb()};
        }
    } else if (paletteDevice) {
        result.usesPaletteIndexes = true;
        // Keeps the order of the sheet's table, so the copied pixel values still point at the
        // right entries; several may share one palette index.
        for (QRgb c : sheet->colors)
            result.paletteIndexes.push_back(static_cast<uint16_t>(state.palette->nearestIndex(c)));
    } else {
        result.colors = sheet->colors;
    }
    return result;
}

}  // namespace geostore::gdi
