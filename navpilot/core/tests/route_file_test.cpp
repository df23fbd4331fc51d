// Route files: the hand-written files of tests/data/rml read as a table, the arguments, writing
// and reading back (content, permissions, failures that leave the old file), and a route the
// route engine calculated on a built map, written and read back with the same tables and classes.
#include "navpilot/core/route_file.h"

#include "corebag/dom/xml_dom.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "platform/com/variant.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/route_search.h"
#include "testing/route/route_builder.h"
#include "tripobj/tripobj_interfaces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
using com::Ptr;

std::string rmlDataFile(const char* name) {
    return torvek_testing::sourcePath(fs::path("navpilot/core/tests/data/rml") / name).string();
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A route as one line of text: per section "<IsFixed> <Name>:" and its nodes ("j" marks a
// junction), sections separated by " | ".
std::string describeRoute(com::IUnknown* route) {
    auto list = Ptr<com::IUnknown>(route).query<corebag::IObjectCollection>();
    if (!list) return "<no route collection>";
    int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), com::S_OK);
    std::string text;
    for (int32_t s = 1; s <= count; ++s) {
        Ptr<com::IUnknown> section;
        EXPECT_EQ(list->get_Item(s, section.put()), com::S_OK);
        auto bag = bagOf(section.get());
        const com::Variant fixed = readKey(*bag, "IsFixed");
        if (s > 1) text += " | ";
        text += (fixed.vt == com::VT_I4 ? std::to_string(fixed.lVal) : "-") + " " +
                readKey(*bag, "Name").toString() + ":";
        auto nodes = section.query<tripobj::INodeCollection>();
        int32_t n = 0;
        if (nodes) nodes->get_Count(&n);
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node;
            EXPECT_EQ(nodes->get_Item(k, &node), com::S_OK);
            text += " " + std::to_string(node.Longitude) + "," + std::to_string(node.Latitude) +
                    (node.MatchTheCross ? "j" : "");
        }
    }
    return text;
}

constexpr const char* kHandWrittenRoute = "1 start: 1000,2000 1500,2000j | 1 goal: 1500,2600";

// A pointer value no call may write: reads that fail must leave the caller's pointer alone.
com::IUnknown* untouchedPointer() { return reinterpret_cast<com::IUnknown*>(uintptr_t{0x5EED}); }

// ---- reading the hand-written files

TEST(RouteFile, HandWrittenFilesReadAsTheirCaseSays) {
    struct Case {
        const char* file;
        com::HRESULT hr;
        const char* route;  // nullptr: no route object
    } cases[] = {
        {"route.rml", com::S_OK, kHandWrittenRoute},
        {"upper_case.rml", com::S_OK, kHandWrittenRoute},
        {"indented.rml", com::S_OK, kHandWrittenRoute},
        {"shift_jis.rml", com::S_OK, "1 出発地: 1000,2000 | 1 目的地: 1500,2600"},
        {"empty_root.rml", com::S_OK, nullptr},
        {"blank_root.rml", com::S_OK, nullptr},
        {"comment_first.rml", com::E_FAIL, nullptr},
        {"instruction_first.rml", com::E_FAIL, nullptr},
        {"other_child.rml", com::E_FAIL, nullptr},
        {"not_xml.rml", com::E_FAIL, nullptr},
        {"cut_short.rml", com::E_FAIL, nullptr},
        // The entity would hold the route: it is not read, and the root holds nothing else.
        {"external_entity.rml", com::S_OK, nullptr},
        {"no_such_file.rml", com::E_FAIL, nullptr},
        // Another root: the code list another program keeps as an objectstore document.
        {"../../../../../corebag/tests/data/PrefCode.xml", com::E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        com::IUnknown* out = untouchedPointer();
        const com::HRESULT hr = ReadRmlFile(&out, rmlDataFile(c.file).c_str());
        EXPECT_EQ(hr, c.hr);
        // A failed read leaves the placeholder, which must never be adopted: one wrong answer
        // fails its case here instead of crashing every case after it.
        if (com::FAILED(hr)) {
            EXPECT_EQ(out, untouchedPointer());
            continue;
        }
        if (out == untouchedPointer()) {
            ADD_FAILURE() << "a read that succeeds sets its out pointer";
            continue;
        }
        Ptr<com::IUnknown> route = Ptr<com::IUnknown>::adopt(out);
        if (com::FAILED(c.hr)) continue;
        if (!c.route) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(route.query<corebag::IPersistMSXMLDOMElement>());
        EXPECT_TRUE(route.query<corebag::IObjectCollection2>());
        EXPECT_EQ(describeRoute(route.get()), c.route);
        // The route's own values come along (the first file's conditions).
        if (std::string_view(c.file) != "shift_jis.rml") {
            EXPECT_EQ(readKey(*bagOf(route.get()), "Highway").lVal, 2);
        }
    }
}

// ---- arguments

TEST(RouteFile, MissingArgumentsAnswerInvalidArgAndWriteNothing) {
    auto route = torvek_testing::BuildRoute("1 - - a : 0,0 10,0\n");
    const fs::path file = torvek_testing::dataRoot() / "route.rml";
    Ptr<xmldomcom::IXMLDOMDocument> notARoute;  // an object that does not persist itself as a route
    ASSERT_EQ(xmldomcom::createDocument(notARoute.put()), com::S_OK);

    EXPECT_EQ(WriteRmlFile(nullptr, file.c_str()), com::E_INVALIDARG);
    EXPECT_EQ(WriteRmlFile(notARoute.get(), file.c_str()), com::E_INVALIDARG);
    EXPECT_EQ(WriteRmlFile(route.get(), nullptr), com::E_INVALIDARG);
    EXPECT_EQ(WriteRmlFile(route.get(), ""), com::E_INVALIDARG);
    EXPECT_FALSE(fs::exists(file));

    com::IUnknown* out = untouchedPointer();
    EXPECT_EQ(ReadRmlFile(nullptr, rmlDataFile("route.rml").c_str()), com::E_INVALIDARG);
    EXPECT_EQ(ReadRmlFile(&out, nullptr), com::E_INVALIDARG);
    EXPECT_EQ(ReadRmlFile(&out, ""), com::E_INVALIDARG);
    EXPECT_EQ(out, untouchedPointer());
}

// ---- writing

TEST(RouteFile, AWrittenRouteReadsBackTheSame) {
    auto route = torvek_testing::BuildRoute(
        "1 - 8 \"出発地 <&>\" : 100,200 300,200 300,250\n"
        "0 8 0 - : 300,400 350,400\n"
        "1 0 - 目的地 : 500,400\n");
    writeKey(*bagOf(route.get()), "Highway", com::Variant(int32_t{3}));
    const fs::path file = torvek_testing::dataRoot() / "ルート.rml";
    ASSERT_EQ(WriteRmlFile(route.get(), file.c_str()), com::S_OK);

    const std::string text = fileBytes(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<ordax version=\"1.0\">", 0), 0u) << text;
    EXPECT_NE(text.find("出発地 &lt;&amp;&gt;"), std::string::npos) << "UTF-8, escaped";

    com::IUnknown* out = nullptr;
    ASSERT_EQ(ReadRmlFile(&out, file.c_str()), com::S_OK);
    Ptr<com::IUnknown> back = Ptr<com::IUnknown>::adopt(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(describeRoute(back.get()), describeRoute(route.get()));
    EXPECT_EQ(describeRoute(back.get()), "1 出発地 <&>: 100,200 300,200 300,250 | 0 : 300,400 350,400 | 1 目的地: 500,400");
    EXPECT_EQ(readKey(*bagOf(back.get()), "Highway").lVal, 3);
    CGuideRoute a, b;
    a.SetRoute(route.get());
    b.SetRoute(back.get());
    EXPECT_EQ(b.GetTurnAngle(0), a.GetTurnAngle(0));
    EXPECT_EQ(b.GetTurnAngle(1), a.GetTurnAngle(1));

    // An empty route writes an empty route element, which reads as a route without sections.
    auto empty = torvek_testing::BuildRoute("");
    ASSERT_EQ(WriteRmlFile(empty.get(), file.c_str()), com::S_OK);
    ASSERT_EQ(ReadRmlFile(&out, file.c_str()), com::S_OK);
    Ptr<com::IUnknown> none = Ptr<com::IUnknown>::adopt(out);
    ASSERT_TRUE(none);
    EXPECT_EQ(describeRoute(none.get()), "");
}

mode_t rmlFileMode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST(RouteFile, TheFileIsTheOwnersAloneNewOrReplaced) {
    auto route = torvek_testing::BuildRoute("1 - - a : 0,0 10,0\n");
    const fs::path fresh = torvek_testing::dataRoot() / "fresh.rml";
    const mode_t oldMask = ::umask(0);  // even a permissive umask gives no one else a look
    const com::HRESULT hr = WriteRmlFile(route.get(), fresh.c_str());
    ::umask(oldMask);
    ASSERT_EQ(hr, com::S_OK);
    EXPECT_EQ(rmlFileMode(fresh), 0600u);

    const fs::path shared = torvek_testing::dataRoot() / "shared.rml";
    { std::ofstream(shared) << "old"; }
    ::chmod(shared.c_str(), 0644);
    ASSERT_EQ(WriteRmlFile(route.get(), shared.c_str()), com::S_OK);
    EXPECT_EQ(rmlFileMode(shared), 0600u);
    EXPECT_NE(fileBytes(shared), "old");
}

TEST(RouteFile, AFailedWriteAnswersItsResultAndLeavesTheOldFile) {
    const fs::path file = torvek_testing::dataRoot() / "route.rml";
    { std::ofstream(file) << "old route"; }

    // A route that holds itself refuses to be written.
    auto loop = torvek_testing::BuildRoute("1 - - a : 0,0 10,0\n");
    auto list = Ptr<com::IUnknown>(loop).query<corebag::IObjectCollection2>();
    ASSERT_EQ(list->AddTail(loop.get()), com::S_OK);
    const com::HRESULT hr = WriteRmlFile(loop.get(), file.c_str());
    EXPECT_TRUE(com::FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(fileBytes(file), "old route");
    list->RemoveAll();  // breaks the cycle

    // A folder that is not there.
    auto route = torvek_testing::BuildRoute("1 - - a : 0,0 10,0\n");
    const fs::path nowhere = torvek_testing::dataRoot() / "no folder" / "route.rml";
    EXPECT_EQ(WriteRmlFile(route.get(), nowhere.c_str()), com::E_FAIL);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// ---- a calculated route end to end

constexpr int32_t kMapDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kMapFine = 0x08000000;  // units of 14,400 x 9,600
constexpr uint32_t kMapCoarse = 0x02000000;

CTKPoint256 turnMapOrigin() {
    return CTKUnitCode(CTKPoint256(139 * kMapDegree + 500000, 35 * kMapDegree + 600000), kMapCoarse).opGetCorner();
}

CNaviPoint onTurnMap(int32_t x, int32_t y) {
    const CTKPoint256 o = turnMapOrigin();
    return CNaviPoint(o.x + x, o.y + y);
}

// Three roads in one fine unit (offsets from the origin):
//
//   (3000,7000) ------ J2 (6000,7000) ------ (12000,7000)
//                           |
//                           |  stopover (6000,4500)
//                           |
//   (1000,2000) ------ J1 (6000,2000) ------ (12000,2000)
//                           |
//                      (6000,1000)
//
// From a start on the southern road going east, the route turns left at J1 to the stopover and
// right at J2 to a goal on the northern road.
void installTurnMap() {
    const CTKPoint256 o = turnMapOrigin();
    const auto p = [&](int32_t x, int32_t y) { return CTKPoint256(o.x + x, o.y + y); };
    torvek_testing::RoadNetworkDescription d;
    d.levels = {kMapFine};
    torvek_testing::RoadDescription south, north, upDown;
    south.points = {p(1000, 2000), p(6000, 2000), p(12000, 2000)};
    north.points = {p(3000, 7000), p(6000, 7000), p(12000, 7000)};
    upDown.points = {p(6000, 1000), p(6000, 2000), p(6000, 7000), p(6000, 8000)};
    south.roadClass = north.roadClass = upDown.roadClass = 6;
    d.roads = {south, north, upDown};
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, d);
    const fs::path folder = torvek_testing::dataRoot() / "map0";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
}

Ptr<com::IUnknown> calculateRoute(const std::vector<std::pair<std::string, CNaviPoint>>& points) {
    int32_t error = -1;
    Ptr<com::IUnknown> route = navreplay::calculateRoute(points, &error);
    EXPECT_TRUE(route) << "error " << error;
    return route;
}

std::vector<int32_t> itemPointKinds(const CGuideRoute& route) {
    std::vector<int32_t> kinds;
    for (int32_t s = 0; s < route.GetSectionCount(); ++s) kinds.push_back(route.ClassifyNode(route.GetItemPoint(s)));
    return kinds;
}

// The item points that are route points or turns, with their kinds and the names of their sections.
struct KindAt {
    int32_t kind;
    CNaviPoint at;
    std::string name;
    friend bool operator==(const KindAt& a, const KindAt& b) {
        return a.kind == b.kind && a.at.x == b.at.x && a.at.y == b.at.y && a.name == b.name;
    }
    friend std::ostream& operator<<(std::ostream& out, const KindAt& k) {
        return out << k.kind << "@" << k.at.x << "," << k.at.y << " " << k.name;
    }
};

std::vector<KindAt> namedItemPoints(const CGuideRoute& route) {
    std::vector<KindAt> points;
    for (int32_t s = 0; s < route.GetSectionCount(); ++s) {
        const CNaviPointEx item = route.GetItemPoint(s);
        const int32_t kind = route.ClassifyNode(item);
        if (kind != kNodeNothing) points.push_back({kind, item, route.GetSectionName(s)});
    }
    return points;
}

TEST(RouteFile, ACalculatedRouteKeepsItsPointsAndTurnsThroughTheFile) {
    installTurnMap();
    const CNaviPoint start = onTurnMap(2000, 2000), stopover = onTurnMap(6000, 4500), goal = onTurnMap(10000, 7000);
    auto calculated = calculateRoute({{"出発地", start}, {"経由地", stopover}, {"目的地", goal}});
    ASSERT_TRUE(calculated);
    CGuideRoute route;
    route.SetRoute(calculated.get());

    // Route points where they were asked for; among the item points start, left turn at the first
    // junction, stopover, right turn at the second, goal (the engine's other section starts, where
    // the route leaves and joins a road, are nothing to announce).
    ASSERT_EQ(route.GetWaypointCount(), 3) << describeRoute(calculated.get());
    const CNaviPoint expectedWaypoints[] = {start, stopover, goal};
    for (int32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(route.GetWaypoint(n).x, expectedWaypoints[n].x) << n;
        EXPECT_EQ(route.GetWaypoint(n).y, expectedWaypoints[n].y) << n;
    }
    const std::vector<KindAt> expected = {{kNodeStart, start, "出発地"},
                                          {kNodeLeftTurn, onTurnMap(6000, 2000), ""},
                                          {kNodeStopover, stopover, "経由地"},
                                          {kNodeRightTurn, onTurnMap(6000, 7000), ""},
                                          {kNodeGoal, goal, "目的地"}};
    EXPECT_EQ(namedItemPoints(route), expected) << describeRoute(calculated.get());

    const fs::path file = torvek_testing::dataRoot() / "route.rml";
    ASSERT_EQ(WriteRmlFile(calculated.get(), file.c_str()), com::S_OK);
    com::IUnknown* out = nullptr;
    ASSERT_EQ(ReadRmlFile(&out, file.c_str()), com::S_OK);
    Ptr<com::IUnknown> read = Ptr<com::IUnknown>::adopt(out);
    ASSERT_TRUE(read);
    CGuideRoute back;
    back.SetRoute(read.get());
    EXPECT_EQ(describeRoute(read.get()), describeRoute(calculated.get()));
    EXPECT_EQ(back.DistanceTable(), route.DistanceTable());
    EXPECT_EQ(back.MetreTable(), route.MetreTable());
    EXPECT_EQ(itemPointKinds(back), itemPointKinds(route));
    EXPECT_EQ(namedItemPoints(back), expected);
    ASSERT_EQ(back.GetWaypointCount(), route.GetWaypointCount());
    for (int32_t n = 0; n < route.GetWaypointCount(); ++n) {
        EXPECT_EQ(back.GetWaypoint(n).nodeIndex, route.GetWaypoint(n).nodeIndex);
        EXPECT_EQ(back.GetWaypoint(n).x, route.GetWaypoint(n).x);
    }
    for (int32_t k = 0; k < static_cast<int32_t>(route.DistanceTable().size()); ++k)
        EXPECT_EQ(back.ClassifyNode(route.GetNodeRecord(k)), route.ClassifyNode(route.GetNodeRecord(k))) << k;
    // The route engine's conditions and section values travel too.
    EXPECT_EQ(readKey(*bagOf(read.get()), "Hier").lVal, readKey(*bagOf(calculated.get()), "Hier").lVal);
}

}  // namespace
}  // namespace navpilot
