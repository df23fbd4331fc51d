#pragma once
// The suite's GIF87a writer for 8-bit pictures, with its LZW compressor: DevSync's opening pictures
// and the installers' tile pictures are written by it (Qt reads GIF but cannot write it). Files are
// interlaced, one image the size of the logical screen, a global colour table of 256 entries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

inline constexpr int kLzwOutOfMemory = -10;
inline constexpr int kHashSlots = 5003;

// The LZW compressor of GIF image data. Its tables are made on first use and kept for every later
// picture of the same encoder.
class CGifLzwEncoder {
public:
    CGifLzwEncoder();
    ~CGifLzwEncoder();
    CGifLzwEncoder(const CGifLzwEncoder&) = delete;
    CGifLzwEncoder& operator=(const CGifLzwEncoder&) = delete;

    // Appends the codes of the pixels (each below 1 << minCodeSize) as data sub-blocks of at most
    // 254 bytes, without the minimum code size byte before them and the terminator after them.
    // 0, or kLzwOutOfMemory when the tables cannot be made.
    int Encode(std::span<const uint8_t> pixels, int minCodeSize, std::vector<uint8_t>& out);

private:
    void output(int code);
    void flushPacket();
    void clearTable();

    std::vector<uint16_t> codes_;     // 0: an empty slot
    std::vector<uint16_t> prefixes_;
    std::vector<uint8_t> suffixes_;
    std::vector<uint8_t> packet_;
    std::vector<uint8_t>* out_ = nullptr;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    int startSize_ = 0;
    int size_ = 0;
    int limit_ = 0;
    int clearCode_ = 0;
    int freeCode_ = 0;
    bool resetSize_ = false;
};

// An 8-bit picture as the writer reads it: rows of palette indexes, `stride` bytes apart, stored
// top row first or (as device-independent bitmaps) bottom row first.
struct Picture8 {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    bool bottomUp = false;
    // The colours (0xRRGGBB) of the global table, up to 256; the file's table always has 256
    // entries, the missing ones black. Empty: the file has no colour table.
    std::vector<uint32_t> palette;
    // Written as a graphic control extension when not -1.
    int transparentIndex = -1;
};

// Appends the GIF file of the picture; false (nothing appended) for a picture without pixels or
// larger than 65535 in either direction, a transparent index that is neither -1 nor a table entry
// (one byte cannot hold it: another colour would turn transparent), or when the compressor's
// tables cannot be made.
bool WriteGif87a(const Picture8& picture, std::vector<uint8_t>& out, CGifLzwEncoder* encoder = nullptr);

// The rows in the order an interlaced file stores them: every 8th from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1.
std::vector<int> InterlacedRowOrder(int height);

}  // namespace gif
