#pragma once
// An array of automation objects that owns one reference on each element (the map display
// control builds its spot collections on it). Indices are 0-based.
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <cstdint>
#include <vector>

class GEOSTORE_EXPORT CDispatchArray : public com::Derive<CDispatchArray, CAnalyzableCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CDispatchArray() = default;
    ~CDispatchArray() override;

    int32_t GetSize() const { return static_cast<int32_t>(items_.size()); }
    virtual int32_t GetCount() const { return GetSize(); }
    bool IsEmpty() const { return items_.empty(); }

    // Appends with one added reference; -1 (nothing added) for null.
    int32_t InternalAdd(com::IDispatch* item);
    // Inserts the pointer count times at index (clamped to the end), one reference per copy.
    void InsertAt(int32_t index, com::IDispatch* item, int32_t count = 1);
    // Releases count elements from index on and closes the gap.
    void RemoveAt(int32_t index, int32_t count = 1);
    // Releases and removes every element, first element first.
    void RemoveAll();
    // The element with one reference added for the caller (null out of range).
    com::IDispatch* GetAt(int32_t index) const;
    com::IDispatch* operator[](int32_t index) const { return GetAt(index); }
    // The slot itself; no reference is added. Writing through it bypasses the reference rules:
    // use SetAt to replace an element.
    com::IDispatch*& operator[](int32_t index) { return items_.at(static_cast<std::size_t>(index)); }
    // Releases the old element and stores the new one with a reference of its own.
    void SetAt(int32_t index, com::IDispatch* item);
    // Index of the first element that is this very pointer; -1 when absent.
    int32_t Find(com::IDispatch* item) const;

    // The element count, then each element as an object variant. Loading re-creates objects only
    // of the archivable classes; variants that are not objects are read and dropped.
    void Serialize(framework::Archive& ar) override;

protected:
    void finalRelease() override;

private:
    std::vector<com::IDispatch*> items_;
};
