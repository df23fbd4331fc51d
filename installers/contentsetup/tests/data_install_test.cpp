// The install and removal steps: the first install making the database, refusals, a cancel in the
// middle of a batch, removal down to nothing, compaction in place, and the address file copy.
#include "installers/contentsetup/data_install.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/spot_data_statements.h"
#include "installers/contentsetup/tests/spot_fixtures.h"
#include "platform/dao/recordset.h"
#include "platform/ui/message_box.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using namespace contentsetup;
using namespace contentsetup_testing;

// Runs each install step against real database files in fresh folders. SetUp writes the guide that
// plays the disc but only names the installed file, so the first InstallGenres of a test has to
// make it. A hook stands in for the message box, recording each text and answering OK, so tests
// compare exact wording and nothing waits for a user. The results are then read back from the
// installed file through genreNames and rows.
class DataInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
        disc = writeGuide(folder("disc") / "Guide.dbs");
        installed = (folder("local") / "Guide.dbs").string();
    }
    // The hook captures this fixture, so it has to go before the fixture does.
    void TearDown() override { ui::setMessageBoxHook({}); }

    // The names come in the order of the statement's rows. A file that does not open gives a null
    // recordset and so an empty list, with the in-use message added to messages.
    std::vector<std::string> genreNames(const std::string& path) {
        std::vector<std::string> names;
        auto db = SpotDataStore::OpenDatabase(path, true);
        auto rs = SpotDataStore::OpenRecordset(db.get(), sql::kGenreRows);
        for (; rs && !rs->eof(); rs->moveNext()) names.push_back(SpotDataStore::GetFieldText(rs.get(), "Name"));
        return names;
    }
    // The values are bound as text, so a code such as "01" keeps its leading zero. CountRecords
    // answers -1 when the file or query does not open, so an expected 0 also proves that the file
    // could be read.
    int64_t rows(const char* statement, std::vector<std::string> values = {}) {
        std::vector<dao::Value> p;
        for (auto& v : values) p.push_back(dao::Value::text(v));
        return SpotDataStore::CountRecords(installed, statement, p);
    }

    std::vector<std::string> messages;
    std::string disc, installed;
};

TEST_F(DataInstallTest, TheFirstInstallMakesTheDatabaseWithTheDiscsIdentityTablesAndRoot) {
    std::vector<std::string> statuses;
    std::vector<int64_t> ranges;
    // The members are the status text, the start of a genre with its range, and the row callback,
    // which is left empty here so nothing can cancel.
    GenreProgress progress{[&](const std::string& s) { statuses.push_back(s); }, [&](int64_t r) { ranges.push_back(r); }, {}};
    ASSERT_TRUE(InstallGenres(disc, installed, {"空港"}, progress));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(statuses, std::vector<std::string>{"「空港」 のデータをインストールしています...。"});
    // One genre gives one range, 4 in all. The destination is new, so the copy also brings the
    // group row.
    EXPECT_EQ(ranges, std::vector<int64_t>{1 + 2 + 1});
    EXPECT_TRUE(SpotDataStore::IsProductData(installed, kGuideDataName)) << "the disc's Property row";
    EXPECT_EQ(genreNames(installed), std::vector<std::string>{"空港"});
    EXPECT_EQ(rows(sql::kGroupRow, {"01"}), 1);
    EXPECT_EQ(rows("SELECT * FROM Category WHERE L1='0' AND Name='施設'"), 1);
    auto db = dao::Database::open(installed);
    EXPECT_EQ(db->tableDef("Point").indexes.size(), 14u);
    EXPECT_EQ(db->tableDef("Category").indexes.size(), 5u);
}

// The room reckoned for a new database is what making one takes.
TEST_F(DataInstallTest, ANewDatabaseTakesNoMoreThanTheRoomReckonedForIt) {
    // No genre is installed, so the size measured is that of an empty database.
    ASSERT_TRUE(CreateGuideDatabase(disc, installed));
    const auto size = static_cast<int64_t>(fs::file_size(installed));
    EXPECT_LE(size, kNewGuideDatabaseBytes);
    EXPECT_GT(size, kNewGuideDatabaseBytes / 2) << "a reckoning far above what it takes refuses disks with room";
}

// A first install onto a disk with little room: said to be full (naming the genre) and nothing
// left behind, whether the room ran out before the database was begun or during the genre's copy.
TEST_F(DataInstallTest, AFullDiskIsSaidAndLeavesNoHalfMadeDatabase) {
    torvek_testing::SmallDisk disk("small-disk", {.size = "4m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount it";
    // A genre of 6,000 facilities: far more than the room left in the second case.
    spotdata::SpotData big = discGuide();
    // The big genre takes the place of the group's first one. At kBytesPerPoint its points alone
    // are reckoned at 6000 * 400 = 2,400,000 bytes, against 500 * 1024 = 512,000 free in the
    // second case.
    big.groups[0].children[0] = genre("01", "駅", "TK010101", 6000);
    const std::string bigDisc = writeGuide(folder("big") / "Guide.dbs", big);
    const struct {
        const char* name;
        uint64_t free;
    } cases[] = {{"60 KB: no room for the tables", 60 * 1024},
                 {"500 KB: room for the tables, not the genre", 500 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string target = (disk.dir() / "LocalData" / "Guide.dbs").string();
        // The disk is filled anew for each case and emptied at the end of the loop, so the second
        // case does not start from the first one's 60 KB.
        ASSERT_TRUE(disk.fillLeaving(c.free));
        EXPECT_FALSE(InstallGenres(bigDisc, target, {"駅"}, {}));
        // The data, the file and why, and what the user can do.
        EXPECT_EQ(messages, std::vector<std::string>{
                                "インストール先のディスクの空き容量が足りないため、「駅」をインストールで"
                                "きませんでした。\n" +
                                target + "\nインストール先を変更するか、ディスクの空きを増やしてください。"});
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + "-journal"));
        disk.free();
    }
}

TEST_F(DataInstallTest, AGenreWhoseNameIsInstalledIsRefusedAndTheBatchStops) {
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅"}, {}));
    // The refused name comes first, so 空港 missing afterwards shows that the batch ended there. A
    // cancel differs: it skips one genre and the batch still answers true.
    EXPECT_FALSE(InstallGenres(disc, installed, {"駅", "空港"}, {}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "「駅」はすでにインストールされています。");
    EXPECT_EQ(genreNames(installed), std::vector<std::string>{"駅"});
}

TEST_F(DataInstallTest, MissingAndForeignFilesAreRefused) {
    EXPECT_FALSE(InstallGenres((folder("x") / "Guide.dbs").string(), installed, {"駅"}, {}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("のファイルが見つかりませんでした。"), std::string::npos);
    // A missing source is found before anything is made at the destination.
    EXPECT_FALSE(FileExists(installed));
    // This file has the expected name but holds address data, so the refusal must come from its
    // contents.
    const std::string address = writeAddress(folder("adr") / "Guide.dbs", 4);
    EXPECT_FALSE(InstallGenres(disc, address, {"駅"}, {}));
    EXPECT_EQ(messages.back(), kUnusableFileMessage);
}

TEST_F(DataInstallTest, ACancelInTheSecondOfThreeGenresRollsItBackAndGoesOn) {
    int genre = 0, row = 0;
    GenreProgress progress;
    // Start is called once per genre, so it counts genres and restarts the row count.
    progress.start = [&](int64_t) { ++genre, row = 0; };
    // The && leaves row untouched outside the second genre. There the first call makes it 1 and
    // answers false, the second makes it 2 and cancels, after rows have already been written that
    // the rollback must undo.
    progress.row = [&] { return genre == 2 && ++row == 2; };
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅", "空港", "百貨店"}, progress));
    EXPECT_EQ(genre, 3);
    EXPECT_EQ(genreNames(installed), (std::vector<std::string>{"駅", "百貨店"}));
    EXPECT_EQ(rows(sql::kGenrePoints, {"01", "02"}), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataInstallTest, RemovingTheLastGenreOfAGroupTakesTheGroupRowAndAnEmptyDatabaseGoes) {
    // The apostrophe in "Bob's カフェ" would end a quoted SQL literal early, so this name works only
    // if it reaches the statements as a parameter or escaped.
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅", "空港", "Bob's カフェ"}, {}));
    ASSERT_TRUE(RemoveGenres(installed, {"Bob's カフェ"}, {}));
    EXPECT_EQ(rows(sql::kGroupCategories, {"03"}), 0);
    ASSERT_TRUE(RemoveGenres(installed, {"駅"}, {}));
    EXPECT_EQ(rows(sql::kGroupRow, {"01"}), 1) << "空港 is still in the group";
    // 空港 is still installed, so this call must leave the file alone. The same call after the last
    // removal deletes it.
    DeleteIfEmpty(installed);
    EXPECT_TRUE(FileExists(installed));
    ASSERT_TRUE(RemoveGenres(installed, {"空港"}, {}));
    DeleteIfEmpty(installed);
    EXPECT_FALSE(FileExists(installed));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataInstallTest, CompactionReplacesTheDatabaseOrLeavesItWhole) {
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅", "空港"}, {}));
    ASSERT_TRUE(RemoveGenres(installed, {"駅"}, {}));
    // With db1.dbs taken, the compaction has to pick the next free name, db2.dbs, and must not
    // overwrite a file it did not make.
    std::ofstream(folder("local") / "db1.dbs") << "taken";
    ASSERT_TRUE(OptimizeDatabase(installed, "Guide.dbs"));
    EXPECT_EQ(genreNames(installed), std::vector<std::string>{"空港"});
    EXPECT_FALSE(FileExists((folder("local") / "db2.dbs").string())) << "the temporary file became the database";
    EXPECT_TRUE(FileExists((folder("local") / "db1.dbs").string()));

    // Held by another connection: the compaction fails and nothing changes.
    auto holder = dao::Database::open(installed, false, true);
    EXPECT_FALSE(OptimizeDatabase(installed, "Guide.dbs"));
    // The holder must let go before genreNames runs. OpenDatabase opens exclusively, so it would
    // be refused and its in-use message would become the last one, which is checked below.
    holder.reset();
    EXPECT_FALSE(FileExists((folder("local") / "db2.dbs").string()));
    EXPECT_EQ(genreNames(installed), std::vector<std::string>{"空港"});
    ASSERT_FALSE(messages.empty());
    // rfind from position 0 tests for a prefix, since the full message goes on with advice to the
    // user.
    EXPECT_EQ(messages.back().rfind("ファイルの最適化に失敗しました。", 0), 0u);
}

// An install onto a disk that has become read-only: the address file's copy and a genre's both say
// which file could not be written and why, not only that the install failed; so does a genre's
// install into a data file that is to be made there.
TEST_F(DataInstallTest, AnInstallOnAReadOnlyDiskNamesTheFileAndWhy) {
    torvek_testing::SmallDisk disk("read-only-disk", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
    fs::create_directories(disk.dir() / "LocalData");
    const std::string guide = (disk.dir() / "LocalData" / "Guide.dbs").string();
    // The guide must exist before the disk turns read-only, so that the later install fails on
    // writing to an existing file and not on making one.
    ASSERT_TRUE(InstallGenres(disc, guide, {"駅"}, {}));
    const std::string address = (disk.dir() / "LocalData" / "Address.dbs").string();
    const std::string from = writeAddress(folder("cd") / "Adr_L.dbs", 4);
    ASSERT_TRUE(disk.remountReadOnly());
    messages.clear();
    const auto told = [](const std::string& file) {
        return std::string(kInstallFailedMessage) + "\n" + file + "\n読み込み専用の場所です。";
    };
    std::string failure;
    // The copy hands its failure text back through the last argument and shows no box: the exact
    // comparison of messages below finds only the guide's.
    EXPECT_EQ(CopyFileIntoPlace(from, address, {}, &failure), FileCopyResult::Failed);
    EXPECT_EQ(failure, told(address));
    EXPECT_FALSE(InstallGenres(disc, guide, {"空港"}, {}));
    EXPECT_EQ(messages, std::vector<std::string>{told(guide)});
    messages.clear();
    // Guide2.dbs does not exist, so this failure comes from making the database, a different path
    // from the one above.
    const std::string newGuide = (disk.dir() / "LocalData" / "Guide2.dbs").string();
    EXPECT_FALSE(InstallGenres(disc, newGuide, {"空港"}, {}));
    EXPECT_EQ(messages, std::vector<std::string>{told(newGuide)});
}

TEST_F(DataInstallTest, AFileCopyCancelledOrFailedLeavesTheTargetAsItWas) {
    // The source is made read-only next. A copy that took over its permissions would leave an
    // address file that cannot be updated, hence the owner_write check at the end.
    const std::string from = writeAddress(folder("cd") / "Adr_L.dbs", 4);
    ::chmod(from.c_str(), 0444);
    const std::string target = (folder("hd") / "Address.dbs").string();
    std::ofstream(target) << "old";
    // Answering true at the first call cancels the copy, and the old content must survive.
    EXPECT_EQ(CopyFileIntoPlace(from, target, [](uint64_t, uint64_t) { return true; }), FileCopyResult::Cancelled);
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "old");
    EXPECT_EQ(CopyFileIntoPlace(from + ".missing", target, {}), FileCopyResult::Failed);
    uint64_t last = 0;
    // The callback cancels if done ever passes total, so Done also proves that the progress stayed
    // within range.
    ASSERT_EQ(CopyFileIntoPlace(from, target, [&](uint64_t done, uint64_t total) { last = done; return done > total; }),
              FileCopyResult::Done);
    // The last report must reach the full size, or a progress bar would stop short.
    EXPECT_EQ(last, std::filesystem::file_size(from));
    EXPECT_EQ(SpotDataStore::GetDataLevel(target), 4);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::owner_write);
    size_t leftovers = 0;
    // Each name other than Address.dbs adds 1, which would catch a temporary file left by the
    // cancelled, the failed or the finished copy.
    for (const auto& e : std::filesystem::directory_iterator(folder("hd"))) leftovers += e.path().filename() != "Address.dbs";
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays";
}

}  // namespace
