/*
 * Exercises how map shapes hold, draw, store and hand out pictures that travel as COM dispatch
 * objects. Small images with known pixels are wrapped as picture objects or encoded as bytes,
 * given to a shape, then read back through its object value, a dispatch property, an archive or a
 * painted image. Drawing is checked either as operations on a recording canvas or as real pixels
 * on a QImage. The fixture resets the shared icon cache and shadow setting around each test, so
 * results do not depend on test order.
 */
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/shapes/map_raster.h"
#include "geostore/shapes/picture_dispatch.h"
#include "geostore/shapes/stock_icon.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/framework/little_endian.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Pictures : public ModelFrame {
protected:
    // The icon cache and the shadow setting are reached without an object and can outlive a test,
    // so they are reset both before and after; the base fixture is set up first and torn down
    // last.
    void SetUp() override {
        ModelFrame::SetUp();
        geostore::ResetDrawShadowSetting();
        CMomStockIcon::ClearCache();
    }
    void TearDown() override {
        CMomStockIcon::ClearCache();
        geostore::ResetDrawShadowSetting();
        ModelFrame::TearDown();
    }
};

// Red follows x and green follows y, so a flipped or swapped axis shows in a comparison. qRgb
// keeps the low eight bits of each channel, so larger sizes wrap: x = 7 gives 280, stored as 24.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    return image;
}

// Gives a null image when the variant holds no object, so callers can test for an absent picture
// with isNull() alone.
QImage imageIn(const com::Variant& v) {
    if (v.vt != com::VT_DISPATCH || !v.pdispVal) return QImage();
    return com::pictureImage(v.pdispVal);
}

com::Ptr<com::IDispatch> pictureOf(const QImage& image) {
    return com::Ptr<com::IDispatch>(com::createPicture(image));
}

TEST_F(Pictures, KeepsOnlyPictureObjects) {
    const struct {
        const char* what;
        bool picture;
    } cases[] = {{"picture", true}, {"no dispatch", false}, {"dispatch that is no picture", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        com::Ptr<com::IDispatch> given;
        auto other = com::make<CMomRectangleObject>();
        // The second case leaves the pointer null; the third passes a real dispatch object of
        // another class, so a mere null test in the constructor would not be enough.
        if (c.picture) given = pictureOf(gradient(4, 3));
        else if (std::string(c.what) != "no dispatch") given = com::Ptr<com::IDispatch>(static_cast<CMomObject*>(other.get()));
        auto object = com::Ptr<CMomPictureDispatch>::adopt(
            new CMomPictureDispatch(newBox(10, 10, 40, 30, 0), given.get()));
        EXPECT_EQ(object->GetPictureDisp() != nullptr, c.picture);
        // The box is dropped along with a refused picture; Draw then still returns 1 but records
        // nothing.
        EXPECT_EQ(object->GetRectangle() != nullptr, c.picture);
        Context ctx;
        EXPECT_EQ(object->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
        ASSERT_EQ(ctx.canvas.ops.size(), c.picture ? 1u : 0u);
        if (c.picture) {
            EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Image);
            EXPECT_EQ(ctx.canvas.ops[0].rop, geostore::kSrcCopy);
        }
        EXPECT_EQ(object->GetObject().vt, c.picture ? com::VT_DISPATCH : com::VT_EMPTY);
    }
}

// A picture object drawn on a picture of the map: a bitmap fills its box, an icon shows in its own
// size at the box's top-left corner, and the map stays where the icon is clear.
TEST_F(Pictures, BitmapAndIconPictureObjectsDrawInTheirBox) {
    const QRgb map = qRgb(0, 128, 0), red = qRgb(255, 0, 0);
    // 8 x 8: the left half opaque red, the right half clear.
    QImage sprite(8, 8, QImage::Format_ARGB32);
    sprite.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) sprite.setPixel(x, y, qRgba(255, 0, 0, 255));
    QImage plain(8, 8, QImage::Format_RGB32);
    plain.fill(red);
    const struct {
        const char* what;
        com::Ptr<com::IDispatch> picture;
        QRgb insideIcon, clearPartOfIcon, restOfBox;
    } cases[] = {
        {"bitmap", pictureOf(plain), red, red, red},
        {"icon", com::Ptr<com::IDispatch>(com::createIconPicture(com::IconHandle(sprite))), red, map, map},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Device pixels 10 to 30 both ways (one lometric unit a pixel, y upwards from the bottom).
        auto object = com::Ptr<CMomPictureDispatch>::adopt(
            new CMomPictureDispatch(newBox(10, 10, 20, 20, 0), c.picture.get()));
        QImage target(40, 40, QImage::Format_RGB32);
        target.fill(map);
        {
            // The inner block ends the painter before the pixels are read below, and DetachDC runs
            // while the canvas still exists, so the graphic is not left pointing at a dead one.
            QPainter painter(&target);
            geostore::QPainterCanvas canvas(painter, {254, 254, 32, false});
            auto g = com::make<CMomGraphic>();
            g->AttachDC(&canvas);
            // With the origin at device row 40 and y counted upwards, the box from 10 to 30 covers
            // rows 40 - 30 = 10 to 40 - 10 = 30.
            g->SetViewportOrg({0, 40});
            g->SetDrawRect({0, 0, 40, 40});
            EXPECT_EQ(object->Draw(S, g.get(), nullptr, 0, 0), 1);
            g->DetachDC();
        }
        // Relative to the box corner at (10, 10), the first sample is sprite column 1, in the red
        // half, and the second is column 6, in the clear half. (25, 25) is 15 pixels in, past the
        // 8-pixel icon but inside the 20-pixel box, so it tells a stretched picture from one in
        // its own size.
        EXPECT_EQ(target.pixel(11, 11), c.insideIcon);
        EXPECT_EQ(target.pixel(16, 11), c.clearPartOfIcon);
        EXPECT_EQ(target.pixel(25, 25), c.restOfBox);
        EXPECT_EQ(target.pixel(5, 5), map);
        EXPECT_EQ(target.pixel(35, 35), map);
    }
}

TEST_F(Pictures, PictureObjectCopiesAndRoundTrips) {
    const QImage image = gradient(5, 4);
    auto object = com::Ptr<CMomPictureDispatch>::adopt(new CMomPictureDispatch(newBox(1, 2, 30, 20, 0x11),
                                                                               pictureOf(image).get()));
    EXPECT_EQ(object->GetMomName(), tagLE("OBPD"));

    // The copy holds its own picture of the same image.
    auto copy = com::Ptr<CMomObject>::adopt(object->Clone());
    auto* twin = dynamic_cast<CMomPictureDispatch*>(copy.get());
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(twin->GetPictureDisp(), nullptr);
    EXPECT_NE(twin->GetPictureDisp(), object->GetPictureDisp());
    EXPECT_EQ(com::pictureImage(twin->GetPictureDisp()), com::pictureImage(object->GetPictureDisp()));

    const auto bytes = stored([&](framework::Archive& ar) { object->Serialize(ar); });
    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  bytes,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    auto* back = dynamic_cast<CMomPictureDispatch*>(loaded.get());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetPictureDisp(), nullptr);
    // QImage equality also compares the pixel format, so the loaded picture is first brought to
    // the format of the source.
    EXPECT_EQ(com::pictureImage(back->GetPictureDisp()).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_TRUE(back->GetRectangle()->Equal(S, *object->GetRectangle()));

    // Without a picture: an empty variant (type word 0) between the version and the base tag.
    auto empty = com::make<CMomPictureDispatch>();
    const auto none = stored([&](framework::Archive& ar) { empty->Serialize(ar); });
    // Tag 4 bytes, version 4, variant type 2 and base tag 4 make the minimum of 14; the type word
    // therefore sits at bytes 8 and 9, low byte first.
    ASSERT_GE(none.size(), 14u);
    EXPECT_EQ(none[8] | none[9] << 8, 0);
    mom_testing::loaded(
        none, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<CMomPictureDispatch*>(loaded.get())->GetPictureDisp(), nullptr);
}

TEST_F(Pictures, ArchiveCreatesNoOtherClass) {
    // A dispatch variant naming a map object class instead of the picture class.
    std::vector<uint8_t> bytes = words({0x10000});
    // The type word follows the version directly: the victim reads its own body, so there is no
    // leading tag as in a stream meant for LoadMomObject.
    bytes.push_back(com::VT_DISPATCH & 0xFF);
    bytes.push_back(com::VT_DISPATCH >> 8);
    const com::CLSID id = CLSID_MomBitmap;
    // The class id goes out field by field, the three integers low byte first and Data4 in its own
    // order, 16 bytes in total.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(id.Data1 >> (8 * i)));
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(id.Data2 >> (8 * i)));
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(id.Data3 >> (8 * i)));
    for (uint8_t b : id.Data4) bytes.push_back(b);
    CMomPictureDispatch victim;
    EXPECT_ANY_THROW(mom_testing::loaded(bytes, [&](framework::Archive& ar) { victim.Serialize(ar); }));
    EXPECT_EQ(victim.GetPictureDisp(), nullptr);
}

TEST_F(Pictures, BitmapHandlerGivesNewPictures) {
    const QImage image = gradient(96, 48);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto bitmap = com::make<CMomBitmapHandler>();
    EXPECT_EQ(bitmap->GetObject().vt, com::VT_EMPTY) << "nothing loaded";
    ASSERT_TRUE(bitmap->Load(new CMomLometricPoint(0, 0), reinterpret_cast<const uint8_t*>(png.data()),
                             static_cast<uint32_t>(png.size()), 0));
    const com::Variant first = bitmap->GetObject();
    const com::Variant second = bitmap->GetObject();
    ASSERT_EQ(first.vt, com::VT_DISPATCH);
    ASSERT_EQ(second.vt, com::VT_DISPATCH);
    EXPECT_NE(first.pdispVal, second.pdispVal);
    EXPECT_EQ(imageIn(first).convertToFormat(QImage::Format_RGB32), image);
    // One inch is 2540 because picture sizes are given in hundredths of a millimetre.
    EXPECT_EQ(com::getProperty(first.pdispVal, com::DISPID_PICT_WIDTH).lVal, 2540);  // 96 px at 96 dpi
    EXPECT_EQ(com::getProperty(first.pdispVal, com::DISPID_PICT_TYPE).iVal, com::PICTYPE_BITMAP);
    // The object still draws.
    Context ctx;
    bitmap->Draw(S, ctx.g.get(), nullptr, 0, 0);
    EXPECT_EQ(ctx.canvas.ops.size(), 1u);
}

// An 8-bit packed picture of 2 x 2 with a two-entry colour table; pixel (x, y from the top) = entry.
std::vector<uint8_t> twoColours() {
    // A 40-byte header, two 4-byte colour entries and two rows of 4 bytes: a row holds 2 pixel
    // bytes but is padded to a multiple of 4.
    std::vector<uint8_t> b(40 + 2 * 4 + 2 * 4, 0);
    auto put = [&](std::size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Header fields by offset: its own size at 0, width at 4, height at 8, planes at 12, bits per
    // pixel at 14, colours used at 32. The positive height means the rows are stored bottom first.
    put(0, 40, 4), put(4, 2, 4), put(8, 2, 4), put(12, 1, 2), put(14, 8, 2), put(32, 2, 4);
    put(40, 0x00FF0000, 4);  // red
    put(44, 0x000000FF, 4);  // blue
    b[48] = 1, b[49] = 0;    // bottom row: blue, red
    b[52] = 0, b[53] = 1;    // top row: red, blue
    return b;
}

TEST_F(Pictures, RasterPictureAndPackedImages) {
    auto raster = com::make<CMomMapRaster>(newBox(0, 0, 20, 20, 0), twoColours());
    const QImage image = imageIn(raster->GetObject());
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(com::make<CMomMapRaster>()->GetObject().vt, com::VT_EMPTY);

    // Damaged packed pictures give no image.
    auto cut = twoColours();
    // The missing byte is just padding of the last row, yet the picture is refused, so whole
    // padded rows are required.
    cut.resize(cut.size() - 1);
    auto wide = twoColours();
    // Width 200 would need two rows of 200 bytes where 8 bytes are present.
    wide[4] = 200;
    auto header = twoColours();
    header[0] = 39;
    for (const auto& bad : {cut, wide, header, std::vector<uint8_t>(5, 0)}) {
        EXPECT_TRUE(com::imageOfPackedDib(bad).isNull());
    }
}

TEST_F(Pictures, IconPictureProperty) {
    auto icon = com::Ptr<CMomStockIcon>::adopt(new CMomStockIcon(new CMomLometricPoint(0, 0), 0x23));
    auto plate = com::Ptr<CMomRoadPlate>::adopt(new CMomRoadPlate(new CMomLometricPoint(0, 0), 0x23, 7));
    // The mask is the reference: where it is white the picture must be clear, so the expected
    // transparency is derived from the icon itself.
    const auto mask = CMomStockIcon::GetIconBitmapFromCode(0x23, false);
    ASSERT_TRUE(mask.has_value());
    const QImage cover = com::imageOfPackedDib(*mask);
    ASSERT_EQ(cover.size(), QSize(32, 32));
    for (CMomObject* object : {static_cast<CMomObject*>(icon.get()), static_cast<CMomObject*>(plate.get())}) {
        // Id 0 is the automation default member; it has to answer just like property 2, both when
        // read and when refusing a write.
        for (com::DISPID id : {2, 0}) {
            SCOPED_TRACE(id);
            const QImage picture = imageIn(com::getProperty(object, id));
            ASSERT_EQ(picture.size(), QSize(32, 32));
            int clear = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const bool white = (cover.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
                    EXPECT_EQ(qAlpha(picture.pixel(x, y)) == 0, white) << x << "," << y;
                    clear += white;
                }
            // Rules out a mask that is wholly white or has no white, with which the loop above
            // would prove little.
            EXPECT_GT(clear, 0);
            EXPECT_LT(clear, 32 * 32);
            try {
                com::putProperty(object, id, com::Variant());
                ADD_FAILURE() << "the picture was written";
            } catch (const com::DispatchException& e) {
                EXPECT_EQ(e.scode(), com::CTL_E_SETNOTSUPPORTED);
            } catch (const com::OleException& e) {
                EXPECT_EQ(e.scode(), com::CTL_E_SETNOTSUPPORTED);
            }
        }
    }
    icon->SetNumber(static_cast<int32_t>(CMomStockIcon::kNone));
    // With no icon number the getter gives null, and the property gives a value from which imageIn
    // makes a null image.
    EXPECT_EQ(icon->GetPicture(), nullptr);
    EXPECT_TRUE(imageIn(com::getProperty(static_cast<CMomObject*>(icon.get()), 2)).isNull());
}

}  // namespace
