/*
 * Finds the road link or road node nearest to a point and turns it into start candidates for both
 * directions of travel. opFind looks through the map unit around the point and its eight
 * neighbours, nearest first, and keeps the best match in match_; the match is then expanded into
 * candidates_, which opCopyCandidates hands out. The cells share one buffer, so a block is good
 * only until the next readCell, and the winning cell is read again before its candidates are
 * built. The controller and the buffer must be set before the search.
 */
#include "pathcore/road_finder.h"

#include "geofetch/tkcontrol/ctl_core.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geostore/byte_order.h"

namespace {

constexpr double kPi = 3.1415926;

// Adding a half and cutting off rounds correctly for distances of zero or more.
int roundDistance(double d) { return static_cast<int>(d + 0.5); }

}  // namespace

// Splits the full circle into 32 sectors of 11.25 degrees, centred on their directions. A quarter
// turn gives 8; an angle just below a full turn rounds to 32, which is the same direction as 0.
int TKRoadFinder::SectorOf(double angle) {
    const int s = static_cast<int>(angle / (2 * kPi) * 32 + 0.5);
    return s == 32 ? 0 : s;
}

// Turns the segment about a until it lies on the positive x axis; the turned x of p is then the
// way along it and the turned y the distance from it. For a (0,0), b (10,0) and p (3,4) that makes
// a fraction of 30 percent and a distance of 4. Beyond either end the distance to that end point
// counts, with fraction 0 or 100.
double TKRoadFinder::PointToSegment(TKRelPoint a, TKRelPoint b, TKRelPoint p, int* fraction) {
    // Equal points have no direction and would lead to a division by zero in the fraction.
    if (a.opSamePoint(b)) {
        *fraction = 0;
        return a.opGetDistance(p);
    }
    const double theta = a.opGetAngle(b);
    const double phi = 2 * kPi - theta;
    const double px = static_cast<double>(p.x) - a.x, py = static_cast<double>(p.y) - a.y;
    const double bx = static_cast<double>(b.x) - a.x, by = static_cast<double>(b.y) - a.y;
    const double along = px * std::cos(phi) - py * std::sin(phi);
    const double end = bx * std::cos(phi) - by * std::sin(phi);
    if (along < 0) {
        *fraction = 0;
        return a.opGetDistance(p);
    }
    if (along > end) {
        *fraction = 100;
        return b.opGetDistance(p);
    }
    *fraction = static_cast<int>(along * 100 / a.opGetDistance(b) + 0.5);
    return std::fabs(px * std::sin(phi) + py * std::cos(phi));
}

// A successful read replaces the cell that was in the buffer, so chains taken from it must not be
// used afterwards. lastBlockSize_ changes only on success.
bool TKRoadFinder::readCell(const CTKUnitCode& unit, TKRoadBlock& block) {
    block.opSetDataController(*controller_);
    const int32_t size = block.opGetBlockSize(unit);
    // A block that does not fit the buffer left is skipped, never parsed from a cut read.
    if (size <= 0 || buffer == nullptr || size > bufferSize) return false;
    if (block.opReadDataBlock(unit, size, buffer) <= 0) return false;
    lastBlockSize_ = size;
    return true;
}

// distance is both limit and result: the caller passes the best value so far, and just a strictly
// nearer segment replaces it. On a tie the earlier chain and segment stay. A chain with a single
// point has no segment and cannot match.
bool TKRoadFinder::nearestLink(TKRoadBlock& block, TKRelPoint p, SMatch& out, double& distance) const {
    bool found = false;
    for (int c = 0; c < block.opGetChainCount(); ++c) {
        TKRoadBlock::SChain chain;
        if (!block.opGetChain(c, chain) || !(classMask & (1u << chain.roadClass))) continue;
        for (int k = 1; k < chain.points; ++k) {
            int fraction = 0;
            const double d = PointToSegment(TKRoadBlock::opGetPoint(chain, k - 1), TKRoadBlock::opGetPoint(chain, k), p, &fraction);
            if (d < distance) {
                distance = d;
                out.chain = static_cast<uint16_t>(c);
                out.point = static_cast<uint16_t>(k - 1);
                out.fraction = static_cast<int8_t>(fraction);
                found = true;
            }
        }
    }
    if (!found) return false;
    TKRoadBlock::SChain chain;
    block.opGetChain(out.chain, chain);
    int fraction = 0;
    PointToSegment(TKRoadBlock::opGetPoint(chain, out.point), TKRoadBlock::opGetPoint(chain, out.point + 1), p, &fraction);
    out.fraction = static_cast<int8_t>(fraction);
    out.link = static_cast<uint16_t>(block.opGetLink(out.chain, out.point));
    // Fractions are rounded to whole percents, so a match less than half a percent from the
    // segment's start counts as standing on its node.
    out.onNode = fraction == 0 && TKRoadBlock::opIsNodePoint(chain, out.point);
    // A match at the far end moves on to the next point when that is a node, so that a node match
    // has fraction 0 and its own point index. If it is no node, the match stays on the segment
    // with fraction 100.
    if (fraction == 100 && TKRoadBlock::opIsNodePoint(chain, out.point + 1)) {
        ++out.point;
        out.fraction = 0;
        out.onNode = true;
    }
    return true;
}

// Same limit-and-result use of distance as in nearestLink. A junction shared by several chains is
// met once per chain and the first one wins; candidatesFromNode reaches the other chains through
// the node record.
bool TKRoadFinder::nearestNode(TKRoadBlock& block, TKRelPoint p, SMatch& out, double& distance) const {
    bool found = false;
    for (int c = 0; c < block.opGetChainCount(); ++c) {
        TKRoadBlock::SChain chain;
        if (!block.opGetChain(c, chain) || !(classMask & (1u << chain.roadClass))) continue;
        for (int k = 0; k < chain.points; ++k) {
            if (!TKRoadBlock::opIsNodePoint(chain, k)) continue;
            const double d = TKRoadBlock::opGetPoint(chain, k).opGetDistance(p);
            if (d < distance) {
                distance = d;
                out.chain = static_cast<uint16_t>(c);
                out.point = static_cast<uint16_t>(k);
                found = true;
            }
        }
    }
    if (!found) return false;
    out.link = static_cast<uint16_t>(block.opGetLink(out.chain, out.point));
    out.fraction = 0;
    out.onNode = true;
    return true;
}

bool TKRoadFinder::opFind(const CTKPoint256& point, uint32_t scaleMask) {
    bestDistance_ = 2147483647.0;
    bestCell_ = 65535;
    count_ = 0;
    const CTKUnitCode centre(point, scaleMask);
    // Cell i stands for column i / 3 - 1 and row i % 3 - 1, so 0 is (-1, -1), 4 the centre and 8
    // (1, 1).
    auto cellCode = [&](int i) { return centre.opGetMovedCode(i / 3 - 1, i % 3 - 1); };
    TKRoadBlock block;
    // The first readable cell supplies the extents, which are then used for all nine cells.
    // Without a readable cell there is nothing to scale by and the search fails.
    int first = -1;
    for (int i = 0; i < 9 && first < 0; ++i) {
        if (readCell(cellCode(i), block)) first = i;
    }
    if (first < 0) return false;
    // The point in the centre unit's relative steps.
    const int ex = block.opGetExtentX(), ey = block.opGetExtentY();
    const CTKPoint256 corner = centre.opGetCorner();
    const CTKPoint256 size = centre.opGetUnitSize(900, 600);
    // Scales the offset from the unit's corner to relative steps: an offset of 225 in a unit 900
    // wide with an extent of 1000 gives 250.
    const double rx = std::floor((static_cast<double>(point.x) - corner.x) * ex / size.x + 0.5);
    const double ry = std::floor((static_cast<double>(point.y) - corner.y) * ey / size.y + 0.5);
    struct Cell {
        uint16_t distance;
        int cell;
    };
    Cell cells[9];
    for (int i = 0; i < 9; ++i) {
        const int dx = i / 3 - 1, dy = i % 3 - 1;
        // The gap to a neighbour is the least distance at which its roads can begin. With extents
        // of 1000 and the point at (100, 300), the cell at dx = -1, dy = 0 is 100 away and the one
        // at (-1, -1) 316.
        const double gx = dx == 0 ? 0 : dx < 0 ? rx : ex - rx;
        const double gy = dy == 0 ? 0 : dy < 0 ? ry : ey - ry;
        uint16_t d = static_cast<uint16_t>(std::min(65535.0, std::floor(std::sqrt(gx * gx + gy * gy) + 0.5)));
        // Cells before the first readable one have already failed, so they go to the end. The
        // centre is put first in any case; if it was one of them, the loop below skips it.
        if (i < first) d = 65535;
        if (i == 4) d = 0;
        cells[i] = {d, i};
    }
    // Equal distances keep the cell order, so results are reproducible.
    std::stable_sort(std::begin(cells), std::end(cells), [](const Cell& a, const Cell& b) { return a.distance < b.distance; });
    for (const Cell& c : cells) {
        // The cells are sorted by gap, so once one lies farther off than the best match, the rest
        // cannot hold a nearer one.
        if (bestCell_ != 65535 && c.distance > bestDistance_) break;
        if (!readCell(cellCode(c.cell), block)) continue;
        const int dx = c.cell / 3 - 1, dy = c.cell % 3 - 1;
        // Moves the point into the cell's own coordinates: x = 100 becomes 1100 seen from the cell
        // at dx = -1 when the extent is 1000.
        const TKRelPoint p(static_cast<int>(rx - dx * ex), static_cast<int>(ry - dy * ey));
        SMatch m;
        double d = bestDistance_;
        const bool found = matchToNode ? nearestNode(block, p, m, d) : nearestLink(block, p, m, d);
        if (found && d < bestDistance_) {
            bestDistance_ = d;
            bestCell_ = static_cast<uint16_t>(c.cell);
            match_ = m;
        }
    }
    if (bestCell_ == 65535) return false;
    // The buffer may hold a cell tried after the winner, so the winner is loaded again before
    // match_ is used to index it.
    const CTKUnitCode unit = cellCode(bestCell_);
    if (!readCell(unit, block)) return false;
    count_ = 0;
    if (match_.onNode) {
        candidatesFromNode(block, unit);
    } else {
        candidatesFromLink(block, unit);
    }
    return true;
}

// Makes a pair for a match inside a link: first the way in point order, then the way against it.
// Point p + 1 exists because a link match names the start of a segment.
void TKRoadFinder::candidatesFromLink(TKRoadBlock& block, const CTKUnitCode& unit) {
    TKRoadBlock::SChain chain;
    if (!block.opGetChain(match_.chain, chain)) return;
    int firstNode = 0, lastNode = 0, b0 = 0, b1 = 0;
    const int link = block.opGetLink(match_.chain, match_.point, &firstNode, &lastNode, &b0, &b1);
    const int p = match_.point;
    const TKRelPoint here = TKRoadBlock::opGetPoint(chain, p);
    const int forward = SectorOf(here.opGetAngle(TKRoadBlock::opGetPoint(chain, p + 1)));
    // On a shape point the road may bend, so the backward heading is taken from the previous
    // point. Inside a segment it is the opposite sector: 5 gives 21 and 20 gives 4.
    const int backward = match_.fraction == 0 && p > 0 ? SectorOf(here.opGetAngle(TKRoadBlock::opGetPoint(chain, p - 1)))
                                                       : (forward + 16) % 32;
    const TKRelPoint range(block.opGetExtentX(), block.opGetExtentY());
    auto metres = [&](int a, int b) {
        return TKAbsPoint(unit.opGetAbsPoint(TKRoadBlock::opGetPoint(chain, a), range))
            .opGetDistance(TKAbsPoint(unit.opGetAbsPoint(TKRoadBlock::opGetPoint(chain, b), range)));
    };
    // Sums the link's length and the part before the match. With segments of 40, 60 and 50 and a
    // match 25 percent into the second, before is 40 + 15 = 55 and length 150, so the measures are
    // 95 forward and 55 backward.
    double length = 0, before = 0;
    for (int k = b0; k < b1; ++k) {
        const double s = metres(k, k + 1);
        if (k < p) before += s;
        if (k == p) before += match_.fraction * 0.01 * s;
        length += s;
    }
    // Mode -1 swaps the roles of the two one-way bits, and a mode other than 1 or -1 ignores them.
    // With code 1, mode 1 leaves forward open and closes backward; mode -1 does the reverse.
    const int o = chain.oneWay;
    bool forwardAllowed = true, backwardAllowed = true;
    if (directionMode == 1) {
        forwardAllowed = !(o & 2);
        backwardAllowed = !(o & 1);
    } else if (directionMode == -1) {
        forwardAllowed = !(o & 1);
        backwardAllowed = !(o & 2);
    }
    for (int k = 0; k < 2; ++k) {
        STransLink& c = candidates_[count_++];
        c = STransLink();
        const bool isForward = k == 0;
        const int tail = isForward ? firstNode : lastNode;
        c.unit = unit;
        c.direction = 0;
        // A closed direction stays in the list with active 0, so the candidates keep coming in
        // pairs.
        c.active = (isForward ? forwardAllowed : backwardAllowed) ? 1 : 0;
        c.heading = static_cast<uint8_t>(isForward ? forward : backward);
        c.words[0] = static_cast<uint16_t>(link);
        c.words[1] = c.words[7] = static_cast<uint16_t>(tail);
        c.words[2] = c.words[5] = match_.chain;
        c.words[3] = c.words[6] = static_cast<uint16_t>(p);
        c.words[4] = static_cast<uint16_t>(match_.fraction);
        c.measure = static_cast<uint32_t>(roundDistance(isForward ? length - before : before));
    }
}

// Follows the node record to the chains that pass through the node and adds a pair of candidates
// for each link found there.
void TKRoadFinder::candidatesFromNode(TKRoadBlock& block, const CTKUnitCode& unit) {
    int occurrences = 0;
    const uint8_t* record = block.opGetNodeRecordOfPoint(match_.chain, match_.point, &occurrences);
    if (record == nullptr) return;
    const int matched = TKRoadBlock::opGetNodeId(record);
    for (int o = 0; o < occurrences; ++o) {
        const int chainIndex = geostore::readU16BE(record + 4 + 4 * o);
        const int p = geostore::readU16BE(record + 6 + 4 * o);
        TKRoadBlock::SChain chain;
        if (!block.opGetChain(chainIndex, chain)) continue;
        const int ow = chain.oneWay;
        const bool firstAllowed = !((directionMode == -1 && (ow & 2)) || (directionMode == 1 && (ow & 1)));
        const bool secondAllowed = !((directionMode == -1 && (ow & 1)) || (directionMode == 1 && (ow & 2)));
        std::vector<int> lookups;
        // An inner point looks up p - 1 for the link arriving and p for the link leaving. At point
        // 0 only -1 is looked up, which opGetLink resolves to the first link; at the last point
        // only p, which falls to the last link. A chain with one point adds nothing.
        if (p != chain.points - 1) lookups.push_back(p - 1);
        if (p != 0) lookups.push_back(p);
        for (int q : lookups) {
            // A node with more link directions than the array holds stops at whole pairs.
            if (count_ + 2 > kMaxCandidates) return;
            int n0 = 0, n1 = 0, b0 = 0, b1 = 0;
            const int link = block.opGetLink(chainIndex, q, &n0, &n1, &b0, &b1);
            // Both headings look from an end of the link into it, so a candidate gets the heading
            // that belongs to the end its node is on.
            const int headingFirst = SectorOf(TKRoadBlock::opGetPoint(chain, b0).opGetAngle(TKRoadBlock::opGetPoint(chain, b0 + 1)));
            const int headingLast = SectorOf(TKRoadBlock::opGetPoint(chain, b1).opGetAngle(TKRoadBlock::opGetPoint(chain, b1 - 1)));
            const bool matchedIsFirst = n0 == matched;
            const int farNode = matchedIsFirst ? n1 : n0;
            for (int k = 0; k < 2; ++k) {
                STransLink& c = candidates_[count_++];
                c = STransLink();
                c.unit = unit;
                c.direction = 0;
                c.words[0] = static_cast<uint16_t>(link);
                c.words[2] = c.words[5] = static_cast<uint16_t>(chainIndex);
                c.words[3] = c.words[6] = static_cast<uint16_t>(p);
                // The match stands on the node itself, so there is no part of a segment and no
                // distance to account for.
                c.words[4] = 0;
                c.measure = 0;
                const int node = k == 0 ? farNode : matched;
                c.words[1] = c.words[7] = static_cast<uint16_t>(node);
                const bool nodeIsFirst = node == n0;
                c.heading = static_cast<uint8_t>(nodeIsFirst ? headingFirst : headingLast);
                c.active = (k == 0 ? firstAllowed : secondAllowed) ? 1 : 0;
            }
        }
    }
}

// The target needs room for the whole count, up to kMaxCandidates. Inactive candidates are copied
// too, so callers have to look at active.
int TKRoadFinder::opCopyCandidates(STransLink* target) const {
    for (int i = 0; i < count_; ++i) target[i] = candidates_[i];
    return count_;
}
