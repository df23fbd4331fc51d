/*
 * Creates a database file for each test, fills it through recordsets or SQL, and reads it back
 * through table, snapshot or dynaset recordsets to check values, positions and error numbers. A
 * recordset write runs in a fixed order: addNew or edit, then setValue, then update, after which
 * lastModified gives the bookmark of the written row. Expected failures go through errorOf, whose
 * result is compared with one of the library's error constants. The tests share no rows, only the
 * helpers that build the tables, so the counts and counter values they expect start from empty
 * tables.
 */
#include "platform/dao/recordset.h"
#include "platform/dao/querydef.h"

#include "platform/dao/tests/test_schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace dao;
using namespace dao_test;

namespace {

// The caller owns the database. Both tables come back empty, which the tests rely on when they
// expect the first counter value to be 1 and the first record count to be 0.
std::unique_ptr<Database> sampleDatabase() {
    auto db = Database::create(dbPath());
    db->appendTableDef(everyTypeTable());
    db->appendTableDef(keywordTable());
    return db;
}

// Here n counts copies, not bytes. repeat("あ", 255) is 255 characters but 765 bytes in UTF-8, so a
// field limit of 255 that counted bytes would refuse it. Zero or a negative n gives an empty
// string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// The written variant and the expected one may differ in type, because a field converts what it is
// given: an int32_t 255 put into "small" must come back as a VT_UI1.
TEST(Values, EveryTypeIsWrittenAndReadBack) {
    auto db = sampleDatabase();
    // The leading zero byte would cut the array short if it were handled as a C string, and 0xff
    // and 0x80 would show a sign error.
    const std::vector<uint8_t> bytes = {0, 1, 2, 0xff, 0x80};
    struct Case {
        const char* field;
        com::Variant written;
        com::VARTYPE readType;
        com::Variant expected;
    } cases[] = {
        {"flag", com::Variant(true), com::VT_BOOL, com::Variant(true)},
        {"small", com::Variant(int32_t(255)), com::VT_UI1, com::Variant(uint8_t(255))},
        {"short_num", com::Variant(int32_t(-32768)), com::VT_I2, com::Variant(int16_t(-32768))},
        {"long_num", com::Variant(int32_t(2147483647)), com::VT_I4, com::Variant(int32_t(2147483647))},
        {"money", com::Variant(com::CY{int64_t(1) << 50}), com::VT_CY, com::Variant(com::CY{int64_t(1) << 50})},
        {"money", com::Variant(com::CY{-(int64_t(1) << 50)}), com::VT_CY, com::Variant(com::CY{-(int64_t(1) << 50)})},
        {"money", com::Variant(com::CY{123456789}), com::VT_CY, com::Variant(com::CY{123456789})},
        {"single_num", com::Variant(1.25f), com::VT_R4, com::Variant(1.25f)},
        {"double_num", com::Variant(-1e300), com::VT_R8, com::Variant(-1e300)},
        {"stamp", com::Variant(com::Date{36525.5}), com::VT_DATE, com::Variant(com::Date{36525.5})},
        {"name", com::Variant(repeat("あ", 255)), com::VT_BSTR, com::Variant(repeat("あ", 255))},
        {"memo", com::Variant(repeat("長い文", 2000)), com::VT_BSTR, com::Variant(repeat("長い文", 2000))},
        {"blob", com::Variant(com::SafeArray::fromBytes(bytes)), com::VT_ARRAY | com::VT_UI1,
         com::Variant(com::SafeArray::fromBytes(bytes))},
        {"default", com::Variant(true), com::VT_BOOL, com::Variant(true)},
        {"left", com::Variant(int32_t(-5)), com::VT_I4, com::Variant(int32_t(-5))},
        {"caption", com::Variant("見出し"), com::VT_BSTR, com::Variant("見出し")},
        // Null everywhere but Yes/No, which reads No.
        {"long_num", com::Variant::null(), com::VT_NULL, com::Variant::null()},
        {"name", com::Variant::null(), com::VT_NULL, com::Variant::null()},
        {"blob", com::Variant::null(), com::VT_NULL, com::Variant::null()},
        {"blob", com::Variant(com::SafeArray::fromBytes({})), com::VT_ARRAY | com::VT_UI1,
         com::Variant(com::SafeArray::fromBytes({}))},
        {"name", com::Variant(""), com::VT_BSTR, com::Variant("")},
        {"flag", com::Variant::null(), com::VT_BOOL, com::Variant(false)},
    };
    // Each case adds its own row and sets a single field, so a case cannot pass on a value that an
    // earlier one left behind.
    for (const auto& c : cases) {
        auto rs = db->openRecordset("Sample", kOpenTable);
        rs->addNew();
        rs->setValue(c.field, c.written);
        rs->update();
        // The value must be read from the row just added, so the recordset goes to that row's
        // bookmark before reading.
        rs->setBookmark(rs->lastModified());
        const com::Variant got = rs->value(c.field);
        EXPECT_EQ(got.vt, c.readType) << c.field;
        EXPECT_TRUE(got == c.expected) << c.field << " read " << got.toString();
        // The quick readers say what the variant says.
        const int index = rs->fieldIndex(c.field);
        // The marker shows that textValue leaves its output alone when it returns false. For a
        // Long field text must still be "unchanged", while for a zero-length text it must become
        // empty and the result must be true.
        std::string text = "unchanged";
        const bool isText = rs->textValue(index, text);
        EXPECT_EQ(isText, got.vt == com::VT_BSTR) << c.field;
        EXPECT_EQ(text, isText ? got.toString() : "unchanged") << c.field;
        EXPECT_EQ(rs->isNull(index), got.vt == com::VT_NULL) << c.field;
    }
    // A new row's Yes/No fields hold No; the counter numbers rows from 1.
    auto rs = db->openRecordset("Sample", kOpenTable);
    // The first row is the one the first case added to the empty table, hence counter value 1.
    rs->moveFirst();
    EXPECT_EQ(rs->value("sample_id").lVal, 1);
    rs->addNew();
    rs->update();
    rs->setBookmark(rs->lastModified());
    EXPECT_EQ(rs->value("default").vt, com::VT_BOOL);
    EXPECT_EQ(rs->value("default").boolVal, com::VARIANT_FALSE);
    // rawValue bypasses the variant. The flag of this row was not set, yet it holds the integer 0,
    // not Null.
    EXPECT_EQ(rs->rawValue(rs->fieldIndex("flag")).asInteger(), 0);
}

// The values lie just past limits that the previous test reaches. A CY counts ten-thousandths, so
// 1 << 50 is 112589990684.2624: that amount is accepted there, and one ten-thousandth more
// overflows here, on the negative side as well.
TEST(Values, JetLimitsAndRulesGiveJetErrors) {
    auto db = sampleDatabase();
    struct Case {
        const char* field;
        com::Variant value;
        int error;
    } cases[] = {
        {"money", com::Variant(com::CY{(int64_t(1) << 50) + 1}), kOverflow},
        {"money", com::Variant(com::CY{-(int64_t(1) << 50) - 1}), kOverflow},
        {"name", com::Variant(repeat("x", 256)), kFieldTooSmall},
        {"name", com::Variant(repeat("あ", 256)), kFieldTooSmall},
        {"small", com::Variant(int32_t(256)), kOverflow},
        {"short_num", com::Variant(int32_t(40000)), kOverflow},
        {"long_num", com::Variant("not a number"), kTypeMismatch},
        {"sample_id", com::Variant(int32_t(5)), kFieldNotUpdatable},
    };
    // These errors come from setValue, before any update, so a caller learns at once which field
    // was refused. The counter field is refused because it cannot be written, whatever the number.
    for (const auto& c : cases) {
        auto rs = db->openRecordset("Sample", kOpenTable);
        rs->addNew();
        EXPECT_EQ(errorOf([&] { rs->setValue(c.field, c.value); }), c.error) << c.field;
    }

    // Required, zero length and the unique index, which ignores the case of ASCII letters.
    auto kw = db->openRecordset("keyword", kOpenTable);
    // A failed update does not end the addNew: after kRequired the same pending row takes a value
    // and is saved by the second update. The zero-length text is already refused when it is set,
    // but a missing value shows only on update.
    kw->addNew();
    EXPECT_EQ(errorOf([&] { kw->update(); }), kRequired);
    EXPECT_EQ(errorOf([&] { kw->setValue("keyword", com::Variant("")); }), kZeroLength);
    kw->setValue("keyword", com::Variant("ABC"));
    kw->update();
    kw->addNew();
    // The clash with "ABC" is found by update, not by setValue. The row stays pending after the
    // failure, so cancelUpdate has to drop it, and the next update then finds no edit in progress.
    kw->setValue("keyword", com::Variant("abc"));
    EXPECT_EQ(errorOf([&] { kw->update(); }), kDuplicateKey);
    kw->cancelUpdate();
    EXPECT_EQ(errorOf([&] { kw->update(); }), kUpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { db->execute("INSERT INTO keyword (keyword) VALUES ('')", kFailOnError); }), kZeroLength);
    // Of all these attempts only "ABC" was stored.
    EXPECT_EQ(kw->recordCount(), 1);
}

TEST(TableRecordsets, PositionsSeekAndLastModified) {
    auto db = sampleDatabase();
    for (const char* w : {"計画", "個人用", "重要", "進行中"}) {
        auto rs = db->openRecordset("keyword", kOpenTable);
        rs->addNew();
        rs->setValue(0, com::Variant(w));
        rs->update();
    }
    auto rs = db->openRecordset("keyword", kOpenTable);
    EXPECT_EQ(rs->recordCount(), 4);
    // Table order is insertion order.
    std::vector<std::string> seen;
    // Insertion order differs from key order here: by code point 個人用 would come first and 計画
    // second, so a table recordset that walked the key would fail this comparison.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) seen.push_back(rs->value(0).toString());
    EXPECT_EQ(seen, (std::vector<std::string>{"計画", "個人用", "重要", "進行中"}));
    // The loop has left the recordset past the last row, where both reading and moving further are
    // errors.
    EXPECT_EQ(errorOf([&] { rs->value(0); }), kNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->moveNext(); }), kNoCurrentRecord);
    rs->moveLast();
    // Positions count from 0, so the last of four rows is at 3 and the one before it is the third
    // word.
    EXPECT_EQ(rs->absolutePosition(), 3);
    rs->movePrevious();
    EXPECT_EQ(rs->value(0).toString(), "重要");

    // Seek works on the current index, so setIndex has to come first.
    EXPECT_EQ(errorOf([&] { rs->seek("=", {Value::text("重要")}); }), kNoCurrentIndex);
    rs->setIndex("PrimaryKey");
    rs->seek("=", {Value::text("進行中")});
    EXPECT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->value(0).toString(), "進行中");
    // A failed seek does not keep the row found before it: noMatch is set and the recordset stands
    // at the end.
    rs->seek("=", {Value::text("未決")});
    EXPECT_TRUE(rs->noMatch());
    EXPECT_TRUE(rs->eof());

    // Seek by a Long key, Edit and the last modified row.
    auto sample = db->openRecordset("Sample", kOpenTable);
    // The counter gives these rows sample_id 1, 2 and 3, with left at 0, 10 and 20. The seek for
    // key 2 below therefore finds the middle row.
    for (int i = 0; i < 3; ++i) {
        sample->addNew();
        sample->setValue("left", com::Variant(int32_t(i * 10)));
        sample->update();
    }
    sample->setIndex("PrimaryKey");
    sample->seek("=", {Value::integer(2)});
    ASSERT_FALSE(sample->noMatch());
    sample->edit();
    sample->setValue("name", com::Variant("second"));
    sample->update();
    // Moving to row 1 first makes the bookmark do the work; otherwise the recordset might simply
    // still be on the edited row.
    sample->moveFirst();
    sample->setBookmark(sample->lastModified());
    EXPECT_EQ(sample->value("sample_id").lVal, 2);
    EXPECT_EQ(sample->value("name").toString(), "second");
    // After a delete the recordset stays at the place of the deleted row, where there is no
    // current record. One moveNext leads to row 3 and skips nothing, and the count falls from 3 to
    // 2.
    sample->deleteRecord();
    EXPECT_EQ(errorOf([&] { sample->value(0); }), kNoCurrentRecord);
    sample->moveNext();
    EXPECT_EQ(sample->value("sample_id").lVal, 3);
    EXPECT_EQ(sample->recordCount(), 2);
    // Deleting the last row and moving on reaches the end.
    sample->deleteRecord();
    sample->moveNext();
    EXPECT_TRUE(sample->eof());
    EXPECT_EQ(sample->recordCount(), 1);
}

TEST(TableRecordsets, FieldDescriptions) {
    auto db = sampleDatabase();
    auto rs = db->openRecordset("Sample", kOpenTable);
    // Field names are found without regard to ASCII case, so "MONEY" gives the field declared as
    // money. An unknown name raises an error and does not return an index.
    const FieldInfo& money = rs->field(rs->fieldIndex("MONEY"));
    EXPECT_EQ(money.type, kCurrency);
    EXPECT_EQ(money.size, 8);
    EXPECT_EQ(money.attributes, 33);
    const FieldInfo& id = rs->field(0);
    EXPECT_EQ(id.name, "sample_id");
    EXPECT_EQ(id.attributes, 17);
    EXPECT_EQ(rs->field(rs->fieldIndex("name")).size, 255);
    EXPECT_TRUE(rs->field(rs->fieldIndex("flag")).required);
    EXPECT_EQ(errorOf([&] { rs->fieldIndex("nothing"); }), kItemNotFound);
}

TEST(TableRecordsets, EmptyTablesAndClosedDatabases) {
    auto db = sampleDatabase();
    // With no type given, a plain table name opens as a table recordset. An empty one is at both
    // ends at once, and moving, editing or deleting reports that there is no current record.
    auto rs = db->openRecordset("keyword");
    EXPECT_EQ(rs->type(), kOpenTable);
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(errorOf([&] { rs->moveFirst(); }), kNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->edit(); }), kNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->deleteRecord(); }), kNoCurrentRecord);
    // Nothing has been written through this recordset yet, so there is no bookmark to give.
    EXPECT_EQ(errorOf([&] { rs->lastModified(); }), kNoCurrentRecord);
    // SQL writes meet the same rules as recordset writes.
    EXPECT_EQ(errorOf([&] { db->execute("INSERT INTO Sample (left) VALUES (3000000000)", kFailOnError); }), kOverflow);
    // 256 characters is one more than the field's 255. The value is bound as a parameter, so the
    // limit is also checked on values that are not in the SQL text.
    EXPECT_EQ(errorOf([&] { db->execute("INSERT INTO Sample (name) VALUES (?)", kFailOnError, {Value::text(repeat("y", 256))}); }),
              kFieldTooSmall);
    // Closing the database invalidates recordsets that are still held. The object can still be
    // asked whether it is open, but using it raises kObjectInvalid.
    db->close();
    EXPECT_EQ(errorOf([&] { rs->recordCount(); }), kObjectInvalid);
    EXPECT_FALSE(rs->isOpen());
}

// A dynaset knows its rows by the table's row ids, which it reads before the query's own columns;
// a query sorted by column position must still sort by its own columns, as a snapshot does.
TEST(DynasetRecordsets, SortByColumnPositionAsASnapshotDoes) {
    auto db = Database::create(dbPath());
    db->execute("CREATE TABLE place (name TEXT(20), lon LONG, lat LONG)", kFailOnError);
    const std::vector<std::tuple<const char*, int, int>> rows{
        {"b", 3, 1}, {"a", 1, 2}, {"c", 2, 2}, {"d", 1, 3}, {"e", 3, 3}};
    for (const auto& [name, lon, lat] : rows)
        db->execute("INSERT INTO place VALUES ('" + std::string(name) + "', " + std::to_string(lon) + ", " +
                        std::to_string(lat) + ")",
                    kFailOnError);
    // Joins the first column of each row into one string, so a whole order compares at once. A new
    // recordset already stands on its first row, so no moveFirst is needed.
    const auto names = [&](const std::string& sql, int32_t type) {
        std::string seen;
        auto rs = db->openRecordset(sql, type);
        for (; !rs->eof(); rs->moveNext()) seen += rs->value(0).toString();
        return seen;
    };
    // Sorting by 3, 2 means lat, then lon: b has lat 1, a and c have lat 2 with lon 1 and 2, d and
    // e have lat 3 with lon 1 and 3, giving "bacde". If a leading row id shifted the columns by
    // one, the sort would be by lon, then name, and give "adcbe". The quoted '3' in the last case
    // must not be taken for a position.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"SELECT name, lon, lat FROM place ORDER BY 3, 2", "bacde"},
        {"SELECT name, lon, lat FROM place ORDER BY 3 DESC, 1", "deacb"},
        {"SELECT name, lon, lat FROM place ORDER BY 2,3", "adcbe"},
        {"SELECT name, lon, lat FROM place ORDER BY lat, 2 DESC", "bcaed"},
        {"SELECT name, lon, lat FROM place WHERE name <> '3' ORDER BY [lon], 1 DESC", "daceb"},
    };
    for (const auto& [sql, want] : cases) {
        EXPECT_EQ(names(sql, kOpenSnapshot), want) << sql;
        EXPECT_EQ(names(sql, kOpenDynaset), want) << sql;
    }
    // A stored query sorted by position opens the same way.
    db->createQueryDef("by_place", "SELECT name, lon, lat FROM place ORDER BY 3, 2");
    EXPECT_EQ(names("by_place", kOpenDynaset), "bacde");
}

// A snapshot copies each row out whole: every storage class, a Nul inside a text, a long text, byte
// arrays and Nulls read back as they were written, row by row in order.
TEST(Snapshots, RowsReadBackEveryStorageClassAsWritten) {
    auto db = sampleDatabase();
    // The text with a Nul is built with its length, 3 + 1 + 3 = 7 bytes, because a string made
    // from the bare literal would end at the Nul.
    const std::vector<std::vector<Value>> rows = {
        {Value::integer(7), Value::real(2.5), Value::text(std::string("前\0後", 7)), Value::blob({0, 1, 0xff})},
        {Value(), Value(), Value(), Value()},
        {Value::integer(-2147483647), Value::real(-1e300), Value::text(repeat("長い文", 3000)), Value::blob({0})},
        // Empty is not Null: a zero-length text and a zero-length byte array stay what they are.
        {Value::integer(0), Value::real(0), Value::text(std::string()), Value::blob({})},
    };
    for (const auto& row : rows)
        db->execute("INSERT INTO Sample (long_num, double_num, memo, blob) VALUES (?, ?, ?, ?)", kFailOnError, row);
    // The counter grows with each insert, so sorting by it returns the rows in the order of the
    // list above.
    auto rs = db->openRecordset("SELECT long_num, double_num, memo, blob FROM Sample ORDER BY sample_id", kOpenSnapshot);
    size_t at = 0;
    for (; !rs->eof(); rs->moveNext(), ++at) {
        // Stops before rows[at] is read out of range if the query returns too many rows; the check
        // after the loop catches too few.
        ASSERT_LT(at, rows.size());
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rs->rawValue(c), rows[at][static_cast<size_t>(c)]) << at << "," << c;
    }
    EXPECT_EQ(at, rows.size());
}

// A dynaset reads its rows a block at a time: over several blocks in key order other than the
// table's, moving forward, back and by position, every row shows its own values; a change made
// through the connection shows at once in a row already read, another connection's shows once
// the dynaset reads that block again, and a row deleted meanwhile is reported deleted.
TEST(DynasetRecordsets, RowsReadInBlocksKeepTheirOwnValues) {
    auto db = Database::create(dbPath());
    db->execute("CREATE TABLE place (code LONG, name TEXT(20))", kFailOnError);
    constexpr int kRows = 150;  // two blocks and part of a third
    db->beginTrans();
    // 37 and 150 have no common factor, so i * 37 % 150 gives each code from 0 to 149 once, in
    // mixed order: 0, 37, 74, 111, 148, 35 and so on. Table order and key order thus differ.
    for (int i = 0; i < kRows; ++i)
        db->execute("INSERT INTO place (code, name) VALUES (?, ?)", kFailOnError,
                    {Value::integer((i * 37) % kRows), Value::text("n" + std::to_string((i * 37) % kRows))});
    db->commitTrans();
    auto rs = db->openRecordset("SELECT code, name FROM place ORDER BY code DESC", kOpenDynaset);
    ASSERT_EQ(rs->recordCount(), kRows);
    // Walks from the first row, so at counts from 0 and must be below the number of rows.
    const auto moveTo = [&](int at) {
        rs->moveFirst();
        for (int i = 0; i < at; ++i) rs->moveNext();
    };
    // The sort is descending, so position p shows code 149 - p. Ending at -1 proves that all 150
    // rows were seen once.
    int expected = kRows - 1;
    for (; !rs->eof(); rs->moveNext(), --expected) {
        ASSERT_EQ(rs->value(0).lVal, expected);
        ASSERT_EQ(rs->value(1).toString(), "n" + std::to_string(expected));
    }
    EXPECT_EQ(expected, -1);
    rs->moveLast();
    for (expected = 0; !rs->bof(); rs->movePrevious(), ++expected) ASSERT_EQ(rs->value(0).lVal, expected);
    // The jumps go both ways, and each is checked against 149 - at: position 70 must show code 79,
    // and position 3 code 146.
    for (int at : {70, 3, 149, 64, 63, 128}) {
        moveTo(at);
        ASSERT_EQ(rs->absolutePosition(), at);
        EXPECT_EQ(rs->value("code").lVal, kRows - 1 - at) << at;
    }
    // Row 3 (code 146) has been read; this connection changes it and deletes the next one.
    moveTo(3);
    db->execute("UPDATE place SET name = 'changed' WHERE code = 146", kFailOnError);
    EXPECT_EQ(rs->value("name").toString(), "changed");
    db->execute("DELETE FROM place WHERE code = 145", kFailOnError);
    rs->moveNext();
    // The deleted row keeps its place in the dynaset: reading it is an error, and the next move
    // goes on to code 144.
    EXPECT_EQ(errorOf([&] { rs->value("name"); }), kRecordDeleted);
    rs->moveNext();
    EXPECT_EQ(rs->value("code").lVal, 144);
    // Another connection's change shows when the block is read again, as a block away and back.
    Database::open(dbPath())->execute("UPDATE place SET name = 'other' WHERE code = 144", kFailOnError);
    // The other connection was a temporary, gone by the end of its statement. Position 100 shows
    // code 49 and lies a block or more away, so coming back to position 5, code 144, reads that
    // block again.
    moveTo(100);
    EXPECT_EQ(rs->value("code").lVal, 49);
    moveTo(5);
    EXPECT_EQ(rs->value("name").toString(), "other");
    // An edit through the dynaset itself.
    rs->edit();
    rs->setValue("name", com::Variant(std::string("edited")));
    rs->update();
    moveTo(5);
    EXPECT_EQ(rs->value("name").toString(), "edited");
}
