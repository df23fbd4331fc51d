#pragma once
// The pages after a route calculation: the result "ROUTE32" lists the calculated route in the route
// list control and shows it on the map; "完了" makes the edited points the current route, puts the
// route under guidance and leaves for the navigation mode. The failure page "ROUTE33" shows the
// title and text it is handed; "ROUTE11112" is a fixed notice that no page leads to. GUI thread only.
#include "corebag/corebag_interfaces.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <memory>

namespace navpilot {

class CPageSkin;
class RouteEditState;

inline constexpr const char* kRouteResultPageId = "ROUTE32";
inline constexpr const char* kRouteNoResultPageId = "ROUTE33";

// ROUTE32's route list control.
inline constexpr int32_t kRouteListId = 1126;
inline constexpr const char* kNoRouteListText = "ルートリストコントロールが生成できない";
// Shown when "完了" could not put the route in force.
inline constexpr const char* kRouteNotSetText = "ルートを設定できません。";

// Derived from the page view itself (no point list), with its own title painter, skin colour 0 for
// its texts, background picture 0 and the skin's background of kind 0.
class CRoute32 : public CPageView {
public:
    CRoute32(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute32();
    ~CRoute32() override;

    CPageSite* GetSite() const { return site_; }
    // The route of the last entry; kept until the next one.
    corebag::IObjectCollection* GetResultRoute() const { return resultRoute_.get(); }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Lists the route and draws it on the map; false (with the page's error text) without the
    // route list control or when it refuses the route.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // Takes the route off the map and goes back (past the calculation, to the conditions).
    void OnBack();
    // The edited points become the current route, the route the guided one; guidance restarts and
    // the frame is asked for the navigation mode.
    void OnDone();
    // The map centre moves to the first node of the selected section.
    void OnRouteSelChanged();
    bool OnEraseBackground(QPainter& painter);

private:
    void showRoute(corebag::IObjectCollection* route);

    CPageSite* site_ = nullptr;
    RouteEditState* state_ = nullptr;
    com::Ptr<corebag::IObjectCollection> resultRoute_;
    com::Ptr<com::IDispatch> list_;
    CPageTitle title_;
    std::unique_ptr<CPageSkin> skin_;
    std::unique_ptr<QObject> commands_;
};

// "%TITLE" and "%TEXT" replaced by DATA.ERRORTITLE and DATA.ERRORTEXT (empty when absent).
class CRoute33 : public CRouteCommon {
public:
    CRoute33(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute33();
    ~CRoute33() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;

private:
    std::unique_ptr<QObject> commands_;
};

class CRoute11112 : public CRouteCommon {
public:
    CRoute11112(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute11112();
    ~CRoute11112() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;

private:
    std::unique_ptr<QObject> commands_;
};

}  // namespace navpilot
