#pragma once
// The road data around the car: map units of the installed map data at the scale 1:25,000, read
// through the map-data sources and kept in a cache of loaded units, least recently used dropped
// first when the cache's byte budget is reached.
//
// GUI thread only: the cache and its units belong to the road matcher alone, so GeoStore's
// process-wide lock is not taken.
#include <cstdint>
#include <memory>

class CMomIOWrap;
class CMomSet;
class CMomSetCacheList;

namespace navpilot {

// Road data is always read from the units of this scale.
inline constexpr int32_t kRoadDataScale = 25000;

class CRoadDataCache {
public:
    // What the lookups did, for callers that measure the cache.
    struct Counters {
        int64_t lookups = 0;     // GetUnitAt calls while open
        int64_t loads = 0;       // units read from the sources
        int64_t duplicates = 0;  // loaded units the cache already held
    };

    CRoadDataCache();
    // Over given sources (tests hand in sources of their own); Open initialises them.
    explicit CRoadDataCache(std::unique_ptr<CMomIOWrap> sources);
    ~CRoadDataCache();
    CRoadDataCache(const CRoadDataCache&) = delete;
    CRoadDataCache& operator=(const CRoadDataCache&) = delete;

    // False when the installed map data cannot be initialised, with nothing left allocated.
    bool Open();
    void Close();
    bool IsOpen() const { return opened_; }

    // The unit of scale 1:25,000 that holds the point, borrowed from the cache: valid until the
    // cache drops it, so a caller that keeps it past its next lookup takes a reference. Null when
    // closed or when no source has the point.
    CMomSet* GetUnitAt(int32_t x, int32_t y);

    const Counters& counters() const { return counters_; }
    int32_t CachedUnitCount() const;

private:
    std::unique_ptr<CMomIOWrap> given_;  // sources handed in, used by the next Open
    std::unique_ptr<CMomIOWrap> sources_;
    std::unique_ptr<CMomSetCacheList> cache_;
    bool opened_ = false;
    Counters counters_;
};

}  // namespace navpilot
