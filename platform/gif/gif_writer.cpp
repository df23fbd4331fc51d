// The compressor keeps the classic GIF encoder's choices, so that its output matches what readers
// have always been fed: a 5003-slot hash with a displacement probe, codes packed from the least
// significant bit, 254-byte data sub-blocks, the code size growing after the first code that needs
// it and staying at 12 bits until a clear code once the table is full.
#include "platform/gif/gif_writer.h"

#include "platform/framework/little_endian.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

namespace gif {

namespace {

// Width at which code growth stops. At 12 bits output raises limit_ to 4096 rather than 4095, and
// freeCode_ never passes 4096, so a 13th bit is never added.
constexpr int kMaxBits = 12;
constexpr int kMaxCode = 1 << kMaxBits;  // 4096: no code is stored from here on
constexpr std::size_t kPacketSize = 254;

void appendU16(std::vector<uint8_t>& out, int value) {
    uint8_t bytes[2];
    framework::writeU16LE(bytes, static_cast<uint16_t>(value));
    out.insert(out.end(), bytes, bytes + 2);
}

}  // namespace

CGifLzwEncoder::CGifLzwEncoder() = default;
CGifLzwEncoder::~CGifLzwEncoder() = default;

// Wiping codes_ alone is enough, because the probe looks at a slot's prefix and suffix only when
// its code is nonzero. Zero can mark an empty slot since stored codes start at clearCode_ + 2.
void CGifLzwEncoder::clearTable() { std::fill(codes_.begin(), codes_.end(), uint16_t{0}); }

void CGifLzwEncoder::flushPacket() {
    // A zero length byte would end the image data, so an empty packet must write nothing.
    if (packet_.empty()) return;
    out_->push_back(static_cast<uint8_t>(packet_.size()));
    out_->insert(out_->end(), packet_.begin(), packet_.end());
    packet_.clear();
}

void CGifLzwEncoder::output(int code) {
    // At most 7 bits wait here between calls, so with a 12-bit code 19 are in use and 32 suffice.
    bits_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += size_;
    while (bitCount_ >= 8) {
        packet_.push_back(static_cast<uint8_t>(bits_ & 0xFF));
        if (packet_.size() == kPacketSize) flushPacket();
        bits_ >>= 8;
        bitCount_ -= 8;
    }
    // Width changes come after the code is packed, so a clear code still goes out at the old width
    // and only the next code uses the starting one.
    if (resetSize_) {
        size_ = startSize_;
        limit_ = (1 << size_) - 1;
        resetSize_ = false;
    } else if (freeCode_ > limit_) {
        // Encode calls output before storing the new pair, which keeps growth in step with a
        // reader whose table lags one entry. With 8-bit pixels, once 511 is stored freeCode_ is
        // 512: the next code still takes 9 bits, the one after it 10.
        ++size_;
        limit_ = size_ == kMaxBits ? kMaxCode : (1 << size_) - 1;
    }
}

// Greedy matching: prefix holds the code of the longest known string so far and is written only
// when the next pixel does not extend it. Pixels 7, 7, 7 give 7, then 258, the code just stored
// for the pair. Empty input still yields a clear and an end code.
int CGifLzwEncoder::Encode(std::span<const uint8_t> pixels, int minCodeSize, std::vector<uint8_t>& out) {
    try {
        if (codes_.empty()) {
            codes_.assign(kHashSlots, 0);
            prefixes_.assign(kHashSlots, 0);
            suffixes_.assign(kHashSlots, 0);
            packet_.reserve(kPacketSize);
        }
    } catch (const std::bad_alloc&) {
        // An empty codes_ marks the tables as not made, so a later call tries again. Nothing has
        // been appended to out yet.
        codes_.clear();
        return kLzwOutOfMemory;
    }
    out_ = &out;
    packet_.clear();
    bits_ = 0;
    bitCount_ = 0;
    startSize_ = minCodeSize + 1;
    size_ = startSize_;
    limit_ = (1 << size_) - 1;
    clearCode_ = 1 << minCodeSize;
    freeCode_ = clearCode_ + 2;
    resetSize_ = false;
    clearTable();
    output(clearCode_);
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const int p = pixels[i];
            int h = (p << 4) + prefix;
            // One subtraction is enough: pixel 255 with prefix 4095 gives 8175, which becomes slot
            // 3172.
            if (h >= kHashSlots) h -= kHashSlots;
            bool matched = false;
            if (codes_[h] != 0) {
                // Slot 3172 steps by 1831, to 1341 and then 4513. As 5003 is prime, the steps
                // reach every slot, and fewer than 4096 are ever filled, so the probe ends. Slot 0
                // needs the 1, since a step of 5003 would return to itself.
                const int displacement = h == 0 ? 1 : kHashSlots - h;
                while (codes_[h] != 0) {
                    if (prefixes_[h] == prefix && suffixes_[h] == p) {
                        matched = true;
                        break;
                    }
                    h -= displacement;
                    if (h < 0) h += kHashSlots;
                }
            }
            if (matched) {
                prefix = codes_[h];
                continue;
            }
            output(prefix);
            if (freeCode_ < kMaxCode) {
                // After a miss, h is the empty slot where the probe stopped.
                codes_[h] = static_cast<uint16_t>(freeCode_++);
                prefixes_[h] = static_cast<uint16_t>(prefix);
                suffixes_[h] = static_cast<uint8_t>(p);
            } else {
                // The table is full, so this pair is not stored. The pixel is not lost: it becomes
                // the next prefix, a plain value that is valid after the clear.
                clearTable();
                freeCode_ = clearCode_ + 2;
                resetSize_ = true;
                output(clearCode_);
            }
            prefix = p;
        }
        output(prefix);
    }
    output(clearCode_ + 1);
    // The last partial byte is padded with zero bits above the end code.
    if (bitCount_ > 0) {
        packet_.push_back(static_cast<uint8_t>(bits_ & 0xFF));
        if (packet_.size() == kPacketSize) flushPacket();
        bits_ = 0;
        bitCount_ = 0;
    }
    flushPacket();
    out_ = nullptr;
    return 0;
}

// Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. A height of zero or less gives no rows.
std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height > 0 ? height : 0));
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int r = start; r < height; r += step) rows.push_back(r);
    return rows;
}

bool WriteGif87a(const Picture8& picture, std::vector<uint8_t>& out, CGifLzwEncoder* encoder) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF || picture.height > 0xFFFF ||
        !picture.pixels || picture.palette.size() > 256 || picture.transparentIndex < -1 ||
        picture.transparentIndex > 255)
        return false;
    const std::string_view signature = "GIF87a";
    // The file is built apart and appended to out only at the end, so a refused picture leaves out
    // unchanged.
    std::vector<uint8_t> file(signature.begin(), signature.end());
    appendU16(file, picture.width);
    appendU16(file, picture.height);
    // 0xF7 with a colour table, 0x77 without; the low 7 means 1 << (7 + 1) = 256 entries.
    file.push_back(static_cast<uint8_t>((picture.palette.empty() ? 0 : 0x80) | 0x70 | 7));
    file.push_back(0);  // background
    file.push_back(0);  // aspect
    if (!picture.palette.empty()) {
        for (std::size_t i = 0; i < 256; ++i) {
            const uint32_t c = i < picture.palette.size() ? picture.palette[i] : 0;
            file.push_back(static_cast<uint8_t>(c >> 16));
            file.push_back(static_cast<uint8_t>(c >> 8));
            file.push_back(static_cast<uint8_t>(c));
        }
        if (picture.transparentIndex != -1) {
            const uint8_t extension[] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                         static_cast<uint8_t>(picture.transparentIndex), 0x00};
            file.insert(file.end(), std::begin(extension), std::end(extension));
        }
    }
    file.push_back(0x2C);
    appendU16(file, 0);
    appendU16(file, 0);
    appendU16(file, picture.width);
    appendU16(file, picture.height);
    file.push_back(0x40);  // interlaced, no local table
    constexpr int kMinCodeSize = 8;
    file.push_back(kMinCodeSize);

    // Encode takes one contiguous span, so the rows are first gathered in interlaced order without
    // their stride padding.
    std::vector<uint8_t> ordered;
    try {
        ordered.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int r : InterlacedRowOrder(picture.height)) {
        // For a bottom-up picture of height 10, row 0 is read from stored row 9.
        const int stored = picture.bottomUp ? picture.height - 1 - r : r;
        const uint8_t* row = picture.pixels + static_cast<std::ptrdiff_t>(stored) * picture.stride;
        ordered.insert(ordered.end(), row, row + picture.width);
    }
    // Costs little when the caller passes an encoder, as the tables are made only inside Encode.
    CGifLzwEncoder own;
    if ((encoder ? *encoder : own).Encode(ordered, kMinCodeSize, file) != 0) return false;
    // Encode leaves out the zero byte that ends the sub-blocks; the file's trailer follows it.
    file.push_back(0x00);
    file.push_back(0x3B);
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

}  // namespace gif
