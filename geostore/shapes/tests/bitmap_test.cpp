/*
 * Loads small PNG pictures into CMomBitmapHandler and checks the size, the mask, the drawing and
 * the archive bytes that come of them. The pictures are made in memory by solid() and encoded by
 * png(). Load splits a picture into image and mask, Draw turns these into operations on the
 * context's recording canvas, and the tests read the raster operation codes there. Archive bytes
 * are written by Serialize and read back through CMomObject::LoadMomObject.
 */
#include "geostore/shapes/bitmap.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/framework/little_endian.h"

#include <QtCore/QBuffer>
#include <gtest/gtest.h>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Bitmaps : public ModelFrame {};

// The buffer writes straight into the byte array, so it must be open before save() and the array
// must outlive it. PNG keeps the alpha channel, which the mask tests need.
std::vector<uint8_t> png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// The default format has no alpha channel and so gives no mask; pass Format_ARGB32 where a pixel
// is to be made transparent.
QImage solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32) {
    QImage image(w, h, f);
    image.fill(c);
    return image;
}

TEST_F(Bitmaps, LometricSizeAndNoMask) {
    Context ctx;
    auto bitmap = com::make<CMomBitmapHandler>();
    const auto bytes = png(solid(96, 48, Qt::red));
    ASSERT_TRUE(bitmap->Load(new CMomLometricPoint(10, 10), bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
    ASSERT_NE(bitmap->GetRectangle(), nullptr);
    // 96 pixels at 96 dots an inch are one inch, 254 units of 0.1 mm; 48 pixels are 127.
    EXPECT_EQ(bitmap->GetRectangle()->GetSize()->width, 254);
    EXPECT_EQ(bitmap->GetRectangle()->GetSize()->height, 127);
    EXPECT_TRUE(bitmap->IsFixed());
    EXPECT_EQ(bitmap->GetMask(), nullptr);

    EXPECT_EQ(bitmap->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 1u) << "no mask pass";
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Image);
    EXPECT_EQ(ctx.canvas.ops[0].rop, geostore::kSrcCopy);

    bitmap->ChangeToVariable(S);
    EXPECT_FALSE(bitmap->IsFixed());
    EXPECT_EQ(bitmap->GetRectangle()->GetLometricWidth(S), 254);
    bitmap->ChangeToFixed(S * 2);
    EXPECT_TRUE(bitmap->IsFixed());

    const std::vector<uint8_t> junk = {1, 2, 3};
    // A failed Load also drops the red picture loaded before, together with its rectangle.
    EXPECT_FALSE(bitmap->Load(new CMomLometricPoint(0, 0), junk.data(), 3, 0));
    EXPECT_EQ(bitmap->GetRectangle(), nullptr);
    EXPECT_EQ(bitmap->GetImage(), nullptr);
    EXPECT_FALSE(CMomBitmapHandler().IsFixed());
}

TEST_F(Bitmaps, TransparentPixelsMakeAMask) {
    QImage picture = solid(4, 4, Qt::blue, QImage::Format_ARGB32);
    picture.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const auto bytes = png(picture);
    auto bitmap = com::make<CMomBitmapHandler>();
    // Load with a scale gives a variable size; without one, as in the test above, the size is
    // fixed.
    ASSERT_TRUE(bitmap->Load(new CMomLometricPoint(0, 0), S, bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_FALSE(bitmap->IsFixed());
    ASSERT_NE(bitmap->GetMask(), nullptr);
    EXPECT_EQ(bitmap->GetMask()->image().pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap->GetMask()->image().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap->GetImage()->image().pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap->GetImage()->image().pixel(0, 0), qRgb(0, 0, 255));

    Context ctx;
    bitmap->Draw(S, ctx.g.get(), nullptr, 0, 0);
    ASSERT_EQ(ctx.canvas.ops.size(), 2u);
    // At (1, 1) AND with the white mask keeps the map and OR with the black image changes nothing.
    // At (0, 0) AND with black clears the map and OR puts in the blue. The mask has to come first:
    // an AND after the image would wipe out the blue.
    EXPECT_EQ(ctx.canvas.ops[0].rop, geostore::kSrcAnd);
    EXPECT_EQ(ctx.canvas.ops[1].rop, geostore::kSrcPaint);

    // Eight bits or fewer: the mask is left out.
    ctx.canvas.ops.clear();
    ctx.g->SetColorDepth(8);
    bitmap->Draw(S, ctx.g.get(), nullptr, 0, 0);
    ASSERT_EQ(ctx.canvas.ops.size(), 1u);
    EXPECT_EQ(ctx.canvas.ops[0].rop, geostore::kSrcCopy);
}

TEST_F(Bitmaps, ArchiveRoundTrip) {
    QImage picture = solid(3, 2, Qt::green, QImage::Format_ARGB32);
    // The last column of the bottom row: a mask read back upside down or mirrored would fail the
    // check of this pixel.
    picture.setPixel(2, 1, qRgba(0, 0, 0, 0));
    const auto bytes = png(picture);
    auto bitmap = com::make<CMomBitmapHandler>();
    ASSERT_TRUE(bitmap->Load(new CMomLometricPoint(5, 6), bytes.data(), static_cast<uint32_t>(bytes.size()), 0x11));
    const auto stored1 = stored([&](framework::Archive& ar) { bitmap->Serialize(ar); });
    // This variable hides the helper of the same name, so the helper is called as
    // mom_testing::loaded below.
    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  stored1,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    auto* back = dynamic_cast<CMomBitmapHandler*>(loaded.get());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetImage(), nullptr);
    ASSERT_NE(back->GetMask(), nullptr);
    EXPECT_EQ(back->GetImage()->image().pixel(0, 0), bitmap->GetImage()->image().pixel(0, 0));
    EXPECT_EQ(back->GetMask()->image().pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_TRUE(back->GetRectangle()->Equal(S, *bitmap->GetRectangle()));

    auto empty = com::make<CMomBitmapHandler>();
    const auto none = stored([&](framework::Archive& ar) { empty->Serialize(ar); });
    // With neither image nor mask, two zero words follow the version. Just the start of the stored
    // bytes is compared.
    const auto head = words({tagLE("OBHD"), 0x10000, 0, 0, tagLE("OBHD"), 0x10000, tagLE("OBHD"), 0x10000, 0});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), none.begin()));
    mom_testing::loaded(
        none, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<CMomBitmapHandler*>(loaded.get())->GetImage(), nullptr);
    EXPECT_EQ(static_cast<CMomBitmapHandler*>(loaded.get())->GetMask(), nullptr);

    // A length word larger than the bytes there is an archive error, not a huge allocation.
    auto damaged = words({0x10000, 0xFFFFFFF0u});
    CMomBitmapHandler victim;
    EXPECT_ANY_THROW(mom_testing::loaded(damaged, [&](framework::Archive& ar) { victim.Serialize(ar); }));
}

}  // namespace
