#pragma once
// The map-data source over the map files of a map disc, or of a folder holding a full copy of
// one: opens the files through the map-file control, picks the level whose data serves a wanted
// scale, walks a unit's drawing directory and turns its record blocks into GeoStore map objects.
//
// Drawing directory of a unit (the head of its drawing part; big-endian):
//
//   offset  width   field
//   0       u16     number of entries n
//   2       6       not read
//   8       8 x n   u32 four-character tag, u32 offset of the table's record block from the
//                   start of the directory (0: no block)
//
// Road block ("DRDS", "DRDL"; big-endian, offsets from the block start):
//
//   offset  width   field
//   0       u16     number of road records
//   2       u16     width of an offset-table entry: 1, 2 or 4 bytes
//   4       u32     offset of the offset table
//   8       16      not read
//   24      u16     extent width of the relative positions
//   26      u16     extent height
//   table           one entry per record: the record's offset from the block start
//
// Road record:
//
//   0       u16     flags: bits 12-15 road class; bits 6-7 width class; bits 0-1 traffic direction
//   2       u16     not read
//   4       u16     number of points n
//   6       u16     not read
//   8       4 x n   u16 x (bit 15: crossing), u16 y (bit 15: dashed); low 15 bits the position
//
// Every offset and count read from a block is checked against the bytes read; what does not fit
// is skipped, never read past.
#include "geofetch/source/mom_io_interface.h"
#include "geofetch/tkcontrol/raster_block.h"
#include "geofetch_export.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit/mom_io.h"
#include "geostore/unit_code.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMomCharSet;
class CMomObject;
class CMomSet;
class CTKObject;
class TKControl;
class TKNotePeace;
class CUnitSizeTable;

constexpr com::CLSID CLSID_TK2MomIO = com::guid("{F2652F64-5923-11D1-B92C-008029E4B5DD}");
constexpr com::IID DIID_ITK2MomIO = com::guid("{F2652F62-5923-11D1-B92C-008029E4B5DD}");

// Besides its dispinterface, the source answers IMomIO (see mom_io_interface.h).
class GEOFETCH_EXPORT CTK2MomIO : public com::Derive<CTK2MomIO, CMomIO, XMomIO> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_TK2MomIO,
                                              .name = "TK2MomIO",
                                              .interfaceName = "ITK2MomIO",
                                              .progId = "lumvix.Mom.TK2IO",
                                              .versionIndependentProgId = "lumvix.Mom.TK2IO",
                                              .description = "qRC Torvek2 Map"};

    // Answers the drive type (0 unknown, 2 removable, 3 fixed, 4 remote, 5 optical, 6 RAM disk)
    // of the medium holding a path. Replaceable so that callers can be tested as if a map lay on
    // a disc.
    using DriveTypeProbe = std::function<uint32_t(const std::string& path)>;
    // Installs a probe for every caller (an empty one restores the system's); answers the old one.
    static DriveTypeProbe SetDriveTypeProbe(DriveTypeProbe probe);
    // The installed probe's answer, else the system's: what every reader of drive types asks.
    static uint32_t DriveTypeOf(const std::string& path);
    // The system's answer: the file-system type of the mount holding the path, or of its first
    // existing parent when the path does not exist (0 when no parent exists), by the table below;
    // a file system on a removable block device, or mounted below /media or /run/media, is 2.
    static uint32_t SystemDriveType(const std::string& path);
    // One row per file system the table knows; any other mounted file system is fixed (3).
    //   magic (statfs f_type)   name                    drive type
    struct FileSystemDriveType {
        uint32_t magic;
        const char* name;
        uint32_t driveType;
    };
    static constexpr FileSystemDriveType kFileSystemDriveTypes[] = {
        {0x9660, "iso9660", 5},
        {0x15013346, "udf", 5},
        {0x6969, "nfs", 4},
        {0xFF534D42, "cifs", 4},
        {0xFE534D42, "smb2", 4},  // smb3 mounts report it
        {0x517B, "smb", 4},
        {0x564C, "ncpfs", 4},
        {0x6B414653, "afs", 4},
        {0x01021994, "tmpfs", 6},
        {0x858458F6, "ramfs", 6},
    };
    // FUSE mounts (magic 0x65735546) whose type, "fuse." and this name, reaches over the network.
    static constexpr const char* kNetworkFuseTypes[] = {"sshfs", "rclone", "s3fs", "davfs", "curlftpfs",
                                                        "gcsfuse", "glusterfs", "cephfs", "gvfsd-fuse"};
    static constexpr uint32_t kFuseMagic = 0x65735546;
    // The drive type of a mount: its file system's magic and type name as the system lists it
    // ("fuse.sshfs"), and whether its block device is removable.
    static uint32_t DriveTypeOfMount(uint32_t magic, const std::string& typeName, bool removable);
    // The rule that tells a removable volume: mounted below /media or /run/media, or its whole
    // block device (from a source such as "/dev/sdb1") marked removable by the system.
    static bool IsRemovableVolume(const std::string& mountPoint, const std::string& source);

    CTK2MomIO();
    // Copies are unopened sources.
    CTK2MomIO(const CTK2MomIO&);
    CTK2MomIO& operator=(const CTK2MomIO&);
    ~CTK2MomIO() override;

    CMomRectangle GetArea() override;
    const char* GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) override;
    const char* GetTitle() override;
    uint32_t GetDriveType() override { return driveType_; }
    const char* GetPathName() override { return path_.c_str(); }
    bool CanCreateChild() override { return child_; }
    bool HasAddressData() override { return true; }
    int GetPrefCode(int32_t longitude, int32_t latitude) override;
    std::string GetPrefName(int code) override;
    std::string GetCityName(int code) override;
    bool HasMonocrome() override { return false; }
    bool GetMonocrome() override { return false; }
    int SetMonocrome(bool) override { return 0; }
    bool HasNetwork() override { return true; }
    bool Init(const char* path) override;
    bool NowUsing() override { return control_ != nullptr; }
    CMomSet* Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                  int32_t realScale) override;
    CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) override;
    CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) override;
    std::string GetLandName(int32_t longitude, int32_t latitude) override;
    uint32_t GetExistScale(int32_t longitude, int32_t latitude) override;
    int GetExistRaster() override;
    uint32_t GetCodepage() override { return kMapCodepage; }
    uint32_t SetCodepage(uint32_t) override { return kMapCodepage; }

    const com::IID& GetDispatchIID() const override { return DIID_ITK2MomIO; }

    bool GetEnableRaster() const { return enableRaster_; }
    void SetEnableRaster(bool on) { enableRaster_ = on; }
    bool InitPath(const std::string& path) { return Init(path.c_str()); }

    // Automation: EnableRaster (1) and Init (2).
    static constexpr auto members =
        com::members(com::property(1, "EnableRaster", &CTK2MomIO::GetEnableRaster, &CTK2MomIO::SetEnableRaster),
                     com::method(2, "Init", &CTK2MomIO::InitPath));

    // The scale mask of the level whose data serves the wanted level; 0 when none or closed.
    uint32_t GetBMLScale(uint32_t mask);
    // The set of an already made unit code (see Load).
    CMomSet* LoadUnit(MapDataType type, RasterDataType raster, const CTKUnitCode& unit);

    // Where a unit's objects are placed: its rectangle (shared by relative points) and the same
    // rectangle as plain numbers for the absolute points.
    struct Placement {
        CMomRectangle* rect = nullptr;
        CTKPoint256 origin;
        CTKPoint256 size;
        // The 1/256 arc-second point of a position on an extent of the unit.
        CTKPoint256 absolute(int32_t x, int32_t y, int32_t extentWidth, int32_t extentHeight) const;
    };

    // Builders of map objects from a unit's record blocks; each appends what it makes to the set.
    virtual void CreateNote(CMomSet* set, const uint8_t* block, size_t length, const Placement& place, int ratio,
                            MapDataType type, bool level10);
    virtual CMomCharSet* CreateNoteArrowed(const TKNotePeace& piece, TKRelPoint positionExtent, TKRelPoint noteExtent,
                                           const Placement& place);
    virtual CMomCharSet* CreateNoteRoadNumber(const TKNotePeace& piece, TKRelPoint positionExtent,
                                              const Placement& place);
    virtual CMomObject* CreateMark(const TKNotePeace& piece, TKRelPoint positionExtent, const Placement& place);
    virtual void CreateRoad(CMomSet* set, const uint8_t* block, size_t length, const Placement& place, uint32_t mask);
    virtual void CreateObjectBlock(CMomSet* set, const uint8_t* block, size_t length, const Placement& place,
                                   uint32_t mask);
    CMomObject* CreatePolyline(const CTKObject& record, TKRelPoint extent, const Placement& place, uint32_t mask);
    CMomObject* CreatePolygon(const CTKObject& record, TKRelPoint extent, const Placement& place, uint32_t mask);
    // Appends the unit's raster tiles; may change the raster kind to the kind loaded. True when at
    // least one tile was appended.
    bool CreateMapRaster(CMomSet* set, const Placement& place, const CTKUnitCode& unit, int32_t& rasterKind);
    // A packed 8-bit bitmap of 320 x 240 pixels decoded from a raster block (see tk2_raster.cpp);
    // nothing when the block does not decode.
    std::optional<std::vector<uint8_t>> CreateRasterDIB(const uint8_t* data, int length, int indexOffset);
    // The source's read buffer of at least `size` bytes (it only grows); size 0 frees it. Null
    // when it cannot be had.
    uint8_t* GetByteBuffer(size_t size);

    // The font size a note's size code stands for (code 0 means 10).
    static int NoteFontSize(int code);
    // Road class of a road record -> road type and paid flag; width class -> road width.
    static int32_t RoadTypeOfClass(int roadClass);
    static bool IsPaidClass(int roadClass);
    static int32_t RoadWidthOfClass(int widthClass);

    TKControl* GetControl() const { return control_.get(); }

    // The map's unit-size table, loaded by Init when the map has one; null otherwise.
    CUnitSizeTable* GetUnitSizeTable() const { return sizeTable_.get(); }
    // Replaces the unit-size table by one freshly read from the map (no unit selected); false
    // (and no table) when it cannot be read.
    bool ReloadUnitSizeTable();

    // IMomIO answers of a map disc; the cut-out members live in geofetch/cut/tk2_cut_out.cpp.
    // Without a unit-size table the source cannot cut out maps: IsDataAvailable E_FAIL,
    // GetDiskSpace E_INVALIDARG, CreateChild E_FAIL for bad arguments, else GetDiskSpace's answer.
    com::HRESULT GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    com::HRESULT IsDataAvailable(com::IUnknown* unit, com::VARIANT_BOOL* flag) override;
    com::HRESULT GetDiskSpace(com::VARIANT units, int32_t flagMask, com::VARIANT_BOOL enableUI,
                              int32_t* diskSpace) override;
    com::HRESULT GetUnitMask(uint32_t* flag) override;
    com::HRESULT CreateChild(com::VARIANT units, com::BSTR destination, int32_t flagMask, int32_t enableUI) override;
    // The levels a cut-out of a map disc is made of: 2, 6 and 10.
    static constexpr uint32_t kChildUnitMask = 0x11100000;

protected:
    CMomIO& momSource() override { return *this; }
    int32_t momDataType() const override { return momioTorvek; }
    // The disc title while in use, else "None".
    std::string momTitle() override;

private:
    // Runs a read of the files; a file error gives up the control and passes on.
    template <class F>
    auto guarded(F&& read) -> decltype(read());
    CMomObject* createPolypoints(const CTKObject& record, TKRelPoint extent, const Placement& place, bool polygon);

    uint32_t driveType_ = 0;
    std::string path_;
    bool child_ = false;
    std::unique_ptr<TKControl> control_;
    // Read through control_: dropped whenever control_ is.
    std::unique_ptr<CUnitSizeTable> sizeTable_;
    bool enableRaster_ = true;
    std::string title_;
    std::string copyright_;
    RasterDecoder decoder_;
    std::vector<uint8_t> readBuffer_;
};
