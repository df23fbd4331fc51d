// The quick search band offscreen: its searches through the test directory plug-in registered
// under both directory ProgIDs (the restriction sets it receives, its scripted reports on the
// search's worker thread), the progress dialog, the result window and info tip with the launcher
// served in the process, the dialer hand-over, the pager, and one search through the real facility
// directory on a generated database.
#include "desktop/glance/band_object.h"
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/directory_bar.h"
#include "desktop/glance/search_progress.h"
#include "desktop/glance/search_result_window.h"

#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/guid.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/url_opener.h"
#include "programkit/coordinate_text.h"
#include "spotdirs/common/restriction_copy.h"
#include "testing/data_root.h"
#include "testing/launcher/recording_launcher.h"
#include "testing/spotdata/spot_data.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace glance;
using torvek_testing::TestSearchStep;
using Kind = torvek_testing::TestSearchStep::Kind;

// The one test directory is registered under both ProgIDs, so each registration needs a class id
// of its own. Unregistering takes the same ProgID and id pair, which lets a test remove the venue
// directory and leave the street one in place.
constexpr com::CLSID kStreetClsid = com::guid("{3C5B9E21-8D47-4A6F-B1E3-7F20C4D9A611}");
constexpr com::CLSID kVenueClsid = com::guid("{3C5B9E21-8D47-4A6F-B1E3-7F20C4D9A612}");
constexpr int32_t VK_F4 = 0x73;

// Has to run before profile values are read or written. The fixture calls it in SetUp; a test
// outside the fixture that creates a band or stores a setting calls it itself.
void useGlanceProfile() { profile::SetProductRegistryKey("Quarrow Corporation", "Glance", "Torvek", "5.0"); }

// "PR Name 8 OR0 '東京'", "RS OR0 [PR PrefCode 1 OR-1 13, ...]", joined by " | ".
std::string describe(const std::vector<spotdirs::Restriction>& items) {
    std::string out;
    for (const spotdirs::Restriction& r : items) {
        if (!out.empty()) out += " | ";
        // A group is walked one level deep and its members are printed as plain properties; the
        // group's own OR flag goes before the bracket, since it may differ from its members' flags
        // (OR0 outside, OR-1 inside in the cases below).
        if (r.kind == spotdir::RT_RS) {
            out += "RS OR" + std::to_string(r.orFlag) + " [";
            for (size_t i = 0; i < r.members.size(); ++i) {
                const spotdirs::Restriction& m = r.members[i];
                // A 32-bit integer is printed bare and other values in quotes, so 13 and '13' give
                // different text and a comparison checks the type of the value as well as its
                // content.
                out += (i ? ", " : "") + std::string("PR ") + std::string(m.name.view()) + " " +
                       std::to_string(m.sign) + " OR" + std::to_string(m.orFlag) + " " +
                       (m.value.vt == com::VT_I4 ? std::to_string(m.value.toInt32()) : "'" + m.value.toString() + "'");
            }
            out += "]";
        } else {
            out += "PR " + std::string(r.name.view()) + " " + std::to_string(r.sign) + " OR" +
                   std::to_string(r.orFlag) + " '" + r.value.toString() + "'";
        }
    }
    return out;
}

// Puts the list's own OR flag in front of its items, as in "OR0: PR Tel 6 OR0 'x'", so one string
// comparison covers the whole set.
std::string describe(const spotdirs::RestrictionList& list) {
    return "OR" + std::to_string(list.orFlag) + ": " + describe(list.items);
}

// The main window of the tests: runs the band's posted commands as the bar's main window would.
class TestWindow : public QWidget {
public:
    // Not owned. It stays null until makeBand or a test sets it, and a command that arrives before
    // then is recorded but goes no further.
    CDirectoryBar* band = nullptr;
    std::vector<int> commands;
    bool event(QEvent* e) override {
        if (e->type() == PostedNotification::EventType()) {
            auto* n = static_cast<PostedNotification*>(e);
            if (n->message == WM_COMMAND) {
                // Recorded before the band handles it, so a command whose search is refused still
                // appears here: with a search already running, Enter adds an entry although the
                // directory receives no second set.
                commands.push_back(static_cast<int>(n->wParam));
                if (band) band->OnCommand(static_cast<int>(n->wParam));
            }
            return true;
        }
        return QWidget::event(e);
    }
};

// A spot with every text field that the info tip can show. "tokyo" is the key by which scripted
// Hit steps name it, while typed searches match the label 東京駅.
torvek_testing::TestSpotNode fullSpot() {
    torvek_testing::TestSpotNode s = torvek_testing::testSpot("東京駅", "tokyo", 128793600, 32870400, "TK010101");
    s.texts = {{"LabelPronounce", "トウキョウエキ"}, {"ZipCode", "100-0005"}, {"Address", "東京都千代田区丸の内"},
               {"AddressPronounce", "トウキョウトチヨダク"}, {"Tel", "03-1234-5678"}, {"Fax", "03-1234-5679"},
               {"URL", "http://example.jp/"}, {"Mail", "info@example.jp"}, {"Text", "駅"}};
    return s;
}

class DirectoryBarTest : public ::testing::Test {
protected:
    // The order counts: the product key comes before any profile access, the shared scenario is
    // cleared before its spots are filled in, and both directories are registered before a test
    // calls makeBand. The launcher is a member, so it is already being served by now.
    void SetUp() override {
        useGlanceProfile();
        auto& s = scenario();
        s.reset();
        // Two labels begin with 東京 and one with 皇居, so searches for those texts give two rows and
        // one row. The row counts in the tests rest on this.
        s.root.children = {fullSpot(), torvek_testing::testSpot("皇居", "palace", 128790000, 32880000),
                           torvek_testing::testSpot("東京タワー", "tower", 128700000, 32860000)};
        // A number with letters in it: there is something to dial, so the command is enabled, yet
        // dialling it must be refused.
        s.root.children[2].texts = {{"Tel", "03-AB12-0000"}};
        ASSERT_EQ(torvek_testing::registerTestDirectory(kStreetDirectoryProgID, kStreetClsid), com::S_OK);
        ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueDirectoryProgID, kVenueClsid), com::S_OK);
        ASSERT_TRUE(launcher->IsRegistered());
        // Stands in for the modal box, which would otherwise wait for a user. The text is kept for
        // the test to compare, and the answer is OK each time. The hook captures the fixture, so
        // TearDown has to remove it.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        // The band goes before the window it was created in and posts its commands to. The hooks
        // are cleared afterwards because those set by tests capture local variables that no longer
        // exist by now.
        band.reset();
        window.reset();
        ui::setMessageBoxHook({});
        ui::setMenuHook({});
        ui::setUrlOpener({});
        // The scenario outlives the fixture, so a gate that a test left shut is opened again.
        scenario().gateOpen = true;
    }
    static torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

    // Returns a reference, which rules out the fatal ASSERT macros, so a failed CreateBand is
    // reported by EXPECT and the test goes on. The main window is set before CreateBand, and
    // window->band afterwards closes the loop by which posted commands come back to the band.
    CDirectoryBar& makeBand(int width = 400) {
        window = std::make_unique<TestWindow>();
        window->resize(width, 40);
        band = std::make_unique<CDirectoryBar>();
        band->SetMainWindow(window.get());
        window->band = band.get();
        EXPECT_TRUE(band->CreateBand(window.get(), QRect(0, 0, width, 30), kQuickSearchBandId));
        window->show();
        return *band;
    }
    // Returns once the search is over, so results can be checked on the next line. Events are
    // still handled while it runs, which is how a timer set up by atGate gets its turn. The target
    // is an index into the box: 0 is 名称, 2 is 電話番号.
    void search(const std::string& text, int target = 0) {
        band->TargetBox()->setCurrentIndex(target);
        band->SearchText()->setEditText(QString::fromStdString(text));
        band->RunQuickSearch();
    }
    QTableView* list() const {
        return qobject_cast<QTableView*>(band->ResultWindow()->GetListControl().Widget());
    }
    // The view may have no model before a first result, which counts as no rows.
    int rows() const { return list()->model() ? list()->model()->rowCount() : 0; }
    // Looks through every column and gives -1 when the name is absent, so tests depend neither on
    // the order of the hits nor on which column holds the name.
    int rowOf(const QString& name) const {
        for (int r = 0; r < rows(); ++r)
            for (int c = 0; c < list()->model()->columnCount(); ++c)
                if (list()->model()->index(r, c).data().toString() == name) return r;
        return -1;
    }
    // Needs a list that has a model, since the selection model comes with it. The old selection is
    // dropped first, and the Rows flag widens each single index to its whole row. Events are then
    // run so that anything posted by the change is delivered.
    void selectRows(std::vector<int> rs) {
        auto* sel = list()->selectionModel();
        sel->clearSelection();
        for (int r : rs) sel->select(list()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    // Runs `act` once a search waits at the script's gate with its progress dialog shown; opens the
    // gate afterwards (and after a bound that only guards against a hang).
    void atGate(std::function<void()> act) {
        // Call this before search(), which does not return until the search has ended. The timer
        // belongs to the window and fires on the GUI thread while search() is still on the stack.
        auto* timer = new QTimer(window.get());
        auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        QObject::connect(timer, &QTimer::timeout, [this, timer, act, started] {
            // Both conditions are needed: the worker has to stand at the gate, so the search is
            // surely unfinished, and the dialog has to be visible, so its Cancel button can be
            // clicked.
            const bool ready = scenario().atGate && band->ProgressDialog()->isVisible();
            if (ready) act();
            // After 20 seconds the gate opens without `act` having run. The test then fails on the
            // flags that `act` should have set instead of hanging.
            if (ready || std::chrono::steady_clock::now() - *started > std::chrono::seconds(20)) {
                scenario().gateOpen = true;
                timer->stop();
                // Deleted later because this code runs inside the timer's own signal.
                timer->deleteLater();
            }
        });
        timer->start(5);
    }

    // Declared first, so it is destroyed after the band and window that use it. It is optional so
    // that a test can drop it and see how the band behaves with no launcher; in_place constructs
    // it before SetUp runs.
    std::optional<torvek_testing::ServedLauncher> launcher{std::in_place};
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<CDirectoryBar> band;
    std::vector<std::string> messages;
};

TEST_F(DirectoryBarTest, TheBandAnswersItsContractAndBuildsItsToolbarAndBoxes) {
    CDirectoryBar& b = makeBand();
    EXPECT_EQ(b.GetBandName(), "QuickSearch");
    EXPECT_FALSE(b.HasBandTitle());
    EXPECT_EQ(b.GetMinChildWidth(), 80);
    EXPECT_EQ(b.GetBandWindow(), &b);
    EXPECT_EQ(b.GetChildWnd(), b.ToolBar());
    EXPECT_EQ(b.Child(), b.ToolBar());
    // The id is the kQuickSearchBandId that makeBand passed to CreateBand.
    EXPECT_EQ(b.Id(), 202);
    QSize size;
    b.GetBandSize(size);
    // The toolbar keeps the width it asks for; its height is the band's.
    EXPECT_EQ(size.width(), b.ToolBar()->width());
    EXPECT_EQ(b.ToolBar()->height(), b.height());
    EXPECT_GT(size.width(), 240);
    std::vector<std::string> targets;
    for (int i = 0; i < b.TargetBox()->count(); ++i) targets.push_back(b.TargetBox()->itemText(i).toStdString());
    EXPECT_EQ(targets, (std::vector<std::string>{"名称", "名称ヨミ", "電話番号", "住所", "住所ヨミ", "郵便番号"}));
    EXPECT_EQ(b.TargetBox()->font().pixelSize(), 13);
    EXPECT_EQ(b.SearchText()->font().pixelSize(), 13);
    EXPECT_EQ(b.ResultWindow()->windowTitle(), QStringLiteral("検索結果 - Glance"));
    // The geometry used when no placement is stored in the profile;
    // PlacementsAreRestoredAndWrittenBack covers the stored case.
    EXPECT_EQ(b.ResultWindow()->geometry(), QRect(16, 32, 240, 320));
    EXPECT_FALSE(b.ResultWindow()->isVisible());
    EXPECT_EQ(b.ProgressDialog()->windowTitle(), QStringLiteral("検索中..."));
    EXPECT_TRUE(b.OnCommand(1));  // IDOK: nothing
    EXPECT_FALSE(b.OnCommand(4242));
}

TEST_F(DirectoryBarTest, EnterAndTheSearchButtonReachTheMainWindowAsCommand11010) {
    makeBand();
    band->SearchText()->setEditText("東京");
    QTest::keyClick(band->SearchText()->lineEdit(), Qt::Key_Return);
    // The key press posts its command, so nothing has been searched until events are processed.
    // The button click below needs the same step.
    QApplication::processEvents();
    ASSERT_EQ(window->commands, std::vector<int>{ID_RUN_QUICK_SEARCH});
    ASSERT_EQ(scenario().received.size(), 1u);
    // Toolbar buttons carry their command number as object name, which is how they are found here
    // and in the pager test.
    auto* button = band->ToolBar()->findChild<QToolButton*>(QString::number(ID_RUN_QUICK_SEARCH));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window->commands, (std::vector<int>{ID_RUN_QUICK_SEARCH, ID_RUN_QUICK_SEARCH}));
    EXPECT_EQ(scenario().received.size(), 2u);
}

TEST_F(DirectoryBarTest, EachTargetSendsItsRestrictionsWithTheProfilesFiltersOnlyForNames) {
    makeBand();
    // The first four rows have both filters on and filled, yet just the text restriction goes out,
    // as these targets are not names. For names a group needs its check on and at least one code:
    // {13} with genres checked but empty gives the PrefCode group alone. The last row shows that
    // codes keep their stored order, 47 before 1.
    struct Case {
        int target;
        std::vector<int32_t> prefs;
        std::vector<std::string> genres;
        bool prefsOn, genresOn;
        std::string expected;
    } cases[] = {
        {2, {13, 14}, {"TK01"}, true, true, "OR0: PR Tel 6 OR0 'x'"},
        {3, {13, 14}, {"TK01"}, true, true, "OR0: PR Address 8 OR0 'x'"},
        {4, {13, 14}, {"TK01"}, true, true, "OR0: PR AddressPronounce 8 OR0 'x'"},
        {5, {13, 14}, {"TK01"}, true, true, "OR0: PR ZipCode 6 OR0 'x'"},
        {0, {13, 14}, {}, true, false, "OR0: PR Name 8 OR0 'x' | RS OR0 [PR PrefCode 1 OR-1 13, PR PrefCode 1 OR-1 14]"},
        {0, {}, {"TK01"}, true, true, "OR0: PR Name 8 OR0 'x' | RS OR0 [PR TK99GenreCode 1 OR-1 'TK01']"},
        {0, {13}, {}, true, true, "OR0: PR Name 8 OR0 'x' | RS OR0 [PR PrefCode 1 OR-1 13]"},
        {0, {13}, {"TK01"}, false, false, "OR0: PR Name 8 OR0 'x'"},
        {1, {47, 1}, {"TK0D", "TK01", "TKFF"}, true, true,
         "OR0: PR NamePronounce 8 OR0 'x' | RS OR0 [PR PrefCode 1 OR-1 47, PR PrefCode 1 OR-1 1] | "
         "RS OR0 [PR TK99GenreCode 1 OR-1 'TK0D', PR TK99GenreCode 1 OR-1 'TK01', PR TK99GenreCode 1 OR-1 'TKFF']"},
    };
    for (const Case& c : cases) {
        // Profile 0 is the one behind the ordinary quick search. It is replaced before each round,
        // so a row inherits nothing from the row before it.
        SearchProfile p = band->Profiles().FindOrInsertDefault(0);
        p.fCheckPrefCode = c.prefsOn;
        p.PrefCodes = c.prefs;
        p.fCheckGenreCode = c.genresOn;
        p.GenreCodes = c.genres;
        band->Profiles().Replace(SearchProfileName(0), p);
        scenario().received.clear();
        search("x", c.target);
        // Exactly one set means that one directory was asked, once; both registrations report to
        // the same scenario. Being fatal, the check also protects the index on the next line.
        ASSERT_EQ(scenario().received.size(), 1u) << c.expected;
        EXPECT_EQ(describe(scenario().received[0]), c.expected);
    }
}

TEST_F(DirectoryBarTest, BuildRestrictionSetCountsItsRecordsAndFreesThemAll) {
    SearchEngineTable engines;
    engines.Initialize();
    const SearchField& name = engines.Find(kLocalEngineName)->GetTargets()[0];
    SearchProfile p;
    p.fCheckPrefCode = p.fCheckGenreCode = true;
    p.PrefCodes = {13, 14};
    p.GenreCodes = {"TK01", "TK02"};
    spotdir::RESTRICTIONSET* set = BuildRestrictionSet("東京", p, name);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->OR, 0);
    // One text restriction plus one group for each filter, 1 + 1 + 1 = 3. The two codes inside a
    // group are counted by the group itself, as the check of its own Count shows.
    EXPECT_EQ(set->Count, 3);
    const spotdir::RESTRICTION* text = spotdir::restrictionsOf(set)[0];
    EXPECT_EQ(text->RT, spotdir::RT_PR);
    EXPECT_EQ(com::bstrView(text->PropertyRestriction.Value.bstrVal), "東京");
    EXPECT_EQ(spotdir::restrictionsOf(set)[1]->RestrictionSet.Count, 2);
    EXPECT_EQ(describe(spotdirs::copyRestrictionSet(set)),
              "OR0: PR Name 8 OR0 '東京' | RS OR0 [PR PrefCode 1 OR-1 13, PR PrefCode 1 OR-1 14] | "
              "RS OR0 [PR TK99GenreCode 1 OR-1 'TK01', PR TK99GenreCode 1 OR-1 'TK02']");
    // The caller owns the set that BuildRestrictionSet returns and frees it here, after the last
    // use of the pointers taken from it. Null is accepted as well.
    FreeRestrictionSet(set);  // the sanitizer build checks nothing stays behind
    FreeRestrictionSet(nullptr);
}

TEST_F(DirectoryBarTest, AnEmptyTextAsksForOneAndLeavesTheHistoryAlone) {
    makeBand();
    search("");
    EXPECT_EQ(messages, std::vector<std::string>{"検索文字列を指定してください。"});
    EXPECT_TRUE(scenario().received.empty());
    EXPECT_EQ(band->SearchText()->count(), 0);
    // The default of -1 tells a value that was never written from a stored count of 0, so this
    // proves that the history was not saved at all.
    EXPECT_EQ(profile::GetProfileInt("QuickSearch", "History.Count", -1), -1);
}

TEST_F(DirectoryBarTest, ASearchSavesItsHistoryAtOnceAndShowsItsHitsRaised) {
    // Taken before makeBand, because creating the band already creates directory objects. The
    // count has to come back to this value once the band is gone.
    const int liveBefore = scenario().liveObjects;
    makeBand();
    search("東京");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(profile::GetProfileInt("QuickSearch", "History.Count", 0), 1);
    EXPECT_EQ(profile::GetProfileString("QuickSearch", "History.Text-0"), "東京");
    ASSERT_TRUE(band->ResultWindow()->isVisible());
    EXPECT_TRUE(band->ResultWindow()->InfoTip()->isVisible());
    EXPECT_EQ(rows(), 2);  // 東京駅 and 東京タワー begin with the text
    EXPECT_FALSE(band->IsSearching());
    EXPECT_FALSE(band->ProgressDialog()->isVisible());

    // The searching object the directory handed over is released with the search: the band's
    // engines, the result and the directory go with the band.
    band.reset();
    window.reset();
    // Objects handed to deleteLater are not destroyed by a plain processEvents outside a running
    // event loop, so their deferred deletes are sent explicitly. Without this the live count could
    // still include what they hold.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(scenario().liveObjects, liveBefore);
}

TEST_F(DirectoryBarTest, NoHitsOrAFailingSearchShowNoWindowAndKeepTheOldResult) {
    makeBand();
    search("存在しない");
    // The directory's own stop text says why; no empty list and no blank tip come up.
    EXPECT_EQ(messages, std::vector<std::string>{"条件に該当するデータがありません。"});
    EXPECT_FALSE(band->ResultWindow()->isVisible());
    EXPECT_FALSE(band->ResultWindow()->InfoTip()->isVisible());
    EXPECT_EQ(rows(), 0);
    messages.clear();
    search("東京");
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(band->ResultWindow()->isVisible());
    // With the hits of the last search on show, one that finds nothing leaves them there.
    search("存在しない");
    EXPECT_TRUE(band->ResultWindow()->isVisible());
    EXPECT_EQ(rows(), 2);
    messages.clear();
    // Hidden first, so that the failing search below can show that it does not bring the window
    // back. The rows from 東京 stay in the list meanwhile.
    band->ShowResultWindow(false);
    // The search starts and reports progress of 10 out of 100, then ends with E_FAIL. The user
    // gets the band's own failure message, and the two old rows are still there afterwards.
    scenario().script = torvek_testing::TestSearchScript{
        {TestSearchStep{Kind::Start}, TestSearchStep{.kind = Kind::Progress, .progress = 10, .progressMax = 100}},
        com::E_FAIL, false};
    search("皇居");
    EXPECT_EQ(messages, std::vector<std::string>{kSearchFailedMessage});
    EXPECT_FALSE(band->ProgressDialog()->isVisible());
    EXPECT_FALSE(band->ResultWindow()->isVisible());
    EXPECT_EQ(rows(), 2);
}

TEST_F(DirectoryBarTest, CancelAbortsTheRunningSearchAndItsStopTextIsShown) {
    makeBand();
    // The gate has to be shut before the search starts, or the worker would run past it before the
    // timer could click Cancel.
    scenario().gateOpen = false;
    // The hit comes before the gate and the abort check after it. Cancel is clicked while the
    // worker waits between the two, so the search has one hit in hand at the moment it learns of
    // the abort.
    scenario().script = torvek_testing::TestSearchScript{{TestSearchStep{Kind::Start}, TestSearchStep{.kind = Kind::Hit, .text = "tokyo"},
                                                          TestSearchStep{Kind::Gate}, TestSearchStep{Kind::CheckAbort},
                                                          TestSearchStep{.kind = Kind::Progress, .progress = 1, .progressMax = 1}}};
    // Starts as the opposite of what is expected, so the test fails if the gate was never reached.
    bool cancelEnabled = false;
    atGate([&] {
        cancelEnabled = band->ProgressDialog()->CancelButton()->isEnabled();
        QTest::mouseClick(band->ProgressDialog()->CancelButton(), Qt::LeftButton);
    });
    search("東京");
    EXPECT_TRUE(cancelEnabled);
    // The abort dropped the hit the search had taken; the directory's stop text reached the user.
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());
    // The message box shows the same text that the progress dialog took from the directory.
    EXPECT_EQ(band->ProgressDialog()->StopText(), messages[0]);
    EXPECT_FALSE(band->ProgressDialog()->isVisible());

    // The same course without Cancel keeps the hit.
    messages.clear();
    scenario().gateOpen = true;
    // The same script runs again, and with no abort requested its check lets the search go on. One
    // row appears rather than two, because the script reports a single hit whatever the text would
    // match.
    search("東京");
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DirectoryBarTest, WithoutASearchingObjectCancelStaysDisabledAndASecondSearchIsRefused) {
    makeBand();
    scenario().gateOpen = false;
    // With handOver false the directory starts without giving out its searching object. The band
    // then has nothing to abort, so Cancel has to stay disabled.
    scenario().script = torvek_testing::TestSearchScript{
        {TestSearchStep{.kind = Kind::Start, .handOver = false}, TestSearchStep{Kind::Gate},
         TestSearchStep{.kind = Kind::Progress, .progress = 100, .progressMax = 100}}};
    bool cancelEnabled = true;
    bool searching = false;
    atGate([&] {
        cancelEnabled = band->ProgressDialog()->CancelButton()->isEnabled();
        searching = band->IsSearching();
        // Enter, the command and a hot key while the search runs start nothing.
        band->SearchText()->setEditText("皇居");
        QTest::keyClick(band->SearchText()->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        // Called directly, so it bypasses the window and is not recorded. That is why the window's
        // list below holds one command, from Enter, although three ways of starting a search were
        // tried.
        band->OnCommand(ID_RUN_QUICK_SEARCH);
        band->SearchForHotKey("皇居", 0, VK_F4);
        // A click on a disabled button has no effect: the search runs to its end and no stop
        // message appears.
        QTest::mouseClick(band->ProgressDialog()->CancelButton(), Qt::LeftButton);
    });
    search("東京");
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(searching);
    EXPECT_EQ(scenario().received.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->commands, std::vector<int>{ID_RUN_QUICK_SEARCH});
    EXPECT_FALSE(band->ResultWindow()->isVisible());  // it completed with no hits
    EXPECT_FALSE(band->IsSearching());
}

TEST_F(DirectoryBarTest, AHotKeySearchesWithItsProfileAndNothingWhenItsTargetIsGone) {
    makeBand();
    // Key 1 is F4 by default; its profile searches the name reading.
    SearchProfile p = band->Profiles().FindOrInsertDefault(1);
    p.SearchTarget = "電話番号";
    band->Profiles().Replace(SearchProfileName(1), p);
    band->SearchForHotKey("03-1234-5678", 0, VK_F4);
    ASSERT_EQ(scenario().received.size(), 1u);
    // The field comes from the hot key's profile, not from the target chosen in the box, which
    // this test leaves alone.
    EXPECT_EQ(describe(scenario().received[0]), "OR0: PR Tel 6 OR0 '03-1234-5678'");

    struct Case {
        std::string text;
        int32_t modifiers, key;
        std::string target;
    } nothing[] = {
        {"", 0, VK_F4, "電話番号"},          // empty text
        {"x", 0, 0x7B, "電話番号"},          // F12: no key of the set
        {"x", 0, VK_F4, "もう無い対象"},      // the profile's target is no longer in the box
    };
    // Each case spoils one condition and keeps the others good. The hot key then does nothing and
    // says nothing: the received count stays at the one search made above, and no message is
    // shown.
    for (const Case& c : nothing) {
        p.SearchTarget = c.target;
        band->Profiles().Replace(SearchProfileName(1), p);
        band->SearchForHotKey(c.text, c.modifiers, c.key);
    }
    EXPECT_EQ(scenario().received.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DirectoryBarTest, TheResultWindowOpensDialsAndFeedsTheInfoTip) {
    makeBand();
    std::vector<std::string> opened;
    ui::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    search("");  // nothing; then a search that lists all three
    messages.clear();
    // Scripted hits are named by key and skip the matching of the text, so 皇居 is listed too
    // although it does not begin with 東.
    scenario().script = torvek_testing::TestSearchScript{
        {TestSearchStep{Kind::Start}, TestSearchStep{.kind = Kind::Hit, .text = "tokyo"},
         TestSearchStep{.kind = Kind::Hit, .text = "palace"}, TestSearchStep{.kind = Kind::Hit, .text = "tower"},
         TestSearchStep{.kind = Kind::Progress, .progress = 3, .progressMax = 3}}};
    search("東");
    ASSERT_EQ(rows(), 3);
    CSearchResultListWndImpl* w = band->ResultWindow();
    CInfoTipWnd* tip = w->InfoTip();
    ASSERT_NE(tip, nullptr);

    // One full spot: the tip shows every field, and dialling hands its number on.
    selectRows({rowOf("東京駅")});
    // Called directly so that the tip is up to date before its text is read.
    w->OnSelChanged();
    const std::string full = tip->Label()->Text().toStdString();
    // The whole text is compared: padded labels, CRLF line ends and the order of the fields. The
    // position is formatted by the program's own functions, so the test fixes where it stands in
    // the text and not its notation.
    EXPECT_EQ(full,
              "名称         : 東京駅\r\n名称ヨミ     : トウキョウエキ\r\n経度         : " +
                  torvek::InternalFormatLongitude(128793600) + "\r\n緯度         : " +
                  torvek::InternalFormatLatitude(32870400) +
                  "\r\n郵便番号     : 100-0005\r\n住所         : 東京都千代田区丸の内\r\n"
                  "住所ヨミ     : トウキョウトチヨダク\r\n電話         : 03-1234-5678\r\nＦＡＸ       : 03-1234-5679\r\n"
                  "ＵＲＬ       : http://example.jp/\r\nメール       : info@example.jp\r\n備考         : 駅\r\n"
                  "ジャンル     : JR\r\n");
    EXPECT_TRUE(w->IsCommandEnabled(ID_AUTO_DIAL));
    EXPECT_TRUE(w->OnCommand(ID_AUTO_DIAL));
    EXPECT_EQ(opened, std::vector<std::string>{"tel:03-1234-5678"});
    EXPECT_TRUE(messages.empty());
    // A dialer that fails gives 3003.
    ui::setUrlOpener([](const std::string&) { return false; });
    // The command was accepted, but the opener now reports failure, so the message comes from the
    // attempt to dial and not from the menu state.
    w->OnCommand(ID_AUTO_DIAL);
    EXPECT_EQ(messages, std::vector<std::string>{kDialFailedMessage});

    // Two spots: the tip keeps its text, dialling is off.
    messages.clear();
    // With more than one row selected there is no single spot to describe, dial or locate: the tip
    // keeps its last text and GetSelectedSpotPosition returns false. Opening in Torvek stays
    // possible.
    selectRows({rowOf("東京駅"), rowOf("皇居")});
    w->OnSelChanged();
    EXPECT_EQ(tip->Label()->Text().toStdString(), full);
    EXPECT_FALSE(w->IsCommandEnabled(ID_AUTO_DIAL));
    EXPECT_TRUE(w->IsCommandEnabled(ID_OPEN_TORVEK));
    SpotPosition at;
    EXPECT_FALSE(band->GetSelectedSpotPosition(at));

    // A spot with name and position only: three lines, and no number to dial.
    selectRows({rowOf("皇居")});
    w->OnSelChanged();
    // Fields without a value are left out altogether, label included, so three lines remain.
    EXPECT_EQ(tip->Label()->Text().toStdString(),
              "名称         : 皇居\r\n経度         : " + torvek::InternalFormatLongitude(128790000) +
                  "\r\n緯度         : " + torvek::InternalFormatLatitude(32880000) + "\r\n");
    EXPECT_FALSE(w->IsCommandEnabled(ID_AUTO_DIAL));
    ASSERT_TRUE(band->GetSelectedSpotPosition(at));
    EXPECT_EQ(at.longitude, 128790000);
    EXPECT_EQ(at.latitude, 32880000);
    EXPECT_EQ(at.scale, 0);

    // A number with letters is never handed on.
    opened.clear();
    ui::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    selectRows({rowOf("東京タワー")});
    // Enabling asks whether the spot has a number at all; the characters are checked when it is
    // dialled. 03-AB12-0000 therefore passes here and is refused by the command, with no URL
    // opened.
    EXPECT_TRUE(w->IsCommandEnabled(ID_AUTO_DIAL));
    w->OnCommand(ID_AUTO_DIAL);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(messages, std::vector<std::string>{kDialFailedMessage});
}

TEST_F(DirectoryBarTest, DoubleClickFollowsTheWebSettingWhileOpenStillOpensTorvek) {
    makeBand();
    search("皇居");
    ASSERT_EQ(rows(), 1);
    CSearchResultListWndImpl* w = band->ResultWindow();
    selectRows({0});
    // The launcher's record holds the method name followed by its arguments, so one string tells
    // which program was started and for which longitude and latitude.
    const std::string torvek = "LaunchTorvek 128790000 32880000 12500";
    const std::string web = "LaunchTorvekWeb 128790000 32880000 12500";

    const QRect cell = list()->visualRect(list()->model()->index(0, 1));
    // Sent to the viewport, because a table view takes its mouse events there and visualRect gives
    // viewport coordinates.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    EXPECT_EQ(launcher->record->calls, std::vector<std::string>{torvek});

    // Written while the band is already up. The next double click obeys it, so the setting is not
    // fixed when the band is created.
    profile::WriteProfileInt("Settings", "ILikeTorvekWeb", 1);
    launcher->record->calls.clear();
    w->OnDblClick();
    EXPECT_EQ(launcher->record->calls, std::vector<std::string>{web});

    // "開く" from the menu opened at the keyboard's place.
    std::vector<ui::MenuItem> shown;
    // Replaces the modal menu: the hook keeps the items for inspection and returns the index of
    // the wanted text, or -1 for no choice. The text is captured by copy because the hook outlives
    // the call to `choose`.
    auto choose = [&](const std::string& text) {
        ui::setMenuHook([&shown, text](const std::vector<ui::MenuItem>& items) {
            shown = items;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].text == text) return static_cast<int>(i);
            return -1;
        });
    };
    launcher->record->calls.clear();
    choose("開く(O)");
    w->OnContextMenu(-1, -1);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "開く(O)");
    EXPECT_EQ(shown[1].text, "TorvekWebで開く(M)");
    EXPECT_TRUE(shown[2].separator);
    EXPECT_EQ(shown[3].text, "オートダイヤラー(A)");
    EXPECT_FALSE(shown[3].enabled);  // 皇居 has no number
    // The web setting is still 1 at this point, yet 開く starts Torvek itself: the setting steers
    // the double click and not the menu command.
    EXPECT_EQ(launcher->record->calls, std::vector<std::string>{torvek});

    // Launch failures: the menu commands say so, a double click says nothing; nothing raises out.
    struct Case {
        torvek_testing::LaunchRecord::Answer answer;
        int command;
        std::string message;
    } cases[] = {
        {torvek_testing::LaunchRecord::Answer::False, ID_OPEN_TORVEK, kOpenFailedMessage},
        {torvek_testing::LaunchRecord::Answer::ErrorResult, ID_OPEN_TORVEK_WEB, kBrowserFailedMessage},
        {torvek_testing::LaunchRecord::Answer::Raise, ID_OPEN_TORVEK, kOpenFailedMessage},
        {torvek_testing::LaunchRecord::Answer::Raise, 0, ""},
    };
    for (const Case& c : cases) {
        launcher->record->answer = c.answer;
        messages.clear();
        if (c.command)
            w->OnCommand(c.command);
        else
            w->OnDblClick();
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(DirectoryBarTest, ClosingHidesBothWindowsAndTheCommandShowsBothAgain) {
    makeBand();
    search("皇居");
    CSearchResultListWndImpl* w = band->ResultWindow();
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(w->InfoTip()->isVisible());
    EXPECT_EQ(w->InfoTip()->windowTitle(), QStringLiteral("インフォチップ"));
    // Closing hides the window without destroying it, and the info tip goes with it, so the
    // command below can bring back the same two objects.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->InfoTip()->isVisible());
    EXPECT_FALSE(band->IsResultWindowVisible());
    band->OnCommand(ID_SHOW_RESULT_WINDOW);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->InfoTip()->isVisible());
    band->ShowResultWindow(false);
    EXPECT_FALSE(w->InfoTip()->isVisible());
}

TEST_F(DirectoryBarTest, PlacementsAreRestoredAndWrittenBack) {
    // Stored before makeBand, since the placements are read while the band is created. The last
    // four numbers are left, top, right and bottom: 100,110,500,410 gives a window at (100, 110)
    // that is 500 - 100 = 400 wide and 410 - 110 = 300 high.
    profile::WriteProfileString("QuickSearch", "SearchResult.WindowPlacement", "1,0,0,0,100,110,500,410");
    profile::WriteProfileString("QuickSearch", "InfoTip.WindowPlacement", "1,0,0,0,40,50,340,250");
    makeBand();
    EXPECT_EQ(band->ResultWindow()->geometry(), QRect(100, 110, 400, 300));
    EXPECT_EQ(band->ResultWindow()->InfoTip()->geometry(), QRect(40, 50, 300, 200));
    band->ResultWindow()->InfoTip()->setGeometry(60, 70, 300, 200);
    band->ResultWindow()->setGeometry(120, 130, 400, 300);
    // Destroying the band writes both placements, so the records may be loaded only after this.
    // They hold edges and not sizes: a tip at 60,70 with size 300 by 200 comes back as
    // 60,70,360,270.
    band.reset();
    torvek::WindowPlacementRecord tip, result;
    tip.LoadWindowPlacement("QuickSearch", "InfoTip.WindowPlacement");
    result.LoadWindowPlacement("QuickSearch", "SearchResult.WindowPlacement");
    EXPECT_EQ(tip.rcNormalPosition, (torvek::PlacementRect{60, 70, 360, 270}));
    EXPECT_EQ(result.rcNormalPosition, (torvek::PlacementRect{120, 130, 520, 430}));
}

TEST_F(DirectoryBarTest, WithoutAnEngineOrTheLauncherTheBandIsNotMade) {
    // No facility directory at all (neither the test one nor the build's): no band, no message.
    ASSERT_EQ(torvek_testing::unregisterTestDirectory(kVenueDirectoryProgID, kVenueClsid), com::S_OK);
    // Unregistering alone could leave another registration under this ProgID, so the whole key is
    // removed.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, kVenueDirectoryProgID);
    {
        QWidget host;
        CDirectoryBar b;
        EXPECT_FALSE(b.CreateBand(&host, QRect(0, 0, 300, 30), kQuickSearchBandId));
        EXPECT_TRUE(messages.empty());
    }
    // No launcher: the result window says so and the band is not made.
    ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueDirectoryProgID, kVenueClsid), com::S_OK);
    // The served launcher has to go before its ProgID is deleted. With both gone, neither the
    // test's launcher nor a registered one can be found.
    launcher.reset();
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kQuickLaunchProgId);
    QWidget host;
    CDirectoryBar b;
    EXPECT_FALSE(b.CreateBand(&host, QRect(0, 0, 300, 30), kQuickSearchBandId));
    EXPECT_EQ(messages, std::vector<std::string>{kNoLauncherMessage});
}

TEST(DialerBridge, OnlyPhoneNumbersAreDialable) {
    // A number needs at least one digit, so "--" fails, and digits have to be ASCII, so the
    // full-width ０３ fails. Spaces, hyphens, parentheses and a leading plus are accepted; a
    // semicolon, a line break or letters are not.
    struct Case {
        const char* number;
        bool ok;
    } cases[] = {{"03-1234-5678", true}, {"+81 (3) 1234 5678", true}, {"0312345678", true},
                 {"", false},           {"--", false},               {"03-AB12", false},
                 {"03;rm -rf", false},  {"03\n1234", false},         {"０３", false}};
    for (const Case& c : cases) EXPECT_EQ(IsDialableNumber(c.number), c.ok) << c.number;

    std::vector<std::string> opened;
    ui::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    DefaultDialerBridge bridge;
    EXPECT_TRUE(bridge.Dial("+81 (3) 1234-5678"));
    EXPECT_FALSE(bridge.Dial("03&calc"));
    // One entry: the refused number never reached the opener. The spaces are dropped for the URL,
    // while the parentheses and the hyphen stay.
    EXPECT_EQ(opened, std::vector<std::string>{"tel:+81(3)1234-5678"});
    // This test has no fixture to clean up after it, and the opener captures the local `opened`,
    // so it is removed here.
    ui::setUrlOpener({});
}

TEST(DialerBridge, AConfiguredCommandGetsTheNumberAsItsOwnArgument) {
    useGlanceProfile();
    const auto out = torvek_testing::dataRoot() / "dialled.txt";
    const auto script = torvek_testing::dataRoot() / "dial.sh";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The script writes each argument followed by a bar, which makes the argument boundaries
        // visible. The doubled percent sign is for fprintf, so the shell's own printf receives a
        // single %s.
        fprintf(f, "#!/bin/sh\nprintf '%%s|' \"$@\" > \"%s\"\n", out.c_str());
        fclose(f);
    }
    // The quotes keep the script path together as one argument, and the number is added after
    // --number.
    profile::WriteProfileString("Settings", "DialerCommand", "/bin/sh \"" + script.string() + "\" --number");
    DefaultDialerBridge bridge;
    ASSERT_TRUE(bridge.Dial("03 1234 (5678)"));
    std::string text;
    // Dial does not wait for the command to finish, so the file is polled for up to 500 times 10
    // ms, about five seconds. A file that exists but is still empty counts as not ready.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        QTest::qWait(10);
        if (FILE* f = fopen(out.c_str(), "r")) {
            char buf[256] = {};
            text = std::string(buf, fread(buf, 1, sizeof buf - 1, f));
            fclose(f);
        }
    }
    // The number arrives whole, with its spaces and parentheses. Split at the spaces it would read
    // 03|1234|(5678)| instead.
    EXPECT_EQ(text, "--number|03 1234 (5678)|");
}

TEST(BandPager, ANarrowBandShowsArrowsAndAnswersItsToolbarsWidth) {
    useGlanceProfile();
    torvek_testing::ServedLauncher launcher;
    auto& s = torvek_testing::testDirectoryScenario();
    s.reset();
    ASSERT_EQ(torvek_testing::registerTestDirectory(kStreetDirectoryProgID, kStreetClsid), com::S_OK);
    ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueDirectoryProgID, kVenueClsid), com::S_OK);
    QWidget host;
    host.resize(600, 40);
    CDirectoryBar band;
    ASSERT_TRUE(band.CreateBand(&host, QRect(0, 0, 600, 30), kQuickSearchBandId));
    host.show();
    const int toolbarWidth = band.ToolBar()->width();
    // The pager asks for one dimension at a time. The width is answered with the toolbar's natural
    // width; a request for the height is declined and leaves its 7 untouched.
    NMPGCALCSIZE width{PGF_CALCWIDTH, 0, 0};
    EXPECT_TRUE(band.OnPagerCalcSize(&width));
    EXPECT_EQ(width.iWidth, toolbarWidth);
    NMPGCALCSIZE height{PGF_CALCHEIGHT, 0, 7};
    EXPECT_FALSE(band.OnPagerCalcSize(&height));
    EXPECT_EQ(height.iHeight, 7);
    EXPECT_FALSE(band.ArrowsShown());

    // Half the natural width forces scrolling. It starts at the left end, so just the right arrow
    // is offered.
    band.resize(toolbarWidth / 2, 30);
    EXPECT_TRUE(band.ArrowsShown());
    EXPECT_FALSE(band.LeftArrow()->isVisible());
    EXPECT_TRUE(band.RightArrow()->isVisible());
    EXPECT_EQ(band.ToolBar()->width(), toolbarWidth);  // the child keeps its natural width
    const int x = band.ToolBar()->x();
    // More clicks than the distance should need. The checks below confirm that the end was
    // reached, where the right arrow gives way to the left one.
    for (int i = 0; i < 40; ++i) QTest::mouseClick(band.RightArrow(), Qt::LeftButton);
    EXPECT_LT(band.ToolBar()->x(), x);
    EXPECT_TRUE(band.LeftArrow()->isVisible());
    EXPECT_FALSE(band.RightArrow()->isVisible());  // scrolled to the end
    // The toolbar's far button is now within the band, and a click on it reaches it.
    auto* options = band.ToolBar()->findChild<QToolButton*>(QString::number(ID_SEARCH_OPTIONS));
    ASSERT_NE(options, nullptr);
    const QPoint inBand = options->mapTo(&band, options->rect().center());
    EXPECT_TRUE(band.rect().contains(inBand));
    // Being inside the band's rectangle is not enough, as an arrow could lie over the button;
    // childAt shows that the button is what a click there would hit.
    EXPECT_EQ(band.childAt(inBand), options);

    band.resize(toolbarWidth + 20, 30);
    EXPECT_FALSE(band.ArrowsShown());
    // Growing past the natural width also undoes the scrolling; otherwise the toolbar would stay
    // shifted to the left with no arrow to bring it back.
    EXPECT_EQ(band.ToolBar()->x(), 0);
}

TEST(EndToEnd, ANameSearchThroughTheRealFacilityDirectoryListsItsHits) {
    useGlanceProfile();
    torvek_testing::ServedLauncher launcher;
    auto& s = torvek_testing::testDirectoryScenario();
    s.reset();
    // The address directory is the test one; the facility directory is the build's, on a database
    // of the generator.
    ASSERT_EQ(torvek_testing::registerTestDirectory(kStreetDirectoryProgID, kStreetClsid), com::S_OK);
    const std::string path = (torvek_testing::dataRoot() / "guide.dbs").string();
    spotdata::write(path, spotdata::sampleGuideData());
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    // The directory finds its database through this value, so the file and the key are in place
    // before CreateBand.
    key.setString("DataPath_0", path);
    std::vector<std::string> messages;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return ui::IDOK;
    });
    // Declared before the band, so it is destroyed after it.
    TestWindow window;
    CDirectoryBar band;
    band.SetMainWindow(&window);
    window.band = &band;
    ASSERT_TRUE(band.CreateBand(&window, QRect(0, 0, 400, 30), kQuickSearchBandId));
    const spotdata::SpotData data = spotdata::sampleGuideData();
    const std::string first = data.groups.at(0).children.at(0).name;
    // An empty name would ask for a text instead of searching, and the startsWith check below
    // would accept any cell.
    ASSERT_FALSE(first.empty());
    band.TargetBox()->setCurrentIndex(0);
    band.SearchText()->setEditText(QString::fromStdString(first));
    band.RunQuickSearch();
    ui::setMessageBoxHook({});
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    ASSERT_TRUE(band.ResultWindow()->isVisible());
    auto* view = qobject_cast<QTableView*>(band.ResultWindow()->GetListControl().Widget());
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->model()->rowCount(), 1);
    bool found = false;
    // A name search matches from the beginning, so a hit may be longer than the text. Every cell
    // is tried, which leaves the column order open.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c)
            found = found || view->model()->index(r, c).data().toString().startsWith(QString::fromStdString(first));
    EXPECT_TRUE(found);
}

}  // namespace
