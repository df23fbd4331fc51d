/*
 * Checks the page layout as plain arithmetic on rectangles: recorded rectangles, a rule list and a
 * page size go in, and one rectangle per control comes out, with no window involved. A table of
 * cases runs through LayOutPage, and every control is compared with its new rectangle or, if the
 * case lists none, with its design one, so a rule that moves too much fails as well. A second test
 * takes the rules that RulesBelow derives from the same design and feeds them back into
 * LayOutPage.
 */
#include "navpilot/shell/page_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using navpilot::kPageRecordId;
using navpilot::kSideBottom;
using navpilot::kSideLeft;
using navpilot::kSideRight;
using navpilot::kSideTop;
using navpilot::LayoutRule;
using navpilot::PageExtent;
using navpilot::PageRect;

// The design of the pages below: 200 × 300, a title across the top, a list (10) under it, two
// buttons (20, 21) beneath the list and a status line (30) at the bottom; 40 sits at the page's
// top-left corner.
const std::map<int32_t, PageRect> kDesign = {
    {kPageRecordId, {0, 0, 200, 300}}, {1, {10, 10, 190, 30}},    {10, {10, 40, 190, 200}}, {20, {10, 210, 90, 240}},
    {21, {110, 210, 190, 240}},        {30, {10, 260, 190, 290}}, {40, {0, 0, 50, 20}},
};

// One run of LayOutPage. A case lists only what moves; the test expects all other controls at
// their design rectangles.
struct Case {
    const char* name;
    int32_t width, height;
    bool verticalBar = false, horizontalBar = false;
    // Order matters: a rule that refers to another control reads the edges that earlier rules have
    // already moved.
    std::vector<LayoutRule> rules;
    std::map<int32_t, PageExtent> maximum;
    std::map<int32_t, PageRect> changed;  // controls that leave their design rectangle
    // Subtracted from every edge, fixed controls included: with 7 and 8 the title's left and top
    // go from 10, 10 to 3, 2.
    int32_t scrollX = 0, scrollY = 0;
};

// A rule reads: control, its edge, reference, the reference's side. Control 10 grows on both axes,
// 1 only widens, and 30 moves down at constant height because both its edges follow the page
// bottom. Controls 20, 21 and 40 have no rule and so must stay put.
const std::vector<LayoutRule> kStretchEverything = {
    {10, kSideBottom, kPageRecordId, kSideBottom}, {10, kSideRight, kPageRecordId, kSideRight},
    {30, kSideTop, kPageRecordId, kSideBottom},    {30, kSideBottom, kPageRecordId, kSideBottom},
    {1, kSideRight, kPageRecordId, kSideRight},
};

// An edge keeps its design distance to the side it follows. The list's bottom, 200, lies 100 above
// the page bottom, so height 400 puts it at 300, and a horizontal bar takes that to 280. A maximum
// height of 80 counts from the top: 40 + 80 = 120, not the 400 that height 500 would give. In the
// case without a cap, only the top of 30 moves, 260 + 200 = 460, past its unmoved bottom of 290.
const Case kCases[] = {
    {"no growth keeps every rectangle", 200, 300, false, false, kStretchEverything, {}, {}},
    {"a smaller pane keeps every rectangle (the view scrolls)", 150, 250, true, true, kStretchEverything, {}, {}},
    {"taller only: top and bottom rules act",
     200,
     400,
     false,
     false,
     kStretchEverything,
     {},
     {{10, {10, 40, 190, 300}}, {30, {10, 360, 190, 390}}}},
    {"wider only: left and right rules act",
     300,
     300,
     false,
     false,
     kStretchEverything,
     {},
     {{10, {10, 40, 290, 200}}, {1, {10, 10, 290, 30}}}},
    {"both axes",
     260,
     360,
     false,
     false,
     kStretchEverything,
     {},
     {{10, {10, 40, 250, 260}}, {30, {10, 320, 190, 350}}, {1, {10, 10, 250, 30}}}},
    // A vertical edge that follows a horizontal side (or the other way round) changes nothing.
    {"mismatched edge and mode",
     400,
     600,
     false,
     false,
     {{10, kSideTop, kPageRecordId, kSideLeft},
      {10, kSideLeft, kPageRecordId, kSideBottom},
      {20, kSideRight, kPageRecordId, kSideTop},
      {21, kSideBottom, kPageRecordId, kSideRight}},
     {},
     {}},
    {"a vertical scroll bar takes 20 from the page's right",
     300,
     400,
     true,
     false,
     {{10, kSideRight, kPageRecordId, kSideRight}, {10, kSideBottom, kPageRecordId, kSideBottom}},
     {},
     {{10, {10, 40, 270, 300}}}},
    {"a horizontal scroll bar takes 20 from the page's bottom",
     300,
     400,
     false,
     true,
     {{10, kSideRight, kPageRecordId, kSideRight}, {10, kSideBottom, kPageRecordId, kSideBottom}},
     {},
     {{10, {10, 40, 290, 280}}}},
    {"a maximum height of 80 caps a bottom that follows the page bottom",
     200,
     500,
     false,
     false,
     {{10, kSideBottom, kPageRecordId, kSideBottom}},
     {{10, {0, 80}}},
     {{10, {10, 40, 190, 120}}}},
    {"the maximum is not applied to other rules",
     200,
     500,
     false,
     false,
     {{30, kSideTop, kPageRecordId, kSideBottom}},
     {{30, {0, 10}}},
     {{30, {10, 460, 190, 290}}}},
    {"chained rules see the anchor's new bottom",
     200,
     400,
     false,
     false,
     {{10, kSideBottom, kPageRecordId, kSideBottom},
      {20, kSideTop, 10, kSideBottom},
      {20, kSideBottom, 10, kSideBottom},
      {21, kSideTop, 20, kSideTop},
      {21, kSideBottom, 20, kSideBottom}},
     {},
     {{10, {10, 40, 190, 300}}, {20, {10, 310, 90, 340}}, {21, {110, 310, 190, 340}}}},
    {"a rule for an unknown control or reference is skipped",
     200,
     400,
     false,
     false,
     {{77, kSideBottom, kPageRecordId, kSideBottom}, {10, kSideBottom, 78, kSideBottom}},
     {},
     {}},
    {"the answer is moved by minus the scroll position",
     150,
     250,
     true,
     true,
     kStretchEverything,
     {},
     {{1, {3, 2, 183, 22}},
      {10, {3, 32, 183, 192}},
      {20, {3, 202, 83, 232}},
      {21, {103, 202, 183, 232}},
      {30, {3, 252, 183, 282}},
      {40, {-7, -8, 43, 12}}},
     7,
     8},
};

// Compares every control of the design in each case, not just those with rules.
TEST(PageLayout, Rules) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto placed = navpilot::LayOutPage({.recorded = kDesign,
                                                  .rules = c.rules,
                                                  .maximumSizes = c.maximum,
                                                  .width = c.width,
                                                  .height = c.height,
                                                  .verticalScrollBar = c.verticalBar,
                                                  .horizontalScrollBar = c.horizontalBar,
                                                  .scrollX = c.scrollX,
                                                  .scrollY = c.scrollY});
        // The page's own record serves as a reference only; it must not come back as a control to
        // place.
        EXPECT_EQ(placed.count(kPageRecordId), 0u);
        // Stops here on a missing control, since at() below would throw for it. Equal size also
        // shows that the rule for unknown control 77 added no entry.
        ASSERT_EQ(placed.size(), kDesign.size() - 1);
        for (const auto& [id, design] : kDesign) {
            if (id == kPageRecordId) continue;
            auto changed = c.changed.find(id);
            const PageRect expected = changed != c.changed.end() ? changed->second : design;
            const PageRect& got = placed.at(id);
            EXPECT_EQ(got, expected) << "control " << id << ": (" << got.left << ", " << got.top << ", " << got.right
                                     << ", " << got.bottom << ")";
        }
    }
}

// Controls 1 and 40 lie above the list's bottom edge and get no rules.
TEST(PageLayout, RulesBelowStretchTheAnchorAndMoveWhatLiesBeneath) {
    const auto rules = navpilot::RulesBelow(kDesign, 10);
    const std::vector<LayoutRule> expected = {
        {10, kSideBottom, kPageRecordId, kSideBottom},
        {20, kSideTop, 10, kSideBottom},
        {20, kSideBottom, 10, kSideBottom},
        {21, kSideTop, 10, kSideBottom},
        {21, kSideBottom, 10, kSideBottom},
        {30, kSideTop, 10, kSideBottom},
        {30, kSideBottom, 10, kSideBottom},
    };
    // The comparison includes the order: the anchor's rule has to come first, because the others
    // read its new bottom.
    EXPECT_EQ(rules, expected);

    // The list fills the taller page; the buttons and the status line keep their distances to it.
    const auto placed =
        navpilot::LayOutPage({.recorded = kDesign, .rules = rules, .maximumSizes = {}, .width = 200, .height = 350});
    // The page is 50 taller than the design, so the bottom goes from 200 to 250 while the top
    // stays.
    EXPECT_EQ(placed.at(10), (PageRect{10, 40, 190, 250}));
    EXPECT_EQ(placed.at(20), (PageRect{10, 260, 90, 290}));
    EXPECT_EQ(placed.at(21), (PageRect{110, 260, 190, 290}));
    // Top and bottom follow the same edge, so the height of 30 is kept: 260 and 290 both move by
    // 50.
    EXPECT_EQ(placed.at(30), (PageRect{10, 310, 190, 340}));
    EXPECT_EQ(placed.at(1), kDesign.at(1));

    // An anchor without a record still gets its own rule, and nothing else.
    EXPECT_EQ(navpilot::RulesBelow(kDesign, 99).size(), 1u);
}

}  // namespace
