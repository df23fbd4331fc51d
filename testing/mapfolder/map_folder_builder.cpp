/*
 * Builds a map folder from the units, tables and settings a test has collected. write() first
 * assembles one record per parent unit in memory, then lays tables and records out behind empty
 * header blocks while noting each offset in a directory, then adds the tables that depend on those
 * offsets and sizes, and last fills and scrambles the headers and writes the files. parentOffset()
 * answers from the latest write(). patchHeader() works on a finished file: it undoes the
 * scrambling, lets the caller change the plain header and scrambles it again.
 */
#include "testing/mapfolder/map_folder_builder.h"

#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torvek_testing {

namespace {

using tkcontrol::kControlSignature;

// Rounds the length up to a multiple of unit with zero bytes: 130 bytes with unit 64 become 193 /
// 64 * 64 = 192. Empty data stays empty and so takes no pages.
void padTo(std::vector<uint8_t>& bytes, size_t unit) {
    if (unit == 0) return;
    bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
}

// Rounds up as padTo does: 130 bytes in pages of 64 are 3 pages, 0 bytes are none. The page must
// not be 0, which write() checks first.
uint32_t pagesOf(size_t bytes, size_t page) { return static_cast<uint32_t>((bytes + page - 1) / page); }

// One row of the directory in the control file's header. The signature tells which file holds the
// table, the offset counts bytes from the start of that file, and pages counts units of pageSize.
struct DirectoryEntry {
    uint32_t tag;
    uint32_t signature;
    uint32_t offset;
    uint32_t pages;
};

struct OutFile {
    std::string name;
    uint32_t signature;
    std::vector<uint8_t> bytes;  // the whole file; the header block is filled last
};

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here too, as writing to a failed stream leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty vector, which patchHeader() then rejects by its
// size.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes no end mark and cuts text longer than room. The header fields rely on their block being
// zero beforehand and pass one byte less than the field, so a zero byte always follows.
void copyText(uint8_t* to, const std::string& text, size_t room) {
    std::memcpy(to, text.data(), std::min(text.size(), room));
}

}  // namespace

// Gives the sub-unit to fill in, creating it on first use; asking again for the same code gives
// the same one. Codes that share a parent land in the same Parent, because the key is the code
// rescaled to the parent mask of its group.
MapSubUnit& MapFolderBuilder::unit(const CTKUnitCode& code) {
    const int group = UnitFinder::groupOf(code.mask);
    const int index = TKCtlCore::subUnitIndex(code);
    if (group < 1 || index < 0) throw std::invalid_argument("unit code without a parent record");
    const CTKUnitCode parent = code.opGetNewScale(UnitFinder::kParentMasks[group]);
    Parent& p = parents_[{group, parent.x, parent.y}];
    p.group = group;
    p.code = parent;
    return p.subUnits[index];
}

void MapFolderBuilder::addTable(uint32_t tag, std::vector<uint8_t> bytes, const std::string& fileName,
                                uint32_t fileSignature) {
    // A table without a file name goes into the control file, and the signature passed for it is
    // then ignored.
    tables_.push_back(Table{tag, std::move(bytes), fileName, fileName.empty() ? kControlSignature : fileSignature});
}

// Gives the byte offset in the control file, or 0 for a unit that was not in the latest write().
// No record can start at 0, since the header block comes first.
uint32_t MapFolderBuilder::parentOffset(const CTKUnitCode& code) const {
    const int group = UnitFinder::groupOf(code.mask);
    if (group < 1) return 0;
    const CTKUnitCode parent = code.opGetNewScale(UnitFinder::kParentMasks[group]);
    const auto it = writtenOffsets_.find({group, parent.x, parent.y});
    return it == writtenOffsets_.end() ? 0 : it->second;
}

// Files are written only at the very end, so input that is refused on the way leaves the existing
// files as they were, though the folder may have been created.
std::filesystem::path MapFolderBuilder::write(const std::filesystem::path& folder) const {
    if (pageSize == 0) throw std::invalid_argument("page size 0");
    const size_t page = pageSize;
    std::filesystem::create_directories(folder);

    // ---- the parent records --------------------------------------------------------------
    struct BuiltParent {
        const Parent* parent;
        std::vector<uint8_t> record;
    };
    std::vector<BuiltParent> built;
    for (const auto& [key, parent] : parents_) {
        // The header is zero at first: total pages at byte 0, total bytes at 4, then 6 bytes per
        // sub-unit from 8. The totals are filled in when the record is complete.
        std::vector<uint8_t> record(TKCtlCore::kUnitHeaderBytes, 0);
        // Raster tiles come after all sub-units, so their raster records are completed later. A
        // position is kept and not a pointer, since the record moves in memory as it grows.
        struct RasterPatch {
            size_t recordPosition;  // of the raster record inside the parent record
            const MapSubUnit::Raster* raster;
        };
        std::vector<RasterPatch> patches;
        for (int k = 0; k < TKCtlCore::kSubUnits; ++k) {
            const auto it = parent.subUnits.find(k);
            // A missing sub-unit keeps its zero entry, that is, three page counts of 0.
            if (it == parent.subUnits.end()) continue;
            const MapSubUnit& s = it->second;
            // The road part takes a place in the object list only when it has both a tag and
            // bytes.
            const size_t listed = s.objects.size() + (s.roadDrawingTag && !s.road.empty() ? 1 : 0);
            // The list starts at byte 8 with 8 bytes per class, so 15 classes end at 8 + 15 * 8 =
            // 128 and fill the block exactly.
            if (listed > 15) throw std::invalid_argument("more than 15 object classes");
            const size_t subStart = record.size();
            std::vector<uint8_t> object(128, 0);
            geostore::writeU16BE(&object[0], static_cast<uint16_t>(listed));
            geostore::writeU16BE(&object[2], static_cast<uint16_t>(s.rasters.size()));
            // One 128-byte record per raster follows the list; with 2 rasters the first object
            // block starts at 384.
            object.resize(128 * (1 + s.rasters.size()), 0);
            for (size_t r = 0; r < s.rasters.size(); ++r) {
                geostore::writeU16BE(&object[128 * (1 + r)], s.rasters[r].rasterClass);
                patches.push_back({subStart + 128 * (1 + r), &s.rasters[r]});
            }
            for (size_t c = 0; c < s.objects.size(); ++c) {
                geostore::writeU32BE(&object[8 + 8 * c], s.objects[c].signature);
                // Written before the block is added, so the current size is where the block will
                // start, counted from the start of the sub-unit.
                geostore::writeU32BE(&object[12 + 8 * c], static_cast<uint32_t>(object.size()));
                object.insert(object.end(), s.objects[c].block.begin(), s.objects[c].block.end());
            }
            padTo(object, page);
            if (listed > s.objects.size()) {
                // The road part follows the padded object part inside the drawing part.
                geostore::writeU32BE(&object[8 + 8 * s.objects.size()], s.roadDrawingTag);
                geostore::writeU32BE(&object[12 + 8 * s.objects.size()], static_cast<uint32_t>(object.size()));
            }
            std::vector<uint8_t> road = s.road;
            padTo(road, page);
            std::vector<uint8_t> network = s.network;
            padTo(network, page);
            // This pointer holds only until record grows, so all three counts are written before
            // the parts are inserted below.
            uint8_t* entry = &record[8 + 6 * k];
            // The drawing part is object plus road. With 64-byte pages, an object part of 192
            // bytes and a road of 100 padded to 128 give 5 drawing pages and 3 object pages; the
            // road's 2 are the difference.
            const uint32_t drawingPages = pagesOf(object.size() + road.size(), page);
            geostore::writeU16BE(entry, static_cast<uint16_t>(drawingPages));  // past 65,535 the reader adds 65,536
            geostore::writeU16BE(entry + 2, static_cast<uint16_t>(pagesOf(network.size(), page)));
            geostore::writeU16BE(entry + 4, static_cast<uint16_t>(pagesOf(object.size(), page)));
            record.insert(record.end(), object.begin(), object.end());
            record.insert(record.end(), road.begin(), road.end());
            record.insert(record.end(), network.begin(), network.end());
        }
        // These bytes count towards the record's size, but no entry points at them. They lie
        // between the sub-units and the raster tiles.
        if (!unreferencedData.empty()) {
            std::vector<uint8_t> spare = unreferencedData;
            padTo(spare, page);
            record.insert(record.end(), spare.begin(), spare.end());
        }
        for (const RasterPatch& patch : patches) {
            for (const auto& [slot, tile] : patch.raster->tiles) {
                // 21 slots fill the raster record exactly: page counts run from byte 2 to 44, and
                // 4-byte offsets from 44 to 44 + 21 * 4 = 128.
                if (slot < 0 || slot > 20) throw std::invalid_argument("raster slot outside 0-20");
                std::vector<uint8_t> padded = tile;
                padTo(padded, page);
                geostore::writeU16BE(&record[patch.recordPosition + 2 + 2 * slot], static_cast<uint16_t>(pagesOf(padded.size(), page)));
                // Tile offsets count from the start of the parent record, unlike object offsets,
                // which count from the sub-unit.
                geostore::writeU32BE(&record[patch.recordPosition + 44 + 4 * slot], static_cast<uint32_t>(record.size()));
                record.insert(record.end(), padded.begin(), padded.end());
            }
        }
        padTo(record, page);
        geostore::writeU32BE(&record[0], pagesOf(record.size(), page));
        geostore::writeU32BE(&record[4], static_cast<uint32_t>(record.size()));
        built.push_back({&parent, std::move(record)});
    }

    // ---- the files and their tables ------------------------------------------------------
    std::vector<OutFile> files;
    // The control file is always files[0]. Its header block is reserved now so that every later
    // offset already includes it.
    files.push_back({controlFileName, kControlSignature, std::vector<uint8_t>(tkcontrol::kHeaderBlockBytes, 0)});
    auto fileFor = [&](const Table& t) -> OutFile& {
        if (t.fileName.empty()) return files[0];
        for (auto& f : files) {
            // The first table that names a file sets that file's signature; those of later tables
            // in it are not used.
            if (f.name == t.fileName) return f;
        }
        // Adding a file can move the others in memory, so a reference from fileFor is good only
        // until the next call. For the same reason, control is bound only after all tables are
        // placed.
        files.push_back({t.fileName, t.fileSignature, std::vector<uint8_t>(tkcontrol::kHeaderBlockBytes, 0)});
        return files.back();
    };
    std::vector<DirectoryEntry> directory;
    auto place = [&](OutFile& file, uint32_t tag, std::vector<uint8_t> bytes) {
        padTo(bytes, page);
        const uint32_t offset = static_cast<uint32_t>(file.bytes.size());
        file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
        directory.push_back({tag, file.signature, offset, pagesOf(bytes.size(), page)});
    };
    for (const Table& t : tables_) place(fileFor(t), t.tag, t.bytes);

    OutFile& control = files[0];
    const uint32_t recordsStart = static_cast<uint32_t>(control.bytes.size());
    writtenOffsets_.clear();
    for (const BuiltParent& b : built) {
        // Noted here because the unit table below needs the offsets, so the records have to be
        // placed before it.
        writtenOffsets_[{b.parent->group, b.parent->code.x, b.parent->code.y}] = static_cast<uint32_t>(control.bytes.size());
        control.bytes.insert(control.bytes.end(), b.record.begin(), b.record.end());
    }
    // All parent records lie back to back and share one directory entry; without parents there is
    // none.
    if (!built.empty()) {
        directory.push_back({tkcontrol::kUnitDataTableTag, kControlSignature, recordsStart,
                             pagesOf(control.bytes.size() - recordsStart, page)});
    }

    uint16_t counts[5] = {};
    // counts[0] stays 0, as unit() refuses groups below 1.
    for (const BuiltParent& b : built) ++counts[b.parent->group];
    if (writeUnitTable) {
        std::vector<uint8_t> mpuf;
        geostore::appendU16BE(mpuf, wordA);
        geostore::appendU16BE(mpuf, wordB);
        geostore::appendU16BE(mpuf, 0);
        for (uint16_t c : counts) geostore::appendU16BE(mpuf, c);
        for (const BuiltParent& b : built) {  // already in group, x, y order
            geostore::appendU32BE(mpuf, static_cast<uint32_t>(b.parent->code.x));
            geostore::appendU32BE(mpuf, static_cast<uint32_t>(b.parent->code.y));
            geostore::appendU32BE(mpuf, writtenOffsets_[{b.parent->group, b.parent->code.x, b.parent->code.y}]);
        }
        place(control, tkcontrol::kUnitTableTag, std::move(mpuf));
    }
    if (writeUnitSizeTable) {
        std::vector<uint32_t> tags = cutOutTags;
        // Without a list of its own, the size table names the tables given to addTable, not the
        // unit tables made here.
        if (tags.empty()) {
            for (const Table& t : tables_) tags.push_back(t.tag);
        }
        std::vector<uint8_t> mpsz;
        geostore::appendU32BE(mpsz, static_cast<uint32_t>(tags.size()));
        for (uint32_t t : tags) geostore::appendU32BE(mpsz, t);
        geostore::appendU32BE(mpsz, static_cast<uint32_t>(rasterClasses.size()));
        for (const RasterClass& r : rasterClasses) geostore::appendU32BE(mpsz, r.number);
        geostore::appendU16BE(mpsz, wordA);
        geostore::appendU16BE(mpsz, wordB);
        if (!newerLayout) geostore::appendU16BE(mpsz, 0xEEEE);  // the two bytes the older layout carries here
        geostore::appendU16BE(mpsz, 0);
        uint16_t sizeCounts[5] = {};
        // Starts from the parents really written and adds the extra size records, which appear in
        // this table alone; the unit table keeps its own counts.
        for (int g = 0; g < 5; ++g) sizeCounts[g] = counts[g];
        for (const SizeRecord& r : sizeRecords) {
            if (r.group < 0 || r.group > 4) throw std::invalid_argument("size record outside groups 0-4");
            ++sizeCounts[r.group];
        }
        for (uint16_t c : sizeCounts) geostore::appendU16BE(mpsz, c);
        // Rows carry the counts' order: for each group first the built parents, then the extra
        // records. Mixing groups would break the match with the counts written above.
        for (int g = 0; g < 5; ++g) {
            for (const BuiltParent& b : built) {
                if (b.parent->group != g) continue;
                const auto use = useCounts.find({g, b.parent->code.x, b.parent->code.y});
                geostore::appendU32BE(mpsz, static_cast<uint32_t>(b.parent->code.x));
                geostore::appendU32BE(mpsz, static_cast<uint32_t>(b.parent->code.y));
                geostore::appendU16BE(mpsz, static_cast<uint16_t>(g));
                geostore::appendU16BE(mpsz, use == useCounts.end() ? 0 : use->second);
                // A record of 192 bytes counts 24 here, whatever pageSize is.
                geostore::appendU32BE(mpsz, pagesOf(b.record.size(), 8));  // the cut-out counts 8-byte pages
            }
            for (const SizeRecord& r : sizeRecords) {
                if (r.group != g) continue;
                geostore::appendU32BE(mpsz, static_cast<uint32_t>(r.x));
                geostore::appendU32BE(mpsz, static_cast<uint32_t>(r.y));
                geostore::appendU16BE(mpsz, static_cast<uint16_t>(g));
                geostore::appendU16BE(mpsz, r.useCount);
                geostore::appendU32BE(mpsz, r.pages);
            }
        }
        place(control, tkcontrol::kUnitSizeTableTag, std::move(mpsz));
    }
    // The directory starts at 0x100 with 16 bytes per entry, so 48 entries end at 1024.
    if (directory.size() > 48) throw std::invalid_argument("more than 48 tables");
    // Raster classes start at 0xC8 with 8 bytes each; 7 of them end at 0x100, where the directory
    // begins.
    if (rasterClasses.size() > 7) throw std::invalid_argument("more than 7 raster classes");

    // ---- headers -------------------------------------------------------------------------
    const tkcontrol::HeaderFiller fillerTemplate(control.bytes, scramblerStart);
    for (OutFile& file : files) {
        uint8_t* h = file.bytes.data();
        // The newer mark is one letter longer, and dataCode follows it at byte 7.
        std::memcpy(h, newerLayout ? "Torvek2" : "Torvek", newerLayout ? 7 : 6);
        if (newerLayout) h[7] = static_cast<uint8_t>(dataCode);
        // Version and revision go low byte first, unlike the 32-bit fields below: 0x0102 is stored
        // as 02 01.
        h[0x20] = static_cast<uint8_t>(version);
        h[0x21] = static_cast<uint8_t>(version >> 8);
        h[0x22] = static_cast<uint8_t>(revision);
        h[0x23] = static_cast<uint8_t>(revision >> 8);
        copyText(h + 0x24, discTitle, 31);
        copyText(h + 0x44, copyright, 31);
        geostore::writeU32BE(h + 0x6C, file.signature);
        geostore::writeU32BE(h + 0x70, bmlMask);
        geostore::writeU32BE(h + 0x74, existMask);
        const bool isControl = &file == &files[0];
        // Only the control file carries the directory; the other files state 0 entries.
        const uint8_t entries = isControl ? static_cast<uint8_t>(directory.size()) : 0;
        if (newerLayout) {
            copyText(h + 0x80, dataName, 63);
            geostore::writeU32BE(h + 0xC0, netMask);
            h[0xC5] = static_cast<uint8_t>(rasterClasses.size());
            h[0xC6] = pageSize;
            h[0xC7] = entries;
            for (size_t i = 0; i < rasterClasses.size(); ++i) {
                geostore::writeU16BE(h + 0xC8 + 8 * i, rasterClasses[i].number);
                h[0xC8 + 8 * i + 2] = rasterClasses[i].isDefault ? 1 : 0;
                geostore::writeU32BE(h + 0xC8 + 8 * i + 4, rasterClasses[i].mask);
            }
        } else {
            // The older layout has other places for these fields and no raster classes in its
            // header.
            h[0x9E] = pageSize;
            h[0x9F] = entries;
            geostore::writeU32BE(h + 0xA0, netMask);
            copyText(h + 0xB0, dataName, 63);
        }
        for (size_t i = 0; isControl && i < directory.size(); ++i) {
            uint8_t* e = h + 0x100 + 16 * i;
            geostore::writeU32BE(e, directory[i].tag);
            geostore::writeU32BE(e + 4, directory[i].signature);
            // In the newer layout the offset alone is little-endian; the other three fields stay
            // big-endian.
            if (newerLayout) {
                framework::writeU32LE(e + 8, directory[i].offset);
            } else {
                geostore::writeU32BE(e + 8, directory[i].offset);
            }
            geostore::writeU32BE(e + 12, directory[i].pages);
        }
        // A fresh copy for each file, so the order of the files does not affect their filler.
        tkcontrol::HeaderFiller filler = fillerTemplate;
        // Has to come last, since the fields are plain only up to here.
        tkcontrol::RescrambleHeader(h, filler);
    }
    for (const OutFile& file : files) writeFile(folder / file.name, file.bytes);
    // Without a prefCode, a torvek.ini already in the folder stays as it is.
    if (prefCode) {
        const std::string settings = "[MapData]\nPrefCode=" + *prefCode + "\n";
        writeFile(folder / "torvek.ini", std::vector<uint8_t>(settings.begin(), settings.end()));
    }
    return folder / controlFileName;
}

void MapFolderBuilder::patchHeader(const std::filesystem::path& file, const std::function<void(uint8_t*)>& change) {
    std::vector<uint8_t> bytes = readFile(file);
    if (bytes.size() < tkcontrol::kHeaderBlockBytes) throw std::invalid_argument("not a map file");
    uint8_t plain[tkcontrol::kHeaderBlockBytes] = {};
    std::memcpy(plain, bytes.data(), tkcontrol::kHeaderBytes);
    tkcontrol::descrambleHeader(plain, bytes.data() + tkcontrol::kKeyOffset);
    // The directory ends at byte 1024. The rest is set to zero, which is how write() leaves it
    // before scrambling.
    std::memset(plain + 1024, 0, tkcontrol::kHeaderBytes - 1024);
    change(plain);
    // Made from the file's old bytes, so it has to come before they are overwritten.
    tkcontrol::HeaderFiller filler(bytes, 7);
    tkcontrol::RescrambleHeader(plain, filler);
    // Only the header block is replaced; the tables behind it do not move, so their offsets still
    // hold.
    std::memcpy(bytes.data(), plain, tkcontrol::kHeaderBlockBytes);
    writeFile(file, bytes);
}

}  // namespace torvek_testing
