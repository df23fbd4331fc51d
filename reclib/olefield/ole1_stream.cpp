// OLE 1.0 streams as we read and write them. All numbers little-endian; a string is a 32-bit length
// counting its terminating zero (0 for none), then the bytes.
//
// Embedded object (format 2):
//   4  version 0x00000501
//   4  format 2
//   s  class name, topic name, item name (three strings)
//   4  native data size D
//   D  native data
//   .  presentation (below), or nothing
//
// Linked object (format 1): version, format 1, class, topic and item names, the network name
// (string), 4 reserved, 4 link update option, then the presentation.
//
// Presentation:
//   4  version
//   4  format: 5 a presentation follows; 0 none
//   s  class name: "METAFILEPICT", "BITMAP" or "DIB" for a standard one
//   standard:  4 width (HIMETRIC), 4 height (HIMETRIC, may be negative), 4 size P, P the data
//   generic:   4 marker (0xFFFFFFFF or 0xFFFFFFFE: a 4-byte clipboard format number follows;
//              0: none; else the length of a format name that follows), 4 size P, P the data
//
// Static object (format 3): version, format 3, the class name of its picture, then the standard
// presentation body: width, height, size and data. New pictures are written as "DIB" static objects
// holding a packed DIB.
#include "reclib/olefield/ole1_stream.h"

#include "platform/framework/little_endian.h"

#include <cstdlib>
#include <string_view>

namespace olefield {

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool u32(uint32_t& out) {
        if (remaining() < 4) return false;
        out = framework::readU32LE(bytes_.data() + at_);
        at_ += 4;
        return true;
    }
    bool span(std::size_t n, std::span<const uint8_t>& out) {
        if (remaining() < n) return false;
        out = bytes_.subspan(at_, n);
        at_ += n;
        return true;
    }
    // A string of 0 bytes is empty; else its last byte must be its zero.
    bool text(std::string& out) {
        uint32_t n = 0;
        std::span<const uint8_t> raw;
        if (!u32(n) || !span(n, raw)) return false;
        if (n == 0) {
            out.clear();
            return true;
        }
        if (raw.back() != 0) return false;
        std::size_t len = 0;
        while (raw[len] != 0) ++len;
        out.assign(reinterpret_cast<const char*>(raw.data()), len);
        return true;
    }
    std::size_t remaining() const { return bytes_.size() - at_; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

PresentationKind standardKind(std::string_view name) {
    if (name == "METAFILEPICT") return PresentationKind::metafile;
    if (name == "BITMAP") return PresentationKind::bitmap;
    if (name == "DIB") return PresentationKind::dib;
    return PresentationKind::generic;
}

uint32_t magnitude(uint32_t stored) {
    const auto v = static_cast<int32_t>(stored);
    return v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : stored;
}

bool readStandardBody(Reader& r, Ole1Presentation& p) {
    uint32_t width = 0, height = 0, size = 0;
    if (!r.u32(width) || !r.u32(height) || !r.u32(size) || !r.span(size, p.data)) return false;
    p.width = magnitude(width);
    p.height = magnitude(height);
    return true;
}

bool readPresentation(Reader& r, Ole1Presentation& p) {
    if (r.remaining() == 0) return true;
    uint32_t version = 0, format = 0;
    if (!r.u32(version) || !r.u32(format)) return false;
    if (format == 0) return true;
    if (format != kOle1Presentation || !r.text(p.className)) return false;
    p.kind = standardKind(p.className);
    if (p.kind != PresentationKind::generic) return readStandardBody(r, p);
    uint32_t marker = 0, size = 0;
    if (!r.u32(marker)) return false;
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
        if (!r.u32(p.clipboardFormat)) return false;
    } else if (marker != 0) {
        std::span<const uint8_t> name;
        if (!r.span(marker, name)) return false;
    }
    return r.u32(size) && r.span(size, p.data);
}

void appendText(std::vector<uint8_t>& out, std::string_view text) {
    framework::appendU32LE(out, static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

std::optional<Ole1Object> ReadOle1Stream(std::span<const uint8_t> stream) {
    Reader r(stream);
    Ole1Object o;
    uint32_t version = 0;
    if (!r.u32(version) || !r.u32(o.format)) return std::nullopt;
    // The low word is the version proper; writers differ in the high one.
    if ((version & 0xFFFF) != (kOle1Version & 0xFFFF)) return std::nullopt;
    if (o.format == kOle1Static) {
        if (!r.text(o.className)) return std::nullopt;
        o.presentation.className = o.className;
        o.presentation.kind = standardKind(o.className);
        if (o.presentation.kind == PresentationKind::generic || !readStandardBody(r, o.presentation))
            return std::nullopt;
        return o;
    }
    if (o.format != kOle1Embedded && o.format != kOle1Linked) return std::nullopt;
    if (!r.text(o.className) || !r.text(o.topic) || !r.text(o.item)) return std::nullopt;
    if (o.format == kOle1Embedded) {
        uint32_t size = 0;
        if (!r.u32(size) || !r.span(size, o.native)) return std::nullopt;
    } else {
        std::string network;
        uint32_t reserved = 0, update = 0;
        if (!r.text(network) || !r.u32(reserved) || !r.u32(update)) return std::nullopt;
    }
    if (!readPresentation(r, o.presentation)) return std::nullopt;
    return o;
}

// GCC 12 takes the vector inserts inlined here for copies into a zero-sized region once this
// source shares a unity batch (-Wstringop-overflow): every insert grows the vector first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::vector<uint8_t> MakeStaticDibStream(std::span<const uint8_t> packedDib, uint32_t widthHimetric,
                                         uint32_t heightHimetric) {
    std::vector<uint8_t> out;
    out.reserve(packedDib.size() + 32);
    framework::appendU32LE(out, kOle1Version);
    framework::appendU32LE(out, kOle1Static);
    appendText(out, "DIB");
    framework::appendU32LE(out, widthHimetric);
    framework::appendU32LE(out, heightHimetric);
    framework::appendU32LE(out, static_cast<uint32_t>(packedDib.size()));
    out.insert(out.end(), packedDib.begin(), packedDib.end());
    return out;
}
#pragma GCC diagnostic pop

std::optional<Bitmap16> ReadBitmap16(std::span<const uint8_t> data) {
    if (data.size() < 10) return std::nullopt;
    Bitmap16 b;
    b.width = framework::readU16LE(data.data() + 2);
    b.height = framework::readU16LE(data.data() + 4);
    b.widthBytes = framework::readU16LE(data.data() + 6);
    b.planes = data[8];
    b.bitsPixel = data[9];
    const std::size_t rows = std::size_t{b.widthBytes} * b.height * (b.planes ? b.planes : 1);
    if (b.width == 0 || b.height == 0 || data.size() - 10 < rows) return std::nullopt;
    // Each row must hold the pixels it claims.
    if (std::size_t{b.width} * b.bitsPixel > std::size_t{b.widthBytes} * 8) return std::nullopt;
    b.bits = data.subspan(10, rows);
    return b;
}

}  // namespace olefield
