// The directory link as the pages use it: the test directory plug-in shown in SpotPick's list and
// tree controls, created by ProgID and sited offscreen; the selection read back as a spot; the
// folder records of the favourites and history (from the folder object of the test's own data root,
// opened in the file directory) and of the database's route and track folders.
#include "navpilot/shell/directory_link.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/folder_browsing.h"
#include "spotdirs/recorddir/record_directory.h"
#include "testing/data_root.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
namespace S = chartview::spot;
namespace SL = spotpick::sds_list;
namespace ST = spotpick::sds_tree;
using spotdir::OBJECTPATH;
using torvek_testing::testFolder;
using torvek_testing::testSpot;

// SetUp registers the test directory under this ProgID with the class id below, so both texts name
// the same class and Open can be tested with either.
constexpr const char* kDirProgId = "NavPilotShellTest.Directory.1";
constexpr const char* kDirClsidText = "{6A0F3C21-7B4E-4D95-9C18-3E2A5B7D9F01}";
// Serves twice: as the ProgID to open the file directory with, and as the first field of the ids
// its folder records carry.
constexpr const char* kDiskProgId = "SpotDirectoryService.DiskDirectory.1";

// A record made by the link, freed when the test is done with it.
struct Record {
    // Starts with a null path, so that &r.path can be handed to a maker as its out pointer.
    // Filling a record that already holds a path would lose the old one unfreed.
    Record() = default;
    explicit Record(OBJECTPATH* p) : path(p) {}
    // The source is left with null, so just one of the two records frees the path. Copying is
    // deleted for the same reason: two copies would free one path twice.
    Record(Record&& other) noexcept : path(std::exchange(other.path, nullptr)) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Also runs with a null path, after a move or when the maker failed.
    ~Record() { spotdir::FreeObjectPath(path); }
    OBJECTPATH* path = nullptr;
    // The ID is a variant, and its string member is read only when the type says BSTR. A null path
    // or another type gives "", so a failed maker shows as a failed comparison and not as a crash.
    std::string id() const { return path && path->ID.vt == com::VT_BSTR ? std::string(com::bstrView(path->ID.bstrVal)) : ""; }
    std::string name() const { return path ? std::string(com::bstrView(path->Name)) : ""; }
};

// EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in a
// function that returns one. After a failure the caller gets whatever path the maker left.
Record folder(const std::string& name, const std::string& id) {
    Record r;
    EXPECT_TRUE(CDirectoryLink::MakeObjectPath(&r.path, name, id));
    return r;
}

// Turns a thrown OleException into its code. The result of the call itself is dropped, so S_OK
// means only that nothing was thrown: a call that returned false gives S_OK too. Exceptions of
// other types pass through and fail the test.
com::HRESULT errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::OleException& e) {
        return e.scode();
    }
    return com::S_OK;
}

// Each test gets its own host window, controls and link, but the directory's scenario is one
// object shared by all tests, so SetUp has to put it into a known state first.
class DirectoryLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenario().reset();
        // A failed registration is fatal here, and then the test body does not run at all.
        ASSERT_EQ(torvek_testing::registerTestDirectory(kDirProgId, com::guid(kDirClsidText)), com::S_OK);
        // Listed by ID: palace, then the folder stations with its two spots.
        scenario().root.children = {
            testFolder("駅", "stations",
                       {testSpot("東京駅", "tokyo", 1000, 2000), testSpot("品川駅", "shinagawa", 3000, 4000)}),
            testSpot("皇居", "palace", 5000, 6000),
        };
        host.resize(400, 300);
        host.show();
    }
    // The controls go first, while the link still holds its directory and the host window still
    // exists. Left to the destructors the order would differ: link is declared last and would be
    // destroyed before the controls.
    void TearDown() override {
        list.reset();
        tree.reset();
        link.Release();
    }
    static torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

    // The pointer returned is borrowed: the site in list keeps the object alive, so it is good
    // until list is reset or makeList is called again.
    com::IUnknown* makeList() {
        list = control::ControlSite::create(spotpick::kSdsListProgId, &host, {.id = 1, .rect = QRect(0, 0, 380, 280)});
        return list->object().get();
    }
    // Has its own id, so a tree can stand in the host beside a list. The pointer is borrowed from
    // tree in the same way.
    com::IUnknown* makeTree() {
        tree = control::ControlSite::create(spotpick::kSdsTreeProgId, &host, {.id = 2, .rect = QRect(0, 0, 380, 280)});
        return tree->object().get();
    }
    // The tests read rows and make selections through the Qt view, as a user would, and then ask
    // the link what it sees.
    QTableView* listView() const { return qobject_cast<QTableView*>(list->widget()); }
    QTreeWidget* treeView() const { return qobject_cast<QTreeWidget*>(tree->widget()); }
    // The names a list shows, top to bottom.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        QTableView* v = listView();
        // The names stand in column 1 of the model, not in column 0.
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out.push_back(v->model()->index(r, 1).data().toString().toStdString());
        return out;
    }
    // A list showing the folder "stations".
    com::IUnknown* listInStations() {
        // The folder's record is freed when this function returns, while the list goes on showing
        // the folder: an opened container does not need the record it was opened from.
        com::IUnknown* control = makeList();
        EXPECT_TRUE(link.Open(kDirProgId));
        link.Attach(control, CDirectoryLink::kListControl);
        Record stations = folder("駅", "stations");
        EXPECT_TRUE(link.OpenPath(control, stations.path));
        return control;
    }

    QWidget host;
    std::unique_ptr<control::ControlSite> list, tree;
    CDirectoryLink link;
};

TEST_F(DirectoryLinkTest, OpensByProgIdOrClassIdAndLetsGo) {
    // The count is compared with this starting value and not with zero, so objects that already
    // live do not disturb the test.
    const int before = scenario().liveObjects.load();
    EXPECT_TRUE(link.Open(kDirProgId));
    ASSERT_NE(link.GetDirectory(), nullptr);
    const int one = scenario().liveObjects.load();
    EXPECT_GT(one, before);
    // Opens while a directory is still held. Had the link kept the first one beside the second,
    // the count would now be above one.
    EXPECT_TRUE(link.Open(kDirClsidText));
    EXPECT_EQ(scenario().liveObjects.load(), one) << "the first directory was let go";
    // Neither a class nor a container: nothing held afterwards.
    EXPECT_FALSE(link.Open("NavPilotShellTest.NoSuchDirectory.1"));
    EXPECT_EQ(link.GetDirectory(), nullptr);
    EXPECT_EQ(scenario().liveObjects.load(), before);
    EXPECT_FALSE(link.Open("qRC.Cartix.Core.CoreBagObject.5"));
    // A failed Open leaves the link usable: the next good ProgID opens as usual.
    EXPECT_TRUE(link.Open(kDirProgId));
    link.Release();
    EXPECT_EQ(link.GetDirectory(), nullptr);
    EXPECT_EQ(scenario().liveObjects.load(), before);
}

TEST_F(DirectoryLinkTest, AttachGivesAListOrATreeThePagesLook) {
    ASSERT_TRUE(link.Open(kDirProgId));
    com::IUnknown* l = makeList();
    EXPECT_TRUE(link.Attach(l, CDirectoryLink::kListControl));
    EXPECT_EQ(link.GetControlKind(), CDirectoryLink::kListControl);
    const com::Ptr<com::IDispatch> ld = list->dispatch();
    // Two COM interface pointers to one object may differ in value, so identity is asked through
    // sameObject and not with ==.
    EXPECT_TRUE(com::sameObject(com::getProperty(ld.get(), SL::CurrentContainer).toUnknown().get(), link.GetDirectory()));
    EXPECT_EQ(com::getProperty(ld.get(), control::DISPID_APPEARANCE).toInt32(), 1);
    EXPECT_EQ(com::getProperty(ld.get(), control::DISPID_BORDERSTYLE).toInt32(), 0);
    for (com::DISPID id : {SL::FullRowSelect, SL::ShowFolder, SL::ShowSelAlways})
        EXPECT_TRUE(com::getProperty(ld.get(), id).toBool()) << id;
    // The scenario holds the folder before the spot, so this result cannot come from merely
    // keeping the order of the children.
    EXPECT_EQ(listed(), (std::vector<std::string>{"皇居", "駅"})) << "folders listed after the spots";

    com::IUnknown* t = makeTree();
    // Set to true beforehand, so that the false found after Attach proves that Attach cleared it
    // and is not just the control's default.
    com::putProperty(tree->dispatch().get(), ST::SingleExpand, true);
    EXPECT_TRUE(link.Attach(t, CDirectoryLink::kTreeControl));
    const com::Ptr<com::IDispatch> td = tree->dispatch();
    EXPECT_TRUE(com::sameObject(com::getProperty(td.get(), ST::RootContainer).toUnknown().get(), link.GetDirectory()));
    EXPECT_EQ(com::getProperty(td.get(), control::DISPID_APPEARANCE).toInt32(), 1);
    EXPECT_EQ(com::getProperty(td.get(), control::DISPID_BORDERSTYLE).toInt32(), 0);
    EXPECT_TRUE(com::getProperty(td.get(), ST::FullRowSelect).toBool());
    EXPECT_FALSE(com::getProperty(td.get(), ST::SingleExpand).toBool());
    EXPECT_TRUE(com::getProperty(td.get(), ST::ShowLeaf).toBool());
    // Any kind but 1 is a tree.
    EXPECT_TRUE(link.Attach(t, 7));
    EXPECT_TRUE(com::sameObject(link.GetContainer(t).get(), link.GetDirectory()));
}

TEST_F(DirectoryLinkTest, AMissingControlIsEPointerExceptForMoveUp) {
    ASSERT_TRUE(link.Open(kDirProgId));
    // A property bag: an object without IDispatch.
    const com::Ptr<com::IUnknown> noDispatch = com::createInstance<com::IUnknown>("qRC.Cartix.Core.CoreBagObject.5");
    Record stations = folder("駅", "stations");
    // A null control and an object without IDispatch must end in the same error. The cast gives
    // both elements the type the list needs.
    for (com::IUnknown* control : {static_cast<com::IUnknown*>(nullptr), noDispatch.get()}) {
        std::string name;
        CNaviPoint point;
        OBJECTPATH* path = nullptr;
        EXPECT_EQ(errorOf([&] { link.Attach(control, 1); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.OpenPath(control, stations.path); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.GetContainer(control); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.SetContainer(control, link.GetDirectory()); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.GetContainerPath(control, &path); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.GetSelectedObject(control); }), com::E_POINTER);
        EXPECT_EQ(errorOf([&] { link.GetSelectedPosition(control, name, point); }), com::E_POINTER);
        // S_OK from errorOf: without a usable control MoveUp quietly does nothing, where the calls
        // above throw.
        EXPECT_EQ(errorOf([&] { link.MoveUp(control); }), com::S_OK);
    }
    // None of the failed OpenPath calls may leave a container behind as the opened one.
    EXPECT_EQ(link.GetOpenedContainer(), nullptr);
    // A path without a directory to open it in.
    link.Release();
    // The control is a real one this time, so the error can only come from the released directory.
    EXPECT_EQ(errorOf([&] { link.OpenPath(makeList(), stations.path); }), com::E_POINTER);
}

TEST_F(DirectoryLinkTest, OpenPathShowsAFolderAndLeavesTheControlForASpot) {
    com::IUnknown* control = listInStations();
    EXPECT_EQ(listed(), (std::vector<std::string>{"東京駅", "品川駅"}));
    ASSERT_NE(link.GetOpenedContainer(), nullptr);
    // Holds a reference of its own, so the container outlives MoveUp and the emptied list below
    // and can be put back at the end.
    const com::Ptr<spotdir::ISpotContainer> shown = link.GetContainer(control);
    EXPECT_TRUE(com::sameObject(shown.get(), link.GetOpenedContainer()));

    // A spot's path: false, the list and the opened container as they were.
    Record palace = folder("皇居", "palace");
    EXPECT_FALSE(link.OpenPath(control, palace.path));
    EXPECT_EQ(listed(), (std::vector<std::string>{"東京駅", "品川駅"}));
    EXPECT_TRUE(com::sameObject(link.GetContainer(control).get(), shown.get()));
    EXPECT_TRUE(com::sameObject(link.GetOpenedContainer(), shown.get()));
    // A path the directory does not know: the same.
    Record nowhere = folder("?", "nowhere");
    EXPECT_FALSE(link.OpenPath(control, nowhere.path));
    EXPECT_TRUE(com::sameObject(link.GetContainer(control).get(), shown.get()));

    // The shown container's own record.
    OBJECTPATH* own = reinterpret_cast<OBJECTPATH*>(1);
    // own starts as a non-null value that is no valid address, so the reads below work only if the
    // call has really replaced it. The assertion stops the test before a Record could try to free
    // that value.
    ASSERT_TRUE(link.GetContainerPath(control, &own));
    Record ownRecord(own);
    EXPECT_EQ(ownRecord.id(), "stations");
    EXPECT_EQ(ownRecord.name(), "駅");

    // MoveUp: the list goes back to the directory's root; a list with nothing shown has no path.
    link.MoveUp(control);
    EXPECT_EQ(listed(), (std::vector<std::string>{"皇居", "駅"}));
    // Null empties the list, which differs from MoveUp: that one still leaves a container, the
    // root, on show.
    link.SetContainer(control, nullptr);
    OBJECTPATH* none = nullptr;
    EXPECT_FALSE(link.GetContainerPath(control, &none));
    EXPECT_EQ(none, nullptr);
    link.SetContainer(control, shown.get());
    EXPECT_TRUE(com::sameObject(link.GetContainer(control).get(), shown.get()));
}

TEST_F(DirectoryLinkTest, TheListsSelection) {
    com::IUnknown* control = listInStations();
    // Nothing selected: no object, and the outputs stay as they were.
    EXPECT_EQ(link.GetSelectedObject(control), nullptr);
    // Values that are neither empty nor zero, so that even an overwrite with defaults would be
    // noticed.
    std::string name = "unchanged";
    CNaviPoint point(7, 8);
    EXPECT_FALSE(link.GetSelectedPosition(control, name, point));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(point.y, 8);

    // Several selected: the first of SelectedItems.
    com::putProperty(list->dispatch().get(), SL::MultiSelect, true);
    QItemSelectionModel* selection = listView()->selectionModel();
    // Row 1 is selected before row 0, so order of selection and order of rows disagree. The test
    // therefore takes no order for granted and reads the first item from SelectedItems itself.
    selection->select(listView()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(listView()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(com::getProperty(list->dispatch().get(), SL::SelectedItemCount).toInt32(), 2);
    const com::Variant items = com::getProperty(list->dispatch().get(), SL::SelectedItems);
    // The array member of the variant may be read only when the type carries the array flag.
    ASSERT_TRUE(items.vt & com::VT_ARRAY);
    const com::SafeArray array = com::SafeArray::copyOf(items.parray);
    // Starts from lowerBound(), since a SAFEARRAY need not begin at index 0.
    const com::Ptr<com::IUnknown> first = array.at(array.lowerBound()).toUnknown();
    ASSERT_TRUE(link.GetSelectedObject(control));
    ASSERT_TRUE(link.GetSelectedPosition(control, name, point));
    const std::string firstLabel = com::getProperty(first.query<com::IDispatch>().get(), S::Label).toString();
    EXPECT_EQ(name, firstLabel);
    // Either spot may be the first, but name and position must belong together: "東京駅" at 3000,4000
    // would fail.
    EXPECT_TRUE((name == "東京駅" && point.x == 1000 && point.y == 2000) ||
                (name == "品川駅" && point.x == 3000 && point.y == 4000))
        << name << " at " << point.x << "," << point.y;
}

TEST_F(DirectoryLinkTest, TheTreesSelectionAndItsMissingMoveUp) {
    ASSERT_TRUE(link.Open(kDirProgId));
    com::IUnknown* control = makeTree();
    link.Attach(control, CDirectoryLink::kTreeControl);
    EXPECT_EQ(link.GetSelectedObject(control), nullptr);
    QTreeWidgetItem* palace = nullptr;
    // The iterator visits the items at every depth, whether their parents are expanded or not.
    for (QTreeWidgetItemIterator it(treeView()); *it; ++it)
        if ((*it)->text(0) == QString::fromUtf8("皇居")) palace = *it;
    ASSERT_NE(palace, nullptr);
    // Making the item current is enough for the tree to report it as selected.
    treeView()->setCurrentItem(palace);
    std::string name;
    CNaviPoint point;
    ASSERT_TRUE(link.GetSelectedPosition(control, name, point));
    EXPECT_EQ(name, "皇居");
    EXPECT_EQ(point.x, 5000);
    EXPECT_EQ(point.y, 6000);
    // The tree has no MoveUp: the call raises the missing member's error.
    EXPECT_EQ(errorOf([&] { link.MoveUp(control); }), com::DISP_E_MEMBERNOTFOUND);
}

// Needs no fixture: the makers are static and only build records, so no directory or control has
// to exist.
TEST(DirectoryLinkPaths, TheDatabaseFoldersAsTheRecordDirectoryReadsThem) {
    struct Case {
        // A static member function converts to a plain function pointer, so one loop can run both
        // makers.
        bool (*make)(OBJECTPATH**);
        const char* name;
        const char* id;
        int32_t objectKind;
    } cases[] = {
        {&CDirectoryLink::MakeRouteFolderPath, "ルート", "SpotDirectoryService.RecordDirectory.1\t4\t512", 512},
        {&CDirectoryLink::MakeTrackFolderPath, "軌跡", "SpotDirectoryService.RecordDirectory.1\t4\t16", 16},
    };
    for (const Case& c : cases) {
        // A new record for each case, so the path is null when the maker fills it and is freed
        // before the next round.
        Record r;
        ASSERT_TRUE(c.make(&r.path)) << c.name;
        EXPECT_EQ(r.path->cbSize, spotdir::kObjectPathSize);
        EXPECT_EQ(r.path->Attribute, 5);
        EXPECT_EQ(r.path->Order, 1);
        EXPECT_EQ(r.name(), c.name);
        EXPECT_EQ(r.id(), c.id);
        // Reads the id back with the record directory's own parser, so maker and reader cannot
        // drift apart: an id ending in "\t4\t512" must give kind 4 and a = 512.
        const auto node = recorddir::NodeId::parse(r.id());
        ASSERT_TRUE(node) << c.id;
        EXPECT_EQ(node->kind, 4);
        EXPECT_EQ(node->a, c.objectKind);
    }
    // A null out pointer gets nothing.
    EXPECT_FALSE(CDirectoryLink::MakeObjectPath(nullptr, "x", "y"));
}

TEST(DirectoryLinkPaths, FavouritesAndHistoryFromTheFolderObjectOpenInTheFileDirectory) {
    const fs::path favourites = torvek_testing::dataRoot() / "お気に入り";
    fs::create_directories(favourites);
    // The folder object takes the favourites path from this value, so it must be written before
    // MakeFavoritesPath is called.
    appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                     "FavoritesPath", favourites.string());
    Record favouritesRecord;
    ASSERT_TRUE(CDirectoryLink::MakeFavoritesPath(&favouritesRecord.path));
    EXPECT_EQ(favouritesRecord.name(), "お気に入り");
    EXPECT_EQ(favouritesRecord.path->Attribute, 5);
    // The id is three fields parted by tabs: the directory's ProgID, 1 and the full path. The
    // parser below must take the same text apart again.
    EXPECT_EQ(favouritesRecord.id(), std::string(kDiskProgId) + "\t1\t" + favourites.string());
    const auto id = spotdirs::parseFolderId(favouritesRecord.id(), kDiskProgId);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->kind, spotdirs::FolderIdKind::Path);
    EXPECT_EQ(id->path, favourites.string());

    // The history folder is whatever the folder object answers for this root.
    const auto folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    com::Bstr history;
    ASSERT_EQ(folders->get_HistoryFolder(history.put()), com::S_OK);
    Record historyRecord;
    ASSERT_TRUE(CDirectoryLink::MakeHistoryPath(&historyRecord.path));
    EXPECT_EQ(historyRecord.name(), "履歴");
    EXPECT_EQ(historyRecord.id(), std::string(kDiskProgId) + "\t1\t" + std::string(com::bstrView(history.get())));

    // The file directory opens the favourites record in a tree.
    QWidget host;
    auto site = control::ControlSite::create(spotpick::kSdsTreeProgId, &host, {.id = 1, .rect = QRect(0, 0, 200, 200)});
    CDirectoryLink link;
    ASSERT_TRUE(link.Open(kDiskProgId));
    link.Attach(site->object().get(), CDirectoryLink::kTreeControl);
    // Closes the circle: the record made from the folder object's answer is opened by the real
    // file directory, and the container then shown must name the same path.
    ASSERT_TRUE(link.OpenPath(site->object().get(), favouritesRecord.path));
    Record shown;
    ASSERT_TRUE(link.GetContainerPath(site->object().get(), &shown.path));
    const auto shownId = spotdirs::parseFolderId(shown.id(), kDiskProgId);
    ASSERT_TRUE(shownId) << shown.id();
    EXPECT_EQ(shownId->path, favourites.string());

    // Without the folder object: false, nothing made.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId),
              registry::ERROR_SUCCESS);
    // A marker that is compared but never followed. It is a bare pointer and not a Record, whose
    // destructor would try to free it.
    OBJECTPATH* untouched = reinterpret_cast<OBJECTPATH*>(1);
    EXPECT_FALSE(CDirectoryLink::MakeFavoritesPath(&untouched));
    EXPECT_FALSE(CDirectoryLink::MakeHistoryPath(&untouched));
    EXPECT_EQ(untouched, reinterpret_cast<OBJECTPATH*>(1));
}

}  // namespace
}  // namespace navpilot
