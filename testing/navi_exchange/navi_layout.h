#pragma once
// Car-navigation exchange files laid out by hand, field by field, for the codec's tests: a head,
// index entries and records are placed at the offsets of the file tables, independent of the
// codec's own writer, so a test can check the writer and the reader against the layout each on
// its own and can break any single field.
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace torvek_testing::navi {

class Layout {
public:
    Layout(std::size_t size, bool bigEndian) : bytes_(size, 0), big_(bigEndian) {}

    Layout& u8(std::size_t off, uint8_t v) {
        grow(off + 1);
        bytes_[off] = v;
        return *this;
    }
    Layout& u16(std::size_t off, uint16_t v) {
        grow(off + 2);
        if (big_) geostore::writeU16BE(&bytes_[off], v);
        else framework::writeU16LE(&bytes_[off], v);
        return *this;
    }
    Layout& u32(std::size_t off, uint32_t v) {
        grow(off + 4);
        if (big_) geostore::writeU32BE(&bytes_[off], v);
        else framework::writeU32LE(&bytes_[off], v);
        return *this;
    }
    // Raw bytes as they stand (magics, versions, CP932 texts), no terminator added.
    Layout& raw(std::size_t off, std::string_view s) {
        grow(off + s.size());
        std::memcpy(bytes_.data() + off, s.data(), s.size());
        return *this;
    }
    Layout& fill(std::size_t off, std::size_t n, uint8_t v) {
        grow(off + n);
        std::memset(bytes_.data() + off, v, n);
        return *this;
    }
    Layout& resize(std::size_t size) {
        bytes_.resize(size, 0);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    uint32_t readU32(std::size_t off) const {
        return big_ ? geostore::readU32BE(&bytes_[off]) : framework::readU32LE(&bytes_[off]);
    }
    uint16_t readU16(std::size_t off) const {
        return big_ ? geostore::readU16BE(&bytes_[off]) : framework::readU16LE(&bytes_[off]);
    }

private:
    void grow(std::size_t end) {
        if (bytes_.size() < end) bytes_.resize(end, 0);
    }
    std::vector<uint8_t> bytes_;
    bool big_;
};

// The 48-byte big-endian head of a plain file followed by two index entries of `entrySize` zero
// bytes (the caller fills them), with the records to follow at 48 + 2 × entrySize.
inline Layout plainFile(std::string_view magic, std::string_view version, uint32_t entrySize, uint32_t count,
                        uint32_t recordSize) {
    Layout f(48 + 2 * entrySize + count * recordSize, true);
    f.raw(0, magic).raw(4, version);
    f.u32(12, 0x20000226).u32(16, 0x10203000);
    f.u32(20, 2).u32(24, entrySize).u32(28, 48);
    f.u32(32, count).u32(36, recordSize).u32(40, 48 + 2 * entrySize).u32(44, 0x88888888);
    return f;
}

// The 32-byte little-endian container head; the body starts at 32.
inline Layout containerFile(std::string_view magic, std::size_t body, std::size_t tail) {
    Layout f(32 + body + tail, false);
    f.u32(0, 0x88888888).raw(4, magic).raw(8, "1.00");
    f.u32(16, 0x20000226).u32(20, 0x10203000);
    f.u16(24, static_cast<uint16_t>(body)).u16(26, 32).u16(28, static_cast<uint16_t>(tail));
    f.u16(30, static_cast<uint16_t>(32 + body));
    return f;
}

struct TablePoint {
    int32_t longitude, latitude;
    std::string_view name;  // CP932 bytes
};

// A route record at `at`: plain (table 60, names 388, name 28) or container (table 192, names
// 988, name 160). `points` come in table order (start, vias, goal); the name slots get start,
// goal, vias. `count` is what the record claims.
inline void routeRecord(Layout& f, std::size_t at, bool container, uint16_t number, std::string_view name,
                        const std::vector<TablePoint>& points, uint16_t count) {
    const std::size_t table = container ? 192 : 60, names = container ? 988 : 388, nameAt = container ? 160 : 28;
    f.u16(at, number).u16(at + 2, 0x81).u16(at + 4, count);
    f.raw(at + nameAt, name);
    for (std::size_t i = 0; i < points.size(); ++i) {
        f.u16(at + table + 12 * i, 1).u32(at + table + 12 * i + 4, static_cast<uint32_t>(points[i].longitude));
        f.u32(at + table + 12 * i + 8, static_cast<uint32_t>(points[i].latitude));
        std::size_t slot = i == 0 ? 0 : (i + 1 == points.size() ? 1 : i + 1);
        f.raw(at + names + 24 * slot, points[i].name);
    }
}

}  // namespace torvek_testing::navi
