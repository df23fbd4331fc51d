#pragma once
// The path finder on route blocks: a route of 16-byte point records in, split into legs between
// consecutive fixed route nodes; legs to be calculated are searched over the road network, the
// others kept as given, failed legs become straight pieces; one result block and one code per
// leg come out.
//
// Route block (big-endian):
//   offset  width   field
//   0       u16     point count n
//   2       u16     node count (records with the node flag)
//   4       16 x n  route point records (see route_point.h)
#include "pathcore_export.h"
#include "pathcore/path_error.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "geostore/path_cond.h"

class TKCtlCore;
struct SRouteHead;
struct TKRoutePoint;

class PATHCORE_EXPORT TKPathFind {
public:
    TKPathFind();
    explicit TKPathFind(TKCtlCore& controller);
    // A copy would share the owned result block.
    TKPathFind(const TKPathFind&) = delete;
    TKPathFind& operator=(const TKPathFind&) = delete;
    virtual ~TKPathFind();

    void opSetDataController(TKCtlCore& controller) { controller_ = &controller; }
    // The caller owns the buffer; a computation consumes it, so set it again before each one.
    void opSetWorkBuffer(int32_t size, uint8_t* buffer);
    void opSetPathCondition(const TKPathCond& conditions) { conditions_ = conditions; }
    const TKPathCond& opGetPathCondition() const { return conditions_; }
    // A flag another thread may set to stop a computation (none by default). The route-object
    // path finder looks at it before each leg and the level searches between expansions; a set
    // flag ends the leg being searched and every later leg with PCANCEL. The caller keeps the
    // flag alive during the computation.
    void opSetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    // The memory a level search may take when the work buffer is too small for its area, in
    // bytes (0, the default: half of what the system has available). A leg whose search needs
    // more ends with PTOOFAR.
    void opSetMemoryLimit(int64_t bytes) { memoryLimit_ = bytes < 0 ? 0 : bytes; }
    int64_t opGetMemoryLimit() const { return memoryLimit_; }

    // One code per leg: 0 searched, -5 kept as given, else the failed leg's code. A code array
    // or leg block that does not fit the work buffer answers the single code -8.
    TKPathError opComputePath(const void* routeBlock);
    // The result route block, owned by the path finder (null before a computation).
    const uint8_t* opGetTripObject() const { return result_.get(); }
    int opGetHwyCount() const { return highways_.getCount(); }
    int opGetHwyCode(int i) const { return highways_.getCode(i); }

    // Called with the search objects of every level when a leg's hierarchy search succeeded.
    std::function<void(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads, int level)>
        onSearched;
    // Progress of a computation, on its thread: the leg being searched (0 first) of the legs to
    // search, and the searches of that leg done so far (one per level search, each side of
    // each lower level and the top: 2 x level + 1 in all). Called when a leg begins, after each
    // level search, and during a long level search at least every 50 ms.
    std::function<void(int leg, int legs, int searches)> onProgress;
    // What an onProgress report says of the whole computation, 0 to 1: the legs share it evenly
    // and within a leg each level search done moves it on (a leg over the top level has up to
    // seven), so successive reports never go back.
    static double opProgressShare(int leg, int legs, int searches) {
        if (legs <= 0) return 0;
        const double within = (searches < 0 ? 0 : searches > 6 ? 6 : searches) / 7.0;
        const double done = (leg + within) / legs;
        return done < 0 ? 0 : done > 1 ? 1 : done;
    }

    static constexpr int kHeaderBytes = 4;

protected:
    // Turns a leg's successful search into the leg's result block (held in result_) and appends
    // its highway codes; answers PNOERROR or the assembly's code (PUNKNOWN, CILLEGAL, CSHORTBUFFER,
    // CSHORTTEMP).
    virtual int fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads,
                              int level, const CTKPoint256& s, const CTKPoint256& g);
    // One part: the head's path (the top's, or the one ending at the target record) as route
    // points moved to the start of the route area, which then begins behind them.
    int fnCreatePartRoute(const SRouteHead& head, const STransLink* target, STransLink* first, STransLink* last,
                          bool isTop, bool toGoal, TKRoutePoint** points, int* count, TKIntList& codes);
    // One leg between two route nodes.
    int fnFindPtoP(const TKRoutePoint& s, const TKRoutePoint& g);
    // The leg search between two points; a heading of -1 is none.
    int fnSearchLeg(const CTKPoint256& s, const CTKPoint256& g, int startHeading, int goalHeading, bool startToCross,
                    bool goalToCross);
    // Places a result block of the given records (count x 16 bytes) with its counts.
    void fnSetResult(const uint8_t* records, int count, int nodeCount);

    TKCtlCore* controller_ = nullptr;
    std::unique_ptr<uint8_t[]> result_;
    TKPathCond conditions_;
    TKIntList highways_;
    int32_t workSize_ = 0;
    uint8_t* workPosition_ = nullptr;
    int32_t routeAreaSize_ = 0;
    uint8_t* routeAreaPosition_ = nullptr;
    int16_t startCount_ = 0, goalCount_ = 0;
    int16_t startLevel_ = 0, goalLevel_ = 0;
    STransLink startCandidates_[16];
    STransLink goalCandidates_[16];
    int32_t previousArrival_ = -1;
    const std::atomic<bool>* cancel_ = nullptr;
    int64_t memoryLimit_ = 0;
    int progressLeg_ = 0, progressLegs_ = 0, progressSearches_ = 0;
    std::chrono::steady_clock::time_point lastProgress_;
    // A leg begins (searches 0), a level search ended (counted), or one runs on (throttled).
    void fnReportProgress(bool force, bool searchEnded);
    bool fnCancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

private:
    uint8_t* carve(int32_t bytes);
};
