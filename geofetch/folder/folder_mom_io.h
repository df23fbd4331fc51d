#pragma once
// The map-data source over a folder tree of unit pictures: one image file per map unit, found by
// its name alone. It serves only the raster layer; it has no vector, address or road data and
// cannot write cut-outs.
//
// Unit file names (ASCII, read from the first character; whatever follows is ignored):
//
//   item        characters  meaning
//   PP          2           latitude PP x 40' (a digit then a non-digit counts as units; a
//                           non-digit first character counts 0)
//   QQ          2           longitude 100 + QQ degrees, read as PP
//   pairs       2 each      while the next character is a hex digit: pair k adds a x 76,800 / 8^k
//                           to the latitude and b x 115,200 / 8^k to the longitude (1/256")
//   separator   1           any character
//   scale       1           '0'-'9', 'A'-'D' (or 'a'-'d'): level 0 to 13; anything else rejects
//   unit pair   2, optional when the next character is a hex digit: c and d whole units of
//                           that level added to latitude and longitude
//
// A name is accepted only when its scale mask, longitude and latitude are all non-zero; it names
// the unit that holds that point at that level ("533945.3.bmp": the level-3 unit that holds
// 35°40' N, 139°37'30" E).
//
// The scan: the folder and its sub-folders down to kMaxDepth levels; symbolic links to folders are
// not followed (no loops); a link to a file stands for its target; dot-files (the system's and
// temporary files) and anything but plain files are skipped.
#include "geofetch/source/mom_io_interface.h"
#include "geofetch_export.h"
#include "geostore/unit/mom_io.h"
#include "geostore/unit_code.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class GEOFETCH_EXPORT CFolderMomIO : public com::Derive<CFolderMomIO, CMomIO, XMomIO> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // No class factory and no ProgID: made in process.
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_FolderMomIO,
                                              .name = "FolderMomIO",
                                              .interfaceName = "IFolderMomIO",
                                              .description = "qRC Folder Map"};
    // How deep below the folder the scan goes.
    static constexpr int kMaxDepth = 32;
    // The IMomIO title.
    static constexpr const char* kTitle = "Folder map";

    CFolderMomIO() = default;
    ~CFolderMomIO() override;

    // The unit a file name names; nothing when the name is not a unit name.
    static std::optional<CTKUnitCode> ParseUnitFileName(std::string_view name);

    CMomRectangle GetArea() override;
    // The maker's one-line notice, without a final full stop, whatever the point.
    const char* GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) override;
    const char* GetTitle() override { return nullptr; }
    uint32_t GetDriveType() override { return 0; }
    const char* GetPathName() override { return path_.c_str(); }
    bool CanCreateChild() override { return false; }
    bool HasAddressData() override { return false; }
    bool HasMonocrome() override { return false; }
    bool GetMonocrome() override { return false; }
    int SetMonocrome(bool) override { return 0; }
    bool HasNetwork() override { return false; }
    bool CanCalcRoute() override { return false; }
    // Stores the path and adds the unit files below it (the table is not emptied first); true when
    // the table holds a file.
    bool Init(const char* path) override;
    bool NowUsing() override { return !files_.empty(); }
    // The picture of the unit at the point at the scale's level, as a set of one bitmap whose size
    // follows the map; null for kinds other than all and raster, no raster, or no file.
    CMomSet* Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                  int32_t realScale) override;
    // Both answer for the unit the unit shift levels coarser than the scale's level.
    CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) override;
    CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) override;
    // The mask of the levels at which some unit file covers the point.
    uint32_t GetExistScale(int32_t longitude, int32_t latitude) override;
    int GetExistRaster() override { return 1; }
    uint32_t GetCodepage() override { return kMapCodepage; }
    uint32_t SetCodepage(uint32_t) override { return kMapCodepage; }

    const com::IID& GetDispatchIID() const override { return DIID_IFolderMomIO; }

    // Automation: Unit (1), Init (2).
    int32_t GetUnit() const { return unitShift_; }
    void SetUnit(int32_t shift);
    bool InitPath(const std::string& path) { return Init(path.c_str()); }
    static constexpr auto members =
        com::members(com::property(momio::kDispidUnit, "Unit", &CFolderMomIO::GetUnit, &CFolderMomIO::SetUnit),
                     com::method(momio::kDispidFolderInit, "Init", &CFolderMomIO::InitPath));

    // The unit files found: full path -> unit.
    const std::map<std::string, CTKUnitCode>& GetFiles() const { return files_; }

    // IMomIO answers of the folder source.
    com::HRESULT GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    com::HRESULT IsDataAvailable(com::IUnknown* unit, com::VARIANT_BOOL* flag) override;
    com::HRESULT GetDiskSpace(com::VARIANT units, int32_t flagMask, com::VARIANT_BOOL enableUI,
                              int32_t* diskSpace) override;
    com::HRESULT GetUnitMask(uint32_t* flag) override;
    com::HRESULT CreateChild(com::VARIANT units, com::BSTR destination, int32_t flagMask, int32_t enableUI) override;

protected:
    // Adds the unit files of a folder and its sub-folders.
    void opFindFile(const std::string& folder);
    // Called after Unit was written; does nothing here.
    virtual void OnUnitChanged() {}

    CMomIO& momSource() override { return *this; }
    int32_t momDataType() const override { return kFolderDataType; }
    std::string momTitle() override { return kTitle; }

private:
    void scan(const std::string& folder, int depth);
    // The unit the unit shift makes of the point's unit at the scale.
    CTKUnitCode shiftedUnit(int32_t longitude, int32_t latitude, int32_t realScale) const;

    std::string path_;
    std::map<std::string, CTKUnitCode> files_;
    int32_t unitShift_ = 0;
};
