/*
 * Tests the paged container file beneath the tables: its byte layout, object reads and writes,
 * page reuse and growth, the page cache, damaged files, locking and the check for writability.
 * Most tests create an empty container, work through object slots, then reopen the file or read
 * its raw bytes to see what was really stored. Damage tests build a sound file, close it, patch
 * chosen bytes and expect the next open to fail. The page cache, the init mode and the file system
 * probe are shared by the whole process, so tests have to put them back.
 */
#include "geostore/byte_order.h"
#include "poi_test_util.h"
#include "poiengine/engine_mode.h"
#include "poiengine/page_cache.h"
#include "poiengine/sd_file.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace poiengine;
using namespace poitest;

namespace {

constexpr uint32_t kTestTag = geostore::tagBE("TEST");

// A file with a fresh container, opened; the cache is registered for the test's lifetime.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { PageCache::instance().addUser(); }
    // The file is closed while the cache is still registered, so cached pages can be written back
    // before the cache loses its user. Closing comes first even when a test has already closed the
    // file.
    void TearDown() override {
        file.closeContainer();
        PageCache::instance().removeUser();
        setProcessInitMode(0);
    }
    void makeAndOpen(uint32_t flags = 0, uint32_t version = kVersion2) {
        path = tempPath("db.spf");
        ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, version));
        ASSERT_EQ(kOk, file.openContainer(path, flags));
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
    // test goes on with whatever slot is set, at first 0.
    int makeObject(uint32_t number) {
        int slot = 0;
        EXPECT_EQ(kOk, file.createObject(kTestTag, number, slot));
        return slot;
    }
    // Tests look their objects up again after this instead of keeping the slot from before, as any
    // program has to after closing a file.
    void reopen(uint32_t flags = 0) {
        ASSERT_EQ(kOk, file.closeContainer());
        ASSERT_EQ(kOk, file.openContainer(path, flags));
    }

    std::string path;
    CSDFile file;
};

// The file is three pages of 4096 bytes: page 0 is the header, page 1 the directory and page 2 the
// page map.
TEST_F(ContainerTest, NewFileIsThreePagesWithItsHeaderAndReservedEntries) {
    path = tempPath("new.spf");
    ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
    auto b = fileBytes(path);
    ASSERT_EQ(12288u, b.size());
    EXPECT_EQ(std::string("GRTSVROT"), std::string(b.begin(), b.begin() + 8));
    EXPECT_EQ(0x00020000u, readLe32(b, 8));
    EXPECT_EQ(std::string("Quarrow"), std::string(reinterpret_cast<char*>(&b[12])));
    // The three numbers are the entries in use (the reserved 0 to 3), the pages in the file, and
    // the slot count. The last is 127 because a directory page holds 4096 / 32 = 128 entries,
    // numbered from 0.
    EXPECT_EQ(4u, readLe32(b, 76));
    EXPECT_EQ(3u, readLe32(b, 80));
    EXPECT_EQ(127u, readLe32(b, 84));
    // The creator text fills bytes 12 to 18, so the zeros begin at 19 with its terminator. Bytes
    // 76 to 87 are the three numbers checked above.
    for (size_t i = 19; i < 4096; ++i) {
        if (i < 76 || i >= 88) {
            ASSERT_EQ(0, b[i]) << "page 0 byte " << i;
        }
    }

    // Entries 1 to 3 of page 1: header, directory, map.
    const uint32_t expected[4][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                     {0x53545247, 0, 0, 0, 1, 152, 0, 0},
                                     {0x53545247, 1, 1, 1, 1, 128, 0, 0},
                                     {0x53545247, 2, 2, 2, 1, 4096, 0, 0}};
    // The eight words of an entry are tag, number, first page, last page, page count, size and two
    // that are zero here. The directory's size of 128 is its four entries of 32 bytes.
    for (int e = 0; e < 4; ++e)
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(expected[e][f], readLe32(b, 4096 + e * 32 + f * 4)) << e << "," << f;
        }
    EXPECT_EQ('G', b[4096 + 32]);  // "STRG" is stored back to front
    // Starts after the four entries and runs through the whole map page, so a new map holds only
    // zeros.
    for (size_t i = 4096 + 128; i < 12288; ++i) {
        ASSERT_EQ(0, b[i]) << "byte " << i;
    }
}

TEST_F(ContainerTest, TagsAreStoredMostSignificantCharacterLast) {
    makeAndOpen();
    int slot = 0;
    ASSERT_EQ(kOk, file.createObject(geostore::tagBE("RECD"), 0, slot));
    // The bytes are read straight from the path, past the container object, so changes still held
    // in memory have to be committed first.
    ASSERT_EQ(kOk, file.commit());
    auto b = fileBytes(path);
    EXPECT_EQ(std::string("DCER"), std::string(b.begin() + 4096 + slot * 32, b.begin() + 4096 + slot * 32 + 4));
}

// The range ends at 4100, four bytes into a second page. Writing beyond the current size is
// allowed and grows the object to the end of the write.
TEST_F(ContainerTest, WriteAtPosition4000TakesTwoPages) {
    makeAndOpen();
    int slot = makeObject(1);
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
    ASSERT_EQ(kOk, file.seekObject(slot, 4000));
    ASSERT_EQ(kOk, file.writeObject(slot, data.data(), 100));
    EXPECT_EQ(2u, file.entry(slot).pageCount);
    EXPECT_EQ(4100u, file.objectSize(slot));
    EXPECT_EQ(4100u, file.objectPosition(slot));

    reopen();
    int again = 0;
    ASSERT_EQ(kOk, file.openObject(kTestTag, 1, again));
    std::vector<uint8_t> all(5000);
    // The length goes in as the room available and comes back as the bytes read, here 5000 and
    // then 4100.
    int32_t length = 5000;
    ASSERT_EQ(kOk, file.readObject(again, all.data(), length));
    ASSERT_EQ(4100, length);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), all.begin() + 4000));
    // The skipped bytes are zero because these pages are new to the file. On reused pages a gap
    // can show older content.
    EXPECT_EQ(0, all[3999]);
}

TEST_F(ContainerTest, ReadStopsAtTheSizeAndReportsTheCount) {
    makeAndOpen();
    int slot = makeObject(1);
    uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(kOk, file.writeObject(slot, bytes, 10));
    ASSERT_EQ(kOk, file.seekObject(slot, 7));
    uint8_t out[10] = {};
    int32_t length = 10;
    ASSERT_EQ(kOk, file.readObject(slot, out, length));
    EXPECT_EQ(3, length);
    EXPECT_EQ(8, out[0]);
    // The position is now at the end. Reading there succeeds with length 0 and is not an error,
    // while a write of length 0 is refused.
    length = 10;
    ASSERT_EQ(kOk, file.readObject(slot, out, length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(kBadArgument, file.writeObject(slot, bytes, 0));
}

TEST_F(ContainerTest, SmallerSizeKeepsPagesAndDeletedPagesAreReusedBeforeGrowth) {
    makeAndOpen();
    int slot = makeObject(1);
    ASSERT_EQ(kOk, file.setObjectSize(slot, 3 * 4096));
    ASSERT_EQ(3u, file.entry(slot).pageCount);
    // Shrinking changes only the size. The three pages stay with the object until it is deleted,
    // and then all three go to the free chain.
    ASSERT_EQ(kOk, file.setObjectSize(slot, 10));
    EXPECT_EQ(3u, file.entry(slot).pageCount);
    EXPECT_EQ(10u, file.objectSize(slot));

    const uint32_t pagesBefore = file.header().pageCount;
    ASSERT_EQ(kOk, file.deleteObject(kTestTag, 1));
    EXPECT_EQ(3u, file.freePageCount());
    int other = makeObject(2);
    // Four pages are needed and three are free, so the free chain is emptied first and the file
    // grows by a single page.
    ASSERT_EQ(kOk, file.setObjectSize(other, 4 * 4096));
    EXPECT_EQ(0u, file.freePageCount());
    EXPECT_EQ(pagesBefore + 1, file.header().pageCount);

    reopen();
    EXPECT_EQ(pagesBefore + 1, file.header().pageCount);
    EXPECT_EQ(0u, file.freePageCount());
    EXPECT_EQ(kDeleteFailed, file.deleteObject(kTestTag, 1));
}

// A map entry takes 4 bytes, so one map page describes 4096 / 4 = 1024 pages. Page 1024 is the
// first that the first map page cannot describe.
TEST_F(ContainerTest, TheMapBoundaryGrowsTheFileByTwoPages) {
    makeAndOpen();
    int slot = makeObject(1);
    // 3 pages exist; 1021 more fill the first map page's range.
    ASSERT_EQ(kOk, file.setObjectSize(slot, 1021 * 4096));
    ASSERT_EQ(1024u, file.header().pageCount);
    ASSERT_EQ(1u, file.entry(3).pageCount);
    // One more object page also needs a second map page. The map takes page 1024 and the object
    // gets 1025, so the file goes from 1024 to 1026 pages.
    ASSERT_EQ(kOk, file.setObjectSize(slot, 1022 * 4096));
    EXPECT_EQ(1026u, file.header().pageCount);
    EXPECT_EQ(2u, file.entry(3).pageCount);
    EXPECT_EQ(1024u, file.entry(3).lastPage);
    EXPECT_EQ(8192u, file.entry(3).size);
    EXPECT_EQ(1025u, file.entry(slot).lastPage);

    // Data across the boundary survives a reopen, read through the second map page.
    std::vector<uint8_t> tail(5000, 0x5A);
    // The write begins 100 bytes into object page 1020 and runs on into page 1021, which is file
    // page 1025, so reading it back follows the link that skips the map page at 1024.
    ASSERT_EQ(kOk, file.seekObject(slot, 1020 * 4096 + 100));
    ASSERT_EQ(kOk, file.writeObject(slot, tail.data(), 5000));
    reopen();
    int again = 0;
    ASSERT_EQ(kOk, file.openObject(kTestTag, 1, again));
    ASSERT_EQ(kOk, file.seekObject(again, 1020 * 4096 + 100));
    std::vector<uint8_t> back(5000);
    int32_t length = 5000;
    ASSERT_EQ(kOk, file.readObject(again, back.data(), length));
    EXPECT_EQ(tail, back);
    EXPECT_EQ(1026u * 4096, fileBytes(path).size());
}

// Entries 0 to 3 are reserved, so named objects start at slot 4 and the 124th lands in slot 127,
// the last of the first page. Taking that slot already adds the next directory page, which raises
// the slot count to 255.
TEST_F(ContainerTest, The124thNamedObjectAddsADirectoryPage) {
    makeAndOpen();
    for (uint32_t n = 1; n <= 123; ++n) makeObject(n);
    EXPECT_EQ(127u, file.header().slotCount);
    EXPECT_EQ(1u, file.entry(2).pageCount);
    int slot = makeObject(124);
    EXPECT_EQ(127, slot);
    EXPECT_EQ(255u, file.header().slotCount);
    EXPECT_EQ(2u, file.entry(2).pageCount);
    EXPECT_EQ(128u, file.header().usedEntries);
    for (uint32_t n = 125; n <= 130; ++n) makeObject(n);

    reopen();
    for (uint32_t n = 1; n <= 130; ++n) {
        EXPECT_TRUE(file.hasObject(kTestTag, n)) << n;
    }
    EXPECT_FALSE(file.hasObject(kTestTag, 131));
    // Number 5 exists already, and a second object with the same tag and number is refused. The
    // lambda only supplies a slot variable inside the expression.
    EXPECT_EQ(kCreateFailed, [&] { int s; return file.createObject(kTestTag, 5, s); }());
}

TEST_F(ContainerTest, AFreedPageReusedAsDirectoryIsWrittenClean) {
    makeAndOpen();
    int big = makeObject(1000);
    std::vector<uint8_t> junk(4096, 0xEE);
    ASSERT_EQ(kOk, file.writeObject(big, junk.data(), 4096));
    // The commit makes sure the 0xEE bytes are really in the file before the page is freed.
    // Otherwise the later check could pass without the page ever having been dirty on disk.
    ASSERT_EQ(kOk, file.commit());
    ASSERT_EQ(kOk, file.deleteObject(kTestTag, 1000));
    for (uint32_t n = 1; n <= 124; ++n) makeObject(n);  // the 124th takes the freed page
    reopen();
    EXPECT_EQ(124u + 4, file.header().usedEntries);
    // Entry 128 is the first on the second directory page. If the old bytes had been left there,
    // unused entries would show a strange tag or number.
    for (int i = 128; i < file.directorySize(); ++i) {
        const DirEntry& e = file.entry(i);
        if (e.tag == 0) {
            EXPECT_EQ(0u, e.number) << "entry " << i;
        } else {
            EXPECT_EQ(kTestTag, e.tag) << "entry " << i;
        }
    }
}

TEST_F(ContainerTest, AtMostTwentyDirectoryPagesWaitDirty) {
    makeAndOpen();
    // These 2939 objects and the 4 reserved entries spread over 23 directory pages with no commit
    // between, so some pages must have been written out on the way for the limit of 20 to hold.
    for (uint32_t n = 1; n <= 123 + 128 * 22; ++n) makeObject(n);
    EXPECT_LE(file.dirtyDirectoryPageCount(), 20);
    reopen();
    EXPECT_TRUE(file.hasObject(kTestTag, 1));
    EXPECT_TRUE(file.hasObject(kTestTag, 123 + 128 * 22));
}

// Random object work compared with plain byte vectors, across reopens, with and without cache.
class ContainerModelTest : public ContainerTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ContainerModelTest, ObjectsMatchAModelThroughWritesResizesDeletesAndReopens) {
    makeAndOpen(GetParam());
    // A fixed seed and plain remainders give the same sequence of steps on each run, so a failure
    // can be repeated from the step number it prints.
    std::mt19937 rng(7);
    std::map<uint32_t, std::vector<uint8_t>> model;
    // Opening the object again also puts its position at 0. The comparison below depends on that,
    // since it reads without a seek.
    auto slotOf = [&](uint32_t n) {
        int s = 0;
        EXPECT_EQ(kOk, file.openObject(kTestTag, n, s));
        return s;
    };
    for (int step = 0; step < 600; ++step) {
        const uint32_t n = rng() % 12 + 1;
        // The action from 0 to 9 counts only for an object that exists: 0 to 5 write, 6 and 7
        // resize, 8 deletes and 9 reopens. A missing object is created whatever the action is.
        const int action = rng() % 10;
        if (!model.count(n)) {
            makeObject(n);
            model[n] = {};
        } else if (action < 6) {
            int s = slotOf(n);
            // No gaps: bytes between the size and a later position are whatever the kept
            // pages held before.
            const uint32_t pos = rng() % (model[n].size() + 1);
            const uint32_t len = rng() % 9000 + 1;
            std::vector<uint8_t> data(len);
            for (auto& b : data) b = uint8_t(rng());
            ASSERT_EQ(kOk, file.seekObject(s, pos));
            ASSERT_EQ(kOk, file.writeObject(s, data.data(), int32_t(len)));
            auto& m = model[n];
            // A write inside the object must not shorten it, so the model only ever grows here.
            if (m.size() < pos + len) m.resize(pos + len, 0);
            std::copy(data.begin(), data.end(), m.begin() + pos);
        } else if (action < 8) {
            int s = slotOf(n);
            const uint32_t size = rng() % 30000;
            // Growing exposes whatever the new pages held; the model says "don't care" by
            // writing zeros over the new range right after.
            const uint32_t old = file.objectSize(s);
            ASSERT_EQ(kOk, file.setObjectSize(s, size));
            if (size > old) {
                std::vector<uint8_t> zeros(size - old, 0);
                ASSERT_EQ(kOk, file.seekObject(s, old));
                ASSERT_EQ(kOk, file.writeObject(s, zeros.data(), int32_t(zeros.size())));
            }
            model[n].resize(size, 0);
        } else if (action == 8) {
            ASSERT_EQ(kOk, file.deleteObject(kTestTag, n));
            model.erase(n);
        } else {
            reopen(GetParam());
        }
        if (step % 50 == 49 || step == 599) {
            for (auto& [num, bytes] : model) {
                int s = slotOf(num);
                ASSERT_EQ(bytes.size(), file.objectSize(s));
                // Asks for ten bytes more than the object has, so a read that runs past the size
                // shows up as a wrong length.
                std::vector<uint8_t> back(bytes.size() + 10);
                int32_t length = int32_t(back.size());
                ASSERT_EQ(kOk, file.readObject(s, back.data(), length));
                ASSERT_EQ(int32_t(bytes.size()), length);
                back.resize(bytes.size());
                ASSERT_EQ(bytes, back) << "object " << num << " step " << step;
            }
        }
    }
    // Every page is either in an object, in the free chain, or a structure page.
    uint64_t pages = 3 + file.freePageCount() + (file.entry(2).pageCount - 1) + (file.entry(3).pageCount - 1);
    for (int i = kFirstNamedEntry; i < file.directorySize(); ++i) pages += file.entry(i).pageCount;
    EXPECT_EQ(file.header().pageCount, pages);
}

INSTANTIATE_TEST_SUITE_P(CacheOnOff, ContainerModelTest, ::testing::Values(0u, kOpenUseCache));

TEST_F(ContainerTest, CacheEvictsRoundRobinAndWritesBackInBursts) {
    makeAndOpen(kOpenUseCache);
    int slot = makeObject(1);
    // All 150 pages are allocated and committed beforehand, so the writes below overwrite existing
    // pages and the cache starts with nothing dirty.
    ASSERT_EQ(kOk, file.setObjectSize(slot, 150 * 4096));
    ASSERT_EQ(kOk, file.commit());
    const uint32_t first = file.entry(slot).firstPage;
    ASSERT_EQ(0, PageCache::instance().dirtySlots());

    std::vector<uint8_t> page(4096);
    ASSERT_EQ(kOk, file.seekObject(slot, 0));
    for (int i = 0; i < 100; ++i) {
        // Page i is filled with i + 1, so no page looks like the zeros from before, and the value
        // tells which page was read.
        std::fill(page.begin(), page.end(), uint8_t(i + 1));
        ASSERT_EQ(kOk, file.writeObject(slot, page.data(), 4096));
    }
    // Nothing has reached the file yet.
    EXPECT_EQ(0, fileBytes(path)[size_t(first) * 4096]);
    EXPECT_LE(PageCache::instance().validSlots(), 100);

    // The next pages meet dirty victims: everything dirty goes out at once.
    for (int i = 100; i < 150; ++i) {
        std::fill(page.begin(), page.end(), uint8_t(i + 1));
        ASSERT_EQ(kOk, file.writeObject(slot, page.data(), 4096));
    }
    // The first page's value 1 is now in the file although no commit was made: the cache wrote it
    // when it needed room.
    EXPECT_EQ(1, fileBytes(path)[size_t(first) * 4096]);
    EXPECT_LT(PageCache::instance().dirtySlots(), 100);

    ASSERT_EQ(kOk, file.commit());
    EXPECT_EQ(0, PageCache::instance().dirtySlots());
    // The last page was filled at i = 149, so its bytes have to read 150.
    ASSERT_EQ(kOk, file.seekObject(slot, 149 * 4096));
    int32_t length = 4096;
    ASSERT_EQ(kOk, file.readObject(slot, page.data(), length));
    EXPECT_EQ(150, page[0]);

    ASSERT_EQ(kOk, file.closeContainer());
    // Closing has to empty the cache too, or pages of this file could be served to whichever file
    // is opened next.
    EXPECT_EQ(0, PageCache::instance().validSlots());
}

TEST_F(ContainerTest, CommitKeepsTheHandle) {
    makeAndOpen(kOpenUseCache);
    int slot = makeObject(1);
    ASSERT_EQ(kOk, file.writeObject(slot, "abc", 3));
    ASSERT_EQ(kOk, file.commit());
    EXPECT_TRUE(file.isOpen());
    // Another holder is still refused right after the commit.
    CSDFile second;
    // An open handle alone would not show a lock lost during the commit, so a second open is tried
    // as well.
    EXPECT_EQ(kOpenFailed, second.openContainer(path, 0));
}

struct HeaderDamage {
    const char* what;
    // Counted from the start of the file. The bytes overwrite what is there and do not change the
    // file's length.
    long offset;
    std::vector<uint8_t> bytes;
    Result expected;
};

class DamagedFileTest : public ContainerTest, public ::testing::WithParamInterface<HeaderDamage> {};

TEST_P(DamagedFileTest, IsRefusedWithoutACrash) {
    makeAndOpen();
    // Each object of 9000 bytes takes three pages, so the sound file has 3 + 9 = 12 pages and real
    // chains to damage.
    for (uint32_t n = 1; n <= 3; ++n) {
        int s = makeObject(n);
        std::vector<uint8_t> data(9000, uint8_t(n));
        ASSERT_EQ(kOk, file.writeObject(s, data.data(), 9000));
    }
    ASSERT_EQ(kOk, file.closeContainer());
    patchFile(path, GetParam().offset, GetParam().bytes);
    EXPECT_EQ(GetParam().expected, file.openContainer(path, 0)) << GetParam().what;
    // A refused open must not leave the container half open.
    EXPECT_EQ(GetParam().expected == kOk, file.isOpen());
}

// Offsets below 4096 hit the header. 4096 + e * 32 + 16 is the page count of directory entry e,
// and 2 * 4096 + p * 4 is the map's link from page p to the next. Wrong marks, creator or version
// mean that it is not a database file, while impossible counts and chains are read failures.
INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedFileTest,
    ::testing::Values(
        HeaderDamage{"creator one byte off", 12 + 6, {'x'}, kNotDatabaseFile},
        HeaderDamage{"creator longer", 12 + 7, {'s'}, kNotDatabaseFile},
        HeaderDamage{"first magic", 0, {'X'}, kNotDatabaseFile},
        HeaderDamage{"second magic", 4, {'X'}, kNotDatabaseFile},
        HeaderDamage{"version 3", 8, le32(0x30000), kNotDatabaseFile},
        HeaderDamage{"page count above the file", 80, le32(100000), kReadFailed},
        HeaderDamage{"slot count beyond the directory", 84, le32(255), kReadFailed},
        HeaderDamage{"directory pages beyond the file", 4096 + 2 * 32 + 16, le32(50), kReadFailed},
        HeaderDamage{"directory chain longer than its pages", 2 * 4096 + 4, le32(5), kReadFailed},
        HeaderDamage{"directory chain shorter than its pages", 4096 + 2 * 32 + 16, le32(2), kReadFailed},
        HeaderDamage{"directory chain loops", 2 * 4096 + 4, le32(1), kReadFailed},
        HeaderDamage{"map pages that do not cover the file", 4096 + 3 * 32 + 16, le32(0), kReadFailed},
        HeaderDamage{"map chain pointing past the end", 2 * 4096 + 2 * 4, le32(70000), kReadFailed},
        HeaderDamage{"free count above the pages", 4096 + 16, le32(1u << 30), kReadFailed}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names and needs them to be
        // distinct, so two descriptions must not differ in punctuation alone.
        std::string s = info.param.what;
        for (auto& c : s)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    });

TEST_F(ContainerTest, AnObjectChainThatLoopsIsAReadFailure) {
    makeAndOpen();
    int s = makeObject(1);
    std::vector<uint8_t> data(3 * 4096, 1);
    ASSERT_EQ(kOk, file.writeObject(s, data.data(), int32_t(data.size())));
    // The links are read while the container is open, because after the close only raw patching is
    // possible.
    const uint32_t second = file.mapEntry(file.entry(s).firstPage);
    const uint32_t first = file.entry(s).firstPage;
    ASSERT_EQ(kOk, file.closeContainer());
    // The entry still says three pages, and three steps now give first, second, first, so counting
    // the steps alone would not reveal the loop.
    patchFile(path, 2 * 4096 + second * 4, le32(first));  // second page points back to the first
    EXPECT_EQ(kReadFailed, file.openContainer(path, 0));
    EXPECT_FALSE(file.isOpen());
}

TEST_F(ContainerTest, TwoChainsSharingAPageAreAReadFailure) {
    makeAndOpen();
    int a = makeObject(1);
    int b = makeObject(2);
    std::vector<uint8_t> data(2 * 4096, 1);
    ASSERT_EQ(kOk, file.writeObject(a, data.data(), int32_t(data.size())));
    ASSERT_EQ(kOk, file.writeObject(b, data.data(), 4096));
    const uint32_t aSecond = file.entry(a).lastPage;
    ASSERT_EQ(kOk, file.closeContainer());
    // First and last page are both changed, so b remains a correct chain of one page when seen
    // alone. Only a comparison between the objects shows that the page is used twice.
    patchFile(path, 4096 + b * 32 + 8, le32(aSecond));   // b's first page is a's second
    patchFile(path, 4096 + b * 32 + 12, le32(aSecond));
    EXPECT_EQ(kReadFailed, file.openContainer(path, 0));
}

TEST_F(ContainerTest, AnObjectWithMorePagesThanTheChainIsAReadFailure) {
    makeAndOpen();
    int s = makeObject(1);
    std::vector<uint8_t> data(4096, 1);
    ASSERT_EQ(kOk, file.writeObject(s, data.data(), 4096));
    ASSERT_EQ(kOk, file.closeContainer());
    patchFile(path, 4096 + s * 32 + 16, le32(5));      // five pages
    // 20000 bytes need exactly five pages, so size and page count agree with each other, and the
    // refusal has to come from the chain, which ends after one page.
    patchFile(path, 4096 + s * 32 + 20, le32(20000));  // and a size to match
    EXPECT_EQ(kReadFailed, file.openContainer(path, 0));
}

TEST_F(ContainerTest, ASizeBeyondItsPagesIsAReadFailure) {
    makeAndOpen();
    int s = makeObject(1);
    ASSERT_EQ(kOk, file.writeObject(s, "abc", 3));
    ASSERT_EQ(kOk, file.closeContainer());
    // 4097 is the smallest size that no longer fits the object's single page.
    patchFile(path, 4096 + s * 32 + 20, le32(4097));
    EXPECT_EQ(kReadFailed, file.openContainer(path, 0));
}

TEST_F(ContainerTest, AShortFileIsNotADatabaseFile) {
    path = tempPath("short.spf");
    {
        std::ofstream out(path, std::ios::binary);
        // The text is the correct mark, so the file is refused for ending before the rest of the
        // header. The inner braces close the stream first, so the bytes are on disk by then.
        out << "GRTSVROT";
    }
    EXPECT_EQ(kNotDatabaseFile, file.openContainer(path, 0));
    EXPECT_EQ(kOpenFailed, file.openContainer(tempPath("missing.spf"), 0));
}

// ---- exclusive use ----

TEST_F(ContainerTest, ASecondOpenIsRefusedUntilTheFirstCloses) {
    makeAndOpen();
    CSDFile second;
    EXPECT_EQ(kOpenFailed, second.openContainer(path, 0));
    ASSERT_EQ(kOk, file.closeContainer());
    EXPECT_EQ(kOk, second.openContainer(path, 0));
    second.closeContainer();
}

TEST_F(ContainerTest, AnotherProcessCannotOpenTheFile) {
    makeAndOpen();
    pid_t child = fork();
    if (child == 0) {
        CSDFile other;
        // Leaves the child at once, so it does not run the teardown or the remaining tests. The
        // result travels as the exit code, of which the parent sees only the low eight bits.
        _exit(other.openContainer(path, 0));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kOpenFailed, WEXITSTATUS(status));
}

TEST_F(ContainerTest, SharedReadModeAdmitsSeveralReadersButNoWriter) {
    path = tempPath("shared.spf");
    ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
    setProcessInitMode(3);
    CSDFile a, b;
    ASSERT_EQ(kOk, a.openContainer(path, 0));
    ASSERT_EQ(kOk, b.openContainer(path, 0));
    EXPECT_TRUE(a.isReadOnlyHandle());
    // The mode matters only at the moment of opening: a and b remain shared readers, while the
    // writer is opened for exclusive use and has to wait until both are closed.
    setProcessInitMode(0);
    CSDFile writer;
    EXPECT_EQ(kOpenFailed, writer.openContainer(path, 0));
    a.closeContainer();
    b.closeContainer();
    EXPECT_EQ(kOk, writer.openContainer(path, 0));
}

TEST_F(ContainerTest, ReadOnlyFallBackStillRefusesASecondHolder) {
    // Permission bits do not stop the superuser from writing, and then the fall back to a
    // read-only handle would not happen.
    TORVEK_RUN_AS_ORDINARY_USER();
    path = tempPath("ro.spf");
    ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
    chmod(path.c_str(), 0444);
    ASSERT_EQ(kOk, file.openContainer(path, 0));
    EXPECT_TRUE(file.isReadOnlyHandle());
    CSDFile second;
    // This handle cannot write either, but it was opened without the shared mode, so it keeps
    // others out just as a writing one does.
    EXPECT_EQ(kOpenFailed, second.openContainer(path, 0));
}

// ---- writability ----

struct WritableCase {
    const char* what;
    // The file's own flag word. Bit 0x2 has to be set for changes to be allowed, whatever the file
    // system says.
    uint32_t flags;
    bool optical;
    bool readOnlyMount;
    mode_t mode;
    Result expected;
};

class WritabilityTest : public ::testing::TestWithParam<WritableCase> {
protected:
    // The probe is process-wide, and the one installed by a test refers to that test's case. An
    // empty function brings the real one back.
    void TearDown() override { setFileSystemProbeForTesting({}); }
};

TEST_P(WritabilityTest, FollowsFlagsPermissionsAndFileSystem) {
    const auto& c = GetParam();
    std::string path = tempPath("w.spf");
    ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
    chmod(path.c_str(), c.mode);
    // Stands in for the question to the file system, so discs and read-only mounts can be tested
    // from an ordinary temporary folder.
    setFileSystemProbeForTesting([&](const std::string&, FileSystemFacts& f) {
        f.opticalDisc = c.optical;
        f.readOnlyMount = c.readOnlyMount;
        return true;
    });
    EXPECT_EQ(c.expected, checkDatabaseWritable(c.flags, path)) << c.what;
    // The check never touches the file.
    EXPECT_EQ(12288u, fileBytes(path).size());
}

// The optical case is also a read-only mount without write permission and still reports the disc,
// so that answer takes precedence. The 0x804 case uses a writable file, so the flags alone are
// enough to forbid changes.
INSTANTIATE_TEST_SUITE_P(Cases, WritabilityTest,
                         ::testing::Values(WritableCase{"plain", 0x806, false, false, 0644, kOk},
                                           WritableCase{"flags lack 0x2", 0x804, false, false, 0644, kChangesForbidden},
                                           WritableCase{"optical disc", 0x806, true, true, 0444, kOnOpticalDisc},
                                           WritableCase{"read-only mount", 0x806, false, true, 0644, kReadOnlyFile},
                                           WritableCase{"no write permission", 0x806, false, false, 0444, kReadOnlyFile}));

TEST(Writability, MissingFileOrUnknownFileSystem) {
    EXPECT_EQ(kWritabilityUnknown, checkFileWritable(tempPath("nothing.spf")));
    std::string path = tempPath("w.spf");
    ASSERT_EQ(kOk, CSDFile::writeEmptyContainer(path, kVersion2));
    // A probe that returns false could not find out anything. The file exists and could be
    // written, yet the answer stays unknown and is not taken as a yes.
    setFileSystemProbeForTesting([](const std::string&, FileSystemFacts&) { return false; });
    EXPECT_EQ(kWritabilityUnknown, checkFileWritable(path));
    setFileSystemProbeForTesting({});
    EXPECT_EQ(kOk, checkFileWritable(path));
}

TEST_F(ContainerTest, AFileOnAnOpticalDiscIsReadable) {
    makeAndOpen();
    int s = makeObject(1);
    ASSERT_EQ(kOk, file.writeObject(s, "spot", 4));
    ASSERT_EQ(kOk, file.closeContainer());
    chmod(path.c_str(), 0444);
    setFileSystemProbeForTesting([](const std::string&, FileSystemFacts& f) {
        f.opticalDisc = f.readOnlyMount = true;
        return true;
    });
    // Set before the open, as the file can now only be read. The data written earlier must still
    // come back in full from such a handle.
    setProcessInitMode(3);
    ASSERT_EQ(kOk, file.openContainer(path, 0));
    ASSERT_EQ(kOk, file.openObject(kTestTag, 1, s));
    char out[4];
    int32_t length = 4;
    ASSERT_EQ(kOk, file.readObject(s, out, length));
    EXPECT_EQ(std::string("spot"), std::string(out, 4));
    // 0x806 permits changes, so the disc is what forbids them here.
    EXPECT_EQ(kOnOpticalDisc, checkDatabaseWritable(0x806, path));
    // This fixture's TearDown resets the init mode but not the probe, so the test puts it back
    // itself.
    setFileSystemProbeForTesting({});
}

}  // namespace
