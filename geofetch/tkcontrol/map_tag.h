#pragma once
// Map-file tags and signatures: four ASCII characters read as one big-endian 32-bit number
// ("CTRL" is 0x4354524C).
#include <cstdint>
#include <string>

namespace tkcontrol {

constexpr uint32_t mapTag(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

inline std::string tagText(uint32_t tag) {
    return std::string{static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag)};
}

inline constexpr uint32_t kControlSignature = mapTag("CTRL");
inline constexpr uint32_t kUnitTableTag = mapTag("MPUF");
inline constexpr uint32_t kUnitSizeTableTag = mapTag("MPSZ");
inline constexpr uint32_t kUnitDataTableTag = mapTag("MPDB");

}  // namespace tkcontrol
