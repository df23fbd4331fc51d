#include "pathcore/path_find2.h"

#include "geostore/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"

#include <new>
#include <vector>

namespace {

CMomRouteNode* asNode(CMomPoint* p) { return dynamic_cast<CMomRouteNode*>(p); }

bool nodeAndFixed(CMomPoint* p) {
    CMomRouteNode* n = asNode(p);
    return n != nullptr && n->IsNode() && n->IsFixed();
}

CMomPointArray* newLegArray() {
    auto* a = new (std::nothrow) CMomPointArray();
    if (a) a->AutoDelete(true);
    return a;
}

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

TKPathFind2::~TKPathFind2() {
    if (points_) points_->Release();
}

int TKPathFind2::fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads,
                               int level, const CTKPoint256&, const CTKPoint256&) {
    if (onSearched) onSearched(top, startHeads, goalHeads, level);
    return PNOERROR;
}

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
    std::vector<CMomPointArray*> legs;
    std::vector<int> codes;
    auto releaseLegs = [&] {
        for (CMomPointArray* a : legs) a->Release();
        legs.clear();
    };

    conditions_ = route->GetPathCond();
    conditions_.opCreateCost();
    previousArrival_ = -1;

    int p = 0;
    for (int i = 1; i < n; ++i) {
        if (!nodeAndFixed((*route)[i])) continue;
        if (static_cast<int>(legs.size()) >= k) break;  // every leg ends at a node
        CMomPointArray* leg = newLegArray();
        if (!leg) {
            releaseLegs();
            return shortWork();
        }
        legs.push_back(leg);
        CMomRouteNode* pn = asNode((*route)[p]);
        if (pn == nullptr || !pn->IsToBeCalcToNextNode()) {
            int j = i;
            for (;; ++j) {
                CMomRouteNode* rj = asNode((*route)[j]);
                if ((nodeAndFixed((*route)[j]) && rj->IsToBeCalcToNextNode()) || j == n - 1) break;
            }
            for (int q = p; q <= j; ++q) leg->Add((*route)[q]->Clone());
            codes.push_back(PNOERROR);
            previousArrival_ = -1;
            p = j;
            i = j;
            continue;
        }
        CMomRouteNode* gn = asNode((*route)[i]);
        const int code = fnFindPtoP(*pn, *gn);
        CMomPoint* first = pn->Clone();
        CMomPoint* last = gn->Clone();
        if (code == PNOERROR) {
            copyNodeState(asNode(first), *pn);
            copyNodeState(asNode(last), *gn);
        } else if (CMomRouteNode* f = asNode(first)) {
            f->SetModified(false);
            f->SetToBeCalcToNextNode(0);
        }
        leg->Add(first);
        leg->Add(last);
        codes.push_back(code);
        p = i;
    }

    if (points_) points_->Release();
    points_ = newLegArray();
    if (!points_) {
        releaseLegs();
        return shortWork();
    }
    for (size_t l = 0; l < legs.size(); ++l) {
        const int count = legs[l]->GetSize() - (l + 1 < legs.size() ? 1 : 0);
        for (int q = 0; q < count; ++q) points_->Add(legs[l]->GetAt(q)->Clone());
    }
    releaseLegs();
    for (int q = 0; q < points_->GetSize(); ++q) {
        if (CMomRouteNode* node = asNode(points_->GetAt(q))) node->SetModified(false);
    }
    toll_ = 0;
    return TKPathError(static_cast<int>(codes.size()), codes.data());
}

CMomRoute* TKPathFind2::opGetTripObject() {
    if (!points_) return nullptr;
    points_->RemoveSamePoints(1);
    // The array keeps two points even when they share one place: that route is a single point.
    bool distinct = false;
    for (int q = 1; q < points_->GetSize() && !distinct; ++q) {
        const auto* a = dynamic_cast<const CMomLongPoint*>(points_->GetAt(0));
        const auto* b = dynamic_cast<const CMomLongPoint*>(points_->GetAt(q));
        distinct = !a || !b || a->GetX() != b->GetX() || a->GetY() != b->GetY();
    }
    if (points_->GetSize() < 2 || !distinct) return nullptr;
    auto* route = new (std::nothrow) CMomRoute(points_, 0);
    if (!route) return nullptr;
    points_ = nullptr;
    route->GetPathCond() = conditions_;
    route->SetTotalBill(com::CY{int64_t{toll_} * 10 * 10000});
    return route;
}
