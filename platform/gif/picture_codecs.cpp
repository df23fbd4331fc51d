// BMP file, little-endian, as written and read here:
//   offset  size  field
//   0       14    file header: "BM", file size, two reserved words 0, offset of the rows
//                 (platform/framework/bitmap_file_header.h)
//   14      4     information header size, 40
//   18      4     width (i32, > 0)
//   22      4     height (i32, > 0: rows stored bottom-up)
//   26      2     planes, 1
//   28      2     bits per pixel: 1, 2, 4, 8, 16, 24 or 32
//   30      4     compression, 0 (plain rows); anything else is refused
//   34      4     image size, 0
//   38      8     horizontal and vertical resolution, 0
//   46      4     colours used (0: 1 << bits for 8 bits and fewer)
//   50      4     colours important (our writer: the colours a GIF of the picture carries)
//   54      4n    colour table: blue, green, red, 0
//   ..            rows of ((bits × width + 31) / 32) × 4 bytes, bottom row first
//
// GIF file as read here (the writer in gif_writer.cpp makes the subset the tiles use):
//   0       6     "GIF87a" or "GIF89a" (only "GIF8" is checked)
//   6       2+2   logical screen width, height (u16)
//   10      1     packed: 0x80 global table, 0x07 table size 1 << (n + 1)
//   11      2     background index, aspect ratio
//   13      3n    global colour table: red, green, blue
//   then blocks until ';' (0x3B):
//   '!' (0x21) label, sub-blocks until a 0 byte; label 0xF9 (graphic control): size 4, flags
//                 (bit 0 transparent), delay u16, transparent index, terminator
//   ',' (0x2C) left, top, width, height (u16), packed (0x80 local table, 0x40 interlaced, 0x07
//                 size), local table, minimum code size (2..9), LZW data in sub-blocks, 0 byte
#include "platform/gif/picture_codecs.h"

#include "platform/gif/gif_writer.h"
#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace gif {

namespace {

constexpr int kMaxCodes = 4096;

bool readExactly(framework::ByteStream& in, void* buffer, std::size_t n) {
    return in.read(buffer, n) == n;
}

uint64_t pictureBytes(int width, int height, int bits) {
    if (width <= 0 || height <= 0) return 0;
    return framework::bitmapRowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(bits)) * static_cast<uint64_t>(height);
}

bool withinCap(int width, int height, int bits) {
    const uint64_t bytes = pictureBytes(width, height, bits);
    return bytes > 0 && bytes <= kMaxPictureBytes;
}

bool allocate(Bitmap& picture, int width, int height, int bits) {
    if (!withinCap(width, height, bits)) return false;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = bits;
    picture.stride = BitmapStride(width, bits);
    picture.pixels.assign(static_cast<std::size_t>(pictureBytes(width, height, bits)), 0);
    return true;
}

// Reads exactly n bytes into a buffer that grows as they arrive, so a header that claims more
// than the stream holds costs no more memory than the stream gave.
bool readGrowing(framework::ByteStream& in, std::size_t n, std::vector<uint8_t>& out) {
    constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
    out.clear();
    while (out.size() < n) {
        const std::size_t have = out.size();
        const std::size_t want = std::min(std::max(kFirstChunk, have), n - have);
        out.resize(have + want);
        const std::size_t got = in.read(out.data() + have, want);
        out.resize(have + got);
        if (got < want) return false;
    }
    return true;
}

// A logical screen may be larger than its images (the rest stays index 0), but only this much
// larger than what its data can fill: small icons with an offset image still read.
constexpr uint64_t kScreenPixelsAlwaysAllowed = uint64_t{1} << 16;

// Reads the stream through a 512-byte buffer, as the LZW data comes a byte or a sub-block at a time.
class BufferedInput {
public:
    explicit BufferedInput(framework::ByteStream& in) : in_(in) {}
    bool byte(uint8_t& b) {
        if (next_ == end_) {
            end_ = in_.read(buffer_.data(), buffer_.size());
            next_ = 0;
            if (end_ == 0) return false;
        }
        b = buffer_[next_++];
        return true;
    }
    bool bytes(uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (!byte(out[i])) return false;
        return true;
    }
    bool skipSubBlocks() {
        for (uint8_t size = 0;;) {
            if (!byte(size)) return false;
            if (size == 0) return true;
            for (int i = 0; i < size; ++i)
                if (uint8_t b = 0; !byte(b)) return false;
        }
    }

private:
    framework::ByteStream& in_;
    std::array<uint8_t, 512> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

bool readColorTable(BufferedInput& in, int entries, std::vector<uint32_t>& table) {
    table.assign(static_cast<std::size_t>(entries), 0);
    for (auto& colour : table) {
        uint8_t rgb[3];
        if (!in.bytes(rgb, 3)) return false;
        colour = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

// One image of the file, its pixels in the order the data gave them (interlaced or not).
struct DecodedImage {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<uint8_t> pixels;
};

// Decodes one image's LZW data into `image.pixels`, at most width × height of them. `fillable`
// grows by the most pixels the codes read could stand for: after a clear, the k-th code names a
// string of at most k pixels, and no string is longer than the table has entries. Clear and end
// codes name none, so data of nothing but clears fills nothing however long it is.
bool decodeImage(BufferedInput& in, DecodedImage& image, uint64_t& fillable) {
    uint8_t minCodeSize = 0;
    if (!in.byte(minCodeSize) || minCodeSize < 2 || minCodeSize > 9) return false;
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes> stack{};
    for (int c = 0; c < clearCode; ++c) suffix[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c);

    const std::size_t total = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    auto put = [&](uint8_t value) {
        if (image.pixels.size() == total) return;  // surplus pixels of a damaged stream are dropped
        image.pixels.push_back(value);
    };

    int codeSize = minCodeSize + 1;
    int nextCode = endCode + 1;
    int previous = -1;
    uint8_t firstOfPrevious = 0;
    uint64_t sinceClear = 0;  // codes naming pixels since the last clear
    uint32_t bits = 0;
    int bitCount = 0;
    uint8_t blockLeft = 0;
    bool dataEnded = false;
    for (;;) {
        while (bitCount < codeSize && !dataEnded) {
            if (blockLeft == 0) {
                if (!in.byte(blockLeft)) return false;
                if (blockLeft == 0) {
                    dataEnded = true;
                    break;
                }
            }
            uint8_t b = 0;
            if (!in.byte(b)) return false;
            --blockLeft;
            bits |= static_cast<uint32_t>(b) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize) return true;  // the data ran out without an end code: pixels so far stand
        const int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clearCode) {
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            sinceClear = 0;
            continue;
        }
        if (code == endCode) break;
        ++sinceClear;
        fillable += std::min<uint64_t>(sinceClear, kMaxCodes);
        if (previous == -1) {
            if (code >= clearCode || code > 255) return false;
            put(static_cast<uint8_t>(code));
            previous = code;
            firstOfPrevious = static_cast<uint8_t>(code);
            continue;
        }
        if (code > nextCode || (code == nextCode && nextCode >= kMaxCodes)) return false;
        int depth = 0;
        int walk = code;
        if (code == nextCode) {
            stack[static_cast<std::size_t>(depth++)] = firstOfPrevious;
            walk = previous;
        }
        while (walk > endCode) {
            if (depth >= kMaxCodes) return false;
            stack[static_cast<std::size_t>(depth++)] = suffix[static_cast<std::size_t>(walk)];
            walk = prefix[static_cast<std::size_t>(walk)];
        }
        if (walk >= clearCode || walk > 255 || depth >= kMaxCodes) return false;
        stack[static_cast<std::size_t>(depth++)] = static_cast<uint8_t>(walk);
        const uint8_t first = static_cast<uint8_t>(walk);
        while (depth > 0) put(stack[static_cast<std::size_t>(--depth)]);
        if (nextCode < kMaxCodes) {
            prefix[static_cast<std::size_t>(nextCode)] = static_cast<uint16_t>(previous);
            suffix[static_cast<std::size_t>(nextCode)] = first;
            ++nextCode;
            if (nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        firstOfPrevious = first;
    }
    // The rest of the data after the end code, up to its terminator.
    if (dataEnded) return true;
    for (int i = 0; i < blockLeft; ++i)
        if (uint8_t b = 0; !in.byte(b)) return false;
    return in.skipSubBlocks();
}

// Puts an image's decoded pixels into the picture from its top-left corner, rows in the file's order.
void placeImage(const DecodedImage& image, Bitmap& picture) {
    std::vector<int> rows;
    if (image.interlaced) {
        rows = InterlacedRowOrder(image.height);
    } else {
        rows.resize(static_cast<std::size_t>(image.height));
        for (int i = 0; i < image.height; ++i) rows[static_cast<std::size_t>(i)] = i;
    }
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (std::size_t i = 0, at = 0; at < image.pixels.size(); ++i, at += width) {
        const std::size_t n = std::min(width, image.pixels.size() - at);
        std::memcpy(picture.pixels.data() + static_cast<std::ptrdiff_t>(rows[i]) * picture.stride, image.pixels.data() + at, n);
    }
}

// The picture is made only once the whole file is read: a header's screen size is refused when
// the images' data could never fill it, so a few bytes cannot make the reader clear megabytes.
bool readGif(framework::ByteStream& stream, Bitmap& picture) {
    BufferedInput in(stream);
    uint8_t screen[13];
    if (!in.bytes(screen, sizeof screen) || std::memcmp(screen, "GIF8", 4) != 0) return false;
    const int screenWidth = framework::readU16LE(screen + 6);
    const int screenHeight = framework::readU16LE(screen + 8);
    if (!withinCap(screenWidth, screenHeight, 8)) return false;
    std::vector<uint32_t> global;
    if (screen[10] & 0x80) {
        if (!readColorTable(in, 1 << ((screen[10] & 7) + 1), global)) return false;
    }
    std::vector<uint32_t> palette;
    int transparentIndex = -1;
    std::vector<DecodedImage> images;
    uint64_t fillable = 0;  // the most pixels the images' codes could stand for
    bool sawImage = false;
    for (;;) {
        uint8_t introducer = 0;
        if (!in.byte(introducer)) return false;
        if (introducer == 0x3B) break;
        if (introducer == 0x21) {
            uint8_t label = 0;
            if (!in.byte(label)) return false;
            if (label == 0xF9) {
                uint8_t body[5];  // size, flags, delay, index
                if (!in.bytes(body, sizeof body)) return false;
                if (body[1] & 1) transparentIndex = body[4];
            }
            if (!in.skipSubBlocks()) return false;
            continue;
        }
        if (introducer != 0x2C) return false;
        uint8_t descriptor[9];
        if (!in.bytes(descriptor, sizeof descriptor)) return false;
        DecodedImage image;
        image.width = framework::readU16LE(descriptor + 4);
        image.height = framework::readU16LE(descriptor + 6);
        image.interlaced = (descriptor[8] & 0x40) != 0;
        if (image.width > screenWidth || image.height > screenHeight) return false;
        std::vector<uint32_t> local;
        if (descriptor[8] & 0x80) {
            if (!readColorTable(in, 1 << ((descriptor[8] & 7) + 1), local)) return false;
        }
        if (!local.empty()) palette = std::move(local);
        else if (!global.empty()) palette = global;
        if (image.width > 0 && image.height > 0) {
            if (!decodeImage(in, image, fillable)) return false;
            if (!image.pixels.empty()) images.push_back(std::move(image));
        } else if (uint8_t codeSize = 0; !in.byte(codeSize) || !in.skipSubBlocks()) {
            return false;
        }
        sawImage = true;
    }
    if (!sawImage) return false;
    const uint64_t screenPixels = static_cast<uint64_t>(screenWidth) * static_cast<uint64_t>(screenHeight);
    if (screenPixels > std::max(fillable, kScreenPixelsAlwaysAllowed)) return false;
    if (!allocate(picture, screenWidth, screenHeight, 8)) return false;
    for (const DecodedImage& image : images) placeImage(image, picture);
    picture.palette = std::move(palette);
    picture.transparentIndex = transparentIndex;
    return true;
}

}  // namespace

std::ptrdiff_t BitmapStride(int width, int bitsPerPixel) {
    return static_cast<std::ptrdiff_t>(framework::bitmapRowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(bitsPerPixel)));
}

bool WriteBmp(const Bitmap& picture, int colorsImportant, std::vector<uint8_t>& out) {
    if (picture.width <= 0 || picture.height <= 0 || picture.palette.size() > 256 ||
        picture.stride != BitmapStride(picture.width, picture.bitsPerPixel) ||
        picture.pixels.size() != static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height))
        return false;
    const std::size_t colours = picture.palette.size();
    const uint64_t pixelOffset = framework::kBitmapFileHeaderSize + framework::kBitmapInfoHeaderSize + colours * 4;
    const uint64_t fileSize = pixelOffset + picture.pixels.size();
    if (fileSize > UINT32_MAX) return false;
    std::vector<uint8_t> head(static_cast<std::size_t>(pixelOffset), 0);
    framework::writeBitmapFileHeader(head.data(), static_cast<uint32_t>(fileSize), static_cast<uint32_t>(pixelOffset));
    uint8_t* info = head.data() + framework::kBitmapFileHeaderSize;
    framework::writeU32LE(info, framework::kBitmapInfoHeaderSize);
    framework::writeI32LE(info + 4, picture.width);
    framework::writeI32LE(info + 8, picture.height);
    framework::writeU16LE(info + 12, 1);
    framework::writeU16LE(info + 14, static_cast<uint16_t>(picture.bitsPerPixel));
    framework::writeU32LE(info + 32, static_cast<uint32_t>(colours));
    framework::writeU32LE(info + 36, static_cast<uint32_t>(colorsImportant));
    for (std::size_t i = 0; i < colours; ++i)
        framework::writeU32LE(info + framework::kBitmapInfoHeaderSize + 4 * i, picture.palette[i] & 0xFFFFFF);
    out.insert(out.end(), head.begin(), head.end());
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = picture.pixels.data() + static_cast<std::ptrdiff_t>(y) * picture.stride;
        out.insert(out.end(), row, row + picture.stride);
    }
    return true;
}

bool ReadBmp(framework::ByteStream& in, Bitmap& picture) {
    picture = Bitmap{};
    try {
        uint8_t head[framework::kBitmapFileHeaderSize + framework::kBitmapInfoHeaderSize];
        if (!readExactly(in, head, sizeof head) || head[0] != 'B' || head[1] != 'M') return false;
        const uint8_t* info = head + framework::kBitmapFileHeaderSize;
        const int32_t width = framework::readI32LE(info + 4);
        const int32_t height = framework::readI32LE(info + 8);
        const int bits = framework::readU16LE(info + 14);
        const uint32_t compression = framework::readU32LE(info + 16);
        uint32_t colours = framework::readU32LE(info + 32);
        if (compression != 0) return false;
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
        if (colours == 0 && bits <= 8) colours = 1u << bits;
        if (colours > 256) return false;
        if (!withinCap(width, height, bits)) return false;
        std::vector<uint8_t> table(colours * 4);
        if (!readExactly(in, table.data(), table.size())) return false;
        // The rows are taken as the stream hands them and only then turned top row first: a
        // header's size is believed no further than the bytes behind it.
        Bitmap made;
        made.width = width;
        made.height = height;
        made.bitsPerPixel = bits;
        made.stride = BitmapStride(width, bits);
        if (!readGrowing(in, static_cast<std::size_t>(pictureBytes(width, height, bits)), made.pixels)) return false;
        const std::size_t stride = static_cast<std::size_t>(made.stride);
        for (std::size_t top = 0, bottom = static_cast<std::size_t>(height) - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(made.pixels.begin() + static_cast<std::ptrdiff_t>(top * stride),
                             made.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                             made.pixels.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
        made.palette.resize(colours);
        for (uint32_t i = 0; i < colours; ++i) made.palette[i] = framework::readU32LE(table.data() + 4 * i) & 0xFFFFFF;
        picture = std::move(made);
        return true;
    } catch (const framework::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadGif(framework::ByteStream& in, Bitmap& picture) {
    picture = Bitmap{};
    bool ok = false;
    try {
        ok = readGif(in, picture);
    } catch (const framework::Exception&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) picture = Bitmap{};
    return ok;
}

}  // namespace gif
