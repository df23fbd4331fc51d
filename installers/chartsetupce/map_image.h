#pragma once
// The tile picture: a device-independent bitmap (rows, colour table, bits per pixel) that can be
// painted into, drawn, and written to or read from any position of an open file as a BMP or a
// GIF87a file. `CMapImage` is what the rest of the program holds; it switches between the two
// file forms without losing its pixels.
#include "platform/gif/picture_codecs.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace gif {
class CGifLzwEncoder;
}
namespace framework {
class ByteStream;
class FileStream;
}

namespace chartsetupce {

// The file form of a picture.
enum PictureFormat : int { kFormatDib = 0, kFormatGif = 1 };

// Colours are 0x00RRGGBB: a table entry's blue, green, red, 0 read as one little-endian word.
class CDibImage {
public:
    CDibImage() = default;
    virtual ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // Sets the size and depth and makes fresh (zero) rows. The colour table is made anew, with the
    // default colours of the depth, only when the colour count changes.
    bool Create(int width, int height, int bitsPerPixel);
    // Drops the rows and gives the picture the depth's colour table as Create does, without
    // making rows: for a picture about to be read, whose rows come from the file.
    bool CreateColorTableOnly(int bitsPerPixel);
    void SetColorTable(int count, const uint32_t* entries);
    // From three byte arrays; a missing green array takes red, a missing blue array takes green.
    void SetColorTableRGB(int count, const uint8_t* red, const uint8_t* green, const uint8_t* blue);

    int Width() const { return bitmap_.width; }
    int Height() const { return bitmap_.height; }
    int BitsPerPixel() const { return bitmap_.bitsPerPixel; }
    std::ptrdiff_t Stride() const { return bitmap_.stride; }
    int ColorCount() const { return static_cast<int>(bitmap_.palette.size()); }
    int GifColorEntries() const { return gifColorEntries_; }
    void SetGifColorEntries(int count) { gifColorEntries_ = count; }
    const uint32_t* ColorTable() const { return bitmap_.palette.data(); }
    // Rows top row first, Stride() bytes apart; null without a bitmap.
    uint8_t* Bits() { return HasBitmap() ? bitmap_.pixels.data() : nullptr; }
    const uint8_t* Bits() const { return HasBitmap() ? bitmap_.pixels.data() : nullptr; }
    bool HasBitmap() const { return !bitmap_.pixels.empty(); }
    bool Contains(int x, int y) const { return x >= 0 && x < bitmap_.width && y >= 0 && y < bitmap_.height; }
    int TransparentIndex() const { return bitmap_.transparentIndex; }
    void SetTransparentIndex(int index) { bitmap_.transparentIndex = index; }

    // The picture as a QImage sharing its rows (1 and 8 bits) or converted (other depths); null
    // without a bitmap. Valid until the picture changes.
    QImage Image() const;

    // The picture's file in this form; false when this form cannot hold the picture.
    virtual bool Encode(std::vector<uint8_t>& out);
    // Reads a file of this form from the stream's position; false (and no bitmap) when it is
    // damaged or short.
    virtual bool Decode(framework::ByteStream& in);

    // Hands the header, colour table, transparent index and rows to `to` (the pixels stay, this
    // one is left empty).
    void MoveInto(CDibImage& to);

protected:
    gif::Bitmap bitmap_;
    int gifColorEntries_ = 0;
};

// The GIF form: written as GIF87a, 8 bits per pixel only; its compressor is made once and kept
// for every picture the object writes.
class CGifImage : public CDibImage {
public:
    CGifImage();
    ~CGifImage() override;
    bool Encode(std::vector<uint8_t>& out) override;
    bool Decode(framework::ByteStream& in) override;

private:
    std::unique_ptr<gif::CGifLzwEncoder> encoder_;
};

class CMapImage {
public:
    CMapImage();
    ~CMapImage();
    CMapImage(const CMapImage&) = delete;
    CMapImage& operator=(const CMapImage&) = delete;

    bool Create(int width, int height, int bitsPerPixel, int format);
    // The format and the depth's colour table, no rows (CDibImage::CreateColorTableOnly).
    bool CreateColorTableOnly(int bitsPerPixel, int format);
    void SetColorTable(int count, const uint32_t* entries) { impl().SetColorTable(count, entries); }
    void SetColorTableRGB(int count, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
        impl().SetColorTableRGB(count, red, green, blue);
    }

    int Format() const { return format_; }
    int Width() const { return impl_->Width(); }
    int Height() const { return impl_->Height(); }
    int BitsPerPixel() const { return impl_->BitsPerPixel(); }
    std::ptrdiff_t Stride() const { return impl_->Stride(); }
    int ColorCount() const { return impl_->ColorCount(); }
    int GifColorEntries() const { return impl_->GifColorEntries(); }
    void SetGifColorEntries(int count) { impl().SetGifColorEntries(count); }
    const uint32_t* ColorTable() const { return impl_->ColorTable(); }
    uint8_t* Bits() { return impl().Bits(); }
    const uint8_t* Bits() const { return impl_->Bits(); }
    bool HasBitmap() const { return impl_->HasBitmap(); }
    bool Contains(int x, int y) const { return impl_->Contains(x, y); }
    int TransparentIndex() const { return impl_->TransparentIndex(); }
    QImage Image() const;

    // Copies the picture at (x, y); -1 for a width or height means the picture's own.
    void Draw(QPainter& painter, int x, int y, int width = -1, int height = -1, int srcX = 0, int srcY = 0) const;
    // Scales the source rectangle into (x, y, w, h) without smoothing, so indexes never blend; -1
    // means the picture's size, or for the source the rest of the picture from srcX, srcY.
    void StretchDraw(QPainter& painter, int x, int y, int w, int h, int srcX = 0, int srcY = 0, int srcW = -1,
                     int srcH = -1) const;

    // Writes the picture as a file of `format` at the file position: `offset` from `origin`
    // (SEEK_SET, SEEK_CUR, SEEK_END), no seek for 0 from SEEK_CUR. A change of format keeps the
    // pixels and colours. False when the file cannot be written (`systemError`, when given, then
    // gets the system's error number, 0 for none) or the form cannot hold the picture.
    bool WriteAt(framework::FileStream& file, int64_t offset, int origin, int format, int* systemError = nullptr);
    // Reads a file of `format` from that position; a change of format drops the pixels first. A
    // GIF without a colour table keeps the picture's table. False (and no bitmap) on any failure.
    bool ReadAt(framework::FileStream& file, int64_t offset, int origin, int format);
    // Reads the file at `path` in the current format.
    bool Load(const std::filesystem::path& path);

private:
    CDibImage& impl() { return *impl_; }
    void switchTo(int format, bool keepPixels);
    std::unique_ptr<CDibImage> impl_;
    int format_ = kFormatDib;
};

// The default colours of a new picture of that depth (2, 4, 16 or 256 entries; none above 8 bits).
std::vector<uint32_t> DefaultColorTable(int bitsPerPixel);

}  // namespace chartsetupce
