#pragma once
// One level search: its area of map units at one scale, the units' network blocks loaded on
// first use, hand-over limits, and what the search leaves behind.
#include "pathcore_export.h"
#include "pathcore/net_block.h"
#include "pathcore/path_error.h"
#include "pathcore/road_block.h"
#include "pathcore/work_pool.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TKCtlCore;
class TKPathCond;
struct TKSearchRun;

// One link of a found path, in travel order.
struct SPathStep {
    int16_t column = 0, row = 0;  // the link's unit relative to the area's origin
    uint16_t link = 0;
    uint16_t chain = 0;
    uint16_t direction = 0;  // 0: travelled in its chain's point order
    uint8_t arrivingHeading = 255, leavingHeading = 0;
    uint8_t arrivingClass = 255, leavingClass = 0;
    bool fromFirst = true;  // travelled from the link's first node (the network's own order)
};

struct SPartPath {
    STransLink start;
    STransLink end;
    std::vector<SPathStep> steps;
};

struct SRouteHead {
    static constexpr uint16_t kNoUnit = 0xFFFF;
    static constexpr uint16_t kNotLoadable = 0xFFFE;
    // A directed link id keeps the unit index in 16 bits, two values of which are kNoUnit and
    // kNotLoadable. An area beyond it is refused as too far; below it, the memory limit decides.
    static constexpr int kMaxUnits = 0xFFFD;

    SRouteHead() = default;
    SRouteHead(const SRouteHead&) = delete;
    SRouteHead& operator=(const SRouteHead&) = delete;
    ~SRouteHead();

    int32_t mode = 0;  // 0 both ways (top level), 1 forward from the start, 2 backward from the goal
    uint16_t unitCount = 0;
    std::unique_ptr<TKNetBlock[]> readers;
    std::vector<CTKUnitCode> units;
    CTKUnitCode origin;
    uint16_t columns = 0, rows = 0;
    TKWorkPool pool;
    std::vector<SPartPath> paths;
    uint16_t handOverCount = 0;
    uint16_t handOverWanted = 36;
    std::vector<uint32_t> handOverLinks;
    // The least open-list entries; a larger area gets as many as its links can need.
    int32_t openPoolSize = 2000;
    // Bytes the search may take for a pool and open list of its own when what it was given is
    // too small for its area; 0: half of the memory the system has available. Only a network
    // larger than that runs the search short of room (33, 34).
    int64_t memoryLimit = 0;
    size_t openCapacity = 0;  // open-list entries of the current search
    // Set by fnSizeWork when the area needs more than the memory limit allows: a search that
    // then runs short of room ran into the limit, not into a small buffer.
    bool memoryReached = false;
    // The head's own copies: seeding writes the tail node and chain into them, and a leg that
    // tries again one level up starts from them as the failed top left them.
    std::vector<STransLink> startSeeds;
    std::vector<STransLink> goalSeeds;  // goal seeds, or the hand-over records of modes 1 and 2
    TKCtlCore* controller = nullptr;
    const STransLink* target = nullptr;
    const TKPathCond* conditions = nullptr;
    // Network blocks read before by the searches of the same leg (none: each one read here).
    TKNetBlockCache* blockCache = nullptr;
    int32_t searches = 0;
    std::unique_ptr<TKRoadBlock[]> roadReaders;
    uint16_t goalsSettled = 0;
    int32_t bestCost = -1;
    std::vector<STransLink> handOverRecords;
    int32_t askedMode = 0;
    // Directed links the search may not go on to (mode 0 only): a leg searched again without the
    // coarse links whose run the finest level forbids. The unit, the link number and whether
    // travel leaves the link's first node.
    struct Ban {
        CTKUnitCode unit;
        uint16_t link = 0;
        bool fromFirst = true;
    };
    std::vector<Ban> bans;
    // A leg repaired on the finest level (a top path there that replaces the hierarchy's paths,
    // `bestCost` its cost there): the top level its hierarchy search reached. -1 otherwise.
    int16_t hierarchyLevel = -1;
    // Looked at between expansions: once set, the search ends with PCANCEL.
    const std::atomic<bool>* cancel = nullptr;
    // Called every 1024 expansions (with false), so that a caller can report progress during a
    // long search.
    const std::function<void(bool searchEnded)>* progress = nullptr;

    void fnSetArea(const CTKUnitCode& southWest, int columns, int rows);
    // Unit i lies in column i / rows and row i % rows. False when the grid exists already, the
    // area is empty or holds more than kMaxUnits units.
    bool fnMakeUnitGrid();
    uint16_t fnFindUnit(const CTKUnitCode& unit) const;
    // Readers for every unit with the hand-over limits of the hierarchy mode: 0 or -1.
    int fnMakeReaders(int count);
    // Sizes the pool (bytes and handles) and the open list for the network blocks of the area,
    // within the memory limit; what the caller gave stays when it is larger. The readers must
    // exist and no unit be loaded yet.
    void fnSizeWork();
    int64_t fnMemoryLimit() const;
    // PNOERROR, -1 (no block, damaged, or failed before) or PSHORTBUFFER (work pool too small).
    int fnLoadUnit(int i);
    int fnEnsureUnit(const CTKUnitCode& unit);

    TKNetBlock& reader(int i) const { return readers[static_cast<size_t>(i)]; }
    const uint8_t* nodeRecord(int unit, int node) const { return reader(unit).opGetNodeRecord(node); }
    const uint8_t* linkRecord(uint32_t id) const;
    SLinkLabel* label(uint32_t id) const {
        return reader(linkIdUnit(id)).opGetLabel(linkIdNode(id), linkIdEntry(id));
    }
    const CTKUnitCode& unitCode(int i) const { return units[static_cast<size_t>(i)]; }
    TKRelPoint relativeUnit(int i) const { return origin.opGetDifference(units[static_cast<size_t>(i)]); }
    // 0 when the link runs in its chain's point order.
    int runDirection(uint32_t id) const;
    // True when unit i lies on that side (0 east, 1 north, 2 west, 3 south) of the area.
    bool onSide(int i, int side) const;
    // The neighbour of unit i across the side: its index (loaded), kNoUnit outside the area,
    // kNotLoadable when it cannot be loaded.
    uint16_t neighbour(int i, int side);
    // The next level's start seeds (asStart) or goal seeds become copies of this level's
    // hand-over records.
    static void fnHandOver(SRouteHead& next, SRouteHead& self, bool asStart);

    // ---- the level search (level_search.cpp) --------------------------------------------
    static constexpr uint32_t kNoLink = 0xFFFFFFFF;
    // Set-up, seeding, search and path records: 0, -1, 32, 33, 34, 35 or 36.
    int fnSearchLevel(int searchMode);
    // The search of mode 0 from both ends at once: this head spreads from the start seeds while
    // `back`, a head over the same area with the goal seeds as its start seeds, spreads backward
    // from them (mode 2), until no way through the links still open can beat the best way where
    // the two met. The same answer as fnSearchLevel(0) for seeds and goals on different links;
    // `back` needs its own work pool.
    int fnSearchBothWays(SRouteHead& back);
    // Gives the units back to the pool and lets the pool go (the head can no longer search).
    void fnReleaseSearch() { releaseUnits(); }
    // What another head's search over the same area left: its paths, best cost and seeds.
    void fnTakeResult(SRouteHead& other);
    int fnLinkCost(const uint8_t* linkRecord, int32_t length) const;
    int fnNextCost(int searchMode, int unit, int farNode, int arrival, int next, int32_t cost) const;
    bool fnPassable(uint32_t id) const;
    // The same for the link record left from `node`, as the search has it at hand.
    bool passableFrom(const uint8_t* linkRecord, int node) const;
    bool fnCheckEnd(uint32_t id);
    // The length in metres along the link's shape between the end the candidate's travel starts
    // from and its chain and point position; 0 when the road block cannot be read.
    double shapeLengthToEnd(int unit, const uint8_t* linkRecord, const STransLink& candidate);

    struct Seed {
        uint16_t node = 0xFFFF;
        uint16_t unit = 0xFFFF;
        uint8_t entry = 0xFF, candidate = 0xFF;
        int32_t cost = -1;
    };
    std::vector<Seed> seeds;
    std::vector<Seed> goalSeedLinks;
    // Mode 0: per directed link of the goal seeds (sorted), the candidate index of its goal.
    std::vector<std::pair<uint32_t, uint8_t>> goalOf;
    // A goal on a start seed's own directed link but behind the start is not reached by the seed:
    // the route has to leave the link and come round onto it again. Such goal links take their
    // arrivals from the links that lead into them after they were settled.
    struct LoopArrival {
        uint32_t id = kNoLink;
        int32_t cost = 0x7FFFFFFF;
        uint32_t predecessor = kNoLink;
        bool settled = false;
    };
    std::vector<LoopArrival> loopArrivals;
    uint32_t bestPredecessor = kNoLink;  // set when the best total came round onto its start link
    std::vector<std::vector<uint8_t>> roadBlockBytes;  // road blocks read for seeding, per unit

private:
    // Set-up and seeding of a search, and one expansion of it (`ended` set when it is done).
    int beginSearch(int searchMode, TKSearchRun& run);
    int stepSearch(TKSearchRun& run, bool& ended);
    // A link labelled by one side of a search from both ends, against the other side's label.
    bool isBanned(const TKSearchRun& run, int unit, int node, int entry) const;
    void meet(TKSearchRun& run, uint32_t id, const uint8_t* linkRecord, int32_t cost);
    // The path step of a directed link and of the one travelled before it (kNoLink: none).
    void fillStep(SPathStep& step, uint32_t id, uint32_t previous, bool backward) const;
    // The goal seed a goal link ends at, read through the blocks of `blocks` (a head over the
    // same area), and the start seed a seeded link began from.
    const STransLink* goalSeedOf(uint32_t id, const SRouteHead& blocks) const;
    const STransLink* startSeedOf(uint32_t id) const;
    int seedFrom(STransLink& candidate, bool goal, Seed& out);
    const STransLink* goalCandidateOf(uint32_t id) const;
    int64_t goalTotal(uint32_t id, int64_t cost, const STransLink& goal);
    bool goalBehindStart(uint32_t id, const STransLink& goal) const;
    // The goal test for an arrival that came round onto a start seed's link.
    bool checkLoopEnd(uint32_t id, int32_t cost);
    void noteBest(uint32_t id, int64_t total, uint32_t predecessor);
    bool makeHandOver(uint32_t id);
    int makePaths();
    void releaseUnits();
};
