/*
 * Checks four trees, keyed by record number, attribute, position and box, in container files. The
 * first tests fix the stored shape: what a leaf keeps and moves when it splits, when an overflow
 * goes to a neighbour instead, and when nodes are freed. runModel then drives each tree with
 * random inserts and deletes beside a sorted vector and compares leaf entries and lookup results.
 * The last tests damage a node and expect a read failure. A search gets its list, filter, options,
 * file id, limit and running counter through one SearchRequest, so successive searches can share
 * them.
 */
#include "poiengine/attrib_table.h"
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "poi_test_util.h"
#include "poiengine/sd_list.h"
#include "poiengine/tree_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace poiengine;
using namespace poitest;

namespace {

// Fixtures can be alive together, as the first test holds four, so each needs its own container
// path.
int fixtureSerial = 0;

// A container with an attribute table (1 and 2 used in searches, 3 not) and one tree.
template <class Tree>
class TreeFixture {
public:
    explicit TreeFixture(uint32_t version) {
        path = tempPath("tree" + std::to_string(++fixtureSerial) + ".spf");
        EXPECT_EQ(kOk, CSDFile::writeEmptyContainer(path, version));
        EXPECT_EQ(kOk, file.openContainer(path, 0));
        // Requests below that pass this value get record 7 back as 0x200007.
        file.setFileId(2u << 20);
        EXPECT_EQ(kOk, attribs.create());
        uint32_t id;
        attribs.make("one", 1, id);
        attribs.make("two", 1, id);
        attribs.make("three", 1, id);
        attribs.setUseFlags(3, 0, kNewFileFlags);
        EXPECT_EQ(kOk, tree.Create());
        EXPECT_EQ(kOk, tree.Open(version));
    }
    ~TreeFixture() {
        tree.Close();
        file.closeContainer();
    }
    std::vector<std::vector<uint8_t>> entries() {
        std::vector<std::vector<uint8_t>> out;
        EXPECT_EQ(kOk, tree.collectLeafEntries(out));
        return out;
    }
    std::unique_ptr<TreeNode> node(int slot) {
        std::unique_ptr<TreeNode> n;
        EXPECT_EQ(kOk, tree.loadNode(slot, n));
        return n;
    }

    std::string path;
    CSDFile file;
    CSDAttribTable attribs{&file};
    Tree tree{&file, &attribs};
};

std::vector<uint32_t> listIds(const CSDList& l) { return l.ids(); }

// ---- the trees' stored shape: the sentinel, splits and search results as the file keeps them ----

TEST(IndexTree, ANewTreeHoldsOnlyTheSentinel) {
    TreeFixture<RecordIdTree> f(kVersion2);
    RecordIdEntry e;
    // A value other than 0, so that the 0 expected below can only come from Find.
    e.record = 7;
    ASSERT_EQ(kOk, f.tree.Find(0, e));
    EXPECT_EQ(0, e.record);
    EXPECT_EQ(0u, e.attrib);
    EXPECT_EQ(kKeyNotInTree, f.tree.Find(5, e));
    EXPECT_EQ(1u, f.tree.nodeCount());

    TreeFixture<PositionTree> p(kVersion2);
    CSDList list;
    int32_t counter = 0;
    // The sentinel has attribute 0 and position 0,0, which the searches below cover, and unused
    // attributes are included, so an empty list shows that the trees leave the sentinel out.
    SearchRequest request{&list, nullptr, kIncludeUnused, 2u << 20, 0, &counter};
    CTKRectangle256 everywhere(CTKPoint256(0, 0x7FFFFFFF), CTKPoint256(0x7FFFFFFF, 0));
    EXPECT_EQ(kOk, p.tree.Search(everywhere, request));
    TreeFixture<AttribTree> a(kVersion2);
    EXPECT_EQ(kOk, a.tree.Search(0, request));
    TreeFixture<BoxTree> b(kVersion2);
    EXPECT_EQ(kOk, b.tree.Search(CTKCube256(everywhere, 32767, -32768), request));
    EXPECT_EQ(0, list.GetNumOfList());
    EXPECT_EQ(0, counter);
}

TEST(IndexTree, RecordIdLeafSplitsIntoARootWithTwoEntries) {
    TreeFixture<RecordIdTree> f(kVersion2);
    // 203 entries and the sentinel fill the leaf: 204 entries of 20 bytes and 8 header bytes are
    // 4088 of 4096.
    for (int32_t id = 1; id <= 203; ++id) {
        RecordIdEntry e;
        e.record = id;
        e.attrib = 1;
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    const int oldRoot = static_cast<int>(f.tree.rootSlot());
    EXPECT_EQ(204u, f.node(oldRoot)->count());
    RecordIdEntry e;
    e.record = 204;
    ASSERT_EQ(kOk, f.tree.Insert(e));  // not below the last key: the new entry itself moves up

    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    EXPECT_EQ(kNodeRoot | kNodeBranch, root->flags());
    ASSERT_EQ(2u, root->count());
    auto left = f.node(static_cast<int>(root->child(1)));
    auto right = f.node(static_cast<int>(root->child(2)));
    // The old root keeps its slot and becomes the left leaf; the root moves to a new node.
    EXPECT_EQ(oldRoot, left->slot);
    EXPECT_EQ(kNodeLeaf, left->flags());
    // The left leaf keeps the sentinel and 1 to 101. The right one gets 102 to 203 and then 204.
    EXPECT_EQ(102u, left->count());
    EXPECT_EQ(103u, right->count());  // 102 moved, then the carry
    EXPECT_EQ(102, framework::readI32LE(right->entry(1)));
    EXPECT_EQ(204, framework::readI32LE(right->entry(103)));
    EXPECT_EQ(102, framework::readI32LE(root->entry(2)));
    EXPECT_EQ(3u, f.tree.nodeCount());
}

// Keys 2, 4 and on to 406 fill the leaf. Since 3 belongs inside it, 3 takes its place there and
// 406 is pushed out as the carry, which ends up last in the right leaf. The counts are the same as
// when the new key is the largest.
TEST(IndexTree, AFullLeafPassesUpItsLastEntryWhenItIsGreater) {
    TreeFixture<RecordIdTree> f(kVersion2);
    for (int32_t id = 1; id <= 203; ++id) {
        RecordIdEntry e;
        e.record = id * 2;
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    RecordIdEntry e;
    e.record = 3;
    ASSERT_EQ(kOk, f.tree.Insert(e));
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    auto left = f.node(static_cast<int>(root->child(1)));
    auto right = f.node(static_cast<int>(root->child(2)));
    EXPECT_EQ(3, framework::readI32LE(left->entry(3)));
    EXPECT_EQ(406, framework::readI32LE(right->entry(right->count())));
    EXPECT_EQ(102u, left->count());
    EXPECT_EQ(103u, right->count());
}

TEST(IndexTree, PositionLeafSplitKeeps128AndMoves127) {
    TreeFixture<PositionTree> f(kVersion2);
    for (int32_t i = 1; i <= 254; ++i) {
        ASSERT_EQ(kOk, f.tree.Insert(i * 10, 5, i, 1));
    }
    ASSERT_EQ(kOk, f.tree.Insert(5000, 5, 255, 1));
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    ASSERT_EQ(2u, root->count());
    EXPECT_EQ(128u, f.node(static_cast<int>(root->child(1)))->count());
    EXPECT_EQ(128u, f.node(static_cast<int>(root->child(2)))->count());  // 127 moved + the carry
}

TEST(IndexTree, AnOverflowGoesIntoTheRightSiblingWithoutANewNode) {
    TreeFixture<RecordIdTree> f(kVersion2);
    for (int32_t id = 1; id <= 204; ++id) {
        RecordIdEntry e;
        e.record = id * 10;
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    // left: sentinel and 10..1010 (102), right: 1020..2040 (103)
    for (int32_t id = 1; id <= 102; ++id) {
        // Some of these keys, such as 10 and 20, are already there. Equal keys are allowed, so the
        // leaf still grows by 102 to its full 204.
        RecordIdEntry e;
        e.record = 1 + id;  // 2..103, all in the left leaf
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    ASSERT_EQ(204u, f.node(static_cast<int>(root->child(1)))->count());
    const uint32_t nodes = f.tree.nodeCount();

    // 104 belongs in the full left leaf. Its last entry, 1010, is pushed into the right sibling,
    // which has room, so no split is needed.
    RecordIdEntry e;
    e.record = 104;
    ASSERT_EQ(kOk, f.tree.Insert(e));
    EXPECT_EQ(nodes, f.tree.nodeCount());
    root = f.node(static_cast<int>(f.tree.rootSlot()));
    ASSERT_EQ(2u, root->count());
    auto right = f.node(static_cast<int>(root->child(2)));
    EXPECT_EQ(104u, right->count());
    EXPECT_EQ(1010, framework::readI32LE(right->entry(1)));  // the left leaf's last entry moved over
    // The root's key for the right leaf must follow, from 1020 down to 1010; with the old key a
    // lookup of 1010 would go to the left leaf.
    EXPECT_EQ(1010, framework::readI32LE(root->entry(2)));
}

// The split leaves 102 to 204 in the right leaf. Deleting exactly these empties it: the leaf is
// freed, and the root, left with one child, gives way to the left leaf, which holds the sentinel
// and 1 to 101.
TEST(IndexTree, EmptiedLeafIsFreedAndTheRootCollapses) {
    TreeFixture<RecordIdTree> f(kVersion2);
    for (int32_t id = 1; id <= 204; ++id) {
        RecordIdEntry e;
        e.record = id;
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    ASSERT_EQ(3u, f.tree.nodeCount());
    for (int32_t id = 102; id <= 204; ++id) {
        RecordIdEntry e;
        ASSERT_EQ(kOk, f.tree.Find(id, e));
        ASSERT_EQ(kOk, f.tree.Delete(e)) << id;
    }
    EXPECT_EQ(1u, f.tree.nodeCount());
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    EXPECT_EQ(kNodeRoot | kNodeLeaf, root->flags());
    EXPECT_EQ(102u, root->count());
    RecordIdEntry e;
    EXPECT_EQ(kKeyNotInTree, f.tree.Find(150, e));
    EXPECT_EQ(kOk, f.tree.Find(101, e));
}

TEST(IndexTree, EqualKeysKeepArrivalOrderAndDeleteTakesOnlyTheEqualEntry) {
    TreeFixture<AttribTree> f(kVersion2);
    for (int32_t r : {5, 3, 9, 3}) {
        ASSERT_EQ(kOk, f.tree.Insert(2, r));
    }
    ASSERT_EQ(kOk, f.tree.Insert(1, 4));
    auto e = f.entries();
    ASSERT_EQ(6u, e.size());
    std::vector<int32_t> records;
    // Starts at 2 to skip the sentinel and the attribute 1 entry, which sorts first although it
    // was inserted last.
    for (size_t i = 2; i < e.size(); ++i) records.push_back(framework::readI32LE(e[i].data() + 4));
    EXPECT_EQ((std::vector<int32_t>{5, 3, 9, 3}), records);
    // Record 3 is stored twice under attribute 2; one call removes only the earlier one.
    ASSERT_EQ(kOk, f.tree.Delete(2, 3));
    e = f.entries();
    records.clear();
    for (size_t i = 2; i < e.size(); ++i) records.push_back(framework::readI32LE(e[i].data() + 4));
    EXPECT_EQ((std::vector<int32_t>{5, 9, 3}), records);
    EXPECT_EQ(kKeyNotInTree, f.tree.Delete(1, 99));  // a different key is met first
    EXPECT_EQ(kNotHere, f.tree.Delete(2, 77));       // it would lie after the last entry
    EXPECT_EQ(kKeyNotInTree, f.tree.Delete(0, 0));   // the sentinel stays
}

TEST(IndexTree, Version1StoresTenthsOfASecondAndConvertsTheRectangle) {
    TreeFixture<PositionTree> f(kVersion1);
    // Version 1 stores value * 10 / 256, so 65536 becomes 2560.
    ASSERT_EQ(kOk, f.tree.Insert(65536, 65536, 7, 1));
    auto e = f.entries();
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(2560, framework::readI32LE(e[1].data()));
    EXPECT_EQ(2560, framework::readI32LE(e[1].data() + 4));

    CSDList list;
    int32_t counter = 0;
    SearchRequest request{&list, nullptr, 0, 2u << 20, 0, &counter};
    CTKRectangle256 rect(CTKPoint256(65000, 70000), CTKPoint256(70000, 65000));
    // Search converts the caller's rectangle in place: 65000 * 10 / 256 is 2539 and 70000 gives
    // 2734, both rounded down. The rectangle therefore has to be set anew before another version 1
    // search.
    ASSERT_EQ(kOk, f.tree.Search(rect, request));
    EXPECT_EQ(2539, rect.West());
    EXPECT_EQ(2734, rect.North());
    EXPECT_EQ((std::vector<uint32_t>{(2u << 20) | 7}), listIds(list));
    // Delete expects the stored units, 2560, and not the 65536 that was inserted.
    ASSERT_EQ(kOk, f.tree.Delete(2560, 2560, 7, 1));

    TreeFixture<RecordIdTree> r(kVersion1);
    RecordIdEntry entry;
    entry.record = 3;
    entry.x = 65536;
    entry.y = -256;
    ASSERT_EQ(kOk, r.tree.Insert(entry));
    ASSERT_EQ(kOk, r.tree.Find(3, entry));
    EXPECT_EQ(2560, entry.x);
    // As unsigned, 0xFFFFFF00 * 10 wraps to 0xFFFFF600, and the shift by 8 gives 0x00FFFFF6, which
    // is 16777206. A signed calculation would give -10.
    EXPECT_EQ(static_cast<int32_t>((0xFFFFFF00u * 10u) >> 8), entry.y);  // unsigned, as the files hold it
}

TEST(IndexTree, TheMaximumIsReachedExactlyOrExceededByOne) {
    TreeFixture<AttribTree> f(kVersion2);
    for (int32_t r = 1; r <= 5; ++r) {
        ASSERT_EQ(kOk, f.tree.Insert(1, r));
    }
    // Five records match. A limit of 5 takes them and ends with kOk; with 4 the fifth match is
    // what turns the result into kListFull, and the list keeps four.
    for (int32_t maximum : {5, 4}) {
        CSDList list;
        int32_t counter = 0;
        SearchRequest request{&list, nullptr, 0, 0, maximum, &counter};
        EXPECT_EQ(maximum == 5 ? kOk : kListFull, f.tree.Search(1, request));
        EXPECT_EQ(maximum, list.GetNumOfList());
        EXPECT_EQ(maximum, counter);
    }
    // The counter is shared: a second search continues where the first one stopped.
    CSDList list;
    int32_t counter = 3;
    SearchRequest request{&list, nullptr, 0, 0, 5, &counter};
    EXPECT_EQ(kListFull, f.tree.Search(1, request));
    EXPECT_EQ(2, list.GetNumOfList());
}

TEST(IndexTree, UseFlagsAndFiltersDecideWhatIsFound) {
    TreeFixture<AttribTree> f(kVersion2);
    // The number 3 sits in the low bits and 13 in the top byte. Search(3) matches on the number,
    // while the filter below matches on the top byte.
    ASSERT_EQ(kOk, f.tree.Insert(3 | (13u << 24), 8));  // attribute 3 is not used in searches
    CSDList list;
    int32_t counter = 0;
    SearchRequest request{&list, nullptr, 0, 2u << 20, 0, &counter};
    ASSERT_EQ(kOk, f.tree.Search(3, request));
    EXPECT_EQ(0, list.GetNumOfList());
    request.options = kIncludeUnused;
    ASSERT_EQ(kOk, f.tree.Search(3, request));
    EXPECT_EQ((std::vector<uint32_t>{(2u << 20) | 8}), listIds(list));

    // The filter holds 14 and then also 13. The entry carries 13, so it appears only after the
    // second AddList; one matching filter value is enough.
    CSDSubList filter;
    filter.AddList(14u << 24);
    CSDList filtered;
    request.list = &filtered;
    request.filter = &filter;
    ASSERT_EQ(kOk, f.tree.Search(3, request));
    EXPECT_EQ(0, filtered.GetNumOfList());
    filter.AddList(13u << 24);
    ASSERT_EQ(kOk, f.tree.Search(3, request));
    EXPECT_EQ(1, filtered.GetNumOfList());
}

// ---- model checks ----

struct ModelEntry {
    std::vector<uint8_t> bytes;
};

// Keeps entries in key order, equal keys in arrival order, as the tree must.
struct Model {
    int (*compare)(const uint8_t*, const uint8_t*);
    std::vector<std::vector<uint8_t>> entries;

    // upper_bound puts a new entry behind those with an equal key, which gives arrival order.
    void insert(const std::vector<uint8_t>& e) {
        auto it = std::upper_bound(entries.begin(), entries.end(), e,
                                   [&](const auto& a, const auto& b) { return compare(a.data(), b.data()) < 0; });
        entries.insert(it, e);
    }
    // Removes the first entry whose bytes are all equal, so entries that share a key but differ in
    // record are kept apart.
    bool erase(const std::vector<uint8_t>& e) {
        auto it = std::find(entries.begin(), entries.end(), e);
        if (it == entries.end()) return false;
        entries.erase(it);
        return true;
    }
};

// The tree must hold the model's entries in key order. Equal keys arrive in order inside a node,
// but a carry into a right sibling may put an older entry after a newer one with the same key, so
// entries of one key are compared as a set.
void sameEntries(const Model& model, std::vector<std::vector<uint8_t>> actual, int step) {
    ASSERT_EQ(model.entries.size(), actual.size()) << "step " << step;
    for (size_t i = 1; i < actual.size(); ++i) {
        ASSERT_LE(model.compare(actual[i - 1].data(), actual[i].data()), 0) << "key order at " << i << ", step " << step;
    }
    auto expected = model.entries;
    // Ordering by key and then by bytes lines up entries of one key in both lists, whichever way a
    // carry left them.
    auto byKeyThenBytes = [&](const auto& a, const auto& b) {
        const int c = model.compare(a.data(), b.data());
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(expected.begin(), expected.end(), byKeyThenBytes);
    std::sort(actual.begin(), actual.end(), byKeyThenBytes);
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(expected[i] == actual[i]) << "entry " << i << ", step " << step;
    }
}

// makeEntry returns the value to insert and writes to stored the bytes the tree should keep for
// it, which may differ in version 1. remove is given such stored bytes. check compares lookups
// with the model. The tree and the model get the same changes, and the leaves are compared after
// each one.
template <class Tree, class MakeEntry, class Insert, class Delete, class Check>
void runModel(uint32_t version, int steps, MakeEntry makeEntry, Insert insert, Delete remove, Check check) {
    TreeFixture<Tree> f(version);
    Model model{f.tree.layout().compare, {std::vector<uint8_t>(f.tree.layout().leafEntry, 0)}};
    std::mt19937 rng(version + steps);
    for (int step = 0; step < steps; ++step) {
        const bool doDelete = model.entries.size() > 1 && rng() % 3 == 0;
        if (doDelete) {
            // A copy, since model.erase changes the vector that holds the original. Index 0, the
            // sentinel, is never chosen.
            const auto victim = model.entries[1 + rng() % (model.entries.size() - 1)];
            ASSERT_EQ(kOk, remove(f.tree, victim)) << "step " << step;
            model.erase(victim);
        } else {
            std::vector<uint8_t> stored;
            auto input = makeEntry(rng, stored, version);
            ASSERT_EQ(kOk, insert(f.tree, input)) << "step " << step;
            model.insert(stored);
        }
        // An ASSERT inside sameEntries leaves only that function; this wrapper ends the whole run
        // at the first mismatch.
        ASSERT_NO_FATAL_FAILURE(sameEntries(model, f.entries(), step));
        if (step % 10 == 0 || step == steps - 1) check(f.tree, model.entries, rng);
    }
    // Emptying the tree collapses it back to one leaf with the sentinel.
    while (model.entries.size() > 1) {
        // Taking entries from the end leaves the sentinel for last, so it is never passed to
        // remove.
        const auto victim = model.entries.back();
        ASSERT_EQ(kOk, remove(f.tree, victim));
        model.erase(victim);
    }
    EXPECT_EQ(1u, f.tree.nodeCount());
    EXPECT_TRUE(model.entries == f.entries());
}

// Lists what a search should return: the records of the entries accepted by in, with the file id
// added, ascending and without repeats. recordAt is the offset of the record number within an
// entry; record 0 is the sentinel and is left out.
std::vector<uint32_t> expectedIds(const std::vector<std::vector<uint8_t>>& entries, size_t recordAt,
                                  const std::function<bool(const uint8_t*)>& in) {
    std::vector<uint32_t> ids;
    for (const auto& e : entries) {
        const uint32_t r = framework::readU32LE(e.data() + recordAt);
        if (r != 0 && in(e.data())) ids.push_back(r | (2u << 20));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

class TreeModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TreeModel, RecordIdTree) {
    runModel<RecordIdTree>(
        GetParam(), 1500,
        [](std::mt19937& rng, std::vector<uint8_t>& stored, uint32_t version) {
            RecordIdEntry e;
            e.record = int32_t(rng() % 3000 + 1);
            e.attrib = rng() % 2 + 1;
            e.x = int32_t(rng() % 100000000);
            e.y = int32_t(rng() % 100000000);
            e.objectSlot = rng() % 100;
            // Insert converts the coordinates itself, so e stays in the caller's units while the
            // expected bytes are converted here.
            RecordIdEntry s = e;
            if (version == kVersion1) {
                s.x = toVersion1Coordinate(s.x);
                s.y = toVersion1Coordinate(s.y);
            }
            stored.resize(20);
            s.write(stored.data());
            return e;
        },
        [](RecordIdTree& t, const RecordIdEntry& e) { return t.Insert(e); },
        [](RecordIdTree& t, const std::vector<uint8_t>& raw) {
            RecordIdEntry e;
            e.read(raw.data());
            return t.Delete(e);
        },
        [](RecordIdTree& t, const std::vector<std::vector<uint8_t>>& entries, std::mt19937& rng) {
            // Record numbers may repeat, and Find may return another entry with the number of
            // pick. The check therefore accepts any stored entry, as long as its 20 bytes match.
            const auto& pick = entries[rng() % entries.size()];
            RecordIdEntry found;
            ASSERT_EQ(kOk, t.Find(framework::readI32LE(pick.data()), found));
            std::vector<uint8_t> raw(20);
            found.write(raw.data());
            EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), raw));
        });
}

TEST_P(TreeModel, AttribTree) {
    runModel<AttribTree>(
        GetParam(), 2500,
        [](std::mt19937& rng, std::vector<uint8_t>& stored, uint32_t) {
            std::pair<uint32_t, int32_t> e{rng() % 3 + 1 + ((rng() % 3) << 24), int32_t(rng() % 5000 + 1)};
            stored.resize(8);
            framework::writeU32LE(stored.data(), e.first);
            framework::writeI32LE(stored.data() + 4, e.second);
            return e;
        },
        [](AttribTree& t, const std::pair<uint32_t, int32_t>& e) { return t.Insert(e.first, e.second); },
        [](AttribTree& t, const std::vector<uint8_t>& raw) { return t.Delete(framework::readU32LE(raw.data()), framework::readI32LE(raw.data() + 4)); },
        [](AttribTree& t, const std::vector<std::vector<uint8_t>>& entries, std::mt19937& rng) {
            // Attribute 0 comes up as well; only the sentinel has it, so the expected result is
            // empty.
            const uint32_t attrib = rng() % 4;
            CSDList list;
            int32_t counter = 0;
            SearchRequest request{&list, nullptr, kIncludeUnused, 2u << 20, 0, &counter};
            ASSERT_EQ(kOk, t.Search(attrib, request));
            EXPECT_EQ(expectedIds(entries, 4, [&](const uint8_t* e) { return (framework::readU32LE(e) & 0xFFFFF) == attrib; }),
                      list.ids());
        });
}

TEST_P(TreeModel, PositionTree) {
    runModel<PositionTree>(
        GetParam(), 2000,
        [](std::mt19937& rng, std::vector<uint8_t>& stored, uint32_t version) {
            // Multiples of 256 convert to version 1 without rounding: 256 * k becomes 10 * k.
            std::array<int32_t, 4> e{int32_t(rng() % 2000 * 256), int32_t(rng() % 2000 * 256), int32_t(rng() % 9000 + 1), 1};
            stored.resize(16);
            const bool v1 = version == kVersion1;
            framework::writeI32LE(stored.data(), v1 ? toVersion1Coordinate(e[0]) : e[0]);
            framework::writeI32LE(stored.data() + 4, v1 ? toVersion1Coordinate(e[1]) : e[1]);
            framework::writeI32LE(stored.data() + 8, e[2]);
            framework::writeU32LE(stored.data() + 12, 1);
            return e;
        },
        [](PositionTree& t, const std::array<int32_t, 4>& e) { return t.Insert(e[0], e[1], e[2], uint32_t(e[3])); },
        [](PositionTree& t, const std::vector<uint8_t>& raw) {
            return t.Delete(framework::readI32LE(raw.data()), framework::readI32LE(raw.data() + 4), framework::readI32LE(raw.data() + 8), framework::readU32LE(raw.data() + 12));
        },
        [](PositionTree& t, const std::vector<std::vector<uint8_t>>& entries, std::mt19937& rng) {
            int32_t w = int32_t(rng() % 2000 * 256), e = w + int32_t(rng() % 600 * 256);
            int32_t s = int32_t(rng() % 2000 * 256), n = s + int32_t(rng() % 600 * 256);
            CTKRectangle256 rect(CTKPoint256(w, n), CTKPoint256(e, s));
            CSDList list;
            int32_t counter = 0;
            SearchRequest request{&list, nullptr, 0, 2u << 20, 0, &counter};
            ASSERT_EQ(kOk, t.Search(rect, request));  // converted in place for version 1
            // Reads rect after the search has converted it, so the test runs in the units of the
            // stored entries. Points on an edge count as inside.
            auto in = [&](const uint8_t* p) {
                const uint32_t x = framework::readU32LE(p), y = framework::readU32LE(p + 4);
                return uint32_t(rect.West()) <= x && x <= uint32_t(rect.East()) && uint32_t(rect.South()) <= y &&
                       y <= uint32_t(rect.North());
            };
            EXPECT_EQ(expectedIds(entries, 8, in), list.ids());
        });
}

TEST_P(TreeModel, BoxTree) {
    runModel<BoxTree>(
        GetParam(), 1500,
        [](std::mt19937& rng, std::vector<uint8_t>& stored, uint32_t) {
            // x1 to x2 runs west to east, y2 to y1 south to north and z2 to z1 upwards, so each
            // box has its corners in order. The stored bytes are the same for both versions, as
            // the box tree does not convert coordinates.
            BoxEntry b;
            b.x1 = int32_t(rng() % 1000 * 256);
            b.x2 = b.x1 + int32_t(rng() % 50 * 256);
            b.y2 = int32_t(rng() % 1000 * 256);
            b.y1 = b.y2 + int32_t(rng() % 50 * 256);
            b.z2 = int16_t(rng() % 100 - 50);
            b.z1 = int16_t(b.z2 + rng() % 30);
            b.record = int32_t(rng() % 9000 + 1);
            b.attrib = rng() % 2 + 1;
            stored.resize(28);
            b.write(stored.data());
            return b;
        },
        [](BoxTree& t, const BoxEntry& b) { return t.Insert(b); },
        [](BoxTree& t, const std::vector<uint8_t>& raw) {
            BoxEntry b;
            b.read(raw.data());
            return t.Delete(b);
        },
        [](BoxTree& t, const std::vector<std::vector<uint8_t>>& entries, std::mt19937& rng) {
            int32_t w = int32_t(rng() % 1000 * 256), e = w + int32_t(rng() % 200 * 256);
            int32_t s = int32_t(rng() % 1000 * 256), n = s + int32_t(rng() % 200 * 256);
            int16_t lower = int16_t(rng() % 100 - 50), upper = int16_t(lower + rng() % 40);
            CTKCube256 cube(CTKRectangle256(CTKPoint256(w, n), CTKPoint256(e, s)), upper, lower);
            CSDList list;
            int32_t counter = 0;
            SearchRequest request{&list, nullptr, 0, 2u << 20, 0, &counter};
            ASSERT_EQ(kOk, t.Search(cube, request));
            // A box is found when its range overlaps or touches the cube's on each of the three
            // axes; it need not lie inside.
            auto in = [&](const uint8_t* p) {
                BoxEntry b;
                b.read(p);
                return uint32_t(b.x2) >= uint32_t(w) && uint32_t(b.x1) <= uint32_t(e) && uint32_t(s) <= uint32_t(b.y1) &&
                       uint32_t(b.y2) <= uint32_t(n) && b.z2 <= upper && lower <= b.z1;
            };
            EXPECT_EQ(expectedIds(entries, 20, in), list.ids());
        });
}

INSTANTIATE_TEST_SUITE_P(Versions, TreeModel, ::testing::Values(kVersion1, kVersion2),
                         [](const auto& info) { return info.param == kVersion1 ? "Version1" : "Version2"; });

TEST(IndexTree, AThirdLevelGrowsAndEveryRecordIsFoundThroughIt) {
    TreeFixture<RecordIdTree> f(kVersion2);
    constexpr int32_t kCount = 60000;
    // Ascending ids split the last leaf again and again and leave 102 entries behind each time, so
    // 60000 of them need nearly 590 leaves, more than one branch node holds.
    for (int32_t id = 1; id <= kCount; ++id) {
        RecordIdEntry e;
        e.record = id;
        e.x = id;
        ASSERT_EQ(kOk, f.tree.Insert(e));
    }
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    auto level2 = f.node(static_cast<int>(root->child(1)));
    ASSERT_FALSE(level2->isLeaf());
    EXPECT_TRUE(f.node(static_cast<int>(level2->child(1)))->isLeaf());
    for (int32_t id = 1; id <= kCount; id += 997) {
        RecordIdEntry e;
        ASSERT_EQ(kOk, f.tree.Find(id, e)) << id;
        EXPECT_EQ(id, e.x);
    }
    for (int32_t id = 1; id <= kCount; id += 2) {
        RecordIdEntry e;
        ASSERT_EQ(kOk, f.tree.Find(id, e));
        ASSERT_EQ(kOk, f.tree.Delete(e)) << id;
    }
    RecordIdEntry e;
    // 30001 is odd and was deleted; 30002 is still there. In the end 30000 even ids and the
    // sentinel remain.
    EXPECT_EQ(kKeyNotInTree, f.tree.Find(30001, e));
    EXPECT_EQ(kOk, f.tree.Find(30002, e));
    EXPECT_EQ(size_t(kCount / 2 + 1), f.entries().size());
}

// ---- damaged nodes ----

TEST(IndexTree, ANodeCountBeyondItsPageIsAReadFailure) {
    TreeFixture<AttribTree> f(kVersion2);
    // Enough entries to split the leaf, so the root has a second child to damage.
    for (int32_t r = 1; r <= 600; ++r) {
        ASSERT_EQ(kOk, f.tree.Insert(1, r));
    }
    auto root = f.node(static_cast<int>(f.tree.rootSlot()));
    const int leaf = static_cast<int>(root->child(2));
    uint8_t raw[4];
    framework::writeU32LE(raw, 600);
    ASSERT_EQ(kOk, f.file.openObjectSlot(leaf));
    // Written at the start of the node, where the count is kept. 600 entries of 8 bytes need 4800
    // bytes, more than the page has.
    ASSERT_EQ(kOk, f.file.writeObject(leaf, raw, 4));
    CSDList list;
    int32_t counter = 0;
    SearchRequest request{&list, nullptr, kIncludeUnused, 0, 0, &counter};
    EXPECT_EQ(kReadFailed, f.tree.Search(1, request));
    // The new entry sorts behind the equal keys and so ends up in the damaged leaf.
    EXPECT_EQ(kReadFailed, f.tree.Insert(1, 601));
}

TEST(IndexTree, AChildSlotNamingNoNodeIsAReadFailure) {
    TreeFixture<AttribTree> f(kVersion2);
    for (int32_t r = 1; r <= 600; ++r) {
        ASSERT_EQ(kOk, f.tree.Insert(1, r));
    }
    const int rootSlot = static_cast<int>(f.tree.rootSlot());
    int headerSlot = 0;
    ASSERT_EQ(kOk, f.file.openObject(geostore::tagBE("IDX1"), 0, headerSlot));
    // Three wrong targets: a slot whose object is no node, a slot number far beyond those in use,
    // and the root itself, which would send a search round in a circle.
    for (uint32_t bad : {uint32_t(headerSlot), 9999u, uint32_t(rootSlot)}) {
        uint8_t raw[4];
        framework::writeU32LE(raw, bad);
        ASSERT_EQ(kOk, f.file.openObjectSlot(rootSlot));
        // Skips 8 header bytes, the first 8-byte branch entry and the 4-byte key of the second.
        ASSERT_EQ(kOk, f.file.seekObject(rootSlot, 8 + 8 + 4));  // child of the second branch entry
        ASSERT_EQ(kOk, f.file.writeObject(rootSlot, raw, 4));
        CSDList list;
        int32_t counter = 0;
        SearchRequest request{&list, nullptr, kIncludeUnused, 0, 0, &counter};
        EXPECT_EQ(kReadFailed, f.tree.Search(1, request)) << bad;
    }
}

}  // namespace
