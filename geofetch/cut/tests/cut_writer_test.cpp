/*
 * Tests the cut-out, which copies the selected units, the kept raster classes and the listed
 * tables of a map folder into one file. The fixture writes a source folder with the builder and
 * opens it with sourceControl. A test then writes a table list, runs the cut-out into dest, and
 * either opens the result with a second TKControl or reads its bytes directly, mostly to compare
 * it with the source. Changes to the builder take effect only after another writeSource. Lengths
 * in the format count pages of 8 bytes, so the checks often multiply by 8.
 */
#include "geofetch/cut/cut_writer.h"
#include "geofetch/cut/tests/cut_fixture.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geostore/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace cut_testing;
using geostore::readU16BE;
using geostore::readU32BE;

const std::vector<uint32_t> kTags = {tagBE("CCMT"), tagBE("PLMT"), tagBE("XTRA")};

// Google Test builds a new fixture object for each test, so a changed builder in one test does not
// reach the next. SetUp leaves a written source, an open sourceControl and an existing dest
// folder.
class CutWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder = sourceBuilder();
        // The eastern level-6 unit has only rasters of a class that is not kept.
        MapSubUnit::Raster r5;
        r5.rasterClass = 5;
        r5.tiles[1] = solidRaster(1);
        // Copied after the tile is set, so both classes carry a tile at index 1 and the unit has
        // two directory records to drop.
        MapSubUnit::Raster r6 = r5;
        r6.rasterClass = 6;
        builder.unit(east6()).rasters = {r5, r6};
        writeSource();
    }
    // Writes the builder's present state and opens it again in sourceControl. A test that changes
    // the builder must call this before run, because the cut-out reads the folder and pages() asks
    // sourceControl, and neither looks at the builder.
    void writeSource() {
        source = dataRoot() / "source";
        builder.write(source);
        ASSERT_EQ(sourceControl.opInitialize(source.c_str(), true), 0);
        dest = dataRoot() / "cut";
        fs::create_directories(dest);
    }
    // Turns the unit's byte size in the source into 8-byte pages, the count a list entry carries:
    // a 4096-byte record gives 512.
    uint32_t pages(const CTKUnitCode& parent) { return uint32_t(sourceControl.opGetUnitSize(parent, false) / 8); }
    ListUnit unit(const CTKUnitCode& parent, int group, uint16_t selection = 1) {
        return {parent, group, selection, pages(parent)};
    }
    // The Tokyo level-6 unit and its two children selected, everything else listed unselected.
    std::vector<ListUnit> usualUnits() {
        return {unit(tokyo(kLevel2), 2, 0), unit(tokyo(kLevel6), 3), unit(east6(), 3, 0),
                unit(tokyoChild(1, 0), 4), unit(tokyoChild(0, 0), 4), unit(eastChild(), 4, 0)};
    }
    // Puts the list beside the output in dest and runs the cut-out with a flag that nobody
    // cancels. The return value is the general result; code, when given, receives the more exact
    // one, for example 0x40 with 0x41 for a truncated list.
    int run(const std::vector<uint8_t>& list, RecordingProgress* progress = nullptr, int* code = nullptr) {
        writeAll(dest / "table.lst", list);
        cutout::CutRunningFlag running;
        // An unset onPos gets a callback that does nothing, so position reports have something to
        // call; one set by the test is left as it is.
        if (progress && !progress->onPos) progress->onPos = [](int) {};
        return cutout::RunCutOut(progress, source.string(), (dest / "table.lst").string(), (dest / "torvek.dat").string(),
                                 running, code);
    }
    // Cancels from inside the progress callback, at the moment the given position is reported. The
    // lambda holds the flag by reference, so the flag has to live until RunCutOut returns.
    int runCancelling(int position, int* code) {
        RecordingProgress progress;
        cutout::CutRunningFlag running;
        progress.onPos = [&](int p) {
            if (p == position) running.Cancel();
        };
        writeAll(dest / "table.lst", tableList(kTags, {0, 1}, usualUnits()));
        return cutout::RunCutOut(&progress, source.string(), (dest / "table.lst").string(),
                                 (dest / "torvek.dat").string(), running, code);
    }
    // The header takes 8192 bytes on disk and is scrambled. Descrambling needs the part from byte
    // 6144 as well as the start, so the buffer is cut down to the 2048 bytes the tests look at
    // only afterwards.
    std::vector<uint8_t> plainHeader(const fs::path& file) {
        std::vector<uint8_t> bytes = readAll(file);
        bytes.resize(8192);
        tkcontrol::descrambleHeader(bytes.data(), bytes.data() + 6144);
        bytes.resize(2048);
        return bytes;
    }
    // Reads from the position that an opSet call has just chosen in the same control; the size
    // passed in is that call's result. A size of 0 or less gives an empty vector, which is how the
    // tests recognise a block that is not there.
    static std::vector<uint8_t> block(TKControl& c, int size) {
        std::vector<uint8_t> out(size_t(std::max(size, 0)));
        if (size > 0) {
            EXPECT_EQ(c.opReadDataBlock(out.data(), size), size);
        }
        return out;
    }
    std::vector<uint8_t> objectBlock(TKControl& c, const CTKUnitCode& unit, uint32_t tag) {
        return block(c, c.opSetObjectSigniture(unit, tag));
    }
    std::vector<uint8_t> raster(TKControl& c, const CTKUnitCode& unit, int index, int rasterClass) {
        return block(c, c.opSetCurrentToRaster(unit, index, rasterClass));
    }
    // Fetches the whole record of a parent unit as raw bytes. The size is asked for first, and the
    // read has to return exactly that number.
    std::vector<uint8_t> record(TKControl& c, const CTKUnitCode& parent) {
        const int size = c.opGetUnitSize(parent, false);
        std::vector<uint8_t> out(size_t(std::max(size, 0)));
        EXPECT_EQ(c.opReadMapUnit(parent, out.data(), size, false), size);
        return out;
    }
    std::vector<std::string> folderNames() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    MapFolderBuilder builder;
    fs::path source, dest;
    TKControl sourceControl;
};

TEST_F(CutWriterTest, ReportsProgressAndWritesTheMapFile) {
    RecordingProgress progress;
    ASSERT_EQ(run(tableList(kTags, {0, 1}, usualUnits()), &progress), 0);
    EXPECT_EQ(progress.calls.front(), "range 0 100");
    EXPECT_EQ(progress.calls[1], "step 5");
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 2, 10, 20, 30, 40, 50, 70, 80, 98, 100}));
    // Only the list and the result may remain in the folder, so a leftover working file would fail
    // here too.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"table.lst", "torvek.dat"}));
}

TEST_F(CutWriterTest, HeaderKeepsTheSelectedGroupsAndListsTheTables) {
    ASSERT_EQ(run(tableList({tagBE("CCMT"), tagBE("NOPE"), tagBE("XTRA")}, {0, 1}, usualUnits())), 0);
    const std::vector<uint8_t> h = plainHeader(dest / "torvek.dat");
    const std::vector<uint8_t> s = plainHeader(source / "map.ctl");
    EXPECT_EQ(std::memcmp(h.data(), s.data(), 0x70), 0);  // magic, texts, signature
    // The level-2 unit is in the list with selection 0, so its level bit must be missing here.
    EXPECT_EQ(readU32BE(&h[0x70]), kLevel6 | kLevel10);
    // Existence: from the lowest kept level on, every level up to the next BML bit that is not
    // kept (here all of 6 to 13).
    EXPECT_EQ(readU32BE(&h[0x74]), readU32BE(&s[0x74]) & 0xFF000000u);
    EXPECT_EQ(h[0xC6], 8);  // page size kept
    EXPECT_EQ(std::memcmp(&h[0xC8], &s[0xC8], 16), 0);  // raster classes kept
    // The unknown tag is left out: CCMT, XTRA, MPDB, MPUF.
    ASSERT_EQ(h[0xC7], 4);
    const uint32_t tags[] = {tagBE("CCMT"), tagBE("XTRA"), tagBE("MPDB"), tagBE("MPUF")};
    // The tables lie one after another from the end of the 8192-byte header. Each entry's length
    // in pages moves the expected offset on, so a 7-page table puts the next one 56 bytes further,
    // and the last table must end exactly at the end of the file.
    uint32_t expectedOffset = 8192;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = &h[0x100 + 16 * i];
        EXPECT_EQ(readU32BE(e), tags[i]) << i;
        EXPECT_EQ(readU32BE(e + 4), tkcontrol::kControlSignature);
        // Only this field of the entry is little-endian; tag, signature and length are big-endian.
        // The first offset, 8192 or 0x2000, is therefore stored as the bytes 00 20 00 00.
        const uint32_t offset = e[8] | (e[9] << 8) | (e[10] << 16) | (uint32_t(e[11]) << 24);  // little-endian
        EXPECT_EQ(offset, expectedOffset) << i;
        expectedOffset += readU32BE(e + 12) * 8;
    }
    EXPECT_EQ(readAll(dest / "torvek.dat").size(), expectedOffset);
    // Four entries of 16 bytes end at 0x100 + 64 = 320; the bytes from there up to 1024 must be
    // zero.
    EXPECT_TRUE(std::all_of(h.begin() + 0x100 + 64, h.begin() + 1024, [](uint8_t b) { return b == 0; }));
}

TEST_F(CutWriterTest, CopiedTablesAndKeptUnitsReadBackThroughTheControl) {
    ASSERT_EQ(run(tableList(kTags, {0, 1}, usualUnits())), 0);
    TKControl cut;
    ASSERT_EQ(cut.opInitialize(dest.c_str(), true), 0);
    // A table may lie in another file and at another offset after the cut, so the bytes of both
    // ranges are compared and not their positions.
    for (uint32_t tag : kTags) {
        std::string a, b;
        uint32_t ao = 0, as = 0, bo = 0, bs = 0;
        ASSERT_TRUE(sourceControl.opGetTable(tag, &a, &ao, &as));
        ASSERT_TRUE(cut.opGetTable(tag, &b, &bo, &bs));
        const auto sa = readAll(a), sb = readAll(b);
        EXPECT_EQ(std::vector<uint8_t>(sa.begin() + ao, sa.begin() + ao + as), std::vector<uint8_t>(sb.begin() + bo, sb.begin() + bo + bs));
    }
    const CTKUnitCode t6 = tokyo(kLevel6);
    // The level-6 unit lost its class-5 raster record; its class blocks are found and unchanged.
    for (uint32_t tag : {tagBE("DPBD"), tagBE("FPBD"), tagBE("DFNM")}) {
        const auto kept = objectBlock(cut, t6, tag);
        // Checked before the comparison, because two missing blocks would both be empty and
        // compare equal.
        EXPECT_FALSE(kept.empty()) << tkcontrol::tagText(tag);
        EXPECT_EQ(kept, objectBlock(sourceControl, t6, tag)) << tkcontrol::tagText(tag);
    }
    EXPECT_EQ(raster(cut, t6, 0, 0), raster(sourceControl, t6, 0, 0));
    EXPECT_FALSE(raster(cut, t6, 0, 0).empty());
    EXPECT_TRUE(raster(cut, t6, 0, 5).empty());
    // The source does hold a class-5 tile, so the empty result from the cut above means it was
    // dropped.
    EXPECT_FALSE(raster(sourceControl, t6, 0, 5).empty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(raster(cut, tokyoChild(i, 0), 0, 1), raster(sourceControl, tokyoChild(i, 0), 0, 1)) << i;
        EXPECT_EQ(objectBlock(cut, tokyoChild(i, 0), tagBE("DPBD")), objectBlock(sourceControl, tokyoChild(i, 0), tagBE("DPBD")));
    }
    // Units not selected are not there.
    EXPECT_EQ(cut.opGetUnitSize(east6(), false), 0);
    EXPECT_EQ(cut.opGetUnitSize(tokyo(kLevel2), false), 0);
    EXPECT_EQ(cut.opGetUnitSize(eastChild(), false), 0);
}

// Checks the record's own numbers after a drop. The 2-byte raster totals of the 85 sub-units start
// at 518 and end at 518 + 170 = 688, where sub-unit 0 begins. Its head takes 128 bytes and each
// raster record another 128, so records start at 688 + 128 and 688 + 256.
TEST_F(CutWriterTest, CompactedRecordShrinksByTheDroppedRasterRecords) {
    ASSERT_EQ(run(tableList(kTags, {0, 1}, usualUnits())), 0);
    TKControl cut;
    ASSERT_EQ(cut.opInitialize(dest.c_str(), true), 0);
    const std::vector<uint8_t> before = record(sourceControl, tokyo(kLevel6));
    const std::vector<uint8_t> after = record(cut, tokyo(kLevel6));
    // Sub-unit 0: one of two raster records dropped (16 pages less of drawing and object part).
    EXPECT_EQ(readU16BE(&after[8]), readU16BE(&before[8]) - 16);
    EXPECT_EQ(readU16BE(&after[10]), readU16BE(&before[10]));
    EXPECT_EQ(readU16BE(&after[12]), readU16BE(&before[12]) - 16);
    EXPECT_EQ(readU16BE(&after[688 + 2]), 1);
    EXPECT_EQ(readU16BE(&after[688 + 128]), 0);  // the kept record is class 0
    // Raster totals: the kept tile's pages; every other sub-unit 0.
    EXPECT_EQ(readU16BE(&after[518]), readU16BE(&before[688 + 256 + 2]));
    for (int s = 1; s < 85; ++s) {
        EXPECT_EQ(readU16BE(&after[518 + 2 * s]), 0) << s;
    }
    // Word 4: where the relocated raster blocks start; word 0 the length in pages.
    const uint32_t rastersAt = readU32BE(&after[4]);
    EXPECT_EQ(rastersAt, 688u + (readU16BE(&after[8]) + readU16BE(&after[10])) * 8u);
    // The kept record's block offset at +44 is counted from the start of the unit record and must
    // be rewritten, since the blocks move up when a directory record goes. The only kept block is
    // the first one, so it starts right at rastersAt.
    EXPECT_EQ(readU32BE(&after[688 + 128 + 44]), rastersAt);
    EXPECT_EQ(readU32BE(&after[0]) * 8u, after.size());

    // A sub-unit that keeps none of its classes keeps head and rest, record count 0, total 0.
    const std::vector<uint8_t> eastBefore = record(sourceControl, east6());
    // This run replaces torvek.dat, so the bytes of the first result are read before it and a new
    // control opens the second.
    ASSERT_EQ(run(tableList(kTags, {0, 1}, {unit(east6(), 3)})), 0);
    TKControl cut2;
    ASSERT_EQ(cut2.opInitialize(dest.c_str(), true), 0);
    const std::vector<uint8_t> eastAfter = record(cut2, east6());
    EXPECT_EQ(readU16BE(&eastAfter[688 + 2]), 0);
    EXPECT_EQ(readU16BE(&eastAfter[518]), 0);
    // Two dropped records of 128 bytes are 256 bytes, or 32 pages.
    EXPECT_EQ(readU16BE(&eastAfter[8]), readU16BE(&eastBefore[8]) - 32);
    // Two raster records and their blocks gone: 256 bytes of directory and two one-page tiles.
    EXPECT_EQ(eastAfter.size(), eastBefore.size() - 256 - 2 * 24);
    EXPECT_EQ(objectBlock(cut2, east6(), tagBE("DPBD")), objectBlock(sourceControl, east6(), tagBE("DPBD")));
}

TEST_F(CutWriterTest, AllClassesKeptKeepsTheDirectoryOrderAndLaysOutBlocksBySourceOffset) {
    MapFolderBuilder b = sourceBuilder();
    // The reference points into the local b, so the rasters must be set before b is copied to the
    // fixture's builder; later changes through u would not reach the written source.
    MapSubUnit& u = b.unit(tokyoChild(0, 0));
    MapSubUnit::Raster one, zero;
    one.rasterClass = 1;
    one.tiles[4] = solidRaster(41);
    one.tiles[0] = solidRaster(40);
    zero.rasterClass = 0;
    zero.tiles[2] = std::vector<uint8_t>(40, 0x33);
    u.rasters = {one, zero};
    builder = b;
    writeSource();
    const CTKUnitCode c0 = tokyoChild(0, 0);
    const CTKUnitCode parent = c0;  // level 10 is its group's parent level
    ASSERT_EQ(run(tableList(kTags, {1, 0}, {unit(parent, 4)})), 0);
    TKControl cut;
    ASSERT_EQ(cut.opInitialize(dest.c_str(), true), 0);
    const std::vector<uint8_t> before = record(sourceControl, parent), after = record(cut, parent);
    EXPECT_EQ(after.size(), before.size());
    // Class 1 comes first in the source directory and must still do so, with class 0 behind it:
    // the directory is not sorted by class.
    EXPECT_EQ(readU16BE(&after[688 + 128]), 1);
    EXPECT_EQ(readU16BE(&after[688 + 256]), 0);
    // The builder wrote the blocks in record order; the cut-out orders them by source offset,
    // which here is the same: the record is unchanged but for words 4 and 518.
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 688, after.end()), std::vector<uint8_t>(before.begin() + 688, before.end()));
    // Each pair is a tile index and a raster class, matching the three tiles set above.
    for (auto [index, cls] : {std::pair{0, 1}, {4, 1}, {2, 0}}) {
        EXPECT_FALSE(raster(cut, c0, index, cls).empty());
        EXPECT_EQ(raster(cut, c0, index, cls), raster(sourceControl, c0, index, cls)) << index;
    }
}

TEST_F(CutWriterTest, UnitTableOfThreeUnitsIsPaddedToWholePages) {
    ASSERT_EQ(run(tableList(kTags, {0, 1}, usualUnits())), 0);
    const std::vector<uint8_t> h = plainHeader(dest / "torvek.dat");
    const std::vector<uint8_t> file = readAll(dest / "torvek.dat");
    // Three listed tables and MPDB come first, so the unit table is the fifth entry, index 4.
    const uint8_t* e = &h[0x100 + 16 * 4];
    ASSERT_EQ(readU32BE(e), tagBE("MPUF"));
    const uint32_t at = e[8] | (e[9] << 8) | (e[10] << 16) | (uint32_t(e[11]) << 24);
    // The unit table has 16 bytes of head and 12 per unit: 16 + 3 * 12 = 52, rounded up to 56
    // bytes, which is 7 pages.
    ASSERT_EQ(readU32BE(e + 12), 7u);  // 52 bytes and 4 of padding
    ASSERT_EQ(file.size(), at + 56u);
    EXPECT_EQ(readU16BE(&file[at]), 1);
    EXPECT_EQ(readU16BE(&file[at + 2]), 2);
    EXPECT_EQ(readU16BE(&file[at + 4]), 0);
    // One count per group from 0 to 4: the level-6 unit in group 3 and its two children in group
    // 4. Units listed with selection 0 are not counted.
    const uint16_t counts[5] = {0, 0, 0, 1, 2};
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(readU16BE(&file[at + 6 + 2 * g]), counts[g]) << g;
    }
    // Group 3, then group 4 by x.
    const CTKUnitCode order[3] = {tokyo(kLevel6), tokyoChild(0, 0), tokyoChild(1, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(int32_t(readU32BE(&file[at + 16 + 12 * i])), order[i].x) << i;
        EXPECT_EQ(int32_t(readU32BE(&file[at + 20 + 12 * i])), order[i].y) << i;
    }
    EXPECT_EQ(readU32BE(&file[at + 52]), 0u);
}

TEST_F(CutWriterTest, CancellingStopsAtTheNextCheckpoint) {
    // Pairs a reported position with the code of the checkpoint that notices the cancel. Positions
    // ahead of the same checkpoint share a code: 0, 2 and 10 give 0x90, while 30 and 40 give 0x92.
    const struct {
        int position;
        int code;
    } cases[] = {{0, 0x90}, {2, 0x90}, {10, 0x90}, {20, 0x91}, {30, 0x92}, {40, 0x92},
                 {50, 0x94}, {70, 0x95}, {80, 0x96}};
    for (const auto& c : cases) {
        int code = 0;
        // The return value is 0x90 wherever the run stops; only code tells the place.
        EXPECT_EQ(runCancelling(c.position, &code), 0x90) << c.position;
        EXPECT_EQ(code, c.code) << c.position;
        // The cases share one dest folder, so a file left by an earlier case would show up here as
        // well.
        EXPECT_FALSE(fs::exists(dest / "torvek.dat")) << c.position;
        EXPECT_EQ(folderNames(), std::vector<std::string>{"table.lst"}) << c.position;
    }
    // Starts at -1 so that the 0 expected below must have been written by the run.
    int code = -1;
    EXPECT_EQ(runCancelling(98, &code), 0);  // past the last checkpoint
    EXPECT_EQ(code, 0);
}

TEST_F(CutWriterTest, FailuresGiveTheirCodes) {
    int code = 0;
    // Zero word not 0.
    EXPECT_EQ(run(tableList(kTags, {0}, usualUnits(), 7), nullptr, &code), 0x40);
    EXPECT_EQ(code, 0x40);
    // A selected unit the source lacks.
    EXPECT_EQ(run(tableList(kTags, {0}, {{tokyo(kLevel6).opGetMovedCode(5, 5), 3, 1, 10}}), nullptr, &code), 0x40);
    EXPECT_EQ(code, 0x40);
    // A list cut short.
    std::vector<uint8_t> shortList = tableList(kTags, {0}, usualUnits());
    // Three bytes less leaves the last entry incomplete. The reader's own 0x41 arrives in code,
    // while RunCutOut returns 0x40.
    shortList.resize(shortList.size() - 3);
    EXPECT_EQ(run(shortList, nullptr, &code), 0x40);
    EXPECT_EQ(code, 0x41);
    // No list at all.
    cutout::CutRunningFlag running;
    EXPECT_EQ(cutout::RunCutOut(nullptr, source.string(), (dest / "none.lst").string(), (dest / "torvek.dat").string(),
                                running, &code),
              0x30);
    // Not a map folder.
    writeAll(dest / "table.lst", tableList(kTags, {0}, usualUnits()));
    EXPECT_EQ(cutout::RunCutOut(nullptr, dest.string(), (dest / "table.lst").string(), (dest / "torvek.dat").string(),
                                running, &code),
              0x20);
    EXPECT_FALSE(fs::exists(dest / "torvek.dat"));
}

TEST_F(CutWriterTest, ASourceWithAnotherPageSizeIsRefused) {
    builder.pageSize = 16;
    // writeSource asserts that the control itself opens a source with 16-byte pages, so the
    // refusal below comes from the cut-out.
    writeSource();
    int code = 0;
    EXPECT_EQ(run(tableList(kTags, {0}, {}), nullptr, &code), 0x20);
    EXPECT_EQ(code, 0x20);
}

TEST_F(CutWriterTest, ADamagedRecordIsRefusedWithoutReadingPastIt) {
    // The sub-unit claims more raster records than its bytes hold.
    const uint32_t at = builder.parentOffset(tokyo(kLevel6));
    std::vector<uint8_t> file = readAll(source / "map.ctl");
    // 0x7FFF records of 128 bytes would need about 4 MB, far more than the sub-unit has.
    geostore::writeU16BE(&file[at + 688 + 2], 0x7FFF);
    writeAll(source / "map.ctl", file);
    int code = 0;
    EXPECT_EQ(run(tableList(kTags, {0}, usualUnits()), nullptr, &code), 0x40);
    EXPECT_EQ(code, 0x41);
    // A record length beyond the file.
    file = readAll(source / "map.ctl");
    // Puts back the true count of 2, so that the length is the only damage in the second case:
    // 0x10000000 pages of 8 bytes claim 2 GiB.
    geostore::writeU16BE(&file[at + 688 + 2], 2);
    geostore::writeU32BE(&file[at], 0x10000000);
    writeAll(source / "map.ctl", file);
    EXPECT_EQ(run(tableList(kTags, {0}, usualUnits()), nullptr, &code), 0x40);
    EXPECT_EQ(code, 0x41);
    EXPECT_FALSE(fs::exists(dest / "torvek.dat"));
}

TEST_F(CutWriterTest, EveryCutOfTheTableListIsRefused) {
    const std::vector<uint8_t> whole = tableList(kTags, {0, 1}, usualUnits());
    cutout::CutRunningFlag running;
    // Tries each shorter length from the empty file to one byte less than the whole. The reader is
    // called directly, so its 0x41 is the return value here.
    for (size_t n = 0; n < whole.size(); ++n) {
        writeAll(dest / "cut.lst", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        cutout::CutTableList list;
        EXPECT_EQ(cutout::ReadCutTableList((dest / "cut.lst").string(), list, nullptr, running), 0x41) << n;
    }
    writeAll(dest / "cut.lst", whole);
    cutout::CutTableList list;
    ASSERT_EQ(cutout::ReadCutTableList((dest / "cut.lst").string(), list, nullptr, running), 0);
    EXPECT_EQ(list.tags, kTags);
    // Unselected units are read into the list too, so all six entries are there; selection tells
    // them apart later.
    ASSERT_EQ(list.units.size(), 6u);
    EXPECT_EQ(list.units[0].group, 2);
    EXPECT_EQ(list.units[1].x, tokyo(kLevel6).x);
    EXPECT_EQ(list.units[1].selection, 1);
}

TEST_F(CutWriterTest, CompactionOfEveryCutOrFlippedRecordStaysInsideIt) {
    const std::vector<uint8_t> whole = record(sourceControl, tokyo(kLevel6));
    std::vector<cutout::CutTableList::RasterSlot> slots(2);
    // The kept classes are 0 and 1, as in the lists above, so compacting the whole record drops
    // its class-5 raster.
    slots[0].rasterClass = 0, slots[1].rasterClass = 1;
    std::vector<uint8_t> out;
    ASSERT_EQ(cutout::CompactUnitRecord(whole, slots, out), 0);
    // Records are whole pages long, so the cuts go in steps of 8 bytes. Even a record without just
    // its last page must be refused, since the length in word 0 no longer fits.
    for (size_t n = 0; n < whole.size(); n += 8) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(cutout::CompactUnitRecord(cut, slots, out), 0x41) << n;
    }
    // Flipped bytes of the descriptors, heads and raster records: refused or compacted, never a
    // read or a copy outside the record.
    for (size_t at : {size_t(8), size_t(9), size_t(12), size_t(688 + 2), size_t(688 + 3), size_t(688 + 256 + 2),
                      size_t(688 + 256 + 44), size_t(688 + 256 + 45)}) {
        std::vector<uint8_t> flipped = whole;
        flipped[at] ^= 0xFF;
        // A flipped byte can still leave a consistent record, so both results are allowed. If the
        // record is accepted, the length written in word 0 must match the bytes produced.
        const int r = cutout::CompactUnitRecord(flipped, slots, out);
        EXPECT_TRUE(r == 0 || r == 0x41) << at;
        if (r == 0) {
            EXPECT_EQ(geostore::readU32BE(&out[0]) * 8u, out.size()) << at;
        }
    }
}

TEST(CutOutLock, OneAtATime) {
    cutout::CutOutLock first;
    EXPECT_TRUE(first.owns());
    {
        cutout::CutOutLock second;
        // A second lock does not wait: it is built at once and reports that it does not own the
        // lock.
        EXPECT_FALSE(second.owns());
        EXPECT_FALSE(cutout::CreateChildMapFile(nullptr, "/nonexistent", "/nonexistent/t.dat", "/nonexistent/t.lst"));
    }
    // The end of the inner scope destroys a lock that never owned anything, and this must not
    // release the first one.
    EXPECT_TRUE(first.owns());
}

}  // namespace
