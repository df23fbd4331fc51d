// The connections to a database file: a new file's schema, opening and closing, the file held for
// one process (a second process started from the test, the two talking through pipes), the partner
// connection's exclusive open, compaction and transactions.
#include "reclib/exclusive_ctrl.h"
#include "reclib/mwdb_interface.h"
#include "reclib/reclib_app.h"
#include "reclib/tests/table_fixture.h"

#include "platform/dao/database.h"
#include "platform/dao/like_match.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

using namespace reclib;
namespace fs = std::filesystem;

fs::path pathOf(const std::string& name) { return torvek_testing::dataRoot() / name; }

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The helper program holding a connection in a process of its own; it answers each command with
// one line, and ends when its stdin closes or it is killed.
class OtherProcess {
public:
    OtherProcess(const fs::path& db, const char* mode) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl(RECLIB_CONNECTION_HELPER, RECLIB_CONNECTION_HELPER, db.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        first_ = line();
    }
    ~OtherProcess() { end(); }
    // The result of the first open.
    int32_t opened() const { return first_; }
    int32_t command(const std::string& c) {
        const std::string text = c + "\n";
        if (::write(in_, text.data(), text.size()) < 0) return -1;
        return line();
    }
    // Lets it end on its own (its connection closes as the program exits).
    void end() {
        if (pid_ <= 0) return;
        ::close(in_);
        wait();
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::close(in_);
        wait();
    }

private:
    int32_t line() {
        std::string text;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') text += c;
        return text.empty() ? -1 : static_cast<int32_t>(std::stol(text));
    }
    void wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
        pid_ = 0;
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int32_t first_ = -1;
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = pathOf("user.dbm").string();
        CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(file), kOk);
        ASSERT_EQ(maker.CloseDB(), kOk);
    }
    // Whether a process other than this one may open the file now.
    int32_t otherProcessOpens(const fs::path& p) {
        OtherProcess other(p, "open");
        return other.opened();
    }
    std::string searchSql(CMWDBInterface& c) {
        std::string sql;
        c.GetSpotSearchQuery().GetSQL(sql);
        return sql;
    }

    torvek_testing::ScopedEnv tz{"TZ", "JST-9"};
    framework::TestClock clock{framework::timeFromUtc({2024, 5, 6, 3, 4, 5})};
    std::string file;
};

TEST_F(ConnectionTest, NewDatabaseSchemaRowsAndQueries) {
    CMWDBInterface c;
    const std::string path = pathOf("new.dbm").string();
    ASSERT_EQ(c.CreateDB(path), kOk);
    dao::Database* db = nullptr;
    ASSERT_EQ(c.GetDaoDatabase(db), kOk);
    ASSERT_TRUE(db);
    EXPECT_EQ(dao::Database::fromHandle(db->handle()), db);
    std::string name;
    EXPECT_EQ(c.GetDBFileName(name), kOk);
    EXPECT_EQ(name, path);
    EXPECT_TRUE(CExclusiveCtrl::IsRegisteredHere(path)) << "a new file is held like an opened one";
    EXPECT_EQ(db->locale(), kDatabaseLocale);

    // Tables in schema order: fields (every one with a caption), indexes and rows.
    std::ostringstream dump;
    for (const std::string& table : db->tableNames()) {
        const auto fields = reclib_test::fieldsOf(*db, table);
        int captioned = 0;
        for (const auto& f : fields) captioned += f.caption != "(none)";
        auto rows = db->openRecordset("SELECT COUNT(*) FROM " + table, dao::kOpenSnapshot);
        dump << table << " fields " << fields.size() << " captioned " << captioned << " rows " << rows->value(0).toInt32()
             << " indexes";
        for (const auto& i : reclib_test::indexesOf(*db, table)) dump << " " << i.name << "(" << i.fields << ")";
        dump << "\n";
    }
    EXPECT_EQ(dump.str(),
              "spot fields 58 captioned 58 rows 0 indexes PrimaryKey(spot_id)\n"
              "icon fields 2 captioned 2 rows 171 indexes PrimaryKey(icon_id)\n"
              "attrib fields 6 captioned 6 rows 1 indexes PrimaryKey(attrib_id)\n"
              "object fields 11 captioned 11 rows 0 indexes PrimaryKey(object_id)\n"
              "link fields 5 captioned 5 rows 0 indexes\n"
              "keyword fields 1 captioned 1 rows 6 indexes PrimaryKey(keyword)\n"
              "form fields 21 captioned 21 rows 2 indexes PrimaryKey(form_id)\n"
              "item fields 40 captioned 40 rows 31 indexes PrimaryKey(item_id)\n"
              "control fields 3 captioned 3 rows 1 indexes\n");

    const std::string S = "SELECT spot.*\r\n";
    const std::string F = "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n";
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"link_record", "SELECT link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=0) AND ((link.link_record_id)=0)) "
                        "OR (((link.linked_table_id)=0) AND ((link.linked_record_id)=0)));"},
        {"object_convert", "SELECT object.*\r\nFROM object;"},
        {"object_list", "SELECT object.*\r\nFROM object;"},
        {"object_search", "SELECT object.*\r\nFROM object\r\nWHERE ((object.create_date)=0)\r\nORDER BY object.object_id;"},
        {"object_view", "SELECT object.*\r\nFROM object;"},
        {"spot_convert", S + F + "ORDER BY spot.spot_id;"},
        {"spot_list", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id;"},
        {"spot_search", S + F + "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name"},
        {"spot_view", S + F + "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;"},
    };
    std::vector<std::pair<std::string, std::string>> stored;
    for (const std::string& q : db->queryNames()) stored.emplace_back(q, db->queryDef(q)->sql());
    EXPECT_EQ(stored, queries);

    // The tables and queries are bound and usable at once.
    int32_t count = -1;
    EXPECT_EQ(c.GetIconTable().GetRecordNum(count), kOk);
    EXPECT_EQ(count, 171);
    EXPECT_EQ(c.GetSpotViewQuery().GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c.CloseDB(), kOk);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(path));
    EXPECT_EQ(c.GetDaoDatabase(db), kOk);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(c.GetDBFileName(name), kOk);
    EXPECT_EQ(name, "");
}

TEST_F(ConnectionTest, CreateOverAnExistingFileLeavesItUntouched) {
    const std::string before = bytesOf(file);
    CMWDBInterface c;
    EXPECT_EQ(c.CreateDB(file), kDatabaseNotCreated);
    EXPECT_TRUE(bytesOf(file) == before) << "the existing file was changed";
    dao::Database* db = reinterpret_cast<dao::Database*>(1);
    c.GetDaoDatabase(db);
    EXPECT_EQ(db, nullptr);
    CMwConvert partner;
    EXPECT_EQ(partner.CreateDB(file), kDatabaseNotCreated);
    EXPECT_EQ(partner.CreateDB(pathOf("no/such/folder/x.dbm").string()), kDatabaseNotCreated);
    EXPECT_FALSE(fs::exists(pathOf("no")));
    EXPECT_TRUE(bytesOf(file) == before) << "the existing file was changed";
}

TEST_F(ConnectionTest, SecondProcessRefusedUntilTheFirstLetsGo) {
    CMWDBInterface c;
    // Closed.
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    {
        OtherProcess other(file, "open");
        EXPECT_EQ(other.opened(), kFileInUse);
        ASSERT_EQ(c.CloseDB(), kOk);
        EXPECT_EQ(other.command("open"), kOk);
        // Now the other process holds it.
        EXPECT_EQ(c.OpenDB(file, 0), kFileInUse);
        EXPECT_EQ(other.command("close"), kOk);
        EXPECT_EQ(c.OpenDB(file, 0), kOk);
        EXPECT_EQ(c.CloseDB(), kOk);
    }
    // Exited.
    {
        OtherProcess other(file, "open");
        ASSERT_EQ(other.opened(), kOk);
        EXPECT_EQ(c.OpenDB(file, 0), kFileInUse);
        other.end();
        EXPECT_EQ(c.OpenDB(file, 0), kOk);
        EXPECT_EQ(c.CloseDB(), kOk);
    }
    // Killed: nothing is left taken.
    {
        OtherProcess other(file, "open");
        ASSERT_EQ(other.opened(), kOk);
        EXPECT_EQ(c.OpenDB(file, 0), kFileInUse);
        other.kill();
        EXPECT_EQ(c.OpenDB(file, 0), kOk);
    }
}

TEST_F(ConnectionTest, OneProcessMayOpenAFileTwiceAndHoldsItUntilTheLastClose) {
    CMWDBInterface first, second;
    ASSERT_EQ(first.OpenDB(file, 0), kOk);
    ASSERT_EQ(second.OpenDB(file, 0), kOk);
    ASSERT_EQ(first.CloseDB(), kOk);
    EXPECT_TRUE(CExclusiveCtrl::IsRegisteredHere(file));
    EXPECT_EQ(otherProcessOpens(file), kFileInUse);
    ASSERT_EQ(second.CloseDB(), kOk);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));
    EXPECT_EQ(otherProcessOpens(file), kOk);
    // A destroyed connection lets go too.
    {
        CMWDBInterface scoped;
        ASSERT_EQ(scoped.OpenDB(file, 0), kOk);
    }
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));
}

TEST_F(ConnectionTest, OtherSpellingsOfThePathAreTheSameFile) {
    const fs::path link = pathOf("link.dbm");
    fs::create_symlink(file, link);
    const std::string relative = fs::relative(file, fs::current_path()).string();
    ASSERT_FALSE(fs::path(relative).is_absolute());
    const std::string dotted = (torvek_testing::dataRoot() / "." / "user.dbm").string();
    for (const std::string& spelling : {link.string(), relative, dotted}) {
        SCOPED_TRACE(spelling);
        CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(spelling, 0), kOk);
        EXPECT_TRUE(CExclusiveCtrl::IsRegisteredHere(file));
        EXPECT_EQ(otherProcessOpens(file), kFileInUse);
        EXPECT_EQ(otherProcessOpens(link), kFileInUse);
        std::string name;
        c.GetDBFileName(name);
        EXPECT_TRUE(fs::path(name).is_absolute()) << name;
        EXPECT_TRUE(fs::equivalent(name, file));
    }
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));
}

TEST_F(ConnectionTest, FilesThatCannotBeOpened) {
    TORVEK_RUN_AS_ORDINARY_USER();
    const fs::path readOnly = pathOf("read-only.dbm");
    fs::copy_file(file, readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path notOurs = pathOf("not-ours.dbm");
    std::ofstream(notOurs) << "just some text, no database";
    const fs::path otherSqlite = pathOf("other.dbm");
    dao::Database::create(otherSqlite)->close();
    const fs::path folder = pathOf("a-folder.dbm");
    fs::create_directory(folder);
    const struct {
        const char* what;
        fs::path path;
        Result result;
    } cases[] = {
        {"missing", pathOf("missing.dbm"), kFileNotOpenable},
        {"a folder", folder, kFileNotOpenable},
        {"empty path", fs::path(), kFileNotOpenable},
        {"without write permission (even for root)", readOnly, kReadOnlyFile},
        {"not a database", notOurs, kFileNotOpenable},
        {"a database without the spot tables", otherSqlite, kFileNotOpenable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.path.empty() || fs::is_directory(c.path) ? "" : bytesOf(c.path);
        CMWDBInterface connection;
        EXPECT_EQ(connection.OpenDB(c.path.string(), 0), c.result);
        dao::Database* db = reinterpret_cast<dao::Database*>(1);
        connection.GetDaoDatabase(db);
        EXPECT_EQ(db, nullptr);
        EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(c.path));
        if (!before.empty()) {
            EXPECT_TRUE(bytesOf(c.path) == before) << "the file was changed";
        }
        CMwConvert partner;
        EXPECT_EQ(partner.OpenDB(c.path.string()), c.result);
    }
    // A failed open closes what was open before.
    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    EXPECT_EQ(c.OpenDB(pathOf("missing.dbm").string(), 0), kFileNotOpenable);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));
}

TEST_F(ConnectionTest, CloseStampsTheControlTableWhenThereIsOne) {
    const auto closedAt = [&](const std::string& path) {
        auto db = dao::Database::open(path);
        auto rs = db->openRecordset("SELECT update_date FROM control", dao::kOpenSnapshot);
        return rs->value(0).toDate();
    };
    const double created = closedAt(file);
    clock.setTime(framework::timeFromUtc({2025, 1, 2, 0, 0, 0}));
    {
        CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(file, 0), kOk);
        ASSERT_EQ(c.CloseDB(), kOk);
    }
    EXPECT_NE(closedAt(file), created);
    EXPECT_EQ(closedAt(file), *com::makeDate(2025, 1, 2, 9, 0, 0));

    dao::Database::open(file)->deleteTableDef("control");
    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    EXPECT_EQ(c.GetControlTable().IsTable(), 0);
    EXPECT_EQ(c.CloseDB(), kOk);
    EXPECT_FALSE(dao::Database::open(file)->hasTable("control"));
}

TEST_F(ConnectionTest, OpeningAndCreatingEmptyTheIconPictureCache) {
    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    const auto cacheOneIcon = [&] {
        com::IconHandle icon;
        QSize size;
        ASSERT_EQ(c.GetIconTable().GetIconHandle(int32_t{1}, icon, size), kOk);
        com::Ptr<com::IPictureDisp> picture;
        ASSERT_EQ(theApp().AddIconPicture(1, icon, size.width(), size.height(), picture), kOk);
        ASSERT_GE(theApp().IconPictureCount(), 1u);
    };
    cacheOneIcon();
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    EXPECT_EQ(theApp().IconPictureCount(), 0u);
    cacheOneIcon();
    ASSERT_EQ(c.CreateDB(pathOf("fresh.dbm").string()), kOk);
    EXPECT_EQ(theApp().IconPictureCount(), 0u);
    // The partner connection leaves the cache alone.
    cacheOneIcon();
    CMwConvert partner;
    ASSERT_EQ(partner.CreateDB(pathOf("partner.dbm").string()), kOk);
    EXPECT_GE(theApp().IconPictureCount(), 1u);
    theApp().ClearIconPictures();
}

TEST_F(ConnectionTest, OpeningWithTheFlagEmptiesTheSearches) {
    const std::string empty = "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                              "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name";
    {
        CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(file, 0), kOk);
        ASSERT_EQ(c.GetSpotSearchQuery().Search(1, com::Variant(), com::Variant()), kOk);
        ASSERT_EQ(c.GetObjectSearchQuery().Search(kAllObjectTypes), kOk);
    }
    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    const std::string searched = searchSql(c);
    EXPECT_NE(searched, empty) << "the last search stays in the file";
    std::string objects;
    c.GetObjectSearchQuery().GetSQL(objects);
    EXPECT_EQ(objects, "SELECT object.*\r\nFROM object\r\nORDER BY object.name;");
    ASSERT_EQ(c.OpenDB(file, 1), kOk);
    EXPECT_EQ(searchSql(c), empty);
    c.GetObjectSearchQuery().GetSQL(objects);
    EXPECT_EQ(objects, "SELECT object.*\r\nFROM object\r\nWHERE ((object.create_date)=0)\r\nORDER BY object.object_id;");
    EXPECT_TRUE(c.GetSpotSearchQuery().IsEmptyList());
}

TEST_F(ConnectionTest, PartnerConnectionAndUserConnectionExcludeEachOther) {
    CMWDBInterface user;
    ASSERT_EQ(user.OpenDB(file, 0), kOk);
    CMwConvert partner;
    EXPECT_EQ(partner.OpenDB(file), kFileInUse);
    ASSERT_EQ(user.CloseDB(), kOk);
    ASSERT_EQ(partner.OpenDB(file), kOk);
    EXPECT_EQ(user.OpenDB(file, 0), kFileInUse);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file)) << "a refused open leaves nothing registered";
    {
        OtherProcess other(file, "convert");
        EXPECT_EQ(other.opened(), kFileInUse);
    }
    // The partner reads the same tables and queries.
    int32_t count = 0;
    EXPECT_EQ(partner.GetKeywordTable().GetRecordNum(count), kOk);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(partner.CloseDB(), kOk);
    EXPECT_EQ(user.OpenDB(file, 0), kOk);
    // A new partner file is open for the partner at once.
    const std::string made = pathOf("export.dbm").string();
    ASSERT_EQ(partner.CreateDB(made), kOk);
    EXPECT_EQ(partner.GetSpotConvertQuery().SetList(1), kOk);
    EXPECT_EQ(partner.CloseDB(), kOk);
}

TEST_F(ConnectionTest, Transactions) {
    CMWDBInterface c;
    EXPECT_EQ(c.BeginTrans(), kDataAccessError) << "nothing open";
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    const auto kinds = [&] {
        uint32_t n = 0;
        c.GetAttribTable().GetAttribNum(n);
        return n;
    };
    ASSERT_EQ(c.BeginTrans(), kOk);
    ASSERT_EQ(c.GetAttribTable().CreateAttrib(1, "rolled back", "", 1, 0), kOk);
    EXPECT_EQ(kinds(), 2u);
    ASSERT_EQ(c.Rollback(), kOk);
    EXPECT_EQ(kinds(), 1u);
    ASSERT_EQ(c.BeginTrans(), kOk);
    ASSERT_EQ(c.BeginTrans(), kOk);
    ASSERT_EQ(c.GetAttribTable().CreateAttrib(1, "kept", "", 1, 0), kOk);
    ASSERT_EQ(c.CommitTrans(), kOk);
    ASSERT_EQ(c.CommitTrans(), kOk);
    EXPECT_EQ(c.CommitTrans(), kDataAccessError) << "outside a transaction";
    EXPECT_EQ(c.Rollback(), kDataAccessError);
    ASSERT_EQ(c.CloseDB(), kOk);
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    EXPECT_EQ(kinds(), 2u);
}

TEST_F(ConnectionTest, ReadOnlyMarkIsClearedByEveryOpenAndTakenFromTheTestHook) {
    CMWDBInterface c;
    int first = -1, second = -1;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    c.RerIDEvoravIvaz(first, second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    ROREDEruzoruro::SetReadOnlyMarkForTest(1);
    c.RerIDEvoravIvaz(first, second);
    EXPECT_EQ(first, 0) << "the hook marks later opens only";
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    c.RerIDEvoravIvaz(first, second);
    EXPECT_EQ(first, 1);
    ASSERT_EQ(c.CloseDB(), kOk);
    c.RerIDEvoravIvaz(first, second);
    EXPECT_EQ(first, 0) << "no database, no mark";
    ROREDEruzoruro::SetReadOnlyMarkForTest(0);
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    c.RerIDEvoravIvaz(first, second);
    EXPECT_EQ(first, 0);
}

TEST_F(ConnectionTest, GeneralQueryOpensStoredQueriesByName) {
    CMWDBInterface c;
    std::string sql;
    EXPECT_NE(c.GetMwQuery().OpenQuery("spot_search"), kOk) << "nothing open";
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    ASSERT_EQ(c.GetUserSpotQuery().SetSearchTerm("spot.name", 2, "駅"), kOk);
    ASSERT_EQ(c.GetUserSpotQuery().CreateUserQuery("TKSpot/駅"), kOk);
    CMwQuery& q = c.GetMwQuery();
    ASSERT_EQ(q.OpenQuery("TKSpot/駅"), kOk);
    ASSERT_EQ(q.GetSQL(sql), kOk);
    EXPECT_NE(sql.find("WHERE (((spot.name) Like \"*駅*\"))\r\nORDER"), std::string::npos) << sql;
    EXPECT_EQ(q.CloseQuery(), kOk);
    EXPECT_NE(q.OpenQuery("TKSpot/なし"), kOk);
    // Bound again to whichever database the connection opens next.
    ASSERT_EQ(c.CloseDB(), kOk);
    EXPECT_NE(q.OpenQuery("TKSpot/駅"), kOk);
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    ASSERT_EQ(q.OpenQuery("TKSpot/駅"), kOk);
    EXPECT_EQ(q.GetSQL(sql), kOk);
}

TEST_F(ConnectionTest, Compaction) {
    const auto kindNames = [](CMWDBInterface& c) {
        uint32_t n = 0;
        c.GetAttribTable().GetAttribNum(n);
        std::vector<std::string> names(n);
        for (uint32_t i = 0; i < n; ++i) c.GetAttribTable().GetAttribName(i, names[i]);
        return names;
    };
    // Nothing open: nothing open afterwards, the file compacted in place with its rows.
    {
        CMWDBInterface c;
        ASSERT_EQ(c.OpenDB(file, 0), kOk);
        for (int i = 0; i < 50; ++i) c.GetAttribTable().CreateAttrib(1, "kind " + std::to_string(i), "", 1, 0);
        for (int i = 50; i > 1; --i) c.GetAttribTable().DeleteAttrib(uint32_t(i));
        ASSERT_EQ(c.CloseDB(), kOk);
    }
    CMWDBInterface c;
    ASSERT_EQ(c.CompactDB(file), kOk);
    dao::Database* db = reinterpret_cast<dao::Database*>(1);
    c.GetDaoDatabase(db);
    EXPECT_EQ(db, nullptr);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));
    for (const auto& entry : fs::directory_iterator(torvek_testing::dataRoot())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".MWDB", 0), std::string::npos) << "left behind";
    }
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    EXPECT_EQ(kindNames(c), (std::vector<std::string>{"一般", "kind 0"}));

    // That file open: open again afterwards.
    ASSERT_EQ(c.CompactDB(file), kOk);
    std::string name;
    c.GetDBFileName(name);
    EXPECT_EQ(name, file);
    EXPECT_TRUE(CExclusiveCtrl::IsRegisteredHere(file));
    EXPECT_EQ(kindNames(c), (std::vector<std::string>{"一般", "kind 0"}));

    // Another file open: that one stays the open one.
    const std::string other = pathOf("other.dbm").string();
    {
        CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(other), kOk);
    }
    ASSERT_EQ(c.OpenDB(other, 0), kOk);
    ASSERT_EQ(c.CompactDB(file), kOk);
    c.GetDBFileName(name);
    EXPECT_EQ(name, other);
    EXPECT_FALSE(CExclusiveCtrl::IsRegisteredHere(file));

    // In use elsewhere: by another process, by another connection of this one, by a partner.
    {
        OtherProcess holder(file, "open");
        ASSERT_EQ(holder.opened(), kOk);
        EXPECT_EQ(c.CompactDB(file), kFileInUse);
    }
    {
        CMWDBInterface second;
        ASSERT_EQ(second.OpenDB(file, 0), kOk);
        EXPECT_EQ(c.CompactDB(file), kFileInUse);
        CMwConvert partner;
        ASSERT_EQ(second.CloseDB(), kOk);
        ASSERT_EQ(partner.OpenDB(file), kOk);
        EXPECT_EQ(c.CompactDB(file), kFileInUse);
    }
    c.GetDBFileName(name);
    EXPECT_EQ(name, other);

    // A damaged file: 1, the file as it was.
    const fs::path damaged = pathOf("damaged.dbm");
    {
        CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(damaged.string()), kOk);
    }
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 3);
        const std::string junk(4096 * 4, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string before = bytesOf(damaged);
    EXPECT_EQ(c.CompactDB(damaged.string()), kDataAccessError);
    EXPECT_TRUE(bytesOf(damaged) == before) << "the damaged file was changed";
    EXPECT_EQ(c.CompactDB(pathOf("missing.dbm").string()), kDataAccessError);
    c.GetDBFileName(name);
    EXPECT_EQ(name, other);
}

TEST_F(ConnectionTest, NewKindsAndIconsGiveTheIdsTheirRowsWereGiven) {
    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(file, 0), kOk);
    int32_t icon = 0;
    ASSERT_EQ(c.GetIconTable().CreateIcon({1, 2, 3}, icon), kOk);
    uint32_t icons = 0;
    c.GetIconTable().GetIconNum(icons);
    int32_t lastIcon = 0;
    c.GetIconTable().GetIconID(icons - 1, lastIcon);
    EXPECT_EQ(icon, lastIcon);
    EXPECT_GT(icon, 171);
    int32_t kind = 0;
    ASSERT_EQ(c.GetAttribTable().CreateAttrib(icon, "新", "", 1, 0, kind), kOk);
    int32_t second = 0;
    c.GetAttribTable().GetAttrib(1u, second);
    EXPECT_EQ(kind, second);
    int32_t kindIcon = 0;
    c.GetAttribTable().GetAttribIcon(kind, kindIcon);
    EXPECT_EQ(kindIcon, icon);
}

TEST_F(ConnectionTest, AReadOnlyPartnerReadsThroughTemporaryQueriesAndWritesNothing) {
    const std::string before = bytesOf(file);
    {
        CMwConvert source;
        ASSERT_EQ(source.OpenDBReadOnly(file), kOk);
        EXPECT_TRUE(source.IsReadOnly());
        EXPECT_EQ(source.GetSpotConvertQuery().SetList(int32_t{1}), kOk);
        int32_t count = -1;
        EXPECT_EQ(source.GetSpotConvertQuery().GetRecordNum(count), kOk);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(source.GetObjectConvertQuery().SetList(int32_t{3}), kOk);
        EXPECT_NE(source.GetAttribTable().CreateAttrib(1, "x", "", 1, 0), kOk);
        EXPECT_EQ(source.CloseDB(), kOk);
        EXPECT_FALSE(source.IsReadOnly());
    }
    EXPECT_TRUE(bytesOf(file) == before) << "the source file was written";
    // Beside the process's own connection to the same file.
    CMWDBInterface user;
    ASSERT_EQ(user.OpenDB(file, 0), kOk);
    CMwConvert source;
    EXPECT_EQ(source.OpenDBReadOnly(file), kOk);
    EXPECT_EQ(source.OpenDBReadOnly(pathOf("missing.dbm").string()), kFileNotOpenable);
}

// The database opened for reading is not compacted, though its file could be written: the
// compaction is refused, the file keeps its bytes and the database stays open for reading.
TEST_F(ConnectionTest, TheDatabaseOpenedForReadingIsNotCompacted) {
    const std::string before = bytesOf(file);
    CMWDBInterface reading;
    ASSERT_EQ(reading.OpenDBForReading(file, 0), kOk);
    EXPECT_EQ(reading.CompactDB(file), kReadOnlyFile);
    dao::Database* db = nullptr;
    reading.GetDaoDatabase(db);
    ASSERT_NE(db, nullptr) << "the database was closed";
    EXPECT_FALSE(db->updatable()) << "opened again for writing";
    EXPECT_EQ(reading.CloseDB(), kOk);
    EXPECT_TRUE(bytesOf(file) == before) << "the file opened for reading was compacted";
}

// A database opened for reading keeps the kinds chosen for its lists in the connection: the spot
// view lists the spots of exactly those kinds, in its own connection and in another one that reads
// the view's text, and the file is not written. The next open starts from the flags the file holds.
TEST_F(ConnectionTest, KindsChosenOnADatabaseOpenedForReadingPickItsSpotsAndWriteNothing) {
    std::map<std::string, int32_t> ids;
    {
        CMWDBInterface maker;
        ASSERT_EQ(maker.OpenDB(file, 0), kOk);
        ASSERT_EQ(maker.GetAttribTable().CreateAttrib(1, "お店", "", 1, 0), kOk);
        int32_t general = 0, shops = 0;
        ASSERT_EQ(maker.GetAttribTable().GetAttrib(uint32_t{0}, general), kOk);
        ASSERT_EQ(maker.GetAttribTable().GetAttrib(uint32_t{1}, shops), kOk);
        dao::Database* db = nullptr;
        ASSERT_EQ(maker.GetDaoDatabase(db), kOk);
        for (const auto& [name, kind] :
             {std::pair<const char*, int32_t>{"一般の点", general}, {"店の点", shops}, {"店の点2", shops}})
            db->execute(
                "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                "create_date, update_date) VALUES (?, ?, 13, 1, 1, False, False, 45000, 45000)",
                dao::kFailOnError, {dao::Value::text(name), dao::Value::integer(kind)});
        for (auto rs = db->openRecordset("SELECT spot_id, name FROM spot", dao::kOpenSnapshot); !rs->eof();
             rs->moveNext())
            ids[rs->rawValue(1).asText()] = static_cast<int32_t>(rs->rawValue(0).asInteger());
        ASSERT_EQ(maker.CloseDB(), kOk);
    }
    const std::string before = bytesOf(file);
    // The names of the spots the view lists, and of those another connection reads through its text
    // (each sorted: the order is the collation's).
    const auto listed = [&](CMWDBInterface& c, std::vector<std::string>& elsewhere) {
        std::vector<std::string> names;
        CSpotViewQuery& view = c.GetSpotViewQuery();
        EXPECT_EQ(view.SortList(0, "spot.name"), kOk);
        int32_t count = -1;
        EXPECT_EQ(view.GetRecordNum(count), kOk);
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            view.GetSpotID(static_cast<uint32_t>(i), id);
            for (const auto& [name, spotId] : ids)
                if (spotId == id) names.push_back(name);
        }
        std::string sql;
        view.GetSQL(sql);
        auto reader = dao::Database::open(file, false, true);
        elsewhere.clear();
        for (auto rs = reader->openRecordset(sql, dao::kOpenSnapshot); !rs->eof(); rs->moveNext())
            elsewhere.push_back(rs->value("name").toString());
        std::sort(elsewhere.begin(), elsewhere.end());
        std::sort(names.begin(), names.end());
        return names;
    };
    const struct {
        int general, shops;
        std::vector<std::string> names;
    } cases[] = {
        {1, 0, {"一般の点"}},
        {0, 1, {"店の点", "店の点2"}},
        {0, 0, {}},
        {1, 1, {"一般の点", "店の点", "店の点2"}},
    };
    CMWDBInterface reading;
    ASSERT_EQ(reading.OpenDBForReading(file, 0), kOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.general << c.shops);
        EXPECT_EQ(reading.GetAttribTable().SetAttribSelectFlag(uint32_t{0}, c.general), kOk);
        EXPECT_EQ(reading.GetAttribTable().SetAttribSelectFlag(uint32_t{1}, c.shops), kOk);
        int flag = -1;
        EXPECT_EQ(reading.GetAttribTable().GetAttribSelectFlag(uint32_t{1}, flag), kOk);
        EXPECT_EQ(flag, c.shops);
        std::vector<std::string> elsewhere;
        EXPECT_EQ(listed(reading, elsewhere), c.names);
        EXPECT_EQ(elsewhere, c.names) << "another connection reading the view's text";
    }
    ASSERT_EQ(reading.GetAttribTable().SetAttribSelectFlag(uint32_t{1}, 0), kOk);
    // Open again: the file's flags (both kinds set) count once more.
    ASSERT_EQ(reading.OpenDBForReading(file, 0), kOk);
    std::vector<std::string> elsewhere;
    EXPECT_EQ(listed(reading, elsewhere).size(), 3u);
    EXPECT_EQ(reading.CloseDB(), kOk);
    EXPECT_TRUE(bytesOf(file) == before) << "the file opened for reading was written";
}
}  // namespace

namespace {

// What the sqlite3 command-line tool prints for the SQL on the file, or "(no tool)".
std::string sqliteTool(const fs::path& file, const std::string& sql) {
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = "sqlite3 -batch " + quoted(file.string()) + " " + quoted(sql) + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "(no tool)";
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return ::pclose(pipe) == 0 ? out : "(failed) " + out;
}

// The spot ids a contained text search of the user's connection finds, in the result's order.
std::vector<int32_t> containedSearch(CMWDBInterface& c, const std::string& field, const std::string& text) {
    CSpotSearchQuery& search = c.GetSpotSearchQuery();
    EXPECT_EQ(search.SetSearchTerm(field, 2, text), kOk);
    EXPECT_EQ(search.Search(1, com::Variant(), com::Variant()), kOk);
    int32_t count = 0;
    EXPECT_EQ(search.GetRecordNum(count), kOk);
    std::vector<int32_t> ids(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) search.GetSpotID(static_cast<uint32_t>(i), ids[static_cast<std::size_t>(i)]);
    return ids;
}

}  // namespace

// A writable open adds trigram indexes on the spot names and keywords; the searches for a
// contained name or keyword then find the spots they found without them, for texts of every
// width and kana and with Like's wildcards, sets and escapes. The indexes are in no table list,
// and the file stays one the sqlite3 tool reads and writes.
TEST_F(ConnectionTest, ContainedNameSearchFindsTheSameSpotsThroughTheIndexesAnOpenAdds) {
    const std::vector<std::pair<const char*, const char*>> spots = {
        {"カフェ東京タワー店", "喫茶,軽食,"}, {"ｶﾌｪ ｵﾚ", "喫茶,"}, {"かふぇ大阪", "食事,"},
        {"ＡＢＣ Mart", "買物,"}, {"abc mart", "買物,"}, {"a*c shop", nullptr}, {"axc", ""},
        {"12345", nullptr}, {"１２３４５", nullptr}, {"50% off", "買物,"}, {"ﾀﾜｰ ﾎﾃﾙ", "宿泊,"},
        {"タワーホテル", "宿泊,喫茶,"}, {"[ab]bc", nullptr}, {"bbc", nullptr}, {"東京 タワー", "観光,"},
        {"", nullptr}, {"ガイド", "観光,"}, {"ｶﾞｲﾄﾞ ﾌﾞｯｸ", "買物,"},
    };
    const std::vector<std::pair<std::string, std::string>> searches = {
        {"name", "カフェ"}, {"spot.name", "ｶﾌｪ"}, {"name", "かふぇ"}, {"name", "タワー"}, {"name", "ﾀﾜｰ"},
        {"name", "ＡＢＣ"}, {"spot.name", "abc"}, {"name", "a?c"}, {"name", "12#4"}, {"name", "１２３"},
        {"name", "[ab]bc"}, {"name", "a[*]c"}, {"name", "50%"}, {"name", "東京"}, {"name", ""},
        {"name", "xyz"}, {"name", "ガイド"}, {"name", "ｶﾞｲ"}, {"keyword", "喫茶,"}, {"keyword", "買物,"},
        {"spot.keyword", "宿泊,"},
    };
    const fs::path path = pathOf("contained.dbm");
    std::vector<std::vector<int32_t>> without;
    {
        // A new file has no indexes until it is opened again.
        CMWDBInterface c;
        ASSERT_EQ(c.CreateDB(path.string()), kOk);
        dao::Database* db = nullptr;
        ASSERT_EQ(c.GetDaoDatabase(db), kOk);
        for (const auto& [name, keyword] : spots)
            db->execute("INSERT INTO spot (name, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                        " select_flag, create_date, update_date) VALUES (?, ?, 1, 13, 0, 0, False, False, 45000, 45000)",
                        dao::kFailOnError, {dao::Value::text(name), keyword ? dao::Value::text(keyword) : dao::Value()});
        for (const auto& [field, text] : searches) without.push_back(containedSearch(c, field, text));
        EXPECT_EQ(sqliteTool(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE '_dao_trigram%'"), "0\n");
    }
    // Each search finds what Like finds on each spot.
    for (size_t i = 0; i < searches.size(); ++i) {
        const auto& [field, text] = searches[i];
        std::vector<int32_t> expected;
        const bool keyword = field.find("keyword") != std::string::npos;
        for (size_t s = 0; s < spots.size(); ++s) {
            const char* value = keyword ? spots[s].second : spots[s].first;
            if (value && dao::jetLike(value, "*" + text + "*", dao::Dialect::Dao)) expected.push_back(static_cast<int32_t>(s) + 1);
        }
        std::vector<int32_t> found = without[i];
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << field << " " << text;
    }

    CMWDBInterface c;
    ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
    for (size_t i = 0; i < searches.size(); ++i)
        EXPECT_EQ(containedSearch(c, searches[i].first, searches[i].second), without[i])
            << searches[i].first << " " << searches[i].second;
    dao::Database* db = nullptr;
    ASSERT_EQ(c.GetDaoDatabase(db), kOk);
    const auto tables = db->tableNames();
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(), [](const std::string& t) { return t.find("_dao") != std::string::npos; }), 0);
    EXPECT_EQ(reclib_test::indexesOf(*db, "spot").size(), 1u);
    ASSERT_EQ(c.CloseDB(), kOk);

    // The tool lists the indexes beside the tables, finds the file sound, and writes a spot; the
    // next open brings the indexes in step with it.
    EXPECT_EQ(sqliteTool(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table'"
                               " AND name IN ('_dao_trigram.spot.name', '_dao_trigram.spot.keyword') ORDER BY name)"),
              "_dao_trigram.spot.keyword _dao_trigram.spot.name\n");
    EXPECT_EQ(sqliteTool(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(sqliteTool(path, "INSERT INTO spot (name, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                               " select_flag, create_date, update_date) VALUES ('ｶﾌｪ新館', '喫茶,', 1, 13, 0, 0, 0, 0,"
                               " 45000, 45000); SELECT count(*) FROM spot"),
              std::to_string(spots.size() + 1) + "\n");
    ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
    std::vector<int32_t> cafes = containedSearch(c, "name", "カフェ");
    std::sort(cafes.begin(), cafes.end());
    EXPECT_EQ(cafes, (std::vector<int32_t>{1, 2, 3, static_cast<int32_t>(spots.size()) + 1}));
    std::vector<int32_t> teaRooms = containedSearch(c, "keyword", "喫茶,");
    std::sort(teaRooms.begin(), teaRooms.end());
    EXPECT_EQ(teaRooms, (std::vector<int32_t>{1, 2, 12, static_cast<int32_t>(spots.size()) + 1}));
    ASSERT_EQ(c.CloseDB(), kOk);

    // Emptied behind the library's back, the name index finds nothing: it is what the search
    // reads. A text too short for it is still looked for in every spot.
    EXPECT_EQ(sqliteTool(path, "INSERT INTO \"_dao_trigram.spot.name\"(\"_dao_trigram.spot.name\") VALUES ('delete-all')"), "");
    ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
    EXPECT_TRUE(containedSearch(c, "name", "カフェ").empty());
    EXPECT_EQ(containedSearch(c, "name", "東京").size(), 2u);
}

// A large file's first open reports the build of its indexes as one run over both columns; a
// run stopped by its listener still opens the file, whose searches then read every spot, and
// the next open builds the indexes whole.
TEST_F(ConnectionTest, FirstOpenReportsItsIndexBuildAndAStoppedBuildIsDoneAgainNextTime) {
    const fs::path path = pathOf("large.dbm");
    constexpr int kSpots = 4500;
    {
        CMWDBInterface c;
        ASSERT_EQ(c.CreateDB(path.string()), kOk);
        dao::Database* db = nullptr;
        ASSERT_EQ(c.GetDaoDatabase(db), kOk);
        db->beginTrans();
        for (int i = 0; i < kSpots; ++i)
            db->execute("INSERT INTO spot (name, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                        " select_flag, create_date, update_date) VALUES (?, ?, 1, 13, 0, 0, False, False, 45000, 45000)",
                        dao::kFailOnError,
                        {dao::Value::text((i % 100 == 0 ? "ｶﾌｪ " : "店 ") + std::to_string(i)),
                         dao::Value::text(i % 150 == 0 ? "喫茶," : "買物,")});
        db->commitTrans();
    }
    const auto markOf = [&](const char* column) {
        return sqliteTool(path, std::string("SELECT coalesce(indexed_to, 'none') FROM _dao_substring_indexes WHERE column_name = '") +
                                    column + "'");
    };
    {
        CMWDBInterface c;
        int reports = 0;
        c.SetIndexBuildProgress([&](int64_t, int64_t) { return ++reports < 2; });
        ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
        EXPECT_EQ(reports, 2);
        EXPECT_EQ(containedSearch(c, "name", "カフェ").size(), size_t{kSpots / 100});
        EXPECT_EQ(containedSearch(c, "keyword", "喫茶").size(), size_t{kSpots / 150});
        ASSERT_EQ(c.CloseDB(), kOk);
    }
    EXPECT_EQ(markOf("name"), "none\n");
    EXPECT_EQ(markOf("keyword"), "");  // never started
    {
        CMWDBInterface c;
        std::vector<std::pair<int64_t, int64_t>> reports;
        c.SetIndexBuildProgress([&](int64_t done, int64_t total) {
            reports.emplace_back(done, total);
            return true;
        });
        ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
        ASSERT_GE(reports.size(), 4u);
        for (size_t i = 1; i < reports.size(); ++i) {
            EXPECT_GT(reports[i].first, reports[i - 1].first);
            EXPECT_EQ(reports[i].second, 2 * kSpots);
        }
        EXPECT_EQ(reports.back(), std::make_pair(int64_t{2 * kSpots}, int64_t{2 * kSpots}));
        EXPECT_EQ(containedSearch(c, "name", "カフェ").size(), size_t{kSpots / 100});
        EXPECT_EQ(containedSearch(c, "keyword", "喫茶").size(), size_t{kSpots / 150});
        ASSERT_EQ(c.CloseDB(), kOk);
        // Built now: the next open reports nothing.
        reports.clear();
        ASSERT_EQ(c.OpenDB(path.string(), 0), kOk);
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_EQ(markOf("name"), std::to_string(kSpots) + "\n");
    EXPECT_EQ(markOf("keyword"), std::to_string(kSpots) + "\n");
}
