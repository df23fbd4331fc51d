/*
 * Checks a block that keeps many records in one run of bytes: a big-endian header, the records one
 * after another, then a table of where each one starts. Adding or deleting a record also brings
 * the table and the width of its entries up to date, which the first tests follow by the byte.
 * Later ones cover block-wide fields, blocks over borrowed bytes, which refuse changes, and the
 * drawing elements. The last ones cut or falsify a good block and expect IsValid to reject it
 * while the readers still return.
 */
#include "geostore/records/object_block.h"
#include "geostore/byte_order.h"
#include "geostore/records/route_block.h"
#include "platform/framework/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


std::vector<uint8_t> bytesOf(const CTKObjectBlock& b) {
    return std::vector<uint8_t>(b.GetBuffer(), b.GetBuffer() + b.GetSize());
}

// The records' information bodies, in list order.
std::vector<std::string> bodies(CTKObjectBlock& b) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < b.GetCount(); ++i) {
        char buffer[256] = {};
        const CTKObject r = b.GetAt(i);
        // The return value is the number of bytes written and gives the string its length, so a
        // body needs no terminator.
        out.emplace_back(buffer, r.GetInformation(buffer, sizeof buffer));
    }
    return out;
}

TEST(ObjectBlock, NewBlock) {
    CTKObjectBlock b;
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetHeaderSize(), 64);
    EXPECT_EQ(b.GetSize(), 64u);
    EXPECT_TRUE(b.GetBlockRect().IsZero());
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.IsAbsolute(), 0);
    EXPECT_EQ(CTKObjectBlock(CTKObject::kAbsoluteFlag).GetAttribute(), 0x8000);
}

TEST(ObjectBlock, AppendingARecord) {
    CTKObjectBlock b;
    CTKObject r;
    b.AddList(r);
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.GetElementBytes(), 1);
    // An empty record is only its 16-byte head, so the list runs from 64 to 80, the table starts
    // at 80 and its single one-byte entry brings the size to 81. The entry holds the record's
    // offset from the start of the block, 64.
    EXPECT_EQ(b.OffsetTable(0), 64u);
    EXPECT_EQ(b.GetOffsetToTable(), 80u);
    EXPECT_EQ(b.GetSize(), 81u);
    EXPECT_EQ(b.GetBuffer()[80], 64);
    EXPECT_TRUE(b.IsValid());
}

TEST(ObjectBlock, TableWidthFollowsTheListSize) {
    CTKObjectBlock b;
    const std::string small(150, 'a');
    EXPECT_EQ(b.AddInformation(small.data(), 150), 1);  // list ends at 64 + 166 = 230
    EXPECT_EQ(b.GetElementBytes(), 1);
    EXPECT_EQ(b.AddInformation("bb", 2), 1);  // 248
    EXPECT_EQ(b.GetElementBytes(), 1);
    // The end of the list sets the width, not the largest entry: this record starts at 248, which
    // one byte could still hold.
    EXPECT_EQ(b.AddInformation("cc", 2), 1);  // 266: the table no longer fits one byte
    EXPECT_EQ(b.GetElementBytes(), 2);
    const std::string big(70000, 'z');
    EXPECT_EQ(b.AddInformation(big.data(), 70000), 1);
    EXPECT_EQ(b.GetElementBytes(), 4);
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_TRUE(b.IsValid());
    // Without a buffer the answer is 0, not the length the body would need.
    EXPECT_EQ(b.GetAt(2).GetInformation(nullptr, 0), 0u);
    char two[2];
    EXPECT_EQ(b.GetAt(2).GetInformation(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "cc");
    EXPECT_EQ(b.GetAt(3).GetSize(), 16u + 70000);
    EXPECT_EQ(b.GetSize(), 64u + 166 + 18 + 18 + 70016 + 4 * 4);
    // And back down when the big record goes.
    b.DeleteList(3);
    EXPECT_EQ(b.GetElementBytes(), 2);
    // The list now ends at 64 + 18 + 18 = 100, so one byte is enough again. Both remaining records
    // have moved toward the header, so their entries must change as well.
    b.DeleteList(0);
    EXPECT_EQ(b.GetElementBytes(), 1);
    EXPECT_EQ(bodies(b), (std::vector<std::string>{"bb", "cc"}));
    EXPECT_TRUE(b.IsValid());
}

TEST(ObjectBlock, InsertAndDeleteKeepTheOrder) {
    CTKObjectBlock b;
    b.AddInformation("one", 3);
    b.AddInformation("three", 5);
    CTKObject two;
    two.SetInformation("two", 3);
    b.InsertList(1, two);
    CTKObject zero;
    zero.SetInformation("zero", 4);
    b.InsertList(0, zero);
    CTKObject last;
    last.SetInformation("last", 4);
    b.InsertList(99, last);  // clamped to the end
    EXPECT_EQ(bodies(b), (std::vector<std::string>{"zero", "one", "two", "three", "last"}));
    b.DeleteList(2);
    EXPECT_EQ(bodies(b), (std::vector<std::string>{"zero", "one", "three", "last"}));
    b.DeleteList(7);  // no such record
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetObjectCount(224), 4);
    EXPECT_EQ(b.GetObjectCount(32), 0);
}

// With no records there is no table either: its width and offset return to 0 and only the header
// is left.
TEST(ObjectBlock, RemovingTheOnlyRecordEmptiesTheBlock) {
    CTKObjectBlock b;
    b.AddRectangle(CTKRectangle256(CTKPoint256(1, 2), CTKPoint256(3, 4)));
    b.DeleteList(0);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetElementBytes(), 0);
    EXPECT_EQ(b.GetOffsetToTable(), 0u);
    EXPECT_EQ(b.GetSize(), 64u);
    EXPECT_TRUE(b.GetBlockRect().IsZero());
}

TEST(ObjectBlock, RecordsTakeTheBlocksCoordinates) {
    CTKObjectBlock abs(CTKObject::kAbsoluteFlag);
    // These coordinates need 32 bits, so the four take 16 bytes after the 16-byte head, 32 in all.
    // The relative record further down keeps its four in 8 bytes, 24 in all.
    const CTKRectangle256 big(CTKPoint256(128102400, 32256000), CTKPoint256(128200000, 32200000));
    EXPECT_EQ(abs.AddRectangle(big), 1);
    EXPECT_EQ(abs.GetAt(0).IsAbsolute(), 1);
    EXPECT_EQ(abs.GetAt(0).GetRect(), big);
    EXPECT_EQ(abs.GetAt(0).GetSize(), 32u);

    CTKObjectBlock rel;
    rel.AddRectangle(CTKRectangle256(CTKPoint256(10, 20), CTKPoint256(30, 5)));
    EXPECT_EQ(rel.GetAt(0).IsAbsolute(), 0);
    EXPECT_EQ(rel.GetAt(0).GetSize(), 24u);
}

TEST(ObjectBlock, BlockRectangle) {
    CTKObjectBlock b(CTKObject::kAbsoluteFlag);
    b.AddRectangle(CTKRectangle256(CTKPoint256(100, 200), CTKPoint256(150, 120)));
    const CTKPoint256 line[2] = {CTKPoint256(90, 180), CTKPoint256(140, 300)};
    b.AddPolyline(line, 2);
    CTKObject icon(CTKObject::kAbsoluteFlag);
    icon.SetRectangle(CTKRectangle256(CTKPoint256(500, 110), CTKPoint256(501, 109)));
    icon.TransferCoordinate(500, 110, 16, 16);  // fixed size: only its corner counts
    b.AddList(icon);
    b.AddInformation("x", 1);  // no rectangle: ignored
    EXPECT_EQ(b.GetCount(), 4);
    // The line gives left 90 and top 300, the icon right 500 and bottom 110. Had the icon's far
    // corner counted, the result would reach 501 and 109.
    EXPECT_EQ(b.GetBlockRect(), CTKRectangle256(CTKPoint256(90, 300), CTKPoint256(500, 110)));
}

TEST(ObjectBlock, UnitSizeAndBlockWideFields) {
    // A relative block with header size 28: unit size, then fore colour and line width.
    std::vector<uint8_t> bytes(28, 0);
    // The top bit of this word marks an absolute block. It is clear here, so the four bytes at 16
    // are the unit size and the colour follows at 20.
    geostore::writeU16BE(&bytes[12], 0x0401);
    geostore::writeU16BE(&bytes[14], 28);
    geostore::writeI16BE(&bytes[16], 4096);
    geostore::writeI16BE(&bytes[18], 2048);
    geostore::writeU32BE(&bytes[20], 0xA1B2C3D4);
    geostore::writeU16BE(&bytes[24], 3);
    CTKObjectBlock rel(bytes.data(), bytes.size());
    EXPECT_TRUE(rel.GetUnitSize().opSamePoint(TKRelPoint(4096, 2048)));
    EXPECT_EQ(rel.HasForeColor(), 1);
    EXPECT_EQ(rel.GetForeColor(), 0xA1B2C3D4u);
    EXPECT_EQ(rel.GetLineWidth(), 3);
    EXPECT_EQ(rel.HasAngle(), 0);

    // The same bytes as an absolute block: no unit size; the fields start at 16.
    geostore::writeU16BE(&bytes[12], 0x8401);
    CTKObjectBlock abs(bytes.data(), bytes.size());
    EXPECT_TRUE(abs.GetUnitSize().opSamePoint(TKRelPoint(0, 0)));
    // The colour is now read from the bytes that held the unit size: 4096 and 2048 are 0x1000 and
    // 0x0800.
    EXPECT_EQ(abs.GetForeColor(), 0x10000800u);
    // A field that starts at or after the header size does not count.
    geostore::writeU16BE(&bytes[14], 20);
    CTKObjectBlock shortHeader(bytes.data(), bytes.size());
    // The colour starts at 16, inside a header of 20 bytes; the line width would start at 20 and
    // so counts as absent.
    EXPECT_EQ(shortHeader.HasForeColor(), 1);
    EXPECT_EQ(shortHeader.HasLineWidth(), 0);
}

TEST(ObjectBlock, CopiesAndBorrowedBlocks) {
    CTKObjectBlock b;
    b.AddInformation("abc", 3);
    CTKObjectBlock copy(b);
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_NE(copy.GetBuffer(), b.GetBuffer());
    EXPECT_EQ(bytesOf(copy), bytesOf(b));
    copy.AddInformation("d", 1);
    EXPECT_EQ(b.GetCount(), 1);

    std::vector<uint8_t> bytes = bytesOf(b);
    CTKObjectBlock borrowed(bytes.data(), bytes.size());
    EXPECT_TRUE(borrowed.IsValid());
    EXPECT_EQ(bodies(borrowed), (std::vector<std::string>{"abc"}));
    // A block over borrowed bytes refuses changes in three ways: these adds return 0, AddList
    // quietly does nothing, and deleting a record or writing a table entry throws. The comparison
    // below shows that none of them altered the bytes.
    EXPECT_EQ(borrowed.AddInformation("x", 1), 0);
    EXPECT_EQ(borrowed.AddRectangle(CTKRectangle256()), 0);
    borrowed.AddList(CTKObject());
    EXPECT_THROW(borrowed.DeleteList(0), framework::MemoryException);
    EXPECT_THROW(borrowed.AddOffsetTable(0, 16), framework::MemoryException);
    EXPECT_EQ(bytes, bytesOf(b));

    CTKObject record;
    record.SetInformation("zz", 2);
    EXPECT_EQ(b.AddObject(record.GetBuffer(), record.GetSize()), 1);
    EXPECT_EQ(b.AddObject(record.GetBuffer(), record.GetSize() - 1), 0);  // size field disagrees
    EXPECT_EQ(b.GetCount(), 2);
}

TEST(ObjectBlock, ElementOperations) {
    CTKObjectBlock b(CTKObject::kAbsoluteFlag);
    const CTKPoint256 pts[3] = {CTKPoint256(1000, 2000), CTKPoint256(1500, 2500), CTKPoint256(900, 2100)};
    EXPECT_EQ(b.AddPolygon(pts, 3), 1);
    EXPECT_EQ(b.AddPolypoints(pts, 3, 2), 1);
    EXPECT_EQ(b.AddEllipse(CTKEllipse256(CTKRectangle256(pts[0], pts[1]))), 1);
    EXPECT_EQ(b.AddBitmap("img", 5, 3), 1);
    EXPECT_EQ(b.AddThumbnail("im", 6, 2), 1);
    CTKRouteNode256 entries[2];
    entries[0].SetIsNode(1);
    // Assigning a point must keep the node mark set just before; the route node count of 1 checked
    // at the end depends on it.
    entries[0] = pts[0];
    entries[1] = pts[1];
    CTKRouteBlock256 route;
    route.StoreNodes(2, entries);
    EXPECT_EQ(b.AddRouteBlock(route), 1);
    EXPECT_EQ(b.AddPolyline(pts, 1), 0);  // refused: nothing appended
    EXPECT_EQ(b.GetCount(), 6);
    const int classes[6] = {35, 4, 33, 96, 97, 129};
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(b.GetAt(i).GetClass(), classes[i]);
    EXPECT_EQ(b.GetAt(1).GetPolypointsRound(), 2);
    EXPECT_EQ(b.GetAt(5).GetRouteNodeCount(), 1);
    EXPECT_TRUE(b.IsValid());
}

// Damaged blocks: nothing is read outside the bytes, and the block says it is not valid.
std::vector<uint8_t> sampleBlock() {
    // LyingHeads overwrites single bytes of the table as whole entries, which works only while
    // this list ends below 256. A larger sample would get wider entries.
    CTKObjectBlock b(CTKObject::kAbsoluteFlag);
    const CTKPoint256 pts[2] = {CTKPoint256(10, 20), CTKPoint256(30, 40)};
    b.AddPolyline(pts, 2);
    b.AddInformation("info", 4);
    b.AddRectangle(CTKRectangle256(pts[0], pts[1]));
    return bytesOf(b);
}

// Calls the readers and drops their results. Nothing is asserted, so a read outside the block
// shows only as a crash or under a memory checker.
void readEverything(CTKObjectBlock& b) {
    b.GetSize();
    b.GetBlockRect();
    b.GetObjectCount(34);
    b.GetForeColor();
    b.GetUnitSize();
    // A falsified count can claim 256 records, so the loop stops after eight.
    for (uint16_t i = 0; i < b.GetCount() && i < 8; ++i) {
        CTKObject r = b.GetAt(i);
        CTKPoint256 pts[4];
        // The array holds four points, so the number the record claims is checked before any are
        // copied out.
        if (r.GetPolylinePoints() <= 4) r.GetPolyline(pts);
        r.GetRect();
        r.GetDistance();
        b.GetPointerToObject(i);
    }
    CTKObjectBlock copy(b);
    copy.GetBlockRect();
}

TEST(ObjectBlockDamage, TruncatedBlocks) {
    const auto full = sampleBlock();
    for (size_t length = 0; length < full.size(); ++length) {
        // Each length gets a vector of its own, so a read past the cut does not land in the rest
        // of the sample and go unnoticed.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        CTKObjectBlock b(cut.empty() ? nullptr : cut.data(), cut.size());
        // The table comes last, so even one missing byte costs part of an entry.
        EXPECT_FALSE(b.IsValid()) << length;
        readEverything(b);
    }
}

TEST(ObjectBlockDamage, LyingHeads) {
    const auto full = sampleBlock();
    const uint32_t table = geostore::readU32BE(&full[4]);
    // Bytes 0, 2 and 4 start the count, the table width and the table offset. The first record
    // lies at 64 and has its size at byte 8, hence 64 + 8.
    const struct { size_t offset; std::vector<uint8_t> value; const char* what; } cases[] = {
        {0, {0x01, 0x00}, "count above the table"},
        {2, {0, 3}, "table width 3"},
        {4, {0, 0, 0xFF, 0xF0}, "table offset beyond the bytes"},
        {table, {0xF0}, "entry beyond the bytes"},
        {table + 1, {3}, "entry inside the head"},
        {64 + 8, {0, 0, 0x10, 0}, "record size beyond the table"},
        {64 + 8, {0, 0, 0, 4}, "record size below a record head"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the lies apart, so a rejection can be put down to one
        // of them.
        auto bytes = full;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        CTKObjectBlock b(bytes.data(), bytes.size());
        EXPECT_FALSE(b.IsValid()) << c.what;
        readEverything(b);
    }
}

}  // namespace
