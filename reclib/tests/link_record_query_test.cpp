/*
 * Tests the stored query link_record, through which the links of one record are selected, counted,
 * read as texts or deleted. SetLinkAll, SetLinkHyperText and DeleteLink each write a new SQL text
 * into the query definition kept in the database; GetRecordNum and GetHyperText then work on
 * whatever text is stored there. A selection therefore has to be set before it is counted or read,
 * and again after DeleteLink. The fixture fills the link table with seven rows, and the expected
 * counts and leftovers are derived from them.
 */
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/tests/table_fixture.h"

#include "platform/com/safearray.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace reclib;

static_assert(!std::is_copy_constructible_v<CLinkRecordQuery> && !std::is_copy_assignable_v<CLinkRecordQuery>);

// link_table_id, link_record_id, linked_table_id, linked_record_id, link_string ("" for Null)
using LinkRow = std::tuple<int32_t, int32_t, int32_t, int32_t, std::string>;

// Compared character by character with the stored SQL, so the brackets and the CRLF line ends are
// part of what is checked.
const std::string kAllOf00 =
    "SELECT link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=0) AND ((link.link_record_id)=0)) "
    "OR (((link.linked_table_id)=0) AND ((link.linked_record_id)=0)));";

class LinkRecordQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = reclib_test::newDatabase();
        links.Create(db.get());
        ASSERT_EQ(links.CreateTable(), kOk);
        // Spot 10: a link to spot 20, two text links; object 5 points at spot 10; spot 20 points
        // at object 5; object 10 (same record number, other table) and spots 11, 12 are unrelated.
        links.AddLink(1, 10, 1, 20);
        links.AddLink(1, 10, com::Variant("http://a.example/"));
        links.AddLink(1, 10, com::Variant("http://b.example/"));
        links.AddLink(2, 5, 1, 10);
        links.AddLink(1, 20, 2, 5);
        links.AddLink(2, 10, com::Variant("object text"));
        links.AddLink(1, 11, 1, 12);
        query.Create(db.get());
        ASSERT_EQ(query.CreateQuery(), kOk);
    }

    // Reads the link table directly rather than through the query under test. The SELECT has no
    // ORDER BY, so the rows are sorted here to make comparisons independent of their stored order.
    std::vector<LinkRow> rows() {
        std::vector<LinkRow> out;
        auto rs = db->openRecordset("SELECT * FROM link", dao::kOpenSnapshot);
        for (; !rs->eof(); rs->moveNext())
            out.emplace_back(rs->value(0).toInt32(), rs->value(1).toInt32(), rs->value(2).toInt32(),
                             rs->value(3).toInt32(), rs->value(4).isNull() ? "" : rs->value(4).toString());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string storedSql() { return db->queryDef("link_record")->sql(); }
    int32_t count() {
        // Starts at -1 so that a call which writes nothing cannot pass for a count of 0.
        int32_t n = -1;
        EXPECT_EQ(query.GetRecordNum(n), kOk);
        return n;
    }

    std::unique_ptr<dao::Database> db;
    CLinkTable links;
    CLinkRecordQuery query;
};

TEST_F(LinkRecordQueryTest, CreateQueryStoresTheAllLinksTextOfNoRecord) {
    EXPECT_EQ(query.QueryName(), "link_record");
    EXPECT_EQ(db->queryNames(), std::vector<std::string>{"link_record"});
    EXPECT_EQ(storedSql(), kAllOf00);
    // Text links have 0, 0 at their linked end, so this text selects every one of them.
    EXPECT_EQ(count(), 3);
    // Made again, it replaces the stored query.
    ASSERT_EQ(query.SetLinkAll(1, 10), kOk);
    // A second object finds the query already stored with the text for 1, 10 and must put the 0, 0
    // text back.
    CLinkRecordQuery again;
    again.Create(db.get());
    ASSERT_EQ(again.CreateQuery(), kOk);
    EXPECT_EQ(db->queryNames(), std::vector<std::string>{"link_record"});
    EXPECT_EQ(storedSql(), kAllOf00);
}

TEST_F(LinkRecordQueryTest, StatementTextsAndTheRowsTheySelect) {
    ASSERT_EQ(query.SetLinkAll(1, 10), kOk);
    EXPECT_EQ(storedSql(),
              "SELECT link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=1) AND ((link.link_record_id)=10)) "
              "OR (((link.linked_table_id)=1) AND ((link.linked_record_id)=10)));");
    // The three links that start at spot 10 and the one from object 5 that ends there.
    EXPECT_EQ(count(), 4);
    ASSERT_EQ(query.SetLinkHyperText(1, 10), kOk);
    EXPECT_EQ(storedSql(),
              "SELECT link.*\r\nFROM link\r\nWHERE (((link.link_table_id)=1) AND ((link.link_record_id)=10) "
              "AND ((link.linked_table_id)=0));");
    // The link to spot 20 drops out because its linked_table_id is 1; the two text links have 0.
    EXPECT_EQ(count(), 2);
    ASSERT_EQ(query.SetLinkAll(-1, 2147483647), kOk);
    EXPECT_NE(storedSql().find("((link.link_table_id)=-1) AND ((link.link_record_id)=2147483647)"),
              std::string::npos);
    EXPECT_EQ(count(), 0);
}

TEST_F(LinkRecordQueryTest, HyperTexts) {
    ASSERT_EQ(query.SetLinkHyperText(1, 10), kOk);
    com::Variant texts;
    EXPECT_EQ(query.GetHyperText(texts), kOk);
    ASSERT_EQ(texts.vt, com::VT_ARRAY | com::VT_VARIANT);
    com::SafeArray array = com::SafeArray::copyOf(texts.parray);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array.lowerBound(), 0);
    std::vector<std::string> read = {array.at(0).toString(), array.at(1).toString()};
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"http://a.example/", "http://b.example/"}));

    // Records without text links leave the array as it was: empty, or holding the last answer.
    for (auto [table, record] : {std::pair{1, 20}, std::pair{2, 5}, std::pair{1, 99}}) {
        // GetHyperText returns kOk here too, so a caller who reuses a Variant cannot tell an old
        // answer from a new one; pass an empty one to see that there was nothing.
        ASSERT_EQ(query.SetLinkHyperText(table, record), kOk);
        com::Variant empty;
        EXPECT_EQ(query.GetHyperText(empty), kOk);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(query.GetHyperText(texts), kOk);
        EXPECT_EQ(com::SafeArray::copyOf(texts.parray).size(), 2u);
    }
}

TEST_F(LinkRecordQueryTest, DeleteLinkRemovesEveryLinkOfTheRecordAndNothingElse) {
    ASSERT_EQ(query.DeleteLink(1, 10), kOk);
    EXPECT_EQ(storedSql(),
              "DELETE link.*\r\nFROM link\r\nWHERE ((((link.link_table_id)=1) AND ((link.link_record_id)=10)) "
              "OR (((link.linked_table_id)=1) AND ((link.linked_record_id)=10)));");
    // Four of the seven rows name spot 10 at one end or the other; object 10 shares the number but
    // not the table and stays.
    EXPECT_EQ(rows(), (std::vector<LinkRow>{{1, 11, 1, 12, ""}, {1, 20, 2, 5, ""}, {2, 10, 0, 0, "object text"}}));
    ASSERT_EQ(query.DeleteLink(2, 5), kOk);
    EXPECT_EQ(rows(), (std::vector<LinkRow>{{1, 11, 1, 12, ""}, {2, 10, 0, 0, "object text"}}));
    // A record without links: nothing to do, nothing changed.
    ASSERT_EQ(query.DeleteLink(1, 10), kOk);
    EXPECT_EQ(rows().size(), 2u);
    // The stored text is still the DELETE statement, so a selection is set before counting.
    ASSERT_EQ(query.SetLinkAll(1, 11), kOk);
    EXPECT_EQ(count(), 1);
}

TEST_F(LinkRecordQueryTest, ReopenedFromTheFile) {
    ASSERT_EQ(query.SetLinkHyperText(1, 10), kOk);
    // This object never set a selection: it reads the one the first object left in the stored
    // definition.
    CLinkRecordQuery reopened;
    reopened.Create(db.get());
    ASSERT_EQ(reopened.OpenQuery(), kOk);
    com::Variant texts;
    EXPECT_EQ(reopened.GetHyperText(texts), kOk);
    EXPECT_EQ(texts.vt, com::VT_ARRAY | com::VT_VARIANT);
}

TEST_F(LinkRecordQueryTest, WithoutItsStoredQueryEveryStatementFails) {
    db->deleteQueryDef("link_record");
    CLinkRecordQuery unopened;
    unopened.Create(db.get());
    EXPECT_EQ(unopened.OpenQuery(), kDataAccessError);
    EXPECT_EQ(unopened.SetLinkAll(1, 10), kDataAccessError);
    EXPECT_EQ(unopened.SetLinkHyperText(1, 10), kDataAccessError);
    EXPECT_EQ(unopened.DeleteLink(1, 10), kDataAccessError);
    com::Variant texts(int32_t{7});
    EXPECT_EQ(unopened.GetHyperText(texts), kDataAccessError);
    EXPECT_EQ(texts.toInt32(), 7);
    // The failed DeleteLink removed none of the seven rows made in SetUp.
    EXPECT_EQ(rows().size(), 7u);
}

}  // namespace
