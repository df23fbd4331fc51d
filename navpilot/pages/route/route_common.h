#pragma once
// CRouteCommon: the base of the route mode's pages, the wizard in which the user builds a route
// point by point. Every route page shows the points being edited in its point list (RoutePanel2,
// control 1125) and on the map, and takes a chosen spot as the current route point with
// AddRoutePoint, which moves the wizard on by its phase. A page that took a point leaves an undo
// record in its leave data: going back to it takes the point out again and restores the phase.
// The page title (1019) is painted by the title control, the background with the skin's kind 0.
// GUI thread only.
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace navpilot {

class CPageSite;
class CPageSkin;
class RouteEditState;

// The controls every route template carries.
inline constexpr int32_t kRouteTitleId = 1019;
inline constexpr int32_t kRoutePointListId = 1125;

// Shown when a page's point list was not made.
inline constexpr const char* kNoPointListText = "ルートリストコントロール２が生成できない";

// The pages the wizard moves to after a start and after a destination.
inline constexpr const char* kAfterStartPageId = "ROUTE1";
inline constexpr const char* kAfterDestinationPageId = "ROUTE3";

// A coordinate of a point's or spot's bag as a 32-bit integer (converted when stored in another
// type); false when it is missing or does not convert.
bool ReadBagCoordinate(corebag::ICoreBag& bag, const char* key, int32_t* out);

class CRouteCommon : public CPageView {
public:
    // Starts the edit state's wizard afresh: phase 0, nothing changed.
    CRouteCommon(CPageSite* site, RouteEditState* state, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only.
    CRouteCommon();
    ~CRouteCommon() override;

    CPageSite* GetSite() const { return site_; }
    RouteEditState* GetEditState() const { return state_; }

    // Makes the window, then hooks the background, the text colour and the point list's selection.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Binds the title and the point list, undoes the point this page took when the user comes
    // back, takes the phase handed on, and shows the points in the list and on the map. False
    // (the page's error text set when the list is missing) when any step fails.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Leaves the undo record when the page took a point since it was last left.
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // Appends at the tail of the edited points; a failing collection raises its error and the
    // state stays as it was.
    com::Ptr<com::IUnknown> AppendRoutePoint(com::IUnknown* point);
    // Removes the first edited point that is the same object; nothing for none or no match.
    void RemoveRoutePoint(com::IUnknown* point);
    // The edited points; null while no edit is open.
    com::Ptr<corebag::IObjectCollection> GetRoutePoints() const;
    // Takes point as the current route point by the phase: 0 (start) goes on to "ROUTE1" in
    // phase 1, 1 (destination) to "ROUTE3", 4 returns to the marked page; 2 and 3 take nothing.
    // The points are shown on the map afresh in every case. outgoing is the data of the switch.
    void AddRoutePoint(CPageTransitionData& outgoing, com::IUnknown* point);
    // Moves the map to a spot the user picked in a list or tree, and notes where the map then
    // stands: the centre the map control settles on (it may round the position, or keep its centre
    // for a position off the map), not the spot's own figures.
    void MoveMapToSelection(const CNaviPoint& position);
    // Takes a chosen spot as the route point (AddRoutePoint with fresh data). When the map centre is
    // no longer where the selection put it (the user moved the map after choosing), the spot itself
    // is unlocked, moved to the centre and its name gets "+". Without a selection's move the spot's
    // own position is the one compared. Nothing for a spot without a property bag or a position; a
    // failing write raises its error.
    void TakeSpotAtMapCentre(com::IUnknown* spot);
    // Replaces "%CURR" in the control's text with the label of the current phase.
    void ShowPhaseLabel(int32_t id);
    // The point list's selection: the map moves to the selected point. Nothing moves for an item
    // without a position that converts; no failure leaves the event.
    void OnRoutePointSelChanged();
    // The background of kind 0; the answer of DrawPageBackground.
    bool OnEraseBackground(QPainter& painter);

private:
    void showPointsOnMap();

    CPageSite* site_ = nullptr;
    RouteEditState* state_ = nullptr;
    com::Ptr<com::IUnknown> pointList_;
    std::optional<CNaviPoint> selectionCentre_;  // where MoveMapToSelection left the map
    CPageTitle title_;
    std::unique_ptr<CPageSkin> skin_;
};

}  // namespace navpilot
