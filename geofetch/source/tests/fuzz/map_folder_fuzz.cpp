// Fuzz entry for map-file folders through the map-disc source: the input is a packed folder
// (testing/fuzz/fuzz_support.h) holding a map's control file and the files it names. The source
// opens it and answers its title, area, names and codes; then every kind of drawing data is loaded
// for the units around a point at every scale, rasters included. Damaged files must give nothing
// or less, never a crash or memory taken by a size the files cannot hold. The tests replay the
// checked-in corpus (make_corpus.cpp writes it).
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "platform/framework/exceptions.h"
#include "testing/fuzz/fuzz_support.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// Where the seed maps have their units: near Tokyo station.
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);

// Raster tiles are decoded with Qt's image readers.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "map_folder_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ensureApplication();
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "map";
    torvek_fuzz::unpackFolder(data, size, folder);
    CTK2MomIO io;
    if (!io.Init(folder.c_str())) return 0;
    io.GetTitle();
    io.GetArea();
    io.GetExistRaster();
    const int pref = io.GetPrefCode(kTokyo.x, kTokyo.y);
    io.GetPrefName(pref);
    io.GetCityName(13101);
    io.GetLandName(kTokyo.x, kTokyo.y);
    const uint32_t scales = io.GetExistScale(kTokyo.x, kTokyo.y);
    for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
        if (!(scales & bit) && bit != 0x08000000u) continue;
        const int32_t scale = GetMomScale(bit);
        io.GetCopyright(kTokyo.x, kTokyo.y, scale);
        io.GetMapUnitOrg(kTokyo.x, kTokyo.y, scale);
        io.GetMapUnitSize(kTokyo.x, kTokyo.y, scale);
        for (auto type : {CMomIO::FigureData, CMomIO::MarkData, CMomIO::NoteData, CMomIO::RasterLayer}) {
            try {
                CMomSet* set = io.Load(type, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, scale);
                if (set) set->Release();
            } catch (const framework::Exception&) {
                // the framework's own failures (a drawing interrupted, memory) end one load only
            }
        }
    }
    return 0;
}
