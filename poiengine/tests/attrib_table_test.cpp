/*
 * Tests the attribute, icon and file-flag tables that live together in one container file. Each
 * test starts from a fresh container at slot 1, changes a table, checks the result code, and often
 * closes and reopens the container so that the values compared afterwards come from the file and
 * not from memory. A few tests go beneath the tables: they overwrite the stored ATTR object, or
 * open the file in a mode where writes fail, to reach states the normal calls do not produce. The
 * process init mode is shared by the whole test program, so the fixture resets it after each test.
 */
#include "poiengine/attrib_table.h"
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "poi_test_util.h"
#include "poiengine/engine_mode.h"
#include "poiengine/page_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace poiengine;
using namespace poitest;

namespace {

// One container holding the three tables, opened at slot 1 (file id 0x100000).
struct TableFile {
    std::string path;
    CSDFile file;
    // The three tables are built on the address of the file member, so it has to be declared
    // before them: members are constructed in this order and destroyed in reverse.
    CSDAttribTable attribs{&file};
    CSDIconTable icons{&file};
    CSDFileFlags flags{&file};

    // The ASSERT macros return only from the function they stand in, so a failure here ends create
    // and not the test that called it. In SetUp, a fatal failure makes gtest skip the test body.
    void create(const std::string& name, uint32_t slot) {
        path = tempPath(name);
        ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
        ASSERT_EQ(kOk, file.openContainer(path, 0));
        // The slot sits above the low 20 bits of an id: slot 1 gives 0x100000, so attribute number
        // 2 becomes 0x100002. reopen does not set the file id again, yet tests expect the slot in
        // ids after it, so the id has to outlive closeContainer.
        file.setFileId(slot << 20);
        ASSERT_EQ(kOk, icons.create());
        ASSERT_EQ(kOk, attribs.create());
        ASSERT_EQ(kOk, flags.create());
    }
    // The tables let go of their objects before the container under them is closed. Nothing is
    // saved explicitly here, so what a test reads afterwards was written by the change itself or
    // by the close.
    void reopen() {
        attribs.release();
        icons.release();
        flags.release();
        ASSERT_EQ(kOk, file.closeContainer());
        ASSERT_EQ(kOk, file.openContainer(path, 0));
        ASSERT_EQ(kOk, icons.open());
        ASSERT_EQ(kOk, attribs.open());
        ASSERT_EQ(kOk, flags.open());
    }
};

class AttribTableTest : public ::testing::Test {
protected:
    void SetUp() override { db.create("db.spf", 1); }
    // The init mode is global, and a test that sets it can leave early through a failed ASSERT, so
    // it is reset here and not at the end of the test.
    void TearDown() override { setProcessInitMode(0); }
    TableFile db;
};

// Numbers are handed out from 1, so after two calls the next number is 3, and this counter is
// stored with the table.
TEST_F(AttribTableTest, MakeNamesAndFindsAttributes) {
    uint32_t id = 0;
    ASSERT_EQ(kOk, db.attribs.make("駅", 5, id));
    EXPECT_EQ(0x100001u, id);
    ASSERT_EQ(kOk, db.attribs.make("公園", 10002, id));
    EXPECT_EQ(0x100002u, id);

    db.reopen();
    EXPECT_EQ(2, db.attribs.count());
    EXPECT_EQ(3u, db.attribs.nextNumber());
    uint32_t found = 0;
    ASSERT_EQ(kOk, db.attribs.idByName("公園", found));
    EXPECT_EQ(0x100002u, found);
    // The argument is the first character of a stored name. Names have to match in full, not by
    // prefix.
    EXPECT_EQ(kAttribNotFound, db.attribs.idByName("公", found));
    char name[25];
    ASSERT_EQ(kOk, db.attribs.name(0x2 | (7u << 24), name));  // prefecture bits are ignored
    EXPECT_STREQ("公園", name);
    uint32_t icon = 0;
    ASSERT_EQ(kOk, db.attribs.icon(2, icon));
    EXPECT_EQ(0x100000u | 10002, icon);  // stored icons carry the slot
    ASSERT_EQ(kOk, db.attribs.icon(1, icon));
    EXPECT_EQ(5u, icon);  // built-in icons do not
    uint32_t flags = 0;
    ASSERT_EQ(kOk, db.attribs.useFlags(1, flags));
    EXPECT_EQ(0x800u, flags);
    // Positions run from 1 to the count, so with two entries both 0 and 3 are refused.
    EXPECT_EQ(kAttribNotFound, db.attribs.idAt(0, found));
    EXPECT_EQ(kAttribNotFound, db.attribs.idAt(3, found));
    ASSERT_EQ(kOk, db.attribs.idAt(2, found));
    EXPECT_EQ(0x100002u, found);
}

// A number given by the caller moves the counter only when it is not below it: after nine entries
// the next is 10, and 100 raises it to 101. A number with the 0x40000000 bit leaves it alone.
TEST_F(AttribTableTest, GivenNumbersMoveTheNextNumberUnlessSystem) {
    uint32_t id = 0;
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(kOk, db.attribs.make("a", 1, id));
    }
    ASSERT_EQ(10u, db.attribs.nextNumber());
    ASSERT_EQ(kOk, db.attribs.makeWithId("sys", 1, 0x40000000 | 100));
    EXPECT_EQ(10u, db.attribs.nextNumber());
    ASSERT_EQ(kOk, db.attribs.makeWithId("given", 1, 100));
    EXPECT_EQ(101u, db.attribs.nextNumber());
    // The bits from 24 upward that hold the prefecture do not count, so this is number 100 again.
    // A duplicate number gets the same code as a full table. The earlier system entry with 100 did
    // not clash, because its 0x40000000 bit is part of its identity.
    EXPECT_EQ(kAttribTableFull, db.attribs.makeWithId("again", 1, 100 | (3u << 24)));
    ASSERT_EQ(kOk, db.attribs.makeWithId("lower", 1, 50));
    EXPECT_EQ(101u, db.attribs.nextNumber());
}

// All entries share one name, so names need not be unique. The number 9999 is free, which leaves
// the count of 512 as the only ground for refusal, and the reopen shows that the refused calls
// stored nothing.
TEST_F(AttribTableTest, The513thAttributeAndIconAreRefused) {
    uint32_t id = 0;
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(kOk, db.attribs.make("k", 1, id)) << i;
    }
    EXPECT_EQ(kAttribTableFull, db.attribs.make("k", 1, id));
    EXPECT_EQ(kAttribTableFull, db.attribs.makeWithId("k", 1, 9999));

    const uint8_t bitmap[3] = {1, 2, 3};
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(kOk, db.icons.make(bitmap, 3)) << i;
    }
    EXPECT_EQ(kIconTableFull, db.icons.make(bitmap, 3));
    db.reopen();
    EXPECT_EQ(512, db.attribs.count());
    EXPECT_EQ(512, db.icons.count());
}

// An attribute made in this file stays in the table when its record count returns to zero and goes
// only through remove. Entries taken over from the system table behave differently, as the next
// test shows.
TEST_F(AttribTableTest, DeletingAnAttributeInUseChangesNothing) {
    uint32_t a = 0, b = 0;
    db.attribs.make("a", 1, a);
    db.attribs.make("b", 1, b);
    ASSERT_EQ(kOk, db.attribs.countUp(a, nullptr));
    EXPECT_EQ(kAttribInUse, db.attribs.remove(a));
    EXPECT_EQ(2, db.attribs.count());
    ASSERT_EQ(kOk, db.attribs.countDown(a));
    ASSERT_EQ(kOk, db.attribs.remove(a));
    uint32_t first = 0;
    ASSERT_EQ(kOk, db.attribs.idAt(1, first));
    EXPECT_EQ(b, first);  // later entries move up
    EXPECT_EQ(kAttribNotFound, db.attribs.remove(a));
    EXPECT_EQ(kAttribNotFound, db.attribs.countUp(0x77, nullptr));
}

TEST_F(AttribTableTest, SystemAttributesAreTakenOverOnFirstUseAndDroppedWithTheLast) {
    TableFile system;
    system.create("SYSTEM.SPF", 0);
    ASSERT_EQ(kOk, system.attribs.makeWithId("コンビニ", 10005, 0x40000005));
    // The last argument is a file-flag word. It decides whether the change may be stored or stays
    // in memory.
    ASSERT_EQ(kOk, system.attribs.setUseFlags(0x40000005, 0x801, kNewFileFlags));

    // Prefecture 13 is added in the upper bits, and the lookup still has to reach the system entry
    // 0x40000005.
    const uint32_t id = 0x40000005 | (13u << 24);
    // The first call finds no such entry in db and copies name, icon and use flags from the system
    // table. The second finds the copy and only raises its count to 2.
    ASSERT_EQ(kOk, db.attribs.countUp(id, &system.attribs));
    ASSERT_EQ(kOk, db.attribs.countUp(id, &system.attribs));
    db.reopen();
    const AttribEntry* e = db.attribs.find(id);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("コンビニ", e->name.data());
    EXPECT_EQ(10005u, e->icon);
    EXPECT_EQ(0x801u, e->useFlags);
    EXPECT_EQ(2, e->recordCount);
    EXPECT_EQ(1u, db.attribs.nextNumber());

    ASSERT_EQ(kOk, db.attribs.countDown(id));
    EXPECT_NE(nullptr, db.attribs.find(id));
    // This takes the count from 1 to 0, which removes the copied entry, so the pointer e must not
    // be used from here on.
    ASSERT_EQ(kOk, db.attribs.countDown(id));
    EXPECT_EQ(nullptr, db.attribs.find(id));
    db.reopen();
    EXPECT_EQ(0, db.attribs.count());
    EXPECT_EQ(kAttribNotFound, db.attribs.countUp(0x40000006, &system.attribs));
}

TEST_F(AttribTableTest, CountUpReportsAFailedSaveAndKeepsTheCountInMemory) {
    uint32_t a = 0;
    db.attribs.make("a", 1, a);
    db.reopen();
    db.attribs.release();
    db.icons.release();
    db.flags.release();
    ASSERT_EQ(kOk, db.file.closeContainer());
    // The mode has to be set before openContainer, because the kind of handle is settled when the
    // file is opened.
    setProcessInitMode(3);  // read-only handle: every write fails
    ASSERT_EQ(kOk, db.file.openContainer(db.path, 0));
    ASSERT_EQ(kOk, db.attribs.open());
    // A failed save does not undo the change: the count is already 1 in memory, so a caller must
    // not read the error as "nothing happened".
    EXPECT_EQ(kWriteFailed, db.attribs.countUp(a, nullptr));
    int32_t count = 0;
    ASSERT_EQ(kOk, db.attribs.recordCount(a, count));
    EXPECT_EQ(1, count);
}

// The limit is in bytes without the closing zero: the first text has 25 and is refused, the second
// has 24 and fits, and buffers for a name therefore need 25.
TEST_F(AttribTableTest, NamesAreLimitedTo24Bytes) {
    uint32_t id = 0;
    EXPECT_EQ(kValueTooLong, db.attribs.make("abcdefghijklmnopqrstuvwxy", 1, id));
    ASSERT_EQ(kOk, db.attribs.make("abcdefghijklmnopqrstuvwx", 1, id));
    EXPECT_EQ(kValueTooLong, db.attribs.setName(id, "abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(kValueTooLong, db.attribs.makeWithId("abcdefghijklmnopqrstuvwxyz", 1, 77));
    ASSERT_EQ(kOk, db.attribs.setName(id, "短い"));
    char name[25];
    ASSERT_EQ(kOk, db.attribs.name(id, name));
    EXPECT_STREQ("短い", name);
}

// The two-byte character occupies bytes 23 and 24 counted from 0, so a plain cut after 24 bytes
// would keep half of it. The reader drops both bytes and returns 23 letters.
TEST_F(AttribTableTest, AStoredNameWithoutItsZeroIsCutAtACharacterBoundary) {
    uint32_t id = 0;
    ASSERT_EQ(kOk, db.attribs.make("x", 1, id));
    db.attribs.release();
    // Fill the 28-byte name area: 23 ASCII bytes, a two-byte character across the 24-byte
    // limit, then more, and no zero.
    std::string area(23, 'a');
    area += "\x82\xA0";
    area += "bcd";
    ASSERT_EQ(28u, area.size());
    CSDNamedObject object(&db.file);
    ASSERT_EQ(kOk, object.open(geostore::tagBE("ATTR"), 0));
    ASSERT_EQ(kOk, object.seek(8 + 4));
    ASSERT_EQ(kOk, object.write(area.data(), 28));
    object.close();
    ASSERT_EQ(kOk, db.attribs.open());
    char name[25];
    ASSERT_EQ(kOk, db.attribs.name(id, name));
    EXPECT_EQ(std::string(23, 'a'), std::string(name));
}

TEST_F(AttribTableTest, ADamagedCountIsAReadFailure) {
    db.attribs.release();
    CSDNamedObject object(&db.file);
    ASSERT_EQ(kOk, object.open(geostore::tagBE("ATTR"), 0));
    uint8_t raw[4];
    // One more than the 512 entries a table can hold, so the count is rejected when the table is
    // opened.
    framework::writeU32LE(raw, 513);
    ASSERT_EQ(kOk, object.write(raw, 4));
    EXPECT_EQ(kReadFailed, db.attribs.open());
    ASSERT_EQ(kOk, object.setSize(6));
    EXPECT_EQ(kReadFailed, db.attribs.open());
}

TEST_F(AttribTableTest, UseFlagsChangeInMemoryOnlyWhenRecordsMayNotChange) {
    uint32_t id = 0;
    db.attribs.make("a", 1, id);
    // 0x804 lacks the 0x2 bit that permits changes, so the new value lives only until the next
    // reopen brings back the stored 0x800. With 0x806 the same call is stored.
    EXPECT_EQ(kUseFlagInMemoryOnly, db.attribs.setUseFlags(id, 0, 0x804));
    uint32_t flags = 1;
    db.attribs.useFlags(id, flags);
    EXPECT_EQ(0u, flags);
    db.reopen();
    db.attribs.useFlags(id, flags);
    EXPECT_EQ(0x800u, flags);
    EXPECT_EQ(kOk, db.attribs.setUseFlags(id, 0, 0x806));
    db.reopen();
    db.attribs.useFlags(id, flags);
    EXPECT_EQ(0u, flags);
}

TEST_F(AttribTableTest, IconsAreStoredListedAndDeleted) {
    // 5000 bytes need more than one 4096-byte page, so the round trip also covers a bitmap that
    // spans pages.
    std::vector<uint8_t> bitmap(5000);
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(i * 7);
    ASSERT_EQ(kOk, db.icons.make(bitmap.data(), int32_t(bitmap.size())));
    uint32_t id = 0;
    ASSERT_EQ(kOk, db.icons.numberAt(1, id));
    EXPECT_EQ(0x100000u | 10001, id);
    EXPECT_EQ(kIconNotFound, db.icons.numberAt(2, id));
    ASSERT_EQ(kOk, db.icons.makeWithNumber(bitmap.data(), 10, 20000));
    EXPECT_EQ(20001u, db.icons.nextNumber());
    EXPECT_EQ(kIconTableFull, db.icons.makeWithNumber(bitmap.data(), 10, 20000));
    // This call would have used number 20001, which is why the next line looks for an object under
    // exactly that number.
    EXPECT_EQ(kBadArgument, db.icons.make(bitmap.data(), 0));
    EXPECT_FALSE(db.file.hasObject(geostore::tagBE("ICON"), 20001));  // the failed object is gone again

    db.reopen();
    int32_t size = 0;
    ASSERT_EQ(kOk, db.icons.bitmapSize(10001, size));
    EXPECT_EQ(5000, size);
    std::vector<uint8_t> back;
    ASSERT_EQ(kOk, db.icons.bitmap(10001, back));
    EXPECT_EQ(bitmap, back);
    EXPECT_EQ(kOpenFailed, db.icons.bitmap(10002, back));

    ASSERT_EQ(kOk, db.icons.remove(10001));
    EXPECT_EQ(1, db.icons.count());
    // The second remove finds no object with this number. The remaining icon 20000 has meanwhile
    // moved up to position 1.
    EXPECT_EQ(kDeleteFailed, db.icons.remove(10001));
    db.reopen();
    ASSERT_EQ(kOk, db.icons.numberAt(1, id));
    EXPECT_EQ(0x100000u | 20000, id);
}

TEST_F(AttribTableTest, FileFlagsStartAt0x806AndPersist) {
    EXPECT_EQ(0x806u, db.flags.value());
    ASSERT_EQ(kOk, db.flags.set(0x2));
    db.reopen();
    EXPECT_EQ(0x2u, db.flags.value());
}

}  // namespace
