// A leg found over the coarser levels, followed link by link on the finest level and repaired
// there where it breaks a rule.
//
// A coarser level carries a turn restriction only at its own nodes. Where one of its links runs
// through a crossing of the finest level as a mere shape point, a straight run that the crossing
// forbids (or any turn the finest level alone knows) is not seen, and the hierarchy happily
// routes through it. Forbidding the whole coarse link instead would often cost a long way round
// on the coarse roads, where the driver only needs a few finer streets around the one crossing.
// So the leg's paths are walked down to the finest level (every finer link names the coarser link
// it belongs to), each move is checked there, and a stretch around each forbidden move is
// searched again on the finest level, wider when no way round is found nearby, the whole leg at
// last. Where that way round costs noticeably more than the leg as found, the top level is also
// searched again without the offending coarse links (a few times on a longer leg, where another
// coarse road of about the same cost is usually there) and the cheapest repaired way kept.
// Every leg found over the coarser levels, repaired or not, is then searched again on the finest
// level around each of its turns: a coarser level goes round a turn one of its own crossings
// forbids by a block of its own roads, where a few finer streets cut the corner. A leg that
// needed repair, or that this made cheaper, is assembled as one path on the finest level.
#include "pathcore/leg_search.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/byte_order.h"
#include "geostore/path_cond.h"
#include "pathcore/route_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <vector>

using geostore::readU16BE;

namespace {

// Links of the finest level a stretch reaches on each side of a forbidden move before the
// stretch is searched again; each failed try widens it fourfold.
constexpr size_t kRepairReach = 6;
constexpr int kRepairWidenings = 3;
// A walk longer than this is taken for a loop in damaged data.
constexpr size_t kMaxWalk = 1u << 20;
// Repairs of one leg before it is given up (each one makes at least one move legal).
constexpr int kMaxRepairs = 4096;
constexpr size_t kNone = SIZE_MAX;
// Searches of the top level again, each without the coarse links found to run through a
// forbidden move so far.
constexpr int kTopSearchesAgain = 3;
// One level up the top level's search costs most of the leg's time, and the way round on the
// finest level weighs less against a short leg's other ways.
constexpr int kTopSearchesAgainOneUp = 1;
// A repaired way dearer than the way as found by more than this part of it (1 / n) is worth
// another search of the top level.
constexpr int64_t kWorthSearchingAgain = 400;
// Links of the finest level searched again on each side of a turn of a route found over the
// coarser levels, and the heading change (in sectors) that still counts as straight on.
constexpr size_t kPolishReach = 8;
constexpr int kStraight = 4;

struct DirectedLink {
    CTKUnitCode unit;
    int link = 0;
    bool fromFirst = true;  // travelled from the link's first node
    bool operator==(const DirectedLink& o) const { return link == o.link && fromFirst == o.fromFirst && unit == o.unit; }
};

// One link of the leg's paths as the hierarchy found it, with the level it lies on.
struct CoarseStep {
    DirectedLink link;
    int level = 0;
    bool top = false;  // a link of the top level's path
};

// The network blocks the walk reaches, each loaded once into a pool of its own (the work buffer
// belongs to the level searches that repair the leg).
class UnitCache {
public:
    UnitCache(TKCtlCore& controller, TKNetBlockCache* blocks) : controller_(controller), blocks_(blocks) {}

    const TKNetBlock* get(const CTKUnitCode& code) {
        // The walk asks for the unit it asked for last far more often than for any other.
        if (last_ != nullptr && code == lastCode_) return last_;
        const auto key = std::make_tuple(code.x, code.y, code.mask);
        const auto found = units_.find(key);
        if (found != units_.end()) {
            if (!found->second) return nullptr;
            lastCode_ = code;
            last_ = &found->second->block;
            return last_;
        }
        std::unique_ptr<Unit> unit(new (std::nothrow) Unit);
        if (unit) {
            unit->block.opSetUnit(code, controller_);
            unit->block.opSetCache(blocks_);
            const int64_t size = unit->block.opGetBlockSize(code);
            // The block alone (no search labels), rounded to 8 bytes, on one handle.
            const int64_t bytes = ((size + 7) & ~7) + 4 * TKWorkPool::kHandleBytes + 64;
            if (size <= 0 || bytes > INT32_MAX) {
                unit.reset();
            } else {
                unit->pool.opAllocBuffer(static_cast<int32_t>(bytes));
                unit->pool.opSetHandleCount(4);
                if (unit->pool.opGetBuffer() == nullptr || unit->block.opLoad(unit->pool, false) != 0) unit.reset();
            }
        }
        const TKNetBlock* block = unit ? &unit->block : nullptr;
        units_.emplace(key, std::move(unit));
        return block;
    }

private:
    struct Unit {
        TKWorkPool pool;
        TKNetBlock block;
    };
    TKCtlCore& controller_;
    TKNetBlockCache* blocks_;
    CTKUnitCode lastCode_;
    const TKNetBlock* last_ = nullptr;
    std::map<std::tuple<int32_t, int32_t, uint32_t>, std::unique_ptr<Unit>> units_;
};

// A link record's two ends: node (bits 0-12) and the link's entry index there (bits 13-15).
struct LinkEnds {
    int first, firstEntry, second, secondEntry;
    explicit LinkEnds(const uint8_t* record)
        : first(readU16BE(record) & 0x1FFF),
          firstEntry(readU16BE(record) >> 13),
          second(readU16BE(record + 2) & 0x1FFF),
          secondEntry(readU16BE(record + 2) >> 13) {}
};

class FinestWalk {
public:
    FinestWalk(TKCtlCore& controller, const TKPathCond& conditions, TKNetBlockCache* blocks)
        : cache_(controller, blocks), bml_(controller.opGetBMLMask()), restriction_(conditions.nibbles & 0x0F) {}

    const uint8_t* record(const DirectedLink& d) {
        const TKNetBlock* b = cache_.get(d.unit);
        if (b == nullptr || d.link < 0 || d.link >= b->opGetLinkCount()) return nullptr;
        return b->opGetLinkRecord(d.link);
    }

    // The link of `levels` levels up that this one belongs to, in the same direction of travel.
    std::optional<DirectedLink> ancestor(DirectedLink d, int levels) {
        for (int v = 0; v < levels; ++v) {
            const uint8_t* r = record(d);
            if (r == nullptr) return std::nullopt;
            const uint16_t upper = readU16BE(r + 10);
            uint32_t coarser = d.unit.mask >> 1;
            while (coarser != 0 && !(coarser & bml_)) coarser >>= 1;
            if (upper == 0xFFFF || coarser == 0) return std::nullopt;
            d.unit = d.unit.opGetNewScale(coarser);
            d.link = upper & 0x7FFF;
            d.fromFirst = d.fromFirst != ((upper & 0x8000) != 0);
        }
        return d;
    }

    // Where a link ends: the unit and node travel goes on from (across a unit border, the
    // counterpart node), the entry it arrives through (-1 across a border) and that node's record.
    struct Arrival {
        CTKUnitCode unit;
        const TKNetBlock* block = nullptr;
        int node = 0;
        int entry = -1;
        const uint8_t* nodeRecord = nullptr;
    };
    std::optional<Arrival> arrive(const DirectedLink& d) {
        const uint8_t* r = record(d);
        if (r == nullptr) return std::nullopt;
        const LinkEnds ends(r);
        Arrival a;
        a.unit = d.unit;
        a.block = cache_.get(d.unit);
        a.node = d.fromFirst ? ends.second : ends.first;
        a.entry = d.fromFirst ? ends.secondEntry : ends.firstEntry;
        a.nodeRecord = a.block->opGetNodeRecord(a.node);
        if (TKNetBlock::opGetEntryCount(a.nodeRecord) > 1) return a;
        const uint16_t word = TKNetBlock::opIsBorder(a.nodeRecord) ? TKNetBlock::opGetCounterpart(a.nodeRecord) : 0xFFFF;
        if (word == 0xFFFF) return std::nullopt;  // a dead end
        static constexpr int dx[4] = {1, 0, -1, 0};
        static constexpr int dy[4] = {0, 1, 0, -1};
        a.unit = d.unit.opGetMovedCode(dx[word >> 14], dy[word >> 14]);
        a.block = cache_.get(a.unit);
        a.node = word & 0x3FFF;
        if (a.block == nullptr || a.node >= a.block->opGetNodeCount()) return std::nullopt;
        a.entry = -1;
        a.nodeRecord = a.block->opGetNodeRecord(a.node);
        return a;
    }

    // The link leaving the arrival node through entry j.
    std::optional<DirectedLink> leave(const Arrival& a, int j) {
        const uint8_t* e = TKNetBlock::opGetEntry(a.nodeRecord, j);
        const int link = TKNetBlock::opGetEntryLink(e);
        const LinkEnds ends(a.block->opGetLinkRecord(link));
        return DirectedLink{a.unit, link, ends.first == a.node};
    }

    // Whether travel may go from `a` on to `b` (which leaves the node `a` arrives at) under the
    // conditions' restriction mode: the turn masks of the node and the one-way codes.
    bool legal(const DirectedLink& a, const DirectedLink& b) {
        if (restriction_ != 0 && restriction_ != 1) return true;
        const auto at = arrive(a);
        const uint8_t* r = record(b);
        if (!at || r == nullptr || !(at->unit == b.unit)) return false;
        const LinkEnds ends(r);
        if ((b.fromFirst ? ends.first : ends.second) != at->node) return false;
        const int oneWay = r[5] & 3;
        if (oneWay == 3 || (b.fromFirst ? oneWay == 2 : oneWay == 1)) return false;
        if (restriction_ != 0 || at->entry < 0) return true;
        const int j = b.fromFirst ? ends.firstEntry : ends.secondEntry;
        return (TKNetBlock::opGetTurnMask(TKNetBlock::opGetEntry(at->nodeRecord, at->entry)) & (1u << j)) == 0;
    }

    // The finest level's links that the steps run along, start to goal: at every node the link
    // that belongs to the next step (or the one after, when the next one is no longer than the
    // stretch already walked), else to the current one. Empty when the steps cannot be followed.
    std::vector<DirectedLink> follow(const std::vector<CoarseStep>& steps, std::vector<size_t>& owners) {
        std::vector<DirectedLink> out;
        owners.clear();
        if (steps.empty() || steps.front().level != 0) return out;
        out.push_back(steps.front().link);
        owners.push_back(0);
        const size_t last = steps.size() - 1;
        size_t k = 0;
        while (!(k == last && out.back() == steps[last].link)) {
            if (out.size() > kMaxWalk) return {};
            const auto at = arrive(out.back());
            if (!at) return {};
            const int entries = TKNetBlock::opGetEntryCount(at->nodeRecord);
            std::optional<DirectedLink> next;
            size_t taken = k;
            for (const size_t s : {k + 1, k + 2, k}) {
                if (s > last) continue;
                for (int j = 0; j < entries && !next; ++j) {
                    if (j == at->entry) continue;
                    const auto n = leave(*at, j);
                    const auto above = ancestor(*n, steps[s].level);
                    if (above && *above == steps[s].link) next = n;
                }
                if (next) {
                    taken = s;
                    break;
                }
            }
            if (!next) return {};
            k = taken;
            out.push_back(*next);
            owners.push_back(k);
        }
        return out;
    }

    // The turn cost of going on from `a` to `b` as the level search counts it (none across a
    // unit border, where the search adds no turn either).
    int turnCost(const DirectedLink& a, const DirectedLink& b, const TKPathCond& conditions) {
        if (conditions.turnCostMode == 1 || conditions.roadMode == 3) return 0;
        const auto at = arrive(a);
        const uint8_t* r = record(b);
        if (!at || r == nullptr || at->entry < 0) return 0;
        const LinkEnds ends(r);
        const int j = b.fromFirst ? ends.firstEntry : ends.secondEntry;
        const int ha = TKNetBlock::opGetEntryHeading(TKNetBlock::opGetEntry(at->nodeRecord, at->entry));
        const int hj = TKNetBlock::opGetEntryHeading(TKNetBlock::opGetEntry(at->nodeRecord, j));
        return conditions.opGetTurnCost((hj - ha + 32) % 32);
    }

    // How travel turns from `a` onto `b`: the heading sector difference as the level search
    // reads it (16 straight on), -1 across a unit border, where the search counts no turn.
    int turnSector(const DirectedLink& a, const DirectedLink& b) {
        const auto at = arrive(a);
        const uint8_t* r = record(b);
        if (!at || r == nullptr || at->entry < 0) return -1;
        const LinkEnds ends(r);
        const int j = b.fromFirst ? ends.firstEntry : ends.secondEntry;
        const int ha = TKNetBlock::opGetEntryHeading(TKNetBlock::opGetEntry(at->nodeRecord, at->entry));
        const int hj = TKNetBlock::opGetEntryHeading(TKNetBlock::opGetEntry(at->nodeRecord, j));
        return (hj - ha + 32) % 32;
    }

    // The first move from index `from` on that breaks a rule (out[i] to out[i + 1]), or npos.
    size_t firstIllegal(const std::vector<DirectedLink>& route, size_t from) {
        for (size_t i = from; i + 1 < route.size(); ++i) {
            if (!legal(route[i], route[i + 1])) return i;
        }
        return kNone;
    }

    // The step of a path record for the link, as a level search leaves it, in an area whose
    // south-west unit is `origin`.
    bool step(const DirectedLink& d, const DirectedLink* previous, const CTKUnitCode& origin, SPathStep& s) {
        const uint8_t* r = record(d);
        if (r == nullptr) return false;
        const LinkEnds ends(r);
        const TKNetBlock* b = cache_.get(d.unit);
        const uint8_t* e = TKNetBlock::opGetEntry(b->opGetNodeRecord(d.fromFirst ? ends.first : ends.second),
                                                  d.fromFirst ? ends.firstEntry : ends.secondEntry);
        const TKRelPoint rel = origin.opGetDifference(d.unit);
        s.column = static_cast<int16_t>(rel.x);
        s.row = static_cast<int16_t>(rel.y);
        s.link = static_cast<uint16_t>(d.link);
        s.chain = static_cast<uint16_t>(readU16BE(r + 8) & 0x7FFF);
        const int flag = (e[4] >> 6) & 1;
        s.direction = static_cast<uint16_t>((r[8] & 0x80) ? flag ^ 1 : flag);
        s.fromFirst = d.fromFirst;
        s.leavingHeading = static_cast<uint8_t>(TKNetBlock::opGetEntryHeading(e));
        s.leavingClass = static_cast<uint8_t>(r[4] >> 4);
        if (previous == nullptr) return true;
        const uint8_t* p = record(*previous);
        const auto at = arrive(*previous);
        if (p == nullptr || !at) return false;
        s.arrivingClass = static_cast<uint8_t>(p[4] >> 4);
        // The entry that leads back along the previous link: the one it arrives through, or
        // across a border the previous link's own end.
        const uint8_t* back = nullptr;
        if (at->entry >= 0) {
            back = TKNetBlock::opGetEntry(at->nodeRecord, at->entry);
        } else {
            const uint8_t* end = cache_.get(previous->unit)->opGetNodeRecord(
                previous->fromFirst ? LinkEnds(p).second : LinkEnds(p).first);
            if (TKNetBlock::opGetEntryCount(end) > 0) back = TKNetBlock::opGetEntry(end, 0);
        }
        s.arrivingHeading = back ? static_cast<uint8_t>(TKNetBlock::opGetEntryHeading(back)) : 255;
        return true;
    }

private:
    UnitCache cache_;
    uint32_t bml_;
    int restriction_;
};

// A candidate record that seeds a search on the whole link from its tail (`goal` false), or ends
// one that reaches the link's tail and turns onto it (`goal` true).
STransLink wholeLink(const DirectedLink& d, const uint8_t* record, bool goal) {
    const LinkEnds ends(record);
    STransLink c;
    c.unit = d.unit;
    c.index = 0;
    c.direction = 0;
    c.active = 1;
    c.words[STransLink::kLink] = static_cast<uint16_t>(d.link);
    // A start names the node travel leaves, a goal the node it goes toward.
    c.words[STransLink::kTailNode] = static_cast<uint16_t>(d.fromFirst != goal ? ends.first : ends.second);
    c.words[STransLink::kChain] = static_cast<uint16_t>(readU16BE(record + 8) & 0x7FFF);
    c.words[STransLink::kPoint] = 0xFFFF;
    c.words[STransLink::kPoint2] = 0xFFFF;
    // The whole link: a start seed that costs nothing, a goal that adds the link's own cost.
    c.measure = goal ? 0 : readU16BE(record + 6);
    return c;
}

}  // namespace

int TKLegSearch::fnRepairTurns(const SRouteHead& top, int level, std::unique_ptr<SRouteHead>& fine) {
    fine.reset();
    const int restriction = conditions_->nibbles & 0x0F;
    if (level == 0 || startLevel != 0 || goalLevel != 0 || (restriction != 0 && restriction != 1)) return PNOERROR;

    SRouteHead* starts[kLevels] = {startHeads_[0].get(), startHeads_[1].get(), startHeads_[2].get()};
    SRouteHead* goals[kLevels] = {goalHeads_[0].get(), goalHeads_[1].get(), goalHeads_[2].get()};
    FinestWalk walk(*controller_, *conditions_, blocks_.get());

    // One way through the levels, from a top path and the lower paths it picks, and what it
    // comes to on the finest level.
    struct Candidate {
        std::vector<CoarseStep> steps;
        std::vector<DirectedLink> route;
        std::vector<size_t> owners;  // per link of the route, the step it belongs to
        STransLink start, goal;      // the level-0 paths' seeds, as seeding left them
        int64_t cost = -1;
    };
    // The parts in travel order: the start side upward, the top, the goal side downward (its
    // paths were searched from the goal, so they are read backward). False when the paths do not
    // join (the assembly reports it) or cannot be followed down to the finest level (map data
    // whose levels do not name each other): the leg then stands as the hierarchy found it.
    auto follow = [&](const SRouteHead& t, Candidate& c) {
        const SPartPath* startParts[kLevels] = {};
        const SPartPath* goalParts[kLevels] = {};
        const SPartPath* topPath = nullptr;
        int32_t arrival = -1;
        const int picked = route_parts::pickParts(
            t, starts, goals, level, startLevel, goalLevel, arrival,
            [&](const SRouteHead& head, bool isTop, const STransLink* target, STransLink* first, STransLink* last,
                int v, bool startSide) {
                const SPartPath* p = route_parts::pickPath(head, isTop, target);
                if (p == nullptr || p->steps.empty()) return PUNKNOWN;
                *first = p->start;
                *last = p->end;
                (isTop ? topPath : startSide ? startParts[v] : goalParts[v]) = p;
                return PNOERROR;
            });
        if (picked != PNOERROR) return false;
        auto add = [&](const SRouteHead& head, const SPartPath& path, int v, bool backward) {
            const size_t n = path.steps.size();
            for (size_t i = 0; i < n; ++i) {
                const SPathStep& s = path.steps[backward ? n - 1 - i : i];
                c.steps.push_back({DirectedLink{head.origin.opGetMovedCode(s.column, s.row), s.link, s.fromFirst}, v, v == level});
            }
        };
        for (int v = 0; v < level; ++v) add(*starts[v], *startParts[v], v, false);
        add(t, *topPath, level, false);
        for (int v = level - 1; v >= 0; --v) add(*goals[v], *goalParts[v], v, true);
        c.start = startParts[0]->start;
        c.goal = goalParts[0]->start;  // a goal-side path starts at the goal
        c.route = walk.follow(c.steps, c.owners);
        return !c.route.empty();
    };

    // The searches of the repair report progress while they run, but do not count as searches
    // of the hierarchy.
    const std::function<void(bool)>* outer = progress;
    const std::function<void(bool)> tick = [outer](bool ended) {
        if (!ended) (*outer)(false);
    };
    struct Restore {
        const std::function<void(bool)>*& slot;
        const std::function<void(bool)>* value;
        ~Restore() { slot = value; }
    } restore{progress, outer};
    progress = outer ? &tick : nullptr;

    // The cost of a candidate's route in the level search's terms: the start's and the goal's
    // parts of their links (candidates of road matching), the whole links between, and the turns.
    auto costOf = [&](Candidate& c) -> int {
        SRouteHead rules;
        rules.conditions = conditions_;
        c.cost = 0;
        for (size_t i = 0; i < c.route.size(); ++i) {
            const uint8_t* r = walk.record(c.route[i]);
            if (r == nullptr) return PUNKNOWN;
            const int32_t length = i == 0 ? static_cast<int32_t>(c.start.measure)
                                   : i + 1 == c.route.size() ? static_cast<int32_t>(c.goal.measure) : 0;
            c.cost += rules.fnLinkCost(r, length);
            if (i + 1 < c.route.size()) c.cost += walk.turnCost(c.route[i], c.route[i + 1], *conditions_);
        }
        return PNOERROR;
    };

    // The stretch lo..hi of a candidate's route searched again on the finest level, from its
    // first link (the start's own part of it at the route's start) to its last (the goal's
    // part at the route's end), and replaced by what that search finds.
    auto research = [&](Candidate& c, size_t lo, size_t hi) -> int {
        std::vector<DirectedLink>& route = c.route;
        SRouteHead head;
        const uint8_t* first = walk.record(route[lo]);
        const uint8_t* last = walk.record(route[hi]);
        if (first == nullptr || last == nullptr) return PUNKNOWN;
        head.startSeeds = {lo == 0 ? c.start : wholeLink(route[lo], first, false)};
        head.goalSeeds = {hi + 1 == route.size() ? c.goal : wholeLink(route[hi], last, true)};
        const int r = fnComputePath(head, 0);
        if (r != PNOERROR) return r;
        if (head.paths.empty() || head.paths[0].steps.empty()) return PNOROUTE;
        std::vector<DirectedLink> found;
        for (const SPathStep& s : head.paths[0].steps) {
            found.push_back(DirectedLink{head.origin.opGetMovedCode(s.column, s.row), s.link, s.fromFirst});
        }
        if (!(found.front() == route[lo]) || !(found.back() == route[hi])) return PNOROUTE;
        route.erase(route.begin() + static_cast<ptrdiff_t>(lo), route.begin() + static_cast<ptrdiff_t>(hi) + 1);
        route.insert(route.begin() + static_cast<ptrdiff_t>(lo), found.begin(), found.end());
        return PNOERROR;
    };

    // Each forbidden move of a candidate's route searched again on the finest level, over a
    // stretch of the route around it that widens until a way is found (the whole leg at last).
    auto repair = [&](Candidate& c) -> int {
        std::vector<DirectedLink>& route = c.route;
        size_t bad = walk.firstIllegal(route, 0);
        for (int repairs = 0; bad != kNone; ++repairs) {
            if (repairs == kMaxRepairs) return PNOROUTE;
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return PCANCEL;
            size_t lo = 0;
            int r = PNOROUTE;
            for (int widen = 0; widen <= kRepairWidenings && r != PNOERROR && r != PCANCEL; ++widen) {
                // The last try searches the whole leg.
                const size_t reach = widen == kRepairWidenings ? route.size() : kRepairReach << (2 * widen);
                lo = bad > reach ? bad - reach : 0;
                const size_t hi = std::min(route.size() - 1, bad + 1 + reach);
                r = research(c, lo, hi);
                if (lo == 0 && hi + 1 == route.size()) break;
            }
            if (r != PNOERROR) return r;
            bad = walk.firstIllegal(route, lo);
        }
        return costOf(c);
    };

    // A leg that needed repair, or that its polish made cheaper, as one path on the finest level.
    auto finish = [&](const Candidate& chosen) -> int {
        const std::vector<DirectedLink>& route = chosen.route;
        const uint32_t mask = route.front().unit.mask;
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const DirectedLink& d : route) {
            x0 = std::min(x0, d.unit.x);
            y0 = std::min(y0, d.unit.y);
            x1 = std::max(x1, d.unit.x);
            y1 = std::max(y1, d.unit.y);
        }
        const CTKUnitCode origin(x0, y0, mask);
        const int64_t cells = origin.UnitCells();
        const int64_t columns = (int64_t{x1} - x0) / cells + 1, rows = (int64_t{y1} - y0) / cells + 1;
        // The route assembly reads a road block per unit of the area through one handle each.
        if (columns * rows > 0x7FFF) return PTOOFAR;
        std::unique_ptr<SRouteHead> head(new (std::nothrow) SRouteHead);
        if (!head) return PSHORTBUFFER;
        head->controller = controller_;
        head->conditions = conditions_;
        head->fnSetArea(origin, static_cast<int>(columns), static_cast<int>(rows));
        SPartPath path;
        path.start = chosen.start;
        path.end = chosen.goal;
        try {
            path.steps.resize(route.size());
            head->paths.push_back(std::move(path));
        } catch (const std::bad_alloc&) {
            return PSHORTLINK;
        }
        std::vector<SPathStep>& out = head->paths[0].steps;
        for (size_t i = 0; i < route.size(); ++i) {
            if (!walk.step(route[i], i == 0 ? nullptr : &route[i - 1], origin, out[i])) return PUNKNOWN;
        }
        head->handOverCount = 1;
        head->bestCost = static_cast<int32_t>(std::min<int64_t>(chosen.cost, INT32_MAX));
        head->hierarchyLevel = static_cast<int16_t>(level);
        fine = std::move(head);
        return PNOERROR;
    };

    // A coarser level goes round a turn that one of its nodes forbids by its own roads, a
    // block of them, where the finest level often has a way round a block of its smaller
    // streets; and a coarser link costs no turn where the finest level bends at a crossing. So
    // the finest level searches again a short stretch around every turn the route makes and
    // keeps what it finds (never dearer: the stretch as it was is one of the ways searched).
    auto polish = [&](Candidate& c) -> int {
        size_t i = 0;
        while (i + 1 < c.route.size()) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return PCANCEL;
            const int d = walk.turnSector(c.route[i], c.route[i + 1]);
            if (d < 0 || std::abs(d - 16) <= kStraight) {
                ++i;
                continue;
            }
            const size_t lo = i > kPolishReach ? i - kPolishReach : 0;
            const size_t hi = std::min(c.route.size() - 1, i + 1 + kPolishReach);
            const size_t before = c.route.size();
            const int r = research(c, lo, hi);
            if (r == PCANCEL) return PCANCEL;
            // A stretch the search cannot improve on stays as it was.
            i = r == PNOERROR ? hi + c.route.size() - before : hi;
        }
        return costOf(c);
    };

    Candidate found;
    if (!follow(top, found)) return PNOERROR;
    if (walk.firstIllegal(found.route, 0) == kNone) {
        int r = costOf(found);
        if (r != PNOERROR) return r;
        const int64_t asFound = found.cost;
        Candidate polished = found;
        r = polish(polished);
        if (r == PCANCEL) return PCANCEL;
        if (r != PNOERROR || polished.cost >= asFound) return PNOERROR;
        // A polished way that cannot be handed on as one path leaves the leg as it was found.
        if (finish(polished) != PNOERROR) fine.reset();
        return PNOERROR;
    }

    // A way round a forbidden move on the finest level leaves the coarse road for a few finer
    // streets, while the coarse network mostly offers a way of about the same cost that keeps
    // every rule (another road of the grid it forms). So the coarse links of the top path that
    // run through a forbidden move are banned and the top level searched again without them,
    // the links that the new way runs through a forbidden move banned as well for a further
    // search, and the cheapest of the ways, each repaired, kept.
    auto banOffenders = [&](const Candidate& c, std::vector<SRouteHead::Ban>& bans) {
        bool added = false;
        for (size_t i = 0; i + 1 < c.route.size(); ++i) {
            const CoarseStep& step = c.steps[c.owners[i + 1]];
            if (!step.top || walk.legal(c.route[i], c.route[i + 1])) continue;
            const SRouteHead::Ban ban{step.link.unit, static_cast<uint16_t>(step.link.link), step.link.fromFirst};
            if (std::none_of(bans.begin(), bans.end(), [&](const SRouteHead::Ban& b) {
                    return b.unit == ban.unit && b.link == ban.link && b.fromFirst == ban.fromFirst;
                })) {
                bans.push_back(ban);
                added = true;
            }
        }
        return added;
    };
    // The top level's search gives the cheapest way on the coarse roads: another way costs at
    // least about what the found one costs as it stands. So the top level is searched again only
    // while the best repaired way costs noticeably more than that, and a way found is repaired
    // only when it costs less as it stands than the best repaired one.
    std::vector<SRouteHead::Ban> bans;
    bool searchAgain = banOffenders(found, bans);
    int r = costOf(found);
    if (r != PNOERROR) return r;
    const int64_t asFound = found.cost;
    r = repair(found);
    if (r == PCANCEL) return PCANCEL;
    Candidate* best = r == PNOERROR ? &found : nullptr;
    std::vector<std::unique_ptr<Candidate>> others;
    const int rounds = level == 1 ? kTopSearchesAgainOneUp : kTopSearchesAgain;
    for (int round = 0; round < rounds && searchAgain; ++round) {
        if (best != nullptr && (best->cost - asFound) * kWorthSearchingAgain <= asFound) break;
        std::unique_ptr<SRouteHead> retop(new (std::nothrow) SRouteHead);
        std::unique_ptr<Candidate> other(new (std::nothrow) Candidate);
        if (!retop || !other) break;
        retop->startSeeds = top.startSeeds;
        retop->goalSeeds = top.goalSeeds;
        retop->bans = bans;
        const int again = fnComputePath(*retop, 0);
        if (again == PCANCEL) return PCANCEL;
        if (again != PNOERROR || !follow(*retop, *other) || costOf(*other) != PNOERROR) break;
        searchAgain = banOffenders(*other, bans);
        if (best != nullptr && other->cost >= best->cost) continue;
        const int fixed = repair(*other);
        if (fixed == PCANCEL) return PCANCEL;
        if (fixed == PNOERROR && (best == nullptr || other->cost < best->cost)) best = other.get();
        others.push_back(std::move(other));
    }
    if (r == PCANCEL) return PCANCEL;
    if (best == nullptr) return r;
    // The repaired way searched again around its turns, as a way found unrepaired is.
    Candidate& chosen = *best;
    const Candidate repaired = chosen;
    r = polish(chosen);
    if (r == PCANCEL) return PCANCEL;
    if (r != PNOERROR || chosen.cost > repaired.cost) chosen = repaired;
    return finish(chosen);
}

