/*
 * Runs SQL written for Jet, in its DAO and ADO dialects, against small databases and checks the
 * rows, row counts, types and error numbers that come back. Two fixtures supply the data: one
 * speaks the DAO dialect, where the wildcards are * ? and #, the other ADO, where they are % and
 * _, and a test that switches dialect must do so before it runs the text. The expected results
 * follow from the fixtures' few rows, so changing a row there changes answers in many tests.
 * Further tests check pattern matching, row readers, dynasets over joins, queries stored in the
 * file and the search for column positions in a statement.
 */
#include "platform/dao/jet_sql.h"
#include "platform/dao/like_match.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/row_reader.h"
#include "platform/dao/tests/test_schema.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dao;
using namespace dao_test;

namespace {

// The record database's tables, cut down to the columns the statements below use.
std::unique_ptr<Database> recordFixture() {
    // The name is fixed because the stored query tests close this database and open the same file
    // again. The counters number the attrib rows 1 and 2 and the spot rows 1 to 5 in insertion
    // order, and many expected results depend on those numbers.
    auto db = Database::create(dbPath("spots.dbm"));
    TableDef attrib;
    attrib.name = "attrib";
    attrib.fields = {field("attrib_id", kLong, 17), field("attrib_name", kText, 34, false, true),
                     field("select_flag", kBoolean, 33, true)};
    attrib.indexes = {primaryKey("attrib_id")};
    db->appendTableDef(attrib);
    TableDef spot;
    spot.name = "spot";
    spot.fields = {field("spot_id", kLong, 17), field("attrib_id", kLong, 33), field("name", kText, 34, false, true),
                   field("create_date", kDate, 33), field("select_flag", kBoolean, 33, true),
                   field("num1", kLong, 33), field("longitude", kLong, 33)};
    spot.indexes = {primaryKey("spot_id")};
    db->appendTableDef(spot);
    TableDef link;
    link.name = "link";
    link.fields = {field("link_table_id", kLong, 33), field("link_record_id", kLong, 33),
                   field("linked_table_id", kLong, 33), field("linked_record_id", kLong, 33),
                   field("link_string", kText, 34, false, true)};
    db->appendTableDef(link);
    db->appendTableDef(keywordTable());

    // Only the first attrib row is selected, so a join filtered on attrib.select_flag keeps the
    // spots of attrib 1, which are numbers 1, 3 and 4.
    db->execute("INSERT INTO attrib (attrib_name, select_flag) VALUES (\"一般\", True)", kFailOnError);
    db->execute("INSERT INTO attrib (attrib_name, select_flag) VALUES ('店', False)", kFailOnError);
    // name, date and flag are pieces of SQL text, not values. The doubled quotes in say ""hi"" end
    // up as single ones in the table, and each date carries its own # signs. The rows mix date
    // forms and True/False with Yes/No so that the inserts themselves exercise the translation.
    struct Row {
        int attrib;
        const char* name;
        const char* date;
        const char* flag;
        int num;
    } rows[] = {
        {1, "東京タワー", "#3/5/1999 0:0:0#", "True", 10},
        {2, "Tokyo Station", "#03/05/2000 12:30:00#", "False", 20},
        {1, "ｶﾌｪ abc", "#12/31/2001 23:59:59#", "Yes", 30},
        {1, "say \"\"hi\"\"", "#1/1/2002#", "No", 40},
        {2, "it's 7", "#2002-06-15#", "False", 50},
    };
    // longitude is num1 times 100, so the five spots lie at 1000 to 5000, and a range of 1000 to
    // 3000 takes in the first three.
    for (const auto& r : rows) {
        db->execute("INSERT INTO spot (attrib_id, name, create_date, select_flag, num1, longitude) VALUES (" +
                        std::to_string(r.attrib) + ", \"" + r.name + "\", " + r.date + ", " + r.flag + ", " +
                        std::to_string(r.num) + ", " + std::to_string(r.num * 100) + ")",
                    kFailOnError);
    }
    for (const char* w : {"計画", "個人用", "重要"}) db->execute(std::string("INSERT INTO keyword VALUES ('") + w + "')", 128);
    // A SELECT without FROM yields one row of constants, so each of these statements adds one
    // link. Two links belong to record 1 and one to record 2; only the "カード" link points at
    // another record, the other two have 0 as linked ids.
    db->execute("INSERT INTO link ( link_table_id, link_record_id, linked_table_id, linked_record_id, link_string ) "
                "SELECT 1, 1, 0, 0, \"http://example.com/\" ", kFailOnError);
    db->execute("INSERT INTO link ( link_table_id, link_record_id, linked_table_id, linked_record_id, link_string ) "
                "SELECT 1, 1, 2, 7, \"カード\" ", kFailOnError);
    db->execute("INSERT INTO link ( link_table_id, link_record_id, linked_table_id, linked_record_id, link_string ) "
                "SELECT 1, 2, 0, 0, \"other\" ", kFailOnError);
    return db;
}

// The directories' Jet DDL and root row, in ADO's dialect.
std::unique_ptr<Database> guideFixture() {
    auto db = Database::create(dbPath("guide.dbs"), std::string(";pwd=pelican7") + kJapaneseLocale);
    // The dialect must be set before the statements below run, and it stays set on the database
    // handed to the test.
    db->setDialect(Dialect::Ado);
    // The order of the list matters: an index or a row needs its table first. The first Category
    // row leaves L3 null, so L3='0' finds just the other two, and no Category row has a value in
    // L4.
    for (const char* sql : {
             "CREATE TABLE Category ( L1 varchar(4) null, L2 varchar(4) null, L3 varchar(4) null, L4 varchar(4) null, "
             "L5 varchar(4) null, L6 varchar(4) null, L7 varchar(4) null, L8 varchar(4) null, Name varchar(80) null, "
             "NamePronounce varchar(140) null)",
             "CREATE TABLE Point ( L1 varchar(4) null, L2 varchar(4) null, L3 varchar(4) null, L4 varchar(4) null, "
             "L5 varchar(4) null, L6 varchar(4) null, L7 varchar(4) null, L8 varchar(4) null, Longitude long null, "
             "Latitude long null, Name varchar(80) null, NamePronounce varchar(140) null, ZipCode varchar(7) null, "
             "Address varchar(80) null, Tel varchar(15) null,  PrefCode short null, AreaCode short null, "
             "HighwayCode long null, MeshCode varchar(6) null, TK99GenreCode varchar(8) null, "
             "TK99SearchGenreCode varchar(4) null )",
             "CREATE INDEX Category01 ON Category (L1)",
             "CREATE INDEX Point09 ON Point (Name)",
             "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES "
             "('0',null,null,null,null,null,null,null,'施設','シセツ')",
             "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES ('1','0','0',null,null,null,null,"
             "null,'飲食','インショク')",
             "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES ('1','2','0',null,null,null,null,"
             "null,'カフェ','カフェ')",
             "INSERT INTO Point (L1,L2,L3,L4,L5,Name,NamePronounce,Longitude,Latitude,PrefCode,TK99SearchGenreCode) "
             "VALUES ('1','2','3','4','0','東京カフェ','トウキョウカフェ',100,200,13,'TK01')",
             "INSERT INTO Point (L1,L2,L3,L4,L5,Name,NamePronounce,Longitude,Latitude,PrefCode,TK99SearchGenreCode) "
             "VALUES ('1','2','3','5','0','大阪喫茶','オオサカキッサ',300,400,27,'TK02')",
         })
        db->execute(sql, kFailOnError | kConsistent);
    return db;
}

// An index of 0 or more takes precedence over the name. The name is looked up inside the loop, so
// a result without rows gives an empty list even if it has no such column. The sql argument may
// also be the name of a stored query.
std::vector<std::string> column(Database& db, const std::string& sql, int index = -1, const std::string& name = "name") {
    auto rs = db.openRecordset(sql, kOpenSnapshot);
    std::vector<std::string> out;
    for (; !rs->eof(); rs->moveNext()) out.push_back(rs->value(index >= 0 ? index : rs->fieldIndex(name)).toString());
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

// The texts keep line breaks, closing semicolons, heavy brackets and missing spaces around
// keywords, all of which must be accepted. In the patterns # stands for one digit, so "*#" finds
// only "it's 7"; [!a-z] refuses a Latin first letter in either case, which leaves the two names
// that begin in Japanese; and hiragana "かふぇ*" finds the half-width "ｶﾌｪ abc".
TEST(JetSql, DaoDialectStatementsReturnTheirRows) {
    auto db = recordFixture();
    struct Case {
        const char* sql;
        // Names in the order the rows must arrive; an empty list means that the statement runs but
        // finds nothing.
        Names names;
    } cases[] = {
        {"SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
         "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;",
         {"東京タワー", "ｶﾌｪ abc", "say \"hi\""}},
        {"SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
         "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name",
         {}},
        {"SELECT * FROM spot WHERE ((name) Like \"*タワー*\")", {"東京タワー"}},
        {"SELECT * FROM spot WHERE ((name) Like \"tokyo?station\")", {"Tokyo Station"}},
        {"SELECT * FROM spot WHERE name Like \"*#\" ORDER BY spot_id", {"it's 7"}},
        {"SELECT * FROM spot WHERE name Like \"[st]*\" ORDER BY spot_id", {"Tokyo Station", "say \"hi\""}},
        {"SELECT * FROM spot WHERE name Like \"[!a-z]*\" ORDER BY spot_id", {"東京タワー", "ｶﾌｪ abc"}},
        {"SELECT * FROM spot WHERE name Like \"かふぇ*\"", {"ｶﾌｪ abc"}},
        {"SELECT * FROM spot WHERE name = \"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"SELECT * FROM spot WHERE name = 'it''s 7'", {"it's 7"}},
        {"SELECT * FROM spot WHERE name = 'TOKYO STATION'", {"Tokyo Station"}},
        {"SELECT * FROM spot WHERE ((create_date) >= #3/5/1999 0:0:0#) AND create_date < #03/05/2000 00:00:00#",
         {"東京タワー"}},
        {"SELECT * FROM spot WHERE ((create_date) Between #1/1/2000 0:0:0# And #12/31/2001 23:59:59#) ORDER BY spot_id",
         {"Tokyo Station", "ｶﾌｪ abc"}},
        {"SELECT * FROM spot WHERE (NOT ((create_date) Between #1/1/2000 0:0:0# And #12/31/2001 23:59:59#)) "
         "AND select_flag = False ORDER BY spot_id",
         {"say \"hi\"", "it's 7"}},
        {"SELECT * FROM spot WHERE select_flag = Yes ORDER BY spot_id", {"東京タワー", "ｶﾌｪ abc"}},
        {"SELECT * FROM spot WHERE ((num1)!=10) AND num1 <> 20 AND num1 != 30 ORDER BY spot_id", {"say \"hi\"", "it's 7"}},
        {"SELECT * FROM spot WHERE name & \"!\" = \"it's 7!\"", {"it's 7"}},
        {"SELECT IIf(select_flag, \"on\", \"off\") AS name FROM spot WHERE spot_id < 3 ORDER BY spot_id", {"on", "off"}},
        {"SELECT * FROM spot WHERE(((spot.longitude)>=1000) AND ((spot.longitude)<=3000))ORDER BY spot.spot_id;",
         {"東京タワー", "Tokyo Station", "ｶﾌｪ abc"}},
        {"SELECT * FROM link WHERE((link_table_id=1)AND(link_record_id=1));", {"http://example.com/", "カード"}},
        {"SELECT link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=1) AND ((link.link_record_id)=2)) "
         "OR (((link.linked_table_id)=1) AND ((link.linked_record_id)=2)));",
         {"other"}},
        {"SELECT TOP 2 * FROM spot ORDER BY spot_id", {"東京タワー", "Tokyo Station"}},
        // Text sorts with the case of ASCII letters ignored ("Tokyo" after "say").
        {"SELECT * FROM spot WHERE spot_id IN (2, 3, 4) ORDER BY name DESC", {"ｶﾌｪ abc", "Tokyo Station", "say \"hi\""}},
    };
    for (const auto& c : cases) {
        // A refused statement is reported with its text and the loop goes on, so one failure does
        // not hide the results of the remaining cases.
        std::vector<std::string> got;
        try {
            auto rs = db->openRecordset(c.sql);
            // Rows of link have no name column. A statement that mentions link but not spot is
            // therefore read through link_string.
            const int nameField = rs->fieldIndex(std::string(c.sql).find("link") != std::string::npos &&
                                                         std::string(c.sql).find("spot") == std::string::npos
                                                     ? "link_string"
                                                     : "name");
            for (; !rs->eof(); rs->moveNext()) got.push_back(rs->value(nameField).toString());
        } catch (const Error& e) {
            ADD_FAILURE() << c.sql << ": " << e.what();
            continue;
        }
        EXPECT_EQ(got, c.names) << c.sql;
    }
}

// execute returns the number of rows it changed, and the steps build on each other: the counts
// below hold only in this order.
TEST(JetSql, DaoActionStatements) {
    auto db = recordFixture();
    // Part of the card library's link rewrite: delete the card's rows, insert them again.
    EXPECT_EQ(db->execute("DELETE link.link_table_id, link.link_record_id FROM link WHERE (((link.link_table_id)=1) "
                          "AND ((link.link_record_id)=1))",
                          kFailOnError),
              2);
    EXPECT_EQ(db->execute("INSERT INTO link ( link_table_id, link_record_id, linked_table_id, linked_record_id, "
                          "link_string ) SELECT 1, 1, 0, 0, \"a \"\"quoted\"\" title\" ",
                          kFailOnError),
              1);
    // The doubled quotes of the literal are stored as single ones, and the new row is the only one
    // left for record 1.
    EXPECT_EQ(column(*db, "SELECT * FROM link WHERE((link_table_id=1)AND(link_record_id=1));", -1, "link_string"),
              Names{"a \"quoted\" title"});
    EXPECT_EQ(db->execute("DELETE link.* FROM link WHERE link_record_id = 2", kFailOnError), 1);
    // "*7" matches only "it's 7", whose flag turns True. The next statement then finds two
    // unselected spots, "Tokyo Station" and the one with quotes, and 5 - 2 leaves 3.
    EXPECT_EQ(db->execute("UPDATE spot SET select_flag = True WHERE name Like \"*7\"", kFailOnError), 1);
    EXPECT_EQ(db->execute("DELETE * FROM spot WHERE select_flag = False", kFailOnError | kConsistent), 2);
    EXPECT_EQ(db->openRecordset("spot")->recordCount(), 3);
    // Without fail-on-error Jet drops the rows a rule refuses and reports no error.
    EXPECT_EQ(db->execute("INSERT INTO keyword (keyword) VALUES ('重要')"), 0);
    EXPECT_EQ(db->execute("insert into keyword (keyword) values ('重要')"), 0);
    // Only the row that already holds the key can take it; the others are left as they were.
    EXPECT_EQ(db->execute("Update keyword Set keyword = '計画'"), 1);
    EXPECT_EQ(db->openRecordset("keyword")->recordCount(), 3);
    // The same insert that was dropped silently above raises an error once kFailOnError is given.
    // A SELECT is refused by execute even without that option.
    EXPECT_EQ(errorOf([&] { db->execute("INSERT INTO keyword (keyword) VALUES ('重要')", kFailOnError); }), kDuplicateKey);
    EXPECT_EQ(errorOf([&] { db->execute("SELECT * FROM spot"); }), kSelectExecuted);
}

TEST(JetSql, AdoDialectStatementsOfTheDirectories) {
    auto db = guideFixture();
    // Shows how the column types of the DDL arrive in the table definition: varchar(4) is a text
    // of size 4, long is kLong and short is kInteger.
    const TableDef point = db->tableDef("Point");
    EXPECT_EQ(point.field("L1")->type, kText);
    EXPECT_EQ(point.field("L1")->size, 4);
    EXPECT_EQ(point.field("Longitude")->type, kLong);
    EXPECT_EQ(point.field("PrefCode")->type, kInteger);
    EXPECT_EQ(point.field("NamePronounce")->size, 140);
    ASSERT_NE(db->tableDef("Category").index("Category01"), nullptr);

    // L4 is null in all Category rows, so the case with '%%%' finds nothing, however wide its
    // pattern. The range test is strict: the second point has Longitude 300, and 300 > 300 fails,
    // which leaves only the first. '_フェ' needs exactly one character before フェ.
    struct Case {
        const char* sql;
        Names names;
    } cases[] = {
        {"SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2", {"飲食", "カフェ"}},
        {"SELECT L1,L2,Name FROM Category WHERE L3='0' ORDER BY L1,L2 ", {"飲食", "カフェ"}},
        {"SELECT * FROM Point WHERE L5 = '0'AND Name LIKE '東京%'", {"東京カフェ"}},
        {"SELECT * FROM Point WHERE L2 = '2' AND L3 LIKE '3' AND L5 = '0'AND NamePronounce LIKE 'ｵｵｻｶ%'", {"大阪喫茶"}},
        {"SELECT * FROM Category WHERE L4 = '0' AND Name LIKE '%%%'", {}},
        {"SELECT * FROM Category WHERE Name LIKE '_フェ'", {"カフェ"}},
        {"SELECT * FROM Category WHERE Name LIKE '[かカ]%'", {"カフェ"}},
        {"SELECT * FROM Point WHERE  300 > Longitude AND Longitude > 50 AND  500 > Latitude AND Latitude > 100",
         {"東京カフェ"}},
        {"SELECT * FROM Point WHERE TK99SearchGenreCode != 'TK01'", {"大阪喫茶"}},
        {"SELECT * FROM Point WHERE PrefCode != 13", {"大阪喫茶"}},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(column(*db, c.sql), c.names) << c.sql;
        } catch (const Error& e) {
            ADD_FAILURE() << c.sql << ": " << e.what();
        }
    }
    // count(*) reads as a Long, as the directories read it.
    auto count = db->openRecordset("SELECT count(*) FROM Point WHERE L5 = '0'", kOpenForwardOnly);
    EXPECT_EQ(count->field(0).type, kLong);
    EXPECT_EQ(count->value(0).vt, com::VT_I4);
    // Both Point rows have L5 = '0'.
    EXPECT_EQ(count->value(0).lVal, 2);

    // Only the row with L1 '1' and L2 '2' goes; the one with L2 '0' shares L1 but stays.
    EXPECT_EQ(db->execute("DELETE * FROM Category WHERE L1='1' AND L2='2'", kFailOnError | kConsistent), 1);
    db->execute("DROP INDEX Category01 ON Category", kFailOnError);
    // Looking up an index that does not exist gives a null pointer, not an error, so the earlier
    // check for the same index had to be that it was not null.
    EXPECT_EQ(db->tableDef("Category").index("Category01"), nullptr);
}

TEST(JetSql, DateLiteralsCompareWithDateColumns) {
    auto db = recordFixture();
    // The same instant as a bound variant.
    EXPECT_EQ(errorOf([&] { db->openRecordset("SELECT * FROM spot WHERE create_date = ?"); }), kTooFewParameters);
    {
        // parameterValue turns each variant into the form in which the database stores it. The row
        // was inserted with #3/5/1999 0:0:0#, so finding it by March 5 shows that the month comes
        // first in such a literal and that both ways lead to the same stored date.
        auto rs = db->openRecordset("SELECT * FROM spot WHERE create_date = ? AND select_flag = ?", kOpenSnapshot, 0,
                                    {parameterValue(com::Variant(com::Date{*com::makeDate(1999, 3, 5)})),
                                     parameterValue(com::Variant(true))});
        ASSERT_EQ(rs->recordCount(), 1);
        EXPECT_EQ(rs->value("name").toString(), "東京タワー");
    }
    auto rs = db->openRecordset("SELECT create_date FROM spot WHERE name = 'Tokyo Station'", kOpenSnapshot);
    EXPECT_EQ(rs->value(0).vt, com::VT_DATE);
    // An exact comparison works because the literal's time of 12:30:00 must give the very number
    // that makeDate computes.
    EXPECT_EQ(rs->value(0).date, *com::makeDate(2000, 3, 5, 12, 30, 0));
    // Date literals between # signs keep their meaning in the ADO dialect. The range spans the
    // whole day and so includes 12:30.
    db->setDialect(Dialect::Ado);
    EXPECT_EQ(column(*db, "SELECT * FROM spot WHERE create_date >= #03/05/2000 0:0:0# AND create_date <= "
                          "#03/05/2000 23:59:59#"),
              Names{"Tokyo Station"});
}

// An unknown column counts as a parameter without a value, as in Jet, hence kTooFewParameters and
// not a syntax error. The table _dao_queries is reported as missing, so statements cannot reach it
// by name.
TEST(JetSql, RefusedTexts) {
    auto db = recordFixture();
    struct Case {
        const char* sql;
        int error;
    } cases[] = {
        {"SELECT * FROM spot; DELETE * FROM spot", kAfterEnd},
        {"SELECT * FROM spot WHERE name = 'open", kSyntaxError},
        {"SELECT * FROM spot WHERE name = \"open", kSyntaxError},
        {"SELECT * FROM spot WHERE nosuchcolumn = 1", kTooFewParameters},
        {"SELECT * FROM nowhere", kNoSuchTable},
        {"SELECT * FROM spot WHERE", kSyntaxError},
        {"SELECT * FROM _dao_queries", kNoSuchTable},
        {"PRAGMA writable_schema = 1", kSyntaxError},
        {"SELECT * FROM spot WHERE create_date = #13/45/2000#", kSyntaxError},
        {"SELECT * FROM spot WHERE name = $x", kSyntaxError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { db->openRecordset(c.sql); }), c.error) << c.sql;
    }
    // Still five rows: the DELETE after the semicolon in the first case did not run.
    EXPECT_EQ(db->openRecordset("spot")->recordCount(), 5);
}

TEST(JetSql, BoundValueWithQuotesAndPercentMatchesOnlyItself) {
    auto db = recordFixture();
    // The text holds both kinds of quote, a percent sign, a semicolon and a comment mark. Each
    // would change the statement if the value were pasted into it as it stands.
    const std::string tricky = "it's 100% \"true\"'; DELETE * FROM spot; --";
    // Two near neighbours are stored beside it. They share its beginning, so a comparison by
    // prefix would return more than the one row expected.
    for (const std::string& w : {tricky, std::string("it's 100"), std::string("it's 100 and more")})
        db->execute("INSERT INTO keyword (keyword) VALUES (?)", kFailOnError, {Value::text(w)});
    auto rs = db->openRecordset("SELECT * FROM keyword WHERE keyword = ?", kOpenSnapshot, 0,
                                {parameterValue(com::Variant(tricky))});
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toString(), tricky);
    // The DELETE inside the value was treated as data.
    EXPECT_EQ(db->openRecordset("spot")->recordCount(), 5);
    // The literal writer doubles the quote of its dialect.
    EXPECT_EQ(jetTextLiteral("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(jetTextLiteral("it's", Dialect::Ado), "'it''s'");
    // The same text written as a literal must find the same row as the bound value did.
    EXPECT_EQ(column(*db, "SELECT * FROM keyword WHERE keyword = " + jetTextLiteral(tricky), 0), Names{tricky});
}

TEST(LikeMatching, JetLikeOnAFileOpenedAgain) {
    // Like must keep Jet's meaning on a file opened (not only on one just created), read-only too.
    {
        auto db = Database::create(dbPath("like.dbs"));
        db->execute("CREATE TABLE t ( name varchar(80) null )");
        // The first two names differ only where one has a percent sign and the other a zero, so a
        // pattern that takes % as a wildcard finds both, and one that takes it literally finds
        // one.
        for (const char* n : {"50%引き", "500引き", "ｶﾌｪ"})
            db->execute("INSERT INTO t (name) VALUES (?)", kFailOnError, {Value::text(n)});
        db->close();
    }
    // The file is opened once for writing and once read-only, and the matching has to work alike
    // in both.
    for (bool readOnly : {false, true}) {
        auto db = Database::open(dbPath("like.dbs"), false, readOnly, "");
        db->setDialect(Dialect::Ado);
        // Brackets make the middle percent sign literal while the outer two remain wildcards, so
        // "500引き" must not match.
        EXPECT_EQ(column(*db, "SELECT name FROM t WHERE name LIKE '%[%]%'", 0), Names{"50%引き"}) << readOnly;
        EXPECT_EQ(column(*db, "SELECT name FROM t WHERE name LIKE 'カフェ'", 0), Names{"ｶﾌｪ"}) << readOnly;
        // The dialect can change on an open database. From here * is the wildcard, and [%] still
        // means the sign itself.
        db->setDialect(Dialect::Dao);
        EXPECT_EQ(column(*db, "SELECT name FROM t WHERE name Like \"50[%]*\"", 0), Names{"50%引き"}) << readOnly;
    }
}

// Half-width ｶﾞ is two characters, a base and a voiced mark, but has to match the single ガ. Plain
// カ must not, so the mark is joined to its base and not dropped. A full-width １ counts as a digit
// for #. In the ADO cases * is an ordinary character: "a*" does not match "abc".
TEST(LikeMatching, FoldsCaseWidthAndKana) {
    struct Case {
        const char* text;
        const char* pattern;
        Dialect dialect;
        bool match;
    } cases[] = {
        {"ABC", "abc", Dialect::Dao, true},
        {"ＡＢＣ", "abc", Dialect::Dao, true},
        {"ａｂｃ", "ABC", Dialect::Dao, true},
        {"ｶﾀｶﾅ", "カタカナ", Dialect::Dao, true},
        {"ひらがな", "ヒラガナ", Dialect::Dao, true},
        {"ｶﾞｲﾄﾞ", "ガイド", Dialect::Dao, true},
        {"カイト", "ガイド", Dialect::Dao, false},
        {"a1", "a#", Dialect::Dao, true},
        {"a１", "a#", Dialect::Dao, true},
        {"ab", "a#", Dialect::Dao, false},
        {"abc", "a?c", Dialect::Dao, true},
        {"a*c", "a[*]c", Dialect::Dao, true},
        {"abc", "a[*]c", Dialect::Dao, false},
        {"xyz", "*y*", Dialect::Dao, true},
        {"xyz", "[!x]*", Dialect::Dao, false},
        {"50%", "50[%]", Dialect::Ado, true},
        {"500", "50[%]", Dialect::Ado, false},
        {"東京都港区", "%港%", Dialect::Ado, true},
        {"とうきょう", "トウ%", Dialect::Ado, true},
        {"a_b", "a_b", Dialect::Ado, true},
        {"a*b", "a%", Dialect::Ado, true},
        {"abc", "a*", Dialect::Ado, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jetLike(c.text, c.pattern, c.dialect), c.match) << c.text << " ~ " << c.pattern;
    }
    // Full-width letters become lower-case ASCII, the wide space becomes a plain one, and
    // half-width katakana becomes full-width. The result is a string of 32-bit characters.
    EXPECT_EQ(foldForMatching("Ｔｏｋｙｏ　ﾀﾜｰ"), U"tokyo タワー");
}

TEST(Dynasets, OverAJoinEditAndDeleteTheSpotTable) {
    auto db = recordFixture();
    auto rs = db->openRecordset("SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                                "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;");
    // The dynaset can be updated although it reads from a join, because all the columns it selects
    // belong to spot.
    ASSERT_TRUE(rs->canUpdate());
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->field(rs->fieldIndex("create_date")).type, kDate);
    // The rows are spots 1, 3 and 4. This move reaches spot 3, which is renamed, and the next one
    // reaches spot 4, which is deleted. Both changes must appear in the table itself, with the
    // attrib rows left out of it.
    rs->moveNext();
    rs->edit();
    rs->setValue("name", com::Variant("カフェ改"));
    rs->update();
    rs->moveNext();
    rs->deleteRecord();
    EXPECT_EQ(column(*db, "SELECT * FROM spot ORDER BY spot_id"),
                     (Names{"東京タワー", "Tokyo Station", "カフェ改", "it's 7"}));
    // Values are read live: a change made elsewhere shows on the next read.
    db->execute("UPDATE spot SET name = 'changed' WHERE spot_id = 1", kFailOnError);
    rs->moveFirst();
    EXPECT_EQ(rs->value("name").toString(), "changed");

    // With columns from both tables there is no single table to write to, so the recordset opens
    // but refuses edit.
    auto mixed = db->openRecordset("SELECT attrib.attrib_name, spot.name FROM attrib INNER JOIN spot ON "
                                   "attrib.attrib_id = spot.attrib_id");
    EXPECT_FALSE(mixed->canUpdate());
    EXPECT_EQ(errorOf([&] { mixed->edit(); }), kReadOnly);
    EXPECT_FALSE(db->openRecordset("SELECT * FROM spot", kOpenSnapshot)->canUpdate());
    // A forward-only recordset may go on to the next row but not back.
    auto forward = db->openRecordset("SELECT * FROM spot", kOpenForwardOnly);
    forward->moveNext();
    EXPECT_EQ(errorOf([&] { forward->movePrevious(); }), kOperationNotSupported);
}

// A row reader reads its rows as it moves; the connection writes and reads between its rows.
TEST(RowReaders, ReadRowsOneAtATimeWhileTheConnectionWorksBetween) {
    auto db = recordFixture();
    // The expected ids come from a snapshot, which gives the row reader an independent result to
    // be compared with.
    std::vector<int32_t> want;
    for (auto all = db->openRecordset("SELECT spot_id FROM spot ORDER BY spot_id", kOpenSnapshot); !all->eof();
         all->moveNext())
        want.push_back(all->value(0).toInt32());
    // With fewer rows the write below would not fall between reads with more rows still to come.
    ASSERT_GT(want.size(), 2u);
    auto reader = openRowReader(*db, "SELECT spot_id, name FROM spot ORDER BY spot_id");
    ASSERT_FALSE(reader->eof());
    // A reader cannot know the total in advance: recordCount is the number of rows reached so far,
    // 1 after opening and the full number only at the end.
    EXPECT_EQ(reader->recordCount(), 1);
    std::vector<int32_t> ids;
    for (; !reader->eof(); reader->moveNext()) {
        ids.push_back(reader->value("spot_id").toInt32());
        // The write happens once, after the first row. It changes that row's name, not the sort
        // key, so the ids still to be read are the same as before.
        if (ids.size() == 1) {
            db->execute("UPDATE spot SET name = 'between' WHERE spot_id = 1", kFailOnError);
            EXPECT_EQ(column(*db, "SELECT name FROM spot WHERE spot_id = 1"), (Names{"between"}));
        }
    }
    EXPECT_EQ(ids, want);
    EXPECT_EQ(reader->recordCount(), static_cast<int64_t>(want.size()));
    EXPECT_EQ(errorOf([&] { reader->movePrevious(); }), kOperationNotSupported);
    // Jet's text is translated as a recordset's is; an empty result has no current row.
    auto tokyo = openRowReader(*db, "SELECT name FROM spot WHERE name Like 'Tokyo*'");
    ASSERT_FALSE(tokyo->eof());
    EXPECT_EQ(tokyo->value(0).toString(), "Tokyo Station");
    tokyo->moveNext();
    EXPECT_TRUE(tokyo->eof());
    // An empty result is already at its end when it is opened.
    EXPECT_TRUE(openRowReader(*db, "SELECT name FROM spot WHERE spot_id = 99")->eof());
    // A text written into the SELECT is bound where the kept statement lifted it out.
    for (const char* name : {"Tokyo Station", "between"}) {
        // Both rounds run a statement that differs only in its quoted text, so the second one must
        // not return the first one's row. The name "between" exists because spot 1 was renamed
        // while the first reader was running.
        auto named = openRowReader(*db, std::string("SELECT spot_id, name FROM spot WHERE name = '") + name + "'");
        ASSERT_FALSE(named->eof()) << name;
        EXPECT_EQ(named->value("name").toString(), name);
    }
}

TEST(Dynasets, KeywordsAppendedAndFound) {
    auto db = recordFixture();
    auto rs = db->openRecordset("SELECT * FROM keyword");
    ASSERT_TRUE(rs->canAppend());
    // A search without a hit sets noMatch, and a new row can still be added afterwards.
    rs->findFirst("keyword = '進行中'");
    EXPECT_TRUE(rs->noMatch());
    rs->addNew();
    rs->setValue("keyword", com::Variant("進行中"));
    rs->update();
    // The appended word joins the three from the fixture, and the dynaset finds it without being
    // opened again.
    EXPECT_EQ(rs->recordCount(), 4);
    rs->findFirst("keyword = '進行中'");
    ASSERT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->value(0).toString(), "進行中");
    // The next search starts from the place of a deleted row. 重要 is now the last word, so findNext
    // finds nothing even with a pattern that matches any text.
    rs->deleteRecord();
    rs->findFirst("keyword = ?", {Value::text("重要")});
    EXPECT_FALSE(rs->noMatch());
    rs->findNext("keyword Like \"*\"");
    EXPECT_TRUE(rs->noMatch());
    // Searching backwards from 重要 passes 個人用, which does not match, and reaches 計画.
    rs->findPrevious("keyword Like \"計*\"");
    EXPECT_EQ(rs->value(0).toString(), "計画");
    for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
        // The condition uses the name the query gives its column, not the table's own name, and
        // this has to work for both types of recordset.
        auto aliased = db->openRecordset("SELECT keyword AS word FROM keyword", type);
        aliased->findLast("word <> '計画'");
        EXPECT_EQ(aliased->value(0).toString(), "重要") << type;
        aliased->findFirst("word Like \"*人*\"");
        EXPECT_EQ(aliased->value(0).toString(), "個人用") << type;
    }
}

TEST(StoredQueries, SetReadBackRefusedAndReplaced) {
    const char* listText = "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id;";
    {
        // The inner block destroys the database at its end, so the checks after it read what was
        // saved in the file and not what was still in memory.
        auto db = recordFixture();
        auto q = db->createQueryDef("spot_list", listText);
        EXPECT_TRUE(q->stored());
        // Query names differ by case: "Abc" and "abc" are two queries, and "ABC" below names
        // neither. This is unlike table fields, which are found whatever the case.
        db->createQueryDef("Abc", "SELECT * FROM keyword");
        db->createQueryDef("abc", "SELECT * FROM link");
        // Without a name the query is temporary: it can run, here removing the one link of record
        // 2, but it does not appear in the list of names.
        auto temp = db->createQueryDef({}, "DELETE * FROM link WHERE link_record_id = 2");
        EXPECT_TRUE(temp->temporary());
        EXPECT_EQ(temp->execute(), 1);
        EXPECT_EQ(errorOf([&] { db->createQueryDef("spot_list", "SELECT * FROM spot"); }), kObjectExists);
    }
    auto db = Database::open(dbPath("spots.dbm"));
    EXPECT_EQ(db->queryNames(), (Names{"Abc", "abc", "spot_list"}));
    EXPECT_FALSE(db->hasQuery("ABC"));
    EXPECT_EQ(errorOf([&] { db->deleteQueryDef("ABC"); }), kItemNotFound);
    auto q = db->queryDef("spot_list");
    // The text comes back exactly as it was given, line breaks and closing semicolon included.
    EXPECT_EQ(q->sql(), listText);
    EXPECT_EQ(q->openRecordset()->recordCount(), 5);
    EXPECT_EQ(db->openRecordset("spot_list")->recordCount(), 5);
    // spot.* stands for the seven columns of spot; the columns of attrib are not among them.
    EXPECT_EQ(q->fields().size(), 7u);

    // A text that is refused must leave the stored one as it was, both in this object and, as the
    // reopening below shows, in the file.
    EXPECT_EQ(errorOf([&] { q->setSql("SELECT * FROM spot WHERE nosuchcolumn = 1"); }), kTooFewParameters);
    EXPECT_EQ(errorOf([&] { q->setSql("SELECT * FROM spot WHERE name = 'x"); }), kSyntaxError);
    EXPECT_EQ(q->sql(), listText);
    // The assignment on the next line opens the file before it releases the old database, so the
    // old one is closed first. The query object belongs to the closed database and is fetched
    // again.
    db->close();
    db = Database::open(dbPath("spots.dbm"));
    q = db->queryDef("spot_list");
    EXPECT_EQ(q->sql(), listText);
    const std::string search = "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                               "WHERE ((spot.name) Like \"*京*\")\r\nORDER BY spot.name";
    q->setSql(search);
    db->close();
    db = Database::open(dbPath("spots.dbm"));
    EXPECT_EQ(db->queryDef("spot_list")->sql(), search);
    // The query is opened by its name. Only 東京タワー contains 京.
    EXPECT_EQ(column(*db, "spot_list"), Names{"東京タワー"});
    db->deleteQueryDef("abc");
    EXPECT_EQ(db->queryNames(), (Names{"Abc", "spot_list"}));
}

TEST(JetSql, ColumnsNamedLikeSqlWords) {
    auto db = Database::create(dbPath());
    db->appendTableDef(everyTypeTable());
    // The columns default and left have names that are also SQL words. They must work bare as well
    // as in brackets, in column lists, SET, WHERE and ORDER BY.
    db->execute("INSERT INTO Sample (default, left, caption) VALUES (True, 5, 'x')", kFailOnError);
    db->execute("INSERT INTO Sample ([default], [left], caption) VALUES (False, 7, 'y')", kFailOnError);
    db->execute("UPDATE Sample SET default = True, caption = 'z' WHERE left = 7", kFailOnError);
    // After the update both rows have default True, and descending order puts the one with left 7
    // first. The edit below therefore sets that row to False, and exactly one such row is found
    // afterwards.
    auto rs = db->openRecordset("SELECT Sample.left, default, caption FROM Sample WHERE default = True ORDER BY left DESC");
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->value("left").lVal, 7);
    EXPECT_EQ(rs->value("caption").toString(), "z");
    EXPECT_TRUE(rs->canUpdate());
    rs->edit();
    rs->setValue("default", com::Variant(false));
    rs->update();
    EXPECT_EQ(db->openRecordset("SELECT * FROM Sample WHERE default = False")->recordCount(), 1);
    // LEFT is the join keyword here, while Sample.left is a column. Each of the two rows matches
    // only itself, so the result has two rows.
    EXPECT_EQ(db->openRecordset("SELECT * FROM Sample LEFT JOIN Sample AS s2 ON Sample.left = s2.left")->recordCount(), 2);
}

TEST(StoredQueries, TheRecordDatabaseQueriesRun) {
    auto db = recordFixture();
    // The object table stays empty: its queries have to open and count 0.
    TableDef object;
    object.name = "object";
    object.fields = {field("object_id", kLong, 17), field("object_type", kLong, 33), field("create_date", kDate, 33),
                     field("name", kText, 34, false, true)};
    object.indexes = {primaryKey("object_id")};
    db->appendTableDef(object);
    const std::pair<const char*, const char*> queries[] = {
        {"spot_list", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id;"},
        {"spot_search", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                        "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name"},
        {"spot_view", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                      "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;"},
        {"spot_convert", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                         "ORDER BY spot.spot_id;"},
        {"object_list", "SELECT object.*\r\nFROM object;"},
        {"object_search", "SELECT object.*\r\nFROM object\r\nWHERE ((object.create_date)=0)\r\nORDER BY object.object_id;"},
        {"object_view", "SELECT object.*\r\nFROM object;"},
        {"object_convert", "SELECT object.*\r\nFROM object;"},
        {"link_record", "SELECT link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=0) AND ((link.link_record_id)=0)) "
                        "OR (((link.linked_table_id)=0) AND ((link.linked_record_id)=0)));"},
    };
    // link_record with every number 0 finds the two text links (their linked ids are 0).
    const int64_t counts[] = {5, 0, 3, 5, 0, 0, 0, 0, 2};
    // counts runs parallel to queries, so a new query needs its number at the same place. A
    // create_date of 0 occurs in no spot, which gives spot_search 0 rows; spot_view keeps the
    // three spots of the selected attrib.
    for (size_t i = 0; i < std::size(queries); ++i) db->createQueryDef(queries[i].first, queries[i].second);
    for (size_t i = 0; i < std::size(queries); ++i) {
        auto rs = db->queryDef(queries[i].first)->openRecordset();
        EXPECT_EQ(rs->recordCount(), counts[i]) << queries[i].first;
        // A query can be updated even when it has no rows, as spot_search shows.
        EXPECT_TRUE(rs->canUpdate()) << queries[i].first;
    }
}

// A term that names a column by its position: only bare numbers of the statement's own ORDER BY and
// GROUP BY count, not numbers in expressions, quotes, brackets, subqueries or LIMIT.
TEST(ColumnPositionTerms, OnlyBareNumbersOfTheStatementsOwnSortAndGrouping) {
    // In the third case two spaces and a line break inside the clause must not hide the 10. The
    // numbers after LIMIT are not sort terms, [1] is a column whose name is 1, and border and
    // byline contain the words order and by without starting a clause.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"SELECT a, b, c FROM t ORDER BY 3, 2", {"3", "2"}},
        {"SELECT a, b FROM t ORDER BY 2 DESC, a", {"2"}},
        {"SELECT a FROM t order  by\r\n10 asc", {"10"}},
        {"SELECT a, count(*) FROM t GROUP BY 1 HAVING count(*) > 1 ORDER BY 2", {"1", "2"}},
        {"SELECT a FROM t ORDER BY [1], '2', \"3\"", {}},
        {"SELECT a FROM t ORDER BY a + 1, 1 + a", {}},
        {"SELECT a FROM t ORDER BY a LIMIT 5, 10", {}},
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY 1)", {}},
        {"SELECT 3, a FROM t WHERE a = 2", {}},
        {"SELECT a FROM t WHERE b = 'ORDER BY 1'", {}},
        {"SELECT border, byline FROM t ORDER BY byline", {}},
    };
    for (const auto& [sql, want] : cases) {
        std::vector<std::string> got;
        // A term is given as an offset and a length in the text, so the caller can cut it out or
        // replace it in place. In the first case these are 31 and 34, each with length 1, which
        // cut out "3" and "2".
        for (const auto& [at, length] : columnPositionTerms(sql)) got.push_back(sql.substr(at, length));
        EXPECT_EQ(got, want) << sql;
    }
}
