#include "installers/chartsetupce/palette_resource.h"

#include <cstring>

namespace chartsetupce {
namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::array<uint32_t, 256> PaletteWithFixedRows(const std::array<uint32_t, 256>& mapColours) {
    std::array<uint32_t, 256> colours = mapColours;
    // Entries 0 to 7 stay the map's: the map data draws texts, land, water and green in them, so
    // the eight pure colours there would paint the land red and the sea yellow.
    // The ramp runs evenly per channel from the darkest to the lightest of the sixteen.
    constexpr uint32_t kDark = 0x5A5041, kLight = 0xEFEFEB;
    for (int i = 0; i < 16; ++i) {
        uint32_t entry = 0;
        for (int shift : {16, 8, 0}) {
            const int from = (kDark >> shift) & 0xFF, to = (kLight >> shift) & 0xFF;
            entry |= static_cast<uint32_t>(from + (to - from) * i / 15) << shift;
        }
        colours[230 + i] = entry;
    }
    return colours;
}

std::vector<uint8_t> RiffPaletteImage(const std::array<uint32_t, 256>& colours) {
    std::vector<uint8_t> out;
    out.reserve(1048);
    putTag(out, "RIFF");
    put32(out, 1040);
    putTag(out, "PAL ");
    putTag(out, "data");
    put32(out, 1028);
    put16(out, 0x300);
    put16(out, 256);
    for (uint32_t c : colours) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

}  // namespace chartsetupce
