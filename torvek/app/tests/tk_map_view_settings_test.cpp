// The display settings of "View.Map" over the recording control: what an empty profile gives, what
// the first save writes, and how flag blocks and the stored palette are judged.
#include "map_view_fixture.h"

#include "platform/com/gui/ole_font.h"
#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;


// Builds a 32-byte block of sixteen consecutive 16-bit words, low byte first. With first = 0x0100
// the bytes begin 00 01 01 01 02 01, so a swapped byte pair or a shifted word shows up in a
// comparison.
Bytes flagBytes(uint16_t first) {
    Bytes b(32);
    for (int i = 0; i < 16; ++i) {
        const uint16_t w = static_cast<uint16_t>(first + i);
        b[2 * i] = static_cast<uint8_t>(w);
        b[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return b;
}

// Gives the same sixteen values as flagBytes, in the signed form the control receives. From 0xFF00
// they are negative: the first word is -256 and the last, 0xFF0F, is -241.
FlagWords words(uint16_t first) {
    FlagWords w{};
    for (int i = 0; i < 16; ++i) w[i] = static_cast<int16_t>(first + i);
    return w;
}

// Sets each word to -1, which is what the control receives when a flag block is absent or refused.
// Stored as bytes, it is 32 times 0xFF.
FlagWords allOnes() {
    FlagWords w{};
    w.fill(-1);
    return w;
}

// A stored palette: version 0x300, the count, then red, green, blue, flags per entry.
Bytes palette(uint16_t count, size_t entriesStored) {
    // The count in the header is independent of entriesStored, so a block can announce more
    // entries than it holds.
    Bytes b = {0x00, 0x03, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    for (size_t i = 0; i < entriesStored; ++i) {
        // Each entry starts at its own multiple of 16: the first is 10 11 12 00, the second 20 21
        // 22 00. The byte wraps to zero at the sixteenth entry, far beyond what the cases use.
        const uint8_t v = static_cast<uint8_t>(16 * (i + 1));
        b.insert(b.end(), {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2), 0});
    }
    return b;
}

TEST_F(MapViewTest, EmptyProfileGivesTheDefaults) {
    createView();
    // Logging starts once the view exists, so the comparison below sees what LoadSettings puts and
    // nothing from the creation.
    startLog();
    view->LoadSettings();
    // The order of the puts is compared as well as their values. The font leaves no entry in the
    // log and is therefore read from the control's store further down.
    EXPECT_EQ(log, (V{"map.szLatitude='32880512'", "map.szLongitude='128812288'", "map.nRealScale=3125",
                      "map.bDispChar=true", "map.bDispMark=true", "map.bCursor=true", "map.nCursorType=0",
                      "map.nCursorWidth=1000", "map.nCursorHeight=1000", "map.bLGage=false", "map.bDispKunsen=false",
                      "map.nPaletteNumber=0", "map.bDispMono=false", "map.DitherPattern=0", "map.SetCharFlags",
                      "map.SetMarkFlags", "map.SetVectorFlags", "map.bHasCharEdge=false"}));
    EXPECT_EQ(map->charFlags, allOnes());
    EXPECT_EQ(map->markFlags, allOnes());
    EXPECT_EQ(map->vectorFlags, allOnes());
    const com::FontDescription f = com::fontDescriptionOf(map->store[L::Font].pdispVal);
    EXPECT_EQ(f.name, "ＭＳ Ｐゴシック");
    // The size is a currency value in ten-thousandths, so 97500 means 9.75 points.
    EXPECT_EQ(f.size.int64, 97500);
    EXPECT_FALSE(f.italic || f.underline || f.strikethrough);
    // Bold begins at weight 700; the test accepts any lighter weight.
    EXPECT_LT(f.weight, 700);
}

TEST_F(MapViewTest, FirstSaveWritesEveryKey) {
    createView();
    // Loading first fills the control with the defaults. The three changes that follow differ from
    // them, so the save passes only if it reads the control back.
    view->LoadSettings();
    map->store[L::bLGage] = com::Variant(true);
    map->store[L::nCursorType] = com::Variant(int32_t{2});
    // The font object is changed in place; the store keeps the same pointer, so SaveSettings has
    // to ask the font itself for its current properties.
    com::putProperty(map->store[L::Font].pdispVal, com::DISPID_FONT_BOLD, true);
    view->SaveSettings();
    // The fake offers no colour set: the palette block is written empty, after the control's message.
    EXPECT_EQ(messages, V{"ViewObjectの生成に失敗しました"});

    struct Number {
        const char* key;
        int32_t expected;
    };
    // The control's flags are stored as -1 when true, but the font's bold flag as 1. Font.Size
    // keeps the unscaled currency value.
    const Number numbers[] = {
        {"lLatitude", 32880512}, {"lLongitude", 128812288}, {"nRealScale", 3125},  {"bDispChar", -1},
        {"bDispMark", -1},       {"bCursor", -1},           {"nCursorType", 2},    {"nCursorWidth", 1000},
        {"nCursorHeight", 1000}, {"bLGage", -1},            {"bDispKunsen", 0},    {"nPaletteNumber", 0},
        {"bDispMono", 0},        {"DitherPattern", 0},      {"Font.Size", 97500},  {"Font.Bold", 1},
        {"Font.Italic", 0},      {"Font.Underline", 0},     {"Font.StrikeOut", 0}, {"bHasCharEdge", 0},
    };
    for (const Number& n : numbers) {
        // Two different fallbacks tell a stored value from a missing one.
        EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, n.key, 12345), n.expected) << n.key;
        EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, n.key, 54321), n.expected) << n.key;
    }
    EXPECT_EQ(profile::GetProfileString(kMapSettingsSection, "Font.Name", "missing"), "ＭＳ Ｐゴシック");
    for (const char* block : {"CharFlags", "MarkFlags", "VectorFlags"}) {
        Bytes bytes;
        ASSERT_TRUE(profile::GetProfileBinary(kMapSettingsSection, block, bytes)) << block;
        EXPECT_EQ(bytes, Bytes(32, 0xFF)) << block;
    }
    // The buffer starts with one byte, so finding it empty proves that the read replaced its
    // content. The asserted return value tells an empty block from a missing key.
    Bytes bytes{1};
    ASSERT_TRUE(profile::GetProfileBinary(kMapSettingsSection, "LogPalette", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(MapViewTest, FlagBlocksRoundTripAndAreJudgedOneByOne) {
    createView();
    // Each block starts from a different value, so a block that reaches the wrong property is
    // noticed; 0xFF00 also covers words with the sign bit set.
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "CharFlags", flagBytes(0x0100)));
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "MarkFlags", flagBytes(0xFF00)));
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "VectorFlags", flagBytes(0x2000)));
    view->LoadSettings();
    EXPECT_EQ(map->charFlags, words(0x0100));
    EXPECT_EQ(map->markFlags, words(0xFF00));
    EXPECT_EQ(map->vectorFlags, words(0x2000));
    view->SaveSettings();
    // The first pair names its type, which lets the others be plain braces. The start values are
    // int there and are narrowed again for flagBytes.
    for (const auto& [key, first] : {std::pair{"CharFlags", 0x0100}, {"MarkFlags", 0xFF00}, {"VectorFlags", 0x2000}}) {
        Bytes bytes;
        ASSERT_TRUE(profile::GetProfileBinary(kMapSettingsSection, key, bytes));
        EXPECT_EQ(bytes, flagBytes(static_cast<uint16_t>(first))) << key;
    }

    // A block of the wrong size (or type) takes the default; its neighbours keep what they hold.
    Bytes shortBlock = flagBytes(0x0300);
    // This leaves 31 bytes, one short of the sixteen words.
    shortBlock.pop_back();
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "CharFlags", shortBlock));
    ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "VectorFlags", 7));
    // The control still holds the words of the first load, so all ones afterwards show that the
    // default was really put and not just that the bad block was skipped.
    view->LoadSettings();
    EXPECT_EQ(map->charFlags, allOnes());
    EXPECT_EQ(map->markFlags, words(0xFF00));
    EXPECT_EQ(map->vectorFlags, allOnes());
}

TEST_F(MapViewTest, StoredPaletteIsAppliedOnlyWhenWhole) {
    struct Case {
        const char* name;
        int32_t number;
        bool stored;
        Bytes block;
        bool applied;            // handed to the control as its custom colour set
        int32_t paletteNumber;   // otherwise written to nPaletteNumber
    };
    // Number -1 makes the stored block count; 4 leaves even a whole block unused. Three whole
    // entries take 4 + 12 = 16 bytes, while a count of 3 over two entries has only 12 and falls
    // back to number 0.
    const Case cases[] = {
        {"whole palette", -1, true, palette(3, 3), true, 0},
        {"whole palette with the trailing four bytes", -1, true, [] { Bytes b = palette(2, 2); b.resize(b.size() + 4); return b; }(), true, 0},
        {"count larger than the entries", -1, true, palette(3, 2), false, 0},
        {"header cut short", -1, true, Bytes{0x00, 0x03, 0x01}, false, 0},
        {"empty block", -1, true, Bytes{}, false, 0},
        {"no block", -1, false, Bytes{}, false, 0},
        {"a built-in set ignores the block", 4, true, palette(3, 3), false, 4},
    };
    createView();
    for (const Case& c : cases) {
        // The section is cleared for each case because the one without a block would otherwise
        // find the block left by the case before it.
        ASSERT_TRUE(profile::deleteProfileSection(kMapSettingsSection));
        ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "nPaletteNumber", c.number));
        if (c.stored) {
            ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "LogPalette", c.block));
        }
        startLog();
        view->LoadSettings();
        const bool setColorSet = std::find(log.begin(), log.end(), "map.SetColorSet") != log.end();
        const bool numberPut =
            std::find(log.begin(), log.end(), "map.nPaletteNumber=" + std::to_string(c.paletteNumber)) != log.end();
        // Just one of the two ways is taken: either the colour set is handed over or the palette
        // number is put, never both.
        EXPECT_EQ(setColorSet, c.applied) << c.name;
        EXPECT_EQ(numberPut, !c.applied) << c.name;
        if (c.applied) {
            ASSERT_TRUE(map->colorSet.vt & com::VT_ARRAY) << c.name;
            const com::SafeArray colours = com::SafeArray::copyOf(map->colorSet.parray);
            // The low byte of the count is enough here, since the cases hold at most three
            // entries.
            const uint16_t count = c.block[2];
            ASSERT_EQ(colours.size(), count) << c.name;
            // Palette-relative colours: 0x02 in the top byte, then blue, green, red.
            EXPECT_EQ(colours.at(0).toInt32(), 0x02121110) << c.name;
        }
    }
}

}  // namespace
}  // namespace torvek
