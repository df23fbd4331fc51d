/*
 * Gathers the road segments near a fix as candidates for the map matcher. CollectCandidates looks
 * up the map units under the four corners of the search square, and CollectRoadSegments walks the
 * objects of each distinct unit, appending the road segments that come near the fix. Both lookups
 * and results hang on roadData_, which is set only by a successful OpenRoadData and emptied by
 * CloseRoadData; while it is null a fix adds nothing.
 */
#include "navpilot/core/road_matcher.h"

#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/road_polyline.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_data_cache.h"

#include <algorithm>
#include <array>
#include <vector>

namespace navpilot {

namespace {

// Two sets of one unit whatever their addresses, by the rule the cache's HasSameUnit applies (its
// scales, raster kind and rectangle).
bool isSameUnit(const CMomSet& a, const CMomSet& b) {
    return a.m_nUpperScale == b.m_nUpperScale && a.m_nLowerScale == b.m_nLowerScale &&
           a.m_eRasterType == b.m_eRasterType && a.m_pRect && b.m_pRect &&
           a.m_pRect->Equal(geostore::kDefaultRealScale, *b.m_pRect);
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// CRoadDataCache, and unique_ptr needs the complete type to delete it.
CRoadMatcher::CRoadMatcher() = default;

CRoadMatcher::~CRoadMatcher() { CloseRoadData(); }

bool CRoadMatcher::OpenRoadData() { return OpenRoadData(nullptr); }

bool CRoadMatcher::OpenRoadData(std::unique_ptr<CMomIOWrap> sources) {
    // The old data goes first, so a failed open leaves the matcher closed rather than on its
    // previous data.
    CloseRoadData();
    auto data = sources ? std::make_unique<CRoadDataCache>(std::move(sources)) : std::make_unique<CRoadDataCache>();
    if (!data->Open()) return false;
    // Stored only once open, so a non-null roadData_ means the data was opened.
    roadData_ = std::move(data);
    return true;
}

void CRoadMatcher::CloseRoadData() {
    if (!roadData_) return;
    roadData_->Close();
    roadData_.reset();
}

void CRoadMatcher::CollectCandidates(CTrackPoint fix) {
    if (!roadData_) return;
    const CNaviPoint p(fix.x, fix.y);
    const int32_t d = kRouteSearchBox;
    const std::array<CNaviPoint, 4> corners = {CNaviPoint(p.x + d, p.y + d), CNaviPoint(p.x - d, p.y + d),
                                               CNaviPoint(p.x + d, p.y - d), CNaviPoint(p.x - d, p.y - d)};
    // A reference on each handled unit keeps it while later lookups may drop it from the cache;
    // units are told apart by their unit code, never by address (a dropped unit may be freed and
    // a new one loaded at the same address).
    std::vector<com::Ptr<CMomSet>> handled;
    for (const CNaviPoint& corner : corners) {
        CMomSet* unit = roadData_->GetUnitAt(corner.x, corner.y);
        if (!unit) continue;
        com::Ptr<CMomSet> held(unit);
        // A square inside one unit gets that unit from all four corners; without this test each of
        // its segments would be appended four times.
        if (std::any_of(handled.begin(), handled.end(), [&](const com::Ptr<CMomSet>& h) { return isSameUnit(*h, *unit); }))
            continue;
        handled.push_back(held);
        CollectRoadSegments(unit, p);
    }
}

void CRoadMatcher::CollectRoadSegments(CMomSet* unit, CNaviPoint position) {
    if (!unit) return;
    const int32_t objects = unit->GetCount();
    for (int32_t i = 0; i < objects; ++i) {
        auto* road = dynamic_cast<CMomRoadPolyline*>(unit->GetAt(i));
        if (!road) continue;
        // adopt takes over the reference GetPoints hands out instead of adding another.
        const com::Ptr<CMomPointArray> points = com::Ptr<CMomPointArray>::adopt(road->GetPoints(kRoadPointScale));
        if (!points) continue;
        const int32_t n = points->GetSize();
        // n points make n - 1 segments, so a list of none or one yields nothing.
        for (int32_t j = 1; j < n; ++j) {
            const CMomPoint* a = points->GetAt(j - 1);
            const CMomPoint* b = points->GetAt(j);
            const CNaviPoint start(a->Get256X(kRoadPointScale), a->Get256Y(kRoadPointScale));
            const CNaviPoint end(b->Get256X(kRoadPointScale), b->Get256Y(kRoadPointScale));
            if (!SegmentNearPosition(start, end, position)) continue;
            CMatchCandidate c;
            c.segmentStart = start;
            c.segmentEnd = end;
            // Direction and type are read from the segment's end point; for another kind of point
            // the candidate keeps its defaults.
            if (const auto* roadPoint = dynamic_cast<const CMomRoadPoint256*>(b)) {
                c.trafficDirection = roadPoint->GetTrafficDirection(0);
                c.roadType = roadPoint->GetRoadType();
            }
            // The object index counts every object of the unit, not just roads; the segment index
            // is that of its start point, so j = 1 gives 0.
            c.objectIndex = i;
            c.segmentIndex = j - 1;
            candidates.push_back(c);
        }
    }
}

bool CRoadMatcher::HeadingCounts(const CTrackPoint& fix) const { return !IsStanding(fix); }

}  // namespace navpilot
