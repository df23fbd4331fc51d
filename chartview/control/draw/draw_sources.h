#pragma once
// The map data a drawing asks: the installed map sources seen as one. Everything the renderer asks
// of map data goes through DrawSources, so what stands behind it (the wrapper of the installed
// sources, or one map-data source over a folder) is chosen where the renderer is made.
//
// Threads: callers hold GeoStore's global lock (GetGlobalSyncObject) around every call and around
// every use of the sets Load hands out, as for any map-data source.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/unit/mom_io.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMomIOWrap;
class CMomSet;

namespace chartview::draw {

class DrawSources {
public:
    virtual ~DrawSources() = default;

    virtual bool NowUsing() = 0;
    // One reference for the caller; null when no source has the point at the scale.
    virtual CMomSet* Load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, int32_t longitude,
                          int32_t latitude, int32_t realScale) = 0;
    virtual CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) = 0;
    virtual CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) = 0;
    virtual uint32_t GetExistScale(int32_t longitude, int32_t latitude) = 0;
    // Bit 0 the default raster class, bit 1 the shaded class.
    virtual int GetExistRaster() = 0;
    // Switches the sources that draw their own black-and-white map; false when none can, and the
    // renderer then draws black and white itself.
    virtual bool SetMonocrome(bool on) = 0;
};

// The map-file source over one folder of map files (a map disc or a copy of one); null when the
// folder does not open.
std::shared_ptr<DrawSources> openMapFolder(const std::string& folder);
// A map-data source made by the caller (tests, other kinds of source).
std::shared_ptr<DrawSources> wrapSource(CMomIO* source);
// The wrapper of the installed sources, asked for at every call (it may be made anew); the wrapper
// answers nothing while `wrap` gives null.
std::shared_ptr<DrawSources> installedSources(std::function<CMomIOWrap*()> wrap);

}  // namespace chartview::draw
