// Fuzz entry for the three exchange-file readers. The first byte picks the reader and the family
// (bit 0 container, the rest modulo 3: points, routes, tracks); the other bytes are the file. Any
// read must end Ok with records that hold together or with empty records; anything else aborts.
#include "devsync/exchange/navi_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace devsync;
    if (size == 0) return 0;
    const bool container = data[0] & 1;
    std::span<const uint8_t> file(data + 1, size - 1);
    switch ((data[0] >> 1) % 3) {
    case 0: {
        NaviPointFile points;
        int model = 0;
        NaviRead r = points.ReadBytes(file, container, model);
        const std::size_t n = points.size();
        check(points.readings.size() == n && points.phones.size() == n && points.marks.size() == n &&
              points.marks3d.size() == n && points.sounds.size() == n && points.longitudes.size() == n &&
              points.latitudes.size() == n && points.pictures.size() == n);
        check(r == NaviRead::Ok ? model >= 1 && model <= 3 : n == 0 && model == 0);
        break;
    }
    case 1: {
        NaviRouteFile routes;
        NaviRead r = routes.ReadBytes(file, container);
        check(r == NaviRead::Ok || routes.routes.empty());
        for (const auto& route : routes.routes) {
            check(route.points().size() <= kNaviRouteMaxPoints);
            check(route.viaCount() == (route.points().size() > 2 ? static_cast<int>(route.points().size()) - 2 : 0));
        }
        break;
    }
    default: {
        NaviTrackFile track;
        NaviRead r = track.ReadBytes(file, container);
        check(track.longitudes.size() == track.latitudes.size());
        check(r == NaviRead::Ok || track.longitudes.empty());
        break;
    }
    }
    return 0;
}
