#pragma once
// The route task of the navigation menu: "NAVIGATION014" offers "ルート確認" and "ルート消去";
// "NAVIGATION0141" walks a check mark (the site's second vehicle overlay) along the guided route,
// step by step or from section start to section start, with the map following and the route column
// showing where the mark is; "NAVIGATION0143" erases the route under guidance; "NAVIGATION0142", a
// check by moving the map, is registered but no page opens it.
//
// Without a route under guidance the check page keeps the map where it is, shows no mark and
// disables its four step buttons.
#include "navpilot/pages/navigation/hosted_controls.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/route_cursor.h"

#include <cstdint>

namespace navpilot {

class CGuideRoute;

inline constexpr int32_t kRouteMenuTemplateId = 1042;
inline constexpr const char* kRouteCheckViewPageId = "NAVIGATION0141";
inline constexpr int32_t kRouteCheckViewTemplateId = 1043;
inline constexpr const char* kRouteMapCheckPageId = "NAVIGATION0142";
inline constexpr int32_t kRouteMapCheckTemplateId = 1044;
inline constexpr const char* kRouteErasePageId = "NAVIGATION0143";
inline constexpr int32_t kRouteEraseTemplateId = 1045;

inline constexpr int32_t kCheckRouteButtonId = 1042;
inline constexpr int32_t kEraseRouteButtonId = 1040;
inline constexpr int32_t kCheckListId = 1126;
inline constexpr int32_t kPreviousPointButtonId = 1039;
inline constexpr int32_t kReverseButtonId = 1038;
inline constexpr int32_t kForwardButtonId = 1044;
inline constexpr int32_t kNextPointButtonId = 1040;

inline constexpr const char* kNoCheckListText = "ルートリストコントロールが生成できない";

PageTemplate RouteMenuTemplate();
PageTemplate RouteCheckViewTemplate();
PageTemplate RouteMapCheckTemplate();
PageTemplate RouteEraseTemplate();

class CNavigation014 : public CNavigationCommon {
public:
    CNavigation014(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnCheckRoute();
    void OnEraseRoute();
    void OnBack();
};

class CNavigation0141 : public CNavigationCommon {
public:
    CNavigation0141(CPageSite* site, QObject* owner);
    ~CNavigation0141() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Fails, with the page's error text, without the route column.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnClosePage() override;
    bool OnCommand(int32_t id) override;

    void OnForward();
    void OnReverse();
    void OnPreviousPoint();
    void OnNextPoint();
    void OnBack();
    // A row chosen in the route column: the mark goes to that section's start.
    void OnRouteListSelChanged();
    // The mark, the map and the column at the cursor.
    void ShowCheckPosition();
    // Whether `section` is one of the guided route's sections (the same object); the cursor then
    // stands at its start.
    bool SelectSection(com::IUnknown* section);
    // The icon as the button's image; false, and nothing changes, without the button or the icon.
    bool SetButtonIcon(int32_t controlId, int32_t iconId);

    const CRouteCursor& GetCursor() const { return cursor; }

protected:
    // The page on another template: one without the route column fails the entry.
    CNavigation0141(CPageSite* site, PageTemplate pageTemplate, QObject* owner);

private:
    // The guided route when it holds a route object; null otherwise.
    const CGuideRoute* guidedRoute() const;
    // Runs a move of the cursor and shows it; a failing route leaves the mark where it was.
    template <class Move>
    void moveCursor(Move move);

    CRouteCursor cursor;
    CRoutePanel routeList;
};

class CNavigation0142 : public CNavigationCommon {
public:
    CNavigation0142(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;
    void OnBack();
    int32_t GetGroup1Select() const { return group1Select; }

private:
    int32_t group1Select = -1;
};

class CNavigation0143 : public CNavigationCommon {
public:
    CNavigation0143(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    // Nothing is written to a file: at the end of the run the route file goes with the route.
    void OnEraseRoute();
    void OnBack();
};

}  // namespace navpilot
