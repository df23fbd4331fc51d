#pragma once
// Building the external-map (Vexil) exchange records: little-endian fields appended to a byte
// buffer, written to the file in one piece. Coordinates are device pixels cut to 16 bits.
#include "geostore/drawing/mom_graphic.h"
#include "platform/framework/byte_stream.h"

#include <cstdint>
#include <vector>

namespace geostore::vexil {

struct Record {
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void point(const MomPt& p) {
        u16(static_cast<uint32_t>(p.x));
        u16(static_cast<uint32_t>(p.y));
    }
    void writeTo(framework::ByteStream* file) const {
        if (file && !bytes.empty()) file->write(bytes.data(), bytes.size());
    }
};

// kind, 0, identifier, point count, points.
inline void writePoints(framework::ByteStream* file, int kind, int identifier, const std::vector<MomPt>& points) {
    Record r;
    r.u8(static_cast<uint32_t>(kind));
    r.u8(0);
    r.u16(static_cast<uint32_t>(identifier));
    r.u16(static_cast<uint32_t>(points.size()));
    for (const MomPt& p : points) r.point(p);
    r.writeTo(file);
}

}  // namespace geostore::vexil
