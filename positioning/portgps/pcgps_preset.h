#pragma once
// The starting position a client may give the PCGPS receiver through the measure hint, and the
// packet that carries it to the receiver.
//
// Hint items (separated by ":", keys in any case of letters, other items ignored):
//   PRESET        send the position at the next Start
//   LAT=d[.m[.s]] latitude in degrees, minutes, seconds (any one separator character), at
//                 most 90 degrees; LON= likewise, at most 180 degrees
//   SYS=x         datum letter x, one of ABCDEFGHIJKLMNXYZ
//
// Preset packet, 37 bytes:
//   offset  size  content
//        0     1  "$"
//        1     1  ESC (1B)
//        2     6  command 00 01 CC 01 00 00
//        8     8  latitude in radians, IEEE-754 double, most significant byte first
//       16     8  longitude in radians, likewise
//       24     8  zero
//       32     1  1 for datum "B", else 0
//       33     2  16-bit sum of bytes 2 to 32, most significant byte first
//       35     2  "$$"
#include <array>
#include <cstdint>
#include <string_view>

namespace positioning {

struct PresetRequest {
    bool pending = false;
    int32_t latitude = 128267;   // arc-seconds: 35°37'47"
    int32_t longitude = 502973;  // 139°42'53"
    char datum = 'B';
};

// The request a hint makes, from the defaults above; an item out of range leaves its default.
PresetRequest ParseMeasureHint(std::string_view hint);

constexpr size_t kPresetPacketSize = 37;
// Radians of one arc-second, as the receiver's makers wrote it.
constexpr double kRadiansPerArcSecond = 4.848135077575979e-6;

std::array<uint8_t, kPresetPacketSize> MakePresetPacket(int32_t latitude, int32_t longitude, char datum);

}  // namespace positioning
