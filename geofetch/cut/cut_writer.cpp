/*
 * Cuts a smaller map file out of a source map. RunCutOut reads the table list, then has the new
 * file written in a fixed order: a blank header block, the copied tables, the compacted unit
 * records, the new unit table, and last the finished header over the blank block. The CutTableList
 * travels through these steps and changes on the way: its units are sorted and given new offsets,
 * its counts are redone and its raster slots are marked afresh for each sub-unit. A step that
 * fails or finds the run cancelled ends it with its result code.
 */
#include "geofetch/cut/cut_writer.h"

#include "geofetch/cut/cut_file_buffer.h"
#include "geofetch/tkcontrol/absfs.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geofetch/tkcontrol/map_header.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>

using geostore::readI16BE;
using geostore::readI32BE;
using geostore::readU16BE;
using geostore::readU32BE;
using geostore::writeU16BE;
using geostore::writeU32BE;

namespace cutout {

namespace {

constexpr int kGroups = 5;
constexpr size_t kPage = 8;
constexpr size_t kRecordHead = 688;
constexpr int kSubUnits = 85;
constexpr size_t kSubHead = 128;
constexpr int kRasterSlots = 21;
constexpr int kHeadOffsets = 15;
constexpr size_t kDirectoryAt = 0x100;
constexpr int kMaxDirectory = 48;

// One flag for the whole process, taken and released by CutOutLock.
std::atomic<bool> cutOutBusy{false};

// ---- progress and cancelling -------------------------------------------------------------------

struct Run {
    CutProgress* progress;
    const CutRunningFlag& running;
    void pos(int p) const { SendCutProgress(progress, CutMessage::SetPos, p); }
    bool cancelled() const { return !running.IsRunning(); }
};

// ---- the table list ----------------------------------------------------------------------------

int parseTableList(const std::vector<uint8_t>& b, CutTableList& list, const Run& run) {
    size_t at = 0;
    // The inner minimum keeps the subtraction from wrapping around should `at` lie beyond the end.
    auto have = [&](size_t n) { return n <= b.size() - std::min(at, b.size()); };
    if (!have(4)) return kDamagedRecord;
    const uint32_t n = readU32BE(&b[at]);
    at += 4;
    // Turns away an impossible count before the loop. The product is taken in 64 bits, since in 32
    // bits a count of 0x40000001 would wrap to 4 and pass.
    if (uint64_t{n} * 4 > b.size()) return kDamagedRecord;
    for (uint32_t i = 0; i < n; ++i) {
        if (!have(4)) return kDamagedRecord;
        list.tags.push_back(readU32BE(&b[at]));
        at += 4;
        if (run.cancelled()) return kCancelled;
    }
    if (!have(4)) return kDamagedRecord;
    const uint32_t m = readU32BE(&b[at]);
    at += 4;
    if (uint64_t{m} * 4 > b.size()) return kDamagedRecord;
    for (uint32_t i = 0; i < m; ++i) {
        if (!have(4)) return kDamagedRecord;
        CutTableList::RasterSlot slot;
        slot.rasterClass = readU32BE(&b[at]);
        list.rasters.push_back(slot);
        at += 4;
        if (run.cancelled()) return kCancelled;
    }
    // These 16 bytes are two words that are carried over into the new unit table, a word that has
    // to be 0, and five 16-bit counts.
    if (!have(16)) return kDamagedRecord;
    list.wordA = readU16BE(&b[at]);
    list.wordB = readU16BE(&b[at + 2]);
    if (readU16BE(&b[at + 4]) != 0) return kDamagedList;
    size_t total = 0;
    for (int g = 0; g < kGroups; ++g) {
        list.counts[g] = readU16BE(&b[at + 6 + 2 * g]);
        total += list.counts[g];
    }
    at += 16;
    if (!have(16 * total)) return kDamagedRecord;
    list.units.reserve(total);
    for (size_t i = 0; i < total; ++i, at += 16) {
        CutTableList::Unit u;
        u.x = readI32BE(&b[at]);
        u.y = readI32BE(&b[at + 4]);
        u.group = readU16BE(&b[at + 8]);
        u.selection = readU16BE(&b[at + 10]);
        u.pages = readU32BE(&b[at + 12]);
        // The group later serves as an index into the five counts, so a larger value must not get
        // through.
        if (u.group >= kGroups) return kDamagedRecord;
        list.units.push_back(u);
        if (run.cancelled()) return kCancelled;
    }
    return kCutOk;
}

int readTableList(const std::string& path, CutTableList& list, const Run& run) {
    run.pos(2);
    std::vector<uint8_t> bytes;
    try {
        abs_file file(path.c_str());
        if (!file.is_open()) return kCannotOpenList;
        bytes.resize(static_cast<size_t>(file.length()));
        if (!file.readAt(0, bytes.data(), bytes.size())) return kReadFailed;
    } catch (const framework::FileException&) {
        return kReadFailed;
    } catch (const std::bad_alloc&) {
        return kNoMemoryTableList;
    }
    // The parser appends to the list's vectors, so it has to start with an empty list.
    list = CutTableList();
    const int result = parseTableList(bytes, list, run);
    if (result != kCutOk) return result;
    run.pos(10);
    return kCutOk;
}

// ---- the source's unit table -------------------------------------------------------------------

struct SourceUnit {
    int32_t x;
    int32_t y;
    uint32_t offset;
};

int readSourceUnitTable(TKControl& control, std::vector<SourceUnit> (&groups)[kGroups]) {
    std::string path;
    uint32_t offset = 0, size = 0;
    if (!control.opGetTable(tkcontrol::kUnitTableTag, &path, &offset, &size)) return kNoUnitTable;
    abs_file file(path.c_str());
    if (!file.is_open()) return kCannotOpenList;
    uint8_t head[16];
    if (size < sizeof head || !file.readAt(offset, head, sizeof head)) return kDamagedRecord;
    uint64_t at = uint64_t{offset} + sizeof head;
    for (int g = 0; g < kGroups; ++g) {
        // The counts are read as signed, so a word of 0x8000 or more is damage; the largest valid
        // one, 32,767, needs 393,204 bytes of entries.
        const int count = readI16BE(head + 6 + 2 * g);
        if (count < 0) return kDamagedRecord;
        std::vector<uint8_t> entries;
        try {
            entries.resize(size_t(count) * 12);
        } catch (const std::bad_alloc&) {
            return kNoMemoryUnitTable;
        }
        // The groups follow the 16-byte head without gaps: with 2 entries in group 0, group 1
        // starts at 16 + 24 = 40. The end is computed in 64 bits and so cannot wrap around.
        if (at + entries.size() > uint64_t{offset} + size || !file.readAt(at, entries.data(), entries.size()))
            return kDamagedRecord;
        at += entries.size();
        for (int i = 0; i < count; ++i)
            groups[g].push_back({readI32BE(&entries[12 * i]), readI32BE(&entries[12 * i + 4]), readU32BE(&entries[12 * i + 8])});
    }
    return kCutOk;
}

// ---- the new header ------------------------------------------------------------------------------

// The levels whose existence and network bits survive: a count, set to 1 at every kept BML level and
// raised at every source BML level, marks a level while it is exactly 2. So each kept level counts
// with the finer levels up to the next source BML level its data serve, and below the lowest kept
// level the levels from the second source BML level on.
uint32_t keptLevels(uint32_t newBml, uint32_t sourceBml) {
    uint32_t k = 0;
    // With source bits 2, 5 and 8 and only bit 5 kept, the counter is 1 on bits 2 to 4, 2 on bits
    // 5 to 7 and 3 from bit 8 on, so bits 5 to 7 are marked. With only bit 8 kept, bit 5 already
    // raises it to 2 and bit 8 sets it to 2 again, so bits 5 to 31 are marked.
    int counter = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t b = 1u << bit;
        if (newBml & b) counter = 1;
        if (sourceBml & b) ++counter;
        if (counter == 2) k |= b;
    }
    return k;
}

// Counts the bytes as they are written, and the offsets stored in the new file come from this
// count. Everything appended therefore has to go through write; the finished header goes to the
// stream directly, after the last use of the position.
struct NewFile {
    framework::FileStream& out;
    uint64_t position = 0;
    void write(const void* data, size_t n) {
        out.write(data, n);
        position += n;
    }
};

// An entry has four 32-bit words, so index 2 lies at 0x100 + 32 = 0x120. The layout changes the
// byte order of the offset alone; the other three words are big-endian in both.
void putDirectoryEntry(uint8_t* header, int index, bool newer, uint32_t tag, uint32_t offset, uint32_t pages) {
    uint8_t* e = header + kDirectoryAt + 16 * index;
    writeU32BE(e, tag);
    writeU32BE(e + 4, tkcontrol::kControlSignature);
    if (newer) {
        framework::writeU32LE(e + 8, offset);
    } else {
        writeU32BE(e + 8, offset);
    }
    writeU32BE(e + 12, pages);
}

// Offsets are stored in 32 bits, so anything placed beyond 4,294,967,295 could not be found again.
bool fitsOffset(uint64_t position) { return position <= std::numeric_limits<uint32_t>::max(); }

int writeMapFile(const std::string& sourceFolder, const std::string& newFile, CutTableList& list, const Run& run) {
    if (run.cancelled()) return kCancelled;
    TKControl control;
    const int opened = control.opInitialize(sourceFolder.c_str(), true);
    if (opened != 0 && opened != 101) return kSourceNotMap;
    // Sizes of the cut-out are 8-byte pages throughout; another page size cannot be carried over.
    if (control.opGetPageBytes() != int(kPage)) return kSourceNotMap;

    uint8_t sourceHeader[tkcontrol::kHeaderBytes];
    if (control.opGetHeader(sourceHeader) != int(tkcontrol::kHeaderBytes)) return kSourceNotMap;
    const bool newer = tkcontrol::isNewerLayout(sourceHeader);

    std::vector<SourceUnit> sourceUnits[kGroups];
    if (const int r = readSourceUnitTable(control, sourceUnits); r != kCutOk) return r;

    // Selected units first, then by group, x and y.
    std::stable_sort(list.units.begin(), list.units.end(), [](const CutTableList::Unit& a, const CutTableList::Unit& b) {
        const bool as = a.selection != 0, bs = b.selection != 0;
        if (as != bs) return as;
        if (a.group != b.group) return a.group < b.group;
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    // The counts read from the list include unselected units, so they are redone. The sort has put
    // the selected ones in front, which lets the loop stop at the first other one, and has ordered
    // them by group, which lets the record loop below walk them with a single running index.
    for (uint16_t& c : list.counts) c = 0;
    size_t selected = 0;
    for (const auto& u : list.units) {
        if (u.selection == 0) break;
        ++list.counts[u.group];
        ++selected;
    }
    run.pos(20);
    // The number added to kCancelled tells the checkpoints apart in the full code.
    if (run.cancelled()) return kCancelled + 1;

    std::unique_ptr<framework::FileStream> stream;
    try {
        stream = std::make_unique<framework::FileStream>(newFile, framework::FileStream::Mode::Replace);
    } catch (const framework::FileException&) {
        return kCannotCreateFile;
    }
    NewFile out{*stream};
    // A blank block holds the place of the header, whose directory and entry count are known only
    // after everything behind it has been written.
    std::vector<uint8_t> block(tkcontrol::kHeaderBlockBytes, 0);
    out.write(block.data(), block.size());
    run.pos(30);

    // The new header: the source's first 256 bytes, its masks cut down to what is kept.
    uint8_t* header = block.data();
    std::memcpy(header, sourceHeader, 256);
    const size_t countAt = newer ? 0xC7 : 0x9F;
    const size_t netAt = newer ? 0xC0 : 0xA0;
    header[countAt] = 0;
    // Each group stands for four level bits, group 0 for bits 12 to 15 and group 4 for bits 28 to
    // 31. Units in groups 0 and 2 give 0xF000 | 0xF00000 = 0xF0F000.
    uint32_t g = 0;
    for (int group = 0; group < kGroups; ++group) {
        if (list.counts[group] > 0) g |= 0xF000u << (4 * group);
    }
    const uint32_t sourceBml = readU32BE(sourceHeader + 0x70);
    const uint32_t bml = sourceBml & g;
    const uint32_t k = keptLevels(bml, sourceBml);
    writeU32BE(header + 0x70, bml);
    writeU32BE(header + 0x74, readU32BE(sourceHeader + 0x74) & k);
    writeU32BE(header + netAt, readU32BE(sourceHeader + netAt) & k);
    run.pos(40);
    if (run.cancelled()) return kCancelled + 2;

    // The tables the list names, in its order; tags the source lacks are left out.
    int entries = 0;
    std::vector<uint32_t> copied;
    for (uint32_t tag : list.tags) {
        std::string path;
        uint32_t offset = 0, size = 0;
        if (control.opGetTable(tag, &path, &offset, &size)) {
            // Keeps two places free for the unit data and unit table entries added below, so at
            // most 46 tables are copied. The 48 entries then end at 0x100 + 768 = 0x400, the end
            // of the plain header.
            if (entries + 2 >= kMaxDirectory) return kTooManyTables;
            abs_file file(path.c_str());
            if (!file.is_open()) return kCannotOpenTableFile;
            std::vector<uint8_t> bytes;
            try {
                bytes.resize(size);
            } catch (const std::bad_alloc&) {
                return kNoMemoryTable;
            }
            if (!file.readAt(offset, bytes.data(), bytes.size())) return kReadFailed;
            if (!fitsOffset(out.position)) return kFileTooLarge;
            putDirectoryEntry(header, entries++, newer, tag, uint32_t(out.position), size / kPage);
            out.write(bytes.data(), bytes.size());
            copied.push_back(tag);
        }
        if (run.cancelled()) return kCancelled + 3;
    }
    // The caller's list now names just the tables that were really copied.
    list.tags = copied;
    run.pos(50);

    // The parent records of the selected units, compacted.
    std::string dataPath;
    if (!control.opGetTable(tkcontrol::kUnitDataTableTag, &dataPath, nullptr, nullptr)) return kNoUnitData;
    abs_file data(dataPath.c_str());
    if (!data.is_open()) return kCannotOpenUnitData;
    if (!fitsOffset(out.position)) return kFileTooLarge;
    const uint64_t recordsAt = out.position;
    size_t next = 0;
    for (int group = 0; group < kGroups; ++group) {
        for (int i = 0; i < list.counts[group]; ++i, ++next) {
            CutTableList::Unit& unit = list.units[next];
            const auto& candidates = sourceUnits[group];
            // A unit is looked up by its position within its own group; one that the source does
            // not have makes the list count as damaged.
            const auto found = std::find_if(candidates.begin(), candidates.end(),
                                            [&](const SourceUnit& s) { return s.x == unit.x && s.y == unit.y; });
            if (found == candidates.end()) return kDamagedList;
            uint8_t lengthWord[4];
            if (!data.readAt(found->offset, lengthWord, sizeof lengthWord)) return kDamagedRecord;
            // The first word of a record is its length in pages. The least accepted is 86, as 86 *
            // 8 = 688 is the fixed head alone.
            const uint64_t bytes = uint64_t{readU32BE(lengthWord)} * kPage;
            if (bytes < kRecordHead || found->offset + bytes > data.length()) return kDamagedRecord;
            std::vector<uint8_t> record, compacted;
            try {
                record.resize(static_cast<size_t>(bytes));
            } catch (const std::bad_alloc&) {
                return kNoMemoryRecord;
            }
            if (!data.readAt(found->offset, record.data(), record.size())) return kDamagedRecord;
            if (const int r = CompactUnitRecord(record, list.rasters, compacted); r != kCutOk) return r;
            // Tests the end of the record, not its start, so the whole record lies within reach of
            // 32-bit offsets.
            if (!fitsOffset(out.position + compacted.size())) return kFileTooLarge;
            // Kept for the new unit table, which is written after all the records.
            unit.offset = uint32_t(out.position);
            out.write(compacted.data(), compacted.size());
        }
        if (run.cancelled()) return kCancelled + 4;
    }
    putDirectoryEntry(header, entries++, newer, tkcontrol::kUnitDataTableTag, uint32_t(recordsAt),
                      uint32_t((out.position - recordsAt) / kPage));

    // The new unit table.
    run.pos(70);
    const uint64_t unitTableAt = out.position;
    std::vector<uint8_t> head(16, 0);
    writeU16BE(&head[0], list.wordA);
    writeU16BE(&head[2], list.wordB);
    for (int group = 0; group < kGroups; ++group) writeU16BE(&head[6 + 2 * group], list.counts[group]);
    out.write(head.data(), head.size());
    for (size_t i = 0; i < selected; ++i) {
        uint8_t e[12];
        writeU32BE(e, uint32_t(list.units[i].x));
        writeU32BE(e + 4, uint32_t(list.units[i].y));
        writeU32BE(e + 8, list.units[i].offset);
        out.write(e, sizeof e);
        if (run.cancelled()) return kCancelled + 5;
    }
    const uint8_t zeros[kPage] = {};
    // Fills up to a whole page, the unit in which the directory counts: at position 1,004 it
    // writes 4 zeros. The outer remainder turns the 8 of an already full page into 0.
    out.write(zeros, (kPage - out.position % kPage) % kPage);
    if (!fitsOffset(out.position)) return kFileTooLarge;
    putDirectoryEntry(header, entries++, newer, tkcontrol::kUnitTableTag, uint32_t(unitTableAt),
                      uint32_t((out.position - unitTableAt) / kPage));
    header[countAt] = uint8_t(entries);
    run.pos(80);
    if (run.cancelled()) return kCancelled + 6;

    // The header block, scrambled with filler from the source's unit-size table file.
    CCutFileBuffer buffer(&control);
    // The block stays the vector's and is scrambled in place. This has to follow the last change
    // to the header, entry count included, because the plain bytes are gone afterwards.
    buffer.SetBuffer(block.data());
    buffer.RescrambleHeader(CCutFileBuffer::kStartValue);
    stream->seek(0);
    stream->write(block.data(), block.size());
    stream->commit();
    run.pos(98);
    return kCutOk;
}

}  // namespace

// ---- compaction ----------------------------------------------------------------------------------

int CompactUnitRecord(const std::vector<uint8_t>& record, std::vector<CutTableList::RasterSlot>& slots,
                      std::vector<uint8_t>& out) {
    // A raster block still to be copied. Its new offset is unknown until all sub-units are laid
    // out, so the place of that offset is kept as an index, which stays valid while `out` grows.
    struct Relocation {
        int32_t source;
        int32_t pages;
        size_t field;  // of the new offset in `out`
    };
    const size_t length = record.size();
    if (length < kRecordHead) return kDamagedRecord;
    // The head is copied whole and patched in place: the record's length at 0, the end of the
    // sub-units at 4, 85 descriptors of 6 bytes from 8 to 518, and 85 raster page totals of 2
    // bytes from 518 to 688.
    out.assign(record.begin(), record.begin() + kRecordHead);
    std::vector<Relocation> relocations;
    size_t r = kRecordHead;
    for (int s = 0; s < kSubUnits; ++s) {
        uint8_t* descriptor = &out[8 + 6 * s];
        const uint32_t drawing = readU16BE(descriptor), network = readU16BE(descriptor + 2),
                       object = readU16BE(descriptor + 4);
        // The drawing length includes the object part, so a smaller value means that it ran over
        // 16 bits: drawing 10 with object 20 stands for 65,546 pages.
        const uint64_t pages = uint64_t{drawing} + network + (drawing < object ? 65536u : 0u);
        // An empty sub-unit takes no bytes in the record, so the read position stays where it is.
        if (pages == 0) {
            writeU16BE(&out[518 + 2 * s], 0);
            continue;
        }
        const uint64_t bytes = pages * kPage;
        if (r + bytes > length || bytes < kSubHead) return kDamagedRecord;
        const uint8_t* sub = &record[r];
        const int n = readU16BE(sub + 2);
        // The sub-unit's head and its n raster records are 128 bytes each, so 3 rasters need at
        // least 512 bytes.
        if (kSubHead * (uint64_t(n) + 1) > bytes) return kDamagedRecord;

        // The same slots serve all sub-units, so the marks of the previous one have to go first.
        for (auto& slot : slots) slot.marked = false, slot.index = 0;
        for (int j = 0; j < n; ++j) {
            const uint8_t* raster = sub + kSubHead * (j + 1);
            bool any = false;
            // A raster record whose 21 sizes are all 0 has no data and is dropped, even if the
            // list names its class.
            for (int t = 0; t < kRasterSlots; ++t) any = any || readI16BE(raster + 2 + 2 * t) != 0;
            if (!any) continue;
            for (auto& slot : slots) {
                if (slot.rasterClass == readU16BE(raster)) slot.marked = true, slot.index = uint16_t(j);
            }
        }
        // Brings the marked slots to the front in the order of their source records, so the copy
        // loop can take the first `kept` slots. The changed order does no harm to the next
        // sub-unit, which finds its slots by class.
        std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) {
            if (a.marked != b.marked) return a.marked;
            if (a.index != b.index) return a.index < b.index;
            return a.rasterClass < b.rasterClass;
        });
        const int kept = int(std::count_if(slots.begin(), slots.end(), [](const auto& e) { return e.marked; }));
        // With 3 records and 1 kept, delta is -2: what lies behind the raster directory moves
        // forward by 256 bytes, and the lengths below shrink by 2 * 16 = 32 pages.
        const int64_t delta = int64_t(kept) - n;  // raster records gained (never above 0 here)

        const size_t w = out.size();
        out.insert(out.end(), sub, sub + kSubHead);
        out.resize(w + kSubHead * (size_t(kept) + 1), 0);
        uint32_t total = 0;
        for (int e = 0; e < kept; ++e) {
            const uint8_t* from = sub + kSubHead * (slots[size_t(e)].index + 1);
            uint8_t* to = &out[w + kSubHead * (size_t(e) + 1)];
            std::memcpy(to, from, kSubHead);
            for (int t = 0; t < kRasterSlots; ++t) {
                // A raster record is a class word, 21 sizes of 2 bytes from 2 and 21 offsets of 4
                // bytes from 44, which fills 128 bytes exactly. Sizes of 0 or less have no block
                // to move, and their offsets stay as copied.
                const int16_t size = readI16BE(from + 2 + 2 * t);
                if (size > 0) {
                    relocations.push_back({readI32BE(from + 44 + 4 * t), size, w + kSubHead * (size_t(e) + 1) + 44 + 4 * t});
                    total += uint32_t(size);
                }
            }
        }
        writeU16BE(&out[518 + 2 * s], uint16_t(total));
        // Class blocks lie behind the raster directory: their offsets move with it. Signatures stay.
        for (int k = 0; k < kHeadOffsets; ++k) {
            uint8_t* field = &out[w + 12 + 8 * k];
            const int32_t offset = readI32BE(field);
            if (offset > 0) writeU32BE(field, uint32_t(int64_t(offset) + delta * int64_t(kSubHead)));
        }
        // Everything behind the source's raster directory is taken over byte for byte, including
        // the parts of dropped rasters' neighbours that the offsets above point to.
        const size_t rest = size_t(bytes) - kSubHead * (size_t(n) + 1);
        const uint8_t* restFrom = sub + kSubHead * (size_t(n) + 1);
        out.insert(out.end(), restFrom, restFrom + rest);
        writeU16BE(&out[w + 2], uint16_t(kept));
        // Both lengths move by the same amount. A drawing length that still exceeds 16 bits
        // therefore stays below the object length once cut, and the test at the top of the loop
        // recognises it again.
        const int64_t newDrawing = int64_t(drawing) + (drawing < object ? 65536 : 0) + 16 * delta;
        const int64_t newObject = int64_t(object) + 16 * delta;
        if (newObject < 0 || newDrawing < newObject) return kDamagedRecord;
        // `out` has grown since the descriptor was read, so the old pointer may be dangling and is
        // taken anew before the write.
        writeU16BE(descriptor = &out[8 + 6 * s], uint16_t(newDrawing));
        writeU16BE(descriptor + 4, uint16_t(newObject));
        r += size_t(bytes);
    }
    // From here on `out` holds the head and all sub-units; the raster blocks follow behind this
    // point.
    const size_t w = out.size();
    writeU32BE(&out[4], uint32_t(w));

    // The blocks are appended in the order they had in the source record. One that two fields
    // refer to is copied once for each.
    std::stable_sort(relocations.begin(), relocations.end(), [](const Relocation& a, const Relocation& b) {
        if (a.source != b.source) return a.source < b.source;
        return a.pages < b.pages;
    });
    for (const Relocation& reloc : relocations) {
        const uint64_t bytes = uint64_t(reloc.pages) * kPage;
        // The source offsets come straight from the record, so this is where they are checked; the
        // sum is taken in 64 bits.
        if (reloc.source < 0 || uint64_t(reloc.source) + bytes > length) return kDamagedRecord;
        if (out.size() > std::numeric_limits<uint32_t>::max()) return kDamagedRecord;
        // The offset counts from the start of the record, so it holds wherever the record ends up
        // in the new file.
        writeU32BE(&out[reloc.field], uint32_t(out.size()));
        out.insert(out.end(), record.begin() + reloc.source, record.begin() + int64_t(reloc.source + bytes));
    }
    // The length is known only now; it is the same word from which the source records' lengths are
    // read.
    writeU32BE(&out[0], uint32_t(out.size() / kPage));
    return kCutOk;
}

// ---- entry points --------------------------------------------------------------------------------

int ReadCutTableList(const std::string& path, CutTableList& list, CutProgress* progress, const CutRunningFlag& running) {
    return readTableList(path, list, Run{progress, running});
}

int WriteCutMapFile(const std::string& sourceFolder, const std::string& newFile, CutTableList& list,
                    CutProgress* progress, const CutRunningFlag& running) {
    try {
        return writeMapFile(sourceFolder, newFile, list, Run{progress, running});
    } catch (const std::bad_alloc&) {
        return kNoMemoryRecord;
    } catch (const framework::FileException&) {
        // Reads of the source report short reads themselves; what reaches here is a write or I/O
        // failure.
        return kWriteFailed;
    }
}

int RunCutOut(CutProgress* progress, const std::string& sourceFolder, const std::string& tableList,
              const std::string& newFile, const CutRunningFlag& running, int* code) {
    SendCutProgress(progress, CutMessage::SetRange, 100);
    SendCutProgress(progress, CutMessage::SetStep, 5);
    SendCutProgress(progress, CutMessage::SetPos, 0);
    CutTableList list;
    int result = ReadCutTableList(tableList, list, progress, running);
    if (result == kCutOk) result = WriteCutMapFile(sourceFolder, newFile, list, progress, running);
    // The caller's `code` gets the full result, while the return value keeps bits 4 to 7 alone:
    // 0x53 would come back as 0x50.
    if (code) *code = result;
    if (result != kCutOk) return result & 0xF0;
    // Sent on success only, so a failed or cancelled run leaves the display at its last position.
    SendCutProgress(progress, CutMessage::SetPos, 100);
    return kCutOk;
}

bool CreateChildMapFile(CutProgress* progress, const std::string& sourceFolder, const std::string& newFile,
                        const std::string& tableList) {
    // Held until the function ends, so the process-wide flag is released on each way out. A call
    // made while another holds it is refused at once and does not wait.
    CutOutLock lock;
    if (!lock.owns()) return false;
    // This flag is handed to nobody outside the call, so a cut-out started here cannot be
    // cancelled.
    CutRunningFlag running;
    return RunCutOut(progress, sourceFolder, tableList, newFile, running) == kCutOk;
}

CutOutLock::CutOutLock() {
    bool expected = false;
    // The exchange succeeds only if the flag was false, so of two threads arriving together just
    // one becomes the owner.
    owns_ = cutOutBusy.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

CutOutLock::~CutOutLock() {
    // A refused lock must leave the flag alone, or it would let a third cut-out in while the first
    // still runs.
    if (owns_) cutOutBusy.store(false, std::memory_order_release);
}

}  // namespace cutout
