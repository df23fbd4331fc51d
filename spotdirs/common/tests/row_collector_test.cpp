// The query row collector over a table of rows, each run's callback calls written down.
#include "platform/com/exceptions.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/row_collector.h"
#include "spotdirs/common/tests/recording_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace spotdirs;
using spotdirs_testing::RecordingCallback;

namespace {

// Runs collectRows over an in-memory table and compares the callback calls it makes with an exact
// expected list. TableRows supplies the cursor, while Entries takes or refuses the rows and holds
// the abort flag that the collector polls. Searching is the object handed to the callback, so an
// abort raised inside a callback travels through it to that flag. Since RecordingCallback writes
// each call as text, the tests pin the order of the calls, the progress figures, the codes and the
// messages, and the constants here must match the collector's texts exactly.
const std::string kSearching = "検索しています...";
const std::string kCompleted = "検索は完了しました。";
const std::string kTooMany = "検索結果の件数が多すぎます。\n条件を絞り込んでください。";
const std::string kNoMatch = "条件に該当するデータがありません。";
const std::string kAborted = "処理が中断されました。";
const std::string kNoDatabase = "データベースを開けません。\nコンテンツセットアップで検索データを確認してください。";

class TableRows : public RowSource {
public:
    std::vector<std::string> ids;
    bool noResultSet = false;
    bool throwAtOpen = false;

    std::unique_ptr<RowCursor> open() override {
        if (throwAtOpen) throw com::OleException(com::E_OUTOFMEMORY);
        // A null cursor means there is no result set at all, which is reported differently from a
        // cursor that has no rows.
        if (noResultSet) return nullptr;
        return std::make_unique<Cursor>(ids);
    }

private:
    class Cursor : public RowCursor {
    public:
        // The cursor keeps a reference to the table's ids, so the TableRows must outlive it.
        explicit Cursor(const std::vector<std::string>& ids) : ids_(ids) {}
        bool atEnd() const override { return at_ >= ids_.size(); }
        void moveNext() override { ++at_; }
        // Reads at the current position without a range check, so atEnd() has to be asked first.
        // Columns other than ID come back as empty variants.
        com::Variant value(std::string_view column) const override {
            return column == "ID" ? com::Variant(ids_[at_]) : com::Variant();
        }

    private:
        const std::vector<std::string>& ids_;
        std::size_t at_ = 0;
    };
};

// A container's entries; rows whose id is in `refused` are not taken.
class Entries : public RowTarget {
public:
    ObjectPathMap map;
    std::set<std::string> refused;
    bool abort = false;
    bool filled = false;

    void clearEntries() override { map.clear(); }
    bool hasEntries() const override { return !map.empty(); }
    // The collector offers the order number and learns from the result whether it was used; after
    // false the next row is offered the same number.
    bool takeRow(const RowCursor& row, int32_t order) override {
        std::string id = row.value("ID").toString();
        if (refused.count(id)) return false;
        OBJECTPATH r{};
        r.cbSize = spotdir::kObjectPathSize;
        r.Order = order;
        com::Variant v(id);
        // A bitwise copy: r.ID borrows the string that v still owns. The map is given a clone
        // because v frees its string on return, and r itself must not be cleared.
        std::memcpy(&r.ID, static_cast<com::VARIANT*>(&v), sizeof(com::VARIANT));
        return map.insert(cloneObjectPath(&r));
    }
    bool abortRequested() const override { return abort; }
    void clearAbort() override { abort = false; }
    void markFilled() override { filled = true; }
};

// Stands in for the searching object: Abort sets the entries' abort flag.
class Searching : public com::Object<Searching, spotdir::ISpotSearching> {
public:
    explicit Searching(Entries& e) : entries_(e) {}
    // Only raises the flag. The search ends when the collector next looks at it, not inside this
    // call.
    com::HRESULT Abort() override {
        entries_.abort = true;
        return com::S_OK;
    }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    com::HRESULT GetSearchResult(uint32_t*, com::BSTR*, uint32_t*) override { return com::E_NOTIMPL; }

private:
    Entries& entries_;
};

// Ids count up from 101, so rowIds(2) gives "101" and "102"; all have the same length for small n
// and none repeats.
std::vector<std::string> rowIds(int n) {
    std::vector<std::string> ids;
    for (int i = 1; i <= n; ++i) ids.push_back(std::to_string(100 + i));
    return ids;
}

// Spells a progress call as RecordingCallback does: progress(2, 3, 1, kSearching) starts with
// "progress 2/3 code 1 ".
std::string progress(int at, int max, int code, const std::string& text) {
    return "progress " + std::to_string(at) + "/" + std::to_string(max) + " code " + std::to_string(code) + " " + text;
}

}  // namespace

// After each row the progress shows the next free order number, capped at the limit: with a limit
// of 3, three rows give 2, 3 and 3, not 4. Completion then reports 3/3 with code 3 and no stop.
// The failing outcomes report 99/100 and then a stop; an empty result stops with 00000000 because
// finding nothing is not an error.
TEST(RowCollector, KeepsUpToTheLimitAndGivesUpOnlyBeyondIt) {
    // A limit of 3: rows of 2 and 3 complete (code 3); a fourth row is one too many (code 4).
    struct Case {
        int rows;
        std::vector<std::string> calls;
        int kept;
    } cases[] = {
        {2,
         {"start 0 none", progress(0, 100, 1, kSearching), progress(2, 3, 1, kSearching), progress(3, 3, 1, kSearching),
          progress(3, 3, 3, kCompleted)},
         2},
        {3,
         {"start 0 none", progress(0, 100, 1, kSearching), progress(2, 3, 1, kSearching), progress(3, 3, 1, kSearching),
          progress(3, 3, 1, kSearching), progress(3, 3, 3, kCompleted)},
         3},
        {4,
         {"start 0 none", progress(0, 100, 1, kSearching), progress(2, 3, 1, kSearching), progress(3, 3, 1, kSearching),
          progress(3, 3, 1, kSearching), progress(3, 3, 1, kSearching), progress(99, 100, 4, kTooMany),
          "stop 80004005 " + kTooMany},
         0},
        {0,
         {"start 0 none", progress(0, 100, 1, kSearching), progress(99, 100, 5, kNoMatch), "stop 00000000 " + kNoMatch},
         0},
    };
    for (const Case& c : cases) {
        TableRows rows;
        rows.ids = rowIds(c.rows);
        Entries entries;
        auto callback = com::make<RecordingCallback>();
        collectRows(entries, rows, callback.get(), 3);
        EXPECT_EQ(callback->calls, c.calls) << c.rows << " rows";
        EXPECT_EQ(entries.map.count(), c.kept) << c.rows << " rows";
        // Holds for each outcome in the table, including those that keep nothing.
        EXPECT_TRUE(entries.filled);
    }
}

// Taking "a" moves the progress to 2, the refused "dup" leaves it at 2, and "b" takes order 2 and
// moves it to 3. The orders in the map therefore have no gap.
TEST(RowCollector, ARefusedRowTakesNoOrderNumber) {
    TableRows rows;
    rows.ids = {"a", "dup", "b"};
    Entries entries;
    entries.refused = {"dup"};
    auto callback = com::make<RecordingCallback>();
    collectRows(entries, rows, callback.get(), 100);
    EXPECT_EQ(callback->calls, (std::vector<std::string>{"start 0 none", progress(0, 100, 1, kSearching),
                                                         progress(2, 100, 1, kSearching),
                                                         progress(2, 100, 1, kSearching),
                                                         progress(3, 100, 1, kSearching),
                                                         progress(100, 100, 3, kCompleted)}));
    ASSERT_EQ(entries.map.count(), 2);
    EXPECT_EQ(entries.map.find("a")->Order, 1);
    EXPECT_EQ(entries.map.find("b")->Order, 2);
}

TEST(RowCollector, AnAbortFromInsideACallbackEndsTheSearchAfterThatRow) {
    TableRows rows;
    rows.ids = rowIds(5);
    Entries entries;
    auto searching = com::make<Searching>(entries);
    auto callback = com::make<RecordingCallback>();
    // Progress calls are counted from the opening 0/100, so the third is the one showing 3/100.
    // Rows three to five are never reported.
    callback->abortAtProgress = 3;  // during the progress of the second row
    collectRows(entries, rows, callback.get(), 100, searching.get());
    EXPECT_EQ(callback->calls,
              (std::vector<std::string>{"start 0 searching", progress(0, 100, 1, kSearching),
                                        progress(2, 100, 1, kSearching), progress(3, 100, 1, kSearching),
                                        progress(99, 100, 6, kAborted), "stop 80004005 " + kAborted}));
    // The two rows already taken are dropped as well; an aborted search leaves no partial result.
    EXPECT_TRUE(entries.map.empty());
    EXPECT_FALSE(entries.abort);
    EXPECT_FALSE(callback->searching);  // the handed-over reference went at the stop
}

// The null cursor gives code 7 and a failing stop, where a cursor without rows would give code 5
// and a successful one.
TEST(RowCollector, ASourceWithoutAResultSetReportsTheDatabase) {
    TableRows rows;
    rows.noResultSet = true;
    Entries entries;
    auto callback = com::make<RecordingCallback>();
    collectRows(entries, rows, callback.get(), 100);
    EXPECT_EQ(callback->calls, (std::vector<std::string>{"start 0 none", progress(0, 100, 1, kSearching),
                                                         progress(99, 100, 7, kNoDatabase),
                                                         "stop 80004005 " + kNoDatabase}));
    EXPECT_TRUE(entries.map.empty());
    EXPECT_TRUE(entries.filled);
}

TEST(RowCollector, WithoutACallbackTheSameStepsRunSilently) {
    for (int n : {2, 4}) {
        TableRows rows;
        rows.ids = rowIds(n);
        Entries entries;
        entries.abort = true;  // left over from an earlier search: cleared first
        collectRows(entries, rows, nullptr, 3);
        // With a limit of 3, two rows are kept and four leave nothing, just as with a callback.
        EXPECT_EQ(entries.map.count(), n <= 3 ? n : 0) << n;
        EXPECT_FALSE(entries.abort);
    }
}

TEST(RowCollector, AFailingSourceLeavesNoEntriesAndNoAbortFlag) {
    TableRows rows;
    rows.throwAtOpen = true;
    Entries entries;
    // An entry from before the search, there to show that a failure at open still empties the
    // container. The record is static so that the pointer the lambda returns stays valid while it
    // is cloned.
    entries.map.insert(cloneObjectPath([] {
        static OBJECTPATH r{spotdir::kObjectPathSize, 4, nullptr, 1, {}};
        return &r;
    }()));
    // The exception passes through collectRows to the caller; it is not turned into one of the
    // outcome codes.
    EXPECT_THROW(collectRows(entries, rows, nullptr, 3), com::OleException);
    EXPECT_TRUE(entries.map.empty());
    EXPECT_FALSE(entries.abort);
}
