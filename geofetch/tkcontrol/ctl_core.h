#pragma once
// The map-data controller: lists a folder's map files by signature, opens the control file
// ("CTRL"), parses its header, table directory and raster classes, loads the unit table, and
// then locates any map unit's data in the parent unit records and exposes one part of it, the
// current block, for reading.
//
// Parent unit record (at the offset the unit table gives, in the control file):
//
//   offset  width    field
//   0       u32      size of the whole record in pages
//   4       u32      exact size in bytes, 0 when not given
//   8       85 x 6   per sub-unit index: u16 drawing size, u16 network size, u16 object size,
//                    in pages. A drawing size in bytes below the object size has passed 65,536
//                    pages: 65,536 pages are added to it.
//   518     170      not read
//   688              the sub-units in index order, without gaps; sub-unit k is drawing +
//                    network bytes: the drawing part (object part, then road part), then the
//                    network part. Raster blocks follow the sub-units.
//
// A parent record holds four levels of one scale group: the parent unit (index 0), its 4
// (1-4), 16 (5-20) and 64 (21-84) sub-units; index = base + column * n + row.
//
// First 128 bytes of a sub-unit (the head shared by the object and raster directories):
//
//   0    u16  number of object classes
//   2    u16  number of raster records
//   4    4    zero
//   8    8 each, up to 15: u32 class signature, u32 offset of the class block from the start of
//             the sub-unit
//   128  128 each: raster records 1 to n: u16 raster class, 21 x u16 sizes in pages (+2),
//             21 x u32 offsets of the raster blocks from the start of the parent record (+44)
//
// A class block begins with u16 count, u16 entry width, u32 offset of its offset table; its
// size is count * width + table offset.
//
// Every size, count and offset read from the files is checked against the bytes there: a unit,
// block or raster that does not fit reads as absent (0), never past the file.
#include "geofetch/tkcontrol/absfs.h"
#include "geofetch/tkcontrol/finders.h"
#include "geofetch/tkcontrol/map_header.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "tkcontrol_export.h"

#include <cstdint>
#include <list>
#include <string>

enum EBlockClass { eBlockVector = 0, eBlockObject = 1, eBlockDrawing = 2, eBlockRoad = 3, eBlockNetwork = 4 };

class TKCONTROL_EXPORT TKCtlCore {
public:
    static constexpr int kUnitHeaderBytes = 688;
    static constexpr int kSubUnits = 85;

    // Address table of one parent record: start[0] the record's offset in the file,
    // start[k + 1] the distance from the end of the unit header to the end of sub-unit k;
    // draw and object the running sums of the drawing and object sizes (bytes).
    struct TKCONTROL_EXPORT STops {
        int64_t start[kSubUnits + 1] = {};
        int64_t draw[kSubUnits + 1] = {};
        int64_t object[kSubUnits + 1] = {};
        void opAppend(int k, int64_t drawing, int64_t network, int64_t objectSize);
        // The sub-unit's offset from the start of the parent record, or 0 when it has no data.
        int64_t opGetSizes(int k, int64_t* size, int64_t* drawing, int64_t* objectSize) const;
    };

    // Result codes of opInitialize and opSelectMap.
    enum : int {
        kOk = 0,
        kNoFiles = 1,
        kNoControlFile = 3,
        kUnreadableControlFile = 10,
        kBadHeader = 20,
        kNoSuchMap = -1,
    };

    // `cacheCapacity` parent records keep their address tables, most recently used first.
    explicit TKCtlCore(int cacheCapacity = 0);
    TKCtlCore(const TKCtlCore&) = delete;
    TKCtlCore& operator=(const TKCtlCore&) = delete;
    virtual ~TKCtlCore();

    // ---- opening -------------------------------------------------------------------------
    int opInitialize(const char* folder, bool readHeader);
    int opGetMapCount() const { return files_.opGetMapCount(); }
    bool opGetMapFileName(int i, std::string& name) const { return files_.opGetMapFileName(i, name); }
    // The 64-byte data name of the i-th control file (cut at its first zero byte).
    bool opGetMapDataName(int i, std::string& name);
    int opSelectMap(int i);
    // The descrambled header of the open control file: 2048, or 0 when it is not open.
    int opGetHeader(uint8_t* buffer2048);
    // Where a table lies: "<folder>/<file>", its byte offset and its size in bytes.
    bool opGetTable(uint32_t tag, std::string* path, uint32_t* offset, uint32_t* size) const;
    const std::string& opGetFolder() const { return folder_; }
    const std::string& opGetControlFileName() const { return controlName_; }

    // ---- header values -------------------------------------------------------------------
    bool opIsLaterVersion() const { return header_.opIsLaterVersion(); }
    int opGetVersion() const { return header_.version; }
    int opGetRevision() const { return header_.revision; }
    const char* opGetDataName() const { return header_.dataName; }
    const char* opGetDiscTitle() const { return header_.discTitle; }
    const char* opGetCopyright() const { return header_.copyright; }
    std::string opGetDiscTitleUtf8() const;
    int opGetDataCode() const { return header_.opGetDataCode(); }
    int opGetPageBytes() const { return static_cast<int>(header_.pageSize); }
    uint32_t opGetBMLMask() const { return header_.bmlMask; }
    uint32_t opGetNetMask() const { return header_.netMask; }
    // Older layouts always have level 10.
    uint32_t opGetExistMask() const { return header_.existMask | (opIsLaterVersion() ? 0u : 0x10000000u); }
    uint32_t opGetExistSMS() const { return units_.opGetSMSMask(); }
    uint32_t opGetRasterScale(int rasterClass) const;
    int opGetDefaultRasterClass(uint32_t mask) const;
    const TableFinder& opGetTableFinder() const { return tables_; }
    const RasterInfo& opGetRasterInfo() const { return rasters_; }
    const UnitFinder& opGetUnitFinder() const { return units_; }

    // ---- units and blocks ----------------------------------------------------------------
    // Makes a part of the unit's data the current block; its size, or 0 (empty block).
    int opSetCurrentBlock(const CTKUnitCode& unit, EBlockClass blockClass);
    int opSetCurrentToVector(const CTKUnitCode& unit) { return opSetCurrentBlock(unit, eBlockVector); }
    int opSetCurrentToObject(const CTKUnitCode& unit) { return opSetCurrentBlock(unit, eBlockObject); }
    int opSetCurrentToDrawing(const CTKUnitCode& unit) { return opSetCurrentBlock(unit, eBlockDrawing); }
    int opSetCurrentToRoad(const CTKUnitCode& unit) { return opSetCurrentBlock(unit, eBlockRoad); }
    int opSetCurrentToNetwork(const CTKUnitCode& unit) { return opSetCurrentBlock(unit, eBlockNetwork); }
    // The class block with that signature in the unit's object part.
    int opSetObjectSigniture(const CTKUnitCode& unit, uint32_t signature);
    // The raster of a class at a raster sub-index (0 to 20).
    int opSetCurrentToRaster(const CTKUnitCode& unit, int index, int rasterClass);
    // Reads min(size, current size) bytes of the current block; the count, or 0.
    int opReadDataBlock(uint8_t* buffer, int size);
    int opReadDataBlock(char* buffer, int size) { return opReadDataBlock(reinterpret_cast<uint8_t*>(buffer), size); }
    int64_t opGetCurrentOffset() const { return currentOffset_; }
    int opGetCurrentSize() const { return currentSize_; }
    // The parent record's size (pages * page size, or its exact size when given and asked for).
    int opGetUnitSize(const CTKUnitCode& unit, bool exact);
    // Reads the whole parent record, at most `size` bytes of it.
    int opReadMapUnit(const CTKUnitCode& unit, uint8_t* buffer, int size, bool exact);
    uint32_t opExistScaleMask(const CTKPoint256& point);
    uint32_t opExistScaleMask(const CTKPoint10& point) { return opExistScaleMask(CTKPoint256(point)); }
    uint32_t opExistScaleMask(const CTKPointDouble& point) { return opExistScaleMask(CTKPoint256(point)); }
    uint32_t opGetDetailScale(const CTKPoint256& point);
    uint32_t opGetDetailScale(const CTKPoint10& point) { return opGetDetailScale(CTKPoint256(point)); }
    uint32_t opGetDetailScale(const CTKPointDouble& point) { return opGetDetailScale(CTKPoint256(point)); }
    bool opGetDataRange(uint32_t mask, CTKPoint256* southWest, CTKPoint256* northEast) const;

    // Sub-unit index 0-84 of a unit inside its parent record, -1 when it has none.
    static int subUnitIndex(const CTKUnitCode& unit);

protected:
    int fnGetHeader(abs_file& file, uint8_t* header);
    uint32_t fnCheckFileSigniture(abs_file& file);
    int fnReadMapHeader(const std::string& name);
    // File offset of the unit's data and its sizes in bytes; 0 when it has none.
    int64_t fnGetSizeAddress(const CTKUnitCode& unit, int64_t* size, int64_t* drawing, int64_t* objectSize);
    bool fnReadUnitHeader(const CTKUnitCode& unit, uint8_t* buffer);
    void clearCurrent() { currentOffset_ = 0, currentSize_ = 0; }
    bool setCurrent(int64_t offset, int64_t size);

    abs_file& controlFile() { return control_; }

private:
    struct CacheNode {
        CTKUnitCode parent;
        STops tops;
    };
    bool loadTops(const CTKUnitCode& unit, const CTKUnitCode& parent, STops& tops);

    TKMapHeader header_;
    RasterInfo rasters_;
    FileFinder files_;
    TableFinder tables_;
    UnitFinder units_;
    std::string folder_;
    abs_file control_;
    std::string controlName_;
    size_t cacheCapacity_ = 0;
    std::list<CacheNode> cache_;
    int64_t lastParentOffset_ = 0;
    int64_t currentOffset_ = 0;
    int currentSize_ = 0;
    uint8_t unitHeader_[kUnitHeaderBytes] = {};
};
