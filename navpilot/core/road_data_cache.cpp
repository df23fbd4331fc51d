#include "navpilot/core/road_data_cache.h"

#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/mom_set.h"

namespace navpilot {

CRoadDataCache::CRoadDataCache() = default;

CRoadDataCache::CRoadDataCache(std::unique_ptr<CMomIOWrap> sources) : given_(std::move(sources)) {}

CRoadDataCache::~CRoadDataCache() { Close(); }

bool CRoadDataCache::Open() {
    if (opened_) return true;
    try {
        sources_ = given_ ? std::move(given_) : std::make_unique<CMomIOWrap>();
        cache_ = std::make_unique<CMomSetCacheList>();
        if (sources_->Init()) {
            cache_->AutoDelete(true);
            opened_ = true;
            return true;
        }
    } catch (...) {
        // Map data that cannot be read means no road matching; the frame goes on without it, and the
        // open state it answers is the report.
    }
    cache_.reset();
    sources_.reset();
    return false;
}

void CRoadDataCache::Close() {
    if (!opened_) return;
    cache_->RemoveAll();
    cache_.reset();
    sources_.reset();
    opened_ = false;
}

int32_t CRoadDataCache::CachedUnitCount() const { return cache_ ? cache_->GetCount() : 0; }

CMomSet* CRoadDataCache::GetUnitAt(int32_t x, int32_t y) {
    if (!opened_) return nullptr;
    ++counters_.lookups;
    const CMomPoint256 point(x, y);
    if (CMomSet* cached = cache_->FindPoint(kRoadDataScale, &point, CMomIO::NoRaster)) return cached;

    CMomIOWrap::Position source{};
    com::Ptr<CMomSet> loaded =
        com::Ptr<CMomSet>::adopt(sources_->Load(CMomIO::FigureData, CMomIO::NoRaster, x, y, kRoadDataScale, &source));
    if (!loaded) return nullptr;
    ++counters_.loads;
    if (CMomSet* same = cache_->HasSameUnit(loaded.get())) {
        ++counters_.duplicates;
        return same;  // the loaded copy goes with `loaded`
    }
    if (!cache_->AddHead(loaded.get())) return nullptr;
    // The cache holds its own reference now; the one loading gave goes with `loaded`.
    return loaded.get();
}

}  // namespace navpilot
