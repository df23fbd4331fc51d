/*
 * Turns a computed route into the trip object handed to the caller. MakeTripObject creates the
 * trip through its registered class, copies the question's conditions and walks the points in
 * order, opening a section at each fixed or node point and adding every point to the section open
 * at that time. Failures are thrown as exceptions rather than returned, so the caller gets a
 * complete trip or none.
 */
#include "pathfinder/route_answer.h"

#include "geostore/geometry/mom_point.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathfinder/route_conditions.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "tripobj/tripobj_interfaces.h"

#include <utility>

namespace pathfinder {

using com::IUnknown;
using com::FAILED;
using com::Ptr;
using com::Variant;
using corebag::ICoreBag;
using corebag::IObjectCollection2;

namespace {

constexpr const char* kTripObjectProgId = "qRC.Cartix.Route.TripObject.5";
constexpr const char* kRouteSectionProgId = "qRC.Cartix.Route.RouteSection.5";
// In-process server and handler, local and remote server: whatever serves the class.
constexpr uint32_t kAnyContext = 0x17;

template <class I>
Ptr<I> createByProgId(const char* progId) {
    // Looks the class up by its registered name, so the class must be registered on the machine; a
    // failed lookup or creation throws.
    com::CLSID clsid;
    com::check(com::CLSIDFromProgID(progId, &clsid));
    Ptr<I> object;
    com::check(com::CoCreateInstance(clsid, nullptr, kAnyContext, I::iid, object.putVoid()));
    return object;
}

// The value is taken by copy because Write wants the address of a variant.
void writeValue(ICoreBag& bag, const char* name, Variant value) { com::check(bag.Write(name, &value)); }

// The section values of the point that begins a section.
void writeSectionValues(ICoreBag& bag, const CMomPoint& point, const CMomLongPoint& position) {
    // A point may be a route node, a road point or neither, so either cast can give null. Values
    // the point's type does not offer are written as 0 or empty text, so a section holds the same
    // set of names whatever its point is.
    const auto* node = dynamic_cast<const CMomRouteNode*>(&point);
    const auto* road = dynamic_cast<const CMomRoadPoint256*>(&point);
    // Gives an integer 1 or 0, so that the bag stores a 32-bit number and not a boolean.
    auto flag = [](bool on) { return int32_t{on ? 1 : 0}; };
    writeValue(bag, "Name", Variant(answerName(node ? node->GetName() : nullptr)));
    writeValue(bag, "Longitude", Variant(position.GetX()));
    writeValue(bag, "Latitude", Variant(position.GetY()));
    writeValue(bag, "FacilCode", Variant(node ? node->GetFacil() : int32_t{0}));
    writeValue(bag, "SoundCode", Variant(node ? node->GetSoundCode() : int32_t{0}));
    writeValue(bag, "InLinkCode", Variant(node ? node->GetInLinkCode() : int32_t{0}));
    // The one value with a second source: a road point that is not a route node supplies its road
    // type here.
    writeValue(bag, "OutLinkCode", Variant(node ? node->GetOutLinkCode() : road ? road->GetRoadType() : int32_t{0}));
    writeValue(bag, "InAngle", Variant(node ? node->GetInAngle() : int32_t{0}));
    writeValue(bag, "OutAngle", Variant(node ? node->GetOutAngle() : int32_t{0}));
    writeValue(bag, "GetInLinkPaid", Variant(flag(node && node->GetInLinkPaid())));
    writeValue(bag, "IsNode", Variant(flag(point.IsNode())));
    writeValue(bag, "IsFixed", Variant(flag(node && node->IsFixed())));
    writeValue(bag, "Calc", Variant(flag(node && node->IsToBeCalcToNextNode())));
}

}  // namespace

std::string answerName(const char* name) {
    if (!name) return {};
    const std::string_view text(name);
    // UTF-8 is tried first, and other bytes are read as code page 932. The bytes 83 65 cannot
    // start a UTF-8 character, so they are decoded as "テ"; plain ASCII comes out the same either
    // way.
    if (text::isWellFormedUtf8(text)) return std::string(text);
    return text::cp932ToUtf8(text, u'?');
}

Ptr<IUnknown> MakeTripObject(IUnknown* input, const CMomRoute& result) {
    auto trip = createByProgId<IUnknown>(kTripObjectProgId);
    auto tripBag = trip.query<ICoreBag>();
    auto tripSections = trip.query<IObjectCollection2>();
    if (!tripBag || !tripSections) throw com::OleException(com::E_NOINTERFACE);

    auto inputBag = Ptr<IUnknown>(input).query<ICoreBag>();
    for (RouteCondition condition : kRouteConditions) {
        Variant value;
        // A failed read is cleared and still written, so the trip holds every condition name, with
        // an empty value where the question had none.
        if (inputBag && FAILED(inputBag->Read(conditionName(condition), value.put(), nullptr))) value.clear();
        writeValue(*tripBag, conditionName(condition), std::move(value));
    }

    // The section that receives nodes, kept across the loop. For points A (fixed), b, c, D
    // (fixed), the first section gets A, b and c, and the second gets D.
    Ptr<tripobj::INodeCollection2> current;
    const int32_t count = result.GetPointCount();
    for (int32_t i = 0; i < count; ++i) {
        const CMomPoint* point = result[i];
        const auto* position = dynamic_cast<const CMomLongPoint*>(point);
        // Also catches a null point, since the cast of null is null; the IsNode call below relies
        // on that.
        if (!position) throw com::OleException(com::E_UNEXPECTED);
        const auto* node = dynamic_cast<const CMomRouteNode*>(point);
        if ((node && node->IsFixed()) || point->IsNode()) {
            auto section = createByProgId<IUnknown>(kRouteSectionProgId);
            auto sectionBag = section.query<ICoreBag>();
            current = section.query<tripobj::INodeCollection2>();
            if (!sectionBag || !current) throw com::OleException(com::E_NOINTERFACE);
            writeSectionValues(*sectionBag, *point, *position);
            // Added while still without nodes; they follow through current, which refers to this
            // same section.
            com::check(tripSections->AddTail(section.get()));
        }
        // A route whose first point begins no section has nowhere to put it.
        if (!current) throw com::OleException(com::E_UNEXPECTED);
        const bool match = node && node->IsToBeMatchTheCross();
        com::check(current->Add(
            tripobj::ROUTENODE{position->GetX(), position->GetY(), match ? com::VARIANT_TRUE : com::VARIANT_FALSE}));
    }
    return trip;
}

}  // namespace pathfinder
