// Fuzz entry for the package reader: the input is a package file. Reading either fails and leaves
// the package reset, or lists tiles whose pictures are then decoded (each may fail, none may crash).
#include "installers/chartsetupce/map_package.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace chartsetupce;
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("map_package_fuzz_" + std::to_string(::getpid()) + ".mmp");
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    CMapPackage package;
    const int result = package.Open(path);
    if (result != kPackageOk) {
        if (package.IsLoaded() || package.LevelMask() != 0) std::abort();
        std::filesystem::remove(path);
        return 0;
    }
    CMapImage picture;
    for (int level = 0; level < kPackageLevels; ++level) {
        const auto* record = package.Level(level);
        if (!record) continue;
        for (std::size_t i = 0; i < record->tiles.size() && i < 8; ++i) {
            const int read = package.ReadTile(level, record->tiles[i].west, record->tiles[i].south, picture);
            if (read == kPackageOk && !picture.HasBitmap()) std::abort();
        }
    }
    std::filesystem::remove(path);
    return 0;
}
