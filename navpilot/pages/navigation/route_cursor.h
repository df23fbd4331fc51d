#pragma once
// CRouteCursor: the route check's mark on the guided route, a position record (point, the node its
// segment begins at, the distance from that node) that steps along the route by a distance that
// grows with the map scale, or jumps between section starts. It never leaves the route: before the
// start it stays at the start, at or past the end it sits on the route's last node.
//
// The moves throw what the guided route throws (E_POINTER without a route object).
#include "navpilot/core/navi_point.h"

#include <cstdint>

namespace navpilot {

class CGuideRoute;

// The step at a map scale: scale × 500 / 6250 map units, truncated (250 at 3125, 4000 at 50000).
inline constexpr int32_t kCursorStepPerScale = 500;
inline constexpr int32_t kCursorStepScale = 6250;

class CRouteCursor : public CNaviPointEx {
public:
    void Set(const CGuideRoute& route, const CNaviPointEx& position);
    // The position `step` map units on from the cursor, kept between the start and the end; the
    // cursor itself does not move.
    CNaviPointEx MoveBy(const CGuideRoute& route, int32_t step) const;
    void StepForward(const CGuideRoute& route, int32_t scale);
    void StepBackward(const CGuideRoute& route, int32_t scale);
    // The start of the section before the cursor's (the first section's start at the beginning).
    void PreviousItemPoint(const CGuideRoute& route);
    // The start of the next section (the last section's start at the end).
    void NextItemPoint(const CGuideRoute& route);
    // Either jump (step -1 or +1), past sections that start where the cursor stands; the cursor
    // itself does not move.
    CNaviPointEx JumpBy(const CGuideRoute& route, int32_t step) const;

    static int32_t StepAt(int32_t scale);

private:
    void become(const CNaviPointEx& position) { static_cast<CNaviPointEx&>(*this) = position; }
};

}  // namespace navpilot
