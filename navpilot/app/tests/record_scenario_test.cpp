// NavPilot's record mode used as a person would: the built program on a copy of
// the sample home in an X server of its own, driven by the pointer and the keys through the pages
// (each page reports where its controls are) and the dialogs they open.
#include "navpilot/app/main_frame.h"
#include "navpilot/app/tests/page_scenario.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/record/record_location_pages.h"
#include "navpilot/pages/record/record_run_pages.h"

#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using navpilot_testing::awaitPage;
using navpilot_testing::PageSeen;
using torvek_testing::Scenario;

// The sample home as a new user's: no route or track folder yet.
fs::path freshHome(const std::string& name) {
    const fs::path home = torvek_testing::dataRoot() / name;
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    fs::remove_all(home / "data" / "Route");
    fs::remove_all(home / "data" / "Track");
    return home;
}

bool ownerOnly(const fs::path& folder) {
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    return (fs::status(folder).permissions() & others) == fs::perms::none;
}

// Clicks a control of the page once the page has settled, where a person sees it.
void clickOn(Scenario& s, const std::optional<PageSeen>& page, int id) {
    ASSERT_TRUE(page) << s.error();
    ASSERT_TRUE(page->rects.count(id)) << "no control " << id;
    ASSERT_TRUE(s.settle()) << s.error();
    const auto seen = s.under(page->centreOf(id));
    ASSERT_TRUE(seen) << s.error();
    ASSERT_TRUE(page->rects.at(id).contains(seen->rect))
        << "control " << id << ": under its centre is " << seen->className << " " << seen->text;
    ASSERT_TRUE(s.x().click(page->centreOf(id))) << s.x().error();
}

// From the record menu to the track export's file page "RECORD0212", after the receiver's replay
// has recorded a few points of the drive.
void walkToTrackFile(Scenario& s, std::optional<PageSeen>& file) {
    for (int fix = 0; fix < 4; ++fix) ASSERT_TRUE(s.next(navpilot::kEventFixDispatched)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+k")) << s.x().error();
    auto page = awaitPage(s, navpilot::kRecordMenuPageId);  // 書き出し is chosen at first
    clickOn(s, page, navpilot::kNextButtonId);
    page = awaitPage(s, "RECORD01");
    clickOn(s, page, 1085);  // 軌跡の書き出し
    clickOn(s, page, navpilot::kNextButtonId);
    page = awaitPage(s, "RECORD011");
    clickOn(s, page, 1175);  // ファイル
    clickOn(s, page, navpilot::kNextButtonId);
    file = awaitPage(s, navpilot::kRecordFilePageId);
    ASSERT_TRUE(file) << s.error();
}

// Next on the file page: the export's run and then its outcome, the result page or the error page.
std::optional<PageSeen> exportFrom(Scenario& s, const PageSeen& filePage) {
    if (!s.x().click(filePage.centreOf(navpilot::kNextButtonId))) return std::nullopt;
    if (!awaitPage(s, navpilot::kRecordExportRunPageId)) return std::nullopt;
    const auto outcome = s.next("page RECORD02C");
    if (!outcome) return std::nullopt;
    PageSeen page = navpilot_testing::parsePage(outcome->event);
    page.texts[0] = outcome->event.substr(5, outcome->event.find(" |") - 5);  // the page's id
    return page;
}

// A new user's first export: the start made the route and track folders, the user's alone, and
// the driven track goes into the track folder under the page's proposed name and format.
TEST(NavPilotRecordScenario, AFreshHomesTrackExportGoesIntoTheFolderTheProgramMade) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = freshHome("fresh-export-home")});
    ASSERT_TRUE(s.start()) << s.error();
    const fs::path home = s.run().home();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    for (const char* folder : {"Route", "Track"}) {
        EXPECT_TRUE(fs::is_directory(home / "data" / folder)) << folder;
        EXPECT_TRUE(ownerOnly(home / "data" / folder)) << folder;
    }
    std::optional<PageSeen> file;
    ASSERT_NO_FATAL_FAILURE(walkToTrackFile(s, file));
    ASSERT_TRUE(fs::equivalent(fs::path(file->texts.at(navpilot::kFolderTextId)), home / "data" / "Track"))
        << file->texts.at(navpilot::kFolderTextId);
    const auto outcome = exportFrom(s, *file);
    ASSERT_TRUE(outcome) << s.error();
    EXPECT_EQ(outcome->texts.at(0), navpilot::kRecordResultPageId) << outcome->texts.at(navpilot::kPageTextId);
    EXPECT_EQ(outcome->texts.at(navpilot::kPageTextId).find("失敗"), std::string::npos)
        << outcome->texts.at(navpilot::kPageTextId);
    const fs::path written = home / "data" / "Track" / "軌跡.v01";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_GT(fs::file_size(written), 0u);
    EXPECT_TRUE(s.run().running());
}

// The Save dialog's file type, chosen in the dialog and not typed: the page takes the text format
// and the export writes the track under that type's extension.
TEST(NavPilotRecordScenario, TheTypeChosenInTheSaveDialogIsTheExportsFormat) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = freshHome("save-type-home")});
    ASSERT_TRUE(s.start()) << s.error();
    const fs::path home = s.run().home();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    std::optional<PageSeen> file;
    ASSERT_NO_FATAL_FAILURE(walkToTrackFile(s, file));
    clickOn(s, file, navpilot::kChooseFileButtonId);
    // The dialog opens on the file name; the type list follows it. Its last type is the text format.
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Tab")) << s.x().error();
    ASSERT_TRUE(s.x().key("End")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto outcome = exportFrom(s, *file);
    ASSERT_TRUE(outcome) << s.error();
    EXPECT_EQ(outcome->texts.at(0), navpilot::kRecordResultPageId) << outcome->texts.at(navpilot::kPageTextId);
    const fs::path written = home / "data" / "Track" / "軌跡.trk";
    ASSERT_TRUE(fs::exists(written)) << outcome->texts.at(navpilot::kPageTextId);
    EXPECT_FALSE(fs::exists(home / "data" / "Track" / "軌跡.v01"));
    std::ifstream in(written);
    std::string first;
    std::getline(in, first);
    EXPECT_FALSE(first.empty());
}

}  // namespace
