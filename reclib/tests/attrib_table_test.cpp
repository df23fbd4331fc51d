/*
 * Drives CAttribTable through its public methods on a database made anew for each test, with the
 * icon table created first and the kind table on top of it. Writes go through the table's own
 * methods; results come back through the getters by position, gathered by all(), or for the
 * default mark straight from the column by defaults(). Overloads are told apart by argument type
 * alone: uint32_t is a position counted from 0, int32_t an identifier, hence the explicit casts on
 * literals. A new table already holds kind 1 at position 0, so added kinds start at identifier 2,
 * position 1.
 */
#include "reclib/attrib_table.h"
#include "reclib/tests/table_fixture.h"

#include "platform/com/safearray.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace reclib;
using reclib_test::FieldRow;
using reclib_test::IndexRow;

// One kind as the accessors by position read it.
struct Kind {
    // The zero defaults matter: all() ignores the getters' results, so a getter that fails and
    // writes nothing shows up as a mismatch here.
    int32_t id = 0;
    int32_t icon = 0;
    std::string name;
    std::string comment;
    int select = 0;
    bool operator==(const Kind&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Kind's namespace; without
// it a failed comparison would print raw bytes.
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.id << " icon " << k.icon << " \"" << k.name << "\" \"" << k.comment << "\" select " << k.select;
}

class AttribTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = reclib_test::newDatabase();
        // The icon table must be filled before the kind table is created, because the default kind
        // takes its icon from the first row there.
        kinds.GetIconTable().Create(db.get());
        ASSERT_EQ(kinds.GetIconTable().CreateTable(), kOk);
        kinds.Create(db.get());
        ASSERT_EQ(kinds.CreateTable(), kOk);
    }

    // Rereads the whole table on each call, so a test can call it again after a change; the
    // unsigned p selects the overloads by position.
    std::vector<Kind> all() {
        std::vector<Kind> out;
        uint32_t count = 0;
        kinds.GetAttribNum(count);
        for (uint32_t p = 0; p < count; ++p) {
            Kind k;
            kinds.GetAttrib(p, k.id);
            kinds.GetAttribIcon(p, k.icon);
            kinds.GetAttribName(p, k.name);
            kinds.GetAttribComment(p, k.comment);
            kinds.GetAttribSelectFlag(p, k.select);
            out.push_back(k);
        }
        return out;
    }

    // Identifiers whose default_flag is set, in table order.
    std::vector<int32_t> defaults() {
        std::vector<int32_t> out;
        // Reads the column itself because GetDefaultAttrib gives back a single kind and could not
        // show two rows marked at once.
        auto rs = db->openRecordset("attrib");
        for (; !rs->eof(); rs->moveNext())
            if (rs->value("default_flag").toBool()) out.push_back(rs->value("attrib_id").toInt32());
        return out;
    }

    // Adds kinds "二" and "三" (identifiers 2 and 3).
    void addTwo() {
        // A failed ASSERT here ends only this helper; the calling test carries on.
        ASSERT_EQ(kinds.CreateAttrib(20, "二", "第二", 1, 0), kOk);
        ASSERT_EQ(kinds.CreateAttrib(30, "三", "", 0, 0), kOk);
    }

    // Declared before kinds, which holds on to the raw pointer it was given, so the database is
    // destroyed after the table.
    std::unique_ptr<dao::Database> db;
    CAttribTable kinds;
};

TEST_F(AttribTableTest, SchemaIsTheKindTable) {
    // The fourth column sums DAO field attributes: 17 is fixed (1) plus counter (16), 33 is fixed
    // plus updatable (32), 34 is variable (2) plus updatable.
    EXPECT_EQ(reclib_test::fieldsOf(*db, "attrib"),
              (std::vector<FieldRow>{{"attrib_id", 4, 4, 17, false, false, "種別ID"},
                                     {"icon_id", 4, 4, 33, false, false, "ｱｲｺﾝID"},
                                     {"attrib_name", 10, 255, 34, false, true, "種別名"},
                                     {"attrib_comment", 10, 255, 34, false, true, "種別ｺﾒﾝﾄ"},
                                     {"select_flag", 1, 1, 33, true, false, "検索対象ﾌﾗｸﾞ"},
                                     {"default_flag", 1, 1, 33, true, false, "ﾃﾞﾌｫﾙﾄ種別ﾌﾗｸﾞ"}}));
    EXPECT_EQ(reclib_test::indexesOf(*db, "attrib"),
              (std::vector<IndexRow>{{"PrimaryKey", "attrib_id", true, true, true, false}}));
}

TEST_F(AttribTableTest, ANewTableHoldsTheDefaultKindWithTheFirstIcon) {
    EXPECT_EQ(all(), (std::vector<Kind>{{1, 1, "一般", "一般のスポットを格納します", 1}}));
    EXPECT_EQ(defaults(), std::vector<int32_t>{1});
    int32_t id = 0;
    uint32_t position = 9;
    EXPECT_EQ(kinds.GetDefaultAttrib(id), kOk);
    EXPECT_EQ(id, 1);
    // The unsigned out-value asks the same question as the call above but gets the position, 0,
    // instead of the identifier, 1.
    EXPECT_EQ(kinds.GetDefaultAttrib(position), kOk);
    EXPECT_EQ(position, 0u);

    // The default kind takes whatever icon is first in the icon table.
    auto other = reclib_test::newDatabase("other.dbm");
    CAttribTable second;
    second.GetIconTable().Create(other.get());
    ASSERT_EQ(second.GetIconTable().CreateTable(), kOk);
    // With the first icon gone, icon 2 leads the table, which shows the default kind's icon is
    // looked up and not fixed at 1.
    ASSERT_EQ(second.GetIconTable().DeleteIcon(uint32_t{0}), kOk);
    second.Create(other.get());
    ASSERT_EQ(second.CreateTable(), kOk);
    int32_t icon = 0;
    EXPECT_EQ(second.GetAttribIcon(uint32_t{0}, icon), kOk);
    EXPECT_EQ(icon, 2);
}

TEST_F(AttribTableTest, KindsAreReadAndWrittenByPositionAndByIdentifier) {
    addTwo();
    EXPECT_EQ(all(), (std::vector<Kind>{{1, 1, "一般", "一般のスポットを格納します", 1},
                                        {2, 20, "二", "第二", 1},
                                        {3, 30, "三", "", 0}}));
    // Identifiers here are position plus one, so position 2 is kind 3, read back by identifier
    // further down.
    ASSERT_EQ(kinds.SetAttribName(uint32_t{2}, "参"), kOk);
    ASSERT_EQ(kinds.SetAttribComment(uint32_t{2}, "注"), kOk);
    ASSERT_EQ(kinds.SetAttribIcon(uint32_t{2}, 172), kOk);
    // A flag of -1 is stored as set and reads back as 1, not -1.
    ASSERT_EQ(kinds.SetAttribSelectFlag(uint32_t{2}, -1), kOk);
    ASSERT_EQ(kinds.SetAttribSelectFlag(uint32_t{1}, 0), kOk);
    EXPECT_EQ(all()[1], (Kind{2, 20, "二", "第二", 0}));
    EXPECT_EQ(all()[2], (Kind{3, 172, "参", "注", 1}));

    std::string text;
    int32_t icon = 0;
    EXPECT_EQ(kinds.GetAttribName(int32_t{3}, text), kOk);
    EXPECT_EQ(text, "参");
    EXPECT_EQ(kinds.GetAttribComment(int32_t{2}, text), kOk);
    EXPECT_EQ(text, "第二");
    EXPECT_EQ(kinds.GetAttribIcon(int32_t{3}, icon), kOk);
    EXPECT_EQ(icon, 172);

    // A name too long for its field is refused and the kind keeps its name.
    EXPECT_EQ(kinds.SetAttribName(uint32_t{0}, std::string(256, 'x')), kDataAccessError);
    EXPECT_EQ(all()[0].name, "一般");
}

TEST_F(AttribTableTest, MissingKindsLeaveTextsAndZeroNumbers) {
    std::string text = "kept";
    EXPECT_EQ(kinds.GetAttribName(int32_t{42}, text), kDataAccessError);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(kinds.GetAttribComment(int32_t{42}, text), kDataAccessError);
    // Only the default kind exists, so position 1 is the first one past the end.
    EXPECT_EQ(kinds.GetAttribName(uint32_t{1}, text), kDataAccessError);
    EXPECT_EQ(text, "kept");
    int32_t icon = 77, id = 77;
    int flag = 77;
    // Numbers differ by overload: a missing identifier leaves the caller's 77, while a missing
    // position overwrites it with 0.
    EXPECT_EQ(kinds.GetAttribIcon(int32_t{42}, icon), kDataAccessError);
    EXPECT_EQ(icon, 77);
    EXPECT_EQ(kinds.GetAttribIcon(uint32_t{1}, icon), kDataAccessError);
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(kinds.GetAttrib(uint32_t{1}, id), kDataAccessError);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(kinds.GetAttribSelectFlag(uint32_t{1}, flag), kDataAccessError);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(kinds.SetAttribName(uint32_t{1}, "x"), kDataAccessError);
}

TEST_F(AttribTableTest, FlagsOfANewKindTakeTheirLowByte) {
    struct Case {
        int flag;
        bool set;
    };
    // Only the low byte counts: 0x100 and 0x10000 end in 00 and give unset, 0x101 ends in 01 and
    // -1 in FF, so both give set.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{-1, true}, Case{0x100, false},
                          Case{0x10000, false}, Case{0x101, true}}) {
        ASSERT_EQ(kinds.CreateAttrib(0, "k", "", c.flag, c.flag), kOk) << c.flag;
        uint32_t count = 0;
        kinds.GetAttribNum(count);
        int select = 5;
        // New kinds are appended, so the last position is the one just created; the starting 5 is
        // neither possible answer.
        kinds.GetAttribSelectFlag(count - 1, select);
        EXPECT_EQ(select, c.set ? 1 : 0) << c.flag;
        int32_t id = 0;
        kinds.GetAttrib(count - 1, id);
        const auto marked = defaults();
        // Looks only for the new kind among the marked ones, so it says nothing about marks left
        // by earlier rounds.
        EXPECT_EQ(std::find(marked.begin(), marked.end(), id) != marked.end(), c.set) << c.flag;
    }
}

TEST_F(AttribTableTest, SettingTheDefault) {
    addTwo();
    // Setting a default also clears the old one: kind 1 was marked before, and only 3 is
    // afterwards.
    EXPECT_EQ(kinds.SetDefaultAttrib(int32_t{3}), kOk);
    EXPECT_EQ(defaults(), std::vector<int32_t>{3});
    EXPECT_EQ(kinds.SetDefaultAttrib(uint32_t{1}), kOk);
    EXPECT_EQ(defaults(), std::vector<int32_t>{2});
    int32_t id = 0;
    uint32_t position = 0;
    kinds.GetDefaultAttrib(id);
    kinds.GetDefaultAttrib(position);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(position, 1u);

    // An identifier no kind has clears every default; the out-values are then left alone.
    EXPECT_EQ(kinds.SetDefaultAttrib(int32_t{99}), kOk);
    EXPECT_TRUE(defaults().empty());
    id = 77;
    position = 77;
    // Having no default is still kOk, so a caller can tell only by presetting the out-value.
    EXPECT_EQ(kinds.GetDefaultAttrib(id), kOk);
    EXPECT_EQ(kinds.GetDefaultAttrib(position), kOk);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(position, 77u);
}

TEST_F(AttribTableTest, TheListGivesIdentifiersThenNames) {
    addTwo();
    com::Variant list;
    EXPECT_EQ(kinds.GetAttibList(list), kOk);
    ASSERT_EQ(list.vt, com::VT_ARRAY | com::VT_VARIANT);
    const com::SafeArray array = com::SafeArray::copyOf(list.parray);
    // Three kinds give six elements, identifiers at 0 to 2 and names at 3 to 5, so the name of
    // kind i sits at count plus i.
    ASSERT_EQ(array.size(), 6u);
    EXPECT_EQ(array.lowerBound(), 0);
    const int32_t ids[] = {1, 2, 3};
    const char* names[] = {"一般", "二", "三"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array.at(i).vt, com::VT_I4);
        EXPECT_EQ(array.at(i).toInt32(), ids[i]);
        EXPECT_EQ(array.at(3 + i).toString(), names[i]);
    }

    // No kinds: the variant is left as it was.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(kinds.DeleteAttrib(uint32_t{0}), kOk);
    com::Variant untouched(int32_t{5});
    EXPECT_EQ(kinds.GetAttibList(untouched), kOk);
    EXPECT_EQ(untouched.vt, com::VT_I4);
}

TEST_F(AttribTableTest, DeletingAKindShiftsTheLaterOnesUnlessSpotsUseIt) {
    addTwo();
    // A small spot table: one spot of kind 3.
    dao::TableDef spot;
    spot.name = "spot";
    dao::FieldInfo spotId, attribId;
    spotId.name = "spot_id", spotId.type = dao::kLong, spotId.attributes = 17;
    attribId.name = "attrib_id", attribId.type = dao::kLong, attribId.attributes = 33;
    spot.fields = {spotId, attribId};
    db->appendTableDef(spot);
    {
        auto rs = db->openRecordset("spot");
        rs->addNew();
        // spot_id is a counter and fills itself, so the kind is the only value to set.
        rs->setValue("attrib_id", com::Variant(int32_t{3}));
        rs->update();
    }

    EXPECT_EQ(kinds.DeleteAttrib(uint32_t{2}), kDataAccessError) << "kind 3 is in use";
    EXPECT_EQ(all().size(), 3u);
    EXPECT_EQ(kinds.DeleteAttrib(uint32_t{1}), kOk);
    const auto left = all();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, 1);
    // Positions close up after a deletion but identifiers stay, so a position kept across a delete
    // may name another kind.
    EXPECT_EQ(left[1].id, 3) << "kind 3 moved up to position 1";
    EXPECT_EQ(kinds.DeleteAttrib(uint32_t{2}), kDataAccessError) << "past the end";

    // Once its spot is gone the kind can go.
    db->execute("DELETE FROM spot");
    EXPECT_EQ(kinds.DeleteAttrib(uint32_t{1}), kOk);
    EXPECT_EQ(all().size(), 1u);
}

TEST_F(AttribTableTest, AClosedDatabaseGivesResultsNotExceptions) {
    db->close();
    uint32_t count = 9;
    // Reading from a closed database counts as an empty table, with kOk and a count of 0, whereas
    // creating or deleting a kind reports an error.
    EXPECT_EQ(kinds.GetAttribNum(count), kOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(kinds.CreateAttrib(1, "x", "", 1, 0), kDataAccessError);
    EXPECT_EQ(kinds.SetDefaultAttrib(int32_t{1}), kOk) << "no kinds to change";
    EXPECT_EQ(kinds.DeleteAttrib(uint32_t{0}), kDataAccessError);
    int32_t id = 4;
    EXPECT_EQ(kinds.GetDefaultAttrib(id), kOk);
    EXPECT_EQ(id, 4);
    com::Variant list;
    EXPECT_EQ(kinds.GetAttibList(list), kOk);
    EXPECT_TRUE(list.isEmpty());
}

}  // namespace
