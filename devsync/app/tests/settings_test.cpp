// The recent list, the profile round trip and the drive the drive dialog starts on.
#include "devsync/app/devsync_settings.h"

#include "platform/profile/app_profile.h"
#include "platform/text/utf.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devsync::CDevSyncApp;
using devsync::RecentDatabaseList;
using Paths = std::vector<std::string>;

TEST(RecentDatabaseList, KeepsTheFourNewestNewestFirstWithoutDuplicates) {
    struct Case {
        Paths added;
        Paths expected;
    };
    // Adding five paths pushes /a.dbm off the end, as four are kept. Adding /b.dbm again to a full
    // list moves it to the front and drops nothing, so /a.dbm stays last. An empty path changes
    // nothing.
    const Case cases[] = {
        {{"/a.dbm"}, {"/a.dbm"}},
        {{"/a.dbm", "/b.dbm", "/c.dbm", "/d.dbm", "/e.dbm"}, {"/e.dbm", "/d.dbm", "/c.dbm", "/b.dbm"}},
        {{"/a.dbm", "/b.dbm", "/a.dbm"}, {"/a.dbm", "/b.dbm"}},
        {{"/a.dbm", "/b.dbm", "/c.dbm", "/d.dbm", "/b.dbm"}, {"/b.dbm", "/d.dbm", "/c.dbm", "/a.dbm"}},
        {{"/a.dbm", ""}, {"/a.dbm"}},
        {{"/A.dbm", "/a.dbm"}, {"/a.dbm", "/A.dbm"}},  // paths are case-sensitive here
    };
    for (const Case& c : cases) {
        RecentDatabaseList list;
        for (const std::string& p : c.added) list.Add(p);
        EXPECT_EQ(list.entries(), c.expected) << c.added.size() << " added";
    }
}

TEST(RecentDatabaseList, DisplayNamesFitThirtyCharactersAndKeepTheFileName) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // Lengths count code points. One character over 30 cuts the path to its first folder, "..."
    // and as many trailing folders as fit, here 29 characters. In the next case /torvek would take
    // the 28 shown to 35, so it goes too. Where /home... and the file name would need 38, the name
    // stands alone, and a name over 30 loses its end, extension included.
    const Case cases[] = {
        {"/home/u/spots.dbm", "/home/u/spots.dbm"},
        {"/home/user/a/b/c/d/e/spots.dbm", "/home/user/a/b/c/d/e/spots.dbm"},   // exactly 30
        {"/home/user/a/b/c/d/ef/spots.dbm", "/home.../a/b/c/d/ef/spots.dbm"},
        {"/home/user/documents/torvek/databases/spots.dbm", "/home.../databases/spots.dbm"},
        {"/home/user/documents/a-very-long-database-name.dbm", "a-very-long-database-name.dbm"},
        {"/home/u/an-even-longer-database-file-name.dbm", "an-even-longer-database-file-n"},
        {"/ホーム/ユーザー/文書/地図/データベース/東京の地点.dbm", "/ホーム.../文書/地図/データベース/東京の地点.dbm"},
    };
    for (const Case& c : cases) {
        const std::string shown = RecentDatabaseList::DisplayName(c.path);
        EXPECT_EQ(shown, c.expected) << c.path;
        // The Japanese result has exactly 30 code points but far more bytes in UTF-8, so a limit
        // measured with size() would fail here.
        EXPECT_LE(text::codePointCount(shown), RecentDatabaseList::kDisplayLength) << c.path;
    }
}

// Three application objects take turns on one profile. The second and third start without the
// values set on the first, so what they hold after LoadSettings came through the profile.
TEST(DevSyncSettings, LiveUnderTheProgramsKeyAndComeBackAfterASave) {
    CDevSyncApp first;
    first.InitProfile();
    EXPECT_EQ(profile::profileKeyPath(), "Software\\Quarrow Corporation\\Torvek\\5.0\\DevSync");
    first.LoadSettings();
    EXPECT_TRUE(first.cardDrive.empty());
    EXPECT_TRUE(first.recent.entries().empty());
    first.cardDrive = "/media/card";
    first.cameraDrive = "/media/camera";
    first.cameraFolder = "/media/camera/DCIM/100TORVK";
    for (const char* p : {"/d/1.dbm", "/d/2.dbm", "/d/3.dbm", "/d/4.dbm", "/d/5.dbm"}) first.recent.Add(p);
    first.SaveSettings();
    // Five paths were added, so /d/1.dbm has dropped out; DBMFile1 holds the newest and DBMFile4
    // the oldest of the four left.
    EXPECT_EQ(profile::GetProfileString("Recent DBMFile List", "DBMFile1"), "/d/5.dbm");
    EXPECT_EQ(profile::GetProfileString("Recent DBMFile List", "DBMFile4"), "/d/2.dbm");
    EXPECT_EQ(profile::GetProfileString("General", "CardDrive"), "/media/card");

    CDevSyncApp second;
    second.InitProfile();
    second.LoadSettings();
    EXPECT_EQ(second.cardDrive, "/media/card");
    EXPECT_EQ(second.cameraDrive, "/media/camera");
    EXPECT_EQ(second.cameraFolder, "/media/camera/DCIM/100TORVK");
    EXPECT_EQ(second.recent.entries(), (Paths{"/d/5.dbm", "/d/4.dbm", "/d/3.dbm", "/d/2.dbm"}));

    // A shorter list clears the entries it no longer fills.
    second.recent.Remove("/d/4.dbm");
    second.recent.Remove("/d/2.dbm");
    second.SaveSettings();
    CDevSyncApp third;
    third.InitProfile();
    third.LoadSettings();
    // The first save put /d/2.dbm in DBMFile4; were that value still there, it would come back as
    // a third entry.
    EXPECT_EQ(third.recent.entries(), (Paths{"/d/5.dbm", "/d/3.dbm"}));
}

// A card or camera folder inside the home (a card copied onto the disk) is kept relative to the
// home, so a copy of the home finds its own copy; one written whole by an older build still reads.
TEST(DevSyncSettings, FoldersInTheHomeAreKeptRelativeToIt) {
    const std::string card = (torvek_testing::dataRoot() / "cards" / "navi").string();
    CDevSyncApp first;
    first.InitProfile();
    // The slash at the end does not survive the save: cards/navi is stored, and the folder loads
    // back without it.
    first.cardDrive = card + "/";
    first.cameraDrive = "/media/camera";
    first.cameraFolder = card + "/DCIM/100TORVK";
    first.SaveSettings();
    EXPECT_EQ(profile::GetProfileString("General", "CardDrive"), "cards/navi");
    EXPECT_EQ(profile::GetProfileString("General", "CameraDrive"), "/media/camera");
    EXPECT_EQ(profile::GetProfileString("General", "CameraFolder"), "cards/navi/DCIM/100TORVK");
    CDevSyncApp second;
    second.InitProfile();
    second.LoadSettings();
    EXPECT_EQ(second.cardDrive, card);
    EXPECT_EQ(second.cameraFolder, card + "/DCIM/100TORVK");
    // Writing to the profile directly bypasses the shortening done by SaveSettings and so leaves a
    // whole path for the third load.
    profile::WriteProfileString("General", "CardDrive", card);
    CDevSyncApp third;
    third.InitProfile();
    third.LoadSettings();
    EXPECT_EQ(third.cardDrive, card);
}

TEST(InitialDriveIndex, FindsTheStoredDriveWithItsSlashElseTheFirst) {
    const Paths drives = {"/", "/media/card/", "/media/camera/"};
    struct Case {
        std::string stored;
        int expected;
    };
    // One missing slash is made up for, so /media/card finds index 1. A doubled slash, another
    // letter case, a drive letter or the bare parent /media match no entry and give 0.
    const Case cases[] = {
        {"/media/card", 1},  {"/media/card/", 1}, {"/media/camera", 2}, {"/media/card//", 0},
        {"/MEDIA/CARD", 0},  // mount points compare exactly
        {"E:", 0},           {"e:\\", 0},         {"", 0},               {"/media", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(devsync::InitialDriveIndex(drives, c.stored), c.expected) << c.stored;
    // Without drives there is no first one to fall back on, and -1 tells that apart from index 0.
    EXPECT_EQ(devsync::InitialDriveIndex({}, "/media/card"), -1);
}

}  // namespace
