// Routes and tracks through the car-navigation exchange files: every file is written by the exchange
// codec itself (or laid out by hand where it must be damaged) in the test's data root, and the
// route-point lists are made by the registered route objects, as the record pages make them.
#include "navpilot/core/navi_file_exchange.h"

#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "testing/data_root.h"
#include "testing/navi_exchange/navi_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
using devsync::NaviRead;

fs::path exchangePath(const std::string& name) { return torvek_testing::dataRoot() / name; }

struct ExchangePoint {
    std::string name;
    int32_t x, y;
    friend bool operator==(const ExchangePoint&, const ExchangePoint&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExchangePoint& p) {
    return out << p.name << "@" << p.x << "," << p.y;
}

// A route-point list of these points, as the route pages hold one.
CRouteHolder exchangeHolderOf(const std::vector<ExchangePoint>& points) {
    CRouteHolder holder;
    auto list = CreateObjectCollection();
    EXPECT_TRUE(list) << "the route objects are not registered";
    if (!list) return holder;
    holder.Attach(list.get());
    for (const ExchangePoint& p : points) {
        auto bag = CreateNodeBag(p.name, CNaviPoint(p.x, p.y), false);
        EXPECT_EQ(holder.GetCollection()->AddTail(bag.get()), com::S_OK);
    }
    return holder;
}

std::vector<ExchangePoint> exchangePointsOf(const CRouteHolder& holder) {
    std::vector<ExchangePoint> points;
    if (!holder.GetCollection()) return points;
    for (int32_t i = 0; i < holder.GetCount(); ++i) {
        ExchangePoint p{"", 0, 0};
        CNaviPoint at;
        EXPECT_TRUE(holder.GetRoutePoint(i, p.name, at));
        p.x = at.x;
        p.y = at.y;
        points.push_back(p);
    }
    return points;
}

// Points around Tokyo station, named as a user names them.
std::vector<ExchangePoint> tokyoPoints(int count) {
    std::vector<ExchangePoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({"地点" + std::to_string(i + 1), 128'000'000 + i * 1000, 32'400'000 - i * 700});
    return points;
}

std::vector<uint8_t> exchangeBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void exchangeWrite(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CTrackPoint exchangeFix(int32_t x, int32_t y) {
    CTrackPoint p;
    p.x = x;
    p.y = y;
    p.date = 38815;
    p.time = 36'000'000;
    p.direction = 90;
    p.velocity = 40;
    return p;
}

// ---- models

TEST(NaviFileExchange, ModelsOutsideTheThreeTouchNoFile) {
    CNaviFileExchange exchange;
    ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(tokyoPoints(2))));
    CTrackLog log;
    log.AddPoint(exchangeFix(128'000'000, 32'400'000));
    for (int32_t model : {3, -1, 7}) {
        SCOPED_TRACE(model);
        const fs::path route = exchangePath("route" + std::to_string(model) + ".rot");
        const fs::path track = exchangePath("track" + std::to_string(model) + ".v01");
        EXPECT_FALSE(exchange.WriteRouteFile(route, model));
        EXPECT_FALSE(exchange.ExportTrack(track, model, "軌跡", log));
        EXPECT_FALSE(fs::exists(route));
        EXPECT_FALSE(fs::exists(track));
    }
    // A refused read leaves the list as it was.
    EXPECT_FALSE(exchange.ReadRouteFile(exchangePath("route3.rot"), 3));
    EXPECT_EQ(exchange.GetRecordCount(), 1);
}

// Models 0 and 1 write the plain files, 2 the container; the reader goes by the ending alone.
TEST(NaviFileExchange, ModelsChooseThePlainFileOrTheContainer) {
    struct Case {
        int32_t model;
        const char* routeFile;
        const char* trackFile;
        std::size_t routeBytes;
    } cases[] = {{0, "a.rot", "a.trc", 48 + 32 + 564}, {1, "b.rot", "b.trc", 48 + 32 + 564}, {2, "c.v01", "c.v01", 14'340}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        CNaviFileExchange exchange;
        ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(tokyoPoints(3))));
        ASSERT_TRUE(exchange.WriteRouteFile(exchangePath(c.routeFile), c.model));
        EXPECT_EQ(fs::file_size(exchangePath(c.routeFile)), c.routeBytes);
        const std::vector<uint8_t> bytes = exchangeBytesOf(exchangePath(c.routeFile));
        const std::string magic = c.model == 2 ? std::string(bytes.begin() + 4, bytes.begin() + 8)
                                               : std::string(bytes.begin(), bytes.begin() + 4);
        EXPECT_EQ(magic, "ROUT");

        // Reading ignores the model it is given.
        CNaviFileExchange reader;
        EXPECT_TRUE(reader.ReadRouteFile(exchangePath(c.routeFile), c.model == 2 ? 0 : 2));
        EXPECT_EQ(reader.GetRecordCount(), 1);
    }
}

// ---- routes

TEST(NaviFileExchange, ANineRouteKeepsItsFirstSevenPointsTheSeventhAsGoal) {
    CNaviFileExchange exchange;
    const std::vector<ExchangePoint> nine = tokyoPoints(9);
    ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(nine)));
    ASSERT_TRUE(exchange.WriteRouteFile(exchangePath("nine.rot"), 1));

    devsync::NaviRouteFile file;
    ASSERT_EQ(file.Read(exchangePath("nine.rot")), NaviRead::Ok);
    ASSERT_EQ(file.routes.size(), 1u);
    const devsync::NaviRoute& route = file.routes[0];
    EXPECT_EQ(route.name, "ルート");
    ASSERT_EQ(route.points().size(), 7u);
    EXPECT_EQ(route.viaCount(), 5);
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const devsync::NaviRoutePoint& p = route.points()[i];
        EXPECT_EQ((ExchangePoint{p.name, p.longitude, p.latitude}), nine[i]);
        EXPECT_EQ(p.kind, i == 0 ? devsync::kNaviStart : i == 6 ? devsync::kNaviGoal : devsync::kNaviVia);
    }
}

TEST(NaviFileExchange, AOnePointRouteIsAStart) {
    CNaviFileExchange exchange;
    ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(tokyoPoints(1))));
    ASSERT_EQ(exchange.routeList().routes.size(), 1u);
    ASSERT_EQ(exchange.routeList().routes[0].points().size(), 1u);
    EXPECT_EQ(exchange.routeList().routes[0].points()[0].kind, devsync::kNaviStart);
    EXPECT_EQ(exchange.routeList().routes[0].viaCount(), 0);
}

TEST(NaviFileExchange, ARouteThatCannotBeReadAddsNothing) {
    CNaviFileExchange exchange;
    EXPECT_FALSE(exchange.FromTripObject(CRouteHolder()));
    EXPECT_EQ(exchange.GetRecordCount(), 0);
}

// The route of a card file reads into a new list that the route pages can use, ending in upper case
// or lower case.
TEST(NaviFileExchange, ACardRouteFileBecomesARoutePointList) {
    devsync::NaviRouteFile card;
    for (const char* name : {"通勤", "帰省"}) {
        devsync::NaviRoute route;
        route.name = name;
        route.complete = 1;
        for (const ExchangePoint& p : tokyoPoints(name == std::string("通勤") ? 2 : 4))
            route.insert(route.points().size(), {p.name, p.x, p.y, devsync::kNaviVia});
        card.routes.push_back(route);
    }
    ASSERT_EQ(card.Write(devsync::kNaviModel1, exchangePath("TK000001.ROT")), 1);
    ASSERT_EQ(card.Write(devsync::kNaviModel3, exchangePath("TK000002.v01")), 1);
    for (const char* file : {"TK000001.ROT", "TK000002.v01"}) {
        SCOPED_TRACE(file);
        CNaviFileExchange exchange;
        ASSERT_TRUE(exchange.ReadRouteFile(exchangePath(file), 0));
        ASSERT_EQ(exchange.GetRecordCount(), 2);
        EXPECT_EQ(exchangePointsOf(exchange.GetTripObject(0)), tokyoPoints(2));
        EXPECT_EQ(exchangePointsOf(exchange.GetTripObject(1)), tokyoPoints(4));
        EXPECT_FALSE(exchange.GetTripObject(2).GetCollection());
        EXPECT_FALSE(exchange.GetTripObject(-1).GetCollection());
    }
    // Another ending is not read, whatever the file holds.
    fs::copy_file(exchangePath("TK000001.ROT"), exchangePath("TK000001.PNT"));
    CNaviFileExchange exchange;
    EXPECT_FALSE(exchange.ReadRouteFile(exchangePath("TK000001.PNT"), 0));
    EXPECT_FALSE(exchange.ReadRouteFile(exchangePath("missing.rot"), 0));
    EXPECT_EQ(exchange.GetRecordCount(), 0);
}

TEST(NaviFileExchange, ARouteSurvivesExportAndImportInBothFormats) {
    const std::vector<ExchangePoint> points = {
        {"東京駅", 128'809'359, 32'883'794}, {"皇居", 128'796'180, 32'887'480}, {"新宿", 128'747'981, 32'891'535}};
    for (int32_t model : {1, 2}) {
        SCOPED_TRACE(model);
        // File names are UTF-8, as the user typed them.
        const fs::path file = exchangePath(model == 1 ? "通勤ルート.rot" : "通勤ルート.v01");
        {
            CNaviFileExchange out;
            ASSERT_TRUE(out.FromTripObject(exchangeHolderOf(points)));
            ASSERT_TRUE(out.WriteRouteFile(file, model));
        }
        CNaviFileExchange in;
        ASSERT_TRUE(in.ReadRouteFile(file, model));
        ASSERT_EQ(in.GetRecordCount(), 1);
        EXPECT_EQ(in.routeList().routes[0].name, "ルート");
        const CRouteHolder holder = in.GetTripObject(0);
        EXPECT_EQ(exchangePointsOf(holder), points);
        // The imported list is one the route search takes: the default conditions on it, and no
        // point temporary (a rebuild would drop it).
        auto list = bagOf(holder.GetCollection());
        for (const char* key : kRouteConditionKeys) EXPECT_EQ(readKey(*list, key).type(), com::VT_I4) << key;
        for (int32_t i = 1; i <= holder.GetCount(); ++i) {
            com::Ptr<com::IUnknown> item;
            ASSERT_EQ(holder.GetCollection()->get_Item(i, item.put()), com::S_OK);
            EXPECT_TRUE(readKey(*bagOf(item.get()), routekey::TempNode).isEmpty());
        }
    }
}

TEST(NaviFileExchange, AFileErrorWhileWritingAnswersFalseAndLeavesNoFile) {
    CNaviFileExchange exchange;
    ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(tokyoPoints(2))));
    CTrackLog log;
    log.AddPoint(exchangeFix(1, 2));
    const fs::path folder = exchangePath("no-such-card");
    for (int32_t model : {0, 2}) {
        SCOPED_TRACE(model);
        EXPECT_FALSE(exchange.WriteRouteFile(folder / "TK000001.ROT", model));
        EXPECT_FALSE(exchange.ExportTrack(folder / "TK000001.TRC", model, "軌跡", log));
    }
    EXPECT_FALSE(fs::exists(folder));
}

// ---- tracks

TEST(NaviFileExchange, ATrackSurvivesExportAndImportInBothFormats) {
    CTrackLog driven;
    const std::vector<std::pair<int32_t, int32_t>> fixes = {
        {128'809'359, 32'883'794}, {128'809'900, 32'884'200}, {128'810'600, 32'884'900}, {33'000'000, 9'000'000}};
    for (const auto& [x, y] : fixes) ASSERT_TRUE(driven.AddPoint(exchangeFix(x, y)));
    for (int32_t model : {0, 2}) {
        SCOPED_TRACE(model);
        const fs::path file = exchangePath(model == 0 ? "track.trc" : "track.v01");
        ASSERT_TRUE(CNaviFileExchange().ExportTrack(file, model, "軌跡", driven));

        CTrackLog imported;
        // Points already in the log stay ahead of the imported ones.
        imported.AddPoint(exchangeFix(1, 1));
        std::string name;
        ASSERT_TRUE(CNaviFileExchange().ImportTrack(file, 5, name, imported));
        EXPECT_EQ(name, "軌跡");
        ASSERT_EQ(imported.GetCount(), static_cast<int32_t>(fixes.size()) + 1);
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            SCOPED_TRACE(i);
            CTrackPoint p;
            imported.GetPointFromOldest(p, static_cast<int32_t>(i) + 1);
            EXPECT_EQ(p.x, fixes[i].first);
            EXPECT_EQ(p.y, fixes[i].second);
            EXPECT_EQ(p.date, 0);
            EXPECT_EQ(p.time, 0);
            EXPECT_EQ(p.direction, 0);
            EXPECT_EQ(p.velocity, 0);
        }
    }
}

TEST(NaviFileExchange, ATrackTooLongForTheContainerIsRefusedWithNoFile) {
    CTrackLog log;
    const auto points = static_cast<int32_t>(devsync::kNaviContainerTrackPoints) + 1;
    for (int32_t i = 0; i < points; ++i) log.AddPoint(exchangeFix(128'000'000 + i, 32'400'000));
    ASSERT_EQ(log.GetCount(), points);
    CNaviFileExchange exchange;
    EXPECT_FALSE(exchange.ExportTrack(exchangePath("long.v01"), 2, "軌跡", log));
    EXPECT_FALSE(fs::exists(exchangePath("long.v01")));
    // A card file already there stays as it was.
    exchangeWrite(exchangePath("kept.v01"), {1, 2, 3});
    EXPECT_FALSE(exchange.ExportTrack(exchangePath("kept.v01"), 2, "軌跡", log));
    EXPECT_EQ(exchangeBytesOf(exchangePath("kept.v01")), (std::vector<uint8_t>{1, 2, 3}));
    // The plain file has no such limit.
    EXPECT_TRUE(exchange.ExportTrack(exchangePath("long.trc"), 0, "軌跡", log));
}

// ---- damaged card files

TEST(NaviFileExchange, ADamagedFileReadsAsFalseWithNothingAdded) {
    using torvek_testing::navi::containerFile;
    using torvek_testing::navi::Layout;
    using torvek_testing::navi::plainFile;
    using torvek_testing::navi::routeRecord;
    const auto plainRoutes = [](uint32_t claimed) {
        Layout f = plainFile("ROUT", "1.00", 16, claimed, 564);
        f.resize(48 + 32 + 564);
        routeRecord(f, 80, false, 1, "r", {{1, 2, "a"}, {3, 4, "b"}}, 2);
        return f;
    };
    const auto containerRoutes = [](uint16_t points) {
        Layout f = containerFile("ROUT", 44 + 1188, 0);
        f.u32(32, 1).u32(36, 1188).u32(40, 44);
        routeRecord(f, 76, true, 0, "r", {{1, 2, "a"}, {3, 4, "b"}}, points);
        return f;
    };
    const auto plainTrack = [](uint32_t recordOffset) {
        return plainFile("TRAC", "1.00", 48, 3, 8).u32(40, recordOffset);
    };
    const auto containerTrack = [](uint32_t claimed) {
        return containerFile("TRAC", 60 + 3 * 8, 0).u32(32 + 12, claimed);
    };
    struct Case {
        const char* what;
        const char* file;
        bool route;
        std::function<Layout()> make;
        bool good;
    } cases[] = {
        {"plain routes", "r.rot", true, [&] { return plainRoutes(1); }, true},
        {"plain route count past the end", "r.rot", true, [&] { return plainRoutes(2); }, false},
        {"container routes", "r.v01", true, [&] { return containerRoutes(2); }, true},
        {"container route of 8 points", "r.v01", true, [&] { return containerRoutes(8); }, false},
        {"routes cut inside the head", "r.rot", true, [&] { return plainRoutes(1).resize(40); }, false},
        {"plain track", "t.trc", false, [&] { return plainTrack(144); }, true},
        {"plain track records past the end", "t.trc", false, [&] { return plainTrack(145); }, false},
        {"container track", "t.v01", false, [&] { return containerTrack(3); }, true},
        {"container track count past the end", "t.v01", false, [&] { return containerTrack(4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchangeWrite(exchangePath(c.file), c.make().bytes());
        if (c.route) {
            CNaviFileExchange exchange;
            // What the list held before goes either way: reading starts afresh.
            ASSERT_TRUE(exchange.FromTripObject(exchangeHolderOf(tokyoPoints(2))));
            EXPECT_EQ(exchange.ReadRouteFile(exchangePath(c.file), 0), c.good);
            EXPECT_EQ(exchange.GetRecordCount(), c.good ? 1 : 0);
        } else {
            CTrackLog log;
            log.AddPoint(exchangeFix(7, 7));
            std::string name = "before";
            EXPECT_EQ(CNaviFileExchange().ImportTrack(exchangePath(c.file), 0, name, log), c.good);
            EXPECT_EQ(log.GetCount(), c.good ? 4 : 1);
            if (!c.good) {
                EXPECT_EQ(name, "before");
            }
        }
    }
}

}  // namespace
}  // namespace navpilot
