// The texts of camera pictures' tags: the bytes each tag keeps, and what a picture file says of
// itself as a spot's name when its tags are written as cameras and tools write them.
#include "devsync/camera/exif_text.h"

#include "camera_fixture.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace camera_testing;

namespace {

// "東京駅の写真" in each form a camera or a tool keeps it.
const std::string kStationUtf8 = "東京駅の写真";
const std::string kStationShiftJis = "\x93\x8C\x8B\x9E\x89\x77\x82\xCC\x8E\xCA\x90\x5E";
const std::string kStationUtf16Le("\x71\x67\xAC\x4E\xC5\x99\x6E\x30\x99\x51\x1F\x77", 12);
const std::string kStationUtf16Be("\x67\x71\x4E\xAC\x99\xC5\x30\x6E\x51\x99\x77\x1F", 12);
const std::string kStationJis = "\x1B$B\x45\x6C\x35\x7E\x31\x58\x24\x4E\x3C\x4C\x3F\x3F\x1B(B";

const std::string kAsciiCode("ASCII\0\0\0", 8);
const std::string kJisCode("JIS\0\0\0\0\0", 8);
const std::string kUnicodeCode("UNICODE\0", 8);
const std::string kUndefinedCode(8, '\0');
const std::string kNul(1, '\0');
const std::string kNul16(2, '\0');

TEST(ExifText, DescriptionIsUtf8WhenWellFormedElseShiftJis) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {kStationUtf8, kStationUtf8},
        {kStationShiftJis, kStationUtf8},
        {"Shrine", "Shrine"},
        {"\xB6\xCC\xAA Tokyo", "ｶﾌｪ Tokyo"},           // half-width katakana: Shift-JIS, not UTF-8
        {kStationUtf8 + kNul + "rest", kStationUtf8},  // up to the NUL
        {"\x93\x8C\xFF", "東?"},                       // a byte without a code
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(devsync::ExifTextToUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(ExifText, WindowsTitleIsUtf16LittleEndian) {
    EXPECT_EQ(devsync::ExifXpTextToUtf8(kStationUtf16Le + kNul16), kStationUtf8);
    EXPECT_EQ(devsync::ExifXpTextToUtf8(kStationUtf16Le), kStationUtf8);  // without its NUL
    EXPECT_EQ(devsync::ExifXpTextToUtf8(std::string("A\0B\0\0\0C\0", 8)), "AB");
    EXPECT_EQ(devsync::ExifXpTextToUtf8(""), "");
}

TEST(ExifText, UserCommentByItsCharacterCode) {
    const struct {
        const char* what;
        std::string bytes;
        bool bigEndian;
        std::string utf8;
    } cases[] = {
        {"ASCII", kAsciiCode + "Shrine", false, "Shrine"},
        {"ASCII holding UTF-8", kAsciiCode + kStationUtf8, false, kStationUtf8},
        {"ASCII padded with blanks", kAsciiCode + "Shrine" + std::string(20, ' '), false, "Shrine"},
        {"ASCII left empty", kAsciiCode + std::string(40, ' '), false, ""},
        {"unicode, little-endian block", kUnicodeCode + kStationUtf16Le, false, kStationUtf8},
        {"unicode, big-endian block", kUnicodeCode + kStationUtf16Be, true, kStationUtf8},
        {"unicode with its NUL", kUnicodeCode + kStationUtf16Le + kNul16 + "xx", false, kStationUtf8},
        {"unicode, a mark against the block", kUnicodeCode + "\xFE\xFF" + kStationUtf16Be, false, kStationUtf8},
        {"unicode padded", kUnicodeCode + kStationUtf16Le + std::string(" \0 \0", 4), false, kStationUtf8},
        {"JIS", kJisCode + kStationJis, false, kStationUtf8},
        {"JIS that is Shift-JIS", kJisCode + kStationShiftJis, false, kStationUtf8},
        {"undefined, Shift-JIS", kUndefinedCode + kStationShiftJis, false, kStationUtf8},
        {"undefined, NULs", kUndefinedCode + std::string(16, '\0'), false, ""},
        {"an unknown code", std::string("FOO\0\0\0\0\0", 8) + "Shrine", false, "Shrine"},
        {"shorter than its code", "ASCII", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(devsync::ExifUserCommentToUtf8(c.bytes, c.bigEndian), c.utf8) << c.what;
}

// The name a picture gives its spot, from files whose tags are written as cameras and tools write
// them: the description first, in UTF-8 or Shift-JIS; without one (or with blanks only) the
// Windows title, then the user comment.
TEST(ReadPictureDescription, EachTagInItsOwnEncoding) {
    const fs::path folder = cardsRoot() / "texts";
    const struct {
        const char* name;
        PictureSpec spec;
        std::string utf8;
    } cases[] = {
        {"utf8.jpg", {.description = kStationUtf8}, kStationUtf8},
        {"sjis.jpg", {.description = kStationShiftJis}, kStationUtf8},
        {"title.jpg", {.xpTitle = kStationUtf16Le + kNul16}, kStationUtf8},
        {"ascii-comment.jpg", {.userComment = kAsciiCode + "Shrine"}, "Shrine"},
        {"unicode-comment.jpg", {.userComment = kUnicodeCode + kStationUtf16Le}, kStationUtf8},
        {"unicode-comment-be.jpg", {.userComment = kUnicodeCode + kStationUtf16Be, .bigEndian = true}, kStationUtf8},
        {"jis-comment.jpg", {.userComment = kJisCode + kStationJis}, kStationUtf8},
        {"description-first.jpg",
         {.description = std::string("Shrine"), .xpTitle = kStationUtf16Le, .userComment = kAsciiCode + "Other"},
         "Shrine"},
        {"blank-description.jpg",
         {.description = std::string("          "), .userComment = kAsciiCode + kStationUtf8},
         kStationUtf8},
        {"blank-everything.jpg",
         {.description = std::string("   "), .userComment = kAsciiCode + std::string(30, ' ')},
         ""},
        {"nothing.jpg", {}, ""},
    };
    for (const auto& c : cases) {
        writePicture(folder / c.name, c.spec);
        if (c.spec.bigEndian) {  // the fixture did write the block in that order
            auto written = Exiv2::ImageFactory::open((folder / c.name).string());
            written->readMetadata();
            ASSERT_EQ(written->byteOrder(), Exiv2::bigEndian) << c.name;
        }
        EXPECT_EQ(devsync::ReadPictureDescription((folder / c.name).string()), c.utf8) << c.name;
    }
    EXPECT_EQ(devsync::ReadPictureDescription((folder / "missing.jpg").string()), "");
}

// The description getter of the writer reads UTF-8 as UTF-8 too (map sets and pictures the user
// tagged with a current tool).
TEST(ExifWriterText, DescriptionInUtf8OrShiftJis) {
    const fs::path folder = cardsRoot() / "writer-texts";
    for (const std::string& stored : {kStationUtf8, kStationShiftJis}) {
        SCOPED_TRACE(testing::PrintToString(stored));
        writePicture(folder / "picture.jpg", {.description = stored});
        devsync::ExifWriter reader;
        ASSERT_EQ(reader.Open((folder / "picture.jpg").string(), devsync::kExifOpenExisting), devsync::kExifOk);
        std::string description;
        EXPECT_EQ(reader.GetImageDescription(description), devsync::kExifOk);
        EXPECT_EQ(description, kStationUtf8);
    }
}

}  // namespace
