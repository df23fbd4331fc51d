#pragma once
// The map-data source: the one interface through which clients ask for the map objects of a map
// unit, for the range and facts of a map (title, rights notice, medium, place names) and for the
// geometry of map units. The map-data library implements it for map discs and folders of map
// files, cut-out folders, folders of unit pictures and a web map-image server; its wrapper of the
// installed sources forwards each call to the source that holds the unit.
//
// Every operation has a base answer meaning "nothing": null, zero, FALSE, an empty text or an
// empty geometry. A source overrides what it supports. Coordinates are longitude and latitude in
// 1/256 arc-second (Tokyo datum); scales are real scales (map scale denominators such as 25000).
// Texts are UTF-8, like every text in memory; GetCodepage names the code page of the map data
// itself (932), and callers never convert with it.
//
// Load contract (what every implementation does and every client relies on):
//  1. A closed source (NowUsing false) returns null.
//  2. The unit is the one that holds the point at the level GetTorvekScale(realScale), or at a
//     coarser level whose data the source serves for that scale. The result is a new CMomMapSet
//     with auto-delete on, whose rectangle is the unit's rectangle, whose upper and lower scales
//     bound the real scales it serves and whose raster type is the kind it holds. It carries one
//     reference for the caller.
//  3. AllData loads every kind; RasterLayer only the raster layer; FigureData, MarkData and
//     NoteData only their kind.
//  4. A unit holding nothing of the asked kind may give null or an empty set.
//  5. Clients keep the sets in a set cache list, and hold the global lock (GetGlobalSyncObject)
//     around Load and around every use of the sets it returns.
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <chrono>
#include <cstdint>
#include <string>

class CMomSet;

class GEOSTORE_EXPORT CMomIO : public com::Derive<CMomIO, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // The kinds of map objects a load asks for.
    enum MapDataType : int32_t {
        AllData = -1,
        RasterLayer = 0,
        FigureData = 1,  // object blocks and roads
        MarkData = 2,    // marks and road numbers
        NoteData = 3,    // text notes
    };
    // The raster kind of a load and of a set.
    enum RasterDataType : int32_t {
        NoRaster = 0,
        DefaultRaster = 1,  // the map's default raster class
        Raster1 = 2,        // raster class 1
    };

    // The code page of the map data's own texts.
    static constexpr uint32_t kMapCodepage = 932;

    CMomIO() = default;
    // Sources hold no state here: copies and assignments copy nothing.
    CMomIO(const CMomIO&) : Derive() {}
    CMomIO& operator=(const CMomIO&) { return *this; }

    // The data range of the map (base: no anchor, no size).
    virtual CMomRectangle GetArea();
    // The creation date of the map data (base: now, by the suite's clock).
    virtual std::chrono::sys_seconds GetCreationDate();
    // The rights notice of the data serving the point at the scale. Owned by the source.
    virtual const char* GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale);
    // The map's title (base: null). Owned by the source.
    virtual const char* GetTitle();
    // The drive type of the map's medium: 2 removable, 3 fixed, 4 remote, 5 optical (base: 0, unknown).
    virtual uint32_t GetDriveType();
    // The map's folder or base address (base: null). Owned by the source.
    virtual const char* GetPathName();
    // Whether map cut-outs can be written from this source.
    virtual bool CanCreateChild();
    // Whether the source answers the address queries below.
    virtual bool HasAddressData();
    // Administrative code of the point.
    virtual int GetPrefCode(int32_t longitude, int32_t latitude);
    // Address code of the point.
    virtual int GetAddressCode(int32_t longitude, int32_t latitude);
    virtual std::string GetPrefName(int code);
    virtual std::string GetCityName(int code);
    virtual std::string GetAddressName(int code);
    virtual bool HasMonocrome();
    virtual bool GetMonocrome();
    // Sets the monochrome switch (base: ignores it and answers 0).
    virtual int SetMonocrome(bool monochrome);
    // Whether the source's data comes over a network.
    virtual bool HasNetwork();
    // Whether the source carries road data for route search.
    virtual bool CanCalcRoute();
    // Opens the map at the path; true on success.
    virtual bool Init(const char* path);
    // True while the source is open.
    virtual bool NowUsing();
    // The object set of the unit holding the point at the scale (see the Load contract above).
    virtual CMomSet* Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                          int32_t realScale);
    // Lometric origin and size of the unit holding the point at the scale (base: zero).
    virtual CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale);
    virtual CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale);
    // Place name (prefecture and city) at the point.
    virtual std::string GetLandName(int32_t longitude, int32_t latitude);
    // Scale mask of the levels that have data at the point.
    virtual uint32_t GetExistScale(int32_t longitude, int32_t latitude);
    // Raster kinds present, one bit each: bit 0 the default class, bit 1 class 1.
    virtual int GetExistRaster();
    virtual uint32_t GetCodepage();
    // Sets the code page and answers the previous one (base: ignores the argument, answers 932).
    virtual uint32_t SetCodepage(uint32_t codepage);
};
