/*
 * Computes the legs of a route object and joins them into points_, from which opGetTripObject
 * builds a new route. Legs are gathered as arrays of cloned points, so the given route's own
 * points stay as they were; apart from the slots set aside for the codes, the work buffer goes to
 * the leg searches. A last pass over the joined points sets sound codes, fills in missing names
 * and collects the codes for the toll. Building a route hands points_ over, so the next one needs
 * another computation.
 */
#include "pathcore/path_find2.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/tables/hwy_table.h"
#include "platform/text/cp932.h"

#include <new>
#include <vector>

namespace {

CMomRouteNode* asNode(CMomPoint* p) { return dynamic_cast<CMomRouteNode*>(p); }

bool nodeAndFixed(CMomPoint* p) {
    CMomRouteNode* n = asNode(p);
    return n != nullptr && n->IsNode() && n->IsFixed();
}

com::Ptr<CMomPointArray> newLegArray() { return com::Ptr<CMomPointArray>::adopt(new (std::nothrow) CMomPointArray()); }

// Only the name and these four marks are taken over; the position stays where the assembly put it.
void copyNodeState(CMomRouteNode* to, const CMomRouteNode& from) {
    if (!to) return;
    to->SetName(from.GetName());
    to->SetIsNode(from.IsNode());
    to->SetIsFixed(from.IsFixed());
    to->SetToBeMatchTheCross(from.IsToBeMatchTheCross());
    to->SetToBeCalcToNextNode(from.IsToBeCalcToNextNode());
}

}  // namespace

TKPathFind2::TKPathFind2() = default;

TKPathFind2::TKPathFind2(TKCtlCore& controller) : TKPathFind(controller) {}

TKPathFind2::~TKPathFind2() = default;

// Angles are reduced to 32 steps, so 33 becomes 1; without an out angle the heading is -1, none.
int TKPathFind2::fnFindPtoP(const CMomRouteNode& s, const CMomRouteNode& g) {
    return fnSearchLeg(CTKPoint256(s.GetX(), s.GetY()), CTKPoint256(g.GetX(), g.GetY()),
                       s.HasOutAngle() ? (s.GetOutAngle() & 31) : -1, g.HasOutAngle() ? (g.GetOutAngle() & 31) : -1,
                       s.IsToBeMatchTheCross() != 0, g.IsToBeMatchTheCross() != 0);
}

TKPathError TKPathFind2::opComputePath(CMomRoute* route) {
    if (route == nullptr) return TKPathError();
    const int n = route->GetPointCount();
    int k = 0;
    for (int i = 0; i < n; ++i) k += (*route)[i]->IsNode() ? 1 : 0;
    auto shortWork = [] {
        const int code = PSHORTWORK;
        return TKPathError(1, &code);
    };
    // The code array's slots are taken from the work buffer as the callers' buffers expect.
    if (k > 0 && (workPosition_ == nullptr || 4 * k > workSize_)) return shortWork();
    workPosition_ += 4 * k;
    workSize_ -= 4 * k;
    std::vector<com::Ptr<CMomPointArray>> legs;
    std::vector<int> codes;

    conditions_ = route->GetPathCond();
    conditions_.opCreateCost();
    previousArrival_ = -1;

    int p = 0;
    progressLegs_ = 0;
    for (int i = 1; i < n; ++i) progressLegs_ += nodeAndFixed((*route)[i]) ? 1 : 0;
    for (int i = 1; i < n; ++i) {
        if (!nodeAndFixed((*route)[i])) continue;
        if (static_cast<int>(legs.size()) >= k) break;  // every leg ends at a node
        progressLeg_ = static_cast<int>(legs.size());
        legs.push_back(newLegArray());
        CMomPointArray* leg = legs.back().get();
        if (!leg) return shortWork();
        CMomRouteNode* pn = asNode((*route)[p]);
        // Once cancelled, every leg left becomes a straight piece, kept legs too.
        const bool cancelled = fnCancelled();
        // p starts at 0 unchecked, so the first point need not be a route node. Such a stretch is
        // kept, which also means that fnFindPtoP below is not reached with a null pn.
        if (!cancelled && (pn == nullptr || !pn->IsToBeCalcToNextNode())) {
            int j = i;
            for (;; ++j) {
                CMomRouteNode* rj = asNode((*route)[j]);
                // rj is used only after nodeAndFixed has shown that the point is a route node.
                if ((nodeAndFixed((*route)[j]) && rj->IsToBeCalcToNextNode()) || j == n - 1) break;
            }
            for (int q = p; q <= j; ++q) leg->Add((*route)[q]->Clone());
            // A kept leg answers PNOERROR here, not the PASITIS of the route block form; both fold
            // to success.
            codes.push_back(PNOERROR);
            previousArrival_ = -1;
            p = j;
            i = j;
            continue;
        }
        CMomRouteNode* gn = asNode((*route)[i]);
        int code = cancelled ? PCANCEL : fnFindPtoP(*pn, *gn);
        // A leg needs both its ends, so an assembly of fewer than 2 points counts as failed and
        // becomes a straight piece.
        if (code == PNOERROR && (legResult_ == nullptr || legResult_->GetSize() < 2)) code = PUNKNOWN;
        if (code == PNOERROR) {
            // The assembled route, its ends taking the given nodes' name and marks.
            for (int q = 0; q < legResult_->GetSize(); ++q) leg->Add(legResult_->GetAt(q)->Clone());
            copyNodeState(asNode(leg->GetAt(0)), *pn);
            copyNodeState(asNode(leg->GetAt(leg->GetSize() - 1)), *gn);
        } else {
            previousArrival_ = -1;
            CMomPoint* first = (*route)[p]->Clone();
            if (CMomRouteNode* f = asNode(first)) {
                f->SetModified(false);
                f->SetToBeCalcToNextNode(0);
            }
            leg->Add(first);
            leg->Add(gn->Clone());
        }
        // Dropped so that the next leg cannot take this leg's points for its own.
        legResult_ = nullptr;
        codes.push_back(code);
        p = i;
    }

    points_ = newLegArray();
    if (!points_) return shortWork();
    for (size_t l = 0; l < legs.size(); ++l) {
        // Every leg but the last leaves out its end point, which the next leg brings as its start:
        // legs of 5 and 3 points give 7.
        const int count = legs[l]->GetSize() - (l + 1 < legs.size() ? 1 : 0);
        for (int q = 0; q < count; ++q) points_->Add(legs[l]->GetAt(q)->Clone());
    }
    legs.clear();

    // Highway names and the toll, when the map data has both tables.
    toll_ = 0;
    TKHwyProbe probe;
    const bool probing = controller_ != nullptr && probe.opOpen(*controller_);
    if (probing) probe.opClearCodes();
    const int count = points_->GetSize();
    for (int q = 0; q < count; ++q) {
        CMomRouteNode* node = asNode(points_->GetAt(q));
        if (node == nullptr) continue;
        node->SetModified(false);
        // The second argument tells the place in the route: -1 first, 1 last, 0 between. A single
        // point counts as first.
        fnAppendSoundCode(node, q == 0 ? -1 : q == count - 1 ? 1 : 0);
        if (!probing) continue;
        // A name the node already has, given or assembled, is not overwritten.
        if (node->GetName() == nullptr) {
            if (const char* name = probe.opGetName(node->GetFacil())) {
                if (auto text = text::cp932ToUtf8(name)) node->SetName(text->c_str());
            }
        }
        if (node->GetFacil() != 0) probe.opAddCode(node->GetFacil());
    }
    if (probing && probe.opHasFare()) {
        int32_t total = 0;
        probe.opComputeFare(total);
        toll_ = total;
    }
    return TKPathError(static_cast<int>(codes.size()), codes.data());
}

CMomRoute* TKPathFind2::opGetTripObject() {
    if (!points_) return nullptr;
    points_->RemoveSamePoints(1);
    // The array keeps two points even when they share one place: that route is a single point.
    bool distinct = false;
    // Ends at the first point that lies away from point 0; one that is not a CMomLongPoint counts
    // as distinct.
    for (int q = 1; q < points_->GetSize() && !distinct; ++q) {
        const auto* a = dynamic_cast<const CMomLongPoint*>(points_->GetAt(0));
        const auto* b = dynamic_cast<const CMomLongPoint*>(points_->GetAt(q));
        distinct = !a || !b || a->GetX() != b->GetX() || a->GetY() != b->GetY();
    }
    if (points_->GetSize() < 2 || !distinct) return nullptr;
    auto* route = new (std::nothrow) CMomRoute(points_.get(), 0);
    if (!route) return nullptr;
    points_.detach();  // the route took the array's reference over
    route->GetPathCond() = conditions_;
    // CY counts ten-thousandths of a currency unit, and toll_ counts tens of units: 123 becomes
    // 1230 units, stored as 12300000. Widening to 64 bits first keeps the product from
    // overflowing.
    route->SetTotalBill(com::CY{int64_t{toll_} * 10 * 10000});
    return route;
}
