/*
 * Runs CSDMgr and the SD functions against database files made on the spot, checking result codes
 * together with what is really stored. The MgrTest fixture starts with a system file at slot 0,
 * and its helpers attach files, make attributes and store named spots for the searches, copies and
 * streams that follow. Ids tie these steps together: the slot sits at bit 20 and the record or
 * attribute number in the 20 bits below, so f | 1 is number 1 in file f. The CSDMgrPlain tests
 * build their own managers, because they depend on how a manager is started, shared or destroyed.
 */
#include "geostore/byte_order.h"
#include "platform/text/cp932.h"
#include "poi_test_util.h"
#include "poiengine/engine_mode.h"
#include "poiengine/page_cache.h"
#include "poiengine/record_store.h"
#include "poiengine/sd_api.h"
#include "poiengine/sd_file.h"
#include "poiengine/sd_mgr.h"
#include "poiengine/text_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using geostore::tagBE;

using namespace poiengine;
using namespace poitest;

namespace {

const uint32_t kATTR = tagBE("ATTR");
const uint32_t kKNAM = tagBE("KNAM");

// A manager with the system file at slot 0 and the given files attached after it.
class MgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        systemPath = tempPath("SYSTEM.SPF");
        ASSERT_EQ(kOk, mgr.MakeDBFile(systemPath.c_str()));
        ASSERT_EQ(kOk, mgr.InitDB(systemPath.c_str(), 5));  // cache, maintenance, no stamps
    }
    // GoogleTest runs this before the fixture's members are destroyed, so the process-wide mode
    // goes back to 0 while mgr still exists. Without the reset, one test's setting could reach the
    // next.
    void TearDown() override { setProcessInitMode(0); }

    // Makes the file first, then adds it, and returns the id that AddDBFile fills in. A version 1
    // file answers kOpenedVersion1 instead of kOk, so both count as success. The checks are EXPECT
    // because GoogleTest's ASSERT macros can't be used in a function that returns a value; after a
    // failure the id may still be 0, which is the system file's id.
    uint32_t attach(const std::string& name, uint32_t version = kVersion2) {
        const std::string path = tempPath(name);
        EXPECT_EQ(kOk, mgr.MakeDBFile(path.c_str(), version));
        uint32_t id = 0;
        const Result r = mgr.AddDBFile(path.c_str(), &id, 0);
        EXPECT_TRUE(r == kOk || r == kOpenedVersion1) << r;
        return id;
    }
    // MakeAttrib answers kNotUpdating outside update mode, hence the BeginUpdate and EndUpdate
    // around it. Don't call this for a file that is already updating: the inner EndUpdate would
    // close the caller's update too.
    uint32_t attribute(uint32_t fileId, const char* name) {
        uint32_t id = 0;
        mgr.BeginUpdate(fileId);
        EXPECT_EQ(kOk, mgr.MakeAttrib(fileId, name, 1, &id));
        mgr.EndUpdate(fileId);
        return id;
    }
    // Follows the order the manager demands: make the record, open it, change fields, close it.
    // The close matters, since a record left open makes the next OpenRecord or search answer
    // kRecordOpen. The attribute is passed on whole, so a caller may also set its top byte.
    uint32_t spot(uint32_t fileId, const std::string& name, uint32_t attrib, CTKPoint256 pos = CTKPoint256()) {
        uint32_t id = 0;
        EXPECT_EQ(kOk, mgr.MakeRecord(fileId, &id));
        EXPECT_EQ(kOk, mgr.OpenRecord(id));
        // The length counts the terminating zero, so "ONE" is sent as 4 bytes.
        EXPECT_EQ(kOk, mgr.ChangeField(id, kKNAM, name.c_str(), int32_t(name.size() + 1)));
        EXPECT_EQ(kOk, mgr.ChangeField(id, kATTR, &attrib, 4));
        // The point (0, 0) stands for "no position" here, and such a spot gets no position field
        // at all.
        if (!(pos.x == 0 && pos.y == 0)) {
            EXPECT_EQ(kOk, mgr.ChangeField(id, tagBE("Pos "), &pos, 8));
        }
        EXPECT_EQ(kOk, mgr.CloseRecord(id));
        return id;
    }
    std::vector<uint32_t> ids(CSDList* list) {
        std::vector<uint32_t> out;
        // List positions run from 1 up to and including the count.
        for (int32_t i = 1; i <= list->GetNumOfList(); ++i) out.push_back(list->GetRecordID(i));
        return out;
    }

    std::string systemPath;
    CSDMgr mgr;
};

// ---- the manager's own cases ----

TEST(CSDMgrPlain, InitOnSomethingElseStillHandsOutTheManager) {
    const std::string path = tempPath("not-a-database.spf");
    {
        // The inner block closes the stream, so the text is on file before SDInitDB opens it.
        std::ofstream out(path);
        out << "hello";
    }
    std::string p = path;
    CSDMgr* mgr = nullptr;
    EXPECT_EQ(kNotDatabaseFile, SDInitDB(p.data(), &mgr));
    // A failed start still yields a manager with no files attached, and the caller has to close it
    // like any other.
    ASSERT_NE(nullptr, mgr);
    // Starting at -1 shows that the 0 below was written by the call and not left over.
    int32_t count = -1;
    EXPECT_EQ(kOk, SDGetDBFileNum(mgr, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kOk, SDCloseDB(mgr));
    EXPECT_EQ(kOk, SDCloseDB(nullptr));
}

// The refused file must not replace the first one, so the test reads the path at slot 0 back after
// the error.
TEST_F(MgrTest, ASecondInitLeavesSlotZeroAlone) {
    const std::string other = tempPath("other.spf");
    ASSERT_EQ(kOk, mgr.MakeDBFile(other.c_str()));
    EXPECT_EQ(kSystemSlotTaken, mgr.InitDB(other.c_str()));
    char path[257];
    ASSERT_EQ(kOk, mgr.GetDBFileName(0, &path));
    EXPECT_EQ(systemPath, std::string(path));
}

TEST_F(MgrTest, AddingAnAttachedPathGivesItsIdAndFirstResult) {
    const uint32_t v1 = attach("v1.spf", kVersion1);
    uint32_t again = 0;
    // Adding the same path again repeats the first answer, kOpenedVersion1, and the same id,
    // without using another slot. The count therefore stays at 2: the system file and this one.
    EXPECT_EQ(kOpenedVersion1, mgr.AddDBFile(tempPath("v1.spf").c_str(), &again, 0));
    EXPECT_EQ(v1, again);
    int32_t count = 0;
    mgr.GetDBFileNum(&count);
    EXPECT_EQ(2, count);
    EXPECT_EQ(kDeleteAttached, mgr.DeleteDBFile(tempPath("v1.spf").c_str()));
    // The id is both input and output here: it carries the wanted slot, 5, into the call. The path
    // is refused although that slot is free, because the file is already attached.
    EXPECT_EQ(kPathAttached, [&] {
        uint32_t id = 5u << 20;
        return mgr.AddDBDirectFile(tempPath("v1.spf").c_str(), &id);
    }());
}

TEST_F(MgrTest, SlotsUpTo14AreForAddDBFileAndSlot15ForDirectOnes) {
    for (int i = 1; i <= 14; ++i) {
        // Slots are handed out in rising order, so the third file gets 3 << 20, which is 0x300000.
        EXPECT_EQ(uint32_t(i) << 20, attach("f" + std::to_string(i) + ".spf"));
    }
    const std::string extra = tempPath("extra.spf");
    ASSERT_EQ(kOk, mgr.MakeDBFile(extra.c_str()));
    uint32_t id = 0;
    // Slot 15 is still free at this point, yet AddDBFile doesn't fall back to it.
    EXPECT_EQ(kNoFreeSlot, mgr.AddDBFile(extra.c_str(), &id, 0));
    id = 15u << 20;
    EXPECT_EQ(kOk, mgr.AddDBDirectFile(extra.c_str(), &id));
    // A direct file works in index mode 2, a value that SetIndexMode itself turns down.
    EXPECT_EQ(2, mgr.fileAt(15)->indexMode());
    uint32_t taken = 3u << 20;
    const std::string more = tempPath("more.spf");
    ASSERT_EQ(kOk, mgr.MakeDBFile(more.c_str()));
    // Slot 3 is in use, so the call fails and also clears the id to 0. A caller that needs the
    // wanted slot afterwards must keep its own copy.
    EXPECT_EQ(kNoFreeSlot, mgr.AddDBDirectFile(more.c_str(), &taken));
    EXPECT_EQ(0u, taken);
    EXPECT_EQ(kOk, mgr.CloseDBFile(3u << 20));
    EXPECT_EQ(kNoFileAtSlot, mgr.CloseDBFile(3u << 20));
}

TEST_F(MgrTest, OneRecordIsOpenAtATime) {
    const uint32_t f = attach("a.spf");
    const uint32_t a = attribute(f, "A");
    const uint32_t r1 = spot(f, "ONE", a), r2 = spot(f, "TWO", a);
    ASSERT_EQ(kOk, mgr.OpenRecord(r1));
    // With r1 open, the manager refuses to open, close, read or delete r2, and refuses searches
    // too. Only r1 itself can be read until it is closed.
    EXPECT_EQ(kRecordOpen, mgr.OpenRecord(r2));
    EXPECT_EQ(kNotOpenRecord, mgr.CloseRecord(r2));
    SDRecBase base;
    EXPECT_EQ(kOk, mgr.GetRecord(r1, base));
    EXPECT_STREQ("ONE", base.name);
    EXPECT_EQ(kNotOpenRecord, mgr.GetRecord(r2, base));
    CSDList* list = nullptr;
    EXPECT_EQ(kRecordOpen, mgr.SearchKey(&list, kKNAM, "ONE", 3, nullptr, 0));
    EXPECT_EQ(kRecordOpen, mgr.DeleteRecord(r2));
    EXPECT_EQ(kOk, mgr.CloseRecord(r1));
    // Three kinds of bad id get three answers: a zero record number is a bad argument, an unused
    // number is not found, and an empty slot has no file.
    EXPECT_EQ(kBadArgument, mgr.OpenRecord(f));  // no record number
    EXPECT_EQ(kRecordNotFound, mgr.OpenRecord(f | 999));
    EXPECT_EQ(kNoFileAtSlot, mgr.OpenRecord((9u << 20) | 1));
}

TEST_F(MgrTest, IterationAndListsAnswerTheirCodes) {
    const uint32_t f = attach("a.spf");
    const uint32_t a = attribute(f, "A");
    spot(f, "ONE", a);
    spot(f, "TWO", a);
    // The reset answers kNoMoreRecords even though two records exist, so this code must not be
    // taken as a failure. The next call does start at record 1.
    EXPECT_EQ(kNoMoreRecords, mgr.ResetNextRecordIndex(f));
    uint32_t n = 0, attrib = 0;
    EXPECT_EQ(kOk, mgr.GetNextRecord(f, &n, &attrib));
    EXPECT_EQ(1u, n);
    // GetNextRecord gives bare numbers without the slot bits, so the expected attribute is masked
    // to its low 20 bits.
    EXPECT_EQ(a & 0xFFFFF, attrib);
    EXPECT_EQ(kOk, mgr.GetNextRecord(f, &n, &attrib));
    EXPECT_EQ(kNoMoreRecords, mgr.GetNextRecord(f, &n, &attrib));
    CSDList* list = nullptr;
    ASSERT_EQ(kOk, SDMakeList(&list));
    uint32_t id = 0;
    EXPECT_EQ(kListEmpty, SDGetIndRecord(list, 0, &id));
    SDAddRecordToList(list, 7);
    // Position 0 lies before the first entry and answers kListEmpty even when the list holds
    // something.
    EXPECT_EQ(kListEmpty, SDGetIndRecord(list, 0, &id));
    EXPECT_EQ(kOk, SDGetIndRecord(list, 1, &id));
    EXPECT_EQ(7u, id);
    SDDisposeList(list);
    EXPECT_EQ(kBadArgument, mgr.FreeSearchList(nullptr));
    EXPECT_EQ(kBadArgument, mgr.SetListLimit(-1));
    EXPECT_EQ(kBadArgument, mgr.SetIndexMode(2));
}

TEST_F(MgrTest, AttributeChangesNeedUpdateModeAndAWritableFile) {
    const uint32_t f = attach("a.spf");
    uint32_t id = 0;
    EXPECT_EQ(kNotUpdating, mgr.MakeAttrib(f, "A", 1, &id));
    EXPECT_EQ(kNotUpdating, mgr.EndUpdate(f));
    ASSERT_EQ(kOk, mgr.BeginUpdate(f));
    EXPECT_EQ(kAlreadyUpdating, mgr.BeginUpdate(f));
    EXPECT_EQ(kOk, mgr.MakeAttrib(f, "A", 1, &id));
    // The first attribute in a new file gets number 1, joined with the file's slot bits.
    EXPECT_EQ(f | 1, id);
    EXPECT_EQ(kNoFileAtSlot, mgr.BeginUpdate(9u << 20));
    char name[25];
    ASSERT_EQ(kOk, mgr.GetAttribName(id, &name));
    EXPECT_STREQ("A", name);
    ASSERT_EQ(kOk, mgr.SetDBFileAttribFlag(f, 0x804));
    // Maintenance mode: writability is never checked, so the manager still writes.
    EXPECT_EQ(kOk, mgr.GetWritable(f));
    EXPECT_EQ(kOk, mgr.SetAttribName(id, "B"));
    mgr.EndUpdate(f);
}

TEST(CSDMgrPlain, WritabilityGatesChangesOutsideMaintenance) {
    const std::string path = tempPath("locked.spf");
    CSDMgr mgr;
    ASSERT_EQ(kOk, mgr.MakeDBFile(path.c_str()));
    ASSERT_EQ(kOk, mgr.InitDB(path.c_str(), 0));
    // Update mode stays on for the rest of the test, so the refusals below come from the file's
    // flags and not from a missing BeginUpdate.
    ASSERT_EQ(kOk, mgr.BeginUpdate(0));
    ASSERT_EQ(kOk, mgr.SetDBFileAttribFlag(0, 0x804));
    EXPECT_EQ(kChangesForbidden, mgr.GetWritable(0));
    uint32_t id = 0;
    EXPECT_EQ(kChangesForbidden, mgr.MakeAttrib(0, "A", 1, &id));
    // The cast picks the overload that takes the id by value; the call above passes a pointer to
    // receive a new one.
    EXPECT_EQ(kOk, mgr.MakeAttrib(0, "given", 1, uint32_t(50)));  // a given id is not checked
    EXPECT_EQ(kChangesForbidden, mgr.MakeRecord(0, &id));
    EXPECT_EQ(kUseFlagInMemoryOnly, mgr.SetUseAttribFlag(50, 0));
}

TEST(CSDMgrPlain, ThePageCacheStaysUntilTheLastManagerGoes) {
    const std::string first = tempPath("first.spf"), second = tempPath("second.spf");
    {
        CSDMgr a;
        ASSERT_EQ(kOk, a.MakeDBFile(first.c_str()));
        ASSERT_EQ(kOk, a.InitDB(first.c_str(), 0));  // mode 0 uses the cache
        {
            CSDMgr b;
            ASSERT_EQ(kOk, b.MakeDBFile(second.c_str()));
            ASSERT_EQ(kOk, b.InitDB(second.c_str(), 0));
            uint32_t id = 0;
            ASSERT_EQ(kOk, b.MakeRecord(0, &id));
        }
        // Manager b is gone by now, but a still uses the shared cache. The record written next has
        // to pass through it and reach the file.
        EXPECT_TRUE(PageCache::instance().isAllocated());
        uint32_t id = 0;
        ASSERT_EQ(kOk, a.MakeRecord(0, &id));
        ASSERT_EQ(kOk, a.OpenRecord(id));
        ASSERT_EQ(kOk, a.ChangeField(id, kKNAM, "STILL", 6));
        ASSERT_EQ(kOk, a.CloseRecord(id));
    }
    // This holds only if no other manager in the process is still alive and using the cache.
    EXPECT_FALSE(PageCache::instance().isAllocated());
    CSDMgr again;
    ASSERT_EQ(kOk, again.InitDB(first.c_str(), 0));
    ASSERT_EQ(kOk, again.OpenRecord(1));
    SDRecBase base;
    ASSERT_EQ(kOk, again.GetRecord(1, base));
    // A new manager reads the name back, which shows that a's change outlived both a and the
    // cache.
    EXPECT_STREQ("STILL", base.name);
    again.CloseRecord(1);
}

TEST(CSDMgrPlain, ReadingModesShareAFileOthersHoldItAlone) {
    const std::string path = tempPath("shared.spf");
    {
        CSDMgr maker;
        ASSERT_EQ(kOk, maker.MakeDBFile(path.c_str()));
    }
    {
        CSDMgr a, b;
        EXPECT_EQ(kOk, a.InitDB(path.c_str(), 3));
        EXPECT_EQ(kOk, b.InitDB(path.c_str(), 3));
        int32_t count = 0;
        EXPECT_EQ(kOk, b.GetAttribNum(0, &count));
    }
    // The pair above ran in mode 3, so the process mode is put back to 0 before the exclusive
    // case. The reset at the end does the work that TearDown does for fixture tests.
    setProcessInitMode(0);
    CSDMgr a, b;
    EXPECT_EQ(kOk, a.InitDB(path.c_str(), 0));
    EXPECT_EQ(kOpenFailed, b.InitDB(path.c_str(), 0));
    setProcessInitMode(0);
}

// ---- searches over files ----

TEST_F(MgrTest, SearchMapWithOnlyTheSystemFileFindsNothing) {
    attribute(0, "SYS");
    spot(0, "S", 1, CTKPoint256(1000, 1000));
    CSDList* list = nullptr;
    CTKRectangle256 all(CTKPoint256(0, 100000), CTKPoint256(100000, 0));
    // The spot at (1000, 1000) lies well inside the rectangle, so the empty result comes from the
    // choice of files and not from the position. SearchCartix, given file id 0, finds the same
    // spot.
    ASSERT_EQ(kOk, mgr.SearchMap(&list, all));
    EXPECT_EQ(0, list->GetNumOfList());
    mgr.FreeSearchList(list);
    ASSERT_EQ(kOk, mgr.SearchCartix(&list, all, 0));
    EXPECT_EQ(1, list->GetNumOfList());
    mgr.FreeSearchList(list);
}

TEST_F(MgrTest, KeySearchesMergeFilesInIdOrder) {
    const uint32_t f1 = attach("one.spf"), f2 = attach("two.spf", kVersion1);
    const uint32_t a1 = attribute(f1, "A"), a2 = attribute(f2, "A");
    spot(f1, sjis("東京駅"), a1);
    spot(f2, sjis("京都駅"), a2);
    spot(f2, sjis("大阪"), a2);
    CSDList* list = nullptr;
    const std::string key = sjis("京");
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, key.c_str(), int32_t(key.size()), nullptr, 0));
    // Option 0 matches the key anywhere in the name, so both the first file's 東京駅 and the second
    // file's 京都駅 are found. With kMatchBeginsWith only 京都駅 is left.
    EXPECT_EQ((std::vector<uint32_t>{f1 | 1, f2 | 1}), ids(list));
    mgr.FreeSearchList(list);
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, key.c_str(), int32_t(key.size()), nullptr, kMatchBeginsWith));
    EXPECT_EQ((std::vector<uint32_t>{f2 | 1}), ids(list));
    mgr.FreeSearchList(list);
    ASSERT_EQ(kOk, mgr.SearchKey(&list, tagBE("MEMO"), "x", 1, nullptr, 0));
    EXPECT_EQ(0, list->GetNumOfList());
    mgr.FreeSearchList(list);
    EXPECT_EQ(kValueTooLong, mgr.SearchKey(&list, kATTR, &a1, 2, nullptr, 0));
    // Naming f2 limits the search to that file, and both of its spots carry the attribute a2.
    ASSERT_EQ(kOk, mgr.SearchKeyLib(&list, kATTR, &a2, 4, nullptr, 0x11, f2));
    EXPECT_EQ((std::vector<uint32_t>{f2 | 1, f2 | 2}), ids(list));
    mgr.FreeSearchList(list);

    // A file without flag 0x800 takes part only with option 0x10.
    mgr.BeginUpdate(f2);
    ASSERT_EQ(kOk, mgr.SetDBFileAttribFlag(f2, 0x6));
    mgr.EndUpdate(f2);
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, key.c_str(), int32_t(key.size()), nullptr, 0));
    EXPECT_EQ((std::vector<uint32_t>{f1 | 1}), ids(list));
    mgr.FreeSearchList(list);
    // Naming the file outright doesn't help: without option 0x10 it is still left out, and the
    // result is an empty list with kOk.
    ASSERT_EQ(kOk, mgr.SearchKeyLib(&list, kKNAM, key.c_str(), int32_t(key.size()), nullptr, 0, f2));
    EXPECT_EQ(0, list->GetNumOfList());
    mgr.FreeSearchList(list);
}

TEST_F(MgrTest, TheListLimitReachedInTheSecondFileLeavesNoList) {
    const uint32_t f1 = attach("one.spf"), f2 = attach("two.spf");
    const uint32_t a1 = attribute(f1, "A"), a2 = attribute(f2, "A");
    for (int i = 0; i < 3; ++i) spot(f1, "SPOT", a1);
    for (int i = 0; i < 3; ++i) spot(f2, "SPOT", a2);
    ASSERT_EQ(kOk, mgr.SetListLimit(4));
    // The made-up pointer shows whether the call writes to its output. It must never be followed
    // or freed.
    CSDList* list = reinterpret_cast<CSDList*>(0x1);
    // The limit applies to the sum over the files: three hits from the first fit under 4, but the
    // second brings the total to 6. A limit of exactly 6 is enough, as the next search shows.
    EXPECT_EQ(kListFull, mgr.SearchKey(&list, kKNAM, "SPOT", 4, nullptr, 0));
    EXPECT_EQ(reinterpret_cast<CSDList*>(0x1), list);  // not set
    ASSERT_EQ(kOk, mgr.SetListLimit(6));
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, "SPOT", 4, nullptr, 0));
    EXPECT_EQ(6, list->GetNumOfList());
    mgr.FreeSearchList(list);
}

TEST_F(MgrTest, QueryTextsLongerThanTheirBufferFindNothing) {
    const uint32_t f = attach("a.spf");
    const uint32_t a = attribute(f, "A");
    spot(f, std::string(48, 'N'), a);
    CSDList* list = nullptr;
    const std::string exact(48, 'N');
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, exact.c_str(), int32_t(exact.size()), nullptr, kMatchExact));
    EXPECT_EQ(1, list->GetNumOfList());
    mgr.FreeSearchList(list);
    const std::string huge(5000, 'N');
    // An oversized key isn't an error: the caller gets kOk and an empty list, which still has to
    // be freed. The 48 byte name above is found by an exact match.
    ASSERT_EQ(kOk, mgr.SearchKey(&list, kKNAM, huge.c_str(), int32_t(huge.size()), nullptr, 0));
    EXPECT_EQ(0, list->GetNumOfList());
    mgr.FreeSearchList(list);
    ASSERT_EQ(kOk, mgr.SearchKey(&list, tagBE("KEY1"), huge.c_str(), int32_t(huge.size()), nullptr, 0));
    EXPECT_EQ(0, list->GetNumOfList());
    mgr.FreeSearchList(list);
}

TEST_F(MgrTest, BoxSearchesUseTheThirdDimension) {
    const uint32_t f = attach("a.spf");
    const uint32_t a = attribute(f, "A");
    const uint32_t id = spot(f, "BOX", a);
    CTKCube256 box(CTKRectangle256(CTKPoint256(1000, 2000), CTKPoint256(2000, 1000)), 10, 0);
    ASSERT_EQ(kOk, mgr.OpenRecord(id));
    ASSERT_EQ(kOk, mgr.ChangeField(id, tagBE("objP"), &box, 20));
    ASSERT_EQ(kOk, mgr.CloseRecord(id));
    CSDList* list = nullptr;
    CTKCube256 query(CTKRectangle256(CTKPoint256(1500, 3000), CTKPoint256(3000, 1500)), 5, 2);
    ASSERT_EQ(kOk, SDSpotSearch3D(&mgr, &list, &query));
    EXPECT_EQ((std::vector<uint32_t>{id}), ids(list));
    SDDisposeList(list);
    // On the map this query equals the previous one and overlaps the box from 1500 to 2000 both
    // ways. Only the heights differ: 5 to 2 lies within the box's 10 to 0, while 30 to 20 lies
    // above it.
    CTKCube256 above(CTKRectangle256(CTKPoint256(1500, 3000), CTKPoint256(3000, 1500)), 30, 20);
    ASSERT_EQ(kOk, mgr.SearchObjLib(&list, above, f));
    EXPECT_EQ(0, list->GetNumOfList());
    SDDisposeList(list);
}

// ---- copying, moving, object streams ----

TEST_F(MgrTest, CopyAndMoveBetweenVersions) {
    const uint32_t v2 = attach("v2.spf"), other = attach("other.spf"), v1 = attach("v1.spf", kVersion1);
    const uint32_t a2 = attribute(v2, "A"), aOther = attribute(other, "B"), a1 = attribute(v1, "C");
    const uint32_t source = spot(v2, sjis("東京"), a2 | (22u << 24), CTKPoint256(256000, 512000));
    CTKCube256 box(CTKRectangle256(CTKPoint256(1, 2), CTKPoint256(3, 1)), 1, 0);
    ASSERT_EQ(kOk, mgr.OpenRecord(source));
    ASSERT_EQ(kOk, mgr.ChangeField(source, tagBE("objP"), &box, 20));
    ASSERT_EQ(kOk, mgr.ChangeField(source, tagBE("BPic"), "PICTURE", 7));
    ASSERT_EQ(kOk, mgr.ChangeField(source, tagBE("Obj1"), std::string(9000, 'o').c_str(), 9000));
    ASSERT_EQ(kOk, mgr.CloseRecord(source));

    // The target is an attribute id, and its slot bits choose the file that receives the copy.
    EXPECT_EQ(kOk, mgr.CopyRecord(source, aOther));
    ASSERT_EQ(kOk, mgr.OpenRecord(other | 1));
    SDRecBlk blk{};
    ASSERT_EQ(kOk, mgr.GetRecord(other | 1, blk));
    // The copy takes the new attribute but keeps the top byte. With the files at slots 1 and 2,
    // 0x16100001 becomes 0x16200001.
    EXPECT_EQ(aOther | (22u << 24), blk.head.base.attribute);
    EXPECT_EQ(9000u, blk.objectSizes[0]);
    EXPECT_EQ(7u, blk.pictureSize);
    ASSERT_EQ(kOk, mgr.CloseRecord(other | 1));
    CSDList* list = nullptr;
    ASSERT_EQ(kOk, SDMakeList(&list));
    SDAddRecordToList(list, other | 1);
    char obj[9000];
    int32_t length = 0;
    // A listed field is read while no record is open. The length goes in as 0 and comes back as
    // 9000, so the buffer must hold the whole field.
    ASSERT_EQ(kOk, mgr.GetListedField(list, 1, tagBE("Obj1"), obj, &length));
    EXPECT_EQ(9000, length);
    EXPECT_EQ('o', obj[8999]);
    SDDisposeList(list);

    // A version 1 file takes the record without its object data and box, and the result code tells
    // the caller so. The picture is kept.
    EXPECT_EQ(kCopyDroppedObjects, mgr.CopyRecord(source, a1));
    ASSERT_EQ(kOk, mgr.OpenRecord(v1 | 1));
    ASSERT_EQ(kOk, mgr.GetRecord(v1 | 1, blk));
    EXPECT_EQ(0u, blk.objectSizes[0]);
    EXPECT_EQ(7u, blk.pictureSize);
    EXPECT_EQ(0, blk.head.base.box.rect.nw.x);
    ASSERT_EQ(kOk, mgr.CloseRecord(v1 | 1));

    // A move between versions is refused outright, where the copy went through with losses. The
    // source stays in place, so the move to aOther below can still succeed.
    EXPECT_EQ(kMoveAcrossVersions, mgr.MoveRecord(source, a1));
    EXPECT_EQ(kAttribNotFound, mgr.CopyRecord(source, other | 77));
    EXPECT_EQ(kOk, mgr.MoveRecord(source, aOther));
    EXPECT_EQ(kRecordNotFound, mgr.OpenRecord(source));
    int32_t count = 0;
    mgr.GetRecordNum(other, &count);
    // One record came from the copy and one from the move, which also removed the source.
    EXPECT_EQ(2, count);

    // A file whose flags forbid copying out.
    mgr.BeginUpdate(other);
    ASSERT_EQ(kOk, mgr.SetDBFileAttribFlag(other, 0x802));
    mgr.EndUpdate(other);
    EXPECT_EQ(kCopyForbidden, mgr.CopyRecord(other | 1, a2));
    EXPECT_EQ(kBadArgument, mgr.CopyRecord(other, a2));
}

TEST_F(MgrTest, ObjectStreamsAreWrittenSoughtCutAndReadBack) {
    const uint32_t f = attach("a.spf");
    const uint32_t a = attribute(f, "A");
    const uint32_t id = spot(f, "OBJ", a);
    ASSERT_EQ(kOk, mgr.OpenRecord(id));
    ASSERT_EQ(kOk, mgr.ChangeField(id, tagBE("Obj3"), "12345", 5));
    ASSERT_EQ(kOk, mgr.CloseRecord(id));

    int32_t h = 0;
    EXPECT_EQ(kFieldAbsent, mgr.OpenObject(id, tagBE("Obj4"), &h));
    EXPECT_EQ(kFieldAbsent, mgr.OpenObject(id, tagBE("MEMO"), &h));
    ASSERT_EQ(kOk, mgr.OpenObject(id, tagBE("Obj3"), &h));
    // An open stream blocks copying, even for a copy within the same file.
    EXPECT_EQ(kCopyWhileObjectOpen, mgr.CopyRecord(id, a));
    ASSERT_EQ(kOk, mgr.SeekObject(h, 5));
    // The write starts at the old end, 5, and grows the field to the 15 bytes 123456789ABCDEF.
    // Reading 4 bytes from offset 3 then gives 4567, and the cut at 8 leaves 12345678.
    ASSERT_EQ(kOk, mgr.WriteObject(h, "6789ABCDEF", 10));
    ASSERT_EQ(kOk, mgr.SeekObject(h, 3));
    char buffer[32] = {};
    int32_t length = 4;
    ASSERT_EQ(kOk, mgr.ReadObject(h, buffer, &length));
    EXPECT_EQ(4, length);
    EXPECT_EQ(std::string("4567"), std::string(buffer, 4));
    ASSERT_EQ(kOk, mgr.SetEOFObject(h, 8));
    ASSERT_EQ(kOk, mgr.OpenRecord(id));
    // A record may be opened while a stream is open, but the stream can't be read until that
    // record is closed again.
    EXPECT_EQ(kRecordOpen, mgr.ReadObject(h, buffer, &length));
    ASSERT_EQ(kOk, mgr.CloseRecord(id));
    ASSERT_EQ(kOk, mgr.CloseObject(id, tagBE("Obj3"), h));
    EXPECT_EQ(kNotObjectHandle, mgr.ReadObject(h, buffer, &length));
    EXPECT_EQ(kNotObjectHandle, mgr.CloseObject(id, tagBE("Obj3"), h));

    ASSERT_EQ(kOk, mgr.OpenRecord(id));
    int32_t size = 0;
    ASSERT_EQ(kOk, mgr.GetFieldSize(id, tagBE("Obj3"), &size));
    EXPECT_EQ(8, size);  // closing the stream updated the record
    length = 0;
    ASSERT_EQ(kOk, mgr.GetField(id, tagBE("Obj3"), buffer, &length));
    EXPECT_EQ(std::string("12345678"), std::string(buffer, 8));
    ASSERT_EQ(kOk, mgr.CloseRecord(id));

    int32_t handles[3];
    for (int32_t& x : handles) {
        ASSERT_EQ(kOk, mgr.OpenObject(id, tagBE("Obj3"), &x));
    }
    // Three streams may be open at once, even on the same field, and the fourth is refused.
    EXPECT_EQ(kTooManyObjects, mgr.OpenObject(id, tagBE("Obj3"), &h));
    for (int32_t x : handles) mgr.CloseObject(id, tagBE("Obj3"), x);
}

TEST_F(MgrTest, FileNamesAfterTheLastSlash) {
    const uint32_t f = attach("named.spf");
    char name[257];
    ASSERT_EQ(kOk, SDGetDBFileName(&mgr, f, name));
    EXPECT_STREQ("named.spf", name);
    char path[257];
    ASSERT_EQ(kOk, SDGetDBFilePath(&mgr, f, &path));
    EXPECT_EQ(tempPath("named.spf"), std::string(path));
}

}  // namespace
