// The list control sited offscreen over the builder's database: loading by view pattern, the
// header sort, the rules and commands with their beeps and messages, the undo step, the clicks,
// the popup menu through the menu runner, drag and drop through the drag runner and the drop
// handlers, the engine's calls, and a drawing check.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/tests/unit_stopper.h"

#include "chartview/shared/spot_clipboard.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/docview/document.h"
#include "platform/ui/runners.h"
#include "platform/ui/widget_ids.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/small_disk.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace recgrid;
namespace fs = std::filesystem;
using com::Ptr;
using com::Variant;

// Dispatch ids for reading and writing spot objects as a host would: the label is compared with
// the list's names, and clipSpots overwrites the attribute bits.
constexpr com::DISPID kLabel = 31, kAttribute = 79;

// Where the two event sinks write. The fixture points it at its own log in SetUp and back to null
// in TearDown, so an event that arrives outside a test is dropped instead of reaching a destroyed
// vector.
std::vector<std::string>* gLog = nullptr;
void note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

// Listens to the list control's events and writes one line of text for each, so a test can compare
// both which events came and in what order. The table at the end ties the dispatch ids to the
// methods.
class ListSink : public com::Object<ListSink, DDBMListEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{6A1C0E52-7B3D-4F18-9E27-3C5D8A1B0F41}"),
                                              .name = "ListSink"};
    void click() { note("Click"); }
    void dblClick() { note("DblClick"); }
    // Keeps the coordinates in the line, as in "ContextMenu 70,80", so the test also sees that the
    // point arrives unchanged.
    void contextMenu(int32_t x, int32_t y) { note("ContextMenu " + std::to_string(x) + "," + std::to_string(y)); }
    void selChange() { note("SelChange"); }
    void reflection() { note("Reflection"); }
    static constexpr auto members = com::members(
        com::method(control::DISPID_CLICK, "Click", &ListSink::click),
        com::method(control::DISPID_DBLCLICK, "DblClick", &ListSink::dblClick),
        com::method(list::ContextMenuEvent, "ContextMenu", &ListSink::contextMenu),
        com::method(list::SelChange, "SelChange", &ListSink::selChange),
        com::method(list::Reflection, "Reflection", &ListSink::reflection));
};

// Listens to the engine control's Action event, through which a list's request to show a spot or
// open its card reaches the host.
class EngineSink : public com::Object<EngineSink, DDBMEngineEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{6A1C0E52-7B3D-4F18-9E27-3C5D8A1B0F42}"),
                                              .name = "EngineSink"};
    // The line holds the type and the spot's label, as in "Action 32 " followed by the name. A
    // null spot leaves the label out, so the line then ends in the space after the number.
    void action(int32_t type, const Ptr<com::IDispatch>& spot) {
        note("Action " + std::to_string(type) + " " + (spot ? com::getProperty(spot.get(), kLabel).toString() : ""));
    }
    static constexpr auto members = com::members(com::method(engine::Action, "Action", &EngineSink::action));
};

// A VT_BOOL array with the raw element values given (1 and -1 are both "true" to VARIANT_BOOL).
Variant bools(std::vector<int16_t> values) {
    com::SafeArray a(com::VT_BOOL, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        // Built as a true Boolean for its type and then given the raw number, so a 1 stays a 1 and
        // is not turned into the usual -1. Several tests depend on that difference.
        Variant v(true);
        v.boolVal = values[i];
        a.set(static_cast<int32_t>(i), v);
    }
    return Variant(std::move(a));
}

// Unpacks an array of spot objects. Another type of variant, an empty one included, gives no
// elements, so a size check in a test also catches an answer of the wrong type.
std::vector<Ptr<com::IDispatch>> elements(const Variant& v) {
    std::vector<Ptr<com::IDispatch>> out;
    if (v.type() != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toDispatch());
    return out;
}

// The reverse of elements: packs the objects, in their order, into the kind of array that the
// list's members and the clipboard functions take.
Variant arrayOf(const std::vector<Ptr<com::IDispatch>>& spots) {
    com::SafeArray a(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i) a.set(static_cast<int32_t>(i), Variant(spots[i]));
    return Variant(std::move(a));
}

// A list control linked in and sited in an offscreen host, its events written to the log.
struct SitedList {
    // Goes through the steps a host would: create the control, connect to its events, then
    // activate it in place inside the host widget. The sink is connected first, so an event fired
    // during activation would be in the log too.
    explicit SitedList(QWidget& host, QRect rect = QRect(0, 0, 260, 200)) {
        ctrl = com::make<DBMListCtrl>();
        unknown = Ptr<com::IUnknown>(ctrl->controlUnknown());
        EXPECT_EQ(advised.advise(unknown.get(), DIID__DDBMListEvents, static_cast<DDBMListEvents*>(sink.get())),
                  com::S_OK);
        EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, &host, rect),
                  com::S_OK);
    }
    // Disconnects before closing, so whatever the control does while it closes adds nothing to the
    // log.
    ~SitedList() {
        advised.unadvise();
        unknown.query<control::IOleObject>()->Close();
    }
    QTableView* view() const { return ctrl->listView(); }
    // Selects exactly the rows given, whatever was selected before; an empty list of rows just
    // clears. The Rows flag widens the single cell of column 0 to the whole row, and without a
    // clearing flag each further row adds to those before it.
    void select(std::vector<int> rows) {
        view()->clearSelection();
        for (int r : rows)
            view()->selectionModel()->select(view()->model()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Goes through rows(), which reads the rest of a partly read list first. Tests that look at a
    // partly read state use heldRows() instead.
    std::vector<std::string> names() const { return ctrl->rows().name; }
    // Gives the first row with that name, or -1 when none has it, so callers assert on the result
    // before using it as an index.
    int rowOf(const std::string& name) const {
        const auto& n = ctrl->rows().name;
        const auto it = std::find(n.begin(), n.end(), name);
        return it == n.end() ? -1 : static_cast<int>(it - n.begin());
    }
    // The middle of the name cell in viewport coordinates, which is what mouse events sent to the
    // viewport expect. The row has to be scrolled into view for a click there to hit it.
    QPoint rowPoint(int r) const { return view()->visualRect(view()->model()->index(r, 0)).center(); }

    Ptr<DBMListCtrl> ctrl;
    Ptr<com::IUnknown> unknown;
    // Made by its initialiser, so it already exists when the constructor's body connects it.
    Ptr<ListSink> sink = com::make<ListSink>();
    com::Advised advised;
};

// Opens a freshly built database in the shared engine through an engine control, as a host would,
// and records the events, messages and beeps. Lists are created by the tests themselves inside the
// host widget.
class DBMListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything is connected or opened, so that events from SetUp on have a log to
        // go to.
        gLog = &log;
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
        host.resize(600, 400);
        host.show();
        engineUnknown = Ptr<com::IUnknown>(engineCtrl->controlUnknown());
        ASSERT_EQ(engineAdvised.advise(engineUnknown.get(), DIID__DDBMEngineEvents,
                                       static_cast<DDBMEngineEvents*>(engineSink.get())),
                  com::S_OK);
        // The open functions answer 0 for success; ASSERT ends the setup here, since nothing after
        // it can work on a closed database.
        ASSERT_EQ(engineCtrl->openDB(db.path), 0);
    }
    // The engine is one object for the whole process, so what a test may have changed in it goes
    // back to its starting value: the database closed, double-click centring on, no card record
    // held. The hooks are cleared because their lambdas refer to local variables of the test.
    void TearDown() override {
        engine().CloseDB();
        engine().setDblCentering(true);
        engine().UnlockCardRecord();
        engineAdvised.unadvise();
        ui::setMenuHook({});
        ui::setDragHook({});
        gLog = nullptr;
    }
    static CDBMEngine& engine() { return CDBMEngine::instance(); }
    reclib::CMWDBInterface& connection() { return engine().connection(); }

    // The expected rows of one kind, taken from the builder's records and not from the database.
    // They are sorted by the bytes of the names, and the tests compare them in order with what the
    // list shows.
    std::vector<std::string> spotNamesOfKind(size_t kind) const {
        std::vector<std::string> out;
        for (const auto& s : db.spots)
            if (s.kindId == db.kindIds[kind]) out.push_back(s.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Shows the spots of one kind (pattern 4) in the list.
    void showKind(SitedList& l, size_t kind) {
        // One flag per kind, all 0 but the one wanted. The pattern and the selection are set first
        // and the rows come with refreshList, so a refresh is needed after each change of kind.
        std::vector<int16_t> flags(db.kindIds.size(), 0);
        flags[kind] = 1;
        l.ctrl->setViewPattern(4);
        l.ctrl->setSelectAttrib(bools(flags));
        l.ctrl->refreshList();
    }
    // Counts in the database and not in the list, so it tells what was stored or deleted even when
    // the list shows another kind.
    int32_t spotCount() {
        int32_t n = 0;
        connection().GetSpotTable().GetRecordNum(n);
        return n;
    }
    // Called just before the step under test, because loading and selecting leave events of their
    // own in the log.
    void clearLog() {
        log.clear();
        beeps = 0;
        messages.clear();
    }

    QWidget host;
    torvek_testing::SpotDb db;
    Ptr<DBMEngineCtrl> engineCtrl = com::make<DBMEngineCtrl>();
    Ptr<com::IUnknown> engineUnknown;
    Ptr<EngineSink> engineSink = com::make<EngineSink>();
    com::Advised engineAdvised;
    std::vector<std::string> log;
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
    int& beeps = prompts.beeps;
};

// ---- loading by view pattern

TEST_F(DBMListTest, PatternOneNeverLoadsButSetSpotObjectAppends) {
    SitedList l(host);
    // The control starts in pattern 1, where the selected kinds are not used for loading; the
    // refresh below must leave the list empty although all three kinds are chosen.
    l.ctrl->setSelectAttrib(bools({1, 1, 1}));
    l.ctrl->refreshList();
    EXPECT_EQ(l.ctrl->listNum(), 0);
    // One spot and one figure, so both ways of choosing an image are covered: a spot by the
    // position of its kind, a figure by its type.
    const Variant two = arrayOf({engine().GetCardSpotObject(kKindSpot, db.spots[1].id),
                                 engine().GetCardSpotObject(kKindObject, db.figures[2].id)});
    ASSERT_TRUE(l.ctrl->setSpotObject(two));
    ASSERT_TRUE(l.ctrl->setSpotObject(two));
    EXPECT_EQ(l.ctrl->listNum(), 4) << "appended, not replaced";
    const ListRows& rows = l.ctrl->rows();
    EXPECT_EQ(rows.kind[0], kKindSpot);
    EXPECT_EQ(rows.id[0], db.spots[1].id);
    EXPECT_EQ(rows.image[0], kImageFirstKind + 1) << "the spot's kind is the second";
    EXPECT_EQ(rows.kind[1], kKindObject);
    // A spot's image counts from kImageFirstKind and a figure's from kImageFirstType; figure 2 has
    // the type at position 2, hence the + 2.
    EXPECT_EQ(rows.image[1], kImageFirstType + 2);
    EXPECT_EQ(rows.name[1], db.figures[2].name);
    l.ctrl->refreshList();
    EXPECT_EQ(l.ctrl->listNum(), 4) << "a refresh of pattern 1 keeps the rows";
    // A value that is not an array is refused, and the reset that follows is what empties the
    // list.
    EXPECT_FALSE(l.ctrl->setSpotObject(Variant(int32_t{3})));
    EXPECT_TRUE(l.ctrl->resetSpotObject());
    EXPECT_EQ(l.ctrl->listNum(), 0);
}

TEST_F(DBMListTest, PatternFourShowsTheSelectedKindAndStoresEveryKindsFlag) {
    SitedList l(host);
    l.ctrl->setViewPattern(4);
    // Two flags for three kinds: the kind left out of the array counts as not selected, and the
    // loop below checks that its stored flag is cleared as well.
    l.ctrl->setSelectAttrib(bools({1, 0}));
    l.ctrl->refreshList();
    std::vector<std::string> names = l.names();
    EXPECT_EQ(names, spotNamesOfKind(0));
    for (int32_t image : l.ctrl->rows().image) { EXPECT_EQ(image, kImageFirstKind); }
    int flag = -5;
    for (uint32_t i = 0; i < 3; ++i) {
        connection().GetAttribTable().GetAttribSelectFlag(i, flag);
        EXPECT_EQ(flag != 0, i == 0) << "kind " << i;
    }
    const ListRows& rows = l.ctrl->rows();
    // The builder's spot 0 is locked; its row is found by id, so the check does not depend on
    // where the sort has put it.
    const auto locked = std::find(rows.id.begin(), rows.id.end(), db.spots[0].id);
    ASSERT_NE(locked, rows.id.end());
    EXPECT_EQ(rows.lock[static_cast<size_t>(locked - rows.id.begin())], 1);
}

TEST_F(DBMListTest, ObjectTypeSelectionCountsOnlyElementsEqualToOne) {
    struct Case {
        std::vector<int16_t> types;
        // Just an element that is exactly 1 selects its type. So {1, -1, 0, 1} gives the figures
        // at positions 0 and 3, and a lone -1 gives none although it means true elsewhere.
        std::vector<size_t> figures;  // positions in type bit order
    } cases[] = {
        {{-1}, {}},
        {{0, 0, 1}, {2}},
        {{1, -1, 0, 1}, {0, 3}},
        {{0, 0, 0}, {}},
    };
    SitedList l(host);
    l.ctrl->setViewPattern(5);
    for (const Case& c : cases) {
        l.ctrl->setSelectObjectType(bools(c.types));
        l.ctrl->refreshList();
        // Compared as sets, because this test is about which figures appear and not about their
        // order.
        std::set<int32_t> expected, got(l.ctrl->rows().id.begin(), l.ctrl->rows().id.end());
        for (size_t f : c.figures) expected.insert(db.figures[f].id);
        EXPECT_EQ(got, expected) << c.types.size();
        for (size_t r = 0; r < l.ctrl->rows().kind.size(); ++r) { EXPECT_EQ(l.ctrl->rows().kind[r], kKindObject); }
    }
}

TEST_F(DBMListTest, SelectionsTakeOnlyBoolArraysAndOnlyWhileOpen) {
    SitedList l(host);
    l.ctrl->setSelectAttrib(bools({1}));
    // A number instead of an array must not disturb the selection taken just before; the check
    // below still finds the Boolean array.
    l.ctrl->setSelectAttrib(Variant(int32_t{1}));
    com::SafeArray ints(com::VT_I4, 2);
    // An array, but of integers. This selection was not set before, so being refused shows as a
    // value that is still empty.
    l.ctrl->setSelectObjectType(Variant(std::move(ints)));
    EXPECT_EQ(l.ctrl->selectAttrib().type(), com::VT_ARRAY | com::VT_BOOL);
    EXPECT_EQ(l.ctrl->selectObjectType().type(), com::VT_EMPTY);
    engine().CloseDB();
    EXPECT_EQ(l.ctrl->selectAttrib().type(), com::VT_EMPTY) << "reads empty while closed";
    // Set while the database is closed and looked at after it is open again, which tells a value
    // that was refused from one that was merely hidden.
    l.ctrl->setSelectObjectType(bools({1}));
    ASSERT_EQ(engineCtrl->openDB(db.path), 0);
    EXPECT_EQ(l.ctrl->selectObjectType().type(), com::VT_EMPTY) << "not taken while closed";
}

TEST_F(DBMListTest, ClosedDatabaseEmptiesAndDisablesAndMembersAnswerTheClosedValue) {
    SitedList l(host);
    showKind(l, 1);
    ASSERT_GT(l.ctrl->listNum(), 0);
    // The list is not told directly: closing the engine's database has to empty the rows and
    // disable the view by itself.
    engine().CloseDB();
    EXPECT_EQ(l.ctrl->rows().size(), 0);
    EXPECT_FALSE(l.view()->isEnabled());
    EXPECT_EQ(l.ctrl->listNum(), 0);
    // From here on the members are called on a closed database. They answer false or empty, and
    // the check on beeps further down shows that they do so without a sound.
    EXPECT_FALSE(l.ctrl->copy());
    EXPECT_FALSE(l.ctrl->deleteRows());
    EXPECT_FALSE(l.ctrl->lock(true));
    EXPECT_FALSE(l.ctrl->canAction(16));
    EXPECT_FALSE(l.ctrl->resetSpotObject());
    EXPECT_EQ(l.ctrl->getSpotObject().type(), com::VT_EMPTY);
    l.ctrl->refreshList();
    EXPECT_EQ(l.ctrl->rows().size(), 0);
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(engineCtrl->openDB(db.path), 0);
    EXPECT_TRUE(l.view()->isEnabled());
    EXPECT_EQ(l.ctrl->rows().size(), 0) << "opening loads nothing";
    // The images, unlike the rows, are there again after opening: the fixed ones that come before
    // kImageFirstKind, and one for each of the three kinds.
    EXPECT_EQ(static_cast<int>(l.ctrl->images().size()), kImageFirstKind + 3);
}

TEST_F(DBMListTest, ACreatedListOverAClosedDatabaseIsDisabledAndUnregistersWithItsWidget) {
    engine().CloseDB();
    {
        SitedList l(host);
        EXPECT_FALSE(l.view()->isEnabled());
        // The window number must lead back to both objects, to the control for the engine's use
        // and to the view widget for a host's.
        EXPECT_EQ(DBMListCtrl::ofWindow(l.ctrl->listWindow()), l.ctrl.get());
        EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(l.ctrl->listWindow())), l.view());
        ASSERT_EQ(engineCtrl->openDB(db.path), 0);
        EXPECT_TRUE(l.view()->isEnabled());
    }
    // The list above is destroyed at the end of its block. If the engine still held it, this call
    // would go to a dead object.
    engine().NotifyAttached(1);  // must not reach the closed list
    SUCCEED();
}

// ---- sorting

TEST_F(DBMListTest, HeaderClicksSortAscendingThenDescendingWithEqualNamesSwapping) {
    SitedList l(host);
    const auto a = engine().GetCardSpotObject(kKindSpot, db.spots[1].id);
    const auto b = engine().GetCardSpotObject(kKindSpot, db.spots[2].id);
    // Gives the second spot the first one's label before the list takes the rows, so two rows have
    // equal names and different ids.
    com::putProperty(b.get(), kLabel, com::getProperty(a.get(), kLabel));
    const auto c = engine().GetCardSpotObject(kKindSpot, db.spots[3].id);
    ASSERT_TRUE(l.ctrl->setSpotObject(arrayOf({a, b, c})));
    QHeaderView* header = l.view()->horizontalHeader();
    // Ten pixels into the first section and halfway down, which keeps the click away from the
    // section's edge, where a press would resize the column.
    const QPoint nameHeader(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
    // The member counts columns from 1, so the header's section 0 is column 1 here. The order
    // reads 1 for ascending and 2 for descending, and 0 when the list is not sorted.
    EXPECT_EQ(l.ctrl->sortOrder(1), 1);
    const std::vector<int32_t> first = l.ctrl->rows().id;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
    EXPECT_EQ(l.ctrl->sortOrder(1), 2);
    const std::vector<int32_t> second = l.ctrl->rows().id;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
    EXPECT_EQ(l.ctrl->sortOrder(1), 1);
    const std::vector<int32_t> third = l.ctrl->rows().id;
    // "大阪の店1" twice and "東京の店3"... whatever the names, the equal pair swaps each time.
    auto pos = [](const std::vector<int32_t>& v, int32_t id) { return std::find(v.begin(), v.end(), id) - v.begin(); };
    const int32_t ia = db.spots[1].id, ib = db.spots[2].id;
    // Equal names must stand side by side, so the positions of the two rows differ by exactly 1.
    EXPECT_EQ(std::abs(pos(first, ia) - pos(first, ib)), 1);
    // sortRows brings equal keys out in the reverse of their former order, so a pair standing as
    // a, b becomes b, a with the next click and a, b again with the one after.
    EXPECT_NE(pos(first, ia) < pos(first, ib), pos(second, ia) < pos(second, ib));
    EXPECT_NE(pos(second, ia) < pos(second, ib), pos(third, ia) < pos(third, ib));
    EXPECT_EQ(l.ctrl->rows().name[0] <= l.ctrl->rows().name[2], true);
    // A loading clears the orders.
    showKind(l, 0);
    EXPECT_EQ(l.ctrl->sortOrder(1), 0);
}

// ---- rules, lock state, actions

TEST_F(DBMListTest, LockStateAndActionAnswersFollowTheSelection) {
    SitedList l(host);
    showKind(l, 0);  // spots 0 (locked) and 3
    const int locked = l.rowOf(db.spots[0].name), open = l.rowOf(db.spots[3].name);
    ASSERT_GE(locked, 0);
    ASSERT_GE(open, 0);
    struct Case {
        std::vector<int> rows;
        // The state is 1 for locked, 0 for unlocked and 2 when there is no single answer, which
        // covers both an empty selection and a mixed one.
        int32_t state;
        // An action needs exactly one row, while cut and delete need a selection without a locked
        // row. Lock is allowed for a locked row and a mixed selection too, since the same rule
        // serves unlocking.
        bool action;
        bool cut;
        bool lock;
    } cases[] = {
        {{}, 2, false, false, false},
        {{locked}, 1, true, false, true},
        {{open}, 0, true, true, true},
        {{locked, open}, 2, false, false, true},
    };
    for (const Case& c : cases) {
        l.select(c.rows);
        EXPECT_EQ(l.ctrl->getLockState(), c.state) << c.rows.size();
        EXPECT_EQ(l.ctrl->canAction(16), c.action);
        EXPECT_EQ(l.ctrl->canAction(32), c.action) << "the type is not looked at";
        EXPECT_EQ(l.ctrl->canCut(), c.cut);
        EXPECT_EQ(l.ctrl->canDelete(), c.cut);
        EXPECT_EQ(l.ctrl->canLock(), c.lock);
        EXPECT_EQ(l.ctrl->canCopy(), !c.rows.empty());
        EXPECT_EQ(l.ctrl->getSelectedCount(), static_cast<int32_t>(c.rows.size()));
    }
}

TEST_F(DBMListTest, ActionRequestsReachTheEngineControlForExactlyOneRow) {
    SitedList l(host);
    showKind(l, 1);
    l.select({0});
    // Selecting a row has logged SelChange by now; cleared so that the comparison below sees just
    // the action.
    clearLog();
    EXPECT_TRUE(l.ctrl->action(kActionOpenCard));
    EXPECT_EQ(log, std::vector<std::string>{"Action 32 " + l.ctrl->rows().name[0]});
    l.select({0, 1});
    clearLog();
    // With two rows selected the call still answers true, but no event is sent, so the answer
    // alone does not tell whether the request went out.
    EXPECT_TRUE(l.ctrl->action(kActionShowOnMap));
    EXPECT_TRUE(log.empty());
}

TEST_F(DBMListTest, ClicksFollowDblCentering) {
    SitedList l(host);
    showKind(l, 1);
    const std::string name = l.ctrl->rows().name[0];
    const QPoint p = l.rowPoint(0);
    auto doubleClick = [&] {
        // Sent as a single event, without the press and release that would come before it from a
        // real mouse, so the log holds what the double click alone causes.
        QMouseEvent e(QEvent::MouseButtonDblClick, p, l.view()->viewport()->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l.view()->viewport(), &e);
    };
    l.ctrl->setDblCentering(false);
    // Set through one list and read from the engine, where the setting lives; that is why TearDown
    // has to put it back.
    EXPECT_FALSE(engine().dblCentering()) << "kept by the engine for every list";
    QTest::mouseClick(l.view()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    // With centring on double click switched off, the single click shows the spot on the map: the
    // action comes third, after the selection change and the click itself.
    EXPECT_EQ(log, (std::vector<std::string>{"SelChange", "Click", "Action 16 " + name}));
    clearLog();
    doubleClick();
    // The other half of the rule: the double click now sends its own event and no action.
    EXPECT_EQ(log, std::vector<std::string>{"DblClick"});
    l.ctrl->setDblCentering(true);
    clearLog();
    QTest::mouseClick(l.view()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(log, std::vector<std::string>{"Click"}) << "the same item: no second SelChange";
    clearLog();
    doubleClick();
    EXPECT_EQ(log, (std::vector<std::string>{"DblClick", "Action 16 " + name}));
    clearLog();
    QTest::keyClick(l.view(), Qt::Key_Return);
    // The Return key goes the same way as a double click, so it depends on the centring setting as
    // well.
    EXPECT_EQ(log, (std::vector<std::string>{"DblClick", "Action 16 " + name}));
}

TEST_F(DBMListTest, ArrowKeysBeepAtTheEndsAndStillMove) {
    SitedList l(host);
    showKind(l, 1);
    ASSERT_EQ(l.ctrl->listNum(), 2);
    l.view()->setFocus();
    // Puts the caret on the first of the two rows, so that the first Up has nowhere to go and must
    // beep.
    l.view()->setCurrentIndex(l.view()->model()->index(0, 0));
    clearLog();
    QTest::keyClick(l.view(), Qt::Key_Up);
    EXPECT_EQ(beeps, 1);
    QTest::keyClick(l.view(), Qt::Key_Down);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(l.view()->currentIndex().row(), 1);
    QTest::keyClick(l.view(), Qt::Key_PageDown);
    // The Down before it moved from row 0 to row 1 without a beep. Row 1 is the last one, so PgDn
    // has nothing left to reach and gives the second beep.
    EXPECT_EQ(beeps, 2);
    l.ctrl->resetSpotObject();
    QTest::keyClick(l.view(), Qt::Key_Down);
    EXPECT_EQ(beeps, 3) << "an empty list";
}

// ---- delete and lock

// The spots' database copied into a folder nobody may write and opened for reading: each kind lists
// its own spots; Del and Delete are refused naming the file and why it cannot be written; the file
// stays as it was.
TEST_F(DBMListTest, ADatabaseOpenedForReadingListsEachKindAndRefusesDeleteNamingTheFileAndWhy) {
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::path folder = torvek_testing::dataRoot() / "read-only-spots";
    std::error_code ignored;  // a folder an earlier run left closed, or none
    // Permissions have to come back before the removal, since files cannot be deleted from a
    // folder without write permission. The error is ignored because the folder need not exist yet.
    fs::permissions(folder, kWrite, fs::perm_options::add, ignored);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path copy = folder / "spots.dbm";
    // Closed before the copy, so that the file on disk is complete and no longer in use.
    engine().CloseDB();
    fs::copy_file(db.path, copy);
    // Taken from the folder and not from the file. SQLite keeps its journal beside the database,
    // so a folder that cannot be written to is enough to prevent a write.
    fs::permissions(folder, kWrite, fs::perm_options::remove);
    const auto bytes = [&] {
        std::ifstream in(copy, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The whole file as bytes, to be compared with the same read at the end.
    const std::string before = bytes();
    // Opening for writing has to fail first; it shows that the folder really is closed to this
    // process before the read-only opening is tried.
    ASSERT_NE(engineCtrl->openDB(copy.string()), 0) << "a file in a closed folder opened for writing";
    ASSERT_EQ(engine().OpenDBForReading(copy.string()), 0);

    SitedList l(host);
    for (size_t kind = 0; kind < db.kindIds.size(); ++kind) {
        showKind(l, kind);
        EXPECT_EQ(l.names(), spotNamesOfKind(kind)) << "kind " << kind;
    }
    showKind(l, 1);
    l.select({0});
    clearLog();
    QTest::keyClick(l.view(), Qt::Key_Delete);
    EXPECT_FALSE(l.ctrl->deleteRows());
    // Three lines: that the database cannot be edited, the file's path, and the reason, which here
    // is the missing permission to write in its folder.
    const std::string refusal =
        "データベースは編集出来ません\n" + copy.string() + "\nファイルのあるフォルダーに書き込む権限がありません。";
    // One refusal from the key and one from the member, with the same text.
    EXPECT_EQ(messages, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(l.names(), spotNamesOfKind(1));
    // Closing comes before the comparison, so a write left until the close would show in the bytes
    // as well.
    engine().CloseDB();
    EXPECT_TRUE(bytes() == before) << "the database opened for reading was written";
    // Makes the folder writable again so that it can be removed later.
    fs::permissions(folder, kWrite, fs::perm_options::add);
}

// Choosing kinds on a database whose disk is full: each kind lists its spots, the pages past the
// first and a header sort too, and the file is not touched (no journal is even begun).
TEST_F(DBMListTest, ADatabaseOnAFullDiskListsEachKindWithoutWritingToIt) {
    torvek_testing::SmallDisk disk("full-list-disk", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    engine().CloseDB();
    const fs::path copy = disk.dir() / "spots.dbm";
    // Copied while there is still room; fill takes up the rest of the small disk afterwards, so a
    // write to the database from then on has no space.
    fs::copy_file(db.path, copy);
    const auto bytes = [&] {
        std::ifstream in(copy, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    ASSERT_TRUE(disk.fill());
    ASSERT_EQ(engineCtrl->openDB(copy.string()), 0);

    SitedList l(host);
    // Kind 1 comes twice, first and last, so going back to a kind already shown is covered too.
    for (size_t kind : {size_t{1}, size_t{0}, size_t{2}, size_t{1}}) {
        showKind(l, kind);
        EXPECT_EQ(l.names(), spotNamesOfKind(kind)) << "kind " << kind;
    }
    l.ctrl->setViewPattern(4);
    // All three kinds together must give all the builder's spots, both as rows and, below, as spot
    // objects.
    l.ctrl->setSelectAttrib(bools({1, 1, 1}));
    l.ctrl->refreshList();
    EXPECT_EQ(l.names().size(), db.spots.size());
    EXPECT_EQ(elements(l.ctrl->getSpotObject()).size(), db.spots.size());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // SQLite's rollback journal lies beside the database under this name. It is looked for before
    // the close, while the database is still in use.
    EXPECT_FALSE(fs::exists(copy.string() + "-journal")) << "a write was begun";
    engine().CloseDB();
    EXPECT_TRUE(bytes() == before) << "listing wrote to the database";
}

TEST_F(DBMListTest, DeleteRefusalsAndACardLockedRowReportedOnce) {
    SitedList l(host);
    showKind(l, 1);  // spots 1 and 4
    l.select({0, 1});
    // Makes the whole database uneditable, so the refusal is about the file and names it, unlike
    // the refusals about single rows further down.
    engine().setEditableFlag(false);
    EXPECT_FALSE(l.ctrl->deleteRows());
    std::string file;
    connection().GetDBFileName(file);
    EXPECT_EQ(messages, std::vector<std::string>{"データベースは編集出来ません\n" + file})
        << "the file on a line of its own";
    engine().setEditableFlag(true);
    // Marks the row as open in a card. One such row is enough to refuse the delete for the entire
    // selection, with one message and one beep.
    engine().LockCardRecord(kKindSpot, db.spots[4].id);
    clearLog();
    EXPECT_FALSE(l.ctrl->deleteRows());
    EXPECT_EQ(messages, std::vector<std::string>{"開かれている又はロックされているために\n処理が実行出来ません。"});
    EXPECT_EQ(beeps, 1);
    clearLog();
    QTest::keyClick(l.view(), Qt::Key_Delete);
    // The key gives the refusal in slightly different words from the member, so the two texts are
    // checked separately.
    EXPECT_EQ(messages, std::vector<std::string>{"開かれている又はロックされています。\n処理が実行出来ません。"});
    // The menu's delete runs without the rule: the card's row stays and is reported once.
    clearLog();
    l.ctrl->runCommand(list_cmd::Delete);
    EXPECT_EQ(messages, std::vector<std::string>{"開かれている又はロックされている\nレコードは削除出来ませんでした。"});
    // The spot without an open card is gone although the other one was refused, so this command
    // handles the selection row by row.
    EXPECT_FALSE(connection().GetSpotTable().IsExist(db.spots[1].id));
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[4].id));
    EXPECT_EQ(l.names(), std::vector<std::string>{db.spots[4].name}) << "reloaded";
    EXPECT_EQ(log.back(), "Reflection");
    // The partly refused delete still left an undo step, which brings back the one spot it
    // removed.
    ASSERT_TRUE(engine().Undo());
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[1].id));
}

TEST_F(DBMListTest, DeleteKeyDeletesAndTheUndoStepTakesItBack) {
    SitedList l(host);
    showKind(l, 2);
    const int32_t before = spotCount();
    // Kind 2 has just these two spots, so the list is empty after the delete and holds 2 rows
    // again after the undo.
    l.select({0, 1});
    l.view()->setFocus();
    QTest::keyClick(l.view(), Qt::Key_Delete);
    EXPECT_EQ(spotCount(), before - 2);
    EXPECT_EQ(l.ctrl->listNum(), 0);
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(spotCount(), before);
    EXPECT_EQ(l.ctrl->listNum(), 2) << "the engine's change reloads the list";
}

TEST_F(DBMListTest, DeleteInAHostFilledListDropsTheDeletedRows) {
    SitedList l(host);
    // A list filled by a host stays in pattern 1, where a refresh loads nothing. The deleted row
    // therefore has to be taken out of the rows the list already holds, and the other one must
    // stay.
    ASSERT_TRUE(l.ctrl->setSpotObject(arrayOf({engine().GetCardSpotObject(kKindSpot, db.spots[1].id),
                                               engine().GetCardSpotObject(kKindSpot, db.spots[2].id)})));
    l.select({0});
    EXPECT_TRUE(l.ctrl->deleteRows());
    EXPECT_EQ(l.names(), std::vector<std::string>{db.spots[2].name});
}

TEST_F(DBMListTest, LockWritesTheRowsAndReportsEachRefusedRow) {
    SitedList l(host);
    l.ctrl->setViewPattern(3);
    // Pattern 3 shows kinds and figure types together: the second kind gives two spots and the
    // first two types one figure each, 4 rows in all.
    l.ctrl->setSelectAttrib(bools({0, 1, 0}));
    l.ctrl->setSelectObjectType(bools({1, 1}));
    l.ctrl->refreshList();  // spots 1 and 4, figures 0 and 1
    ASSERT_EQ(l.ctrl->listNum(), 4);
    l.select({0, 1, 2, 3});
    // One of the four selected rows is now open in a card, which the member and the menu command
    // treat differently below.
    engine().LockCardRecord(kKindObject, db.figures[0].id);
    // What the selection tells is told before the command (its run lets events through).
    QApplication::processEvents();
    clearLog();
    EXPECT_FALSE(l.ctrl->lock(true)) << "the card's figure fails the lock rule";
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(messages.empty());
    clearLog();
    // The command does not check the rule first: it locks the three rows it may lock and reports
    // the refused one afterwards.
    l.ctrl->runCommand(list_cmd::Lock);
    EXPECT_EQ(messages, std::vector<std::string>{"開かれているレコードは処理出来ませんでした。"});
    const ListRows& rows = l.ctrl->rows();
    for (size_t r = 0; r < 4; ++r) {
        // A row is told by its kind and id together, because spots and figures have their ids in
        // separate tables and the same number may occur in both.
        const bool card = rows.kind[r] == kKindObject && rows.id[r] == db.figures[0].id;
        EXPECT_EQ(rows.lock[r], card ? 0 : 1) << r;
        // Read anew through the engine, so the check covers what was stored and not just the mark
        // in the list.
        const auto spot = engine().GetCardSpotObject(rows.kind[r], rows.id[r]);
        EXPECT_EQ(com::getProperty(spot.get(), spotobj::Lock).toBool(), !card) << "stored, row " << r;
    }
    // Three rows were written, yet the host is told once.
    EXPECT_EQ(log, std::vector<std::string>{"Reflection"});
    engine().UnlockCardRecord();
    EXPECT_TRUE(l.ctrl->lock(false));
    for (uint8_t mark : l.ctrl->rows().lock) { EXPECT_EQ(mark, 0); }
    // Takes back the unlocking of four rows with a single undo, after which the earlier lock of
    // spot 1 must hold again.
    ASSERT_TRUE(engine().Undo());
    EXPECT_TRUE(com::getProperty(engine().GetCardSpotObject(kKindSpot, db.spots[1].id).get(), spotobj::Lock).toBool())
        << "the unlock was one step";
}

// ---- paste

// Puts long-form spot objects of rows on the clipboard, their Attribute changed when asked.
void clipSpots(const std::vector<Ptr<com::IDispatch>>& spots, int32_t attribute = -1) {
    for (const auto& s : spots)
        if (attribute >= 0) com::putProperty(s.get(), kAttribute, attribute);
    // ASSERT leaves just this helper and not the test that called it; the test then goes on with a
    // failure already recorded.
    ASSERT_TRUE(CDBMEngine::instance().CopyToClipboard(arrayOf(spots)));
}

// Spots and figures are kept in separate tables, so the kind decides which one is asked. The full
// detail is what the clipboard and the drag data in these tests carry.
Ptr<com::IDispatch> longForm(int kind, int32_t id) {
    Ptr<com::IDispatch> spot;
    if (kind == kKindSpot) {
        CDBMEngine::instance().connection().GetSpotTable().GetRecordInfo(id, reclib::kFullDetail, spot);
    } else {
        CDBMEngine::instance().connection().GetObjectTable().GetRecordInfo(id, reclib::kFullDetail, spot);
    }
    return spot;
}

TEST_F(DBMListTest, PasteOntoAKindStoresUnlockedCopiesInThatKindInOneStep) {
    SitedList l(host);
    showKind(l, 2);
    // Two spots and a figure are copied while the list shows a kind. A figure has no kind, so just
    // the two spots are stored and the count goes up by 2.
    clipSpots({longForm(kKindSpot, db.spots[0].id), longForm(kKindSpot, db.spots[1].id),
               longForm(kKindObject, db.figures[3].id)});
    const int32_t before = spotCount();
    ASSERT_TRUE(l.ctrl->canPaste());
    QApplication::processEvents();
    clearLog();
    ASSERT_TRUE(l.ctrl->paste());
    EXPECT_EQ(spotCount(), before + 2);
    EXPECT_EQ(l.ctrl->listNum(), 4);
    EXPECT_EQ(log, std::vector<std::string>{"Reflection"});
    for (const std::string& name : {db.spots[0].name, db.spots[1].name}) {
        const int r = l.rowOf(name);
        ASSERT_GE(r, 0) << name;
        // Spot 0 is locked in the builder's database, so a mark of 0 on its copy shows that the
        // lock is not carried over.
        EXPECT_EQ(l.ctrl->rows().lock[static_cast<size_t>(r)], 0) << "pasted unlocked";
        // The copies show the image of the third kind, the one in the list, and not that of the
        // kinds they were copied from.
        EXPECT_EQ(l.ctrl->rows().image[static_cast<size_t>(r)], kImageFirstKind + 2);
    }
    // Both copies go with one undo.
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(spotCount(), before);
}

TEST_F(DBMListTest, PasteOntoAnObjectTypeSkipsTheSpots) {
    SitedList l(host);
    l.ctrl->setViewPattern(5);
    // The 1 stands at position 3, so the list shows the fourth type, which has one figure in the
    // builder's database.
    l.ctrl->setSelectObjectType(bools({0, 0, 0, 1}));
    l.ctrl->refreshList();
    ASSERT_EQ(l.ctrl->listNum(), 1);
    clipSpots({longForm(kKindSpot, db.spots[2].id), longForm(kKindObject, db.figures[3].id)});
    const int32_t spots = spotCount();
    ASSERT_TRUE(l.ctrl->paste());
    EXPECT_EQ(spotCount(), spots);
    EXPECT_EQ(l.ctrl->listNum(), 2);
    // The pasted figure is a copy of the one already shown, hence two rows of the same name.
    EXPECT_EQ(l.ctrl->rows().name[0], l.ctrl->rows().name[1]);
}

TEST_F(DBMListTest, PasteIsRefusedForDataItMustNotTake) {
    SitedList l(host);
    showKind(l, 1);
    const int32_t spotId = db.spots[2].id, figureId = db.figures[1].id;
    // Makes fresh clipboard data on each call, because the clipboard takes ownership of the object
    // it is given and a second use of the same one would not be valid.
    auto spotData = [&] {
        auto* data = new QMimeData;
        chartview::putSpots(*data, arrayOf({longForm(kKindSpot, spotId)}));
        return data;
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"no bit 8 or 16", [&] { clipSpots({longForm(kKindSpot, spotId)}, 1 | 2 | 4 | 32); }},
        {"Ignore offered",
         [&] {
             QMimeData* data = spotData();
             chartview::putIgnore(*data);
             QApplication::clipboard()->setMimeData(data);
         }},
        {"another process",
         [&] {
             QMimeData* data = spotData();
             QByteArray bytes = data->data(chartview::kSpotObjectFormat);
             // An exclusive or with a value other than 0 always changes the byte, so the id in the
             // data differs from this process's own whatever that is.
             bytes[8] = static_cast<char>(bytes[8] ^ 0x33);  // the writer's process id
             data->setData(chartview::kSpotObjectFormat, bytes);
             QApplication::clipboard()->setMimeData(data);
         }},
        {"only a figure for a kind", [&] { clipSpots({longForm(kKindObject, figureId)}); }},
        {"no spot data", [&] { QApplication::clipboard()->setText("東京の店"); }},
    };
    const int32_t spots = spotCount();
    int32_t figures = 0;
    connection().GetObjectTable().GetRecordNum(figures);
    for (const Case& c : cases) {
        c.prepare();
        clearLog();
        EXPECT_FALSE(l.ctrl->canPaste()) << c.what;
        EXPECT_FALSE(l.ctrl->paste()) << c.what;
        // canPaste answers silently and paste beeps, so the pair of calls gives exactly one beep.
        EXPECT_EQ(beeps, 1) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
    }
    // Data of another process is taken for nothing even when the menu's paste runs unchecked.
    cases[2].prepare();
    // The menu command does not ask canPaste first, so the data itself has to be refused again on
    // this path. The unchanged counts below show that nothing was stored.
    l.ctrl->runCommand(list_cmd::Paste);
    cases[0].prepare();
    l.ctrl->runCommand(list_cmd::Paste);
    EXPECT_EQ(spotCount(), spots);
    int32_t figuresAfter = 0;
    connection().GetObjectTable().GetRecordNum(figuresAfter);
    EXPECT_EQ(figuresAfter, figures);
    // Two targets are none.
    clipSpots({longForm(kKindSpot, spotId)});
    // Two selected kinds leave no single place to paste into. One kind and one figure type, tried
    // next, are refused for the same reason.
    l.ctrl->setSelectAttrib(bools({0, 1, 1}));
    EXPECT_FALSE(l.ctrl->canPaste());
    l.ctrl->setSelectAttrib(bools({0, 1, 0}));
    l.ctrl->setSelectObjectType(bools({1}));
    EXPECT_FALSE(l.ctrl->canPaste());
    l.ctrl->setSelectObjectType(bools({-1}));
    EXPECT_TRUE(l.ctrl->canPaste()) << "-1 is not a target";
}

// ---- the popup menu

TEST_F(DBMListTest, PopupMenuEnablesItsEightItemsByTheRulesAndRunsTheChosenOne) {
    SitedList l(host);
    showKind(l, 0);  // spot 0 locked, spot 3 not
    const int locked = l.rowOf(db.spots[0].name), open = l.rowOf(db.spots[3].name);
    // A spot waits on the clipboard throughout, so paste is enabled for each selection below, even
    // the empty one.
    clipSpots({longForm(kKindSpot, db.spots[1].id)});
    struct Case {
        std::vector<int> rows;
        // The flags stand in the order of the menu: show on map, open card, cut, copy, paste,
        // delete, lock, unlock. The mixed selection turns on both lock and unlock, because each
        // would change one of the rows.
        std::vector<bool> enabled;
    } cases[] = {
        {{}, {false, false, false, false, true, false, false, false}},
        {{locked}, {true, true, false, true, true, false, false, true}},
        {{open}, {true, true, true, true, true, true, true, false}},
        {{locked, open}, {false, false, false, true, true, false, true, true}},
    };
    const std::vector<std::string> texts = {"地図表示(M)",       "カードを開く(O)", "切り取り(T)\tCtrl+X",
                                            "コピー(C)\tCtrl+C", "貼り付け(P)\tCtrl+V", "削除(D)\tDEL",
                                            "ロック(L)",         "ロック解除(U)"};
    for (const Case& c : cases) {
        l.select(c.rows);
        std::vector<ui::MenuItem> seen;
        // Stands in for showing the menu: it keeps the items it was given and answers -1, which
        // means that nothing was chosen.
        ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
            seen = items;
            return -1;
        });
        l.ctrl->onContextMenu(QPoint(50, 60));
        ASSERT_EQ(seen.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(seen[i].text, texts[i]);
            EXPECT_EQ(seen[i].enabled, c.enabled[i]) << texts[i] << " with " << c.rows.size() << " rows";
        }
    }
    // "カードを開く" chosen for the unlocked row.
    l.select({open});
    clearLog();
    // Answers with a position that counts from 0, so 1 is the second item, the one that opens the
    // card.
    ui::setMenuHook([](const std::vector<ui::MenuItem>&) { return 1; });
    l.ctrl->onContextMenu(QPoint(5, 5));
    EXPECT_EQ(log, std::vector<std::string>{"Action 32 " + db.spots[3].name});
    // With ContainerMenu the host gets the point instead.
    int shown = 0;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>&) {
        ++shown;
        return -1;
    });
    l.ctrl->setContainerMenu(true);
    clearLog();
    l.ctrl->onContextMenu(QPoint(70, 80));
    EXPECT_EQ(log, std::vector<std::string>{"ContextMenu 70,80"});
    // The hook counts the menus shown; 0 means that the list's own menu did not appear beside the
    // event.
    EXPECT_EQ(shown, 0);
}

// ---- drag and drop

TEST_F(DBMListTest, DragsDropNothingOnTheirOwnListAndCopyOrMoveIntoAnotherKind) {
    // Two lists stand side by side in one host, since a drag needs a source that refuses its own
    // data and another list that accepts it.
    SitedList source(host, QRect(0, 0, 250, 200));
    SitedList target(host, QRect(300, 0, 250, 200));
    showKind(source, 1);  // spots 1 and 4
    showKind(target, 2);
    const int32_t before = spotCount();
    source.select({0, 1});
    Qt::DropActions offered;
    // Starts as a copy so that the expected Ignore can come just from the question asked inside
    // the hook.
    Qt::DropAction ownAnswer = Qt::CopyAction;
    // What the user does with the drag. The hook calls it for each drag, and the test replaces it
    // between the copying and the moving one.
    std::function<Qt::DropAction(QDrag&)> dropper;
    ui::setDragHook([&](QDrag& drag, Qt::DropActions actions) {
        offered = actions;
        // Asked while the drag is running, because the source knows its own drag by the window the
        // engine holds for that time.
        ownAnswer = source.ctrl->dragOverAction(*drag.mimeData(), Qt::NoModifier);
        return dropper(drag);
    });
    // Ctrl held over the other list: copy, the source rows stay.
    dropper = [&](QDrag& drag) {
        const Qt::DropAction a = target.ctrl->dragOverAction(*drag.mimeData(), Qt::ControlModifier);
        EXPECT_EQ(a, Qt::CopyAction);
        EXPECT_TRUE(target.ctrl->drop(*drag.mimeData(), a));
        return a;
    };
    source.ctrl->startDrag();
    EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction) << "the cut rule holds";
    EXPECT_EQ(ownAnswer, Qt::IgnoreAction) << "its own list takes nothing";
    // The copy adds two spots to the database. The target's 2 rows become 4 and the source keeps
    // its 2.
    EXPECT_EQ(spotCount(), before + 2);
    EXPECT_EQ(target.ctrl->listNum(), 4);
    EXPECT_EQ(source.ctrl->listNum(), 2);
    // Without Ctrl: move, the source rows taken into the kind by their keys.
    source.select({0, 1});
    dropper = [&](QDrag& drag) {
        const Qt::DropAction a = target.ctrl->dragOverAction(*drag.mimeData(), Qt::NoModifier);
        EXPECT_EQ(a, Qt::MoveAction);
        EXPECT_TRUE(target.ctrl->drop(*drag.mimeData(), a));
        return a;
    };
    source.ctrl->startDrag();
    // The move changes the kind of existing rows, so the count stays at two above the start while
    // the target goes from 4 rows to 6.
    EXPECT_EQ(spotCount(), before + 2);
    EXPECT_EQ(target.ctrl->listNum(), 6);
    const auto& shown = target.ctrl->rows().id;
    for (size_t i : {1, 4})
        EXPECT_NE(std::find(shown.begin(), shown.end(), db.spots[i].id), shown.end()) << "the same row, in the kind";
    EXPECT_EQ(source.ctrl->listNum(), 0) << "the engine's move reloads the source";
    // The engine must forget the source window once the drag is over; otherwise the list would go
    // on refusing data as its own.
    EXPECT_EQ(engine().dragWindow(), 0);
}

TEST_F(DBMListTest, ALockedRowIsDraggedAsACopyOnly) {
    SitedList l(host);
    showKind(l, 0);
    l.select({l.rowOf(db.spots[0].name)});
    Qt::DropActions offered;
    ui::setDragHook([&](QDrag&, Qt::DropActions actions) {
        offered = actions;
        // Answers as if the drop was refused, so the offered actions can be checked without
        // changing the database.
        return Qt::IgnoreAction;
    });
    l.ctrl->startDrag();
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
    l.view()->clearSelection();
    // Emptied by hand, because without a selection the hook is not called and the value from the
    // first drag would remain.
    offered = {};
    l.ctrl->startDrag();
    EXPECT_EQ(offered, Qt::DropActions()) << "nothing selected, nothing dragged";
}

TEST_F(DBMListTest, DragEventsOnTheListViewAcceptAndPasteThroughTheHandlers) {
    SitedList l(host);
    showKind(l, 2);
    QMimeData data;
    ASSERT_TRUE(chartview::putSpots(data, arrayOf({longForm(kKindSpot, db.spots[1].id)})));
    // The events go to the viewport, which is where Qt delivers the drag events of an item view.
    QWidget* viewport = l.view()->viewport();
    const QPointF at(20, 20);
    // The application hands moves and the drop to the widget that accepted the enter.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent overWithCtrl(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &overWithCtrl);
    EXPECT_TRUE(overWithCtrl.isAccepted());
    EXPECT_EQ(overWithCtrl.dropAction(), Qt::CopyAction);
    QDragMoveEvent over(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &over);
    // Without Ctrl the move is proposed, with Ctrl the copy; both events offer the two actions, so
    // it is the modifier that decides.
    EXPECT_EQ(over.dropAction(), Qt::MoveAction);
    const int32_t before = spotCount();
    // The drop carries Ctrl itself, so it copies: one spot more in the database and a third row in
    // the list.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(spotCount(), before + 1);
    EXPECT_EQ(l.ctrl->listNum(), 3);
    // The same data while a drag from this very list runs: refused.
    engine().setDragWindow(l.ctrl->listWindow());
    QDragEnterEvent own(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &own);
    EXPECT_FALSE(own.isAccepted());
    engine().setDragWindow(0);
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
}

// ---- the engine's calls

TEST_F(DBMListTest, SearchResultsReachOnlyPatternTwo) {
    SitedList two(host, QRect(0, 0, 200, 150));
    SitedList one(host, QRect(220, 0, 200, 150));
    two.ctrl->setViewPattern(2);
    // Gives the list a row of its own first, so that the comparison below can tell replacing from
    // appending.
    ASSERT_TRUE(two.ctrl->setSpotObject(arrayOf({longForm(kKindSpot, db.spots[5].id)})));
    const Variant found = arrayOf({longForm(kKindSpot, db.spots[1].id), longForm(kKindObject, db.figures[4].id)});
    clearLog();
    two.ctrl->showSearchResults(found);
    one.ctrl->showSearchResults(found);
    EXPECT_EQ(two.names(), (std::vector<std::string>{db.spots[1].name, db.figures[4].name})) << "cleared first";
    // The other list is still in pattern 1. It gets the same call and must neither show the
    // results nor send an event, which is why the log holds one Reflection.
    EXPECT_EQ(one.ctrl->listNum(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"Reflection"});
}

TEST_F(DBMListTest, TreeSelectionLoadsPatternThreeAndEmptiesTheSendersVariants) {
    SitedList l(host);
    Variant kinds = bools({0, 0, 1}), types = bools({0, 1});
    l.ctrl->takeTreeSelection(&kinds, &types);
    EXPECT_EQ(l.ctrl->listNum(), 0) << "pattern 1 takes no tree selection";
    // A selection that was not taken stays with the sender, so the same two variants can be used
    // for the second call.
    EXPECT_EQ(kinds.type(), com::VT_ARRAY | com::VT_BOOL);
    l.ctrl->setViewPattern(3);
    clearLog();
    l.ctrl->takeTreeSelection(&kinds, &types);
    // Taking the selection empties the sender's variants, so a sender must not count on them after
    // the call.
    EXPECT_EQ(kinds.type(), com::VT_EMPTY);
    EXPECT_EQ(types.type(), com::VT_EMPTY);
    // Kind 2 gives its two spots by name and the type at position 1 gives figure 1, which is put
    // after them.
    std::vector<std::string> expected = spotNamesOfKind(2);
    expected.push_back(db.figures[1].name);
    EXPECT_EQ(l.names(), expected) << "spots by name, then figures";
    EXPECT_EQ(log, std::vector<std::string>{"Reflection"});
    // The types variant was emptied by the call before, so neither kinds nor types are selected
    // now and the rows of that call must go.
    l.ctrl->takeTreeSelection(nullptr, &types);
    EXPECT_EQ(l.ctrl->listNum(), 0) << "a null address leaves the selection empty";
}

TEST_F(DBMListTest, EngineRefreshWithFlagOneFiresReflection) {
    SitedList l(host);
    showKind(l, 1);
    clearLog();
    // The flag decides whether the host hears of the refresh: 0 sends nothing, 1 sends one
    // Reflection.
    engine().NotifyAttached(0);
    EXPECT_TRUE(log.empty());
    engine().NotifyAttached(1);
    EXPECT_EQ(log, std::vector<std::string>{"Reflection"});
    EXPECT_EQ(l.ctrl->listNum(), 2);
}

TEST_F(DBMListTest, GetSpotObjectAndTheSelectedOnesInBothForms) {
    SitedList l(host);
    showKind(l, 1);
    const Variant all = l.ctrl->getSpotObject();
    ASSERT_EQ(elements(all).size(), 2u);
    // The objects come in the order of the rows, so the first one has the first row's name.
    EXPECT_EQ(com::getProperty(elements(all)[0].get(), kLabel).toString(), l.ctrl->rows().name[0]);
    EXPECT_EQ(l.ctrl->getSelectedSpotObject(true).type(), com::VT_EMPTY);
    l.select({1});
    for (bool full : {true, false}) {
        const auto selected = elements(l.ctrl->getSelectedSpotObject(full));
        ASSERT_EQ(selected.size(), 1u);
        int kind = 0;
        int32_t id = 0;
        CDBMEngine::GetCardReference(selected[0].get(), kind, id);
        EXPECT_EQ(id, l.ctrl->rows().id[1]);
        const Variant userData = com::getProperty(selected[0].get(), spotobj::UserData);
        // A spot without user data has no array at all, which counts as size 0 here. Full detail
        // has to give more than 10 elements and the short form fewer, and that is how the two are
        // told apart.
        const uint32_t size = userData.parray ? com::SafeArray::copyOf(userData.parray).size() : 0;
        if (full) {
            EXPECT_GT(size, 10u);
        } else {
            EXPECT_LT(size, 10u);
        }
    }
}

// ---- drawing

TEST_F(DBMListTest, TheGrabbedListShowsTwoColumnsAndRowsWithImagesAndLockMarks) {
    SitedList l(host, QRect(0, 0, 260, 160));
    showKind(l, 1);  // a kind with an icon of one colour
    l.select({0});
    // Locks just the first of the two rows, so the picture holds one row with a mark and one
    // without.
    ASSERT_TRUE(l.ctrl->lock(true));
    // A selected row is painted in the highlight colour, which would upset the colour counts
    // below.
    l.view()->clearSelection();
    QApplication::processEvents();
    const QImage shot = l.view()->grab().toImage();
    QHeaderView* header = l.view()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 170);
    EXPECT_EQ(header->sectionSize(1), 40);
    EXPECT_EQ(l.view()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_EQ(l.view()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ロック"));
    // Cell rectangles are relative to the viewport, while the picture is of the whole view with
    // its header; this is the distance between the two.
    const QPoint offset = l.view()->viewport()->mapTo(l.view(), QPoint(0, 0));
    // Each row: the kind's icon (a solid colour from the builder) in the name column, and its lock
    // mark in the lock column matching the drawn image.
    auto countColour = [&](QRect area, QRgb colour, int tolerance) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const QColor want(colour);
                // Each of the three channels may differ by the tolerance, which allows for
                // blending at the edges when the image is drawn.
                if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
                    std::abs(c.blue() - want.blue()) <= tolerance)
                    ++n;
            }
        return n;
    };
    ASSERT_EQ(l.ctrl->rows().image[0], kImageFirstKind + 1);
    const QImage kindIcon = l.ctrl->images()[kImageFirstKind + 1];
    // The middle of the icon, which is of one colour, so this pixel stands for the whole of it.
    const QRgb kindColour = kindIcon.pixel(kListImageSide / 2, kListImageSide / 2);
    const QImage lockedMark = l.ctrl->images()[kImageLocked];
    const QRgb lockColour = lockedMark.pixel(5, 9);
    for (int r = 0; r < 2; ++r) {
        const QRect name = l.view()->visualRect(l.view()->model()->index(r, 0)).translated(offset);
        const QRect lock = l.view()->visualRect(l.view()->model()->index(r, 1)).translated(offset);
        // The name column is 170 wide; taking 120 off the right leaves the 50 pixels at the left,
        // where the icon stands.
        EXPECT_GE(countColour(name.adjusted(0, 0, -120, 0), kindColour, 40), 20) << "row " << r;
        const bool locked = l.ctrl->rows().lock[static_cast<size_t>(r)] != 0;
        // Works both ways: at least 20 pixels of the mark's colour in the locked row, and fewer
        // than that in the other.
        EXPECT_EQ(countColour(lock, lockColour, 24) >= 20, locked) << "row " << r;
        // Text in the name column right of the icon.
        int dark = 0;
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left() + 20; x < name.left() + 100; ++x) dark += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
        // Counted from 20 to 100 pixels right of the cell's left edge, so the icon itself adds
        // little or nothing to the dark pixels.
        EXPECT_GT(dark, 10) << "row " << r;
    }
}

// ---- large views read page by page

// The builder's database with many more rows whose names tie, differ only in case or width, are
// empty or Null, over two kinds, and more figures with tying names.
class DBMListPagingTest : public DBMListTest {
protected:
    // Together with the builder's own records these make views of more than 1000 rows, far past
    // the small first pages that the tests set.
    static constexpr int kKindZeroSpots = 700, kKindOneSpots = 300, kExtraFigures = 60;

    void SetUp() override {
        DBMListTest::SetUp();
        dao::Database* d = nullptr;
        ASSERT_EQ(connection().GetDaoDatabase(d), reclib::kOk);
        ASSERT_TRUE(d);
        // All the inserts go into one transaction, so the database commits once and not a thousand
        // times.
        d->beginTrans();
        for (int i = 0; i < kKindZeroSpots + kKindOneSpots; ++i) {
            // The first 700 go to the first kind and the remaining 300 to the second; the third
            // keeps just the builder's spots.
            const int32_t kind = db.kindIds[i < kKindZeroSpots ? 0 : 1];
            d->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                       "create_date, update_date) VALUES (?, ?, 13, ?, ?, ?, True, 45000, 45000)",
                       dao::kFailOnError,
                       {spotName(i), dao::Value::integer(kind), dao::Value::integer(503000000 + i),
                        dao::Value::integer(128000000 + i), dao::Value::boolean(i % 7 == 0)});
        }
        // Figures copied from the builder's, renamed so that their names tie too.
        std::string columns;
        for (const dao::FieldInfo& f : d->tableDef("object").fields) {
            // The id is left out so that the database gives each copy a new one. The other columns
            // are copied by name, whatever the table has.
            if (f.name == "object_id") continue;
            columns += (columns.empty() ? "" : ", ") + f.name;
        }
        for (int i = 0; i < kExtraFigures; ++i) {
            const int32_t from = db.figures[static_cast<size_t>(i) % db.figures.size()].id;
            d->execute("INSERT INTO object (" + columns + ") SELECT " + columns + " FROM object WHERE object_id = ?",
                       dao::kFailOnError, {dao::Value::integer(from)});
            // The row just inserted is the one with the highest id, so it can be renamed without
            // asking for its key.
            d->execute("UPDATE object SET name = ?, lock_flag = ? WHERE object_id = (SELECT MAX(object_id) FROM object)",
                       dao::kFailOnError,
                       {dao::Value::text(i % 3 == 0 ? "図形" : "図形" + std::to_string(i % 11)),
                        dao::Value::boolean(i % 4 == 0)});
        }
        d->commitTrans();
    }
    // The last digit picks the sort of name, so ties and odd cases are spread over the whole
    // table. Digit 1 gives abc for 1, 21, 41 and ABC for 11, 31, 51; digit 5 gives Null. For the
    // rest 7919 scatters the numbers: 6 gives 47514 and so 514, 7 gives 55433 and so 433.
    static dao::Value spotName(int i) {
        switch (i % 10) {
        case 0: return dao::Value::text("駅");
        case 1: return dao::Value::text(i % 20 == 1 ? "abc" : "ABC");
        case 2: return dao::Value::text("ｶﾀ" + std::to_string(i % 3));
        case 3: return dao::Value::text("カタ" + std::to_string(i % 3));
        case 4: return dao::Value::text("");
        case 5: return dao::Value();
        default: return dao::Value::text("名" + std::to_string((i * 7919) % 1000));
        }
    }
    // One way of filling the list: a view pattern with the kinds and figure types chosen for it.
    // An empty vector means that this selection is not set at all.
    struct View {
        const char* what;
        int16_t pattern;
        std::vector<int16_t> kinds, types;
    };
    // The tests pick views by position, mostly 0, the many spots of one kind, and 4, all kinds
    // with all figure types. A new view therefore belongs at the end.
    static std::vector<View> views() {
        return {{"one kind", 4, {1, 0, 0}, {}},
                {"two kinds", 4, {1, 1, 0}, {}},
                {"a kind without spots past the first page", 4, {0, 0, 1}, {}},
                {"figures", 5, {}, std::vector<int16_t>(10, 1)},
                {"kinds and figures", 3, {1, 1, 1}, std::vector<int16_t>(10, 1)},
                {"nothing selected", 3, {0, 0, 0}, std::vector<int16_t>(10, 0)}};
    }
    static void show(SitedList& l, const View& v, int firstPage) {
        // The size of the first page has to be set before the refresh, because the refresh is what
        // reads that page. A size of 0 reads everything at once.
        l.ctrl->setFirstPageRows(firstPage);
        l.ctrl->setViewPattern(v.pattern);
        l.ctrl->setSelectAttrib(v.kinds.empty() ? Variant() : bools(v.kinds));
        l.ctrl->setSelectObjectType(v.types.empty() ? Variant() : bools(v.types));
        l.ctrl->refreshList();
    }
    // The rows as a whole read gives them (no first page: the view's result read at once).
    ListRows wholeRows(const View& v) {
        // Uses a list of its own, so the list under test is not read further by the comparison.
        SitedList whole(host);
        show(whole, v, 0);
        EXPECT_FALSE(whole.ctrl->hasMoreRows());
        return whole.ctrl->heldRows();
    }
    static void expectSameRows(const ListRows& got, const ListRows& want, const std::string& what) {
        // Ends the comparison when the sizes differ, as the differences in the five lists would
        // then say nothing more.
        ASSERT_EQ(got.size(), want.size()) << what;
        EXPECT_EQ(got.kind, want.kind) << what;
        EXPECT_EQ(got.id, want.id) << what;
        EXPECT_EQ(got.image, want.image) << what;
        EXPECT_EQ(got.name, want.name) << what;
        EXPECT_EQ(got.lock, want.lock) << what;
    }
};

TEST_F(DBMListPagingTest, RowsReadAsTheViewScrollsEqualTheViewReadAtOnce) {
    for (const View& v : views()) {
        const ListRows want = wholeRows(v);
        // From a page of a single row, where each fetch starts in the middle of a run of equal
        // names, to 5000, which is more than a view holds, so nothing is left to fetch.
        for (int page : {1, 7, 256, 5000}) {
            const std::string what = std::string(v.what) + ", first page " + std::to_string(page);
            SitedList l(host);
            show(l, v, page);
            // heldRows gives what has been read so far without reading more, so this looks at the
            // first page alone.
            EXPECT_EQ(l.ctrl->heldRows().size(), std::min(page, want.size())) << what;
            // A view of exactly one page must already know that nothing follows it.
            EXPECT_EQ(l.ctrl->hasMoreRows(), want.size() > page) << what;
            QAbstractItemModel* model = l.view()->model();
            EXPECT_EQ(model->rowCount(), l.ctrl->heldRows().size()) << what;
            int fetches = 0;
            while (model->canFetchMore({})) {
                const int before = model->rowCount();
                model->fetchMore({});
                // An ASSERT, so a fetch that adds nothing ends the test here instead of looping
                // for ever.
                ASSERT_GT(model->rowCount(), before) << what << ": a fetch that reads nothing";
                ++fetches;
            }
            EXPECT_EQ(fetches == 0, want.size() <= page) << what;
            // Holds for tied names too: a later read keeps the rows past those already held, so it
            // has to give equal names in the same order as the read before it.
            expectSameRows(l.ctrl->heldRows(), want, what);
            EXPECT_EQ(l.ctrl->listNum(), want.size()) << what;
        }
    }
}

TEST_F(DBMListPagingTest, MembersAnswerForEveryRowBeforeTheListScrolls) {
    const View v = views()[4];
    const ListRows want = wholeRows(v);
    ASSERT_GT(want.size(), kKindZeroSpots + kKindOneSpots);
    SitedList l(host);
    show(l, v, 9);
    EXPECT_EQ(l.ctrl->listNum(), want.size());
    // A new list for each member, since asking one member reads the list to its end and would
    // leave nothing to prove for the next.
    SitedList m(host);
    show(m, v, 9);
    EXPECT_EQ(elements(m.ctrl->getSpotObject()).size(), static_cast<size_t>(want.size()));
    SitedList n(host);
    show(n, v, 9);
    expectSameRows(n.ctrl->rows(), want, "rows()");
    // The list view learns of the rows read for a member.
    EXPECT_EQ(n.view()->model()->rowCount(), want.size());
}

TEST_F(DBMListPagingTest, SpotsAHostAddsComeAfterEveryRowOfAPartlyReadView) {
    const View v = views()[0];
    const ListRows want = wholeRows(v);
    SitedList l(host);
    show(l, v, 5);
    const Variant two = arrayOf({engine().GetCardSpotObject(kKindSpot, db.spots[1].id),
                                 engine().GetCardSpotObject(kKindObject, db.figures[2].id)});
    // The rest of the view has to be read before the two spots are added. Otherwise a later page
    // would skip as many rows as the list holds, the added ones included, and two rows of the view
    // would be lost.
    ASSERT_TRUE(l.ctrl->setSpotObject(two));
    const ListRows& rows = l.ctrl->heldRows();
    ASSERT_EQ(rows.size(), want.size() + 2);
    EXPECT_FALSE(l.ctrl->hasMoreRows());
    EXPECT_TRUE(std::equal(want.id.begin(), want.id.end(), rows.id.begin()));
    EXPECT_EQ(rows.id[static_cast<size_t>(want.size())], db.spots[1].id);
    EXPECT_EQ(rows.id[static_cast<size_t>(want.size()) + 1], db.figures[2].id);
    EXPECT_EQ(l.view()->model()->rowCount(), rows.size());
}

TEST_F(DBMListPagingTest, AViewThatCannotBeReadFurtherKeepsTheRowsItShows) {
    const View v = views()[0];
    SitedList l(host);
    show(l, v, 8);
    // A copy and not a reference, as it has to keep the state from before the failing read.
    const ListRows shown = l.ctrl->heldRows();
    ASSERT_EQ(shown.size(), 8);
    // Another program takes the table away under the list, then puts it back.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path.c_str(), &other), SQLITE_OK);
    // With the table renamed, the list's stored SQL names a table that does not exist, so the next
    // page cannot be read at all.
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE spot RENAME TO spot_away", nullptr, nullptr, nullptr), SQLITE_OK);
    l.ctrl->fetchMoreRows();
    expectSameRows(l.ctrl->heldRows(), shown, "after a read that failed");
    // After the failure the list says that there is no more, so scrolling does not try the same
    // read again and again.
    EXPECT_FALSE(l.ctrl->hasMoreRows());
    EXPECT_EQ(l.view()->model()->rowCount(), 8);
    EXPECT_EQ(sqlite3_exec(other, "ALTER TABLE spot_away RENAME TO spot", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // A refresh starts over and reads the whole view, so the failure leaves no lasting trace.
    l.ctrl->refreshList();
    expectSameRows(l.ctrl->rows(), wholeRows(v), "refreshed");
}

TEST_F(DBMListPagingTest, GetSpotObjectGivesEveryRowInTheListsOrderWhetherSortedOrNot) {
    // Compares each object with the row at the same place by kind, id and name, so a right set of
    // spots in a wrong order fails too.
    const auto expectRowsOf = [](const Variant& made, const ListRows& rows, const std::string& what) {
        const auto spots = elements(made);
        ASSERT_EQ(spots.size(), static_cast<size_t>(rows.size())) << what;
        for (size_t i = 0; i < spots.size(); ++i) {
            int kind = 0;
            int32_t id = 0;
            CDBMEngine::GetCardReference(spots[i].get(), kind, id);
            ASSERT_EQ(kind, rows.kind[i]) << what << " row " << i;
            ASSERT_EQ(id, rows.id[i]) << what << " row " << i;
            ASSERT_EQ(com::getProperty(spots[i].get(), kLabel).toString(), rows.name[i]) << what << " row " << i;
        }
    };
    SitedList l(host);
    show(l, views()[4], 9);
    // The tree re-sorts the shared view queries for its own commands in between.
    connection().GetSpotViewQuery().SortList(1, "spot.spot_id");
    expectRowsOf(l.ctrl->getSpotObject(), l.ctrl->rows(), "as loaded");
    // The header's sections count from 0, so 1 is the lock mark, while sortOrder calls the same
    // column 2.
    l.ctrl->onHeaderClicked(1);
    expectRowsOf(l.ctrl->getSpotObject(), l.ctrl->rows(), "sorted by the lock mark");
    const Variant two = arrayOf({engine().GetCardSpotObject(kKindSpot, db.spots[1].id)});
    SitedList m(host);
    show(m, views()[0], 9);
    // Adding a spot means that the rows no longer match the view's own query, so the objects have
    // to follow the list's rows.
    ASSERT_TRUE(m.ctrl->setSpotObject(two));
    expectRowsOf(m.ctrl->getSpotObject(), m.ctrl->rows(), "with a spot added");
}

// A part of the list's spots, asked for again while the list answers that it is not read yet.
Variant partAt(DBMListCtrl& list, int32_t start, int32_t count) {
    for (;;) {
        Variant part = list.getSpotObject(start, count);
        // Null means not read yet and is worth asking again; an empty answer means that no rows
        // are left and is passed on to the caller.
        if (part.vt != com::VT_NULL) return part;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The spots a part at a time: the parts together are the whole, in its order, whether they come
// by their ids in the order a worker read (the spots' view), or from the list read whole (figures,
// a sort, rows added); a part from the first row begins again, the shared query re-sorted in
// between changes nothing.
TEST_F(DBMListPagingTest, SpotObjectsInPartsAddUpToTheWhole) {
    // Turns the objects into pairs of kind and id, which can be compared whole and are enough to
    // tell the rows apart.
    const auto idsOf = [](const Variant& made) {
        std::vector<std::pair<int, int32_t>> ids;
        for (const auto& spot : elements(made)) {
            int kind = 0;
            int32_t id = 0;
            CDBMEngine::GetCardReference(spot.get(), kind, id);
            ids.emplace_back(kind, id);
        }
        return ids;
    };
    // Asks for part after part until one comes back empty. The next start moves on by what was
    // received and not by what was asked for, so a short part leaves no gap.
    const auto inParts = [&](DBMListCtrl& list, int32_t size) {
        std::vector<std::pair<int, int32_t>> ids;
        for (int32_t at = 0;;) {
            const Variant part = partAt(list, at, size);
            const auto got = idsOf(part);
            if (got.empty()) {
                EXPECT_TRUE(part.isEmpty());
                break;
            }
            EXPECT_LE(got.size(), static_cast<size_t>(size));
            // The shared view query is sorted otherwise between two parts.
            connection().GetSpotViewQuery().SortList(1, "spot.spot_id");
            ids.insert(ids.end(), got.begin(), got.end());
            at += static_cast<int32_t>(got.size());
        }
        return ids;
    };
    // The first two views hold just spots and the third one has figures as well, so both ways of
    // making the parts are taken.
    for (const size_t v : {size_t{0}, size_t{1}, size_t{4}}) {
        SitedList l(host);
        show(l, views()[v], 9);
        const auto whole = idsOf(l.ctrl->getSpotObject());
        ASSERT_GT(whole.size(), 4u) << views()[v].what;
        // Parts of one row, parts of four, and parts of 1000, which takes one or a few calls for
        // these views.
        for (const int32_t size : {1, 4, 1000}) {
            EXPECT_EQ(inParts(*l.ctrl, size), whole) << views()[v].what << ", parts of " << size;
            // Begun again half-way through: the first part again.
            partAt(*l.ctrl, 0, 2);
            // The second call for the same start must give the first two rows again and not the
            // two after them.
            const auto again = idsOf(partAt(*l.ctrl, 0, 2));
            EXPECT_EQ(again, std::vector(whole.begin(), whole.begin() + 2)) << views()[v].what;
        }
        // A start just past the last row is no error and gives an empty answer.
        EXPECT_TRUE(partAt(*l.ctrl, static_cast<int32_t>(whole.size()), 5).isEmpty());
    }
    SitedList m(host);
    show(m, views()[0], 9);
    ASSERT_TRUE(m.ctrl->setSpotObject(arrayOf({engine().GetCardSpotObject(kKindSpot, db.spots[1].id)})));
    EXPECT_EQ(inParts(*m.ctrl, 3), idsOf(m.ctrl->getSpotObject())) << "with a spot added";
}

TEST_F(DBMListPagingTest, ManySelectedRowsGiveTheSameSpotObjectsAsAFew) {
    SitedList l(host);
    show(l, views()[4], 9);
    const int count = l.ctrl->listNum();
    // Every third row: far more than a few, spots and figures among them.
    std::vector<int> many;
    for (int r = 0; r < count; r += 3) many.push_back(r);
    // The selection has to be above the limit for single lookups, or both halves of the test would
    // fetch their objects the same way.
    ASSERT_GT(many.size(), DBMListCtrl::kRowLookupsAtMost);
    for (bool full : {false, true}) {
        const std::string what = full ? "full detail" : "list detail";
        l.select(many);
        // Fetched once for the whole selection; the smaller selections below are compared with
        // slices of this result.
        const auto fromMany = elements(l.ctrl->getSelectedSpotObject(full));
        ASSERT_EQ(fromMany.size(), many.size()) << what;
        // The same rows a few at a time: the first ones, and the last ones (figures).
        for (const size_t start : {size_t{0}, many.size() - 5}) {
            // Five neighbours in the selection, which are three rows apart in the list. The slice
            // from the end lands among the figures, as those come after the spots.
            const std::vector<int> few(many.begin() + static_cast<std::ptrdiff_t>(start),
                                       many.begin() + static_cast<std::ptrdiff_t>(start) + 5);
            l.select(few);
            const auto fromFew = elements(l.ctrl->getSelectedSpotObject(full));
            ASSERT_EQ(fromFew.size(), few.size()) << what;
            for (size_t i = 0; i < few.size(); ++i) {
                // Entry i of the small selection is entry start + i of the large one, because both
                // answers follow the order of the rows.
                com::IDispatch* a = fromMany[start + i].get();
                com::IDispatch* b = fromFew[i].get();
                int kindA = 0, kindB = 0;
                int32_t idA = 0, idB = 0;
                CDBMEngine::GetCardReference(a, kindA, idA);
                CDBMEngine::GetCardReference(b, kindB, idB);
                EXPECT_EQ(kindA, kindB) << what << " row " << few[i];
                EXPECT_EQ(idA, idB) << what << " row " << few[i];
                EXPECT_EQ(idA, l.ctrl->rows().id[static_cast<size_t>(few[i])]) << what << " row " << few[i];
                for (com::DISPID property : {kLabel, kAttribute, spotobj::Type, spotobj::Lock}) {
                    EXPECT_EQ(com::getProperty(a, property).toString(), com::getProperty(b, property).toString())
                        << what << " row " << few[i] << " property " << property;
                }
                const Variant userA = com::getProperty(a, spotobj::UserData);
                const Variant userB = com::getProperty(b, spotobj::UserData);
                // The user data is compared by size, with 0 for a missing array, which tells full
                // detail from list detail.
                EXPECT_EQ(userA.parray ? com::SafeArray::copyOf(userA.parray).size() : 0,
                          userB.parray ? com::SafeArray::copyOf(userB.parray).size() : 0)
                    << what << " row " << few[i];
            }
        }
    }
}

TEST_F(DBMListPagingTest, HeaderSortsOfAPartlyReadListSortEveryRow) {
    const View v = views()[4];
    SitedList whole(host);
    show(whole, v, 0);
    SitedList paged(host);
    show(paged, v, 5);
    // Name ascending and descending, the lock mark ascending and descending, then the name again.
    // As equal rows come out reversed, each result depends on the order before it, so the two
    // lists are compared after each click.
    for (int column : {0, 0, 1, 1, 0}) {
        whole.ctrl->onHeaderClicked(column);
        paged.ctrl->onHeaderClicked(column);
        expectSameRows(paged.ctrl->heldRows(), whole.ctrl->heldRows(), "column " + std::to_string(column));
    }
}

TEST_F(DBMListPagingTest, EndAndPageDownReachTheLastRowAndBeepOnlyThere) {
    const View v = views()[0];
    const ListRows want = wholeRows(v);
    {
        SitedList l(host);
        show(l, v, 16);
        l.view()->setFocus();
        l.view()->setCurrentIndex(l.view()->model()->index(0, 0));
        clearLog();
        QTest::keyClick(l.view(), Qt::Key_End);
        // End has to go to the last row of the whole view and not to row 15, the last of the first
        // page, which means reading everything first.
        ASSERT_EQ(l.view()->currentIndex().row(), want.size() - 1);
        expectSameRows(l.ctrl->heldRows(), want, "after End");
        QApplication::processEvents();
        const QRect last = l.view()->visualRect(l.view()->currentIndex());
        EXPECT_TRUE(l.view()->viewport()->rect().contains(last)) << "the last row is scrolled into view";
        EXPECT_EQ(beeps, 0);
        // The caret already stands on the last row, so this press has nowhere to go and gives the
        // one beep.
        QTest::keyClick(l.view(), Qt::Key_Down);
        EXPECT_EQ(beeps, 1);
    }
    {
        SitedList l(host);
        show(l, v, 16);
        l.view()->setFocus();
        l.view()->setCurrentIndex(l.view()->model()->index(0, 0));
        clearLog();
        // PgDn beeps when the caret is already on the last row of the whole list, never on the
        // last row read so far.
        int presses = 0;
        // The second condition ends the loop if no beep ever comes; a view cannot need more
        // presses than it has rows.
        while (beeps == 0 && presses < want.size()) {
            const int before = l.view()->currentIndex().row();
            QTest::keyClick(l.view(), Qt::Key_PageDown);
            ++presses;
            if (beeps != 0) {
                // The row from before the press is what counts, since a beep is right just when
                // the caret was already at the end.
                EXPECT_EQ(before, want.size() - 1) << "a beep before the last row";
            }
        }
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(l.view()->currentIndex().row(), want.size() - 1);
        // With more than 700 rows the end cannot be a press or two away, so this shows that the
        // loop really went through the pages.
        EXPECT_GT(presses, 2);
        expectSameRows(l.ctrl->heldRows(), want, "after PgDn");
    }
    {
        SitedList l(host);
        show(l, v, 16);
        l.view()->setFocus();
        l.view()->setCurrentIndex(l.view()->model()->index(0, 0));
        QTest::keyClick(l.view(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(l.ctrl->getSelectedCount(), want.size()) << "Ctrl+A selects every row, read or not";
    }
}

TEST_F(DBMListPagingTest, ScrollingToTheBottomReadsTheNextPage) {
    SitedList l(host);
    show(l, views()[0], 16);
    QApplication::processEvents();
    ASSERT_EQ(l.ctrl->heldRows().size(), 16);
    QScrollBar* bar = l.view()->verticalScrollBar();
    // The bottom of the bar is the end of the 16 rows read so far, and reaching it is what makes
    // the view ask for more.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_GT(l.ctrl->heldRows().size(), 16);
    // More rows came, but not all of them: scrolling reads a page on and does not complete the
    // list as a member would.
    EXPECT_TRUE(l.ctrl->hasMoreRows());
}

// A lock of every row of a kind of many spots, or a paste of many spots onto a kind, stopped midway
// by the user's Cancel or a logout, changes nothing: each is one unit of work, not a write per row.
TEST_F(DBMListPagingTest, ALockOrAPasteOfManySpotsStoppedMidwayChangesNothing) {
    dao::Database* d = nullptr;
    ASSERT_EQ(connection().GetDaoDatabase(d), reclib::kOk);
    // Reads one column of the spot table into a vector straight from the database, so that the
    // state before and after a command can be compared as a whole.
    const auto column = [&](const char* select) {
        std::vector<int64_t> values;
        for (auto rs = d->openRecordset(select, dao::kOpenSnapshot, dao::kReadOnlyRecordset); !rs->eof();
             rs->moveNext())
            values.push_back(rs->value(0).toInt64());
        return values;
    };
    // Both queries are ordered by id, so the vectors differ just when the data does.
    const char* const locks = "SELECT lock_flag FROM spot ORDER BY spot_id";
    const char* const ids = "SELECT spot_id FROM spot ORDER BY spot_id";
    const struct {
        const char* what;
        std::function<void(SitedList&)> run;
    } commands[] = {
        {"lock",
         [&](SitedList& l) {
             showKind(l, 0);
             // Reads the rest of the kind first, so that selecting all takes in every spot and not
             // just the first page.
             l.ctrl->completeRows();
             l.view()->selectAll();
             l.ctrl->runCommand(list_cmd::Lock);
         }},
        {"paste",
         [&](SitedList& l) {
             std::vector<Ptr<com::IDispatch>> spots;
             for (int64_t id : column("SELECT spot_id FROM spot WHERE lock_flag = 0"))
                 if (spots.size() < 600) spots.push_back(longForm(kKindSpot, static_cast<int32_t>(id)));
             // Up to 600 unlocked spots, fetched before the list turns to the kind they are to be
             // pasted onto.
             clipSpots(spots);
             showKind(l, 1);
             // The call answers true although the work is stopped; that nothing was stored is seen
             // from the ids compared below.
             ASSERT_TRUE(l.ctrl->paste());
         }},
    };
    const struct {
        const char* what;
        std::function<void(QWidget&)> stop;
    } stops[] = {
        {"Cancel pressed",
         [](QWidget& progress) { QTest::mouseClick(progress.findChild<QPushButton*>("Cancel"), Qt::LeftButton); }},
        {"the session ends", [](QWidget&) { docview::setSessionEnding(true); }},
    };
    // Shows the progress window without the usual delay, since a stop needs the window to be there
    // and the work may be over before it would otherwise appear.
    CDBMEngine::setProgressAfterForTest(std::chrono::milliseconds(0));
    for (const auto& command : commands)
        for (const auto& stop : stops) {
            SCOPED_TRACE(std::string(command.what) + ", " + stop.what);
            const auto locksBefore = column(locks), idsBefore = column(ids);
            SitedList l(host);
            // In place before the command runs, because the command does not return until it has
            // finished or been stopped.
            recgrid_test::UnitStopper stopper(stop.stop);
            clearLog();
            command.run(l);
            // The flag holds for the whole process, so it is cleared after each case, or the next
            // command would start in a session that is ending.
            docview::setSessionEnding(false);
            // Without this check a command that simply ran through or did nothing would be hard to
            // tell from one that was stopped.
            EXPECT_TRUE(stopper.stopped()) << "no progress window showed";
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            EXPECT_EQ(column(locks), locksBefore) << "a stopped lock locked rows";
            EXPECT_EQ(column(ids), idsBefore) << "a stopped paste stored spots";
            // A stopped command must leave the engine free again, or the following ones would be
            // refused.
            EXPECT_FALSE(engine().IsBusy());
        }
    CDBMEngine::setProgressAfterForTest(CDBMEngine::kProgressAfter);
}

TEST_F(DBMListPagingTest, RowsChangedBetweenPagesAreTakenAsTheyAreThen) {
    const View v = views()[0];
    dao::Database* d = nullptr;
    ASSERT_EQ(connection().GetDaoDatabase(d), reclib::kOk);
    SitedList l(host);
    show(l, v, 8);
    ASSERT_EQ(l.ctrl->heldRows().size(), 8);
    // Another program deletes a row the list shows and adds one of the same kind.
    d->execute("DELETE FROM spot WHERE spot_id = ?", dao::kFailOnError,
               {dao::Value::integer(l.ctrl->heldRows().id[3])});
    // The new row sorts somewhere among the others, so together with the deletion it may shift
    // rows across the border between the first page and the rest.
    d->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
               "create_date, update_date) VALUES ('あ', ?, 13, 1, 1, False, True, 45000, 45000)",
               dao::kFailOnError, {dao::Value::integer(db.kindIds[0])});
    // The tree stores other kinds' flags in between, as its commands do.
    for (uint32_t i = 0; i < 3; ++i) connection().GetAttribTable().SetAttribSelectFlag(i, 1);
    // The list reads on with its SQL as it stood at loading, so the flags changed just above do
    // not bring rows of the other kinds into it.
    l.ctrl->completeRows();
    // The result must equal a fresh read, although the first page was taken before the change: the
    // deleted row is gone and the new one stands in its place.
    expectSameRows(l.ctrl->heldRows(), wholeRows(v), "changed under the list");
    EXPECT_EQ(l.view()->model()->rowCount(), l.ctrl->heldRows().size());
}

// ---- as hosts call it

TEST_F(DBMListTest, HostsReachTheMembersByDispatchIdAndReadOnlyOnesRefuseWrites) {
    SitedList l(host);
    // From here on the list is used through its dispatch interface, as a host program would, and
    // not through its C++ methods.
    const Ptr<com::IDispatch> d = l.unknown.query<com::IDispatch>();
    uint32_t status = 0;
    ASSERT_EQ(l.unknown.query<control::IOleObject>()->GetMiscStatus(1, &status), com::S_OK);
    EXPECT_EQ(status, 0x20191u);
    const int32_t window = com::getProperty(d.get(), list::hWnd).toInt32();
    EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(window)), l.view()) << "the list view, not the control's frame";
    EXPECT_EQ(control::widgetOfHandle(window), l.view());
    // The control has a window of its own around the list, and the property must not hand that one
    // out.
    EXPECT_NE(l.ctrl->hWnd(), window);
    com::putProperty(d.get(), list::ViewPattern, int16_t{4});
    com::putProperty(d.get(), list::SelectAttrib, bools({0, 1}));
    // Does the same as refreshList: without it the pattern and the selection set just before would
    // load nothing.
    com::call(d.get(), control::DISPID_REFRESH);
    EXPECT_EQ(com::getProperty(d.get(), list::ListNum).toInt32(), 2);
    // A write to a read-only member comes back as an exception; nothing may change silently.
    EXPECT_THROW(com::putProperty(d.get(), list::ListNum, int32_t{9}), std::exception);
    EXPECT_THROW(com::putProperty(d.get(), list::hWnd, int32_t{9}), std::exception);
    // Nothing is selected after the refresh, so the lock state is the undecided 2 and no action is
    // possible.
    EXPECT_EQ(com::call(d.get(), list::GetLockState).toInt32(), 2);
    EXPECT_FALSE(com::call(d.get(), list::CanAction, int32_t{16}).toBool());
    com::call(d.get(), list::SetFocus);
    // Compared with what the view itself says and not with true, because whether a window gets the
    // focus depends on the platform the test runs on.
    EXPECT_EQ(com::call(d.get(), list::GetFocus).toBool(), l.view()->hasFocus());
    EXPECT_FALSE(com::getProperty(d.get(), list::ContainerMenu).toBool());
    EXPECT_TRUE(com::getProperty(d.get(), list::DblCentering).toBool());
}

}  // namespace
