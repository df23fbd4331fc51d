/*
 * Checks the conversions between track logs, map spots and trip objects, mostly by converting a
 * value, converting it back and comparing the two. A track goes from a CTrackLog to a spot holding
 * a flat coordinate array, and a route goes between a spot holding a CMomRoute and a trip, which
 * is a collection of sections with their own nodes and property bags. Helpers look through a spot
 * at the route inside it and read or write bag values by key. Code that touches the route inside a
 * spot takes the lock on GetGlobalSyncObject first and keeps it while it uses the raw route and
 * node pointers.
 */
#include "navpilot/shell/map/spot_conversions.h"

#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "navpilot/core/track_log.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/persist.h"
#include "platform/com/safearray.h"
#include "testing/route/route_builder.h"
#include "tripobj/tripobj_interfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace S = chartview::spot;
using MapLock = std::lock_guard<std::recursive_mutex>;

// Each call gives a separate spot without a shape. Tests give it one through CreateRoute or
// CreatePolypoints, or use it bare as a spot that has no coordinates.
com::Ptr<com::IDispatch> newSpot() { return com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId); }

// Coordinates are passed as one flat list x, y, x, y, so n points need 2n values.
com::Variant array(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Gives an empty list when GetObject answers anything but an array, so a comparison with expected
// coordinates then fails without reading a wrong variant member.
std::vector<int32_t> spotCoordinatesOf(com::IDispatch* spot) {
    com::Variant object = com::call(spot, S::GetObject);
    std::vector<int32_t> values;
    if (!(object.type() & com::VT_ARRAY)) return values;
    const com::SafeArray a = com::SafeArray::copyOf(object.parray);
    // A SAFEARRAY may start at an index other than 0, so the loop counter is shifted by the lower
    // bound.
    for (uint32_t i = 0; i < a.size(); ++i) values.push_back(a.at(a.lowerBound() + int32_t(i)).toInt32());
    return values;
}

// Returns null when the spot does not offer ISpotObjectAccess, has no map object, or holds another
// kind of object. The result is a raw pointer that keeps nothing alive, so the caller must hold
// its spot as long as it uses the route.
CMomRoute* routeOf(com::IDispatch* spot) {
    auto access = com::Ptr<com::IDispatch>(spot).query<chartview::ISpotObjectAccess>();
    if (!access) return nullptr;
    CMomObject* object = access->mapObject();
    // The class name is compared first because static_cast checks nothing at run time.
    return object && object->GetMomName() == CMomRoute::GetStaticName() ? static_cast<CMomRoute*>(object) : nullptr;
}

// Neither the index nor the node's class is checked, so callers stay below the route's point
// count.
CMomRouteNode* nodeAt(CMomRoute* route, int32_t i) { return static_cast<CMomRouteNode*>((*route)[i]); }

// The result of Read is dropped: an object without a property bag gives an empty variant, and a
// failed read is not told apart from the value it leaves behind.
com::Variant bagValue(com::IUnknown* object, const char* key) {
    com::Variant value;
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    if (bag) bag->Read(key, value.put(), nullptr);
    return value;
}

// The value is taken by copy so that Write can be given a non-const pointer to it. A failed ASSERT
// here leaves only this function, and the calling test runs on.
void writeBag(com::IUnknown* object, const char* key, com::Variant value) {
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    bag->Write(key, &value);
}

// Position is set directly and the time through SetTime; direction and velocity stay as the
// CTrackPoint constructor leaves them.
CTrackPoint fix(int32_t x, int32_t y, int year, int month, int day, int hour, int minute, int second) {
    CTrackPoint p;
    p.x = x;
    p.y = y;
    SYSTEMTIME st;
    st.year = uint16_t(year);
    st.month = uint16_t(month);
    st.day = uint16_t(day);
    st.hour = uint16_t(hour);
    st.minute = uint16_t(minute);
    st.second = uint16_t(second);
    p.SetTime(st);
    return p;
}

// ---- tracks

TEST(SpotConversions, TrackSpotLabelledWithTheNewestPoint) {
    CTrackLog log;
    // The points go in from oldest to newest and cross midnight, so a label mixing the date of one
    // point with the time of another would show.
    log.AddPoint(fix(1000, 2000, 2000, 3, 14, 23, 59, 58));
    log.AddPoint(fix(1100, 2100, 2000, 3, 15, 0, 0, 3));
    log.AddPoint(fix(1200, 2300, 2000, 3, 15, 14, 5, 9));
    com::Ptr<com::IDispatch> spot;
    ASSERT_TRUE(MakeTrackSpot(&log, spot));
    ASSERT_TRUE(spot);
    // Commas separate the parts of the time, and each part is padded to two digits: 14:05:09
    // becomes 14,05,09.
    EXPECT_EQ(com::getProperty(spot.get(), S::Label).toString(), "2000/03/15 14,05,09");
    // The spot is anchored at the newest point too, not at the start of the track.
    EXPECT_EQ(com::getProperty(spot.get(), S::Longitude).toInt32(), 1200);
    EXPECT_EQ(com::getProperty(spot.get(), S::Latitude).toInt32(), 2300);
    const std::pair<com::DISPID, int32_t> styles[] = {
        {S::EdgeBegin, 2}, {S::EdgeEnd, 0}, {S::EdgeBeginWidth, 250}, {S::EdgeBeginHeight, 250}, {S::FillStyle, 0}};
    for (auto [id, value] : styles) EXPECT_EQ(com::getProperty(spot.get(), id).toInt32(), value) << "member " << id;
    // The array runs from oldest to newest, which is the order LoadTrackFromSpot needs to append
    // the points in their original sequence.
    EXPECT_EQ(spotCoordinatesOf(spot.get()), (std::vector<int32_t>{1000, 2000, 1100, 2100, 1200, 2300}));

    CTrackLog loaded;
    loaded.AddPoint(fix(7, 7, 2001, 1, 1, 0, 0, 0));  // the log is appended to, not cleared
    ASSERT_TRUE(LoadTrackFromSpot(spot.get(), &loaded));
    ASSERT_EQ(loaded.GetCount(), 4);
    CTrackPoint p;
    // Index 0 is the point that was already in the log and 1 to 3 are the loaded ones, so index 3
    // is the track's newest point.
    loaded.GetPointFromOldest(p, 3);
    EXPECT_EQ(p.x, 1200);
    EXPECT_EQ(p.y, 2300);
    // The spot's array carries only x and y, so the time, direction and velocity of the original
    // points cannot come back and read as zero.
    EXPECT_EQ(p.date, 0);
    EXPECT_EQ(p.time, 0);
    EXPECT_EQ(p.direction, 0);
    EXPECT_EQ(p.velocity, 0);
}

TEST(SpotConversions, TrackSpotOfTooFewPointsFails) {
    // The reference starts out non-null so that a refused conversion which cleared or replaced it
    // would be noticed. A missing log, an empty one and one with a single point are all refused.
    com::Ptr<com::IDispatch> kept = newSpot();
    com::IDispatch* before = kept.get();
    CTrackLog empty;
    EXPECT_FALSE(MakeTrackSpot(&empty, kept));
    EXPECT_FALSE(MakeTrackSpot(nullptr, kept));
    CTrackLog one;
    one.AddPoint(fix(1, 2, 2000, 1, 1, 0, 0, 0));
    EXPECT_FALSE(MakeTrackSpot(&one, kept));
    EXPECT_EQ(kept.get(), before);  // the caller's reference is left as it was
}

// A spot whose GetObject answers a given value, for shapes the real spot never hands out.
class ObjectAnswer final : public com::IDispatch {
public:
    explicit ObjectAnswer(com::Variant value) : value_(std::move(value)) {}
    // Only the two base interfaces are answered, so code handed this object cannot reach
    // ISpotObjectAccess and has to work through Invoke. As COM requires, a refusal sets the out
    // pointer to null, and a success adds a reference for the caller.
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override {
        if (riid != com::IUnknown::iid && riid != com::IDispatch::iid) {
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return com::S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        // The new count is kept in a local because refs_ may not be read once the object has
        // deleted itself.
        const uint32_t left = --refs_;
        if (!left) delete this;
        return left;
    }
    // Reporting zero type infos agrees with GetTypeInfo answering E_NOTIMPL.
    com::HRESULT GetTypeInfoCount(uint32_t* n) override { return *n = 0, com::S_OK; }
    com::HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(com::REFIID, const char* const*, uint32_t, com::LCID, com::DISPID*) override {
        return com::DISP_E_UNKNOWNNAME;
    }
    com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT* result,
                        com::EXCEPINFO*, uint32_t*) override {
        // Any other member is refused, so a conversion that passes with this object needs no more
        // from the spot than GetObject.
        if (id != S::GetObject) return com::DISP_E_MEMBERNOTFOUND;
        // The caller receives its own copy and clears it, while value_ stays intact for further
        // calls. A null result means the caller does not want the value.
        if (result) com::VariantCopy(result, &value_);
        return com::S_OK;
    }

private:
    com::Variant value_;
    // The count starts at 0, not 1: the com::Ptr that takes the new object adds the first
    // reference, and releasing the last one deletes it.
    std::atomic<uint32_t> refs_{0};
};

TEST(SpotConversions, LoadingTakesWholePairsOnly) {
    struct Case {
        const char* what;
        com::Variant object;
        bool ok;
        std::vector<int32_t> expected;  // x, y of the points appended
    };
    // An empty array is a track of no points and succeeds, whereas a value that is not an array
    // fails. With five elements, two points are appended and the value 5 is dropped.
    const Case cases[] = {
        {"pairs", array({1, 2, 3, 4}), true, {1, 2, 3, 4}},
        {"odd array: the single element is left", array({1, 2, 3, 4, 5}), true, {1, 2, 3, 4}},
        {"empty array", array({}), true, {}},
        {"no array", com::Variant(int32_t(5)), false, {}},
        {"nothing", com::Variant(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        com::Ptr<com::IDispatch> spot(new ObjectAnswer(c.object));
        CTrackLog log;
        EXPECT_EQ(LoadTrackFromSpot(spot.get(), &log), c.ok);
        std::vector<int32_t> got;
        for (long i = 0; i < log.GetCount(); ++i) {
            CTrackPoint p;
            log.GetPointFromOldest(p, i);
            got.push_back(p.x);
            got.push_back(p.y);
        }
        // Failing cases expect an empty list, so this also checks that a refused load appends
        // nothing.
        EXPECT_EQ(got, c.expected);
    }
    CTrackLog log;
    // The temporary spot lives until the end of the full expression, so the raw pointer is valid
    // throughout the call.
    EXPECT_FALSE(LoadTrackFromSpot(newSpot().get(), &log));  // a point spot has no coordinates
    EXPECT_EQ(log.GetCount(), 0);
}

// ---- routes

struct NodeSpec {
    int32_t x, y;
    bool fixed;
    // The name and outLink are read only for fixed nodes; the others pass nullptr and 0 as
    // fillers.
    const char* name;
    int32_t outLink;
};

// A route spot A(fixed) p1 p2 B(fixed) p3 C(fixed) with attributes on the fixed nodes.
com::Ptr<com::IDispatch> routeSpot(const std::vector<NodeSpec>& nodes) {
    auto spot = newSpot();
    // CreateRoute gets 2n zeros just to make a route of n points; the real positions and
    // attributes are written into its nodes afterwards.
    std::vector<int32_t> zeros(nodes.size() * 2, 0);
    EXPECT_TRUE(com::call(spot.get(), S::CreateRoute, array(zeros)).toBool());
    MapLock lock(*GetGlobalSyncObject());
    CMomRoute* route = routeOf(spot.get());
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded with
    // EXPECT and the null route is handled by returning early.
    EXPECT_TRUE(route);
    if (!route) return spot;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        CMomRouteNode* node = nodeAt(route, int32_t(i));
        node->x = nodes[i].x;
        node->y = nodes[i].y;
        node->SetIsNode(nodes[i].fixed);
        node->SetIsFixed(nodes[i].fixed);
        // The flag alternates along the route, so a conversion that loses it or shifts it by one
        // node is caught.
        node->SetToBeMatchTheCross(i % 2);
        if (nodes[i].fixed) {
            node->SetName(nodes[i].name);
            // Codes and angles are derived from the node index, so a value taken from the wrong
            // node shows up. Node 3, for example, gets facility 43, sound code 10 and angles 4 and
            // 23.
            node->SetFacil(int32_t(i) + 40);
            node->SetSoundCode(int32_t(i) + 7);
            node->SetOutLinkCode(nodes[i].outLink);
            node->SetInLinkCode(2);
            node->SetInAngle(int32_t(i) + 1);
            node->SetOutAngle(int32_t(i) + 20);
            node->SetInLinkPaid(0);
            node->SetToBeCalcToNextNode(1);
        }
    }
    // This is a reference into the route, so the assignments below change the spot's own settings.
    TKPathCond& cond = route->GetPathCond();
    cond.roadMode = 2;       // wide roads
    cond.highwayMode = 1;    // prefer
    cond.ferryMode = 3;      // do not use
    cond.hierarchyMode = 0;  // default
    cond.nibbles = 0x52;     // traffic rules "do not use" under another setting's 5
    return spot;
}

// The fixed nodes at indexes 0, 3 and 5 cut the six points into sections of three, two and one
// nodes.
const std::vector<NodeSpec> kSixNodes = {
    {100, 100, true, "A", 3}, {200, 100, false, nullptr, 0}, {300, 100, false, nullptr, 0},
    {400, 200, true, "B", 4}, {500, 200, false, nullptr, 0}, {600, 300, true, "C", 1},
};

TEST(SpotConversions, RouteSpotToTripAndBack) {
    auto spot = routeSpot(kSixNodes);
    com::Ptr<com::IUnknown> trip;
    ASSERT_TRUE(MakeTripObjectFromRouteSpot(spot.get(), trip));
    auto sections = trip.query<corebag::IObjectCollection>();
    ASSERT_TRUE(sections);
    // Wide roads and prefer give Public 3 and Highway 2; no ferries 1, default hierarchy 3, rules 1.
    const std::pair<const char*, int32_t> conditions[] = {
        {"Public", 3}, {"Highway", 2}, {"Ferry", 1}, {"Hier", 3}, {"Rest", 1}};
    for (auto [key, value] : conditions) {
        // The type is checked as well, so that the right number stored as another variant type
        // does not pass.
        EXPECT_EQ(bagValue(trip.get(), key).type(), com::VT_I4) << key;
        EXPECT_EQ(bagValue(trip.get(), key).toInt32(), value) << key;
    }
    int32_t count = 0;
    sections->get_Count(&count);
    ASSERT_EQ(count, 3);
    // A section starts at a fixed node and runs up to, but not including, the next one: A takes p1
    // and p2, B takes p3, and C stands alone as the destination.
    const int32_t nodeCounts[] = {3, 2, 1};
    const char* names[] = {"A", "B", "C"};
    const int32_t firstNodes[] = {0, 3, 5};
    for (int32_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(names[s]);
        com::Ptr<com::IUnknown> section;
        // Item numbers in these collections begin at 1, while the test's own arrays begin at 0.
        ASSERT_EQ(sections->get_Item(s + 1, section.put()), com::S_OK);
        auto nodes = section.query<tripobj::INodeCollection>();
        int32_t n = 0;
        nodes->get_Count(&n);
        EXPECT_EQ(n, nodeCounts[s]);
        tripobj::ROUTENODE first;
        nodes->get_Item(1, &first);
        EXPECT_EQ(first.Longitude, kSixNodes[firstNodes[s]].x);
        // VARIANT_TRUE is -1, not 1, so the expected flag is chosen by name. For first nodes 0, 3
        // and 5 it is false, true and true.
        EXPECT_EQ(first.MatchTheCross, firstNodes[s] % 2 ? com::VARIANT_TRUE : com::VARIANT_FALSE);
        EXPECT_EQ(bagValue(section.get(), "Name").toString(), names[s]);
        EXPECT_EQ(bagValue(section.get(), "FacilCode").toInt32(), firstNodes[s] + 40);
        EXPECT_EQ(bagValue(section.get(), "SoundCode").toInt32(), firstNodes[s] + 7);
        EXPECT_EQ(bagValue(section.get(), "OutLinkCode").toInt32(), kSixNodes[firstNodes[s]].outLink);
        EXPECT_EQ(bagValue(section.get(), "InAngle").toInt32(), firstNodes[s] + 1);
        EXPECT_EQ(bagValue(section.get(), "OutAngle").toInt32(), firstNodes[s] + 20);
        EXPECT_EQ(bagValue(section.get(), "IsNode").toInt32(), 1);
        EXPECT_EQ(bagValue(section.get(), "IsFixed").toInt32(), 1);
        EXPECT_EQ(bagValue(section.get(), "Calc").toInt32(), 1);
    }

    // The trip's name becomes the spot's label; text outside ASCII shows that it is carried over
    // unchanged.
    writeBag(trip.get(), "Name", com::Variant("帰り道"));
    com::Ptr<com::IDispatch> back;
    ASSERT_TRUE(MakeRouteSpotFromTripObject(trip.get(), back));
    EXPECT_EQ(com::getProperty(back.get(), S::Label).toString(), "帰り道");
    // A route spot is anchored at its first node, where a track spot sits at its newest point.
    EXPECT_EQ(com::getProperty(back.get(), S::Longitude).toInt32(), 100);
    const std::pair<com::DISPID, int32_t> styles[] = {
        {S::EdgeBegin, 2},       {S::EdgeEnd, 0},           {S::EdgeBeginWidth, 500}, {S::EdgeBeginHeight, 500},
        {S::ForeColor, 0xFFFFFF}, {S::LineColor, 0xFFFFFF}, {S::BackColor, 0},        {S::FillStyle, 0},
        {S::DrawWidth, 100}};
    for (auto [id, value] : styles) EXPECT_EQ(com::getProperty(back.get(), id).toInt32(), value) << "member " << id;
    EXPECT_FALSE(com::getProperty(back.get(), S::LabelVisible).toBool());

    MapLock lock(*GetGlobalSyncObject());
    CMomRoute* route = routeOf(back.get());
    ASSERT_TRUE(route);
    ASSERT_EQ(route->GetPointCount(), 6);
    const TKPathCond& cond = route->GetPathCond();
    EXPECT_EQ(cond.roadMode, 2);
    EXPECT_EQ(cond.highwayMode, 1);
    EXPECT_EQ(cond.ferryMode, 3);
    EXPECT_EQ(cond.hierarchyMode, 0);
    // The trip's Rest value 1 turns back into 2 in the low nibble. The 5 that routeSpot put into
    // the high nibble is not compared here.
    EXPECT_EQ(cond.GetLowValue(), 2);
    // The out-link code of a section is spread over all its nodes: 3 over nodes 0 to 2, 4 over
    // nodes 3 and 4, and 1 on node 5. Nodes that are not fixed get it as their in-link code too,
    // while fixed ones keep their own 2.
    const int32_t sectionOut[] = {3, 3, 3, 4, 4, 1};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        CMomRouteNode* node = nodeAt(route, i);
        EXPECT_EQ(node->x, kSixNodes[i].x);
        EXPECT_EQ(node->y, kSixNodes[i].y);
        EXPECT_EQ(node->IsToBeMatchTheCross(), i % 2);
        EXPECT_EQ(node->GetOutLinkCode(), sectionOut[i]);
        if (kSixNodes[i].fixed) {
            EXPECT_STREQ(node->GetName(), kSixNodes[i].name);
            EXPECT_EQ(node->GetFacil(), i + 40);
            EXPECT_EQ(node->GetSoundCode(), i + 7);
            EXPECT_EQ(node->GetInLinkCode(), 2);
            EXPECT_EQ(node->GetInAngle(), i + 1);
            EXPECT_EQ(node->IsFixed(), 1);
        } else {  // the defaults, with the section's link code
            EXPECT_EQ(node->GetName(), nullptr);
            EXPECT_EQ(node->GetFacil(), 0);
            EXPECT_EQ(node->GetSoundCode(), -1);
            EXPECT_EQ(node->GetInLinkCode(), sectionOut[i]);
            EXPECT_EQ(node->GetInAngle(), 0);
            EXPECT_EQ(node->GetOutAngle(), 0);
            EXPECT_FALSE(node->IsNode());
            EXPECT_EQ(node->IsFixed(), 0);
            EXPECT_EQ(node->IsToBeCalcToNextNode(), 1);
        }
    }
}

// ---- a route stored as a spot and read back

// What the navigation keeps of a route object: per section its name, whether it is a route point,
// its angles, the in-link toll flag and every node.
std::vector<std::string> sectionsOf(com::IUnknown* trip) {
    // Each section becomes one line of text, so two trips can be compared in one check and a
    // difference is readable in the output. Section A with IsFixed 1, angles 0 and 4 and nodes 5,5
    // and 6,6, the second matched to the cross, reads "A fixed 1 angles 0/4 : 5,5 6,6+".
    std::vector<std::string> out;
    auto sections = com::Ptr<com::IUnknown>(trip).query<corebag::IObjectCollection>();
    if (!sections) return out;
    int32_t count = 0;
    sections->get_Count(&count);
    for (int32_t s = 1; s <= count; ++s) {
        com::Ptr<com::IUnknown> section;
        if (sections->get_Item(s, section.put()) != com::S_OK) return out;
        // The flag is reduced to 0 or 1, so different non-zero values count as the same.
        std::string text = bagValue(section.get(), "Name").toString() + " fixed " +
                           std::to_string(bagValue(section.get(), "IsFixed").toInt32() != 0) + " angles " +
                           std::to_string(bagValue(section.get(), "InAngle").toInt32()) + "/" +
                           std::to_string(bagValue(section.get(), "OutAngle").toInt32()) + " :";
        auto nodes = section.query<tripobj::INodeCollection>();
        int32_t n = 0;
        nodes->get_Count(&n);
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node;
            nodes->get_Item(k, &node);
            text += " " + std::to_string(node.Longitude) + "," + std::to_string(node.Latitude) +
                    (node.MatchTheCross ? "+" : "");
        }
        out.push_back(text);
    }
    return out;
}

// The section number begins at 1. A missing section gives -1, which cannot be mistaken for a flag
// of 0 or 1.
int32_t inLinkPaidOf(com::IUnknown* trip, int32_t section) {
    auto sections = com::Ptr<com::IUnknown>(trip).query<corebag::IObjectCollection>();
    com::Ptr<com::IUnknown> item;
    if (!sections || sections->get_Item(section, item.put()) != com::S_OK) return -1;
    return bagValue(item.get(), "InLinkPaid").toInt32();
}

// The spot's own stream, which the database's object column keeps, and the spot read from it.
com::Ptr<com::IDispatch> storedAndRead(com::IDispatch* spot) {
    // Loading builds a new object from the bytes alone, so anything the first spot held only in
    // memory is gone from the result. The checks are EXPECT because the function returns a value,
    // and callers must expect a null spot if loading failed.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(com::saveObjectToBytes(spot, bytes), com::S_OK);
    com::Ptr<com::IDispatch> read;
    EXPECT_EQ(com::loadObjectFromBytes(bytes, com::IDispatch::iid, read.putVoid(), nullptr), com::S_OK);
    return read;
}

TEST(SpotConversions, ARouteStoredAsASpotComesBackAsTheSameRoute) {
    struct Case {
        const char* what;
        const char* route;
    };
    // A spot keeps its route as one run of points, so section starts must be recognisable on the
    // points themselves. The cases cover sections marked as route points, sections without any
    // mark, unmarked junctions in the middle and an unmarked first section; each must come back
    // with the same division into sections.
    const Case cases[] = {
        {"route points as the route editor makes them", "1 - - 地点0 : 100,100\n"
                                                         "1 - - 地点1 : 200,100\n"
                                                         "1 - - 地点2 : 300,100\n"},
        {"a straight route: no section says fixed or node", "- - - A : 100,100\n"
                                                            "- - - B : 200,100\n"
                                                            "- - - C : 300,100\n"},
        {"a searched route: junctions between the route points", "1 0 4 start : 0,0 100,0 200,0\n"
                                                                 "0 4 12 \"a crossing\" : 300,0 300,100\n"
                                                                 "1 12 0 goal : 300,200\n"},
        {"a route beginning at a junction", "0 - - - : 5,5 6,6\n"
                                            "1 - - goal : 7,7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const com::Ptr<com::IUnknown> trip = torvek_testing::BuildRoute(c.route);
        com::Ptr<com::IDispatch> spot;
        ASSERT_TRUE(MakeRouteSpotFromTripObject(trip.get(), spot));
        const com::Ptr<com::IDispatch> read = storedAndRead(spot.get());
        ASSERT_TRUE(read);
        com::Ptr<com::IUnknown> back;
        ASSERT_TRUE(MakeTripObjectFromRouteSpot(read.get(), back));
        EXPECT_EQ(sectionsOf(back.get()), sectionsOf(trip.get()));
        // Read back once more: the route is stable, not only once.
        com::Ptr<com::IDispatch> again;
        ASSERT_TRUE(MakeRouteSpotFromTripObject(back.get(), again));
        com::Ptr<com::IUnknown> twice;
        // The spot returned by storedAndRead is a temporary that lasts until the conversion has
        // returned, so passing its raw pointer is valid.
        ASSERT_TRUE(MakeTripObjectFromRouteSpot(storedAndRead(again.get()).get(), twice));
        EXPECT_EQ(sectionsOf(twice.get()), sectionsOf(trip.get()));
    }
}

TEST(SpotConversions, TheRouteSearchsInLinkTollSurvivesTheSpot) {
    // The route search names the value "GetInLinkPaid"; a section of another maker "InLinkPaid".
    const std::pair<const char*, int32_t> writers[] = {{"GetInLinkPaid", 1}, {"InLinkPaid", 1}, {"GetInLinkPaid", 0}};
    // Both keys are tried with 1, and one of them with 0, so a conversion that always reported a
    // toll would fail.
    for (auto [key, paid] : writers) {
        SCOPED_TRACE(key);
        const com::Ptr<com::IUnknown> trip = torvek_testing::BuildRoute("1 - - start : 0,0\n1 - - goal : 100,0\n");
        auto sections = trip.query<corebag::IObjectCollection>();
        for (int32_t s = 1; s <= 2; ++s) {  // nodes, as the route search marks them
            com::Ptr<com::IUnknown> section;
            ASSERT_EQ(sections->get_Item(s, section.put()), com::S_OK);
            writeBag(section.get(), "IsNode", com::Variant(int32_t{1}));
        }
        com::Ptr<com::IUnknown> second;
        ASSERT_EQ(sections->get_Item(2, second.put()), com::S_OK);
        writeBag(second.get(), "InLinkCode", com::Variant(int32_t{3}));
        writeBag(second.get(), key, com::Variant(paid));
        com::Ptr<com::IDispatch> spot;
        ASSERT_TRUE(MakeRouteSpotFromTripObject(trip.get(), spot));
        com::Ptr<com::IUnknown> back;
        ASSERT_TRUE(MakeTripObjectFromRouteSpot(storedAndRead(spot.get()).get(), back));
        // The flag is read back under InLinkPaid whichever key it was written with, and from
        // section 2, the only one that was given it.
        EXPECT_EQ(inLinkPaidOf(back.get(), 2), paid);
    }
}

TEST(SpotConversions, PathConditionsWithoutARowGiveTheTripDefaults) {
    auto spot = routeSpot(kSixNodes);
    {
        MapLock lock(*GetGlobalSyncObject());
        TKPathCond& cond = routeOf(spot.get())->GetPathCond();
        // None of these values has a matching trip value, so each key must fall back to its own
        // default instead of passing the raw number on. For Rest only the low nibble counts, here
        // 5.
        cond.roadMode = 7;
        cond.highwayMode = 2;  // avoid: the route search never sets it
        cond.ferryMode = 1;
        cond.hierarchyMode = 9;
        cond.nibbles = 0x05;
    }
    com::Ptr<com::IUnknown> trip;
    ASSERT_TRUE(MakeTripObjectFromRouteSpot(spot.get(), trip));
    const std::pair<const char*, int32_t> defaults[] = {
        {"Public", 1}, {"Highway", 1}, {"Ferry", 2}, {"Hier", 3}, {"Rest", 2}};
    for (auto [key, value] : defaults) EXPECT_EQ(bagValue(trip.get(), key).toInt32(), value) << key;
}

TEST(SpotConversions, TripConditionsOntoAPathCondition) {
    struct Case {
        const char* what;
        com::Variant value;  // written under the key; empty: not written
        const char* key;
        int32_t expected;    // the path setting afterwards (it starts at 6, nibble 6)
    };
    // A number found in the table sets the matching path value, and text that reads as a number
    // works the same way, so "2" for Highway gives 1. For Public, a number outside the table or a
    // missing key leaves the setting alone. Text that is not a number is different: it sets Ferry
    // to 3 and Public, Hier and Rest to 0.
    const Case cases[] = {
        {"public straight", int32_t(2), "Public", 1},
        {"public distance", int32_t(4), "Public", 3},
        {"public out of table", int32_t(9), "Public", 6},
        {"public missing", com::Variant(), "Public", 6},
        {"public not a number", com::Variant("wide"), "Public", 0},
        {"highway do not use", int32_t(3), "Highway", 3},
        {"highway as text", com::Variant("2"), "Highway", 1},
        {"ferry default", int32_t(2), "Ferry", 0},
        {"ferry not a number", com::Variant("ferry"), "Ferry", 3},
        {"hier detailed", int32_t(1), "Hier", 1},
        {"hier not a number", com::Variant("x"), "Hier", 0},
        {"rest do not use", int32_t(1), "Rest", 2},
        {"rest not a number", com::Variant("x"), "Rest", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with a new trip, so the only condition in its bag is the one written
        // below.
        auto trip = com::createInstance<com::IUnknown>("qRC.Cartix.Route.TripObject.5");
        if (!c.value.isEmpty()) writeBag(trip.get(), c.key, c.value);
        CMomRoute route;
        TKPathCond& cond = route.GetPathCond();
        // No table row here leads to 6, so finding 6 afterwards means the setting was not touched.
        cond.roadMode = cond.highwayMode = cond.ferryMode = cond.hierarchyMode = 6;
        // The low nibble starts at 6 like the other settings, and the high nibble A belongs to
        // another setting. Rest 1 must therefore turn 0xA6 into 0xA2.
        cond.nibbles = 0xA6;
        ASSERT_TRUE(ApplyTripConditions(trip.get(), &route));
        const std::string key = c.key;
        // The key picks the one setting to compare; Rest is the remaining case and is read from
        // the low nibble.
        const int32_t got = key == "Public" ? cond.roadMode
                            : key == "Highway" ? cond.highwayMode
                            : key == "Ferry"   ? cond.ferryMode
                            : key == "Hier"    ? cond.hierarchyMode
                                               : cond.GetLowValue();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(cond.nibbles & 0xF0, 0xA0);  // the other setting's bits stay
    }
    CMomRoute route;
    EXPECT_FALSE(ApplyTripConditions(nullptr, &route));
    EXPECT_FALSE(ApplyTripConditions(com::createInstance<com::IUnknown>("qRC.Cartix.Route.TripObject.5").get(), nullptr));
}

TEST(SpotConversions, RefusedRouteConversions) {
    com::Ptr<com::IUnknown> trip;
    // A spot that is not a route.
    auto track = newSpot();
    // This spot does answer GetObject with coordinates, so the refusal rests on it not holding a
    // route.
    ASSERT_TRUE(com::call(track.get(), S::CreatePolypoints, array({1, 2, 3, 4})).toBool());
    EXPECT_FALSE(MakeTripObjectFromRouteSpot(track.get(), trip));
    EXPECT_FALSE(MakeTripObjectFromRouteSpot(newSpot().get(), trip));
    // A route that does not begin at a node.
    auto loose = routeSpot({{1, 1, false, nullptr, 0}, {2, 2, true, "B", 1}});
    EXPECT_FALSE(MakeTripObjectFromRouteSpot(loose.get(), trip));
    EXPECT_FALSE(trip);

    com::Ptr<com::IDispatch> spot;
    auto empty = com::createInstance<corebag::IObjectCollection2>("qRC.Cartix.Route.TripObject.5");
    EXPECT_FALSE(MakeRouteSpotFromTripObject(empty.get(), spot));  // no sections
    auto section = com::createInstance<tripobj::INodeCollection2>("qRC.Cartix.Route.RouteSection.5");
    section->Add({10, 20, com::VARIANT_TRUE});
    empty->AddTail(section.get());
    EXPECT_FALSE(MakeRouteSpotFromTripObject(empty.get(), spot));  // one node in all
    auto bare = com::createInstance<tripobj::INodeCollection2>("qRC.Cartix.Route.RouteSection.5");
    auto startsBare = com::createInstance<corebag::IObjectCollection2>("qRC.Cartix.Route.TripObject.5");
    startsBare->AddTail(bare.get());
    startsBare->AddTail(section.get());
    // The same section is added twice so that the trip has two nodes in all. The refusal then
    // comes from the empty first section and not from too few nodes.
    startsBare->AddTail(section.get());
    EXPECT_FALSE(MakeRouteSpotFromTripObject(startsBare.get(), spot));  // first section without nodes
    EXPECT_FALSE(spot);
    // An unconvertible section property.
    auto twice = com::createInstance<corebag::IObjectCollection2>("qRC.Cartix.Route.TripObject.5");
    twice->AddTail(section.get());
    twice->AddTail(section.get());
    // This conversion must succeed first: it shows that the trip is acceptable as it stands, so
    // the later failure can only come from the angle written in between.
    ASSERT_TRUE(MakeRouteSpotFromTripObject(twice.get(), spot));
    // The reference is cleared so that the last check can tell whether the failed conversion
    // handed out a spot.
    spot = nullptr;
    // Both entries of the trip are this same section object, so one write changes both.
    writeBag(section.get(), "InAngle", com::Variant("north"));
    EXPECT_FALSE(MakeRouteSpotFromTripObject(twice.get(), spot));
    EXPECT_FALSE(spot);
}

}  // namespace
}  // namespace navpilot
