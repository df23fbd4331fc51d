#pragma once
// What the route pages' templates and entries share: the items they are built from (the point list
// control, the hidden anchor above the buttons, Back and the default Next), the layout that keeps
// the controls below the anchor at the bottom and Back and Next at the right, and the choice a page
// left on the back stack.
#include "navpilot/shell/page_template.h"

#include <cstdint>
#include <initializer_list>

namespace navpilot {

class CPageTransitionData;
class CPageView;

inline constexpr int32_t kRoutePromptId = 1041;
inline constexpr int32_t kRouteAnchorId = 1046;
inline constexpr int32_t kRouteBackId = 1004;
inline constexpr int32_t kRouteNextId = 1012;
inline constexpr const char* kRouteBackText = "< 戻る(&B)";
inline constexpr const char* kRouteNextText = "次へ >";

PageItem RouteButton(int32_t id, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style = 0);
PageItem RouteLabel(int32_t id, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style = 0);
// The route-point list control across the page's width.
PageItem RoutePointListItem(int32_t y, int32_t h);
// The anchor above the buttons, Back and the default Next (with its text).
void AddRouteFoot(PageTemplate& t, const char* nextText = kRouteNextText);

// The controls below the anchor keep to the bottom edge, the listed ones stretch with the width,
// and Back and Next keep their width at the right edge.
void LayOutRoutePage(CPageView& page, int32_t anchor, std::initializer_list<int32_t> stretched);

// The choice handed back by the back stack (UI.GROUP1.SELECT); fallback when there is none or it
// is no integer.
int32_t IncomingChoice(const CPageTransitionData* incoming, int32_t fallback);

}  // namespace navpilot
