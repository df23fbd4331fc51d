// The file directory over a folder tree each test makes in its own data root.
#include "corebag/corebag_interfaces.h"
#include "geostore/coord_unit.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/paths/system_folders.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/diskdir/disk_directory.h"
#include "spotdirs/diskdir/file_icons.h"
#include "spotdirs/diskdir/file_info.h"
#include "testing/classes_root.h"
#include "testing/data_root.h"

#include <QImage>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

using namespace diskdir;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
namespace fs = std::filesystem;

namespace {

// Positions are in 1/256 arc-second, so a minute is 60 * 256 = 15360 and a degree is 60 of those,
// 921600.
constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr int32_t kMinute = 15360;

registry::Key settingsKey() {
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    return key;
}

// Writes the count and the numbered values, then reloads, because the module keeps the patterns it
// has read and would not notice the registry change by itself. Older values under the key are not
// removed here.
void setPatterns(const std::vector<std::string>& patterns) {
    auto key = settingsKey();
    key.setDword("Extensions", static_cast<uint32_t>(patterns.size()));
    for (size_t i = 0; i < patterns.size(); ++i) key.setString("Extension#" + std::to_string(i), patterns[i]);
    reloadPatternsForTesting();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The reference letters and the numerator/denominator pairs for degrees, minutes and seconds, in
// that order. Zero denominators are allowed so that tests can write broken positions.
struct Gps {
    const char* latRef;
    std::vector<std::pair<uint32_t, uint32_t>> lat;
    const char* lonRef;
    std::vector<std::pair<uint32_t, uint32_t>> lon;
};

// A small JPEG with the GPS tags and description given, written through libexiv2.
void writeJpeg(const fs::path& path, const std::optional<Gps>& gps, const std::string& description = {}) {
    fs::create_directories(path.parent_path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // Qt writes a real JPEG first because libexiv2 opens an existing image and adds tags to it.
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG"));
    auto file = Exiv2::ImageFactory::open(path.string());
    file->readMetadata();
    // This is a copy of the image's tags, so the changes reach the file only through setExifData
    // followed by writeMetadata.
    Exiv2::ExifData exif = file->exifData();
    if (gps) {
        auto rationals = [](const std::vector<std::pair<uint32_t, uint32_t>>& v) {
            Exiv2::URationalValue value;
            for (auto [n, d] : v) value.value_.push_back({n, d});
            return value;
        };
        exif["Exif.GPSInfo.GPSLatitudeRef"] = gps->latRef;
        auto lat = rationals(gps->lat);
        // add clones the value it is given, so the local lat and lon may go out of scope before
        // the file is written.
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &lat);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = gps->lonRef;
        auto lon = rationals(gps->lon);
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &lon);
    }
    if (!description.empty()) exif["Exif.Image.ImageDescription"] = description;
    file->setExifData(exif);
    file->writeMetadata();
}

// A listed path record copied into plain values, so it outlives the array it came from and can be
// handed back later as a host would do. The id is the record's ID in its text form.
struct Entry {
    int32_t attribute;
    std::string name;
    int32_t order;
    std::string id;
    bool operator==(const Entry&) const = default;
};

// Lets a failed expectation print the entry it was about, as objectOf does.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.attribute << ", " << e.name << ", " << e.order << ", " << e.id << "}";
}

// Copies the names and IDs out before the array is freed, then sorts by Order so that tests can
// index the entries whatever order the array had. A failed listing that leaves the count at 0
// gives an empty vector, and the result code goes back to the caller to check.
com::HRESULT entriesOf(ISpotContainer* c, std::vector<Entry>& out) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    com::HRESULT hr = c->EnumObjectPath(&array, &count);
    out.clear();
    for (int32_t i = 0; i < count; ++i)
        out.push_back({array[i]->Attribute, std::string(com::bstrView(array[i]->Name)), array[i]->Order,
                       spotdirs::objectPathKey(*array[i])});
    spotdirs::freeObjectPathArray(array, count);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return hr;
}

// For listings that must succeed; use the two-argument form where a failure is expected.
std::vector<Entry> entriesOf(ISpotContainer* c) {
    std::vector<Entry> out;
    EXPECT_EQ(entriesOf(c, out), com::S_OK);
    return out;
}

// A path record as a host builds it.
struct HostPath {
    // The record takes over the Name and ID of the one newObjectPath made, and only the outer
    // block is freed in the constructor. The destructor then releases the two, which is why
    // copying is deleted: a second holder would free them again.
    OBJECTPATH record{};
    HostPath(int32_t attribute, const std::string& name, const std::string& id, int32_t order = 1) {
        OBJECTPATH* made = spotdirs::newObjectPath(attribute, name, order, id);
        record = *made;
        com::CoTaskMemFree(made);
    }
    ~HostPath() {
        com::SysFreeString(record.Name);
        com::VariantClear(&record.ID);
    }
    HostPath(const HostPath&) = delete;
};

// A new DiskDir on a folder by a kind-1 ID, as the navigation program opens its favourites.
com::Ptr<DiskDirectory> openFolder(const fs::path& folder) {
    auto dir = com::make<DiskDirectory>();
    HostPath path(spotdir::kObjectPathContainer, "folder", spotdirs::pathFolderId(kDiskProgId, folder.string()));
    // Linking only stores where the folder is. It succeeds for a missing folder or a plain file
    // too, and the failure shows at the first get_Count or listing.
    EXPECT_EQ(dir->LinkParent(nullptr, &path.record), com::S_OK);
    return dir;
}

// Rebuilds a path record from the entry, so the object is reached through the ID text alone and
// not through the record the listing returned. Tests of bad IDs pass the failure code they expect.
com::Ptr<com::IUnknown> objectOf(ISpotContainer* c, const Entry& e, com::HRESULT expected = com::S_OK) {
    HostPath path(e.attribute, e.name, e.id, e.order);
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(c->GetObject(&path.record, object.put()), expected) << e;
    return object;
}

// Gives the first entry of that name, or null. The pointer leads into the caller's vector and must
// not be kept longer than it. Names are not unique in a listing: a.lls and a.url both show as "a".
const Entry* named(const std::vector<Entry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

struct Spot {
    com::Ptr<corebag::ICoreBag> bag;
    com::Variant read(const char* name) const {
        com::Variant v;
        bag->Read(name, &v, nullptr);
        return v;
    }
    int32_t number(const char* name) const { return read(name).convertedTo(com::VT_I4).lVal; }
    std::string text(const char* name) const {
        com::Variant v = read(name);
        return v.type() == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : "<none>";
    }
};

// Opens a file by its path ID without listing the folder first, so files that the patterns leave
// out, such as plain.txt or scaled.jpeg, can be opened as well. Attribute 0 and Order 3 are fixed
// here, and tests check that they come back from the spot.
Spot spotOfFile(const fs::path& file) {
    auto dir = openFolder(file.parent_path());
    HostPath path(0, file.stem().string(), spotdirs::pathFolderId(kDiskProgId, file.string()), 3);
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(dir->GetObject(&path.record, object.put()), com::S_OK) << file;
    return {object ? object.query<corebag::ICoreBag>() : nullptr};
}

class DiskDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = torvek_testing::dataRoot() / "tree";
        fs::create_directories(tree);
        // notes.txt, plain.txt and .jpeg files match none of these, which some tests rely on.
        setPatterns({"*.lls", "*.url", "*.jpg"});
    }
    void TearDown() override {
        std::error_code ec;
        // Two tests take the write permission from locked.jpg, and it is given back here. The
        // error code is ignored, so a failure does not stop the rest of the cleanup.
        if (fs::exists(tree / "locked.jpg")) fs::permissions(tree / "locked.jpg", fs::perms::owner_all, ec);
        // The key goes first and the reload second. The other way round, the module would carry
        // this test's patterns into the next one.
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kSettingsKey);
        reloadPatternsForTesting();
    }
    fs::path tree;
};

std::string pathId(const fs::path& p) { return spotdirs::pathFolderId(kDiskProgId, p.string()); }

}  // namespace

// Checks the registry entries and the interfaces the object answers to. ISpotSearch is answered
// although Search itself returns E_NOTIMPL, so a client cannot take the interface as a sign that
// searching works.
TEST(DiskDirectoryModule, RegisteredInTheBaseCategoryAndMadeByProgId) {
    using torvek_testing::classesRootKeyExists;
    const std::string clsid = "CLSID\\" + spotdirs::kDiskDirectory.clsid.toString();
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.DiskDirectory.1", "DisplayName"), "ファイル");
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.DiskDirectory.1", "Description"),
              "ファイルを表示します。");
    EXPECT_TRUE(classesRootKeyExists(clsid + "\\Implemented Categories\\{BBE47DD0-6E22-11D2-BBA0-0000F8778BB6}"));
    EXPECT_FALSE(classesRootKeyExists(clsid + "\\Implemented Categories\\{BDDE1220-5C48-11D3-943D-00104B59EF72}"));

    auto root = com::createInstance<ISpotContainer>("SpotDirectoryService.DiskDirectory.1");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.query<spotdir::ISpotSearch>());
    EXPECT_TRUE(root.query<spotdir::IAuthenticationInfo>());
    EXPECT_FALSE(root.query<spotdir::ISpotCodeInfo>());
    EXPECT_FALSE(root.query<spotdir::ISpotCodeInfo2>());
    EXPECT_FALSE(root.query<spotdir::ISpotSearching>());
    EXPECT_FALSE(root.query<spotdir::IDirectoryServiceInfo>());
}

TEST_F(DiskDirectoryTest, RootIsTheDesktopWithHomeAndTheFileSystem) {
    fs::path desktop = paths::desktopDir();
    fs::create_directories(desktop / "Maps");
    fs::create_directories(desktop / ".cache");
    writeText(desktop / "loose.lls", "[MapShortcut]\nLLS=1,2,3\n");

    auto root = com::make<DiskDirectory>();
    auto value = [&](const char* name) {
        com::Variant v;
        com::Bstr n(name);
        EXPECT_EQ(root->GetProperty(n.get(), &v), com::S_OK) << name;
        return v;
    };
    EXPECT_EQ(std::string(com::bstrView(value("Name").bstrVal)), "デスクトップ");
    EXPECT_EQ(value("Attribute").lVal, 5);
    EXPECT_EQ(value("Order").lVal, 1);
    // This object was made without a path to link to, so it has no ID to give.
    EXPECT_EQ(value("ID").type(), com::VT_EMPTY);
    com::Variant other;
    com::Bstr colour("Icon");
    EXPECT_EQ(root->GetProperty(colour.get(), &other), com::E_FAIL);

    auto entries = entriesOf(root.get());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Maps");
    EXPECT_EQ(entries[1].name, paths::homeDir().filename().string());
    EXPECT_EQ(entries[2].name, "/");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].order, i + 1);
        EXPECT_EQ(entries[i].attribute, 5);
        // Listed folders carry IDs of kind 2, which stand for handles held by the listing object.
        // Listed files carry kind 1 with their full path.
        EXPECT_TRUE(entries[i].id.starts_with("SpotDirectoryService.DiskDirectory.1\t2\t")) << entries[i].id;
    }
    int32_t n = 0;
    EXPECT_EQ(root->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 3);

    // The home folder opened from the root lists the desktop among its folders.
    auto home = objectOf(root.get(), entries[1]).query<ISpotContainer>();
    ASSERT_TRUE(home);
    EXPECT_TRUE(named(entriesOf(home.get()), "Desktop"));
}

// Folders come first and files after, each group sorted by file name in byte order, with Order
// running from 1 through both. The shown name drops the extension.
TEST_F(DiskDirectoryTest, FolderListsSubFoldersThenMatchingFilesByName) {
    fs::create_directories(tree / "sub2");
    fs::create_directories(tree / "sub1");
    fs::create_directories(tree / ".hidden");
    fs::create_directories(tree / "elsewhere" / "inner");
    // A link to a folder sits among the folders under its own name, so "linked" sorts between
    // "elsewhere" and "sub1".
    fs::create_directory_symlink(tree / "elsewhere", tree / "linked");
    writeText(tree / "b.jpg", "x");
    writeText(tree / "a.lls", "[MapShortcut]\nLLS=1,2,3\n");
    writeText(tree / "a.url", "[InternetShortcut]\nURL=https://example.org/\n");
    writeText(tree / "C.JPG", "x");
    writeText(tree / "notes.txt", "x");
    writeText(tree / "locked.jpg", "x");
    fs::permissions(tree / "locked.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto dir = openFolder(tree);
    auto entries = entriesOf(dir.get());
    std::vector<std::pair<std::string, int32_t>> shown;
    for (const auto& e : entries) shown.push_back({e.name, e.attribute});
    using P = std::vector<std::pair<std::string, int32_t>>;
    // "C" stands before "a" because upper-case letters have lower byte values. The two "a" entries
    // are a.lls and a.url, told apart only by their IDs, and the read-only file is the one with
    // attribute 4.
    EXPECT_EQ(shown, (P{{"elsewhere", 5}, {"linked", 5}, {"sub1", 5}, {"sub2", 5},
                        {"C", 0}, {"a", 0}, {"a", 0}, {"b", 0}, {"locked", 4}}));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].order, static_cast<int32_t>(i + 1));
    }
    EXPECT_EQ(entries[4].id, pathId(tree / "C.JPG"));
    EXPECT_EQ(entries[5].id, pathId(tree / "a.lls"));
    EXPECT_EQ(entries[6].id, pathId(tree / "a.url"));
    EXPECT_EQ(entries[7].id, pathId(tree / "b.jpg"));

    // A link to a folder is browsed as the folder.
    auto linked = objectOf(dir.get(), entries[1]).query<ISpotContainer>();
    ASSERT_TRUE(linked);
    auto inside = entriesOf(linked.get());
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].name, "inner");

    // Listed once: new files do not show, Refresh is not offered.
    writeText(tree / "later.jpg", "x");
    EXPECT_EQ(dir->Refresh(), com::E_NOTIMPL);
    EXPECT_EQ(entriesOf(dir.get()).size(), entries.size());
    EXPECT_EQ(openFolder(tree)->get_Count(nullptr), com::E_POINTER);
    int32_t n = 0;
    EXPECT_EQ(openFolder(tree)->get_Count(&n), com::S_OK);
    // A new object reads the folder again and counts later.jpg, so 10 where the first object still
    // answers 9.
    EXPECT_EQ(n, static_cast<int32_t>(entries.size()) + 1);
}

// Folders are listed whatever the patterns say; the patterns choose only among the files.
TEST_F(DiskDirectoryTest, PatternsDecideTheFiles) {
    fs::create_directories(tree / "f1");
    fs::create_directories(tree / "f2");
    writeText(tree / "B.JPG", "x");
    writeText(tree / "a.lls", "x");

    struct Case {
        std::optional<std::vector<std::string>> patterns;
        std::vector<std::string> names;
    } cases[] = {
        {std::nullopt, {"f1", "f2"}},                            // no Extensions value: folders only
        {std::vector<std::string>{}, {"f1", "f2"}},
        {std::vector<std::string>{"*.jpg"}, {"f1", "f2", "B"}},   // a lower-case pattern takes B.JPG
        {std::vector<std::string>{"*.lls", "*.LLS", "a.*"}, {"f1", "f2", "a"}},  // each name once
        {std::vector<std::string>{"../*", "/etc/*", "f1/*"}, {"f1", "f2"}},      // never a path
    };
    for (const auto& c : cases) {
        // Each case starts with no key at all, so a value from the case before cannot leak in and
        // the first case really has no Extensions value.
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kSettingsKey);
        reloadPatternsForTesting();
        if (c.patterns) setPatterns(*c.patterns);
        std::vector<std::string> names;
        // A listing is kept for the life of its object, so each case needs a new one to see its
        // patterns.
        auto entries = entriesOf(openFolder(tree).get());
        for (size_t i = 0; i < entries.size(); ++i) {
            names.push_back(entries[i].name);
            EXPECT_EQ(entries[i].order, static_cast<int32_t>(i + 1));
        }
        EXPECT_EQ(names, c.names);
    }

    // Values missing inside the count are skipped; a huge count does not keep the module reading.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kSettingsKey);
    auto key = settingsKey();
    key.setDword("Extensions", 0xffffffffu);
    key.setString("Extension#0", "*.jpg");
    key.setString("Extension#5", "*.lls");
    reloadPatternsForTesting();
    // Indexes 1 to 4 are missing, and the value at 5 must still be found.
    EXPECT_EQ(listingPatterns(), (std::set<std::string>{"*.jpg", "*.lls"}));
}

// A kind 2 ID is good in any directory object, but only while the object that listed it is alive.
// A folder reads its contents on first use, not when it is opened, so opening before the owner
// goes is not enough to keep it working.
TEST_F(DiskDirectoryTest, HandleIdsLiveWithTheObjectThatListedThem) {
    fs::create_directories(tree / "child" / "grand");
    auto first = openFolder(tree);
    auto entries = entriesOf(first.get());
    ASSERT_EQ(entries.size(), 1u);
    const Entry child = entries[0];

    // Opened through another object while the first keeps its entries.
    auto other = openFolder(tree / "child");
    auto viaOther = objectOf(other.get(), child).query<ISpotContainer>();
    ASSERT_TRUE(viaOther);
    auto grand = entriesOf(viaOther.get());
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_EQ(grand[0].name, "grand");
    // Opened but not listed before the listing object goes.
    auto notListedYet = objectOf(other.get(), child).query<ISpotContainer>();
    ASSERT_TRUE(notListedYet);

    // Made-up and foreign handles.
    for (std::string id : {std::string("SpotDirectoryService.DiskDirectory.1\t2\t7ffffff0\t7ffffff1\t"),
                           std::string("SpotDirectoryService.DiskDirectory.1\t2\t00000000\t00000000\t"),
                           std::string("SpotDirectoryService.DiskDirectory.1\t2\tdeadbeef\t")}) {
        // Bad handles must fail on both ways in: at once through GetObject, and through LinkParent
        // at the first count. The count starts at -1 to prove that the failing call sets it to 0.
        objectOf(other.get(), {5, "x", 1, id}, com::E_FAIL);
        HostPath path(5, "x", id);
        auto dir = com::make<DiskDirectory>();
        dir->LinkParent(nullptr, &path.record);
        int32_t n = -1;
        EXPECT_EQ(dir->get_Count(&n), com::E_FAIL) << id;
        EXPECT_EQ(n, 0);
    }

    // Stale: the listing object is gone (children opened earlier but not yet listed fail too).
    first = nullptr;
    objectOf(other.get(), child, com::E_FAIL);
    std::vector<Entry> none;
    EXPECT_EQ(entriesOf(notListedYet.get(), none), com::E_FAIL);
    EXPECT_TRUE(none.empty());
    // One already listed keeps its list.
    EXPECT_EQ(entriesOf(viaOther.get()).size(), 1u);
}

// Paths that a host writes itself, not taken from a listing. The root opens them wherever they
// lie, also outside the desktop.
TEST_F(DiskDirectoryTest, HostBuiltIds) {
    writeText(tree / "spot.lls", "[MapShortcut]\nLLS=100,200,5000\n");
    auto root = com::make<DiskDirectory>();
    // A folder by kind 1, then a file by kind 1.
    auto folder = objectOf(root.get(), {5, "tree", 1, pathId(tree)}).query<ISpotContainer>();
    ASSERT_TRUE(folder);
    auto listed = entriesOf(folder.get());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "spot");
    auto spot = objectOf(root.get(), {0, "spot", 7, pathId(tree / "spot.lls")}).query<corebag::ICoreBag>();
    ASSERT_TRUE(spot);
    Spot s{spot};
    // The first number of LLS is the latitude and the second the longitude.
    EXPECT_EQ(s.number("Latitude"), 100);
    EXPECT_EQ(s.number("Longitude"), 200);
    EXPECT_EQ(s.text("Label"), "spot");
    // The Order is the one in the host's record; the listing would have given this file 1.
    EXPECT_EQ(s.number("Order"), 7);

    // IDs that do not parse, a folder path that is not one, a file through a handle kind.
    for (const Entry& e : {Entry{5, "x", 1, "SpotDirectoryService.DiskDirectory.1\t9\t/tmp"},
                           Entry{0, "x", 1, "SpotDirectoryService.DiskDirectory.1\t1\trelative.lls"},
                           Entry{0, "x", 1, "lumvix.SpotObject\t1\t/tmp/x.lls"},
                           Entry{0, "x", 1, "garbage"},
                           Entry{0, "x", 1, "SpotDirectoryService.DiskDirectory.1\t2\t00000001\t00000002\t"}})
        objectOf(root.get(), e, com::E_FAIL);
    // openFolder itself succeeds on the file, and only the count fails.
    auto notAFolder = openFolder(tree / "spot.lls");
    int32_t n = -1;
    EXPECT_EQ(notAFolder->get_Count(&n), com::E_FAIL);
    EXPECT_EQ(openFolder(tree / "missing")->get_Count(&n), com::E_FAIL);

    HostPath foreign(0, "x", pathId(tree / "spot.lls"));
    // A record whose size field is not the expected one is refused with E_INVALIDARG, even though
    // its name and ID are good.
    foreign.record.cbSize = 12;
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(root->GetObject(&foreign.record, object.put()), com::E_INVALIDARG);
    foreign.record.cbSize = spotdir::kObjectPathSize;

    // Both answer E_NOTIMPL before looking at their arguments, so null pointers are fine here.
    EXPECT_EQ(root->Search(nullptr, nullptr, nullptr), com::E_NOTIMPL);
    EXPECT_EQ(root->SetProperty(nullptr, nullptr), com::E_NOTIMPL);
}

// A file that tells nothing still opens: the spot has position 0, 0, an empty URL and its label,
// ID and Order. Only the path record is needed for those.
TEST_F(DiskDirectoryTest, SpotObjectsOfShortcuts) {
    writeText(tree / "tokyo.LLS", "[MapShortcut]\nLLS=9143040,35724800,25000\n");
    writeText(tree / "empty.lls", "[MapShortcut]\nOther=1\n");
    writeText(tree / "site.url", "[InternetShortcut]\nURL=https://example.org/map?a=1\n");
    writeText(tree / "nourl.url", "[InternetShortcut]\nIcon=1\n");
    // The 4100 letters alone pass the limit of 4096 characters, so the address is dropped whole.
    writeText(tree / "long.url", "[InternetShortcut]\nURL=https://example.org/" + std::string(4100, 'a') + "\n");
    writeText(tree / "plain.txt", "words");
    fs::create_symlink(tree / "tokyo.LLS", tree / "link.lls");
    // The target does not exist, so the link resolves to nothing and is treated as a file without
    // data. link.lls resolves to tokyo.LLS, whose upper-case extension is accepted.
    fs::create_symlink(tree / "missing.lls", tree / "dangling.lls");

    struct Case {
        const char* file;
        int32_t latitude, longitude;
        std::string url;
    } cases[] = {
        {"tokyo.LLS", 9143040, 35724800, ""},
        {"link.lls", 9143040, 35724800, ""},
        {"empty.lls", 0, 0, ""},                                 // "0,0,0" without the key
        {"site.url", 0, 0, "https://example.org/map?a=1"},
        {"nourl.url", 0, 0, ""},
        {"long.url", 0, 0, ""},
        {"plain.txt", 0, 0, ""},
        {"dangling.lls", 0, 0, ""},
    };
    for (const auto& c : cases) {
        Spot s = spotOfFile(tree / c.file);
        ASSERT_TRUE(s.bag) << c.file;
        EXPECT_EQ(s.number("Latitude"), c.latitude) << c.file;
        EXPECT_EQ(s.number("Longitude"), c.longitude) << c.file;
        EXPECT_EQ(s.text("URL"), c.url) << c.file;
        EXPECT_EQ(s.text("Label"), fs::path(c.file).stem().string());
        // The ID keeps the path that was asked for, also for links.
        EXPECT_EQ(s.text("ID"), pathId(tree / c.file));
        EXPECT_EQ(s.number("Order"), 3);
        EXPECT_EQ(s.number("Attribute"), 0);
        // Every file kind has its 16-pixel icon standing on the point.
        com::Variant picture = s.read("Picture");
        ASSERT_EQ(picture.type(), com::VT_DISPATCH) << c.file;
        EXPECT_EQ(com::pictureImage(picture.pdispVal).size(), QSize(16, 16));
        EXPECT_EQ(s.number("OffsetY"), 318) << c.file;
    }
}

// The pictures are compared by pointer, since each kind has one shared object; the images are
// compared by their pixels.
TEST_F(DiskDirectoryTest, IconsOnePictureObjectPerKind) {
    EXPECT_EQ(fileIconPicture(FileKind::Picture).get(), fileIconPicture(FileKind::Picture).get());
    EXPECT_NE(fileIconPicture(FileKind::Picture).get(), fileIconPicture(FileKind::MapShortcut).get());
    EXPECT_NE(fileIconImage(FileKind::Picture), fileIconImage(FileKind::InternetShortcut));
    EXPECT_EQ(com::iconOfPicture(fileIconPicture(FileKind::Other).get()).size(), QSize(16, 16));

    // The contents are not valid for either kind, so this also shows that the icon depends on the
    // extension alone.
    writeText(tree / "a.lls", "x");
    writeText(tree / "b.JPG", "x");
    Spot lls = spotOfFile(tree / "a.lls");
    Spot jpg = spotOfFile(tree / "b.JPG");
    EXPECT_EQ(lls.read("Picture").pdispVal, fileIconPicture(FileKind::MapShortcut).get());
    EXPECT_EQ(jpg.read("Picture").pdispVal, fileIconPicture(FileKind::Picture).get());
}

// The expected value is 35 * 921600 + 40 * 15360 + 13440 = 32883840. The seconds are 525/10, and
// 525 * 256 / 10 = 13440, which is 52 * 256 + 128. The second case writes the same degrees over
// 1000000, where the product with 921600 needs 64 bits.
TEST(GpsCoordinates, SixtyFourBitTermsWithTruncation) {
    const int32_t tokyo = 35 * kDegree + 40 * kMinute + 52 * 256 + 128;
    struct Case {
        Rational dms[3];
        bool negative;
        std::optional<int32_t> expected;
    } cases[] = {
        {{{35, 1}, {40, 1}, {525, 10}}, false, tokyo},
        {{{35000000, 1000000}, {40, 1}, {525, 10}}, false, tokyo},
        {{{35, 1}, {40, 1}, {525, 10}}, true, -tokyo},
        {{{139, 1}, {0, 1}, {1, 3}}, false, 139 * kDegree + 85},  // 256 / 3 truncated
        {{{35, 0}, {40, 1}, {525, 10}}, false, std::nullopt},
        {{{35, 1}, {40, 1}, {525, 0}}, false, std::nullopt},
        {{{4294967295u, 1}, {0, 1}, {0, 1}}, false, std::nullopt},  // past the 32-bit range
        {{{0, 1}, {0, 1}, {0, 1}}, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gpsCoordinate(c.dms, c.negative), c.expected);
    }
}

// Goes from real Exif tags to the spot's properties. The longitude is 139 * 921600 + 45 * 15360 +
// 30 * 256 = 128801280, and S and W turn the signs.
TEST_F(DiskDirectoryTest, PicturesGiveTheirGpsPositionAndDescription) {
    const int32_t lat = 35 * kDegree + 40 * kMinute + 52 * 256 + 128;
    const int32_t lon = 139 * kDegree + 45 * kMinute + 30 * 256;
    using R = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* file;
        std::optional<Gps> gps;
        std::string description;
        int32_t latitude, longitude;
        std::string text;
    } cases[] = {
        {"tokyo.jpg", Gps{"N", R{{35, 1}, {40, 1}, {525, 10}}, "E", R{{139, 1}, {45, 1}, {30, 1}}}, "皇居の前", lat, lon,
         "皇居の前"},
        {"scaled.jpeg", Gps{"N", R{{35000000, 1000000}, {40, 1}, {525, 10}}, "E", R{{139, 1}, {45, 1}, {30, 1}}}, "",
         lat, lon, ""},
        {"south.jpg", Gps{"S", R{{35, 1}, {40, 1}, {525, 10}}, "W", R{{139, 1}, {45, 1}, {30, 1}}}, "", -lat, -lon, ""},
        {"zero.jpg", Gps{"N", R{{35, 0}, {40, 1}, {525, 10}}, "E", R{{139, 1}, {45, 1}, {30, 1}}}, "d", 0, 0, "d"},
        {"nogps.jpg", std::nullopt, "", 0, 0, ""},
        {"long.jpg", std::nullopt, std::string(300, 'x'), 0, 0, std::string(255, 'x')},
    };
    // In zero.jpg the latitude has a zero denominator, so its good longitude is dropped too and
    // both are 0, while the description "d" is still read. The 300 letters of long.jpg come back
    // as 255.
    for (const auto& c : cases) writeJpeg(tree / c.file, c.gps, c.description);
    fs::create_symlink(tree / "tokyo.jpg", tree / "link.jpg");
    for (const auto& c : cases) {
        Spot s = spotOfFile(tree / c.file);
        ASSERT_TRUE(s.bag);
        EXPECT_EQ(s.number("Latitude"), c.latitude) << c.file;
        EXPECT_EQ(s.number("Longitude"), c.longitude) << c.file;
        EXPECT_EQ(s.text("Text"), c.text) << c.file;
        // A readable picture has its own path as URL, with or without GPS tags.
        EXPECT_EQ(s.text("URL"), (tree / c.file).string()) << c.file;
    }
    // A link is read through its target; the address stays the path it was opened by.
    Spot link = spotOfFile(tree / "link.jpg");
    EXPECT_EQ(link.number("Latitude"), lat);
    EXPECT_EQ(link.text("Text"), "皇居の前");
    EXPECT_EQ(link.text("URL"), (tree / "link.jpg").string());

    // Not a picture at all: nothing known, no address.
    writeText(tree / "damaged.jpg", std::string("\xff\xd8\xff\xe1\x00\x10", 6) + "Exif\0\0garbage");
    Spot damaged = spotOfFile(tree / "damaged.jpg");
    ASSERT_TRUE(damaged.bag);
    EXPECT_EQ(damaged.number("Latitude"), 0);
    EXPECT_EQ(damaged.text("URL"), "");
    EXPECT_EQ(damaged.text("Text"), "");
    // The label comes from the path record, so it survives a file that cannot be parsed.
    EXPECT_EQ(damaged.text("Label"), "damaged");
}

// Takes a read-only file through the whole path: the listing gives attribute 4, the host's record
// carries it, and the opened spot returns it.
TEST_F(DiskDirectoryTest, ReadOnlyFileEntryOpensWithItsAttribute) {
    writeJpeg(tree / "locked.jpg", Gps{"N", {{1, 1}, {0, 1}, {0, 1}}, "E", {{2, 1}, {0, 1}, {0, 1}}});
    // The permission is taken away only after writeJpeg, which has to write the file twice.
    fs::permissions(tree / "locked.jpg", fs::perms::owner_read);
    auto dir = openFolder(tree);
    auto entries = entriesOf(dir.get());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].attribute, 4);
    Spot s{objectOf(dir.get(), entries[0]).query<corebag::ICoreBag>()};
    ASSERT_TRUE(s.bag);
    EXPECT_EQ(s.number("Attribute"), 4);
    EXPECT_EQ(s.number("Latitude"), kDegree);
    EXPECT_EQ(s.number("Longitude"), 2 * kDegree);
    EXPECT_EQ(s.text("Label"), "locked");
}
