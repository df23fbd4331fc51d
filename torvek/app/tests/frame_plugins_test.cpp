/*
 * Runs the main frame with plug-ins configured in the registry and checks its explorer bars,
 * helper objects, toolbar extensions, edit commands and refresh, and separately how an extension's
 * picture specification is read. A frame test first writes class mappings and plug-in lists, then
 * calls create(), and only then sends commands, keys or clicks and looks at the widgets. What the
 * plug-in objects went through is read from a text log in the loaded test module, while its
 * switches change the objects' answers in mid-test. Log and switches are process-wide, so SetUp
 * resets them, and expected names such as "band3 refresh" assume that fresh start. Registry values
 * must be in place before create(), because the tests expect the bars and extensions to exist as
 * soon as it returns.
 */
#include "frame_testing.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/command_target.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "platform/ui/rebar.h"
#include "testing/data_root.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/frame/history_list.h"
#include "torvek/app/tests/test_plugins.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace frame_testing;
using torvek::CExplorerBar;
namespace fs = std::filesystem;

// Byte order of these names is Database, Folder, Search, and the tests lean on it: with only these
// three bars, the database band is index 0 and logs as band1, the search band is index 2 and logs
// as band3.
constexpr const char* kSearch = "qRC.Torvek.Bands.SearchBand.5";
constexpr const char* kFolder = "qRC.Torvek.Bands.FolderBand.5";
constexpr const char* kDatabase = "qRC.Torvek.Bands.DatabaseBand.5";

// The test plug-in module, loaded once for the process: its log and switches.
struct PluginModule {
    // All three pointers stay null when the module or a symbol can't be found; SetUp checks them
    // before a test body calls one.
    plugtest::ResetFn reset = nullptr;
    plugtest::SetFn set = nullptr;
    plugtest::LogFn log = nullptr;
};
// The lambda runs on the first call only and its result is kept for the life of the process. The
// handle is not closed here, so the function pointers and the code of the plug-in objects stay
// mapped after the last test has let go of its frame.
const PluginModule& module() {
    static const PluginModule m = [] {
        PluginModule p;
        // RTLD_NOW resolves every function the module needs at this point, so an unresolved symbol
        // shows up as a failed load instead of ending the process at some later call in the middle
        // of a test.
        void* handle = dlopen(TEST_PLUGINS_MODULE, RTLD_NOW);
        if (!handle) return p;
        p.reset = reinterpret_cast<plugtest::ResetFn>(dlsym(handle, "TorvekTestPluginsReset"));
        p.set = reinterpret_cast<plugtest::SetFn>(dlsym(handle, "TorvekTestPluginsSet"));
        p.log = reinterpret_cast<plugtest::LogFn>(dlsym(handle, "TorvekTestPluginsLog"));
        return p;
    }();
    return m;
}

// Gives a snapshot: the text is copied into the stream and split at line ends, so entries written
// afterwards need another call.
std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream in(module().log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
// Compares whole lines, so "band1 site+" is not satisfied by "band11 site+". Use loggedWith when
// only a part of the line is known or the number of occurrences matters.
bool logged(const std::string& line) {
    const std::vector<std::string> lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Counts lines, not occurrences: the found/not found result adds 1 or 0 per line, so a line
// holding the part twice still counts once.
size_t loggedWith(const std::string& part) {
    size_t n = 0;
    for (const std::string& line : logLines()) n += line.find(part) != std::string::npos;
    return n;
}

// Reads the object's number through IDispatch, and the Ptr gives back the reference that
// QueryInterface took. A null object or one without IDispatch yields -1, which can't be confused
// with a real instance since the tests expect numbers from 1 up.
int32_t numberOf(com::IUnknown* object) {
    com::Ptr<com::IDispatch> dispatch;
    if (!object || com::FAILED(object->QueryInterface(com::IDispatch::iid, dispatch.putVoid()))) return -1;
    return com::getProperty(dispatch.get(), plugtest::kNumber).toInt32();
}

// ASSERT_EQ returns from this helper only, which is why it has to be void; a failed write is
// recorded but the calling test runs on. Repeated calls for one path add to the same key, and an
// empty name addresses the key's default value.
void setString(registry::Root root, const std::string& path, const char* name, const std::string& value) {
    registry::Key key;
    ASSERT_EQ(registry::createKey(root, path, registry::KEY_ALL_ACCESS, key), registry::ERROR_SUCCESS);
    ASSERT_EQ(key.setString(name, value), registry::ERROR_SUCCESS);
}
void setDword(registry::Root root, const std::string& path, const char* name, uint32_t value) {
    registry::Key key;
    ASSERT_EQ(registry::createKey(root, path, registry::KEY_ALL_ACCESS, key), registry::ERROR_SUCCESS);
    ASSERT_EQ(key.setDword(name, value), registry::ERROR_SUCCESS);
}
// Creates a key without values. That is enough to list a plug-in, because the entry's key name
// already says which class is meant.
void makeKey(registry::Root root, const std::string& path) {
    registry::Key key;
    ASSERT_EQ(registry::createKey(root, path, registry::KEY_ALL_ACCESS, key), registry::ERROR_SUCCESS);
}
// A plug-in's entry is the subkey of its list; its name is a ProgID or a CLSID string for bars and
// helper objects, and a free name for extensions.
std::string listPath(const char* list, const std::string& name) { return torvek::FramePluginKeyPath(list) + "\\" + name; }

// Makes progId name one of the module's classes, with a display name.
void mapProgId(const std::string& progId, const com::CLSID& clsid, const std::string& displayName) {
    // The class id goes into the default value of the CLSID subkey, where COM looks up a ProgID.
    // The display name sits on the ProgID key itself and is the text expected later in bar
    // captions and menu items.
    setString(registry::HKEY_CLASSES_ROOT, progId + "\\CLSID", "", clsid.toString());
    setString(registry::HKEY_CLASSES_ROOT, progId, "DisplayName", displayName);
}

// Finds an action by its "commandId" property. An action without that property reads as 0, so
// separators don't match a real command; nullptr tells the caller that the item has been taken out
// of the menu.
QAction* itemOf(QMenu* menu, unsigned id) {
    for (QAction* item : menu->actions())
        if (item->property("commandId").toUInt() == id) return item;
    return nullptr;
}

// Adds the plug-in module and the served fakes to the frame fixture. The frame isn't created in
// SetUp, so that each test can fill the registry first and call create() itself.
class PluginFrameTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test goes on to
        // call a null function pointer. The dlerror() text is fetched only when the check fails.
        ASSERT_TRUE(module().reset && module().set && module().log) << dlerror();
        module().reset();
    }
    void TearDown() override {
        // The frame goes first, while the fakes and the base fixture's surroundings still exist,
        // because it lets go of its plug-ins and views on the way down. For tests that have
        // already reset the frame, this line does nothing.
        frame.reset();
        fakes.reset();
        FrameTest::TearDown();
    }
    // Maps the three names to one and the same test class, so the bands behave alike and differ
    // only in name and instance number. No list entry is written: bars for these names are
    // expected even without one.
    void builtInBands() {
        mapProgId(kSearch, plugtest::CLSID_Band, "検索");
        mapProgId(kFolder, plugtest::CLSID_Band, "フォルダ");
        mapProgId(kDatabase, plugtest::CLSID_Band, "データベース");
    }
    void create() {
        // The fakes must be there before Create(). They are made once and reused when a test calls
        // create() repeatedly, as the width test does for each of its cases.
        if (!fakes) fakes = std::make_unique<ServedFakes>();
        ASSERT_TRUE(frame->Create()) << (messages.empty() ? "" : messages.front());
    }
    // Keeps the order of the frame's own bar list, so comparing the result checks the sorting as
    // well as the set of bars; barWidths and visibleBars use the same order.
    std::vector<std::string> barProgIds() {
        std::vector<std::string> ids;
        for (const auto& bar : frame->Plugins().bars) ids.push_back(bar->ProgId());
        return ids;
    }
    std::vector<int> barWidths() {
        std::vector<int> widths;
        for (const auto& bar : frame->Plugins().bars) widths.push_back(bar->BarSize().width());
        return widths;
    }
    // isHidden() is used because many tests don't show the frame: isVisible() would be false for
    // every bar in an unshown window, whereas isHidden() tells only whether the bar itself was
    // hidden.
    std::vector<std::string> visibleBars() {
        std::vector<std::string> ids;
        for (const auto& bar : frame->Plugins().bars)
            if (!bar->isHidden()) ids.push_back(bar->ProgId());
        return ids;
    }
    // Sends a command along the frame's command route without a menu or button. The result tells
    // whether something on the route handled it.
    bool run(unsigned id) { return frame->routeCommand(id); }

    std::unique_ptr<ServedFakes> fakes;
};

// ---- explorer bars

TEST_F(PluginFrameTest, ThreeBuiltInBarsOrderedByProgIdAt240Sited) {
    builtInBands();
    create();
    EXPECT_EQ(barProgIds(), (std::vector<std::string>{kDatabase, kFolder, kSearch}));
    EXPECT_EQ(barWidths(), (std::vector<int>{240, 240, 240}));
    const auto& bars = frame->Plugins().bars;
    // Bar id, site id and instance number all run with the index. For the search bar, i = 2 gives
    // bar 59407, site 59454 and band3, so the bands are also shown to have been made in sorted
    // order.
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i]->Id(), 59405 + static_cast<int>(i));
        ASSERT_NE(bars[i]->Site(), nullptr);
        EXPECT_EQ(bars[i]->Site()->id(), 59452 + static_cast<int>(i));
        ASSERT_NE(bars[i]->Band(), nullptr);
        EXPECT_EQ(numberOf(bars[i]->Band()), static_cast<int32_t>(i + 1));
        EXPECT_TRUE(logged("band" + std::to_string(i + 1) + " site+"));
    }
    EXPECT_EQ(bars[0]->Caption(), "データベース");
    EXPECT_EQ(bars[1]->DisplayName(), "フォルダ");
    // The remembered band (the search band at first) is shown, and is the frame's current band.
    EXPECT_EQ(visibleBars(), std::vector<std::string>{kSearch});
    EXPECT_EQ(frame->VisibleBand(), kSearch);
    EXPECT_EQ(frame->GetCurrentBand().get(), bars[2]->Band());

    // A picture of the frame shows the band's control inside its bar at the left.
    frame->resize(800, 500);
    frame->show();
    // Lets the layout settle before positions are read; otherwise mapTo() and the picture could
    // reflect the sizes from before the resize.
    QApplication::processEvents();
    CExplorerBar* search = bars[2].get();
    const QImage shot = frame->grab().toImage();
    // The centre of the band's control is converted to frame coordinates, since the picture covers
    // the whole frame. Using the point directly as a pixel position assumes a device pixel ratio
    // of 1.
    const QPoint inBand = search->Child()->mapTo(frame.get(), search->Child()->rect().center());
    EXPECT_EQ(shot.pixelColor(inBand), QColor(0, 200, 80));
    EXPECT_LT(inBand.x(), 240);
    EXPECT_EQ(search->Child()->width(), 240 - 4 - 3);
    // This point lies well to the right of the 240 pixel bar, so it has to show the view and not
    // the band.
    EXPECT_EQ(shot.pixelColor(QPoint(600, 250)), viewColours().at(torvek::kViewKindMap));
}

TEST_F(PluginFrameTest, TheObjectModelSeesTheCurrentBandAndGoSearchTogglesTheSearchBar) {
    builtInBands();
    create();
    com::Ptr<appservices::IApplication> application = frame->GetApplicationObject();
    // A raw pointer on purpose: the getter hands over a reference, which the Release() below gives
    // back once the number has been read.
    com::IUnknown* band = nullptr;
    ASSERT_EQ(application->get_CurrentExplorerBand(&band), com::S_OK);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(numberOf(band), 3);
    band->Release();

    ASSERT_EQ(application->GoSearch(), com::S_OK);
    EXPECT_TRUE(visibleBars().empty());
    // Seeded with a non-null junk value, so the nullptr found afterwards proves that the getter
    // wrote its result. Having no current band is a success, not an error.
    band = reinterpret_cast<com::IUnknown*>(1);
    EXPECT_EQ(application->get_CurrentExplorerBand(&band), com::S_OK);
    EXPECT_EQ(band, nullptr);
    ASSERT_EQ(application->GoSearch(), com::S_OK);
    EXPECT_EQ(visibleBars(), std::vector<std::string>{kSearch});
}

TEST_F(PluginFrameTest, WidthsComeFromTheUserThenTheMachineElse240) {
    struct Case {
        int machine;  // -1: not listed
        int user;     // -1: no value
        int width;
    };
    // A width of 0 counts as not set. So 300 with 0 gives the machine's 300, 300 with 180 gives
    // the user's 180, and 0 with 0 falls through to 240.
    const Case cases[] = {{300, 0, 300}, {300, 180, 180}, {-1, 0, 240}, {0, 0, 240}, {-1, 200, 200}, {300, -1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.machine) + " " + std::to_string(c.user));
        // Both lists are emptied for each case, because registry values outlive the frame and a
        // frame also writes its widths under the user's root when it goes. Without this, the last
        // case, which wants no user value, would find the 200 left by the case before it.
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, torvek::FramePluginKeyPath(torvek::kExplorerBarsKey));
        registry::deleteTree(registry::HKEY_CURRENT_USER, torvek::FramePluginKeyPath(torvek::kExplorerBarsKey));
        builtInBands();
        if (c.machine >= 0)
            setDword(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExplorerBarsKey, kFolder), "BarSize", c.machine);
        if (c.user >= 0)
            setDword(registry::HKEY_CURRENT_USER, listPath(torvek::kExplorerBarsKey, kFolder), "BarSize", c.user);
        frame = std::make_unique<CMainFrame>();
        create();
        ASSERT_EQ(barProgIds().size(), 3u);
        EXPECT_EQ(frame->FindExplorerBar(kFolder)->BarSize().width(), c.width);
        // The search bar has no entry of its own, so it stays at 240 in every case: a width
        // applies only to the band it is listed under.
        EXPECT_EQ(frame->FindExplorerBar(kSearch)->BarSize().width(), 240);
        // Must happen before the next case writes its values. Left to the assignment at the top of
        // the next round, the old frame would be destroyed after those writes and put its own
        // widths over them.
        frame.reset();
    }
}

TEST_F(PluginFrameTest, AFourthBandGetsTheFirstOtherCommandAndUnusedItemsGo) {
    builtInBands();
    const std::string fourth = "TorvekTest.Bands.Fourth.1";
    mapProgId(fourth, plugtest::CLSID_Band, "第四のバンド");
    makeKey(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExplorerBarsKey, fourth));
    create();
    // Byte-wise: "T" sorts before "q".
    EXPECT_EQ(barProgIds(), (std::vector<std::string>{fourth, kDatabase, kFolder, kSearch}));
    // Bands other than the built-in ones are numbered by themselves from 0, whatever their place
    // in the bar list; an index past the last one gives nullptr.
    EXPECT_EQ(frame->OtherBand(0), frame->FindExplorerBar(fourth));
    EXPECT_EQ(frame->OtherBand(1), nullptr);

    QMenu* menu = frame->ExplorerBarMenu();
    ASSERT_NE(menu, nullptr);
    // Items, texts and check marks are brought up to date by this call, so it has to precede each
    // look at the menu and is repeated below after the shown bar has changed.
    frame->UpdatePluginMenu(menu);
    ASSERT_NE(itemOf(menu, 33000), nullptr);
    EXPECT_EQ(itemOf(menu, 33000)->text(), "第四のバンド");
    // Ten commands, 33000 to 33009, are set aside for other bands. With one such band only 33000
    // keeps its item and the other nine disappear.
    for (unsigned id = 33001; id <= 33009; ++id) EXPECT_EQ(itemOf(menu, id), nullptr) << id;
    EXPECT_EQ(itemOf(menu, torvek::kCmdSearchBand)->text(), "検索");
    EXPECT_TRUE(itemOf(menu, torvek::kCmdSearchBand)->isChecked());
    EXPECT_EQ(itemOf(menu, torvek::kCmdFavoritesBand), nullptr);

    // Showing one bar hides the one shown before, so the search bar goes without a command of its
    // own.
    ASSERT_TRUE(run(33000));
    EXPECT_EQ(visibleBars(), std::vector<std::string>{fourth});
    EXPECT_EQ(frame->VisibleBand(), fourth);
    frame->UpdatePluginMenu(menu);
    EXPECT_TRUE(itemOf(menu, 33000)->isChecked());
    EXPECT_FALSE(itemOf(menu, torvek::kCmdSearchBand)->isChecked());
}

TEST_F(PluginFrameTest, NoRememberedBandStartsHiddenAndTogglingTheVisibleBarHidesIt) {
    builtInBands();
    // Has to be stored before create(), because the choice of the first shown bar is made there.
    profile::WriteProfileString("General", "ExplorerBar", "");
    create();
    EXPECT_TRUE(visibleBars().empty());
    EXPECT_EQ(frame->VisibleBand(), "");
    EXPECT_FALSE(frame->GetCurrentBand());

    // A band's command shows its bar in place of the current one; given again for the bar already
    // shown, it hides the bar and clears the remembered band too.
    ASSERT_TRUE(run(torvek::kCmdFolderBand));
    EXPECT_EQ(visibleBars(), std::vector<std::string>{kFolder});
    EXPECT_EQ(frame->VisibleBand(), kFolder);
    ASSERT_TRUE(run(torvek::kCmdDatabaseBand));
    EXPECT_EQ(visibleBars(), std::vector<std::string>{kDatabase});
    ASSERT_TRUE(run(torvek::kCmdDatabaseBand));
    EXPECT_TRUE(visibleBars().empty());
    EXPECT_EQ(frame->VisibleBand(), "");

    // The favourites band has no bar here: its command hides every bar.
    ASSERT_TRUE(run(torvek::kCmdSearchBand));
    ASSERT_TRUE(run(torvek::kCmdFavoritesBand));
    EXPECT_TRUE(visibleBars().empty());
    EXPECT_EQ(frame->VisibleBand(), "");

    // Forced, the band shows whatever its state.
    frame->ShowBand(kFolder, true);
    // The second forced call is the point of the check: an ordinary toggle would hide the bar
    // again here.
    frame->ShowBand(kFolder, true);
    EXPECT_EQ(visibleBars(), std::vector<std::string>{kFolder});
    // The profile is read after the frame has gone, so the value is the one that a next start
    // would find. The default "?" would give away a missing entry.
    frame.reset();
    EXPECT_EQ(profile::GetProfileString("General", "ExplorerBar", "?"), kFolder);
}

TEST_F(PluginFrameTest, ClosingABarHidesItAndKeepsTheRememberedBand) {
    builtInBands();
    create();
    CExplorerBar* search = frame->FindExplorerBar(kSearch);
    ASSERT_FALSE(search->isHidden());
    // Differs from giving the band's command a second time, which clears VisibleBand(): the close
    // button only hides the bar, so the band is still stored as the one to remember.
    search->CloseButton()->click();
    EXPECT_TRUE(search->isHidden());
    EXPECT_EQ(frame->VisibleBand(), kSearch);
    // Still the current band: it takes the keys and edit commands while it has the focus.
    EXPECT_EQ(frame->GetCurrentBand().get(), search->Band());
    frame.reset();
    EXPECT_EQ(profile::GetProfileString("General", "ExplorerBar", "?"), kSearch);
}

// The main toolbar's band buttons follow their panes once idle, whichever way a pane closes.
TEST_F(PluginFrameTest, TheBandButtonsAreReleasedWhenTheirPaneCloses) {
    builtInBands();
    create();
    frame->show();
    QApplication::processEvents();
    // Looks up a main toolbar action by command id. The pointers found are kept for the whole
    // test, so updates are seen on the same actions.
    const auto button = [&](unsigned id) -> QAction* {
        for (QAction* action : frame->MainToolBar()->actions())
            if (action->property("commandId").toUInt() == id) return action;
        return nullptr;
    };
    QAction* search = button(torvek::kCmdSearchBand);
    QAction* folder = button(torvek::kCmdFolderBand);
    ASSERT_TRUE(search && folder);
    EXPECT_TRUE(search->isChecked());
    EXPECT_FALSE(folder->isChecked());

    // The pane's own close button.
    QTest::mouseClick(frame->FindExplorerBar(kSearch)->CloseButton(), Qt::LeftButton);
    // The button states are brought up to date in idle time, so events must be processed between
    // closing a pane and looking at its button.
    QApplication::processEvents();
    EXPECT_FALSE(search->isChecked());
    // The folder button opens its pane; the menu's item closes it again.
    folder->trigger();
    // trigger() on a checkable action flips the check by itself; reading after the events have run
    // shows the state that follows from the panes.
    QApplication::processEvents();
    EXPECT_TRUE(folder->isChecked());
    EXPECT_FALSE(search->isChecked());
    ASSERT_TRUE(run(torvek::kCmdFolderBand));
    QApplication::processEvents();
    EXPECT_TRUE(frame->FindExplorerBar(kFolder)->isHidden());
    EXPECT_FALSE(folder->isChecked());
    // Closing the folder pane doesn't bring the search pane back, so its button has to stay
    // released too.
    EXPECT_FALSE(search->isChecked());
}

TEST_F(PluginFrameTest, BandsThatAreNoExplorerBandsOrCannotBeMade) {
    // The search band is a control without the band interface; the folder band is no class at all.
    mapProgId(kSearch, plugtest::CLSID_PlainBand, "検索");
    // Only two names are mapped. The folder band's name leads to no class, so its object can't be
    // made and its bar is dropped.
    mapProgId(kDatabase, plugtest::CLSID_Band, "データベース");
    create();
    EXPECT_EQ(barProgIds(), (std::vector<std::string>{kDatabase, kSearch}));
    // Ids count the bar that was dropped.
    EXPECT_EQ(frame->FindExplorerBar(kDatabase)->Id(), 59405);
    EXPECT_EQ(frame->FindExplorerBar(kSearch)->Id(), 59407);
    EXPECT_EQ(frame->FindExplorerBar(kSearch)->Site()->id(), 59454);
    CExplorerBar* plain = frame->FindExplorerBar(kSearch);
    // Band() is for objects with the band interface, BandObject() for whatever object was made.
    // Here the bar is shown with its plain control, yet the frame has no current band.
    EXPECT_EQ(plain->Band(), nullptr);
    EXPECT_FALSE(plain->isHidden());
    // Instances are numbered per kind: this is plain object 1 although the database band is
    // already band1.
    EXPECT_EQ(numberOf(plain->BandObject().get()), 1);
    EXPECT_FALSE(frame->GetCurrentBand());
    // The unsiting is logged while the frame goes down, so the frame must be gone before the log
    // is checked.
    frame.reset();
    EXPECT_EQ(loggedWith("plain1"), 0u);
    EXPECT_TRUE(logged("band1 site+"));
    EXPECT_TRUE(logged("band1 site-"));
}

TEST_F(PluginFrameTest, DestroyingWritesTheWidthsAndUnsitesEverything) {
    builtInBands();
    // Only the machine's root gets this width; the check at the end expects to find it copied to
    // the user's.
    setDword(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExplorerBarsKey, kFolder), "BarSize", 300);
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, plugtest::kHelperProgId), "", "");
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExtensionsKey, "Ext"), "ClsidExtension",
              plugtest::kExtensionProgId);
    create();
    frame->resize(800, 500);
    frame->show();
    QApplication::processEvents();
    // The shown bar is dragged 40 pixels wider before the frame goes.
    CExplorerBar* search = frame->FindExplorerBar(kSearch);
    QWidget* client = search->widget();
    // Starts the drag one pixel inside the right edge of the client widget, where the bar is
    // grabbed for resizing.
    const QPoint start(client->width() - 1, 100);
    // The events are built by hand so that the move carries the held left button: for a move, the
    // changed button is none and the held buttons contain the left one; for the release it is the
    // other way round.
    QMouseEvent press2(QEvent::MouseButtonPress, start, client->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(client, &press2);
    const QPoint to = start + QPoint(40, 0);
    QMouseEvent drag(QEvent::MouseMove, to, client->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, to, client->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(client, &release);
    QApplication::processEvents();
    // 240 plus the 40 pixels dragged. Asserted here so that a drag that had no effect isn't
    // mistaken for a width that was not saved.
    ASSERT_EQ(search->BarSize().width(), 280);

    frame.reset();
    // The width starts at 0, and since no bar is expected to have that width, a missing key or
    // value fails the comparison without separate error checks.
    const auto userWidth = [](const char* progId) {
        registry::Key key;
        uint32_t width = 0;
        registry::openKey(registry::HKEY_CURRENT_USER, listPath(torvek::kExplorerBarsKey, progId), registry::KEY_READ, key);
        key.getDword("BarSize", width);
        return width;
    };
    EXPECT_EQ(userWidth(kDatabase), 240u);
    // The folder bar was not resized, yet its 300 from the machine's root is now stored for the
    // user: every bar's width is written, changed or not.
    EXPECT_EQ(userWidth(kFolder), 300u);
    EXPECT_EQ(userWidth(kSearch), 280u);
    for (const char* name : {"band1", "band2", "band3", "helper1", "ext1"}) {
        EXPECT_TRUE(logged(std::string(name) + " site-")) << name;
        EXPECT_TRUE(logged(std::string(name) + " gone")) << name;
    }
}

// ---- helper objects

TEST_F(PluginFrameTest, HelperObjectsFromBothRootsTheUsersInstanceKept) {
    // The entry is listed under the class id's text, so this also covers helper entries that don't
    // use a ProgID.
    const std::string refusing = plugtest::CLSID_RefusingHelper.toString();
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, plugtest::kHelperProgId), "", "");
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, refusing), "", "");
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, "TorvekTest.NoSuchHelper.1"), "", "");
    // The same helper is listed under both roots, which makes two instances for a single entry in
    // the frame's map; number 2 is the one that must remain.
    setString(registry::HKEY_CURRENT_USER, listPath(torvek::kHelperObjectsKey, plugtest::kHelperProgId), "", "");
    create();
    const auto& helpers = frame->Plugins().helpers;
    EXPECT_EQ(helpers.count(refusing), 0u);
    EXPECT_EQ(helpers.count("TorvekTest.NoSuchHelper.1"), 0u);
    ASSERT_EQ(helpers.count(plugtest::kHelperProgId), 1u);
    EXPECT_EQ(numberOf(helpers.at(plugtest::kHelperProgId).get()), 2);
    // The machine's instance was made and sited first, then released for the user's.
    const std::vector<std::string> lines = logLines();
    // The whole sequence is compared, so it also fixes what is absent: helper1 goes without a
    // "site-" line of its own, and only after helper2 has been sited.
    const std::vector<std::string> helperLines{"helper1 site+", "helper2 site+", "helper1 gone"};
    std::vector<std::string> seen;
    for (const std::string& l : lines)
        if (l.rfind("helper", 0) == 0) seen.push_back(l);
    EXPECT_EQ(seen, helperLines);
    EXPECT_TRUE(logged("refusing1 refused"));
    EXPECT_TRUE(logged("refusing1 gone"));
    // The suite's own helper object is registered on the machine and loaded too.
    EXPECT_EQ(helpers.count(appservices::CLSID_AppCommand.toString()), 1u);
}

TEST_F(PluginFrameTest, BackKeyReachesTheAppCommandUnlessTheFocusedBandTakesIt) {
    builtInBands();
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, plugtest::kHelperProgId), "", "");
    create();
    frame->show();
    QApplication::processEvents();
    // Asserted first because going back is this object's work; without it the checks that the
    // history moved would fail for an unrelated reason.
    ASSERT_EQ(frame->Plugins().helpers.count(appservices::CLSID_AppCommand.toString()), 1u);
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://a.example.jp/", std::nullopt, 1));
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://b.example.jp/", std::nullopt, 1));
    // History positions count from 0, so after two places the current one is 1 and there is one
    // step to go back.
    ASSERT_EQ(frame->Navigation().History().GetCurrent(), 1);
    QWidget* target = frame->centralWidget();
    const std::string backKey = "key " + std::to_string(Qt::Key_Back);

    // Focus in the band, which takes the key: neither the helper objects nor the AppCommand see it.
    module().set("bandFocus", 1);
    module().set("bandTakesKeys", 1);
    QTest::keyClick(target, Qt::Key_Back);
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 1);
    EXPECT_TRUE(logged("band3 " + backKey));
    EXPECT_EQ(loggedWith("helper1 key"), 0u);

    // The band lets it pass: the helper objects are offered it, and the AppCommand goes back.
    module().set("bandTakesKeys", 0);
    QTest::keyClick(target, Qt::Key_Back);
    EXPECT_TRUE(logged("helper1 " + backKey));
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 0);

    // A key the helper object takes goes no further.
    module().set("bandFocus", 0);
    module().set("helperTakesKeys", 1);
    // Restores position 1, since the previous step went back to 0 and a further Back would have
    // nowhere to go.
    ASSERT_TRUE(frame->Navigation().GoForward());
    QTest::keyClick(target, Qt::Key_Back);
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 1);
    // Press and release, each offered once.
    EXPECT_EQ(loggedWith("helper1 " + backKey), 4u);
}

// The side panes' own search band, made from its registered module: what is typed into its text
// field arrives there once, though the band hands every key on to its page through the application;
// a key the field leaves is still offered to the helper objects.
TEST_F(PluginFrameTest, TypingIntoTheSearchBandsTextReachesTheFieldOnce) {
    builtInBands();
    // Overwrites the mapping that builtInBands() has just made for this name, so the order of the
    // two calls matters.
    mapProgId(kSearch, com::guid("{2F528AA4-410B-498C-8356-3B1102A485CC}"), "検索");
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kHelperObjectsKey, plugtest::kHelperProgId), "", "");
    create();
    frame->show();
    QApplication::processEvents();
    CExplorerBar* bar = frame->FindExplorerBar(kSearch);
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isHidden());
    // The field is identified by object name and visibility; no match leaves a null pointer for
    // the assertion below.
    QLineEdit* text = nullptr;
    for (QLineEdit* edit : bar->findChildren<QLineEdit*>())
        if (edit->objectName() == "txtstring" && edit->isVisible()) text = edit;
    ASSERT_NE(text, nullptr);
    // Keyboard focus is given only within the active window, so activation and the event
    // processing come before focusWidget() is checked.
    frame->activateWindow();
    text->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), text);

    // A key the field leaves goes on to its parents once, not a second time after the band.
    struct KeyCounter : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) ++presses;
            return false;
        }
        int presses = 0;
    } counter;
    text->installEventFilter(&counter);
    QTest::keyClicks(text, "Tokyo st");
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_F2);
    text->removeEventFilter(&counter);
    // Eight characters typed and one removed leave seven. Keys arriving twice would double the
    // letters, and a doubled Backspace would remove too much.
    EXPECT_EQ(text->text(), "Tokyo s");
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(QApplication::focusWidget(), text);
    // The helper objects are offered what the field leaves: F2's press and release, and of the two
    // t's only their releases (the field took their presses).
    EXPECT_EQ(loggedWith("helper1 key " + std::to_string(Qt::Key_F2)), 2u);
    EXPECT_EQ(loggedWith("helper1 key " + std::to_string(Qt::Key_T)), 2u);

    // Tab moves to the next field of the page and no further (its parents must not move it again).
    QWidget* next = text->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    ASSERT_NE(next, nullptr);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << (QApplication::focusWidget()
                                                         ? QApplication::focusWidget()->objectName().toStdString()
                                                         : std::string("none"));
}

// ---- extensions

TEST_F(PluginFrameTest, EachExtensionIsAButtonOfTheMainToolbarAndAnItemOfTheToolsMenu) {
    // One extension entry and the expectation for it: made tells whether it should get a button
    // and a menu item.
    struct Row {
        const char* key;
        const char* button;
        const char* menu;
        const char* object;  // ClsidExtension
        const char* exec;
        bool made;
    };
    // The leading digits fix the order of the entries, which the buttons and items are expected to
    // follow. An object that can be made or a command line is enough; the last two rows have
    // neither.
    const Row rows[] = {
        {"1 object", "地図", "地図を開く(&M)", plugtest::kExtensionProgId, "", true},
        {"2 exec", "記録", "記録する(&R)", "", "/bin/true", true},
        {"3 both", "両方", "両方(&B)", plugtest::kExtensionProgId, "/bin/true", true},
        {"4 neither", "無", "無(&N)", "", "", false},
        {"5 no such object", "欠", "欠(&X)", "TorvekTest.NoSuchExtension.1", "", false},
    };
    for (const Row& r : rows) {
        const std::string ext = listPath(torvek::kExtensionsKey, r.key);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "ButtonText", r.button);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "MenuText", r.menu);
        // Empty columns are not written at all, so these entries really lack the value.
        if (*r.object) setString(registry::HKEY_LOCAL_MACHINE, ext, "ClsidExtension", r.object);
        if (*r.exec) setString(registry::HKEY_LOCAL_MACHINE, ext, "Exec", r.exec);
    }
    create();
    std::vector<QString> buttons, items;
    for (const Row& r : rows)
        if (r.made) buttons.push_back(QString::fromUtf8(r.button)), items.push_back(QString::fromUtf8(r.menu));

    // The buttons follow the frame's own on the main toolbar, which is a band of the top rebar.
    QToolBar* main = frame->MainToolBar();
    ASSERT_NE(frame->TopReBar()->FindBand(main), -1);
    ASSERT_EQ(frame->TopReBar()->BandCount(), 5);
    std::vector<QString> onToolbar;
    std::vector<unsigned> ids;
    // Turns true once the Go Back button has been passed, so an extension button placed ahead of
    // the frame's own fails inside the loop.
    bool afterOwn = false;
    for (QAction* a : main->actions()) {
        const unsigned id = a->property("commandId").toUInt();
        if (id == torvek::kCmdGoBack) afterOwn = true;
        if (id >= torvek::kCmdFirstExtension && id < torvek::kCmdFirstExtension + 20) {
            EXPECT_TRUE(afterOwn);
            onToolbar.push_back(a->text());
            ids.push_back(id);
        }
    }
    EXPECT_EQ(onToolbar, buttons);
    // The two rejected entries use up no command, so the numbers run without gaps. Explorer bars
    // differ: a dropped bar still consumes its id.
    EXPECT_EQ(ids, (std::vector<unsigned>{33010, 33011, 33012}));
    // No other bar of the frame carries one.
    for (QToolBar* other : frame->findChildren<QToolBar*>()) {
        if (other == main) continue;
        for (QAction* a : other->actions())
            EXPECT_FALSE(a->property("commandId").toUInt() >= torvek::kCmdFirstExtension &&
                         a->property("commandId").toUInt() < torvek::kCmdFirstExtension + 20)
                << other->objectName().toStdString();
    }

    // The Tools menu of the menu bar lists them after its separator when it opens.
    QMenu* tools = nullptr;
    for (QAction* top : frame->menuBar()->actions()) {
        if (QMenu* popup = top->menu()) {
            // The extension items are filled in when a menu opens. Emitting the signal causes that
            // without popping anything up, and the menu that then holds extension items is taken
            // to be the Tools menu.
            Q_EMIT popup->aboutToShow();
            for (QAction* item : popup->actions())
                if (item->property("extensionItem").toBool()) tools = popup;
        }
    }
    ASSERT_NE(tools, nullptr);
    std::vector<QString> inMenu;
    for (QAction* item : tools->actions())
        if (item->property("extensionItem").toBool()) inMenu.push_back(item->text());
    EXPECT_EQ(inMenu, items);
}

TEST_F(PluginFrameTest, AnExtensionWithOnlyExecRunsItsLineWithoutAShell) {
    const fs::path out = torvek_testing::dataRoot() / "arguments.txt";
    // With the C++ escapes removed, the part after the output path reads "two words" plain
    // "quote\"d" $HOME;echo. The program takes the path as its first argument and records the
    // rest, so four arguments are expected.
    const std::string line = std::string("\"") + RECORD_ARGS_PROGRAM + "\" \"" + out.string() +
                             "\" \"two words\" plain \"quote\\\"d\" $HOME;echo";
    const std::string ext = listPath(torvek::kExtensionsKey, "Recorder");
    setString(registry::HKEY_LOCAL_MACHINE, ext, "ButtonText", "記録");
    setString(registry::HKEY_LOCAL_MACHINE, ext, "MenuText", "引数を記録(&R)");
    setString(registry::HKEY_LOCAL_MACHINE, ext, "MenuStatusBar", "引数をファイルに記録します");
    setString(registry::HKEY_LOCAL_MACHINE, ext, "ToolTip", "記録のヒント");
    setString(registry::HKEY_LOCAL_MACHINE, ext, "Exec", line);
    // Neither a creatable object nor a line: no button.
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExtensionsKey, "Empty"), "ButtonText", "空");
    setString(registry::HKEY_LOCAL_MACHINE, listPath(torvek::kExtensionsKey, "Missing"), "ClsidExtension",
              "TorvekTest.NoSuchExtension.1");
    create();

    // Recorder alone is left; the entries Empty and Missing produce no extension and therefore no
    // button.
    ASSERT_EQ(frame->Plugins().extensions.size(), 1u);
    const torvek::CToolbarExtension& e = *frame->Plugins().extensions[0];
    EXPECT_EQ(e.toolTip, "記録のヒント");
    EXPECT_EQ(e.command, 33010u);
    // The extension's button joins the frame's own buttons.
    std::vector<QAction*> extensionButtons;
    // One comparison covers both ends of the range 33010 to 33020, because unsigned subtraction
    // wraps: a smaller id such as 32826 becomes 4294967112 and fails the test.
    for (QAction* a : frame->MainToolBar()->actions())
        if (a->property("commandId").toUInt() - 33010u <= 10u) extensionButtons.push_back(a);
    ASSERT_EQ(extensionButtons.size(), 1u);
    QAction* button = extensionButtons[0];
    EXPECT_EQ(button->text(), "記録");
    // The button's tip is its text, although the entry's ToolTip value is read and kept in
    // toolTip.
    EXPECT_EQ(button->toolTip(), "記録");
    EXPECT_EQ(button->statusTip(), "引数をファイルに記録します");
    EXPECT_TRUE(button->icon().isNull());

    QMenu* tools = frame->ExtensionsMenu();
    frame->UpdatePluginMenu(tools);
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions()[0]->text(), "引数を記録(&R)");
    // With only a command line there is no object to ask for a state, so the item and the button
    // are simply enabled.
    EXPECT_TRUE(tools->actions()[0]->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    button->trigger();
    // The program runs as a separate process, so trigger() returns before it has done its work;
    // events keep being processed during the wait of at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out); }, 10000));
    std::ifstream in(out);
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a);) args.push_back(a);
    // "$HOME;echo" arrives unexpanded and in one piece, which a shell would not have allowed,
    // while quotes still group words and \" stands for a quote.
    EXPECT_EQ(args, (std::vector<std::string>{"two words", "plain", "quote\"d", "$HOME;echo"}));
}

TEST_F(PluginFrameTest, AnExtensionObjectsStatusDrivesItsButtonAndItem) {
    const fs::path icon = torvek_testing::dataRoot() / "ext.png";
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(icon.string())));
    struct Def {
        const char* name;
        std::string icon;
    };
    // A uses the quoted form with a picture index, B names a file that doesn't exist. A missing
    // picture must not cost the extension its button.
    const Def defs[] = {{"A", "\"" + icon.string() + "\",0"}, {"B", (torvek_testing::dataRoot() / "missing.ico").string()}};
    for (const Def& d : defs) {
        const std::string ext = listPath(torvek::kExtensionsKey, d.name);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "ClsidExtension", plugtest::kExtensionProgId);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "Icon", d.icon);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "MenuText", std::string("拡張") + d.name);
        setString(registry::HKEY_LOCAL_MACHINE, ext, "ButtonText", std::string(300, 'x'));
    }
    create();
    const auto& extensions = frame->Plugins().extensions;
    ASSERT_EQ(extensions.size(), 2u);
    EXPECT_TRUE(logged("ext1 site+"));
    EXPECT_FALSE(extensions[0]->button->icon().isNull());
    EXPECT_TRUE(extensions[1]->button->icon().isNull());
    // Texts of any length are kept whole.
    EXPECT_EQ(extensions[1]->button->text().size(), 300);

    QMenu* tools = frame->ExtensionsMenu();
    struct Case {
        uint32_t flags;
        bool enabled;
        bool checked;
    };
    // ENABLED alone decides whether the button works and LATCHED whether it is checked; the last
    // case leaves out SUPPORTED and is still enabled.
    const Case cases[] = {{0, false, false},
                          {com::OLECMDF_SUPPORTED | com::OLECMDF_ENABLED, true, false},
                          {com::OLECMDF_ENABLED | com::OLECMDF_LATCHED, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The switch holds for all extension objects at once, so both extensions change together
        // in each case.
        module().set("extensionFlags", static_cast<int>(c.flags));
        // No events are processed before the checks, so this one call has to bring the toolbar
        // buttons up to date along with the menu items.
        frame->UpdatePluginMenu(tools);
        ASSERT_EQ(tools->actions().size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(tools->actions()[i]->isEnabled(), c.enabled);
            EXPECT_EQ(tools->actions()[i]->isChecked(), c.checked);
            EXPECT_EQ(extensions[i]->button->isEnabled(), c.enabled);
            EXPECT_EQ(extensions[i]->button->isChecked(), c.checked);
        }
    }
    EXPECT_EQ(tools->actions()[1]->text(), "拡張B");
}

TEST_F(PluginFrameTest, TwelveExtensionsAllRun) {
    for (int i = 0; i < 12; ++i) {
        // Starting at 100 gives every name three digits, so sorting by text matches the number:
        // ext100 to ext111. Plain numbers would put ext10 ahead of ext2 and break the expected
        // order.
        const std::string ext = listPath(torvek::kExtensionsKey, "ext" + std::to_string(100 + i));
        setString(registry::HKEY_LOCAL_MACHINE, ext, "ClsidExtension", plugtest::CLSID_Extension.toString());
        setString(registry::HKEY_LOCAL_MACHINE, ext, "MenuText", "拡張" + std::to_string(i));
    }
    // trigger() does nothing on a disabled action, so the objects must report themselves enabled
    // before any button can be run.
    module().set("extensionFlags", com::OLECMDF_ENABLED);
    create();
    const auto& extensions = frame->Plugins().extensions;
    ASSERT_EQ(extensions.size(), 12u);
    QMenu* tools = frame->ExtensionsMenu();
    frame->UpdatePluginMenu(tools);
    ASSERT_EQ(tools->actions().size(), 12);
    for (int i = 0; i < 12; ++i) {
        // The twelfth extension has command 33021, so the range isn't limited to ten as it is for
        // the other bands.
        EXPECT_EQ(extensions[i]->command, 33010u + i);
        EXPECT_EQ(tools->actions()[i]->text(), QString::fromStdString("拡張" + std::to_string(i)));
        EXPECT_TRUE(extensions[i]->button->isEnabled());
    }
    // Every button runs its own object, and so does every menu item.
    for (int i = 0; i < 12; ++i) extensions[i]->button->trigger();
    for (int i = 0; i < 12; ++i) tools->actions()[i]->trigger();
    // Two lines per object: one from its button, one from its menu item. The space after the
    // number keeps "ext1 exec 0" from matching the lines of ext10, ext11 and ext12.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(loggedWith("ext" + std::to_string(i) + " exec 0"), 2u) << i;
}

// ---- edit commands

TEST_F(PluginFrameTest, EditCommandsGoToTheFocusedBandElseAlongTheFrameRoute) {
    builtInBands();
    create();
    int frameCopies = 0;
    // Gives the frame its own Copy handler, so the counter shows whether a command went past the
    // band.
    frame->onCommand(torvek::kCmdEditCopy, [&] { ++frameCopies; });

    module().set("bandFocus", 1);
    // Pairs each frame command with the number the band should be given for it; the band logs that
    // number, so Copy must appear as "band3 exec 12".
    const std::pair<unsigned, uint32_t> commands[] = {
        {torvek::kCmdEditCopy, 12}, {torvek::kCmdEditCut, 11},       {torvek::kCmdEditPaste, 13},
        {torvek::kCmdEditUndo, 15}, {torvek::kCmdEditClear, 18}, {torvek::kCmdEditSelectAll, 17}};
    for (const auto& [command, oleCommand] : commands) {
        docview::CommandUi ui(command);
        const docview::UpdateAnswer answer = frame->updateCommand(ui);
        EXPECT_TRUE(answer.hasUpdateHandler) << command;
        EXPECT_TRUE(answer.enabled) << command;
        // A command, not a toggle: its menu item gets no check box.
        EXPECT_FALSE(ui.checked().has_value()) << command;
        EXPECT_TRUE(run(command)) << command;
        EXPECT_TRUE(logged("band3 exec " + std::to_string(oleCommand))) << command;
    }
    // Copy was among the commands run, so 0 means a command taken by the band doesn't run the
    // frame's handler as well.
    EXPECT_EQ(frameCopies, 0);

    // The focus in the view: the frame's own route.
    module().set("bandFocus", 0);
    EXPECT_TRUE(run(torvek::kCmdEditCopy));
    EXPECT_EQ(frameCopies, 1);
    // Still the single line from the loop above: without the focus the band wasn't asked.
    EXPECT_EQ(loggedWith("band3 exec 12"), 1u);
    // Another command never goes to the band.
    module().set("bandFocus", 1);
    EXPECT_FALSE(run(torvek::kCmdGoForward));
    EXPECT_EQ(loggedWith("exec 32826"), 0u);
}

TEST_F(PluginFrameTest, TheInfoChipShowsTheFocusedShownBandsSelectionElseTheViewsPlace) {
    builtInBands();
    create();
    // The focused band's selection (none here) wins over the view's place.
    module().set("bandFocus", 1);
    // An empty selection is an answer too: the frame must not fall back to the view's place while
    // the band has the focus.
    EXPECT_TRUE(frame->GetInfoChipSubject().isEmpty());
    module().set("bandFocus", 0);
    EXPECT_EQ(frame->GetInfoChipSubject().type(), com::VT_UNKNOWN);
    // A closed bar's band has no say, whatever focus it reports.
    module().set("bandFocus", 1);
    // GetCurrentBand() still returns a closed bar's band, so focus alone isn't enough here; the
    // bar also has to be shown.
    frame->FindExplorerBar(kSearch)->CloseButton()->click();
    EXPECT_EQ(frame->GetInfoChipSubject().type(), com::VT_UNKNOWN);
}

// ---- refresh

TEST_F(PluginFrameTest, RefreshReachesTheShownBandThenTheViewWhateverTheBandAnswers) {
    builtInBands();
    create();
    // The cast relies on the fakes serving a ColourView for this kind. The object behind it counts
    // its refreshes, which gives the view's half of each check.
    auto* map = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindMap));
    ASSERT_NE(map, nullptr);
    // The search band is shown (the third band made): it refreshes, then the view.
    ASSERT_TRUE(run(torvek::kCmdRefresh));
    // The part searched for names no band, so a count of 1 also shows that the two hidden bands
    // were not refreshed.
    EXPECT_EQ(loggedWith(" refresh"), 1u);
    EXPECT_TRUE(logged("band3 refresh"));
    EXPECT_EQ(map->object().refreshes, 1);

    // A band that fails to refresh leaves the view to do so.
    module().set("bandRefreshFails", 1);
    ASSERT_TRUE(run(torvek::kCmdRefresh));
    // A failing band still logs the call, so the count rises. The view refreshes regardless, and
    // no message is put up.
    EXPECT_EQ(loggedWith(" refresh"), 2u);
    EXPECT_EQ(map->object().refreshes, 2);
    EXPECT_TRUE(messages.empty());

    // No band shown: the view alone.
    ASSERT_TRUE(run(torvek::kCmdSearchBand));
    ASSERT_TRUE(visibleBars().empty());
    ASSERT_TRUE(run(torvek::kCmdRefresh));
    EXPECT_EQ(loggedWith(" refresh"), 2u);
    EXPECT_EQ(map->object().refreshes, 3);
}

}  // namespace

// An extension's picture is "<file>[,<index>]" from the registry, which anyone who installs an
// extension writes: what cannot name a picture shows none and never throws.
TEST(ExtensionPictureTest, APictureSpecificationShowsItsPictureOrNone) {
    // Needs no frame or plug-in module, so it is a plain test with its own folder for the picture.
    const std::filesystem::path folder = torvek_testing::dataRoot() / "pictures";
    std::filesystem::create_directories(folder);
    const std::string png = (folder / "icon.png").string();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    // The path may be quoted or bare and the index may be left out. Indexes count from 0, so ",0"
    // finds the only picture in the file; a specification with an index but no file shows nothing.
    const struct {
        std::string specification;
        bool shows;
    } cases[] = {
        {png, true},
        {"\"" + png + "\"", true},
        {png + ",0", true},
        {png + ",99999999999999999999999", false},  // beyond any int: refused, not thrown
        {png + ",7", false},                        // a one-picture file has no eighth
        {(folder / "missing.png").string(), false},
        {"", false},
        {",3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        QIcon icon;
        // The assignment stands inside the assertion, so an exception is reported along with the
        // specification that caused it. The icon is new in each round and can't keep an earlier
        // picture.
        ASSERT_NO_THROW(icon = torvek::LoadImageFromModule(c.specification));
        EXPECT_EQ(!icon.isNull(), c.shows);
    }
}
