/*
 * Plays a map control over IDispatch from plain fields that tests set and read. Invoke puts the
 * arguments in left-to-right order, records them by value, refuses the members listed in failing,
 * and passes the rest to answer(), a switch over the dispatch ids. Events are plain callbacks run
 * inside the call, after the fields have their new values, so a handler that reads the control
 * sees the new state.
 */
#include "testing/mapcontrol/map_control_double.h"

#include "chartview/chartview_ids.h"
#include "platform/com/gui/ole_font.h"

#include <algorithm>

namespace torvek_testing {

namespace L = chartview::lumvix;

namespace {

// The value a by-reference argument points at (a plain argument as it stands).
com::Variant valueOf(const com::VARIANT* arg) {
    com::Variant value;
    // Follows a by-reference argument to its value, so a recorded call keeps no pointer into the
    // caller's variables.
    com::VariantCopyInd(&value, arg);
    return value;
}

// Writes an out-argument: into the variant a VT_VARIANT reference points at, or into the
// 32-bit integer of a VT_I4 reference.
com::HRESULT writeOut(com::VARIANT* arg, int32_t value) {
    if (arg->vt == (com::VT_BYREF | com::VT_VARIANT)) {
        // Releases a string or object the caller's variant may hold before its type is
        // overwritten.
        com::VariantClear(arg->pvarVal);
        arg->pvarVal->vt = com::VT_I4;
        arg->pvarVal->lVal = value;
        return com::S_OK;
    }
    if (arg->vt == (com::VT_BYREF | com::VT_I4)) {
        *arg->plVal = value;
        return com::S_OK;
    }
    return com::DISP_E_TYPEMISMATCH;
}

}  // namespace

// The count starts at 0 and the destructor is private, so the object lives on the heap and ends
// with its last Release.
com::Ptr<MapControlDouble> MapControlDouble::create() {
    com::Ptr<MapControlDouble> control(new MapControlDouble);
    control->font = com::createFont({});
    return control;
}

uint32_t MapControlDouble::Release() {
    // The count is kept in a local because refs_ is gone after delete this.
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

com::HRESULT MapControlDouble::QueryInterface(com::REFIID riid, void** out) {
    if (!out) return com::E_POINTER;
    // With noDispatch set, both dispatch ids are refused but IUnknown still works: a client can
    // create the control and then fails to get its dispatch interface.
    const bool dispatch = riid == com::IDispatch::iid || riid == chartview::DIID__DLumvix;
    if (riid == com::IUnknown::iid || (dispatch && !noDispatch)) {
        *out = static_cast<com::IDispatch*>(this);
        AddRef();
        return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

com::HRESULT MapControlDouble::GetTypeInfoCount(uint32_t* count) {
    if (!count) return com::E_POINTER;
    *count = 0;
    return com::S_OK;
}

com::HRESULT MapControlDouble::GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo** out) {
    if (out) *out = nullptr;
    return com::E_NOTIMPL;
}

// Every name is refused, so clients reach the members by dispatch id alone.
com::HRESULT MapControlDouble::GetIDsOfNames(com::REFIID, const char* const*, uint32_t, com::LCID, com::DISPID* ids) {
    if (ids) *ids = com::DISPID_UNKNOWN;
    return com::DISP_E_UNKNOWNNAME;
}

std::vector<MapControlCall> MapControlDouble::callsOf(com::DISPID id) const {
    std::vector<MapControlCall> found;
    for (const MapControlCall& call : calls)
        if (call.id == id) found.push_back(call);
    return found;
}

// The pointer is borrowed: no reference is added, and it holds only as long as the spot stays in
// spots.
com::IDispatch* MapControlDouble::spotOf(int32_t handle) const {
    for (const auto& [h, spot] : spots)
        if (h == handle) return spot.get();
    return nullptr;
}

com::HRESULT MapControlDouble::Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t flags, com::DISPPARAMS* params,
                                      com::VARIANT* result, com::EXCEPINFO*, uint32_t*) {
    // DISPPARAMS stores arguments last first, so for SetCenter(lon, lat) rgvarg[1] is lon and
    // becomes args[0]. Pointers are kept, not copies, so that writeOut can reach the caller's
    // variables.
    std::vector<com::VARIANT*> args;
    if (params)
        for (uint32_t i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
    MapControlCall call{id, flags, {}};
    for (com::VARIANT* arg : args) call.args.push_back(valueOf(arg));
    // Recorded before the failing check and before answer() writes any out-argument, so refused
    // calls are listed and in-out arguments show what the caller passed in.
    calls.push_back(std::move(call));
    if (failing.count(id)) return com::E_FAIL;
    com::Variant answer;
    const com::HRESULT hr = this->answer(id, flags, args, answer);
    // A caller that passes no result pointer still has the call carried out; on failure its result
    // is left alone.
    if (com::SUCCEEDED(hr) && result) answer.detach(result);
    return hr;
}

com::HRESULT MapControlDouble::answer(com::DISPID id, uint16_t flags, std::vector<com::VARIANT*>& args,
                                      com::Variant& result) {
    auto need = [&](std::size_t n) { return args.size() >= n; };
    switch (id) {
    case L::nRealScale:
        if (flags & com::DISPATCH_PROPERTYPUT) {
            if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
            // The new value of a property put is rgvarg[0], which the reversal in Invoke moves to
            // the back.
            realScale = valueOf(args.back()).toInt32();
            // Fires on every write, even of the same scale, unlike centerPosition.
            if (scaleChanged) scaleChanged(realScale);
        } else {
            result = realScale;
        }
        return com::S_OK;
    case L::GetCenter:
        if (!need(2)) return com::DISP_E_BADPARAMCOUNT;
        writeOut(args[0], centerLongitude);
        writeOut(args[1], centerLatitude);
        result = true;
        return com::S_OK;
    case L::SetCenter: {
        if (!need(2)) return com::DISP_E_BADPARAMCOUNT;
        const int32_t lon = valueOf(args[0]).toInt32(), lat = valueOf(args[1]).toInt32();
        // Compared before the fields change. A handler that sets the same centre again causes no
        // second event, which ends a loop between two synchronised views.
        const bool moved = lon != centerLongitude || lat != centerLatitude;
        centerLongitude = lon;
        centerLatitude = lat;
        if (moved && centerPosition) centerPosition(lon, lat);
        result = true;
        return com::S_OK;
    }
    case L::ExchangeCoordinate: {
        if (!need(2)) return com::DISP_E_BADPARAMCOUNT;
        // Both inputs are read before either is overwritten, as the same arguments carry the
        // answer. With the centre at (1000, 2000), the position (1050, 1980) becomes x = 50 / 10 +
        // 320 = 325 and y = 20 / 10 + 240 = 242.
        const int32_t lon = valueOf(args[0]).toInt32(), lat = valueOf(args[1]).toInt32();
        writeOut(args[0], (lon - centerLongitude) / kUnitsPerPixel + kWidth / 2);
        writeOut(args[1], (centerLatitude - lat) / kUnitsPerPixel + kHeight / 2);
        result = true;
        return com::S_OK;
    }
    case L::ExchangePoint: {
        if (!need(2)) return com::DISP_E_BADPARAMCOUNT;
        // The reverse of ExchangeCoordinate: (325, 242) gives back (1050, 1980) for that centre. A
        // position between two pixels loses up to 9 units on the round trip.
        const int32_t x = valueOf(args[0]).toInt32(), y = valueOf(args[1]).toInt32();
        writeOut(args[0], (x - kWidth / 2) * kUnitsPerPixel + centerLongitude);
        writeOut(args[1], centerLatitude - (y - kHeight / 2) * kUnitsPerPixel);
        result = true;
        return com::S_OK;
    }
    case L::AddSpotObject: {
        if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
        // Counted before the checks, so null and repeated spots use up a number too. With
        // addFailsFrom = 2 the first call can succeed and all later ones answer 0.
        ++addCalls_;
        com::Ptr<com::IDispatch> spot = valueOf(args[0]).toDispatch();
        if (!spot || (addFailsFrom > 0 && addCalls_ >= addFailsFrom)) {
            result = int32_t(0);
            return com::S_OK;
        }
        // An object already on the map keeps its handle and its place in the drawing order.
        for (const auto& [h, held] : spots)
            if (held.get() == spot.get()) {
                result = h;
                return com::S_OK;
            }
        const int32_t handle = nextHandle_++;
        spots.emplace_back(handle, spot);
        result = handle;
        return com::S_OK;
    }
    case L::DeleteSpotAt: {
        if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
        const int32_t handle = valueOf(args[0]).toInt32();
        auto it = std::find_if(spots.begin(), spots.end(), [&](const auto& s) { return s.first == handle; });
        // An unknown handle is no error: the call succeeds and answers false.
        const bool found = it != spots.end();
        if (found) spots.erase(it);
        result = found;
        return com::S_OK;
    }
    case L::DeleteSpotAll:
        // nextHandle_ is not reset, so handles given out earlier stay unknown.
        spots.clear();
        result = true;
        return com::S_OK;
    case L::GetSpotObjectCount:
        result = int32_t(spots.size());
        return com::S_OK;
    case L::GetSpotObjectFromHandle: {
        if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
        com::IDispatch* spot = spotOf(valueOf(args[0]).toInt32());
        result = com::Variant(spot);  // VT_DISPATCH, null when not on the map
        return com::S_OK;
    }
    case L::SetSpotObjectCenter: {
        if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
        com::Ptr<com::IDispatch> spot = valueOf(args[0]).toDispatch();
        // True for any object, on the map or not; the centre does not move and no event fires.
        result = bool(spot);
        return com::S_OK;
    }
    case L::Refresh:
        return com::S_OK;
    case L::GetLandName:
        result = com::Variant(landName);
        return com::S_OK;
    case L::GetMapRect: {
        if (!need(4)) return com::DISP_E_BADPARAMCOUNT;
        // 320 * 10 = 3200 and 240 * 10 = 2400, so a centre of (0, 0) answers -3200, -2400, 3200,
        // 2400.
        const int32_t halfWidth = kWidth / 2 * kUnitsPerPixel, halfHeight = kHeight / 2 * kUnitsPerPixel;
        writeOut(args[0], centerLongitude - halfWidth);
        writeOut(args[1], centerLatitude - halfHeight);
        writeOut(args[2], centerLongitude + halfWidth);
        writeOut(args[3], centerLatitude + halfHeight);
        result = true;
        return com::S_OK;
    }
    case L::GetScaleMask:
        // The bits are kept but the sign changes: 0xFFFF0000 arrives as -65536.
        result = static_cast<int32_t>(scaleMask);
        return com::S_OK;
    case L::ResetMap:
        result = resetAnswer;
        return com::S_OK;
    case L::SetColorSet:
        if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
        colorSet = valueOf(args[0]);
        result = true;
        return com::S_OK;
    case L::PixelScroll: {
        if (!need(3)) return com::DISP_E_BADPARAMCOUNT;
        // Pixel y grows downwards, so scrolling by (3, 2) from (0, 0) moves the centre to (30,
        // -20). The third argument must be there but is only recorded.
        const int32_t lon = centerLongitude + valueOf(args[0]).toInt32() * kUnitsPerPixel;
        const int32_t lat = centerLatitude - valueOf(args[1]).toInt32() * kUnitsPerPixel;
        const bool moved = lon != centerLongitude || lat != centerLatitude;
        centerLongitude = lon;
        centerLatitude = lat;
        if (moved && centerPosition) centerPosition(lon, lat);
        result = true;
        return com::S_OK;
    }
    case L::Font:
        if (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF)) return com::DISP_E_MEMBERNOTFOUND;
        result = com::Variant(font.get());
        return com::S_OK;
    default:
        if (flags & com::DISPATCH_PROPERTYPUT) {
            if (!need(1)) return com::DISP_E_BADPARAMCOUNT;
            properties[id] = valueOf(args.back());
            return com::S_OK;
        }
        // A property can be read only after it has been written; unknown methods end in
        // DISP_E_MEMBERNOTFOUND.
        if (auto it = properties.find(id); it != properties.end() && (flags & com::DISPATCH_PROPERTYGET)) {
            result = it->second;
            return com::S_OK;
        }
        return com::DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace torvek_testing
