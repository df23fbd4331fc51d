/*
 * Sets up the surroundings of the route list tests and wraps the calls they share. The roads are
 * laid out from one fixed corner, and the same corner turns a test's small offsets into map
 * coordinates, so positions and roads agree. Spots are created through COM and then filled and
 * read by dispatch calls, as flat arrays of longitude and latitude. Waiting means running the GUI
 * thread's events, so app() has to be called first.
 */
#include "route_fixture.h"

#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <QElapsedTimer>

#include <cstdlib>

namespace rl_testing {

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;
constexpr uint32_t kCoarse = 0x02000000;

// Computed on first use, because tests build namespace-scope constants with at() before main runs,
// when a global in this file might not be initialised yet.
const CTKPoint256& origin() {
    static const CTKPoint256 o =
        CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
    return o;
}

}  // namespace

// One application for the whole process, never deleted. QApplication keeps references to argc and
// argv, so they are static too. The last argument 0 of setenv leaves a platform chosen from
// outside in place.
QApplication& app() {
    static QApplication* a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "route_list_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

CTKPoint256 at(int32_t x, int32_t y) { return CTKPoint256(origin().x + x, origin().y + y); }

void installCrossMap() {
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin(), kFine));
    const auto folder = torvek_testing::dataRoot() / "cross";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
}

com::Ptr<com::IDispatch> newSpot() {
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(chartview::CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER,
                                    chartview::DIID_ISpotObject, spot.putVoid()),
              com::S_OK);
    return spot;
}

com::Ptr<com::IDispatch> routeSpot(const std::vector<CTKPoint256>& nodes) {
    com::Ptr<com::IDispatch> spot = newSpot();
    if (!spot) return spot;
    // Two values per node, longitude then latitude: node 1 fills elements 2 and 3.
    com::SafeArray values(com::VT_I4, static_cast<uint32_t>(2 * nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        values.set(static_cast<int32_t>(2 * i), com::Variant(nodes[i].x));
        values.set(static_cast<int32_t>(2 * i + 1), com::Variant(nodes[i].y));
    }
    EXPECT_TRUE(com::call(spot.get(), chartview::spot::CreateRoute, com::Variant(std::move(values))).toBool());
    return spot;
}

std::vector<std::pair<int32_t, int32_t>> pointsOf(com::IDispatch* spot) {
    std::vector<std::pair<int32_t, int32_t>> out;
    com::Variant v = com::call(spot, chartview::spot::GetObject);
    if (v.vt != (com::VT_ARRAY | com::VT_I4)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    // Steps by pairs; a lone value at the end is ignored.
    for (uint32_t i = 0; i + 1 < a.size(); i += 2) {
        const int32_t lb = a.lowerBound() + static_cast<int32_t>(i);
        out.emplace_back(a.at(lb).toInt32(), a.at(lb + 1).toInt32());
    }
    return out;
}

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The limit of 60 seconds is checked between rounds of events, each given at most 20 ms.
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void drainEvents() {
    // A handled event may queue another, hence several passes.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace rl_testing
