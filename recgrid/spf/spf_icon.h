#pragma once
// The icon bitmap of an older spot database kind turned into a packed icon image (information
// header, colour table, colour rows, AND rows), the form the spot database's icon table stores and
// the icon decoder reads. The layout is at the top of spf_icon.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace recgrid {

// Nothing when the bytes are shorter than their own sizes say, or the sizes are not an icon's.
std::optional<std::vector<uint8_t>> PackedIconOfSpfIcon(std::span<const uint8_t> icon);

}  // namespace recgrid
