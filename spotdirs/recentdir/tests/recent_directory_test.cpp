// The history directory over .spx files each test writes in its own data root and the history's
// golden files read where they are kept.
#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/mul_div.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/paths/system_folders.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"
#include "spotdirs/recentdir/recent_directory.h"
#include "testing/classes_root.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace recentdir;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
namespace fs = std::filesystem;

namespace {

// Replaces any file already there. Binary mode keeps the bytes as given, and the temporary stream
// closes at the end of its statement, so the file is complete before a directory lists it.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

fs::path dataFile(const char* name) { return torvek_testing::sourcePath(fs::path("spotdirs/recentdir/tests/data") / name); }
fs::path goldenFile(const char* name) { return torvek_testing::sourcePath(fs::path("appservices/tests/data") / name); }

// A copy of one path record that outlives the enumerated array. The field order matters, since the
// tests build entries in braces: {5, "a", 1, id} is attribute, name, order, ID.
struct Entry {
    int32_t attribute;
    std::string name;
    int32_t order;
    std::string id;
    // Compares all four fields, so one EXPECT_EQ against an expected Entry also checks the ID
    // text.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints the fields when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.attribute << ", " << e.name << ", " << e.order << ", " << e.id << "}";
}

// Copies the records out before freeing the array, so the entries stay usable afterwards. They
// come back sorted by order, which lets the tests index them by position.
std::vector<Entry> entriesOf(ISpotContainer* c) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    std::vector<Entry> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({array[i]->Attribute, std::string(com::bstrView(array[i]->Name)), array[i]->Order,
                       spotdirs::objectPathKey(*array[i])});
    spotdirs::freeObjectPathArray(array, count);
    // The sort is stable, so entries with equal order keep the sequence the directory gave them.
    // SpotsWithoutTheUsualChildren has two entries of order 0 and looks those up by name instead
    // of by index.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return out;
}

// Starts from -1, so a call that succeeds without writing the count cannot pass for an empty
// directory.
int32_t countOf(ISpotContainer* c) {
    int32_t n = -1;
    EXPECT_EQ(c->get_Count(&n), com::S_OK);
    return n;
}

// A path record as a host builds it.
struct HostPath {
    OBJECTPATH record{};
    // Takes over the Name and ID of a record made by newObjectPath. The assignment copies the
    // structure only, strings not duplicated, so this object becomes the one owner that the
    // destructor needs.
    HostPath(int32_t attribute, const std::string& name, const std::string& id, int32_t order = 1) {
        OBJECTPATH* made = spotdirs::newObjectPath(attribute, name, order, id);
        record = *made;
        // Frees just the outer block. Clearing Name or ID here would leave the copied record
        // pointing at released strings.
        com::CoTaskMemFree(made);
    }
    ~HostPath() {
        com::SysFreeString(record.Name);
        com::VariantClear(&record.ID);
    }
    // A copy would share Name and ID with the original, and both destructors would release them.
    HostPath(const HostPath&) = delete;
};

std::string pathId(const fs::path& p) { return spotdirs::pathFolderId(kRecentProgId, p.string()); }

// A new RecentDirectory on a folder or file by a kind-1 ID, as a host links one.
com::Ptr<RecentDirectory> openPath(const fs::path& path) {
    auto dir = com::make<RecentDirectory>();
    HostPath own(spotdir::kObjectPathContainer, path.stem().string(), pathId(path));
    // Links without a parent. Success says nothing about the path itself:
    // FilesWithoutSpotsListNothing links a file that does not exist and gets S_OK too. The record
    // is destroyed on return, so the directory must not lean on it later.
    EXPECT_EQ(dir->LinkParent(nullptr, &own.record), com::S_OK);
    return dir;
}

// Rebuilds a record from the copied entry, so an entry can be opened on a directory other than the
// one that listed it. The result code is passed back unchecked because some tests expect a
// failure.
com::HRESULT objectOf(ISpotContainer* c, const Entry& e, com::Ptr<com::IUnknown>& object) {
    HostPath path(e.attribute, e.name, e.id, e.order);
    return c->GetObject(&path.record, object.put());
}

// Reads an opened spot through its property bag. The bag is null when opening failed, so tests
// assert it before calling the readers.
struct Spot {
    com::Ptr<corebag::ICoreBag> bag;
    com::Variant read(const char* name) const {
        com::Variant v;
        // The result code is dropped; callers judge by the variant alone.
        bag->Read(name, &v, nullptr);
        return v;
    }
    // The spot object answers every property; one left unwritten keeps a new object's value.
    bool asNew(const char* name) const {
        // Compares with a newly created spot object, not with fixed defaults, so the tests need
        // not know what a new object holds. A differing type already counts as written.
        auto fresh = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
        com::Variant a = read(name), b;
        fresh->Read(name, &b, nullptr);
        if (a.type() != b.type()) return false;
        // Two objects are never expected to be the same instance, so only whether each is null is
        // compared.
        if (a.type() == com::VT_DISPATCH) return (a.pdispVal == nullptr) == (b.pdispVal == nullptr);
        // Going through text lets one comparison serve numbers and strings alike.
        a.changeType(com::VT_BSTR);
        b.changeType(com::VT_BSTR);
        return com::bstrView(a.bstrVal) == com::bstrView(b.bstrVal);
    }
    // Converts first, so the expected number matches whichever numeric type the property is stored
    // in.
    int32_t number(const char* name) const { return read(name).convertedTo(com::VT_I4).lVal; }
    std::string text(const char* name) const {
        com::Variant v = read(name);
        return v.type() == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : "<none>";
    }
};

Spot spotOf(ISpotContainer* c, const Entry& e) {
    com::Ptr<com::IUnknown> object;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions work only in functions
    // returning void. A failure goes on with a null bag.
    EXPECT_EQ(objectOf(c, e, object), com::S_OK) << e;
    return {object ? object.query<corebag::ICoreBag>() : nullptr};
}

// Returns the first match or null. The pointer leads into the given vector, so that vector must
// outlive its use; a temporary serves only within the same expression.
const Entry* named(const std::vector<Entry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

std::string spotXmlOf(const Entry& e) {
    // The ID of an empty spot text is the bare prefix. Cutting it off leaves the XML, and an ID of
    // another kind or ProgID gives an empty string.
    std::string prefix = spotId("");
    return e.id.compare(0, prefix.size(), prefix) == 0 ? e.id.substr(prefix.size()) : std::string();
}

}  // namespace

TEST(RecentDirectoryModule, RegisteredInTheBaseCategoryAndMadeByProgId) {
    using torvek_testing::classesRootKeyExists;
    const std::string clsid = "CLSID\\" + spotdirs::kRecentDirectory.clsid.toString();
    EXPECT_EQ(spotdirs::kRecentDirectory.clsid.toString(), "{1B83DC91-23F0-11D3-B6E2-00104B59EF72}");
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.RecentDirectory.1", "DisplayName"), "履歴");
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.RecentDirectory.1", "Description"),
              "履歴を表示します。");
    EXPECT_TRUE(classesRootKeyExists(clsid + "\\Implemented Categories\\{BBE47DD0-6E22-11D2-BBA0-0000F8778BB6}"));
    // The second category must be absent as well; together with the missing ISpotSearch below,
    // this pins down that the directory offers no search.
    EXPECT_FALSE(classesRootKeyExists(clsid + "\\Implemented Categories\\{BDDE1220-5C48-11D3-943D-00104B59EF72}"));

    auto root = com::createInstance<ISpotContainer>("SpotDirectoryService.RecentDirectory.1");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.query<corebag::ICoreBag>());
    EXPECT_TRUE(root.query<spotdir::ISpotCodeInfo>());
    EXPECT_TRUE(root.query<spotdir::ISpotCodeInfo2>());
    EXPECT_TRUE(root.query<spotdir::IAuthenticationInfo>());
    EXPECT_TRUE(root.query<spotdir::IConnectionInfo>());
    EXPECT_TRUE(root.query<com::IConnectionPointContainer>());
    EXPECT_FALSE(root.query<spotdir::ISpotSearch>());
    auto errors = root.query<com::ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    for (const com::IID& iid : {spotdir::ISpotContainer::iid, corebag::ICoreBag::iid, spotdir::ISpotCodeInfo::iid,
                                spotdir::ISpotCodeInfo2::iid, spotdir::IAuthenticationInfo::iid,
                                spotdir::IConnectionInfo::iid})
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), com::S_OK);
    // The error-info answer has to agree with the query above: an interface the object does not
    // implement must not be reported as supported.
    EXPECT_NE(errors->InterfaceSupportsErrorInfo(spotdir::ISpotSearch::iid), com::S_OK);
}

TEST(RecentDirectory, OwnPathAndProperties) {
    auto root = com::make<RecentDirectory>();
    // Checks the result code and hands the variant back, so a failing name can also be shown to
    // leave the value empty.
    auto value = [&](const char* name, com::HRESULT expected = com::S_OK) {
        com::Variant v;
        com::Bstr n(name);
        EXPECT_EQ(root->GetProperty(n.get(), &v), expected) << name;
        return v;
    };
    EXPECT_EQ(std::string(com::bstrView(value("Name").bstrVal)), "履歴");
    // 5 is the attribute of the folders and files listed in the tests below, while spots carry 4.
    EXPECT_EQ(value("Attribute").lVal, 5);
    EXPECT_EQ(value("Order").lVal, 1);
    // Nothing has linked this object to a path, so it has no ID to give.
    EXPECT_EQ(value("ID").type(), com::VT_EMPTY);
    // Property names are matched by case: "Name" answers above, "name" fails here.
    for (const char* other : {"name", "Colour", ""}) {
        EXPECT_EQ(value(other, com::E_FAIL).type(), com::VT_EMPTY);
    }

    // Each answer holds its own reference: releasing one leaves the other usable.
    com::Variant first = value("Icon");
    com::Variant second = value("Icon");
    ASSERT_EQ(first.type(), com::VT_DISPATCH);
    ASSERT_TRUE(first.pdispVal);
    EXPECT_EQ(first.pdispVal, second.pdispVal);
    // Assigning an empty variant releases the first reference; the height is then read through the
    // second.
    first = com::Variant();
    com::Variant height = com::getProperty(second.pdispVal, com::DISPID_PICT_HEIGHT);
    height.changeType(com::VT_I4);
    EXPECT_GT(height.lVal, 0);
}

TEST(RecentDirectory, RootListsTheDesktopsFoldersOnly) {
    fs::path desktop = paths::desktopDir();
    fs::create_directories(desktop / "Searches");
    // A well-formed list with one spot, so its absence from the root comes from the root listing
    // folders only and not from the file being unusable.
    writeText(desktop / "loose.spx", "<spotx><body><spotlist><spot><name>x</name></spot></spotlist></body></spotx>");

    auto root = com::make<RecentDirectory>();
    auto entries = entriesOf(root.get());
    // The desktop's one folder, then the home folder under its own name, then the file system
    // root.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Searches");
    EXPECT_EQ(entries[1].name, paths::homeDir().filename().string());
    EXPECT_EQ(entries[2].name, "/");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].order, i + 1);
        EXPECT_EQ(entries[i].attribute, 5);
        auto id = spotdirs::parseFolderId(entries[i].id, kRecentProgId);
        ASSERT_TRUE(id) << entries[i];
        // Folders get handle IDs, not path IDs, so their text cannot be predicted; the test parses
        // them and checks the kind.
        EXPECT_EQ(id->kind, spotdirs::FolderIdKind::Handle);
    }
    EXPECT_EQ(countOf(root.get()), 3);

    // The desktop's folder opens by its handle and lists the file the root left out.
    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(objectOf(root.get(), entries[0], object), com::S_OK);
    auto searches = object.query<ISpotContainer>();
    ASSERT_TRUE(searches);
    // Lists the folder while it is still empty. The listing is kept, so the file written next
    // appears only after Refresh.
    EXPECT_TRUE(entriesOf(searches.get()).empty());
    writeText(desktop / "Searches" / "a.spx", "<spotx/>");
    ASSERT_EQ(searches->Refresh(), com::S_OK);
    auto inside = entriesOf(searches.get());
    ASSERT_EQ(inside.size(), 1u);
    // A file's ID holds its path, so the whole entry can be compared. The name drops the
    // extension.
    EXPECT_EQ(inside[0], (Entry{5, "a", 1, pathId(desktop / "Searches" / "a.spx")}));
}

TEST(RecentDirectory, FolderListsSubFoldersThenSpxFilesByName) {
    fs::path tree = torvek_testing::dataRoot() / "tree";
    fs::create_directories(tree / "2001");
    fs::create_directories(tree / "2000");
    // Hidden folders are left out; with four entries expected below, this one would make a fifth.
    fs::create_directories(tree / ".hidden");
    writeText(tree / "b search.spx", "<spotx/>");
    // The extension matches in either case, and the ID keeps the file name as spelled on disk.
    writeText(tree / "a search.SPX", "<spotx/>");
    writeText(tree / "notes.txt", "not listed");
    // A file merely named "spx" has no extension and must not match the pattern.
    writeText(tree / "spx", "no extension");

    auto dir = openPath(tree);
    auto entries = entriesOf(dir.get());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "2000");
    EXPECT_EQ(entries[1].name, "2001");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i].attribute, 5);
        EXPECT_EQ(entries[i].order, i + 1);
        EXPECT_EQ(spotdirs::parseFolderId(entries[i].id, kRecentProgId)->kind, spotdirs::FolderIdKind::Handle);
    }
    // Files come after the folders, counted on from them.
    EXPECT_EQ(entries[2], (Entry{5, "a search", 3, pathId(tree / "a search.SPX")}));
    EXPECT_EQ(entries[3], (Entry{5, "b search", 4, pathId(tree / "b search.spx")}));

    // A sub-folder entry opens a directory linked to it.
    writeText(tree / "2000" / "march.spx", "<spotx/>");
    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(objectOf(dir.get(), entries[0], object), com::S_OK);
    auto year = object.query<ISpotContainer>();
    ASSERT_TRUE(year);
    com::Ptr<ISpotContainer> parent;
    EXPECT_EQ(year->GetParent(parent.put()), com::S_OK);
    // The cast picks the ISpotContainer part of the object, so that two pointers to the same
    // interface are compared.
    EXPECT_EQ(parent.get(), static_cast<ISpotContainer*>(dir.get()));
    auto months = entriesOf(year.get());
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0], (Entry{5, "march", 1, pathId(tree / "2000" / "march.spx")}));
}

TEST(RecentDirectory, RefreshPicksUpNewFiles) {
    fs::path tree = torvek_testing::dataRoot() / "tree";
    writeText(tree / "first.spx", "<spotx/>");
    auto dir = openPath(tree);
    // Taken before second.spx exists, so the kept listing is known to come from one file.
    EXPECT_EQ(countOf(dir.get()), 1);
    writeText(tree / "second.spx", "<spotx/>");
    EXPECT_EQ(countOf(dir.get()), 1);  // kept until refreshed
    EXPECT_EQ(dir->Refresh(), com::S_OK);
    EXPECT_EQ(countOf(dir.get()), 2);
    EXPECT_TRUE(named(entriesOf(dir.get()), "second"));
}

// The search pane opens the history folder by the disk directory's path ID; another directory's
// ID, or a disk ID of another kind, lists nothing.
TEST(RecentDirectory, TheHistoryFolderOpensByTheDiskDirectorysPathId) {
    fs::path tree = torvek_testing::dataRoot() / "history";
    writeText(tree / "20260101120000.spx", "<spotx/>");
    // Each case differs from the first in one part: the second in the ProgID, the third in the
    // kind number. The folder holds a single file, so a count of 1 shows it was really read.
    const std::pair<std::string, int32_t> cases[] = {
        {"SpotDirectoryService.DiskDirectory.1\t1\t" + tree.string(), 1},
        {"SpotDirectoryService.DeskDirectory.1\t1\t" + tree.string(), 0},
        {"SpotDirectoryService.DiskDirectory.1\t3\t" + tree.string(), 0},
    };
    for (const auto& [id, count] : cases) {
        auto root = com::make<RecentDirectory>();
        com::Ptr<com::IUnknown> object;
        // GetObject succeeds for all three IDs; an ID that is not accepted shows up only as an
        // empty listing.
        ASSERT_EQ(objectOf(root.get(), Entry{5, "履歴", 1, id}, object), com::S_OK) << id;
        auto history = object.query<ISpotContainer>();
        ASSERT_TRUE(history);
        EXPECT_EQ(countOf(history.get()), count) << id;
    }
}

TEST(RecentDirectory, GoldenHistoryFileListsAndOpensItsSpots) {
    auto file = openPath(goldenFile("history_two_spots.spx"));
    auto entries = entriesOf(file.get());
    ASSERT_EQ(entries.size(), 2u);
    // The name is the parsed text, with markup characters as plain characters and not as XML
    // escapes.
    EXPECT_EQ(entries[0].name, "東京タワー & <塔>");
    EXPECT_EQ(entries[0].order, 1);
    // The first character lies outside the 16-bit range and takes a surrogate pair in UTF-16, so
    // the name also checks that pairs survive conversion.
    EXPECT_EQ(entries[1].name, "𠮷野家 ①");
    EXPECT_EQ(entries[1].order, 2);
    for (const auto& e : entries) {
        EXPECT_EQ(e.attribute, 4);
    }

    Spot tower = spotOf(file.get(), entries[0]);
    ASSERT_TRUE(tower.bag);
    EXPECT_EQ(tower.number("Order"), 1);
    EXPECT_EQ(tower.number("PrefCode"), 13);
    EXPECT_EQ(tower.number("HighwayCode"), 0);
    EXPECT_EQ(tower.text("Label"), "東京タワー & <塔>");
    EXPECT_EQ(tower.text("LabelPronounce"), "とうきょうたわー");
    EXPECT_EQ(tower.text("Address"), "東京都港区芝公園4-2-8");
    EXPECT_EQ(tower.text("AddressPronounce"), "");
    EXPECT_EQ(tower.text("ZipCode"), "105-0011");
    EXPECT_EQ(tower.text("Tel"), "03-3433-5111");
    EXPECT_EQ(tower.text("Fax"), "");
    EXPECT_EQ(tower.text("URL"), "http://example.jp/?a=1&b=\"2\"");
    EXPECT_EQ(tower.text("Mail"), "o'neil@example.jp");
    EXPECT_EQ(tower.text("Text"), "展望台 café");
    EXPECT_EQ(tower.text("GenreCode"), "0101");
    EXPECT_EQ(tower.number("Longitude"), -466588928);
    EXPECT_EQ(tower.number("Latitude"), 32113664);
    EXPECT_EQ(tower.number("Attribute"), 4);
    com::Variant id = tower.read("ID");
    id.changeType(com::VT_BSTR);
    // The opened spot carries the ID it was opened by, so a host can take it from the spot and
    // open it again.
    EXPECT_EQ(std::string(com::bstrView(id.bstrVal)), entries[0].id);

    Spot shop = spotOf(file.get(), entries[1]);
    ASSERT_TRUE(shop.bag);
    EXPECT_EQ(shop.number("Order"), 2);
    EXPECT_EQ(shop.number("PrefCode"), -1);
    EXPECT_EQ(shop.number("HighwayCode"), 1234);
    EXPECT_EQ(shop.text("Label"), "𠮷野家 ①");
    EXPECT_EQ(shop.text("LabelPronounce"), "よしのや");
    EXPECT_EQ(shop.text("Address"), "大阪府");
    EXPECT_EQ(shop.text("AddressPronounce"), "おおさかふ");
    EXPECT_EQ(shop.text("Fax"), "06-0000-0000");
    EXPECT_EQ(shop.text("GenreCode"), "0202");
    EXPECT_EQ(shop.number("Longitude"), 128812288);
    EXPECT_EQ(shop.number("Latitude"), 32880512);

    // The genre's picture is EmptyDir's, lifted by half its height plus five pixels.
    auto codes = spotdirs::SpotDirectory::createFromText<spotdir::ISpotCodeInfo2>(spotdirs::kEmptyDirectory.progId);
    ASSERT_TRUE(codes);
    for (const Spot* spot : {&tower, &shop}) {
        com::Bstr code(spot->text("GenreCode"));
        com::Ptr<com::IPictureDisp> expected;
        // A genre may have no picture in EmptyDir. Then the spot must keep a new object's Picture,
        // and there is no height from which to check the offset.
        if (com::FAILED(codes->GetPictureFromCode(code.get(), expected.put())) || !expected) {
            EXPECT_TRUE(spot->asNew("Picture"));
            continue;
        }
        com::Variant picture = spot->read("Picture");
        ASSERT_EQ(picture.type(), com::VT_DISPATCH);
        com::Variant height = com::getProperty(picture.pdispVal, com::DISPID_PICT_HEIGHT);
        height.changeType(com::VT_I4);
        // Picture heights are in HIMETRIC, 2540 to the inch, with 96 pixels to the inch. Each
        // integer division truncates: a height of 847 halves to 423, 423 * 96 / 2540 gives 15
        // pixels, plus 5 is 20, and 20 * 2540 / 96 gives an OffsetY of 529. Reordering the steps
        // changes the rounding and can break equality.
        EXPECT_EQ(spot->number("OffsetY"), geostore::mulDivOrMinusOne(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96));
    }
}

TEST(RecentDirectory, SpotIdsOpenInAnyDirectoryObject) {
    auto file = openPath(goldenFile("history_two_spots.spx"));
    auto entries = entriesOf(file.get());
    ASSERT_EQ(entries.size(), 2u);
    // A fresh root that never saw the file opens the entry from its ID alone.
    auto other = com::createInstance<ISpotContainer>("SpotDirectoryService.RecentDirectory.1");
    ASSERT_TRUE(other);
    Spot shop = spotOf(other.get(), entries[1]);
    ASSERT_TRUE(shop.bag);
    EXPECT_EQ(shop.text("Label"), "𠮷野家 ①");
    EXPECT_EQ(shop.number("HighwayCode"), 1234);
    EXPECT_EQ(shop.number("Latitude"), 32880512);
}

TEST(RecentDirectory, EmptyHistoryFileHasNoEntries) {
    auto file = openPath(goldenFile("history_empty.spx"));
    EXPECT_EQ(countOf(file.get()), 0);
}

TEST(RecentDirectory, SpotsWithoutTheUsualChildren) {
    auto file = openPath(dataFile("partial_spots.spx"));
    auto entries = entriesOf(file.get());
    // Two identical spots give one entry; the element that is not a spot gives none.
    ASSERT_EQ(entries.size(), 4u);
    const Entry* unnamed = named(entries, "");
    const Entry* wordy = named(entries, "数字でない順番");
    // Both pointers are asserted before use, since a lookup that finds nothing gives null.
    ASSERT_TRUE(unnamed && wordy);
    // A spot with no order, like one whose order is not a number, is listed as 0, and a missing
    // name as an empty string.
    EXPECT_EQ(unnamed->order, 0);
    EXPECT_EQ(wordy->order, 0);
    EXPECT_EQ(entries[2].name, "同じ地点");
    EXPECT_EQ(entries[2].order, 7);

    Spot bare = spotOf(file.get(), *unnamed);
    ASSERT_TRUE(bare.bag);
    EXPECT_EQ(bare.number("PrefCode"), 27);
    EXPECT_EQ(bare.text("Address"), "大阪府");
    // The listing and the opened spot differ here: the entry shows order 0, but the spot's Order
    // is left unwritten, as are the other properties with no source element.
    for (const char* absent : {"Label", "Order", "Longitude", "Latitude", "GenreCode", "Picture", "OffsetY"}) {
        EXPECT_TRUE(bare.asNew(absent)) << absent;
    }

    Spot placed = spotOf(file.get(), entries[2]);
    ASSERT_TRUE(placed.bag);
    EXPECT_EQ(placed.number("Order"), 7);
    EXPECT_EQ(placed.number("Longitude"), 100);
    EXPECT_EQ(placed.number("Latitude"), 200);
    // Picture and OffsetY follow from the genre, so a spot without one leaves all three untouched.
    EXPECT_TRUE(placed.asNew("GenreCode"));
    EXPECT_TRUE(placed.asNew("Picture"));
    EXPECT_TRUE(placed.asNew("OffsetY"));

    // A known genre brings EmptyDir's picture, lifted by half its height plus five pixels; without
    // a position the spot has no coordinates.
    ASSERT_EQ(entries[3].name, "駅");
    Spot station = spotOf(file.get(), entries[3]);
    ASSERT_TRUE(station.bag);
    EXPECT_EQ(station.text("GenreCode"), "TK010101");
    com::Variant picture = station.read("Picture");
    ASSERT_EQ(picture.type(), com::VT_DISPATCH);
    ASSERT_TRUE(picture.pdispVal);
    com::Variant height = com::getProperty(picture.pdispVal, com::DISPID_PICT_HEIGHT);
    height.changeType(com::VT_I4);
    // A height of 0 would reduce the formula below to the fixed five pixels, 5 * 2540 / 96 or 132,
    // and no longer show that the picture's size counts.
    ASSERT_GT(height.lVal, 0);
    EXPECT_EQ(station.number("OffsetY"), geostore::mulDivOrMinusOne(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96));
    EXPECT_TRUE(station.asNew("Longitude"));
    EXPECT_TRUE(station.asNew("Latitude"));
}

TEST(RecentDirectory, FilesWithoutSpotsListNothing) {
    for (const char* name : {"no_spotlist.spx", "not_xml.spx"}) {
        auto file = openPath(dataFile(name));
        int32_t count = -1;
        // A file with no spot list, or one that is not XML, is an empty directory and not an
        // error: the call succeeds with 0.
        EXPECT_EQ(file->get_Count(&count), com::S_OK) << name;
        EXPECT_EQ(count, 0) << name;
    }
    // The file is never created; a path that leads nowhere also counts as empty.
    auto missing = openPath(torvek_testing::dataRoot() / "gone.spx");
    EXPECT_EQ(countOf(missing.get()), 0);
}

TEST(RecentDirectory, UnreadableSpotIdsFail) {
    auto dir = com::make<RecentDirectory>();
    const std::string progId(kRecentProgId);
    // In turn: no text, no markup, an element left open, a well-formed element that is not a spot,
    // and a declaration with no element.
    const char* const texts[] = {
        "",
        "not XML at all",
        "<spot><name>cut short</name>",
        "<place><name>another element</name></place>",
        "<?xml version=\"1.0\"?>",
    };
    for (const char* text : texts) {
        com::Ptr<com::IUnknown> object;
        // spotId puts the correct prefix before each text, so the failure comes from the text and
        // not from the ID's form.
        EXPECT_EQ(objectOf(dir.get(), Entry{4, "x", 1, spotId(text)}, object), com::E_FAIL) << text;
        EXPECT_FALSE(object) << text;
    }
    // A spot text under another directory's name, or as another kind, is not this directory's.
    for (const std::string& id : {std::string("SpotDirectoryService.DiskDirectory.1\t3\t<spot><name>x</name></spot>"),
                                  progId + "\t1\t<spot><name>x</name></spot>", std::string("<spot/>")}) {
        com::Ptr<com::IUnknown> object;
        EXPECT_EQ(objectOf(dir.get(), Entry{4, "x", 1, id}, object), com::E_FAIL) << id;
    }
}

TEST(RecentDirectory, ExternalEntitiesAndDtdsAreNeverRead) {
    fs::path secret = torvek_testing::dataRoot() / "secret.txt";
    // A marker that occurs nowhere else in the data, so finding it in a name or ID proves the file
    // was read.
    writeText(secret, "SECRET-CONTENT");
    writeText(torvek_testing::dataRoot() / "evil.dtd", "<!ENTITY leak SYSTEM \"secret.txt\">");

    // In a host's spot ID.
    std::string xml = "<!DOCTYPE spot [<!ENTITY leak SYSTEM \"file://" + secret.string() +
                      "\">]>\n<spot><order>3</order><name>a&leak;b</name></spot>";
    auto dir = com::make<RecentDirectory>();
    com::Ptr<com::IUnknown> object;
    // An unresolved external entity does not make the spot unreadable: it opens, and its other
    // fields, such as the order, still arrive.
    ASSERT_EQ(objectOf(dir.get(), Entry{4, "x", 1, spotId(xml)}, object), com::S_OK);
    Spot spot{object.query<corebag::ICoreBag>()};
    ASSERT_TRUE(spot.bag);
    EXPECT_EQ(spot.number("Order"), 3);
    EXPECT_EQ(spot.text("Label").find("SECRET"), std::string::npos);

    // In a history file, through an external DTD beside it and an entity naming the file.
    fs::path file = torvek_testing::dataRoot() / "evil.spx";
    // Two routes to the same file: "direct" is declared inside the document, while "leak" exists
    // only in evil.dtd and would need that DTD loaded first.
    writeText(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE spotx SYSTEM \"evil.dtd\" [<!ENTITY direct SYSTEM \"secret.txt\">]>\n"
                    "<spotx><body><spotlist><spot><order>1</order><name>n&direct;</name></spot>"
                    "<spot><order>2</order><name>m&leak;</name></spot></spotlist></body></spotx>");
    auto listed = openPath(file);
    auto entries = entriesOf(listed.get());
    // Both spots must still be listed; dropping them would let the checks below pass without
    // testing anything.
    EXPECT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.name.find("SECRET"), std::string::npos) << e;
        // The ID is searched too, because it carries the spot's XML and expanded content could end
        // up there even if the name stayed free of it.
        EXPECT_EQ(e.id.find("SECRET"), std::string::npos) << e;
    }
}

TEST(RecentDirectory, CharactersBeyondShiftJisComeBackWhole) {
    fs::path file = torvek_testing::dataRoot() / "wide.spx";
    // The file declares Shift_JIS but writes the characters as numeric references, so its bytes
    // are plain ASCII. U+20BB7, for example, becomes the UTF-16 pair D842 DFB7 once parsed.
    writeText(file, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
                    "<spotx><body><spotlist><spot><order>1</order><name>&#x20BB7;&#x1F5FE;&#xE9;</name>"
                    "</spot></spotlist></body></spotx>");
    auto dir = openPath(file);
    auto entries = entriesOf(dir.get());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "𠮷🗾é");
    // Also fails if the ID lacks the kind-3 prefix, since spotXmlOf then returns an empty string.
    EXPECT_NE(spotXmlOf(entries[0]).find("<spot>"), std::string::npos);
    // A second directory that never saw the file has only the ID to work from, so the label comes
    // back whole only if the XML text inside the ID kept these characters despite the file's
    // declared encoding.
    auto other = com::make<RecentDirectory>();
    Spot spot = spotOf(other.get(), entries[0]);
    ASSERT_TRUE(spot.bag);
    EXPECT_EQ(spot.text("Label"), "𠮷🗾é");
}
