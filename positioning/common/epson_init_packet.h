#pragma once
// The packet that puts EPSON receivers (and the PCGPS card built on one) into the output the
// parsers read. Both SerialGps (on the hint "EPSON") and PortGps (at every load) send it.
//
//   offset  size  content
//        0     1  "$"
//        1     1  ESC (1B)
//        2     6  command 00 01 C4 05 00 00
//        8     3  data FE 00 01
//       11     2  16-bit sum of bytes 2 to 10, most significant byte first (01 C9)
//       13     2  "$$"
#include <array>
#include <cstdint>

namespace positioning {

inline constexpr std::array<uint8_t, 15> kEpsonInitPacket = {0x24, 0x1B, 0x00, 0x01, 0xC4, 0x05, 0x00, 0x00,
                                                             0xFE, 0x00, 0x01, 0x01, 0xC9, 0x24, 0x24};

}  // namespace positioning
