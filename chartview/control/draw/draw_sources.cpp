/*
 * Puts two kinds of map data behind DrawSources by forwarding calls: one fixed CMomIO, or the
 * CMomIOWrap that a callback gives at that moment. The fixed source is held for its adapter's
 * whole life and is called unchecked, while the wrapper may be null and then the call gives an
 * empty answer. Opening a folder makes a map-file source and passes it through the same adapter as
 * a caller's own source. The forwarding calls take no lock themselves; openMapFolder does.
 */
#include "chartview/control/draw/draw_sources.h"

#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/model/global_sync.h"
#include "platform/com/unknown.h"

#include <mutex>

namespace chartview::draw {
namespace {

class SingleSource final : public DrawSources {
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
        // The result tells whether the source can switch, not which way it went:
        // SetMonocrome(false) also returns true on a source that has the mode.
        if (!io_->HasMonocrome()) return false;
        io_->SetMonocrome(on);
        return true;
    }

private:
    com::Ptr<CMomIO> io_;
};

class InstalledSources final : public DrawSources {
public:
    explicit InstalledSources(std::function<CMomIOWrap*()> wrap) : wrap_(std::move(wrap)) {}

    bool NowUsing() override {
        // Fetched once per call, so the null test and the forwarded call use the same pointer.
        CMomIOWrap* w = wrap_();
        return w && w->NowUsing();
    }
    CMomSet* Load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, int32_t lon, int32_t lat,
                  int32_t scale) override {
        CMomIOWrap* w = wrap_();
        return w ? w->Load(type, raster, lon, lat, scale) : nullptr;
    }
    CMomLometricPoint GetMapUnitOrg(int32_t lon, int32_t lat, int32_t scale) override {
        CMomIOWrap* w = wrap_();
        return w ? w->GetMapUnitOrg(lon, lat, scale) : CMomLometricPoint();
    }
    CMomLometricSize GetMapUnitSize(int32_t lon, int32_t lat, int32_t scale) override {
        CMomIOWrap* w = wrap_();
        return w ? w->GetMapUnitSize(lon, lat, scale) : CMomLometricSize();
    }
    uint32_t GetExistScale(int32_t lon, int32_t lat) override {
        CMomIOWrap* w = wrap_();
        return w ? w->GetExistScale(lon, lat) : 0;
    }
    int GetExistRaster() override {
        CMomIOWrap* w = wrap_();
        // 0 has neither raster bit set, so without a wrapper no raster class is reported.
        return w ? w->GetExistRaster() : 0;
    }
    bool SetMonocrome(bool on) override {
        CMomIOWrap* w = wrap_();
        return w && w->SetMonocrome(on);
    }

private:
    // Whatever the callback captures must outlive this object, since it is called again for each
    // question.
    std::function<CMomIOWrap*()> wrap_;
};

}  // namespace

std::shared_ptr<DrawSources> wrapSource(CMomIO* source) {
    // Keeps a null source out of SingleSource, whose calls do not check for one.
    if (!source) return nullptr;
    return std::make_shared<SingleSource>(com::Ptr<CMomIO>(source));
}

std::shared_ptr<DrawSources> openMapFolder(const std::string& folder) {
    // Held from making the source to wrapping it. io is declared after the lock and so is
    // destroyed before the lock is let go, also when Init fails.
    std::lock_guard lock(*GetGlobalSyncObject());
    auto io = com::make<CTK2MomIO>();
    if (!io->Init(folder.c_str())) return nullptr;
    return wrapSource(io.get());
}

std::shared_ptr<DrawSources> installedSources(std::function<CMomIOWrap*()> wrap) {
    return std::make_shared<InstalledSources>(std::move(wrap));
}

}  // namespace chartview::draw
