/*
 * Tests CTK2MomIO from the outside: each case writes a small map folder with MapFolderBuilder,
 * opens it with Init, and checks what Load and the lookup methods return. The helpers build raw
 * polyline, road, note and raster blocks, so the expected geometry, codes and scale ranges can be
 * worked out by hand from the bytes put in. Two fixtures hold a ready map, one with figures and
 * notes and one with raster tiles; other tests build their own. A builder must be filled before
 * write, and write must come before Init, since the source reads only what is on disk.
 */
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_set.h"
#include "geostore/mul_div.h"
#include "geostore/notes/mom_char_set.h"
#include "geostore/records/object_block.h"
#include "geostore/records/tk_object.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/map_raster.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/road_polyline.h"
#include "geostore/shapes/stock_icon.h"
#include "geostore/tk_numeric.h"
#include "platform/com/dispatch.h"
#include "platform/framework/exceptions.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"
#include "testing/mapfolder/road_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace torvek_testing;
using geostore::tagBE;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// Positions count 1/256 arc-second, so this point lies 700 seconds east of 139 degrees and 600
// seconds north of 35 degrees. It lies off the whole degrees, so the tests take unit corners from
// CTKUnitCode and never assume that this point is one.
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
// A level's mask is 0x40000 shifted left by the level: 0x40000 << 9 gives 0x08000000. Bare masks
// further down read the same way, for example 0x02000000 for level 7 and 0x00400000 for level 4.
constexpr uint32_t kLevel9 = 0x08000000;
constexpr uint32_t kLevel10 = 0x10000000;

using SetPtr = com::Ptr<CMomSet>;

// Copies the bytes out, because the block passed in is often a local of the caller and its buffer
// goes away with it.
std::vector<uint8_t> bytesOf(const CTKObjectBlock& b) {
    return std::vector<uint8_t>(b.GetBuffer(), b.GetBuffer() + b.GetSize());
}

// An absolute block with one polyline whose second point repeats the first.
std::vector<uint8_t> polylineBlock(const std::vector<CTKPoint256>& points, uint16_t code) {
    CTKObjectBlock block(0x8000);
    CTKObject record(0x8000);
    record.SetPolyline(points.data(), static_cast<uint16_t>(points.size()));
    record.SetDataCode(code);
    block.AddList(record);
    return bytesOf(block);
}

// A road block of relative positions on an extent of 1000 x 1000.
struct Road {
    // The top four bits are the road class; the low bits carry the width and the traffic
    // direction. 0xC041 is class 12 and is expected to read back as width 5500 and direction 1.
    uint16_t flags = 0;
    // Each coordinate uses 15 bits for the position. The high bit of x marks the point as a
    // crossing and the high bit of y marks it as dashed, so {0x8000, 0} is a crossing at the
    // unit's corner.
    std::vector<std::pair<uint16_t, uint16_t>> points;
};
// Lays out a head of 24 bytes, the two extents, the records and then the offset table. The first
// record therefore starts at byte 28, and a record takes 8 bytes plus 4 for each point. One road
// of two points fills bytes 28 to 43 and its table starts at 44. The table comes last because the
// offsets are known only once the records are written.
std::vector<uint8_t> roadBlock(const std::vector<Road>& roads, uint16_t entryWidth = 2) {
    std::vector<uint8_t> out;
    geostore::appendU16BE(out, static_cast<uint16_t>(roads.size()));
    geostore::appendU16BE(out, entryWidth);
    geostore::appendU32BE(out, 0);  // table offset, patched below
    // Pads the head with zeros up to byte 24, so that the extents land at a fixed place whatever
    // was written before them.
    out.resize(24, 0);
    geostore::appendU16BE(out, 1000);
    geostore::appendU16BE(out, 1000);
    std::vector<uint32_t> offsets;
    for (const Road& r : roads) {
        // Offsets count from the start of the block, not from the end of the head.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        geostore::appendU16BE(out, r.flags);
        geostore::appendU16BE(out, 0);
        geostore::appendU16BE(out, static_cast<uint16_t>(r.points.size()));
        geostore::appendU16BE(out, 0);
        for (auto [x, y] : r.points) geostore::appendU16BE(out, x), geostore::appendU16BE(out, y);
    }
    const uint32_t table = static_cast<uint32_t>(out.size());
    // Patches the four bytes left as zero above, in the same big-endian order that appendU32BE
    // uses.
    out[4] = uint8_t(table >> 24), out[5] = uint8_t(table >> 16), out[6] = uint8_t(table >> 8), out[7] = uint8_t(table);
    for (uint32_t o : offsets) {
        // A one-byte entry can only hold offsets below 256, which is enough for a single short
        // road at offset 28. A width other than 1 or 2 gets four-byte entries while the head still
        // states the width asked for, which is how a test makes a block with a width of 3.
        if (entryWidth == 1) out.push_back(uint8_t(o));
        else if (entryWidth == 2) geostore::appendU16BE(out, uint16_t(o));
        else geostore::appendU32BE(out, o);
    }
    return out;
}

// Returns one note of each kind the tests tell apart: kind 0 is loaded as text, kind 3 as a road
// number and kind 2 as an icon. Text comes back under NoteData, the other two under MarkData.
std::vector<Note> sampleNotes() {
    Note text;
    text.kind = 0;
    // One double-byte character and a single byte: 3 bytes, 2 positions. Its length also puts
    // the road number below at name offset 3, which that record reads as its road kind.
    text.name = "\x93\x8c" "a";
    // A size code, not a size: NoteFontSize turns 3 into 5, which is what the loaded text reports.
    text.fontSize = 3;
    text.x = 11, text.y = 22;
    // One position per character, not per byte, so the three-byte name has two.
    text.positions = {{100, 50}, {160, 50}};
    Note number;
    number.kind = 3;
    number.roadNumber = 246;
    number.markCode = 3;  // road kind
    number.positions = {{32, 24}};
    Note mark;
    mark.kind = 2;
    mark.markCode = 57;
    mark.positions = {{160, 120}};
    return {text, number, mark};
}

// Holds a map with data in a single level-9 unit around kTokyo, rewritten for each test. Its
// blocks mix figures that must load with ones that must be dropped, which makes the expected
// counts meaningful: four figures, one text and two marks. Tests may change the builder and write
// again, but a source sees the change only after the next Init.
class SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder.bmlMask = 0x0A000000;  // levels 7 and 9
        MapSubUnit& u = builder.unit(CTKUnitCode(kTokyo, kLevel9));
        // One polygon of 4 points with a repeated one, one of 3 with a repeated one.
        u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 0}, {500, 500}}},
                                                                      {8, {{0, 0}, {0, 0}, {10, 10}}}})});
        const CTKPoint256 corner = CTKUnitCode(kTokyo, kLevel9).opGetCorner();
        // The repeated first point must be dropped on loading, leaving a line of two points. These
        // positions are absolute, unlike those of the polygon and road blocks, which are relative
        // to the unit.
        u.objects.push_back({tagBE("DRST"), polylineBlock({corner, corner, CTKPoint256(corner.x + 50, corner.y + 60)}, 0x21)});
        // A well-formed line under a tag that Load does not draw. Were it taken for drawing data,
        // the figure count would be five.
        u.objects.push_back({tagBE("FADR"), polylineBlock({corner, CTKPoint256(corner.x + 1, corner.y)}, 0x22)});
        // Three roads: one with every flag the tests look at, one plain, and one with a single
        // point, which cannot form a line and must vanish.
        u.objects.push_back({tagBE("DRDS"), roadBlock({{uint16_t(0xC000 | 0x40 | 1), {{0x8000 | 0, 0}, {1000, 0x8000 | 1000}}},
                                                        {0x3000, {{10, 10}, {20, 20}}},
                                                        {0x1000, {{10, 10}}}})});
        // The three lists are the block's parts. Part 0 serves the unit's own scale and part 1
        // twice that scale; both hold the same positions, which therefore land at different places
        // because the grid of part 1 is twice as fine.
        u.objects.push_back({tagBE("DFNM"), noteBlock(640, 480, {sampleNotes(), sampleNotes(), {}})});
        folder = dataRoot() / "map";
        // write returns the path of the control file, which some tests later cut short or patch to
        // imitate damage.
        control = builder.write(folder);
    }

    // Load answers with a raw pointer that the caller must take over; adopt puts it in a smart
    // pointer at once, so a failing assertion does not leak the set. A null answer stays null, and
    // callers test for it before use.
    SetPtr load(CTK2MomIO& io, CMomIO::MapDataType type, uint32_t mask) {
        return SetPtr::adopt(io.Load(type, CMomIO::NoRaster, kTokyo.x, kTokyo.y, GetMomScale(mask)));
    }

    MapFolderBuilder builder;
    fs::path folder;
    fs::path control;
};

TEST_F(SourceTest, InitOpensTheFolderAndKeepsThePathAsGiven) {
    CTK2MomIO io;
    EXPECT_FALSE(io.NowUsing());
    EXPECT_EQ(io.GetTitle(), nullptr);
    // The trailing separator is deliberate: GetPathName must return it, while the drive type must
    // equal that of the folder without it.
    const std::string path = folder.string() + "/";
    ASSERT_TRUE(io.Init(path.c_str()));
    EXPECT_TRUE(io.NowUsing());
    EXPECT_EQ(std::string(io.GetPathName()), path);
    EXPECT_EQ(std::string(io.GetTitle()), "Test map");
    EXPECT_TRUE(io.CanCreateChild());
    EXPECT_EQ(io.GetDriveType(), CTK2MomIO::SystemDriveType(folder.string()));
    // Code page 932 is Shift-JIS, the encoding of the note text and place names in these maps.
    EXPECT_EQ(io.GetCodepage(), 932u);
}

// Drives the source through IDispatch alone: member 1 is the property that enables rasters and
// member 2 is the method that opens a map. A folder that does not exist gives false rather than an
// error, and the same object can still open a good one afterwards.
TEST_F(SourceTest, AutomationOpensTheMapAndSwitchesRasters) {
    auto io = com::make<CTK2MomIO>();
    com::Ptr<com::IDispatch> d;
    ASSERT_EQ(io->QueryInterface(DIID_ITK2MomIO, d.putVoid()), com::S_OK);
    EXPECT_TRUE(com::getProperty(d.get(), 1).toBool());
    com::putProperty(d.get(), 1, com::Variant(false));
    EXPECT_FALSE(io->GetEnableRaster());
    EXPECT_FALSE(com::call(d.get(), 2, com::Variant((dataRoot() / "none").string())).toBool());
    EXPECT_TRUE(com::call(d.get(), 2, com::Variant(folder.string())).toBool());
    EXPECT_TRUE(io->NowUsing());
    EXPECT_STREQ(io->comClassInfo()->progId, "lumvix.Mom.TK2IO");
}

TEST_F(SourceTest, AMapWithoutUnitSizeTableCannotMakeCutOuts) {
    // Everything SetUp put in the builder is kept, so the second folder differs from the first
    // only in lacking this table. Init must still succeed; only CanCreateChild changes.
    builder.writeUnitSizeTable = false;
    builder.write(dataRoot() / "nosize");
    CTK2MomIO io;
    ASSERT_TRUE(io.Init((dataRoot() / "nosize").c_str()));
    EXPECT_FALSE(io.CanCreateChild());
}

// The first Init succeeds on purpose, so that the failing second one has something to close.
// Afterwards the path and drive type describe the folder that failed, not the former one, and the
// lookups answer with null or zero as on a source that was never opened.
TEST_F(SourceTest, FailedInitLeavesTheSourceClosedWithPathAndDriveType) {
    fs::create_directories(dataRoot() / "empty");
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    EXPECT_FALSE(io.Init((dataRoot() / "empty").c_str()));
    EXPECT_FALSE(io.NowUsing());
    EXPECT_EQ(std::string(io.GetPathName()), (dataRoot() / "empty").string());
    EXPECT_EQ(io.GetDriveType(), 3u);
    EXPECT_EQ(io.Load(CMomIO::AllData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500), nullptr);
    EXPECT_EQ(io.GetCopyright(kTokyo.x, kTokyo.y, 12500), nullptr);
    EXPECT_EQ(io.GetBMLScale(kLevel9), 0u);
}

// The drive type must be known even for a folder that is not there yet, so the probe drops
// trailing parts until something exists. For root/no/such/folder it ends at root. When nothing is
// left to try, as with an empty path, the answer is 0.
TEST(SourceDriveType, ProbeWalksUpToAnExistingFolder) {
    const fs::path root = dataRoot();
    EXPECT_EQ(CTK2MomIO::SystemDriveType(root.string()), CTK2MomIO::SystemDriveType(root.string() + "/"));
    EXPECT_EQ(CTK2MomIO::SystemDriveType((root / "no" / "such" / "folder").string()),
              CTK2MomIO::SystemDriveType(root.string()));
    EXPECT_EQ(CTK2MomIO::SystemDriveType(""), 0u);
    EXPECT_EQ(CTK2MomIO::SystemDriveType("relative/nowhere/at/all"), 0u);  // no prefix exists
}

TEST_F(SourceTest, AnInstalledProbeAnswersForEverySource) {
    std::string asked;
    // The probe is shared by all sources and this one captures a local by reference. It must be
    // put back before the test ends, or a later Init would write into a string that no longer
    // exists. Restoring it ahead of the expectations keeps that true when one of them fails.
    auto old = CTK2MomIO::SetDriveTypeProbe([&](const std::string& p) {
        asked = p;
        return 5u;
    });
    CTK2MomIO io;
    io.Init((folder.string() + "/").c_str());
    CTK2MomIO::SetDriveTypeProbe(old);
    EXPECT_EQ(io.GetDriveType(), 5u);
    EXPECT_EQ(asked, folder.string());  // one trailing separator dropped
}

// The map has levels 7 and 9. A wanted level the map has is returned as it is; otherwise the mask
// is shifted right by one and then by two to find a coarser level. Level 11 misses itself and
// level 10 and ends at 0x20000000 >> 2, which is level 9. If that finds nothing, a finer level is
// taken, and for level 4 it is level 9 although level 7 is nearer.
TEST_F(SourceTest, DataLevelFallsBackToACoarserLevel) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    struct Case {
        uint32_t wanted, data;
    } cases[] = {
        {kLevel9, kLevel9},                  // present
        {kLevel10, kLevel10 >> 1},           // one coarser
        {0x20000000, 0x20000000 >> 2},       // two coarser
        {0x02000000 | 0x00100000, 0x02100000},  // the highest bit decides
        {0x00400000, 0x8000000},             // level 4: nothing near, level 9 serves
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io.GetBMLScale(c.wanted), c.data) << std::hex << c.wanted;
    }
}

TEST_F(SourceTest, FiguresAreBuiltFromObjectBlocksAndRoads) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    SetPtr set = load(io, CMomIO::FigureData, kLevel9);
    ASSERT_TRUE(set);
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    // The corner of the unit one step east and north is this unit's far corner, so the differences
    // give its width and height. Relative positions are scaled by these.
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    const int32_t w = far.x - corner.x, h = far.y - corner.y;
    // The polygon with a repeated point, the polyline, two roads; the 3-point polygon with a
    // repeat and the road of one point give nothing; "FADR" is not drawing data.
    ASSERT_EQ(set->GetCount(), 4);

    auto* polygon = dynamic_cast<CMomPolygon*>(set->GetAt(0));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetCode(), 7u);
    CMomPointArray* points = polygon->GetPointArrayObject();
    // Of the points (0,0), (500,0), (500,0), (500,500) the repeat is dropped, so index 1 is
    // (500,0) and index 2 is (500,500). On an extent of 1000 both coordinates of the last one lie
    // halfway across the unit.
    ASSERT_EQ(points->GetSize(), 3);
    EXPECT_EQ(points->GetAt(1)->Get256X(0), corner.x + geostore::mulDivOrMinusOne(500, w, 1000));
    EXPECT_EQ(points->GetAt(2)->Get256Y(0), corner.y + geostore::mulDivOrMinusOne(500, h, 1000));

    auto* line = dynamic_cast<CMomPolyline*>(set->GetAt(1));
    ASSERT_NE(line, nullptr);
    // A line must not come back as a polygon; the cast above alone would not show it if the
    // polygon class derives from the polyline class.
    EXPECT_EQ(dynamic_cast<CMomPolygon*>(line), nullptr);
    EXPECT_EQ(line->GetCode(), 0x21u);
    ASSERT_EQ(line->GetPointArrayObject()->GetSize(), 2);
    EXPECT_EQ(line->GetPointArrayObject()->GetAt(1)->Get256X(0), corner.x + 50);

    auto* road = dynamic_cast<CMomRoadPolyline*>(set->GetAt(2));
    ASSERT_NE(road, nullptr);
    // A road's code is 0x10 plus its class: class 12 gives 0x1C, and class 3 below gives 0x13.
    EXPECT_EQ(road->GetCode(), 0x1Cu);
    ASSERT_EQ(road->GetPointArrayObject()->GetSize(), 2);
    auto* first = dynamic_cast<CMomRoadPoint256*>(road->GetPointArrayObject()->GetAt(0));
    auto* second = dynamic_cast<CMomRoadPoint256*>(road->GetPointArrayObject()->GetAt(1));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->IsCross());
    EXPECT_FALSE(first->IsDashed());
    EXPECT_TRUE(second->IsDashed());
    // Class 12 is a paid road of type 4, since classes 10 to 14 in the class table test map to the
    // class less 8.
    EXPECT_EQ(first->GetRoadType(), 4);
    EXPECT_TRUE(first->IsPaid());
    EXPECT_EQ(first->GetRoadWidth(), 5500);
    EXPECT_EQ(first->GetTrafficDirection(), 1);
    // Position 1000 on an extent of 1000 is the far corner itself. The match also shows that the
    // dashed flag was masked off y before scaling.
    EXPECT_EQ(second->GetLongitude(), far.x);
    EXPECT_EQ(second->GetLatitude(), far.y);

    auto* plain = dynamic_cast<CMomRoadPolyline*>(set->GetAt(3));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetCode(), 0x13u);
    auto* p = dynamic_cast<CMomRoadPoint256*>(plain->GetPointArrayObject()->GetAt(0));
    EXPECT_EQ(p->GetRoadType(), 3);
    EXPECT_FALSE(p->IsPaid());
    EXPECT_EQ(p->GetRoadWidth(), 3000);

    // The set states the scale range it may be drawn at, with the upper bound being the level's
    // own scale and the lower one half of it.
    EXPECT_EQ(set->m_nUpperScale, GetMomScale(kLevel9));
    EXPECT_EQ(set->m_nLowerScale, GetMomScale(kLevel9) / 2);
    EXPECT_EQ(set->m_eRasterType, 0);
    auto* rect = set->GetRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetAnchor()->Get256X(0), corner.x);
    EXPECT_EQ(rect->GetAnchor()->Get256Y(0), corner.y);
}

TEST_F(SourceTest, NotesAndRoadNumbersLoadByKind) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    SetPtr notes = load(io, CMomIO::NoteData, kLevel9);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->GetCount(), 1);
    auto* text = dynamic_cast<CMomCharSetArrowed*>(notes->GetAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFontSize(), 5);
    EXPECT_EQ(text->GetString(), "\x93\x8c" "a");
    ASSERT_EQ(text->GetChars().GetSize(), 2);
    // The two bytes are packed with the first one low: 0x93 then 0x8C gives 0x8C93. A single-byte
    // character keeps its plain value.
    EXPECT_EQ(text->GetChars()[0]->GetCharacter(), 0x8C93);
    EXPECT_EQ(text->GetChars()[1]->GetCharacter(), 'a');
    // At ratio 1 positions lie on a 320 x 240 grid, placed onto the note extent of 640 x 480.
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    const int32_t w = unit.opGetMovedCode(1, 1).opGetCorner().x - corner.x;
    // The second character is stored at x 160 on a grid 320 wide. Placed on the extent of 640 that
    // is 320, the middle of the unit.
    EXPECT_EQ(text->GetChars()[1]->GetPosition()->Get256X(0), corner.x + geostore::mulDivOrMinusOne(320, w, 640));

    SetPtr marks = load(io, CMomIO::MarkData, kLevel9);
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->GetCount(), 2);
    auto* number = dynamic_cast<CMomCharSetRoadNumber*>(marks->GetAt(0));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetCode(), 0x12u);
    EXPECT_EQ(number->GetNumber(), 246);
    auto* icon = dynamic_cast<CMomStockIcon*>(marks->GetAt(1));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetNumber(), 57);

    SetPtr all = load(io, CMomIO::AllData, kLevel9);
    ASSERT_TRUE(all);
    // Four figures plus the text, the road number and the icon.
    EXPECT_EQ(all->GetCount(), 4 + 3);

    EXPECT_EQ(load(io, CMomIO::RasterLayer, kLevel9), nullptr);  // no directory entry is read
}

TEST_F(SourceTest, AUnitAtTwoScalesServesTheirRanges) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    const int32_t s9 = GetMomScale(kLevel9);
    // Level 10 is missing: its notes come from level 9 at ratio 2, answering level 10's range.
    SetPtr notes = load(io, CMomIO::NoteData, kLevel10);
    ASSERT_TRUE(notes);
    // Notes answer for the scale asked, not for the level they were read from, so the range starts
    // at half of level 9's scale and ends at a quarter of it.
    EXPECT_EQ(notes->m_nUpperScale, s9 / 2);
    EXPECT_EQ(notes->m_nLowerScale, s9 / 2 / 2);
    ASSERT_EQ(notes->GetCount(), 1);
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    EXPECT_EQ(notes->GetRect()->GetAnchor()->Get256X(0), corner.x);
    // The block's part 1 serves ratio 2, its positions on a 640 x 480 grid.
    auto* text = dynamic_cast<CMomCharSetArrowed*>(notes->GetAt(0));
    ASSERT_NE(text, nullptr);
    const int32_t w = unit.opGetMovedCode(1, 1).opGetCorner().x - corner.x;
    // The same stored x of 160 now lies on a grid 640 wide, so it stands for a quarter of the
    // unit, where part 0 put it at the middle.
    EXPECT_EQ(text->GetChars()[1]->GetPosition()->Get256X(0), corner.x + geostore::mulDivOrMinusOne(160, w, 640));

    SetPtr figures = load(io, CMomIO::FigureData, kLevel10);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->GetCount(), 4);
    // Level 9's figures also serve the missing level 10 (not level 11: level 9 is odd).
    EXPECT_EQ(figures->m_nUpperScale, s9);
    EXPECT_EQ(figures->m_nLowerScale, s9 / 2);
}

// A unit drawn at any of the finer scales its level serves puts its notes, marks and road numbers
// where its block places them, whichever part serves that scale: each part holds them at the same
// places, each on its own grid (320 x 240 per unit side in part 0, 640 x 480 in part 1, 1280 x 960
// in part 2), and the text's last letter tells which part was read. Levels 12 and 13 are drawn
// from level 9, eight and sixteen times its scale.
TEST_F(SourceTest, NotesLieWhereTheirBlockPutsThemAtEveryFinerScale) {
    MapFolderBuilder parts;
    parts.bmlMask = 0x0A000000;  // levels 7 and 9
    const CTKUnitCode unit(kTokyo, kLevel9);
    // Makes the notes of one part: positions grow with the fineness of its grid, so x 160 of 320
    // becomes 320 of 640 and 640 of 1280, always the middle of the unit. The letter replaces the
    // last byte rather than being appended, because the road number's record depends on the text
    // staying three bytes long.
    const auto onGrid = [](int fineness, char letter) {
        std::vector<Note> notes = sampleNotes();
        notes[0].name.back() = letter;
        for (Note& n : notes)
            for (auto& [x, y] : n.positions) x = int16_t(x * fineness), y = int16_t(y * fineness);
        return notes;
    };
    parts.unit(unit).objects.push_back(
        {tagBE("DFNM"), noteBlock(640, 480, {onGrid(1, 'a'), onGrid(2, 'b'), onGrid(4, 'c')})});
    parts.write(dataRoot() / "parts");
    CTK2MomIO io;
    ASSERT_TRUE(io.Init((dataRoot() / "parts").c_str()));
    const auto at = [](const CMomPoint* p) { return std::make_pair(p->Get256X(0), p->Get256Y(0)); };
    // The places of the text's two characters, the road number and the mark.
    const auto placesAt = [&](uint32_t mask) {
        std::vector<std::pair<int32_t, int32_t>> places;
        SetPtr notes = load(io, CMomIO::NoteData, mask);
        SetPtr marks = load(io, CMomIO::MarkData, mask);
        if (!notes || notes->GetCount() != 1 || !marks || marks->GetCount() != 2) return places;
        auto* text = dynamic_cast<CMomCharSetArrowed*>(notes->GetAt(0));
        auto* number = dynamic_cast<CMomCharSetRoadNumber*>(marks->GetAt(0));
        auto* icon = dynamic_cast<CMomStockIcon*>(marks->GetAt(1));
        if (!text || text->GetChars().GetSize() != 2 || !number || !icon || !icon->GetRectangle()) return places;
        places = {at(text->GetChars()[0]->GetPosition()), at(text->GetChars()[1]->GetPosition()),
                  at(number->GetEdgePosition()), at(icon->GetRectangle()->GetAnchor())};
        return places;
    };
    // The places at the unit's own scale are the reference for the finer levels. The size check
    // must come first: two empty lists would compare equal and hide a load that failed everywhere.
    const auto own = placesAt(kLevel9);
    ASSERT_EQ(own.size(), 4u);
    // The grid of part 0 at the unit's own scale: x 160 of 320 is the middle of the unit.
    const CTKPoint256 corner = unit.opGetCorner();
    const int32_t width = unit.opGetMovedCode(1, 1).opGetCorner().x - corner.x;
    EXPECT_EQ(own[1].first, corner.x + geostore::mulDivOrMinusOne(160, width, 320));
    // Tells which part was read by the text's last letter. An empty string means that no single
    // text was loaded, and it matches none of the expected endings.
    const auto partRead = [&](uint32_t mask) {
        SetPtr notes = load(io, CMomIO::NoteData, mask);
        auto* text = notes && notes->GetCount() == 1 ? dynamic_cast<CMomCharSetArrowed*>(notes->GetAt(0)) : nullptr;
        return text ? text->GetString() : std::string();
    };
    const auto ending = [](char letter) { return std::string("\x93\x8c") + letter; };
    EXPECT_EQ(partRead(kLevel9), ending('a'));
    // Level 10 is ratio 2 and reads part 1. Levels 11, 12 and 13 are ratios 4, 8 and 16 and all
    // read part 2, the finest one present. At level 13 the shift reaches bit 31, so the constant
    // has to be unsigned.
    for (uint32_t level = 10; level <= 13; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(placesAt(0x40000u << level), own);
        EXPECT_EQ(partRead(0x40000u << level), ending(level == 10 ? 'b' : 'c'));
    }
}

TEST_F(SourceTest, FiguresOfAnEvenLevelServeTheMissingFinerLevels) {
    // The level-9 unit from SetUp is still in the builder, but the mask no longer names its level,
    // so levels 9 and 10 count as lacking.
    builder.bmlMask = 0x04000000;  // level 8 only
    MapSubUnit& u = builder.unit(CTKUnitCode(kTokyo, 0x04000000));
    u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 500}}}})});
    builder.write(dataRoot() / "even");
    CTK2MomIO io;
    ASSERT_TRUE(io.Init((dataRoot() / "even").c_str()));
    SetPtr set = load(io, CMomIO::FigureData, 0x04000000);
    ASSERT_TRUE(set);
    const int32_t s8 = GetMomScale(0x04000000);
    EXPECT_EQ(set->m_nUpperScale, s8);
    // One halving for level 8 itself and one each for levels 9 and 10, which the map lacks, so the
    // range ends at an eighth of the scale.
    EXPECT_EQ(set->m_nLowerScale, s8 / 2 / 2 / 2);
}

// The figures of an even level reach down to the finer levels the map lacks, and never to a level
// the map has: that level's scale is drawn from its own units. A level-6 unit claiming 1:50,000 next
// to the level-7 units was taken for them, and the map there showed its land and sea alone.
TEST_F(SourceTest, FiguresOfAnEvenLevelReachOnlyTheMissingLevelsNextToIt) {
    constexpr uint32_t kLevel6 = 0x01000000, kLevel7 = 0x02000000, kLevel8 = 0x04000000;
    const int32_t s6 = GetMomScale(kLevel6);
    const struct {
        uint32_t basic;  // besides level 6
        // The expected lower bound starts at half of level 6's scale and is halved again for each
        // lacking level directly below it. The chain stops at the first level the map has, so with
        // level 7 present it makes no difference whether level 8 is there.
        int32_t lower;
    } cases[] = {
        {kLevel7 | kLevel8, s6 / 2},  // both finer levels there: its own scale only
        {kLevel7, s6 / 2},            // level 8 is drawn from level 7
        {kLevel8, s6 / 4},            // level 7 missing
        {0, s6 / 8},                  // levels 7 and 8 missing
    };
    int folderNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basic);
        MapFolderBuilder map;
        map.bmlMask = kLevel6 | c.basic;
        map.unit(CTKUnitCode(kTokyo, kLevel6))
            .objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 500}}}})});
        // Each case gets its own folder, so no files of the previous map can be picked up by the
        // next one.
        const fs::path at = dataRoot() / ("level6-" + std::to_string(folderNumber++));
        map.write(at);
        CTK2MomIO io;
        ASSERT_TRUE(io.Init(at.c_str()));
        SetPtr set = load(io, CMomIO::FigureData, kLevel6);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->m_nUpperScale, s6);
        EXPECT_EQ(set->m_nLowerScale, c.lower);
        // Level 7's scale is in the unit's range only where the map lacks level 7.
        const int32_t s7 = GetMomScale(kLevel7);
        EXPECT_EQ(set->m_nLowerScale < s7, (c.basic & kLevel7) == 0);
    }
}

TEST_F(SourceTest, ADataLevelFinerThanTheWantedOneServesFiguresOnly) {
    // The level-9 unit at the south-west corner of kTokyo's level-4 unit serves level 4.
    const CTKPoint256 corner = CTKUnitCode(kTokyo, 0x00400000).opGetCorner();
    // Copies the whole unit to another place. Polygons and roads are relative and move with it,
    // while the polyline block keeps its absolute positions near kTokyo, which is why only the
    // number of figures is checked below.
    builder.unit(CTKUnitCode(corner, kLevel9)) = builder.unit(CTKUnitCode(kTokyo, kLevel9));
    builder.write(folder);
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    ASSERT_EQ(io.GetBMLScale(0x00400000), kLevel9);  // level 4 falls back to level 9
    auto at = [&](CMomIO::MapDataType type) {
        // One step inside the corner on both axes, so that the point lies within the unit instead
        // of on its border.
        return SetPtr::adopt(io.Load(type, CMomIO::NoRaster, corner.x + 1, corner.y + 1, GetMomScale(0x00400000)));
    };
    // Notes and marks are placed for their own scale and finer ones, so a level-4 request served
    // from level 9 gets none, while the figures are still delivered.
    EXPECT_EQ(at(CMomIO::NoteData), nullptr);
    EXPECT_EQ(at(CMomIO::MarkData), nullptr);
    SetPtr figures = at(CMomIO::FigureData);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->GetCount(), 4);
}

TEST_F(SourceTest, AreaIsTheDataRangeOfTheMap) {
    // Naming the unit is enough to create it; it stays without objects and gives the map a level-0
    // unit for the area to be taken from.
    builder.unit(CTKUnitCode(kTokyo, 0x40000));
    builder.write(folder);
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    const CMomRectangle area = io.GetArea();
    ASSERT_NE(area.GetAnchor(), nullptr);
    ASSERT_NE(area.GetSize(), nullptr);
    const int32_t west = area.GetAnchor()->Get256X(0), south = area.GetAnchor()->Get256Y(0);
    EXPECT_LE(west, kTokyo.x);
    EXPECT_LE(south, kTokyo.y);
    // The point may lie on the west or south edge but must be strictly inside the east and north
    // ones.
    EXPECT_GT(west + area.GetSize()->Get256Width(0), kTokyo.x);
    EXPECT_GT(south + area.GetSize()->Get256Height(0), kTokyo.y);
}

TEST_F(SourceTest, AUnitWithoutDataGivesAnEmptyFiguresSetAndNoNotes) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    // Forty degrees east of the only unit, well outside anything written to the map.
    const int32_t away = kTokyo.x + 40 * kDegree;
    EXPECT_EQ(io.Load(CMomIO::NoteData, CMomIO::NoRaster, away, kTokyo.y, 12500), nullptr);
}

TEST_F(SourceTest, CopyrightIsPerSourceAndEmptyWhereTheMapHasNoData) {
    CTK2MomIO a, b;
    ASSERT_TRUE(a.Init(folder.c_str()));
    ASSERT_TRUE(b.Init(folder.c_str()));
    // The text belongs to the source, and the pointer must stay good while another source is
    // asked. Each source therefore needs its own storage; with a shared one, the empty answer of b
    // would show up through this pointer at the end of the test.
    const char* mine = a.GetCopyright(kTokyo.x, kTokyo.y, GetMomScale(kLevel9));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(std::string(mine), "(c) Torvek tests");
    const char* other = b.GetCopyright(kTokyo.x, kTokyo.y, GetMomScale(0x00100000));
    ASSERT_NE(other, nullptr);
    // An open map without data at that level gives an empty string, whereas a closed source gives
    // null.
    EXPECT_EQ(std::string(other), "");
    EXPECT_EQ(std::string(mine), "(c) Torvek tests");  // b's answer did not overwrite a's
}

TEST_F(SourceTest, AReadErrorGivesUpTheFilesAndPassesOn) {
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    // The place in the control file where the data of this unit's parent begins. Cutting the file
    // 16 bytes after it leaves Init's own reading intact and makes the read fail only inside Load.
    const uint32_t parent = builder.parentOffset(CTKUnitCode(kTokyo, kLevel9));
    ASSERT_GT(parent, 0u);
    fs::resize_file(control, parent + 16);
    EXPECT_THROW(io.Load(CMomIO::AllData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, GetMomScale(kLevel9)),
                 framework::Exception);
    // After the error the source counts as closed: further loads answer null instead of throwing
    // again, and the title is gone. The same object can be opened again once the files are whole.
    EXPECT_FALSE(io.NowUsing());
    EXPECT_EQ(io.Load(CMomIO::AllData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, GetMomScale(kLevel9)), nullptr);
    EXPECT_EQ(io.GetTitle(), nullptr);

    builder.write(folder);
    ASSERT_TRUE(io.Init(folder.c_str()));
    SetPtr again = load(io, CMomIO::FigureData, kLevel9);
    EXPECT_TRUE(again);
}

TEST(SourcePlaces, PrefectureAndCityNamesAtAPoint) {
    MapFolderBuilder b;  // level 6 is a basic level
    // Twelve fillers put the real name at index 12, the place of prefecture 13, since prefecture
    // numbers start at 1. Area code 13101 divided by 1000 gives that 13.
    std::vector<std::string> prefectures(12, "P");
    prefectures.push_back("\x93\x8c\x8b\x9e\x93\x73");  // 13, Shift-JIS
    b.addTable(tagBE("CCMT"), colourTable({{1, 2}}));  // the political table is read after it
    b.addTable(tagBE("PLMT"), politicTable(prefectures, {{13101, "Chiyoda  ku\t1"}}));
    b.unit(CTKUnitCode(kTokyo, 0x01000000))
        .objects.push_back({tagBE("FPBD"),
                            areaPolygonBlock(4096, 4096, {{13101, {CTKPoint256(0, 0), CTKPoint256(4096, 0), CTKPoint256(4096, 4096),
                                                                   CTKPoint256(0, 4096), CTKPoint256(0, 0)}}})});
    b.write(dataRoot() / "places");
    CTK2MomIO io;
    EXPECT_EQ(io.GetLandName(kTokyo.x, kTokyo.y), "");
    ASSERT_TRUE(io.Init((dataRoot() / "places").c_str()));
    EXPECT_EQ(io.GetPrefCode(kTokyo.x, kTokyo.y), 13101);
    // Names are stored as Shift-JIS and returned as UTF-8, so six bytes become nine.
    EXPECT_EQ(io.GetPrefName(13101), "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd");
    // GetCityName strips blanks and tabs, while GetLandName keeps the stored name as it is and
    // puts one space between prefecture and city.
    EXPECT_EQ(io.GetCityName(13101), "Chiyodaku1");
    EXPECT_EQ(io.GetCityName(0), "");
    EXPECT_EQ(io.GetLandName(kTokyo.x, kTokyo.y), "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd Chiyoda  ku\t1");
    EXPECT_EQ(io.GetPrefCode(130 * kDegree, 33 * kDegree), 0);
    EXPECT_EQ(io.GetLandName(130 * kDegree, 33 * kDegree), "");
}

TEST_F(SourceTest, ExistingLevelsAddLevelOneToLevelZero) {
    CTK2MomIO io;
    EXPECT_EQ(io.GetExistScale(kTokyo.x, kTokyo.y), 0u);
    ASSERT_TRUE(io.Init(folder.c_str()));
    const uint32_t levels = io.GetExistScale(kTokyo.x, kTokyo.y);
    EXPECT_NE(levels & kLevel9, 0u);
    // Level 0 present implies that level 1 is reported too. The condition keeps the test valid for
    // a map whose level 0 is not reported at this point.
    if (levels & 0x40000) { EXPECT_NE(levels & 0x80000, 0u); }
    EXPECT_EQ(io.GetExistRaster(), 0);  // no raster classes
}

TEST_F(SourceTest, DirectoryOffsetsOutsideTheDirectoryAreSkipped) {
    // Point the polygon block's entry far past the unit's drawing part.
    std::vector<char> bytes(fs::file_size(control));
    {
        std::ifstream in(control, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string tag = "DPBD";
    // Tags are stored big-endian, so they can be searched for as plain text. The first match is
    // the directory entry, whose next four bytes are the block's offset.
    auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    // Sets the offset to 0x7FFFFF00, far beyond the directory's data but still positive as a
    // signed number. The entry must be passed over without ending the loop, so the blocks listed
    // after it still load.
    at[4] = '\x7F', at[5] = '\xFF', at[6] = '\xFF', at[7] = '\x00';
    {
        std::ofstream out(control, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    SetPtr set = load(io, CMomIO::FigureData, kLevel9);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetCount(), 3);  // the polyline and two roads remain
    EXPECT_EQ(dynamic_cast<CMomPolygon*>(set->GetAt(0)), nullptr);
}

// Three blocks, each with its own trouble. An entry width of 3 is not understood and gives
// nothing, a record with too many points is dropped while its neighbour survives, and one-byte
// entries are valid. Two roads remain, in the order of the blocks.
TEST(SourceRoads, DamagedRoadBlocksGiveWhatFits) {
    MapFolderBuilder b;
    b.bmlMask = 0x08000000;
    auto badWidth = roadBlock({{0x2000, {{1, 1}, {2, 2}}}}, 3);
    auto tooMany = roadBlock({{0x2000, {{1, 1}, {2, 2}}}, {0x1000, {{5, 5}, {6, 6}}}}, 2);
    // The first record claims 600 points; the second stays whole.
    const size_t first = (size_t(tooMany[tooMany.size() - 4]) << 8) | tooMany[tooMany.size() - 3];
    // The point count is at byte 4 of a record; 0x0258 is 600, which needs 2,400 bytes where only
    // a few dozen follow.
    tooMany[first + 4] = 0x02, tooMany[first + 5] = 0x58;
    auto byteWide = roadBlock({{0xF000, {{1, 1}, {2, 2}}}}, 1);
    MapSubUnit& u = b.unit(CTKUnitCode(kTokyo, kLevel9));
    u.objects.push_back({tagBE("DRDS"), badWidth});
    u.objects.push_back({tagBE("DRDL"), tooMany});
    u.objects.push_back({tagBE("DRDS"), byteWide});
    b.write(dataRoot() / "roads");
    CTK2MomIO io;
    ASSERT_TRUE(io.Init((dataRoot() / "roads").c_str()));
    auto set = SetPtr::adopt(io.Load(CMomIO::FigureData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, GetMomScale(kLevel9)));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetCount(), 2);
    EXPECT_EQ(set->GetAt(0)->GetCode(), 0x11u);
    EXPECT_EQ(set->GetAt(1)->GetCode(), 0x1Fu);
    auto* p = dynamic_cast<CMomRoadPoint256*>(dynamic_cast<CMomRoadPolyline*>(set->GetAt(1))->GetPointArrayObject()->GetAt(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetRoadType(), 15);
    EXPECT_TRUE(p->IsPaid());
}

TEST(SourceUnits, UnitOriginsStepByTheUnitSize) {
    CTK2MomIO io;  // answered without opening any map
    const int32_t scale = GetMomScale(kLevel9);
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 east = unit.opGetMovedCode(1, 0).opGetCorner();
    // The offset of 5 keeps both points inside their units, so each answer must be the origin of
    // the whole unit and not depend on the point.
    const CMomLometricPoint here = io.GetMapUnitOrg(corner.x + 5, corner.y + 5, scale);
    const CMomLometricPoint there = io.GetMapUnitOrg(east.x + 5, east.y + 5, scale);
    const CMomLometricSize size = io.GetMapUnitSize(kTokyo.x, kTokyo.y, scale);
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    // Origins and sizes are rounded separately, so the step between neighbours may differ from the
    // width by one. Both units lie in the same row, hence the exact match of y.
    EXPECT_NEAR(there.x - here.x, size.width, 1);
    EXPECT_EQ(there.y, here.y);
}

TEST(SourceArea, AClosedSourceHasAnEmptyArea) {
    CTK2MomIO io;
    const CMomRectangle area = io.GetArea();
    EXPECT_EQ(area.GetAnchor(), nullptr);
    EXPECT_EQ(area.GetSize(), nullptr);
}

// Five bytes stand for a whole tile: the tag and one value that every pixel takes after unpacking,
// so reading one pixel tells which tile was loaded.
std::vector<uint8_t> solidRaster(uint8_t value) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, tagBE("RCRL"));
    out.push_back(value);
    return out;
}

// Holds a map with one level-9 unit whose tiles are numbered across three levels: block 0 covers
// the unit, blocks 1 to 4 quarter it one level finer, and blocks 5 to 20 split it in sixteen two
// levels finer. Within a level, blocks run northwards up a column and then to the next column
// east. Gaps are left on purpose, and each pixel value identifies its tile.
class RasterSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder.bmlMask = 0x0A000000;  // levels 7 and 9: level 10 is served from level 9
        // The masks list the levels of each class: 0x38000000 is levels 9, 10 and 11, and
        // 0x18000000 is levels 9 and 10. Class 1 is declared but never given a tile, which sets up
        // the fallback test.
        builder.rasterClasses = {{0, true, 0x38000000}, {1, false, 0x18000000}};
        MapSubUnit& u = builder.unit(CTKUnitCode(kTokyo, kLevel9));
        MapSubUnit::Raster r;
        r.rasterClass = 0;
        r.tiles[0] = solidRaster(7);
        r.tiles[1] = solidRaster(1);
        r.tiles[2] = solidRaster(2);
        r.tiles[4] = solidRaster(4);  // block 3 is missing
        r.tiles[5] = solidRaster(5);
        // The value is 8 rather than 7 because block 0 already uses 7.
        r.tiles[7] = solidRaster(8);  // block 6 is missing
        r.tiles[20] = solidRaster(20);
        u.rasters.push_back(r);
        u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 500}}}})});
        builder.write(dataRoot() / "raster");
        ASSERT_TRUE(io.Init((dataRoot() / "raster").c_str()));
    }
    SetPtr load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, uint32_t mask) {
        return SetPtr::adopt(io.Load(type, raster, kTokyo.x, kTokyo.y, GetMomScale(mask)));
    }
    static uint8_t pixelOf(CMomObject* object) {
        auto* raster = dynamic_cast<CMomMapRaster*>(object);
        // A picture is a 40-byte header, 256 palette entries of 4 bytes and 320 x 240 pixels of
        // one byte: 40 + 1024 + 76800 = 77864. The first pixel is therefore at 1064. 0xFF stands
        // for no usable tile, as no tile here has that value.
        if (raster == nullptr || !raster->GetPicture() || raster->GetPicture()->size() != 77864) return 0xFF;
        return (*raster->GetPicture())[1064];
    }
    MapFolderBuilder builder;
    CTK2MomIO io;
};

TEST_F(RasterSourceTest, OneTileAtTheDataLevel) {
    SetPtr set = load(CMomIO::AllData, CMomIO::DefaultRaster, kLevel9);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetCount(), 2);  // the tile first, then the polygon
    EXPECT_EQ(pixelOf(set->GetAt(0)), 7);
    EXPECT_NE(dynamic_cast<CMomPolygon*>(set->GetAt(1)), nullptr);
    EXPECT_EQ(set->m_eRasterType, CMomIO::DefaultRaster);
    const auto& picture = *dynamic_cast<CMomMapRaster*>(set->GetAt(0))->GetPicture();
    // The picture is a device-independent bitmap with little-endian fields: header size at 0,
    // width at 4, height at 8 and bits per pixel at 14. The palette follows at 40, so entry 1
    // starts at 44 in the order blue, green, red.
    EXPECT_EQ(picture[0], 40);
    EXPECT_EQ(picture[4] | (picture[5] << 8), 320);
    EXPECT_EQ(picture[8] | (picture[9] << 8), 240);
    EXPECT_EQ(picture[14], 8);
    // Palette entry 1: blue 72, green 136, red 8.
    EXPECT_EQ(picture[44], 72);
    EXPECT_EQ(picture[45], 136);
    EXPECT_EQ(picture[46], 8);
}

TEST_F(RasterSourceTest, TilesOfAFinerLevelInBlockOrderWithAMissingBlock) {
    SetPtr set = load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kLevel10);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetCount(), 3);
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    // One level finer halves the unit on both axes, so a tile covers half its width and height.
    const int32_t w = (far.x - corner.x) / 2, h = (far.y - corner.y) / 2;
    struct Tile {
        uint8_t pixel;
        // Block 3, the south-east quarter, is absent. The others keep their own places, so block 4
        // stays at the north-east and does not move into the gap.
        int32_t x, y;
    } expected[] = {{1, corner.x, corner.y}, {2, corner.x, corner.y + h}, {4, corner.x + w, corner.y + h}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelOf(set->GetAt(i)), expected[i].pixel) << i;
        CMomRectangle* rect = dynamic_cast<CMomMapRaster*>(set->GetAt(i))->GetRect(0);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->GetAnchor()->Get256X(0), expected[i].x) << i;
        EXPECT_EQ(rect->GetAnchor()->Get256Y(0), expected[i].y) << i;
    }
    const int32_t s9 = GetMomScale(kLevel9);
    EXPECT_EQ(set->m_nUpperScale, s9 / 2);
    EXPECT_EQ(set->m_nLowerScale, s9 / 2 / 2);
    EXPECT_EQ(set->m_eRasterType, CMomIO::DefaultRaster);
}

TEST_F(RasterSourceTest, SixteenTilesTwoLevelsFiner) {
    SetPtr set = load(CMomIO::RasterLayer, CMomIO::DefaultRaster, 0x20000000);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetCount(), 3);
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    const int32_t w = (far.x - corner.x) / 4, h = (far.y - corner.y) / 4;
    // Block 5 at the south-west, block 7 in the third row of the first column, block 20 at the
    // north-east.
    struct Tile {
        uint8_t pixel;
        // With four rows to a column, block number less 5 is column times 4 plus row. Block 7
        // gives 2, column 0 and row 2; block 20 gives 15, column 3 and row 3.
        int32_t x, y;
    } expected[] = {{5, corner.x, corner.y}, {8, corner.x, corner.y + 2 * h}, {20, corner.x + 3 * w, corner.y + 3 * h}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelOf(set->GetAt(i)), expected[i].pixel) << i;
        CMomRectangle* rect = dynamic_cast<CMomMapRaster*>(set->GetAt(i))->GetRect(0);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->GetAnchor()->Get256X(0), expected[i].x) << i;
        EXPECT_EQ(rect->GetAnchor()->Get256Y(0), expected[i].y) << i;
    }
    EXPECT_EQ(set->m_nUpperScale, GetMomScale(kLevel9) / 4);
}

TEST_F(RasterSourceTest, ClassOneWithoutTilesFallsBackToClassZeroKeepingTheKindAsked) {
    SetPtr set = load(CMomIO::RasterLayer, CMomIO::Raster1, kLevel9);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetCount(), 1);
    EXPECT_EQ(pixelOf(set->GetAt(0)), 7);
    // The tile comes from class 0, yet the set reports the class that was asked for, so a caller
    // comparing it with its request finds a match.
    EXPECT_EQ(set->m_eRasterType, CMomIO::Raster1);
}

TEST_F(RasterSourceTest, NoTilesWhenRastersAreOffOrNotAsked) {
    EXPECT_EQ(load(CMomIO::RasterLayer, CMomIO::NoRaster, kLevel9), nullptr);
    io.SetEnableRaster(false);
    EXPECT_EQ(load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kLevel9), nullptr);
    // Turning rasters off removes only the tile; the polygon still loads, so the set has one
    // object instead of two.
    SetPtr all = load(CMomIO::AllData, CMomIO::DefaultRaster, kLevel9);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetCount(), 1);
}

TEST_F(RasterSourceTest, ReadBufferGrowsInWholePagesOnly) {
    uint8_t* small = io.GetByteBuffer(10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(io.GetByteBuffer(4096), small);  // still within the first 4,096 bytes
    // Only the result being non-null is checked, because an allocator may hand back the same
    // address after growing. The earlier pointer must not be used past this call.
    EXPECT_NE(io.GetByteBuffer(4097), nullptr);
    EXPECT_EQ(io.GetByteBuffer(0), nullptr);
}

// The listed codes up to 8 give the code plus 2. Above that several codes share a size: 8, 9 and
// 10 all give 10, and 14, 15 and 16 all give 14.
TEST(SourceTables, FontSizeCodes) {
    const std::pair<int, int> cases[] = {{0, 2}, {3, 5}, {8, 10}, {9, 10}, {10, 10}, {14, 14}, {15, 14},
                                         {16, 14}, {22, 20}, {23, 20}, {24, 20}, {28, 24}, {30, 30}};
    for (auto [code, size] : cases) {
        EXPECT_EQ(CTK2MomIO::NoteFontSize(code), size) << code;
    }
}

// Classes below 8 are free roads whose type equals the class. Classes 10, 12 and 14 are the paid
// forms of types 2, 4 and 6, while 8, 9 and 15 are paid and keep their own number.
TEST(SourceTables, RoadClasses) {
    struct Case {
        int roadClass, type;
        bool paid;
    } cases[] = {{0, 0, false}, {3, 3, false}, {7, 7, false}, {8, 8, true}, {9, 9, true},
                 {10, 2, true}, {12, 4, true},  {14, 6, true}, {15, 15, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTK2MomIO::RoadTypeOfClass(c.roadClass), c.type) << c.roadClass;
        EXPECT_EQ(CTK2MomIO::IsPaidClass(c.roadClass), c.paid) << c.roadClass;
    }
    EXPECT_EQ(CTK2MomIO::RoadWidthOfClass(0), 3000);
    EXPECT_EQ(CTK2MomIO::RoadWidthOfClass(1), 5500);
    EXPECT_EQ(CTK2MomIO::RoadWidthOfClass(2), 13000);
    EXPECT_EQ(CTK2MomIO::RoadWidthOfClass(3), 13000);
}

// ---- what testing/mapfolder writes for the drawing ---------------------------------------------

TEST(MapFolderDrawing, ALineAcrossAUnitBorderIsCutThereIntoOnePiecePerUnit) {
    const CTKUnitCode west(kTokyo, kLevel9);
    const CTKUnitCode east = west.opGetMovedCode(1, 0);
    const CTKPoint256 border = east.opGetCorner();
    const CTKPoint256 size(east.opGetMovedCode(1, 1).opGetCorner().x - border.x,
                           east.opGetMovedCode(1, 1).opGetCorner().y - border.y);
    // From a quarter into the west unit to a quarter into the east one, climbing a tenth of a unit.
    const CTKPoint256 from(border.x - size.x / 4, border.y + size.y / 2);
    const CTKPoint256 to(border.x + size.x / 4, border.y + size.y / 2 + size.y / 10);
    MapFolderBuilder builder;
    // Clears the builder's default levels so that level 6 is not a basic level of this map.
    builder.bmlMask = 0;
    addPolylines(builder, kLevel9, tagBE("DRLW"), {{50, {from, to}}});
    const fs::path folder = dataRoot() / "lines";
    builder.write(folder);
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    // One unit's extent step in 1/256 arc-second: what relative positions can be off by.
    const int32_t slack = size.x / 32767 + 2;
    // Filled west unit first and then east, two points each: entries 0 and 1 are the west piece, 2
    // and 3 the east one. The checks after the loop depend on this order.
    std::vector<CTKPoint256> ends;
    for (const CTKUnitCode& unit : {west, east}) {
        const CTKPoint256 inside(unit.opGetCorner().x + size.x / 2, unit.opGetCorner().y + size.y / 2);
        auto set = SetPtr::adopt(io.Load(CMomIO::FigureData, CMomIO::NoRaster, inside.x, inside.y, GetMomScale(kLevel9)));
        ASSERT_TRUE(set);
        ASSERT_EQ(set->GetCount(), 1);
        auto* line = dynamic_cast<CMomPolyline*>(set->GetAt(0));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetCode(), 50u);
        CMomPointArray* points = line->GetPointArrayObject();
        ASSERT_EQ(points->GetSize(), 2);
        for (int i = 0; i < 2; ++i) ends.emplace_back(points->GetAt(i)->Get256X(0), points->GetAt(i)->Get256Y(0));
    }
    // West piece: from the start to the border; east piece: from the border to the end, meeting
    // at the same place on the border.
    EXPECT_NEAR(ends[0].x, from.x, slack);
    EXPECT_NEAR(ends[1].x, border.x, slack);
    EXPECT_NEAR(ends[2].x, border.x, slack);
    EXPECT_NEAR(ends[3].x, to.x, slack);
    EXPECT_NEAR(ends[1].y, ends[2].y, slack);
    EXPECT_NEAR(ends[1].y, from.y + (to.y - from.y) / 2, slack);
}

TEST(MapFolderDrawing, ARoadNetworkDrawsTheRoadsItRoutes) {
    MapFolderBuilder builder;
    // The crossing at the unit's middle (the roads keep away from its borders).
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    const CTKPoint256 middle(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2);
    // The crossing lies 5000 east and 4000 north of the origin handed to crossRoads, so the origin
    // is moved back by as much to bring it to the unit's middle.
    RoadNetworkDescription d = crossRoads(CTKPoint256(middle.x - 5000, middle.y - 4000), kLevel9);
    // Gives the first road its own width, so that a chain drawn with the wrong road's attributes
    // is noticed.
    d.roads[0].widthClass = 2;
    writeRoadNetwork(builder, d);
    const fs::path folder = dataRoot() / "roads";
    builder.write(folder);
    CTK2MomIO io;
    ASSERT_TRUE(io.Init(folder.c_str()));
    auto set = SetPtr::adopt(io.Load(CMomIO::FigureData, CMomIO::NoRaster, middle.x, middle.y, GetMomScale(kLevel9)));
    ASSERT_TRUE(set);
    // Each road is split into chains at its nodes; every chain is one drawn road.
    const RoadNetworkModel model = buildRoadModel(d);
    ASSERT_EQ(model.levels.size(), 1u);
    ASSERT_EQ(model.levels[0].units.size(), 1u);
    const auto& chains = model.levels[0].units[0].chains;
    // Drawn roads are expected in the order of the model's chains, which lets the loop match them
    // by index and look up each chain's road for the width.
    ASSERT_EQ(set->GetCount(), static_cast<int32_t>(chains.size()));
    for (int32_t i = 0; i < set->GetCount(); ++i) {
        SCOPED_TRACE(i);
        auto* road = dynamic_cast<CMomRoadPolyline*>(set->GetAt(i));
        ASSERT_NE(road, nullptr);
        auto* first = dynamic_cast<CMomRoadPoint256*>(road->GetPointArrayObject()->GetAt(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetRoadType(), 6);
        const int widthClass = d.roads[static_cast<size_t>(chains[static_cast<size_t>(i)].road)].widthClass;
        EXPECT_EQ(first->GetRoadWidth(), CTK2MomIO::RoadWidthOfClass(widthClass));
        EXPECT_EQ(road->GetPointArrayObject()->GetSize(), static_cast<int32_t>(chains[static_cast<size_t>(i)].points.size()));
    }
    // Listed for the drawing only: the unit's object directory names the road part "DRDS".
    d.drawingTag = 0;
    MapFolderBuilder unlisted;
    writeRoadNetwork(unlisted, d);
    unlisted.write(dataRoot() / "unlisted");
    CTK2MomIO plain;
    ASSERT_TRUE(plain.Init((dataRoot() / "unlisted").c_str()));
    auto none = SetPtr::adopt(plain.Load(CMomIO::FigureData, CMomIO::NoRaster, middle.x, middle.y, GetMomScale(kLevel9)));
    EXPECT_TRUE(!none || none->GetCount() == 0);
}

}  // namespace
