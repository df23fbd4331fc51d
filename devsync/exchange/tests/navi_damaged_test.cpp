// Damaged card files, laid out by hand: each is refused whole with empty records, never read past
// its bytes (the sanitized build runs these too).
#include "devsync/exchange/navi_files.h"

#include "devsync/exchange/tests/navi_test_support.h"
#include "testing/navi_exchange/navi_layout.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace devsync;
using torvek_testing::dataRoot;
using torvek_testing::navi::containerFile;
using torvek_testing::navi::Layout;
using torvek_testing::navi::plainFile;
using torvek_testing::navi::routeRecord;

// The head takes 48 bytes and two index entries of 16 follow, so the one record starts at 80 and
// the file ends at 80 + 564 = 644. The cases below count on these exact ends.
Layout goodPlainRoutes() {
    Layout f = plainFile("ROUT", "1.00", 16, 1, 564);
    routeRecord(f, 80, false, 1, "r", {{1, 2, "a"}, {3, 4, "b"}}, 2);
    return f;
}
// The container head takes 32 bytes and the body starts with its own 44: record count, record size
// and the offset of the first record, counted from the body. 32 + 44 puts the record at 76.
Layout goodContainerRoutes() {
    Layout f = containerFile("ROUT", 44 + 1188, 0);
    f.u32(32, 1).u32(36, 1188).u32(40, 44);
    routeRecord(f, 76, true, 0, "r", {{1, 2, "a"}, {3, 4, "b"}}, 2);
    return f;
}
// Two index entries of 32 end at 112 and two records of 92 follow, 296 bytes in all.
Layout goodPlainPoints() { return plainFile("PONT", "1.02", 32, 2, 92); }
Layout goodContainerPoints() {
    Layout f = containerFile("PONT", 44 + 2 * 216, 0);
    return f.u32(32, 2).u32(36, 216).u32(40, 44);
}
// Two index entries of 48 end at 144 and three records of 8 bring the file to 168. An offset of
// 145 thus overshoots the end by a single byte.
Layout goodPlainTrack() { return plainFile("TRAC", "1.00", 48, 3, 8); }
// The body is an index of 60 bytes with the point count at its byte 12, then 8 bytes a point: 84
// in all. A count of 4 would need 92.
Layout goodContainerTrack() { return containerFile("TRAC", 60 + 3 * 8, 0).u32(32 + 12, 3); }

enum Kind { Routes, Points, Tracks };

// The layout is held as a function, so each run builds a fresh file and no case sees the damage
// done by another.
struct Case {
    const char* what;
    Kind kind;
    bool container;
    std::function<Layout()> make;
    NaviRead result;
};

// Reads the bytes with the reader of the kind and reports through `empty` whether any record or
// name was left behind, so one loop can check all three file kinds.
NaviRead readAs(Kind kind, bool container, const std::vector<uint8_t>& bytes, bool& empty) {
    switch (kind) {
    case Routes: {
        NaviRouteFile f;
        NaviRead r = f.ReadBytes(bytes, container);
        empty = f.routes.empty();
        return r;
    }
    case Points: {
        NaviPointFile f;
        // Starts at a value that is no model, so a reader that leaves it alone on refusal shows up
        // as not empty.
        int model = 7;
        NaviRead r = f.ReadBytes(bytes, container, model);
        empty = f.size() == 0 && f.groupName.empty() && model == 0 && f.marks.empty() && f.pictures.empty();
        return r;
    }
    case Tracks: {
        NaviTrackFile f;
        NaviRead r = f.ReadBytes(bytes, container);
        empty = f.longitudes.empty() && f.latitudes.empty() && f.name.empty();
        return r;
    }
    }
    return NaviRead::Ok;
}

// The undamaged files come first: they prove the base is accepted, so a refusal further down comes
// from the one thing changed. Several values sit right at a limit, such as record size 565 where
// 564 fits exactly. Others would slip through 32-bit sums: first record 0xFFFFFF00 plus 1188 wraps
// to 932, which lies inside the 1264-byte file. A record size of zero would let any count fit, so
// a test of the total alone cannot refuse it.
const Case kCases[] = {
    {"good plain routes", Routes, false, goodPlainRoutes, NaviRead::Ok},
    {"good container routes", Routes, true, goodContainerRoutes, NaviRead::Ok},
    {"good plain points", Points, false, goodPlainPoints, NaviRead::Ok},
    {"good container points", Points, true, goodContainerPoints, NaviRead::Ok},
    {"good plain track", Tracks, false, goodPlainTrack, NaviRead::Ok},
    {"good container track", Tracks, true, goodContainerTrack, NaviRead::Ok},
    {"shorter than the plain head", Routes, false, [] { return goodPlainRoutes().resize(47); }, NaviRead::Damaged},
    {"empty file", Points, false, [] { return Layout(0, true); }, NaviRead::Damaged},
    {"shorter than the container head", Tracks, true, [] { return goodContainerTrack().resize(31); }, NaviRead::Damaged},
    {"wrong magic", Routes, false, [] { return goodPlainRoutes().raw(0, "RUOT"); }, NaviRead::WrongKind},
    {"wrong version", Tracks, false, [] { return goodPlainTrack().raw(4, "1.01"); }, NaviRead::WrongKind},
    {"wrong container magic", Points, true, [] { return goodContainerPoints().raw(4, "TRAC"); }, NaviRead::WrongKind},
    {"wrong container version", Routes, true, [] { return goodContainerRoutes().raw(8, "2.00"); }, NaviRead::WrongKind},
    {"record count past the end", Routes, false, [] { return goodPlainRoutes().u32(32, 2); }, NaviRead::Damaged},
    {"huge record count", Points, false, [] { return goodPlainPoints().u32(32, 0xFFFFFFFF); }, NaviRead::Damaged},
    {"record offset past the end", Tracks, false, [] { return goodPlainTrack().u32(40, 0x7FFFFFF0); }, NaviRead::Damaged},
    {"records end past the end", Tracks, false, [] { return goodPlainTrack().u32(40, 145); }, NaviRead::Damaged},
    {"record size past the end", Routes, false, [] { return goodPlainRoutes().u32(36, 565); }, NaviRead::Damaged},
    {"record size below the layout", Points, false, [] { return goodPlainPoints().u32(36, 91); }, NaviRead::Damaged},
    {"zero record size", Tracks, false, [] { return goodPlainTrack().u32(36, 0); }, NaviRead::Damaged},
    {"index offset past the end", Points, false, [] { return goodPlainPoints().u32(28, 400); }, NaviRead::Damaged},
    {"index entry below the layout", Tracks, false, [] { return goodPlainTrack().u32(24, 40); }, NaviRead::Damaged},
    {"route of 8 points", Routes, false, [] { return goodPlainRoutes().u16(84, 8); }, NaviRead::Damaged},
    {"container route of 8 points", Routes, true, [] { return goodContainerRoutes().u16(80, 8); }, NaviRead::Damaged},
    {"negative container point count", Routes, true, [] { return goodContainerRoutes().u16(80, 0xFFFF); }, NaviRead::Damaged},
    {"container body past the end", Points, true, [] { return goodContainerPoints().u16(26, 0xFFF0); }, NaviRead::Damaged},
    {"container route count past the end", Routes, true, [] { return goodContainerRoutes().u32(32, 2); }, NaviRead::Damaged},
    {"container route record size below", Routes, true, [] { return goodContainerRoutes().u32(36, 1000); }, NaviRead::Damaged},
    {"container first record past the end", Routes, true, [] { return goodContainerRoutes().u32(40, 0xFFFFFF00); }, NaviRead::Damaged},
    {"container slot count past the end", Points, true, [] { return goodContainerPoints().u32(32, 100); }, NaviRead::Damaged},
    {"container point record size below", Points, true, [] { return goodContainerPoints().u32(36, 200); }, NaviRead::Damaged},
    {"container track count past the end", Tracks, true, [] { return goodContainerTrack().u32(44, 4); }, NaviRead::Damaged},
    {"container track index cut", Tracks, true, [] { return goodContainerTrack().resize(80); }, NaviRead::Damaged},
};

TEST(NaviDamaged, RefusedWholeWithEmptyRecords) {
    for (const Case& c : kCases) {
        bool empty = false;
        // Copied into a local, so the bytes outlive the temporary layout they come from.
        const auto bytes = c.make().bytes();
        NaviRead result = readAs(c.kind, c.container, bytes, empty);
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result != NaviRead::Ok) {
            EXPECT_TRUE(empty) << c.what;
        }
    }
}

// The same files through the path readers, which pick the codec by the ending.
TEST(NaviDamaged, PathReadersAgree) {
    for (const Case& c : kCases) {
        // The ending has to match the family of the case, since the path readers are told nothing
        // else about it. Cases with the same ending overwrite one another's file.
        const char* ending = c.container ? "V01" : c.kind == Routes ? "ROT" : c.kind == Points ? "PNT" : "TRC";
        const auto path = dataRoot() / (std::string("f.") + ending);
        navi_test::writeBytes(path, c.make().bytes());
        NaviRead result;
        if (c.kind == Routes) {
            NaviRouteFile f;
            result = f.Read(path);
        } else if (c.kind == Points) {
            NaviPointFile f;
            int model = 0;
            result = f.Read(path, model);
        } else {
            NaviTrackFile f;
            result = f.Read(path);
        }
        EXPECT_EQ(result, c.result) << c.what;
    }
    NaviRouteFile f;
    // A file that cannot be opened has its own answer, apart from one that opens and proves
    // damaged.
    EXPECT_EQ(f.Read(dataRoot() / "missing.ROT"), NaviRead::NotRead);
}

// Full text fields carry no zero byte: each is taken whole and never read past.
TEST(NaviDamaged, FullFieldsTakenWhole) {
    Layout routes = goodPlainRoutes();
    // The start's name field ends where the goal's begins, with no zero between them, so a reader
    // that ran on would return S followed by G.
    routes.fill(80 + 28, 32, 'N').fill(80 + 388, 24, 'S').fill(80 + 388 + 24, 24, 'G');
    NaviRouteFile r;
    ASSERT_EQ(r.ReadBytes(routes.bytes(), false), NaviRead::Ok);
    EXPECT_EQ(r.routes[0].name, std::string(32, 'N'));
    EXPECT_EQ(r.routes[0].points()[0].name, std::string(24, 'S'));
    EXPECT_EQ(r.routes[0].points()[1].name, std::string(24, 'G'));

    Layout points = containerFile("PONT", 44 + 216, 0);
    points.u32(32, 1).u32(36, 216).u32(40, 44).fill(48, 24, 'g');
    // The name ends at byte 60 of the record, where the reading starts, so the name's length can
    // come from nothing but the field size.
    points.fill(76 + 36, 24, 'n').fill(76 + 84, 16, '1').u32(76 + 172, 2);
    points.raw(76 + 176, "\\NAVI_IMG\\SRAM_IMG\\TK0000001.jpg");  // 32 bytes, no zero
    NaviPointFile p;
    int model = 0;
    ASSERT_EQ(p.ReadBytes(points.bytes(), true, model), NaviRead::Ok);
    EXPECT_EQ(p.groupName, std::string(24, 'g'));
    EXPECT_EQ(p.names[0], std::string(24, 'n'));
    EXPECT_EQ(p.phones[0], std::string(16, '1'));
    // The card's backslashes come back as slashes, and the last character of the full 32-byte
    // field is kept.
    EXPECT_EQ(p.pictures[0], "/NAVI_IMG/SRAM_IMG/TK0000001.jpg");

    // The phone takes bytes 76 to 92 of the only record, and 112 + 92 = 204 is the end of the
    // file, so one step past this field would leave the buffer. The plain name field holds 22
    // bytes against 24 in a container.
    Layout plain = plainFile("PONT", "1.01", 32, 1, 92);
    plain.fill(52, 24, 'g').fill(112 + 32, 22, 'n').fill(112 + 76, 16, '2');
    // Reads into the object that still holds the container's point; the checks on entry 0 below
    // pass only if the old records were replaced.
    ASSERT_EQ(p.ReadBytes(plain.bytes(), false, model), NaviRead::Ok);
    EXPECT_EQ(p.groupName, std::string(24, 'g'));
    EXPECT_EQ(p.names[0], std::string(22, 'n'));
    EXPECT_EQ(p.phones[0], std::string(16, '2'));
}

}  // namespace
