// The user database commands over the recording engine and recording bands: the template copy, the
// open and close order, the questions and messages, the recent list and the database band's spots.
#include "frame_testing.h"

#include "appservices/application_interface.h"
#include "appservices/registry_values.h"
#include "platform/com/command_target.h"
#include "platform/com/control/control_site.h"
#include "platform/registry/registry.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/runners.h"
#include "programkit/object_model.h"
#include "reclib/mwdb_interface.h"
#include "testing/ordinary_user.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/bars/view_bars.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/shipped/template_database.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace frame_testing;
namespace fs = std::filesystem;

// One log shared by the recording bands, so the order between bands can be checked and not just
// the order within one. It outlives a test, which is why the fixture's SetUp clears it.
std::vector<std::string>& bandLog() {
    static std::vector<std::string> log;
    return log;
}

// An explorer band that writes what it is told about the database into bandLog() under its own
// name, as "search open <path>" or "search close". Its public fields set the spot count it reports
// and make its calls fail.
class RecordingBand : public com::Object<RecordingBand, torvek::ITKExplorerBand> {
public:
    explicit RecordingBand(std::string name = "band") : name_(std::move(name)) {}
    com::HRESULT Refresh() override { return com::S_OK; }
    // The count is written even when the call fails, so a caller that ignored the result would
    // still get a number.
    com::HRESULT get_SpotObjectCount(int32_t* out) override {
        *out = count;
        return failCount ? com::E_FAIL : com::S_OK;
    }
    // Counts its calls so that a test can prove the array was not asked for. A plain string stands
    // in for the array, since the tests look only at the variant's type; detach hands it over to
    // the caller.
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override {
        ++arrayCalls;
        com::Variant(std::string("spots")).detach(out);
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override {
        *out = 0;
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        com::VariantInit(out);
        return com::S_OK;
    }
    // Logged before the failure is answered, so a failing band still shows up in the order of
    // calls.
    com::HRESULT OnOpenDatabase(com::BSTR fileName) override {
        bandLog().push_back(name_ + " open " + std::string(com::bstrView(fileName)));
        return failCalls ? com::E_FAIL : com::S_OK;
    }
    com::HRESULT OnCloseDatabase() override {
        bandLog().push_back(name_ + " close");
        return failCalls ? com::E_FAIL : com::S_OK;
    }
    int32_t count = 0;
    int arrayCalls = 0;
    bool failCount = false;
    bool failCalls = false;

private:
    std::string name_;
};

// A frame over a temporary folder with "System" and "Databases" below it. The frame is created
// first, then the registry is pointed at these folders and the file dialog is answered from
// chosen. Engine calls go to FakeEngine unless a derived fixture leaves that service out through
// unserved.
class DatabaseTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        system = root / "System";
        databases = root / "Databases";
        fs::create_directories(system);
        fs::create_directories(databases);
        // unserved is read here, so a derived fixture has to set it in its constructor; after this
        // SetUp it would have no effect.
        served = std::make_unique<ServedFakes>(std::string(), unserved);
        // The program's own folders serve the frame's creation; the databases' folders follow.
        ASSERT_TRUE(frame->Create()) << (messages.empty() ? "" : messages.front());
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                      registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        // Only values that exist are kept. TearDown writes those back and deletes the others, so a
        // value that was missing before is missing again afterwards.
        for (const char* name : {"SystemPath", "DatabasesPath"}) {
            std::string old;
            if (key.getString(name, old) == registry::ERROR_SUCCESS) saved[name] = old;
        }
        key.setString("SystemPath", system.string());
        key.setString("DatabasesPath", databases.string());
        bandLog().clear();
        // Records each request, then answers with the one path in chosen. While chosen is unset
        // the empty answer acts as a cancelled dialog. It captures the fixture, so TearDown takes
        // it away.
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) -> std::vector<std::string> {
            dialogs.push_back(r);
            if (!chosen) return {};
            return {*chosen};
        });
    }
    // FrameTest's tear-down runs first, while the fakes are still served; what it does with the
    // frame may still call them.
    void TearDown() override {
        FrameTest::TearDown();
        served.reset();
        ui::setFileChooserHook({});
        registry::Key key;
        // Later tests in the same run read the same key, so the temporary folders must not stay in
        // it.
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                              registry::KEY_ALL_ACCESS, key) == registry::ERROR_SUCCESS) {
            for (const char* name : {"SystemPath", "DatabasesPath"}) {
                auto it = saved.find(name);
                if (it != saved.end())
                    key.setString(name, it->second);
                else
                    key.deleteValue(name);
            }
        }
    }
    // The marker at the start is what makes the file a database for the fake engine; the tests
    // write a file without it when they need one that is refused. The body makes one file's bytes
    // differ from another's.
    std::string makeDatabase(const std::string& name, const std::string& body = "") {
        const fs::path path = databases / name;
        std::ofstream(path, std::ios::binary) << FakeEngine::kDatabaseMarker << body;
        return path.string();
    }
    // Written under the name and in the folder where the new-database command looks for its
    // template.
    std::string makeTemplate(const std::string& body = "template") {
        const fs::path path = system / "System.dbm";
        std::ofstream(path, std::ios::binary) << FakeEngine::kDatabaseMarker << body;
        return path.string();
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Puts a bar with the band straight into the frame's list, so no registered band is needed;
    // the progId is what the frame can recognise it by. The reference stays good while more bands
    // are added: the vector holds pointers, and the objects themselves do not move.
    RecordingBand& addBand(const std::string& progId, const std::string& name) {
        com::Ptr<RecordingBand> band = com::make<RecordingBand>(name);
        auto bar = std::make_unique<torvek::CExplorerBar>();
        bar->SetBand(nullptr, com::Ptr<torvek::ITKExplorerBand>(band.get()), name, progId);
        frame->Plugins().bars.push_back(std::move(bar));
        bands.push_back(band);
        return *band;
    }
    // rfind with position 0 matches only at the start, so "CompactDB" finds "CompactDB <path>" but
    // not a call that merely contains the word. The order of the calls is kept.
    std::vector<std::string> engineCalls(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : FakeEngine::calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // A service left to the build's registered server.
    std::string unserved;
    QTemporaryDir dir;
    fs::path root, system, databases;
    std::map<std::string, std::string> saved;
    std::unique_ptr<ServedFakes> served;
    std::vector<ui::FileChooserRequest> dialogs;
    std::optional<std::string> chosen;
    std::vector<com::Ptr<RecordingBand>> bands;
};

// Goes through the application object's command target, the way in for callers outside the frame,
// and shows which group commands depend on an open database.
TEST_F(DatabaseTest, GroupCommandsFollowTheOpenDatabase) {
    com::Ptr<com::IOleCommandTarget> target;
    ASSERT_EQ(frame->GetApplicationObject()->QueryInterface(com::IOleCommandTarget::iid, target.putVoid()), com::S_OK);
    // Compaction needs an open database.
    EXPECT_EQ(target->Exec(&torvek::CGID_Torvek, torvek::tkcmd::CompactDatabase, com::OLECMDEXECOPT_DODEFAULT, nullptr,
                           nullptr),
              com::OLECMDERR_E_DISABLED);
    EXPECT_TRUE(messages.empty());
    // The open command runs without one: its dialog comes up.
    EXPECT_EQ(target->Exec(&torvek::CGID_Torvek, torvek::tkcmd::OpenDatabase, com::OLECMDEXECOPT_DODEFAULT, nullptr,
                           nullptr),
              com::S_OK);
    // chosen is unset, so the dialog is cancelled; the command still answers S_OK because it did
    // run.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].choice, ui::FileChoice::Open);
    EXPECT_EQ(dialogs[0].title, "データベースを開く");
    // Joining "" adds a closing separator only where there is none, so the folders compare equal
    // with or without one.
    EXPECT_EQ((fs::path(dialogs[0].folder) / "").string(), (databases / "").string());
    EXPECT_EQ(dialogs[0].fileName, "");
    EXPECT_EQ(dialogs[0].defaultSuffix, "dbm");
    // The filter is a run of label and pattern pairs split by "|" and closed by "||". The Qt form
    // keeps the labels, which already show their patterns, and joins them with ";;".
    EXPECT_EQ(dialogs[0].filter, "データベースファイル (*.dbm)|*.dbm|全てのファイル (*.*)|*.*||");
    EXPECT_EQ(ui::nameFiltersOf(dialogs[0].filter), "データベースファイル (*.dbm);;全てのファイル (*.*)");

    frame->Databases().OpenDatabase(makeDatabase("a.dbm"), true);
    EXPECT_EQ(target->Exec(&torvek::CGID_Torvek, torvek::tkcmd::CompactDatabase, com::OLECMDEXECOPT_DODEFAULT, nullptr,
                           nullptr),
              com::S_OK);
    // The question is accepted by the fixture's standing answer, so the closing message follows it
    // in the list.
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kCompactQuestion, torvek::kCompactDoneMessage}));
}

TEST_F(DatabaseTest, NewDatabaseCopiesTheTemplateOrRefuses) {
    const std::string templ = makeTemplate();
    struct Case {
        std::string target;
        bool ok;
        std::string message;  // none: nothing is said
    };
    std::string upper = templ;
    // "System.dbm" is the last ten characters of the path. In capitals it names another file
    // wherever case counts, yet it must be refused as the template too; the check after the loop
    // shows that it was not created.
    upper.replace(upper.size() - 10, 10, "SYSTEM.DBM");
    const std::string existing = makeDatabase("old.dbm", "previous content");
    const std::string nowhere = (root / "no-such-folder" / "x.dbm").string();
    const Case cases[] = {
        {templ, false, torvek::kTemplateOverwriteMessage},
        {upper, false, torvek::kTemplateOverwriteMessage},
        // The file it could not make, and why.
        {nowhere, false,
         std::string(torvek::kCreateFailedMessage) + "\n" + nowhere + "\nファイルかフォルダがありません。"},
        {existing, true, {}},
        {(databases / "fresh.dbm").string(), true, {}},
    };
    // The refusals come first: a refused copy leaves an open database as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        messages.clear();
        // The path the next file dialog will answer with.
        chosen = c.target;
        frame->routeCommand(torvek::kCmdDatabaseNew);
        // A refusal is expected to leave nothing open, which holds only because no earlier case
        // has opened a database. A refused case placed after an accepted one would fail here.
        EXPECT_EQ(frame->Databases().IsDatabaseOpen(), c.ok);
        EXPECT_EQ(frame->Databases().DatabaseFileName(), c.ok ? c.target : "");
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // For the file that existed before, this also shows that its previous content was replaced
        // and not kept or added to.
        if (c.ok) { EXPECT_EQ(contents(c.target), contents(templ)); }
    }
    // Neither the two refused attempts on the template nor the copies made from it may change it.
    EXPECT_EQ(contents(templ), std::string(FakeEngine::kDatabaseMarker) + "template");
    EXPECT_FALSE(fs::exists(upper));
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs[0].choice, ui::FileChoice::Save);
    EXPECT_EQ(dialogs[0].title, "データベースの新規作成");
    EXPECT_EQ((fs::path(dialogs[0].folder) / dialogs[0].fileName).string(),
              (databases / "新規 Torvek データベース.dbm").string());
    EXPECT_EQ(dialogs[0].defaultSuffix, "dbm");
}

TEST_F(DatabaseTest, MissingTemplateAndReadOnlyTemplate) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root could write into a copy left read-only
    // No template has been made yet, so the command refuses and must not leave an empty target
    // behind.
    EXPECT_FALSE(frame->Databases().CreateDatabaseFromTemplate((databases / "a.dbm").string()));
    EXPECT_EQ(messages, std::vector<std::string>{torvek::kTemplateMissingMessage});
    EXPECT_FALSE(fs::exists(databases / "a.dbm"));

    const std::string templ = makeTemplate();
    // A plain file copy can carry the template's read-only mode along. The copy must have the
    // owner's write bit regardless, or the new database could not be written; the append below
    // tries it for real.
    fs::permissions(templ, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    const fs::path copy = databases / "b.dbm";
    EXPECT_TRUE(frame->Databases().CreateDatabaseFromTemplate(copy.string()));
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(std::ofstream(copy, std::ios::app).good());
}

TEST_F(DatabaseTest, OpeningANonDatabaseClosesThePreviousOne) {
    addBand("qRC.Torvek.Bands.SearchBand.5", "search");
    const std::string first = makeDatabase("first.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(first, true));
    const fs::path text = databases / "notes.dbm";
    // No marker at the start, so the engine refuses the file.
    std::ofstream(text) << "plain text";
    EXPECT_FALSE(frame->Databases().OpenDatabase(text.string(), true));
    EXPECT_EQ(messages, std::vector<std::string>{"データベースではありません。"});
    EXPECT_FALSE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), "");
    // The previous database is closed before the new file is tried, so a failed open ends with no
    // database instead of the old one. The bands hear the close and no second open.
    EXPECT_EQ(bandLog(), (std::vector<std::string>{"search open " + first, "search close"}));
    // The quiet form shows nothing.
    messages.clear();
    // The second argument decides whether a failure is shown; the result is the same either way.
    EXPECT_FALSE(frame->Databases().OpenDatabase(text.string(), false));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DatabaseTest, ErrorTextsOfTheOpenResults) {
    // Each known result has its own text. 2 and -1 have none and get the general error text, so a
    // new engine result still says something. 0 gives the text for success.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "正常に終了しました。"},
        {1, "一般エラーが発生しました。"},
        {0x100001, "フィールドが作成出来ません。"},
        {0x1000001, "テーブルが作成出来ません。"},
        {0x1000002, "レコードセットが作成出来ません。"},
        {0x10000001, "データベースではありません。"},
        {0x10000002, "データベースが作成出来ません。"},
        {0x10000003, "データベースが読み込み専用です。"},
        {0x10000004, "データベースがオープンできません。"},
        {2, "エラーが発生しました。"},
        {-1, "エラーが発生しました。"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(torvek::GetDatabaseErrorText(code), text) << code;
}

TEST_F(DatabaseTest, EngineWithoutDatabaseAfterSuccessForgetsThePath) {
    // The engine answers success but then has no database. The frame must go by what is really
    // there: the open counts as failed, no message comes, and the path reaches neither the file
    // name nor the recent list.
    FakeEngine::openWithoutDatabase = true;
    const std::string path = makeDatabase("a.dbm");
    EXPECT_FALSE(frame->Databases().OpenDatabase(path, true));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), "");
    EXPECT_TRUE(frame->Databases().RecentDatabaseList().Paths().empty());
}

// Closing asks first. Cancel must leave both the database and its name as they were.
TEST_F(DatabaseTest, CloseWithCancelKeepsTheDatabase) {
    const std::string path = makeDatabase("a.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(path, true));
    answer = ui::IDCANCEL;
    frame->routeCommand(torvek::kCmdDatabaseClose);
    EXPECT_EQ(messages, std::vector<std::string>{torvek::kCloseQuestion});
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), path);
    answer = ui::IDOK;
    frame->routeCommand(torvek::kCmdDatabaseClose);
    EXPECT_FALSE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), "");
    // One call for the two commands: the cancelled close did not drop the undo steps.
    EXPECT_EQ(engineCalls("ResetUndo").size(), 1u);
}

// Walks compaction through its three ways out: no database, the question cancelled, and the engine
// failing.
TEST_F(DatabaseTest, CompactionAsksOnlyWithADatabaseAndReopensTheBands) {
    addBand("qRC.Torvek.Bands.SearchBand.5", "search");
    // Called directly, past the command's enabling, so the handler itself has to notice that
    // nothing is open.
    frame->Databases().OnDatabaseCompact();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(engineCalls("CompactDB").empty());

    const std::string path = makeDatabase("a.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(path, true));
    bandLog().clear();
    answer = ui::IDCANCEL;
    frame->Databases().OnDatabaseCompact();
    EXPECT_TRUE(engineCalls("CompactDB").empty());
    // The bands are closed only after the question is accepted; a cancelled one must not disturb
    // them.
    EXPECT_TRUE(bandLog().empty());

    answer = ui::IDOK;
    FakeEngine::compactResult = false;
    messages.clear();
    frame->Databases().OnDatabaseCompact();
    EXPECT_EQ(engineCalls("CompactDB"), std::vector<std::string>{"CompactDB " + path});
    // The bands let go before compaction and are opened again even though it failed, so a failure
    // does not leave them without the database.
    EXPECT_EQ(bandLog(), (std::vector<std::string>{"search close", "search open " + path}));
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kCompactQuestion,
                                                  std::string(torvek::kCompactFailedMessage) + "\n" + path}))
        << "the failure names the file on a line of its own";
}

// Opening d0 to d4 leaves d4, d3, d2, d1, as only four are kept and d0 drops out. Opening d2 again
// moves it to the front instead of adding it twice: d2, d4, d3, d1.
TEST_F(DatabaseTest, RecentListKeepsFourNewestFirstAndAFailingEntry) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(makeDatabase("d" + std::to_string(i) + ".dbm"));
    for (const std::string& p : paths) {
        ASSERT_TRUE(frame->Databases().OpenDatabase(p, true));
    }
    ASSERT_TRUE(frame->Databases().OpenDatabase(paths[2], true));
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(),
              (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1]}));

    // The commands count from the first entry, so + 1 is the second one, d4.
    docview::CommandUi item(torvek::kCmdRecentDatabaseFirst + 1);
    EXPECT_TRUE(frame->updateCommand(item).enabled);
    ASSERT_TRUE(item.text());
    EXPECT_NE(item.text()->find("d4.dbm"), std::string::npos);

    fs::remove(paths[3]);
    // + 2 is d3, whose file has just been deleted. The entry keeps its place after the failure, so
    // it can be tried again, for instance when its drive is back.
    frame->routeCommand(torvek::kCmdRecentDatabaseFirst + 2);
    EXPECT_EQ(messages, std::vector<std::string>{"データベースがオープンできません。\n" + paths[3] +
                                                 "\nファイルが見つかりません。"})
        << "the list shows a shortened name: the failure names the file";
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(),
              (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1]}));
    // + 3 is d1. A successful open moves it from the last place to the first.
    frame->routeCommand(torvek::kCmdRecentDatabaseFirst + 3);
    EXPECT_EQ(frame->Databases().DatabaseFileName(), paths[1]);
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths().front(), paths[1]);
}

TEST_F(DatabaseTest, TheDatabaseMenuShowsOnlyTheListedRecentDatabases) {
    // The File menu's database popup as the user opens it.
    QMenu* databaseMenu = nullptr;
    // The popup is found by its texts, so renaming either menu entry breaks this search and the
    // assertion below says so.
    for (QAction* top : frame->menuBar()->actions()) {
        if (top->text() != QStringLiteral("ファイル(&F)") || !top->menu()) continue;
        for (QAction* item : top->menu()->actions())
            if (item->menu() && item->text() == QStringLiteral("データベース(&D)")) databaseMenu = item->menu();
    }
    ASSERT_NE(databaseMenu, nullptr);
    // Emits aboutToShow by hand, so the menu brings its entries up to date without being opened on
    // the screen. Only entries in the range of recent commands are collected; separators and
    // submenus without an action count as id 0. A greyed entry is marked " (off)".
    const auto recentShown = [&] {
        Q_EMIT databaseMenu->aboutToShow();
        std::vector<std::string> shown;
        for (const ui::MenuItem& item : ui::menuItems(*databaseMenu)) {
            const unsigned id = item.action ? item.action->property("commandId").toUInt() : 0;
            if (id >= torvek::kCmdRecentDatabaseFirst && id <= torvek::kCmdRecentDatabaseLast)
                shown.push_back(item.text + (item.enabled ? "" : " (off)"));
        }
        return shown;
    };
    // Nothing listed: the one placeholder, greyed.
    EXPECT_EQ(recentShown(), std::vector<std::string>{std::string(torvek::kRecentDatabasePlaceholder) + " (off)"});
    const std::string first = makeDatabase("一.dbm"), second = makeDatabase("二.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(first, true));
    ASSERT_TRUE(frame->Databases().OpenDatabase(second, true));
    const std::vector<std::string> shown = recentShown();
    ASSERT_EQ(shown.size(), 2u);
    // Entries are numbered from 1 with the newest first: the file opened last stands under "1 ".
    EXPECT_EQ(shown[0].rfind("1 ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("二.dbm"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("一.dbm"), std::string::npos) << shown[1];
}

TEST_F(DatabaseTest, ARelativePathIsKeptAsTheFileItNamesWhenOpened) {
    const std::string path = makeDatabase("here.dbm");
    const fs::path started = fs::current_path();
    fs::current_path(databases);
    // The working folder is moved for this one call and put back before the assertion, so a
    // failure cannot leave the rest of the run inside a temporary folder that is about to be
    // deleted.
    const bool opened = frame->Databases().OpenDatabase("here.dbm", true);
    fs::current_path(started);
    ASSERT_TRUE(opened);
    // Kept relative, it would name a file of the home at the next start.
    EXPECT_EQ(frame->Databases().DatabaseFileName(), path);
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(), std::vector<std::string>{path});
}

// Opens one database over another with a failing band and a failing view in the way, and checks
// who is told and in which order.
TEST_F(DatabaseTest, BandsAndViewsHearOfTheDatabaseInOrder) {
    RecordingBand& first = addBand("qRC.Torvek.Bands.SearchBand.5", "first");
    addBand("qRC.Torvek.Bands.FolderBand.5", "second");
    first.failCalls = true;  // its failure leaves the other band told
    const std::string a = makeDatabase("a.dbm");
    const std::string b = makeDatabase("b.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(a, true));
    // Taken after the first open, so the check below counts only what the second one adds.
    const int mapRefreshes = view(torvek::kViewKindMap)->object().databaseRefreshes;
    view(torvek::kViewKindMap)->object().failDatabaseRefresh = true;
    ASSERT_TRUE(frame->Databases().OpenDatabase(b, true));
    // The bands are told in the order they were added, and the whole round of closing ends before
    // the first band hears of the new file.
    EXPECT_EQ(bandLog(), (std::vector<std::string>{"first open " + a, "second open " + a, "first close", "second close",
                                                   "first open " + b, "second open " + b}));
    EXPECT_EQ(view(torvek::kViewKindMap)->object().databaseRefreshes, mapRefreshes + 1);
    EXPECT_EQ(view(torvek::kViewKindWeb)->object().databaseRefreshes, 1);
    // Two opens but one reset: the first had no database to let go of, the second closed a.dbm.
    EXPECT_EQ(engineCalls("ResetUndo").size(), 1u);
    // Undo is dropped before the engine lets go of the database.
    const auto reset = std::find(FakeEngine::calls.begin(), FakeEngine::calls.end(), "ResetUndo");
    ASSERT_NE(reset, FakeEngine::calls.end());
    EXPECT_EQ(*(reset + 1), "CloseDB");
}

TEST_F(DatabaseTest, DatabaseBandSpots) {
    // Without the database band the answers are 0 and an empty variant, not a failure.
    EXPECT_EQ(frame->Databases().GetDatabaseBandSpotCount(), 0);
    EXPECT_EQ(frame->Databases().GetDatabaseBandSpots().vt, com::VT_EMPTY);
    RecordingBand& band = addBand(torvek::kDatabaseBandProgId, "database");
    // With the band there but a count of 0 the variant is still empty, and the band is not asked
    // for an array at all.
    EXPECT_EQ(frame->Databases().GetDatabaseBandSpots().vt, com::VT_EMPTY);
    EXPECT_EQ(band.arrayCalls, 0);
    band.count = 3;
    EXPECT_EQ(frame->Databases().GetDatabaseBandSpotCount(), 3);
    EXPECT_EQ(frame->Databases().GetDatabaseBandSpots().vt, com::VT_BSTR);
    band.failCount = true;
    // A failing count is thrown on to the caller instead of being passed off as no spots, although
    // the band wrote 3 before it failed.
    EXPECT_THROW(frame->Databases().GetDatabaseBandSpotCount(), com::OleException);
}

// First checks the rule as a plain table, then that the frame's real bars follow it after each
// database command and after a change of view.
TEST_F(DatabaseTest, BottomBarsFollowTheKindOfViewAndTheDatabase) {
    struct Case {
        int kind;
        bool open;
        torvek::ViewBars bars;  // map-edit, edit, format, card, bottom spacer
    };
    // On a map the database adds the edit and format bars: closed it is map-edit and spacer, open
    // it is map-edit, edit, format and spacer. A card has the card bar and spacer; a web page or
    // no view has none, even with a database open.
    const Case cases[] = {
        {torvek::kViewKindCard, true, {false, false, false, true, true}},
        {torvek::kViewKindMap, false, {true, false, false, false, true}},
        {torvek::kViewKindMap, true, {true, true, true, false, true}},
        {torvek::kViewKindWeb, true, {false, false, false, false, false}},
        {torvek::kViewKindNone, true, {false, false, false, false, false}},
    };
    // Turns the flags into a list so two sets can be compared and printed. The order here must
    // match the order of the bar names below, since both lists are compared place by place.
    auto flags = [](const torvek::ViewBars& b) {
        return std::vector<bool>{b.mapEdit, b.edit, b.format, b.card, b.bottomSpacer};
    };
    for (const Case& c : cases)
        EXPECT_EQ(flags(torvek::ViewBarsFor(c.kind, c.open)), flags(c.bars)) << c.kind << " " << c.open;

    // The frame's bars, found by their names; the database commands bring them into line.
    std::vector<QToolBar*> bars;
    for (const char* name : {torvek::kMapEditBarName, torvek::kEditBarName, torvek::kFormatBarName,
                             torvek::kCardBarName, torvek::kBottomSpacerName}) {
        // A bar the frame has already made is used as it is. A missing one is replaced by an empty
        // bar under the same name, which is enough because the frame finds its bars by name.
        if (auto* made = frame->findChild<QToolBar*>(name)) {
            bars.push_back(made);
            continue;
        }
        auto* bar = new QToolBar(frame.get());
        bar->setObjectName(name);
        frame->addToolBar(Qt::BottomToolBarArea, bar);
        bars.push_back(bar);
    }
    auto shown = [&] {
        std::vector<bool> out;
        // isVisibleTo answers whether the bar would show once the frame does; plain isVisible
        // would be false for them while the frame itself is hidden.
        for (QToolBar* bar : bars) out.push_back(bar->isVisibleTo(frame.get()));
        return out;
    };
    // The starting point: the map view without a database.
    frame->UpdateViewBars();
    EXPECT_EQ(shown(), flags(torvek::ViewBarsFor(torvek::kViewKindMap, false)));
    chosen = makeDatabase("a.dbm");
    frame->routeCommand(torvek::kCmdDatabaseOpen);
    EXPECT_EQ(shown(), flags(torvek::ViewBarsFor(torvek::kViewKindMap, true)));
    frame->routeCommand(torvek::kCmdDatabaseClose);
    EXPECT_EQ(shown(), flags(torvek::ViewBarsFor(torvek::kViewKindMap, false)));
    // The new command needs both a template to copy and a path for the copy. The copy is opened at
    // once, so the bars come back without a separate open.
    chosen = (databases / "b.dbm").string();
    makeTemplate();
    frame->routeCommand(torvek::kCmdDatabaseNew);
    EXPECT_EQ(shown(), flags(torvek::ViewBarsFor(torvek::kViewKindMap, true)));
    // The database stays open, yet a web page takes the bars away: the kind of view decides first.
    ASSERT_TRUE(frame->Navigation().NavigateTo("http://example.com/", std::nullopt, 1));
    EXPECT_EQ(shown(), flags(torvek::ViewBarsFor(torvek::kViewKindWeb, true)));
}

// Goes to a web page and then to a map position, and checks the pane's text and picture after
// each.
TEST_F(DatabaseTest, StatusPaneOneNamesTheKindOfViewWithItsIcon) {
    frame->resize(640, 480);
    frame->show();
    QCoreApplication::processEvents();
    auto* pane = frame->statusBar()->findChild<QWidget*>(torvek::kViewKindPaneName);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->width(), torvek::kViewKindPaneWidth);
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"http://example.com/", "Web"},
        {"tk://torvek/map/pos?lon=503750400&lat=128812288", "地図"},
    };
    std::vector<QImage> icons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(frame->Navigation().NavigateTo(c.url, std::nullopt, 1));
        // Lets the pane take up the new view before its text and picture are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(pane->findChild<QLabel*>("text")->text().toStdString(), c.name);
        // The kind's picture at 16 x 16, drawn (not blank) in the pane's icon place.
        auto* icon = pane->findChild<QLabel*>("icon");
        ASSERT_NE(icon, nullptr);
        // One fixed pixel format, so that the two pictures compare by colour and not by how they
        // happen to be stored.
        const QImage shot = icon->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
        // A blank label would give a single colour; three or more mean that something is drawn.
        EXPECT_GE(colours.size(), 3u) << c.name;
        icons.push_back(shot);
    }
    // Each kind shows its own picture.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_NE(icons[0], icons[1]);
}

TEST_F(DatabaseTest, AMissingFileAtCreationIsSaidWithItsName) {
    // A second frame made after the first is gone reads the profile the first wrote.
    const fs::path missing = databases / "gone.dbm";
    // Sets the name without opening the file, so that SaveSettings stores a path that cannot be
    // opened.
    frame->Databases().SetDatabaseFileName(missing.string());
    frame->SaveSettings();
    // The old frame has to be gone before the next is made, and the messages are cleared in
    // between, so the list holds just what the new frame's creation says.
    frame.reset();
    messages.clear();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    EXPECT_EQ(messages, std::vector<std::string>{"データベースがオープンできません。\n" + missing.string() +
                                                 "\nファイルが見つかりません。"});
    EXPECT_FALSE(frame->Databases().IsDatabaseOpen());
    // The failed path is dropped from the frame as well, not only left unopened.
    EXPECT_EQ(frame->Databases().DatabaseFileName(), "");

    // The same round with a file that exists: this time the new frame opens it and keeps its name.
    const std::string present = makeDatabase("here.dbm");
    frame->Databases().SetDatabaseFileName(present);
    frame->SaveSettings();
    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), present);
}

}  // namespace

// The same commands over RecGrid's engine control as the build registers it, on databases made by
// RecLib: the spot database builder's and the template the build writes into the system folder.
namespace {

// Runs the database commands against the registered engine instead of the fake one, so the files
// must be real databases, and FakeEngine's calls and switches say nothing here. The bands are
// still the recording ones.
class RealEngineTest : public DatabaseTest {
protected:
    // Set in the constructor because the base SetUp, which runs later, reads it when it serves the
    // fakes.
    RealEngineTest() { unserved = "DBMEngine"; }
    void TearDown() override {
        // The connection is let go before the base takes the frame and the folders down, so no
        // file is still held then.
        holder.reset();
        DatabaseTest::TearDown();
    }
    // The name may include a subfolder, which must exist already. The default of three spots is
    // counted on by the read-only test, which looks for 3 at its end.
    std::string builderDatabase(const std::string& name, int spots = 3) {
        torvek_testing::SpotDbSpec spec;
        spec.spotCount = spots;
        spec.figures = false;
        const std::string path = (databases / name).string();
        torvek_testing::makeSpotDb(path, spec);
        return path;
    }
    // What a file holds, read by a connection of its own once the frame has let go of it.
    struct Content {
        int32_t spots = -1;
        uint32_t kinds = 0;
    };
    // When the file cannot be opened the answer keeps -1 spots, so a failed read cannot pass for
    // an empty database, which has 0. Close the database in the frame before calling this.
    static Content read(const std::string& path) {
        Content c;
        reclib::CMwConvert reader;
        if (reader.OpenDBReadOnly(path) != reclib::kOk)
            return c;
        reader.GetSpotTable().GetRecordNum(c.spots);
        reader.GetAttribTable().GetAttribNum(c.kinds);
        reader.CloseDB();
        return c;
    }
    // A connection that has a database to itself, as a conversion does.
    std::unique_ptr<reclib::CMwConvert> holder;
};

TEST_F(RealEngineTest, NewDatabaseFromTheBuildsTemplateIsAnEmptyUserDatabase) {
    // The build's own system folder, as the installation registered it.
    ASSERT_TRUE(saved.count("SystemPath"));
    const fs::path templ = fs::path(saved["SystemPath"]) / torvek::kTemplateDatabaseName;
    ASSERT_TRUE(fs::exists(templ)) << templ;
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    // Takes the temporary system folder out of use for this test; the command then copies the
    // build's template. TearDown writes the same value again.
    key.setString("SystemPath", saved["SystemPath"]);
    const std::string before = contents(templ);

    addBand(torvek::kDatabaseBandProgId, "database");
    const std::string path = (databases / "new.dbm").string();
    chosen = path;
    frame->routeCommand(torvek::kCmdDatabaseNew);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), path);
    // Creating a database tells the bands of one open and no close, as nothing was open before.
    EXPECT_EQ(bandLog(), std::vector<std::string>{"database open " + path});
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(), std::vector<std::string>{path});

    // The frame must let go of the file before read opens it with its own connection.
    ASSERT_TRUE(frame->Databases().CloseDatabase());
    const Content made = read(path);
    EXPECT_EQ(made.spots, 0);
    EXPECT_EQ(made.kinds, 1u);  // the default kind alone
    // Compared byte by byte: making and opening a copy must leave the template as it was.
    EXPECT_EQ(contents(templ), before);
}

TEST_F(RealEngineTest, TheTemplateWriterReplacesAnOldTemplateWithAFreshOne) {
    const fs::path templ = system / torvek::kTemplateDatabaseName;
    // Not a database at all, which shows that the old file is replaced whole and not opened or
    // extended.
    std::ofstream(templ) << "an old template";
    EXPECT_EQ(torvek::WriteTemplateDatabase(templ), "");
    EXPECT_EQ(read(templ.string()).spots, 0);
    // The writer works on this file beside the target and renames it at the end, so it must be
    // gone after a success.
    EXPECT_FALSE(fs::exists(system / "System.dbm.new"));
    // A folder that cannot hold it: nothing is left behind and the failure is told.
    EXPECT_NE(torvek::WriteTemplateDatabase(root / "no-such-folder" / "System.dbm"), "");
    // The writer must not create the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(root / "no-such-folder"));

    // The new-database command copies it into a database the engine opens.
    const std::string path = (databases / "copy.dbm").string();
    ASSERT_TRUE(frame->Databases().CreateDatabaseFromTemplate(path));
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
}

TEST_F(RealEngineTest, OpenFailuresCloseThePreviousDatabaseAndShowTheEnginesResult) {
    // The band's log shows for each failure that the old database was closed and the new one was
    // not announced.
    addBand("qRC.Torvek.Bands.SearchBand.5", "search");
    const std::string good = builderDatabase("good.dbm");
    const fs::path text = databases / "notes.dbm";
    std::ofstream(text) << "plain text, no database";
    const std::string held = builderDatabase("held.dbm");
    // Opened for writing and kept open, so the engine cannot have the file while holder lives. The
    // file itself is sound, which the end of the test uses.
    holder = std::make_unique<reclib::CMwConvert>();
    ASSERT_EQ(holder->OpenDB(held), reclib::kOk);
    struct Case {
        std::string path;
        std::string message;
    };
    // Three different failures: a file that is no database, a file that is not there, and a file
    // in use. Only the missing one is told with its path and a reason.
    const Case cases[] = {
        {text.string(), "データベースではありません。"},
        {(databases / "missing.dbm").string(), "データベースがオープンできません。\n" +
                                                   (databases / "missing.dbm").string() +
                                                   "\nファイルが見つかりません。"},
        {held, "データベースがオープンできません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Opened afresh for each case, so there is a database to close every time. It also keeps
        // good.dbm the sole entry of the recent list, as the failed paths are not added.
        ASSERT_TRUE(frame->Databases().OpenDatabase(good, true));
        messages.clear();
        bandLog().clear();
        EXPECT_FALSE(frame->Databases().OpenDatabase(c.path, true));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(frame->Databases().IsDatabaseOpen());
        EXPECT_EQ(frame->Databases().DatabaseFileName(), "");
        EXPECT_EQ(bandLog(), std::vector<std::string>{"search close"});
        EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(), std::vector<std::string>{good});
    }
    // Once the other connection lets go, the same file opens.
    holder.reset();
    messages.clear();
    EXPECT_TRUE(frame->Databases().OpenDatabase(held, true));
    EXPECT_TRUE(messages.empty());
    // After a success the same path does enter the list, ahead of the older one.
    EXPECT_EQ(frame->Databases().RecentDatabaseList().Paths(), (std::vector<std::string>{held, good}));
}

TEST_F(RealEngineTest, CompactionKeepsTheDatabaseOpenWithItsSpots) {
    addBand("qRC.Torvek.Bands.SearchBand.5", "search");
    // Six spots instead of the default three, so the count at the end can only come from this
    // file.
    const std::string path = builderDatabase("compact.dbm", 6);
    ASSERT_TRUE(frame->Databases().OpenDatabase(path, true));
    bandLog().clear();
    frame->routeCommand(torvek::kCmdDatabaseCompact);
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kCompactQuestion, torvek::kCompactDoneMessage}));
    EXPECT_EQ(bandLog(), (std::vector<std::string>{"search close", "search open " + path}));
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), path);
    // Closed first, so the count is read from the file on disk by a separate connection after the
    // compaction.
    ASSERT_TRUE(frame->Databases().CloseDatabase());
    EXPECT_EQ(read(path).spots, 6);
}

// A database in a folder nobody may write, opened from the recent list: the user reads that it is
// read-only, with the file on a line of its own and why under it, and it opens for reading.
// 最適化 then says at once that it failed, with the file and the reason, asks nothing, leaves the
// bands and the database open as they were and writes nothing.
TEST_F(RealEngineTest, ARecentReadOnlyDatabaseAndItsCompactionAreToldWithTheFileAndWhy) {
    addBand("qRC.Torvek.Bands.SearchBand.5", "search");
    // The write bits of owner, group and others together, taken from the folder here and given
    // back at the end.
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::path folder = databases / "closed";
    fs::create_directories(folder);
    const std::string path = builderDatabase("closed/shut.dbm");
    const std::string other = builderDatabase("other.dbm");
    ASSERT_TRUE(frame->Databases().OpenDatabase(path, true));  // into the recent list while it can be written
    ASSERT_TRUE(frame->Databases().OpenDatabase(other, true));
    // Only the folder loses its write bits; the file keeps its own. The reason in the message
    // therefore speaks of the folder.
    fs::permissions(folder, kWrite, fs::perm_options::remove);
    std::ifstream in(path, std::ios::binary);
    // The file's bytes before the read-only open, for the comparison at the end.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string why = "\nファイルのあるフォルダーに書き込む権限がありません。";
    messages.clear();
    // other.dbm was opened last and stands first, so + 1 is the closed folder's file.
    frame->routeCommand(torvek::kCmdRecentDatabaseFirst + 1);
    EXPECT_EQ(messages, std::vector<std::string>{"データベースが読み込み専用です。\n" + path + why});
    ASSERT_TRUE(frame->Databases().IsDatabaseOpen());
    EXPECT_EQ(frame->Databases().DatabaseFileName(), path);

    messages.clear();
    bandLog().clear();
    // If the question were asked it would be accepted, and its text would stand in messages. The
    // single message expected below shows that it was not asked.
    answer = ui::IDOK;
    frame->routeCommand(torvek::kCmdDatabaseCompact);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(torvek::kCompactFailedMessage) + "\n" + path + why});
    EXPECT_TRUE(bandLog().empty()) << "the bands were closed and opened again";
    EXPECT_TRUE(frame->Databases().IsDatabaseOpen());
    ASSERT_TRUE(frame->Databases().CloseDatabase());
    std::ifstream after(path, std::ios::binary);
    // Compared inside EXPECT_TRUE, so a failure prints the short text and not the contents of two
    // databases.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == bytes) << "the file was written";
    EXPECT_EQ(read(path).spots, 3);
    // Without the write bits the temporary folder could not be emptied when the test ends.
    fs::permissions(folder, kWrite, fs::perm_options::add);
}

// The saved database is opened again when the frame is made. One that cannot be used is said as an
// open by hand says it, with the file named on a line of its own: one that is gone and a file that
// is no database leave the program without a database, a file that cannot be written opens for
// reading, and why it is gone or cannot be written is said under its name.
TEST_F(RealEngineTest, TheSavedDatabaseIsReopenedAtCreationAndAFailureIsSaid) {
    struct Case {
        std::string saved;
        bool opens;
        std::vector<std::string> told;
    };
    const fs::path text = databases / "notes.dbm";
    std::ofstream(text) << "plain text, no database";
    const std::string readOnly = builderDatabase("read-only.dbm");
    // Here the file loses its write bits and its folder keeps them, so the reason names the file,
    // unlike the test above where the folder is closed.
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The last case opens and is told of a problem as well: read-only is a warning, not a failure.
    // The text file is named in its message here, whereas opening it by hand in the test above
    // gives the bare sentence.
    const Case cases[] = {
        {builderDatabase("saved.dbm"), true, {}},
        {(databases / "gone.dbm").string(),
         false,
         {"データベースがオープンできません。\n" + (databases / "gone.dbm").string() + "\nファイルが見つかりません。"}},
        {text.string(), false, {"データベースではありません。\n" + text.string()}},
        {readOnly, true, {"データベースが読み込み専用です。\n" + readOnly + "\nファイルに書き込む権限がありません。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // Each case stores its path through the frame left by the case before, then replaces that
        // frame. SaveSettings has to come before the reset, since the new frame learns the path
        // from the saved settings.
        frame->Databases().SetDatabaseFileName(c.saved);
        frame->SaveSettings();
        frame.reset();
        messages.clear();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        EXPECT_EQ(messages, c.told);
        EXPECT_EQ(frame->Databases().IsDatabaseOpen(), c.opens);
        // A file opened for reading keeps its name like any open database; a failed one leaves the
        // name empty.
        EXPECT_EQ(frame->Databases().DatabaseFileName(), c.opens ? c.saved : "");
    }
}

}  // namespace
