#pragma once
// One picture held for drawing: loaded from a picture file image in memory (or a file), saved back
// to memory, reduced to one bit per pixel for one-bit devices.
//
// Copies are independent pictures: changing or freeing one never touches the other's pixels.
#include "geostore/gdi/gdi_state.h"
#include "geostore_export.h"

#include <QtGui/QImage>
#include <cstdint>
#include <string>
#include <vector>

class GEOSTORE_EXPORT CGraphicHandler {
public:
    // Results of the picture operations: 1 is success, anything else a failure.
    enum Result : int32_t {
        kSuccess = 1,
        kNoPicture = -1,     // nothing loaded, or no bytes given
        kBadFormat = -2,     // the bytes are not a picture this build can read
        kCannotWrite = -3,   // the picture could not be encoded
    };

    CGraphicHandler() = default;
    CGraphicHandler(const CGraphicHandler& other);
    CGraphicHandler& operator=(const CGraphicHandler& other);
    CGraphicHandler(CGraphicHandler&&) noexcept = default;
    CGraphicHandler& operator=(CGraphicHandler&&) noexcept = default;
    ~CGraphicHandler() = default;

    // Display-mode flags shared by every picture of the process: the flags selected by `mask`
    // become `value`; answers the previous flags.
    static uint32_t SetDisplayMode(uint32_t mask, uint32_t value);

    // Loads a picture file image (any format Qt reads: BMP, PNG, JPEG, GIF, ...), at the bits per
    // pixel the file has. Replaces what was loaded; on failure the handler is left empty.
    int32_t LoadBitmapMemory(const uint8_t* data, int32_t size);
    // Loads a picture file, converted to `bitsPerPixel` (1, 8, 24 or 32).
    int32_t LoadFile(const std::string& path, int bitsPerPixel);
    // Saves the picture as a lossless PNG at its own bits per pixel.
    int32_t SaveMemory(std::vector<uint8_t>& out) const;
    // Reduces the picture to one bit per pixel unless it has that already: an ordered dither for
    // the screen, error diffusion when printing. Always TRUE.
    int32_t Monocrome(const geostore::gdi::GdiState& state) { return Monocrome(state.printing); }
    int32_t Monocrome(bool printing);

    bool IsAllocated() const { return !image_.isNull(); }
    void Free() { image_ = QImage(); bitsPerPixel_ = 0; }
    // 1, 8, 16, 24 or 32; 0 when nothing is loaded.
    int GetBitsPerPixel() const { return bitsPerPixel_; }
    int GetWidth() const { return image_.width(); }
    int GetHeight() const { return image_.height(); }
    const QImage& image() const { return image_; }
    // Takes a picture made elsewhere.
    void SetImage(QImage image);

private:
    QImage image_;
    int bitsPerPixel_ = 0;
};
