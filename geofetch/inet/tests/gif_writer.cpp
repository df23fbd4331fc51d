// GIF89a layout written here (little-endian words):
//
//   bytes   field
//   6       "GIF89a"
//   2, 2    screen width, height
//   1       0x91: a global colour table of 4 entries
//   1, 1    background index 0, aspect 0
//   12      colour table: 4 x (r, g, b)
//   1       0x2C image separator
//   2 x 4   left 0, top 0, width, height
//   1       0: no local table, not interlaced
//   1       LZW minimum code size 2 (clear code 4, end code 5, codes 3 bits wide)
//   n       sub-blocks of at most 255 bytes, each after its length; a 0 length ends them
//   1       0x3B trailer
#include "geofetch/inet/tests/gif_writer.h"

#include <algorithm>
#include <cstdint>

namespace torvek_testing {

namespace {

void word(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

class BitWriter {
public:
    void put(unsigned code, int width) {
        for (int i = 0; i < width; ++i) {
            if (code & (1u << i)) current_ |= static_cast<uint8_t>(1u << used_);
            if (++used_ == 8) flush();
        }
    }
    std::string finish() {
        if (used_ > 0) flush();
        return std::move(bytes_);
    }

private:
    void flush() {
        bytes_.push_back(static_cast<char>(current_));
        current_ = 0;
        used_ = 0;
    }
    std::string bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

}  // namespace

std::string gifPicture(int w, int h, const std::function<int(int x, int y)>& colour) {
    std::string out = "GIF89a";
    word(out, w);
    word(out, h);
    out.push_back(static_cast<char>(0x91));
    out.push_back(0);
    out.push_back(0);
    const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(table), sizeof table);
    out.push_back(0x2C);
    word(out, 0);
    word(out, 0);
    word(out, w);
    word(out, h);
    out.push_back(0);
    out.push_back(2);

    constexpr unsigned kClear = 4, kEnd = 5;
    BitWriter bits;
    const long pixels = static_cast<long>(w) * h;
    for (long i = 0; i < pixels; ++i) {
        // After a clear, the second pixel adds code 6; a third would reach 8 and widen the codes.
        if (i % 2 == 0) bits.put(kClear, 3);
        bits.put(static_cast<unsigned>(colour(static_cast<int>(i % w), static_cast<int>(i / w)) & 3), 3);
    }
    bits.put(kEnd, 3);
    const std::string data = bits.finish();
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(data, at, n);
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

}  // namespace torvek_testing
