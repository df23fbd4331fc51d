/*
 * Copies tracks and routes between the forms the program works with and the spots a map shows. A
 * track travels as one flat array of longitude, latitude pairs. Routes go deeper: routeOf and
 * nodeOf reach the map objects inside a spot, SectionValues carries attributes from a section's
 * property bag to a route node, and the table in conditions() translates the search settings in
 * both directions. Code that touches those map objects takes the global map lock first; the lock
 * is recursive, and has to be, because MakeRouteSpotFromTripObject calls ApplyTripConditions while
 * holding it.
 */
#include "navpilot/shell/map/spot_conversions.h"

#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "tripobj/tripobj_interfaces.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace navpilot {

namespace {

namespace S = chartview::spot;
using MapLock = std::lock_guard<std::recursive_mutex>;

template <class I>
com::Ptr<I> create(const char* progId) {
    return com::createInstance<I>(progId, com::CLSCTX_THIS_MACHINE);
}

// The values are laid out as longitude, latitude, longitude, latitude, so a list of n points has
// 2n elements.
com::Variant coordinatesFrom(std::span<const int32_t> values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

void put(com::IDispatch* spot, com::DISPID id, com::Variant value) { com::putProperty(spot, id, std::move(value)); }

// ---- route conditions: trip values (the route search's) and path-condition values (the map
// route's). A path value without a row becomes the trip's default; a trip value that does not
// convert becomes the fallback path value.

struct ConditionRow {
    int32_t trip;
    int32_t path;
};

// One search setting with what is needed to carry it either way. The get and set functions hide
// where TKPathCond stores it, so the loops over the table need no case per setting.
struct Condition {
    const char* key;
    // Searched by path in tripValueOf and by trip in ApplyTripConditions. Both columns have to
    // stay free of duplicates, or a value would not come back as it went out.
    std::vector<ConditionRow> rows;
    int32_t tripDefault;
    // Used when the bag's value cannot be turned into an integer, not when it is an integer
    // without a row.
    int32_t pathFallback;
    int32_t (*get)(const TKPathCond&);
    void (*set)(TKPathCond&, int32_t);
};

// Traffic rules share their byte with another setting: only the low four bits are theirs.
const std::array<Condition, 5>& conditions() {
    // Built on the first call and shared afterwards. For Ferry, trip 1 is stored as path 3 and
    // read back as 1. For Rest, a stored 1 has no row, so it goes out as trip 2 and would be
    // stored as 0 on the way back.
    static const std::array<Condition, 5> table{{
        {routekey::Public, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, 1, 0,
         [](const TKPathCond& c) { return int32_t(int8_t(c.roadMode)); },
         [](TKPathCond& c, int32_t v) { c.roadMode = uint8_t(v); }},
        {routekey::Highway, {{1, 0}, {2, 1}, {3, 3}}, 1, 0,
         [](const TKPathCond& c) { return int32_t(int8_t(c.highwayMode)); },
         [](TKPathCond& c, int32_t v) { c.highwayMode = uint8_t(v); }},
        {routekey::Ferry, {{1, 3}, {2, 0}}, 2, 3,
         [](const TKPathCond& c) { return int32_t(int8_t(c.ferryMode)); },
         [](TKPathCond& c, int32_t v) { c.ferryMode = uint8_t(v); }},
        {routekey::Hier, {{1, 1}, {2, 2}, {3, 0}}, 3, 0,
         [](const TKPathCond& c) { return int32_t(int8_t(c.hierarchyMode)); },
         [](TKPathCond& c, int32_t v) { c.hierarchyMode = uint8_t(v); }},
        {routekey::Rest, {{1, 2}, {2, 0}}, 2, 0,
         [](const TKPathCond& c) { return int32_t(c.GetLowValue()); },
         [](TKPathCond& c, int32_t v) { c.SetLowValue(v); }},
    }};
    return table;
}

int32_t tripValueOf(const Condition& c, int32_t path) {
    for (const ConditionRow& row : c.rows)
        if (row.path == path) return row.trip;
    // A Highway path value of 2, for instance, matches no row and is reported as 1.
    return c.tripDefault;
}

// ---- section properties and the route-node attributes they carry

constexpr const char* kFacilCode = "FacilCode";
constexpr const char* kSoundCode = "SoundCode";
constexpr const char* kInLinkCode = "InLinkCode";
constexpr const char* kOutLinkCode = "OutLinkCode";
constexpr const char* kInAngle = "InAngle";
constexpr const char* kOutAngle = "OutAngle";
constexpr const char* kInLinkPaid = "InLinkPaid";
// The route search's own name for the same value; read when a section lacks the first.
constexpr const char* kSearchInLinkPaid = "GetInLinkPaid";
constexpr const char* kIsNode = "IsNode";
constexpr const char* kIsFixed = "IsFixed";
constexpr const char* kCalc = "Calc";

// The attributes of one node on their way from a section's bag to the map. The initial values
// matter: nodes inside a section are given them as they stand, apart from the two link codes.
struct SectionValues {
    std::string name;
    // Tells a section with an empty name, which sets an empty string, from a node inside a
    // section, which gets a null name.
    bool hasName = false;
    // With these values a node inside a section is neither a node nor fixed, has sound code -1 and
    // is marked for calculation to the next node.
    int32_t facil = 0, sound = -1, inLink = 0, outLink = 0, inAngle = 0, outAngle = 0, inPaid = 0, isNode = 0,
            isFixed = 0, calc = 1;
};

// The keys must stay the same as those in readSection; a key changed in one place would be written
// but no longer read.
void writeSection(corebag::ICoreBag& bag, const CMomRouteNode& node) {
    const char* name = node.GetName();
    writeKey(bag, routekey::Name, com::Variant(name));
    writeKey(bag, kFacilCode, node.GetFacil());
    writeKey(bag, kSoundCode, int32_t(node.GetSoundCode()));
    writeKey(bag, kInLinkCode, node.GetInLinkCode());
    writeKey(bag, kOutLinkCode, node.GetOutLinkCode());
    writeKey(bag, kInAngle, node.GetInAngle());
    writeKey(bag, kOutAngle, node.GetOutAngle());
    writeKey(bag, kInLinkPaid, int32_t(node.GetInLinkPaid()));
    writeKey(bag, kIsNode, int32_t(node.IsNode() ? 1 : 0));
    writeKey(bag, kIsFixed, int32_t(node.IsFixed()));
    writeKey(bag, kCalc, int32_t(node.IsToBeCalcToNextNode()));
}

// Collects all values before applySection runs, so a read that raises leaves the map node's
// attributes unchanged.
SectionValues readSection(corebag::ICoreBag& bag) {
    SectionValues v;
    v.name = readKey(bag, routekey::Name).toString();
    v.hasName = true;
    v.facil = readKey(bag, kFacilCode).toInt32();
    v.sound = readKey(bag, kSoundCode).toInt32();
    v.inLink = readKey(bag, kInLinkCode).toInt32();
    v.outLink = readKey(bag, kOutLinkCode).toInt32();
    v.inAngle = readKey(bag, kInAngle).toInt32();
    v.outAngle = readKey(bag, kOutAngle).toInt32();
    com::Variant paid = readKey(bag, kInLinkPaid);
    // The second key counts just when the first gives an empty variant; a 0 under the first key is
    // a real answer and stands.
    if (paid.isEmpty()) paid = readKey(bag, kSearchInLinkPaid);
    v.inPaid = paid.toInt32();
    v.isNode = readKey(bag, kIsNode).toInt32();
    v.isFixed = readKey(bag, kIsFixed).toInt32();
    v.calc = readKey(bag, kCalc).toInt32();
    return v;
}

// Sets all the attributes in SectionValues, defaults included. The position and the match flag are
// left to the caller.
void applySection(CMomRouteNode& node, const SectionValues& v) {
    node.SetName(v.hasName ? v.name.c_str() : nullptr);
    node.SetFacil(v.facil);
    node.SetSoundCode(v.sound);
    node.SetInLinkCode(v.inLink);
    node.SetOutLinkCode(v.outLink);
    node.SetInAngle(v.inAngle);
    node.SetOutAngle(v.outAngle);
    node.SetInLinkPaid(v.inPaid);
    node.SetIsNode(v.isNode);
    node.SetIsFixed(v.isFixed);
    node.SetToBeCalcToNextNode(v.calc);
}

// The route behind a route spot; null for a spot that wraps anything else. Hold the map lock.
CMomRoute* routeOf(com::IDispatch* spot) {
    auto access = com::Ptr<com::IDispatch>(spot).query<chartview::ISpotObjectAccess>();
    if (!access) return nullptr;
    CMomObject* object = access->mapObject();
    // This name comparison is what makes the cast below valid, since the spot may wrap another
    // kind of map object.
    if (!object || object->GetMomName() != CMomRoute::GetStaticName()) return nullptr;
    return static_cast<CMomRoute*>(object);
}

// The index counts from 0 over the whole route, not within a section. An index out of range, an
// absent point and a point that is no route node all give null, which both route conversions turn
// into failure.
CMomRouteNode* nodeOf(CMomRoute& route, int32_t index) {
    if (index < 0 || index >= route.GetPointCount()) return nullptr;
    CMomPoint* point = route[index];
    return point && point->IsRoute() ? static_cast<CMomRouteNode*>(point) : nullptr;
}

// A failed count raises instead of coming back as 0, so it cannot pass for an empty list.
int32_t countOf(corebag::IObjectCollection& list) {
    int32_t count = 0;
    com::check(list.get_Count(&count));
    return count;
}

}  // namespace

// ---- tracks

bool MakeTrackSpot(const CTrackLog* log, com::Ptr<com::IDispatch>& out) {
    try {
        // Point 0 is read below without another test, so an empty log has to leave here.
        if (!log || log->GetCount() <= 0) return false;
        auto spot = create<com::IDispatch>(chartview::kSpotObjectProgId);
        CTrackPoint newest;
        // Index 0 is the newest point here, while the loop below asks for points from the oldest
        // on. The label and position therefore belong to the last pair of the array.
        log->GetPoint(newest, 0);
        SYSTEMTIME st;
        newest.GetTime(st);
        char label[64];
        // Commas separate the time, and its fields are padded with zeros: hour 8, minute 5, second
        // 9 becomes 08,05,09.
        std::snprintf(label, sizeof label, "%04d/%02d/%02d %02d,%02d,%02d", st.year, st.month, st.day, st.hour,
                      st.minute, st.second);
        put(spot.get(), S::Longitude, newest.x);
        put(spot.get(), S::Latitude, newest.y);
        put(spot.get(), S::Label, label);
        put(spot.get(), S::EdgeBegin, int32_t(chartview::lumvixEdgeEllipse));
        put(spot.get(), S::EdgeEnd, int32_t(chartview::lumvixEdgeNone));
        put(spot.get(), S::EdgeBeginWidth, kTrackEdgeSize);
        put(spot.get(), S::EdgeBeginHeight, kTrackEdgeSize);
        put(spot.get(), S::FillStyle, int32_t(chartview::lumvixFillStyleSolid));

        std::vector<int32_t> values;
        const long count = log->GetCount();
        values.reserve(static_cast<std::size_t>(count) * 2);
        // LoadTrackFromSpot appends in array order, so writing the oldest point first keeps the
        // log's order across a save and a load.
        for (long i = 0; i < count; ++i) {
            CTrackPoint p;
            log->GetPointFromOldest(p, i);
            values.push_back(p.x);
            values.push_back(p.y);
        }
        // A refused list is reported as a false result, so it is tested here and not left to the
        // catch below.
        if (!com::call(spot.get(), S::CreatePolypoints, coordinatesFrom(values)).toBool()) return false;
        out = std::move(spot);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadTrackFromSpot(com::IDispatch* spot, CTrackLog* log) {
    try {
        if (!spot || !log) return false;
        com::Variant object = com::call(spot, S::GetObject);
        // The type is tested as a bit, since the array flag is combined with the element type.
        // Anything refused here leaves the log as it was.
        if (!(object.type() & com::VT_ARRAY) || !object.parray) return false;
        const com::SafeArray array = com::SafeArray::copyOf(object.parray);
        const int32_t first = array.lowerBound();
        // Bounds come from the array, which need not start at 0. With lower bound 1 and five
        // elements, end is 6: pairs start at 1 and 3, and the element at 5 stays unread.
        const int32_t end = first + static_cast<int32_t>(array.size());
        // Pairs only while both halves exist: a trailing single element is left alone.
        for (int32_t i = first; i + 1 < end; i += 2) {
            CTrackPoint point;
            point.x = array.at(i).toInt32();
            point.y = array.at(i + 1).toInt32();
            log->AddPoint(point);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- routes

bool ApplyTripConditions(com::IUnknown* route, CMomRoute* mapRoute) {
    try {
        if (!route || !mapRoute) return false;
        auto bag = com::Ptr<com::IUnknown>(route).query<corebag::ICoreBag>();
        if (!bag) return false;
        MapLock lock(*GetGlobalSyncObject());
        TKPathCond& cond = mapRoute->GetPathCond();
        for (const Condition& c : conditions()) {
            com::Variant value = readKey(*bag, c.key);
            // The conversion works in place, so lVal below may be read just because this test
            // succeeded.
            if (com::FAILED(value.tryChangeType(com::VT_I4))) {
                c.set(cond, c.pathFallback);
                continue;
            }
            // A number without a row sets nothing, and the path condition keeps what it had: Ferry
            // 1 stores 3 and Ferry 2 stores 0, but Ferry 5 changes nothing.
            for (const ConditionRow& row : c.rows)
                if (row.trip == value.lVal) c.set(cond, row.path);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool MakeTripObjectFromRouteSpot(com::IDispatch* spot, com::Ptr<com::IUnknown>& out) {
    try {
        if (!spot) return false;
        auto trip = create<corebag::IObjectCollection2>(kTripObjectProgId);
        auto tripBag = bagOf(trip.get());
        MapLock lock(*GetGlobalSyncObject());
        CMomRoute* route = routeOf(spot);
        if (!route) return false;
        const TKPathCond& cond = route->GetPathCond();
        for (const Condition& c : conditions()) writeKey(*tripBag, c.key, tripValueOf(c, c.get(cond)));

        // The node list of the section being filled; null until the first node or fixed point is
        // met.
        com::Ptr<tripobj::INodeCollection2> current;
        const int32_t count = route->GetPointCount();
        for (int32_t i = 0; i < count; ++i) {
            CMomRouteNode* node = nodeOf(*route, i);
            if (!node) return false;
            // For the points node, plain, fixed, plain, plain, sections open at the first and
            // third point and receive two and three nodes. The opening point is itself added to
            // its new section below.
            if (node->IsNode() || node->IsFixed()) {
                auto section = create<com::IUnknown>(kRouteSectionProgId);
                writeSection(*bagOf(section.get()), *node);
                com::Ptr<tripobj::INodeCollection2> nodes;
                com::check(section->QueryInterface(tripobj::INodeCollection2::iid, nodes.putVoid()));
                com::check(trip->AddTail(section.get()));
                current = std::move(nodes);
            }
            if (!current) return false;  // the route does not begin at a node
            // These three fields are all that is passed on for a point inside a section. Its
            // angles or sound code, for example, are not carried over, and the opposite conversion
            // fills them from the SectionValues defaults.
            tripobj::ROUTENODE r;
            r.Longitude = node->x;
            r.Latitude = node->y;
            r.MatchTheCross = node->IsToBeMatchTheCross() ? com::VARIANT_TRUE : com::VARIANT_FALSE;
            com::check(current->Add(r));
        }
        out = trip;
        return true;
    } catch (...) {
        return false;
    }
}

// Works in two passes. The first counts the nodes of all sections so that the spot can be given a
// route of its final length; the second fills that route's nodes in place.
bool MakeRouteSpotFromTripObject(com::IUnknown* route, com::Ptr<com::IDispatch>& out) {
    try {
        if (!route) return false;
        auto spot = create<com::IDispatch>(chartview::kSpotObjectProgId);
        com::Ptr<corebag::IObjectCollection> sections;
        com::check(route->QueryInterface(corebag::IObjectCollection::iid, sections.putVoid()));

        // Every section with its nodes, read once.
        const int32_t sectionCount = countOf(*sections);
        std::vector<com::Ptr<com::IUnknown>> items;
        std::vector<com::Ptr<tripobj::INodeCollection>> nodeLists;
        int32_t total = 0;
        // These collections count from 1, unlike the route's points in nodeOf.
        for (int32_t s = 1; s <= sectionCount; ++s) {
            com::Ptr<com::IUnknown> item;
            com::check(sections->get_Item(s, item.put()));
            com::Ptr<tripobj::INodeCollection> nodes;
            com::check(item->QueryInterface(tripobj::INodeCollection::iid, nodes.putVoid()));
            int32_t n = 0;
            com::check(nodes->get_Count(&n));
            total += n;
            items.push_back(std::move(item));
            nodeLists.push_back(std::move(nodes));
        }
        // Sections of three and two nodes give a total of 5, so ten zeros go in. They serve to
        // bring the nodes into being; the real positions are written in the last loop.
        if (!com::call(spot.get(), S::CreateRoute, coordinatesFrom(std::vector<int32_t>(std::size_t(total) * 2, 0)))
                 .toBool())
            return false;

        // Both front() below and the spot's position need a first section.
        if (nodeLists.empty()) return false;
        tripobj::ROUTENODE first;
        com::check(nodeLists.front()->get_Item(1, &first));
        put(spot.get(), S::Longitude, first.Longitude);
        put(spot.get(), S::Latitude, first.Latitude);
        put(spot.get(), S::Label, readKey(*bagOf(route), routekey::Name).toString());

        put(spot.get(), S::EdgeBegin, int32_t(chartview::lumvixEdgeEllipse));
        put(spot.get(), S::EdgeEnd, int32_t(chartview::lumvixEdgeNone));
        put(spot.get(), S::EdgeBeginWidth, kRouteEdgeSize);
        put(spot.get(), S::EdgeBeginHeight, kRouteEdgeSize);
        put(spot.get(), S::ForeColor, kRouteLineColor);
        put(spot.get(), S::LineColor, kRouteLineColor);
        put(spot.get(), S::BackColor, kRouteBackColor);
        put(spot.get(), S::FillStyle, int32_t(chartview::lumvixFillStyleSolid));
        put(spot.get(), S::DrawWidth, kRouteDrawWidth);
        put(spot.get(), S::LabelVisible, false);

        // Held until the function returns, because the map route and its nodes are used through
        // plain pointers all that time.
        MapLock lock(*GetGlobalSyncObject());
        CMomRoute* mapRoute = routeOf(spot.get());
        if (!mapRoute) return false;
        ApplyTripConditions(route, mapRoute);

        // Runs on across the sections while k starts again at 1 in each. After a first section of
        // three nodes, k = 1 of the second is index 3.
        int32_t index = 0;
        for (std::size_t s = 0; s < items.size(); ++s) {
            int32_t n = 0;
            com::check(nodeLists[s]->get_Count(&n));
            SectionValues head;
            if (n > 0) head = readSection(*bagOf(items[s].get()));
            // A section begins at a node whatever its bag says: the route search writes "IsNode",
            // a straight route and the navigation core's routes do not, and a head that is no node
            // (a fixed point counts only on a node) would be read back as part of the section
            // before it, or leave the route beginning nowhere.
            head.isNode = 1;
            SectionValues others;
            // Nodes inside the section lie on the link by which its head is left: a head with out
            // link 12 gives them 12 as both in link and out link.
            others.inLink = others.outLink = head.outLink;
            for (int32_t k = 1; k <= n; ++k) {
                CMomRouteNode* node = nodeOf(*mapRoute, index);
                if (!node) return false;
                applySection(*node, k == 1 ? head : others);
                tripobj::ROUTENODE r;
                com::check(nodeLists[s]->get_Item(k, &r));
                node->x = r.Longitude;
                node->y = r.Latitude;
                // VARIANT_TRUE is -1, so the flag is reduced to 1 or 0 before it is stored.
                node->SetToBeMatchTheCross(r.MatchTheCross ? 1 : 0);
                ++index;
            }
        }
        out = std::move(spot);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace navpilot
