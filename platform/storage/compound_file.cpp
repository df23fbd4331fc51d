// Compound file layout (all values little-endian; sector n starts at byte (n + 1) * sector size,
// the header filling the first sector's place):
//
//   header, 512 bytes
//   offset  size  field
//     0      8    signature D0 CF 11 E0 A1 B1 1A E1
//     8     16    class id (zero)
//    24      2    minor version (0x003E)
//    26      2    major version: 3 (512-byte sectors) or 4 (4096-byte sectors)
//    28      2    byte order mark 0xFFFE
//    30      2    sector shift: 9 (version 3) or 12 (version 4)
//    32      2    mini sector shift: 6 (64-byte mini sectors)
//    34      6    reserved (zero)
//    40      4    directory sectors (zero for version 3)
//    44      4    FAT sectors
//    48      4    first directory sector
//    52      4    transaction signature (zero)
//    56      4    mini stream cut-off: 4096 (streams below it live in the mini stream)
//    60      4    first mini FAT sector
//    64      4    mini FAT sectors
//    68      4    first DIFAT sector
//    72      4    DIFAT sectors
//    76    436    the first 109 DIFAT entries (FAT sector numbers)
//
//   FAT        one 32-bit entry per sector: the next sector of its chain, or
//              0xFFFFFFFE end of chain, 0xFFFFFFFF free, 0xFFFFFFFD FAT sector, 0xFFFFFFFC DIFAT sector
//   DIFAT      sectors of (sector size / 4 - 1) further FAT sector numbers, then the next DIFAT sector
//   mini FAT   the FAT of the mini stream's 64-byte mini sectors, itself a chain of sectors
//   directory  a chain of 128-byte entries:
//     0     64    name, UTF-16LE with a terminating zero (at most 31 characters)
//    64      2    name length in bytes, terminator included
//    66      1    type: 0 unused, 1 storage, 2 stream, 5 root storage
//    67      1    colour of the red-black tree: 0 red, 1 black
//    68      4    left sibling   (0xFFFFFFFF none)
//    72      4    right sibling  (0xFFFFFFFF none)
//    76      4    child: the root of the storage's own tree (0xFFFFFFFF none)
//    80     16    class id
//    96      4    state bits
//   100      8    creation time
//   108      8    modification time
//   116      4    starting sector (the root's: the mini stream's first sector)
//   120      8    stream size (version 3 files use the low 32 bits)
//
// Siblings of one storage form a binary search tree ordered by name length, then by the names'
// upper-case forms.
#include "platform/storage/compound_file.h"

#include "platform/framework/little_endian.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <functional>

namespace storage {

namespace {

using framework::readU16LE;
using framework::readU32LE;
using framework::readU64LE;
using framework::writeU16LE;
using framework::writeU32LE;
using framework::writeU64LE;

// The constants up to kNoStream serve both reading and writing. kFreeSector and kNoStream share a
// value but belong to different fields: the first marks FAT and DIFAT slots, the second the links
// of directory entries.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDirEntrySize = 128;
constexpr size_t kMaxNameChars = 31;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

// Every structural failure in this file ends here, and being noreturn it lets the checks stand as
// plain statements with no value to return after them.
[[noreturn]] void corrupt(const std::string& what) { throw StorageException(StorageError::Corrupt, what); }

// Parses one file in a single pass. The order inside parse() matters: the FAT must be loaded
// before a chain can be followed, and the directory, mini FAT and mini stream before a stream can
// be fetched. It keeps only a view of the caller's bytes, which must outlive it.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // CompoundFile::read() has already checked the signature and that 512 bytes are present, so
    // the fixed header offsets can be read without further tests.
    CompoundFile parse() {
        const uint8_t* h = bytes_.data();
        if (readU16LE(h + 28) != 0xFFFE) corrupt("byte order mark");
        const uint16_t major = readU16LE(h + 26);
        const uint16_t shift = readU16LE(h + 30);
        // The shift is accepted only in its pairing with the version, which also keeps the later
        // 1u << shift to 512 or 4096.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) corrupt("version and sector size");
        if (readU16LE(h + 32) != 6) corrupt("mini sector size");
        sectorSize_ = 1u << shift;
        // A version 4 header fills a 4096-byte sector, so the 512 bytes checked earlier are not
        // enough here, and the subtraction below would wrap around.
        if (bytes_.size() < sectorSize_) corrupt("header");
        // The header's sector is not counted and a partial last sector is dropped: 1536 bytes with
        // 512-byte sectors give 2. The cap lies below the special FAT values, so a marker such as
        // 0xFFFFFFFD can never pass as a sector number.
        sectorCount_ = static_cast<uint32_t>(std::min<uint64_t>((bytes_.size() - sectorSize_) / sectorSize_, 0xFFFFFFF0u));
        readFat(h);
        dir_ = chainBytes(readU32LE(h + 48), fat_, "directory");
        entries_ = dir_.size() / kDirEntrySize;
        // A start of end-of-chain yields an empty directory, so the count is tested before byte 66
        // of the first entry is touched.
        if (entries_ == 0 || dir_[66] != kTypeRoot) corrupt("root entry");
        const uint32_t miniFatCount = readU32LE(h + 64);
        std::vector<uint8_t> miniFatBytes;
        if (miniFatCount > 0) miniFatBytes = chainBytes(readU32LE(h + 60), fat_, "mini FAT");
        for (size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat_.push_back(readU32LE(miniFatBytes.data() + i));
        const uint64_t miniStreamSize = entrySize(0, major);
        if (miniStreamSize > 0) {
            // Entry 0 is the root, whose starting sector and size describe the mini stream. Like
            // any regular chain it comes back in whole sectors, so it may be longer than the
            // recorded size but not shorter.
            miniStream_ = chainBytes(readU32LE(dir_.data() + 116), fat_, "mini stream");
            if (miniStream_.size() < miniStreamSize) corrupt("mini stream longer than its chain");
        }
        // The file's own cut-off decides where each stream is looked up; the constant is only used
        // when writing.
        cutoff_ = readU32LE(h + 56);

        CompoundFile file;
        std::vector<bool> seen(entries_, false);
        // The root is marked beforehand, so a sibling link that leads back to entry 0 is refused
        // as a repeated entry.
        seen[0] = true;
        walk(readU32LE(dir_.data() + 76), seen, [&](uint32_t index) {
            const uint8_t* e = dir_.data() + size_t(index) * kDirEntrySize;
            // Returning skips only this entry. The walk still follows its siblings, but never its
            // child link, so streams inside a nested storage do not appear.
            if (e[66] != kTypeStream) return;  // storages below the root are not read
            const uint64_t size = entrySize(index, major);
            const uint32_t start = readU32LE(e + 116);
            std::vector<uint8_t> data;
            // An empty stream takes this branch whenever the cut-off is above zero, and its
            // starting sector is then never looked at.
            if (size < cutoff_) {
                data = miniChainBytes(start, size);
            } else {
                data = chainBytes(start, fat_, "stream");
                // The check must come before the resize below. That way the resize only trims
                // padding, and a false size in the directory can neither add zero bytes nor cause
                // a huge allocation. A 5000-byte stream arrives as 10 sectors, 5120 bytes, and
                // loses the last 120.
                if (data.size() < size) corrupt("stream longer than its chain");
            }
            data.resize(static_cast<size_t>(size));
            // setStream() refuses an empty name, and a name that differs from an earlier one only
            // in ASCII case replaces that one's bytes.
            file.setStream(entryName(e), std::move(data));
        });
        return file;
    }

private:
    // The high half of the size field is ignored for version 3, where it need not be zero.
    uint64_t entrySize(size_t index, uint16_t major) const {
        const uint8_t* e = dir_.data() + index * kDirEntrySize;
        return major == 3 ? readU32LE(e + 120) : readU64LE(e + 120);
    }

    // The recorded length counts bytes and includes the terminator, so it must be even and between
    // 2 and 64. For "Big" it is 8, and the loop reads the units at 0, 2 and 4, stopping before the
    // terminator at 6.
    static std::string entryName(const uint8_t* e) {
        const uint16_t length = readU16LE(e + 64);
        if (length < 2 || length > 64 || length % 2 != 0) corrupt("directory entry name");
        std::u16string name;
        for (uint16_t i = 0; i + 2 < length; i += 2) name.push_back(static_cast<char16_t>(readU16LE(e + i)));
        return text::toUtf8(name);
    }

    // The one place where a sector number becomes a pointer. The range check guarantees a whole
    // sector behind the result; the added 1 steps over the header.
    const uint8_t* sector(uint32_t n) const {
        if (n >= sectorCount_) corrupt("sector number beyond the file");
        return bytes_.data() + (size_t(n) + 1) * sectorSize_;
    }

    // Gathers the numbers of the FAT sectors first, from the header and then from the DIFAT chain,
    // and loads their contents afterwards in that order. The order is essential: with 512-byte
    // sectors, the list's item k describes sectors k * 128 to k * 128 + 127.
    void readFat(const uint8_t* h) {
        const uint32_t fatSectors = readU32LE(h + 44);
        // The FAT cannot have more sectors than the file, and this bound limits how far the lists
        // below can grow.
        if (fatSectors > sectorCount_) corrupt("FAT sector count");
        std::vector<uint32_t> fatList;
        for (uint32_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(readU32LE(h + 76 + i * 4));
        uint32_t difat = readU32LE(h + 68);
        uint32_t difatLeft = readU32LE(h + 72);
        // The last slot of a DIFAT sector links to the next one, which leaves 127 numbers in a
        // 512-byte sector and 1023 in a 4096-byte one.
        const uint32_t perDifat = sectorSize_ / 4 - 1;
        std::vector<bool> visited(sectorCount_, false);
        while (fatList.size() < fatSectors) {
            if (difatLeft == 0 || difat == kEndOfChain || difat == kFreeSector) corrupt("DIFAT ends early");
            // sector() has to run before visited is indexed, since it is what rejects a number
            // outside the file.
            const uint8_t* s = sector(difat);
            if (visited[difat]) corrupt("a cycle in the DIFAT");
            visited[difat] = true;
            for (uint32_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
                fatList.push_back(readU32LE(s + i * 4));
            difat = readU32LE(s + perDifat * 4);
            --difatLeft;
        }
        for (uint32_t n : fatList) {
            const uint8_t* s = sector(n);
            for (uint32_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(readU32LE(s + i * 4));
        }
    }

    // Follows a regular chain up to its end marker and returns whole sectors; cutting to the real
    // size is left to the caller. A start of end-of-chain gives an empty result. Free, FAT and
    // DIFAT markers met inside a chain fail the range check. As no sector may occur twice, the
    // result cannot outgrow the file.
    std::vector<uint8_t> chainBytes(uint32_t start, const std::vector<uint32_t>& fat, const char* what) const {
        std::vector<uint8_t> out;
        std::vector<bool> visited(sectorCount_, false);
        for (uint32_t n = start; n != kEndOfChain;) {
            // Both limits are needed: the FAT may describe fewer sectors than the file holds, or
            // more, because its last sector usually has entries to spare.
            if (n >= sectorCount_ || n >= fat.size()) corrupt(std::string(what) + ": sector number beyond the file");
            if (visited[n]) corrupt(std::string(what) + ": a cycle in its chain");
            visited[n] = true;
            const uint8_t* s = sector(n);
            out.insert(out.end(), s, s + sectorSize_);
            n = fat[n];
        }
        return out;
    }

    // Unlike chainBytes(), this stops as soon as enough bytes are collected and does not require
    // the end marker to follow. The result is rounded up to whole mini sectors: a 300-byte stream
    // takes 5 of them, 320 bytes, and the caller trims it.
    std::vector<uint8_t> miniChainBytes(uint32_t start, uint64_t size) const {
        std::vector<uint8_t> out;
        const size_t miniCount = miniStream_.size() / kMiniSectorSize;
        std::vector<bool> visited(miniCount, false);
        uint32_t n = start;
        // A false, very large size cannot keep this loop going, because each turn uses up a mini
        // sector that was not visited before.
        while (out.size() < size) {
            if (n == kEndOfChain) corrupt("stream longer than its chain");
            if (n >= miniCount || n >= miniFat_.size()) corrupt("mini sector number beyond the mini stream");
            if (visited[n]) corrupt("a cycle in a mini chain");
            visited[n] = true;
            const uint8_t* s = miniStream_.data() + size_t(n) * kMiniSectorSize;
            out.insert(out.end(), s, s + kMiniSectorSize);
            n = miniFat_[n];
        }
        return out;
    }

    // Visits the tree of siblings below `index` in order, every entry once; without recursion, so
    // that a file's degenerate tree cannot exhaust the stack.
    void walk(uint32_t index, std::vector<bool>& seen, const std::function<void(uint32_t)>& visit) const {
        // Holds the entries whose left subtree is still being worked through. For B with A on its
        // left and C on its right, B and A are pushed, A is visited, then B is popped and visited,
        // and the walk moves on to C.
        std::vector<uint32_t> stack;
        uint32_t current = index;
        while (current != kNoStream || !stack.empty()) {
            while (current != kNoStream) {
                if (current >= entries_) corrupt("directory entry out of range");
                if (seen[current]) corrupt("a directory entry reached twice");
                // Marked when pushed, not when visited, so a loop of left links is caught on its
                // first repeat and the stack never holds more than the directory's entries.
                seen[current] = true;
                stack.push_back(current);
                current = readU32LE(dir_.data() + size_t(current) * kDirEntrySize + 68);
            }
            current = stack.back();
            stack.pop_back();
            visit(current);
            // With no right sibling the inner loop is skipped next time, and the nearest waiting
            // ancestor is popped instead.
            current = readU32LE(dir_.data() + size_t(current) * kDirEntrySize + 72);
        }
    }

    std::span<const uint8_t> bytes_;
    // The state below is filled by parse() in stages; sectorSize_ and sectorCount_ come first
    // because every sector access depends on them.
    uint32_t sectorSize_ = 512;
    uint32_t sectorCount_ = 0;
    uint32_t cutoff_ = kMiniStreamCutoff;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    // The directory chain joined into one block, so that entry i lies at i * 128 whichever sectors
    // it came from.
    std::vector<uint8_t> dir_;
    size_t entries_ = 0;
    std::vector<uint8_t> miniStream_;
};

// The directory's order of names: length first, then the upper-case forms.
bool nameLess(const std::u16string& a, const std::u16string& b) {
    // Length outranks spelling: "Big" sorts before "Below" because 3 is less than 5.
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        // Only units below 0x80 are narrowed to char for folding; narrowing a larger one would
        // lose its high byte and make different characters equal.
        const char16_t x = a[i] < 0x80 ? static_cast<char16_t>(text::toUpperAscii(static_cast<char>(a[i]))) : a[i];
        const char16_t y = b[i] < 0x80 ? static_cast<char16_t>(text::toUpperAscii(static_cast<char>(b[i]))) : b[i];
        if (x != y) return x < y;
    }
    return false;
}

// Division rounded up: 4096 bytes need 8 sectors of 512, 4097 need 9, and 0 need none. The sum is
// formed in 64 bits so that it does not wrap for sizes near 4 GiB.
uint32_t sectorsFor(uint64_t bytes, uint32_t size) { return static_cast<uint32_t>((bytes + size - 1) / size); }

}  // namespace

StorageException::StorageException(StorageError error, const std::string& detail)
    : std::runtime_error(detail), error_(error) {}

bool CompoundFile::isCompoundFile(std::span<const uint8_t> bytes) {
    // The length is tested first because std::equal reads eight bytes from the input regardless of
    // its size.
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

CompoundFile CompoundFile::read(std::span<const uint8_t> bytes) {
    if (!isCompoundFile(bytes)) throw StorageException(StorageError::NotCompound, "not a compound file");
    // Input with the right signature but an incomplete header counts as damaged rather than as
    // another kind of file.
    if (bytes.size() < kHeaderSize) corrupt("header");
    return Reader(bytes).parse();
}

std::vector<std::string> CompoundFile::streamNames() const {
    std::vector<std::string> names;
    for (const Entry& e : streams_) names.push_back(e.name);
    return names;
}

// A linear search. At most one entry can match, because setStream() replaces on the same
// comparison.
std::vector<CompoundFile::Entry>::const_iterator CompoundFile::find(const std::string& name) const {
    return std::find_if(streams_.begin(), streams_.end(),
                        [&](const Entry& e) { return text::equalsIgnoreAsciiCase(e.name, name); });
}

bool CompoundFile::hasStream(const std::string& name) const { return find(name) != streams_.end(); }

// The reference points into this object, so changing or removing streams can invalidate it.
const std::vector<uint8_t>& CompoundFile::stream(const std::string& name) const {
    auto it = find(name);
    if (it == streams_.end()) corrupt("no stream \"" + name + "\"");
    return it->bytes;
}

void CompoundFile::setStream(const std::string& name, std::vector<uint8_t> bytes) {
    // The limit counts UTF-16 units, as the directory stores them, not UTF-8 bytes: a name of six
    // Japanese characters takes 18 bytes here but only 6 of the 31 units.
    if (name.empty() || text::toUtf16(name).size() > kMaxNameChars) corrupt("stream name \"" + name + "\"");
    auto it = std::find_if(streams_.begin(), streams_.end(),
                           [&](const Entry& e) { return text::equalsIgnoreAsciiCase(e.name, name); });
    // A replaced stream keeps its position and the spelling of the name it was first given.
    if (it != streams_.end())
        it->bytes = std::move(bytes);
    else
        streams_.push_back({name, std::move(bytes)});
}

void CompoundFile::removeStream(const std::string& name) {
    // Removing a name that is not present changes nothing.
    std::erase_if(streams_, [&](const Entry& e) { return text::equalsIgnoreAsciiCase(e.name, name); });
}

// Plans the whole layout before writing a byte, since the header and the FAT need the final sector
// numbers. The sectors follow in this order: big streams, mini stream, mini FAT, directory, FAT,
// DIFAT. Each part is contiguous, so its chain is simply a run of rising numbers.
std::vector<uint8_t> CompoundFile::write() const {
    constexpr uint32_t ss = 512;
    constexpr uint32_t perSector = ss / 4;
    // Where each stream goes: regular sectors from the cut-off on, the mini stream below it.
    struct Placed {
        const Entry* entry;
        std::u16string name;
        // Counted in mini sectors for a small stream and in regular sectors for a big one. An
        // empty stream owns no sector and keeps the end marker.
        uint32_t start = kEndOfChain;
    };
    std::vector<Placed> placed;
    for (const Entry& e : streams_) placed.push_back({&e, text::toUtf16(e.name)});

    std::vector<uint32_t> miniFat;
    std::vector<uint8_t> miniStream;
    uint32_t bigSectors = 0;
    for (Placed& p : placed) {
        const uint64_t size = p.entry->bytes.size();
        if (size == 0) continue;
        if (size < kMiniStreamCutoff) {
            const uint32_t count = sectorsFor(size, kMiniSectorSize);
            // The mini FAT has one entry per mini sector, so its length is also the next free mini
            // sector number. A 300-byte stream placed first starts at 0 and adds 1, 2, 3, 4 and
            // the end marker.
            p.start = static_cast<uint32_t>(miniFat.size());
            for (uint32_t i = 0; i < count; ++i)
                miniFat.push_back(i + 1 < count ? p.start + i + 1 : kEndOfChain);
            miniStream.insert(miniStream.end(), p.entry->bytes.begin(), p.entry->bytes.end());
            // Padding to a full mini sector keeps the data in step with the mini FAT; without it
            // the next stream would begin before the place its number stands for.
            miniStream.resize(miniFat.size() * kMiniSectorSize, 0);
        } else {
            p.start = bigSectors;
            bigSectors += sectorsFor(size, ss);
        }
    }
    const uint32_t miniStreamSectors = sectorsFor(miniStream.size(), ss);
    const uint32_t miniFatSectors = sectorsFor(miniFat.size() * 4, ss);
    const uint32_t dirEntries = static_cast<uint32_t>(placed.size()) + 1;
    const uint32_t dirSectors = sectorsFor(uint64_t(dirEntries) * kDirEntrySize, ss);
    const uint32_t dataSectors = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;
    // The FAT must also cover its own sectors and the DIFAT's, so the counts are recomputed until
    // they no longer change. With 128 data sectors the first pass asks for 1 FAT sector, the
    // second sees 129 sectors and asks for 2, and the third sees 130, still 2, and stops.
    for (;;) {
        const uint32_t total = dataSectors + fatSectors + difatSectors;
        const uint32_t needFat = sectorsFor(total, perSector);
        const uint32_t needDifat = needFat > kHeaderDifatEntries ? sectorsFor(needFat - kHeaderDifatEntries, perSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const uint32_t miniStreamStart = bigSectors;
    const uint32_t miniFatStart = miniStreamStart + miniStreamSectors;
    const uint32_t dirStart = miniFatStart + miniFatSectors;
    const uint32_t fatStart = dirStart + dirSectors;
    const uint32_t difatStart = fatStart + fatSectors;
    const uint32_t total = difatStart + difatSectors;

    // Entries past the last used sector keep the free marker.
    std::vector<uint32_t> fat(size_t(fatSectors) * perSector, kFreeSector);
    const auto chain = [&](uint32_t start, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) fat[start + i] = i + 1 < count ? start + i + 1 : kEndOfChain;
    };
    for (const Placed& p : placed)
        if (p.entry->bytes.size() >= kMiniStreamCutoff) chain(p.start, sectorsFor(p.entry->bytes.size(), ss));
    chain(miniStreamStart, miniStreamSectors);
    chain(miniFatStart, miniFatSectors);
    chain(dirStart, dirSectors);
    // The sectors of the FAT and DIFAT form no FAT chain; each is marked with its kind so that it
    // does not look free.
    for (uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

    // One more sector than counted, for the header. The zero fill supplies what is never written
    // below: class ids, times, name terminators and the padding of last sectors.
    std::vector<uint8_t> out(size_t(total + 1) * ss, 0);
    const auto at = [&](uint32_t n) { return out.data() + (size_t(n) + 1) * ss; };

    // Header.
    uint8_t* h = out.data();
    std::copy(std::begin(kSignature), std::end(kSignature), h);
    writeU16LE(h + 24, 0x003E);
    writeU16LE(h + 26, 3);
    writeU16LE(h + 28, 0xFFFE);
    writeU16LE(h + 30, 9);
    writeU16LE(h + 32, 6);
    writeU32LE(h + 44, fatSectors);
    writeU32LE(h + 48, dirStart);
    writeU32LE(h + 56, kMiniStreamCutoff);
    // With no small streams there is no mini FAT, and the end marker takes the place of a sector
    // number that would belong to the directory.
    writeU32LE(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    writeU32LE(h + 64, miniFatSectors);
    writeU32LE(h + 68, difatSectors ? difatStart : kEndOfChain);
    writeU32LE(h + 72, difatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        writeU32LE(h + 76 + i * 4, i < fatSectors ? fatStart + i : kFreeSector);
    // DIFAT sectors: the FAT sectors beyond the header's 109.
    for (uint32_t d = 0; d < difatSectors; ++d) {
        uint8_t* s = at(difatStart + d);
        for (uint32_t i = 0; i < perSector - 1; ++i) {
            // The first DIFAT sector continues at FAT sector index 109, the second at 109 + 127 =
            // 236.
            const uint32_t index = kHeaderDifatEntries + d * (perSector - 1) + i;
            writeU32LE(s + i * 4, index < fatSectors ? fatStart + index : kFreeSector);
        }
        writeU32LE(s + (perSector - 1) * 4, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    for (uint32_t i = 0; i < fat.size(); ++i) writeU32LE(at(fatStart + i / perSector) + (i % perSector) * 4, fat[i]);
    // Mini FAT, the rest of its last sector free.
    for (uint32_t i = 0; i < miniFatSectors * perSector; ++i)
        writeU32LE(at(miniFatStart + i / perSector) + (i % perSector) * 4, i < miniFat.size() ? miniFat[i] : kFreeSector);
    if (!miniStream.empty()) std::copy(miniStream.begin(), miniStream.end(), at(miniStreamStart));
    for (const Placed& p : placed)
        if (p.entry->bytes.size() >= kMiniStreamCutoff) std::copy(p.entry->bytes.begin(), p.entry->bytes.end(), at(p.start));

    // Directory: the root, then the streams as a balanced search tree, all black.
    std::vector<uint32_t> order(placed.size());
    // Indices are sorted instead of the streams themselves, so stream i stays at directory entry i
    // + 1 and only the tree links carry the order.
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return nameLess(placed[a].name, placed[b].name); });
    std::vector<uint32_t> left(placed.size(), kNoStream), right(placed.size(), kNoStream);
    // The middle of each range becomes the node and the halves its subtrees, which keeps the depth
    // logarithmic. The bounds are signed because an empty range can end at -1, as it does when
    // there are no streams at all.
    std::function<uint32_t(int, int)> build = [&](int lo, int hi) -> uint32_t {
        if (lo > hi) return kNoStream;
        const int mid = lo + (hi - lo) / 2;
        const uint32_t node = order[mid];
        left[node] = build(lo, mid - 1);
        right[node] = build(mid + 1, hi);
        return node + 1;  // entry index: the root takes 0
    };
    const uint32_t treeRoot = build(0, static_cast<int>(order.size()) - 1);
    // Four entries fit a sector, and the directory's sectors are contiguous: entry 5 lies in its
    // second sector at byte 128.
    const auto entryAt = [&](uint32_t index) { return at(dirStart + index / (ss / kDirEntrySize)) + (index % (ss / kDirEntrySize)) * kDirEntrySize; };
    const auto writeEntry = [&](uint32_t index, const std::u16string& name, uint8_t type, uint32_t l, uint32_t r,
                                uint32_t child, uint32_t start, uint64_t size) {
        uint8_t* e = entryAt(index);
        for (size_t i = 0; i < name.size(); ++i) writeU16LE(e + i * 2, name[i]);
        // The length includes the terminator, the form entryName() expects: 8 for "Big".
        writeU16LE(e + 64, static_cast<uint16_t>((name.size() + 1) * 2));
        e[66] = type;
        e[67] = 1;
        writeU32LE(e + 68, l);
        writeU32LE(e + 72, r);
        writeU32LE(e + 76, child);
        writeU32LE(e + 116, start);
        writeU64LE(e + 120, size);
    };
    // Only the root has a child link, and its start and size are those of the mini stream, padding
    // included.
    writeEntry(0, u"Root Entry", kTypeRoot, kNoStream, kNoStream, treeRoot,
               miniStream.empty() ? kEndOfChain : miniStreamStart, miniStream.size());
    for (uint32_t i = 0; i < placed.size(); ++i)
        writeEntry(i + 1, placed[i].name, kTypeStream, left[i], right[i], kNoStream, placed[i].start,
                   placed[i].entry->bytes.size());
    // Fills the unused slots of the last directory sector. Their type stays 0, but links left at
    // zero would name entry 0, so they are set to none.
    for (uint32_t i = dirEntries; i < dirSectors * (ss / kDirEntrySize); ++i) {
        uint8_t* e = entryAt(i);
        writeU32LE(e + 68, kNoStream);
        writeU32LE(e + 72, kNoStream);
        writeU32LE(e + 76, kNoStream);
    }
    return out;
}

}  // namespace storage
