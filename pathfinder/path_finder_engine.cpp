#include "pathfinder/path_finder_engine.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_find2.h"
#include "pathfinder/path_error_map.h"
#include "pathfinder/route_conditions.h"
#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "platform/text/cp932.h"
#include "tripobj/tripobj_interfaces.h"

#include <new>
#include <utility>

namespace pathfinder {

using com::FAILED;
using com::HRESULT;
using com::Ptr;
using com::SUCCEEDED;
using com::Variant;
using corebag::ICoreBag;
using corebag::IObjectCollection;
using corebag::IObjectCollection2;

namespace {

const com::TypeLibInfo kPathFinderLib{LIBID_PATHFINDERLib, "PATHFINDERLib", "1.0"};

constexpr const char* kTripObjectProgId = "qRC.Cartix.Route.TripObject.5";
constexpr const char* kRouteSectionProgId = "qRC.Cartix.Route.RouteSection.5";
// In-process server and handler, local and remote server: whatever serves the class.
constexpr uint32_t kAnyContext = 0x17;

// Releases a map object's reference.
struct ReleaseRoute {
    void operator()(CMomRoute* route) const {
        if (route) route->Release();
    }
};
using RouteHolder = std::unique_ptr<CMomRoute, ReleaseRoute>;

bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (n >= s.size() - i) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        const char32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

template <class I>
Ptr<I> createByProgId(const char* progId) {
    com::CLSID clsid;
    com::check(com::CLSIDFromProgID(progId, &clsid));
    Ptr<I> object;
    com::check(com::CoCreateInstance(clsid, nullptr, kAnyContext, I::iid, object.putVoid()));
    return object;
}

void writeValue(ICoreBag& bag, const char* name, Variant value) { com::check(bag.Write(name, &value)); }

// The section values of the point that begins a section.
void writeSectionValues(ICoreBag& bag, const CMomPoint& point, const CMomLongPoint& position) {
    const auto* node = dynamic_cast<const CMomRouteNode*>(&point);
    const auto* road = dynamic_cast<const CMomRoadPoint256*>(&point);
    auto flag = [](bool on) { return int32_t{on ? 1 : 0}; };
    writeValue(bag, "Name", Variant(answerName(node ? node->GetName() : nullptr)));
    writeValue(bag, "Longitude", Variant(position.GetX()));
    writeValue(bag, "Latitude", Variant(position.GetY()));
    writeValue(bag, "FacilCode", Variant(node ? node->GetFacil() : int32_t{0}));
    writeValue(bag, "SoundCode", Variant(node ? node->GetSoundCode() : int32_t{0}));
    writeValue(bag, "InLinkCode", Variant(node ? node->GetInLinkCode() : int32_t{0}));
    writeValue(bag, "OutLinkCode", Variant(node ? node->GetOutLinkCode() : road ? road->GetRoadType() : int32_t{0}));
    writeValue(bag, "InAngle", Variant(node ? node->GetInAngle() : int32_t{0}));
    writeValue(bag, "OutAngle", Variant(node ? node->GetOutAngle() : int32_t{0}));
    writeValue(bag, "GetInLinkPaid", Variant(flag(node && node->GetInLinkPaid())));
    writeValue(bag, "IsNode", Variant(flag(point.IsNode())));
    writeValue(bag, "IsFixed", Variant(flag(node && node->IsFixed())));
    writeValue(bag, "Calc", Variant(flag(node && node->IsToBeCalcToNextNode())));
}

// Writes an automation out-argument: through its reference, or into the caller's variant that a
// VT_BYREF | VT_VARIANT argument pointed at.
void storeOut(com::VARIANT& slot, Variant value) {
    if (slot.vt & com::VT_BYREF) {
        com::check(com::detail::storeByRef(slot, std::move(value)));
    } else {
        com::VariantClear(&slot);
        value.detach(&slot);
    }
}

// The installed map data opened for one search, given back when it ends.
struct MapData {
    CMomIOWrap sources;
    TKControl* control = nullptr;
    std::unique_ptr<uint8_t[]> buffer;
};

}  // namespace

std::string routeNodeName(std::string_view utf8) {
    std::string sjis = text::utf8ToCp932(utf8, u'?');
    // A NUL would end the node's name early; Shift-JIS has no zero trail byte.
    for (char& c : sjis)
        if (c == '\0') c = '?';
    return text::cp932ToUtf8(sjis, u'?');
}

std::string answerName(const char* name) {
    if (!name) return {};
    const std::string_view text(name);
    if (isUtf8(text)) return std::string(text);
    return text::cp932ToUtf8(text, u'?');
}

HRESULT PathFinderEngine::updateRegistry(bool registering, const std::string& modulePath) {
    if (registering) return com::registerTypeLib(kPathFinderLib, modulePath);
    return com::unregisterTypeLib(kPathFinderLib);
}

PathFinderEngine::PathFinderEngine() = default;

PathFinderEngine::~PathFinderEngine() { releaseWorkingRoute(); }

void PathFinderEngine::releaseWorkingRoute() {
    if (CMomRoute* r = std::exchange(route_, nullptr)) r->Release();
}

std::unique_ptr<uint8_t[]> PathFinderEngine::allocateWorkBuffer(std::size_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

HRESULT PathFinderEngine::Search(IUnknown* input, IRouteSearchStatusCallback*, IUnknown** tripObject,
                                 int32_t* errorCode) {
    if (tripObject) *tripObject = nullptr;
    if (!tripObject || !errorCode) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    Ptr<IUnknown> answer;
    try {
        *errorCode = search(input, answer);
    } catch (...) {
        // What escapes the steps is a failure while building the answer (memory, a component).
        answer = nullptr;
        *errorCode = PATHERROR_UNKNOWN;
    }
    if (!answer) return com::E_FAIL;
    *tripObject = answer.detach();
    return com::S_OK;
}

void PathFinderEngine::searchLateBound(const Variant& input, const Variant&, Variant* tripObject,
                                       Variant* errorCode) {
    if (!tripObject || !errorCode) throw com::OleException(com::DISP_E_PARAMNOTOPTIONAL);
    Variant question;
    com::check(com::VariantCopyInd(&question, &input));
    IUnknown* in = question.vt == com::VT_UNKNOWN || question.vt == com::VT_DISPATCH ? question.punkVal : nullptr;
    Ptr<IUnknown> answer;
    int32_t code = 0;
    const HRESULT hr = Search(in, nullptr, answer.put(), &code);
    storeOut(*tripObject, Variant(answer.get()));
    storeOut(*errorCode, Variant(code));
    com::check(hr);
}

int32_t PathFinderEngine::search(IUnknown* input, Ptr<IUnknown>& answer) {
    Ptr<IObjectCollection> sections;
    if (input) input->QueryInterface(IObjectCollection::iid, sections.putVoid());
    if (!sections) return PATHERROR_SHORTBUFFER;
    if (!MakeMomRoute(sections.get())) {
        releaseWorkingRoute();
        return PATHERROR_SHORTBUFFER;
    }
    ReadPathConditions(input);
    return ComputeRoute(input, answer);
}

bool PathFinderEngine::MakeMomRoute(IObjectCollection* sections) {
    releaseWorkingRoute();
    try {
        auto* points = new CMomPointArray(CMomPointArray::plain, CMomPointArray::plain);
        points->AutoDelete(true);
        route_ = new CMomRoute(points, 0);
        int32_t count = 0;
        if (FAILED(sections->get_Count(&count))) return false;
        for (int32_t i = 1; i <= count; ++i) {
            Ptr<IUnknown> item;
            if (FAILED(sections->get_Item(i, item.put())) || !item) return false;
            auto bag = item.query<ICoreBag>();
            if (!bag) return false;
            Variant longitude, latitude, name;
            if (FAILED(bag->Read("Longitude", longitude.put(), nullptr)) ||
                FAILED(bag->Read("Latitude", latitude.put(), nullptr)) ||
                FAILED(bag->Read("Name", name.put(), nullptr)))
                return false;
            if (FAILED(longitude.tryChangeType(com::VT_I4)) || FAILED(latitude.tryChangeType(com::VT_I4)) ||
                FAILED(name.tryChangeType(com::VT_BSTR)))
                return false;
            auto* node = new CMomRouteNode();
            node->SetX(longitude.lVal);
            node->SetY(latitude.lVal);
            node->SetName(routeNodeName(com::bstrView(name.bstrVal)).c_str());
            node->SetIsFixed(1);
            points->Add(node);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void PathFinderEngine::ReadPathConditions(IUnknown* input) {
    auto bag = Ptr<IUnknown>(input).query<ICoreBag>();
    if (!bag || !route_) return;
    for (RouteCondition condition : kRouteConditions) {
        std::optional<int32_t> value;
        Variant v;
        if (SUCCEEDED(bag->Read(conditionName(condition), v.put(), nullptr)) &&
            SUCCEEDED(v.tryChangeType(com::VT_I4)))
            value = v.lVal;
        storePathCondition(route_->GetPathCond(), condition, value);
    }
}

int32_t PathFinderEngine::ComputeRoute(IUnknown* input, Ptr<IUnknown>& answer) {
    if (!route_ || route_->GetPointCount() < 2) return PATHERROR_SHORTBUFFER;
    const auto* first = dynamic_cast<const CMomLongPoint*>((*route_)[0]);
    if (!first) return PATHERROR_SHORTBUFFER;

    MapData map;
    try {
        if (!map.sources.Init()) return PATHERROR_UNKNOWN;
        map.control = map.sources.GetTKControl(kRealScale, first->GetX(), first->GetY());
    } catch (...) {
        return PATHERROR_UNKNOWN;
    }
    if (!map.control) return PATHERROR_RNOSTART;
    map.buffer = allocateWorkBuffer(kWorkBufferSize);
    if (!map.buffer) return PATHERROR_SHORTBUFFER;
    return runPathFinder(*map.control, map.buffer.get(), input, answer);
}

int32_t PathFinderEngine::runPathFinder(TKCtlCore& control, uint8_t* buffer, IUnknown* input,
                                        Ptr<IUnknown>& answer) {
    RouteHolder result;
    try {
        TKPathFind2 finder(control);
        finder.opSetWorkBuffer(static_cast<long>(kWorkBufferSize), buffer);
        const int folded = finder.opComputePath(route_).opGetErrorCode();
        if (folded != 0) return MapPathError(folded);
        result.reset(finder.opGetTripObject());
    } catch (...) {
        // Map files that change under the search raise the file exception.
        return PATHERROR_UNKNOWN;
    }
    if (!result) return PATHERROR_NOERROR;
    try {
        answer = MakeTripObject(input, *result);
    } catch (...) {
        answer = nullptr;
        return PATHERROR_UNKNOWN;
    }
    return PATHERROR_NOERROR;
}

Ptr<IUnknown> PathFinderEngine::MakeTripObject(IUnknown* input, const CMomRoute& result) {
    auto trip = createByProgId<IUnknown>(kTripObjectProgId);
    auto tripBag = trip.query<ICoreBag>();
    auto tripSections = trip.query<IObjectCollection2>();
    if (!tripBag || !tripSections) throw com::OleException(com::E_NOINTERFACE);

    auto inputBag = Ptr<IUnknown>(input).query<ICoreBag>();
    for (RouteCondition condition : kRouteConditions) {
        Variant value;
        if (inputBag && FAILED(inputBag->Read(conditionName(condition), value.put(), nullptr))) value.clear();
        writeValue(*tripBag, conditionName(condition), std::move(value));
    }

    Ptr<tripobj::INodeCollection2> current;
    const int32_t count = result.GetPointCount();
    for (int32_t i = 0; i < count; ++i) {
        const CMomPoint* point = result[i];
        const auto* position = dynamic_cast<const CMomLongPoint*>(point);
        if (!position) throw com::OleException(com::E_UNEXPECTED);
        const auto* node = dynamic_cast<const CMomRouteNode*>(point);
        if ((node && node->IsFixed()) || point->IsNode()) {
            auto section = createByProgId<IUnknown>(kRouteSectionProgId);
            auto sectionBag = section.query<ICoreBag>();
            current = section.query<tripobj::INodeCollection2>();
            if (!sectionBag || !current) throw com::OleException(com::E_NOINTERFACE);
            writeSectionValues(*sectionBag, *point, *position);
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
