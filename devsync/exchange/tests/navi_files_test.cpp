// The exchange files: the writer's bytes compared with files laid out by hand from the tables, the
// readers over hand-made files, round trips through both families, and the route operations.
#include "devsync/exchange/navi_files.h"

#include "devsync/exchange/tests/navi_test_support.h"
#include "testing/navi_exchange/navi_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace devsync;
using torvek_testing::dataRoot;
using torvek_testing::navi::containerFile;
using torvek_testing::navi::Layout;
using torvek_testing::navi::plainFile;
using torvek_testing::navi::routeRecord;
using torvek_testing::navi::TablePoint;

// Builds the route through insert, as a caller must: that is where the kinds are set and where a
// point beyond the seventh is refused. The answer is not checked here, so a longer list is
// silently cut to seven.
NaviRoute makeRoute(const std::string& name, const std::vector<NaviRoutePoint>& points) {
    NaviRoute route;
    route.name = name;
    for (const auto& p : points) route.insert(route.points().size(), p);
    return route;
}

// The date bytes of a route record at 10:20:30 on Saturday 26 February 2000.
void routeDate(Layout& f, std::size_t at) {
    // Century and year stand in separate bytes, 20 and 0 for 2000, then month, day, weekday with
    // Saturday as 6, hour, minute and second. These are plain binary numbers, unlike the coded
    // dates of the point and track files.
    const uint8_t date[8] = {20, 0, 2, 26, 6, 10, 20, 30};
    for (std::size_t i = 0; i < 8; ++i) f.u8(at + i, date[i]);
}

TEST(NaviRouteFile, PlainWriterMatchesLayout) {
    navi_test::FixedWriteTime time;
    NaviRouteFile file;
    file.routes.push_back(makeRoute("R1", {{"S", 100, 200}, {"V", 300, 400}, {"G", -500, 600}}));
    file.routes.push_back(makeRoute("R2", {{"A", 1, 2}, {"B", 3, 4}}));
    const auto path = dataRoot() / "TK000001.ROT";
    ASSERT_EQ(file.Write(kNaviModel1, path), 1);

    // Two index entries of 16 bytes follow the 48-byte head, so the records start at 80 and at 80
    // + 564 = 644.
    Layout expected = plainFile("ROUT", "1.00", 16, 2, 564);
    // Both index entries carry the route count in their first four bytes.
    expected.u32(48, 2).u32(64, 2);
    routeRecord(expected, 80, false, 1, "R1", {{100, 200, "S"}, {300, 400, "V"}, {-500, 600, "G"}}, 3);
    routeRecord(expected, 644, false, 2, "R2", {{1, 2, "A"}, {3, 4, "B"}}, 2);
    for (std::size_t at : {80u, 644u}) {
        expected.u16(at + 10, 1).u16(at + 16, 1);
        routeDate(expected, at + 20);
    }
    auto written = navi_test::fileBytes(path);
    // 48 + 2 * 16 + 2 * 564 = 1208: a plain file holds just the routes it was given, with no spare
    // slots.
    EXPECT_EQ(written.size(), 1208u);
    EXPECT_EQ(written, expected.bytes());
    // Models 1 and 2 share the plain route format, so the second write over the same path must
    // give the same bytes.
    EXPECT_EQ(file.Write(kNaviModel2, path), 1);
    EXPECT_EQ(navi_test::fileBytes(path), expected.bytes());
}

TEST(NaviRouteFile, ContainerWriterMatchesLayout) {
    navi_test::FixedWriteTime time;
    NaviRouteFile file;
    file.routes.push_back(makeRoute("R1", {{"S", 100, 200}, {"V", 300, 400}, {"G", -500, 600}}));
    file.routes.push_back(makeRoute("R2", {{"A", 1, 2}, {"B", 3, 4}}));
    const auto path = dataRoot() / "TK000001.V01";
    ASSERT_EQ(file.Write(kNaviModel3, path), 1);

    // The body has room for eleven routes whatever the number in use: 44 + 11 * 1188 = 13112. With
    // the 32-byte head and the tail of 1196 the file takes 14340 bytes.
    Layout expected = containerFile("ROUT", 13112, 1196);
    expected.u32(32, 2).u32(36, 1188).u32(40, 44).u32(44, 2).raw(48, "\\ROUTE");
    const std::size_t first = 32 + 44;
    // Records are numbered from 0 in a container, but from 1 in the plain file above.
    routeRecord(expected, first, true, 0, "R1", {{100, 200, "S"}, {300, 400, "V"}, {-500, 600, "G"}}, 3);
    routeRecord(expected, first + 1188, true, 1, "R2", {{1, 2, "A"}, {3, 4, "B"}}, 2);
    for (std::size_t at : {first, first + 1188}) {
        expected.u16(at + 140, 1).u16(at + 146, 1);
        routeDate(expected, at + 152);
    }
    auto written = navi_test::fileBytes(path);
    EXPECT_EQ(written.size(), 14340u);
    // The tail starts at 32 + 13112 = 13144. This checks the hand-made layout itself, so the
    // comparison below does not rest on a wrong head.
    EXPECT_EQ(expected.readU16(30), 13144u);
    EXPECT_EQ(written, expected.bytes());  // the nine unused slots and the tail all zero
}

TEST(NaviRouteFile, ReadsHandMadeRecordsInTableOrder) {
    for (bool container : {false, true}) {
        // This container has two slots, not the eleven the writer makes, so the reader has to go
        // by the counts in the file.
        Layout f = container ? containerFile("ROUT", 44 + 2 * 1188, 1196) : plainFile("ROUT", "1.00", 16, 2, 564);
        const std::size_t first = container ? 76 : 80, size = container ? 1188 : 564;
        if (container) f.u32(32, 2).u32(36, 1188).u32(40, 44);
        // Names are CP932 in the file and UTF-8 once read; the escaped bytes are the ルート expected
        // below.
        routeRecord(f, first, container, 1, "\x83\x8B\x81\x5B\x83\x67", {{10, 20, "S"}, {30, 40, "V1"}, {50, 60, "V2"}, {70, 80, "G"}}, 4);
        routeRecord(f, first + size, container, 2, "two", {{-1, -2, "\x8E\xA9\x91\xEE"}, {3, 4, "G"}}, 2);
        NaviRouteFile file;
        ASSERT_EQ(file.ReadBytes(f.bytes(), container), NaviRead::Ok) << container;
        ASSERT_EQ(file.routes.size(), 2u);
        const NaviRoute& r = file.routes[0];
        EXPECT_EQ(r.name, "ルート");
        EXPECT_EQ(r.complete, 1);
        ASSERT_EQ(r.points().size(), 4u);
        EXPECT_EQ(r.viaCount(), 2);
        // The last number is the kind: 1 for the start, 2 for a via point, 3 for the goal. The
        // vias must come back between start and goal in their own order.
        const NaviRoutePoint want[] = {{"S", 10, 20, 1}, {"V1", 30, 40, 2}, {"V2", 50, 60, 2}, {"G", 70, 80, 3}};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.points()[i], want[i]) << i;
        const NaviRoute& two = file.routes[1];
        ASSERT_EQ(two.points().size(), 2u);
        // Two points are a start and a goal, so the via count, points less two, is zero.
        EXPECT_EQ(two.viaCount(), 0);
        EXPECT_EQ(two.points()[0], (NaviRoutePoint{"自宅", -1, -2, 1}));
        EXPECT_EQ(two.points()[1], (NaviRoutePoint{"G", 3, 4, 3}));
    }
}

// NavPilot picks the codec by the ending in any case and keeps at most seven points.
TEST(NaviRouteFile, ReadsByEndingInAnyCase) {
    navi_test::FixedWriteTime time;
    NaviRouteFile out;
    // Eight points are offered and insert refuses the last, which leaves the "g" point as the
    // goal.
    out.routes.push_back(makeRoute("r", {{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}, {"d", 4, 4}, {"e", 5, 5},
                                        {"f", 6, 6}, {"g", 7, 7}, {"h", 8, 8}}));
    ASSERT_EQ(out.routes[0].points().size(), 7u);
    // The model decides what is written and the ending decides which codec reads it, so the two
    // can disagree on purpose. An ending no reader knows gives NotRead even though the file is
    // there.
    struct Case {
        const char* name;
        int model;
        NaviRead result;
    } cases[] = {
        {"a.ROT", 1, NaviRead::Ok}, {"b.rot", 1, NaviRead::Ok}, {"c.Rot", 2, NaviRead::Ok},
        {"d.V01", 3, NaviRead::Ok}, {"e.v01", 3, NaviRead::Ok}, {"f.rml", 1, NaviRead::NotRead},
        {"g.V01", 1, NaviRead::WrongKind},  // a plain file under a container's ending
    };
    for (const Case& c : cases) {
        ASSERT_EQ(out.Write(c.model, dataRoot() / c.name), 1);
        NaviRouteFile in;
        // One stale route is put in first: a good read must replace it, not append to it, and a
        // failed read must clear it.
        in.routes.push_back(NaviRoute{});
        EXPECT_EQ(in.Read(dataRoot() / c.name), c.result) << c.name;
        if (c.result == NaviRead::Ok) {
            ASSERT_EQ(in.routes.size(), 1u);
            EXPECT_EQ(in.routes[0].points(), out.routes[0].points()) << c.name;
        } else {
            EXPECT_TRUE(in.routes.empty()) << c.name;
        }
    }
}

TEST(NaviRoute, Operations) {
    // Each step acts on the route left by the step before; names spell the order afterwards.
    struct Step {
        char op;  // i insert (at index, name), u move up, d move down, r remove
        std::size_t index;
        const char* name;
        int answer;
        // The names in route order after the step, one letter a point.
        const char* order;
        // The kinds in the same order. They belong to the place, not to the point: moving C up
        // turns ACB into CAB while the kinds stay 123. A lone point counts as a start.
        const char* kinds;
        int vias;
    } steps[] = {
        {'i', 0, "A", 1, "A", "1", 0},
        {'i', 1, "B", 1, "AB", "13", 0},
        {'r', 0, "", 0, "AB", "13", 0},        // a 2-point route keeps both
        {'i', 1, "C", 1, "ACB", "123", 1},
        {'u', 0, "", 0, "ACB", "123", 1},      // move up at 0 does nothing
        {'d', 2, "", 0, "ACB", "123", 1},      // move down at the end does nothing
        {'u', 1, "", 1, "CAB", "123", 1},
        {'d', 1, "", 1, "CBA", "123", 1},
        {'i', 3, "D", 1, "CBAD", "1223", 2},
        {'i', 0, "E", 1, "ECBAD", "12223", 3},
        {'i', 5, "F", 1, "ECBADF", "122223", 4},
        {'i', 2, "G", 1, "ECGBADF", "1222223", 5},
        {'i', 0, "H", 0, "ECGBADF", "1222223", 5},  // an eighth point is refused
        {'r', 0, "", 1, "CGBADF", "122223", 4},     // start removed
        {'r', 5, "", 1, "CGBAD", "12223", 3},       // goal removed
        {'r', 2, "", 1, "CGAD", "1223", 2},         // via removed
        {'r', 9, "", 0, "CGAD", "1223", 2},
        {'d', 0, "", 1, "GCAD", "1223", 2},
    };
    NaviRoute route;
    for (const Step& s : steps) {
        int answer = 0;
        switch (s.op) {
        // The kind goes in as 0, so each kind seen below was set by the route. An index equal to
        // the size appends: F at 5 becomes the goal of ECBAD and turns D into a via.
        case 'i': answer = route.insert(s.index, {s.name, 0, 0, 0}); break;
        case 'u': answer = route.moveUp(s.index); break;
        case 'd': answer = route.moveDown(s.index); break;
        case 'r': answer = route.remove(s.index); break;
        }
        std::string order, kinds;
        for (const auto& p : route.points()) {
            order += p.name;
            kinds += static_cast<char>('0' + p.kind);
        }
        // Labels a failure with its step, such as i1B, since all steps share the checks below.
        SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.index) + s.name);
        EXPECT_EQ(answer, s.answer);
        EXPECT_EQ(order, s.order);
        EXPECT_EQ(kinds, s.kinds);
        EXPECT_EQ(route.viaCount(), s.vias);
    }
}

// Three points chosen to differ: one with each text filled and no sound, one with full-width
// letters, no phone and a longitude below zero, one with no reading. The numbers after the phone
// are mark, 3-D mark, sound, longitude and latitude.
NaviPointFile threePoints() {
    NaviPointFile f;
    f.groupName = "グループ";
    f.add("自宅", "じたく", "03-1234-5678", 12, 5, kNaviNoSound, 33000000, 9000000);
    f.add("ＡＢ", "えき", "", 1, 0, 3, -1, 2);
    f.add("回避地1", "", "0123456789", 49, 34, 6, 5, 6);
    return f;
}

// The plain point record of the first point, laid out by hand.
void firstPointRecord(Layout& f, std::size_t at, bool v102) {
    f.u16(at, 0);
    // Version 1.02 splits the two bytes of the mark: the first holds the 3-D mark, the second the
    // mark. In 1.01 both make one number, high byte first, so 12 lands in byte 3 either way.
    if (v102) f.u8(at + 2, 5).u8(at + 3, 12);
    else f.u16(at + 2, 12);
    // 0xFFFF is how "no sound" is stored.
    f.u16(at + 4, 0xFFFF);
    f.u32(at + 8, navi_test::kDate).u32(at + 12, navi_test::kTime).u32(at + 16, navi_test::kDate);
    f.u32(at + 20, navi_test::kTime).u32(at + 24, 33000000).u32(at + 28, 9000000);
    // The reading is in the device's one-byte code, second CP932 byte plus 0x65 modulo 256: じ is
    // 82 B6, and B6 + 65 = 11B, which leaves 1B.
    f.raw(at + 32, "\x8E\xA9\x91\xEE").raw(at + 54, "\x1B\x22\x12").raw(at + 76, "03-1234-5678");
}

TEST(NaviPointFile, PlainWriterMatchesLayout) {
    navi_test::FixedWriteTime time;
    for (int model : {1, 2}) {
        NaviPointFile points = threePoints();
        const auto path = dataRoot() / "TK000001.PNT";
        ASSERT_EQ(points.Write(model, path), 1);
        auto written = navi_test::fileBytes(path);
        // 48 for the head, 2 * 32 for the index and 3 * 92 for the records make 388, and the size
        // estimate has to agree with the file.
        ASSERT_EQ(written.size(), 388u);
        EXPECT_EQ(points.EstimateSize(model), 388u);
        // The version alone tells models 1 and 2 apart, and the read below gets the model back
        // from it.
        Layout expected = plainFile("PONT", model == 1 ? "1.01" : "1.02", 32, 3, 92);
        for (std::size_t e : {48u, 80u}) expected.u32(e, 3).raw(e + 4, "\x83\x4F\x83\x8B\x81\x5B\x83\x76");
        firstPointRecord(expected, 112, model == 2);
        Layout got(0, true);
        // Takes the written bytes up to 112 + 92 = 204, the end of the first record; the expected
        // layout has no later records filled in and is cut to the same length.
        got.raw(0, std::string_view(reinterpret_cast<const char*>(written.data()), 204));
        EXPECT_EQ(got.bytes(), expected.resize(204).bytes()) << model;  // head, index, first record
        // Plain files store the high byte first, so a small number shows in the second byte of its
        // field.
        EXPECT_EQ(written[204 + 1], 1);                                    // second point numbered 1
        EXPECT_EQ(written[204 + 5], 3);                                    // sound 3 as 00 03

        NaviPointFile back;
        int found = 0;
        ASSERT_EQ(back.Read(path, found), NaviRead::Ok);
        EXPECT_EQ(found, model);
        EXPECT_EQ(back.groupName, "グループ");
        EXPECT_EQ(back.names, points.names);
        EXPECT_EQ(back.readings, (std::vector<std::string>{"じたく", "えき", ""}));
        EXPECT_EQ(back.phones, points.phones);
        EXPECT_EQ(back.marks, points.marks);
        // A 1.01 record has no room for the 3-D mark, so it is lost on the way and reads back as
        // 0.
        EXPECT_EQ(back.marks3d, (model == 1 ? std::vector<int32_t>{0, 0, 0} : points.marks3d));
        EXPECT_EQ(back.sounds, points.sounds);
        EXPECT_EQ(back.longitudes, points.longitudes);
        EXPECT_EQ(back.latitudes, points.latitudes);
        EXPECT_EQ(back.pictures, (std::vector<std::string>{"", "", ""}));
    }
}

TEST(NaviPointFile, ContainerWithPicture) {
    navi_test::FixedWriteTime time;
    NaviPointFile points = threePoints();
    const auto card = dataRoot() / "card";
    // The writer puts a link file next to the picture, so this folder must be there first. The
    // picture itself is not made, and the write still succeeds.
    std::filesystem::create_directories(card / "NAVI_IMG" / "SRAM_IMG");
    points.pictures[1] = (card / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg").string();
    const auto path = card / "TK000001.V01";
    ASSERT_EQ(points.Write(kNaviModel3, path), 1);
    // The size does not depend on the number of points: 32 + 44 + 100 * 216 + 224 = 21900.
    EXPECT_EQ(points.EstimateSize(kNaviModel3), 21900u);
    auto written = navi_test::fileBytes(path);
    ASSERT_EQ(written.size(), 21900u);

    Layout head = containerFile("PONT", 21644, 224);
    // The body head gives the 100 slots at 32 and the points in use, 3, at 44.
    head.u32(32, 100).u32(36, 216).u32(40, 44).u32(44, 3).raw(48, "\x83\x4F\x83\x8B\x81\x5B\x83\x76");
    EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().begin() + 76, written.begin()));
    EXPECT_EQ(head.readU16(30), 21676u);
    int unused = 0;
    for (std::size_t slot = 0; slot < 100; ++slot) {
        const uint8_t* at = written.data() + 76 + slot * 216;
        // A slot is unused when its number is 0xFFFF, and the rest of it must then be zero. The
        // sound field of a used slot can hold 0xFFFF too, so the test looks at the first two bytes
        // alone.
        if (at[0] == 0xFF && at[1] == 0xFF) {
            ++unused;
            EXPECT_TRUE(std::all_of(at + 2, at + 216, [](uint8_t b) { return b == 0; }));
        }
    }
    EXPECT_EQ(unused, 97);
    const uint8_t* first = written.data() + 76;
    EXPECT_EQ(first[2], 5);    // 3-D mark
    EXPECT_EQ(first[6], 12);   // mark
    EXPECT_EQ(first[8], 0xFF);
    EXPECT_EQ(first[9], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 60), 3), "\x1B\x22\x12");
    const uint8_t* second = written.data() + 76 + 216;
    // 2 at byte 172 marks a slot with a picture on the card. The path after it starts at the
    // card's root, with the folder above cut off and backslashes as separators.
    EXPECT_EQ(second[172], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 176)), "\\NAVI_IMG\\SRAM_IMG\\TK000001.jpg");

    // The link file is a container of its own with the picture's name and the ending CTL: 32 bytes
    // of head, a body of 4 holding the number 1, and a tail of 16.
    Layout link = containerFile("PCLK", 4, 16);
    link.u32(32, 1);
    EXPECT_EQ(navi_test::fileBytes(card / "NAVI_IMG" / "SRAM_IMG" / "TK000001.CTL"), link.bytes());
    EXPECT_EQ(link.size(), 52u);

    NaviPointFile back;
    int found = 0;
    ASSERT_EQ(back.Read(path, found), NaviRead::Ok);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(back.names, points.names);
    EXPECT_EQ(back.marks3d, points.marks3d);
    EXPECT_EQ(back.sounds, points.sounds);
    // The path comes back relative to the card, not as the full path that was written.
    EXPECT_EQ(back.pictures, (std::vector<std::string>{"", "/NAVI_IMG/SRAM_IMG/TK000001.jpg", ""}));
    EXPECT_FALSE(back.pictureOnMainMedia());
}

TEST(NaviPointFile, ContainerPictureKinds) {
    // Six slots try the picture kinds: 1 raises the main-media flag and gives no path, 2 and 3
    // give the path if it stays inside the picture folder, and 4 gives none.
    Layout f = containerFile("PONT", 44 + 6 * 216, 224);
    f.u32(32, 6).u32(36, 216).u32(40, 44).u32(44, 6);
    struct Slot {
        uint32_t kind;
        const char* ref;
        const char* picture;
    } slots[] = {
        {1, "", ""},
        {1, "", ""},
        {3, "\\NAVI_IMG\\SRAM_IMG\\TK000007.jpg", "/NAVI_IMG/SRAM_IMG/TK000007.jpg"},
        {2, "\\NAVI_IMG\\SRAM_IMG\\..\\..\\etc\\x", ""},  // must not leave the picture folder
        {4, "\\NAVI_IMG\\SRAM_IMG\\TK000009.jpg", ""},
        {2, "\\navi_img\\Sram_Img\\TK000010.jpg", "/navi_img/Sram_Img/TK000010.jpg"},  // any case
    };
    for (std::size_t i = 0; i < 6; ++i) {
        std::size_t at = 76 + i * 216;
        // The name uses the 0x85 row for single-byte letters: 85 60 is 60 - 1F = 41, "A", and 85
        // 81 is 81 - 20 = 61, "a".
        f.u16(at, static_cast<uint16_t>(i)).raw(at + 36, "\x85\x60\x85\x81").u32(at + 172, slots[i].kind);
        f.raw(at + 176, slots[i].ref);
    }
    NaviPointFile points;
    int model = 0;
    ASSERT_EQ(points.ReadBytes(f.bytes(), true, model), NaviRead::Ok);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_TRUE(points.pictureOnMainMedia());  // one flag, however many slots
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(points.pictures[i], slots[i].picture) << i;
        EXPECT_EQ(points.names[i], "Aa");
    }
}

TEST(NaviPointFile, OtherVersionsAndKindsReadNothing) {
    navi_test::FixedWriteTime time;
    // "1.01x" begins with a version that is accepted, so the whole field has to match and not just
    // its first four characters.
    for (const char* version : {"1.00", "1.03", "1.01x", ""}) {
        Layout f = plainFile("PONT", version, 32, 1, 92);
        NaviPointFile points;
        // Not a model number, so the 0 checked below must have been set by the refused read.
        int model = 9;
        EXPECT_EQ(points.ReadBytes(f.bytes(), false, model), NaviRead::WrongKind) << version;
        EXPECT_EQ(model, 0);
        EXPECT_EQ(points.size(), 0u);
    }
    NaviRouteFile routes;
    routes.routes.push_back(makeRoute("r", {{"a", 1, 1}, {"b", 2, 2}}));
    // The ending sends these files to the point codecs, where the kind written in the head has to
    // stop them.
    ASSERT_EQ(routes.Write(kNaviModel1, dataRoot() / "route.PNT"), 1);
    ASSERT_EQ(routes.Write(kNaviModel3, dataRoot() / "route.V01"), 1);
    // Starts out filled, to show that a refused read clears the old points and the group name.
    NaviPointFile points = threePoints();
    int model = 9;
    EXPECT_EQ(points.Read(dataRoot() / "route.PNT", model), NaviRead::WrongKind);
    EXPECT_EQ(points.Read(dataRoot() / "route.V01", model), NaviRead::WrongKind);
    EXPECT_EQ(model, 0);
    EXPECT_EQ(points.size(), 0u);
    EXPECT_TRUE(points.groupName.empty());
}

TEST(NaviTrackFile, PlainAndContainer) {
    navi_test::FixedWriteTime time;
    NaviTrackFile track;
    track.name = "走行";
    track.longitudes = {33000000, -7, 0};
    // -268435456 * 8 is exactly -2147483648, the lowest 32-bit value, so this latitude is the
    // smallest a record can hold.
    track.latitudes = {9000000, -268435456, 1};
    const auto plain = dataRoot() / "TK000001.TRC";
    ASSERT_EQ(track.Write(kNaviModel1, plain), 1);
    Layout expected = plainFile("TRAC", "1.00", 48, 3, 8);
    for (std::size_t e : {48u, 96u}) {
        // An index entry holds the point count, then the number of the last point, one less, then
        // the date and time of writing.
        expected.u32(e + 4, 3).u32(e + 12, 2).u32(e + 16, navi_test::kDate).u32(e + 20, navi_test::kTime);
        expected.raw(e + 24, "\x91\x96\x8D\x73");
    }
    // Values are stored times 8, and a longitude has 1 added: 33000000 * 8 + 1 = 264000001. A
    // latitude has nothing added: 9000000 * 8 = 72000000.
    expected.u32(144, 264000001).u32(148, 72000000);
    // -7 is stored as -55. Reading it back has to round down: -55 / 8 cut toward zero would give
    // -6.
    expected.u32(152, static_cast<uint32_t>(-56 + 1)).u32(156, 0x80000000u);
    expected.u32(160, 1).u32(164, 8);
    EXPECT_EQ(navi_test::fileBytes(plain), expected.bytes());

    const auto container = dataRoot() / "TK000001.v01";
    ASSERT_EQ(track.Write(kNaviModel3, container), 1);
    // Head 32, index 60, three points of 8 bytes and a tail of 84.
    EXPECT_EQ(navi_test::fileBytes(container).size(), 32 + 60 + 24 + 84u);
    for (const auto& path : {plain, container}) {
        NaviTrackFile back;
        ASSERT_EQ(back.Read(path), NaviRead::Ok) << path;
        EXPECT_EQ(back.name, track.name);
        EXPECT_EQ(back.longitudes, track.longitudes);
        EXPECT_EQ(back.latitudes, track.latitudes);
    }
}

TEST(NaviTrackFile, ContainerSizes) {
    navi_test::FixedWriteTime time;
    NaviTrackFile track;
    track.longitudes.assign(600, 1);
    track.latitudes.assign(600, 2);
    const auto path = dataRoot() / "t.V01";
    ASSERT_EQ(track.Write(kNaviModel3, path), 1);
    Layout f(0, false);
    auto bytes = navi_test::fileBytes(path);
    f.raw(0, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The body is 60 + 600 * 8 = 4860 bytes, and the tail follows at 32 + 4860 = 4892.
    EXPECT_EQ(f.readU16(24), 4860u);
    EXPECT_EQ(f.readU16(28), 84u);
    EXPECT_EQ(f.readU16(30), 4892u);
    EXPECT_EQ(f.size(), 4892u + 84u);
    EXPECT_EQ(f.readU32(32), navi_test::kDate);
    EXPECT_EQ(f.readU32(44), 600u);
    EXPECT_EQ(f.readU32(48), 600u);
    EXPECT_EQ(f.readU32(56), 599u);
    // The first point starts at 32 + 60 = 92, and longitude 1 is stored as 1 * 8 + 1 = 9.
    EXPECT_EQ(f.readU32(92), 9u);

    // The tail's offset has two bytes, at 30, right before the body at 32. It cannot pass 65535,
    // so a container can hold only so many points. One too many is refused before any file
    // appears.
    track.longitudes.assign(kNaviContainerTrackPoints + 1, 1);
    track.latitudes.assign(kNaviContainerTrackPoints + 1, 1);
    EXPECT_EQ(track.Write(kNaviModel3, dataRoot() / "big.V01"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataRoot() / "big.V01"));
    EXPECT_EQ(track.Write(kNaviModel1, dataRoot() / "big.TRC"), 1);  // plain files have no such field
}

TEST(NaviWriters, AnswerZeroOnFailure) {
    navi_test::FixedWriteTime time;
    NaviRouteFile routes;
    routes.routes.push_back(makeRoute("r", {{"a", 1, 1}, {"b", 2, 2}}));
    NaviPointFile points = threePoints();
    NaviTrackFile track;
    track.longitudes = {1};
    track.latitudes = {1};
    const auto missing = dataRoot() / "no-such-folder" / "x.ROT";
    EXPECT_EQ(routes.Write(1, missing), 0);
    EXPECT_EQ(points.Write(3, missing), 0);
    EXPECT_EQ(track.Write(2, missing), 0);
    // Models run from 1 to 3; the values on either side and a negative one are refused by the
    // writers, and the size estimate answers 0.
    for (int model : {0, 4, -1}) {
        EXPECT_EQ(routes.Write(model, dataRoot() / "m.ROT"), 0);
        EXPECT_EQ(points.Write(model, dataRoot() / "m.PNT"), 0);
        EXPECT_EQ(track.Write(model, dataRoot() / "m.TRC"), 0);
        EXPECT_EQ(points.EstimateSize(model), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(dataRoot() / "m.ROT"));
    // Ten copies join the first route and fill the eleven slots of a container exactly; the next
    // one is refused.
    for (int i = 0; i < 10; ++i) routes.routes.push_back(routes.routes[0]);
    EXPECT_EQ(routes.Write(3, dataRoot() / "11.V01"), 1);
    routes.routes.push_back(routes.routes[0]);
    EXPECT_EQ(routes.Write(3, dataRoot() / "12.V01"), 0);
    while (points.size() < 101) points.add("p", "", "", 0, 0, kNaviNoSound, 0, 0);
    // A container has 100 point slots, and the 101st point makes the whole write fail instead of
    // being dropped.
    EXPECT_EQ(points.Write(3, dataRoot() / "101.V01"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataRoot() / "101.V01"));
    // A failed write leaves the file that was there untouched.
    const auto kept = dataRoot() / "kept.V01";
    navi_test::writeBytes(kept, {1, 2, 3});
    EXPECT_EQ(points.Write(3, kept), 0);
    EXPECT_EQ(navi_test::fileBytes(kept), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(NaviDateCodes, HexadecimalCodedDecimal) {
    // Each decimal digit takes one hexadecimal digit, so the code reads like the date. The time
    // code has the same form with its lowest byte left at zero.
    EXPECT_EQ(naviDateCode(2000, 2, 26), 0x20000226u);
    EXPECT_EQ(naviDateCode(1999, 12, 31), 0x19991231u);
    EXPECT_EQ(naviTimeCode(10, 20, 30), 0x10203000u);
    EXPECT_EQ(naviTimeCode(23, 59, 59), 0x23595900u);
    EXPECT_EQ(naviTimeCode(0, 0, 0), 0u);
}

}  // namespace

namespace {

// Texts longer than their fields are cut at a character boundary, never written past the field.
TEST(NaviWriters, CutLongTextsToTheirFields) {
    navi_test::FixedWriteTime time;
    const std::string kanji16 = "地図地図地図地図地図地図地図地図";  // 32 CP932 bytes
    struct Case {
        std::string name;
        // Counted in UTF-8, where a kanji takes three bytes: 45 bytes are 15 kanji. In CP932 the
        // "A" and those 15 take 31 bytes, and a 16th would end at 33, past the field of 32.
        std::string readBack;
    } cases[] = {
        {kanji16 + "地", kanji16},
        {"A" + kanji16, "A" + kanji16.substr(0, 45)},  // 31 bytes: the 16th kanji would not fit
        {std::string(40, 'x'), std::string(32, 'x')},
    };
    for (const Case& c : cases) {
        NaviRouteFile out;
        // The same text also names the start point, whose field is shorter at 24 bytes, so one
        // write tests two cuts.
        out.routes.push_back(makeRoute(c.name, {{c.name, 1, 1}, {"b", 2, 2}}));
        const auto path = dataRoot() / "cut.ROT";
        ASSERT_EQ(out.Write(kNaviModel1, path), 1);
        auto bytes = navi_test::fileBytes(path);
        ASSERT_EQ(bytes.size(), 48u + 32 + 564);
        NaviRouteFile in;
        ASSERT_EQ(in.Read(path), NaviRead::Ok);
        EXPECT_EQ(in.routes[0].name, c.readBack) << c.name;
        // Only the first three bytes are compared, one whole kanji in UTF-8, because the start's
        // name was cut shorter than the route's.
        EXPECT_EQ(in.routes[0].points()[0].name.substr(0, 3), c.readBack.substr(0, 3));
        EXPECT_EQ(bytes[80 + 388 + 24], 'b');  // the goal's slot untouched by the long start name
    }
}

}  // namespace
