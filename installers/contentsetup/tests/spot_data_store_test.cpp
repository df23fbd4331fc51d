// SpotDataStore over facility and address databases from the spot-data generator: identity,
// data levels, counts and estimates, genre codes, the genre copy with its group row, a cancel and
// an engine error rolled back, deletes, and the statements with their values put back.
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/spot_data_statements.h"
#include "installers/contentsetup/spot_data_store.h"
#include "installers/contentsetup/tests/spot_fixtures.h"
#include "platform/dao/recordset.h"
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

namespace {

using namespace contentsetup;
using namespace contentsetup_testing;

// Fixture in which a test starts with a freshly written disc database and the path of a
// destination that is not created here. Tests that use the destination as it stands check the
// answers for a missing file; the others call makeEmptyDestination first. Message boxes are
// answered with OK and their texts kept, so a refused open neither blocks the run nor goes
// unnoticed.
class SpotDataStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook captures this fixture, so TearDown has to put an empty one in its place before
        // the fixture is destroyed; otherwise a later message box would write into a dead vector.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
        disc = writeGuide(folder("disc") / "Guide.dbs");
        installed = (folder("local") / "Guide.dbs").string();
    }
    void TearDown() override { ui::setMessageBoxHook({}); }

    // A destination with the facility tables and no genre yet.
    void makeEmptyDestination() {
        // The file has to exist before tables can go into it, and the Property table before its
        // row is copied from the disc. A failed ASSERT here returns from this helper alone; the
        // calling test carries on.
        ASSERT_TRUE(SpotDataStore::CreateDatabase(installed));
        ASSERT_TRUE(SpotDataStore::ExecuteSql(installed, sql::kCreateProperty));
        ASSERT_TRUE(SpotDataStore::CopyPropertyTable(disc, installed));
        ASSERT_TRUE(SpotDataStore::CreateGuideTables(installed));
    }

    // Counts the rows a statement yields, with the values bound as text to its question marks in
    // order. The result is -1, not 0, when the file does not open or the statement fails, so an
    // empty result and an error stay apart.
    int64_t rows(const std::string& path, const char* statement, std::vector<std::string> values = {}) {
        std::vector<dao::Value> p;
        for (auto& v : values) p.push_back(dao::Value::text(v));
        return SpotDataStore::CountRecords(path, statement, p);
    }

    std::vector<std::string> messages;
    std::string disc, installed;
};

TEST_F(SpotDataStoreTest, IdentityAndDataLevels) {
    const std::string adr4 = writeAddress(folder("a") / "Adr_L.dbs", 4);
    const std::string adr3 = writeAddress(folder("b") / "Adr_S.dbs", 3);
    // The level is stored as 4 here too, but with product version 4.0 it is read as 3. The stored
    // level 9 in the next database is read as 0, the same answer as for a missing file.
    const std::string old = writeAddress(folder("c") / "Address.dbs", 4, "4.0");
    const std::string odd = writeAddress(folder("d") / "Address.dbs", 9);
    EXPECT_TRUE(SpotDataStore::IsProductData(disc, kGuideDataName));
    EXPECT_FALSE(SpotDataStore::IsProductData(disc, kAddressDataName));
    EXPECT_TRUE(SpotDataStore::IsProductData(adr4, kAddressDataName));
    EXPECT_FALSE(SpotDataStore::IsProductData(installed, kGuideDataName)) << "no file";
    struct Case { std::string path; int level; };
    for (const Case& c : {Case{adr4, 4}, Case{adr3, 3}, Case{old, 3}, Case{odd, 0}, Case{disc, 3}})
        EXPECT_EQ(SpotDataStore::GetDataLevel(c.path), c.level) << c.path;
    EXPECT_EQ(SpotDataStore::GetDataLevel(installed), 0);
}

TEST_F(SpotDataStoreTest, CountsEstimatesAndGenreCodes) {
    // Two genres in group 01, two in 02 and one in 03. The genre without points counts because it
    // has a category row; the group rows do not count.
    EXPECT_EQ(rows(disc, sql::kGenreRows), 5);
    EXPECT_EQ(rows(disc, sql::kGenrePoints, {"09", "09"}), 0);
    EXPECT_EQ(rows(installed, sql::kGenreRows), -1);
    EXPECT_EQ(rows(disc, "SELECT * FROM NoSuchTable"), -1);
    ASSERT_FALSE(messages.empty()) << "the missing file is named";
    // The first message must come from the missing file, so that count has to run before the one
    // on the unknown table.
    EXPECT_NE(messages.front().find(installed), std::string::npos);

    // 400 for each of the three points plus 200 for the genre, 1400 in all; with no points the 200
    // remain.
    EXPECT_EQ(SpotDataStore::EstimateGenreSize(disc, {"01", "01"}), 3 * 400 + 200);
    EXPECT_EQ(SpotDataStore::EstimateGenreSize(disc, {"02", "02"}), 200) << "a genre without points";
    auto db = SpotDataStore::OpenDatabase(disc, true);
    ASSERT_TRUE(db);
    // The points carry TK010201, while the genre's code ends in 00. A genre without points has no
    // row to take a code from and gives an empty text.
    EXPECT_EQ(SpotDataStore::GetGenreCode(*db, {"01", "02"}), "TK010200");
    EXPECT_EQ(SpotDataStore::GetGenreCode(*db, {"02", "02"}), "");
}

TEST_F(SpotDataStoreTest, NamesReachTheStatementsOnlyAsValues) {
    GenreCodes codes;
    ASSERT_TRUE(SpotDataStore::LookupGenreCodes(disc, "Bob's カフェ", codes));
    EXPECT_EQ(codes.l1, "03");
    EXPECT_EQ(codes.l2, "01");
    // Pasted between quotes this would read Name='x' OR '1'='1' and match rows; bound as a value
    // it is just a name that no genre has.
    EXPECT_FALSE(SpotDataStore::LookupGenreCodes(disc, "x' OR '1'='1", codes));
    EXPECT_FALSE(SpotDataStore::IsNameFree(disc, "Bob's カフェ"));
    // Pasted in, this would become Name='' OR Name<>'' and find the named rows, so the name would
    // count as taken.
    EXPECT_TRUE(SpotDataStore::IsNameFree(disc, "' OR Name<>'"));
    EXPECT_FALSE(SpotDataStore::IsNameFree(installed, "駅")) << "a file that does not open";
}

TEST_F(SpotDataStoreTest, GenreCopyBringsTheGroupRowOnlyWhenMissing) {
    makeEmptyDestination();
    EXPECT_EQ(rows(installed, sql::kAllCategories), 1) << "the root row";
    EXPECT_EQ(rows(installed, sql::kProperty), 1);
    EXPECT_EQ(SpotDataStore::HasGroupRow(installed, "01"), kGroupMissing);
    // A database that does not open gives unknown rather than missing, so a caller cannot take the
    // failure for a group row that needs copying.
    EXPECT_EQ(SpotDataStore::HasGroupRow((folder("x") / "none.dbs").string(), "01"), kGroupUnknown);

    int calls = 0;
    // The callback runs once for each copied row, and returning false lets the copy go on.
    const RowProgress count = [&calls] { ++calls; return false; };
    ASSERT_EQ(SpotDataStore::CopyGenreData(&count, disc, installed, {"01", "01"}), kCopyDone);
    EXPECT_EQ(calls, 1 + 3 + 1) << "genre row, points, group row";
    EXPECT_EQ(SpotDataStore::HasGroupRow(installed, "01"), kGroupPresent);
    ASSERT_EQ(SpotDataStore::CopyGenreData(nullptr, disc, installed, {"01", "02"}), kCopyDone);
    EXPECT_EQ(rows(installed, sql::kGroupRow, {"01"}), 1) << "not copied again";
    EXPECT_EQ(rows(installed, sql::kGenrePoints, {"01", "02"}), 2);
    // Genre rows have L3='0' and the group row does not match, so the two genres give 2 although
    // Category also holds the root and the group.
    EXPECT_EQ(rows(installed, sql::kGenreRows), 2);

    // The copy keeps every field.
    auto db = SpotDataStore::OpenDatabase(installed, true);
    auto rs = SpotDataStore::OpenRecordset(db.get(), sql::kGenrePoints, {dao::Value::text("01"), dao::Value::text("01")});
    ASSERT_TRUE(rs && !rs->eof());
    EXPECT_EQ(SpotDataStore::GetFieldText(rs.get(), "TK99GenreCode"), "TK010101");
    EXPECT_EQ(SpotDataStore::GetFieldText(rs.get(), "Longitude"), "503130000");
    EXPECT_EQ(SpotDataStore::GetFieldText(rs.get(), "L4"), "0");
}

TEST_F(SpotDataStoreTest, ACancelOrAnEngineErrorLeavesTheDestinationAsItWas) {
    makeEmptyDestination();
    // A genre of another group goes in first, so the checks below show that a rollback takes back
    // the failed copy and nothing installed earlier.
    ASSERT_EQ(SpotDataStore::CopyGenreData(nullptr, disc, installed, {"02", "01"}), kCopyDone);
    int calls = 0;
    // True at the third of the five calls this genre would make stops the copy among the points,
    // when rows have already been handled.
    const RowProgress cancelAtThird = [&calls] { return ++calls == 3; };
    EXPECT_EQ(SpotDataStore::CopyGenreData(&cancelAtThird, disc, installed, {"01", "01"}), kCopyCancelled);
    EXPECT_EQ(calls, 3);
    // This statement matches on L1 alone, so 0 rules out both a leftover genre row and a leftover
    // group row.
    EXPECT_EQ(rows(installed, sql::kGroupCategories, {"01"}), 0);
    EXPECT_EQ(rows(installed, sql::kAllPoints), 1) << "only the genre installed before";

    // A disc whose points have fields the destination lacks.
    spotdata::SpotData wide = discGuide();
    wide.layout = spotdata::Layout::Wide;
    const std::string wideDisc = writeGuide(folder("wide") / "Guide.dbs", wide);
    EXPECT_EQ(SpotDataStore::CopyGenreData(nullptr, wideDisc, installed, {"01", "01"}), kCopyEngineError);
    EXPECT_EQ(rows(installed, sql::kAllPoints), 1);
    EXPECT_EQ(SpotDataStore::CopyGenreData(nullptr, disc, (folder("y") / "none.dbs").string(), {"01", "01"}), kCopyNotOpen);
}

TEST_F(SpotDataStoreTest, DeleteGenreAndGroupRow) {
    makeEmptyDestination();
    for (GenreCodes g : {GenreCodes{"03", "01"}, GenreCodes{"01", "01"}})
        ASSERT_EQ(SpotDataStore::CopyGenreData(nullptr, disc, installed, g), kCopyDone);
    ASSERT_TRUE(SpotDataStore::DeleteGenre(installed, {"03", "01"}));
    EXPECT_EQ(rows(installed, sql::kGenrePoints, {"03", "01"}), 0);
    // Deleting the last genre of a group leaves its group row behind; removing that is a separate
    // call.
    EXPECT_EQ(rows(installed, sql::kGroupCategories, {"03"}), 1) << "the group row alone";
    ASSERT_TRUE(SpotDataStore::DeleteGroupRow(installed, "03"));
    EXPECT_EQ(rows(installed, sql::kGroupCategories, {"03"}), 0);
    EXPECT_EQ(rows(installed, sql::kGenrePoints, {"01", "01"}), 3) << "the other genre untouched";
    EXPECT_TRUE(messages.empty());
}

TEST_F(SpotDataStoreTest, AFileHeldElsewhereIsRefusedWithItsName) {
    // While this handle is open the store can neither open the file nor report it as free;
    // releasing it below makes the file free again.
    auto holder = dao::Database::open(disc, false, true);
    EXPECT_FALSE(SpotDataStore::OpenDatabase(disc, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"" + disc + "\"が使用できませんでした。"), std::string::npos);
    EXPECT_FALSE(SpotDataStore::IsFileFree(disc));
    holder.reset();
    EXPECT_TRUE(SpotDataStore::IsFileFree(disc));
}

// The statements with their values put back in, as a reader of the SQL would see them.
std::string render(const char* statement, std::vector<std::string> values) {
    std::string out;
    size_t next = 0;
    for (const char* c = statement; *c; ++c) {
        // Turns L1=? with the value 01 into L1='01'. Quotes inside a value are not doubled, so the
        // result is for comparing and not for running. With too few values, at() throws; a surplus
        // is caught by the check after the loop.
        if (*c == '?') out += "'" + values.at(next++) + "'";
        else out += *c;
    }
    EXPECT_EQ(next, values.size()) << statement;
    return out;
}

TEST(SpotDataStatements, RenderedWithTheirValuesTheyReadAsTheJetStatements) {
    struct Case { const char* statement; std::vector<std::string> values; const char* text; };
    // The texts are compared character by character, including the blank that ends two of them.
    // L2='0' picks a group's own row, while a genre is named by both codes.
    const Case cases[] = {
        {sql::kGenreByName, {"駅"}, "SELECT * FROM Category WHERE L3='0' AND Name='駅'"},
        {sql::kCategoryByName, {"駅"}, "SELECT Name FROM Category WHERE Name='駅'"},
        {sql::kGroupRow, {"01"}, "SELECT * FROM Category WHERE L1='01' AND L2='0'"},
        {sql::kGroupCategories, {"01"}, "SELECT * FROM Category WHERE L1='01'"},
        {sql::kGenreCategories, {"01", "02"}, "SELECT * FROM Category WHERE L1='01' AND L2='02' "},
        {sql::kGenrePoints, {"01", "02"}, "SELECT * FROM Point WHERE L1='01' AND L2='02'"},
        {sql::kGenreCode, {"01", "02"}, "SELECT TK99GenreCode FROM Point WHERE L1='01' AND L2='02'"},
        {sql::kGenreFilter, {"01", "02"}, "WHERE L1='01' AND L2='02'"},
        {sql::kGroupFilter, {"01"}, "WHERE L1='01' AND L2='0'"},
        {sql::kDeleteGenreCategories, {"01", "02"}, "DELETE * FROM Category WHERE L1='01' AND L2='02'"},
        {sql::kDeleteGenrePoints, {"01", "02"}, "DELETE * FROM Point WHERE L1='01' AND L2='02'"},
        {sql::kDeleteGroupRow, {"01"}, "DELETE * FROM Category WHERE L1='01' AND L2='0'"},
        {sql::kGenreRows, {}, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"},
        {sql::kGenreCodesAndNames, {}, "SELECT L1,L2,Name FROM Category WHERE L3='0' ORDER BY L1,L2 "},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.statement, c.values), c.text);
}

}  // namespace
