// The local root over a registry fixture: its list, opening members and the federated search.
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "spotdirs/deskdir/desk_directory.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace deskdir;
using spotdirs_testing::RecordingCallback;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
using torvek_testing::testSpot;
using V = std::vector<std::string>;

namespace {

constexpr const char* kListKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\DeskDirectory";
constexpr com::CLSID kTestClsid = com::guid("{6A0E5C3B-2F41-4B7D-8E19-D4C7A2B05E71}");
constexpr const char* kTestProgId = "Test.SpotDirectory.1";

// A nullopt attrib writes no Attrib value at all, while name and id are written even when empty.
// That lets a test tell a missing value from a stored 0.
struct Member {
    std::optional<uint32_t> attrib;
    std::string name, id;
};

// The list: the root's Attrib 5 and Name, Count, and the members given (an absent one skipped).
void writeList(uint32_t count, const std::vector<std::optional<Member>>& members) {
    registry::Key key;
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kListKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setDword("Attrib", 5);
    key.setString("Name", "ローカル");
    key.setDword("Count", count);
    for (size_t i = 0; i < members.size(); ++i) {
        // A skipped member leaves a gap in the numbering and is still included in Count: with
        // members 0 and 2 given, "#0" and "#2" exist and "#1" does not.
        if (!members[i]) continue;
        registry::Key sub;
        ASSERT_EQ(registry::createKey(key, "#" + std::to_string(i), registry::KEY_ALL_ACCESS, sub), registry::ERROR_SUCCESS);
        if (members[i]->attrib) sub.setDword("Attrib", *members[i]->attrib);
        sub.setString("Name", members[i]->name);
        sub.setString("ID", members[i]->id);
    }
}

// A plain copy of the path fields under test. It owns its strings, so it stays valid after the
// enumerated array is freed, and the defaulted comparison lets whole lists be compared at once.
struct Entry {
    int32_t attribute;
    std::string name;
    int32_t order;
    std::string id;
    bool operator==(const Entry&) const = default;
};

// Copies the enumerated paths, frees the array, then sorts by order, so the expected lists do not
// depend on the sequence in which the container exports its entries.
std::vector<Entry> entriesOf(ISpotContainer* c) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    std::vector<Entry> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({array[i]->Attribute, std::string(com::bstrView(array[i]->Name)), array[i]->Order,
                       spotdirs::objectPathKey(*array[i])});
    spotdirs::freeObjectPathArray(array, count);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return out;
}

// Opens the entry with the given order by handing the container's own enumerated path back to it,
// as a host would. The result is null when the open fails or when no entry has that order.
com::Ptr<com::IUnknown> openEntry(ISpotContainer* c, int32_t order, com::HRESULT expected = com::S_OK) {
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    c->EnumObjectPath(&array, &count);
    com::Ptr<com::IUnknown> object;
    for (int32_t i = 0; i < count; ++i)
        if (array[i]->Order == order) {
            EXPECT_EQ(c->GetObject(array[i], object.put()), expected) << order;
        }
    // The array is freed only after the loop, because GetObject reads the path inside it; the
    // opened object is held by its own reference.
    spotdirs::freeObjectPathArray(array, count);
    return object;
}

// Each test starts with the test directory registered under kTestProgId and holding three spots,
// two of whose names begin with "駅".
class DeskDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scenario is shared by every test in the process, so the spots and the recorded
        // searches of an earlier test must go before new ones are set.
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(kTestProgId, kTestClsid), com::S_OK);
        scenario().root.children = {testSpot("駅前広場", "plaza"), testSpot("駅南口", "south"), testSpot("公園", "park")};
    }
    static torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }
};

}  // namespace

// Registry index i becomes order i + 1. Count is 3 but "#1" is absent, so order 2 is still listed,
// with attribute 0 and empty name and ID, and "#2" keeps order 3.
TEST_F(DeskDirectoryTest, ListFromTheRegistry) {
    writeList(3, {Member{4, "住所", "SpotDirectoryService.StreetDirectory.1"}, std::nullopt,
                  Member{5, "施設", "SpotDirectoryService.VenueDirectory.1"}});
    auto desk = com::make<DeskDirectory>();
    EXPECT_EQ(entriesOf(desk.get()),
              (std::vector<Entry>{{4, "住所", 1, "SpotDirectoryService.StreetDirectory.1"},
                                  {0, "", 2, ""},
                                  {5, "施設", 3, "SpotDirectoryService.VenueDirectory.1"}}));
    com::Variant name, attribute;
    com::Bstr nameKey("Name"), attributeKey("Attribute"), other("Address");
    EXPECT_EQ(desk->GetProperty(nameKey.get(), &name), com::S_OK);
    EXPECT_EQ(com::bstrView(name.bstrVal), "ローカル");
    EXPECT_EQ(desk->GetProperty(attributeKey.get(), &attribute), com::S_OK);
    EXPECT_EQ(attribute.lVal, 5);
    com::Variant none;
    // Only Name, ID, Attribute and Order are answered; any other name gives E_FAIL.
    EXPECT_EQ(desk->GetProperty(other.get(), &none), com::E_FAIL);

    // Two refreshes give what one load gave.
    auto before = entriesOf(desk.get());
    // This is a copy, although memberIds() returns a reference: a reference would compare the list
    // with itself after the refreshes. If load() did not clear ids_ first, two refreshes would
    // leave nine IDs instead of three.
    auto ids = desk->memberIds();
    desk->Refresh();
    desk->Refresh();
    EXPECT_EQ(entriesOf(desk.get()), before);
    EXPECT_EQ(desk->memberIds(), ids);

    // No key: an empty root without name or attribute.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kListKey);
    desk->Refresh();
    // Starts at -1 so that the 0 checked below must have been written by get_Count.
    int32_t count = -1;
    EXPECT_EQ(desk->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(desk->GetProperty(nameKey.get(), &name), com::S_OK);
    EXPECT_EQ(com::bstrView(name.bstrVal), "");
}

// The entry map refuses a second path with the same ID, so the first name stays, while the ID list
// takes every entry. Search walks the ID list, which is why one listed entry is searched twice.
TEST_F(DeskDirectoryTest, RepeatedIdIsListedOnceAndSearchedTwice) {
    writeList(2, {Member{5, "一", kTestProgId}, Member{5, "二", kTestProgId}});
    auto desk = com::make<DeskDirectory>();
    int32_t count = 0;
    desk->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entriesOf(desk.get())[0].name, "一");
    EXPECT_EQ(desk->memberIds(), (V{kTestProgId, kTestProgId}));

    spotdirs::RestrictionList list;
    list.items = {spotdirs::propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅"))};
    auto set = spotdirs::buildRestrictionSet(list);
    com::Ptr<ISpotContainer> result;
    ASSERT_EQ(desk->Search(set.get(), nullptr, result.put()), com::S_OK);
    // The test directory records each search it receives: one for each of the two IDs.
    EXPECT_EQ(scenario().received.size(), 2u);
    auto hits = entriesOf(result.get());
    // Each search finds the two spots beginning with "駅", so four copies are offered to the result
    // and two remain.
    ASSERT_EQ(hits.size(), 2u);  // the second member's copies of the same IDs are dropped
}

// Four entries take four ways through GetObject: a member that opens the entry itself, one that
// answers with a failure, a class that is refused, and an empty class text.
TEST_F(DeskDirectoryTest, OpensMembers) {
    auto address = torvek_testing::dataRoot() / "address.dbs";
    spotdata::write(address, spotdata::sampleAddressData());
    registry::Key street;
    registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory",
                        registry::KEY_ALL_ACCESS, street);
    // Points the street directory at the data file just written; both must be in place before the
    // member is opened.
    street.setString("DataPath_0", address.string());
    writeList(4, {Member{5, "住所から", "SpotDirectoryService.StreetDirectory.1"},
                  Member{5, "ジャンル", "SpotDirectoryService.EmptyDirectory.1"}, Member{5, "地点", "lumvix.SpotObject"},
                  Member{5, "ローカル2", ""}});
    auto desk = com::make<DeskDirectory>();

    // The address tree's top level, under the entry's name and order.
    auto top = openEntry(desk.get(), 1).query<ISpotContainer>();
    ASSERT_TRUE(top);
    OBJECTPATH* own = nullptr;
    ASSERT_EQ(top->GetObjectPath(&own), com::S_OK);
    EXPECT_EQ(com::bstrView(own->Name), "住所から");
    EXPECT_EQ(own->Order, 1);
    // GetObjectPath hands the caller a path to release with FreeObjectPath.
    spotdir::FreeObjectPath(own);
    int32_t count = 0;
    EXPECT_EQ(top->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 2);  // 関東, 近畿

    // The member's failure code comes back unchanged and the out pointer stays null.
    EXPECT_FALSE(openEntry(desk.get(), 2, com::E_NOTIMPL));
    // A class outside the directory category is not made.
    EXPECT_FALSE(openEntry(desk.get(), 3, com::CLASS_E_CLASSNOTAVAILABLE));
    // An empty class text is this directory's own class, linked under it.
    auto nested = openEntry(desk.get(), 4).query<ISpotContainer>();
    ASSERT_TRUE(nested);
    com::Ptr<ISpotContainer> parent;
    nested->GetParent(parent.put());
    // For its own class the desk returns the new member straight after LinkParent(this, ...), so
    // the parent is this very desk and not another instance.
    EXPECT_EQ(parent.get(), static_cast<ISpotContainer*>(desk.get()));
}

// The member that does not search stands between two that do, so the test also shows that the loop
// passes over it and reaches the third.
TEST_F(DeskDirectoryTest, FederatedSearchReportsEachMemberInTurn) {
    auto guide = torvek_testing::dataRoot() / "guide.dbs";
    spotdata::write(guide, spotdata::sampleGuideData());
    registry::Key venue;
    registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                        registry::KEY_ALL_ACCESS, venue);
    venue.setString("DataPath_0", guide.string());
    writeList(3, {Member{5, "施設", "SpotDirectoryService.VenueDirectory.1"},
                  Member{5, "ジャンル", "SpotDirectoryService.EmptyDirectory.1"}, Member{5, "テスト", kTestProgId}});
    auto desk = com::make<DeskDirectory>();

    spotdirs::RestrictionList list;
    list.items = {spotdirs::propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅"))};
    auto set = spotdirs::buildRestrictionSet(list);
    auto callback = com::make<RecordingCallback>();
    com::Ptr<ISpotContainer> result;
    ASSERT_EQ(desk->Search(set.get(), callback.get(), result.put()), com::S_OK);
    ASSERT_TRUE(result);

    // The facility search's reports, then the test directory's; the genre table does not search.
    std::vector<size_t> starts, completions;
    // Positions in the recorded call list stand for time: "start" opens a member's search and
    // "code 3" closes it.
    for (size_t i = 0; i < callback->calls.size(); ++i) {
        if (callback->calls[i].starts_with("start")) starts.push_back(i);
        if (callback->calls[i].find("code 3") != std::string::npos) completions.push_back(i);
    }
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(completions.size(), 2u);
    // The first member's completion comes before the second member's start, so the searches ran
    // one after the other and their reports did not mix.
    EXPECT_LT(completions[0], starts[1]);
    EXPECT_EQ(callback->calls[completions[0]], "progress 3/3 code 3 検索は完了しました。");

    V names;
    for (const auto& e : entriesOf(result.get())) names.push_back(e.name);
    // Sorting by name keeps the comparison free of the order in which the two members' results
    // were merged.
    std::sort(names.begin(), names.end());
    // Three names come from the guide data and two from the test directory; "公園" does not begin
    // with "駅" and is left out.
    EXPECT_EQ(names, (V{"駅1", "駅2", "駅3", "駅前広場", "駅南口"}));
    OBJECTPATH* own = nullptr;
    ASSERT_EQ(result->GetObjectPath(&own), com::S_OK);
    // The result is also a DeskDirectory, built from the same registry list, yet its own name is
    // that of a search result and not the root's "ローカル".
    EXPECT_EQ(com::bstrView(own->Name), "検索結果");
    spotdir::FreeObjectPath(own);
}

// The desk implements ISpotSearch, yet it is registered only under the base category of the two
// checked here and answers neither ISpotSearching nor IDirectoryServiceInfo.
TEST(DeskDirectoryRegistration, BaseCategoryOnly) {
    auto has = [](const com::CATID& category) {
        auto classes = com::classesOfCategory(category);
        return std::find(classes.begin(), classes.end(), spotdirs::kDeskDirectory.clsid) != classes.end();
    };
    EXPECT_TRUE(has(spotdir::CATID_SpotDirectory));
    EXPECT_FALSE(has(spotdir::CATID_SpotDirectorySearching));
    auto desk = com::createInstance<ISpotContainer>("SpotDirectoryService.DeskDirectory.1");
    ASSERT_TRUE(desk);
    com::Ptr<spotdir::ISpotSearching> searching;
    EXPECT_EQ(desk->QueryInterface(spotdir::ISpotSearching::iid, searching.putVoid()), com::E_NOINTERFACE);
    com::Ptr<spotdir::IDirectoryServiceInfo> info;
    EXPECT_EQ(desk->QueryInterface(spotdir::IDirectoryServiceInfo::iid, info.putVoid()), com::E_NOINTERFACE);
}
