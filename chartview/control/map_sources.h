#pragma once
// The installed map sources as the map control reaches them: one wrapper per process, made and
// initialised on first use, shared by every control of the process (hidden ones included).
//
// Every use of wrap() and of the sets it loads happens under GeoStore's global lock
// (GetGlobalSyncObject()), which serialises the wrapper between the controls' threads.
#include "geofetch/wrap/mom_io_wrap.h"

#include <cstdint>
#include <memory>

namespace chartview {

// The control's machine settings (HKEY_LOCAL_MACHINE) and the value naming the Referer that the
// internet map-image sources send.
inline constexpr const char* kControlOptionsKey = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options";
inline constexpr const char* kRefererValue = "Referer";

class MapSources {
public:
    virtual ~MapSources() = default;
    // The wrapper every question goes to (initialised on first use); null only while none could be
    // made.
    virtual CMomIOWrap* wrap() = 0;
    // True when at least one installed source opened.
    virtual bool isOpen() = 0;
    // Makes the wrapper anew (the installed maps are read again); false when no source opened.
    virtual bool reset() = 0;
    // Changes whenever the wrapper was made anew: drawing caches keyed on it drop their sets.
    virtual uint64_t generation() const = 0;
};

// The process's one set of installed map sources.
MapSources& processMapSources();

// A separate set of installed sources, read from the registry store at first use (tests, and
// tools that must not share the process's wrapper).
std::unique_ptr<MapSources> makeInstalledSources();

}  // namespace chartview
