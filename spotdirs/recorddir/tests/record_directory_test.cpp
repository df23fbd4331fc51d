// The user database directory over .dbm files the record library makes and fills in the test's
// data root, with the library's connection left open beside the directory's own.
#include "spotdirs/recorddir/record_directory.h"
#include "spotdirs/recorddir/record_query.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/registry/registry.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

using namespace recorddir;
using spotdirs::aroundRestriction;
using spotdirs::propertyRestriction;
using spotdirs::Restriction;
using spotdirs_testing::RecordingCallback;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
namespace spot = chartview::spot;

namespace {

// E139°45' N35°40' in 1/256 arc-second.
constexpr int32_t kLongitude = (139 * 3600 + 45 * 60) * 256;
// Works out as 128400 arc-seconds * 256 = 32870400. Together with kLongitude it is the centre of
// the around search and the place where addSpot puts a spot when no eastward shift is given.
constexpr int32_t kLatitude = (35 * 3600 + 40 * 60) * 256;
// A std::string rather than the raw constant, so that ids can be built with +, as in kProg +
// "\t4\t4".
const std::string kProg(kProgId);

// The result of makeDate is dereferenced without a test, so callers must pass a real calendar
// date. The hour defaults to midnight.
com::DATE date(int y, int m, int d, int h = 0) { return *com::makeDate(y, m, d, h); }

com::Variant int32s(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Two objects with equal bytes here have the same saved state, which lets a test compare whole
// objects without naming each property. If saving fails the expectation is recorded and whatever
// bytes were written come back.
std::vector<uint8_t> archiveOf(com::IDispatch* object) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(com::saveObjectToBytes(object, bytes), com::S_OK);
    return bytes;
}

// Holds copies of an OBJECTPATH's fields, so entries outlive the array they came from. The
// defaulted comparison covers all four fields, so a test on a listing checks ids, attributes and
// order as well as names.
struct Listed {
    std::string name, id;
    int32_t attribute, order;
    bool operator==(const Listed&) const = default;
};
// GoogleTest finds this by argument lookup and uses it to print mismatched entries, so it has to
// stay in the same namespace as Listed.
void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{" << l.name << ", " << l.id << ", " << l.attribute << ", " << l.order << "}";
}

// Copies each path into a Listed, frees the array, then sorts by Order. Tests therefore compare
// against the order the directory asks for, not the order in which it happened to fill the array.
std::vector<Listed> listing(ISpotContainer* c) {
    std::vector<Listed> out;
    OBJECTPATH** paths = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&paths, &count), com::S_OK);
    for (int32_t i = 0; i < count; ++i)
        out.push_back({std::string(com::bstrView(paths[i]->Name)), spotdirs::objectPathKey(*paths[i]),
                       paths[i]->Attribute, paths[i]->Order});
    // Must come after the loop, since the names and keys are read from these records. It takes the
    // count so that each record can be released along with the array.
    spotdirs::freeObjectPathArray(paths, count);
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.order < b.order; });
    return out;
}

// Keeps the sequence listing gives, so comparing with a list of names also checks the Order
// values.
std::vector<std::string> names(ISpotContainer* c) {
    std::vector<std::string> out;
    for (const Listed& l : listing(c)) out.push_back(l.name);
    return out;
}

// A record of the caller's own, freed on scope exit.
struct Path {
    // Owned by this struct from construction on. Only the attribute and the id vary; the name "x"
    // and the order 1 are fillers that the lookups do not depend on.
    OBJECTPATH* p;
    Path(int32_t attribute, std::string_view id) : p(spotdirs::newObjectPath(attribute, "x", 1, id)) {}
    ~Path() {
        // The freeing helper takes an array of paths, so the single record is put into a
        // one-element array from the task allocator and both are handed over together.
        auto** array = static_cast<OBJECTPATH**>(com::CoTaskMemAlloc(sizeof(OBJECTPATH*)));
        array[0] = p;
        spotdirs::freeObjectPathArray(array, 1);
    }
};

// Asks a container for a child by attribute and id and returns it as a container. Null means
// either that GetObject gave nothing or that the object has no ISpotContainer. hr receives the
// result of GetObject itself, so a test can check the failure code.
com::Ptr<ISpotContainer> openContainer(ISpotContainer* from, int32_t attribute, std::string_view id,
                                       com::HRESULT* hr = nullptr) {
    Path path(attribute, id);
    com::Ptr<com::IUnknown> out;
    com::HRESULT r = from->GetObject(path.p, out.put());
    if (hr) *hr = r;
    return out ? out.query<ISpotContainer>() : nullptr;
}

// The counterpart of openContainer for records: attribute 0 asks for the item itself, which comes
// back as an automation object with properties rather than as a node to list.
com::Ptr<com::IDispatch> openItem(ISpotContainer* from, std::string_view id, com::HRESULT* hr = nullptr) {
    Path path(0, id);
    com::Ptr<com::IUnknown> out;
    com::HRESULT r = from->GetObject(path.p, out.put());
    if (hr) *hr = r;
    return out ? out.query<com::IDispatch>() : nullptr;
}

// Each test gets an empty database that the library's writer keeps open. Tests add records through
// addSpot and addPolyline, then look at them through a directory from opened(), so whatever they
// read has passed through the file.
class RecordDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        com::CLSID clsid;
        // Spots and drawings are objects of this registered class. Stopping here gives one clear
        // message instead of a failure in each later step that creates one.
        ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid)))
            << "the map display module is not registered in the test's data root";
        path = (torvek_testing::dataRoot() / "user.dbm").string();
        // The tests share one file name, so the file of the test before has to go first. Record
        // ids then start at 1 again, which tests that write an id out, such as 25, rely on.
        std::filesystem::remove(path);
        ASSERT_EQ(writer.CreateDB(path), reclib::kOk);
    }

    // Adds a spot and returns its record id. The reading, address and prefecture code are fixed,
    // and tests expect those exact values. The shift east is in whole arc-seconds.
    int32_t addSpot(const std::string& name, const std::string& tel, const std::string& keyword, com::DATE when,
                    int32_t attrib = 1, int32_t east = 0) {
        reclib::CMwdbSpotObject r;
        r.SetAttribID(attrib);
        r.SetName(name);
        r.SetReading("よみ");
        r.SetTel(tel);
        r.SetAddress("港区");
        r.SetKeyword(keyword);
        // Scales arc-seconds to the stored unit: east = 25 adds 6400.
        r.SetLongitude(kLongitude + east * 256);
        r.SetLatitude(kLatitude);
        r.SetPrefCode(13);
        // Index 0 is the date that searches know as DateField1 and that the queries read from the
        // column date_time1.
        r.SetOptDateTime(0, when);
        int32_t id = 0;
        EXPECT_EQ(writer.GetSpotTable().CreateRecord(id, reclib::kFullDetail, r.GetSpotObject(reclib::kFullDetail).get()),
                  reclib::kOk);
        return id;
    }

    // Adds a drawing and returns its record id. The points are a flat list of coordinate pairs, so
    // the default six numbers make three points.
    int32_t addPolyline(const std::string& name, const std::string& keyword,
                        std::vector<int32_t> points = {0, 0, 100, 50, 200, 0}) {
        auto d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
        EXPECT_TRUE(com::call(d.get(), spot::CreatePolyline, int32s(std::move(points))).toBool());
        // The label becomes the record's name, both in listings and in name searches.
        com::putProperty(d.get(), spot::Label, name);
        reclib::CMwdbSpotObject data;
        data.SetSpotObjType(reclib::kObjectRecord);
        data.SetKeyword(keyword);
        // The keyword travels inside the user data attached to the drawing. It has to be set
        // before CreateRecord, or a keyword search would not find the drawing.
        com::putProperty(d.get(), spot::UserData, data.GetSpotUserData(reclib::kFullDetail));
        int32_t id = 0;
        EXPECT_EQ(writer.GetObjectTable().CreateRecord(id, reclib::kFullDetail, d.get()), reclib::kOk);
        // Kept so that a test can compare the object it stored with the one the directory returns.
        lastDrawing = d;
        return id;
    }

    // Opens the file by explicit path, so these tests do not depend on the settings in the
    // registry.
    com::Ptr<RecordDirectory> opened() {
        auto dir = com::make<RecordDirectory>();
        EXPECT_EQ(dir->Open(com::Bstr(path).get(), 0), com::S_OK);
        return dir;
    }

    // The callback's record and the result's names.
    std::pair<std::vector<std::string>, std::vector<std::string>> search(RecordDirectory* dir,
                                                                         std::vector<Restriction> items) {
        // Runs a search and gives back the callback's log beside the names found. Search is
        // expected to return S_OK even when it finds nothing or has no database; those outcomes
        // are read from the log.
        auto set = spotdirs::buildRestrictionSet(spotdirs::RestrictionList{0, std::move(items)});
        auto callback = com::make<RecordingCallback>();
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(dir->Search(set.get(), callback.get(), result.put()), com::S_OK);
        std::vector<std::string> found;
        // The result may be null, which then counts as no names found.
        if (result) found = names(result.get());
        // Sorted by bytes, so hits from the two tables can be compared without regard to their
        // order. The expected lists must be in UTF-8 byte order: 大阪城, 川, 東京タワー.
        std::sort(found.begin(), found.end());
        return {callback->calls, found};
    }

    std::string path;
    reclib::CMWDBInterface writer;
    com::Ptr<com::IDispatch> lastDrawing;
};

TEST_F(RecordDirTest, WithoutADatabasePathOnlyTheBranchesAreListed) {
    // Clears any path left in the settings, so the new directory has no database to fall back on.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kSettingsKey);
    auto dir = com::make<RecordDirectory>();
    EXPECT_EQ(dir->databasePath(), "");
    // The two top branches are fixed and need no database. Opening one of them does, and fails
    // below.
    EXPECT_EQ(names(dir.get()), (std::vector<std::string>{"スポット", "図形"}));
    com::HRESULT hr = com::S_OK;
    EXPECT_FALSE(openContainer(dir.get(), 5, kProg + "\t1", &hr));
    EXPECT_EQ(hr, com::E_FAIL);
    com::IconHandle icon;
    EXPECT_EQ(dir->GetIconFromCode(com::Bstr("1").get(), &icon), com::E_FAIL);
    auto [calls, found] = search(dir.get(), {});
    EXPECT_TRUE(found.empty());
    ASSERT_FALSE(calls.empty());
    // The first 13 characters are "stop " and the eight hex digits of E_FAIL; the rest of the
    // entry is not compared. The entry before it has to carry code 5.
    EXPECT_EQ(calls.back().substr(0, 13), "stop 80004005");
    EXPECT_NE(calls[calls.size() - 2].find("code 5"), std::string::npos);
}

TEST_F(RecordDirTest, DatabasePathComesFromTheSettings) {
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString("DBmFilePath", path);
    addSpot("東京駅", "03", "", date(2000, 1, 1));
    auto dir = com::make<RecordDirectory>();
    // Deleted before the path is asked for, so the directory must have read the setting while it
    // was being constructed. It also leaves no setting behind for other tests.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, kSettingsKey);
    EXPECT_EQ(dir->databasePath(), path);
    auto spots = openContainer(dir.get(), 5, kProg + "\t1");
    ASSERT_TRUE(spots);
    // An id is made of three numbers. Here 3 stands for a spot kind, 1 is the kind and 0 means the
    // folder rather than a record in it.
    auto general = openContainer(spots.get(), 1, NodeId{3, 1, 0}.text());
    ASSERT_TRUE(general);
    EXPECT_EQ(names(general.get()), std::vector<std::string>{"東京駅"});
}

// Walks both branches down to a record. The attribute tells the levels apart: 5 for the branches,
// 1 for a spot kind and 0 for a record.
TEST_F(RecordDirTest, TreeOfKindsAndObjectTypes) {
    const int32_t spotId = addSpot("東京駅", "03", "", date(2000, 1, 1));
    const int32_t lineId = addPolyline("線", "");
    auto dir = opened();
    EXPECT_EQ(listing(dir.get()), (std::vector<Listed>{{"スポット", kProg + "\t1", 5, 1}, {"図形", kProg + "\t2", 5, 2}}));

    auto spots = openContainer(dir.get(), 5, kProg + "\t1");
    ASSERT_TRUE(spots);
    auto kinds = listing(spots.get());
    ASSERT_FALSE(kinds.empty());
    // Found by name because the kinds come from the database. The listed attribute and id are then
    // passed back unchanged, which checks that what a listing gives can be used to open the child.
    auto general = std::find_if(kinds.begin(), kinds.end(), [](const Listed& l) { return l.name == "一般"; });
    ASSERT_NE(general, kinds.end());
    EXPECT_EQ(general->attribute, 1);
    auto kind = openContainer(spots.get(), general->attribute, general->id);
    ASSERT_TRUE(kind);
    EXPECT_EQ(listing(kind.get()), (std::vector<Listed>{{"東京駅", NodeId{3, 1, spotId}.text(), 0, 1}}));

    auto drawings = openContainer(dir.get(), 5, kProg + "\t2");
    ASSERT_TRUE(drawings);
    // Ten object types are listed though only one drawing is stored, so the types do not depend on
    // the table's contents.
    EXPECT_EQ(names(drawings.get()),
              (std::vector<std::string>{"矩形", "楕円", "ポリライン", "ポリゴン", "軌跡", "矢印付きテキスト",
                                        "矢印なしテキスト", "縮尺依存ピクチャ", "ピクチャ", "ルート"}));
    // The second number is the object type, not the position: polylines have type 4 but are third
    // in the list.
    auto lines = openContainer(drawings.get(), 5, kProg + "\t4\t4");
    ASSERT_TRUE(lines);
    EXPECT_EQ(listing(lines.get()), (std::vector<Listed>{{"線", NodeId{4, 4, lineId}.text(), 0, 1}}));
}

TEST_F(RecordDirTest, SpotOpensAsASpotObjectWithItsCardReference) {
    int32_t id = 0;
    // Each spot is named and shifted by its number, so a mix-up of rows would show: record 25 must
    // be "spot25" and lie 25 arc-seconds east.
    for (int i = 1; i <= 25; ++i) id = addSpot("spot" + std::to_string(i), "03-1", "", date(2000, 1, 1), 1, i);
    ASSERT_EQ(id, 25);
    auto dir = opened();
    auto kind = openContainer(openContainer(dir.get(), 5, kProg + "\t1").get(), 1, NodeId{3, 1, 0}.text());
    ASSERT_TRUE(kind);
    EXPECT_EQ(listing(kind.get()).size(), 25u);
    auto item = openItem(kind.get(), NodeId{3, 1, 25}.text());
    ASSERT_TRUE(item);
    // The reference is put together from the kind and the record id.
    EXPECT_EQ(com::getProperty(item.get(), spot::ID).toString(), "Type=1&Record=25");
    EXPECT_EQ(com::getProperty(item.get(), spot::Code).toInt32(), 1);
    EXPECT_EQ(com::getProperty(item.get(), spot::Label).toString(), "spot25");
    EXPECT_EQ(com::getProperty(item.get(), spot::Tel).toString(), "03-1");
    EXPECT_EQ(com::getProperty(item.get(), spot::Longitude).toInt32(), kLongitude + 25 * 256);
    EXPECT_EQ(com::getProperty(item.get(), spot::PrefCode).toInt32(), 13);
    EXPECT_TRUE(com::getProperty(item.get(), spot::Picture).pdispVal);
    // The default kind's built-in icon is 32 pixels (847 HIMETRIC) high: half of it is 15 pixels
    // once truncated, plus 5, back in HIMETRIC.
    EXPECT_EQ(com::getProperty(item.get(), spot::OffsetY).toInt32(), 529);

    // The node's own properties, each read again from its row.
    auto node = openContainer(kind.get(), 1, NodeId{3, 1, 25}.text());
    ASSERT_TRUE(node);
    // Pairs the result code with the text, and gives "-" for a failed read so that it cannot pass
    // for an empty value.
    auto property = [&](const char* name) {
        com::Variant v;
        com::HRESULT hr = node->GetProperty(com::Bstr(name).get(), &v);
        return std::make_pair(hr, com::SUCCEEDED(hr) ? v.toString() : std::string("-"));
    };
    EXPECT_EQ(property("Tel"), std::make_pair(com::S_OK, std::string("03-1")));
    EXPECT_EQ(property("Address"), std::make_pair(com::S_OK, std::string("港区")));
    // addSpot sets no reading for the address, so this succeeds with an empty text. Mail, below,
    // fails outright.
    EXPECT_EQ(property("AddressPronounce"), std::make_pair(com::S_OK, std::string()));
    EXPECT_EQ(property("PrefCode"), std::make_pair(com::S_OK, std::string("13")));
    EXPECT_EQ(property("Mail").first, com::E_FAIL);
    com::Variant icon;
    EXPECT_EQ(node->GetProperty(com::Bstr("Icon").get(), &icon), com::S_OK);
    EXPECT_EQ(icon.type(), com::VT_DISPATCH);
}

TEST_F(RecordDirTest, HostBuiltIdsOpenTheirBranches) {
    addPolyline("route line", "");
    auto dir = opened();
    // The last id has no ProgID and ends with a tab, and must still open the same branch as the
    // first.
    for (const std::string& id : {kProg + "\t4\t512", kProg + "\t4\t16", std::string("\t4\t512\t")}) {
        SCOPED_TRACE(id);
        auto branch = openContainer(dir.get(), 5, id);
        ASSERT_TRUE(branch);
        // The stored drawing has type 4, so the branches for 512 and 16 open but are empty.
        EXPECT_TRUE(names(branch.get()).empty());
        com::Variant icon;
        EXPECT_EQ(branch->GetProperty(com::Bstr("Icon").get(), &icon), com::S_OK);
    }
    auto lines = openContainer(dir.get(), 5, kProg + "\t4\t4");
    ASSERT_TRUE(lines);
    EXPECT_EQ(names(lines.get()), std::vector<std::string>{"route line"});

    // IDs that do not parse or name nothing: no object, and folders that list nothing.
    for (const std::string& id : {std::string("Other.Directory.1\t4\t4"), kProg + "\t4\tx", kProg + "\t4\t4\t1\t9",
                                  kProg + "\t9\t1\t1", kProg + "\t3\t1\t99", kProg + "\t1", kProg + "\t4\t99999999999"}) {
        // The ids cover a foreign ProgID, a field that is not a number, too many fields, an
        // unknown first number, a record that does not exist, a branch asked for as an item, and a
        // number above the 32-bit limit of 2147483647.
        SCOPED_TRACE(id);
        com::HRESULT hr = com::S_OK;
        EXPECT_FALSE(openItem(dir.get(), id, &hr));
        EXPECT_EQ(hr, com::E_FAIL);
    }
    // Asked for as a folder, an id that does not parse still gives a container.
    auto bad = openContainer(dir.get(), 5, kProg + "\tx");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(names(bad.get()).empty());
}

TEST_F(RecordDirTest, DrawingObjectComesBackAsTheStoredClassAndState) {
    const int32_t id = addPolyline("線", "", {0, 0, 2560, 1280, 5120, 0});
    auto dir = opened();
    auto item = openItem(dir.get(), NodeId{4, 4, id}.text());
    ASSERT_TRUE(item);
    com::Ptr<com::IPersistStream> persist = item.query<com::IPersistStream>();
    ASSERT_TRUE(persist);
    com::CLSID clsid{};
    ASSERT_EQ(persist->GetClassID(&clsid), com::S_OK);
    EXPECT_EQ(clsid, chartview::CLSID_SpotObject);
    EXPECT_EQ(com::getProperty(item.get(), spot::Type).toInt32(), chartview::lumvixObjectPolyline);
    EXPECT_EQ(com::getProperty(item.get(), spot::Label).toString(), "線");
    EXPECT_TRUE(com::getProperty(item.get(), spot::Picture).pdispVal);
    EXPECT_GT(com::getProperty(item.get(), spot::OffsetY).toInt32(), 0);
    // The same saved state as the object stored, once it carries the picture given on the way out.
    com::putProperty(lastDrawing.get(), spot::Picture, com::getProperty(item.get(), spot::Picture));
    com::putProperty(lastDrawing.get(), spot::OffsetY, com::getProperty(item.get(), spot::OffsetY));
    // Comparing the whole saved state catches a difference in anything the class saves, not only
    // in the properties read above.
    EXPECT_EQ(archiveOf(item.get()), archiveOf(lastDrawing.get()));

    // Damaged data, or an object of a class outside the drawing classes: no object.
    dao::Database* db = nullptr;
    // The writer's own connection is used to put raw bytes into the row, which the record classes
    // would not do.
    ASSERT_EQ(writer.GetDaoDatabase(db), reclib::kOk);
    const std::vector<uint8_t> damaged[] = {{}, {9, 0, 1, 2, 3}, {8, 0}, std::vector<uint8_t>(40, 0xFF)};
    for (const auto& bytes : damaged) {
        db->execute("UPDATE object SET object_data = ? WHERE object_id = ?", 0,
                    {dao::Value::blob(bytes), dao::Value::integer(id)});
        com::HRESULT hr = com::S_OK;
        // The directory is not refreshed between rounds, so this also shows that the drawing is
        // read from its row each time it is opened.
        EXPECT_FALSE(openItem(dir.get(), NodeId{4, 4, id}.text(), &hr));
        EXPECT_EQ(hr, com::E_FAIL);
    }
}

TEST_F(RecordDirTest, SearchesOverBothTables) {
    // Stored at 15:00, so a search for the date alone finds it only if the whole day is matched,
    // not just midnight.
    addSpot("東京駅", "03-1111", "駅", date(2000, 3, 5, 15));
    addSpot("東京タワー", "03-2222", "塔", date(2000, 3, 6));
    // 20000 arc-seconds is 5°33'20" east, which puts this spot well outside the around search.
    addSpot("大阪城", "06-3333", "城", date(2000, 3, 4), 1, 20000);
    // Shares the start of its name and its keyword with 東京駅, so those searches must find hits in
    // both tables. It has no date, and so is not found by "not that day" either.
    addPolyline("東京湾", "駅");
    addPolyline("川", "");
    auto dir = opened();
    // Each case lists its hits in byte order. A property that only spots have leaves the drawings
    // out, and one that neither table has gives an ordinary empty result, not an error.
    const struct {
        const char* what;
        std::vector<Restriction> items;
        std::vector<std::string> found;
    } cases[] = {
        {"empty value counts everything", {propertyRestriction("Name", spotdir::IS_EQ, com::Variant())},
         {"大阪城", "川", "東京タワー", "東京湾", "東京駅"}},
        {"name on both tables", {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京"))},
         {"東京タワー", "東京湾", "東京駅"}},
        {"keyword on both tables", {propertyRestriction("Keyword", spotdir::IS_CONTAIN, com::Variant("駅"))},
         {"東京湾", "東京駅"}},
        {"tel: spots only", {propertyRestriction("Tel", spotdir::IS_BEGIN, com::Variant("03"))},
         {"東京タワー", "東京駅"}},
        {"around: spots only", {aroundRestriction(kLongitude, kLatitude, 1000)}, {"東京タワー", "東京駅"}},
        {"a whole day", {propertyRestriction("DateField1", spotdir::IS_EQ, com::Variant(com::Date{date(2000, 3, 5)}))},
         {"東京駅"}},
        {"not that day, beside a name",
         {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京")),
          propertyRestriction("DateField1", spotdir::IS_NE, com::Variant(com::Date{date(2000, 3, 5)}))},
         {"東京タワー"}},
        {"spots by SpotType", {propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot"))},
         {"大阪城", "東京タワー", "東京駅"}},
        {"objects by SpotType", {propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Object"))},
         {"川", "東京湾"}},
        {"a field no table has", {propertyRestriction("MemoField6", spotdir::IS_EQ, com::Variant("x"))}, {}},
        {"a name outside the map", {propertyRestriction("Bogus", spotdir::IS_EQ, com::Variant("x"))}, {}},
        {"a quote in a value", {propertyRestriction("Name", spotdir::IS_EQ, com::Variant("x' OR 'a'='a"))}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [calls, found] = search(dir.get(), c.items);
        EXPECT_EQ(found, c.found);
        // Guards the fixed positions read below: the first two entries and the last but one.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "start 0 none");
        EXPECT_EQ(calls[1], "progress 0/100 code 1 検索しています...");
        if (c.found.empty()) {
            // With no hits the progress stays at 99 of 100 and the message is the last entry but
            // one.
            EXPECT_EQ(calls[calls.size() - 2], "progress 99/100 code 5 条件に該当するデータがありません。");
        } else {
            // The final progress counts the hits of both tables together: five hits end with
            // "progress 5/5".
            const std::string n = std::to_string(c.found.size());
            EXPECT_EQ(calls.back(), "progress " + n + "/" + n + " code 3 検索は完了しました。");
        }
    }
}

namespace {

// Runs the statements through SQLite alone, as another program would; the first column of the
// last row read, as text.
std::string otherProgram(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Each row overwrites the text, so the last one remains. A null value becomes "NULL" to tell
    // it from an empty text, and returning 0 lets SQLite go on to the next row.
    const auto row = [](void* to, int, char** values, char**) {
        *static_cast<std::string*>(to) = values[0] ? values[0] : "NULL";
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), row, &out, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
}

}  // namespace

// A search adds trigram indexes on the spot names, readings and keywords of a writable file, and
// searches for contained text read them: the same spots as matching every spot, whatever the
// width or kana, and spots that the record library or another program wrote since are found by
// the next search.
TEST_F(RecordDirTest, ContainedTextSearchesReadTheIndexesASearchAdds) {
    // The same word is written in full-width katakana, half-width katakana and hiragana across
    // these spots, and "abc" in both widths, so a match that compared plain bytes would miss some.
    addSpot("カフェ東京", "03-1", "喫茶,軽食,", date(2000, 1, 1));
    addSpot("ｶﾌｪ大阪", "06-1", "喫茶,", date(2000, 1, 1));
    addSpot("かふぇ京都", "075-1", "買物,", date(2000, 1, 1));
    addSpot("ＡＢＣ店", "03-2", "買物,", date(2000, 1, 1));
    addSpot("abc mart", "03-3", "", date(2000, 1, 1));
    addSpot("駅前", "03-4", "軽食,", date(2000, 1, 1));
    auto dir = opened();
    // A search of no contained text writes nothing.
    EXPECT_EQ(search(dir.get(), {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("カフェ"))}).second,
              (std::vector<std::string>{"かふぇ京都", "カフェ東京", "ｶﾌｪ大阪"}));
    // The table that records the indexes must not exist yet: matching the start of a name does not
    // need it.
    EXPECT_EQ(otherProgram(path, "SELECT count(*) FROM sqlite_master WHERE name = '_dao_substring_indexes'"), "0");
    // The SpotType restriction comes first because only a leading one narrows the search to the
    // spot table.
    const auto contains = [](const char* property, const char* text) {
        return std::vector<Restriction>{propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot")),
                                        propertyRestriction(property, spotdir::IS_CONTAIN, com::Variant(text))};
    };
    struct Case {
        const char* property;
        const char* text;
        std::vector<std::string> found;
    };
    // The texts 軽食 and よみ have two characters, fewer than the three of a trigram, and must still
    // find their spots. "bc mar" runs across a space and must match just one name.
    const std::vector<Case> cases = {
        {"Name", "カフェ", {"かふぇ京都", "カフェ東京", "ｶﾌｪ大阪"}},
        {"Name", "ｶﾌｪ", {"かふぇ京都", "カフェ東京", "ｶﾌｪ大阪"}},
        {"Name", "abc", {"abc mart", "ＡＢＣ店"}},
        {"Name", "bc mar", {"abc mart"}},
        {"Name", "xyz", {}},
        {"Keyword", "喫茶,", {"カフェ東京", "ｶﾌｪ大阪"}},
        {"Keyword", "軽食", {"カフェ東京", "駅前"}},
        {"NamePronounce", "よみ", {"abc mart", "かふぇ京都", "カフェ東京", "駅前", "ＡＢＣ店", "ｶﾌｪ大阪"}},
    };
    for (const Case& c : cases) EXPECT_EQ(search(dir.get(), contains(c.property, c.text)).second, c.found) << c.property << " " << c.text;
    // A column counts as indexed once indexed_to is set, so this checks that the three indexes
    // were filled and not merely declared.
    EXPECT_EQ(otherProgram(path, "SELECT group_concat(column_name, ' ') FROM (SELECT column_name FROM _dao_substring_indexes"
                                 " WHERE table_name = 'spot' AND indexed_to IS NOT NULL ORDER BY column_name)"),
              "keyword name reading");

    // Written by the record library's connection, and by another program.
    addSpot("新カフェ", "03-5", "喫茶,", date(2000, 1, 2));
    // Changes one name and adds one row without going through the library. The new row borrows its
    // attrib_id from an existing spot so that it belongs to a real kind.
    otherProgram(path, "UPDATE spot SET name = 'ABC カフェ' WHERE name = '駅前';"
                       " INSERT INTO spot (name, reading, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                       " select_flag, create_date, update_date) SELECT 'ｶﾌｪ ﾃﾗｽ', 'てらす', '喫茶,', attrib_id, 13, 0, 0,"
                       " 0, 0, 45000, 45000 FROM spot LIMIT 1");
    // Three names are new here: the renamed spot, the one added by the library and the one
    // inserted through SQLite.
    EXPECT_EQ(search(dir.get(), contains("Name", "カフェ")).second,
              (std::vector<std::string>{"ABC カフェ", "かふぇ京都", "カフェ東京", "新カフェ", "ｶﾌｪ ﾃﾗｽ", "ｶﾌｪ大阪"}));
    EXPECT_EQ(search(dir.get(), contains("Name", "abc")).second, (std::vector<std::string>{"ABC カフェ", "abc mart", "ＡＢＣ店"}));
    EXPECT_EQ(search(dir.get(), contains("Keyword", "喫茶")).second,
              (std::vector<std::string>{"カフェ東京", "新カフェ", "ｶﾌｪ ﾃﾗｽ", "ｶﾌｪ大阪"}));

    // Emptied behind the directory's back, the name index finds nothing: it is what the search reads.
    otherProgram(path, "INSERT INTO \"_dao_trigram.spot.name\"(\"_dao_trigram.spot.name\") VALUES ('delete-all')");
    // The spot table still holds six matching names, so a search that scanned the rows would have
    // found them.
    EXPECT_TRUE(search(dir.get(), contains("Name", "カフェ")).second.empty());
}

TEST_F(RecordDirTest, SearchQueriesAsRendered) {
    auto dir = opened();
    std::vector<std::string> log;
    // The directory keeps a pointer to this local vector. It has to be reset to null before the
    // test ends, or later searches would write to a vector that is gone.
    RecordDirectory::setQueryLogForTesting(&log);
    search(dir.get(), {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京"))});
    search(dir.get(), {propertyRestriction("DateField1", spotdir::IS_EQ, com::Variant(com::Date{date(2000, 3, 5)}))});
    RecordDirectory::setQueryLogForTesting(nullptr);
    // The file has no records, so each search logs just its two counts, spot before object. A date
    // with IS_EQ turns into a range from 0:0:0 to 23:59:59 of that day.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "SELECT count(*) FROM spot WHERE name LIKE '東京%'",
                       "SELECT count(*) FROM object WHERE name LIKE '東京%'",
                       "SELECT count(*) FROM spot WHERE date_time1 >= #03/05/2000 0:0:0# AND date_time1 <= "
                       "#03/05/2000 23:59:59#",
                       "SELECT count(*) FROM object WHERE date_time1 >= #03/05/2000 0:0:0# AND date_time1 <= "
                       "#03/05/2000 23:59:59#"}));
}

TEST_F(RecordDirTest, SearchProperties) {
    auto dir = opened();
    int32_t count = 0;
    com::BSTR* list = nullptr;
    ASSERT_EQ(dir->EnumSearchProperty(&count, &list), com::S_OK);
    std::vector<std::string> got;
    for (int32_t i = 0; i < count; ++i) {
        got.emplace_back(com::bstrView(list[i]));
        // The caller owns both the strings and the array: each string is freed first, then the
        // array that held the pointers.
        com::SysFreeString(list[i]);
    }
    com::CoTaskMemFree(list);
    EXPECT_EQ(got, (std::vector<std::string>{"Name", "NamePronounce", "Tel", "Keyword"}));
    for (const char* name : {"Name", "Tel", "Other"}) {
        count = 7;
        // Count and list start with junk values, so the checks below prove that the call writes
        // both even when it has nothing to return. The pointer is not followed.
        list = reinterpret_cast<com::BSTR*>(&count);
        EXPECT_EQ(dir->EnumSecondarySearchProperty(com::Bstr(name).get(), &count, &list), com::S_OK);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(list, nullptr);
    }
    com::BSTR name = nullptr;
    EXPECT_EQ(dir->GetNameFromCode(com::Bstr("1").get(), &name), com::E_NOTIMPL);
}

TEST_F(RecordDirTest, IconCodesAreDecimalAndBound) {
    auto dir = opened();
    // The code must be a decimal number as a whole, so "1 OR 1=1" is refused although it starts
    // with 1. "99999" is a valid number but no kind has it.
    const struct {
        const char* code;
        com::HRESULT expected;
    } cases[] = {{"1", com::S_OK}, {"1 OR 1=1", com::E_FAIL}, {"x", com::E_FAIL}, {"", com::E_FAIL},
                 {"99999", com::E_FAIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Declared inside the loop so that each case starts with an empty handle; a failed call
        // must leave it empty.
        com::IconHandle icon;
        EXPECT_EQ(dir->GetIconFromCode(com::Bstr(c.code).get(), &icon), c.expected);
        EXPECT_EQ(static_cast<bool>(icon), c.expected == com::S_OK);
        com::Ptr<com::IPictureDisp> picture;
        EXPECT_EQ(dir->GetPictureFromCode(com::Bstr(c.code).get(), picture.put()), c.expected);
    }
}

TEST_F(RecordDirTest, ChangedKindIconShowsAfterRefresh) {
    auto dir = opened();
    com::Ptr<com::IPictureDisp> before, again, after;
    ASSERT_EQ(dir->GetPictureFromCode(com::Bstr("1").get(), before.put()), com::S_OK);
    ASSERT_EQ(dir->GetPictureFromCode(com::Bstr("1").get(), again.put()), com::S_OK);
    // Asking twice gives the same object, so pictures are kept between calls. That is why Refresh
    // is needed below.
    EXPECT_EQ(before.get(), again.get());
    int32_t oldIcon = 0;
    ASSERT_EQ(writer.GetAttribTable().GetAttribIcon(uint32_t{0}, oldIcon), reclib::kOk);
    // Picks a number that differs from the present one: 5 becomes 6, and anything else becomes 5.
    // Index 0 is the kind the directory knows by code 1.
    ASSERT_EQ(writer.GetAttribTable().SetAttribIcon(uint32_t{0}, oldIcon == 5 ? 6 : 5), reclib::kOk);
    ASSERT_EQ(dir->Refresh(), com::S_OK);
    ASSERT_EQ(dir->GetPictureFromCode(com::Bstr("1").get(), after.put()), com::S_OK);
    // The old picture is still held here, so its address cannot have been reused and the two
    // pointers can be compared. The images are compared too, since a new object could show the
    // same icon.
    EXPECT_NE(after.get(), before.get());
    EXPECT_NE(com::pictureImage(after.get()), com::pictureImage(before.get()));
}

TEST_F(RecordDirTest, ReadsBesideTheLibrarysWriter) {
    addSpot("一", "1", "", date(2000, 1, 1));
    auto dir = opened();
    auto kind = openContainer(openContainer(dir.get(), 5, kProg + "\t1").get(), 1, NodeId{3, 1, 0}.text());
    ASSERT_TRUE(kind);
    EXPECT_EQ(names(kind.get()), std::vector<std::string>{"一"});
    // The reader's connection stays open while the writer adds rows.
    addSpot("二", "2", "", date(2000, 1, 1));
    EXPECT_EQ(names(kind.get()), std::vector<std::string>{"一"});  // listed until Refresh
    // Refreshing the node itself is enough; the directory above it is left as it is.
    ASSERT_EQ(kind->Refresh(), com::S_OK);
    EXPECT_EQ(names(kind.get()), (std::vector<std::string>{"一", "二"}));
    addSpot("三", "3", "", date(2000, 1, 1));
    // A search queries the tables anew, so it finds 三 without any Refresh.
    auto [calls, found] = search(dir.get(), {});
    EXPECT_EQ(found, (std::vector<std::string>{"一", "三", "二"}));
}

TEST_F(RecordDirTest, MissingAndForeignFilesDoNotOpen) {
    const std::string text = (torvek_testing::dataRoot() / "notes.dbm").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // directory tries to open it.
    std::ofstream(text) << "not a database at all\n";
    for (const std::string& file : {(torvek_testing::dataRoot() / "missing.dbm").string(), text, std::string()}) {
        SCOPED_TRACE(file);
        auto dir = com::make<RecordDirectory>();
        EXPECT_EQ(dir->Open(com::Bstr(file).get(), 3), com::E_FAIL);
        // A failed Open leaves the directory as if none had been made, with no path kept. Close,
        // below, brings it back to the same state.
        EXPECT_EQ(dir->databasePath(), "");
        EXPECT_FALSE(dir->connected());
    }
    auto dir = opened();
    EXPECT_TRUE(dir->connected());
    EXPECT_EQ(dir->Close(), com::S_OK);
    EXPECT_FALSE(dir->connected());
    EXPECT_EQ(dir->databasePath(), "");
}

}  // namespace

namespace {

TEST_F(RecordDirTest, InterfacesAnswered) {
    auto dir = opened();
    com::Ptr<spotdir::ISpotSearching> searching;
    // Searching is offered through ISpotSearch only. The error-info answer at the end does not
    // follow this refusal: it is S_OK for this interface as well.
    EXPECT_EQ(dir->QueryInterface(spotdir::ISpotSearching::iid, searching.putVoid()), com::E_NOINTERFACE);
    for (const com::IID& iid : {spotdir::IDBOperation::iid, spotdir::ISpotSearch::iid, spotdir::ISpotCodeInfo2::iid,
                                spotdir::IDirectoryServiceInfo::iid}) {
        com::Ptr<com::IUnknown> p;
        EXPECT_EQ(dir->QueryInterface(iid, p.putVoid()), com::S_OK);
        EXPECT_EQ(dir->InterfaceSupportsErrorInfo(iid), com::S_OK);
    }
    EXPECT_EQ(dir->InterfaceSupportsErrorInfo(spotdir::ISpotSearching::iid), com::S_OK);
}

TEST_F(RecordDirTest, SearchHitsOpenAndStayAfterRefresh) {
    const int32_t id = addSpot("東京駅", "03", "", date(2000, 1, 1));
    const int32_t line = addPolyline("東京湾", "");
    auto dir = opened();
    auto set = spotdirs::buildRestrictionSet(
        spotdirs::RestrictionList{0, {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京"))}});
    com::Ptr<ISpotContainer> result;
    // The callback is optional: with null the search runs and simply reports no progress.
    ASSERT_EQ(dir->Search(set.get(), nullptr, result.put()), com::S_OK);
    ASSERT_TRUE(result);
    // Hits keep the ids they have in the tree, so they can be opened from the result as from their
    // own folders. Spots are numbered before drawings.
    EXPECT_EQ(listing(result.get()), (std::vector<Listed>{{"東京駅", NodeId{3, 1, id}.text(), 0, 1},
                                                          {"東京湾", NodeId{4, 4, line}.text(), 0, 2}}));
    com::Variant name;
    ASSERT_EQ(result->GetProperty(com::Bstr("Name").get(), &name), com::S_OK);
    EXPECT_EQ(name.toString(), "検索結果");
    addSpot("東京タワー", "03", "", date(2000, 1, 1));
    ASSERT_EQ(result->Refresh(), com::S_OK);
    // The new spot matches the query but does not appear: the result is a fixed set of hits, and
    // Refresh does not run the search again.
    EXPECT_EQ(names(result.get()), (std::vector<std::string>{"東京駅", "東京湾"}));
    auto spotObject = openItem(result.get(), NodeId{3, 1, id}.text());
    ASSERT_TRUE(spotObject);
    EXPECT_EQ(com::getProperty(spotObject.get(), spot::ID).toString(), "Type=1&Record=" + std::to_string(id));
    EXPECT_TRUE(openItem(result.get(), NodeId{4, 4, line}.text()));
}

}  // namespace
