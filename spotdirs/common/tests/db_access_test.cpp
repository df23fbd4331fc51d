// The read-only database layer over generated spot databases and over broken files.
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/db_access.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <fstream>

using spotdirs::DbConnection;
using spotdirs::DbRecordset;

namespace {

// Writes the sample address data to address.dbs under the test data root and returns the path, so
// the tests below go through a real file.
std::filesystem::path sampleFile(spotdata::Layout layout = spotdata::Layout::Installer) {
    auto path = torvek_testing::dataRoot() / "address.dbs";
    auto data = spotdata::sampleAddressData();
    data.layout = layout;
    spotdata::write(path, data);
    return path;
}

// A table whose columns hold NULL, a real number, text and whole numbers of each width.
std::filesystem::path typesFile() {
    auto path = torvek_testing::dataRoot() / "types.dbs";
    auto db = dao::Database::create(path);
    db->execute("CREATE TABLE T ( Name varchar(10) null, Empty varchar(10) null, Real double null, "
                "Small short null, Big long null, Flag bit null, Num long null )");
    db->execute("INSERT INTO T (Name, Empty, Real, Small, Big, Flag, Num) VALUES ('abc', null, 2.5, 13, 2000000000, 1, null)");
    // Closed before the path is handed out, so that the test's own connection is the one that has
    // the file open.
    db->close();
    return path;
}

}  // namespace

TEST(DbConnection, OpensGeneratedFileAndReadsRowsForwardOnly) {
    DbConnection c;
    ASSERT_TRUE(c.Open(sampleFile(), "anything"));
    // The value for L2 is bound as text, and ORDER BY L1 fixes the row order that the comparison
    // of names relies on.
    auto rs = c.Execute("SELECT * FROM Category WHERE L2 = ? ORDER BY L1", {dao::Value::text("0")});
    ASSERT_TRUE(rs);
    std::vector<std::string> names;
    // A new recordset already stands on its first row, so the end is tested before each read and
    // MoveNext comes after it.
    for (; !rs->IsEOF(); rs->MoveNext()) names.push_back(rs->GetText("Name"));
    EXPECT_EQ(names, (std::vector<std::string>{"関東", "近畿"}));
    EXPECT_TRUE(c.Close());
    EXPECT_FALSE(c.isOpen());
    // Once closed, the connection answers a query with null instead of throwing.
    EXPECT_EQ(c.Execute("SELECT * FROM Category"), nullptr);
}

TEST(DbConnection, BadFilesAndBadSqlGiveNeutralResults) {
    auto root = torvek_testing::dataRoot();
    {
        std::ofstream(root / "garbage.dbs") << "this is not a database at all, only some text";
    }
    std::filesystem::path foreign = root / "foreign.dbs";
    // A valid database without tables: opening it succeeds, and the trouble shows first when a
    // query names a table.
    dao::Database::create(foreign)->close();

    DbConnection c;
    EXPECT_FALSE(c.Open(root / "missing.dbs", "x"));
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(c.Open(root / "garbage.dbs", "x"));
    // A failed Open leaves the connection closed, so the query gives null here as well.
    EXPECT_EQ(c.Execute("SELECT * FROM Property"), nullptr);

    ASSERT_TRUE(c.Open(foreign, "x"));
    EXPECT_EQ(c.Execute("SELECT * FROM Property"), nullptr);  // no such table
    // The connection still has the foreign file open; a second Open without Close switches it to
    // the sample file, which the queries below depend on.
    ASSERT_TRUE(c.Open(sampleFile(), "x"));
    EXPECT_EQ(c.Execute("SELEKT broken FROM"), nullptr);
    // The statement has one placeholder and the value list is empty, which gives null and not an
    // empty result.
    EXPECT_EQ(c.Execute("SELECT * FROM Point WHERE L1 = ?", {}), nullptr);  // parameter missing
    // A quote inside a bound value is data, not SQL.
    auto rs = c.Execute("SELECT * FROM Point WHERE Name = ?", {dao::Value::text("x' OR '1'='1")});
    ASSERT_TRUE(rs);
    // The query itself succeeds, so the recordset is not null but has no rows. Had the value been
    // spliced into the SQL, '1'='1' would have matched the rows of Point.
    EXPECT_TRUE(rs->IsEOF());
}

TEST(DbConnection, OpensReadOnlyFileForReading) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root would open the file for writing
    auto path = sampleFile();
    // With owner read as the sole permission, an ordinary user cannot open the file for writing,
    // so Open must manage with read access.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
    DbConnection c;
    EXPECT_TRUE(c.Open(path, "x"));
    auto rs = c.Execute("SELECT * FROM Property");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->GetText("DataName"), "AddressData");
    // Gives the owner full access back, so that the restriction does not outlast the test.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

TEST(DbRecordset, TypedReadsGiveNeutralValues) {
    DbConnection c;
    ASSERT_TRUE(c.Open(typesFile(), ""));
    auto rs = c.Execute("SELECT * FROM T");
    ASSERT_TRUE(rs);
    // Each column is read through both getters, and a getter that does not fit the column's type
    // converts nothing: Small holds 13 but its text is "", and Real holds 2.5 but its number is 0,
    // not 2.
    struct Case {
        const char* column;
        std::string text;
        int32_t number;
    } cases[] = {
        {"Name", "abc", 0},         {"name", "", 0},   // names match case-sensitively
        {"Empty", "", 0},           {"Real", "", 0},   // NULL and double
        {"Small", "", 13},          {"Big", "", 2000000000},
        {"Num", "", 0},             {"Missing", "", 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(rs->GetText(k.column), k.text) << k.column;
        EXPECT_EQ(rs->GetLong(k.column), k.number) << k.column;
    }
    EXPECT_TRUE(rs->HasField("Name"));
    EXPECT_FALSE(rs->HasField("NAME"));
    EXPECT_FALSE(rs->IsEOF());
    // Stepping off the single row still returns true, so the result of MoveNext does not say
    // whether a row follows; IsEOF does.
    EXPECT_TRUE(rs->MoveNext());
    EXPECT_TRUE(rs->IsEOF());
    // Reads past the end give the same neutral values as a missing column, although this row held
    // "abc" and 13.
    EXPECT_EQ(rs->GetText("Name"), "");
    EXPECT_EQ(rs->GetLong("Small"), 0);
}

TEST(DbRecordset, NarrowQueryAnswersUnselectedColumnsNeutrally) {
    DbConnection c;
    ASSERT_TRUE(c.Open(sampleFile(), ""));
    auto rs = c.Execute("SELECT Name FROM Point WHERE L1 = ? AND L2 = ? AND L3 = '0'",
                        {dao::Value::text("01"), dao::Value::text("13")});
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->GetText("Name"), "東京都");
    // GetLong answers 0 for a column left out of the SELECT, just as it would for a stored 0;
    // HasField tells the two apart.
    EXPECT_FALSE(rs->HasField("PrefCode"));
    EXPECT_EQ(rs->GetLong("PrefCode"), 0);
    EXPECT_EQ(rs->GetText("ZipCode"), "");
}

TEST(DbRecordset, NullRecordsetIsNeutral) {
    DbRecordset rs(nullptr);
    // A null recordset does not report its end, and MoveNext fails on it. A loop that tests IsEOF
    // alone would not stop, so callers check for a result first.
    EXPECT_FALSE(rs.IsEOF());
    EXPECT_FALSE(rs.MoveNext());
    EXPECT_FALSE(rs.HasField("Name"));
    EXPECT_EQ(rs.GetText("Name"), "");
    EXPECT_EQ(rs.GetLong("Name"), 0);
}

TEST(DirectoryDatabaseCredentials, DefaultsAndMachineStoreValues) {
    auto c = spotdirs::directoryDatabaseCredentials();
    EXPECT_EQ(c.user, "QD14Gyyf");
    EXPECT_EQ(c.password, "pelican7");
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\DirectoryServices",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    // Just the password is stored, so the user name below must stay at its default: each value
    // falls back on its own.
    ASSERT_EQ(key.setString("DatabasePassword", "other"), registry::ERROR_SUCCESS);
    // The second call sees the new value, so the credentials are read from the store again and not
    // kept from the first call.
    c = spotdirs::directoryDatabaseCredentials();
    EXPECT_EQ(c.user, "QD14Gyyf");
    EXPECT_EQ(c.password, "other");
}
