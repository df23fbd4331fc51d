/*
 * Adapts a single CMomIO to the MapSources interface. Calls pass straight through to the held
 * object, and only the monochrome switch is checked first. A null pointer from the functions at
 * the end means there is no source to use, so callers must test the result before loading through
 * it.
 */
#include "chartview/control/draw/map_sources.h"

#include "geofetch/source/tk2_mom_io.h"
#include "geostore/global_sync.h"
#include "platform/com/unknown.h"

#include <mutex>

namespace chartview::draw {
namespace {

class SingleSource final : public MapSources {
public:
    explicit SingleSource(com::Ptr<CMomIO> io) : io_(std::move(io)) {}

    bool NowUsing() override { return io_->NowUsing(); }
    CMomSet* Load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, int32_t lon, int32_t lat,
                  int32_t scale) override {
        return io_->Load(type, raster, lon, lat, scale);
    }
    CMomLometricPoint GetMapUnitOrg(int32_t lon, int32_t lat, int32_t scale) override {
        return io_->GetMapUnitOrg(lon, lat, scale);
    }
    CMomLometricSize GetMapUnitSize(int32_t lon, int32_t lat, int32_t scale) override {
        return io_->GetMapUnitSize(lon, lat, scale);
    }
    uint32_t GetExistScale(int32_t lon, int32_t lat) override { return io_->GetExistScale(lon, lat); }
    int GetExistRaster() override { return io_->GetExistRaster(); }
    bool SetMonocrome(bool on) override {
        // False means the source has no monochrome and was left as it was. True means only that
        // the switch was passed on, so turning it off also answers true.
        if (!io_->HasMonocrome()) return false;
        io_->SetMonocrome(on);
        return true;
    }

private:
    com::Ptr<CMomIO> io_;
};

}  // namespace

std::shared_ptr<MapSources> wrapSource(CMomIO* source) {
    // A null source ends here, so a wrapper made by this function starts with an object and its
    // forwarding methods need no test.
    if (!source) return nullptr;
    return std::make_shared<SingleSource>(com::Ptr<CMomIO>(source));
}

std::shared_ptr<MapSources> openMapFolder(const std::string& folder) {
    // Held until the return, so creating, initialising and wrapping the source all happen under
    // the one global lock.
    std::lock_guard lock(*GetGlobalSyncObject());
    auto io = com::make<CTK2MomIO>();
    if (!io->Init(folder.c_str())) return nullptr;
    return wrapSource(io.get());
}

std::shared_ptr<MapSources> openInstalled() {
    // Until the wrapper of the installed sources is in the tree, nothing is installed.
    return nullptr;
}

}  // namespace chartview::draw
