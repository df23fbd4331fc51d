// Fuzz entry for the tables the map installer reads from a disc and from its own size table. The
// first byte picks what the other bytes become on an otherwise sound disc (written by the tests'
// disc fixture):
//   0  the disc's unit-size table "MPSZ": the disc is opened, its size table loaded and an
//      installation of two prefectures estimated;
//   1  the disc's detail-size table "DMCV": the same;
//   2  the "table.lst" a partial installation copies by;
//   3  the disc's unit table "MPUF" a partial installation indexes the disc's blocks by.
// An installation either fails with one of its codes or writes a control file the map-file
// library opens.
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/size_estimate.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace chartsetup;
using chartsetup_testing::InstallDisc;
using chartsetup_testing::InstallDiscSpec;
using torvek_testing::MapFolderBuilder;

// The discs and tables of this process, removed when it ends.
fs::path scratch() {
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("disc_tables_fuzz_" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Folder root;
    return root.path;
}

// The sound disc and a table.lst choosing its first and last parent, made once.
const InstallDisc& soundDisc() {
    static const InstallDisc disc = [] {
        InstallDisc made = chartsetup_testing::makeInstallDisc(scratch() / "sound");
        TKControl control;
        control.opInitialize(made.folder.c_str(), true);
        CUnitSizeTable table;
        table.SetControl(&control);
        if (table.Load()) {
            for (const CTKUnitCode& u : {made.parents.front(), made.parents.back()}) {
                const int g = CUnitSizeTable::GroupOfMask(u.mask);
                if (const int i = table.FindEntry(g, u.x, u.y); i >= 0) table.SetSelection(g, i, 1);
            }
            table.Write((scratch() / "sound.lst").string());
        }
        return made;
    }();
    return disc;
}

void install(const fs::path& disc, const fs::path& sizeTable) {
    const fs::path dest = scratch() / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    CPartialInstallJob job;
    job.Setup(disc.string(), sizeTable.string(), (dest / "torvek.dat").string());
    if (!job.Start({}, 0)) return;
    job.Wait();
    if (job.GetResult() == CPartialInstallJob::kOk) {
        TKControl written;
        if (written.opInitialize(dest.c_str(), true) != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int what = data[0] % 4;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const InstallDisc& sound = soundDisc();
    if (what == 2) {
        const fs::path table = scratch() / "fuzzed.lst";
        chartsetup_testing::putFileBytes(table, bytes);
        install(sound.folder, table);
        return 0;
    }
    InstallDiscSpec spec;
    spec.change = [&](MapFolderBuilder& b, const std::vector<CTKUnitCode>&) {
        if (what == 0) {
            b.writeUnitSizeTable = false;
            b.addTable(geostore::tagBE("MPSZ"), bytes);
        } else if (what == 1) {
            b.addTable(geostore::tagBE("DMCV"), bytes);
        } else {
            b.writeUnitTable = false;
            b.addTable(geostore::tagBE("MPUF"), bytes);
        }
    };
    const fs::path folder = scratch() / "fuzzed";
    fs::remove_all(folder);
    const InstallDisc disc = chartsetup_testing::makeInstallDisc(folder, spec);
    if (what == 3) {
        install(disc.folder, scratch() / "sound.lst");
        return 0;
    }
    MapSetEntry entry;
    entry.Type = 1;
    entry.Path = disc.folder.string();
    entry.Size = 1;
    PrefectureSet chosen;
    chosen.Add(13);
    chosen.Add(14);
    InstallSizeEstimator estimator;
    const uint64_t estimate = estimator.Estimate(entry, chosen, true);
    if (estimate == 0 && !estimator.Units().empty()) std::abort();
    return 0;
}
