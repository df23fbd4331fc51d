/*
 * Exercises the database layer end to end: it creates real files, changes them through dao calls,
 * and then checks them from a second connection, a raw SQLite handle, the file's bytes or another
 * process. The helpers at the top add and count keyword rows, list a folder, and run a child
 * process that holds a database open. Many tests close the first connection in an inner block
 * before reopening, so that what is checked comes from the file and not from memory. Expected
 * failures are compared as error numbers through errorOf, where 0 stands for no error. Several
 * tests change state shared by the whole process, such as the umask or the working folder, or
 * mount a small disk, which needs root.
 */
#include "platform/dao/database.h"

#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"
#include "platform/dao/undo_progress.h"
#include "platform/dao/write_access.h"
#include "testing/ordinary_user.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

using namespace dao;
using namespace dao_test;
namespace fs = std::filesystem;

namespace {

// Lists bare names, one level deep. A journal or temporary file left beside a database therefore
// shows up as an extra name, and comparing sets makes the order of the directory listing
// irrelevant.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Goes through a table recordset and not an INSERT, so callers also exercise the addNew, setValue,
// update path. Outside a transaction the row is committed when this returns; inside one it waits
// for the caller's commit.
void addKeyword(Database& db, const std::string& word) {
    auto rs = db.openRecordset("keyword", kOpenTable);
    rs->addNew();
    rs->setValue("keyword", com::Variant(word));
    rs->update();
}

// Takes whatever openRecordset accepts, so the name of a stored query works as well as a table.
// The temporary recordset is gone before the caller goes on, and it sees uncommitted rows of the
// connection passed in.
int64_t countRows(Database& db, const std::string& table) {
    return db.openRecordset(table, kOpenSnapshot)->recordCount();
}

// A second process holding the database, talked to through pipes.
class Holder {
public:
    // Returns once the helper has written a line or closed its output. A caller can thus rely on
    // the helper having tried its open before the test makes its own.
    Holder(const fs::path& db, const char* mode) {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        pid_ = ::fork();
        // The child's standard input and output become the pipe ends, and its copies of the
        // parent's ends are closed. If the helper cannot be started, _exit leaves at once, without
        // running the parent's test code or exit handlers in the child.
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl(DAO_LOCK_HELPER, DAO_LOCK_HELPER, db.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The parent has dropped its copies of the child's ends above. With the write end of the
        // answer pipe still open here, the read below would never see end-of-file if the helper
        // died without answering.
        in_ = toChild[1];
        out_ = fromChild[0];
        // Reads one byte at a time up to the newline, which is not kept: "ok\n" gives "ok". A
        // helper that ends early leaves the answer empty or partial.
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') answer_ += c;
    }
    // Ties the helper's hold on the database to the scope of the object, so leaving a block gives
    // the file back.
    ~Holder() { release(); }
    const std::string& answer() const { return answer_; }
    // Closing the pipe is the helper's signal to finish, as its standard input then reaches
    // end-of-file. A second call does nothing because pid_ is 0 by then, and a failed fork, with
    // pid_ at -1, is passed over in the same way.
    void release() {
        if (pid_ <= 0) return;
        ::close(in_);
        // Waiting matters beyond collecting the exit status: once waitpid returns, the process is
        // gone together with its file locks, so the next open in the test cannot collide with
        // them.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
        pid_ = 0;
    }

private:
    // Above 0 only while there is a child to wait for.
    pid_t pid_ = 0;
    // Named from the helper's side: in_ is the parent's write end, leading to the helper's
    // standard input, and out_ is the read end of its standard output.
    int in_ = -1, out_ = -1;
    std::string answer_;
};

}  // namespace

// A new file has the mode asked for (less the umask) from its first byte, and keeps it as it fills.
// What keeps a file from being written, told in words: its mount, its own permissions, its folder's
// (judged by the permission bits, so as root too), or nothing. The message names the file on a line
// of its own after the sentence, and the reason on the next.
TEST(DatabaseFile, WhyAFileCannotBeWrittenIsToldWithTheFile) {
    // All three write bits are handled together, so a file or folder that loses them is writable
    // for no class of user.
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::path root = dbPath("write-access");
    std::error_code ignored;  // a folder an earlier run left closed, or none
    // The folder has to be writable again before remove_all, since an ordinary user cannot delete
    // entries from a folder without write permission.
    fs::permissions(root / "closed", kWrite, fs::perm_options::add, ignored);
    fs::remove_all(root);
    fs::create_directories(root / "open");
    fs::create_directories(root / "closed");
    std::ofstream(root / "open" / "plain.dbm") << "x";
    std::ofstream(root / "open" / "locked.dbm") << "x";
    fs::permissions(root / "open" / "locked.dbm", kWrite, fs::perm_options::remove);
    // Made before its folder is closed, and left with its own write bits, so the folder is the one
    // thing that stands in its way.
    std::ofstream(root / "closed" / "inside.dbm") << "x";
    fs::permissions(root / "closed", kWrite, fs::perm_options::remove);
    // The plain file has nothing against it, yet its message still gets a third line: with no
    // block found, the text says that the file was opened read-only.
    const struct {
        fs::path file;
        WriteBlock block;
        const char* reason;
    } cases[] = {
        {root / "open" / "plain.dbm", WriteBlock::None, "ファイルは読み込み専用で開かれています。"},
        {root / "open" / "missing.dbm", WriteBlock::Missing, "ファイルが見つかりません。"},
        {root / "open" / "locked.dbm", WriteBlock::FileNotWritable, "ファイルに書き込む権限がありません。"},
        {root / "closed" / "inside.dbm", WriteBlock::FolderNotWritable,
         "ファイルのあるフォルダーに書き込む権限がありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(whyNotWritable(c.file), c.block);
        EXPECT_EQ(notWritableMessage("データベースは編集出来ません", c.file),
                  "データベースは編集出来ません\n" + c.file.string() + "\n" + c.reason);
    }
    // Opened again so that the folder can be emptied by a later run.
    fs::permissions(root / "closed", kWrite, fs::perm_options::add);

    // A writable file on a filesystem mounted read-only (a mount needs root).
    torvek_testing::SmallDisk disk("write-access-mount");
    // A plain return and not a skip: the permission cases above have already run and count as a
    // result.
    if (!disk.mounted()) return;
    std::ofstream(disk.dir() / "mounted.dbm") << "x";
    // The file had to be written first, as the remount turns the whole filesystem read-only. Its
    // own permission bits still allow writing, so the answer below can come only from the mount.
    ASSERT_EQ(::mount(nullptr, disk.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(whyNotWritable(disk.dir() / "mounted.dbm"), WriteBlock::ReadOnlyMount);
    EXPECT_EQ(writeBlockText(WriteBlock::ReadOnlyMount), "ファイルのあるドライブは読み取り専用です。");
}

// A write the disk has no room for: the file's fault, with the system's reason for the message.
TEST(DatabaseFile, AFullDiskIsAFaultOfTheFileWithItsReason) {
    torvek_testing::SmallDisk disk("full-database-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    auto db = Database::create(disk.dir() / "full.dbm");
    db->execute("CREATE TABLE t (a TEXT(255))");
    // Filled after the table exists, so that the failure falls on an insert and not on creating
    // the database.
    ASSERT_TRUE(disk.fill());
    try {
        // An insert may still fit into space the file already has, hence a loop and not a single
        // statement. 1000 rows of 200 characters come to some 200,000 bytes, and the first row
        // that finds no room throws.
        for (int i = 0; i < 1000; ++i) db->execute("INSERT INTO t (a) VALUES ('" + std::string(200, 'x') + "')");
        FAIL() << "a full disk took every row";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kDiskIo) << e.what();
        // The error number says that the file failed; systemError carries the errno value that
        // tells why.
        EXPECT_EQ(e.systemError(), ENOSPC) << e.what();
    }
    // A fault that is not the file's has no system reason.
    try {
        // Runs on the same connection just after the full disk, so it also shows that the earlier
        // ENOSPC is not carried over into an unrelated error.
        db->execute("INSERT INTO missing (a) VALUES (1)");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.systemError(), 0) << e.what();
    }
}

// A write the engine did not take is told with the file and what the file and its disk show: nothing
// seen, a disk without room, a read-only disk; a file to be made by its folder, which may be missing.
TEST(DatabaseFile, AWriteNotTakenIsToldWithTheFileAndWhatItsDiskShows) {
    torvek_testing::SmallDisk disk("not-stored-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const std::string sentence = "保存できませんでした。";
    // The file kept exists throughout, while made is never created. What is told about made can
    // therefore come only from its folder and the disk.
    const fs::path kept = disk.dir() / "kept.dbm", made = disk.dir() / "new.dbm";
    Database::create(kept);
    // Builds the expected text: sentence, path, then reason, each on its own line. With an empty
    // reason there is no third line and no trailing newline.
    const auto told = [&](const fs::path& file, const std::string& reason) {
        return sentence + "\n" + file.string() + (reason.empty() ? "" : "\n" + reason);
    };
    EXPECT_EQ(notStoredMessage(sentence, kept), told(kept, ""));
    EXPECT_EQ(notMadeMessage(sentence, made), told(made, ""));
    // The disk still has room here; it is the folder "gone" that does not exist.
    EXPECT_EQ(notMadeMessage(sentence, disk.dir() / "gone" / "new.dbm"),
              told(disk.dir() / "gone" / "new.dbm", "ファイルかフォルダがありません。"));
    // The states build on each other from here: room to spare, then full, then full and read-only.
    // The order of the steps is part of the test.
    ASSERT_TRUE(disk.fill());
    EXPECT_EQ(notStoredMessage(sentence, kept), told(kept, "ディスクに空きがありません。"));
    EXPECT_EQ(notMadeMessage(sentence, made), told(made, "ディスクに空きがありません。"));
    // The space is not freed first, so both causes hold now, and the expected texts show that
    // read-only is told ahead of full.
    ASSERT_TRUE(disk.remountReadOnly());
    EXPECT_EQ(notStoredMessage(sentence, kept), told(kept, "ファイルのあるドライブは読み取り専用です。"));
    // The same disk gets a different wording for a file yet to be made than for one that exists.
    EXPECT_EQ(notMadeMessage(sentence, made), told(made, "読み込み専用の場所です。"));
}

TEST(DatabaseFile, ANewFileHasTheModeAskedFor) {
    // The umask belongs to the whole process, so the old one is kept and put back at the end. With
    // 022, a request for 0666 becomes 0666 & ~022 = 0644, while 0600 and 0644 lose nothing.
    const mode_t mask = ::umask(022);
    const struct {
        const char* name;
        unsigned asked;
        mode_t expected;
    } cases[] = {{"private.dbm", 0600, 0600}, {"shared.dbm", 0644, 0644}, {"wide.dbm", 0666, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is looked at after a table has been written and the database closed, so a
        // change of permissions while filling or closing would be caught too.
        auto db = Database::create(dbPath(c.name), kJapaneseLocale, 0, c.asked);
        db->execute("CREATE TABLE t (a LONG)");
        db->close();
        struct stat info {};
        ASSERT_EQ(::stat(dbPath(c.name).c_str(), &info), 0);
        // The mask drops the file type bits from st_mode and keeps the permission bits along with
        // setuid, setgid and sticky.
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
    ::umask(mask);
}

TEST(DatabaseFile, CreateRefusesAnExistingFileAndOpenRefusesWhatIsNotOurs) {
    const fs::path p = dbPath();
    Database::create(p)->close();
    // Refusal means that create never overwrites: the caller has to remove an old file first.
    EXPECT_EQ(errorOf([&] { Database::create(p); }), kDatabaseExists);
    EXPECT_EQ(errorOf([&] { Database::open(dbPath("missing.dbm")); }), kFileNotFound);

    // A Jet file header, an empty file and plain text are all "unrecognised".
    struct Case {
        const char* name;
        // A std::string, because the Jet header starts with a zero byte and would be empty as a
        // plain C string. The explicit length of 20 covers 4 leading bytes, 15 letters and spaces,
        // and a closing zero; 2028 more zeros bring it to 2048.
        std::string bytes;
    } cases[] = {
        {"jet.dbm", std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(2028, '\x00')},
        {"empty.dbm", ""},
        {"text.dbm", "just some text, not a database at all\n"},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before open looks at them.
        std::ofstream(dbPath(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(errorOf([&] { Database::open(dbPath(c.name)); }), kUnrecognisedFormat) << c.name;
    }
}

TEST(DatabaseFile, LocaleIsRecordedAndPasswordsAreAcceptedButNotKept) {
    const fs::path p = dbPath();
    // The locale text stands between a user and a password entry here. What comes back below is
    // the locale alone, so the other entries are split off before it is stored.
    Database::create(p, std::string(";uid=QD14Gyyf") + kJapaneseLocale + ";pwd=pelican7")->close();
    auto db = Database::open(p, false, false, ";pwd=pelican7");
    EXPECT_EQ(db->locale(), kJapaneseLocale);
    EXPECT_EQ(db->collatingOrder(), 1041);
    // Reads the raw file and not the database, so the search covers every byte, whatever table or
    // page a value might have gone to.
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("pelican7"), std::string::npos);
    EXPECT_EQ(bytes.find("QD14Gyyf"), std::string::npos);
}

TEST(DatabaseFile, AClosedDatabaseIsOneFile) {
    // A folder of its own, so that the listing at the end holds nothing from other tests.
    const fs::path dir = torvek_testing::dataRoot() / "docs";
    fs::create_directories(dir);
    const fs::path p = dir / "one.dbm";
    {
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        db->beginTrans();
        addKeyword(*db, "計画");
        db->commitTrans();
        // Opened while the writer is still connected, to have two connections on the file when
        // closing begins.
        auto reader = Database::open(p, false, true);
        EXPECT_EQ(countRows(*reader, "keyword"), 1);
        // The writer goes first and the read-only connection last. The single file expected below
        // means that even this order leaves no side file behind.
        db->close();
        reader->close();
    }
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"one.dbm"});
}

TEST(DatabaseFile, HandleFindsTheOpenDatabaseUntilItCloses) {
    auto db = Database::create(dbPath());
    const int32_t h = db->handle();
    EXPECT_NE(h, 0);
    // The lookup gives a plain pointer to the same object. After close it gives null although db
    // still holds the object, so it is close, not destruction, that ends the handle.
    EXPECT_EQ(Database::fromHandle(h), db.get());
    db->close();
    EXPECT_EQ(Database::fromHandle(h), nullptr);
}

TEST(TableDefinitions, SchemaReadsBackWithCaptionsIndexesAndNamesInTheirCase) {
    const fs::path p = dbPath();
    {
        auto db = Database::create(p);
        db->appendTableDef(everyTypeTable());
        db->appendTableDef(keywordTable());
        // Set after the table was made, while the caption of "name" came with its definition. Both
        // have to read back alike.
        db->setFieldProperty("Sample", "left", {"Caption", kText, Value::text("左余白")});
    }
    auto db = Database::open(p);
    EXPECT_EQ(db->tableNames(), (std::vector<std::string>{"Sample", "keyword"}));
    // Lookups ignore case, but the name returned is the one given at creation: "sample" finds the
    // table and still reports "Sample".
    EXPECT_TRUE(db->hasTable("SAMPLE"));
    const TableDef t = db->tableDef("sample");
    EXPECT_EQ(t.name, "Sample");
    const TableDef expected = everyTypeTable();
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(t.fields.size(), expected.fields.size());
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const FieldInfo& got = t.fields[i];
        const FieldInfo& want = expected.fields[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type) << want.name;
        EXPECT_EQ(got.size, want.size) << want.name;
        EXPECT_EQ(got.attributes, want.attributes) << want.name;
        EXPECT_EQ(got.required, want.required) << want.name;
        EXPECT_EQ(got.allowZeroLength, want.allowZeroLength) << want.name;
        // Positions count from 0 in the order of definition.
        EXPECT_EQ(got.ordinalPosition, static_cast<int16_t>(i));
        EXPECT_EQ(got.collatingOrder, 1041);
    }
    EXPECT_EQ(t.field("name")->property("Caption")->asText(), "名前");
    EXPECT_EQ(t.field("left")->property("Caption")->asText(), "左余白");
    // A property never set is an empty optional and not an empty text.
    EXPECT_FALSE(t.field("memo")->property("Caption").has_value());
    ASSERT_EQ(t.indexes.size(), 1u);
    EXPECT_EQ(t.indexes[0].name, "PrimaryKey");
    EXPECT_TRUE(t.indexes[0].primary && t.indexes[0].unique && t.indexes[0].required);
    ASSERT_EQ(t.indexes[0].fields.size(), 1u);
    EXPECT_EQ(t.indexes[0].fields[0].name, "sample_id");

    EXPECT_EQ(errorOf([&] { db->appendTableDef(keywordTable()); }), kObjectExists);
    // Refused names contain a dot or brackets, start with a space, use a prefix kept for the
    // layer's or SQLite's own tables, or are empty.
    for (const char* bad : {"a.b", "[x]", " lead", "_dao_tables", "sqlite_master", ""}) {
        TableDef t = keywordTable();
        t.name = bad;
        EXPECT_EQ(errorOf([&] { db->appendTableDef(t); }), kInvalidName) << bad;
    }
    // The same missing table gives two different errors, depending on whether its definition or
    // its rows are asked for.
    EXPECT_EQ(errorOf([&] { db->tableDef("nothing"); }), kItemNotFound);
    EXPECT_EQ(errorOf([&] { db->openRecordset("nothing"); }), kNoSuchTable);
}

TEST(TableDefinitions, FieldsAndIndexesAreAddedAndDeleted) {
    auto db = Database::create(dbPath());
    db->appendTableDef(keywordTable());
    // Added before the new fields, so that there is a row which has to get a value for a column it
    // was not written with.
    addKeyword(*db, "a");
    db->appendField("keyword", field("note", kText, 34, false, true, "ﾒﾓ"));
    db->appendField("keyword", field("done", kBoolean, 33, true));
    IndexInfo byNote;
    byNote.name = "ByNote";
    // The second member asks for descending order, which is read back from the definition below.
    byNote.fields = {{"note", true}};
    db->appendIndex("keyword", byNote);
    TableDef t = db->tableDef("keyword");
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.field("note")->property("Caption")->asText(), "ﾒﾓ");
    ASSERT_NE(t.index("ByNote"), nullptr);
    EXPECT_TRUE(t.index("ByNote")->fields[0].descending);
    // The existing row holds No in the new Yes/No field.
    auto rs = db->openRecordset("keyword", kOpenTable);
    EXPECT_EQ(rs->value("done").vt, com::VT_BOOL);
    // The type is checked first: a Null would come back with another vt, and boolVal would then
    // mean nothing.
    EXPECT_EQ(rs->value("done").boolVal, com::VARIANT_FALSE);
    rs->close();

    // A field used by an index cannot be deleted. The index has to go first, after which the same
    // call succeeds and leaves "keyword" and "done".
    EXPECT_EQ(errorOf([&] { db->deleteField("keyword", "note"); }), 3280);
    db->deleteIndex("keyword", "ByNote");
    db->deleteField("keyword", "note");
    EXPECT_EQ(db->tableDef("keyword").fields.size(), 2u);
    db->deleteTableDef("keyword");
    EXPECT_FALSE(db->hasTable("keyword"));
}

TEST(TableDefinitions, TablesMadeByOtherSqlitePrograms) {
    const fs::path p = dbPath("foreign.db");
    // Plain SQLite makes this file, so it holds nothing of the layer's own and every type has to
    // be worked out from the declared column types.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw,
                 "CREATE TABLE place(id INTEGER PRIMARY KEY, name VARCHAR(40), note TEXT, lat REAL, visited BOOLEAN,"
                 " photo BLOB); INSERT INTO place(name, note, lat, visited) VALUES('Kyoto', 'x', 35.0, 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    auto db = Database::open(p);
    EXPECT_EQ(db->tableNames(), std::vector<std::string>{"place"});
    const TableDef t = db->tableDef("place");
    // A declared length makes the difference for text: VARCHAR(40) is a text field of size 40,
    // while TEXT without a length is a memo. INTEGER PRIMARY KEY becomes a Long that also counts
    // as autoincrement.
    const std::vector<std::pair<std::string, int16_t>> expected = {
        {"id", kLong}, {"name", kText}, {"note", kMemo}, {"lat", kDouble}, {"visited", kBoolean}, {"photo", kLongBinary}};
    ASSERT_EQ(t.fields.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.fields[i].name, expected[i].first);
        EXPECT_EQ(t.fields[i].type, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(t.field("name")->size, 40);
    EXPECT_TRUE(t.field("id")->autoIncrement());
    auto rs = db->openRecordset("place", kOpenTable);
    EXPECT_EQ(rs->value("name").toString(), "Kyoto");
    // SQLite stored the number 1; the BOOLEAN declaration is what turns it into VARIANT_TRUE.
    EXPECT_EQ(rs->value("visited").boolVal, com::VARIANT_TRUE);
}

TEST(TableDefinitions, LinkedTableReadsThroughTheOtherFile) {
    const fs::path source = dbPath("source.dbm");
    {
        auto db = Database::create(source);
        db->appendTableDef(keywordTable());
        addKeyword(*db, "重要");
    }
    const fs::path p = dbPath();
    {
        auto db = Database::create(p);
        // A link needs no fields of its own: they are read from the source, which is why one field
        // is found below. No source table is named either, and the table called "keyword" is found
        // under the link's own name.
        TableDef link;
        link.name = "keyword";
        link.connect = ";DATABASE=" + source.string() + ";";
        db->appendTableDef(link);
    }
    auto db = Database::open(p);
    const TableDef t = db->tableDef("keyword");
    EXPECT_TRUE(t.linked());
    ASSERT_EQ(t.fields.size(), 1u);
    EXPECT_EQ(t.fields[0].type, kText);
    auto rs = db->openRecordset("keyword", kOpenDynaset);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toString(), "重要");
    // Rows of a linked table can be read but not changed, even though this connection was opened
    // for writing.
    EXPECT_FALSE(rs->canUpdate());
}

// A relative source path is taken from the linking database's folder, whatever the working
// folder; a path naming the database itself or a file that is no database is refused as a missing
// source, both when the link is made and when a stored link is read.
TEST(TableDefinitions, LinkedTableSourcesAreResolvedAndChecked) {
    const fs::path folder = dbPath("links");
    fs::create_directories(folder);
    {
        auto db = Database::create(folder / "source.dbm");
        db->appendTableDef(keywordTable());
        addKeyword(*db, "kept");
    }
    // Close to a real SQLite header, which begins "SQLite format 3", so a check of the first word
    // alone would take this text for a database.
    std::ofstream(folder / "notes.txt") << "SQLite format 2, or so it says\n";
    const fs::path main = folder / "main.dbm";
    fs::remove(main);
    auto db = Database::create(main);
    // The working folder is shared by the whole process, so it is kept here and restored at the
    // end.
    const fs::path before = fs::current_path();
    fs::current_path(fs::temp_directory_path());  // the source is not beside the working folder
    // An error of 0 marks the one link that is accepted. The database itself appears under its
    // full path and as ./main.dbm, so comparing the texts alone would miss the second.
    const struct {
        const char* what;
        std::string connect;
        int error;
    } cases[] = {
        {"relative to the database", ";DATABASE=source.dbm;", 0},
        {"the database itself", ";DATABASE=" + main.string() + ";", kFileNotFound},
        {"the database itself, relative", ";DATABASE=./main.dbm;", kFileNotFound},
        {"a text file", ";DATABASE=notes.txt;", kFileNotFound},
        {"a folder", ";DATABASE=.;", kFileNotFound},
        {"a missing file", ";DATABASE=absent.dbm;", kFileNotFound},
    };
    int n = 0;
    for (const auto& c : cases) {
        TableDef link;
        // Numbers run from 1 in table order, which makes "link1" the good link used below.
        link.name = "link" + std::to_string(++n);
        link.sourceTableName = "keyword";
        link.connect = c.connect;
        EXPECT_EQ(errorOf([&] { db->appendTableDef(link); }), c.error) << c.what;
        // A refused link must leave no table behind under its name.
        EXPECT_EQ(db->hasTable(link.name), c.error == 0) << c.what;
    }
    auto rs = db->openRecordset("link1", kOpenDynaset);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toString(), "kept");
    // Recordset and database are let go before the source is moved, so the reads that follow start
    // from the stored link and not from a file already open.
    rs.reset();
    db.reset();

    // A stored link whose source is later gone, or replaced by a file that is not a database, reads
    // as the same missing table.
    auto readError = [&] {
        // Opening stands outside errorOf: a broken link must not keep the database itself from
        // opening, only its own rows from being read.
        auto again = Database::open(main);
        return errorOf([&] { again->openRecordset("link1", kOpenDynaset)->recordCount(); });
    };
    fs::rename(folder / "source.dbm", folder / "moved.dbm");
    const int missing = readError();
    EXPECT_NE(missing, 0);
    // Puts a file back under the source's old name, so the path exists again but holds plain text.
    fs::copy_file(folder / "notes.txt", folder / "source.dbm");
    EXPECT_EQ(readError(), missing);
    fs::current_path(before);
}

TEST(Transactions, NestAndRollBack) {
    auto db = Database::create(dbPath());
    db->appendTableDef(keywordTable());
    // Committing or rolling back with no transaction open is an error and not a silent success.
    EXPECT_EQ(errorOf([&] { db->commitTrans(); }), kNoTransaction);
    EXPECT_EQ(errorOf([&] { db->rollback(); }), kNoTransaction);
    db->beginTrans();
    addKeyword(*db, "outer");
    db->beginTrans();
    addKeyword(*db, "inner");
    EXPECT_EQ(db->transactionLevel(), 2);
    // Undoes the inner level only: "inner" goes, while "outer" stays and is still uncommitted. The
    // count of 1 is what this connection sees of its own work.
    db->rollback();
    EXPECT_EQ(countRows(*db, "keyword"), 1);
    db->beginTrans();
    addKeyword(*db, "kept");
    db->commitTrans();
    // The first commit closes the second inner level, and this one closes the outer and makes the
    // rows final: "outer" and "kept", so 2.
    db->commitTrans();
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_EQ(countRows(*db, "keyword"), 2);
    db->beginTrans();
    addKeyword(*db, "gone");
    db->rollback();
    EXPECT_EQ(countRows(*db, "keyword"), 2);
}

// Every row of a table as another program reads it from the file, each value an SQL literal.
std::vector<std::string> rowsInFile(const fs::path& p, const std::string& table) {
    sqlite3* c = nullptr;
    std::vector<std::string> rows;
    // A separate read-only connection sees committed data only. Tests use this to show that a
    // change has really reached the file and is not waiting in a transaction.
    EXPECT_EQ(sqlite3_open_v2(p.c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Ordering by rowid gives a fixed sequence, so results taken before and after an undo can be
    // compared as whole vectors.
    EXPECT_EQ(sqlite3_prepare_v2(c, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &st, nullptr), SQLITE_OK);
    // If the statement could not be prepared, st is null and the result is simply empty; the
    // expectation above has already reported it.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        // SQLite's quote() renders each value with its type visible: the number 1 differs from the
        // text '1', and NULL from an empty text. Comparing plain text would hide such changes.
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            sqlite3_value* v = sqlite3_column_value(st, i);
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(c, "SELECT quote(?)", -1, &q, nullptr);
            sqlite3_bind_value(q, 1, v);
            sqlite3_step(q);
            // Copied before the finalize below, because the text belongs to the statement and is
            // gone with it.
            row += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + "|";
            sqlite3_finalize(q);
        }
        rows.push_back(row);
    }
    // Statements go before the connection, since sqlite3_close refuses to close while one is left.
    // Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(c);
    return rows;
}

// An undo of many changes told in steps: a stop midway takes nothing back and keeps the record,
// so that the undo taken again brings every row back.
TEST(Transactions, UndoRecordStoppedMidwayTakesNothingBackAndCanBeTakenAgain) {
    const fs::path p = dbPath();
    auto db = Database::create(p);
    db->appendTableDef(keywordTable());
    // One transaction around all the inserts, so the file is committed once and not 1000 times.
    db->beginTrans();
    for (int i = 0; i < 1000; ++i)
        db->execute("INSERT INTO keyword (keyword) VALUES (?)", kFailOnError, {Value::text("kw" + std::to_string(i))});
    db->commitTrans();
    const auto before = rowsInFile(p, "keyword");
    db->startUndoRecord();
    db->execute("DELETE FROM keyword", kFailOnError);
    ASSERT_TRUE(rowsInFile(p, "keyword").empty());
    std::vector<int64_t> told;
    // The callback's answer decides whether to go on. At 256 it has been told once and says yes;
    // at 512 it has been told twice and says no, so the undo stops with 488 changes untouched.
    EXPECT_FALSE(undoRecorded(*db, [&](int64_t done, int64_t total) {
        told.push_back(done);
        EXPECT_EQ(total, 1000);
        return told.size() < 2;
    }));
    EXPECT_EQ(told, (std::vector<int64_t>{256, 512}));
    EXPECT_TRUE(rowsInFile(p, "keyword").empty()) << "a stopped undo took rows back";
    // The stopped undo also closes the transaction it worked in, so the connection is free for
    // other work.
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_TRUE(db->undoRecording());
    // The record is still whole, so this run takes back all 1000 deletions and not just the
    // remainder. Finishing is what uses it up.
    ASSERT_TRUE(undoRecorded(*db, [](int64_t, int64_t) { return true; }));
    EXPECT_EQ(rowsInFile(p, "keyword"), before);
    EXPECT_FALSE(db->undoRecording());
}

TEST(Transactions, UndoRecordTakesBackChangesThatWereCommittedAtOnce) {
    const fs::path p = dbPath();
    auto db = Database::create(p);
    db->appendTableDef(everyTypeTable());
    db->appendTableDef(keywordTable());
    // The values passed below are hard to keep exact: 0.1 + 0.2 differs from 0.3 in its last bits,
    // and the blob holds zero bytes, 0xff and a quote. A record that went through rounded or badly
    // quoted text would not bring them back.
    const auto addSample = [&](const std::string& name, double real, std::vector<uint8_t> blob) {
        db->execute("INSERT INTO Sample (name, double_num, stamp, blob, money) VALUES (?, ?, ?, ?, ?)", kFailOnError,
                    {Value::text(name), Value::real(real), Value::real(45678.123456789012), Value::blob(std::move(blob)),
                     Value::currency(12345678)});
    };
    addSample("it's", 0.1 + 0.2, {0, 0xff, '\'', 0});
    addSample("二番", -1e-300, {});
    addKeyword(*db, "kept");
    const auto before = rowsInFile(p, "Sample");
    const auto keywordsBefore = rowsInFile(p, "keyword");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_FALSE(db->undoRecording());
    // With no record there is nothing to undo, which is reported as false and not thrown.
    EXPECT_FALSE(db->undoRecorded()) << "nothing kept yet";

    db->startUndoRecord();
    EXPECT_TRUE(db->undoRecording());
    // An update, a deletion and inserts in two tables all go into one record, and a single undo
    // has to reverse them together.
    db->execute("UPDATE Sample SET name = 'changed', double_num = 2, blob = Null WHERE name = 'it''s'", kFailOnError);
    db->execute("DELETE FROM Sample WHERE name = '二番'", kFailOnError);
    addSample("new", 3, {1, 2});
    addKeyword(*db, "added");
    // Each change is in the file at once: no open transaction, no journal, seen by every reader.
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_FALSE(fs::exists(p.string() + "-journal"));
    // One row deleted and one added leave the count at 2. The contents are compared after the
    // undo.
    EXPECT_EQ(rowsInFile(p, "Sample").size(), 2u);
    EXPECT_EQ(rowsInFile(p, "keyword").size(), 2u);

    ASSERT_TRUE(db->undoRecorded());
    EXPECT_EQ(rowsInFile(p, "Sample"), before) << "the same ids, reals, dates, blobs and money";
    EXPECT_EQ(rowsInFile(p, "keyword"), keywordsBefore);
    EXPECT_FALSE(db->undoRecording());
    EXPECT_FALSE(db->undoRecorded()) << "one step only";

    // A record started afresh forgets the earlier changes; one ended takes nothing back.
    db->startUndoRecord();
    addKeyword(*db, "first step");
    // Starting again drops what was recorded for "first step". The undo then removes "second step"
    // alone, leaving "kept" and "first step", hence 2.
    db->startUndoRecord();
    addKeyword(*db, "second step");
    ASSERT_TRUE(db->undoRecorded());
    EXPECT_EQ(countRows(*db, "keyword"), 2);
    db->startUndoRecord();
    addKeyword(*db, "ended");
    // Ending gives up the chance to undo but keeps the changes: "ended" stays as the third row.
    db->endUndoRecord();
    EXPECT_FALSE(db->undoRecorded());
    EXPECT_EQ(countRows(*db, "keyword"), 3);

    // A column added since the triggers were made is taken back too.
    db->appendField("Sample", field("extra", kText, 34, false, true));
    // Taken after the column was added, so the rows are compared with the new column in them.
    const auto widened = rowsInFile(p, "Sample");
    db->startUndoRecord();
    // Changes the new column and nothing else. A record that knew only the older columns would
    // leave the 'x' in place.
    db->execute("UPDATE Sample SET extra = 'x'", kFailOnError);
    ASSERT_TRUE(db->undoRecorded());
    EXPECT_EQ(rowsInFile(p, "Sample"), widened);
}

// Deleted rows put back from the record keep their keys, and the record's undo then takes back only
// what was left: every row as it was, none twice. Rows are taken back by a condition over their
// columns at once, or by their row ids a batch at a time.
TEST(Transactions, DeletionsTakenBackFromTheRecordLeaveTheRestToUndo) {
    const struct {
        const char* what;
        // Returns how many rows were put back. The row ids serve only the second case; the first
        // finds its rows by value.
        std::function<int64_t(Database&, int64_t a, int64_t c)> takeBack;
    } cases[] = {
        {"by the column, at once",
         [](Database& db, int64_t, int64_t) {
             return takeBackDeletions(db, "keyword", "keyword IN (?, ?)", {Value::text("a"), Value::text("c")});
         }},
        {"by row id, in two batches",
         [](Database& db, int64_t a, int64_t c) {
             DeletionsTakenBack taker(db, "keyword", "rowid IN (?)");
             // The condition is given once and the values batch by batch. C++ leaves open which of
             // the two calls runs first, and the result does not depend on it: one row each, 2 in
             // all.
             return taker.take({Value::integer(c)}) + taker.take({Value::integer(a)});
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path p = dbPath();
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        for (const char* word : {"a", "b", "c", "d"}) addKeyword(*db, word);
        const auto before = rowsInFile(p, "keyword");
        // Has to be asked while the rows still exist, as the ids are needed after the deletion.
        const auto idOf = [&](const char* word) {
            return db
                ->openRecordset("SELECT rowid FROM keyword WHERE keyword = ?", kOpenSnapshot, 0, {Value::text(word)})
                ->value(0)
                .toInt64();
        };
        const int64_t a = idOf("a"), c = idOf("c");
        db->startUndoRecord();
        db->execute("DELETE FROM keyword WHERE keyword IN ('a', 'b', 'c')", kFailOnError);
        addKeyword(*db, "e");
        // The rows are put back inside a transaction that the caller opens and commits.
        db->beginTrans();
        EXPECT_EQ(k.takeBack(*db, a, c), 2);
        db->commitTrans();
        auto back = rowsInFile(p, "keyword");
        // Now a, c, d and e are in the table; b is still deleted. In row id order c comes second,
        // so it is compared with before[2].
        ASSERT_EQ(back.size(), 4u);
        EXPECT_EQ(back[0], before[0]) << "the row put back keeps its key";
        EXPECT_EQ(back[1], before[2]);
        // What remains in the record is the deletion of b and the addition of e. Taking back a and
        // c once more would fail or double them, and the comparison with before would show it.
        ASSERT_TRUE(db->undoRecorded());
        EXPECT_EQ(rowsInFile(p, "keyword"), before);
        // Closed and removed because dbPath() gives the next case the same path, and create
        // refuses an existing file.
        db.reset();
        fs::remove(p);
    }
}

// One step that changes the same row more than once comes back only when taken back newest
// change first: a row written twice, and a row updated and then deleted.
TEST(Transactions, UndoRecordTakesBackARowChangedTwiceInOneStep) {
    const fs::path p = dbPath();
    auto db = Database::create(p);
    db->appendTableDef(everyTypeTable());
    for (const char* name : {"first", "second"})
        db->execute("INSERT INTO Sample (name, double_num, blob) VALUES (?, ?, ?)", kFailOnError,
                    {Value::text(name), Value::real(0.1), Value::blob({1, 2, 3})});
    const auto before = rowsInFile(p, "Sample");
    ASSERT_EQ(before.size(), 2u);
    // In the first case, undoing the oldest change first would restore 'first' and then write the
    // state 'moved' over it. In the second, the row would not be there yet when its update was
    // undone, and would then come back as 'changed'.
    const struct {
        const char* what;
        std::vector<const char*> statements;
    } steps[] = {
        {"written twice",
         {"UPDATE Sample SET name = 'moved', double_num = 2 WHERE name = 'first'",
          "UPDATE Sample SET name = 'renamed', blob = Null WHERE name = 'moved'"}},
        {"updated, then deleted",
         {"UPDATE Sample SET name = 'changed', double_num = 3 WHERE name = 'second'",
          "DELETE FROM Sample WHERE name = 'changed'"}},
    };
    for (const auto& step : steps) {
        db->startUndoRecord();
        for (const char* statement : step.statements) db->execute(statement, kFailOnError);
        // Makes sure the statements did change something; otherwise an undo that does nothing
        // would pass.
        ASSERT_NE(rowsInFile(p, "Sample"), before) << step.what;
        ASSERT_TRUE(db->undoRecorded()) << step.what;
        EXPECT_EQ(rowsInFile(p, "Sample"), before) << step.what;
    }
}

TEST(Sharing, ReadOnlyConnectionsAndFilesRefuseWrites) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root would open the read-only file for writing
    const fs::path p = dbPath();
    {
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        addKeyword(*db, "one");
    }
    // Run for both ways of being read-only: asked for when opening, and forced by the file's
    // permissions. Both have to refuse writes with the same error and still read the row
    // afterwards.
    auto check = [&](Database& db) {
        EXPECT_FALSE(db.updatable());
        auto rs = db.openRecordset("keyword", kOpenTable);
        EXPECT_FALSE(rs->canUpdate());
        EXPECT_FALSE(rs->canAppend());
        EXPECT_EQ(errorOf([&] { rs->addNew(); }), kReadOnly);
        EXPECT_EQ(errorOf([&] { db.execute("DELETE * FROM keyword"); }), kReadOnly);
        EXPECT_EQ(errorOf([&] { db.appendTableDef(everyTypeTable()); }), kReadOnly);
        EXPECT_EQ(rs->value(0).toString(), "one");
    };
    check(*Database::open(p, false, true));
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Nothing asks for read-only here. The open succeeds all the same and gives a connection that
    // cannot update.
    check(*Database::open(p));
    // The owner may write again, so the file is not left locked for whatever uses the path next.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

// A list's stored query given a new text on a connection that only reads: the connection runs the
// new text (by the query's name, in a statement or opened itself), the file keeps its own, and
// other connections read the file's.
TEST(Sharing, AReadOnlyConnectionKeepsItsQueryTextsToItself) {
    const fs::path p = dbPath();
    {
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        for (const char* w : {"計画", "個人用", "重要"}) addKeyword(*db, w);
        db->createQueryDef("spot_list", "SELECT keyword.* FROM keyword WHERE keyword = '計画';");
    }
    // The whole file is kept as bytes, so any write at all would be noticed, not just one to the
    // query's text.
    const std::string bytes = [&] {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    auto reader = Database::open(p, false, true);
    reader->queryDef("spot_list")->setSql("SELECT keyword.* FROM keyword;");
    // The query is fetched anew, so the text is held by the connection and not merely by the
    // object it was set on.
    EXPECT_EQ(reader->queryDef("spot_list")->sql(), "SELECT keyword.* FROM keyword;");
    // The stored text would find one row; 3 shows that the new text ran, with the query used by
    // name like a table.
    EXPECT_EQ(countRows(*reader, "spot_list"), 3);
    EXPECT_EQ(reader->queryDef("spot_list")->openRecordset(kOpenSnapshot)->recordCount(), 3);
    auto other = Database::open(p, false, true);
    EXPECT_EQ(other->queryDef("spot_list")->sql(), "SELECT keyword.* FROM keyword WHERE keyword = '計画';");
    EXPECT_EQ(countRows(*other, "spot_list"), 1);
    // Both connections are closed before the file is read again, so a write made on closing would
    // count too.
    reader.reset();
    other.reset();
    std::ifstream in(p, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the file was written";
}

// A stored query given a new text while the disk is full (a program empties its search list as it
// opens a file): the file keeps its old text, but the connection runs the new one, by the query's
// name too, and never falls back to the file's (the last search's results shown as the current).
TEST(Sharing, AQueryTextTheFullDiskRefusesStaysTheConnections) {
    torvek_testing::SmallDisk disk("full-query-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path p = disk.dir() / "search.dbm";
    const std::string last = "SELECT keyword.* FROM keyword WHERE keyword = '計画';";
    const std::string emptied = "SELECT keyword.* FROM keyword WHERE keyword = '';";
    {
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        for (const char* w : {"計画", "個人用", "重要"}) addKeyword(*db, w);
        db->createQueryDef("spot_search", last);
    }
    auto db = Database::open(p);
    ASSERT_TRUE(disk.fill());
    auto search = db->queryDef("spot_search");
    // Gives the text to the connection before the write to the file is tried. The setSql that
    // follows throws, and the text stays in use regardless.
    search->setConnectionSql(emptied);
    EXPECT_THROW(search->setSql(emptied), Error) << "the full disk took the text";
    EXPECT_EQ(search->sql(), emptied);
    EXPECT_EQ(db->queryDef("spot_search")->sql(), emptied);
    // The file's text would find the row for 計画 and give 1.
    EXPECT_EQ(countRows(*db, "spot_search"), 0);
    db.reset();
    // The connection goes first and the space is freed after it, so the reopened file shows that
    // the refused text was not stored late.
    disk.free();
    EXPECT_EQ(Database::open(p, false, true)->queryDef("spot_search")->sql(), last);
}

// POSIX record locks held by one process do not conflict with each other, so they alone could not
// give these refusals.
TEST(Sharing, ExclusiveUseWithinTheProcess) {
    const fs::path p = dbPath();
    Database::create(p)->close();
    {
        auto shared = Database::open(p, false, true);
        // Even a read-only connection is enough to refuse exclusive use.
        EXPECT_EQ(errorOf([&] { Database::open(p, true); }), kInUse);
    }
    auto exclusive = Database::open(p, true);
    EXPECT_EQ(errorOf([&] { Database::open(p); }), kInUse);
    EXPECT_EQ(errorOf([&] { Database::open(p, false, true); }), kInUse);
    // Closing gives up the exclusive hold while the object itself is still alive.
    exclusive->close();
    EXPECT_NO_THROW(Database::open(p));
}

TEST(Sharing, ExclusiveUseAcrossProcesses) {
    const fs::path p = dbPath();
    Database::create(p)->close();
    {
        Holder other(p, "exclusive");
        // Fatal, because without the helper's hold the checks below would say nothing about
        // sharing.
        ASSERT_EQ(other.answer(), "ok");
        EXPECT_EQ(errorOf([&] { Database::open(p, false, true); }), kInUse);
        EXPECT_EQ(errorOf([&] { Database::open(p, true); }), kInUse);
    }
    {
        Holder reader(p, "read");
        ASSERT_EQ(reader.answer(), "ok");
        EXPECT_EQ(errorOf([&] { Database::open(p, true); }), kInUse);
        // A reader elsewhere blocks exclusive use but not an ordinary open for writing.
        EXPECT_NO_THROW(Database::open(p));
    }
    auto mine = Database::open(p, true);
    // The roles are turned round: this process holds the file and the helper is refused. It
    // answers with the error number as decimal text.
    Holder refused(p, "shared");
    EXPECT_EQ(refused.answer(), std::to_string(kInUse));
}

TEST(Sharing, AReaderSeesTheCommittedStateWhileAWriterHoldsATransaction) {
    const fs::path p = dbPath();
    auto writer = Database::create(p);
    writer->appendTableDef(keywordTable());
    addKeyword(*writer, "committed");
    writer->beginTrans();
    addKeyword(*writer, "pending");
    // More than the page cache holds: the writer keeps it in memory rather than locking readers out.
    writer->execute("CREATE TABLE notes (body memo)", kFailOnError);
    // 4000 texts of 1000 characters are about 4 million bytes, all in the open transaction.
    for (int i = 0; i < 4000; ++i)
        writer->execute("INSERT INTO notes (body) VALUES (?)", kFailOnError, {Value::text(std::string(1000, 'n'))});
    {
        auto reader = Database::open(p, false, true);
        auto rs = reader->openRecordset("keyword", kOpenDynaset);
        ASSERT_EQ(rs->recordCount(), 1);
        EXPECT_EQ(rs->value("keyword").toString(), "committed");
        // The reader's recordset stays open while the writer commits.
        writer->commitTrans();
        // The row that was read keeps its value across the commit. A new recordset on the same
        // connection then counts 2, so the open one does not tie the connection to the old state.
        EXPECT_EQ(rs->value("keyword").toString(), "committed");
        EXPECT_EQ(countRows(*reader, "keyword"), 2);
    }
}

TEST(Maintenance, CompactionKeepsEverythingAndWritesOneNewFile) {
    const fs::path dir = torvek_testing::dataRoot() / "compact";
    fs::create_directories(dir);
    const fs::path src = dir / "src.dbm", dst = dir / "dst.dbm";
    {
        auto db = Database::create(src);
        db->appendTableDef(everyTypeTable());
        db->appendTableDef(keywordTable());
        for (const char* w : {"計画", "個人用", "重要"}) addKeyword(*db, w);
        db->createQueryDef("spot_list", "SELECT keyword.*\r\nFROM keyword;");
    }
    compactDatabase(src, dst, kJapaneseLocale, 36, "pelican7");
    // Just the source and the result: no journal or temporary file remains beside them.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"src.dbm", "dst.dbm"}));
    {
        auto db = Database::open(dst);
        EXPECT_EQ(db->tableNames(), (std::vector<std::string>{"Sample", "keyword"}));
        EXPECT_EQ(db->tableDef("Sample").field("caption")->property("Caption")->asText(), "ｷｬﾌﾟｼｮﾝ");
        EXPECT_EQ(countRows(*db, "keyword"), 3);
        EXPECT_EQ(db->queryDef("spot_list")->sql(), "SELECT keyword.*\r\nFROM keyword;");
    }
    // The result of the first run is in the way, and it is refused and not replaced.
    EXPECT_EQ(errorOf([&] { compactDatabase(src, dst); }), kDatabaseExists);
    {
        // Any connection on the source blocks compaction, even one in this process that does
        // nothing.
        auto busy = Database::open(src);
        EXPECT_EQ(errorOf([&] { compactDatabase(src, dir / "other.dbm"); }), kInUse);
    }
    // Neither refused call left anything behind, in particular no half-made other.dbm.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"src.dbm", "dst.dbm"}));
}

TEST(Maintenance, RepairReportsADamagedFile) {
    const fs::path p = dbPath();
    {
        auto db = Database::create(p);
        db->appendTableDef(keywordTable());
        db->beginTrans();
        // The texts are at least 16 characters long, so 2000 of them need over 32,000 bytes. The
        // file therefore reaches past the stretch overwritten below.
        for (int i = 0; i < 2000; ++i) addKeyword(*db, "keyword number " + std::to_string(i));
        db->commitTrans();
    }
    // An undamaged file passes first, so the error below comes from the damage.
    EXPECT_NO_THROW(repairDatabase(p));
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        // The junk covers bytes 12288 to 28671. The start of the file is untouched, so it is still
        // recognised as a database and reported as damaged, not as an unknown format.
        f.seekp(4096 * 3);
        const std::string junk(4096 * 4, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const int err = errorOf([&] { repairDatabase(p); });
    EXPECT_EQ(err, kDamaged);
}

TEST(Sharing, ConnectionsOnOtherThreadsWorkAlongside) {
    const fs::path p = dbPath();
    // The temporary connection is closed at the end of this statement, before either thread
    // starts.
    Database::create(p)->appendTableDef(keywordTable());
    // Both threads may add to it, hence atomic.
    std::atomic<int> failures{0};
    std::thread writer([&] {
        // Exceptions are caught inside the thread, since one that escaped it would end the whole
        // program. Each thread also opens its own connection and shares none.
        try {
            auto db = Database::open(p);
            for (int i = 0; i < 50; ++i) {
                db->beginTrans();
                addKeyword(*db, "w" + std::to_string(i));
                db->commitTrans();
            }
        } catch (const Error& e) {
            ADD_FAILURE() << "writer: " << e.what();
            ++failures;
        }
    });
    std::thread reader([&] {
        try {
            auto db = Database::open(p, false, true);
            int64_t last = 0;
            for (int i = 0; i < 50; ++i) {
                const int64_t n = countRows(*db, "keyword");
                // The writer only adds rows, so a later count may be equal or higher but never
                // lower. How far it gets between two counts is left to chance.
                if (n < last) ++failures;
                last = n;
            }
        } catch (const Error& e) {
            ADD_FAILURE() << "reader: " << e.what();
            ++failures;
        }
    });
    // Both joins come before the total is read and before the variables that the threads use go
    // out of scope.
    writer.join();
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    auto db = Database::open(p);
    EXPECT_EQ(countRows(*db, "keyword"), 50);
}

// A search index of the layer's own is an ordinary SQLite index that no Jet index list shows, on
// tables of this layer and tables made elsewhere; a read-only connection searches without it.
TEST(TableDefinitions, SearchIndexesAreMadeOnceAndShownNowhere) {
    const fs::path ours = dbPath("search-index.dbm");
    {
        auto db = Database::create(ours);
        TableDef t;
        t.name = "Point";
        t.fields = {field("L2", kText, 34), field("L3", kText, 34), field("Name", kText, 34, false, true)};
        db->appendTableDef(t);
        db->execute("INSERT INTO Point (L2, L3, Name) VALUES ('13', '0017', 'x')");
    }
    const fs::path foreign = dbPath("search-index-foreign.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &raw), SQLITE_OK);
    // Has an index of its own, which belongs in the index list. That is why the test compares the
    // number before and after and expects no fixed count.
    sqlite3_exec(raw, "CREATE TABLE Point(L2 TEXT, L3 TEXT, Name TEXT); CREATE INDEX byName ON Point(Name);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    for (const fs::path& p : {ours, foreign}) {
        {
            auto reader = Database::open(p, false, true);
            // A read-only connection gets false and no exception, so a caller can go on searching
            // without the index.
            EXPECT_FALSE(reader->ensureSearchIndex("Point", {"L2", "L3"})) << p;
        }
        auto db = Database::open(p);
        const auto before = db->tableDef("Point").indexes.size();
        // Asked for in another case than the table was defined in; the next call, in the original
        // case, has to find the same index.
        EXPECT_TRUE(db->ensureSearchIndex("point", {"l2", "L3"})) << p;
        EXPECT_TRUE(db->ensureSearchIndex("Point", {"L2", "L3"})) << p;  // already there
        // An unknown column or table is also answered with false and leaves no index behind.
        EXPECT_FALSE(db->ensureSearchIndex("Point", {"L2", "NoSuchColumn"})) << p;
        EXPECT_FALSE(db->ensureSearchIndex("NoSuchTable", {"L2"})) << p;
        EXPECT_EQ(db->tableDef("Point").indexes.size(), before) << p;
        EXPECT_EQ(db->tableNames(), std::vector<std::string>{"Point"}) << p;
        // Closed before plain SQLite opens the same file to look at its schema.
        db->close();

        ASSERT_EQ(sqlite3_open(p.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '_dao_search%'", -1,
                           &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // Two successful requests in different case made a single index, and the failed ones added
        // none.
        EXPECT_EQ(sqlite3_column_int(st, 0), 1) << p;
        sqlite3_finalize(st);
        // Another program writes the table: SQLite keeps the index in step, and the check passes.
        EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO Point(L2, L3, Name) VALUES('01', '0001', 'y')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
}
