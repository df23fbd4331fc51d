/*
 * Exercises the font and picture objects through their public interfaces: properties by dispatch
 * id, copies, change notices and saved bytes. Small helpers build a font and a palette image with
 * recognisable values and save an object to a byte vector. The stream tests compare fixed offsets,
 * counting a 16-byte class id ahead of the object's own data, so a change to either stored layout
 * shows up here.
 */
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/framework/byte_stream.h"

#include <gtest/gtest.h>

namespace {

using namespace com;

// Differs from the default description in name, size, weight, italic and strikethrough, so a field
// lost on the way is noticed. Underline stays false so that a test can switch it on.
FontDescription gothic() {
    FontDescription d;
    d.name = "ＭＳ ゴシック";
    d.size = CY{105000};
    d.weight = 700;
    d.charset = 128;
    d.italic = true;
    d.strikethrough = true;
    return d;
}

std::vector<uint8_t> saved(IUnknown* object) {
    std::vector<uint8_t> bytes;
    // An ASSERT macro returns without a value and would not compile in this function, so a failed
    // save is recorded and the test goes on.
    EXPECT_EQ(saveObjectToBytes(object, bytes), S_OK);
    return bytes;
}

TEST(Font, MembersByDispatchId) {
    Ptr<IFontDisp> font = createFont(gothic());
    EXPECT_EQ(getProperty(font.get(), DISPID_FONT_NAME).toString(), "ＭＳ ゴシック");
    Variant size = getProperty(font.get(), DISPID_FONT_SIZE);
    // Pins the variant type as well as the number: the size has to travel as currency, not as a
    // floating-point value.
    EXPECT_EQ(size.vt, VT_CY);
    EXPECT_EQ(size.cyVal.int64, 105000);
    EXPECT_TRUE(getProperty(font.get(), DISPID_FONT_BOLD).toBool());
    putProperty(font.get(), DISPID_FONT_BOLD, false);
    // The font started at 700; clearing Bold has to show up in Weight, as both read the same
    // field.
    EXPECT_EQ(getProperty(font.get(), DISPID_FONT_WEIGHT).toInt16(), 400);
    // The member is declared as "Underline", so this also checks that names are found regardless
    // of case.
    putProperty(font.get(), dispidOf(font.get(), "underline"), true);
    EXPECT_TRUE(fontDescriptionOf(font.get()).underline);
    // The setter's own exception arrives here as a DispatchException, having passed through the
    // dispatch call.
    EXPECT_THROW(putProperty(font.get(), DISPID_FONT_SIZE, CY{-1}), DispatchException);
}

TEST(Font, CopiesAreDeepAndStreamsRoundTrip) {
    Ptr<IFontDisp> font = createFont(gothic());
    Ptr<IFontDisp> copy = copyFont(font.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), font.get());
    // The original is renamed after the copy was made; the copy must still equal the starting
    // description.
    putProperty(font.get(), DISPID_FONT_NAME, "System");
    EXPECT_EQ(fontDescriptionOf(copy.get()), gothic());
    EXPECT_FALSE(copyFont(nullptr));

    std::vector<uint8_t> bytes = saved(copy.get());
    auto id = guidToBytes(CLSID_StdFont);
    // 16 bytes of class id and 11 fixed font bytes must exist before the comparisons below walk
    // over them.
    ASSERT_GE(bytes.size(), 16u + 11u);
    EXPECT_TRUE(std::equal(id.begin(), id.end(), bytes.begin()));
    // version, charset 128, italic|strikethrough, weight 700, 10.5 pt, name in Shift-JIS (13 bytes)
    const std::vector<uint8_t> head = {0x01, 0x80, 0x00, 0x0A, 0xBC, 0x02, 0x28, 0x9A, 0x01, 0x00, 13};
    // The values are little-endian: BC 02 is 0x02BC = 700, and 28 9A 01 00 is 0x00019A28 = 105000.
    // The attributes are 0x02 | 0x08 = 0x0A. The name takes 4 + 1 + 8 = 13 bytes: two full-width
    // letters, a space and four kana.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin() + 16));
    EXPECT_EQ(bytes[16 + 11], 0x82);  // "Ｍ" = 82 6C
    Ptr<IFontDisp> back;
    // Creates the object from the class id in the bytes, so this depends on the font class being
    // registered.
    ASSERT_EQ(loadObjectFromBytes(bytes, IFontDisp::iid, back.putVoid()), S_OK);
    EXPECT_EQ(fontDescriptionOf(back.get()), gothic());
}

TEST(Font, ChangesReachPropertySinks) {
    struct Sink : Object<Sink, IPropertyNotifySink> {
        std::vector<DISPID> changed;
        HRESULT OnChanged(DISPID id) override {
            changed.push_back(id);
            return S_OK;
        }
        HRESULT OnRequestEdit(DISPID) override { return S_OK; }
    };
    Ptr<IFontDisp> font = createFont(gothic());
    auto sink = make<Sink>();
    // Declared after the font and the sink, so it is destroyed before both.
    Advised link;
    ASSERT_EQ(link.advise(font.get(), IPropertyNotifySink::iid, sink->identity()), S_OK);
    putProperty(font.get(), DISPID_FONT_ITALIC, false);
    putProperty(font.get(), DISPID_FONT_ITALIC, false);  // no change, no notice
    // The font starts at 105000, so 90000 is a real change and must be announced.
    putProperty(font.get(), DISPID_FONT_SIZE, CY{90000});
    EXPECT_EQ(sink->changed, (std::vector<DISPID>{DISPID_FONT_ITALIC, DISPID_FONT_SIZE}));
}

// The format allows 256 colours but only 16 are set, so the palette checks can tell the image's
// own table from a full one.
QImage paletteImage() {
    QImage image(5, 3, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(qRgb(i * 16, 255 - i * 16, i));
    image.setColorTable(colours);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, (x + y) % 16);
    // 3780 dots per metre is about 96 dpi.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

TEST(Picture, MembersHandlesAndDeepCopies) {
    QImage image = paletteImage();
    Ptr<IPictureDisp> picture = createPicture(image);
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_BITMAP);
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_WIDTH).toInt32(), himetricOf(5, 3780));
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_HEIGHT).toInt32(), 79);  // 3 px at 96 dpi
    int32_t handle = getProperty(picture.get(), DISPID_PICT_HANDLE).toInt32();
    int32_t hPal = getProperty(picture.get(), DISPID_PICT_HPAL).toInt32();
    EXPECT_EQ(imageOfHandle(handle), image);
    EXPECT_EQ(paletteOfHandle(hPal).size(), 16);

    Ptr<IPictureDisp> copy = copyPicture(picture.get());
    ASSERT_TRUE(copy);
    // A copy must be listed under its own id, or destroying the original would take the copy's
    // image away.
    EXPECT_NE(getProperty(copy.get(), DISPID_PICT_HANDLE).toInt32(), handle);
    EXPECT_EQ(paletteOfHandle(getProperty(copy.get(), DISPID_PICT_HPAL).toInt32()), image.colorTable());
    // Drops the original while the copy lives on, which the next two checks need.
    picture = nullptr;
    EXPECT_TRUE(imageOfHandle(handle).isNull());  // a handle dies with its picture
    EXPECT_EQ(pictureImage(copy.get()), image);

    Ptr<IPictureDisp> empty = createPicture(QImage());
    EXPECT_EQ(getProperty(empty.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_NONE);
    EXPECT_EQ(getProperty(empty.get(), DISPID_PICT_HANDLE).toInt32(), 0);
}

TEST(Picture, StreamsRoundTripInsideAVariantArchive) {
    QImage image(7, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    // The red pixel lies in row 2 of 4, so an image read back upside down would have it in row 1
    // and fail the comparison.
    image.setPixel(3, 2, qRgb(255, 0, 0));
    Ptr<IPictureDisp> picture = createPicture(image);

    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        writeVariant(ar, Variant(picture));
        writeVariant(ar, Variant(int32_t(42)));  // what follows is still read in step
        ar.flush();
    }
    auto bytes = stream.bytes();
    // The variant puts 2 bytes ahead of the 16-byte class id; the picture's 8-byte head follows at
    // 18 and the image data at 26.
    ASSERT_GT(bytes.size(), 2u + 16u + 8u);
    EXPECT_EQ(bytes[18], 'l');
    EXPECT_EQ(bytes[19], 't');
    EXPECT_EQ(bytes[26], 'B');  // a BMP file
    EXPECT_EQ(bytes[27], 'M');

    framework::ByteViewStream in(bytes);
    framework::Archive ar(in, framework::Archive::Mode::Load);
    Variant back = readVariant(ar);
    ASSERT_EQ(back.vt, VT_DISPATCH);
    // Image comparison includes the pixel format, and the BMP reader may choose another one, so
    // the result is converted first.
    EXPECT_EQ(pictureImage(back.pdispVal).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_EQ(readVariant(ar).toInt32(), 42);

    // A picture saved empty reads back empty; damaged picture data is an error.
    std::vector<uint8_t> emptyBytes = saved(createPicture(QImage()).get());
    Ptr<IPictureDisp> empty;
    // Takes the path with a byte count of 0, where no image is decoded.
    ASSERT_EQ(loadObjectFromBytes(emptyBytes, IPictureDisp::iid, empty.putVoid()), S_OK);
    EXPECT_TRUE(pictureImage(empty.get()).isNull());
    std::vector<uint8_t> damaged = saved(picture.get());
    // Offset 24 is the first byte of the image data, the B of the BMP signature. The picture's own
    // head stays intact, so it is the decoding that has to fail.
    damaged[16 + 8] = 'X';  // not an image any more
    Ptr<IPictureDisp> none;
    EXPECT_EQ(loadObjectFromBytes(damaged, IPictureDisp::iid, none.putVoid()), E_FAIL);
    // 30 bytes leave 6 of image data after the class id and head, while the stored count still
    // asks for the whole file.
    damaged.resize(30);  // cut short
    EXPECT_EQ(loadObjectFromBytes(damaged, IPictureDisp::iid, none.putVoid()), E_FAIL);
}

}  // namespace
