/*
 * Tests the record block and the note block, which interpret raw big-endian bytes taken from a map
 * unit. Most tests hand bytes straight to opSetDataBlock; the others write a small map folder,
 * open it with TKCtlCore and read the block through that. The blocks find their records by offsets
 * stored in the data itself, so many cases cut or falsify those offsets and expect a null record
 * or a count of 0. Notes are reached in a fixed order: set the bytes, choose a part, then ask for
 * a note.
 */
#include "geofetch/tkcontrol/basic_block.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geofetch/tkcontrol/note_block.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using geostore::tagBE;
using torvek_testing::MapFolderBuilder;
using torvek_testing::Note;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// The x coordinate comes first: 139 degrees east and 35 degrees north, each with a small offset
// added.
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);

// A block of three records "r0", "r1", "r2" with offset entries of the given width.
std::vector<uint8_t> recordBlock(uint16_t width) {
    std::vector<uint8_t> b;
    geostore::appendU16BE(b, 3);
    geostore::appendU16BE(b, width);
    geostore::appendU32BE(b, 0);  // table offset, set below
    const std::vector<std::string> records = {"r0", "r1", "r2"};
    std::vector<uint32_t> offsets;
    for (const auto& r : records) {
        // Offsets count from the start of the block, so the 8-byte head is included: the records
        // lie at 8, 10 and 12 and the table starts at 14.
        offsets.push_back(static_cast<uint32_t>(b.size()));
        b.insert(b.end(), r.begin(), r.end());
    }
    const uint32_t table = static_cast<uint32_t>(b.size());
    // The table position is known only once the records are in place, so the placeholder in the
    // head is filled in now, high byte first.
    b[4] = static_cast<uint8_t>(table >> 24);
    b[5] = static_cast<uint8_t>(table >> 16);
    b[6] = static_cast<uint8_t>(table >> 8);
    b[7] = static_cast<uint8_t>(table);
    for (uint32_t o : offsets) {
        if (width == 1) {
            b.push_back(static_cast<uint8_t>(o));
        } else if (width == 2) {
            geostore::appendU16BE(b, static_cast<uint16_t>(o));
        } else {
            geostore::appendU32BE(b, o);
        }
    }
    return b;
}

// Takes exactly two bytes because the records have no terminator. A null record becomes an empty
// string, so a failed lookup shows up as a mismatch in the comparison.
std::string recordText(const TKRecordBlock& block, int i) {
    const uint8_t* r = block.opGetRecord(i);
    return r == nullptr ? "" : std::string(reinterpret_cast<const char*>(r), 2);
}

TEST(BasicBlock, OffsetTableWidths) {
    for (uint16_t width : {1, 2, 4, 7}) {  // anything but 1 and 2 is read as 4
        auto bytes = recordBlock(width == 7 ? 4 : width);
        // The table is built with 4-byte entries and only the low byte of the width word is
        // changed to 7.
        if (width == 7) bytes[3] = 7;
        TKRecordBlock block;
        block.opSetDataBlock(bytes.data(), bytes.size());
        ASSERT_EQ(block.opGetCount(), 3) << width;
        EXPECT_EQ(recordText(block, 0), "r0") << width;
        EXPECT_EQ(recordText(block, 2), "r2") << width;
        EXPECT_EQ(block.opGetRecord(3), nullptr);
        EXPECT_EQ(block.opGetRecord(-1), nullptr);
    }
}

TEST(BasicBlock, EntriesAndTablesOutsideTheBytes) {
    auto bytes = recordBlock(2);
    TKRecordBlock block;
    // With width 2 the block has 20 bytes: the table starts at 14 and record 2's entry fills bytes
    // 18 and 19. Passing 19 bytes cuts that entry in half but leaves record 1's entry whole.
    block.opSetDataBlock(bytes.data(), bytes.size() - 1);  // the last entry is cut
    EXPECT_EQ(recordText(block, 1), "r1");
    EXPECT_EQ(block.opGetRecord(2), nullptr);
    auto lying = bytes;
    lying[lying.size() - 1] = 0xFF;  // record 2 points past the block
    block.opSetDataBlock(lying.data(), lying.size());
    EXPECT_EQ(block.opGetRecord(2), nullptr);
    lying = bytes;
    lying[4] = 0x7F;  // table offset past the block
    block.opSetDataBlock(lying.data(), lying.size());
    EXPECT_EQ(block.opGetRecord(0), nullptr);
    lying = bytes;
    // The count word becomes 0xFF03, yet the three real entries stay usable. Entry 200 would lie
    // at 14 + 200 * 2 = 414, far outside the 20 bytes.
    lying[0] = 0xFF;  // far more records than entries
    block.opSetDataBlock(lying.data(), lying.size());
    EXPECT_EQ(recordText(block, 2), "r2");
    EXPECT_EQ(block.opGetRecord(200), nullptr);
    block.opSetDataBlock(bytes.data(), 5);  // not even a head
    EXPECT_EQ(block.opGetCount(), 0);
    EXPECT_EQ(block.opGetHeaderWord2(0), 0);
    // A null pointer makes an empty block, whatever length comes with it.
    block.opSetDataBlock(nullptr, 100);
    EXPECT_EQ(block.opGetCount(), 0);
}

TEST(BasicBlock, ReadsThroughTheControllerAndCopiesOwnTheirBuffers) {
    MapFolderBuilder b;
    b.unit(CTKUnitCode(kTokyo, 0x08000000)).road = recordBlock(1);
    b.write(torvek_testing::dataRoot() / "map");
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize((torvek_testing::dataRoot() / "map").c_str(), true), 0);
    const CTKUnitCode unit(kTokyo, 0x08000000);

    auto owned = std::make_unique<TKRecordBlock>(core, eBlockRoad);
    EXPECT_EQ(owned->opGetBlockSize(unit), 24);  // 17 bytes in 8-byte pages
    // With size 0 and no buffer the block reads all 24 bytes into memory of its own.
    ASSERT_EQ(owned->opReadDataBlock(unit, 0, nullptr), 24);
    EXPECT_EQ(recordText(*owned, 1), "r1");
    TKRecordBlock copy(*owned);
    TKRecordBlock assigned;
    assigned = *owned;
    EXPECT_NE(copy.opGetHead(), owned->opGetHead());
    owned.reset();  // the copies keep their own bytes
    EXPECT_EQ(recordText(copy, 2), "r2");
    EXPECT_EQ(recordText(assigned, 0), "r0");

    // Ten bytes hold the 8-byte head and "r0". The count can therefore be read, while the table at
    // offset 14 is out of reach.
    std::vector<uint8_t> mine(10);
    TKRecordBlock borrowing(core, eBlockRoad);
    EXPECT_EQ(borrowing.opReadDataBlock(unit, static_cast<int32_t>(mine.size()), mine.data()), 10);
    EXPECT_EQ(borrowing.opGetHead(), mine.data());
    EXPECT_EQ(borrowing.opGetCount(), 3);
    EXPECT_EQ(borrowing.opGetRecord(0), nullptr);  // the table is not in the 10 bytes read
    EXPECT_EQ(borrowing.opReadDataBlock(unit.opGetMovedCode(1, 0), 0, nullptr), 0);
}

// Builds a note block 4096 wide and 2048 high with three parts: part 0 has the text and the arrow,
// part 1 the mark and the road, and part 2 is empty for the fallback test.
std::vector<uint8_t> sampleNotes() {
    Note text;
    text.kind = 0;
    text.x = 100;
    text.y = -20;
    text.name = "\x93\x8C\x8B\x9E\x89\x77";  // 東京駅, 6 bytes
    text.positions = {{1, 2}, {3, 4}, {5, 6}};
    Note arrow;
    arrow.kind = 1;
    arrow.number = 3;
    arrow.name = "abcdef";
    arrow.positions = {{10, 10}, {20, 10}, {30, 10}, {40, -5}};
    Note mark;
    mark.kind = 2;
    mark.number = 12;
    mark.markCode = -7;
    mark.positions = {{7, 8}};
    Note road;
    road.kind = 3;
    road.roadNumber = 246;
    road.positions = {{9, 9}};
    return torvek_testing::noteBlock(4096, 2048, {{text, arrow}, {mark, road}, {}});
}

TEST(NoteBlock, NotesOfAPart) {
    const auto bytes = sampleNotes();
    TKNoteBlock block;
    block.opSetDataBlock(bytes.data(), bytes.size());
    EXPECT_EQ(block.opGetUnitWidth(), 4096);
    EXPECT_TRUE(block.opGetUnitSize().opSamePoint(TKRelPoint(4096, 2048)));
    EXPECT_EQ(block.opGetNoteCount(), 0);  // no part chosen yet
    block.opSetUsingPart(0, false);
    ASSERT_EQ(block.opGetNoteCount(), 2);
    const TKNotePeace text = block.opGetNotePeace(0);
    EXPECT_EQ(text.opGetKind(), 0);
    EXPECT_EQ(text.opGetPositionCount(), 3);
    // This position is the note's own x and y, separate from the list that opGetDeviceXCoord and
    // opGetDeviceYCoord index.
    EXPECT_EQ(text.opGetXPosition(), 100);
    EXPECT_EQ(text.opGetYPosition(), -20);
    EXPECT_EQ(text.opGetNameString(), "\x93\x8C\x8B\x9E\x89\x77");
    EXPECT_EQ(text.opGetDeviceXCoord(2), 5);
    EXPECT_EQ(text.opGetDeviceYCoord(1), 4);
    EXPECT_EQ(text.opGetDeviceXCoord(3), 0);  // no such position
    const TKNotePeace arrow = block.opGetNotePeace(1);
    EXPECT_EQ(arrow.opGetPositionCount(), 4);
    // Six letters plus the arrow's number 3, written as one full-width digit of two bytes, make 8.
    EXPECT_EQ(arrow.opGetStringLength(), 8);
    EXPECT_EQ(arrow.opGetNameString(), "abcdef\x82\x52");  // full-width three
    char small[5];
    // The return value is the full length of 8 even though the buffer takes only four characters
    // and the terminator. A caller can detect truncation by comparing the two.
    EXPECT_EQ(arrow.opGetNameString(small, sizeof small), 8u);
    EXPECT_STREQ(small, "abcd");
    EXPECT_FALSE(block.opGetNotePeace(2).isValid());

    block.opSetUsingPart(1, false);
    const TKNotePeace mark = block.opGetNotePeace(0);
    EXPECT_EQ(mark.opGetKind(), 2);
    EXPECT_EQ(mark.opGetMarkCode(), -7);
    // A mark has no name of its own here; its number is returned as plain digits.
    EXPECT_EQ(mark.opGetNameString(), "12");
    EXPECT_EQ(mark.opGetPositionCount(), 1);
    const TKNotePeace road = block.opGetNotePeace(1);
    EXPECT_EQ(road.opGetRoadNumber(), 246);
    EXPECT_EQ(road.opGetNameString(), "");
}

TEST(NoteBlock, AnEmptyPartFallsBackToTheCoarserOne) {
    const auto bytes = sampleNotes();
    TKNoteBlock block;
    block.opSetDataBlock(bytes.data(), bytes.size());
    block.opSetUsingPart(2, false);
    EXPECT_EQ(block.opGetNoteCount(), 0);
    // With true, the empty part 2 gives way to part 1. One step coarser means an expand rate of 2,
    // so the mark's position (7, 8) is reported as (14, 16).
    block.opSetUsingPart(2, true);
    EXPECT_EQ(block.opGetPart(), 1);
    EXPECT_EQ(block.opGetExpandRate(), 2);
    ASSERT_EQ(block.opGetNoteCount(), 2);
    EXPECT_EQ(block.opGetNotePeace(0).opGetDeviceXCoord(0), 14);
    EXPECT_EQ(block.opGetNotePeace(0).opGetDeviceYCoord(0), 16);
    // Part 0 has notes, so the flag changes nothing and the rate stays 1.
    block.opSetUsingPart(0, true);
    EXPECT_EQ(block.opGetExpandRate(), 1);
}

TEST(NoteBlock, DamagedNoteBlocks) {
    const auto full = sampleNotes();
    // Tries every possible truncation. The results are not compared: the loop walks all counts and
    // positions the block reports, so a wrong bound would show as a read outside the cut bytes.
    // Part 3 lies beyond the three that sampleNotes fills.
    for (size_t length = 0; length < full.size(); ++length) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        TKNoteBlock block;
        block.opSetDataBlock(cut.empty() ? nullptr : cut.data(), cut.size());
        for (int part = 0; part < 4; ++part) {
            block.opSetUsingPart(part, true);
            for (int i = 0; i < block.opGetNoteCount(); ++i) {
                const TKNotePeace n = block.opGetNotePeace(i);
                n.opGetNameString();
                for (int p = 0; p < n.opGetPositionCount(); ++p) n.opGetDeviceXCoord(p), n.opGetDeviceYCoord(p);
                n.opGetMarkCode();
            }
        }
    }
    auto lying = full;
    lying[24 + 2] = 0x7F;  // part 0 claims 32,000 notes
    TKNoteBlock block;
    block.opSetDataBlock(lying.data(), lying.size());
    block.opSetUsingPart(0, false);
    // An impossible count empties the whole part; it is not clamped to the notes that do exist.
    EXPECT_EQ(block.opGetNoteCount(), 0);
    lying = full;
    lying[7] = 0xFF;  // note records past the block
    block.opSetDataBlock(lying.data(), lying.size());
    block.opSetUsingPart(0, false);
    EXPECT_EQ(block.opGetNoteCount(), 0);
}

TEST(NoteBlock, ReadFromAUnitsObjectPart) {
    MapFolderBuilder b;
    b.unit(CTKUnitCode(kTokyo, 0x08000000)).objects.push_back({tagBE("DFNM"), sampleNotes()});
    b.write(torvek_testing::dataRoot() / "notes");
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize((torvek_testing::dataRoot() / "notes").c_str(), true), 0);
    // Selecting the object class comes first: it returns the size for the buffer and sets what
    // opReadDataBlock then reads.
    const int size = core.opSetObjectSigniture(CTKUnitCode(kTokyo, 0x08000000), tagBE("DFNM"));
    ASSERT_GT(size, 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    ASSERT_EQ(core.opReadDataBlock(buffer.data(), size), size);
    TKNoteBlock block;
    block.opSetDataBlock(buffer.data(), buffer.size());
    block.opSetUsingPart(0, false);
    ASSERT_EQ(block.opGetNoteCount(), 2);
    EXPECT_EQ(block.opGetNotePeace(1).opGetNameString(), "abcdef\x82\x52");
}

}  // namespace
