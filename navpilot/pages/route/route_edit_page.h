#pragma once
// The route edit page "ROUTE4": the points of the route being edited in the point list, where the
// user deletes a point, adds one through the point wizard (which comes back here, the page being
// the mark), moves points up and down or drags them into another order. The list control edits
// copies of its own; the page takes the control's list back into the route-edit state before it
// relies on it. "次へ >" (only for a route of two points or more) goes on to the conditions.
// GUI thread only.
#include "navpilot/pages/route/route_common.h"

#include <cstdint>
#include <memory>

namespace navpilot {

inline constexpr int32_t kDeletePointButtonId = 1138;
inline constexpr int32_t kAddPointButtonId = 1139;
inline constexpr int32_t kPointUpButtonId = 1140;
inline constexpr int32_t kPointDownButtonId = 1141;

class CRoute4 : public CRouteCommon {
public:
    CRoute4(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute4();
    ~CRoute4() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // The common entry, then dragging allowed, the layout, the points on the map and "次へ >".
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // The common exit; the page is the mark the point wizard returns to.
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // Each acts on the selected row (none: the control's rule for no row); a failing call on the
    // list control leaves the page as it was.
    void OnDelete();
    void OnAdd();
    void OnMoveUp();
    void OnMoveDown();
    void OnNext();

private:
    // The route-edit state's list becomes the control's current one.
    void synchronise();
    // Synchronises, then enables "次へ >" for a route of more than one point.
    void update();
    void showPointsOnMap();
    void onCommand(int32_t id);

    com::Ptr<com::IDispatch> list_;
    std::unique_ptr<QObject> commands_;
};

}  // namespace navpilot
