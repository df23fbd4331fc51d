// The address directory over generated address databases.
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/dao/database.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/street_directory.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"

#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <thread>

using namespace streetdir;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;

namespace {

// Drives the address directory end to end: sample databases are written under the test data root,
// named in the registry as DataPath_0 or DataPath_1, and then browsed through ISpotContainer. The
// helpers turn the raw COM results into plain strings and structs that the tests can compare. The
// registry key and the single AddressDatabase instance are shared state, so a test writes its
// settings before the first listing. Tests that change a path later close the database, directly
// or through Refresh, before they look again.
constexpr const char* kDirectorySettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory";

// A failed creation is recorded by EXPECT and the key is still returned, because gtest's fatal
// assertions cannot be used in a function that returns a value.
registry::Key directorySettingsKey() {
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kDirectorySettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    return key;
}

// Returns the full path in the form the DataPath values take. The level is what
// AddressDatabase::level() later reports, so giving files different levels shows which one was
// opened.
std::string writeSample(const char* file, spotdata::Layout layout = spotdata::Layout::Installer, int level = 4) {
    auto path = torvek_testing::dataRoot() / file;
    auto data = spotdata::sampleAddressData();
    data.layout = layout;
    data.level = level;
    spotdata::write(path, data);
    return path.string();
}

// Holds its own copies of the strings, so it stays valid after the OBJECTPATH array it was read
// from is freed.
struct Entry {
    int32_t attribute;
    std::string name;
    int32_t order;
    std::string id;
};

// If the enumeration fails and leaves the count at 0, the loop is skipped and the result is empty,
// with the failure already recorded. Sorting by Order lets the tests index entries whatever order
// the container lists them in.
std::vector<Entry> entriesOf(ISpotContainer* c) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    std::vector<Entry> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({array[i]->Attribute, std::string(com::bstrView(array[i]->Name)), array[i]->Order,
                       spotdirs::objectPathKey(*array[i])});
    // The caller owns the enumerated array. It can go only now, because the loop above reads names
    // and IDs out of it.
    spotdirs::freeObjectPathArray(array, count);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return out;
}

// The child of that name, opened with GetObject.
com::Ptr<com::IUnknown> open(ISpotContainer* c, const std::string& name) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    com::Ptr<com::IUnknown> object;
    for (int32_t i = 0; i < count; ++i)
        if (com::bstrView(array[i]->Name) == name) { EXPECT_EQ(c->GetObject(array[i], object.put()), com::S_OK); }
    // Freed after the loop because GetObject is handed an element of this array.
    spotdirs::freeObjectPathArray(array, count);
    EXPECT_TRUE(object) << name;
    return object;
}

// Gives null when no child has that name, so a test that goes on to use the result asserts it
// first.
com::Ptr<ISpotContainer> openContainer(ISpotContainer* c, const std::string& name) {
    auto o = open(c, name);
    return o ? o.query<ISpotContainer>() : nullptr;
}

// The expected result is a parameter so that refusals can be checked too, such as E_FAIL for an
// unknown property name.
com::Variant property(ISpotContainer* c, const char* name, com::HRESULT expected = com::S_OK) {
    com::Variant v;
    com::Bstr n(name);
    EXPECT_EQ(c->GetProperty(n.get(), &v), expected) << name;
    return v;
}

// The marker for other types keeps a missing value apart from an empty text: comparing with ""
// passes for an empty BSTR but fails for VT_EMPTY.
std::string text(const com::Variant& v) { return v.type() == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : "<not text>"; }

// Starts at -1 so that a call which succeeds without writing the count cannot pass for an empty
// container.
int32_t count(ISpotContainer* c) {
    int32_t n = -1;
    EXPECT_EQ(c->get_Count(&n), com::S_OK);
    return n;
}

// Closing the shared database on both sides of each test keeps a file opened under one test's
// settings from serving the next.
class StreetDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { AddressDatabase::instance().close(); }
    void TearDown() override { AddressDatabase::instance().close(); }

    // The sample database as DataPath_0.
    com::Ptr<StreetDirectory> rootOverSample(spotdata::Layout layout = spotdata::Layout::Installer) {
        // Only DataPath_0 is written here, and before the object exists, so its first listing
        // already finds the sample.
        directorySettingsKey().setString("DataPath_0", writeSample("address.dbs", layout));
        return com::make<StreetDirectory>();
    }
};

}  // namespace

// Values from 1 to 1000 are kept and everything else becomes 100. The -5 case arrives as the
// unsigned 4294967291, so it falls out at the upper bound like 1001.
TEST(StreetSettings, MaxResultCountBounds) {
    struct Case {
        std::optional<uint32_t> raw;
        int32_t expected;
    } cases[] = {{0u, 100}, {static_cast<uint32_t>(-5), 100}, {1001u, 100}, {std::nullopt, 100},
                 {1000u, 1000}, {1u, 1}};
    for (const auto& c : cases) EXPECT_EQ(boundedMaxResultCount(c.raw), c.expected);

    EXPECT_EQ(maxResultCount(), 100);
    directorySettingsKey().setDword("MaxResultCount", 7);
    // The new registry value is expected to show only after the settings are reloaded, so each
    // write is followed by a reload.
    reloadSettingsForTesting();
    EXPECT_EQ(maxResultCount(), 7);
    directorySettingsKey().setDword("MaxResultCount", static_cast<uint32_t>(-5));
    reloadSettingsForTesting();
    // An out-of-range value falls back to the default of 100, not to the 7 that was in force
    // before it.
    EXPECT_EQ(maxResultCount(), 100);
}

// Absent or 0 means path 0 then path 1, 1 swaps them, and 2 allows path 0 alone. Empty paths are
// dropped afterwards: with 1, "a" and "" the order would be "", "a", which leaves just "a"; with
// 2, "" and "b" nothing is left.
TEST(StreetSettings, CandidateOrder) {
    using V = std::vector<std::string>;
    struct Case {
        std::optional<uint32_t> current;
        std::string path0, path1;
        V expected;
    } cases[] = {
        {std::nullopt, "a", "b", V{"a", "b"}}, {0u, "a", "b", V{"a", "b"}}, {1u, "a", "b", V{"b", "a"}},
        {1u, "a", "", V{"a"}},                 {2u, "a", "b", V{"a"}},      {2u, "", "b", V{}},
    };
    for (const auto& c : cases) {
        StreetSettings s{std::nullopt, c.current, c.path0, c.path1};
        EXPECT_EQ(databaseCandidates(s), c.expected);
    }
}

// Levels 3 and 5 tell the two good files apart, and 0 stands for no open database. With
// CurrentData 2 and a damaged DataPath_0, open() must fail although DataPath_1 names a readable
// file.
TEST_F(StreetDirectoryTest, DatabaseOpensTheFirstCandidateThatAnswers) {
    auto& db = AddressDatabase::instance();
    auto good = writeSample("good.dbs", spotdata::Layout::Installer, 3);
    auto other = writeSample("other.dbs", spotdata::Layout::Installer, 5);
    std::ofstream(torvek_testing::dataRoot() / "damaged.dbs") << "not a database";
    auto damaged = (torvek_testing::dataRoot() / "damaged.dbs").string();
    auto foreign = (torvek_testing::dataRoot() / "foreign.dbs").string();
    // A real database to which no tables are added, so it has to be turned down for its contents
    // and not for its format. It is closed at once so that only the directory has it open during
    // the cases.
    dao::Database::create(foreign)->close();

    struct Case {
        std::optional<uint32_t> current;
        std::string path0, path1;
        std::string opened;
        int32_t level;
    } cases[] = {
        {1u, good, "", good, 3},          // DataPath_1 missing: DataPath_0
        {1u, good, other, other, 5},
        {2u, good, other, good, 3},       // never DataPath_1
        {2u, damaged, other, "", 0},
        {0u, damaged, good, good, 3},     // a damaged file, then the next
        {0u, foreign, good, good, 3},     // a database without Property
        {0u, (torvek_testing::dataRoot() / "missing.dbs").string(), "", "", 0},
    };
    for (const auto& c : cases) {
        auto key = directorySettingsKey();
        if (c.current) key.setDword("CurrentData", *c.current);
        // Both paths are written in every case, even when empty, because the values stay in the
        // registry and would otherwise carry over from the case before.
        key.setString("DataPath_0", c.path0);
        key.setString("DataPath_1", c.path1);
        EXPECT_EQ(db.open(), !c.opened.empty()) << c.path0 << " " << c.path1;
        EXPECT_EQ(db.path(), c.opened);
        EXPECT_EQ(db.level(), c.level);
        // Closing resets the level to 0 and makes the next case choose a file from its own
        // settings.
        db.close();
        EXPECT_EQ(db.level(), 0);
    }
}

TEST_F(StreetDirectoryTest, BrowsesFromTheRootToABlockAndItsSpot) {
    // Both layouts must give identical results. The directory objects are declared inside the
    // loop, so they are released, and the database closed, before the next round writes the other
    // layout to the same file.
    for (auto layout : {spotdata::Layout::Installer, spotdata::Layout::Wide}) {
        auto root = rootOverSample(layout);
        EXPECT_EQ(text(property(root.get(), "Name")), "住所");
        auto groups = entriesOf(root.get());
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].name, "関東");
        EXPECT_EQ(groups[0].attribute, spotdir::kObjectPathContainer);
        // The key has ten tab-separated fields: the class name, one code for each step down the
        // tree, a closing 0, and blanks for the rest. Here the single code 01 is 関東.
        EXPECT_EQ(groups[0].id, "SpotDirectoryService.StreetDirectory.1\t01\t0\t\t\t\t\t\t\t");
        EXPECT_EQ(groups[1].name, "近畿");

        auto kanto = openContainer(root.get(), "関東");
        auto tokyo = openContainer(kanto.get(), "東京都");
        auto chiyoda = openContainer(tokyo.get(), "千代田区");
        // Asserted because the following lines dereference it; a plain EXPECT would carry on with
        // a null container.
        ASSERT_TRUE(chiyoda);
        // The address starts at the prefecture, so 関東 is not part of it, while NamePronounce
        // covers only the container's own name.
        EXPECT_EQ(text(property(chiyoda.get(), "Address")), "東京都千代田区");
        EXPECT_EQ(text(property(chiyoda.get(), "AddressPronounce")), "トウキョウトチヨダク");
        EXPECT_EQ(text(property(chiyoda.get(), "NamePronounce")), "チヨダク");
        auto marunouchi = openContainer(chiyoda.get(), "丸の内");
        ASSERT_TRUE(marunouchi);
        // 1丁目 has a Category and a Point row: listed once, as a container; 2丁目 is a spot.
        auto blocks = entriesOf(marunouchi.get());
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].name, "1丁目");
        EXPECT_EQ(blocks[0].attribute, spotdir::kObjectPathContainer);
        EXPECT_EQ(blocks[1].name, "2丁目");
        EXPECT_EQ(blocks[1].attribute, spotdir::kObjectPathSpot);
        EXPECT_EQ(blocks[1].order, 2);
        // Five codes lead here: 01, 13, 0101 and 0001 for the containers above, then 0002 for the
        // block itself. The class name differs from a container's because this entry opens a spot.
        EXPECT_EQ(blocks[1].id, "lumvix.SpotObject\t01\t13\t0101\t0001\t0002\t0\t\t\t");

        auto chome1 = openContainer(marunouchi.get(), "1丁目");
        ASSERT_TRUE(chome1);
        // Names down to 丸の内 are joined directly, but the block below it is set off with a "-".
        EXPECT_EQ(text(property(chome1.get(), "Address")), "東京都千代田区丸の内-1丁目");
        // Spots are read through ICoreBag, not through the container's GetProperty, hence the
        // separate reader below.
        auto spot = open(chome1.get(), "1番").query<corebag::ICoreBag>();
        ASSERT_TRUE(spot);
        auto read = [&](const char* name) {
            com::Variant v;
            EXPECT_EQ(spot->Read(name, &v, nullptr), com::S_OK) << name;
            return v;
        };
        EXPECT_EQ(text(read("Label")), "1番");
        EXPECT_EQ(text(read("LabelPronounce")), "1バン");
        // A spot under a container of level count 5 has the container's address and "-".
        EXPECT_EQ(text(read("Address")), "東京都千代田区丸の内-1丁目-");
        EXPECT_EQ(text(read("ZipCode")), "1000005");
        // Converted first so that the check compares the number and does not depend on which
        // numeric type the variant carries.
        EXPECT_EQ(read("Longitude").convertedTo(com::VT_I4).lVal, 503141100);
        EXPECT_EQ(read("PrefCode").convertedTo(com::VT_I4).lVal, 13);
        EXPECT_EQ(text(read("GenreCode")), "TK010101");
        EXPECT_EQ(read("OffsetY").convertedTo(com::VT_I4).lVal, 529);
        com::Variant picture = read("Picture");
        EXPECT_EQ(picture.type(), com::VT_DISPATCH);
        EXPECT_EQ(com::pictureImage(picture.pdispVal).height(), 32);
        // One code more than 2丁目 has: 0001 for 1丁目, then 0001 for 1番.
        EXPECT_EQ(text(read("ID")), "lumvix.SpotObject\t01\t13\t0101\t0001\t0001\t0001\t0\t\t");
        EXPECT_EQ(read("Order").convertedTo(com::VT_I4).lVal, 1);

        // A spot under a level-4 container: its address and "-" as its level count is 5.
        auto chome2 = open(marunouchi.get(), "2丁目").query<corebag::ICoreBag>();
        ASSERT_TRUE(chome2);
        com::Variant address;
        chome2->Read("Address", &address, nullptr);
        EXPECT_EQ(text(address), "東京都千代田区丸の内-");
    }
}

TEST_F(StreetDirectoryTest, RootPropertiesAndItsOwnRow) {
    auto root = rootOverSample();
    // The root has no ID of its own, and asking for it still succeeds with an empty variant.
    EXPECT_EQ(property(root.get(), "ID").type(), com::VT_EMPTY);
    EXPECT_EQ(property(root.get(), "Attribute").lVal, 5);
    EXPECT_EQ(property(root.get(), "Order").lVal, 1);
    // The root's own row carries no address column in the installed layout: an empty text.
    EXPECT_EQ(text(property(root.get(), "Address")), "");
    EXPECT_EQ(text(property(root.get(), "NamePronounce")), "ジュウショ");
    property(root.get(), "Colour", com::E_FAIL);

    directorySettingsKey().setString("DataPath_0", (torvek_testing::dataRoot() / "missing.dbs").string());
    // Refresh closes the open sample, so the reads below go by the new path, which names no file.
    // Address needs the database and fails, Name is still answered, and the listing is empty
    // without reporting an error.
    root->Refresh();
    property(root.get(), "Address", com::E_FAIL);
    EXPECT_EQ(text(property(root.get(), "Name")), "住所");
    EXPECT_EQ(count(root.get()), 0);
}

TEST_F(StreetDirectoryTest, ForeignAndBrokenIdsFail) {
    auto root = rootOverSample();
    // Listing first proves that the database is open, so the failures below come from the IDs
    // themselves.
    ASSERT_EQ(count(root.get()), 2);
    struct Case {
        std::string id;
        com::HRESULT expected;
    } cases[] = {
        {"SpotDirectoryService.VenueDirectory.1\t01\t0\t", com::E_FAIL},
        {"garbage", com::E_FAIL},
        {"lumvix.SpotObject\t99\t98\t0\t", com::E_FAIL},                       // no such point
        {"lumvix.SpotObject\t1\t2\t3\t4\t5\t6\t7\t8\t", com::E_FAIL},          // no own-row query
        {"lumvix.SpotObject\t01'\t0\t", com::E_FAIL},                          // a quote is only data
    };
    for (const auto& c : cases) {
        OBJECTPATH path{};
        path.cbSize = spotdir::kObjectPathSize;
        path.Attribute = 4;
        com::Variant id(c.id);
        // A bitwise copy, so path.ID borrows the string that id owns. The path must not be cleared
        // or freed, and id has to outlive the GetObject call.
        std::memcpy(&path.ID, static_cast<com::VARIANT*>(&id), sizeof(com::VARIANT));
        com::Ptr<com::IUnknown> object;
        EXPECT_EQ(root->GetObject(&path, object.put()), c.expected) << c.id;
        EXPECT_FALSE(object);
    }
    // The query failures closed nothing that the next listing needs.
    root->Refresh();
    EXPECT_EQ(count(root.get()), 2);
}

// A listing that could not reach its database is not remembered as an empty one. The first count
// gives 0 and leaves the container unfilled, so once the file exists the next count finds both
// groups without a Refresh.
TEST_F(StreetDirectoryTest, UnfilledContainerListsAgainOnTheNextCount) {
    directorySettingsKey().setString("DataPath_0", (torvek_testing::dataRoot() / "later.dbs").string());
    auto root = com::make<StreetDirectory>();
    EXPECT_EQ(count(root.get()), 0);
    EXPECT_FALSE(root->filled());
    writeSample("later.dbs");
    EXPECT_EQ(count(root.get()), 2);
    EXPECT_TRUE(root->filled());
}

// The container is left unfilled and the database closed until the next count, which opens and
// lists it again.
TEST_F(StreetDirectoryTest, RefreshForgetsEntriesAndClosesTheDatabase) {
    auto root = rootOverSample();
    ASSERT_EQ(count(root.get()), 2);
    EXPECT_TRUE(AddressDatabase::instance().isOpen());
    EXPECT_EQ(root->Refresh(), com::S_OK);
    EXPECT_FALSE(root->filled());
    EXPECT_FALSE(AddressDatabase::instance().isOpen());
    EXPECT_EQ(count(root.get()), 2);
}

TEST_F(StreetDirectoryTest, LastObjectClosesTheDatabase) {
    auto root = rootOverSample();
    ASSERT_EQ(count(root.get()), 2);
    EXPECT_TRUE(AddressDatabase::instance().isOpen());
    // Drops the only reference, so the database must close through the object's destruction,
    // without any call to close().
    root = nullptr;
    EXPECT_FALSE(AddressDatabase::instance().isOpen());
}

TEST_F(StreetDirectoryTest, SearchPropertiesAndInterfaces) {
    auto root = rootOverSample();
    int32_t n = 0;
    com::BSTR* names = nullptr;
    ASSERT_EQ(root->EnumSearchProperty(&n, &names), com::S_OK);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(com::bstrView(names[0]), "Address");
    EXPECT_EQ(com::bstrView(names[1]), "AddressPronounce");
    EXPECT_EQ(com::bstrView(names[2]), "ZipCode");
    // The caller frees each string and then the array that held them.
    for (int i = 0; i < n; ++i) com::SysFreeString(names[i]);
    com::CoTaskMemFree(names);
    // A non-null marker, so the null check below proves that the method wrote the pointer. The
    // count works the same way, since it still holds 3 from the first call.
    names = reinterpret_cast<com::BSTR*>(1);
    com::Bstr address("Address");
    EXPECT_EQ(root->EnumSecondarySearchProperty(address.get(), &n, &names), com::S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(root->InterfaceSupportsErrorInfo(spotdir::ISpotSearching::iid), com::S_OK);
    EXPECT_EQ(root->InterfaceSupportsErrorInfo(com::IConnectionPointContainer::iid), com::S_FALSE);
    com::Ptr<spotdir::ISpotSearching> searching;
    EXPECT_EQ(root->QueryInterface(spotdir::ISpotSearching::iid, searching.putVoid()), com::S_OK);
    com::Ptr<spotdir::IDirectoryServiceInfo> info;
    EXPECT_EQ(root->QueryInterface(spotdir::IDirectoryServiceInfo::iid, info.putVoid()), com::S_OK);
}

// Goes through the class registry, using the same name that starts the IDs of the root's
// containers, and uses the object only through its interface.
TEST_F(StreetDirectoryTest, ServerIsCreatedByProgId) {
    directorySettingsKey().setString("DataPath_0", writeSample("address.dbs"));
    auto root = com::createInstance<ISpotContainer>("SpotDirectoryService.StreetDirectory.1");
    ASSERT_TRUE(root);
    EXPECT_EQ(count(root.get()), 2);
    EXPECT_EQ(text(property(root.get(), "Name")), "住所");
}

TEST(StreetDirectoryRegistration, InTheBaseAndSearchingCategories) {
    // Looks for the directory's class ID among the classes registered under a category, so the
    // test depends on registration alone and creates no object.
    auto has = [](const com::CATID& category) {
        auto classes = com::classesOfCategory(category);
        return std::find(classes.begin(), classes.end(), spotdirs::kStreetDirectory.clsid) != classes.end();
    };
    EXPECT_TRUE(has(spotdir::CATID_SpotDirectory));
    EXPECT_TRUE(has(spotdir::CATID_SpotDirectorySearching));
    EXPECT_FALSE(has(spotdir::CATID_SpotDirectoryConnectInet));
}

// Each thread has its own root, but both share the one AddressDatabase. Since Refresh closes that
// database, every round can close it while the other thread is listing, and the listings must
// still come out complete.
TEST_F(StreetDirectoryTest, TwoObjectsOnTwoThreadsListAtOnce) {
    directorySettingsKey().setString("DataPath_0", writeSample("address.dbs"));
    // Holds both threads until each has made its root, so that their rounds overlap.
    std::barrier start(2);
    std::vector<Entry> listed[2];
    auto list = [&](int i) {
        auto root = com::make<StreetDirectory>();
        start.arrive_and_wait();
        for (int round = 0; round < 20; ++round) {
            root->Refresh();
            auto kanto = openContainer(root.get(), "関東");
            auto tokyo = openContainer(kanto.get(), "東京都");
            // Each thread writes only its own slot, and the slots are read after both joins, so
            // they need no lock. Each round overwrites the last, leaving the final listing to be
            // checked.
            listed[i] = entriesOf(tokyo.get());
        }
    };
    std::thread a(list, 0), b(list, 1);
    a.join();
    b.join();
    for (const auto& l : listed) {
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0].name, "千代田区");
        EXPECT_EQ(l[1].name, "中央区");
    }
}
