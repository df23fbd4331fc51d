// The settings on the test's own registry root: defaults of an empty profile, the lists and the
// history as stored, and what a save writes back.
#include "navpilot/app/frame_controller.h"

#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"
#include "programkit/profile_app.h"
#include "testing/positioning/test_positioning.h"

#include <QSplitter>
#include <QStatusBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace navpilot {
namespace {

// The profile object and the controller meet only in the registry: tests write keys through the
// profile and load them with the controller, or save with the controller and read the keys back.
class NavSettingsTest : public ::testing::Test {
protected:
    // The location has to be set before a test reads or writes a key, so it is done here rather
    // than in Create, which one test does not call.
    NavSettingsTest() {
        profile.SetProfileLocation(torvek::kProfileMaker, "NavPilot", torvek::kProfileProduct,
                                   torvek::kProfileVersion);
    }
    // Every test that uses data() or model() calls this first. The status bar is handed over
    // because its visibility is itself a setting, read and written under Disp.
    void Create() {
        ASSERT_TRUE(controller.CreateObjects());
        controller.SetFrameBars(&frame, statusBar);
    }
    // Both accessors return references into the controller's own objects, so what a test assigns
    // through them is what the next SaveSettings writes.
    PageDataObjects& data() { return *controller.GetPageSite()->dataObjects; }
    SearchConditionModel& model() { return *controller.GetSearchConditionModel(); }

    torvek::CProfileApp profile;
    QWidget frame;
    QStatusBar* statusBar = new QStatusBar(&frame);
    CFrameController controller;
};

TEST_F(NavSettingsTest, AnEmptyProfileGivesTheDefaults) {
    Create();
    // A freshly built model supplies the expected search values, so a changed default in the model
    // needs no change here.
    const SearchConditionModel initial;
    ASSERT_TRUE(controller.LoadSettings());
    EXPECT_EQ(data().deviceClass, com::GUID_NULL);
    EXPECT_EQ(data().comPort, 1);
    EXPECT_FALSE(data().wgs84Datum);
    EXPECT_TRUE(data().naviSettings.matching);
    EXPECT_FALSE(data().naviSettings.centering);
    EXPECT_FALSE(data().pcSettings.screenSaver);
    EXPECT_FALSE(data().pcSettings.suspend);
    EXPECT_EQ(controller.GetSkinTable()->currentScheme, 1);
    // The frame is not shown in this test, so isVisible would be false in either case; isHidden
    // tells the bar's own state.
    EXPECT_FALSE(statusBar->isHidden());
    EXPECT_TRUE(model().searchTexts.empty());
    EXPECT_EQ(model().field, initial.field);
    EXPECT_EQ(model().place, initial.place);
    EXPECT_EQ(model().type, initial.type);
    EXPECT_EQ(model().radius, initial.radius);
    EXPECT_EQ(model().genreFilter, initial.genreFilter);
    EXPECT_EQ(model().prefectures, initial.prefectures);
    EXPECT_EQ(model().genres, initial.genres);
    EXPECT_EQ(model().townPageGenres, initial.townPageGenres);
    EXPECT_FALSE(controller.GetOutputFilteredTrack());
    EXPECT_FALSE(controller.GetOutputMatchTrackAll());
    // The default placement: shown normally, 15 pixels inside the work area.
    EXPECT_EQ(controller.GetPlacementStore().Record().rcNormalPosition.left, 15);
    EXPECT_EQ(controller.GetPlacementStore().Record().rcNormalPosition.top, 15);
}

TEST_F(NavSettingsTest, StoredValuesAreReadAsStored) {
    Create();
    // The class comes from the test positioning table and is stored as text, so the load has to
    // parse it back to the same identifier.
    const auto& device = torvek_testing::kTestPositioningClasses[0].clsid;
    profile.WriteProfileString("GPS", "DeviceClass", device.toString());
    profile.WriteProfileInt("GPS", "ComPort", 4);
    profile.WriteProfileInt("GPS", "WGS84Datum", 7);  // any non-zero value is set
    profile.WriteProfileInt("Navi", "Centering", 1);
    profile.WriteProfileInt("Navi", "Matching", 0);
    profile.WriteProfileInt("PC", "Suspend", 1);
    profile.WriteProfileInt("Disp", "Color", 2);
    profile.WriteProfileInt("Disp", "StatusBar", 0);
    // Three texts are counted and the middle one is empty, so two remain, in their stored order.
    profile.WriteProfileInt("SearchHistory", "History.Count", 3);
    profile.WriteProfileString("SearchHistory", "History.Text-0", "駅");
    profile.WriteProfileString("SearchHistory", "History.Text-1", "");
    profile.WriteProfileString("SearchHistory", "History.Text-2", "港");
    profile.WriteProfileString("SearchProfile", "Field", "Address");
    profile.WriteProfileInt("SearchProfile", "Around.Radius", 2000);
    profile.WriteProfileInt("SearchProfile", "GenreList.Count", 0);
    // An entry left over under a count of 0; it must not be read.
    profile.WriteProfileString("SearchProfile", "GenreList.0", "0101");
    // The empty entry 0 is skipped here as in the history, which leaves T2 as the only element.
    profile.WriteProfileInt("SearchProfile", "TownPageGenreList.Count", 2);
    profile.WriteProfileString("SearchProfile", "TownPageGenreList.0", "");
    profile.WriteProfileString("SearchProfile", "TownPageGenreList.1", "T2");
    profile.WriteProfileInt("Debug", "OutputFilteredTrack", 1);
    // Put in before the load, so an empty list afterwards shows that loading cleared the model and
    // did not merely add nothing.
    model().genres = {"9999"};
    ASSERT_TRUE(controller.LoadSettings());

    EXPECT_EQ(data().deviceClass, device);
    EXPECT_EQ(data().comPort, 4);
    EXPECT_TRUE(data().wgs84Datum);
    EXPECT_TRUE(data().naviSettings.centering);
    EXPECT_FALSE(data().naviSettings.matching);
    EXPECT_TRUE(data().pcSettings.suspend);
    EXPECT_EQ(controller.GetSkinTable()->currentScheme, 2);
    EXPECT_TRUE(statusBar->isHidden());
    // The empty history text is skipped.
    EXPECT_EQ(model().searchTexts, (std::vector<std::string>{"駅", "港"}));
    EXPECT_EQ(model().field, "Address");
    EXPECT_EQ(model().radius, 2000);
    // A count of 0 empties the list whatever keys remain.
    EXPECT_TRUE(model().genres.empty());
    EXPECT_EQ(model().townPageGenres, (std::vector<std::string>{"T2"}));
    EXPECT_TRUE(controller.GetOutputFilteredTrack());
    // This key was not written, so its flag stays off although the other debug flag is on.
    EXPECT_FALSE(controller.GetOutputMatchTrackAll());
}

// Shows that the stored count alone decides how many entries are read, and that a missing count
// keeps the model's initial list.
TEST_F(NavSettingsTest, ThePrefectureListReadsOnlyTheCountedEntries) {
    struct Case {
        int count;  // -1: no count stored
        std::vector<int32_t> expected;
    };
    // Expected where no count is stored: numbered keys without a count are ignored, and the list
    // is neither emptied nor filled from them.
    const std::vector<int32_t> initial = SearchConditionModel().prefectures;
    // The count missing comes first: each case leaves its count in the profile.
    for (const Case& c : {Case{-1, initial}, Case{2, {13, 14}}, Case{0, {}}}) {
        SCOPED_TRACE(c.count);
        // A new controller for each case, so a list loaded by the previous case cannot pass for
        // this one's result.
        CFrameController fresh;
        ASSERT_TRUE(fresh.CreateObjects());
        // With -1 nothing is written, which is different from writing 0: a missing count keeps the
        // initial list, a stored 0 empties it.
        if (c.count >= 0) profile.WriteProfileInt("SearchProfile", "PrefList.Count", c.count);
        // Stale keys of an earlier, longer list.
        const int32_t codes[] = {13, 14, 27, 40, 1};
        // All five keys are present in every case. With a count of 2 the load takes 13 and 14 and
        // leaves 27, 40 and 1 unread.
        for (int i = 0; i < 5; ++i) profile.WriteProfileInt("SearchProfile", "PrefList." + std::to_string(i), codes[i]);
        ASSERT_TRUE(fresh.LoadSettings());
        EXPECT_EQ(fresh.GetSearchConditionModel()->prefectures, c.expected);
    }
}

TEST_F(NavSettingsTest, AColourOutsideTheSchemesSelectsTheDayScheme) {
    Create();
    // 5 and -1 lie outside the schemes and give scheme 1, while 0 is a scheme of its own and must
    // not be taken for a missing value. As 0 comes last, the scheme has to change from 1 on the
    // same controller.
    for (int stored : {5, -1, 0}) {
        profile.WriteProfileInt("Disp", "Color", stored);
        ASSERT_TRUE(controller.LoadSettings());
        EXPECT_EQ(controller.GetSkinTable()->currentScheme, stored == 0 ? 0 : 1) << stored;
    }
}

// The page pane's width as the frame's splitter shows it at the close comes back at the next start.
TEST_F(NavSettingsTest, ThePagePanesWidthIsKeptFromRunToRun) {
    Create();
    ASSERT_TRUE(controller.LoadSettings());
    // A profile without a stored width reads as 0.
    EXPECT_EQ(controller.GetStoredPagePaneWidth(), 0);
    auto* splitter = new QSplitter(&frame);
    // SaveSettings is given only the frame, so the splitter has to be reachable from it by this
    // object name.
    splitter->setObjectName(kFrameSplitterName);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    frame.resize(900, 500);
    splitter->resize(900, 500);
    // The frame is shown before the sizes are set, so that the panes get real widths to read back.
    frame.show();
    // 320 and 580 add up to the full 900 pixels and leave no room for the handle, so the first
    // pane may end up narrower than 320. The width read back is therefore the expected value.
    splitter->setSizes({320, 580});
    // The splitter's handle takes its pixels from the panes.
    const int shown = splitter->sizes().front();
    // Rules out a collapsed pane: a width of 0 would equal the value of an empty profile and prove
    // nothing.
    ASSERT_GT(shown, 300);
    ASSERT_TRUE(controller.SaveSettings(&frame));
    EXPECT_EQ(profile.GetProfileInt("Window", "PagePaneWidth", -1), shown);

    // A second controller stands in for the next run; it shares nothing with the first but the
    // registry.
    CFrameController next;
    ASSERT_TRUE(next.CreateObjects());
    ASSERT_TRUE(next.LoadSettings());
    EXPECT_EQ(next.GetStoredPagePaneWidth(), shown);
}

// Loads a prepared profile, changes part of the values in memory, saves, and then checks the raw
// keys as well as a second load.
TEST_F(NavSettingsTest, SavingWritesEveryKeyBackAndTheClassInBraces) {
    Create();
    profile.WriteProfileString("GPS", "DeviceClass", kNullDeviceClassText);
    profile.WriteProfileInt("SearchProfile", "PrefList.Count", 3);
    // Stores 20, 21 and 22. After the save with one prefecture, entry 0 has become 47 and entry 2
    // must still be 22.
    for (int i = 0; i < 3; ++i) profile.WriteProfileInt("SearchProfile", "PrefList." + std::to_string(i), 20 + i);
    ASSERT_TRUE(controller.LoadSettings());
    // These changes come after the load, which would otherwise overwrite them with the stored
    // values.
    data().comPort = 6;
    data().pcSettings.screenSaver = true;
    controller.GetSkinTable()->currentScheme = 0;
    model().searchTexts = {"a", "b"};
    model().prefectures = {47};
    model().genres = {"G1", "G2"};
    statusBar->setVisible(false);
    ASSERT_TRUE(controller.SaveSettings(&frame));

    EXPECT_EQ(profile.GetProfileString("GPS", "DeviceClass"), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(profile.GetProfileInt("GPS", "ComPort", 0), 6);
    // The fallback of -1 is none of the expected values, so a key that was not written fails the
    // check instead of passing as 0.
    EXPECT_EQ(profile.GetProfileInt("GPS", "WGS84Datum", -1), 0);
    // Nobody set this flag in the test: the default from the load is written out too, not only
    // changed values.
    EXPECT_EQ(profile.GetProfileInt("Navi", "Matching", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("PC", "ScreenSaver", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("Disp", "Color", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Disp", "StatusBar", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("SearchHistory", "History.Count", -1), 2);
    EXPECT_EQ(profile.GetProfileString("SearchHistory", "History.Text-1"), "b");
    EXPECT_EQ(profile.GetProfileInt("SearchProfile", "PrefList.Count", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("SearchProfile", "PrefList.0", -1), 47);
    // Keys beyond the new count stay as they were.
    EXPECT_EQ(profile.GetProfileInt("SearchProfile", "PrefList.2", -1), 22);
    EXPECT_EQ(profile.GetProfileString("SearchProfile", "GenreList.1"), "G2");
    EXPECT_FALSE(profile.GetProfileString("Window", "WindowPlacement").empty());
    // The debug keys are never written.
    EXPECT_EQ(profile.GetProfileInt("Debug", "OutputFilteredTrack", -1), -1);

    // What was saved loads back the same.
    CFrameController next;
    ASSERT_TRUE(next.CreateObjects());
    ASSERT_TRUE(next.LoadSettings());
    EXPECT_EQ(next.GetPageSite()->dataObjects->comPort, 6);
    EXPECT_EQ(next.GetSearchConditionModel()->searchTexts, model().searchTexts);
    EXPECT_EQ(next.GetSearchConditionModel()->genres, model().genres);
    // The old entries 1 and 2 are still in the profile, but the saved count of 1 keeps them out of
    // the list.
    EXPECT_EQ(next.GetSearchConditionModel()->prefectures, model().prefectures);
}

// The two navigation flags are saved each from its own field, and a save keys its values in the
// order the settings table lists them (a fresh profile enumerates values as they were made).
TEST_F(NavSettingsTest, TheNavigationFlagsRoundTripApartAndKeysAreWrittenInTableOrder) {
    Create();
    ASSERT_TRUE(controller.LoadSettings());
    // One entry a list: the first save makes every key, in the order written.
    model().prefectures = {13};
    model().genres = {"G1"};
    model().townPageGenres = {"T1"};
    // The flags are opposite in both rounds, so a save or load that mixed up the two fields would
    // fail.
    for (const bool centering : {true, false}) {
        SCOPED_TRACE(centering ? "centering on, matching off" : "centering off, matching on");
        data().naviSettings.centering = centering;
        data().naviSettings.matching = !centering;
        ASSERT_TRUE(controller.SaveSettings(&frame));
        EXPECT_EQ(profile.GetProfileInt("Navi", "Centering", -1), centering ? 1 : 0);
        EXPECT_EQ(profile.GetProfileInt("Navi", "Matching", -1), centering ? 0 : 1);
        // Reading back with another controller shows that the values came from the registry and
        // not from the memory of the first.
        CFrameController next;
        ASSERT_TRUE(next.CreateObjects());
        ASSERT_TRUE(next.LoadSettings());
        EXPECT_EQ(next.GetPageSite()->dataObjects->naviSettings.centering, centering);
        EXPECT_EQ(next.GetPageSite()->dataObjects->naviSettings.matching, !centering);
    }

    // Builds the path the profile uses, Software, then registry key, then profile name, so that
    // the section keys can be opened directly and their value names listed.
    const std::string root = "Software\\" + *profile.GetRegistryKey() + "\\" + *profile.GetProfileName() + "\\";
    // Returns the names in the order the registry gives them, unsorted, since that order is what
    // is being tested.
    auto valueNames = [&](const char* section) {
        registry::Key key;
        std::vector<std::string> names;
        EXPECT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, root + section, registry::KEY_READ, key), registry::ERROR_SUCCESS)
            << section;
        key.valueNames(names);
        return names;
    };
    ASSERT_TRUE(controller.SaveSettings(&frame));
    // Whole vectors are compared, so a missing, additional or moved key fails. A setting added to
    // the table needs its name at the same place in these lists.
    EXPECT_EQ(valueNames("GPS"), (std::vector<std::string>{"DeviceClass", "ComPort", "WGS84Datum"}));
    EXPECT_EQ(valueNames("Navi"), (std::vector<std::string>{"Centering", "Matching"}));
    EXPECT_EQ(valueNames("PC"), (std::vector<std::string>{"ScreenSaver", "Suspend"}));
    EXPECT_EQ(valueNames("Disp"), (std::vector<std::string>{"Color", "StatusBar"}));
    EXPECT_EQ(valueNames("SearchProfile"),
              (std::vector<std::string>{"Genre", "Around.Radius", "Place", "Type", "Field", "PrefList.Count", "PrefList.0",
                                        "GenreList.Count", "GenreList.0", "TownPageGenreList.Count",
                                        "TownPageGenreList.0"}));
}

}  // namespace
}  // namespace navpilot
