// The ListPanel module as hosts use it: registration, creation by ProgID through the host site,
// the object-safety table, events, persistence through a property bag, the About box and the
// properties verb, and bad input by dispatch.
#include "listpanel_fixture.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/ui/message_box.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>
#include <QWindow>

#include <dlfcn.h>

#include <map>

using namespace lp_testing;
using namespace listpanel;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

namespace {

// Holds what one control is expected to register, raise and show, so that the tests shared by all
// five kinds can loop over kControls and differ only in data. Such a loop names the row with
// SCOPED_TRACE, makes the control by its ProgID, drives it through IDispatch or real Qt input, and
// compares with the row. Behaviour that belongs to one kind, such as Notify on the list box or the
// right press in the tree, has a test of its own further down. Registration is state shared by all
// of them, since creation by ProgID reads it.
struct ControlRow {
    const char* progId;
    com::CLSID clsid;
    const char* typeName;
    // The number expected after the last comma of the ToolboxBitmap32 value: 2 matches a value
    // that ends in ", 2".
    int toolboxBitmap;
    com::CLSID page;
    const char* pageProgId;
    const char* pageTypeName;
    // The control's own ReadyCreate event; the ids are taken from each control's event namespace,
    // so a new row must not borrow another control's.
    com::DISPID readyCreate;
    const char* about;
    const char* aboutTitle;
    com::DISPID setting;      // a setting whose write makes the widget again
    com::DISPID contextMenu;  // the ContextMenu event from the WM_CONTEXTMENU counterpart; 0 for none
};

// One row per control; no test relies on the order of the rows. The tree has 0 for its context
// menu because it reports the menu on the release of the right button, which a test of its own
// follows step by step. A new control added here is picked up by every test that loops over the
// table.
const ControlRow kControls[] = {
    {kCollListBoxProgId, CLSID_CollListBox, "qRC CollListBox Control", 2, CLSID_CollListBoxPropPage,
     kCollListBoxPageProgId, "qRC CollListBox Property Page", list_box_events::ReadyCreate,
     "qRC Coll ListBox Control, Version 1.0", "About qRC Coll ListBox Control", list_box::Sort,
     list_box_events::ContextMenu},
    {kCollComboBoxProgId, CLSID_CollComboBox, "qRC CollComboBox Control", 1, CLSID_CollComboBoxPropPage,
     kCollComboBoxPageProgId, "qRC CollComboBox Property Page", combo_box_events::ReadyCreate,
     "qRC Coll ComboBox Control, Version 1.0", "About qRC Coll ComboBox Control", combo_box::Sort,
     combo_box_events::ContextMenu},
    {kCollCheckListBoxProgId, CLSID_CollCheckListBox, "qRC CollCheckListBox Control", 9, CLSID_CollCheckListBoxPropPage,
     kCollCheckListBoxPageProgId, "qRC CollCheckListBox Property Page", check_list_box_events::ReadyCreate,
     "qRC Coll CheckListBox Control, Version 1.0", "About qRC Coll CheckListBox Control", check_list_box::Sort,
     check_list_box_events::ContextMenu},
    {kCollListViewProgId, CLSID_CollListView, "qRC CollListView Control", 3, CLSID_CollListViewPropPage,
     kCollListViewPageProgId, "qRC CollListView Property Page", list_view_events::ReadyCreate,
     "qRC Coll ListView Control, Version 1.0", "About qRC Coll ListView Control", list_view::HotTracking,
     list_view_events::ContextMenu},
    {kCollTreeViewProgId, CLSID_CollTreeView, "qRC CollTreeView Control", 4, CLSID_CollTreeViewPropPage,
     kCollTreeViewPageProgId, "qRC CollTreeView Property Page", tree_view_events::ReadyCreate,
     "qRC Coll TreeView Control, Version 1.0", "About qRC Coll TreeView Control", tree_view::HasLines, 0},
};

// Gives the path of a class's key below the classes root. Callers append a subkey to it, as in
// key(c.clsid) + "\\TypeLib", or use it bare for the class's display name.
std::string key(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

// Reads the registration back in two ways: through CLSIDFromProgID, as a host would, and value by
// value from the classes root. The property pages are checked along with their controls because
// each page is a class with its own ProgID.
TEST(ListPanelModule, RegistersTheTypeLibraryTheControlsAndTheirPages) {
    EXPECT_EQ(classesRootValue("TypeLib\\" + LIBID_ListPanelLib.toString() + "\\1.0"), "ListPanelLib");
    for (const ControlRow& c : kControls) {
        SCOPED_TRACE(c.progId);
        // Receives both ProgID lookups of a row, the control's and then the page's. Each lookup is
        // an ASSERT, so a failed one ends the test before a CLSID left over from the earlier
        // lookup could be compared.
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_EQ(clsid, c.clsid);
        EXPECT_EQ(classesRootValue(key(c.clsid)), c.typeName);
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\TypeLib"), LIBID_ListPanelLib.toString());
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\Version"), "1.0");
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\MiscStatus\\1"), "131473");  // 0x20191
        EXPECT_TRUE(classesRootKeyExists(key(c.clsid) + "\\Control"));
        const auto toolbox = classesRootValue(key(c.clsid) + "\\ToolboxBitmap32");
        ASSERT_TRUE(toolbox);
        // Only the tail is compared, since a path stands before the number. The comma and space
        // belong to the match: without them an index of 12 would pass for 2.
        EXPECT_TRUE(toolbox->ends_with(", " + std::to_string(c.toolboxBitmap))) << *toolbox;
        ASSERT_EQ(com::CLSIDFromProgID(c.pageProgId, &clsid), com::S_OK);
        EXPECT_EQ(clsid, c.page);
        EXPECT_EQ(classesRootValue(key(c.page)), c.pageTypeName);
    }
}

// Takes the module's registration away and puts it back by calling its two exported functions
// directly. The classes root is shared with the other tests, which create controls by ProgID, so
// this test has to end with the rows written again.
TEST(ListPanelModule, UnregisteringRemovesEveryRowAndRegisteringWritesThemAgain) {
    // The module's path is read first because unregistering removes the key that holds it.
    const auto path = classesRootValue(key(CLSID_CollListBox) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    // The checks between the two calls are EXPECTs on purpose of order: a failure here is noted
    // and the run still gets to the registering call. An ASSERT would return with the controls
    // unregistered for the tests that follow.
    for (const ControlRow& c : kControls) {
        EXPECT_NE(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_FALSE(classesRootKeyExists(key(c.clsid)));
        EXPECT_FALSE(classesRootKeyExists(key(c.page)));
    }
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_ListPanelLib.toString()));
    // Writing the rows again must work in the same loaded module, straight after they were removed
    // and without loading it anew.
    ASSERT_EQ(reg(), com::S_OK);
    for (const ControlRow& c : kControls) {
        EXPECT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
    }
    ::dlclose(module);
}

// Checks each row of kControls twice: on a bare object that has no host, and on one that a
// ControlSite has created in a window. The answers about object safety must be the same in both
// states, because a host may ask before it sites the control.
TEST(ListPanelModule, BothControlsAnswerTheSafetyTableUnsitedAndSited) {
    for (const ControlRow& c : kControls) {
        SCOPED_TRACE(c.progId);
        // Declared before the site so that it is destroyed after it: locals go in reverse order,
        // and the control's widget lives in this host's window. The other tests that use a Host
        // keep the same order.
        Host host;
        auto unsited = com::createInstance<com::IUnknown>(c.progId);
        torvek_testing::expectObjectSafetyTable(unsited.get());
        auto site = control::ControlSite::create(c.progId, &host.window, {.id = 1, .rect = QRect(0, 0, 120, 80)});
        torvek_testing::expectObjectSafetyTable(site->object().get());
    }
}

// Follows ReadyCreate over two widgets of one control: the one made on creation and the one made
// when a setting forces a new widget. Each must report exactly once, and the second must take over
// the place of the first.
TEST(ListPanelModule, EachControlIsMadeByProgIdAndReportsReadyOncePerWidget) {
    for (const ControlRow& c : kControls) {
        SCOPED_TRACE(c.progId);
        Host host;
        auto site = control::ControlSite::create(c.progId, &host.window, {.id = 7, .rect = QRect(5, 5, 150, 100)});
        int ready = 0;
        // The handler can be attached after create has returned and still hear the first event,
        // because that event waits in the queue until the event loop runs.
        site->onEvent(c.readyCreate, [&](control::EventArgs&) { ++ready; });
        ASSERT_NE(site->widget(), nullptr);
        EXPECT_EQ(ready, 0);  // queued to the event loop
        ASSERT_TRUE(runUntil([&] { return ready == 1; }));
        // runUntil stops as soon as the count reaches 1, so the queue is emptied afterwards to let
        // a surplus second event show itself before the count is checked again.
        drainEvents();
        EXPECT_EQ(ready, 1);
        auto* d = site->dispatch().get();
        // The control is given content first, so the widget is made again while it has a
        // collection to show, not while it is empty.
        com::putProperty(d, coll::Item, collectionOf({bagItem("a")}));
        // Writes the opposite of the present value, so the write is a real change whatever the
        // setting's default is; a false setting becomes true and a true one false.
        com::putProperty(d, c.setting, !com::getProperty(d, c.setting).toBool());
        ASSERT_TRUE(runUntil([&] { return ready == 2; }));
        drainEvents();
        EXPECT_EQ(ready, 2);
        // The widget is asked for again here, because a pointer taken before the setting changed
        // would belong to the old widget. The new one must fill the rectangle given at creation.
        EXPECT_EQ(site->widget()->geometry(), QRect(5, 5, 150, 100));
    }
}

// Sends writes that a script could get wrong and checks the exact result code of each. One control
// takes the whole sequence, so each refused write must also leave it able to answer the next.
TEST(ListPanelModule, BadInputIsAnsweredWithoutACrash) {
    for (const ControlRow& c : kControls) {
        SCOPED_TRACE(c.progId);
        Host host;
        auto site = control::ControlSite::create(c.progId, &host.window, {.id = 1, .rect = QRect(0, 0, 120, 80)});
        auto* d = site->dispatch().get();
        com::putProperty(d, coll::Item, collectionOf({bagItem("a")}));
        // The value is a proper collection, so the refusal is due to the property being read-only
        // and not to the type of the value.
        EXPECT_EQ(putResult(d, coll::SelectedItem, Variant(collectionOf({}).get())), com::CTL_E_SETNOTSUPPORTED);
        EXPECT_EQ(putResult(d, control::DISPID_HWND, Variant(int32_t(5))), com::CTL_E_SETNOTSUPPORTED);
        // Item wants an object: a number and a string are refused as a type mismatch. An object
        // that is no collection is treated differently below: it is accepted and empties the
        // control.
        EXPECT_EQ(putResult(d, coll::Item, Variant(int32_t(5))), com::DISP_E_TYPEMISMATCH);
        EXPECT_EQ(putResult(d, coll::Item, Variant("text")), com::DISP_E_TYPEMISMATCH);
        // The setting is a boolean, and this object offers no property bag or collection, so there
        // is nothing to convert from.
        EXPECT_EQ(putResult(d, c.setting, Variant(plainObject().get())), com::DISP_E_TYPEMISMATCH);
        // The default member stands for Item; a value that is no collection empties the control.
        const auto shown = collectionOf({bagItem("x")});
        // The list view, the tree and the check list box are the kinds asked for CheckedItem; like
        // SelectedItem it can be read but not set, even with a collection.
        if (c.clsid == CLSID_CollTreeView || c.clsid == CLSID_CollListView || c.clsid == CLSID_CollCheckListBox) {
            EXPECT_EQ(putResult(d, coll::CheckedItem, Variant(collectionOf({}).get())), com::CTL_E_SETNOTSUPPORTED);
        }
        com::putProperty(d, coll::_Item, shown);
        // Written through _Item and read through Item, the very same object must come back, which
        // shows that both ids reach one stored value.
        EXPECT_TRUE(com::sameObject(com::getProperty(d, coll::Item).toUnknown().get(), shown.get()));
        EXPECT_EQ(putResult(d, coll::_Item, Variant(bagItem("bag").get())), com::S_OK);
        EXPECT_FALSE(com::getProperty(d, coll::_Item).toUnknown());
        // Nothing is chosen: the check list box answers an empty collection under its default
        // extended selection, the others nothing.
        const auto selected = com::getProperty(d, coll::SelectedItem).toUnknown();
        if (c.clsid == CLSID_CollCheckListBox) {
            // Stops here when nothing was answered, since the next line asks the object for its
            // items.
            ASSERT_TRUE(selected);
            EXPECT_TRUE(itemsOf(selected.get()).empty());
        } else {
            EXPECT_FALSE(selected);
        }
    }
}

// The control is created without a site, so no widget exists. Item must still hand back the same
// object it was given, while SelectedItem has no row to answer from and stays empty.
TEST(ListPanelModule, AnItemWrittenBeforeTheWidgetIsHeldForTheNextFill) {
    auto box = com::createInstance<com::IDispatch>(kCollListBoxProgId);
    const auto value = collectionOf({bagItem("a"), bagItem("b")});
    com::putProperty(box.get(), coll::Item, value);
    EXPECT_TRUE(com::sameObject(com::getProperty(box.get(), coll::Item).toUnknown().get(), value.get()));
    EXPECT_FALSE(com::getProperty(box.get(), coll::SelectedItem).toUnknown());
}

TEST(ListPanelModule, TheListBoxSavesItsSettingsByNameInOrder) {
    auto box = com::createInstance<com::IDispatch>(kCollListBoxProgId);
    // No name in the list below stands for the collection: it is content supplied by the host
    // while running, not a setting, and must stay out of the bag.
    com::putProperty(box.get(), coll::Item, collectionOf({bagItem("never saved")}));
    com::putProperty(box.get(), list_box::MultipleSel, true);
    com::putProperty(box.get(), list_box::Notify, true);
    auto bag = com::make<MemoryBag>();
    // The last argument asks for all properties, not just those that differ from their defaults,
    // so the sixteen names are expected although only two settings were changed.
    ASSERT_EQ(box.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    const std::vector<std::string> names = {"_Version", "_ExtentX", "_ExtentY", "_StockProps", "BorderStyle",
                                            "Enabled", "Appearance", "ExtendedSel", "HasStrings", "bMultipleSel",
                                            "NoIntegralHeight", "NoRedraw", "Notify", "Sort", "Standard",
                                            "DisableNoScroll"};
    // MemoryBag keeps the order of the writes, and the whole list is compared, so a name added,
    // dropped, renamed or moved fails here. Note that the setting reached as MultipleSel is stored
    // under the name bMultipleSel.
    EXPECT_EQ(bag->order, names);
    EXPECT_EQ(bag->values["_Version"].toInt32(), 65536);
    // A true boolean reads as -1 when taken as an integer, as COM's VARIANT_TRUE does.
    // bMultipleSel and Notify are -1 because they were set above; the other seven are the values a
    // new list box starts with.
    const std::map<std::string, int32_t> booleans = {{"ExtendedSel", 0}, {"HasStrings", -1}, {"bMultipleSel", -1},
                                                     {"NoIntegralHeight", -1}, {"NoRedraw", 0}, {"Notify", -1},
                                                     {"Sort", 0}, {"Standard", -1}, {"DisableNoScroll", 0}};
    for (const auto& [name, value] : booleans) {
        // The type is checked as well as the number, because an integer 0 or -1 would read the
        // same through toInt32.
        EXPECT_EQ(bag->values[name].vt, com::VT_BOOL) << name;
        EXPECT_EQ(bag->values[name].toInt32(), value) << name;
    }
    EXPECT_EQ(bag->values["BorderStyle"].toInt32(), 0);
    EXPECT_EQ(bag->values["Appearance"].toInt32(), 1);
}

TEST(ListPanelModule, TheSearchPagesStoredListBoxLoadsAndReadsBack) {
    // What the side panes' search page keeps for each of its list boxes.
    auto bag = com::make<MemoryBag>();
    // Leaves out _ExtentX, _ExtentY, _StockProps and Enabled, which the control writes itself when
    // it saves; loading must succeed without them.
    const std::pair<const char*, int32_t> stored[] = {
        {"_Version", 65536}, {"BorderStyle", 0}, {"Appearance", 1}, {"ExtendedSel", 0},
        {"HasStrings", -1},  {"bMultipleSel", 0}, {"NoIntegralHeight", -1}, {"NoRedraw", 0},
        {"Notify", 0},       {"Sort", 0},         {"Standard", -1},         {"DisableNoScroll", 0}};
    for (const auto& [name, value] : stored) {
        // Chooses the variant type by name: names with a leading underscore, BorderStyle and
        // Appearance go in as integers, the rest as booleans. So {"Appearance", 1} is written as
        // the number 1, while {"HasStrings", -1} becomes true because -1 is not 0.
        Variant v = std::string(name).starts_with("_") || std::string(name) == "BorderStyle" ||
                            std::string(name) == "Appearance"
                        ? Variant(value)
                        : Variant(value != 0);
        bag->Write(name, &v);
    }
    auto box = com::createInstance<com::IDispatch>(kCollListBoxProgId);
    // Settings away from the stored ones first, so the load is seen.
    com::putProperty(box.get(), list_box::Sort, true);
    com::putProperty(box.get(), list_box::Standard, false);
    // The second argument is the error log, which a host may leave out; loading has to cope with
    // null.
    ASSERT_EQ(box.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
    // The nine booleans of the stored table, now read through their dispatch ids instead of their
    // names. This ties each stored name to the right property: -1 under HasStrings must come back
    // as true from list_box::HasStrings.
    const std::pair<com::DISPID, bool> expected[] = {
        {list_box::ExtendedSel, false}, {list_box::HasStrings, true}, {list_box::MultipleSel, false},
        {list_box::NoIntegralHeight, true}, {list_box::NoRedraw, false}, {list_box::Notify, false},
        {list_box::Sort, false}, {list_box::Standard, true}, {list_box::DisableNoScroll, false}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(com::getProperty(box.get(), id).toBool(), value) << id;
    }
    EXPECT_EQ(com::getProperty(box.get(), control::DISPID_BORDERSTYLE).toInt32(), 0);
    EXPECT_EQ(com::getProperty(box.get(), control::DISPID_APPEARANCE).toInt32(), 1);
    // By name too, without regard to letter case, as the page's script calls them.
    EXPECT_EQ(com::dispidOf(box.get(), "multiplesel"), list_box::MultipleSel);
    EXPECT_EQ(com::dispidOf(box.get(), "selecteditem"), coll::SelectedItem);
}

TEST(ListPanelModule, TheComboBoxSavesItsStockPropertyThenItsSettings) {
    auto combo = com::createInstance<com::IDispatch>(kCollComboBoxProgId);
    // Changed so that the bag holds a value written by the test; DropDownList is left as the
    // control starts, which the bag shows as -1.
    com::putProperty(combo.get(), combo_box::ShowIcon, false);
    auto bag = com::make<MemoryBag>();
    ASSERT_EQ(combo.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    // Enabled is the one stock property between the underscored names and the settings; the list
    // box has BorderStyle and Appearance there too.
    EXPECT_EQ(bag->order, (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps", "Enabled",
                                                    "AutoHScroll", "DropDownList", "HasStrings", "Sort",
                                                    "DisableNoScroll", "ShowIcon"}));
    EXPECT_EQ(bag->values["DropDownList"].toInt32(), -1);
    EXPECT_EQ(bag->values["ShowIcon"].toInt32(), 0);
    // A second control loads the bag and is the one read afterwards, so the values can only have
    // come through the bag and not from the object that was saved.
    auto copy = com::createInstance<com::IDispatch>(kCollComboBoxProgId);
    ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
    EXPECT_FALSE(com::getProperty(copy.get(), combo_box::ShowIcon).toBool());
    EXPECT_TRUE(com::getProperty(copy.get(), combo_box::DropDownList).toBool());
}

struct EventLog {
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// Raises the menu in three ways on one widget, by a mouse event, by a keyboard event and by a real
// right click, and checks the point each one reports to the host.
TEST(ListPanelModule, ContextMenuCarriesTheScreenPointOrMinusOneFromTheKeyboard) {
    for (const ControlRow& c : kControls) {
        if (!c.contextMenu) continue;
        SCOPED_TRACE(c.progId);
        Host host;
        auto site = control::ControlSite::create(c.progId, &host.window, {.id = 1, .rect = QRect(20, 30, 150, 100)});
        com::putProperty(site->dispatch().get(), coll::Item, collectionOf({bagItem("a"), bagItem("b")}));
        const com::DISPID contextMenu = c.contextMenu;
        std::vector<std::pair<int32_t, int32_t>> points;
        site->onEvent(contextMenu, [&](control::EventArgs& e) {
            points.emplace_back(e.value(0).toInt32(), e.value(1).toInt32());
        });
        QWidget* w = site->widget();
        auto* view = qobject_cast<QAbstractScrollArea*>(w);
        // A scroll area gets its mouse and menu events on its viewport, so that is the target for
        // the list kinds. The combo box is no scroll area and takes them itself.
        QWidget* target = view ? view->viewport() : w;
        const QPoint local(12, 8);
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &mouse);
        // The event carries a genuine screen position, so the expected -1, -1 must come from the
        // event's reason and not from the position passed in.
        QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), target->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(target, &keyboard);
        // A real right click through the window system.
        QWindow* window = host.window.windowHandle();
        ASSERT_NE(window, nullptr);
        // This click goes to the QWindow and not to a widget, so the point has to be in the
        // coordinates of the top-level window. For this site at 20, 30 that adds the control's
        // offset to the local 12, 8.
        const QPoint inWindow = target->mapTo(&host.window, local);
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, inWindow);
        drainEvents();
        // Exactly three: the press and release of the real click must together give one event. The
        // order in points is the order of sending: mouse, keyboard, real click.
        ASSERT_EQ(points.size(), 3u);
        const std::pair<int32_t, int32_t> screen(target->mapToGlobal(local).x(), target->mapToGlobal(local).y());
        EXPECT_EQ(points[0], screen);
        EXPECT_EQ(points[1], std::make_pair(int32_t(-1), int32_t(-1)));
        EXPECT_EQ(points[2], screen);
    }
}

// Runs the same click under three combinations of Notify and Standard. The two settings govern
// only whether SelChanged is raised; Click and the selection itself must not depend on them.
TEST(ListPanelModule, TheListBoxReportsTheUsersSelectionOnlyWithNotifyOrStandard) {
    Host host;
    auto site = control::ControlSite::create(kCollListBoxProgId, &host.window, {.id = 1, .rect = QRect(0, 0, 150, 120)});
    auto* d = site->dispatch().get();
    const auto value = collectionOf({bagItem("a"), bagItem("b"), bagItem("c")});
    int changes = 0, clicks = 0, doubles = 0;
    site->onEvent(list_box_events::SelChanged, [&](control::EventArgs&) { ++changes; });
    site->onEvent(control::DISPID_CLICK, [&](control::EventArgs&) { ++clicks; });
    site->onEvent(control::DISPID_DBLCLICK, [&](control::EventArgs&) { ++doubles; });
    // Looks the widget up on each call instead of keeping a pointer, because a write to a setting
    // may replace the widget between two clicks.
    auto clickRow = [&](int row) {
        auto* list = qobject_cast<QListWidget*>(site->widget());
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    struct Case {
        bool notify, standard;
        int expected;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Notify " << c.notify << " Standard " << c.standard);
        com::putProperty(d, list_box::Notify, c.notify);
        com::putProperty(d, list_box::Standard, c.standard);
        com::putProperty(d, coll::Item, value);  // a fill chooses row 0 and reports nothing
        drainEvents();
        // Reset after the fill and the emptied queue, so the counts belong to the click alone. The
        // click goes to row 2 because the fill has chosen row 0, and clicking that one would
        // change nothing.
        changes = clicks = 0;
        clickRow(2);
        EXPECT_EQ(changes, c.expected);
        EXPECT_EQ(clicks, 1);
        // Holds in all three cases, also when nothing was reported: the host can always ask for
        // the selection.
        EXPECT_TRUE(com::sameObject(com::getProperty(d, coll::SelectedItem).toUnknown().get(), itemsOf(value.get())[2].get()));
    }
    auto* list = qobject_cast<QListWidget*>(site->widget());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    // The counter was never reset, so a total of 1 also shows that the three single clicks on row
    // 2 were not taken for double clicks.
    EXPECT_EQ(doubles, 1);
}

TEST(ListPanelModule, TheComboBoxReportsDropDownCloseUpAndTheUsersSelection) {
    Host host;
    auto site = control::ControlSite::create(kCollComboBoxProgId, &host.window, {.id = 1, .rect = QRect(0, 0, 150, 30)});
    auto* d = site->dispatch().get();
    const auto value = collectionOf({bagItem("a"), bagItem("b"), bagItem("c")});
    // Filled before the handlers are attached, so the log below starts with what the user does.
    com::putProperty(d, coll::Item, value);
    std::vector<std::string> events;
    site->onEvent(combo_box_events::SelChanged, [&](control::EventArgs&) { events.push_back("SelChanged"); });
    site->onEvent(combo_box_events::DropDown, [&](control::EventArgs&) { events.push_back("DropDown"); });
    site->onEvent(combo_box_events::CloseUp, [&](control::EventArgs&) { events.push_back("CloseUp"); });
    auto* box = qobject_cast<QComboBox*>(site->widget());
    ASSERT_NE(box, nullptr);
    box->showPopup();
    box->hidePopup();
    // With the list closed, the Down key moves the choice from row 0 to row 1. This gives the one
    // SelChanged, last in the log; opening and closing the list without choosing must not add
    // another.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(events, (std::vector<std::string>{"DropDown", "CloseUp", "SelChanged"}));
    EXPECT_TRUE(com::sameObject(com::getProperty(d, coll::SelectedItem).toUnknown().get(), itemsOf(value.get())[1].get()));
}

TEST(ListPanelModule, TheAboutBoxShowsFromAQueuedCallAndThePropertiesVerbOpensTheGeneralPage) {
    for (const ControlRow& c : kControls) {
        SCOPED_TRACE(c.progId);
        Host host;
        auto site = control::ControlSite::create(c.progId, &host.window, {.id = 1, .rect = QRect(0, 0, 150, 100)});
        std::vector<ui::MessageBoxRequest> shown;
        // Records each request and answers OK in the user's place, so the text, caption and
        // buttons can be compared afterwards.
        ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
            shown.push_back(r);
            return ui::IDOK;
        });
        // Kept as an owning pointer and copied into the lambda, so the object is still alive when
        // the queued call runs.
        Ptr<com::IDispatch> d = site->dispatch();
        QMetaObject::invokeMethod(qApp, [d] { com::call(d.get(), control::DISPID_ABOUTBOX); }, Qt::QueuedConnection);
        // The call is only posted so far; it takes place when runUntil turns the event loop.
        EXPECT_TRUE(shown.empty());
        ASSERT_TRUE(runUntil([&] { return !shown.empty(); }));
        // The hook refers to shown, a local of this loop, so it is taken off as soon as the
        // request has arrived.
        ui::setMessageBoxHook({});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.about);
        EXPECT_EQ(shown[0].caption, c.aboutTitle);
        EXPECT_EQ(shown[0].buttons, ui::Buttons::Ok);

        ASSERT_EQ(site->showProperties(&host.window), com::S_OK);
        QDialog* sheet = nullptr;
        // showProperties hands back only a result code, so the sheet is searched for among the
        // top-level windows. Testing for visibility passes over dialogs that are hidden or already
        // closed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) sheet = dialog;
        ASSERT_NE(sheet, nullptr);
        auto* tabs = sheet->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0).toStdString(), "General");
        // Closed with the queue emptied before the next row, so that row's search does not come
        // upon this sheet.
        sheet->close();
        drainEvents();
    }
}

}  // namespace

namespace {

// Splits a right click into its press and its release to fix the order: the selection moves on the
// press, so a host that receives the menu event on the release already reads the item under the
// pointer.
TEST(ListPanelModule, TheTreeSelectsOnARightPressAndReportsTheMenuOnTheRelease) {
    Host host;
    auto site = control::ControlSite::create(kCollTreeViewProgId, &host.window, {.id = 1, .rect = QRect(20, 30, 200, 150)});
    auto* d = site->dispatch().get();
    const auto value = collectionOf({bagItem("a"), bagItem("b")}, "root");
    com::putProperty(d, coll::Item, value);
    std::vector<std::pair<int32_t, int32_t>> points;
    int changes = 0;
    site->onEvent(tree_view_events::ContextMenu, [&](control::EventArgs& e) {
        points.emplace_back(e.value(0).toInt32(), e.value(1).toInt32());
    });
    site->onEvent(tree_view_events::SelChanged, [&](control::EventArgs&) { ++changes; });
    auto* tree = qobject_cast<QTreeWidget*>(site->widget());
    ASSERT_NE(tree, nullptr);
    // The collection itself is the top-level item and its members are the children, so child 1 is
    // "b", the member at index 1 of itemsOf.
    QTreeWidgetItem* b = tree->topLevelItem(0)->child(1);
    const QPoint at = tree->visualItemRect(b).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    // Nothing may be reported yet, although the selection has already changed once.
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(com::sameObject(com::getProperty(d, coll::SelectedItem).toUnknown().get(), itemsOf(value.get())[1].get()));
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(points.size(), 1u);
    const QPoint screen = tree->viewport()->mapToGlobal(at);
    EXPECT_EQ(points[0], std::make_pair(int32_t(screen.x()), int32_t(screen.y())));
}

}  // namespace

namespace {

// Records the order of events on a click, then shows that a changed check box is reported through
// SelChanged as well.
TEST(ListPanelModule, TheListViewClicksBeforeTheSelectionChangesAndReportsEveryRowChange) {
    Host host;
    auto site = control::ControlSite::create(kCollListViewProgId, &host.window, {.id = 1, .rect = QRect(0, 0, 200, 150)});
    auto* d = site->dispatch().get();
    const auto value = collectionOf({bagItem("a"), bagItem("b")});
    com::putProperty(d, list_view::CheckBoxes, true);
    com::putProperty(d, coll::Item, value);
    auto* view = qobject_cast<QTreeWidget*>(site->widget());
    ASSERT_NE(view, nullptr);
    // Starts with nothing selected, so that a count of 0 inside the Click handler is proof that
    // the selection had not changed yet.
    view->clearSelection();
    std::vector<std::string> seen;  // each event with what SelectedItem answered then
    // Called from within the handler, so it reads the property at the moment of the event and not
    // after the click is over.
    auto selectedCount = [&] { return itemsOf(com::getProperty(d, coll::SelectedItem).toUnknown().get()).size(); };
    site->onEvent(control::DISPID_CLICK, [&](control::EventArgs&) { seen.push_back("Click " + std::to_string(selectedCount())); });
    site->onEvent(list_view_events::SelChanged, [&](control::EventArgs&) { seen.push_back("SelChanged"); });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualItemRect(view->topLevelItem(1)).center());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Click 0");
    // Only the presence of SelChanged is required, not how often it comes: one click may change
    // the state of more than one row.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "SelChanged"), seen.end());
    seen.clear();
    // Set on the item directly, without a mouse, so no Click is involved and the log must hold a
    // single SelChanged.
    view->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(seen, std::vector<std::string>{"SelChanged"});
    EXPECT_EQ(itemsOf(com::getProperty(d, coll::CheckedItem).toUnknown().get()).size(), 1u);
}

}  // namespace

namespace {

// Checks the route by which a host hears of a changed check: a command that carries the id given
// at creation. The id 1234 is used so that it cannot be mistaken for a default.
TEST(ListPanelModule, AChangedCheckReachesTheHostAsCommand40WithTheControlsId) {
    Host host;
    auto site = control::ControlSite::create(kCollCheckListBoxProgId, &host.window, {.id = 1234, .rect = QRect(0, 0, 200, 150)});
    com::putProperty(site->dispatch().get(), coll::Item, collectionOf({bagItem("a"), bagItem("b")}));
    std::vector<std::pair<int, int32_t>> commands;
    site->onCommand([&](int id, int32_t code) { commands.emplace_back(id, code); });
    auto* list = qobject_cast<QListWidget*>(site->widget());
    ASSERT_NE(list, nullptr);
    const QRect row = list->visualItemRect(list->item(1));
    // Three pixels from the left edge, at the middle of the row's height, falls on the check box;
    // the later click near the right end of the row falls on the text side.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, row.center().y()));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(1234, int32_t(40)));
    // Row 1 was unchecked by the click.
    EXPECT_EQ(itemsOf(com::getProperty(site->dispatch().get(), coll::CheckedItem).toUnknown().get()).size(), 1u);
    // A press on the text changes no check and raises nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.right() - 5, row.center().y()));
    EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
