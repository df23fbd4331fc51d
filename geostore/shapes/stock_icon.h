#pragma once
// Map symbols drawn from 256 built-in 32 x 32 icons, and road plates: icons with a road number
// printed into them. Icon pictures are cut from 512 x 512 sheets (16 x 16 cells, icon n in column
// n % 16 and row n / 16 from the top) and kept in process-wide caches under the global lock, so a
// map with thousands of marks cuts each picture once.
//
// Sheets by number: 387 image and 389 mask when the machine setting "DrawShadow" is missing, 390
// image and 388 mask when it is there. The sheets are made from the drawing of the 256 marks
// (platform/art's "map/stock-marks", what each mark stands for in its cell's title). Image sheets are black where an icon is transparent, mask
// sheets white there and black where the icon covers the map; the mask pass (SRCAND) and the image
// pass (SRCINVERT) combine them.
//
// An icon picture is a packed bitmap of one cell: a 40-byte header (width 32, height 32), the
// sheet's colour table (black and white for a one-bit sheet), 32 rows bottom-up.
//
// Archive levels (little-endian): "OBSI", 0x00010000, u32 icon number, then the bitmap level;
// "OBNI", 0x00010000, u32 road number, then the stock icon level.
//
// Exchange record (10 bytes): u8 6, u8 0, u16 the exchange symbol of the icon number, u16 1, i16 x,
// i16 y of the icon's centre in device pixels.
#include "geostore/shapes/bitmap.h"
#include "geostore_export.h"
#include "platform/com/gui/ole_picture.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

constexpr com::CLSID CLSID_MomStockIcon = com::guid("{E3430D03-8CD5-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomStockIcon = com::guid("{E3430D02-8CD5-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomRoadPlate = com::guid("{D1D1F8A8-8EA2-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomRoadPlate = com::guid("{D1D1F8A6-8EA2-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomStockIcon : public com::Derive<CMomStockIcon, CMomBitmap> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomStockIcon,
                                              .name = "MomStockIcon",
                                              .interfaceName = "IMomStockIcon",
                                              .progId = "lumvix.Mom.StockIcon",
                                              .versionIndependentProgId = "lumvix.Mom.StockIcon",
                                              .description = "MomStockIcon"};

    CMomStockIcon() = default;
    // An 8.5 mm square centred on the point (adopted).
    CMomStockIcon(CMomPoint* at, int32_t number);
    CMomStockIcon(const CMomStockIcon& o) : Derive(o), number_(o.number_) {}
    CMomStockIcon& operator=(const CMomStockIcon& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomStockIcon; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    int32_t GetNumber() const { return static_cast<int32_t>(number_); }
    void SetNumber(int32_t number) { number_ = static_cast<uint32_t>(number); }

    // One cell of the image or mask sheet; nothing for the number none.
    static std::optional<std::vector<uint8_t>> GetIconBitmapFromCode(uint32_t number, bool image);
    // The icon as a picture object: the image where the mask covers the map, transparent where it
    // does not. Null for the number none or a sheet that cannot be cut. Fills the caches without
    // taking the global lock: call it holding that lock or as the only drawing thread.
    com::Ptr<com::IPictureDisp> GetPicture();
    // Writing the picture is refused.
    void SetPicture(const com::Variant&);
    // Empties the stock-icon and road-plate caches.
    static void ClearCache();

    int32_t GetBytes() const override { return 4; }
    CMomObject* Clone() const override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    static constexpr auto members =
        com::members(com::property(1, "Number", &CMomStockIcon::GetNumber, &CMomStockIcon::SetNumber),
                     com::property(2, "Picture", &CMomStockIcon::GetPicture, &CMomStockIcon::SetPicture),
                     com::property(0, "Picture", &CMomStockIcon::GetPicture, &CMomStockIcon::SetPicture));

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    void serializeIconLevel(framework::Archive& ar);

    uint32_t number_ = kNone;
};

class GEOSTORE_EXPORT CMomRoadPlate : public com::Derive<CMomRoadPlate, CMomStockIcon> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomRoadPlate,
                                              .name = "MomRoadPlate",
                                              .interfaceName = "IMomRoadPlate",
                                              .progId = "lumvix.Mom.RoadPlate",
                                              .versionIndependentProgId = "lumvix.Mom.RoadPlate",
                                              .description = "MomRoadPlate"};

    CMomRoadPlate() = default;
    CMomRoadPlate(CMomPoint* at, int32_t iconNumber, int32_t roadNumber)
        : Derive(at, iconNumber), roadNumber_(roadNumber) {}
    CMomRoadPlate(const CMomRoadPlate& o) : Derive(o), roadNumber_(o.roadNumber_) {}
    CMomRoadPlate& operator=(const CMomRoadPlate& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomRoadPlate; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    int32_t GetRoadNumber() const { return roadNumber_; }
    // Prints the road number (0 or more) into a 4-bit icon picture, centred on pixel 16.
    static void CreateNumberedIcon(std::vector<uint8_t>& picture, int32_t roadNumber);
    static void ClearCache();

    CMomObject* Clone() const override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

private:
    int32_t roadNumber_ = 0;
};

namespace geostore {
// The "DrawShadow" setting is read once per process; tests forget it with this.
GEOSTORE_EXPORT void ResetDrawShadowSetting();
// The image and mask sheet numbers the setting chooses.
GEOSTORE_EXPORT std::pair<int, int> IconSheetNumbers();
// Sheet 387, 388, 389 or 390 as a bitmap file image, made from the drawn marks; empty for others.
GEOSTORE_EXPORT std::vector<uint8_t> MakeIconSheet(int number);
}  // namespace geostore
