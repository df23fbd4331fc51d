#pragma once
// The descrambled 2,048-byte header of a map file (big-endian unless marked LE):
//
//   offset  width  field
//   0x00    32     magic and name area: "Torvek" (older layout) or "Torvek2" (newer), then in
//                  the newer layout the data code (signed 8-bit) at 0x07
//   0x20    LE u16 version, 2 or 3
//   0x22    LE u16 revision
//   0x24    32     disc title, Shift-JIS, zero-terminated
//   0x44    32     copyright text, Shift-JIS, zero-terminated
//   0x64    u32    kept, not interpreted
//   0x6C    4      signature: four ASCII letters or digits; "CTRL" marks the control file
//   0x70    u32    BML scale mask (levels with blocks)
//   0x74    u32    existence scale mask
//   0x78    u32    kept, not interpreted
//   0x7C    u32    kept, not interpreted
//                  older layout              newer layout
//   0x80                                     data name, 64 bytes
//   0x9E    u8     page size
//   0x9F    u8     directory entries
//   0xA0    u32    network scale mask
//   0xB0    64     data name
//   0xC0                                     u32 network scale mask
//   0xC5                                     u8 raster classes (at most 7)
//   0xC6                                     u8 page size
//   0xC7                                     u8 directory entries (at most 48)
//   0xC8                                     raster class entries, 8 bytes each:
//                                            u16 class, u8 default flag, u8 -, u32 scale mask
//   0x100   16 each table directory: u32 tag, u32 file signature, u32 byte offset (LE in the
//                  newer layout), u32 size in pages
//
// The page size is the number of bytes in one page, 1 to 255: table, unit and block sizes are
// stored in pages and multiplied by it.
#include "tkcontrol_export.h"

#include <cstdint>
#include <string>

class TKCONTROL_EXPORT TKMapHeader {
public:
    bool opSetData(const uint8_t* header);
    bool opIsLaterVersion() const;
    int opGetDataCode() const;

    char magic[32] = {};
    int16_t version = 0;
    int16_t revision = 0;
    char discTitle[33] = {};  // one more than stored: always terminated
    char copyright[33] = {};
    uint32_t word64 = 0;
    uint32_t signature = 0;
    uint32_t bmlMask = 0;
    uint32_t existMask = 0;
    uint32_t word78 = 0;
    uint32_t word7C = 0;
    uint32_t pageSize = 0;
    uint32_t netMask = 0;
    char dataName[65] = {};
};

namespace tkcontrol {
// True for a header of an accepted kind: "Torvek" magic and version 2 or 3.
TKCONTROL_EXPORT bool isAcceptedHeader(const uint8_t* header);
// The signature at 0x6C when it is four ASCII letters or digits, else 0.
TKCONTROL_EXPORT uint32_t headerSignature(const uint8_t* header);
TKCONTROL_EXPORT bool isNewerLayout(const uint8_t* header);
}  // namespace tkcontrol
