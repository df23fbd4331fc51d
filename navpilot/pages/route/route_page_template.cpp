/*
 * Supplies the building blocks of the route pages: templates are put together from the item
 * helpers, the foot is appended to them, and on entry the finished controls are tied to the page's
 * edges.
 */
#include "navpilot/pages/route/route_page_template.h"

#include "navpilot/pages/route/route_common.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_transition_data.h"
#include "navpilot/shell/page_view.h"
#include "uicontrols/routepanel/routepanel_ids.h"

namespace navpilot {

PageItem RouteButton(int32_t id, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style) {
    return PageItem{id, PageItemKind::Button, text, x, y, w, h, style};
}

PageItem RouteLabel(int32_t id, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style) {
    return PageItem{id, PageItemKind::Static, text, x, y, w, h, style};
}

PageItem RoutePointListItem(int32_t y, int32_t h) {
    return PageItem{kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, y, kPageDesignWidth, h, 0};
}

void AddRouteFoot(PageTemplate& t, const char* nextText) {
    // The anchor ends at 248, just above the buttons at 256, so the content of a template with
    // this foot has to end by 244.
    t.items.push_back(RouteLabel(kRouteAnchorId, "", 0, 244, kPageDesignWidth, 4, kItemHidden));
    t.items.push_back(RouteButton(kRouteBackId, kRouteBackText, kPageBackX, 256, 68, 30));
    t.items.push_back(RouteButton(kRouteNextId, nextText, kPageForwardX, 256, 68, 30, kItemDefaultButton));
}

void LayOutRoutePage(CPageView& page, int32_t anchor, std::initializer_list<int32_t> stretched) {
    page.LayoutBelow(anchor);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, stretched);
    // Back and Next need both rules: the right side comes from the stretched list, the left side
    // from here. A caller that leaves them out of that list loses the first.
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kRouteBackId, kRouteNextId});
}

int32_t IncomingChoice(const CPageTransitionData* incoming, int32_t fallback) {
    // The type is tested before reading, so a stored 0 counts as a choice and is not mistaken for
    // a missing value.
    if (!incoming || incoming->GetValue(keys::kGroup1Select).type() != com::VT_I4) return fallback;
    return incoming->GetLong(keys::kGroup1Select);
}

}  // namespace navpilot
