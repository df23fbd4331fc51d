/*
 * Checks the picture field converter in both directions with bitmaps built in memory. The first
 * tests turn a bitmap into a field, compare sizes and offsets at fixed places, let QImage read the
 * embedded file and convert back to the same bytes. The later ones damage a good field: a wrong
 * header size has to be corrected in place, while other damage has to be refused with the output
 * unchanged.
 */
#include "devsync/olepicture/ole_picture_field.h"

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/framework/little_endian.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace com;

using devsync::COlePictureField;

// A packed bitmap with a 40-byte info header (or the 12-byte core header), a grey colour table and
// pixel rows of a repeating pattern.
std::vector<uint8_t> makeDib(int width, int height, int bits, uint32_t colorsUsed = 0, bool core = false) {
    // With colorsUsed 0 the table is the full one for the depth: 256 entries at 8 bits, 2 at 1
    // bit, none at 24 or 32.
    const uint32_t entries = colorsUsed ? colorsUsed : (bits <= 8 ? 1u << bits : 0);
    const uint32_t entrySize = core ? 3 : 4;
    const uint32_t headerSize = core ? 12 : 40;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4, so 16
    // bytes.
    const uint32_t stride = ((width * bits + 31) / 32) * 4;
    std::vector<uint8_t> dib(headerSize + entries * entrySize + stride * height);
    uint8_t* p = dib.data();
    framework::writeU32LE(p, headerSize);
    // The core header holds 16-bit sizes and has no field for the colour count, so colorsUsed
    // shapes the table but is not stored.
    if (core) {
        framework::writeU16LE(p + 4, static_cast<uint16_t>(width));
        framework::writeU16LE(p + 6, static_cast<uint16_t>(height));
        framework::writeU16LE(p + 8, 1);
        framework::writeU16LE(p + 10, static_cast<uint16_t>(bits));
    } else {
        framework::writeI32LE(p + 4, width);
        framework::writeI32LE(p + 8, height);
        framework::writeU16LE(p + 12, 1);
        framework::writeU16LE(p + 14, static_cast<uint16_t>(bits));
        framework::writeU32LE(p + 32, colorsUsed);
    }
    uint8_t* table = p + headerSize;
    // Spreads the entries evenly from black to white; 16 entries rise in steps of 17. The divisor
    // is at least 1, so a table of one entry does not divide by zero.
    for (uint32_t i = 0; i < entries; ++i)
        for (uint32_t c = 0; c < 3; ++c) table[i * entrySize + c] = static_cast<uint8_t>(i * 255 / std::max(entries - 1, 1u));
    uint8_t* bitsStart = table + entries * entrySize;
    // At 8 bits a byte is one colour index, and the remainder keeps it inside the table: with 16
    // entries, byte 3 holds 21 % 16 = 5.
    for (std::size_t i = 0; bitsStart + i < dib.data() + dib.size(); ++i) bitsStart[i] = static_cast<uint8_t>(i * 7 % (entries ? entries : 256));
    return dib;
}

std::vector<uint8_t> bytesOf(const com::Variant& v) {
    // The non-fatal check is needed here, as gtest's ASSERT forms work only in functions that
    // return void.
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    return com::SafeArray::copyOf(v.parray).bytes();
}

com::Variant fieldOf(const std::vector<uint8_t>& bytes) {
    return com::Variant(com::SafeArray::fromBytes(bytes));
}

TEST(OlePictureField, EightBitBitmapMakesTheKnownField) {
    const auto dib = makeDib(8, 8, 8);
    // 40 header bytes, 256 * 4 table bytes and 8 rows of 8 bytes make 1,128.
    ASSERT_EQ(dib.size(), 1128u);
    COlePictureField converter;
    com::Variant field;
    ASSERT_EQ(converter.BitmapToField(dib, field), 1);
    const auto bytes = bytesOf(field);
    // The wrapping adds 104 bytes. The bitmap file starts at 78 and is 14 + 1,128 = 1,142 bytes
    // long, a size found both at 74 in front of it and at 80 in its own header; the remaining 12
    // bytes follow the file.
    ASSERT_EQ(bytes.size(), 1232u);
    EXPECT_EQ(bytes[78], 'B');
    EXPECT_EQ(bytes[79], 'M');
    EXPECT_EQ(framework::readU32LE(bytes.data() + 80), 1142u);
    EXPECT_EQ(framework::readU32LE(bytes.data() + 84), 0u);
    EXPECT_EQ(framework::readU32LE(bytes.data() + 88), 1078u);
    EXPECT_EQ(framework::readU32LE(bytes.data() + 74), 1142u);

    // The old content shows that the result replaces the output and is not appended to it.
    std::vector<uint8_t> back = {9, 9};
    ASSERT_EQ(converter.FieldToBitmap(back, field), 1);
    EXPECT_EQ(back, dib);

    // The bitmap file inside the field is a real one.
    const QImage image = QImage::fromData(bytes.data() + 78, 1142, "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 8));
    EXPECT_EQ(image.pixelColor(0, 7), QColor(0, 0, 0));     // bottom-up rows: index 0 is black
    EXPECT_EQ(qGray(image.pixel(1, 7)), 7);                 // index 7 of the grey ramp
}

TEST(OlePictureField, PixelOffsetTable) {
    struct Case {
        int bits;
        uint32_t colorsUsed;
        bool core;
        uint32_t offset;  // 54 + colour table, as if the header were 40 bytes
        bool readable;    // QImage takes it with that offset
    };
    // A core table has 3-byte entries, so 256 of them take 768 bytes. Its pixels start at 14 + 12
    // + 768 = 794 while the field says 822, which is why the core cases are not given to QImage.
    const Case cases[] = {
        {1, 0, false, 54 + 8, true},      {4, 0, false, 54 + 64, true},  {8, 16, false, 54 + 64, true},
        {24, 0, false, 54, true},         {32, 0, false, 54, true},      {8, 0, true, 54 + 768, false},
        {24, 0, true, 54, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, used " << c.colorsUsed << (c.core ? ", core" : ""));
        const auto dib = makeDib(5, 3, c.bits, c.colorsUsed, c.core);
        COlePictureField converter;
        com::Variant field;
        converter.BitmapToField(dib, field);
        const auto bytes = bytesOf(field);
        ASSERT_EQ(bytes.size(), 104 + dib.size());
        EXPECT_EQ(framework::readU32LE(bytes.data() + 88), c.offset);
        std::vector<uint8_t> back;
        ASSERT_EQ(converter.FieldToBitmap(back, field), 1);
        EXPECT_EQ(back, dib);
        if (c.readable) {
            const QImage image = QImage::fromData(bytes.data() + 78, static_cast<int>(dib.size() + 14), "BMP");
            EXPECT_EQ(image.size(), QSize(5, 3));
        }
    }
}

TEST(OlePictureField, HeaderSizeIsCorrectedInTheFieldItself) {
    const auto dib = makeDib(4, 4, 24);
    COlePictureField converter;
    com::Variant field;
    converter.BitmapToField(dib, field);
    auto bytes = bytesOf(field);
    framework::writeU16LE(bytes.data() + 2, 0);
    com::Variant damaged = fieldOf(bytes);
    std::vector<uint8_t> back;
    ASSERT_EQ(converter.FieldToBitmap(back, damaged), 1);
    EXPECT_EQ(back, dib);
    // Reads the field again, not the local bytes: the converter takes the variant as const but
    // corrects the array it points to.
    EXPECT_EQ(framework::readU16LE(bytesOf(damaged).data() + 2), 47);

    // Through a reference to the array, as a field value arrives from a record.
    framework::writeU16LE(bytes.data() + 2, 12);
    com::SafeArray array = com::SafeArray::fromBytes(bytes);
    SAFEARRAY* raw = array.get();
    // The variant holds the address of `raw`, so both `raw` and `array` have to outlive it.
    com::Variant byRef = com::Variant::byRef(VT_ARRAY | VT_UI1 | VT_BYREF, &raw);
    // Emptied so that the result of the first conversion cannot pass for that of the second.
    back.clear();
    ASSERT_EQ(converter.FieldToBitmap(back, byRef), 1);
    EXPECT_EQ(back, dib);
    EXPECT_EQ(array.bytes()[2], 47);
}

TEST(OlePictureField, RefusedFieldsLeaveTheOutputAlone) {
    const auto dib = makeDib(2, 2, 24);
    COlePictureField converter;
    com::Variant field;
    converter.BitmapToField(dib, field);
    const auto good = bytesOf(field);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each call changes one 16-bit word in a fresh copy of the good field, so the damage of one
    // case does not carry over to the next.
    auto with = [&](std::size_t offset, uint16_t value) {
        auto b = good;
        framework::writeU16LE(b.data() + offset, value);
        return b;
    };
    // The good field is 104 + 56 = 160 bytes long, as each of the two rows is padded to 8 bytes.
    // The cuts at 19 and 103 are one byte short of the object header and of the smallest complete
    // field.
    const Case cases[] = {
        {"class length 15", with(10, 15)},
        {"another object's signature", with(0, 0x1C16)},
        {"linked object", with(4, 1)},
        {"shorter than the object header", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
        {"header and stream prefix only", std::vector<uint8_t>(good.begin(), good.begin() + 78)},
        {"no room for the trailer", std::vector<uint8_t>(good.begin(), good.begin() + 103)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = {1, 2, 3};
        com::Variant value = fieldOf(c.bytes);
        EXPECT_EQ(converter.FieldToBitmap(out, value), 0) << c.what;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
    std::vector<uint8_t> out = {1};
    // Neither a text nor an empty variant is a byte array, so both are refused before any array is
    // accessed.
    EXPECT_EQ(converter.FieldToBitmap(out, com::Variant("text")), 0);
    EXPECT_EQ(converter.FieldToBitmap(out, com::Variant()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>{1});

    // The shortest field that still holds every part gives an empty bitmap.
    std::vector<uint8_t> shortest(good.begin(), good.begin() + 92);
    // 78 + 14 = 92 bytes reach to the end of the file header; with the last 12 bytes of the field
    // that makes 104 and leaves nothing for the bitmap.
    shortest.insert(shortest.end(), good.end() - 12, good.end());
    out = {1};
    EXPECT_EQ(converter.FieldToBitmap(out, fieldOf(shortest)), 1);
    EXPECT_TRUE(out.empty());
}

}  // namespace
