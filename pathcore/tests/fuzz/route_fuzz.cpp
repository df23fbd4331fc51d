// Fuzz entry for road networks through the route search: the input is a packed folder
// (testing/fuzz/fuzz_support.h) holding a map with road and network blocks and, as "route.bin",
// the route block to search (u16 point count, u16 node count, 16-byte route points; when absent
// or short, a route across the seed maps' area). The map-data controller opens the map and the
// path finder searches every leg, once over the block and once over a route object of the same
// points (the search that names highway nodes from the map's name table and bills the tolls from
// its fare table); damaged blocks must end in a result code, never in a crash or a read past a
// block, and a route found must hold its points and a bill of no negative toll. Anything else
// aborts the run. The tests replay the checked-in corpus (make_corpus.cpp writes it).
#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_find.h"
#include "pathcore/path_find2.h"
#include "pathcore/route_point.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kCoarse = 0x02000000;
// The corner the seed maps are drawn from.
const CTKPoint256 kOrigin =
    CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();

std::vector<uint8_t> defaultRoute() {
    const int32_t xs[] = {1000, 9000, 20000}, ys[] = {4000, 4100, 12000};
    std::vector<uint8_t> block(4 + TKRoutePoint::kRecordBytes * 3);
    for (int i = 0; i < 3; ++i) {
        TKRoutePoint p;
        p.x = kOrigin.x + xs[i];
        p.y = kOrigin.y + ys[i];
        p.node = p.fixed = true;
        p.calculateToNext = i < 2;
        p.modified = true;
        p.opEncode(block.data() + 4 + TKRoutePoint::kRecordBytes * i);
    }
    geostore::writeU16BE(block.data(), 3);
    geostore::writeU16BE(block.data() + 2, 3);
    return block;
}

// The block's points as a route object: a node at each, searched to the next where the block
// says so.
com::Ptr<CMomRoute> routeObjectOf(const std::vector<uint8_t>& block) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    const int count = geostore::readU16BE(block.data());
    for (int i = 0; i < count; ++i) {
        const TKRoutePoint p = TKRoutePoint::opDecode(block.data() + 4 + TKRoutePoint::kRecordBytes * i);
        auto* node = new CMomRouteNode(p.x, p.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        node->SetToBeCalcToNextNode(p.calculateToNext);
        points->Add(node);
    }
    return com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "roads";
    torvek_fuzz::unpackFolder(data, size, folder);
    std::vector<uint8_t> route;
    {
        std::ifstream in(folder / "route.bin", std::ios::binary);
        route.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The block's own count must fit what is there: the caller of the finder owns that rule.
    if (route.size() < 4 || route.size() < 4 + size_t{geostore::readU16BE(route.data())} * TKRoutePoint::kRecordBytes ||
        geostore::readU16BE(route.data()) > 64)
        route = defaultRoute();

    TKCtlCore core(8);
    if (core.opInitialize(folder.c_str(), true) != TKCtlCore::kOk || core.opSelectMap(0) != TKCtlCore::kOk) return 0;
    static std::vector<uint8_t> work(4 << 20);
    TKPathFind finder(core);
    finder.opSetWorkBuffer(static_cast<int32_t>(work.size()), work.data());
    finder.opComputePath(route.data());
    if (const uint8_t* trip = finder.opGetTripObject()) (void)geostore::readU16BE(trip);
    for (int i = 0; i < finder.opGetHwyCount(); ++i) finder.opGetHwyCode(i);

    com::Ptr<CMomRoute> asked = routeObjectOf(route);
    TKPathFind2 objects(core);
    objects.opSetWorkBuffer(static_cast<int32_t>(work.size()), work.data());
    objects.opComputePath(asked.get());
    if (objects.opGetToll() < 0) std::abort();
    if (auto found = com::Ptr<CMomRoute>::adopt(objects.opGetTripObject())) {
        if (found->GetPointCount() < 2) std::abort();
        for (int i = 0; i < found->GetPointCount(); ++i) {
            auto* node = dynamic_cast<CMomRouteNode*>((*found)[i]);
            if (node && node->GetName()) (void)std::char_traits<char>::length(node->GetName());
        }
        if (found->GetTotalBill().int64 < 0) std::abort();
    }
    return 0;
}
