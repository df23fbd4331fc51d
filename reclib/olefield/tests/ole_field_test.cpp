/*
 * Checks the byte layout that the picture-field writer produces and the bounds that its readers
 * enforce, on small buffers built in memory. The writer's output is compared at literal offsets
 * instead of through the library's size constants, so a changed constant shows up as a failure
 * here. One field is then handed to the locator to confirm that both sides agree on where the
 * bitmap file lies. The tests share no state and can run in any order.
 */
#include "reclib/olefield/ole_field.h"

#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using olefield::ObjectHeader;

// Takes an explicit size so that terminating zeros stay in the result and get compared too. There
// is no bounds check: offset + size must lie within bytes.
std::string textAt(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), size);
}

TEST(OleField, PictureFieldLaysOutHeaderStreamAndTrailer) {
    const std::vector<uint8_t> file = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto field = olefield::MakePictureField(file);
    // Fatal on mismatch, because the reads below go through a raw pointer at fixed offsets. Here
    // 90 + 17 = 107 bytes.
    ASSERT_EQ(field.size(), 90 + file.size());
    const uint8_t* p = field.data();
    EXPECT_EQ(framework::readU16LE(p), 0x1C15);
    EXPECT_EQ(framework::readU16LE(p + 2), 47);
    EXPECT_EQ(framework::readU32LE(p + 4), 2u);
    EXPECT_EQ(framework::readU16LE(p + 8), 13);
    EXPECT_EQ(framework::readU16LE(p + 10), 14);
    EXPECT_EQ(framework::readU16LE(p + 12), 20);
    EXPECT_EQ(framework::readU16LE(p + 14), 33);
    // Reads both 16-bit reserved words at once: two times -1 gives 0xFFFFFFFF.
    EXPECT_EQ(framework::readU32LE(p + 16), 0xFFFFFFFFu);
    EXPECT_EQ(textAt(field, 20, 13), std::string("Bitmap Image", 13));
    EXPECT_EQ(textAt(field, 33, 14), std::string("Paint.Picture", 14));
    EXPECT_EQ(framework::readU32LE(p + 47), 0x501u);
    EXPECT_EQ(framework::readU32LE(p + 51), 2u);
    EXPECT_EQ(framework::readU32LE(p + 55), 7u);
    EXPECT_EQ(textAt(field, 59, 7), std::string("PBrush", 7));
    EXPECT_EQ(framework::readU32LE(p + 66), 0u);
    EXPECT_EQ(framework::readU32LE(p + 70), 0u);
    EXPECT_EQ(framework::readU32LE(p + 74), file.size());
    EXPECT_EQ(0, std::memcmp(p + 78, file.data(), file.size()));
    const uint8_t* trailer = p + field.size() - 12;
    EXPECT_EQ(framework::readU32LE(trailer), 0x501u);
    EXPECT_EQ(framework::readU32LE(trailer + 4), 0u);
    EXPECT_EQ(framework::readU32LE(trailer + 8), 0xFE05AD03u);

    // The size comes from what is left over: 107 - (47 + 31) - 12 = 17, the file's own length.
    const auto span = olefield::LocatePictureBitmapFile(field, 47);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->offset, 78u);
    EXPECT_EQ(span->size, file.size());
}

TEST(OleField, PaddingFillsTheNativeDataWithZeros) {
    const std::vector<uint8_t> file(33, 0xAB);
    // 33 bytes round up to (33 + 31) / 32 * 32 = 64, leaving 31 bytes of padding.
    const auto field = olefield::MakePictureField(file, {.padTo = 32});
    ASSERT_EQ(field.size(), 90u + 64u);
    EXPECT_EQ(framework::readU32LE(field.data() + 74), 64u);
    // Index 110 is the file's last byte, so the padding starts right after it and overwrites
    // nothing.
    EXPECT_EQ(field[78 + 32], 0xAB);
    for (std::size_t i = 78 + 33; i < 78 + 64; ++i) EXPECT_EQ(field[i], 0) << i;
    EXPECT_EQ(framework::readU32LE(field.data() + field.size() - 4), 0xFE05AD03u);
    // A length already on the boundary gains nothing.
    EXPECT_EQ(olefield::MakePictureField(std::vector<uint8_t>(64, 1), {.padTo = 32}).size(), 90u + 64u);
}

TEST(OleField, HeaderReadsBackAndShortBytesAreRefused) {
    // The recorded size 99 deliberately disagrees with 20 + 5 + 9 = 34: writing and reading carry
    // it unchanged, while ExpectedHeaderSize works it out from the two lengths.
    ObjectHeader h{0x1C15, 99, 2, 5, 9, 20, 25, -1, -1};
    std::vector<uint8_t> bytes(20);
    olefield::WriteObjectHeader(h, bytes);
    const auto back = olefield::ReadObjectHeader(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->headerSize, 99);
    EXPECT_EQ(back->classOffset, 25);
    EXPECT_EQ(back->reserved2, -1);
    EXPECT_EQ(olefield::ExpectedHeaderSize(*back), 34);
    EXPECT_FALSE(olefield::ReadObjectHeader(std::span(bytes).first(19)));
}

TEST(OleField, PictureHeaderCheckTable) {
    const ObjectHeader good{0x1C15, 47, 2, 13, 14, 20, 33, -1, -1};
    EXPECT_TRUE(olefield::IsPictureHeader(good));
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(ObjectHeader&);
        bool accepted;
    };
    const Case cases[] = {
        {"size not looked at", [](ObjectHeader& h) { h.headerSize = 0; }, true},
        {"other name length, offsets following", [](ObjectHeader& h) { h.nameLength = 5; h.classOffset = 25; }, true},
        {"signature", [](ObjectHeader& h) { h.signature = 0x1C16; }, false},
        {"linked object", [](ObjectHeader& h) { h.kind = 1; }, false},
        {"class length", [](ObjectHeader& h) { h.classLength = 15; }, false},
        {"name offset", [](ObjectHeader& h) { h.nameOffset = 21; }, false},
        {"class offset", [](ObjectHeader& h) { h.classOffset = 34; }, false},
        {"first reserved", [](ObjectHeader& h) { h.reserved1 = 0; }, false},
        {"second reserved", [](ObjectHeader& h) { h.reserved2 = 0; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's change cannot leak into the next.
        ObjectHeader h = good;
        c.spoil(h);
        EXPECT_EQ(olefield::IsPictureHeader(h), c.accepted) << c.what;
    }
}

TEST(OleField, LocateRefusesFieldsTooShortForTheirParts) {
    // header 47 + prefix 31 + file header 14 + trailer 12 = 104: the smallest field with a picture span.
    const std::vector<uint8_t> field(104);
    ASSERT_TRUE(olefield::LocatePictureBitmapFile(field, 47));
    EXPECT_EQ(olefield::LocatePictureBitmapFile(field, 47)->size, 14u);
    EXPECT_FALSE(olefield::LocatePictureBitmapFile(std::span(field).first(103), 47));
    // A header one byte longer moves the start to 79 and needs 105 bytes, one more than the field
    // has.
    EXPECT_FALSE(olefield::LocatePictureBitmapFile(field, 48));
    // Even with a header size of 0, 31 + 14 + 12 = 57 bytes are required.
    EXPECT_FALSE(olefield::LocatePictureBitmapFile({}, 0));
}

}  // namespace
