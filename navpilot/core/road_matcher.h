#pragma once
// The road matcher: the map matcher whose candidates are the road segments of the installed map
// data around the fix, read through the road data cache.
#include "navpilot/core/map_matcher.h"

#include <cstdint>
#include <memory>

class CMomIOWrap;
class CMomSet;

namespace navpilot {

class CRoadDataCache;

// The scale value the road points are read at (it does not change their coordinates).
inline constexpr int32_t kRoadPointScale = 3125;

// Road segments count as candidates within the same square around the fix as route segments do
// (kRouteSearchBox either way, SegmentNearPosition of guide_route.h).
class CRoadMatcher : public CMapMatcher {
public:
    CRoadMatcher();
    ~CRoadMatcher() override;

    // False when the map data cannot be opened; the matcher then finds no candidate.
    bool OpenRoadData();
    // Opens over given sources (tests).
    bool OpenRoadData(std::unique_ptr<CMomIOWrap> sources);
    void CloseRoadData();
    // Null while closed.
    CRoadDataCache* GetRoadData() const { return roadData_.get(); }

    // Appends the candidates of one unit: every segment of its roads whose bounding rectangle meets
    // the search square around the position.
    virtual void CollectRoadSegments(CMomSet* unit, CNaviPoint position);

protected:
    void CollectCandidates(CTrackPoint fix) override;
    // A standing car's reported heading is the course it last drove (or noise): it would put the
    // car on a crossing road along that course rather than on the road it stands on.
    bool HeadingCounts(const CTrackPoint& fix) const override;

private:
    std::unique_ptr<CRoadDataCache> roadData_;
};

}  // namespace navpilot
