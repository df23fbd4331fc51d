#pragma once
// IMomIO: the vtable interface that every installed map-data source answers beside its own
// dispinterface, and the identities of the map-source type library. No type library is built here;
// its content lives on as the constants below.
//
// Rules every source keeps: the interface is a part of the source object (same reference count,
// same QueryInterface); a null out-pointer gives E_FAIL; BOOL answers are VARIANT_TRUE (-1) or
// VARIANT_FALSE (0); texts are new BSTRs that the caller frees.
#include "geofetch_export.h"
#include "geostore/scale_level.h"
#include "geostore/unit/mom_io_iid.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant_types.h"

#include <cstdint>
#include <string>

class CMomIO;

struct IMomIO : com::IUnknown {
    static constexpr com::IID iid = IID_IMomIO;
    virtual com::HRESULT GetCopyright(com::BSTR* copyright) = 0;                            // 0x60010000
    virtual com::HRESULT GetTitle(com::BSTR* title) = 0;                                    // 0x60010001
    virtual com::HRESULT GetDriveType(uint32_t* type) = 0;                                  // 0x60010002
    virtual com::HRESULT GetDataType(int32_t* type) = 0;                                    // 0x60010003
    virtual com::HRESULT CanCreateChild(com::VARIANT_BOOL* flag) = 0;                       // 0x60010004
    virtual com::HRESULT GetPathName(com::BSTR* pathName) = 0;                              // 0x60010005
    virtual com::HRESULT HasNetwork(com::VARIANT_BOOL* flag) = 0;                           // 0x60010006
    virtual com::HRESULT GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;  // 0x60010007
    virtual com::HRESULT IsDataAvailable(com::IUnknown* unit, com::VARIANT_BOOL* flag) = 0;  // 0x60010008
    virtual com::HRESULT GetDiskSpace(com::VARIANT units, int32_t flagMask, com::VARIANT_BOOL enableUI,
                                      int32_t* diskSpace) = 0;                              // 0x60010009
    virtual com::HRESULT NowUsing(com::VARIANT_BOOL* flag) = 0;                             // 0x6001000a
    virtual com::HRESULT GetUnitMask(uint32_t* flag) = 0;                                   // 0x6001000b
    virtual com::HRESULT CreateChild(com::VARIANT units, com::BSTR destination, int32_t flagMask,
                                     int32_t enableUI) = 0;                                 // 0x6001000c
};

// The member ids of IMomIO, in vtable order.
namespace momio {
constexpr com::DISPID kMemberIds[13] = {0x60010000, 0x60010001, 0x60010002, 0x60010003, 0x60010004,
                                        0x60010005, 0x60010006, 0x60010007, 0x60010008, 0x60010009,
                                        0x6001000a, 0x6001000b, 0x6001000c};
constexpr const char* kMemberNames[13] = {"GetCopyright", "GetTitle",        "GetDriveType", "GetDataType",
                                          "CanCreateChild", "GetPathName",   "HasNetwork",   "GetArea",
                                          "IsDataAvailable", "GetDiskSpace", "NowUsing",     "GetUnitMask",
                                          "CreateChild"};
}  // namespace momio

// The type library's content.
constexpr com::GUID LIBID_MomIOLibrary = com::guid("{203908E2-52FC-11D1-B92C-008029E4B5DD}");
constexpr const char* kMomIOLibraryName = "MomIOLibrary";
constexpr const char* kMomIOLibraryVersion = "5.0";
constexpr uint32_t kMomIOLibraryLocale = 0x409;

enum momioDataTypes : int32_t {
    momioUnknown = 0,
    momioTorvek = 1,
    momioTorvekOnPage = 2,
};
// The folder source answers a data type the enumeration does not name.
constexpr int32_t kFolderDataType = 3;

enum momioUnitDepth : int32_t {
    momioDepthAll = -1,
    momioDepthHeader = 0,
    momioDepthCurrent = 1,
    momioDepthUpper = 1,
    momioDepthLower = 2,
};

constexpr com::IID DIID_IFolderMomIO = com::guid("{5AEAE7E0-8751-11D1-B92C-008029E4B5DD}");
constexpr com::CLSID CLSID_FolderMomIO = com::guid("{5AEAE7E2-8751-11D1-B92C-008029E4B5DD}");
// ITK2MomIO: EnableRaster (1, VARIANT_BOOL property), Init (2, BSTR path -> VARIANT_BOOL).
namespace momio {
constexpr com::DISPID kDispidEnableRaster = 1;
constexpr com::DISPID kDispidTK2Init = 2;
// IFolderMomIO: Unit (1, long property), Init (2, BSTR path -> VARIANT_BOOL).
constexpr com::DISPID kDispidUnit = 1;
constexpr com::DISPID kDispidFolderInit = 2;
// The maker's fixed rights notice every source answers.
constexpr const char* kCopyright = "Copyright (C) lumvix Co., Ltd. All rights reserved.";
// The 1/256 arc-second edges of a source's area: the anchored box at the real scale 12,500.
constexpr int32_t kAreaScale = geostore::kDefaultRealScale;
}  // namespace momio

// The IMomIO part of a source object. The source names its CMomIO and overrides what differs from
// the answers here (those of a source that cannot cut out maps and has no area).
class GEOFETCH_EXPORT XMomIO : public IMomIO {
public:
    using interface_type = IMomIO;

    com::HRESULT GetCopyright(com::BSTR* copyright) override;
    com::HRESULT GetTitle(com::BSTR* title) override;
    com::HRESULT GetDriveType(uint32_t* type) override;
    com::HRESULT GetDataType(int32_t* type) override;
    com::HRESULT CanCreateChild(com::VARIANT_BOOL* flag) override;
    com::HRESULT GetPathName(com::BSTR* pathName) override;
    com::HRESULT HasNetwork(com::VARIANT_BOOL* flag) override;
    com::HRESULT GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    com::HRESULT IsDataAvailable(com::IUnknown* unit, com::VARIANT_BOOL* flag) override;
    com::HRESULT GetDiskSpace(com::VARIANT units, int32_t flagMask, com::VARIANT_BOOL enableUI,
                              int32_t* diskSpace) override;
    com::HRESULT NowUsing(com::VARIANT_BOOL* flag) override;
    com::HRESULT GetUnitMask(uint32_t* flag) override;
    com::HRESULT CreateChild(com::VARIANT units, com::BSTR destination, int32_t flagMask, int32_t enableUI) override;

    // The edges of an area rectangle at 1:12,500; E_FAIL (edges untouched) when it has no anchor or
    // no size.
    static com::HRESULT AreaEdges(const class CMomRectangle& area, int32_t* left, int32_t* top, int32_t* right,
                                  int32_t* bottom);

protected:
    virtual ~XMomIO() = default;
    virtual CMomIO& momSource() = 0;
    virtual int32_t momDataType() const = 0;
    // The title answered (UTF-8).
    virtual std::string momTitle();
};
