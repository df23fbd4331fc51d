/*
 * Checks a table that hands out numeric ids for shared records of different types and finds a
 * record again only by its id and exact type. The first test covers lookups, misses and the
 * lifetime of a removed record on a table of its own. The second watches the sequence of ids while
 * some are freed. The last lets several threads work on the shared table from com::handles() and
 * takes its records out again at the end.
 */
#include "platform/com/handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct GridRecord {
    std::string name;
};
struct DirRecord {
    int kind = 0;
};
// Adds nothing to its base, so a lookup as GridRecord can miss only because the type differs.
struct DerivedGridRecord : GridRecord {};

TEST(HandleTable, TypedLookupsAndRemovedIdsFindNothing) {
    com::HandleTable table;
    uint32_t grid = table.add(std::make_shared<GridRecord>(GridRecord{"list"}));
    uint32_t dir = table.add(std::make_shared<DirRecord>(DirRecord{2}));
    uint32_t derived = table.add(std::make_shared<DerivedGridRecord>());
    ASSERT_NE(grid, 0u);
    ASSERT_NE(dir, 0u);
    EXPECT_NE(grid, dir);
    ASSERT_TRUE(table.find<GridRecord>(grid));
    EXPECT_EQ(table.find<GridRecord>(grid)->name, "list");
    EXPECT_EQ(table.find<DirRecord>(dir)->kind, 2);

    struct Miss {
        const char* what;
        bool found;
    };
    // The lookups run while this array is filled, with all three records still in the table, so no
    // miss comes from a removal.
    const Miss misses[] = {
        {"grid id as a dir record", bool(table.find<DirRecord>(grid))},
        {"dir id as a grid record", bool(table.find<GridRecord>(dir))},
        {"a derived record as its base", bool(table.find<GridRecord>(derived))},
        {"id 0", bool(table.find<GridRecord>(0))},
        {"an id never handed out", bool(table.find<GridRecord>(derived + 1000))},
        {"all bits", bool(table.find<GridRecord>(0xFFFFFFFFu))},
    };
    for (const Miss& m : misses) EXPECT_FALSE(m.found) << m.what;
    // A null record is not stored and gets id 0, the value that finds nothing.
    EXPECT_EQ(table.add(std::shared_ptr<GridRecord>()), 0u);

    // A record looked up before its id is removed stays alive with its holder.
    std::shared_ptr<GridRecord> held = table.find<GridRecord>(grid);
    // Watches the record without keeping it alive: once held is reset, expiry proves that remove()
    // dropped the table's own reference.
    std::weak_ptr<GridRecord> watch = held;
    EXPECT_TRUE(table.remove(grid));
    EXPECT_FALSE(table.remove(grid));
    EXPECT_FALSE(table.find<GridRecord>(grid));
    EXPECT_EQ(held->name, "list");
    held.reset();
    EXPECT_TRUE(watch.expired());
    // The dir and derived records are left.
    EXPECT_EQ(table.size(), 2u);
}

TEST(HandleTable, IdsAreNeverReused) {
    com::HandleTable table;
    std::set<uint32_t> seen;
    uint32_t last = 0;
    for (int i = 0; i < 200; ++i) {
        uint32_t id = table.add(std::make_shared<DirRecord>(DirRecord{i}));
        EXPECT_TRUE(seen.insert(id).second) << id;
        // Ids rise strictly, and since last starts at 0 this also rules out 0 as an id.
        EXPECT_GT(id, last);
        EXPECT_LE(id, 0x7FFFFFFFu);  // fits a signed long
        last = id;
        if (i % 2 == 0) table.remove(id);  // a freed id is not handed out again
    }
    // Half of the 200 records, those with an even i, were removed.
    EXPECT_EQ(table.size(), 100u);
}

TEST(HandleTable, AddsLookupsAndRemovesFromSeveralThreads) {
    com::HandleTable& table = com::handles();
    EXPECT_EQ(&table, &com::handles());
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::vector<std::vector<uint32_t>> ids(kThreads);
    // Both vectors get their full size before a thread starts, and a worker touches only slot t,
    // so they need no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Odd threads add dir records and even ones grid records, with a value unique over
                // all threads: t = 2, i = 5 gives 605.
                uint32_t id = t % 2 ? table.add(std::make_shared<DirRecord>(DirRecord{t * kEach + i}))
                                    : table.add(std::make_shared<GridRecord>(GridRecord{std::to_string(t * kEach + i)}));
                ids[t].push_back(id);
                bool ok = t % 2 ? table.find<DirRecord>(id) && table.find<DirRecord>(id)->kind == t * kEach + i &&
                                      !table.find<GridRecord>(id)
                                : table.find<GridRecord>(id) && table.find<GridRecord>(id)->name == std::to_string(t * kEach + i) &&
                                      !table.find<DirRecord>(id);
                if (!ok) ++wrong[t];
                // Every third record goes at once, and its id must then miss under both types.
                if (i % 3 == 0 && (!table.remove(id) || table.find<GridRecord>(id) || table.find<DirRecord>(id)))
                    ++wrong[t];
            }
        });
    }
    for (auto& w : workers) w.join();
    std::set<uint32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << t;
        for (uint32_t id : ids[t]) EXPECT_TRUE(all.insert(id).second) << id;
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            // The workers removed i = 0, 3, ... 297, so the other 200 ids of each thread must
            // still be there to remove.
            if (i % 3 != 0) {
                EXPECT_TRUE(table.remove(ids[t][i]));
            }
        }
    }
}

}  // namespace
