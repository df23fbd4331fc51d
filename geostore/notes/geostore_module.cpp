// GeoStore as a component server: the classes it serves by ProgID, the exported entry points, and
// what happens when the library loads and unloads.
//
// When the library loads, its class objects are registered with the process's class table, so a
// program that links GeoStore creates its classes without going through the registry. Those class
// objects do not count as live objects of the library: "can unload now" follows only the objects
// made and the server locks taken. No type library is built: no TypeLib entry is written.
//
// Unloading frees the point arrays' shared buffer and the icon and plate picture caches.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_set.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/shapes/map_raster.h"
#include "geostore/shapes/picture_dispatch.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/stock_icon.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/class_registry.h"
#include "platform/com/server.h"

#include <mutex>
#include <vector>

TORVEK_COM_SERVER(nullptr, CMomUnitCode, CMomLometricPoint, CMomPoint256, CMomRoadPoint256, CMomRouteNode,
                  CMomPointArray, CMomSet, CMomStockIcon, CMomRoadPlate, CMomBitmapHandler,
                  CMomPictureDispatch, CMomMapRaster,
                  CMomRectangleObject, CMomEllipseObject, CMomPolypoints, CMomPolygon, CMomPolyline)

namespace {

constexpr uint32_t kRegclsMultipleUse = 1;

class GeoStoreModule {
public:
    GeoStoreModule() {
        // What shut-down frees must outlive this object: process-wide objects made on first use are
        // destroyed in the reverse order of their making, so they are made here first.
        GetGlobalSyncObject();
        CMomPointArray::DeletePoint();
        CMomStockIcon::ClearCache();
        CMomRoadPlate::ClearCache();
        for (const com::ServerClass& c : torvekComServerDefinition().classes) {
            com::Ptr<com::IClassFactory> factory = c.factory();
            uint32_t cookie = 0;
            if (com::SUCCEEDED(com::CoRegisterClassObject(c.info->creationClsid(), factory.get(),
                                                     com::CLSCTX_INPROC_SERVER, kRegclsMultipleUse, &cookie))) {
                cookies_.push_back(cookie);
                // The class table's factory must not keep the library from unloading.
                com::unlockModule();
            }
        }
    }

    ~GeoStoreModule() {
        CMomPointArray::DeletePoint();
        {
            std::lock_guard lock(*GetGlobalSyncObject());
            CMomStockIcon::ClearCache();
            CMomRoadPlate::ClearCache();
        }
        for (uint32_t cookie : cookies_) {
            com::lockModule();  // given back by the factory as it goes
            com::CoRevokeClassObject(cookie);
        }
    }

private:
    std::vector<uint32_t> cookies_;
};

const GeoStoreModule theModule;

}  // namespace
