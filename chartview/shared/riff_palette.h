#pragma once
// The 256-colour palette resource: a RIFF "PAL " file with one "data" chunk, read into a logical
// palette (version 0x300, 256 entries).
#include <array>
#include <cstddef>
#include <cstdint>

namespace chartview {

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

struct LogicalPalette {
    uint16_t version = 0;
    uint16_t count = 0;
    std::array<PaletteEntry, 256> entries{};
};

inline constexpr size_t kRiffPaletteBytes = 1048;

// Fills `palette` from the RIFF image of `bytes` bytes. False (and `palette` untouched) for
// anything but the exact layout: a short or long image, other tags or lengths, another version or
// entry count.
bool ParseRiffPalette(const void* data, size_t bytes, LogicalPalette& palette);

}  // namespace chartview
