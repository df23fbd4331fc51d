// The data-location values with their defaults, the path helpers and the application id.
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_locations.h"
#include "platform/registry/registry.h"
#include "testing/classes_root.h"
#include "testing/data_root.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace contentsetup;
namespace fs = std::filesystem;

// The path helpers work on the text alone, so none of these paths has to exist.
TEST(ContentSetupPaths, AddTrailingBackslashFolderOfPathStartFolderOf) {
    EXPECT_EQ(AddTrailingBackslash("/data"), "/data/");
    EXPECT_EQ(AddTrailingBackslash("/data/"), "/data/");
    // An empty path becomes the root, so it can no longer be told from a real folder afterwards.
    EXPECT_EQ(AddTrailingBackslash(""), "/");
    struct Folder { const char* path; const char* folder; };
    // A dot in the last part marks a file name, which is cut off: "/data/Guide.dbs" gives
    // "/data/". "/data" has no dot and stays whole, and the dot in "/a.b/c" does not count because
    // it belongs to a folder.
    for (const Folder& c : {Folder{"/data/Guide.dbs", "/data/"}, Folder{"/data/", "/data/"}, Folder{"/data", "/data"},
                            Folder{"/a.b/c", "/a.b/c"}, Folder{"", ""}, Folder{"/Guide.dbs", "/"}})
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    struct Start { const char* path; const char* file; const char* start; };
    // Only the given file name is cut, so "/data/Other.dbs" stays as it is when Guide.dbs is asked
    // for. The slash before the name goes too, except at the root, where "/Guide.dbs" must give
    // "/" and not an empty path.
    for (const Start& c : {Start{"/data/", "Address.dbs", "/data/"}, Start{"/Guide.dbs", "Guide.dbs", "/"},
                           Start{"/data/Guide.dbs", "Guide.dbs", "/data"}, Start{"/data/Other.dbs", "Guide.dbs", "/data/Other.dbs"},
                           Start{"", "Guide.dbs", ""}})
        EXPECT_EQ(StartFolderOf(c.path, c.file), c.start) << c.path;
}

TEST(ContentSetupPaths, SamePlaceSeesThroughLinksAndTrailingSlashes) {
    const fs::path real = torvek_testing::dataRoot() / "real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, torvek_testing::dataRoot() / "link");
    EXPECT_TRUE(SamePlace(real.string() + "/", (torvek_testing::dataRoot() / "link/").string()));
    // Guide.dbs exists in neither folder, so the link has to be resolved in the part of the path
    // that is there.
    EXPECT_TRUE(SamePlace(real.string() + "/Guide.dbs", (torvek_testing::dataRoot() / "link/Guide.dbs").string()));
    EXPECT_TRUE(SamePlace(real.string(), real.string() + "/"));
    EXPECT_FALSE(SamePlace(real.string(), (torvek_testing::dataRoot() / "other").string()));
    // Two empty paths are equal as text but name no place, so they do not match.
    EXPECT_FALSE(SamePlace("", ""));
}

TEST(ContentSetupPaths, FreeSpaceOfAFileNotYetThereAnswersForItsFolder) {
    const std::string missing = (torvek_testing::dataRoot() / "no/such/Guide.dbs").string();
    // This check is needed beside the next one: two failed queries both answering 0 would pass as
    // equal.
    EXPECT_GT(GetFreeDiskSpace(missing), 0u);
    EXPECT_EQ(GetFreeDiskSpace(missing), GetFreeDiskSpace(torvek_testing::dataRoot().string()));
}

TEST(ContentSetupRegistry, SizesFallBackBelowOne) {
    struct Case { const char* name; std::optional<uint32_t> value; int fallback; int expected; };
    // A missing value and 0 both give the fallback, and 120 is taken as stored. 0xFFFFFFFF becomes
    // -1 as a signed int, which is below one, so 43 is used.
    for (const Case& c : {Case{kLFileSizeValue, std::nullopt, 195, 195}, Case{kLFileSizeValue, 0u, 195, 195},
                          Case{kSFileSizeValue, 120u, 43, 120}, Case{kSFileSizeValue, 0xFFFFFFFFu, 43, 43}}) {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kStreetDirectoryKey, registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        // The cases share one key, so a value left by an earlier case or test must go first, or
        // the missing-value case would read it. It may not exist, so the result is not checked.
        key.deleteValue(c.name);
        if (c.value) key.setDword(c.name, *c.value);
        EXPECT_EQ(ReadSizeMb(kStreetDirectoryKey, c.name, c.fallback), c.expected) << c.name;
    }
    EXPECT_EQ(ReadMachineString(kStreetDirectoryKey, kAddressLFileValue, kDefaultDetailedFile), "Adr_L.dbs");
    WriteMachineString(kStreetDirectoryKey, kAddressLFileValue, "Big.dbs");
    EXPECT_EQ(ReadMachineString(kStreetDirectoryKey, kAddressLFileValue, kDefaultDetailedFile), "Big.dbs");
}

TEST(ContentSetupRegistry, InstalledPathIsTheStoredOneWhenThere) {
    // Nothing creates this file, so the stored path comes back without a check that it exists.
    WriteMachineString(kVenueDirectoryKey, kDataPath1, "/x/Guide.dbs");
    EXPECT_EQ(GetInstalledDataPath(kVenueDirectoryKey, kDefaultGuideFile), "/x/Guide.dbs");
}

TEST(ContentSetupRegistry, AppIdIsWrittenAndRemovedButTheAppIdKeyStays) {
    // Registration makes two keys: one named by the id, holding the application's name, and one
    // named by the executable, whose AppID value points back to the id.
    const std::string idKey = std::string("AppID\\") + kAppId;
    const std::string exeKey = std::string("AppID\\") + kAppIdExe;
    ASSERT_TRUE(RegisterAppId());
    EXPECT_EQ(torvek_testing::classesRootValue(idKey), "ContentSetup");
    EXPECT_EQ(torvek_testing::classesRootValue(exeKey, "AppID"), kAppId);
    ASSERT_TRUE(UnregisterAppId());
    EXPECT_FALSE(torvek_testing::classesRootKeyExists(idKey));
    EXPECT_FALSE(torvek_testing::classesRootKeyExists(exeKey));
    // Other applications keep their entries under the same parent key, so removal may take only
    // the two subkeys.
    EXPECT_TRUE(torvek_testing::classesRootKeyExists("AppID"));
    EXPECT_TRUE(UnregisterAppId()) << "nothing left to remove is no failure";
}

// The start-up rights message hangs on this: a machine store the user cannot replace (its file or
// its folder read-only) is not writable; a store not made yet is.
TEST(ContentSetupRegistry, TheMachineStoreIsWritableOnlyWhereTheUserMayReplaceIt) {
    // Root passes permission checks whatever the mode bits say, so the read-only cases below would
    // look writable to it.
    TORVEK_RUN_AS_ORDINARY_USER();
    namespace fs = std::filesystem;
    const fs::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    const fs::path folder = store.parent_path();
    EXPECT_TRUE(MachineStoreWritable());
    fs::permissions(store, fs::perms::owner_read);
    EXPECT_FALSE(MachineStoreWritable()) << "read-only store file";
    // The file is made writable again before the folder is locked, so the next refusal can only
    // come from the folder.
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
    // The execute bit stays so that the store can still be reached. Only the write bit, needed to
    // replace a file in the folder, is missing.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(MachineStoreWritable()) << "read-only folder";
    // Removing the store needs write permission on its folder, so this has to come first.
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove(store);
    EXPECT_TRUE(MachineStoreWritable()) << "no store yet";
}

}  // namespace
