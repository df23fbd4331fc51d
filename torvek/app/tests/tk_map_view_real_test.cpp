// The map view base over the registered map control, on a built map folder installed as map 0:
// the display settings through the real control, its settings sheet, its events and the defaults
// for new spots.
#include "map_view_fixture.h"
#include "cross_road_map.h"

#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "platform/com/dispatch.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/runners.h"
#include "testing/event_pump.h"
#include "testing/prompt_recorder.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using Bytes = std::vector<uint8_t>;


using torvek_testing::pumpUntil;

// Checks a map view against the real registered control: values go in through the profile, the
// view or the control and are read back by another of these routes. Setting up installs the map
// before creating the view in a visible parent, then keeps a pointer to the control's dispatch
// interface. Prompts are collected in messages, so an empty list means that nothing was reported
// to the user. The view writes its events to the shared log, which must therefore outlive it.
class RealMapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        torvek_testing::app();
        torvek::map_testing::installCrossRoadMap();

        parent.resize(400, 300);
        view = std::make_unique<RecordingView>();
        view->log = &log;
        ASSERT_TRUE(view->Create(&parent, docview::kFirstPaneId, {}));
        view->resize(400, 300);
        parent.show();
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        ASSERT_TRUE(messages.empty()) << messages.front();
        ASSERT_TRUE(view->GetControl());
        // A plain pointer that owns nothing: it is usable only while the view keeps its control.
        map = view->GetControl().get();
    }
    void TearDown() override {
        // The view is destroyed here by hand because log and prompts are declared after it and
        // would otherwise be destroyed first, leaving the view with a dangling log pointer.
        view.reset();
        ui::setDialogHook({});
    }
    // The fallback 12345 differs from every value the tests expect, so a missing entry fails the
    // comparison instead of passing as a setting.
    int32_t number(const char* key) { return profile::GetProfileInt(kMapSettingsSection, key, 12345); }
    Bytes block(const char* key) {
        Bytes b;
        // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
        // failed read the comparison goes on with whatever b holds.
        EXPECT_TRUE(profile::GetProfileBinary(kMapSettingsSection, key, b)) << key;
        return b;
    }

    QWidget parent;
    std::unique_ptr<RecordingView> view;
    com::IDispatch* map = nullptr;
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
    Log log;
};

TEST_F(RealMapViewTest, SettingsRoundTripThroughTheControl) {
    view->LoadSettings();
    view->SaveSettings();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(number("lLatitude"), 32880512);
    EXPECT_EQ(number("lLongitude"), 128812288);
    EXPECT_EQ(number("bDispChar"), -1);
    EXPECT_EQ(number("bCursor"), -1);
    EXPECT_EQ(number("bDispKunsen"), 0);
    EXPECT_EQ(number("nCursorWidth"), 1000);
    EXPECT_EQ(number("nPaletteNumber"), 0);
    // The size is a currency value, scaled by 10,000: 97500 stands for 9.75 points.
    EXPECT_EQ(number("Font.Size"), 97500);
    EXPECT_EQ(profile::GetProfileString(kMapSettingsSection, "Font.Name"), "ＭＳ Ｐゴシック");
    for (const char* key : {"CharFlags", "MarkFlags", "VectorFlags"}) EXPECT_EQ(block(key), Bytes(32, 0xFF)) << key;
    // A built-in colour set: the block is written, empty.
    EXPECT_TRUE(block("LogPalette").empty());

    // A custom colour set and changed blocks and switches come back as they were stored.
    const Bytes stored = {0x00, 0x03, 0x03, 0x00, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    // The first and last bytes are changed, so a block that is cut short, shifted or left at its
    // default does not compare equal.
    Bytes marks(32, 0xFF);
    marks[0] = 0x0F;
    marks[31] = 0x00;
    ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "nPaletteNumber", -1));
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "LogPalette", stored));
    ASSERT_TRUE(profile::WriteProfileBinary(kMapSettingsSection, "MarkFlags", marks));
    ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "bDispKunsen", -1));
    ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "nCursorWidth", 700));
    // With this entry gone, loading has to leave the control's own setting alone; the check for -1
    // at the end covers that.
    ASSERT_TRUE(profile::deleteProfileEntry(kMapSettingsSection, "bCursor"));
    view->LoadSettings();
    // Clearing the section between loading and saving proves that the values read below passed
    // through the control and are not the ones stored above.
    ASSERT_TRUE(profile::deleteProfileSection(kMapSettingsSection));
    view->SaveSettings();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(number("nPaletteNumber"), -1);
    Bytes expected = stored;
    expected.resize(stored.size() + 4, 0);  // the block's four trailing bytes
    EXPECT_EQ(block("LogPalette"), expected);
    EXPECT_EQ(block("MarkFlags"), marks);
    EXPECT_EQ(block("CharFlags"), Bytes(32, 0xFF));
    EXPECT_EQ(number("bDispKunsen"), -1);
    EXPECT_EQ(number("nCursorWidth"), 700);
    EXPECT_EQ(number("bCursor"), -1);
}

TEST_F(RealMapViewTest, DisplaySettingsOpenOverTheMainWindow) {
    QWidget* parentSeen = nullptr;
    int shown = 0;
    // Stands in for the user: it notes the parent and closes the sheet as cancelled, so the test
    // does not block.
    ui::setDialogHook([&](QDialog& dialog) {
        ++shown;
        parentSeen = dialog.parentWidget();
        return static_cast<int>(QDialog::Rejected);
    });
    view->ShowDisplaySettings();
    EXPECT_EQ(shown, 1);
    // The parent has to be the top-level window around the view, not the view itself.
    EXPECT_EQ(parentSeen, view->window());
}

TEST_F(RealMapViewTest, ControlEventsReachTheHandlers) {
    // Drawing finishes only as events are processed, so the test pumps them until the log shows a
    // completed pass.
    ASSERT_TRUE(pumpUntil([&] { return std::count(log.begin(), log.end(), "DrawComplete") > 0; }))
        << "no drawing pass completed";
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBegin"), log.end());
    // Emptied so that a position found below can only come from the scroll and not from the first
    // display.
    log.clear();
    view->ScrollByDirection(2);
    // The expected line is built from the control's own position after the scroll, so the test
    // needs no knowledge of the step size. Longitude comes before latitude.
    const std::string longitude = com::getProperty(map, L::szLongitude).toString();
    const std::string latitude = com::getProperty(map, L::szLatitude).toString();
    EXPECT_NE(std::find(log.begin(), log.end(), "CenterPosition '" + longitude + "' '" + latitude + "'"), log.end());
}

TEST_F(RealMapViewTest, SpotStyleSetsTheControlsDefaults) {
    SpotStyle style;
    style.mask = SpotStyle::kForeColor | SpotStyle::kLineColor | SpotStyle::kLineWidth | SpotStyle::kDrawStyle |
                 SpotStyle::kFillStyle;
    style.fillStyle = chartview::lumvixFillStyle050;  // a density, past the hatch styles
    style.foreColor = 0x00336699;
    style.lineColor = 0x00FF0000;
    style.lineWidth = 2 * 2540;  // two inches
    style.drawStyle = chartview::lumvixDrawStyleDot;
    view->SetSpotStyle(style);
    // The mask names no back colour, yet setting this fill style must leave the control's at
    // kNoColor.
    EXPECT_EQ(com::getProperty(map, L::BackColor).toInt32(), chartview::kNoColor);
    SpotStyle read;
    view->GetSpotStyle(read);
    EXPECT_EQ(read.foreColor, 0x00336699u);
    EXPECT_EQ(read.lineColor, 0x00FF0000u);
    // Widths go in as hundredths of a millimetre, 2540 to the inch, and come back in pixels: 5080
    // gives 192 at 96 dots per inch.
    EXPECT_EQ(read.lineWidth, 2 * view->logicalDpiX());  // the control keeps pixels
    EXPECT_EQ(read.drawStyle, chartview::lumvixDrawStyleDot);
    EXPECT_EQ(read.fillStyle, chartview::lumvixFillStyle050);
}

TEST_F(RealMapViewTest, WithoutSelectionTheTextStyleIsTheLibrarysDefaultFont) {
    // The library is loaded explicitly because the test calls one of its functions directly
    // further down; the unload at the end balances this.
    ASSERT_TRUE(LoadMapControlLibrary(kMapControlModuleName, kMapControlLoadFailedText));
    TextFormat format;
    format.mask = TextFormat::kFace | TextFormat::kSize | TextFormat::kBold;
    format.face = "Maru";
    format.height = 14;
    format.effects = TextFormat::kBold | TextFormat::kUnderline;  // underline is not in the mask
    view->SetTextStyle(format);
    TextFormat read;
    view->GetTextStyle(read);
    EXPECT_EQ(read.mask, 0xA0000007u);
    EXPECT_EQ(read.face, "Maru");
    EXPECT_EQ(read.height, 14);
    // Only bold comes back: the underline effect was given, but its bit was missing from the mask,
    // so it had to be ignored.
    EXPECT_EQ(read.effects, TextFormat::kBold);
    // Asks the library itself for its font, which shows that the view changed the shared default
    // and did not merely remember the format.
    const com::FontDescription library = com::fontDescriptionOf(MapControlGetDefaultTextFont().query<com::IDispatch>().get());
    EXPECT_EQ(library.name, "Maru");
    UnloadMapControlLibrary();
}

// The three flags are italic, underline and strikethrough; the middle one is off so that a swapped
// pair would show. The size of 11 points is held as 110000, and the character set is chosen by the
// function, as no argument gives it.
TEST(MapViewHelpersTest, FontObjectsAndWidths) {
    torvek_testing::app();
    const com::Ptr<com::IFontDisp> font = CreateFontObject("Maru", 11, 700, true, false, true);
    ASSERT_TRUE(font);
    const com::FontDescription d = com::fontDescriptionOf(font.get());
    EXPECT_EQ(d.name, "Maru");
    EXPECT_EQ(d.size.int64, 110000);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.charset, 128);
    EXPECT_TRUE(d.italic);
    EXPECT_FALSE(d.underline);
    EXPECT_TRUE(d.strikethrough);

    QWidget w;
    const int dpi = w.logicalDpiX();
    struct Case {
        int32_t himetric;
        int32_t pixels;
    };
    // Covers zero, sign, rounding and a larger width. Half an inch rounds up: 1270 gives 48 pixels
    // at 96 dots per inch and 49 at 97.
    const Case cases[] = {{0, 0}, {2540, dpi}, {-2540, -dpi}, {1270, (dpi + 1) / 2}, {25400, 10 * dpi}};
    for (const Case& c : cases) EXPECT_EQ(HimetricWidthToPixels(&w, c.himetric), c.pixels) << c.himetric;
}

}  // namespace
}  // namespace torvek
