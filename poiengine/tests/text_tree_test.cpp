/*
 * Runs the text trees against container files, from record insertion through search down to the
 * bytes of a page. TextFixture builds a container, an attribute table, a record-id tree and one
 * text tree, in that order because the later parts work on the earlier ones. Text is normally
 * stored whole and once more for each suffix, which is how a query is found in the middle of a
 * name. The first tests repeat for six layouts; later ones pin down splits, shared key records and
 * damaged pages. The init mode is process-wide, and the fixture resets it on destruction.
 */
#include "poiengine/attrib_table.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"
#include "poi_test_util.h"
#include "poiengine/engine_mode.h"
#include "poiengine/sd_list.h"
#include "poiengine/text_key.h"
#include "poiengine/text_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace poiengine;
using namespace poitest;

namespace {

int textFixtureSerial = 0;

// A container with attributes, a record-id tree and one text tree of the member's version.
class TextFixture {
public:
    explicit TextFixture(const TreeLayout& layout) {
        version = layout.slotted ? kVersion2 : kVersion1;
        path = tempPath("text" + std::to_string(++textFixtureSerial) + ".spf");
        EXPECT_EQ(kOk, CSDFile::writeEmptyContainer(path, version));
        EXPECT_EQ(kOk, file.openContainer(path, 0));
        file.setFileId(1u << 20);
        EXPECT_EQ(kOk, attribs.create());
        uint32_t id;
        attribs.make("used", 1, id);
        attribs.make("unused", 1, id);
        // Attribute 2 is taken out of normal searches; addRecord uses attribute 1 unless told
        // otherwise.
        attribs.setUseFlags(2, 0, kNewFileFlags);
        EXPECT_EQ(kOk, ids.Create());
        EXPECT_EQ(kOk, ids.Open(version));
        tree = std::make_unique<TextTree>(layout, &file, &attribs, &ids);
        EXPECT_EQ(kOk, tree->Create());
        EXPECT_EQ(kOk, tree->Open(version));
    }
    // The trees close while their container is still open. Resetting the init mode keeps a test
    // that changed it from affecting the next fixture.
    ~TextFixture() {
        tree->Close();
        ids.Close();
        file.closeContainer();
        setProcessInitMode(0);
    }
    // The text tree receives only the name and the record number, so the attribute that decides
    // whether a search reports the record has to come from the record-id tree. Both inserts are
    // needed.
    void addRecord(int32_t record, const std::string& name, uint32_t attrib = 1) {
        RecordIdEntry e;
        e.record = record;
        e.attrib = attrib;
        ASSERT_EQ(kOk, ids.Insert(e));
        ASSERT_EQ(kOk, tree->InsertText(name.c_str(), record));
    }
    // Folds the query as the stored text was folded, then returns the record numbers without the
    // file id. Without a result pointer any code but kOk fails the test. A maximum of 0 sets no
    // limit.
    std::vector<uint32_t> search(const std::string& sjisQuery, uint32_t options, Result* result = nullptr,
                                 int32_t maximum = 0, int32_t* counter = nullptr) {
        char key[64];
        Normalize(sjisQuery.c_str(), key, sizeof key);
        CSDList list;
        int32_t ownCounter = 0;
        SearchRequest request{&list, nullptr, options, 1u << 20, maximum, counter ? counter : &ownCounter};
        const Result r = tree->Search(key, int32_t(std::strlen(key) + 1), request);
        if (result) *result = r;
        else EXPECT_EQ(kOk, r);
        std::vector<uint32_t> out;
        for (uint32_t id : list.ids()) out.push_back(id & 0xFFFFF);
        return out;
    }

    uint32_t version;
    std::string path;
    // Declared before the members that are given its address; destruction runs in reverse order,
    // so it outlives them.
    CSDFile file;
    CSDAttribTable attribs{&file};
    RecordIdTree ids{&file, &attribs};
    std::unique_ptr<TextTree> tree;
};

const TreeLayout* const kTextLayouts[] = {&kName1Layout, &kReading1Layout, &kKeyword1Layout,
                                          &kName2Layout, &kReading2Layout, &kKeyword2Layout};

class TextTreeMember : public ::testing::TestWithParam<const TreeLayout*> {};

TEST_P(TextTreeMember, MatchModesFindKanaAnywhereAtTheStartOrExactly) {
    TextFixture f(*GetParam());
    const char* names[] = {"カメラ", "ガス", "いか", "まがり", "ヵ月", "か", "たこ", "ぱか"};
    for (int i = 0; i < 8; ++i) f.addRecord(i + 1, sjis(names[i]));
    // The names fold too: ガス becomes ｶｽ and まがり becomes ﾏｶﾘ, so only たこ, record 7, lacks the
    // letter.
    const std::string query = sjis("ｶ");
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8}), f.search(query, 0));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5, 6}), f.search(query, kMatchBeginsWith));
    EXPECT_EQ((std::vector<uint32_t>{6}), f.search(query, kMatchExact));
    EXPECT_EQ((std::vector<uint32_t>{3}), f.search(sjis("イカ"), 0));
    EXPECT_EQ((std::vector<uint32_t>{8}), f.search(sjis("ばか"), kMatchExact));
    EXPECT_TRUE(f.search(sjis("ｶﾒﾗｶ"), 0).empty());
}

TEST_P(TextTreeMember, ARecordMatchedThroughSeveralSuffixesCountsOnce) {
    TextFixture f(*GetParam());
    // Stored as ｶｶｶ, ｶｶ and ｶ, so three entries of this record match the query.
    f.addRecord(7, sjis("ｶｶｶ"));
    f.addRecord(8, sjis("ｶ"));
    int32_t counter = 0;
    Result r = kOk;
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), f.search(sjis("ｶ"), 0, &r, 2, &counter));
    EXPECT_EQ(kOk, r);
    EXPECT_EQ(2, counter);
    counter = 0;
    // Record 7 uses up the limit of 1 while record 8 still matches, so the list is reported full.
    EXPECT_EQ((std::vector<uint32_t>{7}), f.search(sjis("ｶ"), 0, &r, 1, &counter));
    EXPECT_EQ(kListFull, r);
}

TEST_P(TextTreeMember, UnusedAttributesAreFoundOnlyWithOption0x10) {
    TextFixture f(*GetParam());
    f.addRecord(3, sjis("駅"), 2);
    EXPECT_TRUE(f.search(sjis("駅"), 0).empty());
    EXPECT_EQ((std::vector<uint32_t>{3}), f.search(sjis("駅"), kIncludeUnused));
}

TEST_P(TextTreeMember, AQueryLongerThanTheKeyFieldFindsNothing) {
    TextFixture f(*GetParam());
    // keyField() - 1 letters and the zero fill the field exactly. One letter more, below, cannot
    // be stored, so that search succeeds with an empty list.
    const std::string longName(f.tree->keyField() - 1, 'A');
    f.addRecord(1, longName);
    EXPECT_EQ((std::vector<uint32_t>{1}), f.search(longName, kMatchExact));
    CSDList list;
    int32_t counter = 0;
    SearchRequest request{&list, nullptr, 0, 0, 0, &counter};
    const std::string tooLong(f.tree->keyField(), 'A');
    EXPECT_EQ(kOk, f.tree->Search(tooLong.c_str(), int32_t(tooLong.size() + 1), request));
    EXPECT_EQ(0, list.GetNumOfList());
}

TEST_P(TextTreeMember, DeleteTextRemovesTheWholeSequence) {
    TextFixture f(*GetParam());
    f.addRecord(1, sjis("ABCD"));
    f.addRecord(2, sjis("BCD"));
    std::vector<std::vector<uint8_t>> entries;
    ASSERT_EQ(kOk, f.tree->collectLeafEntries(entries));
    // The sentinel, then ABCD, BCD, CD, D for record 1 and BCD, CD, D for record 2.
    EXPECT_EQ(1u + 4 + 3, entries.size());
    ASSERT_EQ(kOk, f.tree->DeleteText(sjis("ABCD").c_str(), 1));
    ASSERT_EQ(kOk, f.tree->collectLeafEntries(entries));
    EXPECT_EQ(1u + 3, entries.size());
    EXPECT_EQ((std::vector<uint32_t>{2}), f.search(sjis("CD"), 0));
    EXPECT_NE(kOk, f.tree->DeleteText(sjis("ABCD").c_str(), 1));
    EXPECT_EQ(kOk, f.tree->InsertText("", 5));  // an empty key inserts nothing
}

// Applies 400 random inserts and deletes to the tree and to a simple map, comparing the stored
// entries after each step and the three search modes after every twentieth. The fixed seed makes a
// failure repeatable.
TEST_P(TextTreeMember, MatchesAModelThroughInsertsDeletesAndEveryMode) {
    TextFixture f(*GetParam());
    std::mt19937 rng(11);
    const std::vector<std::string> pieces = {sjis("ア"), sjis("カ"), sjis("が"), "A", "B", sjis("東"), "1"};
    // A piece takes at most two bytes, so twelve need 24 and a zero, which a field of 30 holds;
    // shorter fields get at most 12 bytes of text.
    const size_t maxPieces = f.tree->keyField() < 30 ? 6 : 12;
    std::multimap<int32_t, std::string> model;  // record -> normalised text
    auto makeText = [&] {
        std::string s;
        const size_t n = rng() % maxPieces + 1;
        for (size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
        return s;
    };
    auto normal = [](const std::string& s) {
        char b[64];
        Normalize(s.c_str(), b, sizeof b);
        return std::string(b);
    };
    int32_t nextRecord = 1;
    const int steps = 400;
    for (int step = 0; step < steps; ++step) {
        if (!model.empty() && rng() % 4 == 0) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            // The text was inserted unfolded and is deleted in folded form; both must lead to the
            // same key.
            ASSERT_EQ(kOk, f.tree->DeleteText(it->second.c_str(), it->first)) << step;
            model.erase(it);
        } else {
            const std::string text = makeText();
            const int32_t record = nextRecord++;
            f.addRecord(record, text);
            model.emplace(record, normal(text));
        }
        {
            // Every stored entry: the whole key and each suffix, in key order, as a multiset.
            std::vector<std::vector<uint8_t>> entries;
            ASSERT_EQ(kOk, f.tree->collectLeafEntries(entries));
            std::multiset<std::pair<std::string, uint32_t>> want, got;
            want.emplace(std::string(), 0u);
            for (const auto& [r, t] : model) {
                // at counts bytes and i counts characters. 東ｱ is three bytes and gives two
                // entries: the whole key at 0 with the plain record number, and ｱ at 2 with
                // kSuffixBit set.
                for (size_t at = 0, i = 0; at < t.size(); ++i) {
                    want.emplace(t.substr(at), uint32_t(r) | (i ? kSuffixBit : 0u));
                    at += text::isCp932LeadByte(uint8_t(t[at])) ? 2 : 1;
                }
            }
            // An entry is the key field followed by a four-byte value; strnlen stops a key without
            // a zero from running into that value.
            const size_t field = f.tree->keyField();
            for (const auto& e : entries)
                got.emplace(std::string(reinterpret_cast<const char*>(e.data()), strnlen(reinterpret_cast<const char*>(e.data()), field)),
                            framework::readU32LE(e.data() + field));
            ASSERT_EQ(want, got) << step;
            for (size_t i = 1; i < entries.size(); ++i) {
                ASSERT_LE(f.tree->layout().compare(entries[i - 1].data(), entries[i].data()), 0) << step;
            }
        }
        if (step % 20 == 19) {
            // Each mode against a plain scan of the model.
            std::string piecesQuery;
            for (size_t n = rng() % 3 + 1; n > 0; --n) piecesQuery += pieces[rng() % pieces.size()];
            const std::string query = normal(piecesQuery);
            for (uint32_t mode : {0u, kMatchBeginsWith, kMatchExact}) {
                std::vector<uint32_t> want;
                for (const auto& [r, t] : model) {
                    const bool hit = mode == kMatchExact ? t == query
                                     : mode == kMatchBeginsWith ? t.rfind(query, 0) == 0
                                                                : t.find(query) != std::string::npos;
                    if (hit) want.push_back(uint32_t(r));
                }
                std::sort(want.begin(), want.end());
                Result r = kOk;
                auto got = f.search(query, mode, &r);
                ASSERT_EQ(kOk, r);
                // A byte search can land inside a two-byte character; the tree never does.
                if (mode == 0) {
                    // Keeps the byte-search hits that also match at a character boundary, stepping
                    // one or two bytes at a time. The break adds a record once however often it
                    // matches.
                    std::vector<uint32_t> aligned;
                    for (uint32_t id : want) {
                        auto range = model.equal_range(int32_t(id));
                        for (auto it = range.first; it != range.second; ++it) {
                            const std::string& t = it->second;
                            for (size_t at = 0; at < t.size();) {
                                if (t.compare(at, query.size(), query) == 0) {
                                    aligned.push_back(id);
                                    break;
                                }
                                at += text::isCp932LeadByte(uint8_t(t[at])) ? 2 : 1;
                            }
                        }
                    }
                    want = aligned;
                }
                EXPECT_EQ(want, got) << "mode " << mode << " step " << step;
            }
        }
    }
}

// Turns the layout's tag into a test name, highest byte first, so 0x41424344 reads ABCD. The test
// framework needs these names to be unique.
std::string tagName(const ::testing::TestParamInfo<const TreeLayout*>& info) {
    const uint32_t tag = info.param->tag;
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) name[size_t(i)] = char(tag >> (24 - 8 * i));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Members, TextTreeMember, ::testing::ValuesIn(kTextLayouts), tagName);

TEST(TextTree, ModeSixInsertsWholeKeysOnlyInVersion2Trees) {
    setProcessInitMode(6);
    {
        TextFixture v2(kName2Layout);
        v2.addRecord(1, sjis("ABC"));
        std::vector<std::vector<uint8_t>> entries;
        // Sentinel and ABC only; the suffixes BC and C are not stored, so BC is not found below
        // while AB, a beginning, is.
        ASSERT_EQ(kOk, v2.tree->collectLeafEntries(entries));
        EXPECT_EQ(2u, entries.size());
        EXPECT_TRUE(v2.search(sjis("BC"), 0).empty());
        EXPECT_EQ((std::vector<uint32_t>{1}), v2.search(sjis("AB"), 0));
        // Deleting still walks every suffix; the first missing one ends it.
        EXPECT_NE(kOk, v2.tree->DeleteText(sjis("ABC").c_str(), 1));
        // The whole key was removed before the missing suffix stopped the walk, so only the
        // sentinel is left despite the error.
        ASSERT_EQ(kOk, v2.tree->collectLeafEntries(entries));
        EXPECT_EQ(1u, entries.size());
    }
    // The destructor of v2 has set the mode back to 0.
    setProcessInitMode(6);
    TextFixture v1(kName1Layout);
    v1.addRecord(1, sjis("ABC"));
    std::vector<std::vector<uint8_t>> entries;
    ASSERT_EQ(kOk, v1.tree->collectLeafEntries(entries));
    EXPECT_EQ(4u, entries.size());
}

// Builds a raw leaf entry: the key, zeros up to field, then the value. The key has to be shorter
// than field, since it is copied whole.
std::vector<uint8_t> textEntry(const std::string& key, uint32_t value, uint32_t field) {
    std::vector<uint8_t> e(field + 4, 0);
    std::memcpy(e.data(), key.data(), key.size());
    framework::writeU32LE(e.data() + field, value);
    return e;
}

TEST(TextTree, AVersion2LeafOf70EntriesMovesEntries35To70) {
    TextFixture f(kName2Layout);
    // 48-byte keys: the sentinel and 69 such entries fill the page past its room.
    auto key = [](int i) {
        std::string k(48, 'K');
        k[40] = char('A' + i / 26);
        k[41] = char('A' + i % 26);
        return k;
    };
    // With 8 bytes per slot and 50 per key record, 69 entries and the sentinel take 69 * 58 + 10 =
    // 4012 bytes.
    for (int i = 0; i < 69; ++i) {
        ASSERT_EQ(kOk, f.tree->insertEntry(textEntry(key(i), uint32_t(i + 1), 52).data()));
    }
    auto root = std::unique_ptr<TreeNode>();
    ASSERT_EQ(kOk, f.tree->loadNode(int(f.tree->rootSlot()), root));
    ASSERT_EQ(70u, root->count());
    ASSERT_FALSE(root->hasRoom());
    ASSERT_EQ(kOk, f.tree->insertEntry(textEntry(key(69), 70, 52).data()));

    ASSERT_EQ(kOk, f.tree->loadNode(int(f.tree->rootSlot()), root));
    ASSERT_EQ(2u, root->count());
    std::unique_ptr<TreeNode> left, right;
    ASSERT_EQ(kOk, f.tree->loadNode(int(root->child(1)), left));
    ASSERT_EQ(kOk, f.tree->loadNode(int(root->child(2)), right));
    EXPECT_EQ(34u, left->count());
    EXPECT_EQ(36u + 1, right->count());  // entries 35 to 70, then the carry
    // Entry 1 of the old leaf was the sentinel, so entry n carried value n - 1: the left leaf ends
    // with 33 and the right one starts with 34.
    EXPECT_EQ(33u, framework::readU32LE(left->entry(34) + 52));
    EXPECT_EQ(34u, framework::readU32LE(right->entry(1) + 52));
    EXPECT_EQ(70u, framework::readU32LE(right->entry(37) + 52));
}

TEST(TextTree, NeighboursShareAKeyRecordUntilTheLastOneGoes) {
    TextFixture f(kName2Layout);
    // Returns the root page's bytes as reloaded from its slot. The checks read the count at 0, the
    // bytes in use at 8, the heap start at 12 and 8-byte slots (record offset, then value) from
    // 16.
    auto page = [&] {
        std::unique_ptr<TreeNode> n;
        EXPECT_EQ(kOk, f.tree->loadNode(int(f.tree->rootSlot()), n));
        std::vector<uint8_t> raw;
        n->serialize(raw);
        return raw;
    };
    ASSERT_EQ(kOk, f.tree->insertEntry(textEntry("ZZ", 1, 52).data()));
    ASSERT_EQ(kOk, f.tree->insertEntry(textEntry("MM", 2, 52).data()));
    ASSERT_EQ(kOk, f.tree->insertEntry(textEntry("MM", 3, 52).data()));
    auto raw = page();
    // sentinel (2-byte record), "ZZ" and one shared "MM" record (4 bytes each), four slots
    EXPECT_EQ(4u, framework::readU32LE(raw.data()));
    EXPECT_EQ(4u * 8 + 2 + 4 + 4, framework::readU32LE(raw.data() + 8));
    // Slots 1 and 2, the two MM entries, point at the same record. ZZ sorts after them into slot
    // 3.
    EXPECT_EQ(framework::readU32LE(raw.data() + 16 + 8), framework::readU32LE(raw.data() + 16 + 16));
    const uint32_t zzOffset = framework::readU32LE(raw.data() + 16 + 24);
    const uint32_t heap = framework::readU32LE(raw.data() + 12);
    EXPECT_EQ(4096u - 10, heap);

    ASSERT_EQ(kOk, f.tree->deleteEntry(textEntry("MM", 2, 52).data()));
    raw = page();
    EXPECT_EQ(3u * 8 + 10, framework::readU32LE(raw.data() + 8));  // the record stays for its neighbour
    EXPECT_EQ(3u, framework::readU32LE(raw.data() + 16 + 12));
    ASSERT_EQ(kOk, f.tree->deleteEntry(textEntry("MM", 3, 52).data()));
    raw = page();
    EXPECT_EQ(2u * 8 + 6, framework::readU32LE(raw.data() + 8));
    // With no slot left on it, the MM record is released and the heap start rises by its 4 bytes,
    // from 4086 to 4090.
    EXPECT_EQ(heap + 4, framework::readU32LE(raw.data() + 12));
    // "ZZ" lay below the freed record and moved up with the heap.
    EXPECT_EQ(zzOffset < heap + 4 ? zzOffset + 4 : zzOffset, framework::readU32LE(raw.data() + 16 + 8));
    EXPECT_EQ(0, raw[heap]);  // vacated bytes are zero
    EXPECT_EQ(0, raw[heap + 3]);
    // A record's first byte is its full size, 4 for a two-letter key, and the letters follow.
    EXPECT_EQ(4u, raw[framework::readU32LE(raw.data() + 16 + 8)]);
    EXPECT_EQ('Z', raw[framework::readU32LE(raw.data() + 16 + 8) + 1]);
    std::vector<std::vector<uint8_t>> entries;
    ASSERT_EQ(kOk, f.tree->collectLeafEntries(entries));
    ASSERT_EQ(2u, entries.size());
}

struct SlottedDamage {
    const char* what;
    uint32_t offset;
    uint32_t value;
};

class DamagedSlottedPage : public ::testing::TestWithParam<SlottedDamage> {};

// Overwrites one field of a stored page. Loading has to reject it, and an insert has to report the
// same failure instead of working on the page.
TEST_P(DamagedSlottedPage, IsAReadFailure) {
    TextFixture f(kName2Layout);
    f.addRecord(1, sjis("ABC"));
    const int slot = int(f.tree->rootSlot());
    uint8_t raw[4];
    framework::writeU32LE(raw, GetParam().value);
    ASSERT_EQ(kOk, f.file.openObjectSlot(slot));
    ASSERT_EQ(kOk, f.file.seekObject(slot, GetParam().offset));
    // The offset near the page end takes a single byte, since four bytes at 4094 would run past
    // 4096.
    ASSERT_EQ(kOk, f.file.writeObject(slot, raw, GetParam().offset >= 4000 ? 1 : 4));
    std::unique_ptr<TreeNode> node;
    EXPECT_EQ(kReadFailed, f.tree->loadNode(slot, node)) << GetParam().what;
    EXPECT_EQ(kReadFailed, f.tree->InsertText(sjis("X").c_str(), 2));
}

// Each value breaks a bound of the 4096-byte page. For example, 600 slots need 4800 bytes, the
// four slots in use end at 48, beyond a heap start of 20, and a record of 255 bytes at 4094 would
// run over the end.
INSTANTIATE_TEST_SUITE_P(Fields, DamagedSlottedPage,
                         ::testing::Values(SlottedDamage{"count", 0, 600}, SlottedDamage{"bytes in use", 8, 9999},
                                           SlottedDamage{"heap start", 12, 5000},
                                           SlottedDamage{"heap start inside the slots", 12, 20},
                                           SlottedDamage{"slot offset", 16, 4095},
                                           SlottedDamage{"key size", 4094, 0xFF}));

}  // namespace
