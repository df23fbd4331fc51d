#pragma once
// The program's palette resource: the 256 colours a new document hands the map control, kept as a
// RIFF "PAL " file of 1,048 bytes. Entries 230 to 245 are a ramp of brownish greys; the rest are the
// map control's standard map colours, so packages look like the maps on screen. The build writes
// the file once (tools/make_palette.cpp) into the program's resources.
#include <array>
#include <cstdint>
#include <vector>

namespace chartsetupce {

inline constexpr const char* kPaletteResourcePath = ":/chartsetupce/palette216.pal";

// `mapColours` (0x00RRGGBB) with the grey ramp laid over them.
std::array<uint32_t, 256> PaletteWithFixedRows(const std::array<uint32_t, 256>& mapColours);
// The RIFF image of the 256 colours (0x00RRGGBB), every entry's flags 0.
std::vector<uint8_t> RiffPaletteImage(const std::array<uint32_t, 256>& colours);

}  // namespace chartsetupce
