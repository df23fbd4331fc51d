/*
 * Builds big-endian table images in memory from plain descriptions and adds them to a map folder
 * under construction. Both builders append sections in order and write offsets back into space
 * reserved earlier, because a section's position is known only once everything before it is in
 * place. Keys are written in ascending order, and input that does not fit a checked 16-bit field
 * throws std::invalid_argument. The two add functions pad the images to the folder's page size.
 */
#include "pathcore/tables/testing/table_images.h"
#include "geostore/byte_order.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace torvek_testing {

namespace {

void padTo(std::vector<uint8_t>& bytes, size_t unit) {
    // Rounds up to whole units: 4100 bytes with a unit of 4096 become 8192, while an exact
    // multiple stays as it is. A unit of 0 means no padding.
    if (unit > 0) bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
}

// Overwrites two bytes that must already exist; it does not grow the vector.
void setU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (v > 0xFFFF) throw std::invalid_argument("value does not fit the table's 16-bit field");
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

std::vector<uint8_t> highwayNameTable(const HighwayNames& names, size_t pageBytes) {
    // Group by code / 1000; the map's order sorts groups and entries alike.
    std::map<int32_t, std::vector<std::pair<int32_t, const std::string*>>> groups;
    for (const auto& [code, name] : names) {
        // Negative codes are refused because division truncates towards zero: -1 would land in
        // group 0 with entry key -1. The largest code accepted is 65535999.
        if (code < 0 || code / 1000 > 0xFFFF) throw std::invalid_argument("facility code outside the table's keys");
        // Only the name's address is kept, so `names` must stay unchanged until the name area is
        // written.
        groups[code / 1000].push_back({code % 1000, &name});
    }
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, kHighwayNameTag);
    geostore::appendU32BE(out, static_cast<uint32_t>(groups.size()));
    geostore::appendU32BE(out, 0);  // name area, patched below
    geostore::appendU32BE(out, 0);
    const size_t groupRecords = out.size();
    // Reserving all group records first fixes where the entry tables begin. Codes 1002 and 2005
    // make two groups: records at 16 and 24, entry tables at 32 and 36, names at 40.
    out.resize(out.size() + 8 * groups.size(), 0);

    std::string nameArea;
    size_t g = 0;
    for (const auto& [key, entries] : groups) {
        const size_t record = groupRecords + 8 * g++;
        setU16(out, record, static_cast<uint32_t>(key));
        setU16(out, record + 2, static_cast<uint32_t>(entries.size() - 1));  // index of the last entry
        // Must be taken before the entries are appended, while the size is still the start of this
        // group's entry table.
        setU16(out, record + 4, static_cast<uint32_t>(out.size()));
        for (const auto& [entryKey, name] : entries) {
            geostore::appendU16BE(out, static_cast<uint16_t>(entryKey));
            // Only a name's start has to fit in 16 bits; the last name may run past that limit.
            if (nameArea.size() > 0xFFFF) throw std::invalid_argument("name area beyond 16-bit offsets");
            geostore::appendU16BE(out, static_cast<uint16_t>(nameArea.size()));
            nameArea += *name;
            nameArea += '\0';
        }
    }
    const uint32_t nameOffset = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(nameOffset >> (24 - 8 * i));
    out.insert(out.end(), nameArea.begin(), nameArea.end());
    padTo(out, pageBytes);
    return out;
}

std::vector<uint8_t> tollTable(const TollDescription& toll, size_t pageBytes) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, kTollTag);
    out.resize(16, 0);

    // The code map follows the 16-byte header, with 8 bytes for each mapping. Three mappings put
    // the boundaries at 16 + 24 = 40.
    setU16(out, 4, static_cast<uint32_t>(out.size()));
    setU16(out, 6, static_cast<uint32_t>(toll.codeMap.size()));
    for (const auto& [code, fareCode] : toll.codeMap) {  // the map sorts them (signed)
        geostore::appendU32BE(out, static_cast<uint32_t>(code));
        geostore::appendU32BE(out, static_cast<uint32_t>(fareCode));
    }

    // Sorts a copy, by first code and then by second, and keeps duplicates.
    std::vector<std::pair<int32_t, int32_t>> pairs = toll.boundaries;
    std::sort(pairs.begin(), pairs.end());
    setU16(out, 8, static_cast<uint32_t>(out.size()));
    setU16(out, 10, static_cast<uint32_t>(pairs.size()));
    for (const auto& [a, b] : pairs) {
        geostore::appendU32BE(out, static_cast<uint32_t>(a));
        geostore::appendU32BE(out, static_cast<uint32_t>(b));
    }

    const size_t directory = out.size();
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(directory >> (24 - 8 * i));
    geostore::appendU32BE(out, static_cast<uint32_t>(toll.fareTables.size()));
    // One zeroed 32-bit slot per fare table, filled in as each table's position becomes known.
    out.resize(out.size() + 4 * toll.fareTables.size(), 0);
    for (size_t t = 0; t < toll.fareTables.size(); ++t) {
        const TollDescription::FareTable& table = toll.fareTables[t];
        // Codes named only in a fare pair are added to the listed ones. The index lookup below
        // relies on this: lower_bound then finds each code exactly, not just its insertion point.
        std::set<int32_t> listed(table.codes.begin(), table.codes.end());
        for (const auto& [pair, fare] : table.fares) {
            listed.insert(pair.first);
            listed.insert(pair.second);
        }
        const std::vector<int32_t> codes(listed.begin(), listed.end());
        const size_t n = codes.size();
        const size_t at = out.size();
        for (int i = 0; i < 4; ++i) out[directory + 4 + 4 * t + i] = static_cast<uint8_t>(at >> (24 - 8 * i));
        geostore::appendU32BE(out, static_cast<uint32_t>(n));
        for (int32_t c : codes) geostore::appendU32BE(out, static_cast<uint32_t>(c));
        std::vector<uint16_t> matrix(n * n, 0);
        auto index = [&](int32_t c) { return static_cast<size_t>(std::lower_bound(codes.begin(), codes.end(), c) - codes.begin()); };
        // The second code of a pair picks the row and the first the column. With codes 10, 20, 30,
        // the fare of (10, 30) goes to cell 2 * 3 + 0 = 6. The reverse pair has its own cell, 2,
        // and pairs without a fare stay 0.
        for (const auto& [pair, fare] : table.fares) matrix[index(pair.second) * n + index(pair.first)] = fare;
        for (uint16_t f : matrix) geostore::appendU16BE(out, f);
    }
    padTo(out, pageBytes);
    return out;
}

void addHighwayNameTable(MapFolderBuilder& builder, const HighwayNames& names, const std::string& fileName,
                         uint32_t fileSignature) {
    builder.addTable(kHighwayNameTag, highwayNameTable(names, builder.pageSize), fileName, fileSignature);
}

void addTollTable(MapFolderBuilder& builder, const TollDescription& toll, const std::string& fileName,
                  uint32_t fileSignature) {
    builder.addTable(kTollTag, tollTable(toll, builder.pageSize), fileName, fileSignature);
}

}  // namespace torvek_testing
