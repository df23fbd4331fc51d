#pragma once
// The search of one leg over the hierarchy levels of the network: the start and the goal tied
// to roads scale by scale, the top level chosen by the size of their box, level searches
// outward from both ends on the finer levels and between the hand-over links on the top one,
// one level higher when the top fails below level 3.
#include "pathcore/path_error.h"
#include "pathcore/route_head.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TKCtlCore;
class TKPathCond;

class TKLegSearch {
public:
    static constexpr int kLevels = 3;  // lower search objects per side

    TKLegSearch(TKCtlCore& controller, const TKPathCond& conditions) : controller_(&controller), conditions_(&conditions) {}

    // The work buffer every level search carves its pool from (a buffer of its own when none).
    void opSetWorkBuffer(int32_t size, uint8_t* buffer) {
        bufferSize_ = size;
        buffer_ = buffer;
    }

    // One leg: PNOERROR when the hierarchy search succeeded, else its code (RNOLINK..RNOEND,
    // PTOOFAR, PNOROUTE..PTOOLARGE).
    int fnFindPtoP(const CTKPoint256& start, const CTKPoint256& goal, int startHeading = -1, int goalHeading = -1,
                   bool startToCross = false, bool goalToCross = false);
    int fnRoadFind(const CTKPoint256& point, bool isStart, bool toCross, int16_t& count, STransLink* candidates,
                   int32_t& measure, int16_t& level);
    int fnGetMaxLayer(const CTKPoint256& a, const CTKPoint256& b, int32_t size) const;
    // Whether the map has a road network block at that level (index among its scales, finest
    // first) in the unit of the point.
    bool fnHasNetwork(const CTKPoint256& point, int level) const;
    int fnComputePath(SRouteHead& head, int mode);
    int fnHierPathSearch(SRouteHead& top, int level, int from);
    // After a hierarchy search that reached the top `level`: follows the leg on the finest level
    // and, where it takes a turn or a one-way road that level forbids, searches those stretches
    // again there; then searches a short stretch around each of its turns again there too.
    // PNOERROR with `fine` empty when the leg keeps every rule and no stretch came out cheaper
    // (or it cannot be followed down), with `fine` holding the repaired or cheaper leg as one
    // top path on the finest level, else the code of a repair that failed (PCANCEL among them).
    int fnRepairTurns(const SRouteHead& top, int level, std::unique_ptr<SRouteHead>& fine);

    // Called with the search objects of every level when a leg's hierarchy search succeeded.
    std::function<void(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads, int level)> onSearched;

    int previousArrival = -1;
    // Handed to every level search: the memory it may take when the work buffer is too small
    // for its area (0: half of what the system has available).
    int64_t memoryLimit = 0;
    // Whether a search between a start and a goal spreads from both ends at once (the same
    // answer, about half the links settled; false: from the start alone).
    bool bothWays = true;
    // Handed to every level search: a set flag ends the leg with PCANCEL.
    const std::atomic<bool>* cancel = nullptr;
    // Handed to every level search, and called after each one (with true).
    const std::function<void(bool searchEnded)>* progress = nullptr;
    int16_t startLevel = 0, goalLevel = 0;
    int16_t startCount = 0, goalCount = 0;
    STransLink startCandidates[16];
    STransLink goalCandidates[16];

private:
    TKCtlCore* controller_;
    const TKPathCond* conditions_;
    int32_t bufferSize_ = 0;
    uint8_t* buffer_ = nullptr;
    // The backward side's work buffer of a search from both ends, as large as the given one.
    std::unique_ptr<uint8_t[]> backBuffer_;
    // The network blocks the leg's searches have read, for its later searches.
    std::unique_ptr<TKNetBlockCache> blocks_;
    std::unique_ptr<SRouteHead> startHeads_[kLevels];
    std::unique_ptr<SRouteHead> goalHeads_[kLevels];
    bool memoryReached_ = false;  // a level search ran short of room at the memory limit
    int topCode_ = 0;             // what the last top-level search answered
};
