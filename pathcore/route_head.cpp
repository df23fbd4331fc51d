#include "pathcore/route_head.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/path_cond.h"

#include <algorithm>
#include <new>

#include <unistd.h>

SRouteHead::~SRouteHead() {
    // Pool blocks go back before the pool itself; the pool frees its buffer only when it owns it.
    if (readers) {
        for (int i = unitCount - 1; i >= 0; --i) readers[static_cast<size_t>(i)].opUnload(pool);
    }
}

void SRouteHead::fnSetArea(const CTKUnitCode& southWest, int c, int r) {
    origin = southWest;
    columns = static_cast<uint16_t>(c);
    rows = static_cast<uint16_t>(r);
    // An area beyond what a unit index can number keeps a count above kMaxUnits, to be refused.
    unitCount = static_cast<uint16_t>(std::min(c * r, 0xFFFF));
}

bool SRouteHead::fnMakeUnitGrid() {
    if (!units.empty() || unitCount == 0 || int{columns} * rows > kMaxUnits) return false;
    try {
        units.resize(unitCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < unitCount; ++i) units[static_cast<size_t>(i)] = origin.opGetMovedCode(i / rows, i % rows);
    return true;
}

uint16_t SRouteHead::fnFindUnit(const CTKUnitCode& unit) const {
    if (rows == 0 || unit.mask != origin.mask || units.empty()) return kNoUnit;
    // The grid is regular: the column and row follow from the cell numbers, then confirm.
    const int64_t cells = origin.UnitCells();
    const int64_t dx = int64_t{unit.x} - origin.x, dy = int64_t{unit.y} - origin.y;
    if (dx < 0 || dy < 0 || dx % cells != 0 || dy % cells != 0) return kNoUnit;
    const int64_t column = dx / cells, row = dy / cells;
    if (column >= columns || row >= rows) return kNoUnit;
    const size_t i = static_cast<size_t>(column * rows + row);
    return i < units.size() && units[i] == unit ? static_cast<uint16_t>(i) : kNoUnit;
}

int SRouteHead::fnMakeReaders(int count) {
    if (count <= 0 || controller == nullptr) return -1;
    readers.reset(new (std::nothrow) TKNetBlock[static_cast<size_t>(count)]);
    roadReaders.reset(new (std::nothrow) TKRoadBlock[static_cast<size_t>(count)]);
    if (!readers || !roadReaders) {
        readers.reset();
        roadReaders.reset();
        return -1;
    }
    const int wanted = handOverWanted;
    const int hierarchy = conditions ? conditions->hierarchyMode : 0;
    for (int i = 0; i < count; ++i) {
        TKNetBlock& r = readers[static_cast<size_t>(i)];
        r.opSetUnit(units[static_cast<size_t>(i)], *controller);
        r.opSetCache(blockCache);
        roadReaders[static_cast<size_t>(i)].opSetDataController(*controller);
        if (hierarchy == 0 || hierarchy == 2) {
            r.limits[TKNetBlock::kInner] = static_cast<uint16_t>(wanted / count);
        } else if (hierarchy == 1) {
            for (int side = 0; side < 4; ++side) {
                if (!onSide(i, side)) continue;
                const int along = (side == 0 || side == 2) ? rows : columns;
                r.limits[side] = static_cast<uint16_t>((wanted / 4 - 2) / along);
            }
            r.limits[TKNetBlock::kInner] = 2;
        }
    }
    return 0;
}

int64_t SRouteHead::fnMemoryLimit() const {
    if (memoryLimit > 0) return memoryLimit;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return int64_t{1} << 30;
    return int64_t{pages} * page / 2;
}

void SRouteHead::fnSizeWork() {
    // What a unit's network block can take in the pool: the block, a label for each direction
    // of every 12-byte link record, a first-label index for every node (a node takes at least
    // three bytes of the block), each block rounded up to 8 bytes and on a handle of its own.
    constexpr int64_t kLabel = sizeof(SLinkLabel);
    const int64_t slots = std::min<int>(handOverWanted, 128);
    int64_t bytes = ((slots * 4 + 7) & ~7) + 64;
    int64_t directed = 0;
    int64_t handles = 8;
    for (int i = 0; readers && i < unitCount; ++i) {
        const int32_t size = readers[static_cast<size_t>(i)].opGetBlockSize(units[static_cast<size_t>(i)]);
        if (size <= 0) continue;
        const int64_t links = size / 12, nodes = size / 3;
        bytes += ((size + 7) & ~7) + 2 * links * kLabel + 16 + ((4 * nodes + 7) & ~7);
        directed += 2 * links;
        handles += 3;
    }
    const int64_t limit = fnMemoryLimit();
    memoryReached = false;
    // Every settled link pushes each other entry of its far node at most once (up to seven),
    // and the loops round onto a start link once more each: the list can never hold more.
    const int64_t entries = 8 * directed + 2 * static_cast<int64_t>(startSeeds.size()) + 16;
    const int64_t affordable = std::max<int64_t>(limit / 16, 0);
    openCapacity = static_cast<size_t>(std::max<int64_t>(openPoolSize, std::min(entries, affordable)));

    handles = std::min<int64_t>(std::max<int64_t>(handles, pool.opGetHandleCount()), 0x7FFF);
    const int64_t needed = bytes + handles * TKWorkPool::kHandleBytes;
    memoryReached = needed > limit || entries > affordable;
    uint8_t* given = pool.opGetBuffer();
    const int64_t have = given ? pool.opGetBufferSize() : 0;
    if (given != nullptr && have >= needed) {
        if (handles > pool.opGetHandleCount()) pool.opSetHandleCount(static_cast<int16_t>(handles));
        return;
    }
    // A buffer of the search's own: what the area needs, as far as the memory allows, never
    // smaller than what was given nor than the default.
    const int64_t floor = std::max<int64_t>(have, given ? 0 : TKWorkPool::kDefaultBufferBytes);
    const int64_t own = std::min<int64_t>(std::max(floor, std::min(needed, limit)), INT32_MAX & ~7);
    if (given != nullptr && own <= have) return;  // no more memory to be had: keep what was given
    const int32_t givenSize = pool.opGetBufferSize();
    const int16_t givenHandles = static_cast<int16_t>(pool.opGetHandleCount());
    pool.opRelease();
    pool.opAllocBuffer(static_cast<int32_t>(own));
    if (pool.opGetBuffer() == nullptr) {
        if (given != nullptr) {
            pool.opAttachBuffer(givenSize, given);
            pool.opSetHandleCount(givenHandles);
        }
        return;
    }
    // A pool too small for all its handles still gets half of it as data.
    handles = std::min<int64_t>(handles, own / (2 * TKWorkPool::kHandleBytes));
    pool.opSetHandleCount(static_cast<int16_t>(std::max<int64_t>(handles, 1)));
}

int SRouteHead::fnLoadUnit(int i) {
    if (!readers || i < 0 || i >= unitCount) return -1;
    return readers[static_cast<size_t>(i)].opLoad(pool);
}

int SRouteHead::fnEnsureUnit(const CTKUnitCode& unit) {
    const uint16_t i = fnFindUnit(unit);
    return i == kNoUnit ? -1 : fnLoadUnit(i);
}

const uint8_t* SRouteHead::linkRecord(uint32_t id) const {
    const TKNetBlock& r = reader(linkIdUnit(id));
    const uint8_t* entry = TKNetBlock::opGetEntry(r.opGetNodeRecord(linkIdNode(id)), linkIdEntry(id));
    return r.opGetLinkRecord(TKNetBlock::opGetEntryLink(entry));
}

int SRouteHead::runDirection(uint32_t id) const {
    const TKNetBlock& r = reader(linkIdUnit(id));
    const uint8_t* entry = TKNetBlock::opGetEntry(r.opGetNodeRecord(linkIdNode(id)), linkIdEntry(id));
    const uint8_t* link = r.opGetLinkRecord(TKNetBlock::opGetEntryLink(entry));
    const int flag = (entry[4] >> 6) & 1;
    return (link[8] & 0x80) ? flag ^ 1 : flag;
}

bool SRouteHead::onSide(int i, int side) const {
    switch (side) {
    case 0: return i >= (columns - 1) * rows;
    case 1: return i % rows == rows - 1;
    case 2: return i < rows;
    case 3: return i % rows == 0;
    }
    return false;
}

uint16_t SRouteHead::neighbour(int i, int side) {
    static constexpr int dx[4] = {1, 0, -1, 0};
    static constexpr int dy[4] = {0, 1, 0, -1};
    const uint16_t n = fnFindUnit(units[static_cast<size_t>(i)].opGetMovedCode(dx[side & 3], dy[side & 3]));
    if (n == kNoUnit) return kNoUnit;
    return fnLoadUnit(n) == 0 ? n : kNotLoadable;
}

void SRouteHead::fnHandOver(SRouteHead& next, SRouteHead& self, bool asStart) {
    const size_t count = std::min<size_t>(self.handOverCount, self.handOverRecords.size());
    std::vector<STransLink>& seeds = asStart ? next.startSeeds : next.goalSeeds;
    seeds.assign(self.handOverRecords.begin(), self.handOverRecords.begin() + static_cast<ptrdiff_t>(count));
}

void SRouteHead::fnTakeResult(SRouteHead& other) {
    paths = std::move(other.paths);
    handOverLinks = std::move(other.handOverLinks);
    handOverRecords = std::move(other.handOverRecords);
    handOverCount = other.handOverCount;
    bestCost = other.bestCost;
    bestPredecessor = other.bestPredecessor;
    startSeeds = std::move(other.startSeeds);
    goalSeeds = std::move(other.goalSeeds);
    memoryReached = other.memoryReached;
    searches += other.searches;
}
