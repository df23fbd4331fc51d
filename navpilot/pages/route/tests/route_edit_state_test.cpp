// The route-edit state: Begin from nothing, from a holder without a route, from a holder of three
// points (fresh bags, the holder's own untouched) and from a holder whose copy fails; Clear; the
// phase labels.
#include "navpilot/pages/route/route_edit_state.h"

#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "testing/mapcontrol/map_control_double.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::CRouteHolder;
using navpilot::RouteEditState;

// get_Item counts from 1 and the vector from 0, so item i lands in slot i - 1. The checks are
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
std::vector<com::Ptr<com::IUnknown>> itemsOf(corebag::IObjectCollection* list) {
    int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), com::S_OK);
    std::vector<com::Ptr<com::IUnknown>> items(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) EXPECT_EQ(list->get_Item(i, items[i - 1].put()), com::S_OK);
    return items;
}

// The result of bagOf is dereferenced at once, so the item must be a point bag.
std::string nameOf(com::IUnknown* item) {
    return navpilot::readKey(*navpilot::bagOf(item), navpilot::routekey::Name).toString();
}

// A holder of a list of the named points.
CRouteHolder holderOf(const std::vector<std::string>& names, com::IUnknown* extra = nullptr) {
    auto list = navpilot::CreateObjectCollection().query<corebag::IObjectCollection2>();
    // x steps before it is used: three names get the longitudes 35000256, 35000512 and 35000768,
    // all at latitude 9000000.
    int32_t x = 35000000;
    for (const std::string& name : names)
        EXPECT_EQ(list->AddTail(navpilot::CreateNodeBag(name, navpilot::CNaviPoint(x += 256, 9000000), false).get()),
                  com::S_OK);
    // The extra item goes behind the named points, so a copy that walks the list in order meets
    // good points first.
    if (extra) { EXPECT_EQ(list->AddTail(extra), com::S_OK); }
    CRouteHolder holder;
    // The local pointer ends with this function while the tests read the list through the holder,
    // so the holder must keep the list alive from here on.
    holder.Attach(list.get());
    return holder;
}

TEST(RouteEditState, ConstructionHoldsNothing) {
    RouteEditState state;
    EXPECT_EQ(state.points, nullptr);
    EXPECT_EQ(state.lastAdded, nullptr);
    EXPECT_EQ(state.phase, 0);
    EXPECT_FALSE(state.changed);
}

// Each row runs on a state that already holds an edit, so a success must replace all of it and a
// failure must leave all of it.
TEST(RouteEditState, BeginTable) {
    const CRouteHolder empty;
    const CRouteHolder three = holderOf({"出発", "経由", "到着"});
    auto notABag = torvek_testing::MapControlDouble::create();
    // One good point followed by an object that is no point bag: Begin has to give up the whole
    // copy, not keep the part that worked.
    const CRouteHolder broken = holderOf({"出発"}, static_cast<com::IDispatch*>(notABag.get()));
    struct Case {
        const char* name;
        const CRouteHolder* holder;
        bool answer;
        std::vector<std::string> names;  // of the points afterwards
    };
    const Case cases[] = {
        {"no holder", nullptr, true, {}},
        {"a holder without a route", &empty, true, {}},
        {"a holder of three points", &three, true, {"出発", "経由", "到着"}},
        {"a copy that fails", &broken, false, {"前"}},
    };
    for (const Case& c : cases) {
        RouteEditState state;
        // What an earlier edit left.
        ASSERT_TRUE(state.Begin(nullptr));
        // A second reference to the same list: the point added through it is in state.points too.
        // It also keeps the old list alive, so a new list cannot turn up at the same address and
        // pass for the old one.
        auto before = state.points;
        ASSERT_EQ(before->AddTail(navpilot::CreateNodeBag("前", navpilot::CNaviPoint(1, 1), false).get()), com::S_OK);
        // Values other than the ones Begin sets, so that a reset and an untouched state can be
        // told apart below.
        state.phase = 3;
        state.changed = true;

        EXPECT_EQ(state.Begin(c.holder), c.answer) << c.name;
        ASSERT_NE(state.points, nullptr) << c.name;
        std::vector<std::string> names;
        for (const auto& item : itemsOf(state.points.get())) names.push_back(nameOf(item.get()));
        EXPECT_EQ(names, c.names) << c.name;
        if (c.answer) {
            EXPECT_NE(state.points, before) << c.name << ": a new list";
            EXPECT_EQ(state.phase, 0) << c.name;
            EXPECT_FALSE(state.changed) << c.name;
        } else {
            EXPECT_EQ(state.points, before) << c.name << ": the state as it was";
            EXPECT_EQ(state.phase, 3) << c.name;
            EXPECT_TRUE(state.changed) << c.name;
        }
    }
}

TEST(RouteEditState, BeginCopiesTheHoldersPointsIntoFreshBags) {
    const CRouteHolder three = holderOf({"出発", "経由", "到着"});
    RouteEditState state;
    ASSERT_TRUE(state.Begin(&three));
    const auto copies = itemsOf(state.points.get());
    const auto originals = itemsOf(three.GetCollection());
    ASSERT_EQ(copies.size(), 3u);
    for (size_t i = 0; i < copies.size(); ++i) {
        // Compares object identity, so an equal copy passes and a shared bag fails.
        EXPECT_FALSE(com::sameObject(copies[i].get(), originals[i].get())) << i;
        const auto copy = navpilot::bagOf(copies[i].get());
        const auto original = navpilot::bagOf(originals[i].get());
        EXPECT_EQ(navpilot::readKey(*copy, "Longitude").toInt32(), navpilot::readKey(*original, "Longitude").toInt32());
        EXPECT_EQ(navpilot::readKey(*copy, "Latitude").toInt32(), 9000000);
    }
    // Editing the copy leaves the holder's route alone.
    ASSERT_EQ(state.points->Remove(1), com::S_OK);
    EXPECT_EQ(itemsOf(three.GetCollection()).size(), 3u);
    // Two edits from nothing, or from a holder without a route, are two lists.
    const CRouteHolder empty;
    // The cast gives both elements of the braced list one type; a bare nullptr beside &empty would
    // not compile.
    for (const CRouteHolder* holder : {static_cast<const CRouteHolder*>(nullptr), &empty}) {
        RouteEditState other;
        ASSERT_TRUE(other.Begin(holder));
        com::Ptr<corebag::IObjectCollection2> first = other.points;
        ASSERT_TRUE(other.Begin(holder));
        EXPECT_NE(other.points, first);
    }
}

// Clear leaves no list at all, unlike Begin(nullptr), which leaves an empty one.
TEST(RouteEditState, ClearReleasesThePointsAndStartsAtPhase0) {
    RouteEditState state;
    ASSERT_TRUE(state.Begin(nullptr));
    state.phase = 4;
    state.changed = true;
    state.Clear();
    EXPECT_EQ(state.points, nullptr);
    EXPECT_EQ(state.phase, 0);
    EXPECT_FALSE(state.changed);
}

// Phases 2 and 3 share one label, and a phase outside 0 to 4 gives an empty text rather than an
// error.
TEST(RouteEditState, PhaseLabels) {
    const std::vector<std::string> expected = {"出発地", "目的地", "立寄地", "立寄地", "地点"};
    for (int32_t phase = 0; phase < 5; ++phase) EXPECT_EQ(RouteEditState::PhaseLabel(phase), expected[phase]) << phase;
    EXPECT_EQ(&RouteEditState::PhaseLabel(1), &RouteEditState::PhaseLabel(1));  // built once
    EXPECT_EQ(RouteEditState::PhaseLabel(5), "");
    EXPECT_EQ(RouteEditState::PhaseLabel(-1), "");
}

}  // namespace
