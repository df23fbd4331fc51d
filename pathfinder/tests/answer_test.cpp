// Building the answer from a computed route: a section at every fixed or node point with the
// point's values, every point a node of its section, the route conditions copied.
#include "search_support.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathfinder/route_answer.h"

#include <functional>

namespace {

using namespace pathfinder;
using namespace pathfinder_testing;
using com::Ptr;
using com::Variant;

using RouteHolder = com::Ptr<CMomRoute>;

// The callback runs last, so a test can override what is set here, as the start point does with
// its calculation flag. The caller gets a raw pointer and passes it on to routeOf.
CMomRouteNode* routeNode(int32_t x, int32_t y, bool node, bool fixed, const std::function<void(CMomRouteNode&)>& set = {}) {
    auto* n = new CMomRouteNode();
    n->SetX(x);
    n->SetY(y);
    n->SetIsNode(node);
    n->SetIsFixed(fixed);
    n->SetToBeCalcToNextNode(0);
    if (set) set(*n);
    return n;
}

// The array is told to delete its elements, so the tests create points with new and do not free
// them. The holder adopts the new route, which ends with the test.
RouteHolder routeOf(std::initializer_list<CMomPoint*> points) {
    auto* array = new CMomPointArray();
    array->AutoDelete(true);
    for (CMomPoint* p : points) array->Add(p);
    return RouteHolder::adopt(new CMomRoute(array, 0));
}

// Makes 32-bit integer variants only; a section's "Name" is text and is added to the map
// separately.
Values ints(std::initializer_list<std::pair<const char*, int32_t>> rows) {
    Values v;
    for (auto [name, value] : rows) v[name] = Variant(value);
    return v;
}

TEST(Answer, ASectionBeginsAtEveryFixedOrNodePointAndHoldsItsValues) {
    // Assigned inside the initializer list below, so the test can later ask this node for its link
    // codes. The pointer is good for as long as the route lives.
    CMomRouteNode* crossing = nullptr;
    RouteHolder route = routeOf({
        routeNode(100, 200, true, true,
                  [](CMomRouteNode& n) {
                      n.SetName("出発");
                      n.SetFacil(123);
                      n.SetSoundCode(1);
                      n.SetOutAngle(5);
                      n.SetHasOutAngle(1);
                      n.SetToBeCalcToNextNode(1);
                  }),
        new CMomRoadPoint256(110, 210, 0, 3000, 0, 6, 0, 0, 0, 0, 0),
        crossing = routeNode(120, 220, true, false,
                             [](CMomRouteNode& n) {
                                 n.SetInLinkCode(9);
                                 n.SetOutLinkCode(4);
                                 n.SetInAngle(20);
                                 n.SetOutAngle(28);
                                 n.SetSoundCode(4);
                                 n.SetToBeMatchTheCross(1);
                             }),
        routeNode(130, 230, false, false, [](CMomRouteNode& n) { n.SetToBeMatchTheCross(1); }),
        // The goal's name as the map data stores it (Shift-JIS).
        routeNode(140, 240, true, true, [](CMomRouteNode& n) {
            n.SetName("\x89\xA1\x95\x6C");
            n.SetSoundCode(2);
        }),
    });
    // One condition converts, one does not and three are absent. The answer has to carry the raw
    // variants, so "abc" comes back as text and not as the byte a search would use for it.
    auto question = tripQuestion({}, {{"Public", Variant(int32_t{2})}, {"Rest", Variant("abc")}});
    Ptr<com::IUnknown> trip = MakeTripObject(question.get(), *route);
    ASSERT_TRUE(trip);
    const Answer a = readAnswer(trip.get());

    Values conditions = {{"Public", Variant(int32_t{2})}, {"Highway", Variant()}, {"Ferry", Variant()},
                         {"Hier", Variant()}, {"Rest", Variant("abc")}};
    EXPECT_EQ(a.values, conditions);
    EXPECT_EQ(valuesOf(question.get()), conditions);  // the question now holds the missing ones, empty

    // Five points give three sections: the first, third and fifth are nodes or fixed. The road
    // point at (110, 210) and the route node at (130, 230), which is neither, join the section
    // begun before them.
    ASSERT_EQ(a.sections.size(), 3u);
    constexpr auto T = com::VARIANT_TRUE, F = com::VARIANT_FALSE;
    // The crossing flag belongs to the single point, not to its section: (130, 230) has it because
    // it was set on that node, although the point begins no section. A plain road point gives
    // false.
    EXPECT_EQ(a.sections[0].nodes, (std::vector<tripobj::ROUTENODE>{{100, 200, F}, {110, 210, F}}));
    EXPECT_EQ(a.sections[1].nodes, (std::vector<tripobj::ROUTENODE>{{120, 220, T}, {130, 230, T}}));
    EXPECT_EQ(a.sections[2].nodes, (std::vector<tripobj::ROUTENODE>{{140, 240, F}}));

    Values start = ints({{"Longitude", 100}, {"Latitude", 200}, {"FacilCode", 123}, {"SoundCode", 1},
                         {"InLinkCode", 0}, {"OutLinkCode", 0}, {"InAngle", 0}, {"OutAngle", 5},
                         {"GetInLinkPaid", 0}, {"IsNode", 1}, {"IsFixed", 1}, {"Calc", 1}});
    start["Name"] = Variant("出発");
    EXPECT_EQ(a.sections[0].values, start);

    // The link codes are compared with what the node's getters return, not with the 9 and 4 passed
    // to the setters, so the check does not depend on how the node stores them.
    Values cross = ints({{"Longitude", 120}, {"Latitude", 220}, {"FacilCode", 0}, {"SoundCode", 4},
                         {"InLinkCode", crossing->GetInLinkCode()}, {"OutLinkCode", crossing->GetOutLinkCode()},
                         {"InAngle", 20}, {"OutAngle", 28}, {"GetInLinkPaid", 1}, {"IsNode", 1},
                         {"IsFixed", 0}, {"Calc", 0}});
    cross["Name"] = Variant("");
    EXPECT_EQ(a.sections[1].values, cross);
    // The byte 0x89 cannot begin a UTF-8 character, so this name takes the Shift-JIS path and is
    // expected back as UTF-8. The start's name is already UTF-8 and must pass unchanged.
    EXPECT_EQ(a.sections[2].values.at("Name").toString(), "横浜");
    EXPECT_EQ(a.sections[2].values.at("SoundCode").lVal, 2);
}

// The leading road point is neither fixed nor a node, so no section exists yet that could hold it.
// The fixed node after it does not help, since points are not held back for a later section.
TEST(Answer, ARouteWhoseFirstPointBeginsNoSectionIsRefused) {
    RouteHolder route = routeOf({new CMomRoadPoint256(1, 2, 0, 3000, 0, 6, 0, 0, 0, 0, 0),
                                 routeNode(3, 4, true, true)});
    auto question = tripQuestion({});
    EXPECT_THROW(MakeTripObject(question.get(), *route), com::OleException);
}

// A null question counts as one that lacks all five conditions: the answer still names each of
// them, with an empty value, and the sections are built from the route alone.
TEST(Answer, AQuestionWithoutBagGivesEmptyConditions) {
    RouteHolder route = routeOf({routeNode(1, 2, true, true), routeNode(3, 4, true, true)});
    Ptr<com::IUnknown> trip = MakeTripObject(nullptr, *route);
    const Answer a = readAnswer(trip.get());
    EXPECT_EQ(a.values, (Values{{"Public", Variant()}, {"Highway", Variant()}, {"Ferry", Variant()},
                                {"Hier", Variant()}, {"Rest", Variant()}}));
    EXPECT_EQ(a.sections.size(), 2u);
}

}  // namespace
