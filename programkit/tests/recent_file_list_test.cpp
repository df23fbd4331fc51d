/*
 * Drives a recent file list through the profile store and compares what it holds in memory with
 * what the store holds under its section. Adding puts a path at the front, writing numbers the
 * paths from 1 in that order, and reading replaces what was in memory. The last test needs no
 * store: it takes only the static shortening of a path.
 */
#include "programkit/recent_file_list.h"
#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// Each program names its own section and entries; a list reads back only its own.
TEST(RecentFileList, WritesItsOwnEntriesAndDeletesThoseItNoLongerFills) {
    profile::SetProductRegistryKey("Quarrow Corporation", "Test", "Torvek", "5.0");
    torvek::RecentFileList list("Recent Test List", "File");
    for (const char* p : {"/d/1.dbm", "/d/2.dbm", "/d/3.dbm", "/d/4.dbm"}) list.Add(p);
    // The newest path comes first, so the four adds are written as 4, 3, 2, 1 in File1 to File4.
    list.Write();
    EXPECT_EQ(profile::GetProfileString("Recent Test List", "File1"), "/d/4.dbm");
    EXPECT_EQ(profile::GetProfileString("Recent Test List", "File4"), "/d/1.dbm");

    list.Remove("/d/3.dbm");
    list.Remove("/d/1.dbm");
    list.Write();
    // Two paths are left and fill File1 and File2; the default coming back shows that the entries
    // past them were removed.
    EXPECT_EQ(profile::GetProfileString("Recent Test List", "File3", "gone"), "gone");
    EXPECT_EQ(profile::GetProfileString("Recent Test List", "File4", "gone"), "gone");

    torvek::RecentFileList read("Recent Test List", "File");
    read.Add("/d/stale.dbm");
    read.Read();
    EXPECT_EQ(read.entries(), (Paths{"/d/4.dbm", "/d/2.dbm"}));
    torvek::RecentFileList other("Recent Other List", "File");
    other.Read();
    EXPECT_TRUE(other.entries().empty());
}

TEST(RecentFileList, SkipsEmptyEntriesAndKeepsADuplicateUntilItIsAddedAgain) {
    profile::SetProductRegistryKey("Quarrow Corporation", "Test", "Torvek", "5.0");
    profile::WriteProfileString("Recent Hand List", "File1", "/d/a.dbm");
    profile::WriteProfileString("Recent Hand List", "File2", "");
    profile::WriteProfileString("Recent Hand List", "File3", "/d/b.dbm");
    profile::WriteProfileString("Recent Hand List", "File4", "/d/a.dbm");
    torvek::RecentFileList list("Recent Hand List", "File");
    list.Read();
    EXPECT_EQ(list.entries(), (Paths{"/d/a.dbm", "/d/b.dbm", "/d/a.dbm"}));
    // Adding leaves one copy, at the front, whatever the store held: a, b, a becomes a, b.
    list.Add("/d/a.dbm");
    EXPECT_EQ(list.entries(), (Paths{"/d/a.dbm", "/d/b.dbm"}));
    list.Add("");
    EXPECT_EQ(list.entries(), (Paths{"/d/a.dbm", "/d/b.dbm"}));
}

// The cases a plain "/home/..." path does not reach: a first folder too long to leave room, a
// relative path, a bare file name.
TEST(RecentFileList, DisplayNameKeepsWholePartsWhateverThePathStartsWith) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/a-rather-long-first-folder/x/spots.dbm", ".../spots.dbm"},
        {"projects/torvek/databases/2026/spring/spots.dbm", "projects.../spring/spots.dbm"},
        {"a-database-file-name-that-is-very-long.dbm", "a-database-file-name-that-is-v"},
        {"/home/u/地図/東京の地点.dbm", "/home/u/地図/東京の地点.dbm"},
    };
    // The limit counts characters, not bytes: the bare name is cut after 30, while the last path,
    // 20 characters but 34 bytes in UTF-8, stays whole. The second is shown in 28, since keeping
    // /2026 too would make 33.
    for (const Case& c : cases) EXPECT_EQ(torvek::RecentFileList::DisplayName(c.path), c.shown) << c.path;
}

}  // namespace
