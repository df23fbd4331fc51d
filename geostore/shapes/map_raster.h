#pragma once
// A raster image of the map stretched over a rectangle of the map: a packed device-independent
// bitmap whose pixels of 8 bits or fewer index the map's palette. At every drawing its colour table
// is replaced by the palette selected in the drawing context, and on one-bit devices it is dithered
// pixel by pixel with the context's dither pattern.
//
// Threads: the tiles of a view draw one raster on several threads at once. The picture is left as
// it was loaded; the palette's colours go into a copy of it, which the raster keeps for the next
// draw with the same colours (see coloured_).
//
// Packed bitmap (little-endian), as read here:
//   offset  size  field
//   0       4     header size: 40 (info header; 12 for the older core header is accepted)
//   4       4     width (core: 2)          8  4  height, bottom-up when positive (core: 2 at 6)
//   12      2     planes                   14 2  bits per pixel (core: at 10)
//   16      4     compression              20 4  image size (used for run-length pictures)
//   24, 28  4+4   pixels per metre x, y    32 4  colours used (0: 2, 16 or 256 by the depth)
//   then the colour table (4 bytes an entry: blue, green, red, 0; 3 bytes for the core header),
//   then rows of ((bits x width + 31) / 32) x 4 bytes.
// A picture whose header, table or rows do not fit in its bytes is not drawn.
//
// Archive level: "OBMR", 0x00010000, then the bitmap level. The picture is not stored: a raster
// read back has a rectangle and no picture, and draws nothing.
#include "geostore/shapes/bitmap.h"
#include "geostore_export.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

constexpr com::CLSID CLSID_MomRaster = com::guid("{5BB8A5E4-8EA9-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomRaster = com::guid("{5BB8A5E2-8EA9-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomMapRaster : public com::Derive<CMomMapRaster, CMomBitmap> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomRaster,
                                              .name = "MomRaster",
                                              .interfaceName = "IMomRaster",
                                              .progId = "lumvix.Mom.Raster",
                                              .versionIndependentProgId = "lumvix.Mom.Raster",
                                              .description = "MomRaster"};

    CMomMapRaster() = default;
    // Takes the rectangle (the caller's reference) and the picture.
    CMomMapRaster(CMomRectangle* rect, std::vector<uint8_t> packedPicture);
    CMomMapRaster(const CMomMapRaster& o);
    CMomMapRaster& operator=(const CMomMapRaster& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomRaster; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    // The picture as it was given or loaded, with its own colour table.
    const std::optional<std::vector<uint8_t>>& GetPicture() const { return picture_; }

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    // A new picture object of the picture as last drawn, in the colours of that draw's palette (its
    // own colours before any draw); empty without a picture.
    com::Variant GetObject() override;
    int DrawMask(int32_t, CMomGraphic*) override { return 1; }
    // False without a palette to colour the picture. A raster without a picture draws nothing and
    // answers true, so the rest of its set is still drawn.
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // The one-bit copy of a 4- or 8-bit picture (nothing for other depths or damaged bytes).
    static std::optional<std::vector<uint8_t>> CreateDitheredBitmap(const std::vector<uint8_t>& picture,
                                                                    const geostore::gdi::GdiState& state,
                                                                    int ditherPattern);

private:
    // The picture with the colour table `table` (as many bytes as the picture's table), from the
    // copy kept for the last draw when its table is the same.
    std::shared_ptr<const std::vector<uint8_t>> colouredWith(const std::vector<uint8_t>& table, std::size_t tableAt);

    std::optional<std::vector<uint8_t>> picture_;
    // Guards coloured_ only: picture_ changes only while the raster is loaded or assigned, never
    // while it is drawn. A draw keeps its own reference, so replacing the copy for another palette
    // leaves a draw in progress on the one it took.
    mutable std::mutex colouredLock_;
    std::shared_ptr<const std::vector<uint8_t>> coloured_;
};
