#include "pathcore/part_route.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/byte_order.h"
#include "geostore/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "platform/text/cp932.h"

#include <new>

#include <memory>
#include <vector>

using geostore::readU16BE;

// Everything one call needs: the pool over the caller's buffer, a road block reader per unit,
// and the appending of points.
struct TKPartRouteMaker::Walk {
    TKPartRouteMaker& maker;
    TKWorkPool pool;
    std::vector<std::unique_ptr<TKRoadBlockReader>> readers;
    std::vector<uint8_t*> holders;
    int count = 0;
    int nodes = 0;
    // Route points go to the pool's linear area; for route nodes they are kept here with the
    // road attributes each node takes.
    bool forNodes = false;
    std::vector<TKRoutePoint> kept;
    std::vector<SPointRoad> roads;
    SPointRoad road;  // the attributes of the next point appended

    Walk(TKPartRouteMaker& m, int units) : maker(m), readers(static_cast<size_t>(units)), holders(static_cast<size_t>(units)) {
        pool.opAttachBuffer(m.bufferSize, m.buffer);
        pool.opSetHandleCount(static_cast<int16_t>(units));
    }

    TKRoadBlockReader* open(int column, int row) {
        const int index = column * maker.rows + row;
        if (index < 0 || index >= static_cast<int>(readers.size())) return nullptr;
        auto& reader = readers[static_cast<size_t>(index)];
        if (reader) return reader->opIsOpen() ? reader.get() : nullptr;
        reader = std::make_unique<TKRoadBlockReader>(*maker.controller_);
        const CTKUnitCode unit = maker.origin.opGetMovedCode(column, row);
        const int32_t size = reader->opGetBlockSize(unit);
        if (size <= 0) return nullptr;
        SWorkBlock* block = pool.opAllocBlock(static_cast<int32_t>(size));
        if (block != nullptr) {
            holders[static_cast<size_t>(index)] = pool.opGetAddress(block);
            reader->opOpen(unit, size, &holders[static_cast<size_t>(index)]);
        } else {
            reader->opOpen(unit, size);  // a buffer of its own from the general heap
        }
        if (!reader->opIsOpen()) return nullptr;
        maker.extentX = static_cast<uint16_t>(reader->opGetExtentX());
        maker.extentY = static_cast<uint16_t>(reader->opGetExtentY());
        return reader.get();
    }

    TKRoutePoint* at(int i) {
        if (forNodes) return &kept[static_cast<size_t>(i)];
        return reinterpret_cast<TKRoutePoint*>(pool.opGetDataArea()) + i;
    }

    bool append(const TKRoutePoint& p) {
        if (forNodes) {
            kept.push_back(p);
            roads.push_back(road);
        } else if (!pool.opAppend(&p, sizeof p)) {
            return false;
        }
        ++count;
        road.facility = false;
        road.decided = false;
        return true;
    }
};

namespace {

// Relative position at `fraction` percent from point p to p + 1 (p itself at the chain's end).
TKRelPoint positionOf(const TKRoadBlock::SChain& chain, int p, int fraction) {
    const TKRelPoint a = TKRoadBlock::opGetPoint(chain, p);
    if (p >= chain.points - 1) return a;
    const TKRelPoint b = TKRoadBlock::opGetPoint(chain, p + 1);
    return TKRelPoint(((b.x - a.x) * fraction + a.x * 100) / 100, ((b.y - a.y) * fraction + a.y * 100) / 100);
}

// Confirms a record's point index with the node-position lookup; false when it cannot be placed.
bool place(const TKRoadBlock& block, STransLink& r) {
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
    const int n = readU16BE(chain.linkList);
    for (int k = 1; k <= n; ++k) {
        if (readU16BE(chain.linkList + 4 * k) != link) continue;
        *first = readU16BE(chain.linkList + 2 + 4 * (k - 1));
        *last = readU16BE(chain.linkList + 2 + 4 * k);
        return true;
    }
    return false;
}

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

bool TKPartRouteMaker::fnForced(int previousKind, int kind) const {
    return previousKind != kind;
}

bool TKPartRouteMaker2::fnForced(int p, int c) const {
    // The mode word 2 variant reads the rule with the previous kind in both places.
    const int t = modeWord == 2 ? p : c;
    if (p == c) return false;
    if (p == 4 || t == 4) return false;
    if ((t == 1 || t == 2) && (p == 3 || p == 5 || p == 6 || p == 7)) return false;
    return true;
}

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
            end = e.direction == 0 ? b1 : b0;
        }
        const int startFraction = start.words[STransLink::kFraction];
        TKRoutePoint first = makePoint(reader, positionOf(chain, s, startFraction), e.column, e.row);
        first.node = true;
        first.leavingClass = static_cast<uint8_t>(chain.roadClass);
        first.calculateToNext = true;
        if (startFraction == 0) highwayCode(reader, chain, e.chain, s, highways, w.road);
        if (!w.append(first)) return CSHORTTEMP;
        auto shape = [&](int p) {
            TKRoutePoint q = makePoint(reader, TKRoadBlock::opGetPoint(chain, p), e.column, e.row);
            q.arrivingClass = q.leavingClass = static_cast<uint8_t>(chain.roadClass);
            q.arrivingLink = true;
            q.calculateToNext = true;
            return w.append(q);
        };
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
        const int lastElement = toGoal ? elementCount - 1 : elementCount - 2;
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
                    if (along) ++from;
                }
            }
            const bool endsAtGoal = toGoal && i == elementCount - 1;
            if (endsAtGoal) {
                if (!place(*reader, goal)) return CILLEGAL;
                to = goal.words[STransLink::kPoint];
                if (!along && goal.words[STransLink::kFraction] != 0) to += 1;
            }
            const bool force = previousKind >= 0 && fnForced(previousKind, chain.linkKind);
            for (int p = from; along ? p <= to : p >= to; p += step) {
                TKRoutePoint q = makePoint(*reader, TKRoadBlock::opGetPoint(chain, p), e.column, e.row);
                q.leavingClass = static_cast<uint8_t>(chain.roadClass);
                q.calculateToNext = true;
                // After a start point the next point is an ordinary shape point: the start point
                // was the element's first, and the start's own link arrives at it.
                if (p == from && decideFirst) {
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
                    TKRoutePoint* last = w.count > 0 ? w.at(w.count - 1) : nullptr;
                    if (last) {
                        last->leavingClass = 0;
                        last->calculateToNext = false;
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

// ---- route nodes --------------------------------------------------------------------------------

TKPartRouteMaker2::TKPartRouteMaker2(TKCtlCore& controller) : TKPartRouteMaker(controller) {}

TKPartRouteMaker2::~TKPartRouteMaker2() = default;

com::Ptr<CMomPointArray> TKPartRouteMaker2::fnTakePointArray() { return std::move(array_); }

int32_t TKPartRouteMaker2::roadWidthOf(int widthClass) {
    // Millimetres, the unit of a road point's width.
    static constexpr int32_t kWidths[4] = {1500, 4250, 9250, 13000};
    return kWidths[widthClass & 3];
}

int TKPartRouteMaker2::fnCreateNodes(bool toGoal) {
    goal.unit.mask = start.unit.mask;
    array_ = com::Ptr<CMomPointArray>::adopt(
        new (std::nothrow) CMomPointArray(CMomPointArray::plain, CMomPointArray::plain));
    if (!array_) return CILLEGAL;
    array_->AutoDelete(true);
    if (elementCount == 0 || elements == nullptr) return CILLEGAL;
    Walk w(*this, elementCount == 1 ? 1 : columns * rows);
    w.forNodes = true;
    TKIntList unused;
    if (fnWalk(toGoal, unused, w) != PNOERROR) return CILLEGAL;
    // Points of the general walk stay as they are: at a joint of two elements the arriving
    // element's last point and the leaving one's first (a node, with its own road's facility)
    // both stand, so that a highway's exit code and the mark of the road after it both reach
    // the toll. The route's own removal of repeated points keeps a repeated node.
    for (int i = 0; i < w.count; ++i) {
        const TKRoutePoint& p = w.kept[static_cast<size_t>(i)];
        const SPointRoad& r = w.roads[static_cast<size_t>(i)];
        auto* node = new (std::nothrow) CMomRouteNode(p.x, p.y, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (node == nullptr) return CILLEGAL;
        // A new node starts out as a node, fixed and to be calculated: a shape point is none.
        node->SetIsNode(0);
        node->SetIsFixed(0);
        node->SetModified(false);
        node->SetToBeCalcToNextNode(0);
        node->SetToBeMatchTheCross(0);
        node->SetInLinkCode(0);
        node->SetInLinkPaid(0);
        node->SetHasOutAngle(0);
        node->SetHasInAngle(0);
        node->SetSoundCode(-1);

        node->SetIsNode(p.node);
        node->SetToBeMatchTheCross(p.matchToCross);
        node->SetInLinkCode(p.arrivingClass);
        node->SetOutLinkCode(p.leavingClass);
        node->SetToBeCalcToNextNode(p.calculateToNext);
        if (r.decided) {
            node->SetInAngle(r.arrivingAngle);
            node->SetOutAngle(r.leavingAngle);
        } else {
            if (p.arrivingValid) node->SetInAngle(p.arrivingHeading);
            if (p.leavingValid) node->SetOutAngle(p.leavingHeading);
        }
        node->SetHasInAngle(p.arrivingValid);
        node->SetHasOutAngle(p.leavingValid);
        node->SetRoadWidth(roadWidthOf(r.widthClass));
        node->SetTrafficLink(r.linkKind);
        // The one-way code as seen in the direction of travel.
        int oneWay = r.oneWay;
        if (r.against && (oneWay == 1 || oneWay == 2)) oneWay = 3 - oneWay;
        node->SetTrafficDirection(0, oneWay);
        node->SetPaid(r.roadClass >= 8);
        if (r.facility) {
            node->SetFacil(r.facilityCode);
            if (r.name != nullptr) {
                if (auto name = text::cp932ToUtf8(r.name)) node->SetName(name->c_str());
            }
        }
        array_->Add(node);
    }
    if (elementCount == 1) array_->RemoveSamePoints(1);
    pointCount = static_cast<uint16_t>(array_->GetSize());
    nodeCount = static_cast<uint16_t>(w.nodes);
    return PNOERROR;
}
