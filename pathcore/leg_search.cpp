#include "pathcore/leg_search.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/path_cond.h"
#include "pathcore/road_finder.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace {

int scoreOf(int heading, int candidate) { return std::abs(((heading - candidate + 32) % 32) - 16); }

}  // namespace

int TKLegSearch::fnRoadFind(const CTKPoint256& point, bool isStart, bool toCross, int16_t& count, STransLink* out,
                            int32_t& measure, int16_t& level) {
    std::vector<uint8_t> own;
    uint8_t* buffer = buffer_;
    int32_t size = bufferSize_;
    if (buffer == nullptr) {
        own.resize(TKWorkPool::kDefaultBufferBytes);
        buffer = own.data();
        size = static_cast<int32_t>(own.size());
    }
    TKRoadFinder finder(*controller_);
    finder.buffer = buffer;
    finder.bufferSize = size;
    uint32_t mask = 0xFFFF;
    if (conditions_->highwayMode == 3) mask = 0x80FF;
    if (conditions_->ferryMode == 3) mask &= ~0x8000u;
    if (conditions_->roadClass7Mode == 3) mask &= ~0x80u;
    finder.classMask = mask;
    finder.directionMode = (conditions_->nibbles & 0x0F) == 2 ? 0 : (isStart ? 1 : -1);
    finder.matchToNode = toCross;
    level = 0;
    count = 0;
    const uint32_t bml = controller_->opGetBMLMask();
    for (uint32_t bit = 0x8000000; bit >= 0x20000; bit >>= 1) {
        if (!(bit & bml)) continue;
        if (finder.opFind(point, bit) && finder.opGetCandidateCount() > 0) {
            const int n = std::min(finder.opCopyCandidates(out), TKRoadFinder::kMaxCandidates);
            for (int i = 0; i < n; ++i) out[i].index = static_cast<uint8_t>(i);
            if (level == 0 || out[0].unit == CTKUnitCode(point, bit)) {
                count = static_cast<int16_t>(n);
                measure = finder.opGetLastBlockSize();
                return PNOERROR;
            }
        }
        ++level;
    }
    count = 0;
    return RNOLINK;
}

int TKLegSearch::fnGetMaxLayer(const CTKPoint256& a, const CTKPoint256& b, int32_t size) const {
    int n;
    const int hierarchy = conditions_->hierarchyMode;
    const int band = size < 18432 ? 0 : size < 40960 ? 1 : 2;
    static constexpr int kRough[3] = {12, 9, 4}, kDetail[3] = {25, 16, 12}, kDefault[3] = {16, 12, 8};
    n = hierarchy == 2 ? kRough[band] : hierarchy == 1 ? kDetail[band] : kDefault[band];
    const uint32_t bml = controller_->opGetBMLMask();
    int rejected = 0;
    for (uint32_t bit = 0x8000000; bit >= 0x100000; bit >>= 1) {
        if (!(bit & bml)) continue;
        const CTKUnitCode ua(a, bit), ub(b, bit);
        const int64_t cells = ua.UnitCells();
        const int64_t columns = std::llabs(int64_t{ua.x} - ub.x) / cells + 1;
        const int64_t rows = std::llabs(int64_t{ua.y} - ub.y) / cells + 1;
        // Accepted at the fifth scale still searches at level 3; later scales are too far.
        if (columns * rows <= n) return rejected == 4 ? 3 : rejected;
        ++rejected;
        if (rejected == 2) n = 16;
        if (rejected == 3) n = 88;
    }
    // No scale holds the box within its threshold: the coarsest level a search can run on takes
    // the whole box, and the memory the search may take decides whether the points are too far.
    return rejected > 0 ? std::min(rejected - 1, 3) : rejected;
}

namespace {

// Whether a start and a goal lie on one link: the search from the start alone then decides
// whether the goal lies ahead of the start or the way has to come round onto the link again.
bool shareLink(const std::vector<STransLink>& starts, const std::vector<STransLink>& goals) {
    for (const STransLink& s : starts) {
        for (const STransLink& g : goals) {
            if (s.active && g.active && s.unit == g.unit && s.words[STransLink::kLink] == g.words[STransLink::kLink])
                return true;
        }
    }
    return false;
}

}  // namespace

int TKLegSearch::fnComputePath(SRouteHead& head, int mode) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    uint32_t mask = 0;
    auto take = [&](const std::vector<STransLink>& seeds) {
        for (const STransLink& seed : seeds) {
            x0 = std::min(x0, seed.unit.x);
            y0 = std::min(y0, seed.unit.y);
            x1 = std::max(x1, seed.unit.x);
            y1 = std::max(y1, seed.unit.y);
            mask = seed.unit.mask;
        }
    };
    take(head.startSeeds);
    if (mode == 0) take(head.goalSeeds);
    // The head as the search needs it: its area, limits and work pool (the given buffer, else
    // one of its own).
    int64_t columns = 3, rows = 3;
    CTKUnitCode origin;
    auto setUp = [&](SRouteHead& h, uint8_t* buffer, int64_t limit) {
        h.controller = controller_;
        h.conditions = conditions_;
        h.cancel = cancel;
        h.progress = progress;
        h.memoryLimit = limit;
        h.blockCache = blocks_.get();
        if (buffer != nullptr && bufferSize_ > 0) {
            h.pool.opAttachBuffer(bufferSize_, buffer);
        } else {
            h.pool.opAllocBuffer(TKWorkPool::kDefaultBufferBytes);
        }
        h.pool.opSetHandleCount(256);
        if (mask != 0) h.fnSetArea(origin, static_cast<int>(columns), static_cast<int>(rows));
        switch (conditions_->hierarchyMode) {
        case 0: h.handOverWanted = 36; break;
        case 1: h.handOverWanted = 66; break;
        case 2: h.handOverWanted = 12; break;
        default: h.handOverWanted = 16; break;
        }
    };
    if (mask == 0) {
        setUp(head, buffer_, memoryLimit);
        return PNOROUTE;
    }
    const CTKUnitCode low(x0, y0, mask);
    const int32_t cells = low.UnitCells();
    origin = low.opGetMovedCode(-1, -1);
    if (mode == 0) {
        columns = (int64_t{x1} - x0) / cells + 3;
        rows = (int64_t{y1} - y0) / cells + 3;
        // Beyond what a link id can number, as beyond the memory limit: too far for this search.
        if (columns * rows > SRouteHead::kMaxUnits) {
            setUp(head, buffer_, memoryLimit);
            return PTOOFAR;
        }
    }
    int r = PUNKNOWN;
    bool searched = false;
    // Between a start and a goal, a search from both ends settles about half the links one from
    // the start alone does. Each side takes half the memory the search may take; a search that
    // runs short of it is done again from the start alone, with all of it.
    if (mode == 0 && bothWays && !shareLink(head.startSeeds, head.goalSeeds)) {
        if (buffer_ != nullptr && bufferSize_ > 0 && !backBuffer_) backBuffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize_)]);
        std::unique_ptr<SRouteHead> back(new (std::nothrow) SRouteHead);
        if (back && (buffer_ == nullptr || backBuffer_)) {
            const std::vector<STransLink> starts = head.startSeeds, goals = head.goalSeeds;
            const int64_t half = (memoryLimit > 0 ? memoryLimit : head.fnMemoryLimit()) / 2;
            setUp(head, buffer_, half);
            setUp(*back, buffer_ != nullptr ? backBuffer_.get() : nullptr, half);
            back->startSeeds = goals;
            r = head.fnSearchBothWays(*back);
            searched = r != PSHORTBUFFER && r != PSHORTFRONT && r != PSHORTLINK;
            if (!searched) {
                head.fnReleaseSearch();
                back.reset();
                // The head's seeds as they were given, for the search from the start alone.
                std::unique_ptr<SRouteHead> again(new (std::nothrow) SRouteHead);
                if (!again) return PSHORTBUFFER;
                again->startSeeds = starts;
                again->goalSeeds = goals;
                again->bans = head.bans;
                setUp(*again, buffer_, memoryLimit);
                r = again->fnSearchLevel(mode);
                head.fnTakeResult(*again);
                searched = true;
            }
        }
    }
    if (!searched) {
        setUp(head, buffer_, memoryLimit);
        r = head.fnSearchLevel(mode);
    }
    if (progress != nullptr) (*progress)(true);
    if ((r == PSHORTBUFFER || r == PSHORTFRONT) && head.memoryReached) memoryReached_ = true;
    return r;
}

bool TKLegSearch::fnHasNetwork(const CTKPoint256& point, int level) const {
    const uint32_t bml = controller_->opGetBMLMask();
    int index = 0;
    for (uint32_t bit = 0x8000000; bit >= 0x20000; bit >>= 1) {
        if (!(bit & bml)) continue;
        if (index++ != level) continue;
        TKNetBlock block;
        block.opSetUnit(CTKUnitCode(point, bit), *controller_);
        return block.opGetBlockSize(CTKUnitCode(point, bit)) > 0;
    }
    return false;
}

int TKLegSearch::fnHierPathSearch(SRouteHead& top, int level, int from) {
    for (int v = from; v < level; ++v) {
        if (v >= startLevel) {
            SRouteHead& s = *startHeads_[v];
            const int r = fnComputePath(s, 1);
            if (r != 0) return r;
            SRouteHead::fnHandOver(v == level - 1 ? top : *startHeads_[v + 1], s, true);
        }
        if (v >= goalLevel) {
            SRouteHead& g = *goalHeads_[v];
            const int r = fnComputePath(g, 2);
            if (r != 0) return r;
            SRouteHead::fnHandOver(v == level - 1 ? top : *goalHeads_[v + 1], g, v != level - 1);
        }
    }
    const int r = fnComputePath(top, 0);
    topCode_ = r;
    if ((r == PNOROUTE || r == PSHORTBUFFER) && level < 3) return PRETRY;
    return r;
}

int TKLegSearch::fnFindPtoP(const CTKPoint256& s, const CTKPoint256& g, int startHeading, int goalHeading, bool startToCross,
                            bool goalToCross) {
    auto fail = [&](int code) {
        previousArrival = -1;
        return code;
    };
    memoryReached_ = false;
    // A quarter of the memory the searches may take at most, for blocks kept between them.
    const size_t kept = memoryLimit > 0 ? std::min<size_t>(TKNetBlockCache::kDefaultLimit, static_cast<size_t>(memoryLimit / 4))
                                        : TKNetBlockCache::kDefaultLimit;
    blocks_.reset(new (std::nothrow) TKNetBlockCache(kept));
    const int l0 = fnGetMaxLayer(s, g, 0);
    if (l0 < 0 || l0 > 3) return fail(PTOOFAR);
    int32_t ms = 0, mg = 0;
    if (fnRoadFind(s, true, startToCross, startCount, startCandidates, ms, startLevel) != 0) return fail(RNOSTART);
    if (previousArrival != -1 && startCount > 0) {
        for (int i = 0; i < startCount; ++i) {
            if (i != (previousArrival ^ 1)) startCandidates[i].measure += 1000;
        }
    }
    if (startHeading >= 0) {
        int best = -1, bestScore = -1;
        for (int i = 0; i < startCount; ++i) {
            if (!startCandidates[i].active) continue;
            const int score = scoreOf(startHeading, startCandidates[i].heading);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        for (int i = 0; i < startCount; ++i) {
            if (i != best) startCandidates[i].measure += 10000;
        }
    }
    if (fnRoadFind(g, false, goalToCross, goalCount, goalCandidates, mg, goalLevel) != 0) return fail(RNOEND);
    int dropped = -1;
    if (goalHeading >= 0) {
        int best = -1, bestScore = -1, active = 0;
        for (int i = 0; i < goalCount; ++i) {
            if (!goalCandidates[i].active) continue;
            ++active;
            const int score = scoreOf(goalHeading, goalCandidates[i].heading);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (active >= 2) {
            goalCandidates[best].active = 0;
            dropped = best;
        }
    }
    int level = fnGetMaxLayer(s, g, std::max(ms, mg));
    if (level < 0 || level > 3) return fail(PTOOFAR);
    level = std::max<int>({level, startLevel, goalLevel});
    // A scale of the map without a road network at both ends carries no search: the coarsest one
    // that has one takes the box.
    while (level > std::max<int>(startLevel, goalLevel) && !(fnHasNetwork(s, level) && fnHasNetwork(g, level))) --level;
    // Three lower search objects per side hold levels 0 to 2 below a top of at most 3.
    if (startLevel > 3 || goalLevel > 3 || level > 3) return fail(PTOOFAR);

    std::unique_ptr<SRouteHead> top(new (std::nothrow) SRouteHead);
    if (!top) return fail(PSHORTBUFFER);
    for (int v = 0; v < kLevels; ++v) {
        startHeads_[v].reset(new (std::nothrow) SRouteHead);
        goalHeads_[v].reset(new (std::nothrow) SRouteHead);
        if (!startHeads_[v] || !goalHeads_[v]) return fail(PSHORTBUFFER);
    }
    SRouteHead& startSide = startLevel == level ? *top : *startHeads_[startLevel];
    SRouteHead& goalSide = goalLevel == level ? *top : *goalHeads_[goalLevel];
    startSide.startSeeds.assign(startCandidates, startCandidates + std::max<int>(startCount, 0));
    const std::vector<STransLink> goals(goalCandidates, goalCandidates + std::max<int>(goalCount, 0));
    if (&goalSide == top.get()) {
        goalSide.goalSeeds = goals;
    } else {
        goalSide.startSeeds = goals;  // a goal-side search spreads from its seeds
    }
    int r = fnHierPathSearch(*top, level, 0);
    while (r == PRETRY) {
        // No network one level up: the top's own answer stands.
        if (!(fnHasNetwork(s, level + 1) && fnHasNetwork(g, level + 1))) {
            r = topCode_;
            break;
        }
        // The top's seeds as its search left them start the searches one level up.
        startHeads_[level]->startSeeds = std::move(top->startSeeds);
        goalHeads_[level]->startSeeds = std::move(top->goalSeeds);
        top.reset(new (std::nothrow) SRouteHead);
        if (!top) return fail(PSHORTBUFFER);
        ++level;
        r = fnHierPathSearch(*top, level, level - 1);
    }
    if (dropped >= 0) goalCandidates[dropped].active = 1;
    // Short of room only because the memory limit was reached: the points are too far apart for
    // the memory the search may take.
    if ((r == PSHORTBUFFER || r == PSHORTFRONT) && memoryReached_) r = PTOOFAR;
    if (r != 0) return fail(r);
    std::unique_ptr<SRouteHead> fine;
    r = fnRepairTurns(*top, level, fine);
    if (r != 0) return fail(r);
    previousArrival = -1;
    if (onSearched && fine) {
        SRouteHead* none[kLevels] = {};
        onSearched(*fine, none, none, 0);
    } else if (onSearched) {
        SRouteHead* starts[kLevels] = {startHeads_[0].get(), startHeads_[1].get(), startHeads_[2].get()};
        SRouteHead* goals[kLevels] = {goalHeads_[0].get(), goalHeads_[1].get(), goalHeads_[2].get()};
        onSearched(*top, starts, goals, level);
    }
    return PNOERROR;
}
