#include "installers/chartsetup/partial_install.h"

#include "geofetch/cut/cut_file_buffer.h"
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/map_set_list.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace chartsetup {

namespace {

using framework::FileStream;
using geostore::readU16BE;
using geostore::readU32BE;
using geostore::writeU16BE;
using geostore::writeU32BE;

// Header area of the control file.
constexpr size_t kHeaderCopied = 256;
constexpr size_t kDirectoryAt = 256;
constexpr size_t kDirectoryEntryBytes = 16;
// Readers take the directory from the first 1,024 header bytes, the only ones the scrambled
// form carries.
constexpr size_t kMaxDirectoryEntries = 48;
constexpr size_t kEntryCountNewer = 199;
constexpr size_t kEntryCountOlder = 159;
constexpr size_t kBmlMaskAt = 112;
constexpr size_t kExistMaskAt = 116;
constexpr size_t kNetMaskNewer = 192;
constexpr size_t kNetMaskOlder = 160;
// Tables and blocks are measured in 8-byte units.
constexpr uint64_t kUnit = 8;
constexpr size_t kIndexHeadBytes = kUnitIndexHeadBytes;  // the disc's index has the same layout
constexpr size_t kIndexRecordBytes = kUnitIndexRecordBytes;
constexpr int kGroups = CUnitSizeTable::kGroups;

// A unit block, as the disc's "MPDB" holds it (big-endian; offsets from the block start):
//
//   offset        width          field
//   0             u32            block length in 8-byte units
//   4             u32            offset of the referenced-data area
//   8             85 x 6         per entry k: u16 p, u16 q, u16 r; the entry's data length in 8-byte
//                                units is p + q, plus 65,536 when p is smaller than r
//   518           85 x u16       per entry: the sum of the counts of all its records
//   688                          the entries' data, one after the other without gaps
//
// An entry's data:
//
//   0             128            head: u16 at 2 is the record count R
//   128           128 x R        records: u16 block class, 21 x u16 counts (+2), 21 x u32 offsets
//                                (+44) of the referenced data, count x 8 bytes at each offset
//   then                         the rest of the entry, kept as it is
//
// The referenced data lie anywhere in the block; the repacked block has them right behind the
// last entry, in the order of their old offsets, and drops what no record points to.
constexpr size_t kEntries = 85;
constexpr size_t kEntryTableAt = 8;
constexpr size_t kSumsAt = 518;
constexpr size_t kEntriesAt = 688;
constexpr size_t kEntryHeadBytes = 128;
constexpr size_t kRecordBytes = 128;
constexpr size_t kSlots = 21;
constexpr size_t kCountsAt = 2;
constexpr size_t kOffsetsAt = 44;

// The tables the map library reads from every control file when it opens a map: the colour table
// and the political table.
constexpr uint32_t kMapTables[] = {geostore::tagBE("CCMT"), geostore::tagBE("PLMT")};

// Ends the build with a result code.
struct Stop {
    int code;
};

struct UnitRecord {
    int32_t x = 0;
    int32_t y = 0;
    int group = 0;
    uint16_t use = 0;
};

uint64_t keyOf(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

// Reads exactly n bytes at an offset; false when the file does not hold them.
bool readAt(FileStream& file, uint64_t offset, void* buffer, size_t n) {
    try {
        if (offset > file.length() || n > file.length() - offset) return false;
        file.seek(static_cast<int64_t>(offset));
        return file.read(buffer, n) == n;
    } catch (const framework::FileException&) {
        return false;
    }
}

// The percentages of the run: T steps in all, the first posting at once.
class Progress {
public:
    Progress(uint64_t total, std::function<void(intptr_t)> post, std::function<bool()> cancelled)
        : total_(total), post_(std::move(post)), cancelled_(std::move(cancelled)) {}

    void Begin() {
        if (cancelled_()) throw Stop{CPartialInstallJob::kCancelled};
        post(total_ <= 100 ? 200 / total_ : 1);
        step_ = 2;
    }
    // One step done; stops the run when it was cancelled.
    void Step() {
        Check();
        post(step_ * 100 >= total_ ? (step_ + 1) * 100 / total_ : 1);
        ++step_;
        Check();
    }
    void Check() const {
        if (cancelled_()) throw Stop{CPartialInstallJob::kCancelled};
    }

private:
    // The plain formula passes 100 near the end.
    void post(uint64_t percent) { post_(static_cast<intptr_t>(std::clamp<uint64_t>(percent, 1, 100))); }

    uint64_t total_;
    uint64_t step_ = 1;
    std::function<void(intptr_t)> post_;
    std::function<bool()> cancelled_;
};

// Referenced data to move: where it was, its count of 8-byte units and where its offset is kept.
struct Move {
    uint32_t from;
    uint16_t count;
    size_t field;
};

// Checks a block against the block classes and repacks it into `out`; `afterEntry` runs after
// each entry that passed.
void repackBlock(const std::vector<uint8_t>& in, const std::vector<uint32_t>& classes, std::vector<Move>& moves,
                 std::vector<uint8_t>& out, const std::function<void()>& afterEntry) {
    const size_t length = in.size();
    const uint8_t* block = in.data();
    std::array<uint16_t, kEntries> sums{};
    std::vector<bool> used(classes.size());
    moves.clear();
    size_t position = kEntriesAt;
    for (size_t k = 0; k < kEntries; ++k) {
        const uint8_t* e = block + kEntryTableAt + 6 * k;
        const uint32_t p = readU16BE(e), q = readU16BE(e + 2), r = readU16BE(e + 4);
        const uint64_t bytes = kUnit * (uint64_t{p} + q + (p < r ? 65536u : 0u));
        if (bytes > length - position) throw Stop{CPartialInstallJob::kBadBlock};
        if (bytes == 0) {
            afterEntry();
            continue;
        }
        if (bytes < kEntryHeadBytes) throw Stop{CPartialInstallJob::kBadBlock};
        const uint8_t* entry = block + position;
        const size_t records = readU16BE(entry + 2);
        if (kEntryHeadBytes + kRecordBytes * records > bytes) throw Stop{CPartialInstallJob::kBadBlock};
        std::fill(used.begin(), used.end(), false);
        uint32_t sum = 0;
        for (size_t i = 0; i < records; ++i) {
            const size_t at = position + kEntryHeadBytes + kRecordBytes * i;
            const uint8_t* record = block + at;
            // Every record must be of a listed class, no class twice, and hold some data.
            const auto it = std::find(classes.begin(), classes.end(), uint32_t{readU16BE(record)});
            if (it == classes.end()) throw Stop{CPartialInstallJob::kBadBlock};
            const size_t c = static_cast<size_t>(it - classes.begin());
            if (used[c]) throw Stop{CPartialInstallJob::kBadBlock};
            used[c] = true;
            bool any = false;
            for (size_t j = 0; j < kSlots; ++j) {
                const uint16_t count = readU16BE(record + kCountsAt + 2 * j);
                if (count == 0) continue;
                any = true;
                const uint32_t from = readU32BE(record + kOffsetsAt + 4 * j);
                if (from > length || kUnit * count > length - from) throw Stop{CPartialInstallJob::kBadBlock};
                moves.push_back({from, count, at + kOffsetsAt + 4 * j});
                sum += count;
            }
            if (!any) throw Stop{CPartialInstallJob::kBadBlock};
        }
        sums[k] = static_cast<uint16_t>(sum);
        position += static_cast<size_t>(bytes);
        afterEntry();
    }

    // Head and entries stay where they are; the referenced data follow them.
    out.assign(block, block + position);
    for (size_t k = 0; k < kEntries; ++k) writeU16BE(out.data() + kSumsAt + 2 * k, sums[k]);
    writeU32BE(out.data() + 4, static_cast<uint32_t>(position));
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
        if (a.from != b.from) return static_cast<int32_t>(a.from) < static_cast<int32_t>(b.from);
        return a.count < b.count;
    });
    for (const Move& m : moves) {
        const size_t bytes = static_cast<size_t>(kUnit * m.count);
        writeU32BE(out.data() + m.field, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), block + m.from, block + m.from + bytes);
    }
    writeU32BE(out.data(), static_cast<uint32_t>(out.size() / kUnit));
}

class Build {
public:
    Build(std::function<void(intptr_t)> post, std::function<bool()> cancelled)
        : post_(std::move(post)), cancelled_(std::move(cancelled)) {}

    void ReadSizeTable(const std::string& path);
    void Run(const std::string& sourceFolder, const std::string& outputPath);

private:
    void readUnitIndex(TKControl& control);
    void writeAt(FileStream& out, const void* bytes, size_t n);
    void addEntry(uint32_t tag, uint64_t offset, uint64_t length);
    uint32_t offsetField(uint64_t offset) const;

    std::function<void(intptr_t)> post_;
    std::function<bool()> cancelled_;
    CUnitSizeTable table_;
    std::vector<UnitRecord> units_;  // installed first, in installation order
    size_t installed_ = 0;
    uint16_t installedCounts_[kGroups] = {};
    // The disc's unit index: per group the block offset of each unit (the first record of it).
    uint16_t sourceCounts_[kGroups] = {};
    std::unordered_map<uint64_t, uint32_t> sourceIndex_[kGroups];
    std::vector<uint8_t> header_ = std::vector<uint8_t>(tkcontrol::kHeaderBlockBytes, 0);
    bool newer_ = true;
    size_t entries_ = 0;
    uint64_t written_ = 0;  // write position in the output
};

void Build::ReadSizeTable(const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        FileStream in(path, FileStream::Mode::Read);
        const uint64_t length = in.length();
        try {
            bytes.resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            throw Stop{CPartialInstallJob::kNoMemory};
        }
        if (in.read(bytes.data(), bytes.size()) != bytes.size()) throw Stop{CPartialInstallJob::kCannotOpen};
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCannotOpen};
    }
    if (!table_.LoadBytes(std::move(bytes))) throw Stop{CPartialInstallJob::kCutFailed};
    // Each class table and the two new tables need a directory entry a reader sees.
    if (table_.GetTableTags().size() + 2 > kMaxDirectoryEntries) throw Stop{CPartialInstallJob::kCutFailed};

    for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < table_.GetCount(g); ++i)
            units_.push_back({table_.GetEntryX(g, i), table_.GetEntryY(g, i), g, table_.GetSelection(g, i)});
    }
    std::stable_sort(units_.begin(), units_.end(), [](const UnitRecord& a, const UnitRecord& b) {
        if ((a.use != 0) != (b.use != 0)) return a.use != 0;
        if (a.group != b.group) return a.group < b.group;
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    while (installed_ < units_.size() && units_[installed_].use != 0) ++installedCounts_[units_[installed_++].group];
}

void Build::readUnitIndex(TKControl& control) {
    std::string path;
    uint32_t offset = 0, size = 0;
    if (!control.opGetTable(tkcontrol::kUnitTableTag, &path, &offset, &size)) throw Stop{CPartialInstallJob::kNoUnitIndex};
    std::vector<uint8_t> records;
    try {
        FileStream in(path, FileStream::Mode::Read);
        uint8_t head[kIndexHeadBytes];
        if (size < kIndexHeadBytes || !readAt(in, offset, head, sizeof head)) throw Stop{CPartialInstallJob::kCutFailed};
        uint64_t total = 0;
        for (int g = 0; g < kGroups; ++g) total += sourceCounts_[g] = readU16BE(head + 6 + 2 * g);
        const uint64_t bytes = kIndexRecordBytes * total;
        if (bytes > size - kIndexHeadBytes) throw Stop{CPartialInstallJob::kCutFailed};
        try {
            records.resize(static_cast<size_t>(bytes));
            for (auto& index : sourceIndex_) index.reserve(total);
        } catch (const std::bad_alloc&) {
            throw Stop{CPartialInstallJob::kNoMemoryForIndex};
        }
        if (!readAt(in, uint64_t{offset} + kIndexHeadBytes, records.data(), records.size()))
            throw Stop{CPartialInstallJob::kCutFailed};
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCannotOpen};
    }
    const uint8_t* r = records.data();
    for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < sourceCounts_[g]; ++i, r += kIndexRecordBytes)
            sourceIndex_[g].try_emplace(keyOf(geostore::readI32BE(r), geostore::readI32BE(r + 4)), readU32BE(r + 8));
    }
}

void Build::writeAt(FileStream& out, const void* bytes, size_t n) {
    try {
        out.write(bytes, n);
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCutFailed};
    }
}

uint32_t Build::offsetField(uint64_t offset) const {
    if (offset > UINT32_MAX) throw Stop{CPartialInstallJob::kCutFailed};
    return static_cast<uint32_t>(offset);
}

void Build::addEntry(uint32_t tag, uint64_t offset, uint64_t length) {
    uint8_t* e = header_.data() + kDirectoryAt + kDirectoryEntryBytes * entries_++;
    writeU32BE(e, tag);
    writeU32BE(e + 4, tkcontrol::kControlSignature);
    if (newer_)
        framework::writeU32LE(e + 8, offsetField(offset));
    else
        writeU32BE(e + 8, offsetField(offset));
    writeU32BE(e + 12, offsetField(length / kUnit));
}

void Build::Run(const std::string& sourceFolder, const std::string& outputPath) {
    TKControl control;
    if (!ControlOpened(control.opInitialize(sourceFolder.c_str(), true))) throw Stop{CPartialInstallJob::kSourceUnreadable};
    uint8_t source[tkcontrol::kHeaderBytes] = {};
    if (control.opGetHeader(source) != static_cast<int>(tkcontrol::kHeaderBytes))
        throw Stop{CPartialInstallJob::kSourceUnreadable};
    newer_ = control.opIsLaterVersion();
    readUnitIndex(control);

    const std::vector<uint32_t>& tags = table_.GetTableTags();
    // The map library opens a map only with the tables it reads from every control file; one the
    // disc has must come along, or the new map would not open.
    for (uint32_t needed : kMapTables)
        if (control.opGetTable(needed, nullptr, nullptr, nullptr) &&
            std::find(tags.begin(), tags.end(), needed) == tags.end())
            throw Stop{CPartialInstallJob::kMissingMapTable};

    Progress progress(kEntries * installed_ + tags.size() + 1, post_, cancelled_);
    progress.Begin();

    std::unique_ptr<FileStream> out;
    try {
        out = std::make_unique<FileStream>(outputPath, FileStream::Mode::Replace);
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCannotCreate};
    }
    writeAt(*out, header_.data(), header_.size());  // still all zero: the header goes in last
    written_ = header_.size();

    // Scale masks cut to the groups that have installed units.
    std::memcpy(header_.data(), source, kHeaderCopied);
    const size_t countAt = newer_ ? kEntryCountNewer : kEntryCountOlder;
    header_[countAt] = 0;
    uint32_t levels = 0;
    for (int g = 0; g < kGroups; ++g)
        if (installedCounts_[g] != 0) levels |= 0xF000u << (4 * g);
    const uint32_t bml = readU32BE(header_.data() + kBmlMaskAt) & levels;
    writeU32BE(header_.data() + kBmlMaskAt, bml);
    writeU32BE(header_.data() + kExistMaskAt, readU32BE(header_.data() + kExistMaskAt) & bml);
    const size_t netAt = newer_ ? kNetMaskNewer : kNetMaskOlder;
    writeU32BE(header_.data() + netAt, readU32BE(header_.data() + netAt) & bml);
    progress.Step();

    // The class tables, whole; the ones the disc lacks are left out.
    std::vector<uint8_t> bytes;
    for (uint32_t tag : tags) {
        std::string path;
        uint32_t offset = 0, size = 0;
        if (control.opGetTable(tag, &path, &offset, &size)) {
            try {
                FileStream in(path, FileStream::Mode::Read);
                try {
                    bytes.resize(size);
                } catch (const std::bad_alloc&) {
                    throw Stop{CPartialInstallJob::kNoMemoryForTable};
                }
                if (!readAt(in, offset, bytes.data(), bytes.size())) throw Stop{CPartialInstallJob::kCutFailed};
            } catch (const framework::FileException&) {
                throw Stop{CPartialInstallJob::kCannotOpenTable};
            }
            writeAt(*out, bytes.data(), bytes.size());
            addEntry(tag, written_, size);
            written_ += size;
        }
        progress.Step();
    }
    const size_t classTables = entries_;

    // The installed units' blocks.
    const uint64_t unitDataAt = written_;
    std::string path;
    uint32_t dataOffset = 0, dataSize = 0;
    if (!control.opGetTable(tkcontrol::kUnitDataTableTag, &path, &dataOffset, &dataSize))
        throw Stop{CPartialInstallJob::kNoUnitData};
    std::unique_ptr<FileStream> data;
    try {
        data = std::make_unique<FileStream>(path, FileStream::Mode::Read);
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCannotOpenUnitData};
    }
    const uint64_t dataLength = data->length();
    std::vector<uint32_t> newOffsets(installed_);
    std::vector<uint8_t> block, repacked;
    std::vector<Move> moves;
    const std::vector<uint32_t>& classes = table_.GetBlockClasses();
    for (size_t u = 0; u < installed_; ++u) {
        const UnitRecord& unit = units_[u];
        if (sourceCounts_[unit.group] == 0) throw Stop{CPartialInstallJob::kCutFailed};
        const auto found = sourceIndex_[unit.group].find(keyOf(unit.x, unit.y));
        if (found == sourceIndex_[unit.group].end()) throw Stop{CPartialInstallJob::kCutFailed};
        const uint64_t at = found->second;
        uint8_t word[4];
        if (!readAt(*data, at, word, sizeof word)) throw Stop{CPartialInstallJob::kBadBlock};
        const uint64_t length = kUnit * readU32BE(word);
        if (length < kEntriesAt || at > dataLength || length > dataLength - at) throw Stop{CPartialInstallJob::kBadBlock};
        try {
            block.resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            throw Stop{CPartialInstallJob::kNoMemoryForBlock};
        }
        if (!readAt(*data, at, block.data(), block.size())) throw Stop{CPartialInstallJob::kBadBlock};
        try {
            repackBlock(block, classes, moves, repacked, [&] { progress.Step(); });
        } catch (const std::bad_alloc&) {
            throw Stop{CPartialInstallJob::kNoMemoryForBlock};
        }
        newOffsets[u] = offsetField(written_);
        writeAt(*out, repacked.data(), repacked.size());
        written_ += repacked.size();
    }
    addEntry(tkcontrol::kUnitDataTableTag, unitDataAt, written_ - unitDataAt);

    // The new unit index.
    const uint64_t indexAt = written_;
    std::vector<uint8_t> index;
    geostore::appendU16BE(index, table_.GetWordA());
    geostore::appendU16BE(index, table_.GetWordB());
    geostore::appendU16BE(index, 0);  // C: a loaded table has it 0
    for (uint16_t c : installedCounts_) geostore::appendU16BE(index, c);
    for (size_t u = 0; u < installed_; ++u) {
        geostore::appendU32BE(index, static_cast<uint32_t>(units_[u].x));
        geostore::appendU32BE(index, static_cast<uint32_t>(units_[u].y));
        geostore::appendU32BE(index, newOffsets[u]);
        progress.Check();
    }
    index.resize((index.size() + kUnit - 1) / kUnit * kUnit, 0);
    writeAt(*out, index.data(), index.size());
    written_ += index.size();
    addEntry(tkcontrol::kUnitTableTag, indexAt, written_ - indexAt);
    offsetField(written_);

    header_[countAt] = static_cast<uint8_t>(classTables + 2);
    progress.Check();

    CCutFileBuffer scrambler(&control);
    scrambler.ReadHeaderBlock();  // without the filler file the scrambling takes a fixed filler
    scrambler.SetBuffer(header_.data());
    scrambler.RescrambleHeader(CCutFileBuffer::kStartValue);
    try {
        out->seek(0);
        out->write(header_.data(), header_.size());
        out->commit();
    } catch (const framework::FileException&) {
        throw Stop{CPartialInstallJob::kCutFailed};
    }
}

}  // namespace

CPartialInstallJob::~CPartialInstallJob() { Wait(); }

int CPartialInstallJob::Setup(std::string sourceFolder, std::string sizeTablePath, std::string outputPath) {
    source_ = std::move(sourceFolder);
    sizeTable_ = std::move(sizeTablePath);
    output_ = std::move(outputPath);
    return kOk;
}

int CPartialInstallJob::Run() {
    int code = kOk;
    try {
        Build build([this](intptr_t percent) { PostProgress(percent); }, [this] { return IsCancelled(); });
        build.ReadSizeTable(sizeTable_);
        build.Run(source_, output_);
    } catch (const Stop& stop) {
        code = stop.code;
    } catch (const std::bad_alloc&) {
        code = kNoMemory;
    }
    PostProgress(code == kCancelled ? -1 : 0);
    return code;
}

}  // namespace chartsetup
