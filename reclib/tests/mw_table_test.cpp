/*
 * The tests run CMwTable's steps through a derived class and check both the result code and what
 * the database holds afterwards. A table object is bound to a database with Create, gets a pending
 * definition with NewTableDef, collects fields and an index, and becomes a real table with
 * AppendTableDef; after that, records are read and written between OpenRecord and CloseRecord. The
 * fixture builds the table "sample" before a test body starts, so the bodies begin with an empty,
 * appended table. Failures are expected as result codes and blank out-parameters, not as
 * exceptions.
 */
#include "reclib/mw_table.h"
#include "reclib/tests/table_fixture.h"

#include "platform/dao/recordset.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace reclib;
using reclib_test::FieldRow;
using reclib_test::fieldsOf;
using reclib_test::IndexRow;
using reclib_test::indexesOf;
using reclib_test::newDatabase;

// A table class of the tests' own, with the steps table classes use made reachable.
class SampleTable : public CMwTable {
public:
    // The default name is the table the fixture builds; a test passes another name to work on a
    // second table, in the same database or in one of its own.
    explicit SampleTable(const std::string& name = "sample") : CMwTable(name) {}
    using CMwTable::AddNew;
    using CMwTable::AppendPrimaryKey;
    using CMwTable::AppendTableDef;
    using CMwTable::CloseRecord;
    using CMwTable::CreateField;
    using CMwTable::DeleteField;
    using CMwTable::DeleteRecord;
    using CMwTable::DeleteTable;
    using CMwTable::Edit;
    using CMwTable::MoveFirst;
    using CMwTable::MoveLast;
    using CMwTable::MoveNext;
    using CMwTable::NewTableDef;
    using CMwTable::OpenRecord;
    using CMwTable::PutCaption;
    using CMwTable::Seek;
    using CMwTable::SetFieldData;
    using CMwTable::Update;

    // A table sample_id (counter), num (Long), label (Text), with captions and its primary key.
    Result Build() {
        // Results are or-ed together, so the later steps run even after a failure, and the total
        // equals kOk, which is 0, only if no step failed.
        Result r = NewTableDef();
        r |= CreateField(TableName(), "sample_id", 4, 17, 0, 0);
        r |= CreateField(TableName(), "num", 4, 33, 0, 0);
        r |= CreateField(TableName(), "label", 10, 34, 0, 1);
        // The key is added while the definition is still pending, so that AppendTableDef writes
        // fields and index together.
        r |= AppendPrimaryKey("sample_id");
        r |= AppendTableDef();
        // Captions must come after AppendTableDef, because PutCaption fails on a pending
        // definition. "label" gets none, which gives the tests a field without a caption to read.
        r |= PutCaption("sample_id", "番号");
        r |= PutCaption("num", "数");
        return r;
    }
    // Appends a record with the number and label.
    Result Add(int32_t num, const std::string& label) {
        Result r = OpenRecord();
        r |= AddNew();
        // sample_id is not set here: the counter fills it. In an empty table three calls give the
        // ids 1, 2 and 3, and the search by key relies on that.
        r |= SetFieldData("num", com::Variant(num));
        r |= SetFieldData("label", com::Variant(label));
        r |= Update();
        r |= CloseRecord();
        return r;
    }
    // num of the record at the position (-1 when there is no current record).
    int32_t NumAt(uint32_t position) {
        // The results of opening and seeking are dropped on purpose: if either leaves no current
        // record, the read below fails and the method returns -1. A stored -1 would look the same,
        // so the tests store other numbers.
        OpenRecord();
        Seek(position);
        com::Variant v;
        const Result r = GetFieldData("num", v);
        CloseRecord();
        return r == kOk ? v.toInt32() : -1;
    }
};

// The build stops here if a table object becomes copyable; two copies would share one open
// definition and recordset.
static_assert(!std::is_copy_constructible_v<CMwTable> && !std::is_copy_assignable_v<CMwTable>);

class MwTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = newDatabase();
        // The table gets a plain pointer and does not own the database, so the database object has
        // to outlive the table's use of it.
        table.Create(db.get());
        ASSERT_EQ(table.Build(), kOk);
    }
    // Declared before the table so that it is destroyed after it; members are destroyed in reverse
    // order.
    std::unique_ptr<dao::Database> db;
    SampleTable table;
};

TEST_F(MwTableTest, FieldsTakeTheSizeOfTheirTypeAndTheGivenRules) {
    // A case pairs a type number with the expected result and the size the field should get.
    // CreateField takes no size, so the size has to follow from the type.
    struct Case {
        int type;
        Result result;
        int size;
    };
    const Case cases[] = {{1, kOk, 1},  {2, kOk, 1},  {3, kOk, 2},  {4, kOk, 4},   {5, kOk, 8},
                          {6, kOk, 4},  {7, kOk, 8},  {8, kOk, 8},  {9, kFieldNotCreated, 0},
                          {10, kOk, 255}, {11, kOk, 0}, {12, kOk, 0}, {0, kFieldNotCreated, 0},
                          {13, kFieldNotCreated, 0}};
    SampleTable typed("typed");
    typed.Create(db.get());
    ASSERT_EQ(typed.NewTableDef(), kOk);
    std::vector<FieldRow> expected;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(c.type);
        // The two flags are derived from the type number to get different mixtures: type 3 sets
        // both, type 4 neither, type 5 the first and type 6 the second.
        EXPECT_EQ(typed.CreateField("typed", name, c.type, 33, c.type % 2, c.type % 3 == 0), c.result) << c.type;
        // A refused type must leave no trace in the pending definition. Types 0, 9 and 13 are
        // refused, so eleven of the fourteen cases are expected in the file.
        if (c.result == kOk) expected.push_back({name, c.type, c.size, 33, c.type % 2 == 1, c.type % 3 == 0, "(none)"});
    }
    // The clash is found while the definition is still pending, and a different type (4 instead of
    // 1) does not make the name acceptable.
    EXPECT_EQ(typed.CreateField("typed", "f1", 4, 33, 0, 0), kFieldNotCreated) << "a name taken twice";
    ASSERT_EQ(typed.AppendTableDef(), kOk);
    EXPECT_EQ(fieldsOf(*db, "typed"), expected);
    EXPECT_EQ(db->tableDef("typed").fields[0].collatingOrder, 1041);

    // On an appended table a field goes to the file at once.
    EXPECT_EQ(typed.CreateField("typed", "late", 10, 34, 0, 1), kOk);
    EXPECT_EQ(fieldsOf(*db, "typed").back(), (FieldRow{"late", 10, 255, 34, false, true, "(none)"}));
    // Type 9 is refused on an appended table just as it was on the pending one.
    EXPECT_EQ(typed.CreateField("typed", "bin", 9, 34, 0, 0), kFieldNotCreated);
    EXPECT_EQ(typed.DeleteField("late"), kOk);
    // "late" is gone again and "bin" was not added, so the count is back at the eleven fields
    // appended at first.
    EXPECT_EQ(fieldsOf(*db, "typed").size(), expected.size());
}

TEST_F(MwTableTest, SchemaAndCaptionsAreReadBack) {
    EXPECT_EQ(fieldsOf(*db, "sample"), (std::vector<FieldRow>{{"sample_id", 4, 4, 17, false, false, "番号"},
                                                              {"num", 4, 4, 33, false, false, "数"},
                                                              {"label", 10, 255, 34, false, true, "(none)"}}));
    // AppendPrimaryKey was given just the field name. The index is called PrimaryKey, the name
    // that a Seek by key has to pass.
    EXPECT_EQ(indexesOf(*db, "sample"), (std::vector<IndexRow>{{"PrimaryKey", "sample_id", true, true, true, false}}));

    int16_t count = 0, type = 0;
    std::string name, caption = "old";
    EXPECT_EQ(table.GetFieldNum(count), kOk);
    EXPECT_EQ(count, 3);
    // Positions start at 0, so 2 is the third and last field and 3 is the first one out of range.
    EXPECT_EQ(table.GetFieldName(2, name), kOk);
    EXPECT_EQ(name, "label");
    EXPECT_EQ(table.GetFieldType(1, type), kOk);
    EXPECT_EQ(type, 4);
    // Field names are found regardless of case.
    EXPECT_EQ(table.GetFieldType("LABEL", type), kOk);
    EXPECT_EQ(type, 10);
    EXPECT_EQ(table.GetCaption(0, caption), kOk);
    EXPECT_EQ(caption, "番号");
    EXPECT_EQ(table.GetCaption("num", caption), kOk);
    EXPECT_EQ(caption, "数");

    // A field without a caption: an empty text and 1. Out of range: the outs as the table says.
    EXPECT_EQ(table.GetCaption("label", caption), kDataAccessError);
    // The variable still held "数" from the call before, so the empty text shows that a failing
    // call overwrites its out-parameter.
    EXPECT_EQ(caption, "");
    EXPECT_EQ(table.GetFieldName(3, name), kDataAccessError);
    EXPECT_EQ(name, "");
    EXPECT_EQ(table.GetFieldType(-1, type), kDataAccessError);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(table.GetFieldType("missing", type), kDataAccessError);
}

TEST_F(MwTableTest, PutCaptionReplacesOrAdds) {
    EXPECT_EQ(table.PutCaption("num", "個数"), kOk);
    EXPECT_EQ(table.PutCaption("label", "名前"), kOk);
    std::string caption;
    EXPECT_EQ(table.GetCaption("num", caption), kOk);
    EXPECT_EQ(caption, "個数");
    EXPECT_EQ(table.GetCaption(2, caption), kOk);
    EXPECT_EQ(caption, "名前");
    // The definition is read from the database and not through the table object, which shows that
    // the captions reached the stored fields.
    const auto fields = db->tableDef("sample").fields;
    EXPECT_EQ(fields[1].properties.size(), 1u) << "replaced, not added twice";
    EXPECT_EQ(fields[2].property("Caption")->asText(), "名前");
    EXPECT_EQ(table.PutCaption("missing", "x"), kDataAccessError);

    // Captions go only on an appended definition.
    SampleTable fresh("fresh");
    fresh.Create(db.get());
    fresh.NewTableDef();
    fresh.CreateField("fresh", "a", 4, 33, 0, 0);
    EXPECT_EQ(fresh.PutCaption("a", "x"), kDataAccessError);
}

TEST_F(MwTableTest, CountingAnEmptyAFilledAndAnUnopenableTable) {
    int32_t count = -1;
    // No recordset is open at this point, so the method has to be able to count without one from
    // the caller.
    EXPECT_EQ(table.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(table.Add(10 + i, "x"), kOk);
    EXPECT_EQ(table.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 3);

    // Bound to a table the file does not have: result 0 and count 0.
    SampleTable missing("nothing");
    missing.Create(db.get());
    EXPECT_EQ(missing.OpenTable(), kDataAccessError);
    // A value other than 0, so that the check below can tell a written 0 from an untouched
    // variable.
    count = 9;
    // The result does not separate an empty table from one that cannot be opened. A caller who
    // needs to know must look at the result of OpenTable.
    EXPECT_EQ(missing.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
}

TEST_F(MwTableTest, SeekByPositionAndByKey) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(table.Add(10 + i, "x"), kOk);
    EXPECT_EQ(table.NumAt(0), 10);
    EXPECT_EQ(table.NumAt(2), 12);
    EXPECT_EQ(table.NumAt(3), -1) << "the record count leaves no current record";
    EXPECT_EQ(table.NumAt(1000), -1);

    ASSERT_EQ(table.OpenRecord(), kOk);
    // An unsigned argument is a position; a signed one with an index name is a key value. With
    // three records, position 3 is past the last one, yet the result is kOk, so success says
    // nothing about a current record.
    EXPECT_EQ(table.Seek(uint32_t{3}), kOk);
    EXPECT_EQ(table.Seek(int32_t{2}, "PrimaryKey"), kOk);
    com::Variant v;
    EXPECT_EQ(table.GetFieldData("num", v), kOk);
    // Key 2 belongs to the second record added, whose number is 10 + 1 = 11.
    EXPECT_EQ(v.toInt32(), 11);
    EXPECT_EQ(table.Seek(int32_t{99}, "PrimaryKey"), kDataAccessError);
    EXPECT_EQ(table.Seek(int32_t{1}, "NoSuchIndex"), kDataAccessError);
    EXPECT_EQ(table.CloseRecord(), kOk);
    EXPECT_EQ(table.Seek(uint32_t{0}), kOk) << "always 0, even without a recordset";
}

TEST_F(MwTableTest, FieldReadsClearTheVariantAndWritesReplaceTheValue) {
    ASSERT_EQ(table.Add(5, "first"), kOk);
    ASSERT_EQ(table.OpenRecord(), kOk);
    ASSERT_EQ(table.MoveFirst(), kOk);
    com::Variant v("a string that must go");
    EXPECT_EQ(table.GetFieldData(2, v), kOk);
    EXPECT_EQ(v.toString(), "first");
    v = com::Variant("held");
    EXPECT_EQ(table.GetFieldData("missing", v), kDataAccessError);
    // The variant held a text before the call, so it is emptied even when the field does not
    // exist.
    EXPECT_TRUE(v.isEmpty());

    // Writing to an existing record needs Edit before the values and Update after them. The fields
    // may be named or given by position; 1 is "num".
    EXPECT_EQ(table.Edit(), kOk);
    EXPECT_EQ(table.SetFieldData("label", com::Variant::null()), kOk);
    EXPECT_EQ(table.SetFieldData(1, com::Variant(int32_t{6})), kOk);
    EXPECT_EQ(table.Update(), kOk);
    // After Update the edited record is still the current one, so it can be read without a new
    // seek.
    EXPECT_EQ(table.GetFieldData("label", v), kOk);
    EXPECT_TRUE(v.isNull());
    // A refused value: the record keeps what it had.
    EXPECT_EQ(table.Edit(), kOk);
    EXPECT_EQ(table.SetFieldData("num", com::Variant("not a number")), kDataAccessError);
    // The field holds 255 characters, so a text of 256 is one too long.
    EXPECT_EQ(table.SetFieldData("label", com::Variant(std::string(256, 'x'))), kDataAccessError);
    // Closing without Update drops the edit that was begun, so the number read next is the 6
    // stored earlier.
    EXPECT_EQ(table.CloseRecord(), kOk);
    EXPECT_EQ(table.NumAt(0), 6);
}

TEST_F(MwTableTest, DeletingAtAPosition) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(table.Add(10 + i, "x"), kOk);
    EXPECT_EQ(table.DeleteRecord(1), kOk);
    EXPECT_EQ(table.NumAt(0), 10);
    // Positions close up after a deletion: 12 moves from position 2 to position 1, which is why
    // deleting at 2 fails next.
    EXPECT_EQ(table.NumAt(1), 12);
    EXPECT_EQ(table.DeleteRecord(2), kDataAccessError) << "no record there";
    EXPECT_EQ(table.DeleteRecord(-1), kDataAccessError);
    int32_t count = 0;
    table.GetRecordNum(count);
    EXPECT_EQ(count, 2);
}

TEST_F(MwTableTest, AReadOnlyDatabaseRefusesWritesWithItsResults) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(table.Add(10 + i, "x"), kOk);
    // The table lets go of its database objects before the database goes away; after the reset its
    // pointer would lead nowhere.
    table.Delete();
    db.reset();
    auto readOnly = dao::Database::open(reclib_test::databasePath(), false, true);
    SampleTable t;
    t.Create(readOnly.get());
    ASSERT_EQ(t.OpenTable(), kOk);
    EXPECT_EQ(t.DeleteRecord(0), kDataAccessError);
    // Add or-s the results of six steps. Equal codes or-ed together give the same code, so the
    // comparison holds however many of them fail.
    EXPECT_EQ(t.Add(1, "x"), kDataAccessError);
    EXPECT_EQ(t.CreateField("sample", "more", 4, 33, 0, 0), kFieldNotCreated);
    EXPECT_EQ(t.PutCaption("num", "x"), kDataAccessError);
    int32_t count = 0;
    EXPECT_EQ(t.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(t.NumAt(1), 11);
}

TEST_F(MwTableTest, AClosedDatabaseGivesResultsNotExceptions) {
    ASSERT_EQ(table.Add(1, "x"), kOk);
    // The database is closed but its object still exists, so the table's pointer stays valid and
    // its calls can report the closed state.
    db->close();
    int32_t count = 5;
    int16_t fields = 0;
    com::Variant v;
    // As with a table that cannot be opened, counting reports success and sets 0, replacing the 5.
    EXPECT_EQ(table.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table.OpenRecord(), kDataAccessError);
    EXPECT_EQ(table.MoveFirst(), kDataAccessError);
    EXPECT_EQ(table.GetFieldData(0, v), kDataAccessError);
    EXPECT_EQ(table.Add(2, "y"), kDataAccessError);
    EXPECT_EQ(table.DeleteRecord(0), kDataAccessError);
    EXPECT_EQ(table.OpenTable(), kDataAccessError);
    EXPECT_EQ(table.CreateField("sample", "z", 4, 33, 0, 0), kFieldNotCreated);
    EXPECT_EQ(table.PutCaption("num", "x"), kDataAccessError);
    EXPECT_EQ(table.DeleteTable("sample"), kDataAccessError);
    // The definition read before the close still answers.
    EXPECT_EQ(table.GetFieldNum(fields), kOk);
    EXPECT_EQ(fields, 3);

    // An object never bound to a database.
    SampleTable unbound;
    EXPECT_EQ(unbound.OpenTable(), kDataAccessError);
    EXPECT_EQ(unbound.GetFieldNum(fields), kDataAccessError);
    // The variable held 3 from the check above, so 0 shows that it was reset.
    EXPECT_EQ(fields, 0);
    EXPECT_EQ(unbound.GetRecordNum(count), kOk);
    EXPECT_EQ(unbound.NewTableDef(), kDataAccessError);
}

TEST_F(MwTableTest, OpeningAnotherTableKeepsTheObjectsName) {
    SampleTable other("other");
    other.Create(db.get());
    ASSERT_EQ(other.Build(), kOk);
    ASSERT_EQ(other.DeleteField("label"), kOk);

    // A name passed to OpenTable chooses the definition for this opening alone. "other" has two
    // fields left, so the field count tells which definition is open.
    EXPECT_EQ(table.OpenTable("other"), kOk);
    EXPECT_EQ(table.TableName(), "sample");
    int16_t count = 0;
    table.GetFieldNum(count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(table.CloseTable(), kOk);
    EXPECT_EQ(table.GetFieldNum(count), kDataAccessError);
    EXPECT_EQ(table.OpenRecord(), kDataAccessError) << "no open definition";
    EXPECT_EQ(table.OpenTable(), kOk);
    table.GetFieldNum(count);
    EXPECT_EQ(count, 3);

    // Both pointers lead to objects that stay with the table; the test does not free them.
    dao::TableDef* def = nullptr;
    dao::Recordset* rs = nullptr;
    EXPECT_EQ(table.GetDaoTableDef(def), kOk);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->name, "sample");
    ASSERT_EQ(table.OpenRecord(), kOk);
    EXPECT_EQ(table.GetDaoRecordset(rs), kOk);
    EXPECT_NE(rs, nullptr);
    table.CloseRecord();
    EXPECT_EQ(table.GetDaoRecordset(rs), kOk);
    // The call succeeds with a null pointer once the recordset is closed, so callers have to test
    // the pointer and not just the result.
    EXPECT_EQ(rs, nullptr);
    // Delete drops the table object's hold on its definition; the table itself stays in the file.
    // DeleteTable below is what removes a table from the database.
    EXPECT_EQ(table.Delete(), kOk);
    EXPECT_EQ(table.GetDaoTableDef(def), kOk);
    EXPECT_EQ(def, nullptr);

    EXPECT_EQ(other.DeleteTable("other"), kOk);
    EXPECT_FALSE(db->hasTable("other"));
    EXPECT_EQ(other.OpenRecord(), kDataAccessError);
}

TEST_F(MwTableTest, AnAttachedTableReadsTheOtherFile) {
    {
        // The inner block ends the life of the table object and then of its database, so the
        // source file is no longer open here when it is linked.
        auto source = newDatabase("source.dbm");
        SampleTable s;
        s.Create(source.get());
        ASSERT_EQ(s.Build(), kOk);
        ASSERT_EQ(s.Add(42, "外"), kOk);
    }
    auto target = newDatabase("target.dbm");
    SampleTable linked;
    linked.Create(target.get());
    // Just the path is passed. The object's own name, "sample", is the name under which the link
    // appears in the target.
    EXPECT_EQ(linked.CreateAttachTable(reclib_test::databasePath("source.dbm").string()), kOk);
    ASSERT_TRUE(target->hasTable("sample"));
    EXPECT_TRUE(target->tableDef("sample").linked());
    // The record is read through the target database directly, so the 42 has to come through the
    // stored link and not from anything the table object remembers.
    auto rs = target->openRecordset("sample");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("num").toInt32(), 42);
    EXPECT_EQ(rs->value("label").toString(), "外");
    // A second link of the same name is refused.
    EXPECT_EQ(linked.CreateAttachTable(reclib_test::databasePath("source.dbm").string()), kDataAccessError);
    SampleTable missing("gone");
    missing.Create(target.get());
    EXPECT_EQ(missing.CreateAttachTable(reclib_test::databasePath("none.dbm").string()), kDataAccessError);
}

}  // namespace
