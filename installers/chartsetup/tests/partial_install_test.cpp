// The partial-install job over synthetic discs: the control file it builds read back through the
// map-file library, its damaged-disc and cancel outcomes, and its progress.
#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace chartsetup;
using namespace chartsetup_testing;
using geostore::readU16BE;
using geostore::readU32BE;
using geostore::tagBE;

using chartsetup_testing::fileBytes;
using chartsetup_testing::putFileBytes;

// Runs the partial-install job on small generated discs and examines the control file it writes. A
// test builds a disc, writes a size table that marks the units in use, runs the job on its worker
// thread while collecting the progress posts, and then checks the result code, the posts and the
// output. The output is read twice: through the map-file library, as a program would, and as raw
// bytes, to check offsets, sums and padding. The order matters, since the size table is made from
// the disc and the job needs both. The PartialInstall tests run for both the newer and the older
// layout.
std::vector<uint8_t> plainHeader(const fs::path& file) {
    std::vector<uint8_t> bytes = fileBytes(file);
    // A file shorter than the block is padded with zeros here, which keeps the descrambling inside
    // the buffer.
    bytes.resize(tkcontrol::kHeaderBlockBytes);
    tkcontrol::descrambleHeader(bytes.data(), bytes.data() + tkcontrol::kKeyOffset);
    // The cut to the header length comes after the descrambling, because that works on the whole
    // block and takes its key from it.
    bytes.resize(tkcontrol::kHeaderBytes);
    return bytes;
}

// One 16-byte directory entry in host byte order. The offset is in bytes from the start of the
// file, while pages counts units of 8 bytes.
struct DirectoryEntry {
    uint32_t tag, signature, offset, pages;
};
// The two layouts keep the entry count in different bytes, 199 or 159, and the newer one stores
// the offset little-endian among big-endian fields. The entries themselves start at byte 256 in
// both.
std::vector<DirectoryEntry> directoryOf(const std::vector<uint8_t>& header, bool newer) {
    std::vector<DirectoryEntry> out;
    for (int i = 0; i < header[newer ? 199 : 159]; ++i) {
        const uint8_t* e = header.data() + 256 + 16 * i;
        out.push_back({readU32BE(e), readU32BE(e + 4), newer ? framework::readU32LE(e + 8) : readU32BE(e + 8),
                       readU32BE(e + 12)});
    }
    return out;
}

// The disc's size table with the given parents in use, written as "table.lst".
void writeSizeTable(const fs::path& disc, const std::vector<CTKUnitCode>& used, const fs::path& out) {
    // The table reads its content through this control, so the control has to be open and set
    // before Load. The helper returns void because the ASSERT macros need it; a failure leaves
    // this function but not the calling test.
    TKControl control;
    ASSERT_TRUE(ControlOpened(control.opInitialize(disc.c_str(), true)));
    CUnitSizeTable table;
    table.SetControl(&control);
    ASSERT_TRUE(table.Load());
    for (const CTKUnitCode& u : used) {
        // The group comes from the unit's mask, and the entry is then looked up by position within
        // that group. A unit the disc's table does not list fails the test.
        const int g = CUnitSizeTable::GroupOfMask(u.mask);
        const int i = table.FindEntry(g, u.x, u.y);
        ASSERT_GE(i, 0);
        // The count runs through 1, 2 and 3 by index. Any of them must count as in use.
        table.SetSelection(g, i, static_cast<uint16_t>(1 + i % 3));  // a use count, not only 1
    }
    ASSERT_TRUE(table.Write(out.string()));
}

// The outcome of one run: the result code and the posted values in order. The last post is the end
// signal, 0 for success or failure and -1 for a cancel; the percentages come before it.
struct JobRun {
    int result = -2;
    std::vector<intptr_t> posts;
};

// Runs the job to its end; `onPost` sees every post (on the worker thread) and may cancel.
JobRun runJob(const fs::path& disc, const fs::path& table, const fs::path& output,
           const std::function<void(CPartialInstallJob&, size_t, intptr_t)>& onPost = {}) {
    CPartialInstallJob job;
    JobRun run;
    std::mutex lock;
    // Setup must accept the paths even in tests where a file is missing, so those failures show up
    // in the result of the run.
    EXPECT_EQ(job.Setup(disc.string(), table.string(), output.string()), 0);
    // The callback runs on the worker thread and refers to locals of this function, so the
    // function may not return before the job has ended.
    EXPECT_TRUE(job.Start(
        [&](uint32_t message, intptr_t percent, intptr_t) {
            EXPECT_EQ(message, CPartialInstallJob::kProgressMessage);
            std::lock_guard<std::mutex> hold(lock);
            run.posts.push_back(percent);
            // The value is stored before the hook is called, so the index passed is that of the
            // current post. The hook runs on the worker thread with the mutex held.
            if (onPost) onPost(job, run.posts.size() - 1, percent);
        },
        CPartialInstallJob::kProgressMessage));
    // Waiting first makes the result final and the list of posts complete before either is read.
    job.Wait();
    run.result = job.GetResult();
    return run;
}

// The size comes from the call that has just selected a block, and the read takes whatever is
// selected, so no other selection may come in between. A zero or negative size gives an empty
// vector without a read.
std::vector<uint8_t> bytesOf(TKControl& c, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(size, 0)));
    if (size > 0) {
        EXPECT_EQ(c.opReadDataBlock(out.data(), size), size);
    }
    return out;
}
// Reads a parent's whole block as stored, head and entries included. A size of zero or less gives
// an empty vector.
std::vector<uint8_t> block(TKControl& c, const CTKUnitCode& parent) {
    std::vector<uint8_t> b(static_cast<size_t>(std::max(c.opGetUnitSize(parent, false), 0)));
    if (!b.empty()) {
        EXPECT_EQ(c.opReadMapUnit(parent, b.data(), static_cast<int>(b.size()), false), int(b.size()));
    }
    return b;
}

// What the map-file library reads of a unit: its object block, road, network and every raster
// slot of both classes (the drawing part as a whole holds the raster records, whose offsets move).
std::vector<std::vector<uint8_t>> unitContent(TKControl& c, const CTKUnitCode& unit) {
    std::vector<std::vector<uint8_t>> parts;
    // Each selection is evaluated before bytesOf reads it, and each result is a copy, so the next
    // selection cannot disturb it. A part the unit lacks becomes an empty vector and keeps its
    // place, so missing parts are compared too.
    parts.push_back(bytesOf(c, c.opSetObjectSigniture(unit, tagBE("DPBD"))));
    parts.push_back(bytesOf(c, c.opSetCurrentToRoad(unit)));
    parts.push_back(bytesOf(c, c.opSetCurrentToNetwork(unit)));
    for (int cls : {1, 2})
        for (int slot : {0, 5, 20}) parts.push_back(bytesOf(c, c.opSetCurrentToRaster(unit, slot, cls)));
    return parts;
}

// The bool parameter chooses the layout, true for the newer one. The size table and the output
// share the folder "dest", apart from the disc, so a test can list that folder to see what a run
// left behind.
class PartialInstall : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root = torvek_testing::dataRoot();
        dest = root / "dest";
        fs::create_directories(dest);
        table = dest / "table.lst";
        output = dest / "torvek.dat";
    }
    InstallDisc make(InstallDiscSpec spec = {}) {
        // The layout always comes from the test parameter and replaces whatever the given spec
        // says.
        spec.newerLayout = GetParam();
        return makeInstallDisc(root / "disc", spec);
    }
    fs::path root, dest, table, output;
};

TEST_P(PartialInstall, TheLibraryReadsExactlyTheChosenUnitsWithTheirBlocksRepacked) {
    const bool newer = GetParam();
    InstallDisc disc = make();
    // Half the parents, from both groups, listed out of order.
    const std::vector<CTKUnitCode> chosen = {disc.parents[4], disc.parents[2], disc.parents[0]};
    writeSizeTable(disc.folder, chosen, table);
    const JobRun run = runJob(disc.folder, table, output);
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.posts.back(), 0);
    // The directory counts lengths in units of 8 bytes, so the file has to end on such a boundary.
    EXPECT_EQ(fs::file_size(output) % 8, 0u);

    TKControl source, cut;
    ASSERT_TRUE(ControlOpened(source.opInitialize(disc.folder.c_str(), true)));
    ASSERT_EQ(cut.opInitialize(dest.c_str(), true), 0);
    EXPECT_EQ(cut.opIsLaterVersion(), newer);
    EXPECT_STREQ(cut.opGetDiscTitle(), "Test map");
    for (const CTKUnitCode& parent : disc.parents) {
        const bool taken = std::find(chosen.begin(), chosen.end(), parent) != chosen.end();
        for (const CTKUnitCode& unit : subUnitsOf(parent, 3)) {
            if (taken) {
                // Makes sure the source really has data here; otherwise two empty results would
                // pass the comparison below.
                EXPECT_FALSE(bytesOf(source, source.opSetCurrentToRaster(unit, 20, 2)).empty());
                EXPECT_EQ(unitContent(cut, unit), unitContent(source, unit));
            } else {
                // A unit that was not chosen has to be absent from the output, not merely empty in
                // its raster slots.
                EXPECT_EQ(cut.opSetCurrentToDrawing(unit), 0);
            }
        }
        if (!taken) continue;

        // The block: the entries as they were but for the data offsets, which moved up by the
        // dropped bytes; the data right behind the entries, without gaps; the sums recounted.
        const std::vector<uint8_t> before = block(source, parent), after = block(cut, parent);
        // The block begins with its length in 8-byte units, followed by the byte offset at which
        // the raster data starts.
        const uint32_t dataAt = readU32BE(&after[4]);
        EXPECT_EQ(readU32BE(&after[0]) * 8u, after.size());
        EXPECT_EQ(after.size(), before.size() - disc.unreferenced.size());
        // The entries start at 688: 8 bytes of head, 85 index records of 6 bytes up to 518, then
        // 85 two-byte sums.
        size_t entriesEnd = 688;
        std::vector<std::pair<uint32_t, uint32_t>> areas;
        // Starts from the source's bytes up to the new data start. The loop below then changes
        // just the fields that are meant to differ.
        std::vector<uint8_t> expected(before.begin(), before.begin() + dataAt);
        for (int k = 0; k < 85; ++k) {
            const uint8_t* e = &after[8 + 6 * k];
            // The entry's length in 8-byte units is the sum of the first two words. A first word
            // smaller than the third has run past 16 bits, so 65536 is added: words 2, 1, 5 give
            // 65539.
            const uint32_t d = readU16BE(e) + readU16BE(e + 2) + (readU16BE(e) < readU16BE(e + 4) ? 65536 : 0);
            uint32_t sum = 0;
            if (d > 0) {
                for (int i = 0; i < readU16BE(&after[entriesEnd + 2]); ++i) {
                    // An entry has a head of 128 bytes, with the number of records at byte 2,
                    // followed by records of 128 bytes each.
                    const size_t rec = entriesEnd + 128 + 128 * i;
                    // A record holds 21 counts from byte 2 to 44 and 21 offsets from byte 44 to
                    // 128. A count of 0 means the slot has no data, and its offset is not looked
                    // at.
                    for (int j = 0; j < 21; ++j) {
                        const uint16_t c = readU16BE(&after[rec + 2 + 2 * j]);
                        if (c == 0) continue;
                        sum += c;
                        const uint32_t at = readU32BE(&after[rec + 44 + 4 * j]);
                        areas.emplace_back(at, 8u * c);
                        // The unreferenced bytes lay ahead of the data, so each offset drops by
                        // the same amount.
                        EXPECT_EQ(at, readU32BE(&before[rec + 44 + 4 * j]) - disc.unreferenced.size());
                        geostore::writeU32BE(&expected[rec + 44 + 4 * j], at);
                    }
                }
            }
            // The sum is in 8-byte units, like the counts it adds up. An index record without an
            // entry must have 0.
            EXPECT_EQ(readU16BE(&after[518 + 2 * k]), sum) << k;
            entriesEnd += 8u * d;
        }
        EXPECT_EQ(dataAt, entriesEnd);
        // Sorted by offset, each area must begin where the one before ended and the last must end
        // with the block. That rules out gaps and overlaps alike.
        std::sort(areas.begin(), areas.end());
        uint32_t next = dataAt;
        for (const auto& [at, bytes] : areas) {
            EXPECT_EQ(at, next);
            next = at + bytes;
        }
        EXPECT_EQ(next, after.size());
        // The length, the data start and the sums were checked on their own above. They are copied
        // over so that the final comparison covers the remaining bytes.
        for (size_t i = 0; i < 4; ++i) expected[4 + i] = after[4 + i];
        for (size_t i = 0; i < 4; ++i) expected[i] = after[i];
        for (size_t i = 518; i < 688; ++i) expected[i] = after[i];
        EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + dataAt), expected);
    }

    // The directory: the two class tables the disc has, "MPDB", "MPUF".
    const std::vector<uint8_t> header = plainHeader(output);
    const std::vector<DirectoryEntry> dir = directoryOf(header, newer);
    ASSERT_EQ(dir.size(), 4u);
    EXPECT_EQ(dir[0].tag, tagBE("CCMT"));
    EXPECT_EQ(dir[0].offset, 8192u);
    EXPECT_EQ(dir[1].tag, tagBE("PLMT"));
    EXPECT_EQ(dir[2].tag, tagBE("MPDB"));
    EXPECT_EQ(dir[3].tag, tagBE("MPUF"));
    for (const DirectoryEntry& e : dir) EXPECT_EQ(e.signature, tagBE("CTRL"));
    // The class tables follow each other directly, as do the unit data and the index, and the
    // index ends the file.
    EXPECT_EQ(dir[1].offset, dir[0].offset + 8 * dir[0].pages);
    EXPECT_EQ(dir[3].offset, dir[2].offset + 8 * dir[2].pages);
    EXPECT_EQ(dir[3].offset + 8 * dir[3].pages, fs::file_size(output));
    // The index is a 16-byte head and 12 bytes for each of three units, 52 bytes, rounded up to
    // 56, which is 7 pages.
    EXPECT_EQ(dir[3].pages * 8, (16u + 12 * 3 + 7) / 8 * 8);
    // The unit index: groups counted anew, group 3 by x, then group 4.
    const std::vector<uint8_t> bytes = fileBytes(output);
    const uint8_t* index = bytes.data() + dir[3].offset;
    // The head holds a two-byte count per group at 6 + 2 x group, so group 3 is at byte 12 and
    // group 4 at byte 14.
    EXPECT_EQ(readU16BE(index + 2 * 3 + 6), 2);
    EXPECT_EQ(readU16BE(index + 2 * 4 + 6), 1);
    // Records are 12 bytes from byte 16 on, with x first and the block's offset at byte 8 of the
    // record. The units were chosen as 4, 2, 0, so this order shows that the job sorts them.
    EXPECT_EQ(geostore::readI32BE(index + 16), disc.parents[0].x);
    EXPECT_EQ(geostore::readI32BE(index + 28), disc.parents[2].x);
    EXPECT_EQ(geostore::readI32BE(index + 40), disc.parents[4].x);
    // The first unit in the index is also the first in the unit data, so its offset is the start
    // of that table.
    EXPECT_EQ(readU32BE(index + 24), dir[2].offset);
}

TEST_P(PartialInstall, NothingInUseGivesTheClassTablesAnEmptyUnitDataTableAndASixteenByteIndex) {
    InstallDisc disc = make();
    writeSizeTable(disc.folder, {}, table);
    const JobRun run = runJob(disc.folder, table, output);
    ASSERT_EQ(run.result, 0);
    const std::vector<DirectoryEntry> dir = directoryOf(plainHeader(output), GetParam());
    ASSERT_EQ(dir.size(), 4u);
    EXPECT_EQ(dir[2].tag, tagBE("MPDB"));
    // The unit data table keeps its directory entry even with no pages. The index is its 16-byte
    // head alone, hence 2 pages, and the library must still open the result.
    EXPECT_EQ(dir[2].pages, 0u);
    EXPECT_EQ(dir[3].tag, tagBE("MPUF"));
    EXPECT_EQ(dir[3].pages, 2u);
    EXPECT_EQ(fs::file_size(output), dir[3].offset + 16u);
    TKControl cut;
    EXPECT_EQ(cut.opInitialize(dest.c_str(), true), 0);
}

TEST_P(PartialInstall, ScaleMasksKeepOnlyTheInstalledGroupsLevels) {
    const bool newer = GetParam();
    struct Case {
        std::vector<int> parents;  // indexes into the disc's parents: 0-3 group 3, 4-5 group 4
        uint32_t levels;
    };
    // Group 3 stands for the levels 0x0F000000 and group 4 for 0xF0000000; both together give the
    // union, and no units give 0.
    const Case cases[] = {{{}, 0}, {{1}, 0x0F000000}, {{5}, 0xF0000000}, {{0, 4}, 0xFF000000}};
    InstallDisc disc = make({.change = [](torvek_testing::MapFolderBuilder& b, const std::vector<CTKUnitCode>&) {
        b.bmlMask = 0x5A5A0000;
        b.existMask = 0xFFFC0000;
        b.netMask = 0x33330000;
    }});
    for (const Case& c : cases) {
        std::vector<CTKUnitCode> used;
        for (int i : c.parents) used.push_back(disc.parents[i]);
        writeSizeTable(disc.folder, used, table);
        ASSERT_EQ(runJob(disc.folder, table, output).result, 0);
        const std::vector<uint8_t> h = plainHeader(output);
        // The first mask is cut to the installed levels, and the other two are cut by that result,
        // not by the levels alone. For group 3, 0x5A5A0000 becomes 0x0A000000 and 0x33330000
        // becomes 0x02000000.
        const uint32_t l2 = 0x5A5A0000u & c.levels;
        EXPECT_EQ(readU32BE(&h[112]), l2) << c.levels;
        EXPECT_EQ(readU32BE(&h[116]), 0xFFFC0000u & l2) << c.levels;
        EXPECT_EQ(readU32BE(&h[newer ? 192 : 160]), 0x33330000u & l2) << c.levels;
    }
}

// A block of the disc changed in place: `at` from the first parent's block start.
void patchBlock(const InstallDisc& disc, size_t at, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> file = fileBytes(disc.folder / "torvek.dat");
    const size_t start = disc.builder.parentOffset(disc.parents[0]);
    ASSERT_GT(start, 0u);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(start + at));
    putFileBytes(disc.folder / "torvek.dat", file);
}

TEST_P(PartialInstall, DamagedDiscsEndWithTheirCodeAndLeaveTheOutputAsItWas) {
    using Builder = torvek_testing::MapFolderBuilder;
    using Parents = std::vector<CTKUnitCode>;
    // The first raster record of the first parent's first sub-unit (class 2, slot 20).
    const size_t record = 688 + 128;
    // Damage can be done at three points: to the builder before the disc is written, to the
    // finished disc file, or to the size table. A case that names neither units nor a code uses
    // parents 0 and 1 and expects kBadBlock.
    struct Case {
        const char* name;
        std::function<void(Builder&, const Parents&)> change;
        std::function<void(const InstallDisc&)> patch;
        std::function<void(std::vector<uint8_t>&)> patchTable;
        std::vector<int> used = {0, 1};
        int code = CPartialInstallJob::kBadBlock;
    };
    const auto be32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    const std::vector<Case> cases = {
        {"a record without counts", [](Builder& b, const Parents& p) { b.unit(p[1]).rasters[1].tiles.clear(); }},
        {"two records of one class", [](Builder& b, const Parents& p) { b.unit(p[1]).rasters[1].rasterClass = 2; }},
        {"a class not in the size table", [](Builder& b, const Parents& p) { b.unit(p[0]).rasters[0].rasterClass = 9; }},
        {"an offset past the block", {}, [&](const InstallDisc& d) { patchBlock(d, record + 44 + 4 * 20, be32(0x00100000)); }},
        {"a count past the block", {}, [&](const InstallDisc& d) { patchBlock(d, record + 2 + 2 * 20, {0x7F, 0xFF}); }},
        {"an entry past the block", {}, [&](const InstallDisc& d) { patchBlock(d, 8, {0x7F, 0xFF}); }},
        {"a length word past the file", {}, [&](const InstallDisc& d) { patchBlock(d, 0, be32(0x01000000)); }},
        {"a length word shorter than the block head", {}, [&](const InstallDisc& d) { patchBlock(d, 0, be32(10)); }},
        {"a unit missing from the index",
         [](Builder& b, const Parents& p) { b.sizeRecords.push_back({3, p[0].x, p[0].y + 5, 1, 10}); }, {}, {}, {0},
         CPartialInstallJob::kCutFailed},
        {"a group empty in the index",
         [](Builder& b, const Parents&) { b.sizeRecords.push_back({2, 7, 7, 1, 10}); }, {}, {}, {0},
         CPartialInstallJob::kCutFailed},
        {"a size table with C not 0", {}, {},
         [](std::vector<uint8_t>& t) {
             // The size table starts with a count n and n four-byte tags, then a count m and m
             // four-byte classes. The byte changed is the low half of the two-byte field at 12 +
             // 4n + 4m.
             const uint32_t n = readU32BE(t.data()), m = readU32BE(t.data() + 4 + 4 * n);
             t[12 + 4 * n + 4 * m + 1] = 1;
         },
         {0}, CPartialInstallJob::kCutFailed},
        {"a size table shorter than its counts", {}, {}, [](std::vector<uint8_t>& t) {
             const uint32_t n = readU32BE(t.data()), m = readU32BE(t.data() + 4 + 4 * n);
             // Everything before the unit records takes 24 + 4n + 4m bytes, and its last 10 bytes
             // are the five group counts. Each unit record adds 16 bytes, and cutting a single
             // byte leaves the last one incomplete.
             size_t end = 24 + 4 * n + 4 * m;
             for (int g = 0; g < 5; ++g) end += 16u * readU16BE(t.data() + 14 + 4 * n + 4 * m + 2 * g);
             t.resize(end - 1);
         }, {0},
         CPartialInstallJob::kCutFailed},
        {"class tags that do not fit the directory",
         [](Builder& b, const Parents&) {
             // Adding i to the big-endian tag changes its last letter, so the 45 extra tags differ
             // from one another.
             for (uint32_t i = 0; i < 45; ++i) b.cutOutTags.push_back(tagBE("T000") + i);
         },
         {}, {}, {0}, CPartialInstallJob::kCutFailed},
    };
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disc is built anew for each case, so the damage of one case cannot affect the next.
        fs::remove_all(root / "disc");
        InstallDiscSpec spec;
        spec.change = c.change;
        InstallDisc disc = make(spec);
        if (c.patch) c.patch(disc);
        Parents used;
        for (int i : c.used) used.push_back(disc.parents[static_cast<size_t>(i)]);
        // The table is made from the disc after it was patched; its own damage is applied only
        // after that, to the file just written.
        writeSizeTable(disc.folder, used, table);
        if (c.patchTable) {
            std::vector<uint8_t> t = fileBytes(table);
            c.patchTable(t);
            putFileBytes(table, t);
        }
        // An older output is put in place so that the test can tell "left alone" from "removed" or
        // "partly written".
        putFileBytes(output, previous);
        const JobRun run = runJob(disc.folder, table, output);
        EXPECT_EQ(run.result, c.code);
        // A failed run also ends its progress with 0. The result code is what tells it from a
        // success.
        EXPECT_EQ(run.posts.back(), 0);
        EXPECT_EQ(fileBytes(output), previous);
        std::set<fs::path> left;
        for (const auto& e : fs::directory_iterator(dest)) left.insert(e.path().filename());
        // Just the size table and the former output may remain, so a temporary file of the job
        // would be noticed here.
        EXPECT_EQ(left, (std::set<fs::path>{"table.lst", "torvek.dat"}));
    }
}

// The fuzz's finding: a size table that leaves out the colour or the political table made a map
// that does not open, and the job answered kOk. The job refuses such a table before it writes;
// a listed table the disc lacks is only left out.
TEST_P(PartialInstall, ASizeTableWithoutATableEveryMapNeedsFailsAndWritesNothing) {
    const InstallDisc disc = make();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        int code;
    };
    // Tag i of the table's class tags (CCMT, MISS, PLMT) gets its last letter changed.
    const auto renameTag = [](size_t i) {
        // The index is captured by value, because the returned function is called after renameTag
        // has ended.
        return [i](std::vector<uint8_t>& t) {
            ASSERT_GT(readU32BE(t.data()), i);
            // Tags follow the four-byte count, so tag i ends at byte 4 + 4i + 3; for PLMT, tag 2,
            // that is byte 15.
            t[4 + 4 * i + 3] = 'X';
        };
    };
    const std::vector<Case> cases = {
        {"no CCMT", renameTag(0), CPartialInstallJob::kMissingMapTable},
        {"no PLMT", renameTag(2), CPartialInstallJob::kMissingMapTable},
        // The 25-byte input less its selector: no tags, no classes, no units.
        {"nothing at all", [](std::vector<uint8_t>& t) { t.assign(24, 0); }, CPartialInstallJob::kMissingMapTable},
        {"no MISS (the disc has none)", renameTag(1), CPartialInstallJob::kOk},
    };
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is written afresh for each case, since the one before was changed. The disc
        // itself stays as it is throughout.
        writeSizeTable(disc.folder, {disc.parents[0]}, table);
        std::vector<uint8_t> t = fileBytes(table);
        c.change(t);
        putFileBytes(table, t);
        putFileBytes(output, previous);
        const JobRun run = runJob(disc.folder, table, output);
        EXPECT_EQ(run.result, c.code);
        EXPECT_EQ(run.posts.back(), 0);
        std::set<fs::path> left;
        for (const auto& e : fs::directory_iterator(dest)) left.insert(e.path().filename());
        EXPECT_EQ(left, (std::set<fs::path>{"table.lst", "torvek.dat"}));
        // The accepted case must replace the old output with a map the library can open; the
        // refused ones must leave the three old bytes.
        if (c.code == CPartialInstallJob::kOk) {
            TKControl written;
            EXPECT_EQ(written.opInitialize(dest.c_str(), true), 0);
        } else {
            EXPECT_EQ(fileBytes(output), previous);
        }
    }
}

TEST_P(PartialInstall, FilesThatCannotBeOpenedGiveTheirCodesAndNoOutput) {
    InstallDisc disc = make();
    writeSizeTable(disc.folder, {disc.parents[0]}, table);
    // The three runs each have one path that cannot be used: the size table, the disc folder, and
    // an output in a folder that does not exist. The code tells which one it was.
    EXPECT_EQ(runJob(disc.folder, dest / "none.lst", output).result, CPartialInstallJob::kCannotOpen);
    EXPECT_EQ(runJob(root / "nowhere", table, output).result, CPartialInstallJob::kSourceUnreadable);
    EXPECT_EQ(runJob(disc.folder, table, dest / "no" / "torvek.dat").result, CPartialInstallJob::kCannotCreate);
    EXPECT_FALSE(fs::exists(output));

    fs::remove_all(root / "disc");
    disc = make({.change = [](torvek_testing::MapFolderBuilder& b, const std::vector<CTKUnitCode>&) { b.writeUnitTable = false; }});
    // The size table written from the first disc is used again, so the missing unit index is the
    // only thing that changed.
    EXPECT_EQ(runJob(disc.folder, table, output).result, CPartialInstallJob::kNoUnitIndex);
    EXPECT_FALSE(fs::exists(output));
}

TEST_P(PartialInstall, ProgressClimbsToAHundredWithoutRepeatsAndEndsWithZero) {
    // T = 85 x units + tags + 1: 259 steps for three units, 89 for one (the first post then 2).
    for (const std::vector<int>& parents : {std::vector<int>{0, 1, 4}, std::vector<int>{3}}) {
        fs::remove_all(root / "disc");
        InstallDisc disc = make();
        std::vector<CTKUnitCode> used;
        for (int i : parents) used.push_back(disc.parents[static_cast<size_t>(i)]);
        writeSizeTable(disc.folder, used, table);
        const JobRun run = runJob(disc.folder, table, output);
        ASSERT_EQ(run.result, 0);
        ASSERT_GE(run.posts.size(), 3u);
        EXPECT_EQ(run.posts.back(), 0);
        // The 3 stands for the tags in the size table, CCMT, MISS and PLMT. MISS counts as a step
        // although the disc has no such table.
        const uint64_t total = 85 * parents.size() + 3 + 1;
        // With 89 steps the first post is 200 / 89, or 2 in whole numbers. With 259 steps one step
        // is less than a percent, so the first value posted is 1; a 0 at the beginning would look
        // like the end signal.
        EXPECT_EQ(run.posts.front(), total <= 100 ? intptr_t(200 / total) : 1);
        // The final 0 is left out of this loop. The percentages before it must rise strictly, so a
        // value that has not changed is not posted again.
        for (size_t i = 0; i + 1 < run.posts.size(); ++i) {
            EXPECT_GE(run.posts[i], 1);
            EXPECT_LE(run.posts[i], 100);
            if (i > 0) {
                EXPECT_GT(run.posts[i], run.posts[i - 1]);
            }
        }
        EXPECT_EQ(run.posts[run.posts.size() - 2], 100);
    }
}

TEST_P(PartialInstall, CancelAtTheFirstAMiddleAndTheLastPostGivesCancelledAndNoOutput) {
    InstallDisc disc = make();
    writeSizeTable(disc.folder, {disc.parents[0], disc.parents[1], disc.parents[4]}, table);
    // A complete run comes first to learn how many posts there are, which fixes the positions at
    // which to cancel.
    const JobRun full = runJob(disc.folder, table, output);
    ASSERT_EQ(full.result, 0);
    const size_t last = full.posts.size() - 2;  // the last percentage
    for (size_t at : {size_t{0}, last / 2, last}) {
        SCOPED_TRACE(at);
        // Replaces the output of the run before, so the check below can see whether a cancelled
        // run touched the file.
        putFileBytes(output, {'o', 'l', 'd'});
        const JobRun run = runJob(disc.folder, table, output, [&](CPartialInstallJob& job, size_t i, intptr_t) {
            // The cancel comes from inside the callback, on the job's own thread, while the job is
            // waiting for that callback to return.
            if (i == at) job.Cancel();
        });
        // This holds for a cancel at the last percentage too, so the job has to look for a cancel
        // after that post and before it replaces the output.
        EXPECT_EQ(run.result, CPartialInstallJob::kCancelled);
        EXPECT_EQ(run.posts.back(), -1);
        // Posts 0 to at make at + 1, and the closing -1 is one more.
        EXPECT_EQ(run.posts.size(), at + 2);  // nothing posted after the cancel but -1
        EXPECT_EQ(fileBytes(output), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// Runs each PartialInstall test twice, and the names Newer and Older show in a failure which
// layout it concerns.
INSTANTIATE_TEST_SUITE_P(Layouts, PartialInstall, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Newer") : std::string("Older"); });

}  // namespace
