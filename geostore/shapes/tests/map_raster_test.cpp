/*
 * Checks how CMomMapRaster draws packed pictures through the selected palette, alone and on
 * several threads, and what its dithering and its archive give. packed() builds a picture byte by
 * byte, and drawnAlone() renders a raster at one unit a pixel so that single pixels can be
 * compared. The rule behind most checks is that drawing leaves the raster's own picture untouched:
 * the palette's colours go into what is drawn and into the picture object. Where the number of
 * drawing operations matters, the recording canvas of Context is used instead.
 */
#include "geostore/shapes/map_raster.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <barrier>
#include <thread>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Rasters : public ModelFrame {};

// A packed picture of the given depth with a colour table of `colors` entries, all pixels `fill`.
std::vector<uint8_t> packed(int32_t width, int32_t height, uint16_t bits, uint32_t colors, uint8_t fill) {
    // Rows are padded to whole 32-bit words: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
    // words, so 8 bytes.
    const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // The fill value goes over the header and the table too, so every header field has to be
    // written below, the zero ones included.
    std::vector<uint8_t> b(40 + colors * 4 + row * static_cast<std::size_t>(height), fill);
    auto put = [&](std::size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 40, 4), put(4, static_cast<uint32_t>(width), 4), put(8, static_cast<uint32_t>(height), 4);
    put(12, 1, 2), put(14, bits, 2), put(16, 0, 4), put(20, 0, 4), put(24, 0, 4), put(28, 0, 4);
    put(32, colors, 4), put(36, 0, 4);
    // Stored low byte first as EF CD AB 00, which a colour table reads as blue, green, red and a
    // spare byte: the colour (0xAB, 0xCD, 0xEF).
    for (uint32_t i = 0; i < colors; ++i) put(40 + 4 * i, 0x00ABCDEF, 4);
    return b;
}

// The raster drawn alone on a picture of its size (one lometric unit a pixel).
QImage drawnAlone(CMomMapRaster* raster, CPalette* palette, int width, int height) {
    QImage target(width, height, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    // 254 dots an inch make one pixel 0.1 mm, one lometric unit.
    geostore::QPainterCanvas canvas(painter, {254, 254, 32, false});
    auto g = com::make<CMomGraphic>();
    g->AttachDC(&canvas);
    // Lometric y grows upwards and pixel y downwards, so the origin goes to the bottom edge; a box
    // at (0, 0) then fills the picture.
    g->SetViewportOrg({0, height});
    g->SetDrawRect({0, 0, width, height});
    g->SelectPalette(palette, false);
    EXPECT_EQ(raster->DrawImage(S, g.get()), 1);
    g->SelectPalette(nullptr, false);
    g->DetachDC();
    return target;
}

// A 4 x 4 picture of 8 bits whose even columns take entry 19 of its table, odd columns entry 20.
std::vector<uint8_t> stripes19And20() {
    auto b = packed(4, 4, 8, 256, 19);
    // The pixels start after the 40-byte header and 256 table entries of 4 bytes. An odd offset is
    // an odd column just because a row takes 4 bytes with no padding, and since the rows are alike
    // their bottom-up order does not matter.
    for (std::size_t p = 1; p < 16; p += 2) b[40 + 4 * 256 + p] = 20;
    return b;
}

TEST_F(Rasters, PaletteReplacesTheColourTable) {
    std::vector<QRgb> twenty;
    // Twenty colours have the indexes 0 to 19, so the stripes lie on both sides of the palette's
    // end: 19 is its last entry, 20 the first one it lacks.
    for (int i = 0; i < 20; ++i) twenty.push_back(qRgb(i, 2 * i, 3 * i));
    auto palette = std::make_shared<CPalette>(twenty);
    auto raster = com::make<CMomMapRaster>(newBox(0, 0, 4, 4, 0), stripes19And20());
    const QImage drawn = drawnAlone(raster.get(), palette.get(), 4, 4);
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(19, 2 * 19, 3 * 19)) << "entry 19 in the palette's colour";
    EXPECT_EQ(drawn.pixel(1, 0), qRgb(0xAB, 0xCD, 0xEF)) << "entry 20, past the palette, kept";
    EXPECT_EQ(drawn.pixel(3, 3), qRgb(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(drawn.pixel(2, 2), qRgb(19, 2 * 19, 3 * 19));
    EXPECT_EQ(drawn.pixel(0, 3), qRgb(19, 2 * 19, 3 * 19));
    // The raster's own picture keeps its table; its picture object shows the colours last drawn.
    EXPECT_EQ(*raster->GetPicture(), stripes19And20());
    // Converted to the format of the drawn picture, because QImage compares pixels reliably
    // between images of one format.
    const QImage object = com::pictureImage(raster->GetObject().pdispVal).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(object, drawn);
    // Another palette colours the next drawing afresh.
    auto index = Context::indexPalette();
    // Entry 19 must now be (19, 236, 9). Going back to the first palette after this shows that
    // colours kept from an earlier drawing are not reused for the wrong palette.
    EXPECT_EQ(drawnAlone(raster.get(), index.get(), 4, 4).pixel(0, 0), qRgb(19, 255 - 19, 19 / 2));
    EXPECT_EQ(drawnAlone(raster.get(), palette.get(), 4, 4), drawn) << "and the first palette again";

    Context ctx;
    ctx.g->SelectPalette(palette.get(), false);
    EXPECT_EQ(raster->DrawImage(S, ctx.g.get()), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 1u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Image);

    // A 24-bit picture keeps its own bytes.
    auto deep = com::make<CMomMapRaster>(newBox(10, 10, 50, 50, 0), packed(2, 2, 24, 0, 7));
    const auto before = *deep->GetPicture();
    EXPECT_EQ(deep->DrawImage(S, ctx.g.get()), 1);
    EXPECT_EQ(*deep->GetPicture(), before);

    // No palette selected: nothing is drawn.
    Context bare;
    bare.g->SelectPalette(nullptr, false);
    EXPECT_EQ(raster->DrawImage(S, bare.g.get()), 0);
}

// The tiles of a view draw one raster on several threads at once, all with the view's palette.
TEST_F(Rasters, DrawnOnSeveralThreadsAtOnce) {
    std::vector<QRgb> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(qRgb(10 * i, 255 - 10 * i, 7 * i));
    auto palette = std::make_shared<CPalette>(twenty);
    const auto picture = stripes19And20();
    // Drawn with a raster of its own, so the fifty below are still undrawn when the threads reach
    // them.
    const QImage alone = drawnAlone(com::make<CMomMapRaster>(newBox(0, 0, 4, 4, 0), picture).get(), palette.get(), 4, 4);
    // Without this check a drawing that painted nothing would pass, as the black pictures would
    // all be equal.
    ASSERT_EQ(alone.pixel(0, 0), twenty[19]);

    constexpr int kThreads = 4;
    constexpr int kRasters = 50;
    std::vector<com::Ptr<CMomMapRaster>> rasters;
    for (int i = 0; i < kRasters; ++i) rasters.push_back(com::make<CMomMapRaster>(newBox(0, 0, 4, 4, 0), picture));
    // Every thread draws every raster, each its first time on all threads together.
    std::vector<std::vector<QImage>> drawn(kThreads);
    // The barrier is met once for each raster. All four threads make the same fifty waits, so none
    // is left waiting at the end.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it. The rest is taken by
        // reference, which holds as the threads are joined before these locals go.
        threads.emplace_back([&, t] {
            for (const auto& raster : rasters) {
                start.arrive_and_wait();
                // Each thread appends to its own list and the outer vector is already at full
                // size, so no lock is needed.
                drawn[static_cast<size_t>(t)].push_back(drawnAlone(raster.get(), palette.get(), 4, 4));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(drawn[static_cast<size_t>(t)].size(), rasters.size());
        for (size_t i = 0; i < rasters.size(); ++i) EXPECT_EQ(drawn[static_cast<size_t>(t)][i], alone) << "thread " << t << ", raster " << i;
    }
    for (const auto& raster : rasters) EXPECT_EQ(*raster->GetPicture(), picture);
}

TEST_F(Rasters, DitheredRows) {
    Context ctx;
    const auto source = packed(10, 3, 4, 16, 0x0F);
    EXPECT_EQ(source.size(), 40u + 64u + 8u * 3u) << "4-bit rows of 10 pixels take 8 bytes";
    const auto copy = CMomMapRaster::CreateDitheredBitmap(source, ctx.g->GetGdiState(), 0);
    ASSERT_TRUE(copy.has_value());
    // The copy has a table of two colours, 8 bytes, and 10 one-bit pixels fit one 32-bit word a
    // row: 40 + 8 + 12 = 60 bytes.
    EXPECT_EQ(copy->size(), 40u + 8u + 4u * 3u) << "one-bit rows of 4 bytes";
    EXPECT_EQ((*copy)[14], 1);
    EXPECT_EQ((*copy)[32], 2);
    EXPECT_FALSE(CMomMapRaster::CreateDitheredBitmap(packed(2, 2, 24, 0, 0), ctx.g->GetGdiState(), 0));
    // 60 bytes end inside the colour table: the header and 5 of its 16 entries, with no pixels.
    std::vector<uint8_t> cut(source.begin(), source.begin() + 60);
    EXPECT_FALSE(CMomMapRaster::CreateDitheredBitmap(cut, ctx.g->GetGdiState(), 0)) << "short bytes";
}

TEST_F(Rasters, ArchiveKeepsNoPictureAndTheSetDrawsOn) {
    auto raster = com::make<CMomMapRaster>(newBox(10, 10, 50, 50, 0), packed(4, 4, 8, 256, 1));
    const auto bytes = stored([&](framework::Archive& ar) { raster->Serialize(ar); });
    // Three levels, each with the tag and version, come before the rectangle.
    const auto head = words({tagLE("OBMR"), 0x10000, tagLE("OBMR"), 0x10000, tagLE("OBMR"), 0x10000, tagLE("RECT")});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // Rasters are not among the classes the object loader recreates: the caller reads the tag.
    com::Ptr<CMomObject> loaded = com::Ptr<CMomObject>::adopt(CMomMapRaster::CreateObject());
    EXPECT_EQ(mom_testing::loaded(bytes,
                                  [&](framework::Archive& ar) {
                                      // Serialize starts at the version, so the tag must be taken
                                      // off first.
                                      uint32_t tag = 0;
                                      ar >> tag;
                                      loaded->Serialize(ar);
                                  }),
              0u);
    auto* back = dynamic_cast<CMomMapRaster*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->GetPicture().has_value());
    ASSERT_NE(back->GetRectangle(), nullptr);
    Context ctx;
    // A raster without a picture still reports success from Draw, though it draws nothing.
    EXPECT_EQ(back->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    EXPECT_TRUE(ctx.canvas.ops.empty());

    com::Ptr<CMomObject> copy = com::Ptr<CMomObject>::adopt(raster->Clone());
    EXPECT_EQ(*static_cast<CMomMapRaster*>(copy.get())->GetPicture(), *raster->GetPicture());
    // The picture alone is 1080 bytes: header, 256 table entries and 16 pixels. The object has to
    // count more than that.
    EXPECT_GT(raster->GetBytes(), 40 + 1024 + 16);
}

}  // namespace
