/*
 * Runs a route search from question to answer. Search takes the lock, publishes the callback and
 * abort flag in members, and calls search, which builds route_ from the question's sections,
 * stores the path conditions on it and passes it to ComputeRoute. That opens the map data and work
 * buffer for one run, and runPathFinder computes the path and has MakeTripObject build the answer.
 * Each stage returns an error code and hands the route back separately; whether a route came back,
 * not the code, decides between S_OK and E_FAIL.
 */
#include "pathfinder/path_finder_engine.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_find2.h"
#include "pathfinder/path_error_map.h"
#include "pathfinder/route_answer.h"
#include "pathfinder/route_conditions.h"
#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "platform/text/cp932.h"

#include <algorithm>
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

// Writes an automation out-argument: through its reference, or into the caller's variant that a
// VT_BYREF | VT_VARIANT argument pointed at.
void storeOut(com::VARIANT& slot, Variant value) {
    // A by-reference slot is written through to the variable it points at. Any other slot is
    // overwritten, so its old content is cleared first or whatever it held would leak.
    if (slot.vt & com::VT_BYREF) {
        com::check(com::detail::storeByRef(slot, std::move(value)));
    } else {
        com::VariantClear(&slot);
        value.detach(&slot);
    }
}

// What a caller holds of a running search: Abort stops it.
class RouteSearching : public com::Object<RouteSearching, IRouteSearching> {
public:
    // Atomic because Abort may come from another thread while the path finder polls the flag
    // through the pointer in abort_.
    std::atomic<bool> aborted{false};
    std::atomic<int32_t> result{0};
    HRESULT Abort() override {
        aborted.store(true);
        return com::S_OK;
    }
    HRESULT Suspend() override { return com::E_NOTIMPL; }
    HRESULT Resume() override { return com::E_NOTIMPL; }
    // The error code so far: 0 while the search runs and after a search that succeeded.
    HRESULT GetSearchResult(uint32_t* code, com::BSTR* text, uint32_t* reserved) override {
        if (code) *code = static_cast<uint32_t>(result.load());
        if (text) *text = nullptr;
        if (reserved) *reserved = 0;
        return com::S_OK;
    }
};

// The installed map data opened for one search, given back when it ends.
struct MapData {
    // The control is obtained from sources and is not deleted here, so sources has to live as long
    // as the control is in use. Members are destroyed in reverse order, the buffer first and
    // sources last.
    CMomIOWrap sources;
    TKControl* control = nullptr;
    std::unique_ptr<uint8_t[]> buffer;
};

}  // namespace

std::string routeNodeName(std::string_view utf8) {
    // The round trip through code page 932 turns what it cannot hold into "?". NULs are replaced
    // in between because MakeMomRoute passes the name on as a C string: "A", NUL, "B" becomes
    // "A?B" instead of "A".
    std::string sjis = text::utf8ToCp932(utf8, u'?');
    // A NUL would end the node's name early; Shift-JIS has no zero trail byte.
    for (char& c : sjis)
        if (c == '\0') c = '?';
    return text::cp932ToUtf8(sjis, u'?');
}

HRESULT PathFinderEngine::updateRegistry(bool registering, const std::string& modulePath) {
    if (registering) return com::registerTypeLib(kPathFinderLib, modulePath);
    return com::unregisterTypeLib(kPathFinderLib);
}

PathFinderEngine::PathFinderEngine() = default;

// Defined here, where route.h makes CMomRoute complete: the header only declares it, and releasing
// route_ needs the full type.
PathFinderEngine::~PathFinderEngine() = default;

std::unique_ptr<uint8_t[]> PathFinderEngine::allocateWorkBuffer(std::size_t size) {
    // The nothrow form gives null on failure, which ComputeRoute reports as PATHERROR_SHORTBUFFER;
    // an exception would end in Search as PATHERROR_UNKNOWN. The bytes are not initialized.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

HRESULT PathFinderEngine::Search(IUnknown* input, IRouteSearchStatusCallback* statusCallBack, IUnknown** tripObject,
                                 int32_t* errorCode) {
    // Cleared before the pointer check, so the caller gets a null route even when only errorCode
    // is missing.
    if (tripObject) *tripObject = nullptr;
    if (!tripObject || !errorCode) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    Ptr<RouteSearching> searching;
    if (statusCallBack) {
        // This reference keeps the object, and so the flag abort_ points at, alive until Search
        // returns, even if the callback keeps no reference of its own.
        searching = com::make<RouteSearching>();
        callback_ = statusCallBack;
        abort_ = &searching->aborted;
        statusCallBack->OnStartSearching(0, searching.get());
        report(1, 0);
    }
    Ptr<IUnknown> answer;
    try {
        *errorCode = search(input, answer);
    } catch (...) {
        // What escapes the steps is a failure while building the answer (memory, a component).
        answer = nullptr;
        *errorCode = PATHERROR_UNKNOWN;
    }
    const HRESULT hr = answer ? com::S_OK : com::E_FAIL;
    if (statusCallBack) {
        // Only a finished answer reports 100 percent; a failed search goes straight to
        // OnStopSearching.
        if (hr == com::S_OK) report(3, 100);
        // Stored before OnStopSearching, so a callback that asks GetSearchResult there already
        // sees the final code.
        searching->result.store(*errorCode);
        callback_ = nullptr;
        abort_ = nullptr;
        statusCallBack->OnStopSearching(hr, nullptr);
    }
    if (!answer) return com::E_FAIL;
    *tripObject = answer.detach();
    return com::S_OK;
}

void PathFinderEngine::report(uint32_t phase, uint32_t percent) {
    // The argument order differs from the callback's: report(2, 50) becomes OnProgress(50, 100, 2,
    // nullptr).
    if (callback_) callback_->OnProgress(percent, 100, phase, nullptr);
}

void PathFinderEngine::searchLateBound(const Variant& input, const Variant&, Variant* tripObject,
                                       Variant* errorCode) {
    if (!tripObject || !errorCode) throw com::OleException(com::DISP_E_PARAMNOTOPTIONAL);
    Variant question;
    // Script callers may pass the question by reference; this copies the value behind the
    // reference.
    com::check(com::VariantCopyInd(&question, &input));
    // Both types can be read through punkVal, since IDispatch derives from IUnknown and the
    // pointers share the union. Any other type gives a null question, which search answers with
    // PATHERROR_SHORTBUFFER.
    IUnknown* in = question.vt == com::VT_UNKNOWN || question.vt == com::VT_DISPATCH ? question.punkVal : nullptr;
    Ptr<IUnknown> answer;
    int32_t code = 0;
    const HRESULT hr = Search(in, nullptr, answer.put(), &code);
    storeOut(*tripObject, Variant(answer.get()));
    storeOut(*errorCode, Variant(code));
    // Throws when the search failed, so it has to stay after both stores.
    com::check(hr);
}

int32_t PathFinderEngine::search(IUnknown* input, Ptr<IUnknown>& answer) {
    Ptr<IObjectCollection> sections;
    if (input) input->QueryInterface(IObjectCollection::iid, sections.putVoid());
    if (!sections) return PATHERROR_SHORTBUFFER;
    if (!MakeMomRoute(sections.get())) {
        // MakeMomRoute may stop halfway and leave a route with only some of its points; it is
        // dropped so that workingRoute does not show it.
        route_ = nullptr;
        return PATHERROR_SHORTBUFFER;
    }
    ReadPathConditions(input);
    return ComputeRoute(input, answer);
}

bool PathFinderEngine::MakeMomRoute(IObjectCollection* sections) {
    route_ = nullptr;
    try {
        auto* points = new CMomPointArray(CMomPointArray::plain, CMomPointArray::plain);
        route_ = Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
        int32_t count = 0;
        if (FAILED(sections->get_Count(&count))) return false;
        // Automation collections count from 1. One point that cannot be read rejects the whole
        // question.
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
            // Values of another type are accepted as long as they convert to a 32-bit integer or
            // to text.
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
    // Without a property bag the route keeps the conditions it was constructed with.
    if (!bag || !route_) return;
    for (RouteCondition condition : kRouteConditions) {
        // Declared inside the loop so that nothing carries over from the condition before. When
        // the read or the conversion fails it stays empty, and storePathCondition is still called
        // and told so.
        std::optional<int32_t> value;
        Variant v;
        if (SUCCEEDED(bag->Read(conditionName(condition), v.put(), nullptr)) &&
            SUCCEEDED(v.tryChangeType(com::VT_I4)))
            value = v.lVal;
        storePathCondition(route_->GetPathCond(), condition, value);
    }
}

int32_t PathFinderEngine::ComputeRoute(IUnknown* input, Ptr<IUnknown>& answer) {
    // A path needs a start and an end, so fewer than two points end here, before any map data is
    // opened.
    if (!route_ || route_->GetPointCount() < 2) return PATHERROR_SHORTBUFFER;
    const auto* first = dynamic_cast<const CMomLongPoint*>((*route_)[0]);
    if (!first) return PATHERROR_SHORTBUFFER;

    MapData map;
    try {
        if (!map.sources.Init()) return PATHERROR_UNKNOWN;
        // The map control is chosen by the first point alone.
        map.control = map.sources.GetTKControl(kRealScale, first->GetX(), first->GetY());
    } catch (...) {
        return PATHERROR_UNKNOWN;
    }
    if (!map.control) return PATHERROR_RNOSTART;
    map.buffer = allocateWorkBuffer(kWorkBufferSize);
    if (!map.buffer) return PATHERROR_SHORTBUFFER;
    report(1, 5);
    return runPathFinder(*map.control, map.buffer.get(), input, answer);
}

int32_t PathFinderEngine::runPathFinder(TKCtlCore& control, uint8_t* buffer, IUnknown* input,
                                        Ptr<IUnknown>& answer) {
    Ptr<CMomRoute> result;
    try {
        TKPathFind2 finder(control);
        finder.opSetWorkBuffer(static_cast<int32_t>(kWorkBufferSize), buffer);
        // Null when the caller gave no status callback, as there is then no object to abort
        // through.
        finder.opSetCancelFlag(abort_);
        if (callback_) {
            // Searching takes 5 to 95 percent.
            finder.onProgress = [this](int leg, int legs, int searches) {
                // Maps the finder's share onto its part of the scale: a share of 0.5 gives 5 + 45
                // = 50 percent. The cast drops fractions.
                report(2, static_cast<uint32_t>(5 + 90 * TKPathFind::opProgressShare(leg, legs, searches)));
            };
        }
        const int folded = finder.opComputePath(route_.get()).opGetErrorCode();
        // MapPathError gives 0 for a code its table does not list; the answer is still null then,
        // so Search returns E_FAIL with code 0.
        if (folded != 0) return MapPathError(folded);
        report(3, 95);
        result = Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    } catch (...) {
        // Map files that change under the search raise the file exception.
        return PATHERROR_UNKNOWN;
    }
    // No error but no route either: the null answer makes Search return E_FAIL.
    if (!result) return PATHERROR_NOERROR;
    try {
        // Outside the first try block, so the finder is already destroyed and only result is still
        // needed.
        answer = MakeTripObject(input, *result);
    } catch (...) {
        answer = nullptr;
        return PATHERROR_UNKNOWN;
    }
    return PATHERROR_NOERROR;
}

}  // namespace pathfinder
