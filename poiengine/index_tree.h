#pragma once
// The B+tree shared by the ten index trees of a database file.
//
// Each tree is the named objects (tag, 0), its header, and (tag, 1), (tag, 2), ... its nodes,
// one page image each. Nodes are named by the object slot the container gave them.
//
// Header object (tag, 0), 12 bytes, little-endian:
//   0  u32  node count
//   4  u32  object slot of the root node
//   8  u32  next node number (only grows)
//
// Page image of the fixed-entry trees ("IDX0" to "IDX6"; 4096, 4088 or 4060 bytes):
//   0  u32  entry count
//   4  u32  flags: bit 0 root, bit 1 leaf, bit 2 branch
//   8  ...  count entries of the leaf or branch size, ordered by key, numbered from 1
// A branch entry is a separator (the leading key fields of a leaf entry: the first key of its
// child) followed by the child's object slot (u32). Bytes after the last entry mean nothing.
//
// A new tree's root leaf holds one all-zero entry, the sentinel, never removed: every later key
// sorts at or after it because record ids, attribute ids and coordinates of data of Japan are
// never negative. A key below it (a coordinate west or south of the origin) still descends into
// the first child and is stored, but the range tests of the searches compare coordinates as
// unsigned values, so such a record is not found by an area search.
//
// A container failure in the middle of an operation ends it with the container's code; nodes
// already written stay written (there is no roll back).
#include "poiengine/result_codes.h"
#include "poiengine/sd_file.h"
#include "poiengine_export.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSDList;
class CSDSubList;

namespace poiengine {

class CSDAttribTable;

inline constexpr uint32_t kNodeRoot = 1;
inline constexpr uint32_t kNodeLeaf = 2;
inline constexpr uint32_t kNodeBranch = 4;

// Internal step answers (never returned to callers except kNotHere as -3).
inline constexpr Result kCarry = -1;
inline constexpr Result kNotHere = -3;
inline constexpr Result kUnderflow = -100;
inline constexpr Result kSearchDone = -101;
inline constexpr Result kSearchContinue = -102;

// What a member of the tree family looks like. Entries are handled in their logical layout:
// the key fields, then the value (leaf) or the child slot (branch).
struct TreeLayout {
    uint32_t tag;
    uint32_t pageBytes;
    uint32_t leafEntry;
    uint32_t branchEntry;  // separator + 4-byte child
    uint32_t leafCapacity;
    uint32_t branchCapacity;
    uint32_t leafKeep;     // entries left in a full node at a split; the rest move
    uint32_t branchKeep;
    uint32_t underflow;
    // Compares the keys at the start of two entries (leaf or branch; the separator is the
    // leading part of a leaf entry).
    int (*compare)(const uint8_t* a, const uint8_t* b);
    bool slotted;  // the version-2 text pages
    // Slotted pages only: the key field of an entry, the free bytes above which a node has room
    // for the tree's steps, and the free bytes at or below which a slot insert is refused.
    uint32_t keyField = 0;
    uint32_t roomAbove = 0;
    uint32_t refuseAtOrBelow = 0;
};

// One node in memory: its object slot, a dirty flag and its page image.
class TreeNode {
public:
    virtual ~TreeNode() = default;

    int slot = 0;
    bool dirty = false;

    virtual Result parse(const std::vector<uint8_t>& page) = 0;  // 14 when it does not fit
    virtual void serialize(std::vector<uint8_t>& page) const = 0;
    virtual void reset(uint32_t flags) = 0;

    virtual uint32_t count() const = 0;
    virtual uint32_t flags() const = 0;
    virtual void setFlags(uint32_t flags) = 0;
    bool isLeaf() const { return (flags() & kNodeLeaf) != 0; }
    uint32_t entrySize() const { return isLeaf() ? layout->leafEntry : layout->branchEntry; }

    // 1-based positions; entries in their logical layout.
    virtual const uint8_t* entry(uint32_t pos) const = 0;
    virtual Result insertAt(uint32_t pos, const uint8_t* e) = 0;
    // Where an entry was just taken out to make room: only the page's real room counts.
    virtual Result insertReplacing(uint32_t pos, const uint8_t* e) { return insertAt(pos, e); }
    virtual void removeAt(uint32_t pos) = 0;
    virtual void setChild(uint32_t pos, uint32_t child) = 0;
    virtual void setSeparator(uint32_t pos, const uint8_t* key) = 0;
    // Room for the tree's insert steps.
    virtual bool hasRoom() const = 0;
    // Whether an overflowing node may hand its carry to a right sibling that may take it.
    virtual bool mayOfferCarry() const { return true; }
    virtual bool mayTakeCarry() const { return hasRoom(); }

    uint32_t child(uint32_t pos) const;
    const TreeLayout* layout = nullptr;
};

// The node of the version-2 text trees (slotted pages).
std::unique_ptr<TreeNode> makeSlottedNode(const TreeLayout* layout);

// Parameters every search takes.
struct SearchRequest {
    CSDList* list = nullptr;
    const CSDSubList* filter = nullptr;
    uint32_t options = 0;
    uint32_t fileId = 0;
    int32_t maximum = 0;
    int32_t* counter = nullptr;
};

inline constexpr uint32_t kIncludeUnused = 0x10;

class IndexTree {
public:
    IndexTree(const TreeLayout& layout, CSDFile* file, const CSDAttribTable* attribs);
    virtual ~IndexTree();

    const TreeLayout& layout() const { return layout_; }
    uint32_t version() const { return version_; }
    bool isOpen() const { return version_ != 0; }
    uint32_t nodeCount() const { return nodeCount_; }
    uint32_t rootSlot() const { return root_; }

    // Makes an empty tree (root leaf with the sentinel) in a file being built; leaves it closed.
    Result Create();
    Result Open(uint32_t version);
    Result Close();

    // Entries in the leaf layout, as stored.
    Result insertEntry(const uint8_t* entry);
    // Removes the first entry equal in every byte; 83 when a different key is met first, -3
    // when it would lie after the last entry.
    Result deleteEntry(const uint8_t* entry);

    // Loads a node for inspection (tests, diagnostics).
    Result loadNode(int slot, std::unique_ptr<TreeNode>& node);
    // Every leaf entry in order (tests).
    Result collectLeafEntries(std::vector<std::vector<uint8_t>>& out);

protected:
    // Leaf position where a search starts; 0 when there is none.
    virtual uint32_t searchStart(const TreeNode& leaf) const { return 0; }
    // For each entry from the start: kSearchDone, kSearchContinue (skip) or kOk (match it).
    virtual Result rangeTest(const uint8_t* entry) const { return kSearchDone; }
    // The key a branch uses to find the first child of a search.
    virtual const uint8_t* searchKey() const { return nullptr; }
    // Version-2 text trees stop at a branch whose next separator lies past the query.
    virtual bool separatorPastQuery(const uint8_t* separator) const { return false; }
    // Record id and attribute of a matching entry (text trees look the attribute up).
    virtual Result matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const = 0;
    // Runs the search walk with the hooks above.
    Result runSearch(const SearchRequest& request);
    // Adds a record to the result after the use-flag and filter checks.
    Result matchEntry(uint32_t record, uint32_t attrib, const SearchRequest& request) const;

    Result writeHeader();
    Result findLeafEntry(const uint8_t* key, std::vector<uint8_t>& out);

    std::unique_ptr<TreeNode> makeNode() const;
    Result load(int slot, TreeNode& node);
    Result store(TreeNode& node);
    Result release(TreeNode& node);
    Result newNode(TreeNode& node);
    Result freeNode(int slot);

    CSDFile* file_;
    const CSDAttribTable* attribs_;
    uint32_t version_ = 0;

private:
    Result insertStep(int slot, const uint8_t* entry, std::vector<uint8_t>& carry, std::vector<uint8_t>& firstKey,
                      int depth);
    Result splitInto(TreeNode& full, TreeNode& fresh, const std::vector<uint8_t>& carry);
    Result deleteStep(int slot, const uint8_t* entry, int depth);
    Result searchStep(int slot, const SearchRequest& request, int depth);
    uint32_t insertPosition(const TreeNode& node, const uint8_t* key) const;
    uint32_t lookupChild(const TreeNode& node, const uint8_t* key) const;
    uint32_t firstMatch(const TreeNode& node, const uint8_t* key) const;
    void sortedInsert(TreeNode& node, const uint8_t* entry, Result& r);
    void sortedInsertReplacing(TreeNode& node, const uint8_t* entry, Result& r);
    std::vector<uint8_t> separatorOf(const TreeNode& node, uint32_t pos) const;

    const TreeLayout& layout_;
    CSDNamedObject header_;
    uint32_t nodeCount_ = 0;
    uint32_t root_ = 0;
    uint32_t nextNode_ = 1;
};

}  // namespace poiengine
