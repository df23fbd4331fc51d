/*
 * Builds map folders on disk for the tests and moves raw file bytes in and out of them. The two
 * disc makers fill a MapFolderBuilder from a spec and call its write last, so whatever is to reach
 * the disc must be set before that. The larger maker also adds unit blocks, taking its list of
 * units from subUnitsOf, and returns the builder and the unit codes along with the folder, so a
 * test can compare results with what was put in.
 */
#include "installers/chartsetup/tests/map_set_fixture.h"

#include "geostore/byte_order.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <fstream>
#include <iterator>

namespace chartsetup_testing {

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The folder must exist already, since ofstream creates only the file.
void putFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

// The parent comes first and is there even for a count of 0. The children follow in a two by two
// block, row by row, so count 3 gives the parent, (0,0) and (1,0). Four children are the limit, so
// a count above 5 still gives 5 codes.
std::vector<CTKUnitCode> subUnitsOf(const CTKUnitCode& parent, int count) {
    std::vector<CTKUnitCode> out{parent};
    const CTKUnitCode first = parent.opGetNewScale(parent.mask << 1);
    for (int i = 0; out.size() < static_cast<size_t>(count) && i < 4; ++i) out.push_back(first.opGetMovedCode(i % 2, i / 2));
    return out;
}

InstallDisc makeInstallDisc(const std::filesystem::path& folder, const InstallDiscSpec& spec) {
    InstallDisc disc;
    // A reference, so the builder handed back in the result is the one that was filled and
    // written.
    torvek_testing::MapFolderBuilder& b = disc.builder;
    b.controlFileName = "torvek.dat";
    b.newerLayout = spec.newerLayout;
    b.dataCode = static_cast<int8_t>(spec.dataCode);
    b.discTitle = spec.title;
    b.netMask = 0x0F0F0000;
    b.bmlMask = 0xFFFF0000;  // every level of groups 1 to 4 has blocks
    b.rasterClasses = {{1, true, 0x1000000}, {2, false, 0x2000000}};
    b.addTable(geostore::tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
    b.addTable(geostore::tagBE("PLMT"), torvek_testing::politicTable({"Tokyo"}, {{13101, "Chiyoda"}}));
    b.addTable(geostore::tagBE("CLS1"), std::vector<uint8_t>(64, 7), "tables.dat", geostore::tagBE("TABL"));
    b.cutOutTags = {geostore::tagBE("CCMT"), geostore::tagBE("MISS"), geostore::tagBE("PLMT")};
    // Forty bytes running from 0xA0 to 0xC7.
    for (uint8_t i = 0; i < 40; ++i) disc.unreferenced.push_back(static_cast<uint8_t>(0xA0 + i));
    b.unreferencedData = disc.unreferenced;

    // The group-3 parent of mesh 533946 (cells of 0x1000000), then group-4 parents inside it.
    const CTKUnitCode first(CTKPoint256(5031000 * 256 / 10, 1284000 * 256 / 10), 0x1000000);
    for (int i = 0; i < spec.groupThree; ++i) disc.parents.push_back(first.opGetMovedCode(i, 0));
    const CTKUnitCode fine = first.opGetNewScale(0x10000000);
    // Steps of 3 leave gaps between these parents: the default two stand at columns 0 and 3 of row
    // 1.
    for (int i = 0; i < spec.groupFour; ++i) disc.parents.push_back(fine.opGetMovedCode(3 * i, 1));

    int n = 0;
    for (const CTKUnitCode& parent : disc.parents) {
        for (const CTKUnitCode& code : subUnitsOf(parent, spec.subUnits)) {
            // The running number varies both content and part sizes, so mixed-up units show. Unit
            // 1 gets 17 object bytes, 24 road bytes of 0x41 and 28 network bytes of 0x81.
            const uint8_t tone = static_cast<uint8_t>(++n);
            torvek_testing::MapSubUnit& u = b.unit(code);
            std::vector<uint8_t> object = {0, 2, 0, 4, 0, 0, 0, 8};
            for (int k = 0; k < 8 + n % 5; ++k) object.push_back(static_cast<uint8_t>(tone + k));
            u.objects.push_back({geostore::tagBE("DPBD"), object});
            u.road.assign(16 + 8 * (n % 3), static_cast<uint8_t>(0x40 + tone));
            u.network.assign(24 + 4 * (n % 4), static_cast<uint8_t>(0x80 + tone));
            torvek_testing::MapSubUnit::Raster one, two;
            one.rasterClass = 1;
            one.tiles[0] = std::vector<uint8_t>(24 + 8 * (n % 3), static_cast<uint8_t>(0x10 + tone));
            one.tiles[5] = std::vector<uint8_t>(16, static_cast<uint8_t>(0x20 + tone));
            two.rasterClass = 2;
            two.tiles[20] = std::vector<uint8_t>(40, static_cast<uint8_t>(0x30 + tone));
            // The raster records list class 2 first: the data still move in their old order.
            u.rasters = {two, one};
            // Same order as the numbering: units[0] was built with tone 1.
            disc.units.push_back(code);
        }
    }
    b.prefCode = spec.prefCode;
    // Runs after every other setting, so it can override any of them, prefCode included. The
    // parents and units lists keep their values from before the change.
    if (spec.change) spec.change(b, disc.parents);
    b.write(folder);
    disc.folder = folder;
    return disc;
}

}  // namespace chartsetup_testing
