/*
 * Checks how 8 x 8 pattern cells are cut out of 128 x 128 bitmap sheets and how their colours are
 * resolved. Most tests build bitmap files in memory with testSheet, hand them over through serve,
 * and compare the cell from CreatePatternBitmap with the bytes testByte predicts. The later tests
 * install no source and compare the cells with the drawn sheets from makeSheet and sheetCellRow.
 * The sheet source is global state, so the fixture has to reset it after each test.
 */
#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/gdi_objects.h"
#include "geostore/gdi/pattern_sheets.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace geostore::gdi;

// The byte of row `rowFromTop` of cell `cell` in the test sheets: different in every cell and row.
uint8_t testByte(int cell, int rowFromTop) { return static_cast<uint8_t>(cell * 7 + rowFromTop * 31 + 1); }


// A 128 x 128 bitmap file image whose cells are filled by testByte; at 8 bits per pixel byte x of
// a cell row is testByte + x, and the colour table is 256 greys.
std::vector<uint8_t> testSheet(int bits) {
    // A 1-bit sheet has 2 colours, 16 bytes per row and pixels at 14 + 40 + 8 = 62; an 8-bit one
    // has 256 colours, 128 bytes per row and pixels at 14 + 40 + 1024 = 1078. Neither row length
    // needs padding, as both are multiples of four.
    const uint32_t colors = bits == 1 ? 2 : 256;
    const uint32_t rowBytes = bits == 1 ? 16 : 128;
    const uint32_t pixelOffset = 14 + 40 + 4 * colors;
    std::vector<uint8_t> out{'B', 'M'};
    framework::appendU32LE(out, pixelOffset + rowBytes * 128);
    framework::appendU32LE(out, 0);
    // The fields have fixed places that the damage test relies on: pixel offset at bytes 10 to 13,
    // header size at 14 to 17, width at 18, bits per pixel at 28.
    framework::appendU32LE(out, pixelOffset);
    framework::appendU32LE(out, 40);
    framework::appendU32LE(out, 128);
    framework::appendU32LE(out, 128);
    framework::appendU16LE(out, 1);
    framework::appendU16LE(out, static_cast<uint32_t>(bits));
    // These six zero fields end the 40-byte header; a colour count of zero means a full table for
    // the bit depth.
    for (int i = 0; i < 6; ++i) framework::appendU32LE(out, 0);
    for (uint32_t i = 0; i < colors; ++i) {
        const uint8_t g = bits == 1 ? static_cast<uint8_t>(i * 255) : static_cast<uint8_t>(i);
        out.insert(out.end(), {g, g, g, 0});
    }
    // Bitmap rows are stored from the bottom up, so the first row written is sheet row 127, which
    // is row 7 of the cells 0xF0 to 0xFF.
    for (int bottomUp = 0; bottomUp < 128; ++bottomUp) {
        const int fromTop = 127 - bottomUp;
        for (int column = 0; column < 16; ++column) {
            // Cells are numbered along the 16 x 16 grid: grid row 3, column 5 is cell 3 * 16 + 5 =
            // 0x35.
            const uint8_t b = testByte((fromTop / 8) * 16 + column, fromTop % 8);
            if (bits == 1) {
                out.push_back(b);
            } else {
                for (int x = 0; x < 8; ++x) out.push_back(static_cast<uint8_t>(b + x));
            }
        }
    }
    return out;
}

class PatternSheets : public ::testing::Test {
protected:
    // The source installed by serve captures this fixture, so it must be gone before the fixture
    // is destroyed.
    void TearDown() override { setPatternSheetSource(nullptr); }

    // Serves `sheets` by number and counts the look-ups.
    void serve(std::map<int, std::vector<uint8_t>> sheets) {
        sheets_ = std::move(sheets);
        setPatternSheetSource([this](int number) -> std::optional<std::vector<uint8_t>> {
            // Counted before the search, so a look-up of a missing sheet counts too.
            ++lookups_[number];
            auto it = sheets_.find(number);
            if (it == sheets_.end()) return std::nullopt;
            return it->second;
        });
    }

    std::map<int, std::vector<uint8_t>> sheets_;
    std::map<int, int> lookups_;
};

TEST_F(PatternSheets, CellsAreCutFromTheirGridRowCountedFromTheTop) {
    // All three sheets have the same contents, so the cases below test which cell is chosen, not
    // which sheet.
    serve({{218, testSheet(1)}, {219, testSheet(1)}, {223, testSheet(1)}});
    GdiState state;
    state.colorDepth = 32;
    struct Case {
        uint32_t code;
        int kind;
        int sheet;
        int cell;
    };
    // Codes with 0x20000 or 0x10000 carry the cell number in their low byte, while the plain codes
    // 63 and 16 are expected to lead to cells 164 and 11.
    const Case cases[] = {
        {0x20000, 1, 0, 0x00},  {0x2000F, 1, 0, 0x0F},  {0x200F0, 1, 0, 0xF0}, {0x200FF, 1, 1, 0xFF},
        {0x20035, 1, 0, 0x35},  {63, 1, 0, 164},        {16, 1, 1, 11},        {0x10035, 1, 0, 0x35},
        {0x10035, 5, 0, 0x35},
    };
    for (const Case& c : cases) {
        const PatternCell cell = CreatePatternBitmap(state, c.code, c.kind, c.sheet);
        ASSERT_EQ(cell.bitsPerPixel, 1);
        // Each 1-bit row is one byte padded to four, so eight rows make 32 bytes.
        ASSERT_EQ(cell.pixels.size(), 32u);
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(cell.rowFromTop(row)[0], testByte(c.cell, row)) << std::hex << c.code << " row " << row;
            // The bottom-up row i of the cell is the sheet row 120 - 8 * gridRow + i.
            EXPECT_EQ(cell.pixels[static_cast<size_t>(4 * (7 - row))], testByte(c.cell, row));
        }
    }
}

// Cell 0xA7 lies in grid row 10, column 7. Its top row starts at testByte = 167 * 7 + 1 = 1170,
// which is 146 in a byte, so the pixels there run from 146 to 153.
TEST_F(PatternSheets, EightBitCellsTakeEightBytesPerRow) {
    serve({{218, testSheet(8)}});
    GdiState state;
    state.colorDepth = 24;
    const PatternCell cell = CreatePatternBitmap(state, 0x200A7, 1, 0);
    ASSERT_EQ(cell.bitsPerPixel, 8);
    ASSERT_EQ(cell.pixels.size(), 64u);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(cell.pixelIndex(x, row), static_cast<uint8_t>(testByte(0xA7, row) + x));
        }
    ASSERT_EQ(cell.colors.size(), 256u);
    EXPECT_EQ(cell.colors[77], qRgb(77, 77, 77));
    EXPECT_FALSE(cell.usesPaletteIndexes);

    // On a palette device the sheet's colours become the nearest palette entries.
    const CPalette palette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // At depth 8 each of the 256 greys is matched to the two-entry palette: grey 10 is nearer to
    // black, entry 0, and grey 200 to white, entry 1.
    state.colorDepth = 8;
    state.palette = &palette;
    const PatternCell indexed = CreatePatternBitmap(state, 0x200A7, 1, 0);
    ASSERT_TRUE(indexed.usesPaletteIndexes);
    ASSERT_EQ(indexed.paletteIndexes.size(), 256u);
    EXPECT_EQ(indexed.paletteIndexes[10], 0);
    EXPECT_EQ(indexed.paletteIndexes[200], 1);
}

// In a 1-bit cell, bit 0 takes the text colour and bit 1 the background, whatever the sheet's own
// black and white table says. At depth 32 the background, given as palette index 2, is expected to
// come out as that entry's RGB value.
TEST_F(PatternSheets, OneBitCellsTakeTheDeviceColours) {
    serve({{218, testSheet(1)}});
    GdiState state;
    state.textColor = rgbColor(255, 0, 0);
    state.bkColor = paletteIndexColor(2);
    const CPalette palette({qRgb(0, 0, 0), qRgb(250, 5, 5), qRgb(0, 0, 200)});
    state.palette = &palette;

    state.colorDepth = 32;
    const PatternCell colours = CreatePatternBitmap(state, 0x20001, 1, 0);
    ASSERT_FALSE(colours.usesPaletteIndexes);
    EXPECT_EQ(colours.colors, (std::vector<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 200)}));

    state.colorDepth = 8;
    const PatternCell indexes = CreatePatternBitmap(state, 0x20001, 1, 0);
    ASSERT_TRUE(indexes.usesPaletteIndexes);
    // The text colour's nearest entry; the background is a palette index already.
    EXPECT_EQ(indexes.paletteIndexes, (std::vector<uint16_t>{1, 2}));
    const QImage image = indexes.toImage(&palette);
    // testByte(1, 0) is 8, so its top bit is 0 and the leftmost pixel shows the text colour's
    // entry, (250, 5, 5).
    const int bit = (testByte(1, 0) >> 7) & 1;
    EXPECT_EQ(image.pixel(0, 0), bit ? qRgb(0, 0, 200) : qRgb(250, 5, 5));
}

// Only the sheet used last is expected to be kept: ten cells of 218 cost one look-up, and going to
// 219 and back costs a second one for 218.
TEST_F(PatternSheets, ConsecutiveCellsOfOneSheetLookItUpOnce) {
    serve({{218, testSheet(1)}, {219, testSheet(1)}});
    GdiState state;
    for (uint32_t code = 0; code < 10; ++code) CreatePatternBitmap(state, code, 1, 0);
    EXPECT_EQ(lookups_[218], 1);
    CreatePatternBitmap(state, 0, 1, 1);
    CreatePatternBitmap(state, 0, 1, 0);
    EXPECT_EQ(lookups_[218], 2);
    EXPECT_EQ(lookups_[219], 1);
}

TEST_F(PatternSheets, MissingOrDamagedSheetsThrowTheResourceException) {
    std::vector<uint8_t> notABitmap = testSheet(1);
    notABitmap[0] = 'X';
    std::vector<uint8_t> truncated = testSheet(1);
    // One byte short, so the last pixel row is incomplete.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> wrongSize = testSheet(1);
    wrongSize[18] = 64;
    std::vector<uint8_t> fourBits = testSheet(1);
    fourBits[28] = 4;
    std::vector<uint8_t> hugeOffset = testSheet(1);
    // The highest byte of the pixel offset: 62 becomes 0x7F00003E, far beyond the end of the data.
    hugeOffset[13] = 0x7F;
    std::vector<uint8_t> hugeHeader = testSheet(1);
    // The highest byte of the header size: 40 becomes 0x40000028.
    hugeHeader[17] = 0x40;
    serve({{218, notABitmap}, {219, truncated}, {220, wrongSize}, {221, fourBits}, {223, hugeOffset},
           {222, hugeHeader}});
    GdiState state;
    // Sheets 0 to 3 are numbers 218 to 221: wrong signature, missing byte, width 64 and 4 bits per
    // pixel.
    for (int sheet = 0; sheet < 4; ++sheet) {
        EXPECT_THROW(CreatePatternBitmap(state, 1, 1, sheet), framework::ResourceException) << sheet;
    }
    // A 0x10000 code reads sheet 223, the one with the huge pixel offset, although the sheet
    // argument is 0.
    EXPECT_THROW(CreatePatternBitmap(state, 0x10001, 1, 0), framework::ResourceException);
    EXPECT_THROW(CreatePatternBitmap(state, 1, 2, 0), framework::ResourceException);
    // 218 + 7 is not in the map, so the source returns nullopt, the case of a missing sheet.
    EXPECT_THROW(CreatePatternBitmap(state, 1, 1, 7), framework::ResourceException);
    EXPECT_THROW(CreatePatternBitmap(state, 0, 1, 0), framework::ResourceException);
    EXPECT_THROW(CreatePatternBitmap(state, 0, 1, 4), framework::ResourceException);  // sheet 222
}

TEST_F(PatternSheets, DrawnSheetsAreOneBitBitmapsOfTheirCells) {
    for (int number : {218, 219, 220, 221, 223}) {
        const std::vector<uint8_t> image = makeSheet(number);
        // 62 bytes are the two headers and the two-colour table, so a longer image also holds
        // pixels.
        ASSERT_GT(image.size(), 62u);
        EXPECT_EQ(image[0], 'B');
        EXPECT_EQ(image[1], 'M');
        EXPECT_EQ(image[28], 1) << "bits per pixel";
    }
    EXPECT_TRUE(makeSheet(222).empty());
    EXPECT_TRUE(makeSheet(217).empty());

    // serve is not called here, so the cells have to come from the drawn sheets.
    GdiState state;
    state.colorDepth = 32;
    for (int sheet = 0; sheet < 4; ++sheet) {
        // The first and last cells and two in between, to catch an error in the grid row or
        // column.
        for (uint32_t cell : {0x00u, 0x35u, 0x80u, 0xFFu}) {
            const PatternCell cut = CreatePatternBitmap(state, 0x20000 | cell, 1, sheet);
            for (int row = 0; row < 8; ++row) {
                EXPECT_EQ(cut.rowFromTop(row)[0], sheetCellRow(218 + sheet, static_cast<int>(cell), row));
            }
        }
    }
    const PatternCell pattern = CreatePatternBitmap(state, 0x10047, 1, 0);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(pattern.rowFromTop(row)[0], sheetCellRow(223, 0x47, row));
    }
}

// Ink is a zero bit, so cell 0 is all ones and cell 255 all zeros. The 256 cells share only 65
// possible ink counts, 0 to 64, so neighbours may be equal but must not get lighter.
TEST_F(PatternSheets, DrawnDithersGetDarkerWithTheCellNumber) {
    auto inkOf = [](int number, int cell) {
        int ink = 0;
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 8; ++x) ink += ((sheetCellRow(number, cell, row) >> x) & 1) == 0;
        return ink;
    };
    for (int number = 218; number <= 221; ++number) {
        EXPECT_EQ(inkOf(number, 0), 0);
        EXPECT_EQ(inkOf(number, 255), 64);
        for (int cell = 1; cell < 256; ++cell) {
            EXPECT_GE(inkOf(number, cell), inkOf(number, cell - 1));
        }
    }
}

TEST_F(PatternSheets, DrawnPatternCellsTwoToSevenAreTheSixHatches) {
    // Rows from the top, '#' ink: horizontal, vertical, forward diagonal, backward diagonal, cross,
    // diagonal cross, each repeating every four pixels.
    const struct {
        int cell;
        const char* rows[4];
    } cases[] = {
        {2, {"########", "........", "........", "........"}},
        {3, {"#...#...", "#...#...", "#...#...", "#...#..."}},
        {4, {"#...#...", ".#...#..", "..#...#.", "...#...#"}},
        {5, {"...#...#", "..#...#.", ".#...#..", "#...#..."}},
        {6, {"########", "#...#...", "#...#...", "#...#..."}},
        {7, {"#..##..#", ".##..##.", ".##..##.", "#..##..#"}},
    };
    GdiState state;
    state.colorDepth = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const PatternCell cut = CreatePatternBitmap(state, kPatternCodeBit | static_cast<uint32_t>(c.cell), 1, 0);
        for (int row = 0; row < 8; ++row) {
            uint8_t expected = 0;
            for (int x = 0; x < 8; ++x)
                if (c.rows[row % 4][x] != '#') expected |= static_cast<uint8_t>(0x80 >> x);
            // Checked twice: first the drawn row itself, then the same row after it has passed
            // through the sheet image and the cutting.
            EXPECT_EQ(sheetCellRow(kPatternSheet, c.cell, row), expected) << "row " << row;
            EXPECT_EQ(cut.rowFromTop(row)[0], expected) << "cut row " << row;
        }
    }
}

}  // namespace
