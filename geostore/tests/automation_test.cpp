/*
 * Checks the helpers that automation code leans on: telling text from binary data, following file
 * links, registering a type library, and copying font and picture objects. The tests work on real
 * files, registry keys and COM objects and read the results back through the same interfaces a
 * caller would use. The copy helpers return a new object that the caller must release, so their
 * results go straight into an adopting pointer.
 */
#include "geostore/model/automation.h"

#include "platform/com/com.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct TextCase {
    const char* what;
    std::string bytes;
    bool text;
};

class IsTextFileTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(IsTextFileTable, Classifies) {
    const TextCase& c = GetParam();
    // The length is passed separately because the data need not end in a NUL and may contain one.
    EXPECT_EQ(IsTextFile(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.text) << c.what;
}

// Bytes are judged as Shift-JIS, where B1 to B3 are single-byte kana and 81 40 is one double-byte
// character. A lead byte at the very end is forgiven after other text, since a chunk may split a
// character, but a lead byte alone is not text. The case with a NUL gives its length of 7, or the
// string would stop at abc.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsTextFileTable,
    ::testing::Values(
        TextCase{"empty", "", false},
        TextCase{"one NUL byte", std::string("abc\0def", 7), false},
        TextCase{"Shift-JIS with CR LF", "\x93\x8C\x8B\x9E\r\n\x91\xE5\x8D\xE3 x\ty\r\n", true},
        TextCase{"half-width kana", "\xB1\xB2\xB3", true},
        TextCase{"ideographic space", "\x81\x40", true},
        TextCase{"bell", "ab\x07", false},
        TextCase{"escape", "\x1B[0m", false},
        TextCase{"DEL", "a\x7F", false},
        TextCase{"undefined double-byte code", "\x85\x40", false},
        TextCase{"lead byte cut off by the chunk end", "abc\x93", true},
        TextCase{"lone lead byte", "\x93", false}));

// The stated length of 4 must not lead to a read when there is no buffer.
TEST(IsTextFile, NullBuffer) { EXPECT_FALSE(IsTextFile(nullptr, 4)); }

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = torvek_testing::dataRoot() / "links";
        fs::create_directories(dir);
        std::ofstream(dir / "target.txt") << "x";
    }
    fs::path dir;
};

// A path that is no link comes back unchanged, and a missing file is no error.
TEST_F(ShortcutTest, PlainFileIsReturnedAsGiven) {
    const std::string p = (dir / "target.txt").string();
    EXPECT_EQ(GetPathFromShortcut(p.c_str()), p);
    const std::string missing = (dir / "missing.txt").string();
    EXPECT_EQ(GetPathFromShortcut(missing.c_str()), missing);
}

TEST_F(ShortcutTest, LinkGivesItsResolvedTarget) {
    // A relative link target is resolved from the directory of the link, so the bare file name
    // works whatever the current directory is.
    fs::create_symlink("target.txt", dir / "link");
    fs::create_symlink("link", dir / "link2");
    // The expected path is made canonical because the test directory may itself lie behind a link.
    const std::string target = fs::canonical(dir / "target.txt").string();
    EXPECT_EQ(GetPathFromShortcut((dir / "link").string().c_str()), target);
    EXPECT_EQ(GetPathFromShortcut((dir / "link2").string().c_str()), target);
}

// When a link cannot be resolved the caller gets its own path back, neither an empty string nor a
// half-followed one. Links may be created before their targets exist, which is what makes the loop
// possible.
TEST_F(ShortcutTest, DanglingLinkAndLoopGiveTheInput) {
    fs::create_symlink("nowhere.txt", dir / "dangling");
    fs::create_symlink("loopB", dir / "loopA");
    fs::create_symlink("loopA", dir / "loopB");
    for (const char* name : {"dangling", "loopA"}) {
        const std::string p = (dir / name).string();
        EXPECT_EQ(GetPathFromShortcut(p.c_str()), p) << name;
    }
}

TEST(RegistTypeLibOfClass, WritesTheDefaultValue) {
    constexpr com::CLSID clsid = com::guid("{E4A39FE8-8D00-11D1-8540-444553540000}");
    constexpr com::GUID lib = com::guid("{11112222-3333-4444-5555-666677778888}");
    ASSERT_TRUE(RegistTypeLibOfClass(clsid, lib));
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid.toString() + "\\TypeLib",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(key.queryValue("", &type, &data), registry::ERROR_SUCCESS);
    // The type is checked apart from the text, since a reader of the TypeLib key expects a plain
    // string with the braces kept.
    EXPECT_EQ(type, registry::REG_SZ);
    std::string text;
    ASSERT_EQ(key.getString("", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, lib.toString());
    EXPECT_EQ(text.front(), '{');
}

TEST(CopyFontDisp, MakesAnIndependentFont) {
    EXPECT_EQ(CopyFontDisp(nullptr), nullptr);
    com::FontDescription d;
    d.name = "ＭＳ ゴシック";
    // CY counts in ten-thousandths, so 120000 is a size of 12 points.
    d.size = com::CY{120000};
    d.weight = 700;
    d.italic = true;
    d.strikethrough = true;
    com::Ptr<com::IFontDisp> source = com::createFont(d);
    com::Ptr<com::IDispatch> copy = com::Ptr<com::IDispatch>::adopt(CopyFontDisp(source.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(static_cast<void*>(copy.get()), static_cast<void*>(source.get()));
    EXPECT_EQ(com::fontDescriptionOf(copy.get()), d);
    // Renaming the copy must leave the source alone; equal descriptions would not reveal two
    // objects sharing one font.
    com::putProperty(copy.get(), com::DISPID_FONT_NAME, "IPAGothic");
    EXPECT_EQ(com::fontDescriptionOf(source.get()).name, "ＭＳ ゴシック");
}

TEST(CopyPictureDisp, KeepsTheColourTable) {
    EXPECT_EQ(CopyPictureDisp(nullptr), nullptr);
    QImage image(4, 4, QImage::Format_Indexed8);
    QList<QRgb> colours;
    // Each entry differs, entry 5 being (80, 175, 5), so a lost or reordered table shows up in the
    // comparison.
    for (int i = 0; i < 16; ++i) colours.push_back(qRgb(i * 16, 255 - i * 16, i));
    image.setColorTable(colours);
    image.fill(5);
    com::Ptr<com::IPictureDisp> source = com::createPicture(image);
    com::Ptr<com::IDispatch> copy = com::Ptr<com::IDispatch>::adopt(CopyPictureDisp(source.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(static_cast<void*>(copy.get()), static_cast<void*>(source.get()));
    const int32_t hPal = com::getProperty(copy.get(), com::DISPID_PICT_HPAL).toInt32();
    EXPECT_EQ(com::paletteOfHandle(hPal), colours);
    EXPECT_EQ(com::getProperty(copy.get(), com::DISPID_PICT_TYPE).toInt32(), com::PICTYPE_BITMAP);
    // The pixel must still be index 5: a copy made through true colour could look the same and yet
    // lose the link to the palette.
    EXPECT_EQ(com::pictureImage(copy.get()).pixelIndex(2, 2), 5);
}

}  // namespace
