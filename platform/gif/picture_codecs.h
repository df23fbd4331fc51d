#pragma once
// The picture codecs beside the GIF87a writer: the GIF reader and the BMP (device-independent
// bitmap file) writer and reader. Pure logic: pictures are rows of bytes in memory, files are byte
// streams, so the installers' tile pictures and the fuzz harness share one decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace framework {
class ByteStream;
}

namespace gif {

// A picture as a device-independent bitmap holds it, rows kept top row first: `stride` bytes a
// row, ((bits × width + 31) / 32) × 4, so a bottom-up file is its rows in reverse.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::ptrdiff_t stride = 0;
    std::vector<uint8_t> pixels;
    // Colours as 0x00RRGGBB: the word that a blue, green, red, 0 table entry reads as little-endian.
    std::vector<uint32_t> palette;
    int transparentIndex = -1;
};

// Larger pictures are refused by the readers before anything is made: a file's dimensions are its
// own word, and tiles and camera pictures stay far below this.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;

// Row bytes of a bitmap row.
std::ptrdiff_t BitmapStride(int width, int bitsPerPixel);

// The BMP file of the picture appended to `out`: the 14-byte file header, the 40-byte information
// header (its "colours important" field written as `colorsImportant`), the colour table of
// `palette.size()` entries, the rows bottom-up. False for a picture without rows or whose pixel
// bytes do not match its size.
bool WriteBmp(const Bitmap& picture, int colorsImportant, std::vector<uint8_t>& out);

// Reads a BMP file from the stream's position into `picture` (palette, rows, transparent index -1).
// False for a file that is short, not "BM", compressed, of an unknown depth or larger than
// kMaxPictureBytes; `picture` is then left empty.
bool ReadBmp(framework::ByteStream& in, Bitmap& picture);

// Reads a GIF file ("GIF8...") from the stream's position into `picture`: 8 bits per pixel, the
// logical screen's size. The local colour table of the last image, else the global table, becomes
// `picture.palette`; with neither, `palette` is left empty so the caller keeps its own. A graphic
// control extension with its transparency flag sets `transparentIndex`. False for a short or
// damaged file (a minimum code size outside 2..9, an image outside the logical screen, a code that
// names no string yet) and for a logical screen larger than its LZW data could ever fill (beyond
// 65,536 pixels); `picture` is then left empty. Neither reader makes the picture before the bytes
// that fill it have arrived.
bool ReadGif(framework::ByteStream& in, Bitmap& picture);

}  // namespace gif
