#include "installers/chartsetup/tests/map_set_fixture.h"

#include "geostore/byte_order.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

namespace chartsetup_testing {

std::filesystem::path makeMapSet(const std::filesystem::path& folder, const MapSetSpec& spec) {
    torvek_testing::MapFolderBuilder builder;
    builder.controlFileName = "torvek.dat";
    builder.newerLayout = spec.newerLayout;
    builder.dataCode = static_cast<int8_t>(spec.dataCode);
    builder.discTitle = spec.title;
    builder.addTable(geostore::tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
    builder.addTable(geostore::tagBE("PLMT"), torvek_testing::politicTable({"Tokyo"}, {{13101, "Chiyoda"}}));
    if (spec.tables)
        builder.addTable(geostore::tagBE("CLS1"), std::vector<uint8_t>(64, 7), "tables.dat", geostore::tagBE("TABL"));
    builder.prefCode = spec.prefCode;
    builder.write(folder);
    return folder;
}

}  // namespace chartsetup_testing
