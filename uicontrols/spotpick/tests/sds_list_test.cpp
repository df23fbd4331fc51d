// The directory list as hosts use it: created by ProgID and sited offscreen over containers built
// here and the test directory plug-in. Rows and their order, sorting by header clicks, cell texts,
// opening folders and MoveUp, Items and SelectedItems, the drag payload, the stock font page,
// persistence, registration, object safety and a drawing check.
#include "spotpick_fixture.h"

#include "chartview/shared/spot_data_object.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/property_bag.h"
#include "platform/com/safearray.h"
#include "platform/framework/little_endian.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "spotdirs/emptydir/genre_tables.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "testing/picture_compare.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/spotpick/sds_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <unistd.h>

#include <stdexcept>
#include <vector>

using namespace sp_testing;
using namespace spotpick;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

namespace {

// A list created by ProgID and sited in an offscreen host, with its events counted.
struct List : WithApp {
    List() {
        site = control::ControlSite::create(kSdsListProgId, &host.window, {.id = 1, .rect = QRect(10, 10, 360, 250)});
        d = site->dispatch();
        view = qobject_cast<QTableView*>(site->widget());
        // The handlers capture this, so a List has to stay where it was constructed. Counts are
        // kept per dispatch id, which lets one test tell a double click from the folder change it
        // causes.
        for (com::DISPID id : {sds_list_events::SelChanged, sds_list_events::FolderChanged, control::DISPID_DBLCLICK})
            site->onEvent(id, [this, id](control::EventArgs&) { ++events[id]; });
    }
    // Goes through the dispatch interface, as a host's property write does, and not through the
    // class.
    void show(const Ptr<com::IUnknown>& value) { com::putProperty(d.get(), sds_list::CurrentContainer, value); }
    void set(com::DISPID id, bool on) { com::putProperty(d.get(), id, on); }
    // The texts of a column, top to bottom, comma-separated.
    std::string column(int c) const {
        // Reads the model in display order, so the result shows sorting as well as content. An
        // empty list and a single row with an empty cell both give an empty string; tests that
        // care ask rowCount too.
        std::string out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out += (r ? "," : "") + view->model()->index(r, c).data().toString().toStdString();
        return out;
    }
    void clickHeader(int c) {
        QHeaderView* h = view->horizontalHeader();
        // A real click in the middle of the section, sent to the header's viewport because that is
        // the widget that receives mouse events in a Qt scroll area. The point is in viewport
        // coordinates, so it stays right when the header is scrolled.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }
    // Centre of the cell in column 1, in viewport coordinates; mouse events built from it must go
    // to the viewport.
    QPoint rowPoint(int r) const { return view->visualRect(view->model()->index(r, 1)).center(); }
    // Looking up an id that never fired inserts a zero, which is why this method is not const.
    int count(com::DISPID id) { return events[id]; }

    // Declared before the site so that it is destroyed after it: the control goes away while its
    // parent window still exists.
    Host host;
    std::unique_ptr<control::ControlSite> site;
    Ptr<com::IDispatch> d;
    QTableView* view = nullptr;
    std::map<com::DISPID, int> events;
};

// A list linked in and sited, for what only the control itself answers (the drag's data, the row
// accessor of the navigation program).
struct Linked : WithApp {
    Linked() {
        list = com::make<SdsList>();
        unknown = Ptr<com::IUnknown>(list->controlUnknown());
        // A non-fatal check, because the fatal assertions of GoogleTest return from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, &host.window,
                                                              QRect(0, 0, 300, 200)),
                  com::S_OK);
    }
    // Runs before the members are destroyed, so the control is closed while the host window it was
    // activated in is still there.
    ~Linked() { unknown.query<control::IOleObject>()->Close(); }
    Host host;
    Ptr<SdsList> list;
    Ptr<com::IUnknown> unknown;
};

// Three spots of Order 2, 0 and 1 and a folder of Order 3 holding one spot.
Ptr<MemoryContainer> mixedContainer() {
    // Added in an order that differs from Order. A list that kept insertion order would show 2,0,1
    // instead of 0,1,2.
    auto c = memoryContainer("root");
    c->addSpot("beta", "b", 2);
    c->addSpot("Alpha", "a", 0);
    c->addSpot("gamma", "g", 1);
    c->addFolder("Zeta", "z", 3)->addSpot("inside", "in", 1);
    return c;
}

std::vector<Ptr<com::IUnknown>> elementsOf(const Variant& v) {
    std::vector<Ptr<com::IUnknown>> out;
    // Anything but an array of dispatch pointers yields an empty vector. Callers therefore check
    // the size before they index the result.
    if (v.vt != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
    com::SafeArray array = com::SafeArray::copyOf(v.parray);
    // The loop below counts from 0, which is only right for an array with this lower bound.
    EXPECT_EQ(array.lowerBound(), 0);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).toUnknown());
    return out;
}

void writeValue(MemoryContainer& c, const std::string& id, const char* name, const Variant& value) {
    // Write takes a pointer to a non-const variant, so it gets a copy of the caller's value.
    Variant v = value;
    ASSERT_EQ(c.entry(id).object.query<com::IPropertyBag>()->Write(name, &v), com::S_OK);
}

TEST(SdsList, TheEdgeCasesOfTheList) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"spots in ascending Order, folders after them with ShowFolder, all reversed by the order heading",
         [] {
             List l;
             l.show(asUnknown(mixedContainer()));
             EXPECT_EQ(l.column(0), "0,1,2");
             // With folders off, the folder is left out altogether, hence three rows above.
             // Turning them on with a container already set refills the list, and no second write
             // of the container is needed.
             l.set(sds_list::ShowFolder, true);
             EXPECT_EQ(l.column(0), "0,1,2,3");
             EXPECT_EQ(l.column(1), "Alpha,gamma,beta,Zeta");
             // The list starts out ascending by Order, so the first click on this heading already
             // reverses it. The folder, Order 3, comes to the top with the rest.
             l.clickHeader(0);
             EXPECT_EQ(l.column(0), "3,2,1,0");
         }},
        {"a text column: ascending with folders first, a second click reverses all, another column ascending",
         [] {
             List l;
             l.set(sds_list::ShowFolder, true);
             l.show(asUnknown(mixedContainer()));
             // By name alone Zeta would come last. It leads because folders are placed ahead of
             // spots in an ascending text sort, and the second click turns the whole sequence
             // round, which puts it at the end.
             l.clickHeader(1);
             EXPECT_EQ(l.column(1), "Zeta,Alpha,beta,gamma");
             l.clickHeader(1);
             EXPECT_EQ(l.column(1), "gamma,beta,Alpha,Zeta");
             // Before this click the rows stand in Order 1,2,0,3. The result is the same 3,2,1,0
             // that a click on this heading gives in a fresh list, so the text sort leaves no
             // trace.
             l.clickHeader(0);
             EXPECT_EQ(l.column(0), "3,2,1,0");
         }},
        {"the same container twice refills once, a non-container is ignored, null empties",
         [] {
             List l;
             auto c = mixedContainer();
             l.show(asUnknown(c));
             l.show(asUnknown(c));
             // The container counts how often it is enumerated. One enumeration after two writes
             // shows that the second write was recognised as the same object.
             EXPECT_EQ(c->calls.enumObjectPath, 1);
             // An object that is not a container leaves the current one in place without an error.
             // Null is a different case: it is accepted and clears the list, as the end of this
             // case checks.
             l.show(plainObject());
             // Compares COM identity, since two interface pointers to one object need not be
             // equal.
             EXPECT_TRUE(com::sameObject(com::getProperty(l.d.get(), sds_list::CurrentContainer).toUnknown().get(),
                                         asUnknown(c).get()));
             EXPECT_EQ(l.column(0), "0,1,2");
             l.show(nullptr);
             EXPECT_EQ(l.view->model()->rowCount(), 0);
             EXPECT_EQ(com::getProperty(l.d.get(), sds_list::ItemCount).toInt32(), 0);
         }},
        {"AddField before the widget gives columns before the default one; after it, no column",
         [] {
             // Built by hand because List creates the widget in its constructor, and these fields
             // have to be added before the widget exists.
             Host host;
             auto list = com::make<SdsList>();
             Ptr<com::IUnknown> unknown(list->controlUnknown());
             auto d = unknown.query<com::IDispatch>();
             // The arguments are the field name, the heading, the width and the format.
             com::call(d.get(), sds_list::AddField, "Memo", "メモ", int32_t(80), int32_t(2));
             com::call(d.get(), sds_list::AddField, "Kind", "種別", int32_t(60), int32_t(7));
             ASSERT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr,
                                                                   &host.window, QRect(0, 0, 300, 200)),
                       com::S_OK);
             QTableView* v = list->view();
             // Four columns: the order column, the two added fields, then the default name column
             // that was there before them.
             ASSERT_EQ(v->model()->columnCount(), 4);
             std::vector<std::string> heads;
             for (int c = 0; c < 4; ++c) heads.push_back(v->model()->headerData(c, Qt::Horizontal).toString().toStdString());
             EXPECT_EQ(heads, (std::vector<std::string>{"..", "メモ", "種別", "名称"}));
             // The order column has a fixed 18, the added field keeps the width of 80 passed to
             // it, and the default name column is 200.
             EXPECT_EQ(v->horizontalHeader()->sectionSize(0), 18);
             EXPECT_EQ(v->horizontalHeader()->sectionSize(1), 80);
             EXPECT_EQ(v->horizontalHeader()->sectionSize(3), 200);
             EXPECT_EQ(list->fields()[0].alignment, 2);
             EXPECT_EQ(list->fields()[1].alignment, 0);  // any other format is left-aligned
             // Columns are created with the widget. A field added later joins the list of fields
             // but gets no column of its own.
             com::call(d.get(), sds_list::AddField, "Late", "後", int32_t(50), int32_t(1));
             EXPECT_EQ(v->model()->columnCount(), 4);
             // Closed by hand while host is still alive; Linked does the same in its destructor.
             unknown.query<control::IOleObject>()->Close();
         }},
        {"a double click on empty space with no selection fires nothing",
         [] {
             List l;
             l.show(asUnknown(mixedContainer()));
             // Five pixels above the bottom edge, which has to lie below the third row. If rows
             // grew enough to reach it, the click would hit a spot and the case would test
             // something else.
             QTest::mouseDClick(l.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                                QPoint(20, l.view->viewport()->height() - 5));
             EXPECT_EQ(l.count(control::DISPID_DBLCLICK), 0);
             EXPECT_EQ(l.count(sds_list_events::FolderChanged), 0);
         }},
        {"Items of an empty list is empty; of a full one as long as ItemCount, in display order",
         [] {
             List l;
             // An empty list answers with an empty variant and not with an array of length zero,
             // so a caller has to test for that before treating the value as an array.
             EXPECT_TRUE(com::getProperty(l.d.get(), sds_list::Items).isEmpty());
             EXPECT_TRUE(com::getProperty(l.d.get(), sds_list::SelectedItems).isEmpty());
             auto c = mixedContainer();
             l.show(asUnknown(c));
             const auto items = elementsOf(com::getProperty(l.d.get(), sds_list::Items));
             ASSERT_EQ(static_cast<int32_t>(items.size()), com::getProperty(l.d.get(), sds_list::ItemCount).toInt32());
             // Spot a was added second but has Order 0, so it is element 0; b was added first and
             // has Order 2, so it is element 2.
             EXPECT_TRUE(com::sameObject(items[0].get(), c->entry("a").object.get()));
             EXPECT_TRUE(com::sameObject(items[2].get(), c->entry("b").object.get()));
         }},
        {"a drag with nothing selected has no data",
         [] {
             Linked l;
             l.list->setCurrentContainer(asUnknown(mixedContainer()));
             EXPECT_EQ(l.list->dragData(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fatal assertion inside a case returns from its lambda only, so the remaining cases
        // still run.
        c.run();
    }
}

TEST(SdsList, LongValuesAreShownAndSortedWholeAndTextColumnsSortJapaneseAfterAscii) {
    List l;
    auto c = memoryContainer("root");
    for (const char* id : {"x", "y", "z"}) c->addSpot(id, id, 1);
    // The three values share their first 300 characters and differ in the last. A sort or a cell
    // that cut them short would see equal texts and leave the rows as c, a, b.
    const std::string head(300, 'm');
    writeValue(*c, "x", "Memo", Variant(head + "c"));
    writeValue(*c, "y", "Memo", Variant(head + "a"));
    writeValue(*c, "z", "Memo", Variant(head + "b"));
    l.show(asUnknown(c));
    // Columns take their field by position. Deleting the fields and adding one makes the existing
    // column 1 show Memo, although no column is created at this point.
    com::call(l.d.get(), sds_list::DeleteAllFields);
    com::call(l.d.get(), sds_list::AddField, "Memo", "メモ", int32_t(100), int32_t(0));
    EXPECT_EQ(l.view->model()->index(0, 1).data().toString().toStdString().size(), 301u);
    l.clickHeader(1);
    EXPECT_EQ(l.column(1), head + "a," + head + "b," + head + "c");

    auto names = memoryContainer("names");
    int order = 0;
    for (const char* name : {"東京", "abd", "あいう", "ABC", "Abc"}) names->addSpot(name, name, order++);
    com::call(l.d.get(), sds_list::DeleteAllFields);
    com::call(l.d.get(), sds_list::AddField, "Name", "名称", int32_t(100), int32_t(0));
    l.show(asUnknown(names));
    // This click leaves the rows in Order 4,3,2,1,0, so Abc (4) stands before ABC (3). The name
    // sort treats the two as equal and keeps them as they stand, which is why Abc comes first
    // below.
    l.clickHeader(0);  // away from the name column first
    l.clickHeader(1);
    // ASCII letters folded (equal ones keep their order), then kana before kanji by their code bytes.
    EXPECT_EQ(l.column(1), "Abc,ABC,abd,あいう,東京");
}

TEST(SdsList, CellTextsFollowTheFieldsByPositionAndAreEmptyForWhatNamesNothing) {
    List l;
    auto c = memoryContainer("root");
    c->addSpot("s", "s", 7);
    writeValue(*c, "s", "Count", Variant(int32_t(42)));
    writeValue(*c, "s", "Object", Variant(Ptr<com::IDispatch>(plainObject().query<com::IDispatch>())));
    l.show(asUnknown(c));
    EXPECT_EQ(l.column(0), "7");
    EXPECT_EQ(l.column(1), "s");
    struct Case {
        const char* field;
        const char* shown;
    } cases[] = {{"Count", "42"}, {"Missing", ""}, {"", ""}, {"name", ""}, {"Object", ""}, {"Label", "s"}};
    // Each field replaces the one before it in the same column. An integer is shown as decimal
    // text, while a missing property, an empty field name and an object value give an empty cell.
    // Names are case-sensitive: name finds nothing although Name is a valid field.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        com::call(l.d.get(), sds_list::DeleteAllFields);
        com::call(l.d.get(), sds_list::AddField, k.field, "f", int32_t(50), int32_t(0));
        EXPECT_EQ(l.column(1), k.shown);
    }
    com::call(l.d.get(), sds_list::DeleteAllFields);
    EXPECT_EQ(l.column(1), "");  // a column whose field no longer exists
    EXPECT_EQ(l.view->model()->columnCount(), 2);
}

TEST(SdsList, FoldersOpenByDoubleClickAndEnterAndMoveUpGoesBack) {
    List l;
    l.set(sds_list::ShowFolder, true);
    auto c = mixedContainer();
    l.show(asUnknown(c));
    // Double click on the folder row.
    l.view->selectRow(3);
    // Row 3 is the folder, because the rows are in Order 0 to 3 and Zeta has Order 3.
    QTest::mouseDClick(l.view->viewport(), Qt::LeftButton, Qt::NoModifier, l.rowPoint(3));
    // Opening a folder by double click fires both events, one time each, so a host that listens to
    // DblClick also hears about folders.
    EXPECT_EQ(l.count(sds_list_events::FolderChanged), 1);
    EXPECT_EQ(l.count(control::DISPID_DBLCLICK), 1);
    EXPECT_EQ(l.column(1), "inside");
    // MoveUp: back to the parent.
    com::call(l.d.get(), sds_list::MoveUp);
    // Going up announces a folder change just as opening does.
    EXPECT_EQ(l.count(sds_list_events::FolderChanged), 2);
    EXPECT_EQ(l.column(1), "Alpha,gamma,beta,Zeta");
    EXPECT_TRUE(com::sameObject(com::getProperty(l.d.get(), sds_list::CurrentContainer).toUnknown().get(),
                                asUnknown(c).get()));
    // The parent MoveUp went to is the host's object: writing it again changes nothing.
    l.show(asUnknown(c));
    // One enumeration came from the first write and one from MoveUp. A third would mean that the
    // list had not recognised its current container in the host's object.
    EXPECT_EQ(c->calls.enumObjectPath, 2);
    // MoveUp at the top changes nothing.
    com::call(l.d.get(), sds_list::MoveUp);
    EXPECT_EQ(l.count(sds_list_events::FolderChanged), 2);
    // Enter on the folder row; Enter on a spot fires DblClick without opening anything.
    l.view->setFocus();
    l.view->selectRow(3);
    // The key goes to the view, which has the focus, whereas mouse events go to its viewport.
    QTest::keyClick(l.view, Qt::Key_Return);
    EXPECT_EQ(l.count(sds_list_events::FolderChanged), 3);
    // Enter counts as a double click: together with the real one above that makes 2, and Enter on
    // the spot below makes 3.
    EXPECT_EQ(l.count(control::DISPID_DBLCLICK), 2);
    EXPECT_EQ(l.column(1), "inside");
    l.view->selectRow(0);
    QTest::keyClick(l.view, Qt::Key_Return);
    EXPECT_EQ(l.count(sds_list_events::FolderChanged), 3);
    EXPECT_EQ(l.count(control::DISPID_DBLCLICK), 3);
    // Enter without a selected row fires nothing.
    l.view->clearSelection();
    QTest::keyClick(l.view, Qt::Key_Return);
    EXPECT_EQ(l.count(control::DISPID_DBLCLICK), 3);
}

TEST(SdsList, TheTestDirectoryListsItsEntriesAndFoldersOpen) {
    SpotObjectClass spots;
    // The scenario is reached by reference and lives outside this test, so it is reset before it
    // is filled. Its children have to be in place before the directory is created and listed.
    auto& scenario = torvek_testing::testDirectoryScenario();
    scenario.reset();
    const com::CLSID clsid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F11}");
    ASSERT_EQ(torvek_testing::registerTestDirectory("SpotPickTest.ListDirectory.1", clsid), com::S_OK);
    scenario.root.children = {
        torvek_testing::testFolder("駅", "stations", {torvek_testing::testSpot("東京駅", "tokyo")}),
        torvek_testing::testSpot("皇居", "palace"),
    };
    List l;
    l.set(sds_list::ShowFolder, true);
    l.show(com::createInstance<com::IUnknown>("SpotPickTest.ListDirectory.1"));
    // The folder is the first child of the scenario, yet it is shown second, as folders follow
    // spots in the initial order.
    EXPECT_EQ(l.column(1), "皇居,駅");
    l.view->selectRow(1);
    QTest::mouseDClick(l.view->viewport(), Qt::LeftButton, Qt::NoModifier, l.rowPoint(1));
    EXPECT_EQ(l.column(1), "東京駅");
    com::call(l.d.get(), sds_list::MoveUp);
    EXPECT_EQ(l.column(1), "皇居,駅");
}

TEST(SdsList, SelectionEventsAndTheRowAccessorOfTheNavigationProgram) {
    Linked l;
    l.list->setCurrentContainer(asUnknown(mixedContainer()));
    int changes = 0;
    // A local class cannot use the test's local variables, so the counter is passed in as a
    // pointer.
    struct Sink : com::Object<Sink, DSdsListEvents> {
        int* changes = nullptr;
        com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT*,
                            com::EXCEPINFO*, uint32_t*) override {
            if (id == sds_list_events::SelChanged) ++*changes;
            return com::S_OK;
        }
    };
    auto sink = com::make<Sink>();
    sink->changes = &changes;
    // Declared after the sink and the counter, so it is destroyed before them and the connection
    // does not outlive what it calls.
    com::Advised link;
    ASSERT_EQ(link.advise(l.unknown.get(), DIID__DSdsListEvents, static_cast<DSdsListEvents*>(sink.get())), com::S_OK);
    EXPECT_TRUE(l.list->selectRow(1));
    EXPECT_EQ(changes, 1);
    // Selecting from nothing changes one row and fires once. Moving to row 2 then adds two events,
    // giving 3.
    EXPECT_EQ(l.list->selectedItemCount(), 1);
    // One row after another: the row left and the row taken each change.
    EXPECT_TRUE(l.list->selectRow(2));
    EXPECT_EQ(changes, 3);
    // Only rows 0 to 2 exist. A row out of range returns false and leaves the selection alone, so
    // no event is fired.
    EXPECT_FALSE(l.list->selectRow(7));
    EXPECT_EQ(changes, 3);
}

// A sink that throws out of Invoke itself, as a host outside the runtime's helpers can: the list
// logs the failure and has moved up all the same.
TEST(SdsList, AHostHandlerThatThrowsIsLoggedAndTheListGoesOn) {
    Linked l;
    auto root = memoryContainer("root");
    root->addSpot("Alpha", "a", 0);
    auto inner = root->addFolder("Zeta", "z", 1);
    inner->addSpot("inside", "in", 0);
    // The list starts inside the folder without having opened it, so moveUp has to find the parent
    // through the container and not through a path the list remembered.
    l.list->setCurrentContainer(asUnknown(inner));
    const auto firstName = [&] { return l.list->view()->model()->index(0, 1).data().toString().toStdString(); };
    ASSERT_EQ(firstName(), "inside");
    struct Sink : com::Object<Sink, DSdsListEvents> {
        com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT*,
                            com::EXCEPINFO*, uint32_t*) override {
            if (id == sds_list_events::FolderChanged) throw std::runtime_error("the host's FolderChanged failed");
            return com::S_OK;
        }
    };
    auto sink = com::make<Sink>();
    com::Advised link;
    ASSERT_EQ(link.advise(l.unknown.get(), DIID__DSdsListEvents, static_cast<DSdsListEvents*>(sink.get())), com::S_OK);
    std::vector<ui::FailureReport> reports;
    // The hook holds a reference to the local vector, so it has to be removed before the test
    // returns.
    ui::setFailureHook([&](const ui::FailureReport& r) { reports.push_back(r); });
    l.list->moveUp();
    ui::setFailureHook({});
    ASSERT_EQ(reports.size(), 1u);
    // The failure is only logged. A dialog here would hold up the list because of a fault in the
    // host's handler.
    EXPECT_EQ(reports[0].report.mode, ui::Report::Mode::Log);
    EXPECT_EQ(reports[0].text, "the host's FolderChanged failed");
    // The list shows the parent's first row although the handler threw while being told of the
    // change.
    EXPECT_EQ(firstName(), "Alpha");
}

TEST(SdsList, TheDragCarriesExactlyTheSelectedObjectsForThisProcessOnly) {
    Linked l;
    auto c = mixedContainer();
    l.list->setCurrentContainer(asUnknown(c));
    QItemSelection pick;
    auto* model = l.list->view()->model();
    // Each range covers both cells of one row, rows 0 and 2. The drag must carry one object per
    // row, so 2 and not 4, and must leave out gamma in row 1.
    pick.select(model->index(0, 0), model->index(0, 1));
    pick.select(model->index(2, 0), model->index(2, 1));
    l.list->view()->selectionModel()->select(pick, QItemSelectionModel::Select);
    // The caller owns the data that dragData returns.
    std::unique_ptr<QMimeData> data(l.list->dragData());
    ASSERT_TRUE(data);
    EXPECT_TRUE(chartview::offersFormat(*data, chartview::kSpotObjectFormat));
    const auto spots = elementsOf(chartview::spotsOfData(*data));
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_TRUE(com::sameObject(spots[0].get(), c->entry("a").object.get()));
    EXPECT_TRUE(com::sameObject(spots[1].get(), c->entry("b").object.get()));
    // A copy of the payload. Changing its bytes detaches it from the mime data, which keeps the
    // original.
    QByteArray bytes = data->data(chartview::kSpotObjectFormat);
    EXPECT_EQ(chartview::SpotPayloadProcess(bytes.constData(), static_cast<size_t>(bytes.size())),
              static_cast<uint64_t>(::getpid()));
    // The same bytes under another process id read as nothing.
    framework::writeU64LE(reinterpret_cast<uint8_t*>(bytes.data()) + 8, static_cast<uint64_t>(::getpid()) + 1);
    // Only the eight bytes of the process id at offset 8 were changed, so an empty result here
    // comes from the process check alone. The same must hold when the bytes arrive through mime
    // data.
    EXPECT_TRUE(chartview::ReadSpotPayload(bytes.constData(), static_cast<size_t>(bytes.size())).isEmpty());
    QMimeData foreign;
    foreign.setData(chartview::kSpotObjectFormat, bytes);
    EXPECT_TRUE(chartview::spotsOfData(foreign).isEmpty());
}

TEST(SdsList, TheStockFontPageOpensFromThePropertiesVerbAndItsChangeReachesFont) {
    List l;
    // The call returns while the sheet is still open, which is what lets the test go on to find
    // the sheet and work its fields.
    ASSERT_EQ(l.site->showProperties(&l.host.window), com::S_OK);
    QDialog* sheet = nullptr;
    // The sheet is not handed back by the call, so it is looked up as the visible dialog among the
    // top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) sheet = dialog;
    ASSERT_NE(sheet, nullptr);
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "General");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Font");
    auto* size = tabs->widget(1)->findChild<QSpinBox*>(control::StockFontPage::kSizeField);
    auto* bold = tabs->widget(1)->findChild<QCheckBox*>(control::StockFontPage::kBoldField);
    ASSERT_TRUE(size && bold);
    size->setValue(20);
    bold->setChecked(true);
    // Apply passes the change on and leaves the sheet open, so the results can be checked before
    // it is closed.
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
    const auto font = com::fontDescriptionOf(com::getProperty(l.d.get(), control::DISPID_FONT).toDispatch().get());
    // An OLE font size is a currency value, scaled by 10000: 20 points are stored as 200000. Bold
    // is stored as weight 700.
    EXPECT_EQ(font.size.int64, 200000);
    EXPECT_EQ(font.weight, 700);
    // The property alone is not enough: the widget has to draw with the new font as well.
    EXPECT_EQ(l.view->font().bold(), true);
    sheet->close();
    drainEvents();
}

TEST(SdsList, SavesItsElevenSettingsByNameInOrderAndLoadsThemBack) {
    // Created without a site, so saving has to work for a list that was never activated.
    auto list = com::createInstance<com::IDispatch>(kSdsListProgId);
    com::putProperty(list.get(), sds_list::CurrentContainer, asUnknown(mixedContainer()));
    com::putProperty(list.get(), sds_list::MultiSelect, false);
    com::putProperty(list.get(), sds_list::ShowFolder, true);
    // The field and the container are set so that the checks further down can prove they are not
    // saved.
    com::call(list.get(), sds_list::AddField, "Memo", "メモ", int32_t(80), int32_t(0));
    auto bag = com::make<MemoryBag>();
    // The last argument asks for all properties, so settings that are 0 are written as well and
    // the bag holds the full set.
    ASSERT_EQ(list.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    const std::vector<std::string> own = {"MultiSelect",   "ShowSelAlways", "NoColumnHeader", "NoSortHeader",
                                          "GridLines",     "FlatScrollBar", "FullRowSelect",  "HoverSelect",
                                          "HeaderDragDrop", "HotTracking",  "ShowFolder"};
    // Guards the iterator arithmetic below. The list's own settings come last, so whatever the
    // control writes ahead of them does not matter here.
    ASSERT_GE(bag->order.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(bag->order.end() - static_cast<long>(own.size()), bag->order.end()), own);
    EXPECT_EQ(bag->values["_Version"].toInt32(), 65536);
    const std::map<std::string, int32_t> expected = {
        {"MultiSelect", 0},    {"ShowSelAlways", 0},  {"NoColumnHeader", 0}, {"NoSortHeader", 0},
        {"GridLines", 0},      {"FlatScrollBar", 0},  {"FullRowSelect", -1}, {"HoverSelect", 0},
        {"HeaderDragDrop", -1}, {"HotTracking", 0},   {"ShowFolder", -1}};
    for (const auto& [name, value] : expected) {
        // The type is checked apart from the value, since toInt32 converts and an integer would
        // pass unnoticed. A name missing from the bag is inserted empty by the lookup and fails
        // here. True is stored as -1.
        EXPECT_EQ(bag->values[name].vt, com::VT_BOOL) << name;
        EXPECT_EQ(bag->values[name].toInt32(), value) << name;
    }
    // Uses count because the index operator would insert the very entry whose absence is being
    // tested.
    EXPECT_FALSE(bag->values.count("CurrentContainer"));
    EXPECT_FALSE(bag->values.count("Memo"));
    List l;
    // Loaded into a list that already has its widget, so the settings must reach the view and not
    // just the stored properties; the selection mode at the end shows that they do.
    ASSERT_EQ(Ptr<com::IUnknown>(l.site->object()).query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr),
              com::S_OK);
    EXPECT_FALSE(com::getProperty(l.d.get(), sds_list::MultiSelect).toBool());
    EXPECT_TRUE(com::getProperty(l.d.get(), sds_list::ShowFolder).toBool());
    EXPECT_EQ(l.view->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST(SdsList, StyleSettersApplyNotifyAndMarkModified) {
    struct Sink : com::Object<Sink, com::IPropertyNotifySink> {
        std::vector<com::DISPID> changed;
        com::HRESULT OnChanged(com::DISPID id) override {
            changed.push_back(id);
            return com::S_OK;
        }
        com::HRESULT OnRequestEdit(com::DISPID) override { return com::S_OK; }
    };
    List l;
    auto sink = com::make<Sink>();
    com::Advised link;
    ASSERT_EQ(link.advise(l.site->object().get(), com::IPropertyNotifySink::iid, sink->identity()), com::S_OK);
    auto persist = Ptr<com::IUnknown>(l.site->object()).query<control::IPersistStreamInit>();
    struct Case {
        com::DISPID id;
        bool value;
        // Tells whether the view shows the setting. It is null where only the property, the
        // notification and the dirty state are checked.
        std::function<bool(QTableView*)> shows;
    };
    const Case cases[] = {
        {sds_list::MultiSelect, false, [](QTableView* v) { return v->selectionMode() == QAbstractItemView::SingleSelection; }},
        {sds_list::MultiSelect, true, [](QTableView* v) { return v->selectionMode() == QAbstractItemView::ExtendedSelection; }},
        {sds_list::GridLines, true, [](QTableView* v) { return v->showGrid(); }},
        {sds_list::NoColumnHeader, true, [](QTableView* v) { return v->horizontalHeader()->isHidden(); }},
        {sds_list::NoColumnHeader, false, [](QTableView* v) { return !v->horizontalHeader()->isHidden(); }},
        {sds_list::NoSortHeader, true, [](QTableView* v) { return !v->horizontalHeader()->sectionsClickable(); }},
        {sds_list::HeaderDragDrop, false, [](QTableView* v) { return !v->horizontalHeader()->sectionsMovable(); }},
        {sds_list::HoverSelect, true, [](QTableView* v) { return v->viewport()->testAttribute(Qt::WA_Hover); }},
        {sds_list::FullRowSelect, false, nullptr},
        {sds_list::FlatScrollBar, true, nullptr},
        {sds_list::ShowSelAlways, true, nullptr},
        {sds_list::HotTracking, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dispid " << c.id << " = " << c.value);
        // Puts the control back to its initial state before each case, so no case builds on the
        // one before. The record of notifications is cleared after it, so that only the setter's
        // own are counted.
        persist->InitNew();
        sink->changed.clear();
        l.set(c.id, c.value);
        EXPECT_EQ(com::getProperty(l.d.get(), c.id).toBool(), c.value);
        // One write must give one notification, carrying the id of the property written and no
        // other.
        EXPECT_EQ(sink->changed, std::vector<com::DISPID>{c.id});
        EXPECT_EQ(persist->IsDirty(), com::S_OK);
        if (c.shows) { EXPECT_TRUE(c.shows(l.view)); }
    }
    // Read-only members refuse writes; ShowFolder refills.
    EXPECT_EQ(putResult(l.d.get(), sds_list::ItemCount, Variant(int32_t(3))), com::CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(putResult(l.d.get(), sds_list::Items, Variant(int32_t(3))), com::CTL_E_SETNOTSUPPORTED);
    auto c = mixedContainer();
    l.show(asUnknown(c));
    l.set(sds_list::ShowFolder, true);
    // The first enumeration came from setting the container and the second from turning folders
    // on.
    EXPECT_EQ(c->calls.enumObjectPath, 2);
    // Starts non-zero so that the 0 checked below must have been written by the call.
    int32_t flags = 5;
    Variant args[] = {Variant(int32_t(9)), Variant::ref(&flags)};
    com::invoke(l.d.get(), sds_list::QueryStatus, com::DISPATCH_METHOD, args, 2);
    EXPECT_EQ(flags, 0);
}

TEST(SdsList, BadInputLeavesOutWhatFailsAndRestoresTheCursor) {
    List l;
    auto c = mixedContainer();
    // Fetching this spot fails, so its row is left out while the spots and the folder around it
    // are still listed.
    c->entry("g").failGetObject = true;
    l.set(sds_list::ShowFolder, true);
    l.show(asUnknown(c));
    EXPECT_EQ(l.column(1), "Alpha,beta,Zeta");
    // No override cursor may be left behind, whether the refill succeeded or, as further down, the
    // enumeration failed. Qt keeps these cursors on a stack, so one missed restore would last.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    auto failing = memoryContainer("failing");
    failing->failEnum = true;
    l.show(asUnknown(failing));
    // The rows of the previous container are gone, so a failed enumeration leaves an empty list
    // and not a stale one.
    EXPECT_EQ(l.view->model()->rowCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Text is refused with an error, whereas an object that is not a container is silently
    // ignored.
    EXPECT_EQ(putResult(l.d.get(), sds_list::CurrentContainer, Variant("text")), com::DISP_E_TYPEMISMATCH);
    // A spot whose picture is a bitmap gets no image; an icon its own.
    auto pictures = memoryContainer("pictures");
    pictures->addSpot("bitmap", "b", 1, bitmapPicture(qRgb(1, 1, 1)));
    pictures->addSpot("icon", "i", 2, iconPicture(qRgb(0, 200, 0)));
    pictures->addSpot("plain", "p", 3);
    l.show(asUnknown(pictures));
    // The image index tells the cases apart: -1 for the bitmap, which gets no image, 2 for the
    // icon, and 0 for the spot that has no picture at all.
    std::vector<int> images;
    for (int r = 0; r < 3; ++r) images.push_back(l.view->model()->index(r, 0).data(kImageRole).toInt());
    EXPECT_EQ(images, (std::vector<int>{-1, 2, 0}));
    com::call(l.d.get(), sds_list::MoveUp);  // no parent: nothing
    EXPECT_EQ(l.view->model()->rowCount(), 3);
}

std::string key(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

TEST(SpotPickModule, RegistersTheListAndItsPageAndTheStockFontPage) {
    com::CLSID clsid;
    // Asserted first because the comparison below reads the id that this call fills in.
    ASSERT_EQ(com::CLSIDFromProgID(kSdsListProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SdsList);
    EXPECT_EQ(classesRootValue(key(CLSID_SdsList)), "qRC SpotDirectoryService List Control");
    EXPECT_EQ(classesRootValue(key(CLSID_SdsList) + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesRootValue(key(CLSID_SdsList) + "\\TypeLib"), LIBID_SpotPickLib.toString());
    EXPECT_EQ(classesRootValue(key(CLSID_SdsList) + "\\MiscStatus\\1"), "131473");
    ASSERT_EQ(com::CLSIDFromProgID(kSdsListPageProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SdsListPropPage);
    EXPECT_EQ(classesRootValue(key(CLSID_SdsListPropPage)), "qRC VadoDozuverivoRazirov List Property Page");
    EXPECT_TRUE(classesRootValue(key(control::CLSID_StockFontPage) + "\\InprocServer32"));
    auto page = com::createInstance<control::IPropertyPage>(control::CLSID_StockFontPage);
    EXPECT_TRUE(page);
}

TEST(SpotPickModule, TheListAnswersTheSafetyTableAndReportsReadyOnce) {
    Host host;
    // The table is checked on a list without a site and again on a sited one, so that activation
    // cannot change the answers.
    torvek_testing::expectObjectSafetyTable(com::createInstance<com::IUnknown>(kSdsListProgId).get());
    auto site = control::ControlSite::create(kSdsListProgId, &host.window, {.id = 1, .rect = QRect(0, 0, 120, 80)});
    torvek_testing::expectObjectSafetyTable(site->object().get());
    int ready = 0;
    // The handler is attached after the control was created and still gets the event, so the event
    // must be fired later, from the event loop, and not during creation.
    site->onEvent(sds_list_events::ReadyCreate, [&](control::EventArgs&) { ++ready; });
    ASSERT_TRUE(runUntil([&] { return ready == 1; }));
    // Waiting stops at the first event. Running the remaining events and counting again is what
    // proves there is no second one.
    drainEvents();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(com::getProperty(com::createInstance<com::IDispatch>(kSdsListProgId).get(), sds_list::ItemCount).toInt32(), 0);
    std::vector<std::string> shown;
    // Takes the place of the message box, which would otherwise wait for a user. It captures a
    // local by reference, so it is removed right after the call.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r.text);
        return ui::IDOK;
    });
    com::call(site->dispatch().get(), control::DISPID_ABOUTBOX);
    ui::setMessageBoxHook({});
    EXPECT_EQ(shown, std::vector<std::string>{"SpotDirectoryService List Control, Version 1.0"});
}

bool hasColour(const QImage& image, const QRect& r, const std::function<bool(QRgb)>& wanted) {
    // The rectangle is cut to the image, so one lying partly or wholly outside reads no pixel
    // beyond it; wholly outside gives false. QRect's right and bottom are inclusive, hence the <=
    // in both loops.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (wanted(image.pixel(x, y))) return true;
    return false;
}

TEST(SdsList, AGrabAfterARefillShowsTheHeaderAndTheRowsWithImagesAndTexts) {
    List l;
    auto c = memoryContainer("root");
    c->addSpot("green", "g", 1, iconPicture(qRgb(0, 255, 0)));
    c->addSpot("pin", "p", 2);
    l.show(asUnknown(c));
    drainEvents();
    // The picture covers the whole view, header included.
    const QImage shot = l.view->grab().toImage();
    QHeaderView* header = l.view->horizontalHeader();
    ASSERT_TRUE(header->isVisible());
    ASSERT_GT(header->height(), 0);
    // Row rectangles are relative to the viewport, which starts below the header. Without this
    // offset the checks would look at pixels too far up in the picture.
    const QPoint origin = l.view->viewport()->pos();
    // Both rows: the image in the order column, text in the name column.
    const QRect first = l.view->visualRect(l.view->model()->index(0, 0)).translated(origin);
    const QRect second = l.view->visualRect(l.view->model()->index(1, 0)).translated(origin);
    EXPECT_GT(first.top(), header->geometry().top());
    // At least one pixel must have exactly the icon's colour, so the icon has to be drawn there
    // without being blended away.
    EXPECT_TRUE(hasColour(shot, first, [](QRgb p) { return p == qRgb(0, 255, 0); }));
    // The second spot has no picture, so what appears is the default image, found by its red. The
    // limits leave room for smoothed edges.
    EXPECT_TRUE(hasColour(shot, second, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }));
    for (int r = 0; r < 2; ++r) {
        const QRect name = l.view->visualRect(l.view->model()->index(r, 1)).translated(origin);
        // Text is recognised by dark pixels only, so the check does not depend on the font or on
        // the wording.
        EXPECT_TRUE(hasColour(shot, name, [](QRgb p) { return qGray(p) < 100; })) << r;
    }
    // The header draws its titles: dark pixels in its band.
    const QRect band(header->geometry().left(), header->geometry().top(), 220, header->height());
    // The band is 220 wide, just over the 18 of the order column and the 200 of the name column
    // together.
    EXPECT_TRUE(hasColour(shot, band, [](QRgb p) { return qGray(p) < 100; }));
}

TEST(SdsList, SpotsShowTheSymbolsOfTheirGenresAsTheReferencePictureDoes) {
    List l;
    auto c = memoryContainer("root");
    // The icons come from the same tables that the spot code looks up, so the picture also depends
    // on what those tables hold. The last code, ZZ, covers a spot named as unlisted.
    const emptydir::GenreTables& genres = emptydir::GenreTables::instance();
    struct Spot {
        const char* name;
        const char* code;
    } spots[] = {{"Tokyo Station", "TK010101"},  {"Central Hospital", "TK030100"}, {"Harbour Hotel", "TK080100"},
                 {"Soba Kitchen", "TK090101"},  {"Corner Shop", "TK0A0102"},      {"City Hall", "TK020300"},
                 {"Riverside Bank", "TK050100"}, {"Unlisted Spot", "ZZ"}};
    // Ascending from 1, so the rows appear in the order of the table above.
    int32_t order = 1;
    for (const Spot& spot : spots)
        c->addSpot(spot.name, spot.code, order++, Ptr<com::IDispatch>(genres.picture(spot.code).get()));
    l.show(asUnknown(c));
    drainEvents();
    // The whole view is compared, so a change to the header, the row height or the column widths
    // shows up here as much as a change to an icon.
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(l.view->grab().toImage(), "uicontrols/spotpick/tests/pictures",
                                                        "spot_list_genre_icons"));
}

}  // namespace
