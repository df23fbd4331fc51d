#pragma once
// The installed map sources as the map control reaches them: one wrapper per process, made and
// initialised on first use, shared by every control of the process (hidden ones included).
//
// Every use of io() and of the sets it loads happens under GeoStore's global lock
// (GetGlobalSyncObject()), which serialises the wrapper between the controls' threads.
#include "geostore/unit/mom_io.h"

#include <cstdint>
#include <memory>

namespace chartview {

class MapSources {
public:
    virtual ~MapSources() = default;
    // The wrapper every question goes to; null when no map source could be made.
    virtual CMomIO* io() = 0;
    // True when at least one installed source is open.
    virtual bool isOpen() = 0;
    // Makes the sources anew (the installed maps are read again); false when none opened.
    virtual bool reset() = 0;
    // Changes whenever the sources were made anew: drawing caches keyed on it drop old sets.
    virtual uint64_t generation() const = 0;
};

// The process's one set of installed map sources.
MapSources& processMapSources();

// Sources over one given source object (tests, and hosts that hand a source in).
std::unique_ptr<MapSources> sourcesOver(com::Ptr<CMomIO> io);

}  // namespace chartview
