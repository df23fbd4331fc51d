// The point information dialog's rules without widgets: opening states, the home and avoid check
// boxes, the avoid numbers, the mark buttons' refusals, the live conversions and the sound list.
#include "devsync/app/navi_point_dialog_model.h"

#include "platform/ui/message_box.h"
#include "testing/beep_counter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace devsync;
using Texts = std::vector<std::string>;

// Holds the state of the check boxes and fields so that one comparison covers all of it. Values
// are given by position, so the expected and actual lists below must both follow this order.
struct Flags {
    bool home, homeEnabled, avoid, avoidEnabled, listEnabled, nameRO, readingRO, phoneRO, sound;
    friend bool operator==(const Flags&, const Flags&) = default;
};

TEST(NaviPointDialog, StatesAndActions) {
    enum class Act { None, HomeOn, HomeOff, AvoidOn, AvoidOff, Number3 };
    struct Case {
        const char* what;
        // The table is filled by position, so a new member means changing each row.
        NaviPointFields point;
        // Tells that another point is already the home. The home box then opens checked but
        // disabled, while this point keeps its own name and mark.
        bool homeElsewhere;
        // Avoid numbers used by other points. The choices are 1 to 5 without these: {1, 2} leaves
        // 3, 4 and 5.
        std::vector<int> taken;
        Act action;
        // expected
        std::string name, reading, phone;
        int32_t mark, mark3d;
        // Same order as Flags, from `home` to `sound`.
        bool home, homeEnabled, avoid, avoidEnabled, listEnabled, nameRO, readingRO, phoneRO, sound;
        std::vector<int> choices;
    };
    // The fields are name, reading, phone, mark, 3D mark and sound.
    const NaviPointFields plain{"駅", "えき", "03-1", 5, 7, 2};
    // Mark 1 is what makes a point the home. Its name and reading are then fixed, but the phone
    // and sound stay open to change.
    const NaviPointFields homePoint{"自宅", "じたく", "03-9", 1, 0, 0xFF};
    // Avoid number n is mark 48 + n, so number 2 is mark 50. For such a point the name, reading
    // and phone are all read-only and the sound is disabled.
    const NaviPointFields avoid2{"回避地2", "", "", 50, 0, 0xFF};
    // The two boxes treat the fields differently. Checking home keeps the phone and the 3D mark (7
    // stays 7), while checking avoid empties the phone and sets the 3D mark to 0. Unchecking
    // either one clears the name, reading and mark instead of bringing back earlier values. With
    // all five numbers taken, the avoid box is shown checked but disabled, although the point is
    // not an avoid point.
    const Case cases[] = {
        {"a plain point", plain, false, {1},  Act::None, "駅",  "えき", "03-1", 5,    7,
         false,           true,  false, true, false,     false, false,  false,  true, {2, 3, 4, 5}},
        {"the home point opens read-only",
         homePoint,
         false,
         {},
         Act::None,
         "自宅",
         "じたく",
         "03-9",
         1,
         0,
         true,
         true,
         false,
         true,
         false,
         true,
         true,
         false,
         true,
         {1, 2, 3, 4, 5}},
        {"another home point",
         plain,
         true,
         {},
         Act::None,
         "駅",
         "えき",
         "03-1",
         5,
         7,
         true,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         true,
         {1, 2, 3, 4, 5}},
        {"an avoid point",
         avoid2,
         false,
         {1},
         Act::None,
         "回避地2",
         "",
         "",
         50,
         0,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {2, 3, 4, 5}},
        {"every number taken elsewhere",
         plain,
         false,
         {1, 2, 3, 4, 5},
         Act::None,
         "駅",
         "えき",
         "03-1",
         5,
         7,
         false,
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         true,
         {}},
        {"checking home", plain, false, {},   Act::HomeOn, "自宅", "じたく", "03-1",         1, 7, true, true,
         false,           true,  false, true, true,        false,  true,     {1, 2, 3, 4, 5}},
        {"unchecking home",
         homePoint,
         false,
         {},
         Act::HomeOff,
         "",
         "",
         "03-9",
         0,
         0,
         false,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         true,
         {1, 2, 3, 4, 5}},
        {"checking avoid takes the first free number",
         plain,
         false,
         {1, 2},
         Act::AvoidOn,
         "回避地3",
         "",
         "",
         51,
         0,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {3, 4, 5}},
        {"checking avoid unchecks home",
         homePoint,
         false,
         {},
         Act::AvoidOn,
         "回避地1",
         "",
         "",
         49,
         0,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {1, 2, 3, 4, 5}},
        {"checking avoid leaves a disabled home",
         plain,
         true,
         {},
         Act::AvoidOn,
         "回避地1",
         "",
         "",
         49,
         0,
         true,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {1, 2, 3, 4, 5}},
        {"unchecking avoid",
         avoid2,
         false,
         {},
         Act::AvoidOff,
         "",
         "",
         "",
         0,
         0,
         false,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         true,
         {1, 2, 3, 4, 5}},
        {"another number",
         avoid2,
         false,
         {1},
         Act::Number3,
         "回避地3",
         "",
         "",
         51,
         0,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {2, 3, 4, 5}},
        {"a taken number is not offered",
         avoid2,
         false,
         {3},
         Act::Number3,
         "回避地2",
         "",
         "",
         50,
         0,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {1, 2, 4, 5}},
        {"a disabled avoid box does not act",
         plain,
         false,
         {1, 2, 3, 4, 5},
         Act::AvoidOff,
         "駅",
         "えき",
         "03-1",
         5,
         7,
         false,
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         true,
         {}},
    };
    for (const Case& c : cases) {
        // Each case gets a new model, so no action carries over into the next row.
        NaviPointDialogModel d(c.point, 3, c.homeElsewhere, c.taken);
        switch (c.action) {
        case Act::None: break;
        case Act::HomeOn: d.SetHome(true); break;
        case Act::HomeOff: d.SetHome(false); break;
        case Act::AvoidOn: d.SetAvoid(true); break;
        case Act::AvoidOff: d.SetAvoid(false); break;
        // With {1} taken, number 2 becomes 3, so the mark goes from 50 to 51 and the name follows.
        // With {3} taken the call changes nothing.
        case Act::Number3: d.ChooseAvoidNumber(3); break;
        }
        const NaviPointFields& f = d.fields();
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments.
        EXPECT_EQ((Texts{f.name, f.reading, f.phone}), (Texts{c.name, c.reading, c.phone})) << c.what;
        EXPECT_EQ(f.mark, c.mark) << c.what;
        EXPECT_EQ(f.mark3d, c.mark3d) << c.what;
        const Flags want{c.home,   c.homeEnabled, c.avoid,   c.avoidEnabled, c.listEnabled,
                         c.nameRO, c.readingRO,   c.phoneRO, c.sound};
        const Flags got{
            d.home(),         d.homeEnabled(),     d.avoid(),         d.avoidEnabled(), d.avoidListEnabled(),
            d.nameReadOnly(), d.readingReadOnly(), d.phoneReadOnly(), d.soundEnabled()};
        // GoogleTest has no printer for Flags and shows a mismatch as raw bytes, so the case name
        // is what identifies the row.
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(d.avoidChoices(), c.choices) << c.what;
    }
}

TEST(NaviPointDialog, MarkButtonsBeepWhereTheMarkIsFixed) {
    torvek_testing::BeepCounter beeps;
    // The marks lie on both sides of each limit. Mark 1, the home, refuses only the mark button,
    // 49 to 53 refuse both buttons, and 48 and 54 are free again.
    const struct {
        int32_t mark;
        bool markButton, mark3dButton;
    } cases[] = {{0, true, true},    {1, false, true},   {48, true, true},
                 {49, false, false}, {53, false, false}, {54, true, true}};
    int expected = 0;
    for (const auto& c : cases) {
        NaviPointDialogModel d({"x", "", "", c.mark, 0, 0xFF}, 2, false, {});
        EXPECT_EQ(d.MarkButton(), c.markButton) << c.mark;
        EXPECT_EQ(d.Mark3dButton(), c.mark3dButton) << c.mark;
        // Each refusal must beep once and each accepted press stay silent. The running total over
        // the six marks is 0, 1, 1, 3, 5, 5.
        expected += !c.markButton + !c.mark3dButton;
        EXPECT_EQ(beeps.count, expected) << c.mark;
    }
}

TEST(NaviPointDialog, FieldsAreConvertedAsTyped) {
    NaviPointDialogModel d({"x", "", "", 0, 0, 0xFF}, 1, false, {});
    // Half-width letters, digits and the space all become full-width.
    d.SetName("Cafe 1");
    EXPECT_EQ(d.fields().name, "Ｃａｆｅ　１");
    // Fifteen characters go in and the first ten stay.
    d.SetName("とても長い名前の交差点ですよね");
    EXPECT_EQ(d.fields().name, "とても長い名前の交差");
    // Katakana is turned into hiragana.
    d.SetReading("カフェ");
    EXPECT_EQ(d.fields().reading, "かふぇ");
    // The first two hyphens are kept and the third is dropped, while all the digits remain.
    d.SetPhone("03-1234-5678-9");
    EXPECT_EQ(d.fields().phone, "03-1234-56789");
    // The second constructor argument is the model, and the 3D mark button is not shown for model
    // 1.
    EXPECT_FALSE(d.mark3dButtonShown());
}

TEST(NaviPointDialog, TheSoundListDependsOnTheModel) {
    // These differ in both model and sound. 0xFF means no sound and is shown as index 0, while
    // other sounds use their own value as the index, so 6 is index 6.
    NaviPointDialogModel two({"x", "", "", 0, 0, 0xFF}, 2, false, {});
    NaviPointDialogModel three({"x", "", "", 0, 0, 6}, 3, false, {});
    // Six names give the indexes 0 to 5. Model 3 also has index 6, its last entry.
    EXPECT_EQ(two.SoundNames().size(), 6u);
    EXPECT_EQ(three.SoundNames().back(), "シャッター音");
    EXPECT_EQ(two.soundIndex(), 0);
    EXPECT_EQ(three.soundIndex(), 6);
    three.SetSoundIndex(0);
    EXPECT_EQ(three.fields().sound, 0xFF);
    // Index 6 lies outside this list, so the field must not become 6.
    two.SetSoundIndex(6);  // no shutter sound on model 2
    EXPECT_EQ(two.fields().sound, 0xFF);
    two.SetSoundIndex(3);
    EXPECT_EQ(two.fields().sound, 3);
}

TEST(NaviPointDialog, AnEmptyNameIsRefused) {
    std::vector<std::string> shown;
    // The hook records the text and answers OK, so no real box waits for a user.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r.text);
        return ui::IDOK;
    });
    NaviPointDialogModel d({"", "", "", 0, 0, 0xFF}, 2, false, {});
    // The empty name is refused with one message. The accepted name adds none, so a single text is
    // expected at the end.
    EXPECT_FALSE(d.Accept());
    d.SetName("a");
    EXPECT_TRUE(d.Accept());
    EXPECT_EQ(shown, Texts{kNoPointNameText});
    // The hook refers to the local `shown`, so it must not outlive this test.
    ui::setMessageBoxHook({});
}

}  // namespace
