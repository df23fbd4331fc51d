/*
 * Holds a map's big-endian record table as one byte buffer and edits the selection words inside
 * it, so writing the buffer out gives the table with its marks. Load and LoadBytes both empty the
 * object first and hand their bytes to parse, which fills the members only after its checks have
 * passed. Lookups, marks and size sums then reach the entries through per-group start offsets and
 * a coordinate index. The sums read the current selection words, so units have to be marked before
 * a size is asked for.
 */
#include "geofetch/cut/unit_size_table.h"

#include "geofetch/tkcontrol/absfs.h"
#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/unit_code.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <algorithm>

using geostore::readI32BE;
using geostore::readU16BE;
using geostore::readU32BE;

namespace {

// The position is the group number. The searches over this array start at 1, so the mask of group
// 0 is not matched by them.
constexpr uint32_t kGroupMasks[CUnitSizeTable::kGroups] = {0x1000, 0x10000, 0x100000, 0x1000000, 0x10000000};
constexpr size_t kOlderLayoutExtra = 40;

// The cast through uint32_t keeps a negative y from sign-extending over the x half: x = 1, y = -1
// gives 0x00000001FFFFFFFF.
uint64_t keyOf(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

}  // namespace

// The bound control is kept, which lets Load call this first and still read from the same map.
void CUnitSizeTable::Free() {
    bytes_.clear();
    path_.clear();
    tags_.clear();
    blockClasses_.clear();
    wordA_ = wordB_ = 0;
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::fill(std::begin(groupStart_), std::end(groupStart_), 0);
    for (auto& index : index_) index.clear();
}

bool CUnitSizeTable::Load() {
    Free();
    if (control_ == nullptr) return false;
    std::string path;
    uint32_t offset = 0, size = 0;
    if (!control_->opGetTable(tkcontrol::kUnitSizeTableTag, &path, &offset, &size)) return false;
    const bool older = !control_->opIsLaterVersion();

    std::vector<uint8_t> bytes;
    try {
        abs_file file(path.c_str());
        // The sum is made in 64 bits so that a large offset plus size cannot wrap. Passing this
        // test also guarantees that length minus offset below does not go under zero.
        if (!file.is_open() || uint64_t{offset} + size > file.length()) return false;
        // The older layout's directory gives the table 40 bytes short; take them where the file
        // has them.
        const uint64_t wanted = uint64_t{size} + (older ? kOlderLayoutExtra : 0);
        const uint64_t available = std::min<uint64_t>(wanted, file.length() - offset);
        bytes.resize(static_cast<size_t>(available));
        if (!file.readAt(offset, bytes.data(), bytes.size())) return false;
    } catch (const framework::FileException&) {
        return false;
    }

    // The path is stored only after a successful parse, so a table that failed to load reports an
    // empty path.
    if (!parse(std::move(bytes), older)) return false;
    path_ = path;
    return true;
}

// Written tables no longer have the two extra bytes of the older layout, so they are parsed as the
// later one. No path is recorded for them.
bool CUnitSizeTable::LoadBytes(std::vector<uint8_t> bytes) {
    Free();
    return parse(std::move(bytes), false);
}

// Offsets follow from the two list lengths. With n = 2 and m = 3, words A and B start at 8 + 8 +
// 12 = 28, the zero word is at 32 and the entries of group 0 start at 44. Members stay untouched
// until the last check has passed, which keeps the table empty after a failure.
bool CUnitSizeTable::parse(std::vector<uint8_t> bytes, bool older) {
    // Walk the two lists up to the zero word, checking each step against the bytes read.
    auto fits = [&](size_t end) { return end <= bytes.size(); };
    if (!fits(4)) return false;
    const uint64_t n = readU32BE(bytes.data());
    // Both lengths come from the data and may be as large as 2^32 - 1. The end is computed in 64
    // bits and clamped, because a narrower size_t could otherwise cut it to a small value that
    // seems to fit.
    if (!fits(size_t(std::min<uint64_t>(4 + 4 * n + 4, SIZE_MAX)))) return false;
    const uint64_t m = readU32BE(bytes.data() + 4 + 4 * n);
    const uint64_t wordsAt = 8 + 4 * n + 4 * m;  // words A and B
    if (!fits(size_t(std::min<uint64_t>(wordsAt + 4, SIZE_MAX)))) return false;
    if (older) {
        if (!fits(wordsAt + 6)) return false;
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(wordsAt + 4),
                    bytes.begin() + static_cast<std::ptrdiff_t>(wordsAt + 6));
    }
    const size_t zeroAt = static_cast<size_t>(wordsAt + 4);
    // The 12 bytes are the zero word and the five 16-bit counts.
    if (!fits(zeroAt + 12) || readU16BE(bytes.data() + zeroAt) != 0) return false;

    size_t start = zeroAt + 12;
    int counts[kGroups];
    size_t starts[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        counts[g] = readU16BE(bytes.data() + zeroAt + 2 + 2 * g);
        starts[g] = start;
        start += kEntryBytes * size_t(counts[g]);
    }
    if (!fits(start)) return false;

    for (uint64_t i = 0; i < n; ++i) tags_.push_back(readU32BE(bytes.data() + 4 + 4 * i));
    for (uint64_t i = 0; i < m; ++i) blockClasses_.push_back(readU32BE(bytes.data() + 8 + 4 * n + 4 * i));
    wordA_ = readU16BE(bytes.data() + wordsAt);
    wordB_ = readU16BE(bytes.data() + wordsAt + 2);
    for (int g = 0; g < kGroups; ++g) {
        counts_[g] = counts[g];
        groupStart_[g] = starts[g];
    }
    // A write puts out what was read (older maps: less the two dropped bytes).
    bytes_ = std::move(bytes);
    // This must follow the assignments above, since the entry getters read through bytes_ and
    // groupStart_. try_emplace keeps the first entry when a coordinate occurs twice.
    for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < counts_[g]; ++i) index_[g].try_emplace(keyOf(GetEntryX(g, i), GetEntryY(g, i)), i);
    }
    return true;
}

bool CUnitSizeTable::Write(const std::string& path) const {
    if (bytes_.empty()) return false;
    try {
        framework::FileStream out(path, framework::FileStream::Mode::Replace);
        out.write(bytes_.data(), bytes_.size());
        out.commit();
        return true;
    } catch (const framework::FileException&) {
        return false;
    }
}

// These getters do not check their arguments: the group must be 0 to 4 and i below that group's
// count.
uint16_t CUnitSizeTable::GetSelection(int group, int i) const { return readU16BE(entry(group, i) + 10); }
uint32_t CUnitSizeTable::GetPages(int group, int i) const { return readU32BE(entry(group, i) + 12); }
int32_t CUnitSizeTable::GetEntryX(int group, int i) const { return readI32BE(entry(group, i)); }
int32_t CUnitSizeTable::GetEntryY(int group, int i) const { return readI32BE(entry(group, i) + 4); }

// The lowest matching bit wins: 0x1100000 gives group 2, while 0x1000 alone gives -1.
int CUnitSizeTable::GroupOfMask(uint32_t mask) {
    for (int g = 1; g < kGroups; ++g)
        if (mask & kGroupMasks[g]) return g;
    return -1;
}

void CUnitSizeTable::SetSelection(int group, int i, uint16_t value) {
    if (group < 0 || group >= kGroups || i < 0 || i >= counts_[group]) return;
    geostore::writeU16BE(entry(group, i) + 10, value);
}

// The count stops at 0xFFFF because wrapping to 0 would turn a used record into an unselected one.
// The range test comes first, as GetSelection has none.
void CUnitSizeTable::AddUse(int group, int i) {
    if (group < 0 || group >= kGroups || i < 0 || i >= counts_[group]) return;
    const uint16_t now = GetSelection(group, i);
    if (now != 0xFFFF) SetSelection(group, i, static_cast<uint16_t>(now + 1));
}

int CUnitSizeTable::find(int group, int32_t x, int32_t y) const {
    if (group < 0 || group >= kGroups) return -1;
    const auto it = index_[group].find(keyOf(x, y));
    return it == index_[group].end() ? -1 : it->second;
}

template <class F>
void CUnitSizeTable::forEachEntry(F&& f) const {
    if (bytes_.empty()) return;
    for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < counts_[g]; ++i) f(g, i);
    }
}

// The page count is widened before the multiplication: 0x20000000 pages are 2^32 bytes, which 32
// bits cannot hold.
int64_t CUnitSizeTable::GetUnitDataSize(int32_t x, int32_t y, uint32_t mask) const {
    if (bytes_.empty()) return 0;
    int group = -1;
    for (int g = 1; g < kGroups && group < 0; ++g) {
        if (mask & kGroupMasks[g]) group = g;
    }
    if (group < 0 || counts_[group] == 0) return 0;
    const int i = find(group, x, y);
    return i < 0 ? 0 : int64_t{GetPages(group, i)} * 8;
}

// Writes 1 or 0 over the selection word, replacing a use count held there. A unit that is not
// listed is passed over, but its relatives are still visited if the flags ask for them.
void CUnitSizeTable::MarkUnit(const CTKUnitCode& unit, bool select, int32_t flags) {
    if (bytes_.empty()) return;
    if (flags & kMarkItself) {
        int group = -1;
        if (unit.mask == 0x100000) group = 2;
        else if (unit.mask == 0x1000000) group = 3;
        else if (unit.mask == 0x10000000) group = 4;
        // Only the parent levels 2, 6 and 10 carry records; anything else ends the marking here.
        if (group < 0 || counts_[group] == 0) return;
        const int i = find(group, unit.x, unit.y);
        if (i >= 0) geostore::writeU16BE(entry(group, i) + 10, select ? 1 : 0);
    }
    if (flags & kMarkAncestors) {
        // The loop names each coarser parent level itself, so an empty group in between does not
        // hide the levels above it. From 0x10000000 it visits 0x1000000 and 0x100000; the
        // recursion may reach a level again and writes the same value.
        for (uint32_t mask = unit.mask >> 4; mask >= 0x100000; mask >>= 4)
            MarkUnit(unit.opGetNewScale(mask), select, kMarkItself | kMarkAncestors);
    }
    if (flags & kMarkDescendants) {
        // Shifting 0x10000000 by four leaves 0 in 32 bits, which ends the descent. Starting at
        // 0x100000 with all groups filled, 1 + 256 + 65,536 codes are visited.
        const uint32_t mask = unit.mask << 4;
        if (mask != 0) {
            const CTKUnitCode first = unit.opGetNewScale(mask);
            for (int i = 0; i < 16; ++i) {
                for (int j = 0; j < 16; ++j)
                    MarkUnit(first.opGetMovedCode(i, j), select, kMarkItself | kMarkDescendants);
            }
        }
    }
}

// A record counts once for any non-zero selection word, however high its use count. Selected
// records of 100 and 50 pages give 2,048 + 1,200 = 3,248 bytes before the tables, whose pages are
// measured in the control's own page size.
int64_t CUnitSizeTable::GetChildSize() const {
    int64_t pages = 0;
    forEachEntry([&](int g, int i) {
        if (GetSelection(g, i) != 0) pages += GetPages(g, i);
    });
    // The control's table directory as it read it from the header; no file is read here, so a
    // cut-out on a worker thread never shares the control's file with the thread that loads maps.
    int64_t tables = 0;
    if (control_ != nullptr) {
        const TableFinder& directory = control_->opGetTableFinder();
        for (int e = 0; e < directory.opGetCount(); ++e) {
            for (uint32_t tag : tags_) {
                if (directory[e].tag == tag) tables += int64_t{directory[e].pages} * control_->opGetPageBytes();
            }
        }
    }
    return 2048 + 8 * pages + tables;
}

int64_t CUnitSizeTable::GetDiskSpace() const {
    int64_t extra = 0;
    forEachEntry([&](int g, int i) {
        if (GetSelection(g, i) & 1) extra += GetPages(g, i);
    });
    return GetChildSize() + extra;
}
