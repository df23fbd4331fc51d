/*
 * Turns a path of link steps into a list of route points with absolute coordinates, marking nodes
 * and collecting highway codes on the way. fnCreatePoints sets up the walk, lets fnWalk append to
 * it, then drops repeated points and publishes the result, so the point list and its counts change
 * only on success. A path of one step is cut out of a single chain; a longer one runs element by
 * element, carrying road class and link kind over each joint. Start and goal records must have
 * their point index confirmed before it is used.
 */
#include "pathcore/part_route.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/byte_order.h"
#include "pathcore/part_route_walk.h"

using geostore::readU16BE;

namespace {

// Relative position at `fraction` percent from point p to p + 1 (p itself at the chain's end).
TKRelPoint positionOf(const TKRoadBlock::SChain& chain, int p, int fraction) {
    const TKRelPoint a = TKRoadBlock::opGetPoint(chain, p);
    // The last point has no segment after it, so the fraction is dropped there and p + 1 is never
    // read past the end.
    if (p >= chain.points - 1) return a;
    const TKRelPoint b = TKRoadBlock::opGetPoint(chain, p + 1);
    // The integer division comes last: from x 10 to 20 at 25 percent gives (250 + 1000) / 100 =
    // 12.
    return TKRelPoint(((b.x - a.x) * fraction + a.x * 100) / 100, ((b.y - a.y) * fraction + a.y * 100) / 100);
}

// Confirms a record's point index with the node-position lookup; false when it cannot be placed.
bool place(const TKRoadBlock& block, STransLink& r) {
    // The lookup is given the index the record came with. On success both words take the point it
    // returns; on failure kPoint keeps its old value.
    r.words[STransLink::kPoint2] = r.words[STransLink::kPoint];
    const int p = block.opGetNodePosition(r.words[STransLink::kLink], r.words[STransLink::kChain],
                                          r.words[STransLink::kTailNode], r.words[STransLink::kPoint2]);
    if (p >= 65535) return false;
    TKRoadBlock::SChain chain;
    if (!block.opGetChain(r.words[STransLink::kChain], chain) || p >= chain.points) return false;
    r.words[STransLink::kPoint] = r.words[STransLink::kPoint2] = static_cast<uint16_t>(p);
    return true;
}

// The link's boundaries in the chain's link list; false when the chain does not list it.
bool boundaries(const TKRoadBlock::SChain& chain, int link, int* first, int* last) {
    // After the count, boundaries and link numbers alternate, and neighbours share a boundary: the
    // second link stands at byte 8 with its boundaries at bytes 6 and 10. The first match wins,
    // and the outputs stay untouched when there is none.
    const int n = readU16BE(chain.linkList);
    for (int k = 1; k <= n; ++k) {
        if (readU16BE(chain.linkList + 4 * k) != link) continue;
        *first = readU16BE(chain.linkList + 2 + 4 * (k - 1));
        *last = readU16BE(chain.linkList + 2 + 4 * k);
        return true;
    }
    return false;
}

// Below road class 8 each call appends -1; from 8 up the facility code is appended unless it is 0,
// so the list does not run parallel to the points.
void highwayCode(const TKRoadBlock& block, const TKRoadBlock::SChain& chain, int chainIndex, int p, TKIntList& codes,
                 SPointRoad& road) {
    const uint8_t* record = block.opGetNodeRecordOfPoint(chainIndex, p, nullptr);
    // A route node takes the facility and the name of a node point.
    if (record != nullptr) {
        road.facility = true;
        road.facilityCode = chain.roadClass < 8 ? -1 : static_cast<int32_t>(block.opGetFacilityCode(record));
        road.name = block.opGetNodeName(TKRoadBlock::opGetNodeId(record));
    }
    if (chain.roadClass < 8) {
        codes.append(-1);
        return;
    }
    const uint32_t code = block.opGetFacilityCode(record);
    if (code != 0) codes.append(static_cast<int>(code));
}

void setRoad(SPointRoad& road, const TKRoadBlock::SChain& chain, bool against) {
    road.roadClass = static_cast<uint8_t>(chain.roadClass);
    road.linkKind = static_cast<uint8_t>(chain.linkKind);
    road.widthClass = static_cast<uint8_t>(chain.widthClass);
    road.oneWay = static_cast<uint8_t>(chain.oneWay);
    road.against = against;
}

}  // namespace

// The answer reaches opDecideNode as its force argument for the first point of an element.
bool TKPartRouteMaker::fnForced(int previousKind, int kind) const {
    return previousKind != kind;
}

// The goal takes over the start's unit mask, and highways is emptied even when the call then fails
// with CILLEGAL. The point count is taken after repeats are dropped, the node count straight from
// the walk.
int TKPartRouteMaker::fnCreatePoints(bool toGoal, TKIntList& highways) {
    goal.unit.mask = start.unit.mask;
    highways.clear();
    if (elementCount == 0 || elements == nullptr || buffer == nullptr) return CILLEGAL;
    Walk w(*this, elementCount == 1 ? 1 : columns * rows);
    const int r = fnWalk(toGoal, highways, w);
    if (r != PNOERROR) return r;
    points = w.at(0);
    pointCount = static_cast<uint16_t>(RemoveRepeatedPoints(points, w.count));
    nodeCount = static_cast<uint16_t>(w.nodes);
    return PNOERROR;
}

int TKPartRouteMaker::fnWalk(bool toGoal, TKIntList& highways, Walk& w) {
    const bool single = elementCount == 1;
    const CTKUnitCode saved = origin;
    // Chain positions are relative to their unit, so the unit is found by moving origin by column
    // and row, and the reader's extents give the scale.
    auto makePoint = [&](const TKRoadBlockReader& reader, const TKRelPoint& rel, int column, int row) {
        TKRoutePoint p;
        const CTKPoint256 a = origin.opGetMovedCode(column, row).opGetAbsPoint(rel, TKRelPoint(reader.opGetExtentX(), reader.opGetExtentY()));
        p.x = a.x;
        p.y = a.y;
        return p;
    };

    if (single) {
        const SPathStep& e = elements[0];
        // The one unit is the pool's only reader, whatever its place in the area.
        Walk& walk = w;
        const int index = 0;
        walk.readers[0] = std::make_unique<TKRoadBlockReader>(*controller_);
        TKRoadBlockReader& reader = *walk.readers[0];
        const CTKUnitCode unit = origin.opGetMovedCode(e.column, e.row);
        const int32_t size = reader.opGetBlockSize(unit);
        // When the pool has no room, the reader opens the unit without a supplied buffer; a size
        // of 0 or less opens nothing and ends in CILLEGAL below.
        SWorkBlock* block = size > 0 ? walk.pool.opAllocBlock(static_cast<int32_t>(size)) : nullptr;
        if (block) {
            walk.holders[index] = walk.pool.opGetAddress(block);
            reader.opOpen(unit, size, &walk.holders[index]);
        } else if (size > 0) {
            reader.opOpen(unit, size);
        }
        if (!reader.opIsOpen()) return CILLEGAL;
        extentX = static_cast<uint16_t>(reader.opGetExtentX());
        extentY = static_cast<uint16_t>(reader.opGetExtentY());
        TKRoadBlock::SChain chain;
        if (!reader.opGetChain(e.chain, chain) || !place(reader, start)) return CILLEGAL;
        setRoad(w.road, chain, e.direction != 0);
        const int s = start.words[STransLink::kPoint];
        int end = 0;
        if (toGoal) {
            if (!place(reader, goal)) return CILLEGAL;
            end = goal.words[STransLink::kPoint];
        } else {
            int b0 = 0, b1 = 0;
            if (!boundaries(chain, e.link, &b0, &b1)) return CILLEGAL;
            // With boundaries 4 and 9, a step along the chain ends at 9, one against it at 4.
            end = e.direction == 0 ? b1 : b0;
        }
        const int startFraction = start.words[STransLink::kFraction];
        TKRoutePoint first = makePoint(reader, positionOf(chain, s, startFraction), e.column, e.row);
        first.node = true;
        first.leavingClass = static_cast<uint8_t>(chain.roadClass);
        first.calculateToNext = true;
        // Only a start exactly on a chain point can have a node record to take a code from.
        if (startFraction == 0) highwayCode(reader, chain, e.chain, s, highways, w.road);
        if (!w.append(first)) return CSHORTTEMP;
        auto shape = [&](int p) {
            TKRoutePoint q = makePoint(reader, TKRoadBlock::opGetPoint(chain, p), e.column, e.row);
            q.arrivingClass = q.leavingClass = static_cast<uint8_t>(chain.roadClass);
            q.arrivingLink = true;
            q.calculateToNext = true;
            return w.append(q);
        };
        // The ranges differ because a fraction lies between p and p + 1: from 2 to 5 the points
        // passed are 3, 4, 5, from 5 to 2 they are 5, 4, 3. A point that doubles the first or last
        // one is left to RemoveRepeatedPoints.
        if (end > s) {
            for (int p = s + 1; p <= end; ++p) {
                if (!shape(p)) return CSHORTTEMP;
            }
        } else if (end < s) {
            for (int p = s; p >= end + 1; --p) {
                if (!shape(p)) return CSHORTTEMP;
            }
        }
        const int goalFraction = goal.words[STransLink::kFraction];
        TKRoutePoint last;
        if (goalFraction == 0) {
            highwayCode(reader, chain, e.chain, end, highways, w.road);
            last = makePoint(reader, TKRoadBlock::opGetPoint(chain, end), e.column, e.row);
        } else {
            // At the fraction's place, 100 included: the point after the goal record's point.
            last = makePoint(reader, positionOf(chain, goal.words[STransLink::kPoint], goalFraction), e.column, e.row);
        }
        last.node = true;
        last.arrivingClass = static_cast<uint8_t>(chain.roadClass);
        last.arrivingLink = true;
        if (!w.append(last)) return CSHORTTEMP;
        w.nodes = 2;
    } else {
        // Without a goal the final element is not walked. At least two elements are present here,
        // so the index cannot be negative.
        const int lastElement = toGoal ? elementCount - 1 : elementCount - 2;
        // Class 0 and kind -1 mean no element came before: the first point then has no arriving
        // link and is not forced.
        int previousClass = 0, previousKind = -1;
        for (int i = 0; i <= lastElement; ++i) {
            const SPathStep& e = elements[i];
            TKRoadBlockReader* reader = w.open(e.column, e.row);
            TKRoadBlock::SChain chain;
            if (reader == nullptr || !reader->opGetChain(e.chain, chain)) return CILLEGAL;
            setRoad(w.road, chain, e.direction != 0);
            int b0 = 0, b1 = 0;
            if (!boundaries(chain, e.link, &b0, &b1)) return CILLEGAL;
            const bool along = e.direction == 0;
            int from = along ? b0 : b1;
            int to = along ? b1 : b0;
            const int step = along ? 1 : -1;
            bool decideFirst = true;
            if (i == 0) {
                if (!place(*reader, start)) return CILLEGAL;
                from = start.words[STransLink::kPoint];
                const int fraction = start.words[STransLink::kFraction];
                if (fraction != 0) {
                    TKRoutePoint p = makePoint(*reader, positionOf(chain, from, fraction), e.column, e.row);
                    p.node = true;
                    p.leavingClass = static_cast<uint8_t>(chain.roadClass);
                    p.calculateToNext = true;
                    if (!w.append(p)) return CSHORTTEMP;
                    ++w.nodes;
                    decideFirst = false;
                    // For a start between points 4 and 5 the next whole point is 5 going up but 4
                    // going down, so only the upward walk skips from.
                    if (along) ++from;
                }
            }
            const bool endsAtGoal = toGoal && i == elementCount - 1;
            if (endsAtGoal) {
                if (!place(*reader, goal)) return CILLEGAL;
                to = goal.words[STransLink::kPoint];
                // The goal lies past its point in chain order, so a downward walk stops one point
                // earlier: for point 3 and 40 percent it ends at 4, and the goal's own position
                // follows.
                if (!along && goal.words[STransLink::kFraction] != 0) to += 1;
            }
            const bool force = previousKind >= 0 && fnForced(previousKind, chain.linkKind);
            // Both ends are included, so the boundary two elements share is appended by each, as
            // the last point of one and the first of the next.
            for (int p = from; along ? p <= to : p >= to; p += step) {
                TKRoutePoint q = makePoint(*reader, TKRoadBlock::opGetPoint(chain, p), e.column, e.row);
                q.leavingClass = static_cast<uint8_t>(chain.roadClass);
                q.calculateToNext = true;
                // After a start point the next point is an ordinary shape point: the start point
                // was the element's first, and the start's own link arrives at it.
                if (p == from && decideFirst) {
                    // The first point is the joint: it arrives on the previous element's class and
                    // leaves on this one's, and opDecideNode judges it by both headings.
                    q.arrivingClass = static_cast<uint8_t>(previousClass);
                    q.arrivingLink = previousClass != 0;
                    w.road.decided = true;
                    w.road.arrivingAngle = e.arrivingHeading;
                    w.road.leavingAngle = e.leavingHeading;
                    if (q.opDecideNode(e.arrivingHeading, e.leavingHeading, force)) ++w.nodes;
                } else {
                    q.arrivingClass = static_cast<uint8_t>(chain.roadClass);
                    q.arrivingLink = true;
                }
                highwayCode(*reader, chain, e.chain, p, highways, w.road);
                if (!w.append(q)) return CSHORTTEMP;
            }
            if (endsAtGoal) {
                if (goal.words[STransLink::kFraction] == 0) {
                    // The loop has already appended the goal as its last point, so that point is
                    // turned into an end rather than added again.
                    TKRoutePoint* last = w.count > 0 ? w.at(w.count - 1) : nullptr;
                    if (last) {
                        last->leavingClass = 0;
                        last->calculateToNext = false;
                        // Remembered so that a point already counted as a node at its element's
                        // start is not counted twice.
                        const bool wasNode = last->node;
                        const int arriving = last->arrivingValid ? last->arrivingHeading : 255;
                        if (w.forNodes) {
                            SPointRoad& r = w.roads.back();
                            // The end's arriving angle is the one its element gave it, if any.
                            if (r.decided) {
                                r.leavingAngle = 255;
                            } else {
                                r.decided = true;
                                r.arrivingAngle = static_cast<uint8_t>(arriving);
                                r.leavingAngle = 255;
                            }
                        }
                        if (last->opDecideNode(arriving, 255, force) && !wasNode) ++w.nodes;
                    }
                } else {
                    TKRoutePoint p = makePoint(*reader, positionOf(chain, goal.words[STransLink::kPoint], goal.words[STransLink::kFraction]),
                                               e.column, e.row);
                    p.node = true;
                    p.arrivingClass = static_cast<uint8_t>(chain.roadClass);
                    p.arrivingLink = true;
                    if (!w.append(p)) return CSHORTTEMP;
                    ++w.nodes;
                }
            }
            if (!toGoal) {
                TKRoutePoint t = makePoint(*reader, TKRoadBlock::opGetPoint(chain, to), e.column, e.row);
                t.arrivingClass = t.leavingClass = static_cast<uint8_t>(chain.roadClass);
                t.arrivingLink = true;
                // The only value taken from the final element, cut to five bits: 35 becomes 3.
                t.arrivingHeading = static_cast<uint8_t>(elements[elementCount - 1].arrivingHeading & 0x1F);
                t.arrivingValid = true;
                t.calculateToNext = true;
                highwayCode(*reader, chain, e.chain, to, highways, w.road);
                if (!w.append(t)) return CSHORTTEMP;
            }
            previousClass = chain.roadClass;
            previousKind = chain.linkKind;
        }
    }
    origin = saved;
    return PNOERROR;
}
