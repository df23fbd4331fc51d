// The level search: a label-setting search over the directed links of one search area.
#include "pathcore/route_head.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/byte_order.h"
#include "geostore/path_cond.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using geostore::readU16BE;

namespace {

constexpr int32_t kUnreached = 0x7FFFFFFF;
constexpr int kNoEntry = -1;
// A way longer than this is taken for a loop of labels in damaged data.
constexpr size_t kMaxPathLinks = size_t{1} << 26;

// The id of a directed link's link travelled the other way: from its other end. `link` is the
// link's record.
uint32_t otherEnd(uint32_t id, const uint8_t* link) {
    const int first = readU16BE(link) & 0x1FFF, firstEntry = readU16BE(link) >> 13;
    const int second = readU16BE(link + 2) & 0x1FFF, secondEntry = readU16BE(link + 2) >> 13;
    const bool atFirst = linkIdNode(id) == first && linkIdEntry(id) == firstEntry;
    return atFirst ? makeLinkId(linkIdUnit(id), second, secondEntry) : makeLinkId(linkIdUnit(id), first, firstEntry);
}

}  // namespace

namespace level_search {

// The open list: lowest key first and, among equal keys, the one inserted last. A four-way heap
// gives that order without the linear insertion of a sorted list, and with half the levels of
// a binary one (much of a search's time goes into the list). Key and insertion order make one
// 64-bit word, so choosing among four children is four plain compares, and the children of an
// entry share one 64-byte cache line. It grows as the search needs, up to a capacity that
// covers every entry the area's links can make (within the memory limit).
struct OpenEntry {
    uint64_t order;  // the key (sign bit flipped) above the complement of the insertion tag
    uint32_t id;
    uint32_t unused;
    int32_t key() const { return static_cast<int32_t>(static_cast<uint32_t>(order >> 32) ^ 0x80000000u); }
    // The tag's low bit marks an arrival that came round onto a start seed's own link.
    bool loop() const { return (order & 1) == 0; }
};

class OpenList {
public:
    OpenList() = default;
    OpenList(const OpenList&) = delete;
    OpenList& operator=(const OpenList&) = delete;
    ~OpenList() { release(); }

    size_t capacity = 0;

    bool empty() const { return count_ == 0; }
    // The least key held (the list must not be empty).
    int32_t topKey() { return at(0).key(); }
    bool reserve(size_t n) { return n <= allocated_ || grow(n); }
    bool push(uint32_t id, int32_t key, bool loop = false) {
        if (count_ >= capacity) return false;
        if (count_ == allocated_ && !grow(std::min(capacity, std::max<size_t>(allocated_ * 2, 1024)))) return false;
        const uint32_t tag = (sequence_++ << 1) | (loop ? 1u : 0u);
        const OpenEntry e{static_cast<uint64_t>(static_cast<uint32_t>(key) ^ 0x80000000u) << 32 | ~tag, id, 0};
        size_t i = count_++;
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (e.order >= at(parent).order) break;
            at(i) = at(parent);
            i = parent;
        }
        at(i) = e;
        return true;
    }
    OpenEntry pop() {
        const OpenEntry top = at(0);
        const OpenEntry last = at(--count_);
        const size_t n = count_;
        if (n == 0) return top;
        size_t i = 0;
        for (;;) {
            const size_t first = 4 * i + 1;
            if (first >= n) break;
            size_t best = first;
            if (first + 4 <= n) {
                const size_t a = at(first + 1).order < at(first).order ? first + 1 : first;
                const size_t b = at(first + 3).order < at(first + 2).order ? first + 3 : first + 2;
                best = at(b).order < at(a).order ? b : a;
            } else {
                for (size_t c = first + 1; c < n; ++c) {
                    if (at(c).order < at(best).order) best = c;
                }
            }
            if (at(best).order >= last.order) break;
            at(i) = at(best);
            i = best;
        }
        at(i) = last;
        return top;
    }

private:
    // Entry i lives at slot i + kSkew of a 64-byte aligned block: the children 4i+1..4i+4 then
    // fill the slots 4(i+1)..4(i+1)+3, one cache line.
    static constexpr size_t kSkew = 3;
    OpenEntry& at(size_t i) { return slots_[i + kSkew]; }
    bool grow(size_t n) {
        if (n <= allocated_) return true;
        OpenEntry* more = nullptr;
        try {
            more = static_cast<OpenEntry*>(::operator new((n + kSkew) * sizeof(OpenEntry), std::align_val_t{64}));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (slots_ != nullptr) std::memcpy(more + kSkew, slots_ + kSkew, count_ * sizeof(OpenEntry));
        release();
        slots_ = more;
        allocated_ = n;
        return true;
    }
    void release() {
        if (slots_ != nullptr) ::operator delete(slots_, std::align_val_t{64});
        slots_ = nullptr;
    }

    OpenEntry* slots_ = nullptr;
    size_t count_ = 0;
    size_t allocated_ = 0;
    uint32_t sequence_ = 0;
};

// A banned link by unit index of the area; it is looked for only at its own unit.
struct AreaBan {
    int unit;
    int link;
    bool fromFirst;
};

}  // namespace level_search

using level_search::OpenEntry;
using level_search::OpenList;

namespace {

const uint8_t* entryOf(const SRouteHead& h, uint32_t id) {
    return TKNetBlock::opGetEntry(h.nodeRecord(linkIdUnit(id), linkIdNode(id)), linkIdEntry(id));
}

}  // namespace

// The best way found so far between the two searches of a search from both ends: its cost, and
// the link they meet on as each side names it.
struct TKMeeting {
    int64_t cost = INT64_MAX;
    uint32_t forwardId = SRouteHead::kNoLink;
    uint32_t backwardId = SRouteHead::kNoLink;
};

// What a level search carries from one expansion to the next.
struct TKSearchRun {
    OpenList open;
    std::vector<level_search::AreaBan> banned;
    std::vector<uint8_t> unitHasBan;
    int restriction = 0;
    bool turnCosts = true;
    int64_t leastRemainder = INT64_MAX;
    uint32_t expansions = 0;
    // A search from both ends: the other side's search, and where the two have met. Neither side
    // then looks for goals or hand-overs of its own.
    SRouteHead* other = nullptr;
    TKMeeting* meeting = nullptr;
    bool forward = true;
};

int SRouteHead::fnLinkCost(const uint8_t* link, int32_t length) const {
    if (length == 0) length = readU16BE(link + 6);
    const int kind = link[4] & 0x0F;
    const double f = (kind >= 5 && kind <= 7) ? 1.2 : 1.0;
    double value;
    if (conditions != nullptr && conditions->roadMode == 3) {
        value = f * static_cast<double>(length);
    } else {
        const int w = conditions ? conditions->opGetWidthCost(link[5] >> 6) : 10;
        int k = conditions ? conditions->opGetLinkCost(link[4] >> 4) : 100;
        if (k == 0) k = 1;  // a caller's table may hold 0
        value = f * (static_cast<double>(length) * 100.0 / k) * (w * 0.1);
    }
    return static_cast<int>(value + 0.5);
}

int SRouteHead::fnNextCost(int searchMode, int unit, int farNode, int arrival, int next, int32_t cost) const {
    if (arrival == kNoEntry) return static_cast<int>(cost);
    const TKNetBlock& r = reader(unit);
    const uint8_t* record = r.opGetNodeRecord(farNode);
    const uint8_t* a = TKNetBlock::opGetEntry(record, arrival);
    const int linkCost = fnLinkCost(r.opGetLinkRecord(TKNetBlock::opGetEntryLink(a)), 0);
    int turn = 0;
    if (conditions == nullptr || (conditions->turnCostMode != 1 && conditions->roadMode != 3)) {
        const int ha = TKNetBlock::opGetEntryHeading(a);
        const int hj = TKNetBlock::opGetEntryHeading(TKNetBlock::opGetEntry(record, next));
        const int d = searchMode == 2 ? (ha - hj + 32) % 32 : (hj - ha + 32) % 32;
        turn = conditions ? conditions->opGetTurnCost(d) : 0;
    }
    return static_cast<int>(cost + linkCost + turn);
}

bool SRouteHead::fnPassable(uint32_t id) const { return passableFrom(linkRecord(id), linkIdNode(id)); }

bool SRouteHead::passableFrom(const uint8_t* link, int node) const {
    const int roadClass = link[4] >> 4;
    if (conditions) {
        if (conditions->roadClass7Mode == 3 && roadClass == 7) return false;
        if (conditions->highwayMode == 3 && roadClass >= 8 && roadClass <= 14) return false;
        if (conditions->ferryMode == 3 && roadClass == 15) return false;
        const int restriction = conditions->nibbles & 0x0F;
        if (restriction != 0 && restriction != 1) return true;
    }
    const int oneWay = link[5] & 3;
    if (oneWay == 3) return false;
    const bool fromFirst = node == (readU16BE(link) & 0x1FFF);
    if (mode == 2) return fromFirst ? oneWay != 1 : oneWay != 2;
    return fromFirst ? oneWay != 2 : oneWay != 1;
}

double SRouteHead::shapeLengthToEnd(int unit, const uint8_t* link, const STransLink& c) {
    const int chainIndex = c.words[STransLink::kChain];
    const int point = c.words[STransLink::kPoint];
    if (chainIndex == 0xFFFF || point == 0xFFFF || !roadReaders) return 0;
    TKRoadBlock& road = roadReaders[static_cast<size_t>(unit)];
    if (!road.opIsValid()) {
        if (roadBlockBytes.size() < unitCount) roadBlockBytes.resize(unitCount);
        auto& bytes = roadBlockBytes[static_cast<size_t>(unit)];
        const int32_t size = road.opGetBlockSize(units[static_cast<size_t>(unit)]);
        if (size <= 0) return 0;
        bytes.assign(static_cast<size_t>(size), 0);
        if (road.opReadDataBlock(units[static_cast<size_t>(unit)], size, bytes.data()) <= 0) return 0;
    }
    TKRoadBlock::SChain chain;
    if (!road.opGetChain(chainIndex, chain) || point >= chain.points) return 0;
    int first = 0, last = 0;
    if (road.opGetLink(chainIndex, point, nullptr, nullptr, &first, &last) < 0) return 0;
    (void)link;
    const TKRelPoint range(road.opGetExtentX(), road.opGetExtentY());
    const CTKUnitCode& code = units[static_cast<size_t>(unit)];
    auto metres = [&](int p, int q) {
        return TKAbsPoint(code.opGetAbsPoint(TKRoadBlock::opGetPoint(chain, p), range))
            .opGetDistance(TKAbsPoint(code.opGetAbsPoint(TKRoadBlock::opGetPoint(chain, q), range)));
    };
    // The part of the link between its tail end and the position: travelling from the first
    // node (direction 1) it lies before the position, from the second node after it.
    double total = 0;
    if (c.direction == 1) {
        for (int p = first; p < point; ++p) total += metres(p, p + 1);
    } else {
        for (int p = point; p < last; ++p) total += metres(p, p + 1);
    }
    return total;
}

int SRouteHead::seedFrom(STransLink& c, bool goal, Seed& out) {
    const int loaded = fnEnsureUnit(c.unit);
    if (loaded != 0) return loaded;
    const int unit = fnFindUnit(c.unit);
    const TKNetBlock& r = reader(unit);
    const int linkNumber = c.words[STransLink::kLink];
    if (linkNumber >= r.opGetLinkCount()) return -1;
    const uint8_t* link = r.opGetLinkRecord(linkNumber);
    const int firstNode = readU16BE(link) & 0x1FFF, firstEntry = readU16BE(link) >> 13;
    const int secondNode = readU16BE(link + 2) & 0x1FFF, secondEntry = readU16BE(link + 2) >> 13;
    int node, entry;
    if (c.words[STransLink::kTailNode] == 0xFFFF) {
        const bool fromFirst = (c.direction == 1) != goal;
        node = fromFirst ? firstNode : secondNode;
        entry = fromFirst ? firstEntry : secondEntry;
        const int tail = goal ? (fromFirst ? secondNode : firstNode) : node;
        c.words[STransLink::kTailNode] = static_cast<uint16_t>(tail);
    } else {
        const bool tailFirst = c.words[STransLink::kTailNode] == firstNode;
        const bool atFirst = tailFirst != goal;
        node = atFirst ? firstNode : secondNode;
        entry = atFirst ? firstEntry : secondEntry;
        c.words[STransLink::kChain] = static_cast<uint16_t>(readU16BE(link + 8) & 0x7FFF);
    }
    c.words[STransLink::kChain2] = c.words[STransLink::kChain];
    c.words[STransLink::kTailNode2] = c.words[STransLink::kTailNode];
    out.node = static_cast<uint16_t>(node);
    out.unit = static_cast<uint16_t>(unit);
    out.entry = static_cast<uint8_t>(entry);
    out.candidate = c.index;
    if (!goal) {
        if (c.direction == 0) {
            out.cost = fnLinkCost(link, static_cast<int32_t>(c.measure)) - fnLinkCost(link, 0);
        } else {
            const double length = shapeLengthToEnd(unit, link, c);
            const int32_t metres = static_cast<int32_t>(length + 0.5);
            out.cost = metres != 0 ? static_cast<int32_t>(c.measure) - fnLinkCost(link, metres) : static_cast<int32_t>(c.measure);
        }
    }
    return 0;
}

const STransLink* SRouteHead::goalCandidateOf(uint32_t id) const {
    if (!goalOf.empty()) {
        // Most links settled are no goal: the sorted ids answer that without a walk over the seeds.
        const auto at = std::lower_bound(goalOf.begin(), goalOf.end(), id,
                                         [](const auto& e, uint32_t v) { return e.first < v; });
        if (at == goalOf.end() || at->first != id) return nullptr;
        for (const STransLink& g : goalSeeds) {
            if (g.index == at->second) return &g;
        }
        return nullptr;
    }
    const Seed* hit = nullptr;
    for (const Seed& s : goalSeedLinks) {
        if (s.node == linkIdNode(id) && s.unit == linkIdUnit(id) && s.entry == linkIdEntry(id)) {
            hit = &s;
            break;
        }
    }
    if (hit == nullptr) return nullptr;
    for (const STransLink& g : goalSeeds) {
        if (g.index == hit->candidate) return &g;
    }
    return nullptr;
}

// The label cost of a goal link plus what remains on the goal's link up to its position.
int64_t SRouteHead::goalTotal(uint32_t id, int64_t cost, const STransLink& g) {
    const TKNetBlock& r = reader(linkIdUnit(id));
    const uint8_t* goalLink = r.opGetLinkRecord(g.words[STransLink::kLink]);
    int64_t total = cost;
    if (g.direction == 0) {
        total += fnLinkCost(goalLink, static_cast<int32_t>(g.measure));
    } else {
        total += fnLinkCost(linkRecord(id), 0) + static_cast<int64_t>(g.measure);
        const int32_t metres = static_cast<int32_t>(shapeLengthToEnd(linkIdUnit(id), goalLink, g) + 0.5);
        if (metres != 0) total -= fnLinkCost(goalLink, metres);
    }
    return total;
}

// A seed's label holds the cost up to the link's start node less the part behind the start, so
// a goal further back on the same link would total less than nothing: the position decides.
// Positions are compared in the chain's point order (point index, then percent along the
// segment); a record without a point position lies at a node and is never behind.
bool SRouteHead::goalBehindStart(uint32_t id, const STransLink& goal) const {
    const STransLink* start = nullptr;
    const int seedIndex = label(id)->seed;
    for (const STransLink& s : startSeeds) {
        if (s.index == seedIndex) {
            start = &s;
            break;
        }
    }
    if (start == nullptr) return false;
    if (start->words[STransLink::kLink] != goal.words[STransLink::kLink] || !(start->unit == goal.unit)) return false;
    const uint16_t sp = start->words[STransLink::kPoint], gp = goal.words[STransLink::kPoint];
    if (sp == 0xFFFF || gp == 0xFFFF) return false;
    const int64_t s = int64_t{sp} * 1000 + start->words[STransLink::kFraction];
    const int64_t g = int64_t{gp} * 1000 + goal.words[STransLink::kFraction];
    return runDirection(id) == 0 ? g < s : g > s;
}

void SRouteHead::noteBest(uint32_t id, int64_t total, uint32_t predecessor) {
    if (bestCost == -1 || total < bestCost) {
        bestCost = static_cast<int32_t>(total);
        if (handOverLinks.empty()) handOverLinks.resize(1);
        handOverLinks[0] = id;
        handOverCount = 1;
        bestPredecessor = predecessor;
    }
}

bool SRouteHead::fnCheckEnd(uint32_t id) {
    SLinkLabel* l = label(id);
    if (l->state == 1) return false;
    if (mode == 0) {
        const STransLink* g = goalCandidateOf(id);
        if (g == nullptr) return false;
        if (l->predecessor == -1 && goalBehindStart(id, *g)) {
            // Not reached yet: the link is expanded, and a way back onto it settles the goal.
            LoopArrival a;
            a.id = id;
            loopArrivals.push_back(a);
            return false;
        }
        noteBest(id, goalTotal(id, l->cost, *g), kNoLink);
        ++goalsSettled;
        return goalsSettled == goalSeedLinks.size();
    }
    return makeHandOver(id);
}

bool SRouteHead::checkLoopEnd(uint32_t id, int32_t cost) {
    for (LoopArrival& a : loopArrivals) {
        if (a.id != id) continue;
        if (a.settled || cost > a.cost) return false;
        a.settled = true;
        const STransLink* g = goalCandidateOf(id);
        if (g == nullptr) return false;
        noteBest(id, goalTotal(id, cost, *g), a.predecessor);
        ++goalsSettled;
        return goalsSettled == goalSeedLinks.size();
    }
    return false;
}

bool SRouteHead::makeHandOver(uint32_t id) {
    SLinkLabel* l = label(id);
    if (l->predecessor == -1) return false;
    const int unit = linkIdUnit(id);
    const TKNetBlock& r = reader(unit);
    const uint8_t* link = linkRecord(id);
    const uint16_t upper = readU16BE(link + 10);
    const uint8_t* record = r.opGetNodeRecord(linkIdNode(id));
    const int upperClass = TKNetBlock::opGetUpperClass(record);
    if (upper == 0xFFFF || upperClass == 0) return false;
    int sideClass = TKNetBlock::kInner;
    if (conditions && conditions->hierarchyMode == 1) {
        const uint8_t* far = r.opGetNodeRecord(TKNetBlock::opGetEntryNode(entryOf(*this, id)));
        if (TKNetBlock::opIsBorder(far)) {
            sideClass = TKNetBlock::opGetCounterpart(far) >> 14;
            if (!onSide(unit, sideClass)) return false;
        }
    }
    TKNetBlock& accepting = reader(unit);
    if (accepting.counts[sideClass] >= accepting.limits[sideClass]) return false;

    STransLink h;
    uint32_t coarser = units[static_cast<size_t>(unit)].mask >> 1;
    const uint32_t bml = controller->opGetBMLMask();
    while (coarser != 0 && !(coarser & bml)) coarser >>= 1;
    h.unit = units[static_cast<size_t>(unit)].opGetNewScale(coarser);
    h.index = static_cast<uint8_t>(handOverCount);
    const bool leavesFirst = linkIdNode(id) == (readU16BE(link) & 0x1FFF);
    const bool reversed = (upper & 0x8000) != 0;
    h.direction = static_cast<int8_t>(leavesFirst != reversed ? 1 : -1);
    h.active = 1;
    h.words[STransLink::kLink] = upper & 0x7FFF;
    int a = 0xFFFF, b = 0xFFFF;
    TKNetBlock::opGetUpperPart(record, &a, &b);
    h.words[STransLink::kTailNode] = upperClass == 3 ? static_cast<uint16_t>(a) : 0xFFFF;
    h.words[STransLink::kChain] = upperClass == 2 ? static_cast<uint16_t>(a) : 0xFFFF;
    h.words[STransLink::kPoint] = upperClass == 2 ? static_cast<uint16_t>(b) : 0xFFFF;
    h.words[STransLink::kFraction] = 0;
    h.words[STransLink::kChain2] = static_cast<uint16_t>(readU16BE(link + 8) & 0x7FFF);
    h.words[STransLink::kPoint2] = 0xFFFF;
    h.words[STransLink::kTailNode2] = static_cast<uint16_t>(linkIdNode(id));
    h.measure = static_cast<uint32_t>(l->cost);
    for (int i = 0; i < handOverCount; ++i) {
        const STransLink& o = handOverRecords[static_cast<size_t>(i)];
        if (o.unit == h.unit && o.words[STransLink::kLink] == h.words[STransLink::kLink] && o.direction == h.direction) return false;
    }
    handOverRecords[handOverCount] = h;
    handOverLinks[handOverCount] = id;
    ++handOverCount;
    ++accepting.counts[sideClass];
    const int cap = std::min<int>(handOverWanted, 128);
    return handOverCount == handOverWanted || handOverCount >= cap;
}

void SRouteHead::fillStep(SPathStep& s, uint32_t id, uint32_t previous, bool backward) const {
    const uint8_t* link = linkRecord(id);
    const TKRelPoint rel = relativeUnit(linkIdUnit(id));
    s.column = static_cast<int16_t>(rel.x);
    s.row = static_cast<int16_t>(rel.y);
    s.link = static_cast<uint16_t>(TKNetBlock::opGetEntryLink(entryOf(*this, id)));
    s.chain = static_cast<uint16_t>(readU16BE(link + 8) & 0x7FFF);
    s.direction = static_cast<uint16_t>(runDirection(id));
    // Searching backward, the link is travelled toward the node its id leaves.
    s.fromFirst = (linkIdNode(id) == (readU16BE(link) & 0x1FFF)) != backward;
    s.leavingHeading = static_cast<uint8_t>(TKNetBlock::opGetEntryHeading(entryOf(*this, id)));
    s.leavingClass = static_cast<uint8_t>(link[4] >> 4);
    if (previous == kNoLink) {
        s.arrivingHeading = 255;
        s.arrivingClass = 255;
        return;
    }
    s.arrivingClass = static_cast<uint8_t>(linkRecord(previous)[4] >> 4);
    // The entry that leads back along the previous link: at this link's node, or at the border
    // node the previous link ends at.
    const int farOfPrevious = TKNetBlock::opGetEntryNode(entryOf(*this, previous));
    const uint8_t* back = nullptr;
    if (linkIdUnit(previous) == linkIdUnit(id)) {
        const uint8_t* record = nodeRecord(linkIdUnit(id), linkIdNode(id));
        for (int k = 0; k < TKNetBlock::opGetEntryCount(record); ++k) {
            const uint8_t* e = TKNetBlock::opGetEntry(record, k);
            if (TKNetBlock::opGetEntryNode(e) == linkIdNode(previous)) {
                back = e;
                break;
            }
        }
    } else {
        const uint8_t* record = nodeRecord(linkIdUnit(previous), farOfPrevious);
        if (TKNetBlock::opGetEntryCount(record) > 0) back = TKNetBlock::opGetEntry(record, 0);
    }
    s.arrivingHeading = back ? static_cast<uint8_t>(TKNetBlock::opGetEntryHeading(back)) : 255;
}

const STransLink* SRouteHead::goalSeedOf(uint32_t id, const SRouteHead& blocks) const {
    const int unit = linkIdUnit(id);
    const int linkNumber = TKNetBlock::opGetEntryLink(entryOf(blocks, id));
    const int farNode = TKNetBlock::opGetEntryNode(entryOf(blocks, id));
    for (const STransLink& g : goalSeeds) {
        if (g.unit == units[static_cast<size_t>(unit)] && g.words[STransLink::kLink] == linkNumber &&
            g.words[STransLink::kTailNode] == farNode)
            return &g;
    }
    return nullptr;
}

const STransLink* SRouteHead::startSeedOf(uint32_t id) const {
    const int seedIndex = label(id)->seed;
    for (const STransLink& s : startSeeds) {
        if (s.index == seedIndex) return &s;
    }
    return nullptr;
}

int SRouteHead::makePaths() {
    try {
        paths.assign(handOverCount, SPartPath());
    } catch (const std::bad_alloc&) {
        return PSHORTLINK;
    }
    for (int p = 0; p < handOverCount; ++p) {
        SPartPath& path = paths[static_cast<size_t>(p)];
        const uint32_t last = handOverLinks[static_cast<size_t>(p)];
        // A top-level path that came round onto its start link ends on that link a second time.
        const bool roundTrip = mode == 0 && p == 0 && bestPredecessor != kNoLink;
        const size_t hops = roundTrip ? static_cast<size_t>(label(bestPredecessor)->hops) + 2
                                      : static_cast<size_t>(label(last)->hops) + 1;
        try {
            path.steps.resize(hops);
        } catch (const std::bad_alloc&) {
            return PSHORTLINK;
        }
        size_t n = 0;
        uint32_t first = last;
        uint32_t before = roundTrip ? bestPredecessor : static_cast<uint32_t>(label(last)->predecessor);
        for (uint32_t id = last; id != kNoLink && n < path.steps.size();) {
            first = id;
            fillStep(path.steps[n++], id, before, mode == 2);
            id = before;
            if (id != kNoLink) before = static_cast<uint32_t>(label(id)->predecessor);
        }
        path.steps.resize(n);
        std::reverse(path.steps.begin(), path.steps.end());
        if (const STransLink* start = startSeedOf(first)) path.start = *start;
        if (mode == 0) {
            if (const STransLink* goal = goalSeedOf(last, *this)) path.end = *goal;
        } else {
            path.end = handOverRecords[static_cast<size_t>(p)];
        }
    }
    return 0;
}

void SRouteHead::releaseUnits() {
    if (readers) {
        for (int i = 0; i < unitCount; ++i) readers[static_cast<size_t>(i)].opForget();
    }
    pool.opRelease();
}

int SRouteHead::beginSearch(int searchMode, TKSearchRun& run) {
    mode = searchMode;
    ++searches;
    if (conditions) {
        switch (conditions->hierarchyMode) {
        case 0: handOverWanted = 36; break;
        case 1: handOverWanted = 66; break;
        case 2: handOverWanted = 12; break;
        default: break;
        }
    }
    if (unitCount == 0 || controller == nullptr) return PUNKNOWN;
    if (unitCount > kMaxUnits) return PTOOFAR;
    if (!fnMakeUnitGrid()) return PNOROUTE;
    if (fnMakeReaders(unitCount) != 0) return PUNKNOWN;
    if (pool.opGetBuffer() == nullptr) {
        // Nothing given: the default pool, which the sizing below widens for a larger area.
        pool.opRelease();
        pool.opAllocBuffer(TKWorkPool::kDefaultBufferBytes);
        pool.opSetHandleCount(256);
    }
    fnSizeWork();

    OpenList& open = run.open;
    open.capacity = std::max(openCapacity, static_cast<size_t>(std::max(openPoolSize, 0)));
    if (!open.reserve(std::min(open.capacity, static_cast<size_t>(std::max(openPoolSize, 0))))) return PSHORTFRONT;
    const size_t slots = static_cast<size_t>(std::min<int>(handOverWanted, 128));
    // The table of hand-over link ids takes its room in the work pool, like the search's other
    // tables; the ids themselves are kept with the head, since the path records outlive the pool.
    if (pool.opAllocBlock(static_cast<int32_t>((slots * 4 + 7) & ~size_t{7})) == nullptr) return PSHORTBUFFER;
    handOverLinks.assign(std::max<size_t>(slots, 1), kNoLink);
    if (mode == 1 || mode == 2) {
        try {
            handOverRecords.assign(slots, STransLink());
        } catch (const std::bad_alloc&) {
            return PSHORTLINK;
        }
    } else if (goalSeeds.empty()) {
        return PSHORTLINK;
    }
    handOverCount = 0;
    goalsSettled = 0;
    bestCost = -1;
    bestPredecessor = kNoLink;
    loopArrivals.clear();

    if (mode != 1 && !bans.empty()) {
        run.unitHasBan.assign(unitCount, 0);
        for (const Ban& b : bans) {
            const uint16_t u = fnFindUnit(b.unit);
            if (u == kNoUnit) continue;
            run.banned.push_back({u, b.link, b.fromFirst});
            run.unitHasBan[u] = 1;
        }
    }

    // Seeding.
    seeds.clear();
    goalSeedLinks.clear();
    for (STransLink& candidate : startSeeds) {
        if (!candidate.active) continue;
        Seed s;
        const int code = seedFrom(candidate, false, s);
        if (code != 0) return code;
        // Searching backward from the goals, a banned goal link is no way to the goal, as
        // searching forward it is never gone on to.
        if (mode == 2 && isBanned(run, s.unit, s.node, s.entry)) continue;
        seeds.push_back(s);
    }
    if (mode == 0) {
        for (STransLink& candidate : goalSeeds) {
            if (!candidate.active) continue;
            Seed s;
            const int code = seedFrom(candidate, true, s);
            if (code != 0) return code;
            goalSeedLinks.push_back(s);
        }
    }

    // What a goal adds to the label cost of its link at least: once the open list holds nothing
    // cheaper than the best total less that, no goal settled later can beat the best, and the
    // search ends without settling the goals that are left.
    goalOf.clear();
    if (mode == 0) {
        for (const Seed& s : goalSeedLinks) {
            const uint32_t id = makeLinkId(s.unit, s.node, s.entry);
            const STransLink* g = goalCandidateOf(id);
            if (g != nullptr) run.leastRemainder = std::min(run.leastRemainder, goalTotal(id, 0, *g));
        }
        for (const Seed& s : goalSeedLinks) goalOf.emplace_back(makeLinkId(s.unit, s.node, s.entry), s.candidate);
        // The first seed of a directed link is its goal, as for the walk over the seeds.
        const auto byLink = [](const auto& a, const auto& b) { return a.first < b.first; };
        const auto sameLink = [](const auto& a, const auto& b) { return a.first == b.first; };
        std::stable_sort(goalOf.begin(), goalOf.end(), byLink);
        goalOf.erase(std::unique(goalOf.begin(), goalOf.end(), sameLink), goalOf.end());
    }

    for (const Seed& s : seeds) {
        const uint32_t id = makeLinkId(s.unit, s.node, s.entry);
        SLinkLabel* l = label(id);
        if (l->state == 2) continue;  // a second seed on one directed link
        l->state = 2;
        l->cost = s.cost;
        l->seed = s.candidate;
        if (!open.push(id, s.cost)) return PSHORTFRONT;
        if (run.meeting != nullptr) meet(run, id, reader(s.unit).opGetLinkRecord(TKNetBlock::opGetEntryLink(entryOf(*this, id))), s.cost);
    }
    run.restriction = conditions ? (conditions->nibbles & 0x0F) : 0;
    // As fnNextCost counts them.
    run.turnCosts = conditions == nullptr || (conditions->turnCostMode != 1 && conditions->roadMode != 3);
    return PNOERROR;
}

bool SRouteHead::isBanned(const TKSearchRun& run, int unit, int node, int entry) const {
    if (run.unitHasBan.empty() || !run.unitHasBan[static_cast<size_t>(unit)]) return false;
    const int number = TKNetBlock::opGetEntryLink(TKNetBlock::opGetEntry(nodeRecord(unit, node), entry));
    // Searching backward, the link through the entry is travelled toward the node.
    const bool fromFirst = ((readU16BE(reader(unit).opGetLinkRecord(number)) & 0x1FFF) == node) != (mode == 2);
    return std::any_of(run.banned.begin(), run.banned.end(), [&](const level_search::AreaBan& b) {
        return b.unit == unit && b.link == number && b.fromFirst == fromFirst;
    });
}

void SRouteHead::meet(TKSearchRun& run, uint32_t id, const uint8_t* link, int32_t cost) {
    SRouteHead& other = *run.other;
    const int unit = linkIdUnit(id);
    if (!other.reader(unit).opIsLoaded()) return;
    // The other side names the link by its other end.
    const uint32_t otherId = otherEnd(id, link);
    const SLinkLabel* l = other.label(otherId);
    if (l->cost == kUnreached) return;
    // Each side's label leaves out the link itself. Of meetings that cost the same, the last one
    // found is kept, as the search from one end keeps the last of equal arrivals.
    const int64_t total = int64_t{cost} + fnLinkCost(link, 0) + l->cost;
    if (total > run.meeting->cost) return;
    run.meeting->cost = total;
    run.meeting->forwardId = run.forward ? id : otherId;
    run.meeting->backwardId = run.forward ? otherId : id;
}

int SRouteHead::stepSearch(TKSearchRun& run, bool& ended) {
    OpenList& open = run.open;
    const bool bothWays = run.meeting != nullptr;
    if (progress != nullptr && (++run.expansions & 0x3FF) == 0) (*progress)(false);
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return PCANCEL;
    if (open.empty()) {
        if (handOverCount == 0 && !bothWays) return PNOROUTE;
        ended = true;
        return PNOERROR;
    }
    const OpenEntry taken = open.pop();
    const uint32_t L = taken.id;
    if (bestCost >= 0 && run.leastRemainder != INT64_MAX && taken.key() + run.leastRemainder >= bestCost) {
        ended = true;
        return PNOERROR;
    }
    if (taken.loop()) {
        ended = checkLoopEnd(L, taken.key());
        return PNOERROR;
    }
    SLinkLabel* lLabel = label(L);
    // Settled already: an entry left behind by an arrival no dearer. Expanding it again
    // would offer every neighbour the very costs it was offered before.
    if (lLabel->state == 1) return PNOERROR;
    if (!bothWays && fnCheckEnd(L)) {
        ended = true;
        return PNOERROR;
    }
    lLabel->state = 1;
    int unit = linkIdUnit(L);
    int far = TKNetBlock::opGetEntryNode(entryOf(*this, L));
    const uint8_t* farRecord = nodeRecord(unit, far);
    int entries = TKNetBlock::opGetEntryCount(farRecord);
    int arrival = kNoEntry;
    uint8_t mask = 0;
    int32_t carried = taken.key();
    if (entries <= 1) {
        const uint16_t word = TKNetBlock::opIsBorder(farRecord) ? TKNetBlock::opGetCounterpart(farRecord) : 0xFFFF;
        const uint16_t across = word == 0xFFFF ? kNoUnit : neighbour(unit, word >> 14);
        if (across == kNotLoadable) return PSHORTBUFFER;
        // A dead end: nothing leaves through another entry.
        if (across == kNoUnit || (word & 0x3FFF) >= reader(across).opGetNodeCount()) return PNOERROR;
        carried = taken.key() + fnLinkCost(linkRecord(L), 0);
        unit = across;
        far = word & 0x3FFF;
        farRecord = nodeRecord(unit, far);
        entries = TKNetBlock::opGetEntryCount(farRecord);
        arrival = kNoEntry;
        mask = entries > 0 ? TKNetBlock::opGetTurnMask(TKNetBlock::opGetEntry(farRecord, 0)) : 0;
    } else {
        for (int k = 0; k < entries; ++k) {
            const uint8_t* e = TKNetBlock::opGetEntry(farRecord, k);
            if (TKNetBlock::opGetEntryNode(e) == linkIdNode(L)) {
                arrival = k;
                mask = TKNetBlock::opGetTurnMask(e);
                break;
            }
        }
    }
    const TKNetBlock& farBlock = reader(unit);
    // What leaving through any entry adds before its turn: the link just travelled.
    int32_t base = carried;
    int arrivalHeading = 0;
    if (arrival != kNoEntry) {
        const uint8_t* a = TKNetBlock::opGetEntry(farRecord, arrival);
        base += fnLinkCost(reader(unit).opGetLinkRecord(TKNetBlock::opGetEntryLink(a)), 0);
        arrivalHeading = TKNetBlock::opGetEntryHeading(a);
    }
    const bool hasBans = !run.unitHasBan.empty() && run.unitHasBan[static_cast<size_t>(unit)];
    for (int j = 0; j < entries; ++j) {
        if (j == arrival) continue;
        // Turn restrictions hold only under restriction mode 0; searching backward, the
        // turn is read the other way round.
        if (run.restriction == 0) {
            if (mode != 2) {
                if (mask & (1u << j)) continue;
            } else if (arrival != kNoEntry) {
                if (TKNetBlock::opGetTurnMask(TKNetBlock::opGetEntry(farRecord, j)) & (1u << arrival)) continue;
            }
        }
        const uint8_t* leaving = TKNetBlock::opGetEntry(farRecord, j);
        const uint32_t N = makeLinkId(unit, far, j);
        SLinkLabel* n = label(N);
        if (n->state == 1 && loopArrivals.empty()) continue;
        const uint8_t* leavingLink = farBlock.opGetLinkRecord(TKNetBlock::opGetEntryLink(leaving));
        if (!passableFrom(leavingLink, far)) continue;
        if (hasBans && isBanned(run, unit, far, j)) continue;
        int c = base;
        if (arrival != kNoEntry && run.turnCosts) {
            const int hj = TKNetBlock::opGetEntryHeading(leaving);
            const int d = mode == 2 ? (arrivalHeading - hj + 32) % 32 : (hj - arrivalHeading + 32) % 32;
            c += conditions ? conditions->opGetTurnCost(d) : 0;
        }
        if (n->state == 1) {
            for (LoopArrival& a : loopArrivals) {
                if (a.id != N || a.settled || c > a.cost) continue;
                if (!open.push(N, c, true)) return PSHORTFRONT;
                a.cost = c;
                a.predecessor = L;
            }
            continue;
        }
        if (c <= n->cost) {
            if (!open.push(N, c)) return PSHORTFRONT;
            n->cost = c;
            n->predecessor = static_cast<int32_t>(L);
            n->hops = static_cast<uint16_t>(lLabel->hops + 1);
            if (bothWays) meet(run, N, leavingLink, c);
        }
    }
    return PNOERROR;
}

int SRouteHead::fnSearchLevel(int searchMode) {
    TKSearchRun run;
    int r = beginSearch(searchMode, run);
    if (r != PNOERROR) return r;
    for (bool ended = false; !ended;) {
        r = stepSearch(run, ended);
        if (r != PNOERROR) return r;
    }
    const int made = makePaths();
    releaseUnits();
    return made == 0 ? PNOERROR : PSHORTLINK;
}

int SRouteHead::fnSearchBothWays(SRouteHead& back) {
    TKMeeting meeting;
    TKSearchRun run;
    int r = beginSearch(0, run);
    if (r != PNOERROR) return r;
    // The other side's seeds meet this side's as they are laid.
    run.meeting = &meeting;
    run.other = &back;
    TKSearchRun backRun;
    backRun.meeting = &meeting;
    backRun.other = this;
    backRun.forward = false;
    back.bans = bans;
    r = back.beginSearch(2, backRun);
    if (r != PNOERROR) return r;
    // Each side settles its links in the order of its labels; once the least labels of the two
    // open lists together reach the best meeting, no way through a link still open is cheaper.
    // The side whose least label is lower goes on, so that both spread about equally far.
    while (!run.open.empty() && !backRun.open.empty()) {
        const int64_t ahead = run.open.topKey(), behind = backRun.open.topKey();
        if (meeting.cost != INT64_MAX && ahead + behind >= meeting.cost) break;
        bool ended = false;
        r = ahead <= behind ? stepSearch(run, ended) : back.stepSearch(backRun, ended);
        if (r != PNOERROR) return r;
    }
    if (meeting.cost == INT64_MAX) return PNOROUTE;

    // The way in travel order: this side's links up to the meeting link, then the other side's
    // after it, each named by the node travel leaves.
    std::vector<uint32_t> ahead, behind;
    try {
        for (uint32_t id = meeting.forwardId; id != kNoLink; id = static_cast<uint32_t>(label(id)->predecessor)) {
            ahead.push_back(id);
            if (ahead.size() > kMaxPathLinks) return PSHORTLINK;
        }
        std::reverse(ahead.begin(), ahead.end());
        for (uint32_t id = static_cast<uint32_t>(back.label(meeting.backwardId)->predecessor); id != kNoLink;
             id = static_cast<uint32_t>(back.label(id)->predecessor)) {
            behind.push_back(otherEnd(id, back.linkRecord(id)));
            if (behind.size() > kMaxPathLinks) return PSHORTLINK;
        }
        paths.assign(1, SPartPath());
        paths[0].steps.resize(ahead.size() + behind.size());
    } catch (const std::bad_alloc&) {
        return PSHORTLINK;
    }
    SPartPath& path = paths[0];
    for (size_t i = 0; i < ahead.size(); ++i) fillStep(path.steps[i], ahead[i], i == 0 ? kNoLink : ahead[i - 1], false);
    // The other side has loaded every unit its links lie in, and the meeting link's.
    for (size_t i = 0; i < behind.size(); ++i)
        back.fillStep(path.steps[ahead.size() + i], behind[i], i == 0 ? ahead.back() : behind[i - 1], false);
    const STransLink* start = startSeedOf(ahead.front());
    const STransLink* goal = behind.empty() ? goalSeedOf(ahead.back(), *this) : goalSeedOf(behind.back(), back);
    if (start == nullptr || goal == nullptr) return PNOROUTE;
    path.start = *start;
    path.end = *goal;
    handOverLinks.assign(1, behind.empty() ? ahead.back() : behind.back());
    handOverCount = 1;
    bestCost = static_cast<int32_t>(std::min<int64_t>(meeting.cost, INT32_MAX));
    releaseUnits();
    back.releaseUnits();
    return PNOERROR;
}
