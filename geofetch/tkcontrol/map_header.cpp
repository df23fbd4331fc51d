/*
 * Recognises a descrambled map header and copies its fields into a TKMapHeader. The magic text
 * selects the layout, which decides where the data name, page size and network mask are read.
 */
#include "geofetch/tkcontrol/map_header.h"

#include "geostore/byte_order.h"

#include <cstring>

using geostore::readU32BE;

namespace tkcontrol {

bool isNewerLayout(const uint8_t* header) { return std::memcmp(header, "Torvek2", 7) == 0; }

bool isAcceptedHeader(const uint8_t* header) {
    const int version = header[0x20] | (header[0x21] << 8);
    return std::memcmp(header, "Torvek", 6) == 0 && (version == 2 || version == 3);
}

// Zero cannot be a real signature, so it serves as the refusal: "ABCD" gives 0x41424344, "ABC-"
// gives 0.
uint32_t headerSignature(const uint8_t* header) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = header[0x6C + i];
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return 0;
    }
    return readU32BE(header + 0x6C);
}

}  // namespace tkcontrol

bool TKMapHeader::opSetData(const uint8_t* h) {
    std::memcpy(magic, h, sizeof magic);
    version = static_cast<int16_t>(h[0x20] | (h[0x21] << 8));
    revision = static_cast<int16_t>(h[0x22] | (h[0x23] << 8));
    std::memcpy(discTitle, h + 0x24, 32);
    discTitle[32] = '\0';
    std::memcpy(copyright, h + 0x44, 32);
    copyright[32] = '\0';
    word64 = readU32BE(h + 0x64);
    signature = readU32BE(h + 0x6C);
    bmlMask = readU32BE(h + 0x70);
    existMask = readU32BE(h + 0x74);
    word78 = readU32BE(h + 0x78);
    word7C = readU32BE(h + 0x7C);
    // The fields above are filled even for a refused header, while data name, page size and
    // network mask keep their earlier values.
    if (!tkcontrol::isAcceptedHeader(h)) return false;
    if (tkcontrol::isNewerLayout(h)) {
        std::memcpy(dataName, h + 0x80, 64);
        pageSize = h[0xC6];
        netMask = readU32BE(h + 0xC0);
    } else {
        std::memcpy(dataName, h + 0xB0, 64);
        pageSize = h[0x9E];
        netMask = readU32BE(h + 0xA0);
    }
    dataName[64] = '\0';
    return true;
}

bool TKMapHeader::opIsLaterVersion() const { return std::memcmp(magic, "Torvek2", 7) == 0; }

// The data code is the byte right after "Torvek2", read as signed: 0xFF gives -1.
int TKMapHeader::opGetDataCode() const { return opIsLaterVersion() ? static_cast<int8_t>(magic[7]) : 0; }
