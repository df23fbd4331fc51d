// The database band over recording stand-ins of the kind tree and the spot list.
#include "band_fixture.h"

#include "platform/ui/static_edge.h"
#include "programkit/object_model.h"
#include "sidepanes/database_band.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace {

using namespace sidepanes;
using namespace sp_band_testing;

struct DatabaseFixture : ::testing::Test {
    Host host;
    StandIns standIns;
    Ptr<FakeApplication> application = com::make<FakeApplication>();

    static DatabaseBand* bandOf(const SitedBand& b) {
        return static_cast<DatabaseBand*>(b.as<torvek::ITKExplorerBand>().get());
    }
    static uint32_t status(const SitedBand& b, int id) {
        com::OLECMD command{static_cast<uint32_t>(id), 0};
        EXPECT_EQ(b.as<com::IOleCommandTarget>()->QueryStatus(nullptr, 1, &command, nullptr), com::S_OK);
        return command.cmdf;
    }
    static com::HRESULT exec(const SitedBand& b, uint32_t id, const com::GUID* group = nullptr) {
        return b.as<com::IOleCommandTarget>()->Exec(group, id, 0, nullptr, nullptr);
    }
    static void focus(QWidget* w) {
        w->setFocus();
        drainEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    // The state an update handler gives a command, starting from the given one.
    static CommandUi update(DatabaseBand* band, int id) {
        CommandUi ui{id};
        band->commands().update(ui);
        return ui;
    }
};

TEST_F(DatabaseFixture, MakesTheToolbarAndTheSplitTreeAndListWithTheirProperties) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    StandInList* list = StandInList::last;
    StandInKindTree* tree = StandInKindTree::last;
    ASSERT_TRUE(list && tree);
    EXPECT_EQ(list->values["ViewPattern"].type(), com::VT_I2);
    EXPECT_EQ(list->values["ViewPattern"].toInt32(), 3);
    EXPECT_EQ(list->values["DblCentering"].type(), com::VT_BOOL);
    EXPECT_FALSE(list->values["DblCentering"].toBool());
    EXPECT_TRUE(list->values["ContainerMenu"].toBool());
    EXPECT_EQ(tree->values["AttachList"].toInt32(), list->hWnd());
    EXPECT_NE(list->hWnd(), 0);
    EXPECT_TRUE(tree->values["ContainerMenu"].toBool());

    QToolBar* toolBar = band->toolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(toolBar->iconSize(), QSize(16, 15));
    std::vector<std::pair<int, std::string>> buttons;
    for (QAction* a : toolBar->actions()) buttons.emplace_back(a->data().toInt(), a->text().toStdString());
    const std::vector<std::pair<int, std::string>> expected = {{32768, "開く..."}, {32769, "プロパティ..."}};
    EXPECT_EQ(buttons, expected);

    // Toolbar on top at its own height, the split window below; tree above the bar at 200, list below.
    const int t = toolBar->height();
    EXPECT_GT(t, 0);
    EXPECT_EQ(toolBar->geometry(), QRect(0, 0, 300, t));
    EXPECT_EQ(band->splitter()->geometry(), QRect(0, t, 300, 500 - t));
    EXPECT_EQ(tree->widget()->parentWidget(), band->splitter());
    EXPECT_EQ(tree->widget()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(list->widget()->geometry(), QRect(0, 204, 300, 500 - t - 204));
    sited.widget()->resize(250, 450);
    EXPECT_EQ(band->splitter()->geometry(), QRect(0, t, 250, 450 - t));
    EXPECT_EQ(list->widget()->geometry(), QRect(0, 204, 250, 450 - t - 204));
}

// The tree and the list sit in the thin sunken frame: shadow at top and left, light at bottom and
// right, over the controls' own faces.
TEST_F(DatabaseFixture, TheTreeAndTheListHaveTheStaticEdge) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    drainEvents();
    for (QWidget* window : {StandInKindTree::last->widget(), StandInList::last->widget()}) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(ui::hasStaticEdge(*window));
        const QImage image = window->grab().toImage();
        const QRgb shadow = window->palette().color(QPalette::Dark).rgb();
        const QRgb light = window->palette().color(QPalette::Light).rgb();
        const int w = image.width(), h = image.height();
        ASSERT_GT(w, 4);
        ASSERT_GT(h, 4);
        EXPECT_EQ(image.pixel(w / 2, 0), shadow);
        EXPECT_EQ(image.pixel(0, h / 2), shadow);
        EXPECT_EQ(image.pixel(w / 2, h - 1), light);
        EXPECT_EQ(image.pixel(w - 1, h / 2), light);
        EXPECT_NE(image.pixel(w / 2, 1), shadow) << "the face inside the edge";
    }
}

TEST_F(DatabaseFixture, AGrabShowsBothToolbarImagesAndTheirTexts) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    drainEvents();
    const QImage image = sited.widget()->grab().toImage();
    for (QAction* a : band->toolBar()->actions()) {
        auto* button = qobject_cast<QToolButton*>(band->toolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        const QRect r = QRect(button->mapTo(sited.widget(), QPoint(0, 0)), button->size());
        // The folder's yellow or the sheet's white-and-blue, and text pixels darker than the face.
        int yellow = 0, blue = 0, dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 160 && c.blue() < 120) ++yellow;
                if (c.blue() > 100 && c.red() < 40 && c.green() < 40) ++blue;
                if (c.lightness() < 90) ++dark;
            }
        if (a->data().toInt() == cmd::OpenDatabase) { EXPECT_GT(yellow, 40); }
        else { EXPECT_GT(blue, 20); }
        EXPECT_GT(dark, 20) << "no text beside the image";
    }
}

TEST_F(DatabaseFixture, TheToolbarCommandsGoToTheSitesCommandGroup) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    EXPECT_EQ(exec(sited, cmd::OpenDatabase), com::S_OK);
    bandOf(sited)->toolBar()->actions().at(1)->trigger();
    ASSERT_EQ(application->execs.size(), 2u);
    EXPECT_EQ(application->execs[0].group, torvek::CGID_Torvek);
    EXPECT_EQ(application->execs[0].command, 1001u);
    EXPECT_EQ(application->execs[0].option, 0u);
    EXPECT_EQ(application->execs[1].command, 1006u);
    EXPECT_TRUE(*update(bandOf(sited), cmd::OpenDatabase).enabled);
}

TEST_F(DatabaseFixture, CutCopyAndPasteReachTheListOnlyWhileItHasTheFocus) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    StandInList* list = StandInList::last;
    focus(StandInKindTree::last->widget());
    EXPECT_EQ(exec(sited, com::OLECMDID_COPY), com::S_OK);  // as the frame sends it
    EXPECT_FALSE(list->log.has("Copy"));
    const CommandUi untouched = update(band, cmd::EditCopy);
    EXPECT_FALSE(untouched.enabled.has_value());
    EXPECT_FALSE(untouched.checked.has_value());

    focus(list->widget());
    StandInList::answers.canCopy = false;
    EXPECT_FALSE(*update(band, cmd::EditCopy).enabled);
    EXPECT_TRUE(*update(band, cmd::EditCut).enabled);
    for (uint32_t id : {com::OLECMDID_CUT, com::OLECMDID_COPY, com::OLECMDID_PASTE}) exec(sited, id);
    EXPECT_TRUE(list->log.has("Cut"));
    EXPECT_TRUE(list->log.has("Copy"));
    EXPECT_TRUE(list->log.has("Paste"));
}

TEST_F(DatabaseFixture, DeleteGoesToTheChildThatHasTheFocus) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    StandInList* list = StandInList::last;
    StandInKindTree* tree = StandInKindTree::last;
    StandInKindTree::answers.canDelete = false;
    focus(tree->widget());
    EXPECT_FALSE(*update(band, cmd::EditClear).enabled);
    exec(sited, cmd::EditClear);
    EXPECT_TRUE(tree->log.has("Delete"));
    EXPECT_FALSE(list->log.has("Delete"));
    focus(list->widget());
    EXPECT_TRUE(*update(band, cmd::EditClear).enabled);
    exec(sited, com::OLECMDID_CLEARSELECTION);
    EXPECT_TRUE(list->log.has("Delete"));
    EXPECT_EQ(tree->log.calls.size(), tree->log.indexOf("Delete") + 1u);  // the tree got no second one
    // Focus outside both: nothing, and the state stays.
    QWidget outside(&host.window);
    outside.setFocusPolicy(Qt::StrongFocus);
    outside.show();
    focus(&outside);
    const size_t before = list->log.calls.size();
    exec(sited, cmd::EditClear);
    EXPECT_EQ(list->log.calls.size(), before);
    EXPECT_FALSE(update(band, cmd::EditClear).enabled.has_value());
}

TEST_F(DatabaseFixture, TwoSelectedSpotsDisableTheViewCommandsWhileADoubleClickOpensTheFirst) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    auto first = spot(
        {{"Longitude", int32_t{1}}, {"Latitude", int32_t{1}}, {"URL", "http://a/"}, {"Code", int32_t{1}}, {"ID", "X"}});
    auto second = spot({{"Longitude", int32_t{1}}, {"Latitude", int32_t{1}}});
    StandInList::answers.selected = {unknownOf(first)};
    for (int id : {cmd::OpenMap, cmd::OpenWeb, cmd::OpenCard}) EXPECT_TRUE(*update(band, id).enabled) << id;
    StandInList::answers.selected = {unknownOf(first), unknownOf(second)};
    for (int id : {cmd::OpenMap, cmd::OpenWeb, cmd::OpenCard}) EXPECT_FALSE(*update(band, id).enabled) << id;
    StandInList::last->fireDblClick();
    ASSERT_EQ(application->navigations.size(), 1u);
    EXPECT_EQ(application->navigations[0].object, identityOf(unknownOf(first)));
    EXPECT_EQ(application->navigations[0].viewType, -1);
    // Enter on the list opens it the same way; elsewhere it is the host's.
    focus(StandInList::last->widget());
    EXPECT_EQ(sited.as<com::IInputObject>()->TranslateAcceleratorIO(keyPress(Qt::Key_Return).get()), com::S_OK);
    EXPECT_EQ(application->navigations.size(), 2u);
    focus(StandInKindTree::last->widget());
    EXPECT_EQ(sited.as<com::IInputObject>()->TranslateAcceleratorIO(keyPress(Qt::Key_Return).get()), com::S_FALSE);
    // The view commands open the first with their view.
    StandInList::answers.selected = {unknownOf(second)};
    exec(sited, cmd::OpenWeb);
    EXPECT_EQ(application->navigations.back().viewType, 2);
    EXPECT_EQ(application->navigations.back().object, identityOf(unknownOf(second)));
}

TEST_F(DatabaseFixture, LockAndUnlockFollowCanLockAndAreCheckedByTheLockState) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    struct Row {
        bool canLock;
        int32_t state;
        bool lockChecked, unlockChecked;
    };
    const Row rows[] = {{true, 1, true, false}, {true, 0, false, true}, {false, 2, false, false}};
    for (const auto& r : rows) {
        StandInList::answers.canLock = r.canLock;
        StandInList::answers.lockState = r.state;
        const CommandUi lock = update(band, cmd::Lock), unlock = update(band, cmd::Unlock);
        EXPECT_EQ(*lock.enabled, r.canLock);
        EXPECT_EQ(*unlock.enabled, r.canLock);
        EXPECT_EQ(*lock.checked, r.lockChecked) << r.state;
        EXPECT_EQ(*unlock.checked, r.unlockChecked) << r.state;
    }
    exec(sited, cmd::Lock);
    exec(sited, cmd::Unlock);
    EXPECT_TRUE(StandInList::last->log.has("Lock true"));
    EXPECT_TRUE(StandInList::last->log.has("Lock false"));
}

TEST_F(DatabaseFixture, KindCommandsUndoAndReflectionReachTheTreeTheEngineAndTheApplication) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    StandInKindTree::answers.canEdit = false;
    EXPECT_TRUE(*update(band, cmd::NewAttrib).enabled);
    EXPECT_FALSE(*update(band, cmd::AttribProperties).enabled);
    for (int id : {cmd::NewAttrib, cmd::DefaultAttrib, cmd::AttribProperties}) exec(sited, id);
    const std::vector<std::string> kinds = {"CreateAttrib", "DefaultAttrib", "EditAttrib"};
    std::vector<std::string> seen;
    for (const auto& c : StandInKindTree::last->log.calls)
        if (c.find("Attrib") != std::string::npos && c.rfind("put", 0) != 0) seen.push_back(c);
    EXPECT_EQ(seen, kinds);

    EXPECT_FALSE(*update(band, cmd::EditUndo).enabled);
    application->engine->canUndo = true;
    EXPECT_TRUE(*update(band, cmd::EditUndo).enabled);
    EXPECT_EQ(exec(sited, com::OLECMDID_UNDO), com::S_OK);
    EXPECT_EQ(application->engine->undos, 1);

    StandInList::last->fire(dbm_list::ReflectionEvent);
    EXPECT_EQ(application->databaseRefreshes, 1);
}

TEST_F(DatabaseFixture, AnswersTheSpotsFromTheList) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    auto explorer = sited.as<torvek::ITKExplorerBand>();
    auto a = spot(), b = spot();
    StandInList::answers.count = 7;
    StandInList::answers.selected = {unknownOf(a), unknownOf(b)};
    int32_t n = 0;
    ASSERT_EQ(explorer->get_SpotObjectCount(&n), com::S_OK);
    EXPECT_EQ(n, 7);
    ASSERT_EQ(explorer->get_SelectedSpotObjectCount(&n), com::S_OK);
    EXPECT_EQ(n, 2);
    com::Variant array;
    ASSERT_EQ(explorer->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    EXPECT_EQ(array.type(), com::VT_ARRAY | com::VT_DISPATCH);
    EXPECT_EQ(explorer->get_SpotObjectCount(nullptr), com::E_POINTER);
    EXPECT_EQ(explorer->Refresh(), com::S_OK);
}

TEST_F(DatabaseFixture, TheListsMenuOpensFromTheKeyboardWithItsItemsUpdated) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    DatabaseBand* band = bandOf(sited);
    StandInList::answers.lockState = 1;
    StandInList::last->fire(dbm_list::ContextMenuEvent, int32_t{-1}, int32_t{-1});
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title().toStdString(), "データベースバンド (リスト)");
    // The menu is the split window's: 5 pixels right of and below its client origin.
    EXPECT_EQ(popup->pos(), band->splitter()->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5));
    QAction* lock = nullptr;
    for (QAction* a : popup->actions())
        if (a->data().toInt() == cmd::Lock) lock = a;
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isChecked());
    lock->trigger();
    popup->close();
    drainEvents();
    EXPECT_TRUE(StandInList::last->log.has("Lock true"));
}

// The list's menu opened while neither the list nor the tree has the keyboard (the band's window
// did not get it back after a message box closed): its edit commands are the list's all the same,
// greyed as the list answers and run on it when chosen; Delete goes to the list, not the tree.
TEST_F(DatabaseFixture, TheListsMenuWithoutTheFocusJudgesAndRunsItsEditCommandsOnTheList) {
    SitedBand sited(kDatabaseBandProgId, &host.window, application);
    QWidget outside(&host.window);
    outside.setFocusPolicy(Qt::StrongFocus);
    outside.show();
    focus(&outside);
    StandInList* list = StandInList::last;
    StandInList::answers.canCut = false;
    StandInList::answers.canPaste = false;
    StandInList::answers.canDelete = false;
    StandInList::answers.canCopy = true;
    StandInKindTree::answers.canDelete = true;
    list->fire(dbm_list::ContextMenuEvent, int32_t{-1}, int32_t{-1});
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    std::map<int, bool> enabled;
    QAction* copy = nullptr;
    for (QAction* a : popup->actions()) {
        enabled[a->data().toInt()] = a->isEnabled();
        if (a->data().toInt() == cmd::EditCopy) copy = a;
    }
    const std::map<int, bool> edits = {
        {cmd::EditCut, false}, {cmd::EditCopy, true}, {cmd::EditPaste, false}, {cmd::EditClear, false}};
    for (const auto& [id, wanted] : edits) {
        ASSERT_TRUE(enabled.count(id)) << "no command " << id << " on the list's menu";
        EXPECT_EQ(enabled[id], wanted) << "command " << id;
    }
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    popup->close();
    drainEvents();
    EXPECT_TRUE(list->log.has("Copy"));
    exec(sited, cmd::EditClear);
    EXPECT_TRUE(list->log.has("Delete"));
    EXPECT_FALSE(StandInKindTree::last->log.has("Delete"));
}

TEST_F(DatabaseFixture, AFailedCreationStepSaysSoAndLeavesTheChildrenMadeSoFar) {
    struct Row {
        bool list, tree;
        const char* message;
    };
    const Row rows[] = {{false, true, "ＤＢｍリストの作成に失敗した\n"},
                        {true, false, "ＤＢｍツリーの作成に失敗した\n"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        StandIns failing(true, r.list, r.tree);
        MessageBoxes boxes;
        StandInKindTree::last = nullptr;
        StandInList::last = nullptr;
        SitedBand sited(kDatabaseBandProgId, &host.window, application);
        DatabaseBand* band = bandOf(sited);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], r.message);
        EXPECT_NE(band->toolBar(), nullptr);
        EXPECT_NE(band->splitter(), nullptr);
        EXPECT_EQ(band->listSite() != nullptr, r.list);
        EXPECT_EQ(band->treeSite(), nullptr);
        EXPECT_EQ(StandInKindTree::last, nullptr);  // the tree was never made
        if (r.list) {
            // The list made before the failure keeps the properties it was given.
            ASSERT_NE(StandInList::last, nullptr);
            EXPECT_EQ(StandInList::last->values["ViewPattern"].toInt32(), 3);
        }
        // The commands of a missing child fail quietly; the getters say so.
        EXPECT_EQ(exec(sited, cmd::NewAttrib), com::S_OK);
        int32_t n = 0;
        EXPECT_EQ(sited.as<torvek::ITKExplorerBand>()->get_SpotObjectCount(&n), r.list ? com::S_OK : com::E_FAIL);
    }
}

}  // namespace
