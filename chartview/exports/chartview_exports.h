#pragma once
// The functions the ChartView32 module exports by name. Hosts never link the module: they load it
// (com::loadModuleByName("ChartView32.ocx")) and resolve these names with dlsym; the typedefs
// below are what they cast to. Module-wide values are process-wide and guarded by a lock.
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstddef>
#include <cstdint>

#define CHARTVIEW_EXPORTED extern "C" __attribute__((visibility("default")))

// Spot files, distances, areas and point moves are not built: each answers failure (null, 0,
// FALSE) and does nothing.
CHARTVIEW_EXPORTED com::IDispatch* LoadSpotFromFile(const char* path);
CHARTVIEW_EXPORTED double CalcDistance(const com::VARIANT* points, int32_t realScale);
CHARTVIEW_EXPORTED double CalcSurface(const com::VARIANT* points, int32_t realScale);
CHARTVIEW_EXPORTED int32_t MovePoints(com::VARIANT* points, int32_t dx, int32_t dy);

// The home position of the module's controls (1/256 arc-second); the setters answer the previous.
CHARTVIEW_EXPORTED int32_t GetHomeLongitude();
CHARTVIEW_EXPORTED int32_t GetHomeLatitude();
CHARTVIEW_EXPORTED int32_t SetHomeLongitude(int32_t longitude);
CHARTVIEW_EXPORTED int32_t SetHomeLatitude(int32_t latitude);

// Bytes of the route search's work buffer (kept in the user's registry store); the setter answers
// the previous size and refuses a size below 64 KB.
CHARTVIEW_EXPORTED int32_t GetRouteMemorySize();
CHARTVIEW_EXPORTED int32_t SetRouteMemorySize(int32_t bytes);

// The module's default label and text fonts, each one font object (IFontDisp) handed out with a
// reference for the caller: the same object at every call until a Set replaces it by a copy of
// the font given. Changes made on the object apply to what is made later.
CHARTVIEW_EXPORTED com::IUnknown* GetDefaultLabelFont();
CHARTVIEW_EXPORTED void SetDefaultLabelFont(com::IUnknown* font);
CHARTVIEW_EXPORTED com::IUnknown* GetDefaultTextFont();
CHARTVIEW_EXPORTED void SetDefaultTextFont(com::IUnknown* font);

// Spot objects from an object block of the older map-object format: VT_ARRAY | VT_DISPATCH of the
// spots of the records that convert, in block order, or VT_EMPTY when none converts, the block is
// damaged or it holds a record of a class that has no spot (bitmaps, thumbnails, information).
// The caller owns the result (VariantClear).
CHARTVIEW_EXPORTED com::VARIANT LoadTorvek2ObjectBlock(const void* block, size_t bytes);

// The kind of program hosting the module (Torvek and ChartSetupCE pass 1).
CHARTVIEW_EXPORTED void SetHost(int32_t hostKind);

namespace chartview {

// The value SetHost stored (0 before any call); not exported.
int32_t hostKind();

using LoadTorvek2ObjectBlockFn = com::VARIANT (*)(const void*, size_t);
using SetHomeFn = int32_t (*)(int32_t);
using GetFontFn = com::IUnknown* (*)();
using SetHostFn = void (*)(int32_t);

// The sixteen names in the order hosts resolve them into their table.
inline constexpr const char* kExportNames[16] = {
    "LoadSpotFromFile",   "CalcDistance",        "CalcSurface",         "MovePoints",
    "GetHomeLongitude",   "GetHomeLatitude",     "SetHomeLongitude",    "SetHomeLatitude",
    "GetRouteMemorySize", "SetRouteMemorySize",  "GetDefaultLabelFont", "SetDefaultLabelFont",
    "GetDefaultTextFont", "SetDefaultTextFont",  "LoadTorvek2ObjectBlock", "SetHost",
};

}  // namespace chartview
