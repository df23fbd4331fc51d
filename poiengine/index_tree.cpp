/*
 * Keeps sorted entries in a tree of pages, each page an object in a CSDFile, with object number 0
 * holding the node count, the root slot and the next number. Inserts and deletes recurse from the
 * root, and each level reports upwards by result code: kCarry hands up an entry that found no
 * room, kUnderflow tells of a node that has become small. Nodes are copies in memory that reach
 * the file through store(), so a changed node must be stored before its slot is loaded again.
 * Searches walk the leaves from left to right.
 */
#include "poiengine/index_tree.h"

#include "platform/framework/little_endian.h"
#include "poiengine/attrib_table.h"
#include "poiengine/sd_list.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace poiengine {
namespace {

// Deeper than any tree of 600000 records can grow; a damaged file whose child slots form a
// cycle stops here instead of recursing without end.
constexpr int kMaxDepth = 32;

// Fixed-entry page image: count, flags, then entries of the node's kind.
class FixedNode : public TreeNode {
public:
    explicit FixedNode(const TreeLayout* l) {
        layout = l;
        page_.assign(l->pageBytes, 0);
    }

    // Checks the page before taking it, since entry() and removeAt() do no range checks of their
    // own. Exactly one of the leaf and branch flags must be set, and the 8-byte head plus n
    // entries must fit: 10 entries of 20 bytes need 208. A refused page leaves the node as it was.
    Result parse(const std::vector<uint8_t>& page) override {
        if (page.size() < layout->pageBytes) return kReadFailed;
        const uint32_t n = framework::readU32LE(page.data());
        const uint32_t f = framework::readU32LE(page.data() + 4);
        const bool leaf = (f & kNodeLeaf) != 0;
        if (leaf == ((f & kNodeBranch) != 0)) return kReadFailed;
        const uint32_t size = leaf ? layout->leafEntry : layout->branchEntry;
        const uint32_t capacity = leaf ? layout->leafCapacity : layout->branchCapacity;
        if (n > capacity || 8 + uint64_t(n) * size > layout->pageBytes) return kReadFailed;
        std::copy(page.begin(), page.begin() + layout->pageBytes, page_.begin());
        return kOk;
    }
    void serialize(std::vector<uint8_t>& page) const override { page = page_; }
    void reset(uint32_t f) override {
        std::fill(page_.begin(), page_.end(), 0);
        framework::writeU32LE(page_.data() + 4, f);
        dirty = true;
    }

    uint32_t count() const override { return framework::readU32LE(page_.data()); }
    uint32_t flags() const override { return framework::readU32LE(page_.data() + 4); }
    void setFlags(uint32_t f) override {
        framework::writeU32LE(page_.data() + 4, f);
        dirty = true;
    }
    const uint8_t* entry(uint32_t pos) const override { return page_.data() + 8 + (pos - 1) * entrySize(); }
    uint32_t capacity() const { return isLeaf() ? layout->leafCapacity : layout->branchCapacity; }

    // Opens a gap by moving the entries from pos on up one place. With n = 3 and pos = 2, two
    // entries move to places 3 and 4; pos = n + 1 moves none and appends. The new entry must not
    // lie in this page, as the move could shift it first.
    Result insertAt(uint32_t pos, const uint8_t* e) override {
        const uint32_t n = count();
        const uint32_t size = entrySize();
        if (n >= capacity() || pos < 1 || pos > n + 1) return kWriteFailed;
        uint8_t* base = page_.data() + 8;
        std::memmove(base + pos * size, base + (pos - 1) * size, (n - (pos - 1)) * size);
        std::memcpy(base + (pos - 1) * size, e, size);
        framework::writeU32LE(page_.data(), n + 1);
        dirty = true;
        return kOk;
    }
    // Needs 1 <= pos <= count(). The bytes of the old last entry stay in the page beyond the
    // count.
    void removeAt(uint32_t pos) override {
        const uint32_t n = count();
        const uint32_t size = entrySize();
        uint8_t* base = page_.data() + 8;
        std::memmove(base + (pos - 1) * size, base + pos * size, (n - pos) * size);
        framework::writeU32LE(page_.data(), n - 1);
        dirty = true;
    }
    void setChild(uint32_t pos, uint32_t c) override {
        framework::writeU32LE(page_.data() + 8 + (pos - 1) * entrySize() + entrySize() - 4, c);
        dirty = true;
    }
    void setSeparator(uint32_t pos, const uint8_t* key) override {
        std::memcpy(page_.data() + 8 + (pos - 1) * entrySize(), key, layout->branchEntry - 4);
        dirty = true;
    }
    bool hasRoom() const override { return count() < capacity(); }

private:
    std::vector<uint8_t> page_;
};

}  // namespace

uint32_t TreeNode::child(uint32_t pos) const { return framework::readU32LE(entry(pos) + layout->branchEntry - 4); }

IndexTree::IndexTree(const TreeLayout& layout, CSDFile* file, const CSDAttribTable* attribs)
    : file_(file), attribs_(attribs), layout_(layout), header_(file) {}

IndexTree::~IndexTree() = default;

std::unique_ptr<TreeNode> IndexTree::makeNode() const {
    if (layout_.slotted) return makeSlottedNode(&layout_);
    return std::make_unique<FixedNode>(&layout_);
}

Result IndexTree::writeHeader() {
    uint8_t raw[12];
    framework::writeU32LE(raw, nodeCount_);
    framework::writeU32LE(raw + 4, root_);
    framework::writeU32LE(raw + 8, nextNode_);
    if (Result r = header_.seek(0); r != kOk) return r;
    return header_.write(raw, 12);
}

// A bad child slot is caught here before its content is used: it must lie in the directory, carry
// this tree's tag and have a nonzero number, as number 0 is the header. The object must also be
// exactly one page long. The node starts out clean, so store() writes it only after a change.
Result IndexTree::load(int slot, TreeNode& node) {
    if (slot <= 0 || slot >= file_->directorySize()) return kReadFailed;
    const DirEntry& e = file_->entry(slot);
    if (e.tag != layout_.tag || e.number == 0) return kReadFailed;
    if (Result r = file_->openObjectSlot(slot); r != kOk) return r;
    std::vector<uint8_t> page(layout_.pageBytes);
    int32_t length = static_cast<int32_t>(page.size());
    if (Result r = file_->readObject(slot, page.data(), length); r != kOk) return r;
    if (length != static_cast<int32_t>(page.size())) return kReadFailed;
    if (Result r = node.parse(page); r != kOk) return r;
    node.slot = slot;
    node.dirty = false;
    return kOk;
}

Result IndexTree::store(TreeNode& node) {
    if (!node.dirty) return kOk;
    std::vector<uint8_t> page;
    node.serialize(page);
    if (Result r = file_->openObjectSlot(node.slot); r != kOk) return r;
    if (Result r = file_->writeObject(node.slot, page.data(), static_cast<int32_t>(page.size())); r != kOk) return r;
    node.dirty = false;
    return kOk;
}

Result IndexTree::release(TreeNode& node) { return store(node); }

// The page goes to the file at once as an empty branch, followed by the header with the raised
// counters. Callers set flags and entries afterwards and store again. freeNode() does not lower
// nextNode_, so a freed number is not handed out again.
Result IndexTree::newNode(TreeNode& node) {
    int slot = 0;
    if (Result r = file_->createObject(layout_.tag, nextNode_, slot); r != kOk) return r;
    if (Result r = file_->openObjectSlot(slot); r != kOk) return r;
    nodeCount_ += 1;
    nextNode_ += 1;
    node.reset(kNodeBranch);
    node.slot = slot;
    if (Result r = store(node); r != kOk) return r;
    return writeHeader();
}

Result IndexTree::freeNode(int slot) {
    if (Result r = file_->deleteObjectSlot(slot); r != kOk) return r;
    if (nodeCount_ > 0) nodeCount_ -= 1;
    return writeHeader();
}

// newNode() writes the header while root_ is still 0, and load() refuses slot 0, so a creation
// broken off half-way leaves no root that could be followed. The real root slot is written last,
// after the root page is stored.
Result IndexTree::Create() {
    if (Result r = header_.create(layout_.tag, 0); r != kOk) return r;
    nodeCount_ = 0;
    root_ = 0;
    nextNode_ = 1;
    auto root = makeNode();
    Result r = newNode(*root);
    if (r == kOk) {
        // newNode() made a branch page, and capacity depends on the node kind, so the flags must
        // change before the insert.
        root->setFlags(kNodeRoot | kNodeLeaf);
        std::vector<uint8_t> sentinel(layout_.leafEntry, 0);
        r = root->insertAt(1, sentinel.data());
    }
    if (r == kOk) r = store(*root);
    if (r == kOk) {
        root_ = static_cast<uint32_t>(root->slot);
        r = writeHeader();
    }
    header_.close();
    return r;
}

Result IndexTree::Open(uint32_t version) {
    if (Result r = header_.open(layout_.tag, 0); r != kOk) {
        header_.close();
        return r;
    }
    uint8_t raw[12];
    int32_t length = 12;
    Result r = header_.read(raw, length);
    if (r == kOk && length != 12) r = kReadFailed;
    if (r != kOk) {
        header_.close();
        return r;
    }
    nodeCount_ = framework::readU32LE(raw);
    root_ = framework::readU32LE(raw + 4);
    nextNode_ = framework::readU32LE(raw + 8);
    version_ = version;
    return kOk;
}

Result IndexTree::Close() {
    if (!isOpen()) return kOk;
    // A file opened for shared reading cannot take the header; nothing in it changed.
    Result r = file_->isReadOnlyHandle() ? kOk : writeHeader();
    header_.close();
    version_ = 0;
    return r;
}

// Works for leaves too, because a leaf entry begins with the same key bytes as a branch entry. In
// a branch, the four bytes left off are the child slot.
std::vector<uint8_t> IndexTree::separatorOf(const TreeNode& node, uint32_t pos) const {
    const uint8_t* e = node.entry(pos);
    return std::vector<uint8_t>(e, e + layout_.branchEntry - 4);
}

// Finds the last entry not greater than key, or 0 when all are greater. For entries 10, 20, 20, 30
// and key 20 the range shrinks from 0..4 to 2..4, 3..4 and 3..3, giving 3. The midpoint is rounded
// up because with lo = 2 and hi = 3 a lower one would set lo to 2 again without end.
uint32_t IndexTree::insertPosition(const TreeNode& node, const uint8_t* key) const {
    uint32_t lo = 0, hi = node.count();  // answer in [lo, hi]
    while (lo < hi) {
        const uint32_t mid = (lo + hi + 1) / 2;
        if (layout_.compare(node.entry(mid), key) <= 0) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Finds the last separator strictly less than key, and at least 1. Equal keys can lie across a
// page border, so a delete or search must begin one child early: with separators 10, 20, 20, 30
// and key 20 it gives 1, as the first child may end in 20s.
uint32_t IndexTree::lookupChild(const TreeNode& node, const uint8_t* key) const {
    uint32_t lo = 0, hi = node.count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi + 1) / 2;
        if (layout_.compare(node.entry(mid), key) < 0) lo = mid;
        else hi = mid - 1;
    }
    return std::max<uint32_t>(lo, 1);
}

// Goes one place past the last smaller entry: with 10, 20, 20, 30 and key 20 that is entry 2. The
// answer 0 can mean "no match" because positions start at 1.
uint32_t IndexTree::firstMatch(const TreeNode& node, const uint8_t* key) const {
    uint32_t lo = 0, hi = node.count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi + 1) / 2;
        if (layout_.compare(node.entry(mid), key) < 0) lo = mid;
        else hi = mid - 1;
    }
    const uint32_t pos = lo + 1;
    return (pos <= node.count() && layout_.compare(node.entry(pos), key) == 0) ? pos : 0;
}

void IndexTree::sortedInsert(TreeNode& node, const uint8_t* entry, Result& r) {
    r = node.insertAt(insertPosition(node, entry) + 1, entry);
}

void IndexTree::sortedInsertReplacing(TreeNode& node, const uint8_t* entry, Result& r) {
    r = node.insertReplacing(insertPosition(node, entry) + 1, entry);
}

// Moves the upper part of full into the empty node fresh, then adds carry. The carry is not
// smaller than anything in full, so it belongs in fresh; an empty vector means there is none.
// Neither node is stored here.
Result IndexTree::splitInto(TreeNode& full, TreeNode& fresh, const std::vector<uint8_t>& carry) {
    const bool leaf = full.isLeaf();
    Result r = kOk;
    if (layout_.slotted) {
        const uint32_t stop = full.count() / 2;
        // Going down from the end, a count of 10 moves entries 10 to 5 and keeps 4. Branch entries
        // go in at position 1 each time, which restores their order.
        for (uint32_t i = full.count(); i >= stop && i >= 1 && r == kOk; --i) {
            std::vector<uint8_t> e(full.entry(i), full.entry(i) + full.entrySize());
            if (leaf) sortedInsert(fresh, e.data(), r);
            else r = fresh.insertAt(1, e.data());
            if (r == kOk) full.removeAt(i);
        }
    } else {
        const uint32_t keep = leaf ? layout_.leafKeep : layout_.branchKeep;
        while (full.count() > keep && r == kOk) {
            // The next entry to move is again at keep + 1, since the removal closes the gap. With
            // keep = 3 and five entries, 4 and 5 move over in order.
            r = fresh.insertAt(fresh.count() + 1, full.entry(keep + 1));
            if (r == kOk) full.removeAt(keep + 1);
        }
    }
    if (r != kOk || carry.empty()) return r;
    if (leaf) sortedInsert(fresh, carry.data(), r);
    else r = fresh.insertAt(fresh.count() + 1, carry.data());
    return r;
}

// On kOk the entry has found room; on kCarry, carry holds an entry that the caller must place to
// the right of this node. In both cases the node is stored and firstKey returns its first key,
// because an entry smaller than all others changes it and the parent's separator must follow.
Result IndexTree::insertStep(int slot, const uint8_t* entry, std::vector<uint8_t>& carry,
                             std::vector<uint8_t>& firstKey, int depth) {
    if (depth > kMaxDepth) return kReadFailed;
    auto node = makeNode();
    if (Result r = load(slot, *node); r != kOk) return r;
    Result result = kOk;

    if (node->isLeaf()) {
        if (node->hasRoom()) {
            sortedInsert(*node, entry, result);
            if (result != kOk) return result;
        } else {
            const uint32_t n = node->count();
            // A full leaf gives up its largest entry: with 10, 20, 30 and a new 25, 30 becomes the
            // carry and 25 goes in; a new 40 is the carry itself.
            if (layout_.compare(node->entry(n), entry) > 0) {
                carry.assign(node->entry(n), node->entry(n) + layout_.leafEntry);
                node->removeAt(n);
                sortedInsertReplacing(*node, entry, result);
                if (result != kOk) return result;
            } else {
                carry.assign(entry, entry + layout_.leafEntry);
            }
            result = kCarry;
        }
    } else {
        if (node->count() == 0) return kReadFailed;
        const uint32_t p = std::max<uint32_t>(insertPosition(*node, entry), 1);
        std::vector<uint8_t> childCarry, childFirst;
        Result r = insertStep(static_cast<int>(node->child(p)), entry, childCarry, childFirst, depth + 1);
        if (r != kOk && r != kCarry) {
            release(*node);
            return r;
        }
        node->setSeparator(p, childFirst.data());
        if (r == kCarry) {
            auto child = makeNode();
            // The inner call has stored the child without the carry, so it is read afresh here.
            if (Result lr = load(static_cast<int>(node->child(p)), *child); lr != kOk) {
                release(*node);
                return lr;
            }
            bool placed = false;
            // Passing the carry to the right sibling is tried first, as it saves a new page. It
            // can become the sibling's first entry, so the separator at p + 1 is refreshed too.
            if (p < node->count() && child->mayOfferCarry()) {
                auto sibling = makeNode();
                if (Result lr = load(static_cast<int>(node->child(p + 1)), *sibling); lr != kOk) {
                    release(*node);
                    return lr;
                }
                if (sibling->mayTakeCarry()) {
                    Result pr = kOk;
                    if (sibling->isLeaf()) sortedInsert(*sibling, childCarry.data(), pr);
                    else pr = sibling->insertAt(1, childCarry.data());
                    if (pr == kOk) {
                        node->setSeparator(p + 1, separatorOf(*sibling, 1).data());
                        pr = store(*sibling);
                    }
                    if (pr != kOk) {
                        release(*node);
                        return pr;
                    }
                    placed = true;
                    result = kOk;
                }
            }
            if (!placed) {
                auto fresh = makeNode();
                Result sr = newNode(*fresh);
                if (sr == kOk) {
                    fresh->setFlags(child->flags());
                    sr = splitInto(*child, *fresh, childCarry);
                }
                if (sr != kOk) {
                    release(*node);
                    return sr;
                }
                std::vector<uint8_t> e = separatorOf(*fresh, 1);
                e.resize(layout_.branchEntry);
                framework::writeU32LE(e.data() + layout_.branchEntry - 4, static_cast<uint32_t>(fresh->slot));
                Result ir = kOk;
                // The entry for fresh belongs at p + 1. If the node is full and p is its last
                // place, that entry is the largest and goes up itself; otherwise the node's last
                // entry goes up to make room. With four places, all taken, and p = 2, entry 4
                // becomes the carry and the new one goes in at 3.
                if (node->hasRoom()) {
                    ir = node->insertAt(p + 1, e.data());
                    result = kOk;
                } else if (p == node->count()) {
                    carry = e;
                    result = kCarry;
                } else {
                    const uint32_t n = node->count();
                    carry.assign(node->entry(n), node->entry(n) + layout_.branchEntry);
                    node->removeAt(n);
                    ir = node->insertReplacing(p + 1, e.data());
                    result = kCarry;
                }
                // A node changed only halfway is not written: what is on disk stays whole.
                if (ir != kOk) return ir;
                // Fresh is written before child, so the moved entries leave the child's page on
                // disk only once they are in the new one.
                if (Result wr = store(*fresh); wr != kOk) return wr;
                if (Result wr = store(*child); wr != kOk) return wr;
            }
        }
    }
    firstKey = separatorOf(*node, 1);
    if (Result r = store(*node); r != kOk) return r;
    return result;
}

Result IndexTree::insertEntry(const uint8_t* entry) {
    if (!isOpen()) return kFileNotOpen;
    std::vector<uint8_t> carry, firstKey;
    Result r = insertStep(static_cast<int>(root_), entry, carry, firstKey, 0);
    if (r != kCarry) return r;

    // The root overflowed: the tree grows by one level.
    auto oldRoot = makeNode();
    if (Result lr = load(static_cast<int>(root_), *oldRoot); lr != kOk) return lr;
    auto newRoot = makeNode();
    if (Result nr = newNode(*newRoot); nr != kOk) return nr;
    newRoot->setFlags(kNodeRoot | kNodeBranch);
    // Cleared before second copies the flags, so neither half is marked as root.
    oldRoot->setFlags(oldRoot->flags() & ~kNodeRoot);
    std::vector<uint8_t> e = separatorOf(*oldRoot, 1);
    e.resize(layout_.branchEntry);
    framework::writeU32LE(e.data() + layout_.branchEntry - 4, static_cast<uint32_t>(oldRoot->slot));
    if (Result ir = newRoot->insertAt(1, e.data()); ir != kOk) return ir;
    auto second = makeNode();
    if (Result nr = newNode(*second); nr != kOk) return nr;
    second->setFlags(oldRoot->flags());
    if (Result sr = splitInto(*oldRoot, *second, {}); sr != kOk) return sr;
    e = separatorOf(*second, 1);
    e.resize(layout_.branchEntry);
    framework::writeU32LE(e.data() + layout_.branchEntry - 4, static_cast<uint32_t>(second->slot));
    if (Result ir = newRoot->insertAt(2, e.data()); ir != kOk) return ir;
    Result ir = kOk;
    // The carry is not smaller than anything in the old root, so it goes behind the entries
    // already moved to second, and the separator taken above stays right.
    sortedInsert(*second, carry.data(), ir);
    if (ir != kOk) return ir;
    if (Result wr = store(*newRoot); wr != kOk) return wr;
    if (Result wr = store(*second); wr != kOk) return wr;
    if (Result wr = store(*oldRoot); wr != kOk) return wr;
    // root_ changes only when all three pages are stored; after an earlier error the old slot is
    // still the root.
    root_ = static_cast<uint32_t>(newRoot->slot);
    return writeHeader();
}

// Entries with equal keys may differ in their other bytes, so the match must be exact over the
// whole leaf entry. kNotHere sends the caller on to the next child, where a run of equal keys can
// continue; kKeyNotInTree, given when another key follows the run, ends the search at once.
Result IndexTree::deleteStep(int slot, const uint8_t* entry, int depth) {
    if (depth > kMaxDepth) return kReadFailed;
    auto node = makeNode();
    if (Result r = load(slot, *node); r != kOk) return r;
    if (node->isLeaf()) {
        const uint32_t pos = firstMatch(*node, entry);
        if (pos == 0) return kNotHere;
        const uint32_t size = layout_.leafEntry;
        for (uint32_t i = pos; i <= node->count(); ++i) {
            if (layout_.compare(node->entry(i), entry) != 0) return kKeyNotInTree;
            if (std::memcmp(node->entry(i), entry, size) == 0) {
                node->removeAt(i);
                if (Result r = store(*node); r != kOk) return r;
                return node->count() < layout_.underflow ? kUnderflow : kOk;
            }
        }
        return kNotHere;
    }
    for (uint32_t i = lookupChild(*node, entry); i <= node->count(); ++i) {
        const int childSlot = static_cast<int>(node->child(i));
        Result r = deleteStep(childSlot, entry, depth + 1);
        if (r == kNotHere) continue;
        if (r != kUnderflow) return r;
        auto child = makeNode();
        if (Result lr = load(childSlot, *child); lr != kOk) return lr;
        // Small nodes are not merged: a child is given up only when it is empty. Its entry then
        // leaves this node, which may in turn fall below the limit and report kUnderflow.
        if (child->count() != 0) return kOk;
        if (Result fr = freeNode(childSlot); fr != kOk) return fr;
        node->removeAt(i);
        if (Result wr = store(*node); wr != kOk) return wr;
        return node->count() < layout_.underflow ? kUnderflow : kOk;
    }
    return kNotHere;
}

Result IndexTree::deleteEntry(const uint8_t* entry) {
    if (!isOpen()) return kFileNotOpen;
    // The all-zero entry is the sentinel every key sorts after; it stays.
    const std::vector<uint8_t> zero(layout_.leafEntry, 0);
    if (std::memcmp(entry, zero.data(), layout_.leafEntry) == 0) return kKeyNotInTree;
    Result r = deleteStep(static_cast<int>(root_), entry, 0);
    if (r != kUnderflow) return r;
    auto root = makeNode();
    if (Result lr = load(static_cast<int>(root_), *root); lr != kOk) return lr;
    // A root branch with a single child only adds a step to each descent, so the tree loses one
    // level and the child becomes the root.
    if (!root->isLeaf() && root->count() == 1) {
        const int childSlot = static_cast<int>(root->child(1));
        auto child = makeNode();
        if (Result lr = load(childSlot, *child); lr != kOk) return lr;
        if (Result fr = freeNode(root->slot); fr != kOk) return fr;
        child->setFlags(child->flags() | kNodeRoot);
        root_ = static_cast<uint32_t>(childSlot);
        if (Result wr = writeHeader(); wr != kOk) return wr;
        return store(*child);
    }
    return store(*root);
}

Result IndexTree::findLeafEntry(const uint8_t* key, std::vector<uint8_t>& out) {
    if (!isOpen()) return kFileNotOpen;
    int slot = static_cast<int>(root_);
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        auto node = makeNode();
        if (Result r = load(slot, *node); r != kOk) return r;
        if (node->count() == 0) return depth == 0 ? -1 : kKeyNotInTree;
        if (node->isLeaf()) {
            const uint32_t pos = firstMatch(*node, key);
            if (pos == 0) return kKeyNotInTree;
            out.assign(node->entry(pos), node->entry(pos) + layout_.leafEntry);
            return kOk;
        }
        // A result of 0 means that key sorts before every separator, so no child can hold it.
        const uint32_t p = insertPosition(*node, key);
        if (p == 0) return kKeyNotInTree;
        slot = static_cast<int>(node->child(p));
    }
    return kReadFailed;
}

// Answers kOk both for an added match and for an entry passed over, so the search goes on in
// either case. Without kIncludeUnused, an attribute not in the table, or a missing table, rules
// the entry out.
Result IndexTree::matchEntry(uint32_t record, uint32_t attrib, const SearchRequest& request) const {
    if ((record & ~0x80000000u) == 0) return kOk;
    if (!(request.options & kIncludeUnused)) {
        const AttribEntry* a = attribs_ ? attribs_->find(attrib & kAttribKeyMask) : nullptr;
        if (!a || !(a->useFlags & kUseInSearches)) return kOk;
    }
    if (request.filter && !request.filter->MatchAttrib((attrib & ~kFileSlotBits) | (request.fileId & kFileSlotBits)))
        return kOk;
    const uint32_t id = (record & ~kFileSlotBits & ~0x80000000u) | (request.fileId & kFileSlotBits);
    // A record reached twice (through several suffixes of one text) is one match.
    const auto& ids = request.list->ids();
    // binary_search needs ids() in ascending order. The test stands before the limit, so a repeat
    // does not answer kListFull: with a maximum of 5 and five counted, a new id does, a known one
    // does not.
    if (std::binary_search(ids.begin(), ids.end(), id)) return kOk;
    if (request.maximum > 0 && request.counter && *request.counter >= request.maximum) return kListFull;
    if (Result r = request.list->AddList(id); r != kOk) return r;
    if (request.counter) *request.counter += 1;
    return kOk;
}

// kSearchContinue asks the parent for its next child. Every other result, be it kSearchDone,
// kListFull or an error, goes straight up through all levels and ends the walk.
Result IndexTree::searchStep(int slot, const SearchRequest& request, int depth) {
    if (depth > kMaxDepth) return kReadFailed;
    auto node = makeNode();
    if (Result r = load(slot, *node); r != kOk) return r;
    if (!node->isLeaf()) {
        const uint8_t* key = searchKey();
        const uint32_t first = key ? lookupChild(*node, key) : 1;
        for (uint32_t i = first; i <= node->count(); ++i) {
            // The first child is entered without this test. Separators ascend, so once one is past
            // the query, the children after it can be left out as well.
            if (i > first && separatorPastQuery(node->entry(i))) return kSearchDone;
            Result r = searchStep(static_cast<int>(node->child(i)), request, depth + 1);
            if (r != kSearchContinue) return r;
        }
        return kSearchContinue;
    }
    const uint32_t start = searchStart(*node);
    if (start == 0) return kSearchContinue;
    for (uint32_t i = start; i <= node->count(); ++i) {
        const Result t = rangeTest(node->entry(i));
        if (t == kSearchDone) return kSearchDone;
        if (t == kSearchContinue) continue;
        uint32_t record = 0, attrib = 0;
        if (Result r = matchIds(node->entry(i), record, attrib); r != kOk) return r;
        if (record == 0) continue;
        if (Result r = matchEntry(record, attrib, request); r != kOk) return r;
    }
    return kSearchContinue;
}

// A closed tree gives kOk and adds no matches. kSearchDone and kSearchContinue are internal and
// both become kOk, while kListFull and errors reach the caller.
Result IndexTree::runSearch(const SearchRequest& request) {
    if (!isOpen()) return kOk;
    if (!request.list) return kBadArgument;
    Result r = searchStep(static_cast<int>(root_), request, 0);
    return (r == kSearchDone || r == kSearchContinue) ? kOk : r;
}

Result IndexTree::loadNode(int slot, std::unique_ptr<TreeNode>& node) {
    node = makeNode();
    return load(slot, *node);
}

// The sentinel from Create() is among the entries returned. After an error, out keeps what was
// read before it.
Result IndexTree::collectLeafEntries(std::vector<std::vector<uint8_t>>& out) {
    out.clear();
    // Depth-first, children in order.
    std::function<Result(int, int)> walk = [&](int slot, int depth) -> Result {
        if (depth > kMaxDepth) return kReadFailed;
        auto node = makeNode();
        if (Result r = load(slot, *node); r != kOk) return r;
        for (uint32_t i = 1; i <= node->count(); ++i) {
            if (node->isLeaf()) {
                out.emplace_back(node->entry(i), node->entry(i) + layout_.leafEntry);
            } else if (Result r = walk(static_cast<int>(node->child(i)), depth + 1); r != kOk) {
                return r;
            }
        }
        return kOk;
    };
    return walk(static_cast<int>(root_), 0);
}

}  // namespace poiengine
