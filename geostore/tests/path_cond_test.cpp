/*
 * Checks the cost tables a TKPathCond builds from its mode fields, and the object's stored form.
 * The tests set the modes first, let opCreateCost fill the link, turn and width tables, then read
 * single entries back. Custom tables can be handed in before or after that build, and for turn
 * costs the later step wins. The archive tests show that the version word is checked before the
 * remaining bytes are read.
 */
#include "geostore/path_cond.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Link costs by index when the modes keep their defaults. Entries 8 to 14 depend on highwayMode
// and entry 15 on ferryMode.
const std::vector<int> kStandardLinks = {30, 30, 60, 50, 50, 40, 40, 30, 100, 80, 70, 70, 70, 70, 70, 30};

std::vector<int> links(const TKPathCond& c) {
    std::vector<int> v;
    for (int i = 0; i < 16; ++i) v.push_back(c.opGetLinkCost(i));
    return v;
}
std::vector<int> widths(const TKPathCond& c) {
    return {c.opGetWidthCost(0), c.opGetWidthCost(1), c.opGetWidthCost(2), c.opGetWidthCost(3)};
}

TEST(PathCond, DefaultsAndStandardTables) {
    TKPathCond c;
    EXPECT_EQ(c.roadClass7Mode, 3);
    EXPECT_EQ(c.roadMode, 0);
    EXPECT_EQ(c.opGetLinkCost(0), 0);  // tables stay empty until built
    c.opCreateCost();
    EXPECT_EQ(links(c), kStandardLinks);
    EXPECT_EQ(widths(c), (std::vector<int>{13, 12, 11, 10}));
    // The indices sit on both sides of the steps in the table: cost falls from 255 to 150 between
    // 2 and 3, reaches 0 at 13, rises again to 40 at 25 and jumps from 120 to 255 between 28 and
    // 29.
    const struct { int index, cost; } turns[] = {{0, 255}, {2, 255}, {3, 150}, {12, 40}, {13, 0}, {16, 0},
                                                 {24, 0},  {25, 40}, {28, 120}, {29, 255}, {31, 255}};
    for (const auto& t : turns) EXPECT_EQ(c.opGetTurnCost(t.index), t.cost) << t.index;
}

TEST(PathCond, ModesSelectTheirTables) {
    TKPathCond c;
    c.highwayMode = 2;
    c.ferryMode = 1;
    c.opCreateCost();
    for (int i = 8; i <= 14; ++i) EXPECT_EQ(c.opGetLinkCost(i), 30) << i;
    EXPECT_EQ(c.opGetLinkCost(15), 80);
    EXPECT_EQ(c.opGetLinkCost(7), 30);

    // These modes shift the standard values instead of flattening them: entry 8 goes from 100 to
    // 120, entry 14 from 70 to 90, and entry 15 drops from 30 to 20.
    TKPathCond prefer;
    prefer.highwayMode = 1;
    prefer.ferryMode = 2;
    prefer.opCreateCost();
    EXPECT_EQ(prefer.opGetLinkCost(8), 120);
    EXPECT_EQ(prefer.opGetLinkCost(14), 90);
    EXPECT_EQ(prefer.opGetLinkCost(15), 20);

    TKPathCond unused;  // "not used" leaves the standard values of step 1
    unused.highwayMode = 3;
    unused.ferryMode = 3;
    unused.opCreateCost();
    EXPECT_EQ(links(unused), kStandardLinks);

    TKPathCond wide;
    wide.roadMode = 2;
    wide.opCreateCost();
    EXPECT_EQ(widths(wide), (std::vector<int>{16, 14, 12, 10}));
    EXPECT_EQ(wide.opGetTurnCost(0), 255);

    // Road mode 1 swaps the turn table but keeps the standard widths, the reverse of mode 2 above,
    // which spreads the widths and leaves turn 0 at 255.
    TKPathCond straight;
    straight.roadMode = 1;
    straight.opCreateCost();
    EXPECT_EQ(straight.opGetTurnCost(0), 150);
    EXPECT_EQ(straight.opGetTurnCost(14), 10);
    EXPECT_EQ(straight.opGetTurnCost(15), 0);
    EXPECT_EQ(straight.opGetTurnCost(17), 10);
    EXPECT_EQ(widths(straight), (std::vector<int>{13, 12, 11, 10}));
}

TEST(PathCond, CustomTables) {
    unsigned char custom[32];
    // Entry i holds i + 1, so a custom value can be told from a standard one: turn 5 reads 6 when
    // custom and 120 when standard.
    for (int i = 0; i < 32; ++i) custom[i] = static_cast<unsigned char>(i + 1);

    TKPathCond off;
    off.opCreateCost();
    off.opSetCustomTurnCost(custom);
    EXPECT_EQ(off.opGetTurnCost(5), 120);  // mode 0: ignored

    TKPathCond on;
    on.turnCostMode = 2;
    on.opCreateCost();
    on.opSetCustomTurnCost(custom);
    EXPECT_EQ(on.opGetTurnCost(5), 6);
    on.opCreateCost();  // road mode 0 writes the standard turn costs again
    EXPECT_EQ(on.opGetTurnCost(5), 120);

    // Here the custom table goes in before the build and entries 0 and 7 survive it. Entry 8 would
    // read 9 if the custom table reached that far.
    TKPathCond linksCustom;
    linksCustom.linkCostMode = 2;
    linksCustom.opSetCustomLinkCost(custom);
    linksCustom.opCreateCost();
    EXPECT_EQ(linksCustom.opGetLinkCost(0), 1);
    EXPECT_EQ(linksCustom.opGetLinkCost(7), 8);
    EXPECT_EQ(linksCustom.opGetLinkCost(8), 100);  // the highway mode still sets its entries
    EXPECT_EQ(linksCustom.opGetLinkCost(15), 30);
}

TEST(PathCond, NibblesAreSigned) {
    TKPathCond c;
    c.SetLowValue(-3);
    c.SetHighValue(5);
    EXPECT_EQ(c.GetLowValue(), -3);
    EXPECT_EQ(c.GetHighValue(), 5);
    // The low value fills bits 0 to 3 and the high value bits 4 to 7: -3 is 0xD in four bits, 5 is
    // 0x5, together 0x5D. Reading must extend the sign, or -3 would come back as 13.
    EXPECT_EQ(c.nibbles, 0x5D);
    c.SetLowValue(2);
    EXPECT_EQ(c.GetLowValue(), 2);
    EXPECT_EQ(c.GetHighValue(), 5);
}

TEST(PathCond, ArchiveFormIsThirteenBytes) {
    TKPathCond c;
    c.roadMode = 1;
    c.turnCostMode = 2;
    c.linkCostMode = 0;
    c.hierarchyMode = 2;
    c.highwayMode = 1;
    c.ferryMode = 2;
    c.roadClass7Mode = 0;
    c.SetLowValue(-3);
    c.SetHighValue(7);
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        c.Serialize(ar);
        ar.flush();
    }
    // A four-byte little-endian version 1 comes first, then the seven modes in the order set
    // above, one byte each. The nibbles are not stored packed: each takes a full signed byte, so
    // -3 becomes 0xFD.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 1, 2, 0, 2, 1, 2, 0, 0xFD, 7};
    EXPECT_EQ(std::vector<uint8_t>(stream.bytes().begin(), stream.bytes().end()), expected);

    TKPathCond loaded;
    framework::ByteViewStream in(stream.bytes());
    framework::Archive ar(in, framework::Archive::Mode::Load);
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.roadMode, 1);
    EXPECT_EQ(loaded.turnCostMode, 2);
    EXPECT_EQ(loaded.hierarchyMode, 2);
    EXPECT_EQ(loaded.ferryMode, 2);
    EXPECT_EQ(loaded.roadClass7Mode, 0);
    EXPECT_EQ(loaded.GetLowValue(), -3);
    EXPECT_EQ(loaded.GetHighValue(), 7);
}

TEST(PathCond, OtherVersionsAndShortArchivesChangeNothing) {
    // Every byte after the version would set a field to 1, so a loader that ignored the version
    // would change roadMode from 0.
    const std::vector<uint8_t> version2 = {2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    TKPathCond c;
    framework::ByteViewStream in(std::span<const uint8_t>(version2.data(), version2.size()));
    framework::Archive ar(in, framework::Archive::Mode::Load);
    c.Serialize(ar);
    EXPECT_EQ(c.roadMode, 0);
    EXPECT_EQ(c.roadClass7Mode, 3);
    EXPECT_EQ(in.position(), 4u);  // nothing read after the version word

    // The version is accepted and the byte for roadMode is present, but six of the nine value
    // bytes are lacking. That roadMode is still 0 after the throw means it is not assigned as soon
    // as its byte is read.
    const std::vector<uint8_t> truncated = {1, 0, 0, 0, 1, 1, 1};
    TKPathCond d;
    framework::ByteViewStream shortIn(std::span<const uint8_t>(truncated.data(), truncated.size()));
    framework::Archive shortAr(shortIn, framework::Archive::Mode::Load);
    EXPECT_THROW(d.Serialize(shortAr), framework::ArchiveException);
    EXPECT_EQ(d.roadMode, 0);
}

}  // namespace
