/*
 * Creates and fills the property bags that stand for a route being edited, and turns a list of
 * them into a route object without a search. Every bag access goes through bagOf, which turns an
 * object into its ICoreBag or throws, and then through readKey, writeKey or copyKey, which pass
 * over the result of the single read or write. A node bag is built in layers: CreateNodeBag writes
 * name and place, and CreateRoutePointBag adds the position on the route that ReadRoutePointBag
 * later takes back out. No state is kept between calls.
 */
#include "navpilot/core/route_point_bags.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/navi_error.h"
#include "navpilot/core/route_bag_access.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "tripobj/tripobj_interfaces.h"

namespace navpilot {

namespace {

// Servers may be in-process, handlers or local servers; whichever the class registry offers.
template <class I>
com::Ptr<I> create(const char* progId) {
    return com::tryCreateInstance<I>(progId, com::CLSCTX_THIS_MACHINE);
}

// For callers that have no empty result to hand back: failure leaves as an exception, where create
// gives a null pointer to test.
template <class I>
com::Ptr<I> createOrThrow(const char* progId) {
    return com::createInstance<I>(progId, com::CLSCTX_THIS_MACHINE);
}

// The write happens whatever the read gave, so a key the source lacks is still written to the
// destination, as an empty value.
void copyKey(corebag::ICoreBag& from, corebag::ICoreBag& to, const char* key) {
    com::Variant value = readKey(from, key);
    to.Write(key, &value);
}

}  // namespace

// ---- access shared with the holder

com::Ptr<corebag::ICoreBag> bagOf(com::IUnknown* object) {
    if (!object) throw com::OleException(com::E_POINTER);
    com::Ptr<corebag::ICoreBag> bag;
    const com::HRESULT hr = object->QueryInterface(corebag::ICoreBag::iid, bag.putVoid());
    // A missing interface and a success that delivers no pointer both become E_POINTER; any other
    // failure keeps its own result through check.
    if (hr == com::E_NOINTERFACE || (com::SUCCEEDED(hr) && !bag)) throw com::OleException(com::E_POINTER);
    com::check(hr);
    return bag;
}

com::Variant readKey(corebag::ICoreBag& bag, const char* key) {
    com::Variant value;  // every read starts empty: a bag that fails leaves "not there"
    bag.Read(key, value.put(), nullptr);
    return value;
}

void writeKey(corebag::ICoreBag& bag, const char* key, com::Variant value) {
    bag.Write(key, &value);
}

// ---- lists and conditions

com::Ptr<com::IUnknown> CreateObjectCollection() {
    auto list = create<com::IUnknown>(kObjectCollectionProgId);
    if (list) SetDefaultConditions(list.get());
    return list;
}

bool SetDefaultConditions(com::IUnknown* object) {
    auto bag = bagOf(object);
    // The casts matter: they store the enum values as 32-bit integers, the type the list's
    // condition keys are meant to have.
    writeKey(*bag, routekey::Highway, int32_t(pathfinder::CONDITION_HIGHWAY_PRIOR));
    writeKey(*bag, routekey::Public, int32_t(pathfinder::CONDITION_PUBLIC_WIDTH));
    writeKey(*bag, routekey::Ferry, int32_t(pathfinder::CONDITION_FERRY_UNUSE));
    writeKey(*bag, routekey::Hier, int32_t(pathfinder::CONDITION_HIER_DEFAULT));
    writeKey(*bag, routekey::Rest, int32_t(pathfinder::CONDITION_REST_DEFAULT));
    return true;
}

bool CopyConditions(com::IUnknown* source, com::IUnknown* destination) {
    // Both bags are resolved before the first key is copied, so an unusable destination throws
    // with nothing written.
    auto from = bagOf(source);
    auto to = bagOf(destination);
    for (const char* key : kRouteConditionKeys) copyKey(*from, *to, key);
    return true;
}

// ---- node bags

com::Ptr<com::IUnknown> CreateNodeBag(std::string_view name, CNaviPoint point, bool temporary) {
    auto object = create<com::IUnknown>(kCoreBagObjectProgId);
    // Returned before bagOf, which would throw on null; callers see an empty pointer instead.
    if (!object) return object;
    auto bag = bagOf(object.get());
    writeKey(*bag, routekey::Name, com::Variant(name));
    writeKey(*bag, routekey::Longitude, point.x);
    writeKey(*bag, routekey::Latitude, point.y);
    // A lasting point gets no TEMPNODE key at all, rather than one with the value 0.
    if (temporary) writeKey(*bag, routekey::TempNode, int32_t(1));
    return object;
}

com::Ptr<corebag::ICoreBag> CreateRoutePointBag(const CNaviPointEx& position, std::string_view name, bool temporary) {
    // Only the x and y of the position pass into the CNaviPoint parameter, so its node index and
    // distance are written separately below.
    auto object = CreateNodeBag(name, position, temporary);
    if (!object) return nullptr;
    auto bag = bagOf(object.get());
    writeKey(*bag, routekey::RoutePoint, int32_t(1));
    writeKey(*bag, routekey::DistanceFromNodeStart, position.nodeDistance);
    writeKey(*bag, routekey::NodeIndex, position.nodeIndex);
    return bag;
}

CNaviPointEx ReadRoutePointBag(corebag::ICoreBag* bag) {
    if (!bag) throw com::OleException(com::E_POINTER);
    // The marker's type decides, not its value: a ROUTEPOINT of 0 still counts, while a plain node
    // bag gives the default record.
    if (readKey(*bag, routekey::RoutePoint).type() != com::VT_I4) return {};
    CNaviPointEx position;
    position.x = readKey(*bag, routekey::Longitude).toInt32();
    position.y = readKey(*bag, routekey::Latitude).toInt32();
    position.nodeIndex = readKey(*bag, routekey::NodeIndex).toInt32();
    position.nodeDistance = readKey(*bag, routekey::DistanceFromNodeStart).toInt32();
    return position;
}

com::Ptr<com::IUnknown> CopyNodeBag(com::IUnknown* source, bool asSpot) {
    auto from = bagOf(source);
    auto object = createOrThrow<com::IUnknown>(asSpot ? chartview::kSpotObjectProgId : kCoreBagObjectProgId);
    auto to = bagOf(object.get());
    for (const char* key : {routekey::Name, routekey::Longitude, routekey::Latitude, routekey::Icon})
        copyKey(*from, *to, key);
    return object;
}

// ---- a route without a search

com::Ptr<corebag::IObjectCollection2> BuildStraightRoute(com::IUnknown* routePoints) {
    if (!routePoints) throw com::OleException(com::E_POINTER);
    com::Ptr<corebag::IObjectCollection> points;
    const com::HRESULT hr = routePoints->QueryInterface(corebag::IObjectCollection::iid, points.putVoid());
    if (hr == com::E_NOINTERFACE) throw com::OleException(com::E_POINTER);
    com::check(hr);

    auto route = create<corebag::IObjectCollection2>(kTripObjectProgId);
    if (!route) throw NaviError(0);
    int32_t count = 0;
    com::check(points->get_Count(&count));
    // Items count from 1: a list of three points reads items 1, 2 and 3. An empty list yields a
    // route without sections.
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> item;
        com::check(points->get_Item(i, item.put()));
        auto bag = item.query<corebag::ICoreBag>();
        if (!bag) throw NaviError(1);
        auto section = create<com::IUnknown>(kRouteSectionProgId);
        if (!section) throw NaviError(2);
        auto sectionBag = bagOf(section.get());
        for (const char* key : {routekey::Name, routekey::Longitude, routekey::Latitude})
            copyKey(*bag, *sectionBag, key);

        // The section's bag received the coordinates as stored; the node needs plain integers, so
        // they are read again and converted.
        tripobj::ROUTENODE node;
        node.Longitude = readKey(*bag, routekey::Longitude).toInt32();
        node.Latitude = readKey(*bag, routekey::Latitude).toInt32();
        node.MatchTheCross = com::VARIANT_TRUE;
        com::Ptr<tripobj::INodeCollection2> nodes;
        com::check(section->QueryInterface(tripobj::INodeCollection2::iid, nodes.putVoid()));
        com::check(nodes->Add(node));
        // Appended only once its node is in. If any point fails, the exception releases the local
        // route, so the caller never gets a partial one.
        com::check(route->AddTail(section.get()));
    }
    return route;
}

}  // namespace navpilot
