/*
 * Computes a route block leg by leg: a stretch between fixed nodes is copied, searched over the
 * road network or, when that fails, reduced to its two end records. The legs are carved one behind
 * the other from the caller's work buffer, behind a table of their offsets and codes, and joined
 * into result_ at the end. What the carving leaves over serves the next leg search and its
 * assembly, so that space shrinks with every leg. previousArrival_ carries state between searched
 * legs and goes back to -1 after a kept leg or a failed search.
 */
#include "pathcore/path_find.h"

#include "geostore/byte_order.h"
#include "pathcore/leg_search.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kRecord = TKRoutePoint::kRecordBytes;

// Both bits must be set: a flag byte with only 0x80 or only 0x20 does not end a leg.
bool nodeAndFixed(const uint8_t* record) { return (record[8] & 0xA0) == 0xA0; }
bool calculateToNext(const uint8_t* record) { return (record[15] & 0x80) != 0; }

}  // namespace

TKPathFind::TKPathFind() = default;

TKPathFind::TKPathFind(TKCtlCore& controller) : controller_(&controller) {}

void TKPathFind::fnReportProgress(bool force, bool searchEnded) {
    if (!onProgress) return;
    if (searchEnded) ++progressSearches_;
    const auto now = std::chrono::steady_clock::now();
    // Forced reports pass at once but restart the 50 ms too.
    if (!force && now - lastProgress_ < std::chrono::milliseconds(50)) return;
    lastProgress_ = now;
    onProgress(progressLeg_, progressLegs_, progressSearches_);
}

TKPathFind::~TKPathFind() = default;

void TKPathFind::opSetWorkBuffer(int32_t size, uint8_t* buffer) {
    workSize_ = size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    workPosition_ = buffer;
}

// Takes bytes from the front of the work buffer, and nothing is given back. On failure position
// and size stay unchanged; a request for 0 bytes succeeds as long as there is a buffer.
uint8_t* TKPathFind::carve(int32_t bytes) {
    if (workPosition_ == nullptr || bytes < 0 || bytes > workSize_) return nullptr;
    uint8_t* at = workPosition_;
    workPosition_ += bytes;
    workSize_ -= bytes;
    return at;
}

// The records must not lie in the present result_, which is freed before they are copied.
void TKPathFind::fnSetResult(const uint8_t* records, int count, int nodeCount) {
    result_.reset(new uint8_t[static_cast<size_t>(kHeaderBytes + kRecord * count)]);
    geostore::writeU16BE(result_.get(), static_cast<uint16_t>(count));
    geostore::writeU16BE(result_.get() + 2, static_cast<uint16_t>(nodeCount));
    if (count > 0) std::memcpy(result_.get() + kHeaderBytes, records, static_cast<size_t>(kRecord * count));
}

int TKPathFind::fnFindPtoP(const TKRoutePoint& s, const TKRoutePoint& g) {
    return fnSearchLeg(CTKPoint256(s.x, s.y), CTKPoint256(g.x, g.y), s.leavingValid ? s.leavingHeading : -1,
                       g.leavingValid ? g.leavingHeading : -1, s.matchToCross, g.matchToCross);
}

int TKPathFind::fnSearchLeg(const CTKPoint256& sp, const CTKPoint256& gp, int startHeading, int goalHeading,
                            bool startToCross, bool goalToCross) {
    if (controller_ == nullptr) {
        previousArrival_ = -1;
        return RNOSTART;
    }
    TKLegSearch leg(*controller_, conditions_);
    leg.opSetWorkBuffer(workSize_, workSize_ > 0 ? workPosition_ : nullptr);
    leg.previousArrival = previousArrival_;
    leg.cancel = cancel_;
    leg.memoryLimit = memoryLimit_;
    progressSearches_ = 0;
    fnReportProgress(true, false);
    // An ended search is reported at once, a running one only as the time limit allows. tick must
    // outlive the search, since leg holds just its address.
    std::function<void(bool)> tick = [this](bool searchEnded) { fnReportProgress(searchEnded, searchEnded); };
    leg.progress = onProgress ? &tick : nullptr;
    int assembled = PNOERROR;
    // The ends and candidates are copied into members because leg is gone once this method
    // returns.
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const* starts, SRouteHead* const* goals, int level) {
        startCount_ = leg.startCount;
        goalCount_ = leg.goalCount;
        startLevel_ = leg.startLevel;
        goalLevel_ = leg.goalLevel;
        std::memcpy(startCandidates_, leg.startCandidates, sizeof startCandidates_);
        std::memcpy(goalCandidates_, leg.goalCandidates, sizeof goalCandidates_);
        // Cleared after leg has taken its copy, so the next leg sees a value only if this assembly
        // sets one.
        previousArrival_ = -1;
        routeAreaSize_ = workSize_;
        routeAreaPosition_ = workPosition_;
        assembled = fnCreateRoute(top, starts, goals, level, sp, gp);
    };
    const int r = leg.fnFindPtoP(sp, gp, startHeading, goalHeading, startToCross, goalToCross);
    if (r != PNOERROR) {
        previousArrival_ = -1;
        return r;
    }
    if (assembled != PNOERROR) previousArrival_ = -1;
    return assembled;
}

TKPathError TKPathFind::opComputePath(const void* routeBlock) {
    result_.reset();
    highways_.clear();
    previousArrival_ = -1;
    if (routeBlock == nullptr) return TKPathError();
    const auto* block = static_cast<const uint8_t*>(routeBlock);
    const int n = geostore::readU16BE(block);
    const int m = geostore::readU16BE(block + 2);
    const uint8_t* records = block + kHeaderBytes;
    auto shortWork = [] {
        const int code = PSHORTWORK;
        return TKPathError(1, &code);
    };
    // Leg-block table (32-bit offsets of the leg blocks in the buffer), then the codes.
    uint8_t* const base = workPosition_;
    // The node count m bounds the number of legs, so both arrays can be sized before any leg is
    // known. base stays at the start of the buffer because the table holds offsets from it.
    uint8_t* const table = carve(4 * m);
    uint8_t* const codes = carve(4 * m);
    if (m > 0 && (table == nullptr || codes == nullptr)) return shortWork();
    conditions_.opCreateCost();

    int legs = 0;
    auto addLeg = [&](int code, int count, int nodeCount, auto&& fill) -> bool {
        if (legs >= m) return false;
        uint8_t* leg = carve(kHeaderBytes + kRecord * count);
        if (leg == nullptr) return false;
        geostore::writeU16BE(leg, static_cast<uint16_t>(count));
        geostore::writeU16BE(leg + 2, static_cast<uint16_t>(nodeCount));
        fill(leg + kHeaderBytes);
        geostore::writeU32BE(table + 4 * legs, static_cast<uint32_t>(leg - base));
        geostore::writeU32BE(codes + 4 * legs, static_cast<uint32_t>(code));
        ++legs;
        return true;
    };

    int p = 0;
    progressLegs_ = 0;
    for (int i = 1; i < n; ++i) progressLegs_ += nodeAndFixed(records + kRecord * i) ? 1 : 0;
    for (int i = 1; i < n; ++i) {
        const uint8_t* ri = records + kRecord * i;
        if (!nodeAndFixed(ri)) continue;
        progressLeg_ = legs;
        const uint8_t* rp = records + kRecord * p;
        // The mark on the starting record decides. A kept leg runs on over fixed nodes until one
        // asks for calculation or the block ends: with A and B to be kept, C to be calculated and
        // D last, A to C form one leg of 3 records, and C to D is searched next. nodes starts at 1
        // for the record at p.
        if (!calculateToNext(rp)) {
            int nodes = 1;
            int j = i;
            for (;; ++j) {
                const uint8_t* rj = records + kRecord * j;
                if (nodeAndFixed(rj)) ++nodes;
                if ((nodeAndFixed(rj) && calculateToNext(rj)) || j == n - 1) break;
            }
            const int count = j - p + 1;
            const uint8_t* first = rp;
            if (!addLeg(PASITIS, count, nodes, [&](uint8_t* out) { std::memcpy(out, first, static_cast<size_t>(kRecord * count)); }))
                return shortWork();
            previousArrival_ = -1;
            p = j;
            i = j;
            continue;
        }
        TKRoutePoint s = TKRoutePoint::opDecode(rp);
        TKRoutePoint g = TKRoutePoint::opDecode(ri);
        const int code = fnFindPtoP(s, g);
        bool placed;
        if (code == PNOERROR && result_) {
            const int count = geostore::readU16BE(result_.get());
            const int nodes = geostore::readU16BE(result_.get() + 2);
            const uint8_t* from = result_.get() + kHeaderBytes;
            placed = addLeg(code, count, nodes, [&](uint8_t* out) { std::memcpy(out, from, static_cast<size_t>(kRecord * count)); });
            // Dropped once copied, so that a search leaving no result is noticed at the next leg.
            result_.reset();
        } else {
            s.modified = false;
            // With the mark cleared, the straight piece would be kept, not searched again, if the
            // result block were given back as input.
            s.calculateToNext = false;
            g.arrivingLink = false;
            placed = addLeg(code == PNOERROR ? PUNKNOWN : code, 2, 2, [&](uint8_t* out) {
                s.opEncode(out);
                g.opEncode(out + kRecord);
            });
        }
        if (!placed) return shortWork();
        p = i;
    }

    // The legs joined: the last record of every leg but the last is the next leg's first.
    std::vector<int32_t> legCodes(static_cast<size_t>(legs));
    // Neighbouring legs share a record, so each adds one less than its count: legs of 5 and 3
    // records give 1 + 4 + 2 = 7. Nodes are counted the same way, as the shared record is a node.
    int total = 1, totalNodes = 1;
    for (int k = 0; k < legs; ++k) {
        const uint8_t* leg = base + geostore::readU32BE(table + 4 * k);
        total += geostore::readU16BE(leg) - 1;
        totalNodes += geostore::readU16BE(leg + 2) - 1;
        legCodes[static_cast<size_t>(k)] = static_cast<int32_t>(geostore::readU32BE(codes + 4 * k));
    }
    // No fixed node follows the first record: the given records come back unchanged, and the empty
    // code list folds to PUNKNOWN.
    if (legs == 0) {
        fnSetResult(records, n, m);
        return TKPathError();
    }
    std::vector<uint8_t> joined(static_cast<size_t>(kRecord * total));
    size_t at = 0;
    for (int k = 0; k < legs; ++k) {
        const uint8_t* leg = base + geostore::readU32BE(table + 4 * k);
        const int count = geostore::readU16BE(leg) - (k + 1 < legs ? 1 : 0);
        std::memcpy(joined.data() + at, leg + kHeaderBytes, static_cast<size_t>(kRecord * count));
        at += static_cast<size_t>(kRecord * count);
    }
    fnSetResult(joined.data(), total, totalNodes);
    return TKPathError(legs, legCodes.data());
}
