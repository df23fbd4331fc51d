// Writes the installer's disc-table fuzz seeds into the folder named on the command line, each the
// selector byte and a table of the tests' sound disc: its "MPSZ", a "DMCV" of three meshes (one of
// them twice), the "table.lst" choosing its first and last parent, and its "MPUF".
//   build: cmake --build build --target disc_tables_fuzz_corpus
//   run:   build/installers/chartsetup/tests/disc_tables_fuzz_corpus installers/chartsetup/tests/fuzz/corpus
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using chartsetup_testing::fileBytes;
using chartsetup_testing::putFileBytes;
using geostore::tagBE;

namespace {

std::vector<uint8_t> seed(uint8_t selector, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> out{selector};
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::vector<uint8_t> tableOf(TKControl& control, uint32_t tag) {
    std::string path;
    uint32_t offset = 0, size = 0;
    if (!control.opGetTable(tag, &path, &offset, &size)) return {};
    const std::vector<uint8_t> file = fileBytes(path);
    if (offset + size > file.size()) return {};
    return {file.begin() + offset, file.begin() + offset + size};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const fs::path scratch = fs::temp_directory_path() / ("disc_tables_corpus_" + std::to_string(::getpid()));
    const chartsetup_testing::InstallDisc disc = chartsetup_testing::makeInstallDisc(scratch / "disc");
    TKControl control;
    control.opInitialize(disc.folder.c_str(), true);
    const std::vector<uint8_t> sizes = tableOf(control, tagBE("MPSZ"));
    const std::vector<uint8_t> units = tableOf(control, tagBE("MPUF"));
    if (sizes.empty() || units.empty()) {
        std::fprintf(stderr, "the disc has no MPSZ or MPUF\n");
        return 1;
    }
    putFileBytes(out / "size_table", seed(0, sizes));
    std::vector<uint8_t> details(8, 0);
    geostore::writeU32BE(details.data() + 4, 4);
    for (const auto& [mesh, bytes] : {std::pair<uint32_t, uint32_t>{533946, 5000}, {533947, 7000}, {523807, 1},
                                      {533946, 6000}}) {
        geostore::appendU32BE(details, mesh);
        geostore::appendU32BE(details, bytes);
    }
    putFileBytes(out / "detail_sizes", seed(1, details));
    CUnitSizeTable table;
    table.SetControl(&control);
    if (!table.Load()) return 1;
    for (const CTKUnitCode& u : {disc.parents.front(), disc.parents.back()}) {
        const int g = CUnitSizeTable::GroupOfMask(u.mask);
        if (const int i = table.FindEntry(g, u.x, u.y); i >= 0) table.SetSelection(g, i, 1);
    }
    const fs::path list = scratch / "table.lst";
    if (!table.Write(list.string())) return 1;
    putFileBytes(out / "table_lst", seed(2, fileBytes(list)));
    putFileBytes(out / "unit_table", seed(3, units));
    fs::remove_all(scratch);
    return 0;
}
