#pragma once
// The spot directory container as every user of a directory sees it: the directory plug-ins
// implement it, the history writer here and the hosts above read it. Declared once, at the lowest
// folder that reads it, so that the directories above include it from here.
//
// OBJECTPATH keeps its natural 64-bit layout: cbSize is sizeof(OBJECTPATH), never the 32 of the
// 32-bit record. Records and the arrays of them handed out by EnumObjectPath and GetObjectPath are
// task-allocator memory that the receiver frees: Name with SysFreeString, ID with VariantClear,
// the record and then the array with CoTaskMemFree (FreeObjectPath, ObjectPathArray).
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <utility>

namespace spotdir {

struct OBJECTPATH {
    uint32_t cbSize;     // sizeof(OBJECTPATH)
    int32_t Attribute;   // 5 a container, 4 a spot
    com::BSTR Name;      // display name
    int32_t Order;       // display position within one listing
    com::VARIANT ID;     // the entry's identity (VT_BSTR), VT_EMPTY for a root
};

inline constexpr uint32_t kObjectPathSize = sizeof(OBJECTPATH);
inline constexpr int32_t kObjectPathContainer = 5;
inline constexpr int32_t kObjectPathSpot = 4;

// A custom interface (three IUnknown slots, then these in this order); every method answers an
// HRESULT, and a failed one is a failure whatever the out-parameters hold.
struct ISpotContainer : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6EDA5020-6E10-11D2-BBA0-0000F8778BB6}");
    virtual com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) = 0;
    virtual com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) = 0;
    virtual com::HRESULT GetObjectPath(OBJECTPATH** ppObjectPath) = 0;
    virtual com::HRESULT get_Count(int32_t* plCount) = 0;
    // An array of plCount record pointers; a null array with a count of 0 when there are none.
    virtual com::HRESULT EnumObjectPath(OBJECTPATH*** pppObjectPath, int32_t* plCount) = 0;
    virtual com::HRESULT GetObject(OBJECTPATH* pObjectPath, com::IUnknown** ppObject) = 0;
    virtual com::HRESULT GetParent(ISpotContainer** ppParentSpotContainer) = 0;
    virtual com::HRESULT LinkParent(ISpotContainer* pParentSpotContainer, OBJECTPATH* pObjectPath) = 0;
    virtual com::HRESULT Refresh() = 0;
};

// Empties a record the receiver owns: Name freed, ID cleared. A record whose cbSize is not
// kObjectPathSize is foreign (a layout this build does not know) and is left alone: false. A null
// record and a cleared one give true.
inline bool ClearObjectPath(OBJECTPATH* path) {
    if (!path) return true;
    if (path->cbSize != kObjectPathSize) return false;
    com::SysFreeString(path->Name);
    path->Name = nullptr;
    return com::SUCCEEDED(com::VariantClear(&path->ID));
}

// Frees one record the receiver owns, with what it holds, and answers true; null is ignored (true).
// A foreign record (see ClearObjectPath) is neither cleared nor freed: false.
inline bool FreeObjectPath(OBJECTPATH* path) {
    if (!path) return true;
    if (!ClearObjectPath(path)) return false;
    com::CoTaskMemFree(path);
    return true;
}

// Owns what EnumObjectPath handed out and frees every record, then the array, however the walk
// over it ends.
class ObjectPathArray {
public:
    ObjectPathArray() = default;
    ObjectPathArray(const ObjectPathArray&) = delete;
    ObjectPathArray& operator=(const ObjectPathArray&) = delete;
    ~ObjectPathArray() { reset(); }

    // The slots for EnumObjectPath; whatever was held is freed first.
    OBJECTPATH*** array() {
        reset();
        return &paths_;
    }
    int32_t* count() { return &count_; }

    // The records actually there: a null array holds none, whatever the count says.
    int32_t size() const { return paths_ && count_ > 0 ? count_ : 0; }
    OBJECTPATH* operator[](int32_t i) const { return paths_[i]; }

    void reset() {
        if (paths_) {
            for (int32_t i = 0; i < count_; ++i) FreeObjectPath(paths_[i]);
            com::CoTaskMemFree(paths_);
        }
        paths_ = nullptr;
        count_ = 0;
    }

private:
    OBJECTPATH** paths_ = nullptr;
    int32_t count_ = 0;
};

}  // namespace spotdir
