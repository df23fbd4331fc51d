/*
 * Checks the built-in icon pictures and the road plates that print a number into them. Pictures
 * are handled as packed bitmap bytes: a 40-byte header, a palette of four-byte entries, then the
 * rows from the bottom up, so the helpers compute byte offsets and return pixel indices. The tests
 * go from these bytes to the two drawing passes on a recording canvas, and on to the archive and
 * the exchange record. The shadow setting and the picture caches outlive a single test, so the
 * fixture resets them before and after it.
 */
#include "geostore/shapes/stock_icon.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/framework/little_endian.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Icons : public ModelFrame {
protected:
    void SetUp() override {
        ModelFrame::SetUp();
        geostore::ResetDrawShadowSetting();
        CMomStockIcon::ClearCache();
        CMomRoadPlate::ClearCache();
    }
    // The remembered setting and the caches are dropped before the base frame goes down, so a
    // DrawShadow value tried in one test does not reach the next through them.
    void TearDown() override {
        geostore::ResetDrawShadowSetting();
        CMomStockIcon::ClearCache();
        CMomRoadPlate::ClearCache();
        ModelFrame::TearDown();
    }
};

// Columns of row `fromTop` (of a 32 x 32 4-bit picture) whose pixel is index 15.
std::vector<int> litColumns(const std::vector<uint8_t>& picture, int fromTop) {
    // Skips the header and 16 palette entries (104 bytes), then counts 16-byte rows from the
    // bottom: row 12 from the top is stored row 19 and starts at byte 104 + 19 * 16 = 408.
    const std::size_t at = 40 + 16 * 4 + static_cast<std::size_t>(31 - fromTop) * 16;
    std::vector<int> columns;
    for (int x = 0; x < 32; ++x) {
        const uint8_t b = picture[at + static_cast<std::size_t>(x / 2)];
        // Two pixels share a byte, the left one in the high four bits.
        if (((x % 2 == 0) ? b >> 4 : b & 0x0F) == 15) columns.push_back(x);
    }
    return columns;
}

// Keeps the header and palette of picture 0 and sets its pixels to index 0, so an index 15 found
// afterwards can only come from the printed number.
std::vector<uint8_t> blackIcon() {
    auto picture = CMomStockIcon::GetIconBitmapFromCode(0, true);
    EXPECT_TRUE(picture.has_value());
    std::fill(picture->begin() + 40 + 64, picture->end(), 0);
    return *picture;
}

// Glyphs are four pixels wide and centred on column 16. One glyph starts at 16 - 2 = 14, three
// start at 16 - 6 = 10, 14 and 18. The first column of a glyph stays dark in these top rows, so
// 246 lights 11-13, then 15 and 17, then 19-21.
TEST_F(Icons, NumbersPrintedAtTheirPlace) {
    // The glyphs' top row is row 12 from the top (bottom-up rows 13-19 of 32).
    const struct {
        int32_t road;
        std::vector<int> topRow;
    } cases[] = {
        {7, {15, 16, 17}},                     // one glyph at pixels 14-17
        {0, {15, 16, 17}},
        {246, {11, 12, 13, 15, 17, 19, 20, 21}},  // three glyphs from pixel 10
    };
    for (const auto& c : cases) {
        auto picture = blackIcon();
        // Prints into the bytes passed in, so each case starts from a fresh black picture. The
        // checks below bound the seven glyph rows: 12 and 18 are lit, 11 and 19 are not.
        CMomRoadPlate::CreateNumberedIcon(picture, c.road);
        EXPECT_EQ(litColumns(picture, 12), c.topRow) << c.road;
        EXPECT_TRUE(litColumns(picture, 11).empty()) << c.road;
        EXPECT_FALSE(litColumns(picture, 18).empty()) << c.road;
        EXPECT_TRUE(litColumns(picture, 19).empty()) << c.road;
    }
}

TEST_F(Icons, CellsByNumberAndSheetsBySetting) {
    const auto a = CMomStockIcon::GetIconBitmapFromCode(0x123, true);
    const auto b = CMomStockIcon::GetIconBitmapFromCode(0x23, true);
    const auto other = CMomStockIcon::GetIconBitmapFromCode(0x24, true);
    ASSERT_TRUE(a && b && other);
    EXPECT_EQ(*a, *b) << "only the low byte chooses the picture";
    EXPECT_NE(*a, *other);
    // 16 palette entries take 64 bytes, and 32 rows of 16 bytes take 512.
    EXPECT_EQ(a->size(), 40u + 64u + 512u);
    const auto mask = CMomStockIcon::GetIconBitmapFromCode(0x23, false);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), 40u + 8u + 512u) << "a 4-bit mask of two colours";
    EXPECT_FALSE(CMomStockIcon::GetIconBitmapFromCode(CMomStockIcon::kNone, true));

    EXPECT_EQ(geostore::IconSheetNumbers(), (std::pair{387, 389}));
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(key.setDword("DrawShadow", 0), registry::ERROR_SUCCESS);
    // The new registry value has no effect until the remembered setting is reset; code that
    // changes DrawShadow while running has to call ResetDrawShadowSetting as well.
    EXPECT_EQ(geostore::IconSheetNumbers(), (std::pair{387, 389})) << "read once per process";
    geostore::ResetDrawShadowSetting();
    EXPECT_EQ(geostore::IconSheetNumbers(), (std::pair{390, 388}));
    // The same mask was fetched above as a 4-bit picture and no cache is cleared in between, so a
    // cached mask must not be returned once the sheet has changed. One bit per pixel gives 32 rows
    // of 4 bytes, 128 in all.
    const auto oneBit = CMomStockIcon::GetIconBitmapFromCode(0x23, false);
    ASSERT_TRUE(oneBit);
    EXPECT_EQ(oneBit->size(), 40u + 8u + 128u) << "the one-bit mask sheet";
    // Byte 14 of a bitmap header is the low byte of its bits per pixel; coversAt tells the two
    // mask formats apart by it.
    EXPECT_EQ((*oneBit)[14], 1);
}

// The colour index of pixel (x, y from the top) of a 32 x 32 4-bit picture of 16 colours, and
// whether a 4-bit two-colour or one-bit mask picture covers the map there (black).
int indexAt(const std::vector<uint8_t>& picture, int x, int y) {
    const uint8_t b = picture[40 + 16 * 4 + static_cast<std::size_t>(31 - y) * 16 + static_cast<std::size_t>(x / 2)];
    return x % 2 == 0 ? b >> 4 : b & 0x0F;
}
// A zero mask pixel covers because drawing ANDs the mask onto the map first, which blackens the
// map there for the image to fill. Both formats have a two-entry palette of 8 bytes. In the
// one-bit form the leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1 in its row.
bool coversAt(const std::vector<uint8_t>& mask, int x, int y) {
    if (mask[14] == 1) return !(mask[40 + 8 + static_cast<std::size_t>(31 - y) * 4 + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8)));
    const uint8_t b = mask[40 + 8 + static_cast<std::size_t>(31 - y) * 16 + static_cast<std::size_t>(x / 2)];
    return (x % 2 == 0 ? b >> 4 : b & 0x0F) == 0;
}

// First records how many pixels each mark covers on the default sheets, then compares five marks
// on the sheets chosen by DrawShadow 0 with those counts.
TEST_F(Icons, EveryCellIsADrawnMarkAndTheShadowSheetsAddAGreyShadow) {
    std::set<std::vector<uint8_t>> distinct;
    std::vector<int> plain(256), shadowed(256);
    for (uint32_t n = 0; n < 256; ++n) {
        const auto image = CMomStockIcon::GetIconBitmapFromCode(n, true);
        const auto mask = CMomStockIcon::GetIconBitmapFromCode(n, false);
        ASSERT_TRUE(image && mask) << n;
        std::set<int> colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (!coversAt(*mask, x, y)) {
                    // The map shows through unchanged: the image pass adds nothing there.
                    EXPECT_EQ(indexAt(*image, x, y), 0) << n << " at " << x << "," << y;
                    continue;
                }
                ++plain[n];
                colours.insert(indexAt(*image, x, y));
            }
        // A mark, not a speck: a good part of its cell, in at least two colours.
        EXPECT_GT(plain[n], 32 * 32 / 5) << n;
        EXPECT_GE(colours.size(), 2u) << n;
        distinct.insert(*image);
    }
    // The road plates of the two national and the two prefectural kinds are alike; the rest differ.
    EXPECT_GE(distinct.size(), 254u);

    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(key.setDword("DrawShadow", 0), registry::ERROR_SUCCESS);
    // Both resets are needed here: the first has the sheets chosen again, the second drops the
    // pictures the loop above has already loaded.
    geostore::ResetDrawShadowSetting();
    CMomStockIcon::ClearCache();
    for (uint32_t n : {0u, 16u, 26u, 54u, 60u}) {
        const auto image = CMomStockIcon::GetIconBitmapFromCode(n, true);
        const auto mask = CMomStockIcon::GetIconBitmapFromCode(n, false);
        ASSERT_TRUE(image && mask) << n;
        int covered = 0, grey = 0;
        // Both counts hang on the mask test, joined by the comma; the comparison with 8 adds 1 for
        // a grey pixel and 0 otherwise.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (coversAt(*mask, x, y)) ++covered, grey += indexAt(*image, x, y) == 8;
        EXPECT_GT(covered, plain[n]) << n;
        // The added cover must be matched by grey: a mark growing from 500 to 560 pixels needs at
        // least 60 of index 8. Grey belonging to the mark itself counts too, hence a lower bound
        // and not equality.
        EXPECT_GE(grey, covered - plain[n]) << n;
    }
}

TEST_F(Icons, RoadPlatesPrintTheirNumbersOnTheirOwnGround) {
    // Marks 2 to 5 are the national and prefectural plates: the digits' rows are covered and dark,
    // so that the number printed in white stands out.
    for (uint32_t n = 2; n <= 5; ++n) {
        const auto image = CMomStockIcon::GetIconBitmapFromCode(n, true);
        const auto mask = CMomStockIcon::GetIconBitmapFromCode(n, false);
        ASSERT_TRUE(image && mask);
        // Rows 12 to 18 and columns 10 to 21 are the field that three glyphs fill.
        for (int y = 12; y < 19; ++y)
            for (int x = 10; x < 22; ++x) {
                EXPECT_TRUE(coversAt(*mask, x, y)) << n << " at " << x << "," << y;
                EXPECT_NE(indexAt(*image, x, y), 15) << n << " at " << x << "," << y;
            }
        // The number is printed into a copy, since the picture fetched is const. No pixel of the
        // field was 15 before, so those found in it now belong to the digits.
        auto printed = *image;
        CMomRoadPlate::CreateNumberedIcon(printed, 246);
        std::vector<int> digits;  // the plate's white rim lies outside pixels 8 to 23
        for (int x : litColumns(printed, 12))
            if (x >= 8 && x < 24) digits.push_back(x);
        EXPECT_EQ(digits, (std::vector<int>{11, 12, 13, 15, 17, 19, 20, 21})) << n;
    }
}

TEST_F(Icons, DrawingPassesAndPlates) {
    Context ctx;
    auto icon = com::make<CMomStockIcon>(new CMomLometricPoint(100, 100), 0x23);
    EXPECT_EQ(icon->GetRectangle()->GetLometricWidth(S), 85);
    // The icon is centred on its point: half of 85, cut to 42, puts the left edge at 58.
    EXPECT_EQ(icon->GetRectangle()->GetLometricLeft(S), 100 - 42);
    EXPECT_EQ(icon->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 2u);
    // The order matters. The mask is ANDed first to blacken the covered pixels, then the image is
    // XORed into them; the other way round, the mask would wipe out the image.
    EXPECT_EQ(ctx.canvas.ops[0].rop, geostore::kSrcAnd);
    EXPECT_EQ(ctx.canvas.ops[1].rop, geostore::kSrcInvert);
    EXPECT_EQ(ctx.canvas.ops[1].imageSize, QSize(32, 32));

    auto none = com::make<CMomStockIcon>(new CMomLometricPoint(100, 100), -1);
    ctx.canvas.ops.clear();
    // An icon without a picture still reports 1, so the result does not tell whether anything was
    // drawn.
    EXPECT_EQ(none->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    EXPECT_TRUE(ctx.canvas.ops.empty());

    auto plate = com::make<CMomRoadPlate>(new CMomLometricPoint(100, 100), 0x23, 246);
    ctx.canvas.ops.clear();
    EXPECT_EQ(plate->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    // Still two passes: the number is part of the picture and adds no drawing of its own.
    ASSERT_EQ(ctx.canvas.ops.size(), 2u);
    EXPECT_EQ(ctx.canvas.ops[1].rop, geostore::kSrcInvert);
}

TEST_F(Icons, ArchiveAndExchange) {
    auto plate = com::make<CMomRoadPlate>(new CMomLometricPoint(100, 100), 6, 17);
    const auto bytes = stored([&](framework::Archive& ar) { plate->Serialize(ar); });
    // Three nested layers, each opening with the tag and 0x10000: the plate's with road number 17,
    // then the icon's with picture number 6, then the next base's.
    const auto head = words({tagLE("OBNI"), 0x10000, 17, tagLE("OBNI"), 0x10000, 6, tagLE("OBNI"), 0x10000});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    auto back = com::make<CMomRoadPlate>();
    EXPECT_EQ(mom_testing::loaded(bytes,
                                  [&](framework::Archive& ar) {
                                      uint32_t tag = 0;
                                      // Serialize writes the leading tag when storing but does not
                                      // read it when loading, so the caller must take it off
                                      // first.
                                      ar >> tag;
                                      back->Serialize(ar);
                                  }),
              0u);
    EXPECT_EQ(back->GetRoadNumber(), 17);
    EXPECT_EQ(back->GetNumber(), 6);
    ASSERT_NE(back->GetRectangle(), nullptr);
    EXPECT_EQ(back->GetRectangle()->GetLometricWidth(S), 85);

    Context ctx;
    framework::MemoryStream out;
    plate->Write(S, ctx.g.get(), &out, 1, nullptr);
    const std::vector<uint8_t> record(out.bytes().begin(), out.bytes().end());
    // The size is that of vexil::writePoints with one point: 1 + 1 + 2 + 2 + 4 = 10 bytes, low
    // byte first.
    ASSERT_EQ(record.size(), 10u);
    EXPECT_EQ(record[0], 6);
    EXPECT_EQ(record[2] | record[3] << 8, VexilIconSymbol(6));
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(static_cast<int16_t>(record[6] | record[7] << 8), 100);
    // The viewport origin turns logical y 100 into 200 - 100 = 100, so both coordinates read the
    // same here.
    EXPECT_EQ(static_cast<int16_t>(record[8] | record[9] << 8), 100);
    framework::MemoryStream clipped;
    // A clip rectangle far from the plate suppresses the whole record, leaving no empty header
    // behind.
    auto far = com::Ptr<CMomRectangle>::adopt(newBox(2000, 2000, 10, 10, 0));
    plate->Write(S, ctx.g.get(), &clipped, 1, far.get());
    EXPECT_EQ(clipped.bytes().size(), 0u);

    // Dispatch id 1 is the picture number; a value put through automation must show up in the
    // plain getter.
    com::IDispatch* d = static_cast<CMomObject*>(plate.get());
    com::putProperty(d, 1, int32_t{9});
    EXPECT_EQ(plate->GetNumber(), 9);
}

}  // namespace
