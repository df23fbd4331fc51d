// The installed-map list in the test's own registry store, map sets written by the map-folder
// builder, broadcasts seen by a test endpoint.
#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include "geofetch/wrap/mom_io_wrap.h"
#include "platform/ipc/endpoint.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/ini_file.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace chartsetup;
using namespace chartsetup_testing;
using namespace std::chrono_literals;

// Checks the installed-map list and the detection of map folders against real folders, registry
// slots and broadcast messages. The list tests install folders into slots, load the list, edit it
// in memory and save it, then read the slots straight from the store, so the result does not
// depend on the list's own loading. The detection tests build a folder, set the reported drive
// type through a scoped object and compare the entry that comes back. Tables of inputs and
// expected answers cover prefecture parsing, drive types and size text. A listener has to be open
// before the save whose broadcast it counts.
fs::path root() { return torvek_testing::dataRoot(); }

// Takes the store file as raw text, so a comparison covers the whole file and not just the map
// keys. A file that cannot be opened gives an empty string.
std::string storeText() {
    std::ifstream in(registry::storePath(registry::HKEY_LOCAL_MACHINE));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A default Slot, type 0 with an empty path, is what a cleared slot reads back as. The tests
// compare against Slot{} for that state.
struct Slot {
    uint32_t type = 0;
    std::string path;
    bool operator==(const Slot&) const = default;
};

// Reads one slot past the list, straight from the registry. Type 99 and the bracketed texts mark a
// missing key or value, so that "never written" stays distinct from "written as empty".
Slot readSlot(int i) {
    char name[96];
    std::snprintf(name, sizeof name, CMomIOWrap::kMapKeyFormat, i);
    registry::Key key;
    Slot s;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, name, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return {99, "(no key)"};
    // Each value is checked by itself: a key with a type but no path gives the real type and "(no
    // value)".
    if (key.getDword("Type", s.type) != registry::ERROR_SUCCESS) s.type = 99;
    if (key.getString("Path", s.path) != registry::ERROR_SUCCESS) s.path = "(no value)";
    else s.path = paths::resolveStoredPath(s.path);
    // The path has gone through resolveStoredPath by now, so it can be compared with the plain
    // folder path the test installed.
    return s;
}

// The registered refresh message as another program sees it.
class RefreshListener {
public:
    // The handler captures this, so a listener must stay at the address where it was constructed.
    // Registering the message comes after open and before any save under test.
    RefreshListener() {
        EXPECT_TRUE(endpoint_.open("Listener", [this](ipc::Message m) -> uint32_t {
            // Name and both parameters go into one string, so a wrong argument fails the
            // comparison just as a wrong message does.
            seen_.push_back(m.bytes + " " + std::to_string(m.data) + " " + std::to_string(m.lParam));
            return 1;
        })) << endpoint_.error();
        endpoint_.registerMessage(kRefreshMessage);
    }
    // What arrived; serves until nothing more comes for a moment.
    std::vector<std::string> seen() {
        // Messages are handled while serveFor runs. The loop goes on as long as one arrives within
        // 200 ms, so a second, unwanted broadcast would be collected too.
        while (endpoint_.serveFor(200ms)) {
        }
        return seen_;
    }

private:
    ipc::Endpoint endpoint_;
    std::vector<std::string> seen_;
};

// Builds n folders named set0 to set(n-1) below the data root; the index in the vector matches the
// number in the name.
std::vector<fs::path> makeSets(int n) {
    std::vector<fs::path> sets;
    for (int i = 0; i < n; ++i) sets.push_back(makeMapSet(root() / ("set" + std::to_string(i))));
    return sets;
}

// Puts folder i into slot i with type 1, which gives a table without gaps starting at slot 0.
void installAll(const std::vector<fs::path>& sets) {
    for (size_t i = 0; i < sets.size(); ++i) torvek_testing::installMap(static_cast<int>(i), 1, sets[i].string());
}

TEST(MapSetList, RemovingSlot3Of5RenumbersTheRestAndBroadcastsOnce) {
    const std::vector<fs::path> sets = makeSets(5);
    installAll(sets);
    RefreshListener listener;
    MapSetList list;
    list.Load();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_FALSE(list.Dirty());
    // Index 3 is the fourth folder. The one behind it moves from slot 4 to slot 3, so the expected
    // order is sets 0, 1, 2, 4.
    list.RemoveAt(3);
    EXPECT_TRUE(list.Dirty());
    ASSERT_TRUE(list.Save());
    EXPECT_FALSE(list.Dirty());
    const std::vector<Slot> expected = {{1, sets[0].string()}, {1, sets[1].string()}, {1, sets[2].string()},
                                        {1, sets[4].string()}};
    // The loop runs over the whole table: slots 4 to 15 must read as type 0 with an empty path,
    // not as missing keys, so a save writes the unused slots as well.
    for (int i = 0; i < MapSetList::kSlots; ++i)
        EXPECT_EQ(readSlot(i), i < 4 ? expected[static_cast<size_t>(i)] : Slot{}) << "slot " << i;
    // One element means one broadcast for the save, although several slots changed.
    EXPECT_EQ(listener.seen(), std::vector<std::string>{"WM_QRC_MAPCTRL_REFRESH 0 0"});
}

TEST(MapSetList, ASaveWithoutChangeWritesAndBroadcastsNothing) {
    installAll(makeSets(2));
    RefreshListener listener;
    MapSetList list;
    list.Load();
    const std::string before = storeText();
    // The time is taken as well as the text, because rewriting the file with the same content
    // would leave the text equal.
    const auto written = fs::last_write_time(registry::storePath(registry::HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(storeText(), before);
    EXPECT_EQ(fs::last_write_time(registry::storePath(registry::HKEY_LOCAL_MACHINE)), written);
    EXPECT_TRUE(listener.seen().empty());
}

// Five keys are installed and slot 4 has none. Only slots 2 and 5 hold both a type and a path, so
// they become entries 0 and 1.
TEST(MapSetList, SlotsWithoutTypeOrPathLoadEmptyAndGapsCloseUp) {
    const std::vector<fs::path> sets = makeSets(3);
    torvek_testing::installMap(0, 0, sets[0].string());  // a path without a type
    torvek_testing::installMap(1, 1, std::string());     // a type without a path
    torvek_testing::installMap(2, 1, sets[1].string());
    torvek_testing::installMap(3, 1, std::nullopt);      // a type and no path value
    torvek_testing::installMap(5, 1, sets[2].string());  // after a missing key
    MapSetList list;
    list.Load();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Path, sets[1].string());
    EXPECT_EQ(list[1].Path, sets[2].string());
    EXPECT_EQ(list[0].Type, 1u);
    EXPECT_TRUE(list[2].IsEmpty());
    // Packed in memory: the next save stores the list as it is shown.
    EXPECT_TRUE(list.Dirty());
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(readSlot(0), (Slot{1, sets[1].string()}));
    EXPECT_EQ(readSlot(1), (Slot{1, sets[2].string()}));
    // The folder moved from slot 5 must not remain there too, so everything behind the two packed
    // entries has to read as cleared.
    for (int i = 2; i < MapSetList::kSlots; ++i) EXPECT_EQ(readSlot(i), Slot{}) << i;
}

TEST(MapSetList, ASlotTableWithoutGapsLoadsUnchanged) {
    installAll(makeSets(3));
    MapSetList list;
    list.Load();
    EXPECT_EQ(list.Count(), 3);
    // The counterpart to the gap test: loading by itself must not mark the list as changed.
    EXPECT_FALSE(list.Dirty());
}

TEST(MapSetList, ASaveTheStoreRefusesKeepsAllFormerSlotsAndDoesNotBroadcast) {
    const std::vector<fs::path> sets = makeSets(3);
    installAll(sets);
    RefreshListener listener;
    MapSetList list;
    list.Load();
    // After the removal the list is sets 1, 2; the move swaps them to 2, 1. Both edits touch slots
    // that the refused save must leave alone.
    list.RemoveAt(0);
    list.Move(0, 1);
    // Where the store's temporary file goes a folder stands: every write is refused.
    const fs::path blocker = registry::storePath(registry::HKEY_LOCAL_MACHINE).string() + ".tmp";
    // The child folder makes the blocker non-empty, so an ordinary file removal cannot clear it
    // out of the way.
    fs::create_directories(blocker / "x");
    EXPECT_FALSE(list.Save());
    // The list stays dirty after a refusal. That is what lets the second save below write the same
    // edits without another change.
    EXPECT_TRUE(list.Dirty());
    // Slots 0 to 2 keep their former folders, and slots 3 to 15 still have no key at all, so not
    // even the clearing of unused slots got through.
    for (int i = 0; i < MapSetList::kSlots; ++i)
        EXPECT_EQ(readSlot(i), (i < 3 ? Slot{1, sets[static_cast<size_t>(i)].string()} : Slot{99, "(no key)"})) << i;
    EXPECT_TRUE(listener.seen().empty());
    fs::remove_all(blocker);
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(readSlot(0), (Slot{1, sets[2].string()}));
    EXPECT_EQ(readSlot(1), (Slot{1, sets[1].string()}));
}

TEST(MapSetList, FindComparesTheFoldersThemselves) {
    const std::vector<fs::path> sets = makeSets(2);
    installAll(sets);
    fs::create_directory_symlink(sets[1], root() / "link");
    // This folder exists and differs from set1 just in case, so its -1 shows that another folder
    // was told apart, not that a path was missing. The test needs a case-sensitive file system.
    fs::create_directories(root() / "Set1");
    MapSetList list;
    list.Load();
    struct Case {
        std::string path;
        int found;
    };
    const Case cases[] = {
        {sets[1].string(), 1},
        {sets[1].string() + "/", 1},
        {sets[1].string() + "//", 1},
        {(root() / "link").string(), 1},
        {(root() / "link").string() + "/", 1},
        {(root() / "set0" / ".." / "set0").string(), 0},
        {(root() / "Set1").string(), -1},  // folder names are case-sensitive here
        {(root() / "gone").string(), -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(list.Find(c.path), c.found) << c.path;
}

// The paths here name no real folders, so adding without settings must work from the entry alone.
// Add answers with the index it filled, or -1 when all 16 slots are taken.
TEST(MapSetList, AFullListHasNoFreeSlotAndAddsNothing) {
    MapSetList list;
    list.Load();
    EXPECT_EQ(list.FirstFree(), 0);
    MapSetEntry entry;
    for (int i = 0; i < MapSetList::kSlots; ++i) {
        entry.Path = "/maps/" + std::to_string(i);
        EXPECT_EQ(list.Add(entry, false), i);
    }
    EXPECT_EQ(list.FirstFree(), -1);
    EXPECT_EQ(list.Count(), 16);
    EXPECT_EQ(list.Add(entry, false), -1);
    // Entries 5 to 15 each move down by one, so the free slot appears at the end, at 15, and not
    // at 4 where the entry was removed.
    list.RemoveAt(4);
    EXPECT_EQ(list.FirstFree(), 15);
    EXPECT_EQ(list[4].Path, "/maps/5");
}

// The target index counts in the list after the entry has been taken out.
TEST(MapSetList, MoveTakesTheEntryOutAndInsertsItAtTheTarget) {
    MapSetList list;
    list.Load();
    MapSetEntry entry;
    for (int i = 0; i < 4; ++i) {
        entry.Path = std::to_string(i);
        list.Add(entry, false);
    }
    // Each path is a single digit, so joining them spells the current order.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < list.Count(); ++i) s += list[i].Path;
        return s;
    };
    list.Move(3, 0);
    EXPECT_EQ(order(), "3012");
    // From "3012", taking out the 3 leaves "012", and inserting at index 2 gives "0132". Counting
    // the target before the removal would give "0312".
    list.Move(0, 2);
    EXPECT_EQ(order(), "0132");
    list.Move(1, 1);
    EXPECT_EQ(order(), "0132");
}

TEST(MapSetList, SetWithSettingsWritesThePrefecturesIntoAWriteProtectedIni) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root writes into the protected file anyway
    const fs::path folder = makeMapSet(root() / "set", {.prefCode = "1"});
    // Leaves the owner read permission alone, so the write can succeed only if Set deals with the
    // protection itself.
    fs::permissions(folder / "torvek.ini", fs::perms::owner_read);
    MapSetList list;
    list.Load();
    MapSetEntry entry;
    DetectMapSet(folder.string(), entry);
    // The codes are given out of order on purpose; the file must end up with them ascending, in
    // place of the "1" the folder was built with.
    entry.Prefectures = PrefectureSet::Parse("47,13,2,1");
    ASSERT_TRUE(list.Set(0, entry, true));
    EXPECT_EQ(list[0].Type, 1u);
    EXPECT_EQ(profile::readIniString(folder / "torvek.ini", "MapData", "PrefCode"), "1,2,13,47");
}

// Items are split at commas and read by their leading number, so " 7x" counts as 7. Empty items,
// text without a number and values outside 1 to 47 are dropped. The rest is sorted without
// repeats: "13,,200,5" loses the empty item and 200 and becomes 5, 13.
TEST(PrefectureSet, ParsesAsTheSettingsFileIsRead) {
    struct Case {
        std::string text;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"13,,200,5", {5, 13}},
        {"", {}},
        {"1,2,13", {1, 2, 13}},
        {"47,0,-3,48,1", {1, 47}},
        {" 7x,8", {7, 8}},
        {"abc", {}},
        {"14,", {14}},
    };
    for (const Case& c : cases) {
        const PrefectureSet set = PrefectureSet::Parse(c.text);
        EXPECT_EQ(set.Codes(), c.codes) << c.text;
    }
    EXPECT_EQ(PrefectureSet::Parse("13,,200,5").Format(), "5,13");
    EXPECT_EQ(PrefectureSet().Format(), "");
}

// With drive type 5 the title comes from the disc's own data; with type 3 the same title is
// ignored for the folder name. A disc without tables also falls back to the folder name, while a
// damaged control file gives the fixed title 不明.
TEST(DetectMapSet, ReadsSizeTitleInstallabilityAndPrefecturesFromTheFolder) {
    struct Case {
        const char* name;
        uint32_t drive;
        MapSetSpec spec;
        bool corruptControl;
        std::string title;
        uint32_t installable;
    };
    const Case cases[] = {
        {"disc-newer-D", 5, {.newerLayout = true, .dataCode = 'D', .title = "Kanto disc"}, false, "Kanto disc", 1},
        {"disc-newer-A", 5, {.newerLayout = true, .dataCode = 'A', .title = "Other disc"}, false, "Other disc", 0},
        {"disc-older", 5, {.newerLayout = false, .dataCode = 0, .title = "Old disc"}, false, "Old disc", 1},
        {"disc-broken", 5, {}, true, "不明", 0},
        {"disc-no-tables", 5, {.tables = false}, false, "disc-no-tables", 0},
        {"on-disk", 3, {.title = "Kanto disc"}, false, "on-disk", 0},
    };
    for (const Case& c : cases) {
        MapSetSpec spec = c.spec;
        spec.prefCode = "13,,14";
        const fs::path folder = makeMapSet(root() / c.name, spec);
        if (c.corruptControl) {
            // Opening for both reading and writing keeps the file's content, so only the first 8
            // bytes are replaced and its size, checked below, stays the same.
            std::fstream f(folder / "torvek.dat", std::ios::in | std::ios::out | std::ios::binary);
            f.write("garbage!", 8);
        }
        DriveTypeAs drive(c.drive);
        MapSetEntry entry;
        // Detection fills an entry the caller owns; 7 is a marker that must survive the call.
        entry.Type = 7;
        // The trailing slashes must be gone from the stored path, otherwise one folder could be
        // listed under several spellings.
        ASSERT_TRUE(DetectMapSet(folder.string() + "///", entry));
        EXPECT_EQ(entry.Type, 7u) << "Type is the caller's";
        EXPECT_EQ(entry.Path, folder.string()) << c.name;
        EXPECT_EQ(entry.DriveType, c.drive);
        EXPECT_EQ(entry.Title, c.title) << c.name;
        EXPECT_EQ(entry.Installable, c.installable) << c.name;
        // Size is the control file plus tables.dat where the folder has one.
        const uint64_t expectedSize =
            fs::file_size(folder / "torvek.dat") + (c.spec.tables ? fs::file_size(folder / "tables.dat") : 0);
        EXPECT_EQ(entry.Size, expectedSize) << c.name;
        EXPECT_EQ(entry.Prefectures.Codes(), (std::vector<int>{13, 14})) << c.name;
    }
}

// A disc's files copied to the disk (or a mounted image) read as the disc itself, while the list's
// own detection keeps such a folder an ordinary map set.
TEST(DetectMapDisc, ReadsAFolderOnAnyDriveAsADisc) {
    struct Case {
        const char* name;
        MapSetSpec spec;
        bool corruptControl;
        std::string title;
        uint32_t installable;
    };
    const Case cases[] = {
        {"copy-newer-D", {.newerLayout = true, .dataCode = 'D', .title = "Kanto disc"}, false, "Kanto disc", 1},
        {"copy-newer-A", {.newerLayout = true, .dataCode = 'A', .title = "Other disc"}, false, "Other disc", 0},
        {"copy-older", {.newerLayout = false, .dataCode = 0, .title = "Old disc"}, false, "Old disc", 1},
        {"copy-broken", {}, true, "不明", 0},
        {"copy-no-tables", {.tables = false}, false, "copy-no-tables", 0},
    };
    // The same folders are built again for each drive type, which also undoes the damage done to
    // "copy-broken" in the round before.
    for (const uint32_t drive : {3u, 2u, 5u}) {
        DriveTypeAs as(drive);
        for (const Case& c : cases) {
            MapSetSpec spec = c.spec;
            spec.prefCode = "14,13";
            const fs::path folder = makeMapSet(root() / c.name, spec);
            if (c.corruptControl) {
                std::fstream f(folder / "torvek.dat", std::ios::in | std::ios::out | std::ios::binary);
                f.write("garbage!", 8);
            }
            MapSetEntry disc, set;
            ASSERT_TRUE(DetectMapDisc(folder.string() + "/", disc));
            // The same folder goes through both detections. Path, drive type, size and prefectures
            // do not depend on which one is used; title and installability may.
            DetectMapSet(folder.string(), set);
            EXPECT_EQ(disc.Path, folder.string()) << c.name;
            EXPECT_EQ(disc.DriveType, drive) << c.name;
            EXPECT_EQ(disc.Title, c.title) << c.name << " on " << drive;
            EXPECT_EQ(disc.Installable, c.installable) << c.name << " on " << drive;
            EXPECT_EQ(disc.Size, set.Size) << c.name;
            EXPECT_EQ(disc.Prefectures.Codes(), (std::vector<int>{13, 14})) << c.name;
            // On type 5 the two detections must agree. On types 2 and 3 the list's detection falls
            // back to the folder name and answers not installable.
            if (drive == 5) {
                EXPECT_EQ(set.Title, disc.Title) << c.name;
                EXPECT_EQ(set.Installable, disc.Installable) << c.name;
            } else {
                EXPECT_EQ(set.Title, c.name);
                EXPECT_EQ(set.Installable, 0u) << c.name;
            }
        }
    }
}

TEST(DetectMapSet, AFolderWithoutTheControlFileHasNoSizeAndNoPrefectures) {
    const fs::path folder = root() / "empty";
    fs::create_directories(folder);
    // Prefectures and a tables file are present on purpose: without torvek.dat neither may count,
    // and the title is still the folder name.
    profile::writeIniString(folder / "torvek.ini", "MapData", "PrefCode", "13");
    std::ofstream(folder / "tables.dat") << "tables";
    MapSetEntry entry;
    DetectMapSet(folder.string(), entry);
    EXPECT_EQ(entry.Size, 0u);
    EXPECT_TRUE(entry.Prefectures.IsEmpty());
    EXPECT_EQ(entry.Title, "empty");
}

TEST(DriveTypes, TheSystemAnswersByTheMountHoldingThePath) {
    const fs::path folder = root() / "deleted";
    fs::create_directories(folder);
    // The expected type is taken from the running system, because the test cannot know what kind
    // of drive holds its data root.
    const uint32_t here = CTK2MomIO::SystemDriveType(root().string());
    fs::remove(folder);
    // A deleted folder is asked through its parent.
    EXPECT_EQ(CTK2MomIO::SystemDriveType(folder.string()), here);
    // Here the parent is missing as well, so there is nothing left to ask and the answer is 0.
    EXPECT_EQ(CTK2MomIO::SystemDriveType("no-such-folder/below"), 0u);
    EXPECT_EQ(CTK2MomIO::SystemDriveType(""), 0u);
}

// The magic number alone does not decide: the same one gives 4 for fuse.sshfs and 3 for
// fuse.ntfs-3g, so the type name is needed too. The removable flag turns 3 into 2, but a udf disc
// stays 5 even when removable.
TEST(DriveTypes, TheFileSystemTable) {
    struct Case {
        uint32_t magic;
        std::string type;
        bool removable;
        uint32_t drive;
    };
    const Case cases[] = {
        {0x9660, "iso9660", false, 5},        {0x15013346, "udf", true, 5},    {0x6969, "nfs4", false, 4},
        {0xFF534D42, "cifs", false, 4},       {0xFE534D42, "smb3", false, 4},  {0x65735546, "fuse.sshfs", false, 4},
        {0x65735546, "fuse.rclone", false, 4}, {0x65735546, "fuse.ntfs-3g", false, 3},
        {0x65735546, "fuse.ntfs-3g", true, 2}, {0x01021994, "tmpfs", false, 6}, {0x858458F6, "ramfs", false, 6},
        {0xEF53, "ext4", false, 3},           {0xEF53, "ext4", true, 2},       {0x4d44, "vfat", true, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CTK2MomIO::DriveTypeOfMount(c.magic, c.type, c.removable), c.drive) << c.type;
    EXPECT_TRUE(CTK2MomIO::IsRemovableVolume("/media/user/CARD", "/dev/sdz1"));
    EXPECT_TRUE(CTK2MomIO::IsRemovableVolume("/run/media/user/CARD", "/dev/sdz1"));
    EXPECT_FALSE(CTK2MomIO::IsRemovableVolume("/", "overlay"));
    EXPECT_FALSE(CTK2MomIO::IsRemovableVolume("/mnt", "/dev/../etc"));
}

TEST(DriveTypes, DetectionAsksTheInstalledProbe) {
    const fs::path folder = makeMapSet(root() / "set");
    // The folder stays the same while the answer changes, so the type can come only from the
    // substituted probe. Even 0 is passed on as it is.
    for (uint32_t type : {0u, 2u, 4u, 6u}) {
        DriveTypeAs drive(type);
        MapSetEntry entry;
        DetectMapSet(folder.string(), entry);
        EXPECT_EQ(entry.DriveType, type);
    }
}

// 123456789 / 1024 is 120563.27, which rounds up to 120,564. The last case gives more kilobytes
// than 32 bits can hold.
TEST(SizeText, KilobytesRoundedUpWithCommas) {
    struct Case {
        uint64_t size;
        const char* text;
    };
    const Case cases[] = {{1536, "2KB"}, {0, "0KB"}, {123456789, "120,564KB"}, {1024, "1KB"}, {1025, "2KB"},
                          {999 * 1024, "999KB"}, {1000 * 1024, "1,000KB"}, {uint64_t{5} << 40, "5,368,709,120KB"}};
    for (const Case& c : cases) EXPECT_EQ(FormatSizeText(c.size), c.text) << c.size;
    MapSetEntry e;
    e.DriveType = 5;
    // An entry with size 0 gets picture 7 whatever its drive; with one byte of data the picture
    // follows drive type 5.
    EXPECT_EQ(ImageOfEntry(e), 7);
    e.Size = 1;
    EXPECT_EQ(ImageOfEntry(e), 5);
}

// The sample home's map is an installed map like any other: listed with its size, the picture of
// its drive rather than that of a set without map data, and its prefectures.
TEST(MapSetDetection, TheSampleMapIsMeasuredAndListsItsPrefectures) {
    const fs::path folder = root() / torvek_sample::kMapFolder;
    torvek_sample::writeSampleMap(folder);
    MapSetEntry entry;
    ASSERT_TRUE(DetectMapSet(folder.string(), entry));
    // The sample consists of the control file alone as far as the size goes, so nothing is added
    // for tables.
    EXPECT_EQ(entry.Size, fs::file_size(folder / kControlFile));
    EXPECT_GT(entry.Size, 0u);
    EXPECT_NE(ImageOfEntry(entry), 7) << "the picture of a set without map data";
    EXPECT_EQ(entry.Prefectures, PrefectureSet::Parse(torvek_sample::kMapPrefectures));
    EXPECT_TRUE(entry.Prefectures.Contains(13)) << "Tokyo";
    EXPECT_EQ(entry.Title, "tokyo-station") << "a set on the disk is named by its folder";
}

}  // namespace
