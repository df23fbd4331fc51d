#pragma once
// Map-file tags and signatures: four ASCII characters read as one big-endian 32-bit number
// ("CTRL" is 0x4354524C), made by geostore::tagBE.
#include "geostore/byte_order.h"

#include <cstdint>
#include <string>

namespace tkcontrol {

inline std::string tagText(uint32_t tag) {
    return std::string{static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag)};
}

inline constexpr uint32_t kControlSignature = geostore::tagBE("CTRL");
inline constexpr uint32_t kUnitTableTag = geostore::tagBE("MPUF");
inline constexpr uint32_t kUnitSizeTableTag = geostore::tagBE("MPSZ");
inline constexpr uint32_t kUnitDataTableTag = geostore::tagBE("MPDB");

}  // namespace tkcontrol
