// The directory framework as hosts meet it: the test directory module registered into the test's
// root, browsed, searched and asked for genre codes through the contract's interfaces.
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/spot_directory.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace spotdirs;
using namespace torvek_testing;
using spotdirs_testing::RecordingCallback;
using spotdir::ISpotContainer;
using Kind = TestSearchStep::Kind;

namespace {

// Drives a directory class through COM the way a host would: it is registered, created by CLSID,
// and then used only through its interfaces. The test module reads its tree, genre codes and
// search script from one shared scenario object, which each test fills in and which also records
// the searches received and counts the live objects. SetUp resets that scenario before the test
// adds to it, and TearDown requires the count to be back at zero, so a leaked reference fails the
// test that caused it. A small directory class near the end reaches the state the framework keeps
// for a plug-in.
constexpr com::CLSID kDirectoryClsid = com::guid("{3F0C2B91-5E7A-4D18-9A64-C1E2B7D05A33}");
constexpr const char* kTestProgId = "Test.SpotDirectory.1";

// A path record on the stack; the test owns Name and ID.
struct PathRecord {
    OBJECTPATH path{};
    // The variant is taken by value and detached into the record, so the record becomes the sole
    // owner of its content and the destructor can clear it.
    PathRecord(const char* name, com::Variant id, int32_t attribute = 5, int32_t order = 1) {
        path.cbSize = spotdir::kObjectPathSize;
        path.Attribute = attribute;
        path.Order = order;
        path.Name = com::SysAllocString(name);
        id.detach(&path.ID);
    }
    // Clears what the record holds, not the record itself, which lives on the stack. Tests that
    // damage cbSize or the ID type must mend them before this runs.
    ~PathRecord() { spotdir::ClearObjectPath(&path); }
};

// Receives a path that a method allocates and frees both the record and its contents at the end of
// the scope. Use one for each call: filling p a second time would lose the first record.
struct OwnedPath {
    OBJECTPATH* p = nullptr;
    ~OwnedPath() { spotdir::FreeObjectPath(p); }
};

class SpotDirectoryTest : public ::testing::Test {
protected:
    // The reset comes first because the scenario is shared by all tests and would otherwise keep
    // the script, codes or limits of the one before.
    void SetUp() override {
        scenario().reset();
        ASSERT_EQ(registerTestDirectory(kTestProgId, kDirectoryClsid), com::S_OK);
        scenario().root.children = {
            testFolder("駅", "stations",
                       {testSpot("東京駅", "tokyo", 503884800, 128800000, "TK01"), testSpot("新宿駅", "shinjuku")}),
            testSpot("皇居", "palace"),
        };
    }
    // The test body's smart pointers are already destroyed when this runs, so any object still
    // counted is held by a leaked reference.
    void TearDown() override { EXPECT_EQ(scenario().liveObjects.load(), 0) << "objects left alive"; }

    static TestDirectoryScenario& scenario() { return testDirectoryScenario(); }

    static com::Ptr<ISpotContainer> create() {
        com::Ptr<ISpotContainer> root;
        EXPECT_EQ(com::CoCreateInstance(kDirectoryClsid, nullptr, com::CLSCTX_ALL, ISpotContainer::iid, root.putVoid()),
                  com::S_OK);
        return root;
    }

    // Writes each entry as "name:Order", so one comparison checks both the sequence of the listing
    // and the Order stored in each entry, which need not agree.
    static std::vector<std::string> names(ISpotContainer* c) {
        spotdir::ObjectPathArray paths;
        EXPECT_EQ(c->EnumObjectPath(paths.array(), paths.count()), com::S_OK);
        std::vector<std::string> out;
        for (int32_t i = 0; i < paths.size(); ++i)
            out.push_back(std::string(com::bstrView(paths[i]->Name)) + ":" + std::to_string(paths[i]->Order));
        return out;
    }

    // The restriction set is freed when this returns, so whatever the directory or the result
    // keeps must be its own copy. The callback may be null, and a failing search is expected to
    // give back a null container.
    static com::Ptr<ISpotContainer> search(ISpotContainer* directory, const RestrictionList& list,
                                           RecordingCallback* callback, com::HRESULT expected = com::S_OK) {
        auto searcher = com::Ptr<ISpotContainer>(directory).query<spotdir::ISpotSearch>();
        EXPECT_TRUE(searcher);
        RestrictionSetPtr set = buildRestrictionSet(list);
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(searcher->Search(set.get(), callback, result.put()), expected);
        return result;
    }
};

}  // namespace

TEST_F(SpotDirectoryTest, CreatedByProgIdAndFoundThroughItsCategory) {
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kTestProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, kDirectoryClsid);
    // The ProgID without its version number has to lead to the same class.
    ASSERT_EQ(com::CLSIDFromProgID("Test.SpotDirectory", &clsid), com::S_OK);
    EXPECT_EQ(clsid, kDirectoryClsid);
    auto listed = com::classesOfCategory(spotdir::CATID_SpotDirectory);
    EXPECT_NE(std::find(listed.begin(), listed.end(), kDirectoryClsid), listed.end());

    com::Ptr<ISpotContainer> root = create();
    ASSERT_TRUE(root);
    // The interfaces a root must answer and, just as binding, those it must not: a host that finds
    // one of the latter would go on to call it.
    struct Answer {
        com::IID iid;
        bool answered;
    } answers[] = {
        {corebag::ICoreBag::iid, true},           {spotdir::ISpotSearch::iid, true},
        {spotdir::ISpotSearching::iid, true},     {spotdir::ISpotCodeInfo::iid, true},
        {spotdir::ISpotCodeInfo2::iid, true},     {spotdir::IAuthenticationInfo::iid, true},
        {spotdir::IConnectionInfo::iid, true},    {com::ISupportErrorInfo::iid, true},
        {com::IConnectionPointContainer::iid, true}, {spotdir::IDBOperation::iid, false},
        {spotdir::IDirectoryServiceInfo::iid, false}, {com::IDispatch::iid, false},
    };
    for (const Answer& a : answers) {
        // A fresh pointer on each pass, so the reference from the last query is released before
        // the next one.
        com::Ptr<com::IUnknown> p;
        EXPECT_EQ(root->QueryInterface(a.iid, p.putVoid()) == com::S_OK, a.answered) << a.iid.toString();
    }
}

TEST_F(SpotDirectoryTest, ARootBrowsesItsTreeAndOpensFoldersLinkedToIt) {
    com::Ptr<ISpotContainer> root = create();
    OwnedPath own;
    ASSERT_EQ(root->GetObjectPath(&own.p), com::S_OK);
    EXPECT_EQ(own.p->cbSize, spotdir::kObjectPathSize);
    EXPECT_EQ(own.p->Attribute, 5);
    EXPECT_EQ(com::bstrView(own.p->Name), "テスト");
    EXPECT_EQ(own.p->Order, 1);
    EXPECT_EQ(own.p->ID.vt, com::VT_EMPTY);
    com::Ptr<ISpotContainer> none;
    // Having no parent is a success with a null pointer, not an error.
    EXPECT_EQ(root->GetParent(none.put()), com::S_OK);
    EXPECT_FALSE(none);

    int32_t count = 0;
    ASSERT_EQ(root->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 2);
    // Listed in the order of their ID text, each with its own Order.
    EXPECT_EQ(names(root.get()), (std::vector<std::string>{"皇居:2", "駅:1"}));

    PathRecord stations("駅", com::Variant("stations"));
    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(root->GetObject(&stations.path, object.put()), com::S_OK);
    auto folder = object.query<ISpotContainer>();
    ASSERT_TRUE(folder);
    com::Ptr<ISpotContainer> parent;
    ASSERT_EQ(folder->GetParent(parent.put()), com::S_OK);
    // Compares COM identity rather than raw pointers, which may differ between interfaces of one
    // object.
    EXPECT_TRUE(com::sameObject(parent.get(), root.get()));
    OwnedPath folderPath;
    ASSERT_EQ(folder->GetObjectPath(&folderPath.p), com::S_OK);
    EXPECT_EQ(com::bstrView(folderPath.p->Name), "駅");
    EXPECT_EQ(com::Variant(folderPath.p->ID), com::Variant("stations"));
    // The same rule one level down: "shinjuku" sorts before "tokyo", so Order 2 is listed ahead of
    // Order 1.
    EXPECT_EQ(names(folder.get()), (std::vector<std::string>{"新宿駅:2", "東京駅:1"}));

    // A spot opens as the spot object class of the root, filled from the entry.
    PathRecord tokyo("東京駅", com::Variant("tokyo"), 4);
    com::Ptr<com::IUnknown> spot;
    ASSERT_EQ(folder->GetObject(&tokyo.path, spot.put()), com::S_OK);
    // A spot is a leaf: it can be read through its property bag but not browsed.
    EXPECT_FALSE(spot.query<ISpotContainer>());
    auto bag = spot.query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    com::Variant label, longitude;
    ASSERT_EQ(bag->Read("Label", &label, nullptr), com::S_OK);
    EXPECT_EQ(label.toString(), "東京駅");
    ASSERT_EQ(bag->Read("Longitude", &longitude, nullptr), com::S_OK);
    EXPECT_EQ(longitude.toInt32(), 503884800);
}

// Linking without a path does not bring back the root's default path; it replaces it with an
// all-zero record. That record can still be fetched and is copied as it stands, with cbSize 0
// where a real path has kObjectPathSize.
TEST_F(SpotDirectoryTest, LinkParentWithNothingLeavesAZeroedPathThatGetObjectPathCopies) {
    com::Ptr<ISpotContainer> root = create();
    com::Ptr<ISpotContainer> other = create();
    ASSERT_EQ(root->LinkParent(other.get(), nullptr), com::S_OK);
    // The second call takes back the parent set by the first, so the query that follows must give
    // null.
    ASSERT_EQ(root->LinkParent(nullptr, nullptr), com::S_OK);
    com::Ptr<ISpotContainer> parent;
    EXPECT_EQ(root->GetParent(parent.put()), com::S_OK);
    EXPECT_FALSE(parent);
    OwnedPath zeroed;
    ASSERT_EQ(root->GetObjectPath(&zeroed.p), com::S_OK);
    EXPECT_EQ(zeroed.p->cbSize, 0u);
    EXPECT_EQ(zeroed.p->Attribute, 0);
    EXPECT_EQ(zeroed.p->Name, nullptr);
    EXPECT_EQ(zeroed.p->Order, 0);
    EXPECT_EQ(zeroed.p->ID.vt, com::VT_EMPTY);
    // Only the block itself is released here. The exchange leaves p null, so the OwnedPath
    // destructor does not free the same block again.
    com::CoTaskMemFree(std::exchange(zeroed.p, nullptr));  // a zeroed record holds nothing to free

    PathRecord shown("ここ", com::Variant("here"), 5, 3);
    // Both the parent and the path are given this time, and both are read back: the path as a copy
    // that the test frees, the parent as the very object passed in.
    ASSERT_EQ(root->LinkParent(other.get(), &shown.path), com::S_OK);
    OwnedPath copy;
    ASSERT_EQ(root->GetObjectPath(&copy.p), com::S_OK);
    EXPECT_EQ(com::bstrView(copy.p->Name), "ここ");
    EXPECT_EQ(copy.p->Order, 3);
    ASSERT_EQ(root->GetParent(parent.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(parent.get(), other.get()));
}

// Each bad argument has its own answer: E_POINTER for null, E_INVALIDARG for a record of the wrong
// size, DISP_E_BADVARTYPE for an ID that cannot be copied, and E_FAIL for a sound path that names
// nothing in the tree.
TEST_F(SpotDirectoryTest, BadInputIsAnsweredWithAResultAndChangesNothing) {
    com::Ptr<ISpotContainer> root = create();
    com::Ptr<com::IUnknown> object;
    PathRecord foreign("x", com::Variant("stations"));
    foreign.path.cbSize = 32;
    PathRecord badId("x", com::Variant());
    // The ID was empty before, so changing its type loses no content, and setting it back to
    // VT_EMPTY later makes it fit to clear again.
    badId.path.ID.vt = 0x0FFF;
    PathRecord unknown("x", com::Variant("nowhere"));

    EXPECT_EQ(root->GetObjectPath(nullptr), com::E_POINTER);
    EXPECT_EQ(root->EnumObjectPath(nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(root->get_Count(nullptr), com::E_POINTER);
    EXPECT_EQ(root->GetObject(nullptr, object.put()), com::E_POINTER);
    EXPECT_EQ(root->GetObject(&foreign.path, object.put()), com::E_INVALIDARG);
    EXPECT_EQ(root->GetObject(&unknown.path, object.put()), com::E_FAIL);
    EXPECT_FALSE(object);
    EXPECT_EQ(root->LinkParent(nullptr, &foreign.path), com::E_INVALIDARG);
    foreign.path.cbSize = spotdir::kObjectPathSize;  // ours again, so that it is freed
    // The record's size is right, so the call gets as far as copying the ID and fails there. The
    // link must then leave the old path whole rather than half replaced.
    EXPECT_EQ(root->LinkParent(nullptr, &badId.path), com::DISP_E_BADVARTYPE);
    badId.path.ID.vt = com::VT_EMPTY;
    OwnedPath own;
    ASSERT_EQ(root->GetObjectPath(&own.p), com::S_OK);
    EXPECT_EQ(com::bstrView(own.p->Name), "テスト");  // the failed links left the root path alone
    EXPECT_EQ(root->SetProperty(nullptr, nullptr), com::E_NOTIMPL);
}

TEST_F(SpotDirectoryTest, PropertyBagConnectionPointsAndErrorInfo) {
    com::Ptr<ISpotContainer> root = create();
    auto bag = root.query<corebag::ICoreBag>();
    com::Variant name, missing, value("x");
    ASSERT_EQ(bag->Read("Name", &name, nullptr), com::S_OK);
    EXPECT_EQ(name.toString(), "テスト");
    // An unknown property is refused with an error; the caller does not get an empty value and
    // S_OK.
    EXPECT_EQ(bag->Read("Nothing", &missing, nullptr), com::E_INVALIDARG);
    EXPECT_EQ(bag->Write("Name", &value), com::E_NOTIMPL);
    EXPECT_EQ(bag->Read(nullptr, &name, nullptr), com::E_POINTER);

    auto points = root.query<com::IConnectionPointContainer>();
    com::Ptr<com::IConnectionPoint> point;
    // The connection point container exists but offers no points, so looking one up fails and the
    // enumeration below is empty.
    EXPECT_EQ(points->FindConnectionPoint(spotdir::IConnectServer::iid, point.put()), com::CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(point);
    com::Ptr<com::IEnumConnectionPoints> all;
    ASSERT_EQ(points->EnumConnectionPoints(all.put()), com::S_OK);
    com::IConnectionPoint* first = nullptr;
    // Starts at a value that cannot be right, so that reading 0 afterwards proves Next wrote to
    // it.
    uint32_t fetched = 7;
    // S_FALSE says that fewer items came than were asked for: none of the one requested.
    EXPECT_EQ(all->Next(1, &first, &fetched), com::S_FALSE);
    EXPECT_EQ(fetched, 0u);

    auto errors = root.query<com::ISupportErrorInfo>();
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ISpotContainer::iid), com::S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(spotdir::ISpotSearch::iid), com::S_OK);
    // The root does answer this interface, yet it does not claim error information for it; S_FALSE
    // is the "no" of this method.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(spotdir::IAuthenticationInfo::iid), com::S_FALSE);
}

TEST_F(SpotDirectoryTest, TwoObjectsAreTwoRootsOverOneSharedTree) {
    com::Ptr<ISpotContainer> a = create();
    com::Ptr<ISpotContainer> b = create();
    EXPECT_FALSE(com::sameObject(a.get(), b.get()));
    // Two objects and no more: in this test neither root holds an inner code-information object.
    EXPECT_EQ(scenario().liveObjects.load(), 2);
    PathRecord shown("別名", com::Variant("elsewhere"));
    // The path belongs to the single object, so renaming a must not show in b, while the children
    // below are common to both.
    ASSERT_EQ(a->LinkParent(nullptr, &shown.path), com::S_OK);
    OwnedPath pathA, pathB;
    a->GetObjectPath(&pathA.p);
    b->GetObjectPath(&pathB.p);
    EXPECT_EQ(com::bstrView(pathA.p->Name), "別名");
    EXPECT_EQ(com::bstrView(pathB.p->Name), "テスト");
    // The tree is the module's: a change shows in every root made after it.
    scenario().root.children.push_back(testSpot("銀座", "ginza"));
    // b was made before the child was added but has not been listed until now, and it shows the
    // new child too.
    EXPECT_EQ(names(b.get()).size(), 3u);
    com::Ptr<ISpotContainer> c = create();
    EXPECT_EQ(names(c.get()).size(), 3u);
}

// The root does not look codes up itself but passes the calls to an inner object of the class
// registered under kEmptyDirectory. Names, icons and pictures all come from the scenario's codes,
// so equal icons show that the whole chain was followed.
TEST_F(SpotDirectoryTest, GenreCodesAreForwardedToTheInnerEmptyDirectory) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    com::IconHandle icon(image);
    scenario().codes = {{"TK01", "駅", icon}};
    // Must come before create(), because the inner object is made along with the root, as the
    // count of 2 right after creation shows.
    ASSERT_EQ(registerTestDirectory(kEmptyDirectory.progId, kEmptyDirectory.clsid, "EmptyDirectory"), com::S_OK);

    com::Ptr<ISpotContainer> root = create();
    EXPECT_EQ(scenario().liveObjects.load(), 2);  // the root and its inner code-information object
    auto codes = root.query<spotdir::ISpotCodeInfo2>();
    ASSERT_TRUE(codes);
    com::Bstr name;
    ASSERT_EQ(codes->GetNameFromCode(com::Bstr("TK01").get(), name.put()), com::S_OK);
    EXPECT_EQ(name.str(), "駅");
    EXPECT_EQ(codes->GetNameFromCode(com::Bstr("TK99").get(), name.put()), com::E_FAIL);
    com::IconHandle got;
    ASSERT_EQ(codes->GetIconFromCode(com::Bstr("TK01").get(), &got), com::S_OK);
    EXPECT_EQ(got, icon);
    com::Ptr<com::IPictureDisp> picture;
    ASSERT_EQ(codes->GetPictureFromCode(com::Bstr("TK01").get(), picture.put()), com::S_OK);
    // The picture is a wrapper made around the icon, so the icon is taken out again for the
    // comparison.
    EXPECT_EQ(com::iconOfPicture(picture.get()), icon);

    // A directory that makes no link answers every look-up with E_FAIL.
    scenario().codeInfoLink = false;
    com::Ptr<ISpotContainer> bare = create();
    auto bareCodes = bare.query<spotdir::ISpotCodeInfo2>();
    EXPECT_EQ(bareCodes->GetNameFromCode(com::Bstr("TK01").get(), name.put()), com::E_FAIL);
    EXPECT_EQ(bareCodes->GetIconFromCode(com::Bstr("TK01").get(), &got), com::E_FAIL);
    EXPECT_EQ(bareCodes->GetPictureFromCode(com::Bstr("TK01").get(), picture.put()), com::E_FAIL);
}

// Follows one search from the host's call to the last reference. The script replaces the
// directory's own searching, so the calls recorded are just its Start and two Progress steps; Hit
// and CheckAbort are silent as long as nobody aborts. The progress steps carry no text, and the
// messages recorded follow from their codes 1 and 3.
TEST_F(SpotDirectoryTest, AScriptedSearchHandsOverOneReferenceAndReturnsANewResultRoot) {
    TestSearchScript script;
    script.steps = {{Kind::Start},
                    {Kind::Progress, true, 0, 100, 1},
                    {Kind::Hit, true, 0, 0, 0, "tokyo"},
                    {Kind::CheckAbort},
                    {Kind::Progress, true, 100, 100, 3}};
    scenario().script = script;
    com::Ptr<ISpotContainer> root = create();
    auto callback = com::make<RecordingCallback>();
    RestrictionList list;
    list.items = {propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant("東京")),
                  aroundRestriction(1, 2, 300, -1)};
    com::Ptr<ISpotContainer> result = search(root.get(), list, callback.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(callback->calls,
              (std::vector<std::string>{"start 0 searching", "progress 0/100 code 1 検索しています...",
                                        "progress 100/100 code 3 検索は完了しました。"}));
    EXPECT_TRUE(callback->searching);  // still held: no stop came

    OwnedPath resultPath;
    ASSERT_EQ(result->GetObjectPath(&resultPath.p), com::S_OK);
    EXPECT_EQ(resultPath.p->Attribute, 5);
    EXPECT_EQ(com::bstrView(resultPath.p->Name), "検索結果");
    EXPECT_EQ(resultPath.p->Order, 1);
    EXPECT_EQ(resultPath.p->ID.vt, com::VT_EMPTY);
    com::Ptr<ISpotContainer> parent;
    result->GetParent(parent.put());
    // The result stands on its own as a root; it is not linked below the directory that was
    // searched.
    EXPECT_FALSE(parent);
    EXPECT_EQ(names(result.get()), (std::vector<std::string>{"東京駅:1"}));
    EXPECT_TRUE(result.query<spotdir::ISpotSearch>());  // of the plug-in's own class

    // The directory kept its own deep copy of what it was asked.
    ASSERT_EQ(scenario().received.size(), 1u);
    // The set passed to Search was freed when the helper returned, so these values can only be
    // read because they were copied.
    const RestrictionList& asked = scenario().received[0];
    ASSERT_EQ(asked.items.size(), 2u);
    EXPECT_EQ(asked.items[0].value, com::Variant("東京"));
    EXPECT_EQ(asked.items[1].radius, 300u);

    // The reference handed over is the callback's own: it alone keeps the directory alive now.
    result = nullptr;
    root = nullptr;
    EXPECT_EQ(scenario().liveObjects.load(), 1);
    // The remaining methods of the searching object answer E_NOTIMPL even now, with the callback's
    // reference the only one left.
    EXPECT_EQ(callback->searching->Suspend(), com::E_NOTIMPL);
    EXPECT_EQ(callback->searching->Resume(), com::E_NOTIMPL);
    uint32_t code = 0, reserved = 0;
    com::BSTR text = nullptr;
    EXPECT_EQ(callback->searching->GetSearchResult(&code, &text, &reserved), com::E_NOTIMPL);
    callback->searching = nullptr;
    EXPECT_EQ(scenario().liveObjects.load(), 0);
}

// The abort comes during the first progress, before the first hit. Nothing happens until
// CheckAbort looks at the flag: it then drops the hit already collected, sends the stop and keeps
// the "palace" step from adding anything.
TEST_F(SpotDirectoryTest, AnAbortDuringTheScriptDropsTheHits) {
    TestSearchScript script;
    script.steps = {{Kind::Start},
                    {Kind::Progress, true, 1, 100, 1},
                    {Kind::Hit, true, 0, 0, 0, "tokyo"},
                    {Kind::CheckAbort},
                    {Kind::Hit, true, 0, 0, 0, "palace"}};
    scenario().script = script;
    com::Ptr<ISpotContainer> root = create();
    auto callback = com::make<RecordingCallback>();
    callback->abortAtProgress = 1;
    com::Ptr<ISpotContainer> result = search(root.get(), {}, callback.get());
    // An aborted search still gives a container, only an empty one; the abort itself is reported
    // through the callback.
    ASSERT_TRUE(result);
    EXPECT_EQ(callback->calls.back(), "stop 80004005 処理が中断されました。");
    EXPECT_FALSE(callback->searching);
    // Starts at -1 so that the 0 below must have been written by get_Count.
    int32_t count = -1;
    result->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(SpotDirectoryTest, AFailingScriptGivesItsResultAndNoContainer) {
    TestSearchScript script;
    // The false in the Start step withholds the searching object, which is recorded as "none". The
    // Stop step carries its own text and result, and E_FAIL is written as 80004005.
    script.steps = {{Kind::Start, false}, {Kind::Stop, true, 0, 0, 0, "エラー", com::E_FAIL}};
    // The return value of Search is set apart from the result in the Stop step, so a failing
    // script has to give both.
    script.result = com::E_FAIL;
    scenario().script = script;
    com::Ptr<ISpotContainer> root = create();
    auto callback = com::make<RecordingCallback>();
    com::Ptr<ISpotContainer> result = search(root.get(), {}, callback.get(), com::E_FAIL);
    EXPECT_FALSE(result);
    EXPECT_EQ(callback->calls, (std::vector<std::string>{"start 0 none", "stop 80004005 エラー"}));
}

TEST_F(SpotDirectoryTest, WithoutAScriptANameSearchRunsThroughTheCollector) {
    com::Ptr<ISpotContainer> root = create();
    RestrictionList byName;
    byName.items = {propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant("駅"))};
    auto callback = com::make<RecordingCallback>();
    com::Ptr<ISpotContainer> result = search(root.get(), byName, callback.get());
    ASSERT_TRUE(result);
    // The search goes down into the folder and returns its two spots. The folder 駅 contains the
    // searched text as well but is not listed as a hit.
    EXPECT_EQ(names(result.get()), (std::vector<std::string>{"新宿駅:2", "東京駅:1"}));
    EXPECT_EQ(callback->calls.front(), "start 0 searching");
    EXPECT_EQ(callback->calls.back(), "progress 100/100 code 3 検索は完了しました。");

    // Takes effect on the root made earlier, since the limit is read for each search. Two matches
    // against a limit of 1 are one too many, so the result is emptied rather than cut to one
    // entry.
    scenario().maxResultCount = 1;
    auto tooMany = com::make<RecordingCallback>();
    result = search(root.get(), byName, tooMany.get());
    ASSERT_TRUE(result);  // the outcome travels through the callback
    EXPECT_EQ(tooMany->calls.back(), "stop 80004005 検索結果の件数が多すぎます。\n条件を絞り込んでください。");
    EXPECT_TRUE(names(result.get()).empty());

    // With no callback there is nobody to tell about the exceeded limit; the host still gets S_OK
    // and a container.
    com::Ptr<ISpotContainer> silent = search(root.get(), byName, nullptr);
    ASSERT_TRUE(silent);
}

TEST_F(SpotDirectoryTest, SearchRefusesAMissingOrMalformedSet) {
    com::Ptr<ISpotContainer> root = create();
    auto searcher = root.query<spotdir::ISpotSearch>();
    com::Ptr<ISpotContainer> result;
    EXPECT_EQ(searcher->Search(nullptr, nullptr, result.put()), com::E_POINTER);
    RestrictionSetPtr set = buildRestrictionSet({});
    set->Count = -5;
    EXPECT_EQ(searcher->Search(set.get(), nullptr, result.put()), com::E_INVALIDARG);
    // Makes the set valid again, so that the E_POINTER below can only come from the missing result
    // pointer, and so that the set is released as it was built.
    set->Count = 0;
    EXPECT_FALSE(result);
    EXPECT_EQ(searcher->Search(set.get(), nullptr, nullptr), com::E_POINTER);
}

TEST_F(SpotDirectoryTest, CreateFromTextMakesOnlyDirectories) {
    // Two different refusals: text that leads to no CLSID, such as an unknown ProgID, a cut-off
    // GUID or an empty string, gives CO_E_CLASSSTRING. A class that is known or well formed but
    // cannot be created as a directory gives CLASS_E_CLASSNOTAVAILABLE.
    struct Case {
        std::string text;
        com::HRESULT result;
    } cases[] = {
        {kDirectoryClsid.toString(), com::S_OK},
        {kTestProgId, com::S_OK},
        {"Test.SpotDirectory", com::S_OK},
        {"No.Such.Directory.1", com::CO_E_CLASSSTRING},
        {"lumvix.SpotObject", com::CLASS_E_CLASSNOTAVAILABLE},
        {"{00000000-1111-2222-3333-444444444444}", com::CLASS_E_CLASSNOTAVAILABLE},
        {"{3F0C2B91-5E7A", com::CO_E_CLASSSTRING},
        {"", com::CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        com::Ptr<com::IUnknown> object;
        EXPECT_EQ(SpotDirectory::CreateFromText(c.text, nullptr, SpotDirectory::kCreateContext, ISpotContainer::iid,
                                                object.putVoid()),
                  c.result)
            << c.text;
        // The out pointer is filled exactly when the call succeeds and stays null for each
        // refusal.
        EXPECT_EQ(static_cast<bool>(object), c.result == com::S_OK) << c.text;
    }
    com::Ptr<ISpotContainer> outer = create();
    com::Ptr<com::IUnknown> object;
    // The text is good, so the only ground for refusal is the outer object: directories cannot be
    // aggregated.
    EXPECT_EQ(SpotDirectory::CreateFromText(kTestProgId, outer.get(), 7, com::IUnknown::iid, object.putVoid()),
              com::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(SpotDirectory::CreateFromText(kTestProgId, nullptr, 7, com::IUnknown::iid, nullptr), com::E_POINTER);
}

// A directory class of the test's own, to reach what the framework keeps for the plug-in's code.
namespace {
class LocalDirectory : public com::Derive<LocalDirectory, SpotDirectory> {
public:
    // CodeInfoAnswer::None makes the class stop answering the genre code interfaces, unlike the
    // test module's directory, which answers them even without a link.
    LocalDirectory() : Derive(DirectorySetup{"ローカル", {}, false, CodeInfoAnswer::None}) {}
    com::HRESULT GetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t* n) override { return com::answer(n, [] { return 0; }); }
    com::HRESULT EnumObjectPath(OBJECTPATH*** a, int32_t* n) override {
        *a = nullptr;
        *n = 0;
        return com::S_OK;
    }
    com::HRESULT GetObject(OBJECTPATH*, com::IUnknown**) override { return com::E_FAIL; }
    com::HRESULT Refresh() override { return com::S_OK; }
};
}  // namespace

TEST_F(SpotDirectoryTest, SignInAndConnectionSettingsAreKeptForThePlugIn) {
    // Kept as the class itself, because authentication() and connection() are for the plug-in's
    // code and not part of an interface. The container pointer below is the host's view of the
    // same object.
    auto directory = com::make<LocalDirectory>();
    com::Ptr<ISpotContainer> container(directory->as<ISpotContainer>());
    auto auth = container.query<spotdir::IAuthenticationInfo>();
    ASSERT_TRUE(auth);
    EXPECT_FALSE(container.query<spotdir::ISpotCodeInfo>());  // this class answers no genre codes
    EXPECT_EQ(auth->RegisterAuthenticationInfo(com::Bstr("web").get(), com::Bstr("alice").get(),
                                               com::Bstr("one").get()),
              com::S_OK);
    // A second sign-in for the same key is answered with S_OK but does not replace the first, as
    // the look-up shows. To change it, the host must unregister the key and register again.
    EXPECT_EQ(auth->RegisterAuthenticationInfo(com::Bstr("web").get(), com::Bstr("bob").get(), com::Bstr("two").get()),
              com::S_OK);
    Credentials c;
    ASSERT_TRUE(directory->authentication().lookup("web", c));
    EXPECT_EQ(c.userName, "alice");
    EXPECT_EQ(auth->UnRegisterAuthenticationInfo(com::Bstr("web").get()), com::S_OK);
    EXPECT_FALSE(directory->authentication().lookup("web", c));
    EXPECT_EQ(auth->RegisterAuthenticationInfo(com::Bstr("web").get(), com::Bstr("bob").get(), com::Bstr("two").get()),
              com::S_OK);
    ASSERT_TRUE(directory->authentication().lookup("web", c));
    EXPECT_EQ(c.password, "two");
    // Null strings are accepted and stored as an entry of their own: together with the one for
    // "web" the count becomes 2.
    EXPECT_EQ(auth->RegisterAuthenticationInfo(nullptr, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(directory->authentication().count(), 2);

    auto connection = container.query<spotdir::IConnectionInfo>();
    // The type and the name are stored together and read back unchanged by the plug-in.
    EXPECT_EQ(connection->SetConnectionInfo(spotdir::CONNECTION_TYPE_DIALUP, com::Bstr("会社").get()), com::S_OK);
    EXPECT_EQ(directory->connection().type, spotdir::CONNECTION_TYPE_DIALUP);
    EXPECT_EQ(directory->connection().method, "会社");
}
