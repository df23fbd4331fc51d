/*
 * Exercises the record store through a CSDFile on real temporary files, in both file versions.
 * Changes are made to an open record and written into a 4096-byte page when it is closed; the
 * tests then look at the result from three sides: the raw page bytes, the fields read back, and
 * the record-id, name, attribute and position trees that must agree with them. Later tests open
 * whole files with odd headers, missing trees or damaged pages, and make page writes fail during a
 * write-back. Most record tests use the Db helper, which opens and closes the file around them.
 */
#include "poiengine/attrib_table.h"
#include "geostore/byte_order.h"
#include "platform/framework/clock.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"
#include "poi_test_util.h"
#include "poiengine/page_cache.h"
#include "poiengine/record_store.h"
#include "poiengine/sd_file.h"
#include "poiengine/sd_list.h"
#include "poiengine/text_key.h"
#include "poiengine/text_tree.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>

using geostore::tagBE;

using namespace poiengine;
using namespace poitest;

namespace {

// A file's slot sits above the low 20 bits of its ids, and the low 20 hold the number: record 3 of
// this file is 0x100003 in a search list.
constexpr uint32_t kSlot1 = 1u << 20;

// A database file made and opened at slot 1, with attributes 1 ("駅") and 2 ("公園").
class Db {
public:
    // The default flag leaves out date stamps, which keeps record sizes the same on any day. A
    // test that has two of these alive at once must give them different names, or both would use
    // db.spf.
    Db(uint32_t version, int32_t mode = 0, uint32_t flags = kOpenNoDateStamps, const std::string& name = "db.spf") {
        path = tempPath(name);
        EXPECT_EQ(kOk, CSDFile::makeDatabase(path, mode, version));
        const Result r = file.openDatabase(path, kSlot1, mode, flags, nullptr);
        // Version 1 files and files with fewer trees open with their own result codes, so these
        // count as success beside kOk.
        EXPECT_TRUE(r == kOk || r == kOpenedVersion1 || r == kFewerTreesVersion1 || r == kFewerTreesVersion2) << r;
        uint32_t id;
        // In a new file the attributes are numbered in the order they are made, which is why the
        // tests can write 1 and 2 for them.
        file.attribs().make(sjis("駅").c_str(), 1, id);
        file.attribs().make(sjis("公園").c_str(), 2, id);
    }
    // Runs also when a fatal assertion leaves the test early, so the file does not stay open.
    ~Db() { file.closeDatabase(); }

    CSDRecordStore& store() { return file.records(); }
    uint32_t make() {
        uint32_t n = 0;
        EXPECT_EQ(kOk, store().make(n));
        return n;
    }
    // One open, change and close for each call, so every call writes the record back and may move
    // it to another page. The length includes the terminating zero, so an empty value is sent as
    // length 1, which removes an optional field. A fatal failure in here ends only this helper,
    // not the calling test.
    void set(uint32_t n, uint32_t tag, const std::string& value) {
        ASSERT_EQ(kOk, store().openRecord(n));
        ASSERT_EQ(kOk, store().changeField(tag, value.c_str(), int32_t(value.size() + 1)));
        ASSERT_EQ(kOk, store().closeRecord());
    }
    // Sends the value's raw bytes, so T must have the field's exact width: uint32_t for "ATTR" and
    // "Flag", the 8-byte CTKPoint256 for "Pos ".
    template <class T>
    void setValue(uint32_t n, uint32_t tag, const T& value) {
        ASSERT_EQ(kOk, store().openRecord(n));
        ASSERT_EQ(kOk, store().changeField(tag, &value, int32_t(sizeof value)));
        ASSERT_EQ(kOk, store().closeRecord());
    }
    // The record's bytes as its page holds them.
    std::vector<uint8_t> storedRecord(uint32_t n) {
        // Finds the page through the record-id tree, then walks it. The page starts with the
        // record count and one more 32-bit word; the records follow from offset 8 without gaps,
        // each starting with its total length, its field count and its number.
        RecordIdEntry e;
        EXPECT_EQ(kOk, file.recordIdTree().Find(int32_t(n), e));
        std::vector<uint8_t> page(4096);
        int32_t length = 4096;
        EXPECT_EQ(kOk, file.openObjectSlot(int(e.objectSlot)));
        EXPECT_EQ(kOk, file.readObject(int(e.objectSlot), page.data(), length));
        for (uint32_t at = 8, i = 0; i < framework::readU32LE(page.data()); ++i) {
            const uint32_t total = framework::readU32LE(page.data() + at);
            // The total includes the record's own 12-byte header, so the copy can be compared with
            // whole record sizes and the same value leads to the next record.
            if (framework::readU32LE(page.data() + at + 8) == n) return std::vector<uint8_t>(page.begin() + at, page.begin() + at + total);
            at += total;
        }
        ADD_FAILURE() << "record " << n << " not in its page";
        return {};
    }
    uint32_t pageNumberOf(uint32_t n) {
        RecordIdEntry e;
        EXPECT_EQ(kOk, file.recordIdTree().Find(int32_t(n), e));
        // The tree gives an index into the file's object entries; the page number the tests
        // compare is the number kept in that entry.
        return file.entry(int(e.objectSlot)).number;
    }
    // Runs one search into a fresh list and returns bare record numbers, in list order. Records
    // marked unused are asked for too, so a test sees all the tree gives.
    std::vector<uint32_t> search(IndexTree& tree, std::function<Result(const SearchRequest&)> run) {
        CSDList list;
        int32_t counter = 0;
        SearchRequest request{&list, nullptr, kIncludeUnused, kSlot1, 0, &counter};
        EXPECT_EQ(kOk, run(request));
        std::vector<uint32_t> out;
        for (uint32_t id : list.ids()) out.push_back(id & 0xFFFFF);
        (void)tree;
        return out;
    }
    std::vector<uint32_t> byName(const std::string& query) {
        char key[64];
        // The query goes through Normalize before the search, and its length includes the
        // terminating zero. A query whose key does not fit 64 bytes is beyond this helper.
        Normalize(query.c_str(), key, sizeof key);
        return search(file.nameTree(), [&](const SearchRequest& r) {
            return file.nameTree().Search(key, int32_t(std::strlen(key) + 1), r);
        });
    }
    std::vector<uint32_t> byAttrib(uint32_t attrib) {
        return search(file.attribTree(), [&](const SearchRequest& r) { return file.attribTree().Search(attrib, r); });
    }
    std::vector<uint32_t> byArea(int32_t w, int32_t n, int32_t e, int32_t s) {
        // The corners are north-west and south-east, and y grows to the north, so n must be the
        // larger of the two y values.
        CTKRectangle256 rect(CTKPoint256(w, n), CTKPoint256(e, s));
        return search(file.positionTree(), [&](const SearchRequest& r) { return file.positionTree().Search(rect, r); });
    }

    std::string path;
    CSDFile file;
};

// ---- a record's stored layout: sizes, field counts and stamps as the file keeps them ----

TEST(RecordStore, ANewRecordHoldsSixFieldsIn88Bytes) {
    // Both versions must give the same bytes while stamps are off. The 88 are a 12-byte header,
    // two texts of 12, the position with 16 and three 4-byte values of 12 each. A field is a
    // length, a tag and its data rounded up to 4 bytes, so a text of length 1 takes 4 + 4 + 4.
    for (uint32_t version : {kVersion1, kVersion2}) {
        Db db(version, 0, kOpenNoDateStamps, version == kVersion1 ? "v1.spf" : "v2.spf");
        const uint32_t n = db.make();
        EXPECT_EQ(1u, n);
        auto record = db.storedRecord(n);
        ASSERT_EQ(88u, record.size());
        EXPECT_EQ(88u, framework::readU32LE(record.data()));
        EXPECT_EQ(6u, framework::readU32LE(record.data() + 4));
        EXPECT_EQ(1u, framework::readU32LE(record.data() + 8));
        // name, reading: empty strings of length 1
        EXPECT_EQ(1u, framework::readU32LE(record.data() + 12));
        // The tag value is stored low byte first like the other numbers, so reading it as a
        // little-endian word gives back the tagBE value.
        EXPECT_EQ(tagBE("KNAM"), framework::readU32LE(record.data() + 16));
        EXPECT_EQ(1, db.store().recordCount());
        EXPECT_EQ(2u, db.store().nextRecordNumber());
    }
}

// The clock is set to 15:30:59.999 UTC on 13 December. Nine hours on is 00:30 on the 14th, so the
// day changes as well, and the seconds are dropped. A stamp that followed the TZ set here would
// still show the 13th.
TEST(RecordStore, DateStampsInJapanTime) {
    // Japan time whatever the machine's zone: the stamp must not follow TZ.
    torvek_testing::ScopedEnv zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    framework::TestClock clock(framework::timeFromUtc({2026, 12, 13, 15, 30, 59, 999, 0}));
    {
        Db v2(kVersion2, 0, 0, "v2.spf");
        const uint32_t n = v2.make();
        // Each stamp is 12 digits and a zero, 13 bytes rounded up to 16, plus 8 for length and
        // tag: 88 + 2 * 24 = 136. Version 1 has only the change date, so 88 + 24 = 112.
        EXPECT_EQ(136u, v2.storedRecord(n).size());
        ASSERT_EQ(kOk, v2.store().openRecord(n));
        char date[13];
        int32_t length = 0;
        ASSERT_EQ(kOk, v2.store().getField(tagBE("RDat"), date, 13, length));
        EXPECT_STREQ("202612140030", date);
        ASSERT_EQ(kOk, v2.store().getField(tagBE("CDat"), date, 13, length));
        EXPECT_STREQ("202612140030", date);
        v2.store().closeRecord();

        // A change a day later moves the change date and keeps the registration date.
        clock.advance(std::chrono::hours(24) + std::chrono::minutes(1));
        ASSERT_EQ(kOk, v2.store().openRecord(n));
        ASSERT_EQ(kOk, v2.store().changeField(tagBE("KNAM"), "AB", 3));
        v2.store().closeRecord();
        // Opened again so that the dates are read from what the close wrote back.
        ASSERT_EQ(kOk, v2.store().openRecord(n));
        ASSERT_EQ(kOk, v2.store().getField(tagBE("RDat"), date, 13, length));
        EXPECT_STREQ("202612140030", date);
        ASSERT_EQ(kOk, v2.store().getField(tagBE("CDat"), date, 13, length));
        EXPECT_STREQ("202612150031", date);
        v2.store().closeRecord();
    }
    Db v1(kVersion1, 0, 0, "v1.spf");
    const uint32_t n = v1.make();
    EXPECT_EQ(112u, v1.storedRecord(n).size());  // no registration date in version 1
}

TEST(RecordStore, ATwoLetterNameStoresThreeBytes) {
    Db db(kVersion2);
    const uint32_t n = db.make();
    ASSERT_EQ(kOk, db.store().openRecord(n));
    ASSERT_EQ(kOk, db.store().changeField(tagBE("KNAM"), "AB", 2));  // no zero given
    int32_t length = 0;
    ASSERT_EQ(kOk, db.store().getFieldSize(tagBE("KNAM"), length));
    EXPECT_EQ(3, length);
    ASSERT_EQ(kOk, db.store().changeField(tagBE("Addr"), "", 1));  // an empty string removes it
    EXPECT_EQ(kFieldAbsent, db.store().getFieldSize(tagBE("Addr"), length));
    // An unknown tag gives the same result as a field that is not there.
    EXPECT_EQ(kFieldAbsent, db.store().changeField(tagBE("XXXX"), "a", 2));
    // 26 letters and a zero are too many for "KEY1". The two calls below share this result though
    // nothing in them is long: a 4-byte value given 2 bytes, and a null pointer with a length
    // above zero.
    EXPECT_EQ(kValueTooLong, db.store().changeField(tagBE("KEY1"), std::string(26, 'k').c_str(), 27));
    EXPECT_EQ(kValueTooLong, db.store().changeField(tagBE("ATTR"), "ab", 2));
    EXPECT_EQ(kValueTooLong, db.store().changeField(tagBE("Post"), nullptr, 3));
    EXPECT_EQ(kOk, db.store().changeField(tagBE("GuIF"), "", 1));  // absent and empty: nothing
    EXPECT_EQ(kFieldAbsent, db.store().getFieldSize(tagBE("GuIF"), length));
    ASSERT_EQ(kOk, db.store().closeRecord());
    // "AB" with its zero is 3 bytes and rounds up to 4, the same room an empty name takes. The
    // total is still 88, which also shows that none of the refused changes left a field behind.
    EXPECT_EQ(12u + 12 + 12 + 16 + 12 + 12 + 12, db.storedRecord(n).size());
}

// Blocks use 1/256 second, version 1 files a tenth: 1280 / 256 is 5 seconds, stored as 50, and
// 2560 is stored as 100. Multiples of 128 convert both ways without loss, so the test can ask for
// the exact value back.
TEST(RecordStore, Version1PositionsAreKeptInTenthsOfASecond) {
    Db db(kVersion1);
    const uint32_t n = db.make();
    db.setValue(n, tagBE("Pos "), CTKPoint256(1280, 2560));
    auto record = db.storedRecord(n);
    // name 12, reading 12, then "Pos ": length, tag, x, y
    EXPECT_EQ(tagBE("Pos "), framework::readU32LE(record.data() + 36 + 4));
    // The fields start at 12; name and reading take 12 each, which puts "Pos " at 36. Its data
    // follows 8 bytes later, x before y.
    EXPECT_EQ(50, framework::readI32LE(record.data() + 36 + 8));
    EXPECT_EQ(100, framework::readI32LE(record.data() + 36 + 12));
    ASSERT_EQ(kOk, db.store().openRecord(n));
    SDRecBase base;
    ASSERT_EQ(kOk, db.store().getRecord(&base, sizeof base));
    EXPECT_EQ(1280, base.position.x);
    EXPECT_EQ(2560, base.position.y);
    db.store().closeRecord();
    // Read by record number while no record is open, so the conversion back has to work on this
    // path as well.
    CTKPoint256 listed;
    int32_t length = 0;
    ASSERT_EQ(kOk, db.store().listedField(n, tagBE("Pos "), &listed, 8, length));
    EXPECT_EQ(CTKPoint256(1280, 2560), listed);
    // The lambda closes the record before it hands the result out, so the check does not leave it
    // open. "objP" is refused because version 1 files do not have that field.
    EXPECT_EQ(kFieldAbsent, [&] {
        EXPECT_EQ(kOk, db.store().openRecord(n));
        Result r = db.store().changeField(tagBE("objP"), nullptr, 0);
        db.store().closeRecord();
        return r;
    }());
}

// A flag value of 0 locks the record and 2 unlocks it. The flag itself has to stay changeable, or
// a locked record could not be unlocked again.
TEST(RecordStore, FlagCanChangeOnALockedRecordButNothingElse) {
    Db db(kVersion2);
    const uint32_t n = db.make();
    db.setValue(n, tagBE("Flag"), uint32_t(0));
    ASSERT_EQ(kOk, db.store().openRecord(n));
    EXPECT_EQ(kChangesForbidden, db.store().changeField(tagBE("KNAM"), "x", 2));
    SDRecBase base{};
    EXPECT_EQ(kChangesForbidden, db.store().putRecord(&base, sizeof base));
    uint32_t flags = 2;
    EXPECT_EQ(kOk, db.store().changeField(tagBE("Flag"), &flags, 4));
    // The unlock counts at once, within the same open, without a close in between.
    EXPECT_EQ(kOk, db.store().changeField(tagBE("KNAM"), "x", 2));
    db.store().closeRecord();
    db.setValue(n, tagBE("Flag"), uint32_t(0));
    // The lock covers deletion as well as field changes.
    EXPECT_EQ(kChangesForbidden, db.store().deleteRecord(n));
}

TEST(RecordStore, PutRecordWritesChangedFieldsAndViewLevelZeroRemovesIt) {
    Db db(kVersion2);
    const uint32_t n = db.make();
    ASSERT_EQ(kOk, db.store().openRecord(n));
    SDRecBlk blk{};
    ASSERT_EQ(kOk, db.store().getRecord(&blk, sizeof blk));
    // A new record starts with view level 4095, a stored field; putting 0 below must take the
    // field away, not store a zero.
    EXPECT_EQ(4095u, blk.head.base.viewLevel);
    EXPECT_EQ(kSlot1, blk.head.base.attribute);  // attribute 0 with the file slot
    std::strcpy(blk.head.base.name, sjis("東京駅").c_str());
    // Three parts in one word: the attribute in the low 20 bits, the file slot above them and 13
    // in the top byte, together 0x0D100001.
    blk.head.base.attribute = kSlot1 | 1 | (13u << 24);
    blk.head.base.position = CTKPoint256(128000000, 32000000);
    blk.head.base.viewLevel = 0;
    std::strcpy(blk.head.address, sjis("千代田区").c_str());
    std::strcpy(blk.head.keyword2, "RAIL");
    std::strcpy(blk.memo, "memo");
    ASSERT_EQ(kOk, db.store().putRecord(&blk, sizeof blk));
    int32_t length = 0;
    EXPECT_EQ(kFieldAbsent, db.store().getFieldSize(tagBE("VLev"), length));
    ASSERT_EQ(kOk, db.store().closeRecord());

    // Opened again so the block is filled from the stored record and not from the copy that
    // putRecord changed.
    ASSERT_EQ(kOk, db.store().openRecord(n));
    SDRecBlk back{};
    ASSERT_EQ(kOk, db.store().getRecord(&back, sizeof back));
    EXPECT_STREQ(sjis("東京駅").c_str(), back.head.base.name);
    EXPECT_STREQ(sjis("千代田区").c_str(), back.head.address);
    EXPECT_STREQ("RAIL", back.head.keyword2);
    EXPECT_STREQ("memo", back.memo);
    EXPECT_EQ(kSlot1 | 1 | (13u << 24), back.head.base.attribute);
    db.store().closeRecord();
    // The query is the middle character of the name, so the name tree must find a text inside a
    // name, not just at its start. This and the next two searches show that one put and close
    // brought all three trees up to date.
    EXPECT_EQ((std::vector<uint32_t>{n}), db.byName(sjis("京")));
    EXPECT_EQ((std::vector<uint32_t>{n}), db.byAttrib(1));
    EXPECT_EQ((std::vector<uint32_t>{n}), db.byArea(127000000, 33000000, 129000000, 31000000));
    int32_t count = 0;
    db.file.attribs().recordCount(1, count);
    EXPECT_EQ(1, count);

    // A text too long for its field refuses the whole put.
    ASSERT_EQ(kOk, db.store().openRecord(n));
    // Filling the whole array leaves no terminating zero, so the text cannot fit its field.
    std::memset(back.head.postalCode, '9', sizeof back.head.postalCode);
    EXPECT_EQ(kValueTooLong, db.store().putRecord(&back, sizeof back));
    db.store().closeRecord();
}

// Each record is 88 + 4 for its name + 1012 for its memo, 1104 bytes, so the three fill page 1 to
// 3320 with the 8-byte page header. The first three additions bring 260, 212 and 260, to 4052. The
// next 260 would make 4312, more than the 4096 of the page.
TEST(RecordStore, AGrowingRecordMovesPageAndKeepsItsNumber) {
    Db db(kVersion2);
    const std::string big(1000, 'm');
    std::vector<uint32_t> records;
    for (int i = 0; i < 3; ++i) {
        records.push_back(db.make());
        db.set(records.back(), tagBE("MEMO"), big);
        db.set(records.back(), tagBE("KNAM"), "NAME" + std::to_string(i));
    }
    const uint32_t n = records[1];
    EXPECT_EQ(1u, db.pageNumberOf(n));
    db.set(n, tagBE("Addr"), std::string(250, 'a'));
    db.set(n, tagBE("TrIF"), std::string(200, 't'));
    db.set(records[0], tagBE("Addr"), std::string(250, 'a'));
    db.set(records[2], tagBE("Addr"), std::string(250, 'a'));
    db.set(records[2], tagBE("TrIF"), std::string(250, 't'));
    // Something had to leave page 1; every record is still where the record-id tree says.
    bool someoneMoved = false;
    for (uint32_t r : records) {
        // Which record has to leave is up to the store, so the test only asks that at least one
        // did and that all are found with their memo whole.
        someoneMoved |= db.pageNumberOf(r) != 1;
        ASSERT_EQ(kOk, db.store().openRecord(r));
        char memo[1100];
        int32_t length = 0;
        ASSERT_EQ(kOk, db.store().getField(tagBE("MEMO"), memo, sizeof memo, length));
        EXPECT_EQ(big, std::string(memo));
        db.store().closeRecord();
    }
    EXPECT_TRUE(someoneMoved);
    EXPECT_EQ(3, db.store().recordCount());
    // The name tree must still lead to the record by its unchanged number.
    EXPECT_EQ((std::vector<uint32_t>{records[1]}), db.byName("NAME1"));
}

TEST(RecordStore, RecordsAbove2048BytesGoToANewPageAndEmptyPagesAreDeleted) {
    Db db(kVersion2);
    // Brings a new record to 2120 bytes: 88 plus 1036, 268, 292, 140, 60, 60, 36 and 140. Each
    // text counts its zero, is rounded up to 4 and has 8 bytes in front, so the 1024-byte memo
    // takes 1028 + 8.
    auto grow = [&](uint32_t n) {
        db.set(n, tagBE("MEMO"), std::string(1024, 'm'));
        db.set(n, tagBE("Addr"), std::string(256, 'a'));
        db.set(n, tagBE("TrIF"), std::string(281, 't'));
        db.set(n, tagBE("Net1"), std::string(128, 'n'));
        db.set(n, tagBE("Tel "), std::string(48, 't'));
        db.set(n, tagBE("Fax "), std::string(48, 'f'));
        db.set(n, tagBE("KEY1"), std::string(24, 'k'));
        db.set(n, tagBE("NeID"), std::string(128, 'i'));
    };
    const uint32_t small = db.make();
    const uint32_t big = db.make();
    grow(big);
    EXPECT_EQ(2120u, db.storedRecord(big).size());
    // Page 1 then holds 8 + 88 + 2120 = 2216 bytes, so the size alone does not make a record move;
    // only lack of room does.
    EXPECT_EQ(1u, db.pageNumberOf(big));  // grew inside its own page
    const uint32_t x = db.make();
    EXPECT_EQ(1u, db.pageNumberOf(x));

    // A second page with plenty of room: y leaves page 1 and shrinks again.
    const uint32_t y = db.make();
    // Page 1 stands at 2392 with y at 88. The memo, guide text and address bring it to 3988, and
    // the last 140 would make 4128, so y must go to page 2. The order of these calls decides when
    // it leaves.
    db.set(y, tagBE("MEMO"), std::string(1024, 'm'));
    db.set(y, tagBE("TrIF"), std::string(281, 't'));
    db.set(y, tagBE("Addr"), std::string(256, 'a'));
    db.set(y, tagBE("Net1"), std::string(128, 'n'));
    EXPECT_EQ(2u, db.pageNumberOf(y));
    db.set(y, tagBE("MEMO"), "");
    db.set(y, tagBE("TrIF"), "");
    db.set(y, tagBE("Addr"), "");
    db.set(y, tagBE("Net1"), "");
    // Shrinking does not bring a record back, so page 2 stays in use with nearly 4000 bytes free,
    // which the next step needs.
    EXPECT_EQ(2u, db.pageNumberOf(y));

    // x grows inside page 1 and then, with its memo, must leave it above 2048 bytes: a new
    // page, though page 2 has room.
    for (auto [tag, size] : {std::pair{"Net1", 128}, {"Tel ", 48}, {"Fax ", 48}, {"KEY1", 24}, {"NeID", 128},
                             {"Addr", 256}, {"TrIF", 281}}) {
        // Builds the value tagBE gives for the same four letters, first letter in the top byte.
        // The casts to uint8_t keep a char above 0x7F from spreading its sign into the other
        // bytes.
        const uint32_t t = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                           (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
        db.set(x, t, std::string(size_t(size), 'v'));
        ASSERT_EQ(1u, db.pageNumberOf(x)) << tag;
    }
    // Page 1 is at 3300 and the memo's 1036 would make 4336. x is then 2120 bytes, above 2048, so
    // it gets page 3. The seven fields before it had to come first: with the memo early, x would
    // leave page 1 while still small.
    db.set(x, tagBE("MEMO"), std::string(1024, 'm'));
    EXPECT_EQ(3u, db.pageNumberOf(x));
    EXPECT_EQ(1u, db.pageNumberOf(small));

    EXPECT_TRUE(db.file.hasObject(tagBE("RECD"), 3));
    ASSERT_EQ(kOk, db.store().deleteRecord(x));
    // x was the only record on page 3, so deleting it must delete the page object too. The other
    // three records remain.
    EXPECT_FALSE(db.file.hasObject(tagBE("RECD"), 3));
    EXPECT_EQ(kRecordNotFound, db.store().openRecord(x));
    EXPECT_EQ(3, db.store().recordCount());
}

// A picture is kept in an object "BLOB" and a stream under its own tag, both numbered like the
// record. They must therefore go away together with the field or the record that owns them.
TEST(RecordStore, PictureAndObjectStreamsLiveInTheirOwnObjects) {
    Db db(kVersion2);
    const uint32_t n = db.make();
    // Larger than a 4096-byte page, so it could not be held inside a record.
    std::vector<uint8_t> picture(10000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 3);
    ASSERT_EQ(kOk, db.store().openRecord(n));
    ASSERT_EQ(kOk, db.store().changeField(tagBE("BPic"), picture.data(), int32_t(picture.size())));
    ASSERT_EQ(kOk, db.store().changeField(tagBE("Obj2"), "stream", 6));
    ASSERT_EQ(kOk, db.store().closeRecord());
    EXPECT_TRUE(db.file.hasObject(tagBE("BLOB"), n));
    EXPECT_TRUE(db.file.hasObject(tagBE("Obj2"), n));

    int32_t size = 0;
    ASSERT_EQ(kOk, db.store().listedFieldSize(n, tagBE("BPic"), size));
    EXPECT_EQ(10000, size);
    std::vector<uint8_t> back(static_cast<size_t>(size), 0);
    int32_t length = 0;
    ASSERT_EQ(kOk, db.store().listedField(n, tagBE("BPic"), back.data(), size, length));
    EXPECT_EQ(picture, back);
    // A buffer smaller than the picture is refused as a whole; the caller is expected to ask for
    // the size first, as above.
    EXPECT_EQ(kValueTooLong, db.store().listedField(n, tagBE("BPic"), back.data(), 100, length));

    ASSERT_EQ(kOk, db.store().openRecord(n));
    // Null with length 0 removes the field, unlike null with a length above 0, which is an error.
    // The object goes at the latest when the record is closed.
    ASSERT_EQ(kOk, db.store().changeField(tagBE("BPic"), nullptr, 0));
    ASSERT_EQ(kOk, db.store().closeRecord());
    EXPECT_FALSE(db.file.hasObject(tagBE("BLOB"), n));
    ASSERT_EQ(kOk, db.store().deleteRecord(n));
    EXPECT_FALSE(db.file.hasObject(tagBE("Obj2"), n));

    // The first database is still open here, so this one needs another file name. Version 1 knows
    // the picture but not the object streams.
    Db v1(kVersion1, 0, kOpenNoDateStamps, "v1.spf");
    const uint32_t m = v1.make();
    ASSERT_EQ(kOk, v1.store().openRecord(m));
    EXPECT_EQ(kFieldAbsent, v1.store().changeField(tagBE("Obj1"), "x", 1));
    EXPECT_EQ(kOk, v1.store().changeField(tagBE("BPic"), "x", 1));
    v1.store().closeRecord();
}

TEST(RecordStore, NetworkIdIsKeptWholeAndItsBlockCopyIsCut) {
    Db db(kVersion2);
    const uint32_t n = db.make();
    std::string id = std::string(50, 'a') + sjis("駅") + std::string(60, 'z');  // 112 bytes
    ASSERT_EQ(kOk, db.store().openRecord(n));
    ASSERT_EQ(kOk, db.store().changeField(tagBE("Net1"), "NET", 4));
    ASSERT_EQ(kOk, db.store().changeField(tagBE("NeID"), id.c_str(), int32_t(id.size() + 1)));
    SDRecWOMemoGuide rec{};
    ASSERT_EQ(kOk, db.store().getRecord(&rec, sizeof rec));
    // The block's copy has room for 50 bytes and a zero. Cutting must not split the character
    // after them, so the copy ends before it.
    EXPECT_EQ(std::string(50, 'a'), std::string(rec.neId));  // the two-byte character does not fit 51
    EXPECT_STREQ("NET", rec.network);
    char whole[200];
    int32_t length = 0;
    ASSERT_EQ(kOk, db.store().getField(tagBE("NeID"), whole, sizeof whole, length));
    EXPECT_EQ(id, std::string(whole));
    db.store().closeRecord();
    ASSERT_EQ(kOk, db.store().openRecord(n));
    // Read once while the changed record was open and once after reopening, so the full 113 bytes,
    // with the zero, must also have reached the page.
    ASSERT_EQ(kOk, db.store().getField(tagBE("NeID"), whole, sizeof whole, length));
    EXPECT_EQ(int32_t(id.size() + 1), length);
    db.store().closeRecord();
}

TEST(RecordStore, SystemAttributesComeWithTheFirstRecordAndGoWithTheLast) {
    std::string systemPath = tempPath("SYSTEM.SPF");
    ASSERT_EQ(kOk, CSDFile::makeDatabase(systemPath, 0, kVersion2));
    CSDFile system;
    // The system file is opened at slot 0, the user file at slot 1 with a pointer to it. system
    // must stay open as long as the user file, so it is declared first and closed last.
    ASSERT_EQ(kOk, system.openDatabase(systemPath, 0, 0, kOpenNoDateStamps, nullptr));
    ASSERT_EQ(kOk, system.attribs().makeWithId("SYS", 7, 0x40000005));

    std::string path = tempPath("user.spf");
    ASSERT_EQ(kOk, CSDFile::makeDatabase(path, 0, kVersion2));
    CSDFile file;
    ASSERT_EQ(kOk, file.openDatabase(path, kSlot1, 0, kOpenNoDateStamps, &system));
    uint32_t n = 0;
    ASSERT_EQ(kOk, file.records().make(n));
    ASSERT_EQ(kOk, file.records().openRecord(n));
    const uint32_t id = 0x40000005 | (13u << 24);
    ASSERT_EQ(kOk, file.records().changeField(tagBE("ATTR"), &id, 4));
    ASSERT_EQ(kOk, file.records().closeRecord());
    // The user file did not have this attribute before; using it in a record brought it in, with a
    // count of 1. The 13 in the top byte of the value is not part of the id looked up.
    ASSERT_NE(nullptr, file.attribs().find(0x40000005));
    EXPECT_EQ(1, file.attribs().find(0x40000005)->recordCount);

    ASSERT_EQ(kOk, file.records().openRecord(n));
    const uint32_t missing = 77;
    // 77 is in neither file. The refusal must leave the old attribute in place, which is read back
    // with the slot added: 0x4D100005.
    EXPECT_EQ(kAttribNotFound, file.records().changeField(tagBE("ATTR"), &missing, 4));
    uint32_t kept = 0;
    int32_t length = 0;
    ASSERT_EQ(kOk, file.records().getField(tagBE("ATTR"), &kept, 4, length));
    EXPECT_EQ(id | kSlot1, kept);
    ASSERT_EQ(kOk, file.records().closeRecord());

    ASSERT_EQ(kOk, file.records().deleteRecord(n));
    // With the count back at zero the attribute leaves the user file again.
    EXPECT_EQ(nullptr, file.attribs().find(0x40000005));
    file.closeDatabase();
    system.closeDatabase();
}

// ---- index modes in step ----

class IndexModeTest : public ::testing::TestWithParam<std::tuple<uint32_t, int32_t>> {};

// Makes 120 random changes and keeps the expected name, attribute and position of each record in a
// map. The random generator has a fixed seed, so a failing step comes back on the next run. The
// map is ordered by record number, so the lists built from it can be compared directly with the
// search results.
TEST_P(IndexModeTest, TreesFollowChangesMovesAndDeletes) {
    const auto [version, mode] = GetParam();
    Db db(version, mode);
    std::map<uint32_t, std::tuple<std::string, uint32_t, CTKPoint256>> model;
    std::mt19937 rng(5);
    const std::string names[] = {"ALPHA", "BETA", "GAMMA", sjis("東京"), sjis("大阪")};
    for (int step = 0; step < 120; ++step) {
        const int action = int(rng() % 6);
        // Two actions in six make a record and one deletes, so the set tends to grow. An empty
        // model must also make one, as the other branch takes a remainder by its size.
        if (model.empty() || action < 2) {
            const uint32_t n = db.make();
            // Must match what a new record holds: empty name, attribute 0, position 0,0.
            model[n] = {"", 0, CTKPoint256()};
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            const uint32_t n = it->first;
            if (action == 2) {
                const std::string name = names[rng() % 5] + std::to_string(rng() % 3);
                db.set(n, tagBE("KNAM"), name);
                std::get<0>(it->second) = name;
            } else if (action == 3) {
                const uint32_t attrib = rng() % 2 + 1;
                db.setValue(n, tagBE("ATTR"), attrib);
                std::get<1>(it->second) = attrib;
            } else if (action == 4) {
                // Steps of 2560 are whole tenths of a second, 100 each, so version 1 files keep
                // these positions without rounding.
                const CTKPoint256 p(int32_t(rng() % 1000) * 2560, int32_t(rng() % 1000) * 2560);
                db.setValue(n, tagBE("Pos "), p);
                // Memos push records from page to page.
                db.set(n, tagBE("MEMO"), std::string(rng() % 1000, 'm'));
                std::get<2>(it->second) = p;
            } else {
                ASSERT_EQ(kOk, db.store().deleteRecord(n));
                model.erase(it);
            }
        }
    }
    ASSERT_EQ(int32_t(model.size()), db.store().recordCount());
    // Every record by number, through the record-id tree.
    for (const auto& [n, fields] : model) {
        ASSERT_EQ(kOk, db.store().openRecord(n));
        SDRecBase base{};
        ASSERT_EQ(kOk, db.store().getRecord(&base, sizeof base));
        EXPECT_EQ(std::get<0>(fields), std::string(base.name));
        // The mask drops the file slot and the top byte and leaves the bare attribute number.
        EXPECT_EQ(std::get<1>(fields), base.attribute & 0xFFFFF);
        db.store().closeRecord();
    }
    // Mode 1 has no attribute tree. The position and name searches below need mode 0; modes 1 and
    // 2 both leave the position tree closed.
    if (mode != 1) {
        for (uint32_t attrib : {1u, 2u}) {
            std::vector<uint32_t> want;
            for (const auto& [n, f] : model)
                if (std::get<1>(f) == attrib) want.push_back(n);
            EXPECT_EQ(want, db.byAttrib(attrib));
        }
    } else {
        EXPECT_FALSE(db.file.attribTree().isOpen());
    }
    if (mode == 0) {
        std::vector<uint32_t> want;
        for (const auto& [n, f] : model) {
            const CTKPoint256 p = std::get<2>(f);
            // A position of 0,0 counts as none and is not expected in the position tree, though it
            // lies on the corner of the area. The edges belong to the area, so 500 * 2560 itself
            // is expected.
            if (!(p.x == 0 && p.y == 0) && p.x <= 500 * 2560 && p.y <= 500 * 2560) want.push_back(n);
        }
        EXPECT_EQ(want, db.byArea(0, 500 * 2560, 500 * 2560, 0));
        // "A1" is found across the end of a name and its digit, as in ALPHA1, BETA1 and GAMMA1, so
        // the tree must match anywhere in a name.
        for (const std::string& name : {std::string("ALPHA"), std::string("A1"), sjis("東京")}) {
            std::vector<uint32_t> byName;
            for (const auto& [n, f] : model)
                if (std::get<0>(f).find(name) != std::string::npos) byName.push_back(n);
            EXPECT_EQ(byName, db.byName(name)) << name;
        }
    } else {
        EXPECT_FALSE(db.file.positionTree().isOpen());
    }
}

// Two versions by three modes, six runs.
INSTANTIATE_TEST_SUITE_P(VersionsAndModes, IndexModeTest,
                         ::testing::Combine(::testing::Values(kVersion1, kVersion2), ::testing::Values(0, 1, 2)));

// ---- whole files ----

TEST(DatabaseFile, FilledClosedReopenedIteratedAndSearched) {
    // The file is written with the page cache on and read back without it, so whatever the cache
    // held must have reached the file by the time closeDatabase returned.
    for (uint32_t version : {kVersion1, kVersion2}) {
        const std::string path = tempPath(version == kVersion1 ? "full1.spf" : "full2.spf");
        ASSERT_EQ(kOk, CSDFile::makeDatabase(path, 0, version));
        {
            CSDFile file;
            ASSERT_EQ(version == kVersion1 ? kOpenedVersion1 : kOk,
                      file.openDatabase(path, kSlot1, 0, kOpenUseCache, nullptr));
            uint32_t a;
            file.attribs().make("A", 1, a);
            for (int i = 1; i <= 300; ++i) {
                uint32_t n;
                ASSERT_EQ(kOk, file.records().make(n));
                ASSERT_EQ(kOk, file.records().openRecord(n));
                const std::string name = "SPOT" + std::to_string(i);
                ASSERT_EQ(kOk, file.records().changeField(tagBE("KNAM"), name.c_str(), int32_t(name.size() + 1)));
                const uint32_t attrib = 1;
                ASSERT_EQ(kOk, file.records().changeField(tagBE("ATTR"), &attrib, 4));
                // Record i lies at i, i in steps of 2560, so the records form a diagonal and a
                // square area finds one run of them.
                const CTKPoint256 p(i * 2560, i * 2560);
                ASSERT_EQ(kOk, file.records().changeField(tagBE("Pos "), &p, 8));
                ASSERT_EQ(kOk, file.records().closeRecord());
            }
            ASSERT_EQ(kOk, file.closeDatabase());
        }
        CSDFile file;
        ASSERT_EQ(version == kVersion1 ? kOpenedVersion1 : kOk, file.openDatabase(path, kSlot1, 0, 0, nullptr));
        EXPECT_EQ(300, file.records().recordCount());
        // kNoMoreRecords is the normal answer here even with 300 records stored; the loop below
        // still starts at the first one.
        EXPECT_EQ(kNoMoreRecords, file.records().resetIteration());
        uint32_t n = 0, attrib = 0;
        int visited = 0;
        while (file.records().nextRecord(n, attrib) == kOk) {
            ++visited;
            EXPECT_EQ(1u, attrib);
        }
        EXPECT_EQ(300, visited);
        CSDList list;
        int32_t counter = 0;
        SearchRequest request{&list, nullptr, 0, kSlot1, 0, &counter};
        char key[64];
        Normalize("SPOT12", key, sizeof key);
        ASSERT_EQ(kOk, file.nameTree().Search(key, int32_t(std::strlen(key) + 1), request));
        EXPECT_EQ(11, list.GetNumOfList());  // 12, 120-129
        CSDList area;
        // The request is used again with only its list exchanged, so the name results stay apart
        // from these.
        request.list = &area;
        CTKRectangle256 rect(CTKPoint256(10 * 2560, 20 * 2560), CTKPoint256(20 * 2560, 10 * 2560));
        ASSERT_EQ(kOk, file.positionTree().Search(rect, request));
        // The area runs from 10 to 20 steps on both axes with its edges included: records 10 to
        // 20, eleven in all.
        EXPECT_EQ(11, area.GetNumOfList());
        file.closeDatabase();
    }
}

// Writes one 32-bit word into the store's header, which is object "RECD" number 0; field counts
// words, so field 2 is at byte 8. It opens the bare container, which lets it change values that
// openDatabase would refuse. The callers close the database first.
void patchStoreHeader(const std::string& path, uint32_t field, uint32_t value) {
    CSDFile f;
    ASSERT_EQ(kOk, f.openContainer(path, 0));
    int slot = 0;
    ASSERT_EQ(kOk, f.openObject(tagBE("RECD"), 0, slot));
    uint8_t raw[4];
    framework::writeU32LE(raw, value);
    ASSERT_EQ(kOk, f.seekObject(slot, field * 4));
    ASSERT_EQ(kOk, f.writeObject(slot, raw, 4));
    ASSERT_EQ(kOk, f.closeContainer());
}

// The same header word gives a warning or a refusal. At 500001 the file opens with a result other
// than kOk and must still be closed; at 600001 it stays closed. The tolerant flag turns the
// refusal into kOk, but making a record then still fails.
TEST(DatabaseFile, HighRecordNumbersWarnOrRefuse) {
    const std::string path = tempPath("high.spf");
    ASSERT_EQ(kOk, CSDFile::makeDatabase(path, 0, kVersion2));
    patchStoreHeader(path, 2, 500001);
    CSDFile file;
    EXPECT_EQ(kRecordNumberHigh, file.openDatabase(path, kSlot1, 0, 0, nullptr));
    EXPECT_TRUE(file.isOpen());
    file.closeDatabase();
    patchStoreHeader(path, 2, 600001);
    EXPECT_EQ(kRecordNumberExhausted, file.openDatabase(path, kSlot1, 0, 0, nullptr));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(kOk, file.openDatabase(path, kSlot1, 0, kOpenTolerateWarnings, nullptr));
    uint32_t n;
    EXPECT_EQ(kRecordNumberExhausted, file.records().make(n));
    file.closeDatabase();
}

TEST(DatabaseFile, ManyFreePagesAdviseCompaction) {
    const std::string path = tempPath("sparse.spf");
    ASSERT_EQ(kOk, CSDFile::makeDatabase(path, 0, kVersion2));
    {
        CSDFile f;
        ASSERT_EQ(kOk, f.openContainer(path, 0));
        int slot = 0;
        ASSERT_EQ(kOk, f.createObject(tagBE("JUNK"), 1, slot));
        // Reserves 300 pages and frees them again, which leaves a valid database with many free
        // pages inside.
        ASSERT_EQ(kOk, f.setObjectSize(slot, 300 * 4096));
        ASSERT_EQ(kOk, f.deleteObject(tagBE("JUNK"), 1));
        ASSERT_EQ(kOk, f.closeContainer());
    }
    CSDFile file;
    // Advice, not failure: the file is open and has to be closed. With the tolerant flag the same
    // file gives plain kOk.
    EXPECT_EQ(kCompactionAdvised, file.openDatabase(path, kSlot1, 0, 0, nullptr));
    file.closeDatabase();
    EXPECT_EQ(kOk, file.openDatabase(path, kSlot1, 0, kOpenTolerateWarnings, nullptr));
    file.closeDatabase();
}

// madeWith and openedWith are index modes, 0 being the one with all trees. modeAfter is compared
// only when the open succeeded, so its value means nothing beside kTreeOpenFailed.
struct FewerTreesCase {
    uint32_t version;
    int32_t madeWith;
    int32_t openedWith;
    uint32_t flags;
    Result expected;
    int32_t modeAfter;
};

class FewerTrees : public ::testing::TestWithParam<FewerTreesCase> {};

TEST_P(FewerTrees, OpenResults) {
    const auto& c = GetParam();
    const std::string path = tempPath("fewer.spf");
    ASSERT_EQ(kOk, CSDFile::makeDatabase(path, c.madeWith, c.version));
    CSDFile file;
    EXPECT_EQ(c.expected, file.openDatabase(path, kSlot1, c.openedWith, c.flags, nullptr));
    // kTreeOpenFailed is the one result here that leaves the file closed; the results for fewer
    // trees and for version 1 leave it open.
    EXPECT_EQ(c.expected != kTreeOpenFailed, file.isOpen());
    if (file.isOpen()) {
        EXPECT_EQ(c.modeAfter, file.indexMode());
    }
    file.closeDatabase();
}

// A file made in mode 1 or 2 lacks trees that mode 0 needs, so opening it in mode 0 fails, unless
// the tolerant flag lets it fall back to the mode it was made with. The other direction is fine: a
// file with all trees opened in mode 1 gives kOk and runs in mode 1.
INSTANTIATE_TEST_SUITE_P(Cases, FewerTrees,
                         ::testing::Values(FewerTreesCase{kVersion2, 1, 0, 0, kTreeOpenFailed, 0},
                                           FewerTreesCase{kVersion2, 1, 1, 0, kFewerTreesVersion2, 1},
                                           FewerTreesCase{kVersion1, 1, 1, 0, kFewerTreesVersion1, 1},
                                           FewerTreesCase{kVersion2, 1, 0, kOpenTolerateWarnings, kFewerTreesVersion2, 1},
                                           FewerTreesCase{kVersion2, 2, 2, 0, kFewerTreesVersion2, 2},
                                           FewerTreesCase{kVersion2, 2, 0, 0, kTreeOpenFailed, 0},
                                           FewerTreesCase{kVersion1, 0, 0, 0, kOpenedVersion1, 0},
                                           FewerTreesCase{kVersion2, 0, 1, 0, kOk, 1}));

TEST(DatabaseFile, NotADatabaseFileAndDamagedRecordPages) {
    const std::string bogus = tempPath("bogus.spf");
    {
        std::ofstream out(bogus, std::ios::binary);
        // Three whole pages of 4096, so the refusal has to come from the content and not from an
        // odd file size.
        out << std::string(12288, 'x');
    }
    CSDFile file;
    EXPECT_EQ(kNotDatabaseFile, file.openDatabase(bogus, kSlot1, 0, 0, nullptr));
    EXPECT_FALSE(file.isOpen());

    Db db(kVersion2);
    const uint32_t n = db.make();
    db.set(n, tagBE("KNAM"), "NAME");
    RecordIdEntry e;
    ASSERT_EQ(kOk, db.file.recordIdTree().Find(int32_t(n), e));
    const int page = int(e.objectSlot);
    struct Damage {
        uint32_t offset;
        uint32_t value;
    };
    // The record starts at byte 8 and is 92 bytes long. The cases are a record length beyond the
    // page, one below the 12-byte header, 40 fields instead of 6, a first field of 100 bytes, a
    // wrong second word in the page header and an unknown tag.
    for (Damage d : {Damage{8, 5000}, Damage{8, 4}, Damage{8 + 4, 40}, Damage{8 + 12, 100}, Damage{4, 9000},
                     Damage{8 + 16, tagBE("ZZZZ")}}) {
        std::vector<uint8_t> saved(4096);
        int32_t length = 4096;
        ASSERT_EQ(kOk, db.file.openObjectSlot(page));
        ASSERT_EQ(kOk, db.file.readObject(page, saved.data(), length));
        uint8_t raw[4];
        framework::writeU32LE(raw, d.value);
        ASSERT_EQ(kOk, db.file.seekObject(page, d.offset));
        ASSERT_EQ(kOk, db.file.writeObject(page, raw, 4));
        EXPECT_EQ(kReadFailed, db.store().openRecord(n)) << d.offset;
        // Opening the slot again puts the position back at the start; the earlier seek would
        // otherwise make this write of the saved page begin at the wrong place.
        ASSERT_EQ(kOk, db.file.openObjectSlot(page));
        ASSERT_EQ(kOk, db.file.writeObject(page, saved.data(), 4096));
    }
    // After the last repair the record opens again, so the refused attempts left nothing behind in
    // the store.
    EXPECT_EQ(kOk, db.store().openRecord(n));
    db.store().closeRecord();
}

}  // namespace

namespace {

// A record that has to move to another page, with a write failing at each possible point: the
// record stays readable in its old or its new form, and the file still opens.
class RecordStoreFailures : public ::testing::TestWithParam<bool> {};

// Repeats one write-back on a fresh file 40 times, each time letting one more page write through
// before the failure. This reaches each point between two writes, and the last rounds may finish
// without any failure. The file is then opened anew, as after a restart.
TEST_P(RecordStoreFailures, AFailedWriteBackNeverLosesTheRecord) {
    const bool moves = GetParam();
    const std::string big(1000, 'm');
    int failuresSeen = 0;
    for (int writes = 0; writes < 40; ++writes) {
        const std::string path = tempPath("fail" + std::to_string(writes) + ".spf");
        ASSERT_EQ(kOk, CSDFile::makeDatabase(path, 0, kVersion2));
        uint32_t moving = 0;
        Result closed = kOk;
        {
            CSDFile file;
            ASSERT_EQ(kOk, file.openDatabase(path, kSlot1, 0, kOpenNoDateStamps, nullptr));
            for (int i = 0; i < 3; ++i) {
                uint32_t n = 0;
                ASSERT_EQ(kOk, file.records().make(n));
                ASSERT_EQ(kOk, file.records().openRecord(n));
                ASSERT_EQ(kOk, file.records().changeField(tagBE("MEMO"), big.c_str(), int32_t(big.size() + 1)));
                ASSERT_EQ(kOk, file.records().changeField(tagBE("KNAM"), "OLD", 4));
                ASSERT_EQ(kOk, file.records().closeRecord());
                // Takes the middle record, so that there is a neighbour on each side which the
                // failed write must not harm.
                moving = n == 2 ? n : moving;
            }
            ASSERT_EQ(kOk, file.records().openRecord(moving));
            ASSERT_EQ(kOk, file.records().changeField(tagBE("KNAM"), "NEW", 4));
            ASSERT_EQ(kOk, file.records().changeField(tagBE("TrIF"), std::string(281, 't').c_str(), 282));
            ASSERT_EQ(kOk, file.records().changeField(tagBE("Addr"), std::string(256, 'a').c_str(), 257));
            // The three records of 1100 bytes and the page header make 3308. The texts above add
            // 292 and 268, to 3868, which still fits; these two add 140 each, and 4148 does not,
            // so the record must move.
            if (moves) {
                ASSERT_EQ(kOk, file.records().changeField(tagBE("Net1"), std::string(128, 'n').c_str(), 129));
                ASSERT_EQ(kOk, file.records().changeField(tagBE("NeID"), std::string(128, 'i').c_str(), 129));
            }
            // Set only now, so that the writes made while filling the file are not counted, and
            // switched off right after the close, so that closing the database and the later
            // rounds write normally. The setting outlives the file object, so it must not be left
            // on.
            failPageWriteAfterForTesting(writes);
            closed = file.records().closeRecord();
            failPageWriteAfterForTesting(-1);
            failuresSeen += closed != kOk;
            file.closeDatabase();
        }
        CSDFile file;
        const Result opened = file.openDatabase(path, kSlot1, 0, 0, nullptr);
        // Plain kOk is required: a write that broke off must not even leave a warning for the next
        // open.
        ASSERT_EQ(kOk, opened) << "failure after " << writes << " writes";
        ASSERT_EQ(kOk, file.records().openRecord(moving)) << "failure after " << writes << " writes";
        char name[8] = {};
        int32_t length = 0;
        ASSERT_EQ(kOk, file.records().getField(tagBE("KNAM"), name, sizeof name, length));
        EXPECT_TRUE(std::string(name) == "OLD" || std::string(name) == "NEW") << name;
        // A close that reported success is held to more: the new name must be there, and the
        // record must be on page 2 if it had to move, or still on page 1.
        if (closed == kOk) {
            EXPECT_EQ("NEW", std::string(name));
            RecordIdEntry e;
            ASSERT_EQ(kOk, file.recordIdTree().Find(int32_t(moving), e));
            EXPECT_EQ(moves ? 2u : 1u, file.entry(int(e.objectSlot)).number);
        }
        char memo[1100];
        ASSERT_EQ(kOk, file.records().getField(tagBE("MEMO"), memo, sizeof memo, length));
        EXPECT_EQ(big, std::string(memo));
        file.records().closeRecord();
        for (uint32_t other : {1u, 3u}) {
            ASSERT_EQ(kOk, file.records().openRecord(other)) << "failure after " << writes << " writes";
            file.records().closeRecord();
        }
        file.closeDatabase();
    }
    // Guards the test itself. If the forced failures did not happen, all the checks above would
    // pass and prove nothing.
    EXPECT_GT(failuresSeen, 3);
}

INSTANTIATE_TEST_SUITE_P(InPlaceOrMoving, RecordStoreFailures, ::testing::Values(false, true));

}  // namespace
