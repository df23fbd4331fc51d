/*
 * Edits and measures a route kept as one list of nodes and the road shape points between them,
 * told apart by IsNode. nodeCount_ and linkCount_ mirror that list: StoreNodes and DeleteNode
 * replace it and call recount, while AddNode and SupplyNode adjust the counters themselves.
 * Changes that run out of memory answer 0 and keep the old list. Pointers from Node, NextNode and
 * PrevNode point into the list, so they must not be used after it changes.
 */
#include "geostore/records/route_block.h"

#include "geostore/byte_order.h"
#include "geostore/geometry/crop_points.h"
#include "geostore/geometry/tk_rectangle.h"

#include <bit>
#include <cstdlib>
#include <new>

// ---- CTKRouteNode256 ------------------------------------------------------------------------

void CTKRouteNode256::OffsetPoints(const CTKPoint256& offset, CTKRouteNode256* entries, int count) {
    for (int i = 0; entries != nullptr && i < count; ++i) {
        const CTKPoint256 moved = entries[i].GetPoint() + offset;
        entries[i] = moved;
    }
}

CTKRouteNode256* CTKRouteNode256::CropPoints(const CTKRectangle256& rect, CTKRouteNode256* entries, int& count) {
    return geostore::detail::cropRun(rect, entries, count, [](const CTKRouteNode256& e) { return e.GetPoint(); });
}

// Writes 16 big-endian bytes, which p must have room for. Load reads the same offsets, so the two
// must change together.
void CTKRouteNode256::Store(uint8_t* p) const {
    geostore::writeI32BE(p, x);
    geostore::writeI32BE(p + 4, y);
    geostore::writeU32BE(p + 8, attribute);
    geostore::writeU16BE(p + 12, in);
    geostore::writeU16BE(p + 14, out);
}

CTKRouteNode256 CTKRouteNode256::Load(const uint8_t* p) {
    CTKRouteNode256 e;
    e.x = geostore::readI32BE(p);
    e.y = geostore::readI32BE(p + 4);
    e.attribute = geostore::readU32BE(p + 8);
    e.in = geostore::readU16BE(p + 12);
    e.out = geostore::readU16BE(p + 14);
    return e;
}

// ---- CTKRouteBlock256 -----------------------------------------------------------------------

void CTKRouteBlock256::recount() {
    unsigned nodes = 0;
    for (const auto& e : entries_) nodes += e.IsNode();
    nodeCount_ = static_cast<uint16_t>(nodes);
    linkCount_ = static_cast<uint16_t>(entries_.size() - nodes);
}

int CTKRouteBlock256::StoreNodes(uint16_t count, const CTKRouteNode256* entries) {
    try {
        // The copy is made first, so a failed allocation keeps the old route, and entries may even
        // point into it. Null entries empty the route, whatever count says.
        std::vector<CTKRouteNode256> copy;
        if (entries != nullptr) copy.assign(entries, entries + count);
        entries_.swap(copy);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    recount();
    return 1;
}

int CTKRouteBlock256::StoreUserNodes(uint16_t count, CTKRouteNode256* entries) {
    for (int i = 0; entries != nullptr && i < count; ++i) {
        // The mark is set in the caller's own array and stays there even when storing fails.
        if (entries[i].IsNode()) entries[i].SetIsUserPoint(1);
    }
    return StoreNodes(count, entries);
}

int CTKRouteBlock256::GetNodes(CTKRouteNode256* out) const {
    int n = 0;
    for (const auto& e : entries_) {
        if (e.IsNode()) {
            if (out != nullptr) out[n] = e;
            ++n;
        }
    }
    return n;
}

int CTKRouteBlock256::GetPoints(CTKPoint256* out) const {
    for (size_t i = 0; out != nullptr && i < entries_.size(); ++i) out[i] = entries_[i].GetPoint();
    return GetEntryCount();
}

double CTKRouteBlock256::GetDistance() const {
    double sum = 0.0;
    // Shape points are included, so this is the length along the road; fewer than two entries give
    // 0.
    for (size_t i = 1; i < entries_.size(); ++i) sum += entries_[i - 1].GetPoint().GetDistance(entries_[i].GetPoint());
    return sum;
}

// The entries must lie outside this route's list, because the insert may move it and the counting
// loop reads the array afterwards.
int CTKRouteBlock256::AddNode(const CTKRouteNode256* entries, int count) {
    if (entries == nullptr || count <= 0) return 1;
    try {
        entries_.insert(entries_.end(), entries, entries + count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (entries[i].IsNode()) {
            ++nodeCount_;
        } else {
            ++linkCount_;
        }
    }
    return 1;
}

// The index is a position among all entries, not a node number; one out of range removes nothing
// and still answers 1. Fewer than three nodes are refused, so that two remain after a deletion.
// With nodes at 0, 3 and 5 and shape points at 1, 2 and 4, deleting index 3 also drops all three
// shape points and leaves the two end nodes.
int CTKRouteBlock256::DeleteNode(int index) {
    if (GetNodes(nullptr) < 3) return 0;
    std::vector<CTKRouteNode256> kept;
    try {
        kept.reserve(entries_.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int n = GetEntryCount();
    size_t linksSinceNode = 0;
    for (int i = 0; i < n;) {
        if (i == index) {
            // Drop the node together with the road shape on both sides of it.
            kept.resize(kept.size() - linksSinceNode);
            linksSinceNode = 0;
            // The skipping stops before the last entry, which is therefore kept even if it is not
            // a node.
            ++i;
            while (i < n - 1 && !entries_[i].IsNode()) ++i;
            continue;
        }
        kept.push_back(entries_[i]);
        linksSinceNode = entries_[i].IsNode() ? 0 : linksSinceNode + 1;
        ++i;
    }
    entries_.swap(kept);
    recount();
    return 1;
}

int CTKRouteBlock256::SupplyNode(int argument) {
    const int n = GetEntryCount();
    // The argument is the negated insertion position: -3 puts a node midway between entries 2 and
    // 3. Zero, positive or too large positions change nothing and answer 1.
    const int k = -argument;
    if (k < 1 || k >= n) return 1;
    CTKRouteNode256 added;
    const CTKRectangle256 span(entries_[k].GetPoint(), entries_[k - 1].GetPoint());
    added = span.GetCenterPoint();
    added.attribute = CTKRouteNode256::kNodeBit | CTKRouteNode256::kModifiedBit | CTKRouteNode256::kUserPointBit;
    // The high bytes repeat the neighbours' link codes: an out code of 5 on the entry before gives
    // an in value of 0x0580.
    added.in = static_cast<uint16_t>(0x80 | (entries_[k - 1].GetOutLinkCode() << 8));
    added.out = static_cast<uint16_t>(0x80 | (entries_[k].GetInLinkCode() << 8));
    try {
        entries_.insert(entries_.begin() + k, added);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++nodeCount_;
    return 1;
}

int CTKRouteBlock256::GetSelectedPoint(CTKRouteNode256* out, uint32_t scaleMask) const {
    // The leading zero bits of the mask set the tolerance below: none gives 5, two give 20. The
    // shift can reach 31, which is why the tolerance is 64 bits wide.
    if (scaleMask == 0) return 0;
    // 5 units at level 13, doubled for each level coarser.
    const int64_t tolerance = int64_t{5} << std::countl_zero(scaleMask);
    CTKRouteNode256 reference;
    uint16_t linkCode = 0;
    int selected = 0;
    for (const auto& e : entries_) {
        bool take;
        if (!e.IsNode()) {
            take = true;
        } else if (e.GetOutLinkCode() != linkCode) {
            take = true;
        } else {
            // Distance is measured from the last entry taken, so small steps add up. At tolerance
            // 20 with an unchanged link code, after a node at x 0 one at 12 is skipped and one at
            // 24 is taken, if y stays the same.
            take = std::llabs(static_cast<int64_t>(e.x) - reference.x) >= tolerance ||
                   std::llabs(static_cast<int64_t>(e.y) - reference.y) >= tolerance;
        }
        if (!take) continue;
        if (out != nullptr) out[selected] = e;
        ++selected;
        reference = e;
        linkCode = e.GetOutLinkCode();
    }
    return selected;
}

CTKRouteNode256* CTKRouteBlock256::Node(int k) {
    if (k < 0) return nullptr;
    for (auto& e : entries_) {
        // k goes down on nodes alone, since && skips the decrement for shape points; k = 0 is the
        // first node.
        if (e.IsNode() && k-- == 0) return &e;
    }
    return nullptr;
}

CTKRouteNode256* CTKRouteBlock256::NextNode(const CTKRouteNode256* entry) {
    if (entries_.empty() || entry < entries_.data() || entry >= entries_.data() + entries_.size()) return nullptr;
    for (size_t i = static_cast<size_t>(entry - entries_.data()) + 1; i < entries_.size(); ++i) {
        if (entries_[i].IsNode()) return &entries_[i];
    }
    return nullptr;
}

CTKRouteNode256* CTKRouteBlock256::PrevNode(const CTKRouteNode256* entry) {
    if (entries_.empty() || entry < entries_.data() || entry >= entries_.data() + entries_.size()) return nullptr;
    const int index = PrevNodeIndex(static_cast<int>(entry - entries_.data()));
    return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)];
}

// The search starts before index, so a node does not find itself. The -1 for no earlier node or an
// index out of range becomes null in PrevNode.
int CTKRouteBlock256::PrevNodeIndex(int index) const {
    if (index < 0 || index >= GetEntryCount()) return -1;
    for (int i = index - 1; i >= 0; --i) {
        if (entries_[static_cast<size_t>(i)].IsNode()) return i;
    }
    return -1;
}
