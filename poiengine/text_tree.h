#pragma once
// The name, reading and keyword trees of both file versions.
//
//   tag             version  entry                        page                    room / refusal
//   "IDX3" "IDX4"   1        54: key 50, i32 value        4060, fixed, 75 entries  keeps 38 of 75
//   "IDX5"          1        30: key 26, i32 value        4088, fixed, 136         keeps 68 of 136
//   "IDX7" "IDX8"   2        key record (<= 51) + value   4096, slotted            > 113 free / <= 56
//   "IDX9"          2        key record (<= 27) + value   4096, slotted            > 65 free / <= 32
//
// Keys are normalised texts (text_key.h). The value is the record id; bit 31 marks an entry made
// for a proper suffix of the text, which turns a search for a text anywhere in a name into a
// prefix search. Entries are handled in the fixed layout (key field, value) in memory.
#include "poiengine/index_tree.h"
#include "poiengine/tree_members.h"

namespace poiengine {

extern const TreeLayout kName1Layout;     // "IDX3"
extern const TreeLayout kReading1Layout;  // "IDX4"
extern const TreeLayout kKeyword1Layout;  // "IDX5"
extern const TreeLayout kName2Layout;     // "IDX7"
extern const TreeLayout kReading2Layout;  // "IDX8"
extern const TreeLayout kKeyword2Layout;  // "IDX9"

inline constexpr uint32_t kSuffixBit = 0x80000000;
inline constexpr uint32_t kMatchExact = 1;
inline constexpr uint32_t kMatchBeginsWith = 2;

class TextTree : public IndexTree {
public:
    // ids: the file's record-id tree, where a matched record's attribute is looked up.
    TextTree(const TreeLayout& layout, CSDFile* file, const CSDAttribTable* attribs, RecordIdTree* ids)
        : IndexTree(layout, file, attribs), ids_(ids) {}

    uint32_t keyField() const { return layout().leafEntry - 4; }

    // Inserts the normalised text and, unless the engine runs in mode 6 and this is a version-2
    // tree, every proper suffix of it. An empty key inserts nothing.
    Result InsertText(const char* text, int32_t record);
    // Deletes the whole sequence whatever the mode; the first failure ends it.
    Result DeleteText(const char* text, int32_t record);
    // query: a normalised text; length: its bytes plus one. Mode in options bits 0-3.
    Result Search(const char* query, int32_t length, const SearchRequest& request);

protected:
    uint32_t searchStart(const TreeNode& leaf) const override;
    Result rangeTest(const uint8_t* entry) const override;
    const uint8_t* searchKey() const override { return key_.data(); }
    bool separatorPastQuery(const uint8_t* separator) const override;
    Result matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const override;

private:
    template <class Step>
    Result forEachKey(const char* text, int32_t record, bool wholeOnly, Step step);

    RecordIdTree* ids_;
    std::vector<uint8_t> key_;
    int32_t queryChars_ = 0;
    std::size_t queryBytes_ = 0;
    uint32_t mode_ = 0;
};

}  // namespace poiengine
