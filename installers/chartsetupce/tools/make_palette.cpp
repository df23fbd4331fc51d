// Writes the program's palette resource from the map control's standard colour set.
#include "chartview/control/colour_sets.h"
#include "installers/chartsetupce/palette_resource.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <palette file>\n", argv[0]);
        return 2;
    }
    const QList<QRgb> standard = chartview::builtInColourSet(0);
    std::array<uint32_t, 256> colours{};
    for (int i = 0; i < 256 && i < standard.size(); ++i) colours[i] = standard[i] & 0xFFFFFF;
    const std::vector<uint8_t> image = chartsetupce::RiffPaletteImage(chartsetupce::PaletteWithFixedRows(colours));
    // write-check stream: a build tool writing a generated table into the build folder
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
