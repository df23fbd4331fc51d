#pragma once
// Record-id lists and search filters.
//
// CSDList is a sorted, duplicate-free set of 32-bit record ids walked by 1-based index. Its
// capacity is counted in bytes and moves in steps of 32768 (8192 ids), as callers that compare
// capacities expect. CSDSubList filters attribute ids by prefecture code and by attribute id.
#include "poiengine/result_codes.h"
#include "poiengine_export.h"

#include <cstdint>
#include <vector>

class POIENGINE_EXPORT CSDList {
public:
    static constexpr int32_t kStepBytes = 32768;

    CSDList();
    CSDList(const CSDList& other);
    // A list whose copy cannot get memory keeps its old ids.
    CSDList& operator=(const CSDList& other);

    // 0, also for an id already present; 40 when the list cannot grow; 255 without a block.
    int32_t AddList(uint32_t id);
    // 1-based; 91 when the index is 0 or past the end.
    int32_t DeleteList(int32_t index);
    // 1-based; 0 when the index is 0 or past the end.
    uint32_t GetRecordID(int32_t index) const;
    int32_t GetNumOfList() const { return static_cast<int32_t>(ids_.size()); }
    // Adds the ids of a and of b (Or) or the ids present in both (And) to this list.
    CSDList& Or(const CSDList& a, const CSDList& b);
    CSDList& And(const CSDList& a, const CSDList& b);

    int32_t capacityBytes() const { return capacity_; }
    const std::vector<uint32_t>& ids() const { return ids_; }
    // Adds an ascending run of ids at once (the merge of searches); same result as AddList each.
    int32_t addSorted(const std::vector<uint32_t>& ascending);
    void clear();

private:
    int32_t mergeIn(const std::vector<uint32_t>& ascending);

    int32_t capacity_ = kStepBytes;
    bool hasBlock_ = true;
    std::vector<uint32_t> ids_;
};

class POIENGINE_EXPORT CSDSubList {
public:
    static constexpr int kMaxPrefectures = 47;
    static constexpr int kMaxAttribs = 8192;

    // A value with any of bits 24-29 set is a prefecture code (1 above 47, 90 when full); any
    // other value an attribute id, kept as value & 0xC0FFFFFF (90 when full).
    int32_t AddList(uint32_t value);
    // 91 when the chosen set is empty; a value not held changes nothing.
    int32_t DeleteList(uint32_t value);
    // True when (no prefecture codes, or the id's code is held) and (no attribute ids, or the
    // id's slot and number are held).
    bool MatchAttrib(uint32_t attribId) const;

    int32_t prefectureCount() const { return static_cast<int32_t>(prefectures_.size()); }
    int32_t attribCount() const { return static_cast<int32_t>(attribs_.size()); }

private:
    std::vector<uint32_t> prefectures_;  // code << 24, ascending
    std::vector<uint32_t> attribs_;      // id & 0xC0FFFFFF, ascending
};
