#pragma once
// The one object through which the map programs reach the installed map data. It reads the list
// of installed maps that the installers keep in the registry store, makes one map-data source per
// entry and answers the questions of a map-data source by asking its sources in list order.
//
// Installed maps: HKEY_LOCAL_MACHINE "SOFTWARE\Quarrow Corporation\CHARTVIEW32\Map_%d", %d from
// 0 to 15, values "Type" (REG_DWORD: 1 map disc or folder of map files, 2 internet map-image
// server, 3 folder of unit pictures) and "Path" (REG_SZ, of any length the file system takes; a folder
// in the home may be stored relative to it, platform/paths/stored_path.h). An
// entry without a path or of another type adds no source; a source that fails to open stays in the
// list and answers as not in use. When no entry gives a source, the first Init of the process reads
// "MapDisc" of section "Torvek2 Preferences" of the older settings file "Torvek2.ini" (in the data
// root's configuration folder) and, when it names a folder (of any length), copies it into the
// calling program's profile as section "Map_0" (a folder in the home relative to it) and opens it as
// a map disc.
//
// Read errors: a framework exception raised by a source while the wrapper asks it reaches the
// caller again, after the read-error message was shown once (at most once between two Inits)
// through the host's hook.
//
// Threads: a wrapper is used on one thread at a time; GetCopyright takes GeoStore's global lock,
// and clients hold that lock around Load and the sets it returns, as for every source.
#include "geofetch_export.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/unit/mom_io.h"
#include "platform/com/variant.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMomSet;
class CMomUnitCode;
class TKControl;

class GEOFETCH_EXPORT CMomIOWrap {
public:
    // A place in the list, as Load's hint: the id of a source entry; 0 holds no position. Ids are
    // never reused, so a hint kept across a change of the list is merely not found.
    using Position = uint64_t;

    // Where the installed-map list lies, and the older settings file.
    static constexpr const char* kMapKeyFormat = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_%d";
    static constexpr int kMapEntries = 16;
    static constexpr const char* kOldSettingsFile = "Torvek2.ini";
    static constexpr const char* kOldSettingsSection = "Torvek2 Preferences";
    static constexpr const char* kOldSettingsKey = "MapDisc";
    // Registry entry types.
    static constexpr uint32_t kTypeMapDisc = 1;
    static constexpr uint32_t kTypeInternet = 2;
    static constexpr uint32_t kTypeFolder = 3;
    // The read-error message (two lines).
    static const char* const kReadErrorMessage;

    CMomIOWrap();
    CMomIOWrap(const CMomIOWrap&) = delete;
    CMomIOWrap& operator=(const CMomIOWrap&) = delete;
    // Releases every source.
    virtual ~CMomIOWrap();

    // The union of the sources' areas (see the .cpp for the empty and start values).
    virtual CMomRectangle GetArea();
    // Now, by the suite's clock.
    virtual std::chrono::sys_seconds GetCreationDate();
    // The rights notice of the first source that has one at the point; null with no source, ""
    // when none answers. Kept by this wrapper until its next GetCopyright.
    virtual const char* GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale);
    // The sources' titles joined in list order; null with no source. Kept by this wrapper until
    // its next GetTitle.
    virtual const char* GetTitle();
    // VT_ARRAY | VT_UNKNOWN, lower bound 0, one element per source in list order; empty with no
    // source.
    virtual com::Variant GetCurrentMaps();
    // A VT_DISPATCH / VT_UNKNOWN value holding a map-data source replaces the list by it. A
    // VT_ARRAY | VT_DISPATCH / VT_UNKNOWN value with at least one element replaces the list by its
    // map-data sources from the lower to the upper bound (null and other objects are skipped).
    // Any other value, another object or an empty array leaves the list unchanged: then false.
    virtual bool SetCurrentMaps(const com::VARIANT& maps);
    // Place names from the sources that have address data, in list order: the first non-zero
    // code, the first non-empty text.
    virtual int GetPrefCode(int32_t longitude, int32_t latitude);
    virtual std::string GetPrefName(int code);
    virtual std::string GetCityName(int code);
    // True only when there are sources and every one answers true.
    virtual bool GetMonocrome();
    virtual bool SetMonocrome(bool monochrome);
    // Reads the installed-map list and appends its sources (the list is not emptied first). True
    // when at least one source opened.
    virtual bool Init();
    // True when any source is in use.
    virtual bool NowUsing();
    // The set of the first source that has the point at the scale (and, in a first pass, the
    // raster kind asked for). hint (may be null): where to start, and on return the source that
    // answered (see the .cpp). The set carries one reference for the caller.
    virtual CMomSet* Load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, int32_t longitude,
                          int32_t latitude, int32_t realScale, Position* hint = nullptr);
    virtual std::string GetLandName(int32_t longitude, int32_t latitude);
    // The first answer of the sources in use whose two values are both non-zero, preferring
    // sources that have the scale at the point; zero with none.
    virtual CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale);
    virtual CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale);
    // 932; the code page given is ignored.
    virtual uint32_t GetCodepage();
    virtual uint32_t SetCodepage(uint32_t codepage);
    // OR of the sources' scale masks at the point / raster kinds.
    virtual uint32_t GetExistScale(int32_t longitude, int32_t latitude);
    virtual int GetExistRaster();

    // Removes every source from the end of the list, releasing it.
    void RemoveAll();
    // Shows the read-error message unless it was shown since the last Init.
    void RebootMessage();
    // The map-file control of a map-disc source in use: the first on an optical drive that has
    // the scale at the point, else the first that has it, else the first at all; null with none.
    // It stays owned by its source (valid while the source is in the list and in use).
    TKControl* GetTKControl(int32_t realScale, int32_t longitude, int32_t latitude);
    // True when any source can write map cut-outs.
    bool CurrentlyCreateChild();
    // OR over the sources answering IMomIO of their IsDataAvailable for the unit; a failing call
    // counts as false.
    bool IsDataAvailable(CMomUnitCode* unit);

    // The Referer every internet map-image source sends: null empties it, any other text replaces
    // it. Process-wide.
    static void SetReferer(const char* referer);
    static std::string GetReferer();

    // The sources in list order (no references added).
    std::vector<CMomIO*> GetSources() const;
    int GetCount() const { return static_cast<int>(list_.size()); }
    // Appends a source (the wrapper takes a reference of its own); answers its position.
    Position AddSource(CMomIO* source);
    // The source at a position; null when the position is not in the list.
    CMomIO* GetAt(Position position) const;

    // Host hook that shows the read-error message (stop icon, OK button); without one the
    // message goes to the standard error stream. An empty function removes it.
    using ReadErrorHook = std::function<void(const std::string& message)>;
    static void SetReadErrorHook(ReadErrorHook hook);
    // Tests: lets the next Init of the process consider "Torvek2.ini" again.
    static void ResetOldSettingsCounter();

private:
    struct Entry {
        Position id = 0;
        com::Ptr<CMomIO> source;
    };
    template <class F>
    auto asking(F&& body) -> decltype(body());
    // Index of the entry at a position, or -1.
    int indexOf(Position position) const;
    void appendOwned(com::Ptr<CMomIO> source);

    std::vector<Entry> list_;
    Position nextId_ = 1;
    bool errorShown_ = false;
    std::string copyright_;
    std::string title_;
};

// The source of an installed-map entry's type, not yet initialised; null for a type no source
// answers. One reference for the caller. (installed_sources.cpp)
GEOFETCH_EXPORT CMomIO* CreateInstalledSource(uint32_t type);
