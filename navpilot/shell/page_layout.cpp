/*
 * Computes where a page's controls go when its pane outgrows the design size, and builds one
 * common rule set for that. LayOutPage applies the rules in order to a working copy, so a rule
 * sees what earlier rules moved, while distances come from the untouched recorded rectangles.
 * RulesBelow depends on this order.
 */
#include "navpilot/shell/page_layout.h"

namespace navpilot {

namespace {

int32_t sideOf(const PageRect& r, int32_t side) {
    switch (side) {
    case kSideTop: return r.top;
    case kSideLeft: return r.left;
    case kSideBottom: return r.bottom;
    default: return r.right;
    }
}

void setSide(PageRect& r, int32_t side, int32_t value) {
    switch (side) {
    case kSideTop: r.top = value; break;
    case kSideLeft: r.left = value; break;
    case kSideBottom: r.bottom = value; break;
    default: r.right = value; break;
    }
}

bool isVertical(int32_t side) { return side == kSideTop || side == kSideBottom; }
bool isHorizontal(int32_t side) { return side == kSideLeft || side == kSideRight; }

}  // namespace

std::map<int32_t, PageRect> LayOutPage(const LayoutInput& in) {
    std::map<int32_t, PageRect> working = in.recorded;
    const auto designIt = in.recorded.find(kPageRecordId);
    const PageRect design = designIt == in.recorded.end() ? PageRect{} : designIt->second;
    PageRect page{0, 0, in.width, in.height};
    // Growth is judged on the whole pane, before the scroll bars take their share.
    const bool grewHorizontally = in.width > design.width();
    const bool grewVertically = in.height > design.height();
    if (in.verticalScrollBar) page.right -= kScrollBarSize;
    if (in.horizontalScrollBar) page.bottom -= kScrollBarSize;
    working[kPageRecordId] = page;

    for (const LayoutRule& rule : in.rules) {
        // Edge and mode must lie on the same axis, and that axis must have grown; a rule mixing
        // axes is skipped.
        const bool applies = (isVertical(rule.edge) && grewVertically && isVertical(rule.mode)) ||
                             (isHorizontal(rule.edge) && grewHorizontally && isHorizontal(rule.mode));
        if (!applies) continue;
        auto control = working.find(rule.control);
        const auto controlRecorded = in.recorded.find(rule.control);
        const auto reference = working.find(rule.reference);
        const auto referenceRecorded = rule.reference == kPageRecordId ? designIt : in.recorded.find(rule.reference);
        if (control == working.end() || controlRecorded == in.recorded.end() || reference == working.end() ||
            referenceRecorded == in.recorded.end())
            continue;
        // The recorded distance between the control's side and the reference's side is kept.
        const int32_t distance =
            sideOf(referenceRecorded->second, rule.mode) - sideOf(controlRecorded->second, rule.edge);
        PageRect r = control->second;
        // With design height 200 and a control bottom at 180 the distance is 20, so a pane 300
        // high puts that bottom at 280, or at 260 with a horizontal scroll bar.
        setSide(r, rule.edge, sideOf(reference->second, rule.mode) - distance);
        // The cap measures from the top as moved so far, so a rule moving the top has to come
        // earlier.
        if (rule.edge == kSideBottom && rule.mode == kSideBottom) {
            const auto maximum = in.maximumSizes.find(rule.control);
            if (maximum != in.maximumSizes.end() && r.bottom - r.top > maximum->second.height)
                r.bottom = r.top + maximum->second.height;
        }
        control->second = r;
    }

    std::map<int32_t, PageRect> placed;
    for (const auto& [id, r] : working) {
        if (id == kPageRecordId) continue;
        placed[id] = PageRect{r.left - in.scrollX, r.top - in.scrollY, r.right - in.scrollX, r.bottom - in.scrollY};
    }
    return placed;
}

std::vector<LayoutRule> RulesBelow(const std::map<int32_t, PageRect>& recorded, int32_t anchor) {
    // The anchor's rule comes first because the rules after it read its moved bottom.
    std::vector<LayoutRule> rules{{anchor, kSideBottom, kPageRecordId, kSideBottom}};
    const auto anchorIt = recorded.find(anchor);
    if (anchorIt == recorded.end()) return rules;
    for (const auto& [id, r] : recorded) {
        // A control whose top equals the anchor's bottom does not count as below.
        if (id == kPageRecordId || r.top <= anchorIt->second.bottom) continue;
        // Moving both sides by the same amount keeps the control's height, unless a maximum size
        // cuts it.
        rules.push_back({id, kSideTop, anchor, kSideBottom});
        rules.push_back({id, kSideBottom, anchor, kSideBottom});
    }
    return rules;
}

}  // namespace navpilot
