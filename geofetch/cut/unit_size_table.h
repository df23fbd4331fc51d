#pragma once
// The unit-size table of a map ("MPSZ"): which tables and raster classes a cut-out keeps, and
// the size of every parent unit record, with a selection mark per record. A cut-out marks the
// units it takes and writes the table with its marks as "table.lst" beside the new map file.
//
// Layout (big-endian):
//
//   offset           width   field
//   0                u32     N, number of table tags
//   4                4 x N   the tags of the tables a cut-out copies (the class tables)
//   4 + 4N           u32     M, number of kept raster classes (the block classes)
//   8 + 4N           4 x M   the raster class numbers a cut-out keeps
//   8 + 4N + 4M      u16     word A (copied into the cut-out's unit table)
//   10 + 4N + 4M     u16     word B (likewise)
//   12 + 4N + 4M     u16     word C, the zero word, must be 0
//   14 + 4N + 4M     5 x u16 entry counts of groups 0 to 4
//   24 + 4N + 4M     16 each the entries of group 0, then groups 1 to 4:
//                            +0 i32 unit x, +4 i32 unit y (cells of the parent unit code),
//                            +8 u16 group, +10 u16 selection word (1 selected, 0 not; the
//                            installer counts the units that use a record in it),
//                            +12 u32 size of the parent record in 8-byte pages
//
// Maps of the older layout (magic "Torvek") carry two more bytes just before the zero word and
// give the table 40 bytes short in their directory: loading reads those 40 bytes as far as the
// file has them and drops the two bytes, so the buffer always has the layout above.
//
// Counts and lengths are checked against the bytes read; a table whose entries do not fit does
// not load.
#include "geofetch_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TKCtlCore;
class CTKUnitCode;

class GEOFETCH_EXPORT CUnitSizeTable {
public:
    static constexpr int kGroups = 5;
    static constexpr size_t kEntryBytes = 16;
    // Marking flags of MarkUnit (and of the cut-out's FlagMask).
    static constexpr int32_t kMarkItself = 2;
    static constexpr int32_t kMarkAncestors = 4;
    static constexpr int32_t kMarkDescendants = 8;

    CUnitSizeTable() = default;
    CUnitSizeTable(const CUnitSizeTable&) = delete;
    CUnitSizeTable& operator=(const CUnitSizeTable&) = delete;

    // Binds the map-file control the table is read through (not owned). Only its table directory
    // is used; the table's file is opened by the table itself.
    void SetControl(TKCtlCore* control) { control_ = control; }
    // Reads the table from the map; false when the map has none or it is damaged (the table is
    // then empty).
    bool Load();
    // Takes a table as Write put it out (a "table.lst"); false when it is damaged or its word C
    // is not 0 (the table is then empty).
    bool LoadBytes(std::vector<uint8_t> bytes);
    void Free();
    // Writes the table bytes with their marks to a file (replaced as a whole, never left half
    // written); false when the table is empty or the file cannot be written.
    bool Write(const std::string& path) const;

    // The record size in bytes of the unit (x, y) of the group the mask names (its first bit
    // among 0x10000, 0x100000, 0x1000000, 0x10000000); 0 when not listed.
    int64_t GetUnitDataSize(int32_t x, int32_t y, uint32_t mask) const;
    // Sets (or clears) the selection of a unit of levels 2, 6 or 10 and, by the flags, of its
    // ancestors and descendants.
    void MarkUnit(const CTKUnitCode& unit, bool select, int32_t flags);
    // Bytes of the cut-out's map file: 2,048 + 8 x (pages of the selected records) + the bytes of
    // the tables it copies.
    int64_t GetChildSize() const;
    // GetChildSize plus the pages of the records whose selection word has bit 0 set.
    int64_t GetDiskSpace() const;

    bool IsLoaded() const { return !bytes_.empty(); }
    // The table bytes as a write puts them out.
    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    const std::string& GetFilePath() const { return path_; }
    int GetCount(int group) const { return counts_[group]; }
    // Selection word and size (pages) of the i-th entry of a group.
    uint16_t GetSelection(int group, int i) const;
    uint32_t GetPages(int group, int i) const;
    int32_t GetEntryX(int group, int i) const;
    int32_t GetEntryY(int group, int i) const;
    const std::vector<uint32_t>& GetTableTags() const { return tags_; }
    // The block classes (the raster class list) and the words A and B; C is 0 in a loaded table.
    const std::vector<uint32_t>& GetBlockClasses() const { return blockClasses_; }
    uint16_t GetWordA() const { return wordA_; }
    uint16_t GetWordB() const { return wordB_; }
    // The entry of the unit (x, y) in a group, -1 when not listed.
    int FindEntry(int group, int32_t x, int32_t y) const { return find(group, x, y); }
    // The group whose records a scale mask names (0x100000 2, 0x1000000 3, 0x10000000 4; the
    // first bit among the groups' masks), -1 for none.
    static int GroupOfMask(uint32_t mask);
    // Sets the selection word of an entry, or adds 1 to it as a use count (kept at 0xFFFF).
    void SetSelection(int group, int i, uint16_t value);
    void AddUse(int group, int i);

private:
    uint8_t* entry(int group, int i) { return bytes_.data() + groupStart_[group] + kEntryBytes * size_t(i); }
    const uint8_t* entry(int group, int i) const {
        return bytes_.data() + groupStart_[group] + kEntryBytes * size_t(i);
    }
    // Index of the first entry of the group at (x, y), -1 when none.
    int find(int group, int32_t x, int32_t y) const;
    bool parse(std::vector<uint8_t> bytes, bool older);
    template <class F>
    void forEachEntry(F&& f) const;

    std::vector<uint8_t> bytes_;
    TKCtlCore* control_ = nullptr;
    std::string path_;
    std::vector<uint32_t> tags_;
    std::vector<uint32_t> blockClasses_;
    uint16_t wordA_ = 0;
    uint16_t wordB_ = 0;
    int counts_[kGroups] = {};
    size_t groupStart_[kGroups] = {};
    // First entry of each (x, y) per group: marking a level-2 unit with its descendants visits
    // tens of thousands of codes.
    std::unordered_map<uint64_t, int> index_[kGroups];
};
