/*
 * Brings one unit's network block into the work pool, from the cache or the reader, and lays a
 * label array over it for the search. opSetUnit comes before opLoad. A block freshly read goes
 * through check, which also fills the header fields the accessors rely on, while a cached copy
 * brings those fields along. Pool memory can move, so raw addresses are kept together with the
 * pool's move count and asked for again when it changes. A failed load returns its pool blocks and
 * makes later loads give -1 at once.
 */
#include "pathcore/net_block.h"

#include "pathcore/path_error.h"
#include "pathcore/work_pool.h"

#include <cstring>
#include <new>
#include <vector>

using geostore::readU16BE;
using geostore::readU32BE;

namespace {

// An address 5 past a multiple of 8 moves up by 3; the outer remainder turns a step of 8 into 0.
uint8_t* aligned(uint8_t* p) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    return p + ((8 - v % 8) % 8);
}

uint32_t readEntry(const uint8_t* p, int width) {
    return width == 1 ? p[0] : width == 2 ? readU16BE(p) : readU32BE(p);
}

}  // namespace

void TKNetBlock::opSetUnit(const CTKUnitCode& unit, TKCtlCore& controller) {
    unit_ = unit;
    opSetDataController(controller);
    state_ |= kUnitSet;
}

bool TKNetBlock::check(const uint8_t* b, size_t length) {
    if (length < 20) return false;
    nodeCount_ = readU16BE(b);
    const int w = readU16BE(b + 2);
    width_ = w == 1 ? 1 : w == 2 ? 2 : 4;
    offsetTable_ = readU32BE(b + 4);
    linkCount_ = readU16BE(b + 8);
    linkTable_ = readU32BE(b + 12);
    // Node numbers are read with 13 bits and link numbers with 14, so the records could not
    // address larger counts.
    if (nodeCount_ > 8192 || linkCount_ > 16384) return false;
    // Summed in 64 bits, because a table offset near the 32-bit limit would wrap round and pass
    // the comparison.
    if (uint64_t{offsetTable_} + uint64_t(nodeCount_) * width_ > length) return false;
    if (uint64_t{linkTable_} + uint64_t(linkCount_) * 12 > length) return false;
    std::vector<uint8_t> entryCounts(static_cast<size_t>(nodeCount_));
    size_t entries = 0;
    for (int i = 0; i < nodeCount_; ++i) {
        const size_t at = readEntry(b + offsetTable_ + static_cast<size_t>(i) * width_, width_);
        if (at + 2 > length) return false;
        const uint8_t* r = b + at;
        const int c = r[1] & 0x0F;
        if (c > 8) return false;
        // A border node with 3 entries and upper class 2 takes 2 + 18 + 2 + 4 = 26 bytes.
        size_t size = 2 + 6 * static_cast<size_t>(c) + (opIsBorder(r) ? 2 : 0);
        const int upper = opGetUpperClass(r);
        size += upper == 3 ? 2 : upper == 2 ? 4 : 0;
        if (at + size > length) return false;
        for (int k = 0; k < c; ++k) {
            const uint8_t* e = opGetEntry(r, k);
            if (opGetEntryNode(e) >= nodeCount_ || opGetEntryLink(e) >= linkCount_) return false;
        }
        entryCounts[static_cast<size_t>(i)] = static_cast<uint8_t>(c);
        entries += static_cast<size_t>(c);
    }
    // opLoad reserves two labels per link and hands them out by entry, so more entries than that
    // would run past the label array.
    if (entries > 2 * static_cast<size_t>(linkCount_)) return false;
    for (int n = 0; n < linkCount_; ++n) {
        const uint8_t* l = b + linkTable_ + 12 * static_cast<size_t>(n);
        for (int end = 0; end < 2; ++end) {
            // One word holds both: 0x4005 is node 5, entry 2. The entry is tested against the
            // counts gathered in the node pass, which therefore comes first.
            const int node = readU16BE(l + 2 * end) & 0x1FFF;
            const int entry = readU16BE(l + 2 * end) >> 13;
            if (node >= nodeCount_ || entry >= entryCounts[static_cast<size_t>(node)]) return false;
        }
    }
    return true;
}

const TKNetBlockCache::Block* TKNetBlockCache::find(const CTKUnitCode& unit) const {
    const auto found = blocks_.find(std::make_tuple(unit.x, unit.y, unit.mask));
    return found == blocks_.end() ? nullptr : found->second.get();
}

bool TKNetBlockCache::add(const CTKUnitCode& unit, std::unique_ptr<Block> block) {
    if (!block || bytes_ + block->bytes.size() > limit_) return false;
    // Taken before the move, which leaves block empty. bytes_ grows only once the insert has
    // succeeded; a key already present keeps its old block.
    const size_t size = block->bytes.size();
    try {
        if (!blocks_.emplace(std::make_tuple(unit.x, unit.y, unit.mask), std::move(block)).second) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes_ += size;
    return true;
}

int TKNetBlock::opLoad(TKWorkPool& pool, bool withLabels) {
    if (opIsLoaded()) return 0;
    if (opHasFailed()) return -1;
    const TKNetBlockCache::Block* cached = cache_ ? cache_->find(unit_) : nullptr;
    const int32_t size = cached ? static_cast<int32_t>(cached->bytes.size()) : opGetBlockSize(unit_);
    if (size <= 0) {
        state_ |= kFailed;
        return -1;
    }
    pool_ = &pool;
    addressed_ = false;
    // Every block of this reader is a multiple of 8 bytes, so moves by compaction keep the
    // label array's alignment.
    block_ = pool.opAllocBlock(static_cast<int32_t>((size + 7) & ~7L));
    if (block_ == nullptr) {
        state_ |= kFailed;
        return PSHORTBUFFER;
    }
    if (cached != nullptr) {
        std::memcpy(pool.opGetAddress(block_), cached->bytes.data(), cached->bytes.size());
        nodeCount_ = cached->nodeCount;
        linkCount_ = cached->linkCount;
        width_ = cached->width;
        offsetTable_ = cached->offsetTable;
        linkTable_ = cached->linkTable;
    } else {
        const int32_t read = opReadDataBlock(unit_, size, pool.opGetAddress(block_));
        if (read <= 0) {
            opUnload(pool);
            state_ |= kFailed;
            return PSHORTBUFFER;
        }
        const uint8_t* bytes = pool.opGetAddress(block_);
        if (!check(bytes, static_cast<size_t>(read))) {
            opUnload(pool);
            state_ |= kFailed;
            return -1;
        }
        if (cache_ != nullptr) {
            // Keeping a copy is optional: when memory runs out the cache is skipped and the block
            // in the pool is used all the same.
            std::unique_ptr<TKNetBlockCache::Block> keep(new (std::nothrow) TKNetBlockCache::Block);
            try {
                if (keep) keep->bytes.assign(bytes, bytes + read);
            } catch (const std::bad_alloc&) {
                keep.reset();
            }
            if (keep) {
                keep->nodeCount = nodeCount_;
                keep->linkCount = linkCount_;
                keep->width = width_;
                keep->offsetTable = offsetTable_;
                keep->linkTable = linkTable_;
                cache_->add(unit_, std::move(keep));
            }
        }
    }
    if (!withLabels) return 0;
    labels_ = pool.opAllocBlock(static_cast<int32_t>(2 * static_cast<size_t>(linkCount_) * sizeof(SLinkLabel) + 8));
    table_ = labels_ ? pool.opAllocBlock((4 * nodeCount_ + 7) & ~7) : nullptr;
    addressed_ = false;
    if (labels_ == nullptr || table_ == nullptr) {
        opUnload(pool);
        state_ |= kFailed;
        return PSHORTBUFFER;
    }
    const uint8_t* b = pool.opGetAddress(block_);
    uint8_t* t = pool.opGetAddress(table_);
    // Running sum of entry counts: nodes with 2, 3 and 1 entries start at labels 0, 2 and 5, so
    // opGetLabel(1, 2) is label 4.
    uint32_t first = 0;
    for (int i = 0; i < nodeCount_; ++i) {
        std::memcpy(t + 4 * i, &first, 4);
        const size_t at = readEntry(b + offsetTable_ + static_cast<size_t>(i) * width_, width_);
        first += static_cast<uint32_t>(b[at + 1] & 0x0F);
    }
    auto* labels = reinterpret_cast<SLinkLabel*>(aligned(pool.opGetAddress(labels_)));
    for (size_t i = 0; i < 2 * static_cast<size_t>(linkCount_); ++i) labels[i] = SLinkLabel();
    return 0;
}

// Null handles are skipped, so this also clears up a half-finished load. state_ is left alone;
// opLoad sets kFailed itself afterwards.
void TKNetBlock::opUnload(TKWorkPool& pool) {
    addressed_ = false;
    for (SWorkBlock** h : {&table_, &labels_, &block_}) {
        if (*h != nullptr) pool.opFreeBlock(*h);
        *h = nullptr;
    }
}

void TKNetBlock::address() const {
    bytes_ = pool_->opGetAddress(block_);
    firstLabels_ = table_ ? pool_->opGetAddress(table_) : nullptr;
    labelArray_ = labels_ ? reinterpret_cast<SLinkLabel*>(aligned(pool_->opGetAddress(labels_))) : nullptr;
    moves_ = pool_->opGetMoves();
    addressed_ = true;
}

void TKNetBlock::opGetUpperPart(const uint8_t* record, int* a, int* b) {
    // The part lies behind the entries and, for border nodes, the counterpart word: with 2 entries
    // on a border node it starts at byte 16. Classes 0 and 1 give 0xFFFF for both outputs, class 3
    // for b alone.
    const uint8_t* p = record + 2 + 6 * opGetEntryCount(record) + (opIsBorder(record) ? 2 : 0);
    const int upper = opGetUpperClass(record);
    if (a) *a = upper >= 2 ? readU16BE(p) : 0xFFFF;
    if (b) *b = upper == 2 ? readU16BE(p + 2) : 0xFFFF;
}
