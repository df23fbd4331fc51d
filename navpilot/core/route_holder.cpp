/*
 * Builds and edits lists of route points held as COM collections, each point a property bag and
 * the route conditions kept on the list itself. The insert methods turn a position on the guided
 * route into a leg and hand it to RebuildFrom, which puts the new points first, copies the
 * source's remaining points through CopyRoutePoints, carries the conditions over and attaches the
 * result to the destination. Lists are filled before a holder takes them, so an exception halfway
 * leaves the holders as they were. Collection items count from 1 while the indexes passed to these
 * methods count from 0.
 */
#include "navpilot/core/route_holder.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/navi_error.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "platform/com/exceptions.h"

#include <QLoggingCategory>

#include <cstdio>

namespace navpilot {

namespace {

// The info threshold keeps debug output off by default, so DumpRoutePoints returns at once unless
// logging rules enable this category.
Q_LOGGING_CATEGORY(lcRoutePoints, "torvek.navpilot.routepoints", QtInfoMsg)

constexpr const char* kReturnPointName = "復帰地点";
constexpr const char* kCurrentPositionName = "現在位置";

// Null when the collection cannot be created or lacks the interface. Callers decide what that
// means: BuildFromGuideRoute raises, the others return false.
com::Ptr<corebag::IObjectCollection2> newList() {
    auto object = CreateObjectCollection();
    return object ? object.query<corebag::IObjectCollection2>() : nullptr;
}

int32_t countOf(corebag::IObjectCollection& list) {
    int32_t count = 0;
    com::check(list.get_Count(&count));
    return count;
}

// The index goes to get_Item unchanged, so it counts from 1; callers holding a 0-based index add 1
// first.
com::Ptr<com::IUnknown> itemOf(corebag::IObjectCollection& list, int32_t index) {
    com::Ptr<com::IUnknown> item;
    com::check(list.get_Item(index, item.put()));
    return item;
}

// The conditions the source list carries; a condition it lacks keeps the new list's default.
void carryConditions(corebag::IObjectCollection* source, com::IUnknown* destination) {
    auto from = bagOf(source);
    auto to = bagOf(destination);
    for (const char* key : kRouteConditionKeys) {
        com::Variant value = readKey(*from, key);
        if (!value.isEmpty()) writeKey(*to, key, std::move(value));
    }
}

// The display form of a value that may not convert (the dump never raises).
std::string dumpText(const com::Variant& value) {
    com::Variant text;
    return com::FAILED(com::VariantChangeType(&text, &value, 0, com::VT_BSTR)) ? "?" : text.toString();
}

// A coordinate that does not convert prints as 0, so a 0 in the dump need not be a real position.
int32_t dumpNumber(const com::Variant& value) {
    com::Variant number;
    return com::FAILED(com::VariantChangeType(&number, &value, 0, com::VT_I4)) ? 0 : number.lVal;
}

}  // namespace

// ---- plain access

void CRouteHolder::Attach(com::IUnknown* list) {
    // The new reference is taken before the old one is dropped, so attaching the list already held
    // is harmless. A null argument empties the holder.
    com::Ptr<corebag::IObjectCollection2> held;
    if (list) {
        const com::HRESULT hr = list->QueryInterface(corebag::IObjectCollection2::iid, held.putVoid());
        if (com::FAILED(hr)) {
            collection = nullptr;
            if (hr == com::E_NOINTERFACE) return;
            throw com::OleException(hr);
        }
    }
    collection = std::move(held);
}

int32_t CRouteHolder::GetCount() const {
    if (!collection) throw com::OleException(com::E_POINTER);
    return countOf(*collection);
}

// Index 0 reads item 1. Both outputs are assigned only after all three reads have succeeded, so a
// raised error leaves them untouched too.
bool CRouteHolder::GetRoutePoint(int32_t index, std::string& name, CNaviPoint& point) const {
    if (!collection) return false;
    auto bag = bagOf(itemOf(*collection, index + 1).get());
    const int32_t x = readKey(*bag, routekey::Longitude).toInt32();
    const int32_t y = readKey(*bag, routekey::Latitude).toInt32();
    std::string text = readKey(*bag, routekey::Name).toString();
    point = CNaviPoint(x, y);
    name = std::move(text);
    return true;
}

// Unlike the edits, this writes into the held list itself, so every holder sharing that list sees
// the new name.
bool CRouteHolder::SetRouteName(std::string_view name) {
    auto bag = bagOf(collection.get());
    writeKey(*bag, routekey::Name, com::Variant(name));
    return true;
}

// ---- rebuilding

bool CRouteHolder::BuildFromGuideRoute(const CGuideRoute& route) {
    auto list = newList();
    if (!list) throw NaviError(0);
    CopyConditions(route.GetRoute(), list.get());
    const int32_t sections = route.GetSectionCount();
    for (int32_t s = 0; s < sections; ++s) {
        const CNaviPointEx start = route.GetItemPoint(s);
        const int32_t kind = route.ClassifyNode(start);
        // Section starts of any other kind add no point, so a point's index in the list can be
        // lower than its section's index.
        if (kind != kNodeStart && kind != kNodeStopover && kind != kNodeGoal) continue;
        auto bag = CreateNodeBag(route.GetSectionName(s), start, false);
        if (!bag) throw NaviError(1);
        com::check(list->AddTail(bag.get()));
    }
    collection = std::move(list);
    return true;
}

bool CRouteHolder::ConvertToSpots(CRouteHolder& destination) const {
    if (!collection) throw com::OleException(com::E_POINTER);
    auto list = newList();
    if (!list) return false;
    // The true argument asks for spot objects; CopyRoutePoints passes false to get node bags.
    for (int32_t i = 1; i <= countOf(*collection); ++i)
        com::check(list->AddTail(CopyNodeBag(itemOf(*collection, i).get(), true).get()));
    CopyConditions(collection.get(), list.get());
    destination.Attach(list.get());
    return true;
}

// ---- edits

bool CRouteHolder::InsertAtRoutePoint(const CRouteHolder& source, const CGuideRoute& route, com::IUnknown* first,
                                      corebag::ICoreBag* routePointBag, CRouteHolder& destination) {
    // With points start, A, B, goal and a position between A and B, the leg is 1, and the new list
    // is first, B, goal.
    const int32_t leg = route.GetWaypointIndexAt(ReadRoutePointBag(routePointBag));
    return RebuildFrom(source, first, leg, nullptr, destination);
}

bool CRouteHolder::InsertNodeAtRoutePoint(const CRouteHolder& source, const CGuideRoute& route,
                                          com::IUnknown* first, corebag::ICoreBag* routePointBag,
                                          com::IUnknown* second, CRouteHolder& destination) {
    const int32_t leg = route.GetWaypointIndexAt(ReadRoutePointBag(routePointBag));
    return RebuildFrom(source, first, leg, second, destination);
}

bool CRouteHolder::InsertReturnPoint(const CRouteHolder& source, const CGuideRoute& route, com::IUnknown* first,
                                     corebag::ICoreBag* routePointBag, CRouteHolder& destination) {
    const CNaviPointEx position = ReadRoutePointBag(routePointBag);
    const int32_t leg = route.GetWaypointIndexAt(position);
    // Without the return point the new route would skip the rejoining place: no list rather
    // than a different one.
    auto returnPoint = CreateRoutePointBag(route.GetNextItemPoint(position), kReturnPointName, true);
    // The return point goes in as the second point, right after first. Being temporary, it is
    // dropped when a later rebuild uses this list as its source.
    if (!returnPoint) return false;
    return RebuildFrom(source, first, leg, returnPoint.get(), destination);
}

bool CRouteHolder::InsertCurrentPosition(const CRouteHolder& source, const CGuideRoute& route,
                                         const CNaviPointEx& position, CRouteHolder& destination) {
    // The point is temporary, so repeated rerouting does not pile up old positions: each rebuild
    // drops the previous one and puts the new one in front.
    auto first = CreateNodeBag(kCurrentPositionName, position, true);
    if (!first) return false;
    return RebuildFrom(source, first.get(), route.GetWaypointIndexAt(position), nullptr, destination);
}

// ---- building blocks

bool CRouteHolder::RebuildFrom(const CRouteHolder& source, com::IUnknown* first, int32_t leg, com::IUnknown* second,
                               CRouteHolder& destination) {
    auto list = newList();
    if (!list) return false;
    com::check(list->AddTail(first));
    if (second) com::check(list->AddTail(second));
    // The leg's own point is already behind the car, so copying starts one after it: leg 1 starts
    // at index 2, leg -1 at index 0 and takes the whole list.
    CopyRoutePoints(leg + 1, kToEnd, source.collection.get(), list.get());
    // The user's highway and ferry choices survive rerouting and every insertion.
    carryConditions(source.collection.get(), list.get());
    // Attached only after the source has been read for the last time, which is what lets source
    // and destination be the same holder.
    destination.Attach(list.get());
    DumpRoutePoints(list.get());
    return true;
}

bool CRouteHolder::CopyRoutePoints(int32_t from, int32_t to, corebag::IObjectCollection* source,
                                   corebag::IObjectCollection2* destination) {
    if (!source || !destination) throw com::OleException(com::E_POINTER);
    // With kToEnd the count ends the loop, before i could overflow. A from beyond the last point
    // copies nothing and still returns true.
    for (int32_t i = from; i <= to && i < countOf(*source); ++i) {
        auto item = itemOf(*source, i + 1);
        // The value's type marks a temporary point, not its number: an integer of 0 also counts,
        // and a point without the key is kept.
        if (readKey(*bagOf(item.get()), routekey::TempNode).type() == com::VT_I4) continue;
        com::check(destination->AddTail(CopyNodeBag(item.get(), false).get()));
    }
    return true;
}

void CRouteHolder::DumpRoutePoints(corebag::IObjectCollection* list) {
    if (!list || !lcRoutePoints().isDebugEnabled()) return;
    int32_t count = 0;
    // Failures here skip the point or end the dump instead of going through com::check, so logging
    // does not break the rebuild that called it.
    if (com::FAILED(list->get_Count(&count))) return;
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> item;
        if (com::FAILED(list->get_Item(i, item.put()))) continue;
        auto bag = item.query<corebag::ICoreBag>();
        if (!bag) continue;
        // Two 32-bit numbers with signs and separators need at most 26 bytes with the terminator.
        // The name is joined outside the buffer, so its length does not matter.
        char line[64];
        std::snprintf(line, sizeof line, ", %d,%d", dumpNumber(readKey(*bag, routekey::Longitude)),
                      dumpNumber(readKey(*bag, routekey::Latitude)));
        qCDebug(lcRoutePoints).noquote() << QString::fromStdString(dumpText(readKey(*bag, routekey::Name)) + line);
    }
}

}  // namespace navpilot
