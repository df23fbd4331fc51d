#pragma once
// CObjectPathSet: the entries of one container listing as the directory controls keep them, one
// record per ID text, walked in ascending Order.
//
// The key of a record is its ID converted to text (the runtime's VARIANT conversion, UTF-8),
// compared byte-wise: distinct IDs give distinct keys, whatever characters they hold. Records of
// equal Order are walked in key order. The set owns its records; those that First and Next return
// stay the set's and stay valid until the set is cleared or destroyed.
#include "uicontrols/spotpick/object_path.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dirclient {

class CObjectPathSet {
public:
    CObjectPathSet() = default;
    CObjectPathSet(const CObjectPathSet&) = delete;
    CObjectPathSet& operator=(const CObjectPathSet&) = delete;
    ~CObjectPathSet();

    // Empties the set, then adds a duplicate of every non-null entry of the array; with `freeArray`
    // the array and its records are freed afterwards (FreeObjectPathArray). A count of 0 succeeds
    // without touching the array; a null array or a negative count fails, freeing nothing.
    bool Fill(OBJECTPATH** array, int32_t count, bool freeArray);

    // Takes the record under the text of its ID and answers true. A record whose key is already
    // there, or whose ID has no text form, is freed (false). A null or foreign record is not taken
    // (false; it stays the caller's).
    bool Add(OBJECTPATH* record);

    // Starts a walk in ascending Order: the first record, or null for an empty set.
    OBJECTPATH* First();
    // The next record of the walk; null after the last one and before any First.
    OBJECTPATH* Next();

    // A new task-memory array of duplicates in key order, for FreeObjectPathArray; *count its
    // length. Null (and a count of 0) for an empty set, or when memory runs out (nothing is left
    // allocated then).
    OBJECTPATH** ExportArray(int32_t* count) const;

    // Frees every record; a walk in progress ends.
    void clear();

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

private:
    std::map<std::string, OBJECTPATH*> records_;
    std::vector<OBJECTPATH*> walk_;
    std::size_t cursor_ = 0;
};

}  // namespace dirclient
