// Route nodes of a part: the walks of the part maker kept as route nodes with the attributes of
// their roads, in a point array of their own (the walks themselves are in part_route.cpp).
#include "pathcore/part_route.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "pathcore/part_route_walk.h"
#include "platform/text/cp932.h"

#include <new>

// ---- route nodes --------------------------------------------------------------------------------

TKPartRouteMaker2::TKPartRouteMaker2(TKCtlCore& controller) : TKPartRouteMaker(controller) {}

TKPartRouteMaker2::~TKPartRouteMaker2() = default;

bool TKPartRouteMaker2::fnForced(int p, int c) const {
    // The mode word 2 variant reads the rule with the previous kind in both places.
    const int t = modeWord == 2 ? p : c;
    if (p == c) return false;
    if (p == 4 || t == 4) return false;
    if ((t == 1 || t == 2) && (p == 3 || p == 5 || p == 6 || p == 7)) return false;
    return true;
}

com::Ptr<CMomPointArray> TKPartRouteMaker2::fnTakePointArray() { return std::move(array_); }

int32_t TKPartRouteMaker2::roadWidthOf(int widthClass) {
    // Millimetres, the unit of a road point's width.
    static constexpr int32_t kWidths[4] = {1500, 4250, 9250, 13000};
    return kWidths[widthClass & 3];
}

int TKPartRouteMaker2::fnCreateNodes(bool toGoal) {
    goal.unit.mask = start.unit.mask;
    array_ = com::Ptr<CMomPointArray>::adopt(new (std::nothrow)
                                                 CMomPointArray(CMomPointArray::plain, CMomPointArray::plain));
    if (!array_) return CILLEGAL;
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
