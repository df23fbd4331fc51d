/*
 * Checks the functions that create, copy and read the property bags used for route points, and the
 * list and straight route made from them. Values are read back through ICoreBag with their variant
 * type, because the code under test often decides by type: a mark may count by being a 32-bit
 * integer, whatever its number. The later tests build on the earlier functions: node bags go into
 * a list, and the list becomes a route with one section per point. Failures are compared as codes
 * taken from OleException or NaviError.
 */
#include "navpilot/core/route_point_bags.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/navi_error.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "tripobj/tripobj_interfaces.h"

#include <gtest/gtest.h>

#include <string>

namespace navpilot {
namespace {

// EXPECT is used because ASSERT can't return from a function with a result. An object without a
// bag is reported and then reads as empty.
com::Variant readOf(com::IUnknown* object, const char* key) {
    com::Variant value;
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    EXPECT_TRUE(bag) << "no bag to read " << key;
    if (bag) bag->Read(key, value.put(), nullptr);
    return value;
}

void writeOf(com::IUnknown* object, const char* key, com::Variant value) {
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    ASSERT_EQ(bag->Write(key, &value), com::S_OK) << key;
}

template <class F>
com::HRESULT oleErrorOf(F&& f) {
    try {
        f();
    } catch (const com::OleException& e) {
        return e.scode();
    }
    return com::S_OK;
}

// Gives the number of the NaviError that f raises, or -1 when it raises nothing. An OleException
// is not caught here, so a test has to pick the helper that fits the expected kind.
template <class F>
int32_t naviErrorOf(F&& f) {
    try {
        f();
    } catch (const NaviError& e) {
        return e.number();
    }
    return -1;
}

void expectI4(com::IUnknown* object, const char* key, int32_t expected) {
    com::Variant value = readOf(object, key);
    EXPECT_EQ(value.type(), com::VT_I4) << key;
    // lVal means something only for this type, so it is not read when the type check above has
    // failed.
    if (value.type() == com::VT_I4) {
        EXPECT_EQ(value.lVal, expected) << key;
    }
}

// A missing key and a key that holds an empty value look the same here, since both leave the
// variant empty.
void expectAbsent(com::IUnknown* object, const char* key) {
    EXPECT_EQ(readOf(object, key).type(), com::VT_EMPTY) << key;
}

TEST(RoutePointBags, RoutePointBagCarriesThePositionAndReadsBack) {
    const CNaviPointEx position({100, 200}, 7, 35);
    auto bag = CreateRoutePointBag(position, "復帰地点", true);
    ASSERT_TRUE(bag);
    EXPECT_EQ(readOf(bag.get(), "Name").type(), com::VT_BSTR);
    EXPECT_EQ(readOf(bag.get(), "Name").toString(), "復帰地点");
    expectI4(bag.get(), "Longitude", 100);
    expectI4(bag.get(), "Latitude", 200);
    expectI4(bag.get(), "TEMPNODE", 1);
    expectI4(bag.get(), "ROUTEPOINT", 1);
    expectI4(bag.get(), "DISTANCEFROMNODESTART", 35);
    expectI4(bag.get(), "NODEINDEX", 7);
    expectAbsent(bag.get(), "Icon");

    const CNaviPointEx back = ReadRoutePointBag(bag.get());
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 200);
    EXPECT_EQ(back.nodeIndex, 7);
    EXPECT_EQ(back.nodeDistance, 35);

    // Without the flag TEMPNODE is left out, not written as 0. That matters to readers that test
    // only its type, for which a 0 would still be a mark.
    auto ordinary = CreateRoutePointBag(position, "A", false);
    ASSERT_TRUE(ordinary);
    expectAbsent(ordinary.get(), "TEMPNODE");
}

// A bag is a route position when ROUTEPOINT is a 32-bit integer: 0 counts, the text "1" does not.
// Bags without that mark read as zeros throughout, even their own coordinates 10,20. With the
// mark, NODEINDEX is converted, so "12" and 12.0 both give 12, while "twelve" raises.
TEST(RoutePointBags, ReadingRoutePositionsOfOtherBags) {
    struct Case {
        const char* what;
        bool routePoint;          // ROUTEPOINT written as a 32-bit integer (routeMark's value)
        com::Variant routeMark;
        com::Variant nodeIndex;
        int32_t expectedNode;     // -1: the conversion raises
    };
    const Case cases[] = {
        {"node bag", false, {}, {}, 0},
        {"NODEINDEX as number text", true, int32_t(1), com::Variant("12"), 12},
        {"NODEINDEX as a wider number", true, int32_t(1), com::Variant(12.0), 12},
        {"NODEINDEX text that is no number", true, int32_t(1), com::Variant("twelve"), -1},
        {"ROUTEPOINT of another type", false, com::Variant("1"), com::Variant(int32_t(9)), 0},
        {"ROUTEPOINT 0 still marks", true, int32_t(0), com::Variant(int32_t(4)), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bag = CreateNodeBag("P", {10, 20}, false);
        ASSERT_TRUE(bag);
        // An empty variant in the table means that the key is not written at all.
        if (!c.routeMark.isEmpty()) writeOf(bag.get(), "ROUTEPOINT", c.routeMark);
        if (!c.nodeIndex.isEmpty()) writeOf(bag.get(), "NODEINDEX", c.nodeIndex);
        auto coreBag = bag.query<corebag::ICoreBag>();
        if (c.expectedNode < 0) {
            EXPECT_EQ(oleErrorOf([&] { ReadRoutePointBag(coreBag.get()); }), com::DISP_E_TYPEMISMATCH);
            continue;
        }
        const CNaviPointEx got = ReadRoutePointBag(coreBag.get());
        EXPECT_EQ(got.nodeIndex, c.expectedNode);
        // No case writes DISTANCEFROMNODESTART, so a marked bag without it reads as distance 0 and
        // does not raise.
        EXPECT_EQ(got.nodeDistance, 0);
        EXPECT_EQ(got.x, c.routePoint ? 10 : 0);
        EXPECT_EQ(got.y, c.routePoint ? 20 : 0);
    }
    EXPECT_EQ(oleErrorOf([] { ReadRoutePointBag(nullptr); }), com::E_POINTER);
}

// The conditions are values in the list's own bag, not items, so a new list has five of them and
// still counts 0.
TEST(RoutePointBags, NewListHasTheDefaultConditionsAndNoItems) {
    auto list = CreateObjectCollection();
    ASSERT_TRUE(list);
    expectI4(list.get(), "Highway", 2);
    expectI4(list.get(), "Public", 3);
    expectI4(list.get(), "Ferry", 1);
    expectI4(list.get(), "Hier", 3);
    expectI4(list.get(), "Rest", 2);
    expectAbsent(list.get(), "Name");
    auto items = list.query<corebag::IObjectCollection2>();
    ASSERT_TRUE(items);
    int32_t count = -1;
    ASSERT_EQ(items->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 0);
}

// Ferry is stored as text on purpose: the variant arrives with its type, so whoever reads
// conditions from a list may meet something other than an integer.
TEST(RoutePointBags, ConditionsCopyFromARouteObjectUnchanged) {
    auto route = com::createInstance<com::IUnknown>(kTripObjectProgId);
    writeOf(route.get(), "Highway", int32_t(3));
    writeOf(route.get(), "Public", int32_t(4));
    writeOf(route.get(), "Ferry", com::Variant("2"));  // copied as it stands, not converted
    writeOf(route.get(), "Hier", int32_t(1));
    writeOf(route.get(), "Rest", int32_t(1));
    auto list = CreateObjectCollection();
    EXPECT_TRUE(CopyConditions(route.get(), list.get()));
    expectI4(list.get(), "Highway", 3);
    expectI4(list.get(), "Public", 4);
    EXPECT_EQ(readOf(list.get(), "Ferry").type(), com::VT_BSTR);
    EXPECT_EQ(readOf(list.get(), "Ferry").toString(), "2");
    expectI4(list.get(), "Hier", 1);
    expectI4(list.get(), "Rest", 1);
    EXPECT_EQ(oleErrorOf([&] { CopyConditions(nullptr, list.get()); }), com::E_POINTER);
}

// A locked bag drops writes, yet both functions still return true, so true does not prove that the
// values arrived.
TEST(RoutePointBags, LockedBagKeepsItsValuesWithoutAReport) {
    auto list = CreateObjectCollection();
    // 3 differs from the default 2; with the default in place, a write that got through the lock
    // would not show.
    writeOf(list.get(), "Highway", int32_t(3));
    auto lock = list.query<corebag::ILockObject>();
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock->put_Lock(com::VARIANT_TRUE), com::S_OK);
    EXPECT_TRUE(SetDefaultConditions(list.get()));
    expectI4(list.get(), "Highway", 3);

    auto bag = com::createInstance<com::IUnknown>(kCoreBagObjectProgId);
    bag.query<corebag::ILockObject>()->put_Lock(com::VARIANT_TRUE);
    EXPECT_TRUE(CopyConditions(CreateObjectCollection().get(), bag.get()));
    bag.query<corebag::ILockObject>()->put_Lock(com::VARIANT_FALSE);
    // The bag had no conditions before it was locked, so a missing Highway means that the copy
    // wrote nothing.
    expectAbsent(bag.get(), "Highway");
}

// Copying turns a temporary route position into an ordinary point: the name, place and icon go
// along, while the temporary mark and the position on the route stay behind.
TEST(RoutePointBags, CopyNodeBagTakesNameLongitudeLatitudeIconOnly) {
    auto temporary = CreateRoutePointBag({{100, 200}, 7, 35}, "現在位置", true);
    ASSERT_TRUE(temporary);
    // CreateRoutePointBag sets no icon, so one is added by hand to see it copied.
    writeOf(temporary.get(), "Icon", int32_t(5));
    auto copy = CopyNodeBag(temporary.get(), false);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(com::sameObject(copy.get(), temporary.get()));
    EXPECT_EQ(readOf(copy.get(), "Name").toString(), "現在位置");
    expectI4(copy.get(), "Longitude", 100);
    expectI4(copy.get(), "Latitude", 200);
    expectI4(copy.get(), "Icon", 5);
    for (const char* key : {"TEMPNODE", "ROUTEPOINT", "NODEINDEX", "DISTANCEFROMNODESTART"}) expectAbsent(copy.get(), key);

    // A source without Icon gives the copy an empty Icon.
    auto plain = CopyNodeBag(CreateNodeBag("A", {1, 2}, false).get(), false);
    expectAbsent(plain.get(), "Icon");

    EXPECT_EQ(oleErrorOf([] { CopyNodeBag(nullptr, false); }), com::E_POINTER);
}

TEST(RoutePointBags, CopyNodeBagAsSpotMakesASpotObject) {
    auto spot = CopyNodeBag(CreateNodeBag("駅", {3000, -4000}, true).get(), true);
    ASSERT_TRUE(spot);
    auto dispatch = spot.query<chartview::ISpotObject>();
    ASSERT_TRUE(dispatch) << "not a spot object";
    // The name is read through the property Label and the coordinates through the bag keys: a spot
    // offers the same data both ways.
    EXPECT_EQ(com::getProperty(dispatch.get(), chartview::spot::Label).toString(), "駅");
    EXPECT_EQ(readOf(spot.get(), "Longitude").toInt32(), 3000);
    EXPECT_EQ(readOf(spot.get(), "Latitude").toInt32(), -4000);
    auto back = CopyNodeBag(spot.get(), false);  // and a spot copies back into a node bag
    EXPECT_EQ(readOf(back.get(), "Name").toString(), "駅");
    expectI4(back.get(), "Latitude", -4000);
}

// The name comes from the section's bag and the coordinates from its node, after both places were
// found to agree.
struct StraightNode {
    std::string name;
    int32_t x, y;
};

// Checks each section while collecting it: exactly one node, MatchTheCross set, and bag
// coordinates equal to the node's. Sections and nodes are both numbered from 1.
std::vector<StraightNode> sectionsOf(corebag::IObjectCollection2& route) {
    std::vector<StraightNode> got;
    int32_t count = 0;
    EXPECT_EQ(route.get_Count(&count), com::S_OK);
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> section;
        EXPECT_EQ(route.get_Item(i, section.put()), com::S_OK);
        auto nodes = section.query<tripobj::INodeCollection>();
        EXPECT_TRUE(nodes);
        // A section without nodes is left out of the result, so the caller's size check fails as
        // well.
        if (!nodes) continue;
        int32_t n = 0;
        nodes->get_Count(&n);
        EXPECT_EQ(n, 1) << "section " << i;
        tripobj::ROUTENODE node;
        EXPECT_EQ(nodes->get_Item(1, &node), com::S_OK);
        EXPECT_EQ(node.MatchTheCross, com::VARIANT_TRUE);
        EXPECT_EQ(readOf(section.get(), "Longitude").toInt32(), node.Longitude);
        EXPECT_EQ(readOf(section.get(), "Latitude").toInt32(), node.Latitude);
        expectAbsent(section.get(), "IsFixed");
        got.push_back({readOf(section.get(), "Name").toString(), node.Longitude, node.Latitude});
    }
    return got;
}

TEST(RoutePointBags, StraightRouteHasOneSectionOfOneNodePerPoint) {
    auto list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(CreateNodeBag("S", {0, 0}, false).get());
    // W is temporary and still gets its section: here temporary points count like the others,
    // unlike in a rebuild of the holder's list.
    auto textual = CreateNodeBag("W", {0, 0}, true);
    writeOf(textual.get(), "Longitude", com::Variant("150"));  // converted for the node
    items->AddTail(textual.get());
    items->AddTail(CreateNodeBag("G", {-30, 90}, false).get());

    auto route = BuildStraightRoute(list.get());
    ASSERT_TRUE(route);
    const auto got = sectionsOf(*route);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "S");
    EXPECT_EQ(got[1].name, "W");
    EXPECT_EQ(got[1].x, 150);
    EXPECT_EQ(got[2].name, "G");
    EXPECT_EQ(got[2].x, -30);
    EXPECT_EQ(got[2].y, 90);
    // The list has its default conditions, but none of them reach the route, so a caller that
    // needs them there has to copy them.
    for (const char* key : kRouteConditionKeys) expectAbsent(route.get(), key);

    // A list without points gives a route without sections, not a null pointer.
    auto empty = BuildStraightRoute(CreateObjectCollection().get());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(sectionsOf(*empty).empty());
}

TEST(RoutePointBags, StraightRouteRefusesItemsWithoutBagsAndNonLists) {
    auto list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(CreateNodeBag("S", {0, 0}, false).get());
    // AddTail takes any object, so an item without a bag is noticed only when the route is built.
    // The valid point before it doesn't help: the whole build ends with error 1.
    com::Ptr<com::IUnknown> enumerator;  // answers IEnumUnknown only
    ASSERT_EQ(items->get__NewEnum(enumerator.put()), com::S_OK);
    items->AddTail(enumerator.get());
    EXPECT_EQ(naviErrorOf([&] { BuildStraightRoute(list.get()); }), 1);

    EXPECT_EQ(oleErrorOf([] { BuildStraightRoute(nullptr); }), com::E_POINTER);
    // An object that is no list raises the same code as null, so the code alone does not tell the
    // two apart.
    auto bag = CreateNodeBag("not a list", {0, 0}, false);
    EXPECT_EQ(oleErrorOf([&] { BuildStraightRoute(bag.get()); }), com::E_POINTER);
}

}  // namespace
}  // namespace navpilot
