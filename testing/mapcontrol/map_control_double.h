#pragma once
// A stand-in for the map control in tests of what NavPilot puts on the map: it answers the
// dispatch ids the overlays and the map pane call, records every call with its arguments, keeps a
// spot list with handles (non-zero, never reused), and fires CenterPosition during SetCenter only
// when the centre changes. Spots added are kept as given, so tests read back what was placed.
//
// Pixels: x = (longitude − centre longitude) / kUnitsPerPixel + kWidth / 2, y the same downwards
// for latitude; ExchangeCoordinate and ExchangePoint convert both ways (integer division).
// GetMapRect answers the view's south-west corner, then its north-east one (callers order them);
// PixelScroll moves the centre by whole pixels and fires like SetCenter. Writing nRealScale fires
// ScaleChanged. The stock Font is a real font object. Other properties are kept as written.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

struct MapControlCall {
    com::DISPID id;
    uint16_t flags;
    std::vector<com::Variant> args;  // left to right; a by-reference argument by its value on entry
};

class MapControlDouble final : public com::IDispatch {
public:
    static com::Ptr<MapControlDouble> create();

    static constexpr int32_t kWidth = 640, kHeight = 480;
    static constexpr int32_t kUnitsPerPixel = 10;

    // ---- state the tests set and read
    int32_t centerLongitude = 0;
    int32_t centerLatitude = 0;
    int32_t realScale = 25000;
    std::vector<MapControlCall> calls;
    // The spots on the map in drawing order, with their handles.
    std::vector<std::pair<int32_t, com::Ptr<com::IDispatch>>> spots;
    // Answer 0 from the n-th AddSpotObject on (1-based; 0 never).
    int addFailsFrom = 0;
    // Members that answer E_FAIL (a failing control).
    std::set<com::DISPID> failing;
    // Called during SetCenter when the centre changes (the CenterPosition event).
    std::function<void(int32_t longitude, int32_t latitude)> centerPosition;
    // Called when nRealScale is written (the ScaleChanged event).
    std::function<void(int32_t scale)> scaleChanged;
    // GetLandName's answer, GetScaleMask's, and ResetMap's.
    std::string landName = "P City";
    uint32_t scaleMask = 0xFFFF0000;
    bool resetAnswer = true;
    // The stock Font property's object (null: the control has none).
    com::Ptr<com::IDispatch> font;
    // Properties the double has no behaviour for, as last written; SetColorSet's argument too.
    std::map<com::DISPID, com::Variant> properties;
    com::Variant colorSet;
    // The control answers no IDispatch (a broken registration).
    bool noDispatch = false;

    // The calls of one member, in order.
    std::vector<MapControlCall> callsOf(com::DISPID id) const;
    com::IDispatch* spotOf(int32_t handle) const;

    // ---- IUnknown, IDispatch
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    com::HRESULT GetTypeInfoCount(uint32_t* count) override;
    com::HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo** out) override;
    com::HRESULT GetIDsOfNames(com::REFIID, const char* const*, uint32_t, com::LCID, com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* excepInfo, uint32_t* argErr) override;

private:
    MapControlDouble() = default;
    ~MapControlDouble() = default;
    com::HRESULT answer(com::DISPID id, uint16_t flags, std::vector<com::VARIANT*>& args, com::Variant& result);

    std::atomic<uint32_t> refs_{0};
    int32_t nextHandle_ = 1;
    int addCalls_ = 0;
};

}  // namespace torvek_testing
