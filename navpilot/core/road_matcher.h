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

// Half the side of the square around a fix whose road segments are candidates (3.125 arc-seconds).
inline constexpr int32_t kRoadSearchHalfSide = 800;
// The scale value the road points are read at (it does not change their coordinates).
inline constexpr int32_t kRoadPointScale = 3125;

class CRoadMatcher : public CMapMatcher {
public:
    // Bounds included.
    struct SearchSquare {
        int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    };

    CRoadMatcher();
    ~CRoadMatcher() override;

    // False when the map data cannot be opened; the matcher then finds no candidate.
    bool OpenRoadData();
    // Opens over given sources (tests).
    bool OpenRoadData(std::unique_ptr<CMomIOWrap> sources);
    void CloseRoadData();
    // Null while closed.
    CRoadDataCache* GetRoadData() const { return roadData_.get(); }

    // Appends the candidates of one unit: every segment of its roads whose bounding rectangle
    // overlaps the square.
    virtual void CollectRoadSegments(CMomSet* unit, const SearchSquare& square);

protected:
    void CollectCandidates(CTrackPoint fix) override;

private:
    std::unique_ptr<CRoadDataCache> roadData_;
};

}  // namespace navpilot
