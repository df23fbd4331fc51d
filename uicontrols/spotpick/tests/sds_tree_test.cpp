// The directory tree as hosts use it: created by ProgID and sited offscreen over the test directory
// plug-in and containers built here. What a rebuild reads and shows, lazy expansion, images,
// SelectedItem and SyncSelectedFolder, mouse and keys, settings and persistence, registration,
// object safety and a drawing check.
#include "spotpick_fixture.h"

#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/ui/message_box.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/spotpick/sds_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <dlfcn.h>

using namespace sp_testing;
using namespace spotpick;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;
using torvek_testing::testDirectoryScenario;
using torvek_testing::testFolder;
using torvek_testing::testSpot;

namespace {

// SetUp registers the test directory plug-in under this pair, and directory() then creates it from
// the ProgID alone, so nothing may call directory() before the registration has succeeded.
constexpr const char* kDirProgId = "SpotPickTest.TestDirectory.1";
constexpr com::CLSID kDirClsid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F10}");

// A tree created by ProgID and sited in an offscreen host, with its events counted.
struct Tree : WithApp {
    // Sites the control by ProgID and keeps its dispatch and its widget, then attaches the
    // handlers. They capture this, so a Tree must stay where it was built: a copied or moved one
    // would leave them counting into the old object.
    Tree() {
        // Creation goes through the class registry, so the spotpick module must be registered by
        // the time a Tree is built; the test that unregisters it registers it again for this
        // reason.
        site = control::ControlSite::create(kSdsTreeProgId, &host.window, {.id = 1, .rect = QRect(10, 10, 300, 250)});
        d = site->dispatch();
        view = qobject_cast<QTreeWidget*>(site->widget());
        site->onEvent(sds_tree_events::SelChanged, [this](control::EventArgs&) { ++selChanged; });
        site->onEvent(control::DISPID_DBLCLICK, [this](control::EventArgs&) { ++dblClicks; });
        site->onEvent(sds_tree_events::ContextMenu, [this](control::EventArgs& e) {
            // The two event arguments are the x and y of the pointer in screen coordinates, kept
            // in the order the events arrive.
            menus.emplace_back(e.value(0).toInt32(), e.value(1).toInt32());
        });
    }
    // The write rebuilds the tree before it returns, as the widget already exists: callers dump
    // the view on the next line without running the event loop.
    void root(const Ptr<com::IUnknown>& value) { com::putProperty(d.get(), sds_tree::RootContainer, value); }
    void set(com::DISPID id, bool on) { com::putProperty(d.get(), id, on); }

    // Members are destroyed in reverse order, so the view pointer and the dispatch go first, then
    // the site, and the host window last. Moving host below site would destroy the window while
    // the control still sits in it. WithApp is a base and so outlives them all.
    Host host;
    std::unique_ptr<control::ControlSite> site;
    Ptr<com::IDispatch> d;
    QTreeWidget* view = nullptr;
    // A root write that builds a tree selects the top item and so counts one change here. Tests
    // that count later changes set this back to 0 after writing the root.
    int selChanged = 0;
    int dblClicks = 0;
    std::vector<std::pair<int32_t, int32_t>> menus;
};

// An item as text: its name, "+" with an expand button, "*" when expanded, then its children in
// braces; with images, "#n" for its image position.
std::string dump(QTreeWidgetItem* n, bool images) {
    // Builds the text depth first. A folder image 1 that is open and holds two leaves with images
    // 0 and 4 comes out as root#1+*{pin#0,own#4}; the marks always stand in the order image,
    // button, expanded, children.
    std::string out = n->text(0).toStdString();
    // The number is the position the control stored in the item's own role, not something read
    // back from the drawn icon. A position of -1 means that the item has no image.
    if (images) out += "#" + std::to_string(n->data(0, kImageRole).toInt());
    // Two things give a plus: children already read, or the indicator policy the control sets on a
    // folder it has not listed yet. An unread folder is therefore "B+" without braces, which is
    // how the tests tell unread from read.
    if (n->childCount() > 0 || n->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) out += "+";
    if (n->isExpanded()) out += "*";
    // An item without children gets no braces, so an expanded empty one shows as "root*".
    if (n->childCount() > 0) {
        out += "{";
        for (int i = 0; i < n->childCount(); ++i) out += (i ? "," : "") + dump(n->child(i), images);
        out += "}";
    }
    return out;
}

// Joins the top items with semicolons. An empty tree gives an empty string, which is what the
// cases without a top item compare with.
std::string dump(QTreeWidget* t, bool images = false) {
    std::string out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) out += (i ? ";" : "") + dump(t->topLevelItem(i), images);
    return out;
}

// Searches the whole tree for an exact name and returns the first match, or null. It sees items
// that exist at that moment: a folder below an unread one is not found until its parent has been
// expanded. Pointers it gave earlier are stale after a rebuild, so the tests look items up again.
QTreeWidgetItem* find(QTreeWidget* t, const char* name) {
    const auto found = t->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The entry of a container listing with the ID text, opened.
Ptr<com::IUnknown> open(com::IUnknown* container, const std::string& id) {
    // Lists the container afresh at each call, so each open adds one to that container's listing
    // count when it is a counting container. It goes past the tree completely and changes nothing
    // in the view.
    Ptr<ISpotContainer> c = Ptr<com::IUnknown>(container).query<ISpotContainer>();
    spotdir::ObjectPathArray paths;
    EXPECT_EQ(c->EnumObjectPath(paths.array(), paths.count()), com::S_OK);
    for (int32_t i = 0; i < paths.size(); ++i) {
        // The ID is a variant, so its type is checked before the string member is read; entries
        // with an ID of another type are passed over.
        if (paths[i]->ID.vt == com::VT_BSTR && com::bstrView(paths[i]->ID.bstrVal) == id) {
            Ptr<com::IUnknown> object;
            EXPECT_EQ(c->GetObject(paths[i], object.put()), com::S_OK);
            return object;
        }
    }
    // This records the failure without stopping the test, and the caller goes on with null.
    ADD_FAILURE() << "no entry " << id;
    return nullptr;
}

// Tests on this fixture share one scenario object, the one testDirectoryScenario() returns, which
// the plug-in's directories answer from. Changing it changes what a tree reads next, even for a
// directory that was created earlier.
class SdsTreeTest : public ::testing::Test {
protected:
    // Runs once per test, not once per case of a table. The scenario is cleared first because the
    // previous test may have changed it, and the assertion on the registration keeps the test body
    // from running if the plug-in can't be created.
    void SetUp() override {
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(kDirProgId, kDirClsid), com::S_OK);
        // The folders nest four deep: 駅, 地下, 深い, 最深. A fresh tree reads the top and 駅, so 地下 shows
        // as an unread folder, 深い lies one level below a shown item and 最深 two levels below. The
        // expansion and SyncSelectedFolder cases rest on these distances.
        scenario().root.children = {
            testFolder("駅", "stations",
                       {testSpot("東京駅", "tokyo"),
                        testFolder("地下", "under", {testFolder("深い", "deep", {testFolder("最深", "deepest", {})})})}),
            testSpot("皇居", "palace"),
        };
    }
    static torvek_testing::TestDirectoryScenario& scenario() { return testDirectoryScenario(); }
    // Each call asks for a new instance, so a test that must hand the tree the very object it was
    // rooted on has to keep the pointer.
    static Ptr<com::IUnknown> directory() { return com::createInstance<com::IUnknown>(kDirProgId); }
};

// A root holding two spots and a folder, each listed once.
Ptr<MemoryContainer> smallRoot() {
    // The entries go in as s2, F, s1 with the last numbers 2, 3, 1. With leaves on, the tree shows
    // s1, s2, F, so items are ordered by that number and not by insertion.
    auto root = memoryContainer("root");
    root->addSpot("s2", "b", 2);
    auto folder = root->addFolder("F", "f", 3);
    folder->addSpot("inner", "i", 1);
    root->addSpot("s1", "a", 1);
    return root;
}

TEST_F(SdsTreeTest, TheEdgeCasesOfTheTree) {
    // Declared outside the cases so that it lives until the last of them has run.
    SpotObjectClass spots;
    struct Case {
        const char* what;
        // An ASSERT in one of these functions returns from that function alone, so a case that
        // stops early does not keep the later ones from running.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a root written before the widget exists is read when the widget is made, then once",
         [] {
             Host host;
             auto root = smallRoot();
             // This case makes the control without a ControlSite, since a site would create the
             // widget at once and leave no moment at which the root is set but unseen.
             auto tree = com::make<SdsTree>();
             Ptr<com::IUnknown> unknown(tree->controlUnknown());
             com::putProperty(unknown.query<com::IDispatch>().get(), sds_tree::RootContainer, asUnknown(root));
             // Writing the property stores the container and makes no listing call; the reading
             // waits for the widget.
             EXPECT_EQ(root->calls.enumObjectPath, 0);
             // In-place activation is what creates the widget here, and with it comes the first
             // build from the stored root.
             EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr,
                                                                   &host.window, QRect(0, 0, 200, 200)),
                       com::S_OK);
             drainEvents();
             // One listing and one refresh of the root for the whole start, even after the event
             // loop has run: the activation must not build the tree a second time.
             EXPECT_EQ(root->calls.enumObjectPath, 1);
             EXPECT_EQ(root->calls.refresh, 1);
             // F has no plus, because its single entry is a spot and ShowLeaf is off: the folder
             // was read and nothing in it is shown.
             EXPECT_EQ(dump(tree->tree()), "root+*{F}");
             // Closed by hand, as no site does it here, and before host goes out of scope with the
             // window the widget was made in.
             unknown.query<control::IOleObject>()->Close();
         }},
        {"a root of spots only: no button without leaves, the spots as leaves with their pictures",
         [] {
             Tree t;
             auto root = memoryContainer("root");
             root->addSpot("pin", "p", 1);
             root->addSpot("own", "o", 2, iconPicture(qRgb(0, 200, 0)));
             t.root(asUnknown(root));
             // The star without a plus means that the top item is marked expanded although it has
             // nothing to show.
             EXPECT_EQ(dump(t.view, true), "root#1*");
             t.set(sds_tree::ShowLeaf, true);
             // Positions 0 to 3 belong to the built-in strip. The spot without a picture gets
             // image 0, and the first picture brought by an entry is appended at 4.
             EXPECT_EQ(dump(t.view, true), "root#1+*{pin#0,own#4}");
         }},
        {"a second expansion reads nothing; Refresh reads again",
         [&] {
             Tree t;
             t.root(directory());
             // The spots 東京駅 and 皇居 are left out while ShowLeaf is off. 地下 has its button but no
             // braces, as the build stops after two listings in depth.
             EXPECT_EQ(dump(t.view), "テスト+*{駅+*{地下+}}");
             auto stations = open(directory().get(), "stations");
             QTreeWidgetItem* under = find(t.view, "地下");
             ASSERT_NE(under, nullptr);
             // Expanding an unread folder lists it at that moment, one level: 深い appears with a
             // button of its own and is not read.
             under->setExpanded(true);
             EXPECT_EQ(dump(t.view), "テスト+*{駅+*{地下+*{深い+}}}");
             under->setExpanded(false);
             // Both folders are closed so that the expansions further down are real changes of
             // state. The entry added in between goes to children[0].children[1], which is 地下, and
             // it stays in the scenario for the cases that follow.
             find(t.view, "駅")->setExpanded(false);
             // The directory changes behind the tree: an expansion shows what was read.
             scenario().root.children[0].children[1].children.push_back(testFolder("新", "new", {}));
             find(t.view, "駅")->setExpanded(true);
             find(t.view, "地下")->setExpanded(true);
             EXPECT_EQ(dump(t.view), "テスト+*{駅+*{地下+*{深い+}}}");
             // A refresh throws the items away and reads two levels again, so 地下 is back to unread
             // and closed. The new folder shows once 地下 is expanded after this, not through the
             // refresh itself.
             com::call(t.d.get(), control::DISPID_REFRESH);
             EXPECT_EQ(dump(t.view), "テスト+*{駅+*{地下+}}");
             find(t.view, "地下")->setExpanded(true);
             EXPECT_EQ(dump(t.view), "テスト+*{駅+*{地下+*{深い+,新+}}}");
         }},
        {"a second expansion makes no listing call",
         [] {
             Tree t;
             auto root = memoryContainer("root");
             auto a = root->addFolder("A", "a", 1);
             auto b = a->addFolder("B", "b", 1);
             b->addFolder("C", "c", 1);
             t.root(asUnknown(root));
             // B was given its button without being listed: the build lists the root and A and
             // stops there.
             EXPECT_EQ(b->calls.enumObjectPath, 0);
             find(t.view, "B")->setExpanded(true);
             // Closing keeps the items that were read, so opening B again finds them and the count
             // below stays at 1.
             find(t.view, "B")->setExpanded(false);
             find(t.view, "B")->setExpanded(true);
             EXPECT_EQ(b->calls.enumObjectPath, 1);
             com::call(t.d.get(), control::DISPID_REFRESH);
             // Each count is 1 from the first build plus 1 from the refresh. B's single listing
             // came from the click and is not repeated, since the rebuilt B is unread again.
             EXPECT_EQ(root->calls.enumObjectPath, 2);
             EXPECT_EQ(a->calls.enumObjectPath, 2);
             EXPECT_EQ(b->calls.enumObjectPath, 1);  // two levels only
         }},
        {"entries with equal ID text appear once",
         [] {
             Tree t;
             auto root = memoryContainer("root");
             // Both entries carry the ID text "same", so three entries make two items although
             // their names differ. Which of the two names stays is not checked here.
             root->addFolder("first", "same", 1);
             root->addFolder("second", "same", 2);
             root->addFolder("other", "other", 3);
             t.root(asUnknown(root));
             EXPECT_EQ(t.view->topLevelItem(0)->childCount(), 2);
         }},
        {"SyncSelectedFolder one level below a shown item selects it, two levels below nothing, quietly",
         [&] {
             Tree t;
             t.root(directory());
             auto dir = directory();
             // The path is walked from a directory of its own, made by a separate call, and not
             // from the object the tree was rooted on. The tree therefore has to recognise the
             // folder by something other than having handed out that object.
             auto deep = open(open(open(dir.get(), "stations").get(), "under").get(), "deep");
             auto deepest = open(deep.get(), "deepest");
             // The build has already counted one change; from here on the count must stay at 0, as
             // selecting through SyncSelectedFolder is silent.
             t.selChanged = 0;
             // The deeper folder has to be tried first. Once 深い has been selected it is a shown
             // item, and 最深 would then lie one level below it and be found.
             com::call(t.d.get(), sds_tree::SyncSelectedFolder, deepest);
             EXPECT_EQ(t.view->currentItem(), t.view->topLevelItem(0));
             com::call(t.d.get(), sds_tree::SyncSelectedFolder, deep);
             ASSERT_NE(t.view->currentItem(), nullptr);
             EXPECT_EQ(t.view->currentItem()->text(0).toStdString(), "深い");
             EXPECT_EQ(t.selChanged, 0);
         }},
        {"SyncSelectedFolder on the top container selects the top item without SelChanged",
         [&] {
             Tree t;
             auto dir = directory();
             t.root(dir);
             // Moves the selection off the top item, where the build put it, so that the call has
             // something to change. The move fires SelChanged, hence the reset after it.
             t.view->setCurrentItem(find(t.view, "地下"));
             t.selChanged = 0;
             com::call(t.d.get(), sds_tree::SyncSelectedFolder, dir);
             EXPECT_EQ(t.view->currentItem(), t.view->topLevelItem(0));
             EXPECT_EQ(t.selChanged, 0);
         }},
        {"a folder icon that is a bitmap gives no image",
         [] {
             Tree t;
             auto root = memoryContainer("root");
             root->addFolder("bitmap", "b", 1)->icon = bitmapPicture(qRgb(200, 0, 0));
             root->addFolder("icon", "i", 2)->icon = iconPicture(qRgb(0, 0, 200));
             t.root(asUnknown(root));
             // The refused bitmap uses up no position: the icon after it still gets 4, the first
             // one behind the strip.
             EXPECT_EQ(dump(t.view, true), "root#1+*{bitmap#-1,icon#4}");
             EXPECT_TRUE(find(t.view, "bitmap")->icon(0).isNull());
             EXPECT_FALSE(find(t.view, "icon")->icon(0).isNull());
         }},
        {"Enter on a selected folder expands it and fires DblClick; with no selection only the key passes",
         [] {
             Tree t;
             auto root = memoryContainer("root");
             auto a = root->addFolder("A", "a", 1);
             a->addFolder("B", "b", 1)->addFolder("C", "c", 1);
             t.root(asUnknown(root));
             t.view->setFocus();
             // B is shown but unread, so the key has to cause a listing as well as the expansion:
             // the dump afterwards holds C inside B.
             t.view->setCurrentItem(find(t.view, "B"));
             QTest::keyClick(t.view, Qt::Key_Return);
             EXPECT_EQ(t.dblClicks, 1);
             EXPECT_TRUE(find(t.view, "B")->isExpanded());
             EXPECT_EQ(dump(t.view), "root+*{A+*{B+*{C+}}}");
             // With no current item the same key must leave the count at 1, so DblClick depends on
             // a selected item and not on the key alone.
             t.view->setCurrentItem(nullptr);
             QTest::keyClick(t.view, Qt::Key_Return);
             EXPECT_EQ(t.dblClicks, 1);
         }},
        {"QueryStatus writes 0 for any command, ExecCommand does nothing",
         [] {
             Tree t;
             for (int32_t command : {0, 1, 5000, -1}) {
                 // Starts at a value other than 0, so that an untouched variable can't pass for a
                 // written 0. It is set anew for each command.
                 int32_t flags = 77;
                 Variant args[] = {Variant(command), Variant::ref(&flags)};
                 com::invoke(t.d.get(), sds_tree::QueryStatus, com::DISPATCH_METHOD, args, 2);
                 EXPECT_EQ(flags, 0) << command;
             }
             // The output variant goes in empty and by reference, so anything ExecCommand wrote
             // would show in it afterwards.
             Variant in(int32_t(3)), out;
             com::call(t.d.get(), sds_tree::ExecCommand, int32_t(1), int32_t(0), Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &in),
                       Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &out));
             EXPECT_TRUE(out.isEmpty());
         }},
    };
    // The cases run in table order within one test, and SetUp does not run between them: a folder
    // one case adds to the scenario is there for the next ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// Four folders share one picture object and a fifth has its own. Positions are given per object,
// so f1, f2 and f4 all show 4 and own shows 5; f3, whose GetObject fails, is missing without
// leaving a gap or ending the listing.
TEST(SdsTree, OnePictureSharedByManyEntriesIsOneImageAndAFailingGetObjectLeavesOneEntryOut) {
    Tree t;
    auto shared = iconPicture(qRgb(0, 150, 0));
    auto root = memoryContainer("root");
    for (int i = 1; i <= 4; ++i) root->addFolder("f" + std::to_string(i), "f" + std::to_string(i), i)->icon = shared;
    root->addFolder("own", "own", 5)->icon = iconPicture(qRgb(150, 0, 0));
    root->entry("f3").failGetObject = true;
    t.root(asUnknown(root));
    EXPECT_EQ(dump(t.view, true), "root#1+*{f1#4,f2#4,f4#4,own#5}");
    // The same picture met again after a rebuild is appended again to the new list.
    com::call(t.d.get(), control::DISPID_REFRESH);
    // Equal positions after the refresh show that the list starts again from the strip. If it kept
    // growing, the shared picture would move on from 4.
    EXPECT_EQ(dump(t.view, true), "root#1+*{f1#4,f2#4,f4#4,own#5}");
}

TEST(SdsTree, TheImageListHoldsEachPictureItKeysOn) {
    // A picture freed after its entry was read must not lend its image to a new picture that may
    // reuse its address: the list keeps it alive.
    uicontrols::PictureImageLists images;
    // The strip supplies the first four images, so the first appended picture lands at 4.
    images.reset({treeStrip()}, {kTreeImageSize});
    std::vector<com::IUnknown*> seen;
    // Each picture's local reference ends with its round of the loop. From then on the list's own
    // reference is what keeps the object alive and its address taken, so twenty rounds must give
    // twenty new positions, 4 to 23.
    for (int i = 0; i < 20; ++i) {
        Ptr<com::IDispatch> p = iconPicture(qRgb(i * 10, 0, 0));
        const int position = iconPosition(images, p.get(), 1);
        EXPECT_EQ(position, 4 + i);
        seen.push_back(p.get());
    }
    // Four from the strip plus twenty appended.
    EXPECT_EQ(images.size(), 24);
    // Position 23 belongs to the last round, i = 19, whose red value is 19 * 10 = 190.
    EXPECT_EQ(images.image(23).pixel(8, 8), qRgb(190, 0, 0));
    // A bitmap is kept out; an object that is no picture answers the fallback.
    EXPECT_EQ(iconPosition(images, bitmapPicture(qRgb(1, 2, 3)).get(), 1), -1);
    // The last argument is the position returned for an object that is no picture. A bitmap, in
    // contrast, is a picture of the wrong sort and gives -1, not this fallback.
    EXPECT_EQ(iconPosition(images, plainObject().get(), 1), 1);
    // Neither the bitmap nor the plain object was appended.
    EXPECT_EQ(images.size(), 24);
}

TEST(SdsTree, SelectedItemAsksTheListingContainerForTheObject) {
    Tree t;
    auto root = memoryContainer("root");
    auto folder = root->addFolder("F", "f", 1);
    t.root(asUnknown(root));
    // The top item asks the root for itself by its own path: the root does not list itself.
    EXPECT_FALSE(com::getProperty(t.d.get(), sds_tree::SelectedItem).toUnknown());
    t.view->setCurrentItem(find(t.view, "F"));
    EXPECT_TRUE(com::sameObject(com::getProperty(t.d.get(), sds_tree::SelectedItem).toUnknown().get(),
                                asUnknown(folder).get()));
    // The same item now answers null, so the object is requested from the root at each read and
    // not kept from the time of the build.
    root->entry("f").failGetObject = true;
    EXPECT_FALSE(com::getProperty(t.d.get(), sds_tree::SelectedItem).toUnknown());
    t.view->setCurrentItem(nullptr);
    EXPECT_FALSE(com::getProperty(t.d.get(), sds_tree::SelectedItem).toUnknown());
    // A write only marks the control modified.
    auto persist = Ptr<com::IUnknown>(t.site->object()).query<control::IPersistStreamInit>();
    // InitNew leaves the control unmodified, which gives the write below a known starting point:
    // IsDirty answers S_FALSE for clean and S_OK for modified.
    persist->InitNew();
    EXPECT_EQ(persist->IsDirty(), com::S_FALSE);
    com::putProperty(t.d.get(), sds_tree::SelectedItem, asUnknown(folder));
    EXPECT_EQ(persist->IsDirty(), com::S_OK);
    // Nothing was selected before the write and nothing is after it, although the folder written
    // is one the tree shows.
    EXPECT_EQ(t.view->currentItem(), nullptr);
}

TEST(SdsTree, NoWaitCursorIsLeftBehindAndFailingCallsLeaveOutWhatTheyWouldHaveMade) {
    struct Case {
        const char* what;
        // Called on the finished container before the tree gets it, so the failure is in place for
        // the very first build.
        std::function<void(MemoryContainer&)> spoil;
        std::string shown;
    };
    // The expected texts differ in what the failure took away. Without its own path the root gives
    // no top item at all; with a failing listing the top item keeps its button and stays open;
    // with A's object failing the listing itself worked, but it left nothing to show, so the
    // button goes too.
    const Case cases[] = {
        {"nothing fails", [](MemoryContainer&) {}, "root+*{A+*{B+}}"},
        {"the root's own path fails", [](MemoryContainer& r) { r.failOwnPath = true; }, ""},
        {"the root's listing fails", [](MemoryContainer& r) { r.failEnum = true; }, "root+*"},
        {"a folder's object fails", [](MemoryContainer& r) { r.entry("a").failGetObject = true; }, "root*"},
        {"a folder's listing fails",
         [](MemoryContainer& r) {
             // Queries the entry's object for its container interface and casts down to the test
             // class behind it, which holds because addFolder put a MemoryContainer there. The
             // temporary pointer lives until the end of the statement, long enough for the
             // assignment.
             static_cast<MemoryContainer*>(r.entry("a").object.query<ISpotContainer>().get())->failEnum = true;
         },
         "root+*{A+}"},  // closed: nothing to show, the next click reads it again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        auto root = memoryContainer("root");
        // addFolder returns the new folder, so this nests A, B and C. Three levels are needed: the
        // build reads the root and A, and B remains for the later expansion to read.
        root->addFolder("A", "a", 1)->addFolder("B", "b", 1)->addFolder("C", "c", 1);
        c.spoil(*root);
        t.root(asUnknown(root));
        // A null override cursor means that each wait cursor set during the build was taken off
        // again, on the failing paths as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(dump(t.view), c.shown);
        // B exists just in the case where nothing fails. Expanding it there runs the second place
        // that reads a container, the listing on demand.
        if (QTreeWidgetItem* b = find(t.view, "B")) b->setExpanded(true);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST(SdsTree, BadInputIsAnsweredWithoutACrash) {
    Tree t;
    // A root that is no container: kept, an empty tree.
    auto plain = plainObject();
    // The object is accepted as the property's value and handed back unchanged, though there is
    // nothing to build from it. A value of the wrong variant type is refused instead, as the
    // string below shows.
    t.root(plain);
    EXPECT_EQ(t.view->topLevelItemCount(), 0);
    EXPECT_TRUE(com::sameObject(com::getProperty(t.d.get(), sds_tree::RootContainer).toUnknown().get(), plain.get()));
    EXPECT_FALSE(com::getProperty(t.d.get(), sds_tree::SelectedItem).toUnknown());
    // The two calls check nothing but that they return, with an object that is no container and
    // with null, while the tree is empty.
    com::call(t.d.get(), sds_tree::SyncSelectedFolder, plain);
    com::call(t.d.get(), sds_tree::SyncSelectedFolder, Variant(Ptr<com::IUnknown>()));
    EXPECT_EQ(putResult(t.d.get(), sds_tree::RootContainer, Variant("text")), com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(putResult(t.d.get(), control::DISPID_HWND, Variant(int32_t(4))), com::CTL_E_SETNOTSUPPORTED);
    // Null empties the tree.
    t.root(asUnknown(smallRoot()));
    EXPECT_EQ(t.view->topLevelItemCount(), 1);
    // Null is a valid value: it clears the items and the stored container, unlike the plain object
    // above, which stays stored.
    t.root(nullptr);
    EXPECT_EQ(t.view->topLevelItemCount(), 0);
    EXPECT_FALSE(com::getProperty(t.d.get(), sds_tree::RootContainer).toUnknown());
    // A spot whose Picture is a bitmap, or that has no Picture at all.
    auto root = memoryContainer("root");
    root->addSpot("bitmap", "b", 1, bitmapPicture(qRgb(9, 9, 9)));
    // Written straight into the entry list, since addSpot would make a real spot object. This
    // entry's object has no Picture and falls back to image 0.
    root->entries.push_back({"plain", "p", 2, false, plainObject(), false});
    // Set while there is no root, so it also shows that a setting written to an empty tree takes
    // part in the next build.
    t.set(sds_tree::ShowLeaf, true);
    t.root(asUnknown(root));
    EXPECT_EQ(dump(t.view, true), "root#1+*{bitmap#-1,plain#0}");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(SdsTree, RootWritesNotifyMarkModifiedAndStyleSettersApplyToTheView) {
    // Records each change notice in order, so a test can compare the whole list and catch a second
    // notice for one write, not just a missing one.
    struct Sink : com::Object<Sink, com::IPropertyNotifySink> {
        std::vector<com::DISPID> changed;
        com::HRESULT OnChanged(com::DISPID id) override {
            changed.push_back(id);
            return com::S_OK;
        }
        com::HRESULT OnRequestEdit(com::DISPID) override { return com::S_OK; }
    };
    Tree t;
    // The sink and the link are declared after the tree, so they are destroyed before it, and the
    // link before the sink.
    auto sink = com::make<Sink>();
    com::Advised link;
    ASSERT_EQ(link.advise(t.site->object().get(), com::IPropertyNotifySink::iid, sink->identity()), com::S_OK);
    auto persist = Ptr<com::IUnknown>(t.site->object()).query<control::IPersistStreamInit>();
    struct Case {
        com::DISPID id;
        bool value;
        // Reads the effect from the Qt widget itself, as the property reading back its value would
        // not prove that the view was told.
        std::function<bool(QTreeWidget*)> shows;  // what the view shows for the value; null: nothing visible
    };
    // Settings with two rows are switched on and off again, so that the second row has a visible
    // effect to undo. DragDrop is the odd one: the property is stored and reported as set, while
    // the view's dragging stays off.
    const Case cases[] = {
        {sds_tree::LinesAtRoot, true, [](QTreeWidget* v) { return v->rootIsDecorated(); }},
        {sds_tree::LinesAtRoot, false, [](QTreeWidget* v) { return !v->rootIsDecorated(); }},
        {sds_tree::FullRowSelect, true, [](QTreeWidget* v) { return v->allColumnsShowFocus(); }},
        {sds_tree::LabelEdit, true, [](QTreeWidget* v) { return v->editTriggers() != QAbstractItemView::NoEditTriggers; }},
        {sds_tree::LabelEdit, false, [](QTreeWidget* v) { return v->editTriggers() == QAbstractItemView::NoEditTriggers; }},
        {sds_tree::HotTracking, true, [](QTreeWidget* v) { return v->viewport()->testAttribute(Qt::WA_Hover); }},
        {sds_tree::CheckBoxes, true,
         [](QTreeWidget* v) { return v->topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable); }},
        {sds_tree::CheckBoxes, false,
         [](QTreeWidget* v) { return !v->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid(); }},
        {sds_tree::NoToolTips, true, [](QTreeWidget* v) { return v->topLevelItem(0)->toolTip(0).isEmpty(); }},
        {sds_tree::NoToolTips, false, [](QTreeWidget* v) { return v->topLevelItem(0)->toolTip(0) == "root"; }},
        {sds_tree::HasButtons, false, [](QTreeWidget* v) { return !v->styleSheet().isEmpty(); }},
        {sds_tree::HasButtons, true, [](QTreeWidget* v) { return v->styleSheet().isEmpty(); }},
        {sds_tree::HasLines, false, nullptr},
        {sds_tree::DragDrop, true, [](QTreeWidget* v) { return !v->dragEnabled(); }},
        {sds_tree::ShowSelAlways, true, nullptr},
        {sds_tree::SingleExpand, true, nullptr},
        {sds_tree::HoverSelect, true, nullptr},
    };
    t.root(asUnknown(smallRoot()));
    // One write gives exactly one notice, however many items the rebuild creates.
    EXPECT_EQ(sink->changed, std::vector<com::DISPID>{sds_tree::RootContainer});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dispid " << c.id << " = " << c.value);
        // Clears the modified mark, so that each row proves its own write sets it. The recorded
        // notices are cleared after this call and not before, which leaves the write's notice
        // alone in the list.
        persist->InitNew();
        sink->changed.clear();
        t.set(c.id, c.value);
        EXPECT_EQ(com::getProperty(t.d.get(), c.id).toBool(), c.value);
        EXPECT_EQ(sink->changed, std::vector<com::DISPID>{c.id});
        EXPECT_EQ(persist->IsDirty(), com::S_OK);
        if (c.shows) { EXPECT_TRUE(c.shows(t.view)); }
    }
    // ShowLeaf rebuilds, the styles do not.
    auto root = smallRoot();
    t.root(asUnknown(root));
    EXPECT_EQ(root->calls.enumObjectPath, 1);
    // A style changes how the existing items are drawn, so it must not read the container again.
    // ShowLeaf changes which entries become items and has to.
    t.set(sds_tree::FullRowSelect, false);
    EXPECT_EQ(root->calls.enumObjectPath, 1);
    t.set(sds_tree::ShowLeaf, true);
    EXPECT_EQ(root->calls.enumObjectPath, 2);
}

TEST(SdsTree, SingleExpandCollapsesTheOtherFoldersOfTheLevel) {
    Tree t;
    auto root = memoryContainer("root");
    root->addFolder("A", "a", 1)->addFolder("A1", "a1", 1);
    root->addFolder("B", "b", 2)->addFolder("B1", "b1", 1);
    t.root(asUnknown(root));
    t.set(sds_tree::SingleExpand, true);
    // The build leaves first-level folders with children open, whatever SingleExpand says. Both
    // are closed first because expanding an open item changes nothing in Qt and the rule would
    // never run.
    find(t.view, "A")->setExpanded(false);
    find(t.view, "B")->setExpanded(false);
    find(t.view, "A")->setExpanded(true);
    // Opening B is what closes A; the two are on the same level under the root.
    find(t.view, "B")->setExpanded(true);
    EXPECT_FALSE(find(t.view, "A")->isExpanded());
    EXPECT_TRUE(find(t.view, "B")->isExpanded());
}

// The folder pane's お気に入り: a folder that held nothing when the tree was built, and one the user
// opened while it was empty, show what they got since at the first click on their button (a click
// toggles: a folder shown open with nothing in it took a click to close before one that opened it).
TEST(SdsTree, AFolderEmptyWhenReadOpensAtTheFirstClickOnceItHoldsSomething) {
    Tree t;
    // The entries added later are spots, which without this setting would never become items.
    t.set(sds_tree::ShowLeaf, true);
    auto root = memoryContainer("root");
    auto favourites = root->addFolder("お気に入り", "favourites", 1);
    auto history = root->addFolder("履歴", "history", 2);
    t.root(asUnknown(root));
    struct Row {
        const char* name;
        Ptr<MemoryContainer> folder;
        // Tells the two histories apart: the first folder is not touched while it is empty, the
        // second gets a click that finds nothing.
        bool openedWhileEmpty;
    };
    const Row rows[] = {{"お気に入り", favourites, false}, {"履歴", history, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QTreeWidgetItem* item = find(t.view, r.name);
        ASSERT_NE(item, nullptr);
        // An empty folder has to be left closed. As a click toggles, an open one would need a
        // first click to close it before a second could read it.
        EXPECT_FALSE(item->isExpanded()) << "shown open with nothing in it: " << dump(t.view);
        if (r.openedWhileEmpty) {
            // Stands in for a click on the button. The folder is listed, holds nothing, and must
            // fall back to closed by itself, so that the next toggle opens it again.
            item->setExpanded(!item->isExpanded());
            EXPECT_FALSE(item->isExpanded()) << "left open with nothing in it";
        }
        // The tree is told nothing about the new spot: there is no refresh, and the item has to
        // find it when it is next opened.
        r.folder->addSpot("銀座", "ginza", 1);
        // Proves that an empty result is not remembered. A folder that held entries is read once
        // and then kept, but one that was empty is listed again at each opening.
        item->setExpanded(!item->isExpanded());
        EXPECT_TRUE(item->isExpanded());
        EXPECT_EQ(item->childCount(), 1) << dump(t.view);
    }
}

TEST(SdsTree, RightButtonDownSelectsAndUpReportsTheScreenPoint) {
    Tree t;
    t.root(asUnknown(smallRoot()));
    EXPECT_EQ(t.selChanged, 1);  // the rebuild selects the top item
    EXPECT_EQ(t.view->currentItem(), t.view->topLevelItem(0));
    // Cleared so that the 1 expected after the press belongs to the press.
    t.selChanged = 0;
    QTreeWidgetItem* f = find(t.view, "F");
    ASSERT_NE(f, nullptr);
    const QPoint at = t.view->visualItemRect(f).center();
    // Press and release are sent separately because they do different work: the selection moves on
    // the press, before any menu, so a host that builds its menu on the event already sees the new
    // SelectedItem.
    QTest::mousePress(t.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(t.view->currentItem(), f);
    EXPECT_EQ(t.selChanged, 1);
    EXPECT_TRUE(t.menus.empty());
    QTest::mouseRelease(t.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(t.menus.size(), 1u);
    const QPoint screen = t.view->viewport()->mapToGlobal(at);
    // The event carries screen coordinates, so the viewport point has to be mapped before it is
    // compared.
    EXPECT_EQ(t.menus[0], std::make_pair(int32_t(screen.x()), int32_t(screen.y())));
    // Below the last item: no item is selected, the menu is still reported.
    const QPoint empty(5, t.view->viewport()->height() - 3);
    QTest::mouseClick(t.view->viewport(), Qt::RightButton, Qt::NoModifier, empty);
    // A click on empty space keeps the earlier selection and does not clear it.
    EXPECT_EQ(t.view->currentItem(), f);
    ASSERT_EQ(t.menus.size(), 2u);
    EXPECT_EQ(t.menus[1].second, t.view->viewport()->mapToGlobal(empty).y());
}

// Saves an unsited control with one setting switched on and one off, checks the names, types and
// values in the bag, and loads the bag into a second control. The order matters as much as the
// content: the thirteen names must be the last ones written, after the version and the stock
// properties.
TEST(SdsTree, SavesItsThirteenSettingsByNameInOrderAndNeverItsContainers) {
    auto tree = com::createInstance<com::IDispatch>(kSdsTreeProgId);
    com::putProperty(tree.get(), sds_tree::RootContainer, asUnknown(smallRoot()));
    com::putProperty(tree.get(), sds_tree::ShowLeaf, true);
    com::putProperty(tree.get(), sds_tree::HasLines, false);
    auto bag = com::make<MemoryBag>();
    // The two flags ask for the modified mark to be cleared and for all properties to be saved,
    // including those still at their defaults. The full list of names below depends on the second
    // one.
    ASSERT_EQ(tree.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    const std::vector<std::string> own = {"CheckBoxes", "DragDrop",      "LabelEdit",    "FullRowSelect", "HasButtons",
                                          "HasLines",   "LinesAtRoot",   "NoToolTips",   "ShowSelAlways", "SingleExpand",
                                          "HotTracking", "HoverSelect",  "ShowLeaf"};
    ASSERT_GE(bag->order.size(), own.size());
    // Takes the last thirteen names from the bag. Counting from the end lets the number of stock
    // properties change without touching this check.
    EXPECT_EQ(std::vector<std::string>(bag->order.end() - static_cast<long>(own.size()), bag->order.end()), own);
    EXPECT_EQ(bag->order.front(), "_Version");
    EXPECT_EQ(bag->values["_Version"].toInt32(), 65536);
    for (const char* stock : {"BorderStyle", "Enabled", "Appearance"}) EXPECT_TRUE(bag->values.count(stock)) << stock;
    EXPECT_FALSE(bag->values.count("RootContainer"));
    EXPECT_FALSE(bag->values.count("SelectedItem"));
    // Booleans are stored as VT_BOOL, where true is -1 and not 1. HasLines and ShowLeaf are the
    // two written above; the other eleven are the defaults, of which HasButtons alone is on.
    const std::map<std::string, int32_t> expected = {
        {"CheckBoxes", 0},  {"DragDrop", 0},      {"LabelEdit", 0},     {"FullRowSelect", 0}, {"HasButtons", -1},
        {"HasLines", 0},    {"LinesAtRoot", 0},   {"NoToolTips", 0},    {"ShowSelAlways", 0}, {"SingleExpand", 0},
        {"HotTracking", 0}, {"HoverSelect", 0},   {"ShowLeaf", -1}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(bag->values[name].vt, com::VT_BOOL) << name;
        EXPECT_EQ(bag->values[name].toInt32(), value) << name;
    }
    // A second, untouched control shows that the bag is enough to restore the settings, and that
    // it has no container until a host gives it one.
    auto copy = com::createInstance<com::IDispatch>(kSdsTreeProgId);
    ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
    EXPECT_TRUE(com::getProperty(copy.get(), sds_tree::ShowLeaf).toBool());
    EXPECT_FALSE(com::getProperty(copy.get(), sds_tree::HasLines).toBool());
    EXPECT_FALSE(com::getProperty(copy.get(), sds_tree::RootContainer).toUnknown());
}

TEST(SdsTree, TheSearchPagesStoredTreeLoadsAndReadsBack) {
    // What the side panes' search page keeps for its result tree.
    const std::pair<const char*, int32_t> stored[] = {
        {"CheckBoxes", 0},  {"DragDrop", 0},     {"LabelEdit", 0},   {"FullRowSelect", -1}, {"HasButtons", -1},
        {"HasLines", 0},    {"LinesAtRoot", 0},  {"NoToolTips", -1}, {"ShowSelAlways", 0},  {"SingleExpand", 0},
        {"HotTracking", 0}, {"HoverSelect", 0},  {"ShowLeaf", -1}};
    auto bag = com::make<MemoryBag>();
    Variant version(int32_t(65536)), border(int16_t(0)), appearance(int16_t(1)), enabled(true);
    bag->Write("_Version", &version);
    bag->Write("BorderStyle", &border);
    bag->Write("Appearance", &appearance);
    bag->Write("Enabled", &enabled);
    // The table keeps the stored form, -1 or 0, and the bag gets real booleans, so any value other
    // than 0 counts as true.
    for (const auto& [name, value] : stored) {
        Variant v(value != 0);
        bag->Write(name, &v);
    }
    Tree t;
    // Settings away from the stored ones first, so the load is seen.
    t.set(sds_tree::HasLines, true);
    t.set(sds_tree::NoToolTips, false);
    // The root goes in before the load, so the load has to act on a tree that is already on show
    // and rebuild it with leaves.
    t.root(asUnknown(smallRoot()));
    ASSERT_EQ(Ptr<com::IUnknown>(t.site->object()).query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr),
              com::S_OK);
    const std::pair<com::DISPID, bool> expected[] = {
        {sds_tree::CheckBoxes, false},   {sds_tree::DragDrop, false},     {sds_tree::LabelEdit, false},
        {sds_tree::FullRowSelect, true}, {sds_tree::HasButtons, true},    {sds_tree::HasLines, false},
        {sds_tree::LinesAtRoot, false},  {sds_tree::NoToolTips, true},    {sds_tree::ShowSelAlways, false},
        {sds_tree::SingleExpand, false}, {sds_tree::HotTracking, false},  {sds_tree::HoverSelect, false},
        {sds_tree::ShowLeaf, true}};
    // Reads all thirteen back by dispatch ID, whereas the bag was filled by name, so a name tied
    // to the wrong setting shows up here.
    for (const auto& [id, value] : expected) EXPECT_EQ(com::getProperty(t.d.get(), id).toBool(), value) << id;
    EXPECT_EQ(com::getProperty(t.d.get(), control::DISPID_BORDERSTYLE).toInt32(), 0);
    EXPECT_EQ(com::getProperty(t.d.get(), control::DISPID_APPEARANCE).toInt32(), 1);
    // The loaded settings reach the view: the leaves are shown, no tool tips, full rows.
    EXPECT_EQ(dump(t.view), "root+*{s1,s2,F+*{inner}}");
    // With NoToolTips off the top item's tool tip is its name, "root"; the load has to clear tips
    // that were set before it.
    EXPECT_TRUE(t.view->topLevelItem(0)->toolTip(0).isEmpty());
    EXPECT_TRUE(t.view->allColumnsShowFocus());
    // By name too, without regard to letter case, as the page's script calls them.
    EXPECT_EQ(com::dispidOf(t.d.get(), "selecteditem"), sds_tree::SelectedItem);
    EXPECT_EQ(com::dispidOf(t.d.get(), "rootcontainer"), sds_tree::RootContainer);
}

// Takes any class ID: the tests also use it for the list and for both property pages.
std::string treeKey(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

TEST(SpotPickModule, RegistersTheTypeLibraryTheTreeAndItsPage) {
    EXPECT_EQ(classesRootValue("TypeLib\\" + LIBID_SpotPickLib.toString() + "\\1.0"), "SpotPickLib");
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kSdsTreeProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SdsTree);
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTree)), "qRC DizuRozuvivavArerovi Tree Control");
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTree) + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTree) + "\\TypeLib"), LIBID_SpotPickLib.toString());
    // The registry holds the number as decimal text, so the comparison is between strings.
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTree) + "\\MiscStatus\\1"), "131473");  // 0x20191
    EXPECT_TRUE(classesRootKeyExists(treeKey(CLSID_SdsTree) + "\\Control"));
    ASSERT_EQ(com::CLSIDFromProgID(kSdsTreePageProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SdsTreePropPage);
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTreePropPage)), "qRC SpotDirectoryService Tree Property Page");
    EXPECT_EQ(classesRootValue(treeKey(CLSID_SdsTreePropPage) + "\\InprocServer32", "ThreadingModel"), "Apartment");
}

TEST(SpotPickModule, UnregisteringRemovesTheRowsAndRegisteringWritesThemAgain) {
    // The module's path is read from its own registration, and must be read before the rows are
    // removed.
    const auto path = classesRootValue(treeKey(CLSID_SdsTree) + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Loading the file by its registered path gives access to the two exported functions, which
    // are found by name because the test does not link to them.
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    // One call removes the whole module's rows: the tree, the list, both property pages and the
    // type library. The checks below therefore cover the list's classes too.
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_NE(com::CLSIDFromProgID(kSdsTreeProgId, &clsid), com::S_OK);
    EXPECT_FALSE(classesRootKeyExists(treeKey(CLSID_SdsTree)));
    EXPECT_FALSE(classesRootKeyExists(treeKey(CLSID_SdsTreePropPage)));
    EXPECT_NE(com::CLSIDFromProgID(kSdsListProgId, &clsid), com::S_OK);
    EXPECT_FALSE(classesRootKeyExists(treeKey(CLSID_SdsList)));
    EXPECT_FALSE(classesRootKeyExists(treeKey(CLSID_SdsListPropPage)));
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_SpotPickLib.toString()));
    // This must succeed before the test ends. Later tests in the same process create the controls
    // by ProgID and would find nothing if the rows stayed away.
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID(kSdsTreeProgId, &clsid), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID(kSdsListProgId, &clsid), com::S_OK);
    ::dlclose(module);
}

TEST(SpotPickModule, TheTreeAnswersTheSafetyTableUnsitedAndSited) {
    Host host;
    // The control is asked once with no site and once while hosted, so its answers must not depend
    // on having one.
    auto unsited = com::createInstance<com::IUnknown>(kSdsTreeProgId);
    torvek_testing::expectObjectSafetyTable(unsited.get());
    auto site = control::ControlSite::create(kSdsTreeProgId, &host.window, {.id = 1, .rect = QRect(0, 0, 120, 80)});
    torvek_testing::expectObjectSafetyTable(site->object().get());
}

TEST(SpotPickModule, TheTreeReportsReadyOncePerWidgetAndShowsItsAboutBoxAndPage) {
    Host host;
    auto site = control::ControlSite::create(kSdsTreeProgId, &host.window, {.id = 7, .rect = QRect(5, 5, 150, 100)});
    int ready = 0;
    site->onEvent(sds_tree_events::ReadyCreate, [&](control::EventArgs&) { ++ready; });
    // The handler is attached after the site has already created the widget. It misses nothing
    // because the event waits in the queue; if the control fired it during creation, this test
    // would time out below.
    EXPECT_EQ(ready, 0);  // queued to the event loop
    ASSERT_TRUE(runUntil([&] { return ready == 1; }));
    // Runs the loop once more after the first event, to catch a second one that would still be
    // waiting.
    drainEvents();
    EXPECT_EQ(ready, 1);

    std::vector<ui::MessageBoxRequest> shown;
    // The hook takes the place of the real message box, which would wait for a user, and answers
    // as if OK had been pressed.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r);
        return ui::IDOK;
    });
    com::call(site->dispatch().get(), control::DISPID_ABOUTBOX);
    // Removed right after the call and before any assertion: the hook refers to a local vector,
    // and an early return would otherwise leave it set with that vector gone.
    ui::setMessageBoxHook({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "DizuRozuvivavArerovi Tree Control, Version 1.0");

    // The sheet stays open when this returns, so it can be looked for among the application's
    // top-level windows.
    ASSERT_EQ(site->showProperties(&host.window), com::S_OK);
    QDialog* sheet = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) sheet = dialog;
    ASSERT_NE(sheet, nullptr);
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "General");
    // Closed and drained here, so that no visible dialog is left for a later test that searches
    // the top-level windows.
    sheet->close();
    drainEvents();
}

// The colour most pixels of a rectangle have.
QRgb dominant(const QImage& image, const QRect& r) {
    // The alpha byte is forced to full, so pixels that differ in it alone count as one colour and
    // the result can be compared with qRgb values. The rectangle must lie inside the image and
    // hold at least one pixel, as the largest entry of the map is read without a check.
    std::map<QRgb, int> counts;
    // Both bounds are inclusive, because QRect's bottom and right name the last row and column
    // inside it.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

TEST(SdsTree, AGrabAfterARebuildShowsTheTopItemAndItsChildrenWithTheirImages) {
    Tree t;
    auto root = memoryContainer("root");
    root->icon = iconPicture(qRgb(0, 0, 255));
    root->addFolder("green", "g", 1)->icon = iconPicture(qRgb(0, 255, 0));
    root->addFolder("red", "r", 2)->icon = iconPicture(qRgb(255, 0, 0));
    root->addFolder("plain", "p", 3);
    t.root(asUnknown(root));
    // Clearing the selection has to come after the root write, as the build selects the top item.
    t.view->setCurrentItem(nullptr);  // no selection colour over the images
    drainEvents();
    // The grab covers the whole widget, frame included, while item rectangles are relative to the
    // viewport. Each rectangle is therefore moved by the viewport's position before it is used on
    // the image.
    const QImage shot = t.view->grab().toImage();
    auto iconRect = [&](const char* name) {
        // A null name stands for the top item.
        QTreeWidgetItem* item = name ? find(t.view, name) : t.view->topLevelItem(0);
        const QRect row = t.view->visualItemRect(item).translated(t.view->viewport()->pos());
        // The image sits at the row's left, before the text.
        return QRect(row.left() + 3, row.top() + row.height() / 2 - 3, 6, 6);
    };
    // The sample is a 6 by 6 square within the icon, and its most common colour is compared, so a
    // few blended pixels at an edge do no harm.
    EXPECT_EQ(dominant(shot, iconRect(nullptr)), qRgb(0, 0, 255));
    EXPECT_EQ(dominant(shot, iconRect("green")), qRgb(0, 255, 0));
    EXPECT_EQ(dominant(shot, iconRect("red")), qRgb(255, 0, 0));
    // The default closed folder: its yellow body somewhere in the image.
    {
        // This folder brought no icon and shows one from the strip, which is no single flat
        // colour. One pixel of the body colour within the first 20 columns is enough.
        const QRect row = t.view->visualItemRect(find(t.view, "plain")).translated(t.view->viewport()->pos());
        bool body = false;
        for (int x = row.left(); x < row.left() + 20 && !body; ++x)
            for (int y = row.top(); y <= row.bottom() && !body; ++y) body = shot.pixel(x, y) == qRgb(240, 200, 80);
        EXPECT_TRUE(body);
    }
    // The text is drawn right of the image: dark pixels there.
    const QRect text = t.view->visualItemRect(find(t.view, "green")).translated(t.view->viewport()->pos());
    bool dark = false;
    // Looks from 20 to 59 pixels right of the row's start, past the image, and any pixel with a
    // grey value under 100 counts as text. This holds for dark text on a light background, another
    // reason why the row must not be selected.
    for (int x = text.left() + 20; x < text.left() + 60 && !dark; ++x)
        for (int y = text.top(); y <= text.bottom() && !dark; ++y) dark = qGray(shot.pixel(x, y)) < 100;
    EXPECT_TRUE(dark);
}

}  // namespace
