#include "navpilot/core/navi_file_exchange.h"

#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace navpilot {

namespace {

// The codec's model for a record page's model: plain files for 0 and 1, the container for 2.
std::optional<int> codecModel(int32_t model) {
    switch (model) {
    case 0:
    case 1: return devsync::kNaviModel1;
    case 2: return devsync::kNaviModel3;
    default: return std::nullopt;
    }
}

}  // namespace

bool CNaviFileExchange::ReadRouteFile(const std::filesystem::path& path, int32_t model) {
    if (!codecModel(model)) return false;
    return routes_.Read(path) == devsync::NaviRead::Ok;
}

bool CNaviFileExchange::WriteRouteFile(const std::filesystem::path& path, int32_t model) const {
    const std::optional<int> format = codecModel(model);
    return format && routes_.Write(*format, path) == 1;
}

int32_t CNaviFileExchange::GetRecordCount() const { return static_cast<int32_t>(routes_.routes.size()); }

CRouteHolder CNaviFileExchange::GetTripObject(int32_t index) const {
    CRouteHolder holder;
    if (index < 0 || index >= GetRecordCount()) return holder;
    try {
        com::Ptr<com::IUnknown> list = CreateObjectCollection();
        auto points = list ? list.query<corebag::IObjectCollection2>() : nullptr;
        if (!points) return holder;
        for (const devsync::NaviRoutePoint& p : routes_.routes[static_cast<std::size_t>(index)].points()) {
            com::Ptr<com::IUnknown> bag = CreateNodeBag(p.name, CNaviPoint(p.longitude, p.latitude), false);
            if (!bag || com::FAILED(points->AddTail(bag.get()))) return holder;
        }
        holder.Attach(points.get());
    } catch (const std::exception&) {
        // A list the route objects cannot make is an import that failed: the page tells the user.
        holder.Release();
    }
    return holder;
}

bool CNaviFileExchange::FromTripObject(const CRouteHolder& holder) {
    devsync::NaviRoute route;
    route.name = kExportedRouteName;
    route.complete = 1;
    try {
        const int32_t count = holder.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            CNaviPoint point;
            if (!holder.GetRoutePoint(i, name, point)) return false;
            // Refused past the format's seven points.
            route.insert(static_cast<std::size_t>(i),
                         {std::move(name), point.x, point.y, devsync::kNaviVia});
        }
    } catch (const std::exception&) {
        // A point the list cannot give: nothing half-made goes into the list.
        return false;
    }
    routes_.routes.push_back(std::move(route));
    return true;
}

bool CNaviFileExchange::ImportTrack(const std::filesystem::path& path, int32_t, std::string& name, CTrackLog& log) {
    devsync::NaviTrackFile track;
    if (track.Read(path) != devsync::NaviRead::Ok) return false;
    name = track.name;
    const std::size_t count = std::min(track.longitudes.size(), track.latitudes.size());
    for (std::size_t i = 0; i < count; ++i) {
        CTrackPoint point;
        point.x = track.longitudes[i];
        point.y = track.latitudes[i];
        if (!log.AddPoint(point)) return false;
    }
    return true;
}

bool CNaviFileExchange::ExportTrack(const std::filesystem::path& path, int32_t model, std::string_view name,
                                    const CTrackLog& log) const {
    const std::optional<int> format = codecModel(model);
    if (!format) return false;
    devsync::NaviTrackFile track;
    track.name = name;
    const int32_t count = log.GetCount();
    track.longitudes.reserve(static_cast<std::size_t>(count));
    track.latitudes.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CTrackPoint point;
        log.GetPointFromOldest(point, i);
        track.longitudes.push_back(point.x);
        track.latitudes.push_back(point.y);
    }
    return track.Write(*format, path) == 1;
}

}  // namespace navpilot
