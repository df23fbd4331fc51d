#pragma once
// The layout rules of a page: how controls move and stretch when the page pane is larger than the
// page's design size. Pure arithmetic over rectangles (left, top, right, bottom), so the rule
// engine is tested without a window; CPageView (page_view.h) feeds it its recorded rectangles and
// moves its controls to the answer.
#include <cstdint>
#include <map>
#include <vector>

namespace navpilot {

struct PageRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const PageRect&, const PageRect&) = default;
};

struct PageExtent {
    int32_t width = 0, height = 0;
};

// The page's own record among the control rectangles (its design size; while laying out, the pane).
inline constexpr int32_t kPageRecordId = 0x7FFF;
// What a scroll bar takes from the page: a fixed width, whatever the style draws.
inline constexpr int32_t kScrollBarSize = 20;

// The side of a control a rule moves (edge) and the side of the reference it follows (mode).
enum LayoutSide : int32_t { kSideTop = 0, kSideLeft = 1, kSideBottom = 2, kSideRight = 3 };

struct LayoutRule {
    int32_t control = 0;
    int32_t edge = kSideTop;
    int32_t reference = kPageRecordId;
    int32_t mode = kSideTop;
    friend bool operator==(const LayoutRule&, const LayoutRule&) = default;
};

struct LayoutInput {
    const std::map<int32_t, PageRect>& recorded;  // design rectangles, kPageRecordId the design size
    const std::vector<LayoutRule>& rules;         // in insertion order
    const std::map<int32_t, PageExtent>& maximumSizes;
    int32_t width = 0, height = 0;  // the pane
    bool verticalScrollBar = false, horizontalScrollBar = false;
    int32_t scrollX = 0, scrollY = 0;  // the view's scroll position
};

// Every recorded control's rectangle for that pane, relative to the page window (moved by minus the
// scroll position); the page record is not in the answer. Nothing moves along an axis on which the
// pane is not larger than the design size.
std::map<int32_t, PageRect> LayOutPage(const LayoutInput& input);

// The rules that keep the anchor's bottom at its distance from the page bottom and move every
// control recorded below the anchor down with it.
std::vector<LayoutRule> RulesBelow(const std::map<int32_t, PageRect>& recorded, int32_t anchor);

}  // namespace navpilot
