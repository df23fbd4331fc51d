// The map view's control-free rules: the scale-level table, the key commands and the template text.
#include "torvek/app/mapview/map_view_input.h"
#include "torvek/app/dialogs/scale_names.h"

#include "chartview/chartview_ids.h"

#include <gtest/gtest.h>

#include <Qt>

#include <string>

namespace torvek {
namespace {

// The full-width question mark stands for a level with no name, so ScaleLevelName answers for any
// level a caller passes, without a range check of its own.
TEST(ScaleNamesTest, NamesOfEveryLevelAndOutside) {
    const char* expected[] = {"全国図",  "1/320万", "1/160万", "1/80万",   "1/40万",    "1/20万",    "1/10万",
                              "1/50000", "1/25000", "1/12500", "1/6250",   "詳細図",    "詳細図(2)", "詳細図(3)"};
    // The bound is the chart view's own level count, not the length of the array. With a count
    // above 14 the loop would read past the end of expected, so a new level needs its name added
    // here too.
    for (int32_t level = 0; level < chartview::kScaleLevelCount; ++level)
        EXPECT_EQ(ScaleLevelName(level), expected[level]) << level;
    // The values -1 and 14 sit directly outside the valid range of 0 to 13.
    EXPECT_EQ(ScaleLevelName(-1), "？");
    EXPECT_EQ(ScaleLevelName(14), "？");
}

TEST(ScaleNamesTest, FlagAndLevelConversions) {
    struct Case {
        int32_t level;
        int32_t flag;
    };
    const Case cases[] = {
        {0, chartview::lumvixScaleMask0},   {1, chartview::lumvixScaleMask1},
        {7, chartview::lumvixScaleMask7},   {11, chartview::lumvixScaleMask11},
        {12, chartview::lumvixScaleMask12}, {13, chartview::lumvixScaleMask13},
    };
    // Each pair is checked in both directions, so for the listed levels the two conversions undo
    // each other.
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleLevelToFlag(c.level), c.flag) << c.level;
        EXPECT_EQ(ScaleFlagToLevel(c.flag), c.level) << c.level;
    }
    // Levels outside the fourteen have no flag, so stepping past either end finds nothing.
    EXPECT_EQ(ScaleLevelToFlag(-1), 0);
    EXPECT_EQ(ScaleLevelToFlag(14), 0);
    // Bit 31 is still inside an int32_t, so a limit taken from the width of the flag instead of
    // the number of levels would fail here.
    EXPECT_EQ(ScaleLevelToFlag(31), 0);
    // A flag has a level only when it is exactly one level's mask. Zero, single bits that belong
    // to no level, two masks joined and all bits set each give -1.
    const int32_t noLevel[] = {0, 1, 0x20000, chartview::lumvixScaleMask0 | chartview::lumvixScaleMask1, -1};
    for (int32_t flag : noLevel)
        EXPECT_EQ(ScaleFlagToLevel(flag), -1) << flag;
}

TEST(ScaleNamesTest, ShortcutRealScales) {
    // The count is asserted first because the indexes below, up to 11, depend on it. Halving
    // 6400000 eleven times gives 3125, the last entry.
    ASSERT_EQ(kShortcutScaleLevelCount, 12);
    EXPECT_EQ(ShortcutScaleLevels()[0].realScale, 6400000);
    EXPECT_EQ(ShortcutScaleLevels()[11].realScale, 3125);
    // Each level halves the denominator of the one before.
    for (int32_t level = 1; level < kShortcutScaleLevelCount; ++level)
        EXPECT_EQ(ShortcutScaleLevels()[static_cast<size_t>(level)].realScale * 2, ShortcutScaleLevels()[static_cast<size_t>(level - 1)].realScale) << level;
    // Eight halvings of 6400000 give 25000, hence level 8.
    EXPECT_EQ(ShortcutScaleLevelOf(25000), 8);
    EXPECT_EQ(ShortcutScaleLevelOf(6400000), 0);
    // The scale 30000 lies between level 7 (50000) and level 8 (25000). The lookup wants an exact
    // match and does not round to the nearest level.
    EXPECT_EQ(ShortcutScaleLevelOf(30000), -1);
    // Shortcut levels use the same numbering as the scale names, so an index from one table can be
    // used in the other.
    EXPECT_EQ(ShortcutScaleLevels()[8].name, ScaleLevelName(8));
}

// A positive y moves down, so Up is -24, and a diagonal key moves by 24 on both axes. Digits
// scroll only as keypad keys, while the arrow keys tried with the keypad flag scroll the same as
// without it.
TEST(MapViewKeysTest, KeysToScrollOffsets) {
    struct Case {
        int key;
        bool keypad;
        ScrollOffset offset;
    };
    const Case cases[] = {
        {Qt::Key_Up, false, {0, -24}},   {Qt::Key_8, true, {0, -24}},    {Qt::Key_9, true, {24, -24}},
        {Qt::Key_Right, false, {24, 0}}, {Qt::Key_6, true, {24, 0}},     {Qt::Key_3, true, {24, 24}},
        {Qt::Key_Down, false, {0, 24}},  {Qt::Key_2, true, {0, 24}},     {Qt::Key_1, true, {-24, 24}},
        {Qt::Key_Left, false, {-24, 0}}, {Qt::Key_4, true, {-24, 0}},    {Qt::Key_7, true, {-24, -24}},
        {Qt::Key_Left, true, {-24, 0}},  {Qt::Key_Down, true, {0, 24}},
    };
    for (const Case& c : cases) {
        const MapKeyCommand command = MapKeyCommandOf(c.key, c.keypad);
        ASSERT_EQ(command.action, MapKeyAction::Scroll) << c.key;
        // The offset starts at a value no direction gives, so a call that returned true without
        // writing it would be noticed.
        ScrollOffset offset{99, 99};
        ASSERT_TRUE(ScrollDirectionOffset(command.direction, offset)) << c.key;
        EXPECT_EQ(offset, c.offset) << c.key;
    }
}

TEST(MapViewKeysTest, KeypadSignsScaleAndOtherKeysDoNothing) {
    EXPECT_EQ(MapKeyCommandOf(Qt::Key_Plus, true).action, MapKeyAction::ScaleUp);
    EXPECT_EQ(MapKeyCommandOf(Qt::Key_Minus, true).action, MapKeyAction::ScaleDown);
    const std::pair<int, bool> unlisted[] = {
        {Qt::Key_8, false}, {Qt::Key_Plus, false}, {Qt::Key_Minus, false}, {Qt::Key_5, true},
        {Qt::Key_0, true},  {Qt::Key_A, false},    {Qt::Key_PageUp, false}, {Qt::Key_Home, true},
    };
    // The whole command is compared with a default one, so a key without a meaning must leave no
    // stray direction behind either.
    for (const auto& [key, keypad] : unlisted)
        EXPECT_EQ(MapKeyCommandOf(key, keypad), MapKeyCommand{}) << key << keypad;
    ScrollOffset untouched{5, 6};
    // Outside the known directions the call returns false and leaves the caller's offset as it
    // was.
    EXPECT_FALSE(ScrollDirectionOffset(8, untouched));
    EXPECT_FALSE(ScrollDirectionOffset(-1, untouched));
    EXPECT_EQ(untouched, (ScrollOffset{5, 6}));
}

// A tm counts years from 1900 and months from 0, so this is 5 January 2026, 07:03:09. The
// single-digit parts make missing zero padding visible.
PrintTemplateValues SampleValues() {
    PrintTemplateValues values;
    values.centre = "E139.46.13.0 N35.40.48.0";
    values.scaleName = "1/25000";
    values.landName = "千代田区";
    values.now.tm_year = 2026 - 1900;
    values.now.tm_mon = 0;
    values.now.tm_mday = 5;
    values.now.tm_hour = 7;
    values.now.tm_min = 3;
    values.now.tm_sec = 9;
    return values;
}

TEST(PrintTemplateTest, Expansion) {
    const PrintTemplateValues values = SampleValues();
    PrintTemplateValues noPlace = values;
    noPlace.landName.clear();
    struct Case {
        const char* templateText;
        const PrintTemplateValues* values;
        const char* expected;
    };
    // The date and the time each bring a trailing space, so "%d %t" shows two spaces between them.
    // Each token is replaced once: the second %d or %s stays as text, as does an unknown token. An
    // empty land name simply removes its token.
    const Case cases[] = {
        {"", &values, ""},
        {"%d %t", &values, "2026/01/05  07:03:09 "},
        {"%d%d", &values, "2026/01/05 %d"},
        {"[%l]", &noPlace, "[]"},
        {"%c  %s  :  %l", &values, "E139.46.13.0 N35.40.48.0  1/25000  :  千代田区"},
        {"%s/%s", &values, "1/25000/%s"},
        {"no tokens %x", &values, "no tokens %x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandPrintTemplate(c.templateText, *c.values), c.expected) << c.templateText;
}

TEST(PrintTemplateTest, ReplaceFirstOnlyTouchesTheFirstOccurrence) {
    std::string text = "a%xb%xc";
    ReplaceFirst(text, "%x", "長い値");
    EXPECT_EQ(text, "a長い値b%xc");
    ReplaceFirst(text, "%y", "z");
    EXPECT_EQ(text, "a長い値b%xc");
    // An empty search text is found at position 0 by std::string, so without a check of its own
    // this call would put "z" in front.
    ReplaceFirst(text, "", "z");
    EXPECT_EQ(text, "a長い値b%xc");
}

}  // namespace
}  // namespace torvek
