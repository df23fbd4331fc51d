/*
 * Tests the two readers behind an OLE field: the one for the field's value and the one for the OLE
 * 1 stream. Values and static DIB streams come from the library's own writers and must read back
 * the same, while embedded objects and 16-bit bitmaps are put together byte by byte here. Each
 * reader is then given damaged input, made by changing or cutting a good buffer, and must give no
 * result. All numbers in these buffers are little-endian, and text is followed by a zero byte.
 */
#include "reclib/olefield/ole1_stream.h"
#include "reclib/olefield/ole_field.h"

#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// The class starts where the name ends: 20 fixed bytes + 8 for "Picture" and its zero = 28. Offset
// plus length, 28 + 10, is then the header size of 38 that the reader must report.
TEST(OleFieldValue, WrittenValueReadsBackWithItsHeaderAndObject) {
    const std::vector<uint8_t> object = {9, 8, 7, 6, 5, 4, 3};
    const auto value = olefield::MakeFieldValue("Picture", "StaticDib", object);
    // 20 + "Picture\0" + "StaticDib\0" = 38, then the object and four zero bytes.
    ASSERT_EQ(value.size(), 38u + object.size() + 4u);
    EXPECT_EQ(framework::readU16LE(value.data()), 0x1C15);
    EXPECT_EQ(framework::readU16LE(value.data() + 10), 10);  // class length with its zero
    EXPECT_EQ(framework::readU16LE(value.data() + 14), 28);  // class offset
    EXPECT_EQ(framework::readU32LE(value.data() + value.size() - 4), 0u);
    const auto read = olefield::ReadFieldValue(value);
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ(read.value->headerSize, 38);
    EXPECT_EQ(read.value->name, "Picture");
    EXPECT_EQ(read.value->progId, "StaticDib");
    EXPECT_EQ(std::vector<uint8_t>(read.value->object.begin(), read.value->object.end()), object);
}

// Both texts are far longer than the 20 fixed bytes, so a reader that takes them from a block of
// limited size would cut them. The class starts at 20 + 301 = 321 and the header ends at 321 + 201
// = 522.
TEST(OleFieldValue, NamesLongerThanTheFirstBlockKeepWhole) {
    const std::string name(300, 'n'), progId(200, 'p');
    const std::vector<uint8_t> object = {1, 2, 3};
    const auto value = olefield::MakeFieldValue(name, progId, object);
    const auto read = olefield::ReadFieldValue(value);
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->headerSize, 20 + 301 + 201);
    EXPECT_EQ(read.value->name, name);
    EXPECT_EQ(read.value->progId, progId);
    EXPECT_EQ(std::vector<uint8_t>(read.value->object.begin(), read.value->object.end()), object);
}

TEST(OleFieldValue, HeadersThatDoNotFitTheValueAreRefused) {
    // The good value is 30 bytes: a header of 20 + 2 + 2 = 24, two object bytes and four trailing
    // bytes. Its class offset is 22 and its class length 2, which the rows about size alone keep.
    const auto good = olefield::MakeFieldValue("N", "C", std::vector<uint8_t>{1, 2});
    struct Case {
        const char* what;
        uint16_t classOffset;
        uint16_t classLength;
        std::size_t size;
    };
    // 0xFFF0 + 0x10 is 0x10000, which is 0 in 16 bits, so the sum must be taken in a wider type.
    // The row with offset 10 adds up to 24, the true header size, so it is refused for its offset
    // alone, which lies inside the 20 fixed bytes. The 25-byte row holds the header but not the 24
    // + 4 = 28 bytes needed with the trailer.
    const Case cases[] = {
        {"offset plus length of 0", 0, 0, good.size()},
        {"16-bit sum wrapping to 0", 0xFFF0, 0x10, good.size()},
        {"16-bit sum wrapping to a small header", 0xFFFF, 0x20, good.size()},
        {"class before the fixed part ends", 10, 14, good.size()},
        {"header beyond the value", 22, 200, good.size()},
        {"no room for the four trailing bytes", 22, 2, 25},
        {"three bytes", 22, 2, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> value = good;
        // The fields are written while the copy still has its 30 bytes; after the cut to three
        // bytes, offsets 10 and 14 would lie outside the vector.
        framework::writeU16LE(value.data() + 10, c.classLength);
        framework::writeU16LE(value.data() + 14, c.classOffset);
        value.resize(c.size);
        const auto read = olefield::ReadFieldValue(value);
        EXPECT_FALSE(read.value) << c.what;
        EXPECT_STREQ(read.error, "error skipping header") << c.what;
    }
    // The header exactly filling the value but for its trailer: an empty object.
    std::vector<uint8_t> bare = good;
    // Takes out bytes 24 and 25, the whole object, which leaves 24 + 4 = 28 bytes: the smallest
    // value that still fits this header.
    bare.erase(bare.begin() + 24, bare.end() - 4);
    const auto read = olefield::ReadFieldValue(bare);
    ASSERT_TRUE(read.value);
    EXPECT_TRUE(read.value->object.empty());
}

TEST(Ole1Stream, StaticDibReadsBack) {
    const std::vector<uint8_t> dib = {40, 0, 0, 0, 1, 2, 3};
    const auto stream = olefield::MakeStaticDibStream(dib, 2540, 1270);
    const auto o = olefield::ReadOle1Stream(stream);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->format, olefield::kOle1Static);
    EXPECT_EQ(o->className, "DIB");
    EXPECT_EQ(o->presentation.kind, olefield::PresentationKind::dib);
    EXPECT_EQ(o->presentation.width, 2540u);
    EXPECT_EQ(o->presentation.height, 1270u);
    EXPECT_EQ(std::vector<uint8_t>(o->presentation.data.begin(), o->presentation.data.end()), dib);
    // Any cut loses a length's worth of bytes.
    for (std::size_t n = 0; n < stream.size(); ++n)
        EXPECT_FALSE(olefield::ReadOle1Stream(std::span(stream).first(n))) << n;
}

// An embedded object as the conversion writes it, with the presentation given.
std::vector<uint8_t> embedded(const std::vector<uint8_t>& presentation) {
    // With "Sound" the offsets are fixed, and the spoiling tests below rely on them: format at 4,
    // text length at 8, text at 12 with its zero at 17, topic at 18, item at 22, native size at 26
    // and native data at 30 to 32. A presentation follows from 33.
    std::vector<uint8_t> s;
    const auto text = [&](std::string_view t) {
        // The length counts the closing zero, so "Sound" is written as 6.
        framework::appendU32LE(s, static_cast<uint32_t>(t.size() + 1));
        s.insert(s.end(), t.begin(), t.end());
        s.push_back(0);
    };
    framework::appendU32LE(s, 0x00000501);
    framework::appendU32LE(s, 2);
    text("Sound");
    framework::appendU32LE(s, 0);  // topic
    framework::appendU32LE(s, 0);  // item
    framework::appendU32LE(s, 3);
    s.insert(s.end(), {0xAA, 0xBB, 0xCC});
    s.insert(s.end(), presentation.begin(), presentation.end());
    return s;
}

// Builds a presentation with the class name's length counting its zero, then width, height, data
// size and data. The width is always 100.
std::vector<uint8_t> presentationOf(std::string_view className, int32_t height, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> p;
    framework::appendU32LE(p, 0x00000501);
    framework::appendU32LE(p, 5);
    framework::appendU32LE(p, static_cast<uint32_t>(className.size() + 1));
    p.insert(p.end(), className.begin(), className.end());
    p.push_back(0);
    framework::appendU32LE(p, 100);
    // A negative height keeps its two's complement bits: -50 is stored as 0xFFFFFFCE, which the
    // reader must take as signed to arrive at 50.
    framework::appendU32LE(p, static_cast<uint32_t>(height));
    framework::appendU32LE(p, static_cast<uint32_t>(data.size()));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

TEST(Ole1Stream, EmbeddedObjectsWithEachPresentation) {
    struct Case {
        const char* className;
        olefield::PresentationKind kind;
    };
    // The class name alone selects the kind here; the rest of the presentation is the same in each
    // row.
    const Case cases[] = {{"METAFILEPICT", olefield::PresentationKind::metafile},
                          {"BITMAP", olefield::PresentationKind::bitmap},
                          {"DIB", olefield::PresentationKind::dib}};
    for (const Case& c : cases) {
        const auto o = olefield::ReadOle1Stream(embedded(presentationOf(c.className, -50, {1, 2})));
        ASSERT_TRUE(o) << c.className;
        EXPECT_EQ(o->className, "Sound");
        EXPECT_EQ(o->native.size(), 3u);
        EXPECT_EQ(o->presentation.kind, c.kind) << c.className;
        EXPECT_EQ(o->presentation.width, 100u);
        EXPECT_EQ(o->presentation.height, 50u) << "a negative height is its magnitude";
        EXPECT_EQ(o->presentation.data.size(), 2u);
    }
    // No presentation: the stream ends, or a header of format 0.
    EXPECT_EQ(olefield::ReadOle1Stream(embedded({}))->presentation.kind, olefield::PresentationKind::none);
    std::vector<uint8_t> none;
    framework::appendU32LE(none, 0x00000501);
    framework::appendU32LE(none, 0);
    EXPECT_EQ(olefield::ReadOle1Stream(embedded(none))->presentation.kind, olefield::PresentationKind::none);
    // A class name without its zero, an unknown format, a native size past the end.
    auto spoiled = embedded({});
    spoiled[17] = 'X';  // the zero of "Sound"
    EXPECT_FALSE(olefield::ReadOle1Stream(spoiled));
    spoiled = embedded({});
    spoiled[4] = 7;
    EXPECT_FALSE(olefield::ReadOle1Stream(spoiled));
    spoiled = embedded({});
    // Added to the data's start at 30, this size wraps in 32 bits to 14, which would seem to fit
    // the 33-byte stream. It has to be compared with the bytes that are left.
    framework::writeU32LE(spoiled.data() + 26, 0xFFFFFFF0);
    EXPECT_FALSE(olefield::ReadOle1Stream(spoiled));
}

TEST(Ole1Stream, Bitmap16RowsMustFit) {
    // Ten header bytes, then the bits: width 8, height 2, 2 bytes a row, one plane and one bit per
    // pixel. Two rows of 2 bytes need the 4 bytes that follow.
    std::vector<uint8_t> b = {0, 0, 8, 0, 2, 0, 2, 0, 1, 1, 0xFF, 0x00, 0x0F, 0xF0};
    const auto bitmap = olefield::ReadBitmap16(b);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 8);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->bits.size(), 4u);
    b.pop_back();
    EXPECT_FALSE(olefield::ReadBitmap16(b)) << "a row short";
    // One bit per pixel puts 16 pixels in 2 bytes, so a width of 17 needs a third byte although
    // the 4 bytes of bits match the stated row size.
    b = {0, 0, 17, 0, 2, 0, 2, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_FALSE(olefield::ReadBitmap16(b)) << "17 pixels in 2 bytes a row";
}

}  // namespace
