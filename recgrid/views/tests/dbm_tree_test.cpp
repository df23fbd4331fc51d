// The kind tree sited offscreen over the builder's database (kinds "一般" (default), "お店" and
// "景勝地"; spot i of kind i % 3, spot 0 locked; one figure per object type), with a list control
// attached: the rebuild by view pattern, the mouse and key selection, what reaches the list, the
// rules, the commands with their beeps, messages and undo steps, the menu, the drops and a
// drawing check.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/views/attrib_prop_dialog.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/dbm_tree_ctrl.h"
#include "recgrid/views/tests/unit_stopper.h"

#include "chartview/shared/spot_data_object.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/docview/document.h"
#include "platform/ui/runners.h"
#include "platform/ui/widget_ids.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/small_disk.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace recgrid;
using com::Ptr;
using com::Variant;
namespace fs = std::filesystem;

// The property id that the refused-paste test writes with 1 on a full record, which turns it into
// one that a paste must refuse.
constexpr com::DISPID kAttribute = 79;

// Points at the log of the running fixture: openDb sets it and TearDown sets it back to null.
// Outside a test note drops its text, so an event that arrives late writes into no destroyed
// vector.
std::vector<std::string>* gLog = nullptr;
void note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

// Stands in for the host's event handler. The members table ties the event's dispatch id to
// contextMenu, so a context menu event fired by the tree ends as one text line in the fixture's
// log, for example "ContextMenu 70,80".
class TreeSink : public com::Object<TreeSink, DDBMTreeEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4B0E2F61-9C3A-4D27-8E15-2A7C6D0B9E51}"),
                                              .name = "TreeSink"};
    void contextMenu(int32_t x, int32_t y) { note("ContextMenu " + std::to_string(x) + "," + std::to_string(y)); }
    static constexpr auto members =
        com::members(com::method(tree::ContextMenuEvent, "ContextMenu", &TreeSink::contextMenu));
};

// Reads a spot array back into single dispatch pointers. Anything but an array of dispatch
// pointers gives an empty vector, so a test that checks the size fails there instead of reading a
// wrong union member.
std::vector<Ptr<com::IDispatch>> elements(const Variant& v) {
    std::vector<Ptr<com::IDispatch>> out;
    if (v.type() != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toDispatch());
    return out;
}

// The reverse of elements: packs records in their order into the array form that the clipboard and
// the drag data take. The variant takes over the array by move.
Variant arrayOf(const std::vector<Ptr<com::IDispatch>>& spots) {
    com::SafeArray a(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i) a.set(static_cast<int32_t>(i), Variant(spots[i]));
    return Variant(std::move(a));
}

// The raw VT_BOOL elements; empty for anything but a VT_BOOL array.
std::vector<int16_t> rawBools(const Variant& v) {
    // The elements stay int16_t and are not turned into bool, because the tests compare exact
    // values: the tree sends 1 for a chosen entry, while the usual VARIANT_TRUE is -1. A bool
    // would hide that difference.
    std::vector<int16_t> out;
    if (v.type() != (com::VT_ARRAY | com::VT_BOOL)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).boolVal);
    return out;
}

// Fetches a record at full detail through the engine's own connection, so the tests can put it on
// the clipboard or into drag data as the program would. kKindSpot picks the spot table and any
// other value the figure table. The id must be that of a stored record.
Ptr<com::IDispatch> longForm(int kind, int32_t id) {
    Ptr<com::IDispatch> spot;
    if (kind == kKindSpot) {
        CDBMEngine::instance().connection().GetSpotTable().GetRecordInfo(id, reclib::kFullDetail, spot);
    } else {
        CDBMEngine::instance().connection().GetObjectTable().GetRecordInfo(id, reclib::kFullDetail, spot);
    }
    return spot;
}

std::string text(const QTreeWidgetItem* item) { return item ? item->text(0).toStdString() : std::string(); }

// Owns one tree control for the length of a scope: it is made, connected to the sink and activated
// inside the host widget, and the destructor takes these steps back. The item helpers look their
// item up at each call, because a rebuild replaces the items; a pointer kept across refreshTree
// must not be used.
struct SitedTree {
    explicit SitedTree(QWidget& host, QRect rect = QRect(0, 0, 240, 380)) {
        ctrl = com::make<DBMTreeCtrl>();
        unknown = Ptr<com::IUnknown>(ctrl->controlUnknown());
        // The sink is connected before the activation, so events are heard from the first moment
        // the widget exists. The checks here are EXPECT and not ASSERT, since an ASSERT returns
        // from its function and cannot stand in a constructor.
        EXPECT_EQ(advised.advise(unknown.get(), DIID__DDBMTreeEvents, static_cast<DDBMTreeEvents*>(sink.get())),
                  com::S_OK);
        EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, &host, rect),
                  com::S_OK);
    }
    ~SitedTree() {
        // The sink is let go before Close, so nothing the closing control does can reach it.
        advised.unadvise();
        unknown.query<control::IOleObject>()->Close();
    }
    QTreeWidget* view() const { return ctrl->treeView(); }
    QTreeWidgetItem* spotRoot() const { return ctrl->kindItems().at(0); }
    // Entry 0 of kindItems is the root "スポット", so kind i lies at i + 1: kind(0) is "一般" and
    // kind(2) is "景勝地". The at() throws when the tree shows fewer kinds, instead of handing out a
    // wild pointer.
    QTreeWidgetItem* kind(size_t i) const { return ctrl->kindItems().at(i + 1); }
    QTreeWidgetItem* objectRoot() const { return ctrl->objectItems()[0]; }
    // Shifted by one like kind(): entry 0 is the root of the figure branch, and type(0) is "四角形".
    QTreeWidgetItem* type(size_t i) const { return ctrl->objectItems()[i + 1]; }
    // A point in viewport coordinates that lies on the item's text: the image's width and six more
    // pixels in from the left, at half the row's height. The tree counts a click as a hit on the
    // label, not on the whole row, so the centre of a wide row would miss.
    QPoint labelPoint(QTreeWidgetItem* item) const {
        const QRect r = view()->visualItemRect(item);
        return QPoint(r.left() + kTreeImageSide + 6, r.center().y());
    }
    void click(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, labelPoint(item));
    }
    // Every selected item's text, in tree order.
    std::vector<std::string> selected() const {
        std::vector<std::string> out;
        // Two levels are enough, as the tree has roots and their children. The order is that of
        // the tree and not of the clicks, so an expected list names kinds before figure types even
        // where the type was clicked first.
        for (int t = 0; t < view()->topLevelItemCount(); ++t) {
            QTreeWidgetItem* root = view()->topLevelItem(t);
            if (DBMTreeCtrl::isSelected(root)) out.push_back(text(root));
            for (int c = 0; c < root->childCount(); ++c)
                if (DBMTreeCtrl::isSelected(root->child(c))) out.push_back(text(root->child(c)));
        }
        return out;
    }
    // Sets the marks directly, with no mouse event, and clears each item before it marks the given
    // ones. An empty list clears the whole selection. The caret is not set here, so a test whose
    // rule depends on it calls setCurrentItem itself.
    void selectOnly(std::vector<QTreeWidgetItem*> items) const {
        for (int t = 0; t < view()->topLevelItemCount(); ++t) {
            QTreeWidgetItem* root = view()->topLevelItem(t);
            DBMTreeCtrl::setSelected(root, false);
            for (int c = 0; c < root->childCount(); ++c) DBMTreeCtrl::setSelected(root->child(c), false);
        }
        for (QTreeWidgetItem* item : items) DBMTreeCtrl::setSelected(item, true);
    }

    Ptr<DBMTreeCtrl> ctrl;
    Ptr<com::IUnknown> unknown;
    // Made by its initializer before the constructor's body runs, so advise already has a sink to
    // connect.
    Ptr<TreeSink> sink = com::make<TreeSink>();
    com::Advised advised;
};

// The list control's counterpart of SitedTree, placed at x = 260 to the right of the tree's 240
// pixels so that both fit the host. It hears no events; the tests read its rows and the arrays it
// was given.
struct SitedList {
    explicit SitedList(QWidget& host, QRect rect = QRect(260, 0, 300, 380)) {
        ctrl = com::make<DBMListCtrl>();
        unknown = Ptr<com::IUnknown>(ctrl->controlUnknown());
        EXPECT_EQ(unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, &host, rect),
                  com::S_OK);
        // For the list this pattern shows spots and figures together, as the test of the selection
        // arrays relies on. The same number on the tree means the figure branch alone.
        ctrl->setViewPattern(3);
    }
    ~SitedList() { unknown.query<control::IOleObject>()->Close(); }
    std::vector<std::string> names() const { return ctrl->rows().name; }
    Ptr<DBMListCtrl> ctrl;
    Ptr<com::IUnknown> unknown;
};

// Gives each test a fresh database file, opened in the engine, and recorders for events, beeps and
// messages. The engine is a single instance shared by all tests, so whatever a test changes in it
// has to be put back at the end.
class DBMTreeTest : public ::testing::Test {
protected:
    void SetUp() override { openDb({}); }
    // Builds the file, shows the host and opens the database, in that order, so trees made
    // afterwards find a database open. A test may call it again with another spec once it has
    // closed the engine and removed the file. A failed ASSERT here leaves openDb, not the calling
    // test.
    void openDb(const torvek_testing::SpotDbSpec& spec) {
        gLog = &log;
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string(), spec);
        host.resize(600, 400);
        host.show();
        ASSERT_EQ(engineCtrl->openDB(db.path), 0);
    }
    void TearDown() override {
        // The trees and lists are locals of the test bodies and are gone by now. What is put back
        // here outlives the fixture: the engine's open file, its editable flag and card lock, the
        // three hooks and the clipboard. A hook left in place would go on pointing at a finished
        // test's locals.
        engine().CloseDB();
        engine().setEditableFlag(true);
        engine().UnlockCardRecord();
        ui::setMenuHook({});
        ui::setDragHook({});
        ui::setDialogHook({});
        QApplication::clipboard()->clear();
        gLog = nullptr;
    }
    static CDBMEngine& engine() { return CDBMEngine::instance(); }
    reclib::CMWDBInterface& connection() { return engine().connection(); }
    reclib::CAttribTable& kinds() { return connection().GetAttribTable(); }

    // Reads the names by position from the database and not from the tree, so a test can hold what
    // is stored against what is shown.
    std::vector<std::string> kindNames() {
        std::vector<std::string> out;
        uint32_t n = 0;
        kinds().GetAttribNum(n);
        for (uint32_t i = 0; i < n; ++i) {
            std::string name;
            kinds().GetAttribName(i, name);
            out.push_back(name);
        }
        return out;
    }
    // True counts the spot table, false the figure table, both read from the open database.
    int32_t count(bool spots) {
        int32_t n = 0;
        if (spots) {
            connection().GetSpotTable().GetRecordNum(n);
        } else {
            connection().GetObjectTable().GetRecordNum(n);
        }
        return n;
    }
    // Taken from the builder's own record of the spots, so it gives the state at the start
    // whatever the test has done since. With the six built spots kind 1 holds spots 1 and 4.
    // Sorted by name, because the list shows its rows in that order.
    std::vector<std::string> spotNamesOfKind(size_t kind) const {
        std::vector<std::string> out;
        for (const auto& s : db.spots)
            if (s.kindId == db.kindIds[kind]) out.push_back(s.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The list is named to the tree by its window id, not by a pointer.
    void attach(SitedTree& t, SitedList& l) { t.ctrl->setAttachList(l.ctrl->hWnd()); }
    // The list attached to the tree shows kind 1 with every row chosen, and a drag the list starts
    // is dropped on kind 2's label; what the drop answered goes to `answered`.
    void dragKindOneOntoKindTwo(SitedTree& t, SitedList& source, Qt::DropAction& answered) {
        // This prepares the drag and does not start it: the caller runs startDrag itself, after it
        // has cleared the log or filled the disk. The click on kind 1 fills the list through the
        // attachment, and completeRows comes before selectAll so that the choice takes in the
        // whole kind.
        attach(t, source);
        t.ctrl->refreshTree();
        t.click(t.kind(1));
        source.ctrl->completeRows();
        source.ctrl->listView()->selectAll();
        // Takes the place of the real drag loop: as soon as the list starts its drag, the data is
        // dropped on kind 2. The hook keeps references to the tree and to `answered`, so both must
        // live until startDrag has returned. Its result goes back to the list as the outcome of
        // the drag.
        ui::setDragHook([&t, &answered](QDrag& drag, Qt::DropActions) {
            return answered = t.ctrl->drop(*drag.mimeData(), t.labelPoint(t.kind(2)), Qt::NoModifier);
        });
    }
    // Forgets what the preparing steps caused, so that later counts belong to the command under
    // test alone.
    void clearLog() {
        log.clear();
        beeps = 0;
        messages.clear();
    }

    QWidget host;
    torvek_testing::SpotDb db;
    Ptr<DBMEngineCtrl> engineCtrl = com::make<DBMEngineCtrl>();
    std::vector<std::string> log;
    // Must stand before `messages` and `beeps`, which are references into it and are bound in the
    // order of declaration.
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
    int& beeps = prompts.beeps;
};

// ---- building

TEST_F(DBMTreeTest, RebuildShowsTheBranchesOfTheViewPattern) {
    const std::vector<std::string> types(kObjectTypeNames.begin(), kObjectTypeNames.end());
    struct Case {
        int16_t pattern;
        std::vector<std::string> roots;
    } cases[] = {{1, {"スポット", "図形"}}, {2, {"スポット"}}, {3, {"図形"}}, {0, {}}, {4, {}}};
    // Each pattern gets a tree of its own, closed at the end of the pass, so no branch is left
    // over from the case before. Patterns 0 and 4 lie on either side of the three that show
    // something and give an empty tree.
    for (const Case& c : cases) {
        SitedTree t(host);
        t.ctrl->setViewPattern(c.pattern);
        t.ctrl->refreshTree();
        std::vector<std::string> roots;
        for (int i = 0; i < t.view()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = t.view()->topLevelItem(i);
            roots.push_back(text(root));
            EXPECT_TRUE(root->isExpanded());
            EXPECT_EQ(DBMTreeCtrl::imageOf(root), kTreeImageRoot);
            std::vector<std::string> children;
            for (int k = 0; k < root->childCount(); ++k) children.push_back(text(root->child(k)));
            if (text(root) == "スポット") {
                EXPECT_EQ(children, kindNames());
                for (int k = 0; k < root->childCount(); ++k) {
                    // Images are numbered by position: kind k uses kTreeImageFirstKind + k, and in
                    // the same way type k uses kTreeImageFirstType + k.
                    EXPECT_EQ(DBMTreeCtrl::imageOf(root->child(k)), kTreeImageFirstKind + k);
                    EXPECT_EQ(root->child(k)->font(0).bold(), k == 0) << "the default kind alone is bold";
                }
            } else {
                EXPECT_EQ(children, types);
                for (int k = 0; k < root->childCount(); ++k)
                    EXPECT_EQ(DBMTreeCtrl::imageOf(root->child(k)), kTreeImageFirstType + k);
            }
        }
        EXPECT_EQ(roots, c.roots) << "pattern " << c.pattern;
        // The image list does not depend on the pattern: with three kinds it holds 12 + 3 = 15
        // images even when no branch is shown.
        EXPECT_EQ(t.ctrl->images().size(), 12u + db.kindIds.size());
    }
}

// The database was open before the tree was made (a side pane shown after the open): the tree
// shows its kinds at once, without waiting for another open.
TEST_F(DBMTreeTest, ATreeMadeAfterTheOpenShowsTheOpenDatabase) {
    SitedTree t(host);
    // No refreshTree was called: the two roots come from the making of the tree itself, with the
    // pattern it starts with.
    ASSERT_EQ(t.view()->topLevelItemCount(), 2);
    QTreeWidgetItem* spots = t.view()->topLevelItem(0);
    EXPECT_EQ(text(spots), "スポット");
    std::vector<std::string> children;
    for (int k = 0; k < spots->childCount(); ++k) children.push_back(text(spots->child(k)));
    EXPECT_EQ(children, kindNames());
    EXPECT_TRUE(t.view()->isEnabled());
    EXPECT_EQ(t.ctrl->images().size(), 12u + db.kindIds.size());
}

// Compares one pixel inside each image with the icon that the database's icon table gives for the
// kind. The loop begins at kind 1.
TEST_F(DBMTreeTest, KindImagesAreTheKindsIcons) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    for (size_t k = 1; k < db.kindIds.size(); ++k) {
        com::IconHandle icon;
        QSize size;
        int32_t iconId = 0;
        kinds().GetAttribIcon(static_cast<uint32_t>(k), iconId);
        ASSERT_EQ(kinds().GetIconTable().GetIconHandle(iconId, icon, size), reclib::kOk);
        EXPECT_EQ(t.ctrl->images()[kTreeImageFirstKind + k].pixel(8, 8), icon.image().pixel(8, 8)) << "kind " << k;
    }
}

TEST_F(DBMTreeTest, RebuildDoesNotTellTheListButRefreshDoes) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    t.click(t.spotRoot());
    // Chooses the root so that the list shows all spots. The later checks need a filled list, or
    // an unchanged list and an emptied one would look the same.
    ASSERT_EQ(l.ctrl->listNum(), static_cast<int32_t>(db.spots.size()));
    engine().NotifyOpened();  // as an open does: rebuild only
    // The tree has lost its selection by now, yet the list keeps its rows: a rebuild on its own
    // sends nothing. The refresh after it sends the empty selection, and the count falls to 0.
    EXPECT_EQ(l.ctrl->listNum(), static_cast<int32_t>(db.spots.size()));
    EXPECT_TRUE(t.selected().empty());
    t.ctrl->refreshTree();
    EXPECT_EQ(l.ctrl->listNum(), 0) << "Refresh sends the emptied selection";
}

TEST_F(DBMTreeTest, ClosedDatabaseEmptiesAndDisablesAndMembersAnswerFalse) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    // The engine tells its trees of the closing, so the tree empties without any call on it. The
    // commands after this answer false in silence, with no beep and no message, unlike those
    // refused while a database is open.
    engine().CloseDB();
    EXPECT_EQ(t.view()->topLevelItemCount(), 0);
    EXPECT_FALSE(t.view()->isEnabled());
    EXPECT_FALSE(t.ctrl->copy());
    EXPECT_FALSE(t.ctrl->deleteSelection());
    EXPECT_FALSE(t.ctrl->createAttrib());
    EXPECT_FALSE(t.ctrl->canCreateAttrib());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(messages.empty());
    // A tree made while nothing is open starts disabled, and the next open enables and fills it
    // with no refresh from the test.
    SitedTree created(host, QRect(300, 0, 200, 200));
    EXPECT_FALSE(created.view()->isEnabled()) << "made while no database is open";
    ASSERT_EQ(engineCtrl->openDB(db.path), 0);
    EXPECT_TRUE(created.view()->isEnabled());
    EXPECT_EQ(created.view()->topLevelItemCount(), 2) << "an open rebuilds";
}

TEST_F(DBMTreeTest, ATreeWhoseWidgetIsGoneHearsNothing) {
    // Held by pointer so that the widget can be closed in the middle of the test, while `kept`
    // keeps the control object itself alive.
    auto t = std::make_unique<SitedTree>(host);
    t->ctrl->refreshTree();
    Ptr<DBMTreeCtrl> kept = t->ctrl;
    t.reset();
    // Both notices go out after the control was closed. It must no longer act on them, as its
    // widget and items are gone.
    engine().NotifyOpened();
    engine().RefreshTrees();
    EXPECT_EQ(kept->treeView(), nullptr);
    EXPECT_TRUE(kept->kindItems().empty());
}

// ---- selection by mouse and keys

TEST_F(DBMTreeTest, PlainClicksSelectTheHitAloneAndASecondClickOnTheCaretToggles) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"お店"});
    EXPECT_EQ(t.view()->currentItem(), t.kind(1));
    t.click(t.type(2));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"線"});
    // The item is the caret and selected already, so this click toggles it off, and the next one
    // toggles it on again. A click on an item that is not the caret selects it alone instead.
    t.click(t.type(2));
    EXPECT_TRUE(t.selected().empty()) << "second click takes it away";
    t.click(t.type(2));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"線"}) << "third click gives it back";
    // Beside a label nothing is hit: the selection stays.
    const QRect row = t.view()->visualItemRect(t.kind(0));
    // 200 pixels in from the row's left edge is still within the 240 pixel wide tree and on the
    // same row, but beyond the short label.
    QTest::mouseClick(t.view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 200, row.center().y()));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"線"});
    EXPECT_EQ(t.view()->currentItem(), t.type(2));
}

TEST_F(DBMTreeTest, CtrlClicksInvertTheHitAndGiveTheFormerCaretItsStateBack) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(0));
    // Moving the caret would by itself disturb the state of the item it leaves. Here kind 0 was
    // the caret and was selected, so it must still be selected once kind 2 has become the caret.
    t.click(t.kind(2), Qt::ControlModifier);
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"一般", "景勝地"}));
    EXPECT_EQ(t.view()->currentItem(), t.kind(2));
    t.click(t.type(0), Qt::ControlModifier);
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"一般", "景勝地", "四角形"})) << "items on both branches";
    // Ctrl+click on a selected item that is not the caret: it leaves, the caret keeps its state.
    t.click(t.kind(0), Qt::ControlModifier);
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"景勝地", "四角形"}));
    EXPECT_EQ(t.view()->currentItem(), t.kind(0));
    // The pending Ctrl press decides on the button's release only.
    QTest::mousePress(t.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, t.labelPoint(t.kind(1)));
    // After the press alone nothing has changed yet; the release on the same item adds "お店".
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"景勝地", "四角形"}));
    QTest::mouseRelease(t.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, t.labelPoint(t.kind(1)));
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"お店", "景勝地", "四角形"}));
}

TEST_F(DBMTreeTest, KeysClearTheSelectionBeforeTheCaretMovesAndCtrlAloneDoesNot) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(0));
    t.click(t.kind(2), Qt::ControlModifier);
    t.view()->setFocus();
    // Pressing Ctrl on its own must leave the selection alone, or a Ctrl+click could never add to
    // it.
    QTest::keyClick(t.view(), Qt::Key_Control);
    EXPECT_EQ(t.selected(), (std::vector<std::string>{"一般", "景勝地"}));
    // The two chosen kinds are cleared first, then the caret goes from kind 2 up to kind 1, which
    // ends selected alone.
    QTest::keyClick(t.view(), Qt::Key_Up);
    EXPECT_EQ(t.selected(), std::vector<std::string>{"お店"});
    EXPECT_EQ(t.view()->currentItem(), t.kind(1));
    QTest::keyClick(t.view(), Qt::Key_F5);
    EXPECT_TRUE(t.selected().empty()) << "a key that moves nothing still clears";
}

TEST_F(DBMTreeTest, NoItemIsDraggedOutOfTheTree) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    int drags = 0;
    ui::setDragHook([&](QDrag&, Qt::DropActions) {
        ++drags;
        return Qt::IgnoreAction;
    });
    QWidget* vp = t.view()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, t.labelPoint(t.kind(1)));
    // The pointer goes 60 pixels down in steps of 5, well past the distance at which Qt begins a
    // drag, so a tree that allowed dragging would have called the hook.
    for (int dy = 5; dy <= 60; dy += 5) QTest::mouseMove(vp, t.labelPoint(t.kind(1)) + QPoint(0, dy));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, t.labelPoint(t.kind(1)) + QPoint(0, 60));
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(t.view()->dragEnabled());
}

// ---- what the list gets

TEST_F(DBMTreeTest, TheSelectionReachesTheListAsArraysOfOnes) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    t.click(t.spotRoot());
    EXPECT_EQ(rawBools(l.ctrl->selectAttrib()), (std::vector<int16_t>{1, 1, 1})) << "the root stands for every kind";
    EXPECT_FALSE(DBMTreeCtrl::isSelected(t.kind(0)));
    // Ten zeros, one for each figure type: the figure branch is shown but has nothing chosen.
    EXPECT_EQ(rawBools(l.ctrl->selectObjectType()), std::vector<int16_t>(10, 0));
    EXPECT_EQ(l.ctrl->listNum(), static_cast<int32_t>(db.spots.size()));
    t.click(t.kind(2));
    t.click(t.type(1), Qt::ControlModifier);
    EXPECT_EQ(rawBools(l.ctrl->selectAttrib()), (std::vector<int16_t>{0, 0, 1}));
    EXPECT_EQ(rawBools(l.ctrl->selectObjectType()), (std::vector<int16_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The expected rows are the spots of kind 2 by name, followed by the one figure of type 1.
    // Spots come before figures in the list.
    std::vector<std::string> expected = spotNamesOfKind(2);
    expected.push_back(db.figures[1].name);
    EXPECT_EQ(l.names(), expected);
    t.click(t.objectRoot());
    // The root of the figure branch stands for all ten types, just as the spot root stands for the
    // kinds. The plain click also took the selection away from kind 2, so ten rows remain.
    EXPECT_EQ(rawBools(l.ctrl->selectObjectType()), std::vector<int16_t>(10, 1));
    EXPECT_EQ(l.ctrl->listNum(), 10);
    EXPECT_EQ(rawBools(t.ctrl->typeSelection()), std::vector<int16_t>(10, 1)) << "the tree keeps its own";
    // Pattern 2 sends no object array; the list named by its list view's id is found too.
    t.ctrl->setViewPattern(2);
    t.ctrl->setAttachList(l.ctrl->listWindow());
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    EXPECT_EQ(rawBools(l.ctrl->selectAttrib()), (std::vector<int16_t>{0, 1, 0}));
    // An empty variant and not ten zeros: zeros would say that the branch is shown with nothing
    // chosen, while this says that there is no figure branch.
    EXPECT_EQ(l.ctrl->selectObjectType().type(), com::VT_EMPTY);
    EXPECT_EQ(l.names(), spotNamesOfKind(1));
    // Patterns without a branch send nothing.
    t.ctrl->setViewPattern(4);
    t.ctrl->refreshTree();
    // The list still shows the spots of kind 1 although the tree was rebuilt without any branch.
    EXPECT_EQ(l.names(), spotNamesOfKind(1));
}

// ---- the rules

TEST_F(DBMTreeTest, RulesFollowTheSelectionAndThePattern) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    ASSERT_TRUE(t.ctrl->createAttrib());  // an empty kind at position 3
    // The paste rule looks at the clipboard, so it is emptied to make canPaste false for each case
    // below.
    QApplication::clipboard()->clear();
    // `cut` is checked for copying too, and `edit` for making a kind the default. An empty kind
    // can be deleted but not cut, as it holds nothing to put on the clipboard. Kinds and figure
    // types chosen together cannot be cut but can be deleted.
    struct Case {
        const char* what;
        std::vector<QTreeWidgetItem*> items;
        QTreeWidgetItem* caret;
        bool cut, del, edit;
    } cases[] = {
        {"nothing", {}, t.spotRoot(), false, false, false},
        {"a kind with spots", {t.kind(1)}, t.kind(1), true, true, true},
        {"the empty kind", {t.kind(3)}, t.kind(3), false, true, true},
        {"the spot root", {t.spotRoot()}, t.spotRoot(), true, true, false},
        {"a figure type", {t.type(3)}, t.type(3), true, true, false},
        {"both branches", {t.kind(1), t.type(3)}, t.kind(1), false, true, true},
    };
    for (const Case& c : cases) {
        t.selectOnly(c.items);
        // The caret is placed apart from the selection, because with nothing selected it still
        // stands somewhere: the first case has it on the spot root.
        t.view()->setCurrentItem(c.caret);
        EXPECT_EQ(t.ctrl->canCut(), c.cut) << c.what;
        EXPECT_EQ(t.ctrl->canCopy(), c.cut) << c.what;
        EXPECT_EQ(t.ctrl->canDelete(), c.del) << c.what;
        EXPECT_EQ(t.ctrl->canEditAttrib(), c.edit) << c.what;
        EXPECT_EQ(t.ctrl->canDefaultAttrib(), c.edit) << c.what;
        EXPECT_TRUE(t.ctrl->canCreateAttrib());
        EXPECT_FALSE(t.ctrl->canPaste()) << c.what << ": nothing on the clipboard";
    }
    // A rule stores the selection in the kinds' flags, as the view query reads them.
    t.selectOnly({t.kind(1)});
    ASSERT_TRUE(t.ctrl->canCut());
    // Four kinds, with the one made above. A flag starts at -1, so a call that left it untouched
    // would read as set and fail the check for kinds 0, 2 and 3.
    for (uint32_t i = 0; i < 4; ++i) {
        int flag = -1;
        kinds().GetAttribSelectFlag(i, flag);
        EXPECT_EQ(flag != 0, i == 1) << "kind " << i;
    }
    engine().setEditableFlag(false);
    EXPECT_FALSE(t.ctrl->canCut());
    EXPECT_FALSE(t.ctrl->canDelete());
    EXPECT_FALSE(t.ctrl->canCreateAttrib());
    engine().setEditableFlag(true);
    // Without a branch shown every rule that needs one fails.
    t.ctrl->setViewPattern(0);
    t.ctrl->refreshTree();
    EXPECT_FALSE(t.ctrl->canCut());
    EXPECT_FALSE(t.ctrl->canDelete());
    EXPECT_FALSE(t.ctrl->canCreateAttrib());
    EXPECT_FALSE(t.ctrl->canEditAttrib());
    clearLog();
    EXPECT_FALSE(t.ctrl->copy());
    EXPECT_FALSE(t.ctrl->createAttrib());
    // One beep for each of the two refused commands. With the database closed the same commands
    // are silent.
    EXPECT_EQ(beeps, 2);
}

TEST_F(DBMTreeTest, ADatabaseWithoutKindsHasTheRootAloneAndCreateMakesTheFirst) {
    engine().CloseDB();
    // The old file is removed so that the builder makes a new one at the same path, this time
    // without spots and figures.
    std::filesystem::remove(db.path);
    openDb({.spotCount = 0, .figures = false});
    // Deletes from the last position to the first: 2, 1, 0. Going upwards would shift the
    // remaining kinds under the loop. It works on the kind table directly, since the tree's own
    // delete keeps the default kind.
    for (uint32_t i = 3; i-- > 0;) { ASSERT_EQ(kinds().DeleteAttrib(i), reclib::kOk); }
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    ASSERT_EQ(t.ctrl->kindItems().size(), 1u);
    EXPECT_EQ(t.spotRoot()->childCount(), 0);
    t.click(t.spotRoot());
    // With no kinds there is no array to send, so even the chosen root gives an empty variant.
    EXPECT_EQ(t.ctrl->kindSelection().type(), com::VT_EMPTY);
    EXPECT_FALSE(t.ctrl->canEditAttrib());
    ASSERT_TRUE(t.ctrl->createAttrib());
    EXPECT_EQ(kindNames(), std::vector<std::string>{"新規種別"});
    ASSERT_EQ(t.spotRoot()->childCount(), 1);
    EXPECT_EQ(t.view()->currentItem(), t.kind(0));
    EXPECT_TRUE(t.ctrl->canEditAttrib());
}

// ---- copy, paste and delete

TEST_F(DBMTreeTest, CopyOfAKindPutsItsSpotsOnTheClipboardAndPasteStoresThemInAnotherKindInOneStep) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    ASSERT_TRUE(t.ctrl->copy());
    // Read back through the shared data format and not through the tree: kind 1 holds spots 1 and
    // 4, hence two elements.
    const auto clipped = elements(chartview::spotsOfData(*QApplication::clipboard()->mimeData()));
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_FALSE(t.ctrl->canPaste()) << "spots copied from the same kind";
    clearLog();
    // Pasting into the kind the spots came from is refused with one beep, in line with canPaste.
    EXPECT_FALSE(t.ctrl->paste());
    EXPECT_EQ(beeps, 1);
    const int32_t before = count(true);
    t.click(t.kind(2));
    ASSERT_TRUE(t.ctrl->canPaste());
    ASSERT_TRUE(t.ctrl->paste());
    EXPECT_EQ(count(true), before + 2);
    // The pasted spots keep their names, so the target kind now lists its own two names and the
    // two of kind 1, four in all. They are sorted again because the list orders the mixture by
    // name.
    std::vector<std::string> expected = spotNamesOfKind(1);
    for (const auto& n : spotNamesOfKind(2)) expected.push_back(n);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(l.names(), expected) << "the list shows the kind with its new spots";
    // A single undo takes back both pasted spots, which shows that the paste was one step.
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(count(true), before);
}

TEST_F(DBMTreeTest, CutTakesAKindWithItsSpotsAndPasteBringsTheSpotsBackIntoAnother) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(2));
    ASSERT_TRUE(t.ctrl->cut());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店"}));
    // Six spots less the two of the cut kind. The kind itself is gone as well, so the paste below
    // goes to kind 1 and brings the count back to six.
    EXPECT_EQ(count(true), static_cast<int32_t>(db.spots.size()) - 2);
    EXPECT_EQ(elements(chartview::spotsOfData(*QApplication::clipboard()->mimeData())).size(), 2u);
    t.click(t.kind(1));
    ASSERT_TRUE(t.ctrl->paste());
    EXPECT_EQ(count(true), static_cast<int32_t>(db.spots.size()));
    // Figures of one type cut alone.
    t.click(t.type(7));
    ASSERT_TRUE(t.ctrl->cut());
    EXPECT_FALSE(connection().GetObjectTable().IsExist(db.figures[7].id));
    EXPECT_EQ(kindNames().size(), 2u);
}

TEST_F(DBMTreeTest, PasteOntoAFigureTypeStoresFiguresAndSkipsTheSpots) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    // The clipboard holds one spot and one figure together. The target's branch decides which of
    // them a paste takes: on figure type 3 the figure is stored and the spot left out.
    ASSERT_TRUE(engine().CopyToClipboard(
        arrayOf({longForm(kKindSpot, db.spots[2].id), longForm(kKindObject, db.figures[3].id)})));
    const int32_t spots = count(true), figures = count(false);
    t.click(t.type(0));
    EXPECT_FALSE(t.ctrl->canPaste()) << "no figure of that type";
    t.click(t.type(3));
    ASSERT_TRUE(t.ctrl->canPaste());
    ASSERT_TRUE(t.ctrl->paste());
    EXPECT_EQ(count(true), spots);
    EXPECT_EQ(count(false), figures + 1);
    t.click(t.objectRoot());
    EXPECT_TRUE(t.ctrl->canPaste()) << "the root takes any figure";
    t.click(t.spotRoot());
    EXPECT_FALSE(t.ctrl->canPaste()) << "the spot root is no target";
    // With items on both branches the spot branch alone gives the target.
    t.selectOnly({t.kind(1), t.type(3)});
    // The copied spot belongs to kind 2. With kind 1 and type 3 chosen the target is kind 1, so
    // the paste is allowed; with kind 2 in its place it is the spot's own kind and refused,
    // although type 3 would take the figure.
    EXPECT_TRUE(t.ctrl->canPaste()) << "the spot's kind is not the target";
    t.selectOnly({t.kind(2), t.type(3)});
    EXPECT_FALSE(t.ctrl->canPaste()) << "the spot's own kind, whatever the figure type";
}

TEST_F(DBMTreeTest, PasteRefusesDataItMustNotTake) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(2));
    // Each case gives a function and not finished data, because the clipboard takes ownership of
    // the QMimeData it is handed. Every case but the first starts from a real spot of kind 1,
    // which the chosen kind 2 would otherwise accept, so the refusal comes from the one thing
    // changed.
    struct Case {
        const char* what;
        std::function<QMimeData*()> make;
    } cases[] = {
        {"no spot format",
         [] {
             auto* d = new QMimeData;
             d->setText("x");
             return d;
         }},
        {"the ignore format",
         [&] {
             auto* d = new QMimeData;
             chartview::putSpots(*d, arrayOf({longForm(kKindSpot, db.spots[1].id)}));
             chartview::putIgnore(*d);
             return d;
         }},
        {"another process's payload",
         [&] {
             auto* d = new QMimeData;
             chartview::putSpots(*d, arrayOf({longForm(kKindSpot, db.spots[1].id)}));
             QByteArray bytes = d->data(chartview::kSpotObjectFormat);
             // The writer's process id lies in bytes 8 to 15.
             for (int i = 8; i < 16 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
             d->setData(chartview::kSpotObjectFormat, bytes);
             return d;
         }},
        {"no database record",
         [&] {
             Ptr<com::IDispatch> s = longForm(kKindSpot, db.spots[1].id);
             com::putProperty(s.get(), kAttribute, int32_t{1});
             auto* d = new QMimeData;
             chartview::putSpots(*d, arrayOf({s}));
             return d;
         }},
    };
    const int32_t before = count(true);
    for (const Case& c : cases) {
        QApplication::clipboard()->setMimeData(c.make());
        clearLog();
        EXPECT_FALSE(t.ctrl->canPaste()) << c.what;
        // Both are asked, but one beep is expected: canPaste answers silently and the refused
        // paste makes the sound.
        EXPECT_FALSE(t.ctrl->paste()) << c.what;
        EXPECT_EQ(beeps, 1) << c.what;
        EXPECT_EQ(count(true), before) << c.what;
    }
}

TEST_F(DBMTreeTest, DeleteWithTheRootKeepsTheDefaultKindAndKindsOfKeptSpots) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    // Two spots now resist deletion for different reasons: spot 0 is locked in the database, spot
    // 1 is held by the card. The first lies in kind "一般", the second in "お店".
    engine().LockCardRecord(kKindSpot, db.spots[1].id);  // held by an open card, kind "お店"
    t.click(t.spotRoot());
    clearLog();
    ASSERT_TRUE(t.ctrl->deleteSelection());
    // One message for the spots that stay and one for the default kind, each with its beep,
    // however many spots are concerned.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"開かれている又はロックされている\nスポットは処理が実行出来ませんでした。",
                                        "デフォルト種別は削除出来ませんでした。"}));
    EXPECT_EQ(beeps, 2);
    // Of the six spots 2, 3, 4 and 5 go. "景勝地" has lost its spots and is deleted, "お店" stays
    // because spot 1 still belongs to it, and "一般" stays as the default.
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店"}));
    EXPECT_EQ(count(true), 2) << "the locked spot 0 and the card's spot 1 stay";
    // The spot root stands for the kinds alone, so no figure is touched.
    EXPECT_EQ(count(false), static_cast<int32_t>(db.figures.size()));
    EXPECT_EQ(t.spotRoot()->childCount(), 2) << "rebuilt";
    // The rebuild keeps the root chosen: the list shows the spots that stay, and the undo's
    // refresh keeps it too, so the list shows every spot again without a click.
    EXPECT_EQ(l.ctrl->listNum(), 2) << "the rebuild lost the root's choice";
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    EXPECT_EQ(count(true), static_cast<int32_t>(db.spots.size()));
    EXPECT_EQ(t.spotRoot()->childCount(), 3) << "the engine's change refreshes the tree";
    EXPECT_EQ(l.ctrl->listNum(), static_cast<int32_t>(db.spots.size())) << "the undo lost the root's choice";
}

// A kind chosen alone and deleted, then the undo: the kind comes back chosen, so the list shows its
// spots again without a click.
TEST_F(DBMTreeTest, AnUndoOfADeletionKeepsWhatTheTreeHadChosen) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    // Counted from the builder's record before anything is deleted, and checked to be above 0,
    // because an empty list would make the comparisons below pass for nothing.
    const auto spotsOfLast = static_cast<int32_t>(spotNamesOfKind(2).size());
    ASSERT_GT(spotsOfLast, 0);
    t.click(t.kind(2));
    ASSERT_EQ(l.ctrl->listNum(), spotsOfLast);
    ASSERT_TRUE(t.ctrl->deleteSelection());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店"}));
    ASSERT_TRUE(engine().Undo());
    ASSERT_EQ(t.spotRoot()->childCount(), 3);
    EXPECT_EQ(l.ctrl->listNum(), spotsOfLast) << "the kind brought back is not chosen";
    EXPECT_EQ(t.view()->currentItem(), t.kind(2));
}

TEST_F(DBMTreeTest, DeletingTwoAdjacentKindsRemovesExactlyThoseWithTheirSpotsAndTheChosenFigures) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    // Adds an empty kind behind the two that are deleted. If the first deletion shifted the
    // positions and the second still used its old one, this kind would go in place of "景勝地", and
    // the check of the names would show it.
    ASSERT_TRUE(t.ctrl->createAttrib());
    t.click(t.kind(1));
    t.click(t.kind(2), Qt::ControlModifier);
    t.click(t.type(4), Qt::ControlModifier);
    clearLog();
    ASSERT_TRUE(t.ctrl->deleteSelection());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "新規種別"}));
    // The four spots of kinds 1 and 2 are gone, and spots 0 and 3 of "一般" are left.
    EXPECT_EQ(count(true), 2);
    EXPECT_EQ(count(false), static_cast<int32_t>(db.figures.size()) - 1);
    EXPECT_FALSE(connection().GetObjectTable().IsExist(db.figures[4].id));
    // The default kind among the chosen: it stays, the message says so.
    t.click(t.kind(0));
    // Chooses the default kind together with the one made above. Spot 3 and the new kind go; the
    // locked spot 0 and the default kind stay, with a message for each.
    t.click(t.kind(1), Qt::ControlModifier);
    clearLog();
    ASSERT_TRUE(t.ctrl->deleteSelection());
    EXPECT_EQ(messages,
              (std::vector<std::string>{"開かれている又はロックされている\nスポットは処理が実行出来ませんでした。",
                                        "デフォルト種別は削除出来ませんでした。"}));
    EXPECT_EQ(kindNames(), std::vector<std::string>{"一般"});
    EXPECT_EQ(count(true), 1) << "the locked spot stays";
}

// ---- a kind of many spots deleted as one unit of work

// Adds `count` spots of the kind (by position) in one transaction; answers the kind's spot count.
int32_t addSpots(size_t kind, const torvek_testing::SpotDb& db, int count) {
    // Writes with plain SQL through the engine's own database object, so no undo step of the
    // tree's commands is involved. `kind` is a position and is turned into the stored id through
    // kindIds.
    dao::Database* dao = nullptr;
    CDBMEngine::instance().connection().GetDaoDatabase(dao);
    // One transaction around the whole loop, as a commit for each of the 3000 rows would write the
    // file that many times. The rows are inserted unlocked, so a deletion is free to take them.
    dao->beginTrans();
    for (int i = 0; i < count; ++i)
        dao->execute(
            "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
            "create_date, update_date) VALUES (?, ?, 13, ?, ?, False, True, 45000, 45000)",
            dao::kFailOnError,
            {dao::Value::text("多数" + std::to_string(i)), dao::Value::integer(db.kindIds[kind]),
             dao::Value::integer(503000000 + i * 16), dao::Value::integer(128000000 + i * 16)});
    dao->commitTrans();
    // Counts the kind afterwards, so the builder's own spots are included: 3000 added to kind 2
    // give 3002.
    auto rows = dao->openRecordset(
        "SELECT Count(*) AS n FROM spot WHERE attrib_id = " + std::to_string(db.kindIds[kind]), dao::kOpenSnapshot);
    return static_cast<int32_t>(rows->rawValue(0).asInteger());
}

// What SQLite's own check says of the file ("ok" when whole), read beside the engine's connection.
std::string integrityOf(const std::string& path) {
    // Opens a second, read-only connection, so the answer comes from the file and not from what
    // the engine remembers. If any step fails the answer stays "cannot open", which no test
    // accepts as "ok".
    sqlite3* plain = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(plain, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Finalizing a null statement does nothing, so this is right also after a failed prepare.
        // The connection is closed in either case, since SQLite can hand out a handle even when
        // the open fails.
        sqlite3_finalize(st);
    }
    sqlite3_close(plain);
    return answer;
}

// The test's database with 3000 more spots in the kind, copied onto the small filesystem and opened
// there by the engine, for a command to meet a disk that fills.
fs::path openedOnSmallDisk(torvek_testing::SmallDisk& disk, const torvek_testing::SpotDb& db, DBMEngineCtrl& engineCtrl,
                           size_t kind) {
    // The order matters: the spots go in through the open connection, then the engine closes the
    // file, and then it is copied, so that the copy holds the finished rows. From here on the
    // engine works on the copy and not on db.path.
    addSpots(kind, db, 3000);
    CDBMEngine::instance().CloseDB();
    const fs::path copy = disk.dir() / "spots.dbm";
    fs::copy_file(db.path, copy);
    EXPECT_EQ(engineCtrl.openDB(copy.string()), 0);
    return copy;
}

// A write the full disk refused leaves the file whole, with no journal once it is closed.
void expectLeftWhole(torvek_testing::SmallDisk& disk, const fs::path& copy) {
    // The space is given back first, so that the close and the check do not meet the full disk
    // themselves. The journal is looked for after the close; SQLite names it after the database
    // with "-journal" added, and one left behind would be rolled back at the next open.
    disk.free();
    CDBMEngine::instance().CloseDB();
    EXPECT_FALSE(fs::exists(copy.string() + "-journal")) << "a journal was left behind";
    EXPECT_EQ(integrityOf(copy.string()), "ok");
}

// The kind "景勝地" with a few thousand spots, deleted from the tree and stopped after its first
// batches, as the user's Cancel in the progress window and a logout stop it: every spot and the
// kind stay, the file is whole, the engine takes the next step, and that step's undo brings back
// what it deleted.
TEST_F(DBMTreeTest, AKindDeletionStoppedMidwayLeavesEverySpotAndTheUndoUsable) {
    SitedTree t(host);
    const int32_t many = addSpots(2, db, 3000);
    const int32_t all = count(true);
    // Lets the progress window come up at once instead of after the usual delay, so the stopper
    // has a window to act on however fast the deletion runs. The setting belongs to the class and
    // not to this test, so it is put back below.
    CDBMEngine::setProgressAfterForTest(std::chrono::milliseconds(0));
    // Two ways to stop the same work: a real click on the button whose object name is "Cancel",
    // and the flag that says the session is ending. The second leaves the window alone.
    struct Case {
        const char* what;
        std::function<void(QWidget& progress)> stop;
    } cases[] = {
        {"Cancel pressed",
         [](QWidget& progress) { QTest::mouseClick(progress.findChild<QPushButton*>("Cancel"), Qt::LeftButton); }},
        {"the session ends", [](QWidget&) { docview::setSessionEnding(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.ctrl->refreshTree();
        t.selectOnly({t.kind(2)});
        // Stopped once it has deleted some spots (its bar moves only as it deletes).
        recgrid_test::UnitStopper stopper(c.stop);
        clearLog();
        // The answer is true even though the work is stopped and rolled back, so the test judges
        // the outcome by the counts and not by this result.
        ASSERT_TRUE(t.ctrl->deleteSelection());
        // The flag holds for the whole process, and left set it would stop the deletions that
        // follow as well.
        docview::setSessionEnding(false);
        EXPECT_TRUE(stopper.stopped()) << "no progress window showed";
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        // Spots had already been deleted when the stop came, so an unchanged count means that the
        // whole unit was rolled back, not that it never began.
        EXPECT_EQ(count(true), all) << "a stopped deletion took spots";
        EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
        EXPECT_FALSE(engine().IsBusy());
        EXPECT_EQ(integrityOf(db.path), "ok");
    }
    CDBMEngine::setProgressAfterForTest(CDBMEngine::kProgressAfter);
    // The next deletion runs through, and its undo brings every spot back.
    t.ctrl->refreshTree();
    t.selectOnly({t.kind(2)});
    ASSERT_TRUE(t.ctrl->deleteSelection());
    // With the six built spots `all` is 3006 and `many` is 3002, so the four spots of the other
    // two kinds are left.
    EXPECT_EQ(count(true), all - many);
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店"}));
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(count(true), all);
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    EXPECT_EQ(integrityOf(db.path), "ok");
}

// The disk fills while a kind of many spots is deleted: nothing is deleted, the file is whole, and
// the user hears which file and why.
TEST_F(DBMTreeTest, AKindDeletionOnADiskThatFillsLeavesTheDatabaseAsItWasAndSaysWhy) {
    torvek_testing::SmallDisk disk("full-tree-disk", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path copy = openedOnSmallDisk(disk, db, *engineCtrl, 2);
    // Counted on the copy, which is now the open database, and before the disk is filled.
    const int32_t all = count(true);
    // Room for a few pages of the journal, not for the pages the deletion changes.
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(2));
    clearLog();
    // Answers true although nothing is deleted; the failure is told by the message, which names
    // the copy's path and the reason.
    ASSERT_TRUE(t.ctrl->deleteSelection());
    EXPECT_EQ(messages, std::vector<std::string>{"レコードをデータベースから削除できませんでした。\n" + copy.string() +
                                                 "\nディスクに空きがありません。"});
    EXPECT_EQ(count(true), all) << "spots were deleted on a full disk";
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    expectLeftWhole(disk, copy);
}

// Every row of a table the condition picks, each column as text, read beside the engine's connection.
std::vector<std::string> rowsOf(const std::string& path, const std::string& select) {
    // Reads the file through a connection of its own, so what is compared is what was committed.
    // The columns are joined with "|" and a null becomes "NULL": a row of 7, null and 3 reads
    // "7|NULL|3".
    sqlite3* plain = nullptr;
    std::vector<std::string> rows;
    sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(plain, select.c_str(), -1, &st, nullptr), SQLITE_OK) << select;
    // The check of `st` ends the loop at once when the statement could not be prepared; the failed
    // EXPECT above has then already named the query. Each column is copied into the row before the
    // next step, which makes SQLite's text pointers invalid.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = sqlite3_column_text(st, i);
            row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(plain);
    return rows;
}

// What a move between kinds must keep of each spot row: all but its flags and update stamp.
const char* const kSpotRowsInFile =
    "SELECT spot_id, name, reading, keyword, longitude, latitude, pref_code, create_date, attrib_id FROM spot "
    "ORDER BY spot_id";

// The rows with the kind (the last column) of those whose key is among `moved` set to `kind`.
std::vector<std::string> movedInto(std::vector<std::string> rows, const std::vector<std::string>& moved,
                                   const std::string& kind) {
    // Relies on the column order of kSpotRowsInFile, with the key first and the kind last. With
    // "7" in `moved` and the kind "3", the row "7|a|2" becomes "7|a|3". Since the first and the
    // last separator are used, a "|" inside a name does no harm. The rows come by value, so the
    // caller's list stays as it was.
    for (std::string& row : rows)
        if (std::find(moved.begin(), moved.end(), row.substr(0, row.find('|'))) != moved.end())
            row = row.substr(0, row.rfind('|') + 1) + kind;
    return rows;
}

// A kind cut and its spots pasted into another kind of the same file: the spots move there as they
// were, with their keys (what cards and links name) and their links, and one undo puts the kind and
// its spots back where the cut took them.
TEST_F(DBMTreeTest, ACutKindsSpotsPastedIntoAnotherKindKeepTheirKeysAndAnUndoPutsThemBack) {
    SitedTree t(host);
    addSpots(2, db, 600);
    const std::string kind2 = std::to_string(db.kindIds[2]), kind1 = std::to_string(db.kindIds[1]);
    dao::Database* dao = nullptr;
    connection().GetDaoDatabase(dao);
    // Gives each spot of the kind a link that names it by its key. If the paste made new rows with
    // new keys, these links would no longer fit, which the comparison of the link table is there
    // to show.
    dao->execute(
        "INSERT INTO link (link_table_id, link_record_id, linked_table_id, linked_record_id, link_string) "
        "SELECT 1, spot_id, 0, 0, 'photo.jpg' FROM spot WHERE attrib_id = " +
            kind2,
        dao::kFailOnError);
    const std::string spots = kSpotRowsInFile;
    const std::string links = "SELECT * FROM link ORDER BY rowid";
    const auto spotsBefore = rowsOf(db.path, spots), linksBefore = rowsOf(db.path, links);
    const auto moved = rowsOf(db.path, "SELECT spot_id FROM spot WHERE attrib_id = " + kind2 + " ORDER BY spot_id");
    // The builder's two spots and the 600 added. The count makes sure that the comparison below
    // really concerns moved rows.
    ASSERT_EQ(moved.size(), 602u);
    t.ctrl->refreshTree();
    t.selectOnly({t.kind(2)});
    ASSERT_TRUE(t.ctrl->cut());
    t.ctrl->refreshTree();
    t.selectOnly({t.kind(1)});
    ASSERT_TRUE(t.ctrl->paste());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店"}));
    // The expected rows are the old ones with the last column changed for the moved keys. A lost,
    // doubled or renumbered spot would make the two lists differ.
    EXPECT_EQ(rowsOf(db.path, spots), movedInto(spotsBefore, moved, kind1))
        << "moved as they were, with their keys; only their kind changed";
    EXPECT_EQ(rowsOf(db.path, links), linksBefore);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // One call takes back the cut and the paste together: the kind exists again and its spots are
    // in it.
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    EXPECT_EQ(rowsOf(db.path, spots), spotsBefore);
    EXPECT_EQ(rowsOf(db.path, links), linksBefore);
    EXPECT_EQ(integrityOf(db.path), "ok");
}

// Goes through three refusals, each with its own text: a database that may not be edited, nothing
// selected, and a figure held by an open card. The Delete key takes the same path as the command,
// and like other keys it clears the selection.
TEST_F(DBMTreeTest, DeleteRefusalsAndTheDeleteKey) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.kind(2));
    engine().setEditableFlag(false);
    clearLog();
    EXPECT_FALSE(t.ctrl->deleteSelection());
    std::string file;
    engine().connection().GetDBFileName(file);
    const std::string refusal = "データベースは編集出来ません\n" + file;  // the file on a line of its own
    EXPECT_EQ(messages, std::vector<std::string>{refusal});
    t.view()->setFocus();
    QTest::keyClick(t.view(), Qt::Key_Delete);
    EXPECT_EQ(messages, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(beeps, 2);
    // Even a refused deletion by key ends with nothing selected, which is the state the next check
    // starts from.
    EXPECT_TRUE(t.selected().empty()) << "the key clears the selection";
    engine().setEditableFlag(true);
    clearLog();
    // The database can be edited again, but nothing is chosen any more, so the command fails with
    // a different message.
    EXPECT_FALSE(t.ctrl->deleteSelection());
    EXPECT_EQ(messages, std::vector<std::string>{"開かれている又はロックされています。\n処理が実行出来ません。"});
    // The key deletes the figures of a chosen type, in a step of its own.
    t.ctrl->setViewPattern(3);
    t.ctrl->refreshTree();
    t.click(t.type(5));
    engine().LockCardRecord(kKindObject, db.figures[5].id);
    clearLog();
    QTest::keyClick(t.view(), Qt::Key_Delete);
    EXPECT_EQ(messages,
              std::vector<std::string>{"開かれている又はロックされている\n図形は処理が実行出来ませんでした。"});
    engine().UnlockCardRecord();
    t.click(t.type(6));
    QTest::keyClick(t.view(), Qt::Key_Delete);
    EXPECT_FALSE(connection().GetObjectTable().IsExist(db.figures[6].id));
    // Brings back the figure of type 6 alone; type 5 was never deleted, because its card was open.
    ASSERT_TRUE(engine().Undo());
    EXPECT_TRUE(connection().GetObjectTable().IsExist(db.figures[6].id));
}

// ---- kinds

TEST_F(DBMTreeTest, CreateAttribAppendsANewKindAsTheCaretWithoutTellingTheList) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    // Remembers what the list shows for kind 1. Creating a kind selects the new, empty one in the
    // tree, and a list that was told of it would lose these rows.
    const auto listed = l.names();
    ASSERT_TRUE(t.ctrl->createAttrib());
    EXPECT_EQ(kindNames().back(), "新規種別");
    ASSERT_EQ(t.spotRoot()->childCount(), 4);
    EXPECT_EQ(text(t.kind(3)), "新規種別");
    EXPECT_EQ(DBMTreeCtrl::imageOf(t.kind(3)), kTreeImageFirstKind + 3);
    EXPECT_EQ(t.view()->currentItem(), t.kind(3));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"新規種別"});
    int32_t icon = 0, first = 0;
    kinds().GetAttribIcon(uint32_t{3}, icon);
    kinds().GetIconTable().GetIconID(0, first);
    // The new kind takes the first icon of the icon table.
    EXPECT_EQ(icon, first);
    EXPECT_EQ(l.names(), listed);
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(kindNames().size(), 3u);
}

// A new kind the full disk does not take: said with the database's file and why, and the tree
// shows no kind the database does not hold.
TEST_F(DBMTreeTest, ANewKindTheFullDiskRefusesIsToldWithTheFileAndWhy) {
    torvek_testing::SmallDisk disk("full-kind-disk", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    engine().CloseDB();
    const fs::path copy = disk.dir() / "spots.dbm";
    fs::copy_file(db.path, copy);
    ASSERT_EQ(engineCtrl->openDB(copy.string()), 0);
    // Filled completely and after the open, so that the insert of the new kind is what fails and
    // not the opening of the file.
    ASSERT_TRUE(disk.fill());
    SitedTree t(host);
    t.ctrl->refreshTree();
    clearLog();
    // True although nothing was stored, as with a deletion on a full disk: the message and its one
    // beep tell the user, and the kinds in the database and in the tree are still three.
    EXPECT_TRUE(t.ctrl->createAttrib());
    EXPECT_EQ(messages, std::vector<std::string>{"新規種別をデータベースに保存できませんでした。\n" + copy.string() +
                                                 "\nディスクに空きがありません。"});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    EXPECT_EQ(t.spotRoot()->childCount(), 3);
}

TEST_F(DBMTreeTest, EditAttribStoresTheDialogsNameMemoAndIconOnOkOnly) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    t.ctrl->refreshTree();
    t.click(t.kind(2));
    int32_t otherIcon = 0;
    kinds().GetAttribIcon(uint32_t{1}, otherIcon);
    // The three cases build on each other: the first changes nothing, the second leaves the kind
    // with an empty name, and the third starts from that empty name, which the hook finds in the
    // dialog.
    struct Case {
        const char* name;
        int result;
    } cases[] = {{"", QDialog::Rejected}, {"", QDialog::Accepted}, {"海辺", QDialog::Accepted}};
    for (const Case& c : cases) {
        // Acts as the user in the properties dialog: checks the name it opens with, fills in name,
        // memo and icon, and ends it with the case's result. The fields are filled on Cancel too,
        // so that case shows that the entries are dropped. Any other dialog is rejected.
        ui::setDialogHook([&](QDialog& d) {
            auto* dialog = dynamic_cast<CAttribPropDialog*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            EXPECT_EQ(dialog->nameEdit()->text().toStdString(), kindNames()[2]);
            dialog->nameEdit()->setText(QString::fromUtf8(c.name));
            dialog->memoEdit()->setText(QStringLiteral("memo"));
            dialog->setIconId(otherIcon);
            if (c.result == QDialog::Accepted) dialog->accept();
            return c.result;
        });
        // Empties the list by hand, so its rows afterwards show whether the edit sent the
        // selection again: none after Cancel, those of kind 2 after OK.
        l.ctrl->takeTreeSelection(nullptr, nullptr);
        const std::string before = kindNames()[2];
        ASSERT_TRUE(t.ctrl->editAttrib());
        if (c.result == QDialog::Rejected) {
            EXPECT_EQ(kindNames()[2], before);
            EXPECT_EQ(l.ctrl->listNum(), 0) << "the list is not told";
            continue;
        }
        EXPECT_EQ(kindNames()[2], c.name) << "an empty name is a name";
        EXPECT_EQ(text(t.kind(2)), c.name);
        std::string memo;
        kinds().GetAttribComment(uint32_t{2}, memo);
        EXPECT_EQ(memo, "memo");
        int32_t icon = 0;
        kinds().GetAttribIcon(uint32_t{2}, icon);
        EXPECT_EQ(icon, otherIcon);
        // Kind 2 was given the icon of kind 1, so the two images must now agree, which shows that
        // the tree's image was redrawn and not just the stored number changed.
        EXPECT_EQ(t.ctrl->images()[kTreeImageFirstKind + 2].pixel(8, 8),
                  t.ctrl->images()[kTreeImageFirstKind + 1].pixel(8, 8));
        EXPECT_EQ(l.names(), spotNamesOfKind(2)) << "the list is told";
    }
    // Takes back the third case alone: the name returns to the empty one of the second case and
    // not to "景勝地".
    ASSERT_TRUE(engine().Undo());
    EXPECT_EQ(kindNames()[2], "") << "one step per edit";
}

TEST_F(DBMTreeTest, DefaultAttribMovesTheBoldWithoutAnUndoStep) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    t.click(t.spotRoot());
    clearLog();
    EXPECT_FALSE(t.ctrl->defaultAttrib()) << "the root is no kind";
    EXPECT_EQ(beeps, 1);
    // Empties the undo list first, so that CanUndo being false at the end shows that setting the
    // default kind adds no step.
    engine().ResetUndo();
    t.click(t.kind(2));
    ASSERT_TRUE(t.ctrl->defaultAttrib());
    EXPECT_FALSE(t.kind(0)->font(0).bold());
    EXPECT_TRUE(t.kind(2)->font(0).bold());
    int32_t id = 0;
    kinds().GetDefaultAttrib(id);
    EXPECT_EQ(id, db.kindIds[2]);
    EXPECT_FALSE(engine().CanUndo());
}

// Creating a kind in one tree leaves the other as it was, still with three kinds, until its own
// refresh reads the fourth. Its image list then holds 12 + 4 = 16.
TEST_F(DBMTreeTest, RefreshShowsAKindAnotherTreeAdded) {
    SitedTree a(host), b(host, QRect(300, 0, 200, 300));
    a.ctrl->refreshTree();
    b.ctrl->refreshTree();
    b.click(b.spotRoot());
    ASSERT_TRUE(b.ctrl->createAttrib());
    EXPECT_EQ(a.spotRoot()->childCount(), 3);
    a.ctrl->refreshTree();
    ASSERT_EQ(a.spotRoot()->childCount(), 4);
    EXPECT_EQ(text(a.kind(3)), "新規種別");
    EXPECT_EQ(DBMTreeCtrl::imageOf(a.kind(3)), kTreeImageFirstKind + 3);
    EXPECT_EQ(a.ctrl->images().size(), 16u);
}

// ---- the popup menu

// A right click on an item outside the selection chooses it alone, as a left click would (the list
// follows); one on a chosen item keeps the whole selection for the menu. Either way the menu's
// 削除 then deletes exactly what the selection holds.
TEST_F(DBMTreeTest, ARightClickOutsideTheSelectionChoosesThatItemAloneAndInsideKeepsIt) {
    SitedTree t(host);
    SitedList l(host);
    attach(t, l);
    // The menu goes to the host as an event, so each right click leaves one line in the log and no
    // popup has to be answered.
    t.ctrl->setContainerMenu(true);
    t.ctrl->refreshTree();
    struct Case {
        const char* what;
        std::vector<QTreeWidgetItem*> chosen;  // clicked, the first plainly and the others with Ctrl
        QTreeWidgetItem* rightClicked;
        std::vector<std::string> selected;
        std::vector<int16_t> listKinds;
    } cases[] = {
        {"the root chosen, a kind right-clicked", {t.spotRoot()}, t.kind(1), {"お店"}, {0, 1, 0}},
        {"a figure type chosen, a kind right-clicked", {t.type(2)}, t.kind(2), {"景勝地"}, {0, 0, 1}},
        {"two kinds chosen, one of them right-clicked",
         {t.kind(0), t.kind(2)},
         t.kind(0),
         {"一般", "景勝地"},
         {1, 0, 1}},
        {"the chosen caret right-clicked", {t.kind(1)}, t.kind(1), {"お店"}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        t.click(c.chosen.front());
        for (size_t i = 1; i < c.chosen.size(); ++i) t.click(c.chosen[i], Qt::ControlModifier);
        // Comes after the left clicks and before the right click, so the log holds just what the
        // right click caused.
        clearLog();
        QTest::mouseClick(t.view()->viewport(), Qt::RightButton, Qt::NoModifier, t.labelPoint(c.rightClicked));
        EXPECT_EQ(t.selected(), c.selected) << c.what;
        EXPECT_EQ(t.view()->currentItem(), c.rightClicked) << c.what;
        EXPECT_EQ(rawBools(l.ctrl->selectAttrib()), c.listKinds) << c.what;
        EXPECT_EQ(log.size(), 1u) << c.what << ": the host's menu";
        // Starts the next case from an empty selection; otherwise what one case had chosen could
        // carry over into the next.
        t.selectOnly({});
    }
    // The root chosen, お店 right-clicked and deleted: its spots and the kind go, nothing else.
    t.click(t.spotRoot());
    QTest::mouseClick(t.view()->viewport(), Qt::RightButton, Qt::NoModifier, t.labelPoint(t.kind(1)));
    clearLog();
    ASSERT_TRUE(t.ctrl->deleteSelection());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(kindNames(), (std::vector<std::string>{"一般", "景勝地"}));
    EXPECT_EQ(count(true), static_cast<int32_t>(db.spots.size() - spotNamesOfKind(1).size()));
}

TEST_F(DBMTreeTest, PopupMenuEnablesItsSevenItemsByTheRulesAndRunsTheChosenOne) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    // The copied spot belongs to kind 1. That is why pasting is enabled in the first case alone:
    // kind 2 may take it, while its own kind, a figure type and the spot root may not.
    ASSERT_TRUE(engine().CopyToClipboard(arrayOf({longForm(kKindSpot, db.spots[1].id)})));
    const std::vector<std::string> texts = {
        "切り取り(T)\tCtrl+X", "ｺﾋﾟｰ(C)\tCtrl+C",   "貼り付け(P)\tCtrl+V", "削除(D)\tDEL", "",
        "種別作成(N)",         "ﾃﾞﾌｫﾙﾄ種別選択(S)", "種別のﾌﾟﾛﾊﾟﾃｨ...(E)"};
    // The flags follow the menu's order. The fifth entry is the separator, and its flag is skipped
    // in the comparison.
    struct Case {
        QTreeWidgetItem* item;
        std::vector<bool> enabled;
    } cases[] = {
        {t.kind(2), {true, true, true, true, false, true, true, true}},
        {t.kind(1), {true, true, false, true, false, true, true, true}},
        {t.type(0), {true, true, false, true, false, true, false, false}},
        {t.spotRoot(), {true, true, false, true, false, true, false, false}},
    };
    for (const Case& c : cases) {
        std::vector<ui::MenuItem> seen;
        // Copies the menu as it would be shown and answers -1, which chooses nothing, so no
        // command runs while the entries are compared.
        ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
            seen = items;
            return -1;
        });
        const QPoint at = t.labelPoint(c.item);
        QTest::mouseClick(t.view()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        EXPECT_EQ(t.view()->currentItem(), c.item);
        // Seven commands and one separator. This is an ASSERT because the loop below indexes eight
        // entries.
        ASSERT_EQ(seen.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(seen[i].separator, i == 4);
            if (i == 4) continue;
            EXPECT_EQ(seen[i].text, texts[i]);
            EXPECT_EQ(seen[i].enabled, c.enabled[i]) << texts[i] << " on " << text(c.item);
        }
        t.selectOnly({});
    }
    // The menu key shows it at the point the event gives.
    int keyMenus = 0;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        keyMenus += items.size() == 8 ? 1 : 0;
        return -1;
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(3, 3), t.view()->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(t.view(), &key);
    EXPECT_EQ(keyMenus, 1);
    // "種別作成" chosen: no further check, a new kind.
    t.click(t.kind(1));
    // Answers with the index of "種別作成", counted with the separator: the four commands before it
    // are 0 to 3, the separator is 4, so this one is 5.
    ui::setMenuHook([](const std::vector<ui::MenuItem>&) { return 5; });
    t.ctrl->onContextMenu(QPoint(5, 5));
    EXPECT_EQ(kindNames().back(), "新規種別");
    // With ContainerMenu the host gets the point instead.
    int shown = 0;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>&) {
        ++shown;
        return -1;
    });
    t.ctrl->setContainerMenu(true);
    // Clears the log, so that the event with the point 70,80 must come from the call that follows.
    // `shown` stays 0, which means the tree's own menu did not open as well.
    clearLog();
    t.ctrl->onContextMenu(QPoint(70, 80));
    EXPECT_EQ(log, std::vector<std::string>{"ContextMenu 70,80"});
    EXPECT_EQ(shown, 0);
}

// ---- drops

TEST_F(DBMTreeTest, DragOverHighlightsTheItemAndOffersCopyWithCtrlAndMoveOtherwise) {
    SitedTree t(host);
    t.ctrl->refreshTree();
    QMimeData data;
    ASSERT_TRUE(chartview::putSpots(data, arrayOf({longForm(kKindSpot, db.spots[1].id)})));
    // The spot dragged is of kind 1. Kind 2 takes it, as a copy with Ctrl and as a move without;
    // its own kind, the spot root and a figure type refuse it, even with Ctrl held.
    struct Case {
        QTreeWidgetItem* item;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction action;
    } cases[] = {
        {t.kind(2), Qt::ControlModifier, Qt::CopyAction}, {t.kind(2), Qt::NoModifier, Qt::MoveAction},
        {t.kind(1), Qt::NoModifier, Qt::IgnoreAction},  // the spot's own kind
        {t.spotRoot(), Qt::NoModifier, Qt::IgnoreAction}, {t.type(0), Qt::ControlModifier, Qt::IgnoreAction},
    };
    QWidget* vp = t.view()->viewport();
    for (const Case& c : cases) {
        const QPoint at = t.labelPoint(c.item);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(vp, &enter);
        // Entering over an item that refuses them, spots may still go onto another: the entry is taken,
        // so that the moves over the others come.
        EXPECT_TRUE(enter.isAccepted()) << text(c.item);
        QDragMoveEvent over(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(vp, &over);
        // A refused move carries no useful drop action, so it is counted as IgnoreAction before
        // the comparison.
        EXPECT_EQ(over.isAccepted() ? over.dropAction() : Qt::IgnoreAction, c.action) << text(c.item);
        EXPECT_TRUE(DBMTreeCtrl::isDropHighlighted(c.item));
        // While it is being dragged over, an item is also selected alone, which is what lets the
        // paste rule judge it as the target.
        EXPECT_EQ(t.selected(), std::vector<std::string>{text(c.item)});
    }
    // The last case was over type(0), so that is the item whose highlight must go. Its selection
    // stays.
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp, &leave);
    EXPECT_FALSE(DBMTreeCtrl::isDropHighlighted(t.type(0)));
    EXPECT_EQ(t.selected(), std::vector<std::string>{"四角形"}) << "the states set while dragging stay";
    // The drop pastes onto the item under the point, made the caret.
    const int32_t before = count(true);
    // The leave ended the drag, so the drop needs a new enter event before it.
    QDragEnterEvent again(t.labelPoint(t.kind(2)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::ControlModifier);
    QApplication::sendEvent(vp, &again);
    QDropEvent drop(QPointF(t.labelPoint(t.kind(2))), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::ControlModifier);
    QApplication::sendEvent(vp, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // One more spot, since Ctrl makes the drop a copy and the original stays in kind 1.
    EXPECT_EQ(count(true), before + 1);
    EXPECT_EQ(t.view()->currentItem(), t.kind(2));
    EXPECT_FALSE(DBMTreeCtrl::isDropHighlighted(t.kind(2)));
}

TEST_F(DBMTreeTest, SpotsDraggedFromAListMoveIntoTheKindOrAreCopiedWithCtrl) {
    SitedTree t(host);
    SitedList source(host);
    attach(t, source);
    t.ctrl->refreshTree();
    t.click(t.kind(1));
    ASSERT_EQ(source.names(), spotNamesOfKind(1));
    QTableView* v = source.ctrl->listView();
    // Chooses all rows of the list and lets it start a drag that is dropped at once on the given
    // item. The hook refers to this call's arguments, so startDrag is run in here, while they
    // still exist.
    const auto dragWith = [&](Qt::KeyboardModifiers modifiers, QTreeWidgetItem* onto) {
        v->selectAll();
        ui::setDragHook([&](QDrag& drag, Qt::DropActions) {
            return t.ctrl->drop(*drag.mimeData(), t.labelPoint(onto), modifiers);
        });
        source.ctrl->startDrag();
    };
    const int32_t before = count(true);
    dragWith(Qt::ControlModifier, t.kind(2));
    EXPECT_EQ(count(true), before + 2);
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[1].id));
    // The two spots of kind 2 and the two copies. The list follows the tree, which chose the kind
    // dropped onto.
    EXPECT_EQ(source.ctrl->listNum(), 4) << "the drop's kind, selected, with its two copies";
    // Back to the kind "お店" in the list, then moved into "景勝地": the same rows, in that kind.
    t.click(t.kind(1));
    dragWith(Qt::NoModifier, t.kind(2));
    // The count does not change this time: a move makes no new rows, and spots 1 and 4 keep their
    // keys and get the kind of the target.
    EXPECT_EQ(count(true), before + 2);
    const std::string into = std::to_string(db.kindIds[2]);
    EXPECT_EQ(rowsOf(db.path, "SELECT attrib_id FROM spot WHERE spot_id IN (" + std::to_string(db.spots[1].id) + ", " +
                                  std::to_string(db.spots[4].id) + ")"),
              (std::vector<std::string>{into, into}));
    // Two spots of its own, two copies from the first drag and two moved by the second.
    EXPECT_EQ(source.ctrl->listNum(), 6) << "the list shows the kind dropped onto";
}

// Spots dragged from the list onto another kind of their own file move there by key: the same rows
// with their links, in that kind, each once (also where the file refuses deletions, which a copy
// followed by a deletion of the originals met), and one undo puts them back.
TEST_F(DBMTreeTest, SpotsDragMovedIntoAnotherKindOfTheirFileKeepTheirRowsAndOneUndoPutsThemBack) {
    // The same steps run on two files. The second has a trigger that aborts any deletion of a spot
    // row, so a move made of an insert and a deletion would fail there, while a change of the kind
    // in place goes through.
    const struct Case {
        const char* what;
        const char* schema;
    } cases[] = {
        {"a file that takes the move", nullptr},
        {"a file that refuses deletions",
         "CREATE TRIGGER kept_spots BEFORE DELETE ON spot BEGIN SELECT RAISE(ABORT, 'kept'); END"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine().CloseDB();
        // Each pass has a file of its own, "dragged0.dbm" and then "dragged1.dbm", so the trigger
        // and the changed rows of one cannot reach the other. The fixture's `db` is replaced with
        // it, since the helpers read their ids from there.
        db = torvek_testing::makeSpotDb(
            (torvek_testing::dataRoot() / ("dragged" + std::to_string(made++) + ".dbm")).string(), {});
        ASSERT_EQ(engineCtrl->openDB(db.path), 0);
        addSpots(1, db, 200);
        dao::Database* dao = nullptr;
        connection().GetDaoDatabase(dao);
        dao->execute(
            "INSERT INTO link (link_table_id, link_record_id, linked_table_id, linked_record_id, link_string) "
            "SELECT 1, spot_id, 0, 0, 'photo.jpg' FROM spot WHERE attrib_id = " +
                std::to_string(db.kindIds[1]),
            dao::kFailOnError);
        if (c.schema) {
            // Another program gives the file its rule.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(db.path.c_str(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, c.schema, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        }
        const std::string links = "SELECT * FROM link ORDER BY rowid";
        const auto spotsBefore = rowsOf(db.path, kSpotRowsInFile), linksBefore = rowsOf(db.path, links);
        const auto moved =
            rowsOf(db.path,
                   "SELECT spot_id FROM spot WHERE attrib_id = " + std::to_string(db.kindIds[1]) + " ORDER BY spot_id");
        // The builder's two spots of kind 1 and the 200 added.
        ASSERT_EQ(moved.size(), 202u);

        SitedTree t(host);
        SitedList source(host);
        // Starts as the opposite of what is expected, so MoveAction below can only come from the
        // drop. The test on the full disk starts it the other way round for the same reason.
        Qt::DropAction answered = Qt::IgnoreAction;
        dragKindOneOntoKindTwo(t, source, answered);
        clearLog();
        source.ctrl->startDrag();
        EXPECT_EQ(answered, Qt::MoveAction);
        EXPECT_EQ(rowsOf(db.path, kSpotRowsInFile), movedInto(spotsBefore, moved, std::to_string(db.kindIds[2])))
            << "moved as they were, with their keys; only their kind changed";
        EXPECT_EQ(rowsOf(db.path, links), linksBefore);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        // The 202 moved spots and the two that kind 2 already had.
        EXPECT_EQ(source.ctrl->listNum(), 204) << "the list shows the kind dropped onto";
        ASSERT_TRUE(engine().Undo());
        EXPECT_EQ(rowsOf(db.path, kSpotRowsInFile), spotsBefore);
        EXPECT_EQ(rowsOf(db.path, links), linksBefore);
        // Nothing is left to undo after one step, so the move of all 202 spots was recorded as
        // one.
        EXPECT_FALSE(engine().CanUndo());
        EXPECT_EQ(integrityOf(db.path), "ok");
    }
}

// The disk fills while spots dragged onto another kind move: none moves, the file is whole, the
// user hears which file and why, and the drop answers that nothing was dropped.
TEST_F(DBMTreeTest, ASpotsDragMoveOnADiskThatFillsLeavesEverySpotWhereItWasAndSaysWhy) {
    torvek_testing::SmallDisk disk("full-drag-disk", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path copy = openedOnSmallDisk(disk, db, *engineCtrl, 1);
    const auto before = rowsOf(copy.string(), kSpotRowsInFile);
    SitedTree t(host);
    SitedList source(host);
    Qt::DropAction answered = Qt::MoveAction;
    // The tree is built and the list filled while there is still room, so that the drop itself is
    // what meets the full disk.
    dragKindOneOntoKindTwo(t, source, answered);
    // Room for a few pages of the journal, not for the pages the move changes.
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));
    clearLog();
    source.ctrl->startDrag();
    // The drop reports that nothing was dropped, so the list that started the drag has no move to
    // complete.
    EXPECT_EQ(answered, Qt::IgnoreAction);
    EXPECT_EQ(messages, std::vector<std::string>{"貼り付けたスポットをデータベースに保存できませんでした。\n" +
                                                 copy.string() + "\nディスクに空きがありません。"});
    EXPECT_EQ(rowsOf(copy.string(), kSpotRowsInFile), before) << "every spot once, where it was";
    expectLeftWhole(disk, copy);
}

// ---- drawing

TEST_F(DBMTreeTest, TheGrabbedTreeShowsBothRootsTheKindIconsAndTheDefaultKindInBold) {
    SitedTree t(host, QRect(0, 0, 240, 380));
    t.ctrl->refreshTree();
    QApplication::processEvents();
    // Item rectangles are given in the viewport's coordinates, while the grabbed picture covers
    // the whole widget with its frame. This offset turns the one into the other.
    const QPoint offset = t.view()->viewport()->mapTo(t.view(), QPoint(0, 0));
    // Counts the dark pixels of an item's label as a measure of its ink. It starts two pixels
    // right of the image, so that the icon does not count, and ends 120 pixels in or at the
    // picture's edge.
    const auto darkIn = [&](const QImage& shot, QTreeWidgetItem* item) {
        const QRect r = t.view()->visualItemRect(item).translated(offset);
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + kTreeImageSide + 2; x < r.left() + 120 && x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
        return dark;
    };
    // Counts pixels of exactly the given colour in the strip where the item's image is drawn, the
    // part that darkIn leaves out.
    const auto colourIn = [&](const QImage& shot, QTreeWidgetItem* item, QRgb colour) {
        const QRect r = t.view()->visualItemRect(item).translated(offset);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + kTreeImageSide + 4; ++x) n += shot.pixel(x, y) == colour ? 1 : 0;
        return n;
    };
    QImage shot = t.view()->grab().toImage();
    for (QTreeWidgetItem* root : {t.spotRoot(), t.objectRoot()}) { EXPECT_GT(darkIn(shot, root), 10) << text(root); }
    for (size_t k = 1; k < db.kindIds.size(); ++k) {
        // Takes the colour to look for from the image's own pixel at 8,8, so the check needs no
        // fixed colours. At least 40 such pixels must be found in the drawn row.
        const QRgb colour = t.ctrl->images()[kTreeImageFirstKind + k].pixel(8, 8);
        EXPECT_GE(colourIn(shot, t.kind(k), colour), 40) << "the icon of kind " << k;
    }
    // The same label drawn in bold shows more ink than drawn plain.
    const int plain = darkIn(shot, t.kind(1)), boldBefore = darkIn(shot, t.kind(0));
    t.click(t.kind(1));
    ASSERT_TRUE(t.ctrl->defaultAttrib());
    // The selection is taken away before the next picture, because the selection's colours would
    // change the count of dark pixels.
    t.selectOnly({});
    QApplication::processEvents();
    shot = t.view()->grab().toImage();
    // Bold must add more than an eighth: a label with 80 dark pixels drawn plain needs more than
    // 90. The former default kind is now drawn plain and must lose ink.
    EXPECT_GT(darkIn(shot, t.kind(1)), plain + plain / 8);
    EXPECT_LT(darkIn(shot, t.kind(0)), boldBefore);
    // A selected item is drawn in the selection colour.
    t.click(t.kind(2));
    QApplication::processEvents();
    shot = t.view()->grab().toImage();
    const QRgb highlight = t.view()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRect r = t.view()->visualItemRect(t.kind(2)).translated(offset);
    int lit = 0;
    // Looks at 56 pixels along the middle of the row near its right end, away from the icon. A
    // pixel counts when its three channels differ from the highlight colour by less than 40 in
    // sum, which leaves room for shading by the style; more than 10 must match.
    for (int x = r.right() - 60; x < r.right() - 4; ++x) {
        const QColor c = shot.pixelColor(x, r.center().y());
        const QColor want(highlight);
        lit +=
            std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 40;
    }
    EXPECT_GT(lit, 10);
}

// ---- as hosts call it

TEST_F(DBMTreeTest, HostsReachTheMembersByDispatchId) {
    // Goes through the control as a host would, by dispatch ids alone, so the ids, the argument
    // types and the starting values of the properties are checked along with the calls.
    SitedTree t(host);
    SitedList l(host);
    const Ptr<com::IDispatch> d = t.unknown.query<com::IDispatch>();
    uint32_t status = 0;
    ASSERT_EQ(t.unknown.query<control::IOleObject>()->GetMiscStatus(1, &status), com::S_OK);
    EXPECT_EQ(status, 0x20191u);
    // The window number handed to hosts must lead back to the same tree view by both lookups, as
    // an attached control is found by such a number. Writing to the property must throw.
    const int32_t window = com::getProperty(d.get(), tree::hWnd).toInt32();
    EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(window)), t.view());
    EXPECT_EQ(control::widgetOfHandle(window), t.view());
    EXPECT_THROW(com::putProperty(d.get(), tree::hWnd, int32_t{9}), std::exception);
    EXPECT_EQ(com::getProperty(d.get(), tree::ViewPattern).toInt32(), 1);
    EXPECT_EQ(com::getProperty(d.get(), tree::AttachList).toInt32(), 0);
    EXPECT_FALSE(com::getProperty(d.get(), tree::ContainerMenu).toBool());
    com::putProperty(d.get(), tree::AttachList, l.ctrl->hWnd());
    com::putProperty(d.get(), tree::ViewPattern, int16_t{2});
    // A new pattern shows after a refresh, so it is called before the branches are counted. With
    // pattern 2 the spot root alone is left.
    com::call(d.get(), control::DISPID_REFRESH);
    EXPECT_EQ(t.view()->topLevelItemCount(), 1);
    t.click(t.kind(1));
    EXPECT_EQ(l.names(), spotNamesOfKind(1));
    EXPECT_TRUE(com::call(d.get(), tree::CanCut).toBool());
    EXPECT_TRUE(com::call(d.get(), tree::CanEditAttrib).toBool());
    com::call(d.get(), tree::SetFocus);
    // Compared with the widget's own answer and not with true, since whether an offscreen window
    // gets the focus depends on the platform.
    EXPECT_EQ(com::call(d.get(), tree::GetFocus).toBool(), t.view()->hasFocus());
    EXPECT_TRUE(com::call(d.get(), tree::CreateAttrib).toBool());
    EXPECT_EQ(kindNames().size(), 4u);
    std::string about;
    // Collects the text of the dialog's labels and closes it at once, as nobody is there to press
    // the button.
    ui::setDialogHook([&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) about += label->text().toStdString();
        return int(QDialog::Accepted);
    });
    com::call(d.get(), control::DISPID_ABOUTBOX);
    EXPECT_EQ(about, "qRC DBMTree Version 1.0");
    // The stock font reaches the tree view.
    const Ptr<com::IDispatch> font = com::getProperty(d.get(), control::DISPID_FONT).toDispatch();
    // A currency value counts in ten-thousandths, so 200000 is a size of 20.0 points. The changed
    // font object is then handed to the control, and the tree view must draw with it.
    com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{200000});
    com::putProperty(d.get(), control::DISPID_FONT, font);
    EXPECT_EQ(t.view()->font().pointSizeF(), 20.0);
}

}  // namespace
