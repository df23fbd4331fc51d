// ContentSetup used as a person would: the built program on a copy of the sample home whose
// facility data paths name a disc folder of this test, in an X server of its own, driven with real
// keys and clicks; what it did is read from its probe lines, its screen and the files it wrote.
#include "testing/desktop/scenario.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_install.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/spot_data_store.h"
#include "installers/contentsetup/tests/spot_fixtures.h"
#include "testing/desktop/shared_session.h"
#include "testing/pixel_count.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace contentsetup_testing;
using torvek_testing::Scenario;
using torvek_testing::XSession;

XSession& session() { return torvek_testing::sharedXSession(); }

int darkPixels(const QImage& image) { return torvek_testing::darkPixels(image, image.rect()); }

// The report line of a message box with the text (its line breaks reported as blanks).
std::string said(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return "message-box " + text;
}

// Tabs until the focus reaches the named widget; its place on the screen.
std::optional<QRect> tabTo(Scenario& s, const std::string& name) {
    for (int i = 0; i < 12; ++i) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        if (!moves->empty() && moves->back().name == name) return moves->back().rect;
    }
    return std::nullopt;
}

TEST(ContentSetupScenario, InstallingAGenreFromTheKeyboardAndClosingWithTheCompaction) {
    const std::string disc = writeGuide(folder("cd") / "Guide.dbs");
    const std::string installed = (folder("hd") / "Guide.dbs").string();
    const fs::path home = torvek_testing::dataRoot() / "home";
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    {
        torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
        contentsetup::WriteMachineString(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath0, disc);
        contentsetup::WriteMachineString(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath1, installed);
    }
    Scenario s(session(), {.program = "ContentSetup", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    EXPECT_EQ(s.frame().name, "コンテンツセットアップ");
    const std::string front = *s.sync();

    // Escape leaves the window open.
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_EQ(s.settle(), front);

    // The disc's genres: the first one chosen with the keyboard, its size shown, then ">>".
    const auto list = tabTo(s, "installable");
    ASSERT_TRUE(list) << s.error();
    ASSERT_TRUE(s.x().key("Home"));
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.settle()) << s.error();
    const auto button = tabTo(s, "install");
    ASSERT_TRUE(button) << "the install button takes the focus once a genre is chosen: " << s.error();
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.next("genres-installed")) << s.error();
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(contentsetup::SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"), 1);
    EXPECT_EQ(contentsetup::SpotDataStore::CountRecords(installed, "SELECT * FROM Point WHERE L1='01' AND L2='01'"), 3);

    // On the screen: the installed list to the right of the buttons now holds a name.
    const QRect frameRect = s.frame().rect;
    const QRect installedArea(button->right() + 20, list->top() + 4, frameRect.right() - button->right() - 40, 18);
    EXPECT_GT(darkPixels(s.x().grab(installedArea)), 20) << "the installed genre's name";

    // Close: both paths kept, the compaction offered.
    ASSERT_TRUE(tabTo(s, "close")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    const auto question = s.next("message-box ");
    ASSERT_TRUE(question) << s.error();
    EXPECT_NE(question->event.find("施設データが変更されています。"), std::string::npos) << question->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    const auto done = s.next("message-box ");
    ASSERT_TRUE(done) << s.error();
    EXPECT_EQ(done->event, "message-box 施設データの最適化が終了しました。");
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_FALSE(s.run().waitFor("the end")) << "the program ends";
    ASSERT_TRUE(s.run().exitCode().has_value()) << s.error();
    EXPECT_EQ(*s.run().exitCode(), 0);
    EXPECT_EQ(contentsetup::SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"), 1);
    torvek_testing::ScopedEnv env("TORVEK_HOME", s.run().home().string());
    EXPECT_EQ(contentsetup::ReadDataPath(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath1), installed);
    EXPECT_EQ(contentsetup::ReadDataPath(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath0), disc);
}

// A genre installed onto a disk with 60 KB left: the question about the disk's room comes before
// anything is written; No leaves the disk as it was, Yes goes on and the disk is said to be full;
// no half-made database stays and at close no data path names one.
TEST(ContentSetupScenario, AFullTargetIsAskedAboutAndSaidToBeFull) {
    torvek_testing::SmallDisk disk("small-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount it";
    const std::string disc = writeGuide(folder("cd") / "Guide.dbs");
    const std::string installed = (disk.dir() / "Guide.dbs").string();
    const fs::path home = torvek_testing::dataRoot() / "home";
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    {
        torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
        contentsetup::WriteMachineString(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath0, disc);
        contentsetup::WriteMachineString(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath1, installed);
    }
    ASSERT_TRUE(disk.fillLeaving(60 * 1024));
    const auto onDisk = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(disk.dir())) names.push_back(entry.path().filename().string());
        return names;
    };
    Scenario s(session(), {.program = "ContentSetup", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    const std::string front = *s.sync();
    ASSERT_TRUE(tabTo(s, "installable")) << s.error();
    ASSERT_TRUE(s.x().key("Home"));
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabTo(s, "install")) << s.error();

    // No: nothing written, the window usable again.
    ASSERT_TRUE(s.x().key("space"));
    const auto question = s.next("message-box ");
    ASSERT_TRUE(question) << s.error();
    EXPECT_EQ(question->event, said(contentsetup::DiskSpaceQuestionText(disk.dir().string())));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("n"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(onDisk(), std::vector<std::string>{"filler"});

    // Yes: the disk is said to be full and nothing of the install stays on it.
    ASSERT_TRUE(tabTo(s, "install")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.next(said(contentsetup::DiskSpaceQuestionText(disk.dir().string())))) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("y"));
    const auto full = s.next("message-box ");
    ASSERT_TRUE(full) << s.error();
    EXPECT_EQ(full->event, said(contentsetup::DiskFullText("駅", installed)));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.next("genres-installed")) << s.error();
    EXPECT_EQ(onDisk(), std::vector<std::string>{"filler"});

    // Close: nothing to compact, and no path kept for a database that is not there.
    ASSERT_TRUE(tabTo(s, "close")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    EXPECT_FALSE(s.run().waitFor("the end")) << "the program ends";
    for (const auto& line : s.run().lines())
        EXPECT_EQ(line.event.find("データが変更されています"), std::string::npos) << line.event;
    torvek_testing::ScopedEnv env("TORVEK_HOME", s.run().home().string());
    EXPECT_EQ(contentsetup::ReadMachineString(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath1), "");
}

// A new user on the sample home, whose local data folder is not made yet: the disc folder chosen
// in the folder browser (which opens in the home's data folder), a genre installed into the
// default target, which is made owner-only, and only that data's path kept at close.
TEST(ContentSetupScenario, AFirstInstallOnTheSampleHomeMakesTheLocalDataFolder) {
    const fs::path home = torvek_testing::dataRoot() / "home";
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    fs::remove_all(home / "data" / "LocalData");
    Scenario s(session(), {.program = "ContentSetup", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    const fs::path started = fs::canonical(s.run().home());
    const std::string front = *s.sync();

    ASSERT_TRUE(tabTo(s, "browseSource")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    const auto dialog = s.next("window ");
    ASSERT_TRUE(dialog) << s.error();
    EXPECT_NE(dialog->event.find("インストール元フォルダを選択してください。"), std::string::npos) << dialog->event;
    EXPECT_EQ(dialog->event.find("例"), std::string::npos) << dialog->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type((started / "disc").string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_EQ(s.settle(), front);

    ASSERT_TRUE(tabTo(s, "installable")) << s.error();
    ASSERT_TRUE(s.x().key("Home"));
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabTo(s, "install")) << s.error();
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.next("genres-installed")) << s.error();
    for (size_t i = mark; i < s.run().lines().size(); ++i)
        EXPECT_NE(s.run().lines()[i].event.rfind("message-box", 0), 0u) << s.run().lines()[i].event;
    const fs::path local = started / "data" / "LocalData";
    ASSERT_TRUE(fs::is_directory(local));
    EXPECT_EQ(fs::status(local).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(local / "Guide.dbs"));

    // Close, no compaction: the facility data's path kept, none for the address data.
    ASSERT_TRUE(tabTo(s, "close")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.next("message-box 施設データが変更されています。")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("n"));
    EXPECT_FALSE(s.run().waitFor("the end")) << "the program ends";
    torvek_testing::ScopedEnv env("TORVEK_HOME", s.run().home().string());
    EXPECT_EQ(
        fs::weakly_canonical(contentsetup::ReadDataPath(contentsetup::kVenueDirectoryKey, contentsetup::kDataPath1)),
        local / "Guide.dbs");
    EXPECT_EQ(contentsetup::ReadMachineString(contentsetup::kStreetDirectoryKey, contentsetup::kDataPath1), "");
}

}  // namespace
