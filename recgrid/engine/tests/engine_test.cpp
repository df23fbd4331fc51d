// The engine object: opening, creating, closing and compacting the database, the views' notifications,
// the undo step, the card lock and the wizards' entry points.
#include "recgrid/engine/dbm_engine.h"

#include "platform/dao/database.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/ordinary_user.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace recgrid;
namespace fs = std::filesystem;

// Only joins the names and creates nothing, so a name with folders in it, such as
// "no/such/folder/x.dbm", gives a path whose parent does not exist.
fs::path pathOf(const std::string& name) { return torvek_testing::dataRoot() / name; }

// A database file as RecLib makes it, closed again.
std::string makeEngineDatabase(const std::string& name) {
    const fs::path p = pathOf(name);
    // A connection of its own makes the file and gives it up before the path is returned, so the
    // engine under test opens it as a file no one holds. The checks are EXPECT because gtest's
    // ASSERT needs a function that returns void.
    reclib::CMWDBInterface maker;
    EXPECT_EQ(maker.CreateDB(p.string()), reclib::kOk);
    EXPECT_EQ(maker.CloseDB(), reclib::kOk);
    return p.string();
}

// Reads the kinds by position, 0 to count - 1, in the table's order. The count starts at 0, so a
// call that leaves it alone gives an empty list and not a loop over garbage.
std::vector<std::string> kindNames(reclib::CMWDBInterface& c) {
    uint32_t count = 0;
    c.GetAttribTable().GetAttribNum(count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        c.GetAttribTable().GetAttribName(i, name);
        names.push_back(name);
    }
    return names;
}

// Reads in binary so that the comparison is byte for byte. A path that cannot be opened gives an
// empty string, not an error.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tree or list that writes down what it hears, and may unregister a view while being told.
struct RecordingView : DbmView {
    // The log is held by reference. Views built over one vector write into one sequence, which is
    // how the tests check the order between different views and not only within one.
    RecordingView(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void enableView(bool on) override { note(on ? "enable" : "disable"); }
    void rebuildView() override { note("rebuild"); }
    // The flag becomes part of the entry: refreshView(1) on a view named "list" is logged as
    // "list:refresh1".
    void refreshView(int flag) override { note("refresh" + std::to_string(flag)); }
    void note(const std::string& what) {
        log.push_back(name + ":" + what);
        // Runs after the entry is written, so a callback that changes the engine's views does not
        // hide the call that led to it. The test for empty is needed because calling an empty
        // std::function throws.
        if (onCall) onCall();
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onCall;
};

// Each test gets a fresh engine, closed at the start. The engine is a member and so outlives the
// views a test declares locally; tests that register such views on it take them off again before
// they return.
class EngineTest : public ::testing::Test {
protected:
    // The read-only mark and the message box hook belong to the process, not to the engine, so
    // they would carry over into the next test. gtest also runs this after a failed ASSERT, where
    // lines at the end of a test body would be skipped.
    void TearDown() override {
        CDBMEngine::setReadOnlyMarkForTest(0);
        ui::setMessageBoxHook({});
    }
    CDBMEngine engine;
};

TEST_F(EngineTest, OpenTwiceAnswersOneAndKeepsTheFirst) {
    const std::string first = makeEngineDatabase("first.dbm");
    const std::string second = makeEngineDatabase("second.dbm");
    ASSERT_EQ(engine.OpenDB(first), 0);
    // The answer is 1 whether the path is the one already open or another; the last checks then
    // show that the first file is still the open one.
    EXPECT_EQ(engine.OpenDB(first), 1);
    EXPECT_EQ(engine.OpenDB(second), 1);
    std::string open;
    engine.connection().GetDBFileName(open);
    EXPECT_EQ(fs::path(open), fs::absolute(first));
    EXPECT_TRUE(engine.IsDBOpen());
}

// A large file's first open from a window the user works in shows the build of its search indexes
// in the progress window; Cancel there still opens the file (its contained-text searches read every
// spot), the window gone when the open is done. An open with no window up yet (a program starting
// with a file) shows none and builds them.
TEST_F(EngineTest, FirstOpenShowsTheIndexBuildAndCancelStillOpensTheFile) {
    const fs::path path = pathOf("large.dbm");
    {
        reclib::CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(path.string()), reclib::kOk);
        dao::Database* db = nullptr;
        ASSERT_EQ(maker.GetDaoDatabase(db), reclib::kOk);
        // One transaction around the 9000 inserts, since SQLite would otherwise commit each row on
        // its own. It has to be committed before the close for the engine to find the rows.
        db->beginTrans();
        for (int i = 0; i < 9000; ++i)
            db->execute("INSERT INTO spot (name, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                        " select_flag, create_date, update_date) VALUES (?, 'kw', 1, 13, 0, 0, False, False, 45000, 45000)",
                        dao::kFailOnError, {dao::Value::text("店 " + std::to_string(i))});
        db->commitTrans();
        ASSERT_EQ(maker.CloseDB(), reclib::kOk);
    }
    // Reads how far the indexes got straight through SQLite, because opening the file through the
    // engine would itself build them. Each row becomes "column=value " with a trailing space,
    // sorted by column, so the result can be compared as one string.
    const auto marks = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string out;
        // coalesce is what keeps a column without a mark readable: in SQL, NULL joined to text is
        // NULL, and the callback would then build a std::string from a null pointer.
        sqlite3_exec(db, "SELECT column_name || '=' || coalesce(indexed_to, 'none') FROM _dao_substring_indexes ORDER BY 1",
                     [](void* to, int, char** v, char**) {
                         *static_cast<std::string*>(to) += std::string(v[0]) + " ";
                         // Any other value would make sqlite3_exec stop after the first row.
                         return 0;
                     },
                     &out, nullptr);
        sqlite3_close(db);
        return out;
    };
    // The progress windows up while an open runs, as the events let through show them; Cancel is
    // pressed in each.
    std::vector<std::string> shown;
    QTimer watcher;
    // With interval 0 the timer fires whenever events are processed. OpenDB runs on this same
    // thread, so the watcher sees a window only if the open lets events through while it works.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A progress window is recognised by a child button with the object name "Cancel";
            // hidden windows and windows without one are passed over.
            auto* cancel = w->findChild<QPushButton*>("Cancel");
            if (!w->isVisible() || !cancel) continue;
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->text() == QString::fromUtf8("検索の準備中...")) shown.push_back("preparing");
            // Clicked only while enabled, as the watcher may come round again before the window
            // has gone. The label is noted before the click, and may be noted several times, so
            // the test asks only whether the list is empty.
            if (cancel->isVisible() && cancel->isEnabled()) cancel->click();
        }
    });
    watcher.start();
    {
        // Stands for the window the user works in. It has to be shown and active before the open,
        // which the ASSERT below makes sure of; without it the open would take the path that shows
        // no progress.
        QWidget frame;
        frame.show();
        frame.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &frame);
        ASSERT_EQ(engine.OpenDB(path.string()), 0);
        EXPECT_TRUE(engine.IsDBOpen());
        ASSERT_FALSE(shown.empty());
        // The user's window must take input again once the open has returned, even though the
        // build was cancelled.
        EXPECT_TRUE(frame.isEnabled());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && w->findChild<QPushButton*>("Cancel")) << "a progress window left up";
        EXPECT_TRUE(engine.CloseDB());
        // After the Cancel only the name column has a row, and its mark is still NULL: the build
        // stopped before name was finished and before keyword was entered.
        EXPECT_EQ(marks(), "name=none ");
    }
    // The frame was destroyed at the end of the block. Letting the events through brings the
    // active window to null, which is the condition for the second open.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // The entries of the cancelled open would otherwise make the check for no window fail.
    shown.clear();
    ASSERT_EQ(engine.OpenDB(path.string()), 0);
    EXPECT_TRUE(shown.empty());
    watcher.stop();
    EXPECT_TRUE(engine.CloseDB());
    // The second open took up the work the cancelled one had left: both columns are now marked up
    // to 9000, the number of spots inserted.
    EXPECT_EQ(marks(), "keyword=9000 name=9000 ");
}

TEST_F(EngineTest, OpenFailuresLeaveTheEngineClosed) {
    // Permission bits do not stop root from writing, so the read-only case means something only
    // for an ordinary user.
    TORVEK_RUN_AS_ORDINARY_USER();
    fs::create_directories(pathOf("folder.dbm"));
    {
        std::ofstream(pathOf("foreign.dbm")) << "not a database at all";
    }
    const std::string readOnly = makeEngineDatabase("readonly.dbm");
    // Takes away the three write bits and leaves the others, so the file can still be read.
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        std::string path;
        int32_t result;
    } cases[] = {{pathOf("missing.dbm").string(), reclib::kFileNotOpenable},
                 {pathOf("foreign.dbm").string(), reclib::kFileNotOpenable},
                 {readOnly, reclib::kReadOnlyFile}};
    // One engine runs through the three cases, so each failure must also leave it fit for the next
    // try. A handle of 0 stands for no open database.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(engine.OpenDB(c.path), c.result);
        EXPECT_FALSE(engine.IsDBOpen());
        EXPECT_EQ(engine.GetDaoDatabase(), 0);
    }
    // For a folder the test asks only that the open fails, not with which code.
    EXPECT_NE(engine.OpenDB(pathOf("folder.dbm").string()), 0);
    EXPECT_FALSE(engine.IsDBOpen());
}

// A file, or a folder, that cannot be written, which OpenDB answers read-only, opens for reading:
// its kinds read, the read-only flag is 1, so nothing edits it, and the file keeps every byte (no
// index is built, no date stamped at the close). A file that is no database stays closed.
TEST_F(EngineTest, AFileThatCannotBeWrittenOpensForReading) {
    TORVEK_RUN_AS_ORDINARY_USER();
    const std::string file = makeEngineDatabase("for-reading.dbm");
    {
        std::ofstream(pathOf("foreign-read.dbm")) << "not a database at all";
    }
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Taken before the first open, so that both the refused open and the open for reading are
    // covered by the comparison at the end.
    const std::string before = bytesOf(file);
    // The refusal leaves the engine closed, which lets the same engine go on to open the file for
    // reading; on an open engine the next call would answer 1.
    ASSERT_EQ(engine.OpenDB(file), reclib::kReadOnlyFile);
    ASSERT_EQ(engine.OpenDBForReading(file), 0);
    EXPECT_TRUE(engine.IsDBOpen());
    EXPECT_EQ(engine.readOnlyFlag(), 1);
    EXPECT_FALSE(engine.IsEditable());
    EXPECT_FALSE(kindNames(engine.connection()).empty());
    EXPECT_EQ(engine.OpenDBForReading(file), 1) << "a second open keeps the first";
    EXPECT_TRUE(engine.CloseDB());
    EXPECT_EQ(engine.readOnlyFlag(), 0);
    // Compared after the close, because a date stamped at the close would not show any earlier.
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(engine.OpenDBForReading(pathOf("foreign-read.dbm").string()), reclib::kFileNotOpenable);
    EXPECT_FALSE(engine.IsDBOpen());
}

TEST_F(EngineTest, AnEmptyKindTableGetsTheGeneralKindAsDefault) {
    const std::string file = makeEngineDatabase("nokinds.dbm");
    {
        // The kinds are removed through the library's own connection. The engine puts a kind into
        // an empty table when it opens a file, so it could not be used to prepare this one.
        reclib::CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(file, 0), reclib::kOk);
        uint32_t count = 0;
        c.GetAttribTable().GetAttribNum(count);
        // Goes from the last position to the first, so a deletion never moves a kind still to be
        // deleted. The index is unsigned and runs one ahead: with a count of 3 it takes 3, 2, 1
        // and deletes positions 2, 1, 0, without ever falling below zero.
        for (uint32_t i = count; i > 0; --i) {
            ASSERT_EQ(c.GetAttribTable().DeleteAttrib(i - 1), reclib::kOk);
        }
        c.CloseDB();
    }
    ASSERT_EQ(engine.OpenDB(file), 0);
    EXPECT_EQ(kindNames(engine.connection()), std::vector<std::string>{"一般"});
    std::string comment;
    engine.connection().GetAttribTable().GetAttribComment(0u, comment);
    EXPECT_EQ(comment, "一般のスポットを格納します");
    // Starts at a position that cannot be right, so a call that leaves it alone fails the check.
    uint32_t position = 99;
    engine.connection().GetAttribTable().GetDefaultAttrib(position);
    EXPECT_EQ(position, 0u);
}

TEST_F(EngineTest, WithoutADefaultKindTheFirstBecomesIt) {
    const std::string file = makeEngineDatabase("nodefault.dbm");
    {
        reclib::CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(file, 0), reclib::kOk);
        // A second kind makes the engine's choice visible: with only one in the table, taking the
        // first and taking the last would look the same.
        ASSERT_EQ(c.GetAttribTable().CreateAttrib(0, "二番", "", 1, 0), reclib::kOk);
        // The signed type picks the overload that takes a kind's id; the unsigned one takes a
        // position. No kind has this id, so the file is left without a usable default, which the
        // next lines confirm by reading -1.
        ASSERT_EQ(c.GetAttribTable().SetDefaultAttrib(int32_t{-12345}), reclib::kOk);
        int32_t none = -1;
        c.GetAttribTable().GetDefaultAttrib(none);
        ASSERT_EQ(none, -1);
        c.CloseDB();
    }
    ASSERT_EQ(engine.OpenDB(file), 0);
    int32_t first = 0, chosen = -1;
    // The position 0 is turned into an id here, because the default is read back as an id below.
    // The two variables start at different values, so calls that set neither would not pass as
    // equal.
    engine.connection().GetAttribTable().GetAttrib(0u, first);
    engine.connection().GetAttribTable().GetDefaultAttrib(chosen);
    EXPECT_EQ(chosen, first);
    EXPECT_EQ(kindNames(engine.connection()).size(), 2u);
}

TEST_F(EngineTest, CreateReplacesOnlyAWritableFile) {
    TORVEK_RUN_AS_ORDINARY_USER();
    const fs::path writable = pathOf("writable.dbm");
    std::ofstream(writable) << "old content";
    EXPECT_TRUE(engine.CreateDB(writable.string()));
    EXPECT_TRUE(engine.IsDBOpen());
    EXPECT_NE(bytesOf(writable), "old content");
    // Refused because a database is open, and the refusal comes before anything is written: the
    // next line finds no file of that name.
    EXPECT_FALSE(engine.CreateDB(pathOf("other.dbm").string()));  // one is open
    EXPECT_FALSE(fs::exists(pathOf("other.dbm")));
    ASSERT_TRUE(engine.CloseDB());
    // Nothing but the new file is left beside it.
    int files = 0;
    // Counts names that start with "writable" and do not end in .dbm: "writable.dbm" itself is
    // passed over, while a "writable.dbm-journal" has the extension ".dbm-journal" and would
    // count.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(torvek_testing::dataRoot()))
        if (e.path().extension() != ".dbm" && e.path().filename().string().starts_with("writable")) ++files;
    EXPECT_EQ(files, 0);

    const fs::path readOnly = pathOf("readonly.dbm");
    std::ofstream(readOnly) << "keep me";
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directories(pathOf("folder.dbm"));
    // Three targets that cannot be replaced: a file without write permission, a folder, and a path
    // whose folder does not exist. The engine stays closed after each, so every call is refused
    // for its target and not because a database is open.
    for (const fs::path& refused : {readOnly, pathOf("folder.dbm"), pathOf("no/such/folder/x.dbm")}) {
        SCOPED_TRACE(refused.string());
        EXPECT_FALSE(engine.CreateDB(refused.string()));
        EXPECT_FALSE(engine.IsDBOpen());
    }
    EXPECT_EQ(bytesOf(readOnly), "keep me");
    EXPECT_TRUE(fs::is_directory(pathOf("folder.dbm")));
}

// A database made over one on a disk without room for it: the old database stays byte for byte,
// and nothing is left beside it.
TEST_F(EngineTest, CreateOnAFullDiskKeepsTheOldDatabaseAndLeavesNothingBeside) {
    // A filesystem of its own, so that filling it does not touch the disk the other tests use.
    torvek_testing::SmallDisk disk("create-full", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path old = disk.dir() / "old.dbm";
    // The database is made under the data root and then copied, so only the copy has to fit on the
    // small disk.
    fs::copy_file(makeEngineDatabase("old.dbm"), old);
    const std::string before = bytesOf(old);
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(engine.CreateDB(old.string()));
    EXPECT_FALSE(engine.IsDBOpen());
    EXPECT_TRUE(bytesOf(old) == before);
    std::vector<std::string> beside;
    // The filler is the test's own file and still there at this point, so it is left out along
    // with the old database.
    for (const auto& e : fs::directory_iterator(disk.dir()))
        if (e.path() != old && e.path() != disk.filler()) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{});
    // The same call on the same path now works, which shows that it was the missing room that made
    // it fail, and that the failure left the engine usable.
    disk.free();
    EXPECT_TRUE(engine.CreateDB(old.string()));
    EXPECT_TRUE(engine.IsDBOpen());
    std::string opened;
    EXPECT_EQ(engine.connection().GetDBFileName(opened), reclib::kOk);
    EXPECT_EQ(opened, old.string()) << "the new database is open under the name it was made for";
    ASSERT_TRUE(engine.CloseDB());
}

TEST_F(EngineTest, ViewsHearOfOpenAndCloseInOrder) {
    std::vector<std::string> log;
    RecordingView treeA("treeA", log), treeB("treeB", log), listA("listA", log), late("late", log);
    // The list is registered first on purpose. The log below still has the tree before it: the
    // engine tells trees before lists, whichever came first.
    engine.RegisterList(true, &listA);
    engine.RegisterTree(true, &treeA);
    engine.RegisterTree(true, &treeB);
    // treeA takes treeB off the engine while being told: treeB is skipped, never called after.
    treeA.onCall = [&] { engine.RegisterTree(false, &treeB); };
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("views.dbm")), 0);
    // Registered after the open, so it hears nothing of it. Registering alone makes no call
    // either, as the log checked next has no entry from this view.
    engine.RegisterList(true, &late);
    EXPECT_EQ(log, (std::vector<std::string>{"treeA:enable", "treeA:rebuild", "listA:enable", "listA:rebuild"}));
    log.clear();
    // From here on treeA only records; it has already taken treeB off.
    treeA.onCall = nullptr;
    // This call reaches the lists alone and hands them its flag, while RefreshTrees reaches the
    // trees alone with flag 0. The log therefore has two lists and then one tree.
    engine.NotifyAttached(1);
    engine.RefreshTrees();
    EXPECT_EQ(log, (std::vector<std::string>{"listA:refresh1", "late:refresh1", "treeA:refresh0"}));
    log.clear();
    // Closing disables before the library closes the file: the database is still there meanwhile.
    bool openWhileTold = false;
    // Asks for the handle from inside the disable call. Once the file is closed the handle is 0,
    // so a nonzero one shows that the views are told first.
    listA.onCall = [&] { openWhileTold = engine.GetDaoDatabase() != 0; };
    ASSERT_TRUE(engine.CloseDB());
    EXPECT_TRUE(openWhileTold);
    EXPECT_EQ(log, (std::vector<std::string>{"treeA:disable", "listA:disable", "late:disable"}));
    EXPECT_FALSE(engine.CloseDB());
    // The engine holds bare pointers and outlives these local views, so they are taken off before
    // the test returns.
    engine.RegisterList(false, &listA);
    engine.RegisterList(false, &late);
    engine.RegisterTree(false, &treeA);
    engine.RegisterTree(false, &treeA);  // absent: nothing
}

TEST_F(EngineTest, UndoStepOnTheConnectionsTransaction) {
    std::vector<std::string> log;
    RecordingView tree("tree", log), list("list", log);
    EXPECT_FALSE(engine.SetUndo());  // closed
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("undo.dbm")), 0);
    engine.RegisterTree(true, &tree);
    engine.RegisterList(true, &list);
    reclib::CAttribTable& kinds = engine.connection().GetAttribTable();
    EXPECT_FALSE(engine.Undo());  // no step: nothing rolled back, nobody told
    EXPECT_TRUE(log.empty());

    // Setting a step opens a transaction, and setting the next one commits it. Undo then goes back
    // only to the latest: "first" survives and "second" is rolled back.
    ASSERT_TRUE(engine.SetUndo());
    ASSERT_EQ(kinds.CreateAttrib(0, "first", "", 1, 0), reclib::kOk);
    ASSERT_TRUE(engine.SetUndo());  // the first step is committed
    ASSERT_EQ(kinds.CreateAttrib(0, "second", "", 1, 0), reclib::kOk);
    EXPECT_TRUE(engine.CanUndo());
    ASSERT_TRUE(engine.Undo());
    EXPECT_FALSE(engine.CanUndo());
    std::vector<std::string> names = kindNames(engine.connection());
    EXPECT_NE(std::find(names.begin(), names.end(), "first"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "second"), names.end());
    // The log was empty before the step, so these two entries come from the Undo alone; setting
    // steps and creating kinds told no one.
    EXPECT_EQ(log, (std::vector<std::string>{"tree:refresh0", "list:refresh1"}));

    // A step pending at the close is committed, not lost.
    ASSERT_TRUE(engine.SetUndo());
    ASSERT_EQ(kinds.CreateAttrib(0, "third", "", 1, 0), reclib::kOk);
    std::string file;
    // The path is asked for while the database is still open, as it is needed for opening the file
    // again after the close.
    engine.connection().GetDBFileName(file);
    ASSERT_TRUE(engine.CloseDB());
    EXPECT_FALSE(engine.CanUndo());
    ASSERT_EQ(engine.OpenDB(file), 0);
    names = kindNames(engine.connection());
    EXPECT_NE(std::find(names.begin(), names.end(), "third"), names.end());
    engine.RegisterTree(false, &tree);
    engine.RegisterList(false, &list);
}

TEST_F(EngineTest, CardLockBlocksOnlyItsRecordAndEndsWithTheDatabase) {
    EXPECT_FALSE(engine.CanEditRecord(1, 5));  // closed
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("lock.dbm")), 0);
    // The lock goes by both numbers together: (2, 5) and (1, 6) each share one with it and stay
    // editable.
    engine.LockCardRecord(1, 5);
    EXPECT_FALSE(engine.CanEditRecord(1, 5));
    EXPECT_TRUE(engine.CanEditRecord(2, 5));
    EXPECT_TRUE(engine.CanEditRecord(1, 6));
    // The engine-wide flag comes on top of the lock and also blocks a record that is not locked.
    engine.setEditableFlag(false);
    EXPECT_FALSE(engine.CanEditRecord(1, 6));
    engine.setEditableFlag(true);
    ASSERT_TRUE(engine.CloseDB());
    // A different file, opened by the same engine: the pair that was locked is free again, so the
    // lock did not survive the close.
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("lock2.dbm")), 0);
    EXPECT_TRUE(engine.CanEditRecord(1, 5));
}

TEST_F(EngineTest, DatabaseIdResolvesToTheOpenDatabase) {
    EXPECT_EQ(engine.GetDaoDatabase(), 0);
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("id.dbm")), 0);
    const int32_t id = engine.GetDaoDatabase();
    dao::Database* open = nullptr;
    engine.connection().GetDaoDatabase(open);
    ASSERT_NE(open, nullptr);
    // The number handed out is a handle that leads back to the very object the connection holds.
    // After the close it leads to null, so a caller that kept it can tell that the database is
    // gone.
    EXPECT_EQ(dao::Database::fromHandle(id), open);
    ASSERT_TRUE(engine.CloseDB());
    EXPECT_EQ(engine.GetDaoDatabase(), 0);
    EXPECT_EQ(dao::Database::fromHandle(id), nullptr);
}

TEST_F(EngineTest, CompactOfTheOpenFileAndOfAMissingOne) {
    const std::string file = makeEngineDatabase("compact.dbm");
    ASSERT_EQ(engine.OpenDB(file), 0);
    // Leaves a step pending, to show that compacting the open file ends it. The database is open
    // again afterwards, with a handle that is not 0.
    ASSERT_TRUE(engine.SetUndo());
    EXPECT_TRUE(engine.CompactDB(file));
    EXPECT_FALSE(engine.CanUndo());
    EXPECT_TRUE(engine.IsDBOpen());
    EXPECT_NE(engine.GetDaoDatabase(), 0);
    // A failed compact of another file does not cost the engine the database it has open.
    EXPECT_FALSE(engine.CompactDB(pathOf("missing.dbm").string()));
    EXPECT_TRUE(engine.IsDBOpen());
}

// Uses no fixture, since the engine has to be destroyed in the middle of the test. The block's end
// runs its destructor with a step pending, a view registered and a record locked.
TEST(EngineEnd, APendingStepIsCommittedAndTheDatabaseClosedWithoutNotification) {
    const std::string file = makeEngineDatabase("end.dbm");
    std::vector<std::string> log;
    RecordingView list("list", log);
    {
        CDBMEngine ending;
        ASSERT_EQ(ending.OpenDB(file), 0);
        ending.RegisterList(true, &list);
        ASSERT_TRUE(ending.SetUndo());
        ASSERT_EQ(ending.connection().GetAttribTable().CreateAttrib(0, "kept", "", 1, 0), reclib::kOk);
        ending.LockCardRecord(1, 1);
        // Emptied as the last act before the destructor, so anything found in the log afterwards
        // could only come from it.
        log.clear();
    }
    EXPECT_TRUE(log.empty());
    CDBMEngine next;
    ASSERT_EQ(next.OpenDB(file), 0);  // the file was given up
    const std::vector<std::string> names = kindNames(next.connection());
    EXPECT_NE(std::find(names.begin(), names.end(), "kept"), names.end());
    // A lock lives in its engine: the new one opens the same file and finds the record free.
    EXPECT_TRUE(next.CanEditRecord(1, 1));
}

TEST_F(EngineTest, WizardEntryPoints) {
    int imports = 0, exports = 0, messages = 0;
    bool finish = true;
    std::string lastMessage;
    // Takes the place of the real box, which would wait for a user. It counts the messages and
    // keeps the last text; the returned 1 is the answer the engine gets.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        ++messages;
        lastMessage = r.text;
        EXPECT_EQ(r.caption, "Torvek");
        EXPECT_EQ(r.icon, ui::Icon::Warning);
        return 1;
    });
    // A wizard is set as two functions: the first fills in the request and answers whether to go
    // on, the second does the run. The first sets only a position, and the second checks that the
    // id is no longer -1, so the engine looks up the id in between.
    engine.setImportWizard([&](CDBMEngine&, ImportRequest& r) { r.targetKindPosition = 0; return finish; },
                           [&](CDBMEngine&, const ImportRequest& r) {
                               ++imports;
                               EXPECT_NE(r.targetKindId, -1);
                               return false;
                           });
    engine.setExportWizard([&](CDBMEngine&, ExportRequest&) { return finish; },
                           [&](CDBMEngine&, const ExportRequest&) { ++exports; });
    // Closed: true, nothing shown.
    EXPECT_TRUE(engine.OpenImportDBWizard());
    EXPECT_TRUE(engine.OpenExportDBWizard());
    EXPECT_FALSE(engine.EditUserQuery());
    EXPECT_EQ(imports + exports + messages, 0);

    std::vector<std::string> log;
    RecordingView list("list", log);
    engine.RegisterList(true, &list);
    ASSERT_EQ(engine.OpenDB(makeEngineDatabase("wizards.dbm")), 0);
    // The view was registered before the open and has heard of it, so those entries are cleared
    // before the import is watched.
    log.clear();
    ASSERT_TRUE(engine.SetUndo());
    EXPECT_TRUE(engine.OpenImportDBWizard());
    EXPECT_EQ(imports, 1);
    // The import ended the pending step and refreshed the list, although the run itself answered
    // false. The entry point's own result was true all the same.
    EXPECT_FALSE(engine.CanUndo());
    EXPECT_EQ(log, std::vector<std::string>{"list:refresh1"});
    EXPECT_TRUE(engine.OpenExportDBWizard());
    EXPECT_EQ(exports, 1);

    finish = false;  // Cancel: nothing runs
    ASSERT_TRUE(engine.SetUndo());
    EXPECT_TRUE(engine.OpenImportDBWizard());
    EXPECT_TRUE(engine.OpenExportDBWizard());
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(exports, 1);
    // A cancelled wizard leaves the pending step alone; it is ended only when an import really
    // runs.
    EXPECT_TRUE(engine.CanUndo());

    finish = true;
    // With the flag off the import answers true and does nothing, without a message. A read-only
    // database, further down, is answered with false and a message instead.
    engine.setEditableFlag(false);
    EXPECT_TRUE(engine.OpenImportDBWizard());
    EXPECT_EQ(imports, 1);
    engine.setEditableFlag(true);
    EXPECT_EQ(messages, 0);
    engine.RegisterList(false, &list);
    ASSERT_TRUE(engine.CloseDB());

    // Set before the open, after which the flag reads 1 even though the file was writable when it
    // was opened. TearDown puts the mark back to 0.
    CDBMEngine::setReadOnlyMarkForTest(1);
    const std::string marked = makeEngineDatabase("marked.dbm");
    ASSERT_EQ(engine.OpenDB(marked), 0);
    EXPECT_EQ(engine.readOnlyFlag(), 1);
    EXPECT_FALSE(engine.IsEditable());
    // The refusal names the file and why it cannot be written.
    std::filesystem::permissions(marked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    EXPECT_FALSE(engine.OpenImportDBWizard());
    EXPECT_EQ(messages, 1);
    // Three lines: the notice, the path as it was opened, and the reason. The text is compared
    // whole, so a change in the wording has to be made here too.
    EXPECT_EQ(lastMessage, "このデータベースは読み込み専用です\n" + marked + "\nファイルに書き込む権限がありません。");
    EXPECT_EQ(imports, 1);
}

}  // namespace

namespace {

// What another window may ask of the engine while a conversion pumps messages: each is refused
// with the answer of a closed engine, and the open database, its pending step and the target
// files stay as they were.
TEST_F(EngineTest, ARunningConversionRefusesWhatWouldPullTheDatabaseAway) {
    const std::string file = makeEngineDatabase("busy.dbm");
    const std::string other = makeEngineDatabase("other.dbm");
    const fs::path created = pathOf("created.dbm");
    const std::string otherBytes = bytesOf(other);
    int nestedImports = 0, nestedExports = 0, queries = 0;
    // Lets calls of different result types share one table: a bool is turned into 0 or 1. For
    // OpenDB the 1 is its number for a refused open, for the two wizards it is true.
    struct Refusal {
        const char* what;
        std::function<int32_t()> call;
        int32_t closedAnswer;
    };
    const std::vector<Refusal> refusals = {
        {"OpenDB", [&] { return engine.OpenDB(other); }, 1},
        {"CloseDB", [&] { return int32_t(engine.CloseDB()); }, 0},
        {"CreateDB", [&] { return int32_t(engine.CreateDB(created.string())); }, 0},
        {"CompactDB", [&] { return int32_t(engine.CompactDB(other)); }, 0},
        {"SetUndo", [&] { return int32_t(engine.SetUndo()); }, 0},
        {"EditUserQuery", [&] { return int32_t(engine.EditUserQuery()); }, 0},
        {"OpenImportDBWizard", [&] { return int32_t(engine.OpenImportDBWizard()); }, 1},
        {"OpenExportDBWizard", [&] { return int32_t(engine.OpenExportDBWizard()); }, 1},
    };
    int runs = 0;
    bool sawBusy = false;
    engine.setQueryEditor([&](CDBMEngine&) { ++queries; });
    engine.setImportWizard([](CDBMEngine&, ImportRequest&) { return true; },
                           [&](CDBMEngine&, const ImportRequest&) { ++nestedImports; return false; });
    engine.setExportWizard([](CDBMEngine&, ExportRequest&) { return true; }, [&](CDBMEngine& e, const ExportRequest&) {
        // Only the first run tries the refusals. Should a nested export get through, it is counted
        // and returns at once, where otherwise it would go through the table again without end.
        if (++runs > 1) {
            ++nestedExports;
            return;
        }
        sawBusy = e.IsBusy();
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(r.call(), r.closedAnswer);
            // Checked after each call, so the trace names the one that took the database away.
            EXPECT_TRUE(e.IsDBOpen());
        }
    });
    ASSERT_EQ(engine.OpenDB(file), 0);
    EXPECT_FALSE(engine.IsBusy());
    ASSERT_TRUE(engine.OpenExportDBWizard());
    EXPECT_TRUE(sawBusy);
    // The nested wizard calls answered true, so their results alone do not show that nothing ran;
    // this count and the sum below do.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(nestedImports + nestedExports + queries, 0);
    EXPECT_FALSE(fs::exists(created));
    EXPECT_EQ(bytesOf(other), otherBytes);
    std::string open;
    engine.connection().GetDBFileName(open);
    EXPECT_EQ(fs::path(open), fs::absolute(file));

    // The import run marks it busy too; once a run has ended everything answers again.
    bool importSawBusy = false;
    // Replaces the wizard that counted nested imports, so that this run can look at the engine
    // from inside and try to close it.
    engine.setImportWizard([](CDBMEngine&, ImportRequest&) { return true; },
                           [&](CDBMEngine& e, const ImportRequest&) {
                               importSawBusy = e.IsBusy();
                               EXPECT_FALSE(e.CloseDB());
                               return false;
                           });
    ASSERT_TRUE(engine.OpenImportDBWizard());
    EXPECT_TRUE(importSawBusy);
    EXPECT_FALSE(engine.IsBusy());
    // The same calls that were refused during the run now succeed, so the busy state ended with
    // it, although the import answered false.
    EXPECT_TRUE(engine.SetUndo());
    EXPECT_TRUE(engine.EditUserQuery());
    EXPECT_EQ(queries, 1);
    {
        // Scopes nest: the engine stays busy until the outer one ends.
        CDBMEngine::BusyScope outer(engine);
        { CDBMEngine::BusyScope inner(engine); }
        // The inner scope has already ended here. A plain on/off mark would have been cleared with
        // it, and the close below would have gone through.
        EXPECT_TRUE(engine.IsBusy());
        EXPECT_FALSE(engine.CloseDB());
    }
    // The outer scope ended with the block, so the close is accepted and the other file can be
    // opened.
    EXPECT_TRUE(engine.CloseDB());
    EXPECT_EQ(engine.OpenDB(other), 0);
}

}  // namespace
