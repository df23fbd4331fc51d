/*
 * Checks the CRouteHolder edits that build a new point list from a source list, a guided route and
 * a position on it, and then the holder's own access, attach and dump methods. The fixture
 * supplies one route and a matching list of four points. The edit tests run an operation into a
 * destination holder and compare the lists as short texts, so order, place and temporary marks are
 * checked together. Raised OLE errors are turned into result codes, and the error tests also
 * compare list pointers to show that a failed operation leaves the old list in place.
 */
#include "navpilot/core/route_holder.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_point_bags.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "testing/route/route_builder.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace navpilot {
namespace {

using torvek_testing::BuildRoute;

// An object without ICoreBag gives an empty variant instead of a failure, and Read's result code
// is ignored, so callers look at the variant's type to see whether a value came back.
com::Variant holderReadOf(com::IUnknown* object, const char* key) {
    com::Variant value;
    if (auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>()) bag->Read(key, value.put(), nullptr);
    return value;
}

// The ASSERT needs a void return type, and when it fails it leaves only this helper: the test is
// marked as failed but runs on.
void holderWriteOf(com::IUnknown* object, const char* key, com::Variant value) {
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    bag->Write(key, &value);
}

// Other exception types pass through to the test framework. The return value of f is dropped, so
// S_OK says only that nothing was raised, not that the operation returned true.
template <class F>
com::HRESULT holderOleErrorOf(F&& f) {
    try {
        f();
    } catch (const com::OleException& e) {
        return e.scode();
    }
    return com::S_OK;
}

// A point of a list as the tests compare it: "name@x,y", with "*" when it is temporary.
std::string describe(com::IUnknown* item) {
    std::string text = holderReadOf(item, "Name").toString() + "@" +
                       std::to_string(holderReadOf(item, "Longitude").toInt32()) + "," +
                       std::to_string(holderReadOf(item, "Latitude").toInt32());
    // Only the type counts here: a 32-bit TEMPNODE adds the mark whatever its value, and a missing
    // one reads as empty.
    if (holderReadOf(item, "TEMPNODE").type() == com::VT_I4) text += "*";
    return text;
}

// Item numbers in the collection start at 1, so the loop includes GetCount itself. A holder
// without a list is answered before GetCount, which would raise; the text returned has no "@", so
// it can't be mistaken for a point.
std::vector<std::string> pointsOf(const CRouteHolder& holder) {
    std::vector<std::string> points;
    corebag::IObjectCollection2* list = holder.GetCollection();
    if (!list) return {"(no list)"};
    for (int32_t i = 1; i <= holder.GetCount(); ++i) {
        com::Ptr<com::IUnknown> item;
        EXPECT_EQ(list->get_Item(i, item.put()), com::S_OK);
        points.push_back(describe(item.get()));
    }
    return points;
}

// The values come in the order of kRouteConditionKeys, which the expected vectors rely on:
// Highway, Public, Ferry, Hier, Rest. A value that is missing or not a 32-bit integer shows as -1.
std::vector<int32_t> conditionsOf(com::IUnknown* object) {
    std::vector<int32_t> values;
    for (const char* key : kRouteConditionKeys) {
        com::Variant value = holderReadOf(object, key);
        values.push_back(value.type() == com::VT_I4 ? value.lVal : -1);
    }
    return values;
}

// The guided route S → W1 → W2 → G; nodes 0,1 | 2,3 | 4,5 | 6 along the x axis.
constexpr const char* kGuidedRoute =
    "1 - - S : 0,0 100,0\n"
    "1 - - W1 : 200,0 300,0\n"
    "1 - - W2 : 400,0 500,0\n"
    "1 - - G : 600,0\n";

// 50 past node 3, the last node of W1 at 300,0, so S and W1 are behind and W2 is the next point.
const CNaviPointEx kBetweenW1AndW2({350, 0}, 3, 50);
// 50 past node 1, the last node of S at 100,0, so the position is still on the leg from S and W1
// lies ahead.
const CNaviPointEx kBeforeW1({150, 0}, 1, 50);

// The list mirrors the route: its four items stand at the first nodes of the four sections. The
// edits depend on this match, because a node index on the route has to tell which list points are
// already behind.
class RouteHolderEdits : public ::testing::Test {
protected:
    void SetUp() override {
        route.SetRoute(BuildRoute(kGuidedRoute).get());
        auto list = CreateObjectCollection();
        auto items = list.query<corebag::IObjectCollection2>();
        // Naming the type of the first pair fixes the element type for the braced ones after it;
        // with braces alone it could not be deduced.
        for (auto [name, x] : {std::pair{"S", 0}, {"W1", 200}, {"W2", 400}, {"G", 600}})
            items->AddTail(CreateNodeBag(name, {x, 0}, false).get());
        // The user's choices: no highways, shortest public roads, ferries, rough, no rests.
        holderWriteOf(list.get(), "Highway", int32_t(3));
        holderWriteOf(list.get(), "Public", int32_t(4));
        holderWriteOf(list.get(), "Ferry", int32_t(2));
        holderWriteOf(list.get(), "Hier", int32_t(2));
        holderWriteOf(list.get(), "Rest", int32_t(1));
        current.Attach(list.get());
    }

    // The true flag makes the bag temporary, which is where the "*" of the position in the
    // expected lists comes from.
    com::Ptr<corebag::ICoreBag> positionBag(const CNaviPointEx& position) {
        return CreateRoutePointBag(position, "現在位置", true);
    }

    // googletest makes a new fixture object for each test, so a test may edit current in place
    // without disturbing the others.
    CGuideRoute route;
    CRouteHolder current;
};

// The result starts with the position, then an extra point if the edit adds one, then the source
// points after the leg the position lies on. Node 3 belongs to the leg from W1, so W2 and G
// remain; node 1 belongs to the leg from S, so W1, W2 and G remain.
TEST_F(RouteHolderEdits, EditsKeepThePointsAfterTheLeg) {
    // All five differ from the values a new list starts with (2, 3, 1, 3, 2), so finding them in a
    // destination proves that they were copied from the source.
    const std::vector<int32_t> userChoices{3, 4, 2, 2, 1};
    struct Case {
        const char* what;
        std::function<bool(CRouteHolder& destination)> edit;
        std::vector<std::string> expected;
    };
    // X lies off the road and is not temporary, so it has no "*" in the result; its place is right
    // after the position.
    auto x = CreateNodeBag("X", {380, 40}, false);
    const Case cases[] = {
        {"insert at the position between W1 and W2",
         [&](CRouteHolder& d) {
             // One object fills both bag arguments, so the point put in front and the position
             // that selects the leg come from the same bag.
             auto bag = positionBag(kBetweenW1AndW2);
             return CRouteHolder::InsertAtRoutePoint(current, route, bag.get(), bag.get(), d);
         },
         {"現在位置@350,0*", "W2@400,0", "G@600,0"}},
        {"return point at the next section start",
         [&](CRouteHolder& d) {
             // The section after node 3 starts at node 4, at 400,0, which is also where W2 stands.
             // W2 is still kept as an item of its own, so two points with equal coordinates follow
             // each other.
             auto bag = positionBag(kBetweenW1AndW2);
             return CRouteHolder::InsertReturnPoint(current, route, bag.get(), bag.get(), d);
         },
         {"現在位置@350,0*", "復帰地点@400,0*", "W2@400,0", "G@600,0"}},
        {"a stopover X after the position",
         [&](CRouteHolder& d) {
             auto bag = positionBag(kBetweenW1AndW2);
             return CRouteHolder::InsertNodeAtRoutePoint(current, route, bag.get(), bag.get(), x.get(), d);
         },
         {"現在位置@350,0*", "X@380,40", "W2@400,0", "G@600,0"}},
        {"the current position",
         [&](CRouteHolder& d) { return CRouteHolder::InsertCurrentPosition(current, route, kBetweenW1AndW2, d); },
         {"現在位置@350,0*", "W2@400,0", "G@600,0"}},
        {"a position before W1 drops only S",
         [&](CRouteHolder& d) {
             auto bag = positionBag(kBeforeW1);
             return CRouteHolder::InsertAtRoutePoint(current, route, bag.get(), bag.get(), d);
         },
         {"現在位置@150,0*", "W1@200,0", "W2@400,0", "G@600,0"}},
        {"a bag without route-point keys reads as the start",
         [&](CRouteHolder& d) {
             // Without ROUTEPOINT the bag reads as node 0, so only S is dropped. The inserted
             // point keeps its own coordinates 999,9 although they are not on the route: the node
             // index selects the leg, not the place.
             auto plain = CreateNodeBag("here", {999, 9}, false);
             auto bag = plain.query<corebag::ICoreBag>();
             return CRouteHolder::InsertAtRoutePoint(current, route, plain.get(), bag.get(), d);
         },
         {"here@999,9", "W1@200,0", "W2@400,0", "G@600,0"}},
    };
    const std::vector<std::string> before = pointsOf(current);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRouteHolder destination;
        // A false return ends the whole test, not just this case, since the destination could not
        // be compared sensibly.
        ASSERT_TRUE(c.edit(destination));
        EXPECT_EQ(pointsOf(destination), c.expected);
        EXPECT_EQ(conditionsOf(destination.GetCollection()), userChoices);
        EXPECT_EQ(pointsOf(current), before);  // the source list is never changed
    }
}

TEST_F(RouteHolderEdits, ReturnPointCarriesItsRoutePosition) {
    auto bag = positionBag(kBetweenW1AndW2);
    CRouteHolder destination;
    ASSERT_TRUE(CRouteHolder::InsertReturnPoint(current, route, bag.get(), bag.get(), destination));
    com::Ptr<com::IUnknown> returnPoint;
    // Item 1 is the position, so the return point is item 2. Read back as a route position it
    // names node 4 with distance 0, the start of the section, and not node 3 plus 50 as the
    // position does.
    ASSERT_EQ(destination.GetCollection()->get_Item(2, returnPoint.put()), com::S_OK);
    const CNaviPointEx position = ReadRoutePointBag(returnPoint.query<corebag::ICoreBag>().get());
    EXPECT_EQ(position.x, 400);
    EXPECT_EQ(position.nodeIndex, 4);
    EXPECT_EQ(position.nodeDistance, 0);
}

TEST_F(RouteHolderEdits, CopiedPointsAreFreshNodeBags) {
    CRouteHolder destination;
    ASSERT_TRUE(CRouteHolder::InsertCurrentPosition(current, route, kBetweenW1AndW2, destination));
    com::Ptr<com::IUnknown> copied, original;
    // Item 2 here and item 3 of the source both stand for W2: S and W1 were dropped and the
    // position was put in front.
    ASSERT_EQ(destination.GetCollection()->get_Item(2, copied.put()), com::S_OK);
    ASSERT_EQ(current.GetCollection()->get_Item(3, original.put()), com::S_OK);
    EXPECT_FALSE(com::sameObject(copied.get(), original.get()));
    // Renaming the original after the edit shows that the copy holds its own values; a bag shared
    // by both lists would now read "renamed".
    holderWriteOf(original.get(), "Name", com::Variant("renamed"));
    EXPECT_EQ(holderReadOf(copied.get(), "Name").toString(), "W2");
}

TEST_F(RouteHolderEdits, TemporaryPointsAreDroppedAtTheRebuild) {
    // [C (temporary), R (temporary), W2, G] from the leg of the start keeps W2 and G.
    auto list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(CreateNodeBag("C", {350, 0}, true).get());
    // R carries the route-point keys as well as TEMPNODE, while C has TEMPNODE alone, so both
    // kinds of temporary bag are covered.
    items->AddTail(CreateRoutePointBag({{400, 0}, 4, 0}, "R", true).get());
    items->AddTail(CreateNodeBag("W2", {400, 0}, false).get());
    items->AddTail(CreateNodeBag("G", {600, 0}, false).get());
    CRouteHolder source;
    source.Attach(list.get());
    auto first = CreateNodeBag("F", {1, 1}, false);
    CRouteHolder destination;
    // The null fourth argument adds nothing to the result, which is F followed by the points that
    // are kept.
    ASSERT_TRUE(CRouteHolder::RebuildFrom(source, first.get(), 0, nullptr, destination));
    EXPECT_EQ(pointsOf(destination), (std::vector<std::string>{"F@1,1", "W2@400,0", "G@600,0"}));
    // An index of -1 gives the same list as 0, with C and R gone in both. The destination still
    // holds the first result, so this also shows that a rebuild replaces the old points and does
    // not append to them.
    ASSERT_TRUE(CRouteHolder::RebuildFrom(source, first.get(), -1, nullptr, destination));
    EXPECT_EQ(pointsOf(destination), (std::vector<std::string>{"F@1,1", "W2@400,0", "G@600,0"}));
}

// The points after the leg are read from the very holder that receives the result, so the new list
// has to be complete before the old one is let go. The old pointer is only compared afterwards,
// never used, because its list may be gone by then.
TEST_F(RouteHolderEdits, SourceAndDestinationMayBeOneHolder) {
    corebag::IObjectCollection2* old = current.GetCollection();
    ASSERT_TRUE(CRouteHolder::InsertCurrentPosition(current, route, kBetweenW1AndW2, current));
    EXPECT_NE(current.GetCollection(), old);
    EXPECT_EQ(pointsOf(current), (std::vector<std::string>{"現在位置@350,0*", "W2@400,0", "G@600,0"}));
}

TEST_F(RouteHolderEdits, SourceWithoutConditionsGivesTheDefaults) {
    // A collection made directly by its ProgID has none of the values that CreateObjectCollection
    // writes, so a condition missing in the source must not blank the default in the new list.
    auto bare = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    bare->AddTail(CreateNodeBag("S", {0, 0}, false).get());
    bare->AddTail(CreateNodeBag("G", {600, 0}, false).get());
    CRouteHolder source;
    source.Attach(bare.get());
    CRouteHolder destination;
    ASSERT_TRUE(CRouteHolder::InsertCurrentPosition(source, route, kBetweenW1AndW2, destination));
    EXPECT_EQ(conditionsOf(destination.GetCollection()), (std::vector<int32_t>{2, 3, 1, 3, 2}));
}

TEST_F(RouteHolderEdits, EmptySourceRaisesAndLeavesTheDestination) {
    CRouteHolder empty;
    // The destination is given a list beforehand, so that an unchanged pointer shows the empty
    // source was noticed before the destination was touched.
    corebag::IObjectCollection2* held = current.GetCollection();
    EXPECT_EQ(holderOleErrorOf([&] { CRouteHolder::InsertCurrentPosition(empty, route, kBetweenW1AndW2, current); }),
              com::E_POINTER);
    EXPECT_EQ(current.GetCollection(), held);
}

TEST_F(RouteHolderEdits, ConvertToSpotsMakesSpotObjectsWithTheConditions) {
    CRouteHolder spots;
    ASSERT_TRUE(current.ConvertToSpots(spots));
    EXPECT_EQ(pointsOf(spots), (std::vector<std::string>{"S@0,0", "W1@200,0", "W2@400,0", "G@600,0"}));
    com::Ptr<com::IUnknown> first;
    ASSERT_EQ(spots.GetCollection()->get_Item(1, first.put()), com::S_OK);
    // A spot answers the same bag keys as a node bag, so equal texts alone would not show that the
    // items were converted; the query for the interface does.
    EXPECT_TRUE(first.query<chartview::ISpotObject>()) << "not a spot object";
    EXPECT_EQ(conditionsOf(spots.GetCollection()), (std::vector<int32_t>{3, 4, 2, 2, 1}));
    EXPECT_EQ(pointsOf(current).size(), 4u);

    CRouteHolder empty;
    corebag::IObjectCollection2* held = spots.GetCollection();
    EXPECT_EQ(holderOleErrorOf([&] { empty.ConvertToSpots(spots); }), com::E_POINTER);
    EXPECT_EQ(spots.GetCollection(), held);
}

TEST(RouteHolder, BuildFromGuideRouteTakesTheRoutePointsAndConditions) {
    // A leading 1 marks a section that becomes a point, so j1 and j2 are passed over. A point
    // takes the first node of its section: Stop gives 500,0, not 600,0.
    auto object = BuildRoute(
        "1 - - Start : 0,0 100,0\n"
        "0 0 8 j1 : 200,0 300,0\n"
        "0 - - j2 : 400,0\n"
        "1 - - Stop : 500,0 600,0\n"
        "1 - - Goal : 700,50\n");
    holderWriteOf(object.get(), "Highway", int32_t(1));
    holderWriteOf(object.get(), "Public", int32_t(2));
    holderWriteOf(object.get(), "Ferry", int32_t(2));
    holderWriteOf(object.get(), "Hier", int32_t(1));
    holderWriteOf(object.get(), "Rest", int32_t(1));
    CGuideRoute route;
    route.SetRoute(object.get());

    CRouteHolder holder;
    ASSERT_TRUE(holder.BuildFromGuideRoute(route));
    EXPECT_EQ(pointsOf(holder), (std::vector<std::string>{"Start@0,0", "Stop@500,0", "Goal@700,50"}));
    EXPECT_EQ(conditionsOf(holder.GetCollection()), (std::vector<int32_t>{1, 2, 2, 1, 1}));
    // The points are plain node bags: they carry no route position, no temporary mark and no icon.
    for (int32_t i = 1; i <= 3; ++i) {
        com::Ptr<com::IUnknown> item;
        holder.GetCollection()->get_Item(i, item.put());
        for (const char* key : {"ROUTEPOINT", "TEMPNODE", "Icon"})
            EXPECT_TRUE(holderReadOf(item.get(), key).isEmpty()) << key;
    }
}

TEST(RouteHolder, BuildFromGuideRouteWithoutRouteObjectKeepsTheOldList) {
    CRouteHolder holder;
    // The temporary pointer ends with this statement, so from here on the list lives through the
    // holder's own reference.
    holder.Attach(CreateObjectCollection().get());
    corebag::IObjectCollection2* old = holder.GetCollection();
    CGuideRoute noRoute;
    EXPECT_EQ(holderOleErrorOf([&] { holder.BuildFromGuideRoute(noRoute); }), com::E_POINTER);
    EXPECT_EQ(holder.GetCollection(), old);
}

TEST(RouteHolder, PlainAccess) {
    CRouteHolder holder;
    std::string name = "untouched";
    CNaviPoint point(-1, -1);
    // Without a list, GetRoutePoint returns false and leaves both outputs alone, whereas GetCount
    // and SetRouteName raise. Its index starts at 0, unlike the item numbers of the collection.
    EXPECT_FALSE(holder.GetRoutePoint(0, name, point));
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(holderOleErrorOf([&] { holder.GetCount(); }), com::E_POINTER);
    EXPECT_EQ(holderOleErrorOf([&] { holder.SetRouteName("x"); }), com::E_POINTER);

    auto list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(CreateNodeBag("東京", {10, 20}, false).get());
    auto odd = CreateNodeBag("", {0, 0}, false);
    holderWriteOf(odd.get(), "Name", int32_t(42));              // converted to text
    holderWriteOf(odd.get(), "Longitude", com::Variant("-7"));  // converted to a number
    items->AddTail(odd.get());
    holder.Attach(list.get());
    EXPECT_EQ(holder.GetCount(), 2);
    ASSERT_TRUE(holder.GetRoutePoint(0, name, point));
    EXPECT_EQ(name, "東京");
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 20);
    ASSERT_TRUE(holder.GetRoutePoint(1, name, point));
    EXPECT_EQ(name, "42");
    EXPECT_EQ(point.x, -7);
    EXPECT_NE(holderOleErrorOf([&] { holder.GetRoutePoint(2, name, point); }), com::S_OK);  // item Count+1
    // The list keeps the bag itself and not a copy, so this late change reaches the holder. Text
    // that is no number raises; it is not read as 0.
    holderWriteOf(odd.get(), "Latitude", com::Variant("north"));
    EXPECT_EQ(holderOleErrorOf([&] { holder.GetRoutePoint(1, name, point); }), com::DISP_E_TYPEMISMATCH);

    // The name is stored under Name in the list's own bag, so it is visible to everyone who holds
    // that list.
    EXPECT_TRUE(holder.SetRouteName("いつもの道"));
    EXPECT_EQ(holderReadOf(list.get(), "Name").toString(), "いつもの道");

    CRouteHolder shared = holder;  // copies share the list
    EXPECT_EQ(shared.GetCollection(), holder.GetCollection());
    // Release clears only this holder's pointer; the copy keeps its own and still counts two
    // points.
    holder.Release();
    EXPECT_EQ(holder.GetCollection(), nullptr);
    EXPECT_EQ(shared.GetCount(), 2);
}

TEST(RouteHolder, AttachOfANonCollectionLeavesTheHolderEmpty) {
    CRouteHolder holder;
    holder.Attach(CreateObjectCollection().get());
    auto bag = CreateNodeBag("not a list", {0, 0}, false);
    // An object that is no collection acts like null: the old list is given up and nothing is
    // raised, so a caller learns of it only by asking GetCollection.
    EXPECT_NO_THROW(holder.Attach(bag.get()));
    EXPECT_EQ(holder.GetCollection(), nullptr);
    holder.Attach(CreateObjectCollection().get());
    holder.Attach(nullptr);
    EXPECT_EQ(holder.GetCollection(), nullptr);
}

// Qt takes the message handler as a plain function pointer, so the lambda cannot capture a local
// vector and has to write to a global one.
std::vector<std::string> g_holderDumped;

TEST(RouteHolder, DumpGoesToAnOffByDefaultDebugLog) {
    auto list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(CreateNodeBag("S", {12, -34}, false).get());
    items->AddTail(CreateNodeBag("G", {5, 6}, true).get());
    g_holderDumped.clear();
    // While this handler is installed it receives the Qt messages of the whole process, so the
    // previous one is kept and put back before the comparison.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        g_holderDumped.push_back(text.toStdString());
    });
    CRouteHolder::DumpRoutePoints(items.get());
    EXPECT_TRUE(g_holderDumped.empty());
    // Filter rules apply to the whole process too, so they are reset after the second dump;
    // otherwise later tests would log as well.
    QLoggingCategory::setFilterRules("torvek.navpilot.routepoints.debug=true");
    CRouteHolder::DumpRoutePoints(items.get());
    QLoggingCategory::setFilterRules("");
    qInstallMessageHandler(previous);
    // The lines hold name, longitude and latitude only; that G is temporary does not show.
    EXPECT_EQ(g_holderDumped, (std::vector<std::string>{"S, 12,-34", "G, 5,6"}));
}

}  // namespace
}  // namespace navpilot
