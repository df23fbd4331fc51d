#pragma once
// IEnumVARIANT over the collections of the object model. CEnumBase answers E_NOTIMPL to
// everything; CEnumCollection is the shared core of the enumerators over a dispatch array
// (CEnumArray), an object array and a point array:
//  - the enumerator holds one reference on its collection while it is set (SetDispatchArray
//    takes it, Destruct gives it back; final release and destruction run Destruct);
//  - the cursor is -1 without a collection, 0 after Reset, and may run past the end with Skip;
//  - Next(1) gives the element at the cursor as VT_DISPATCH and moves the cursor by one (S_FALSE
//    once it passes the end); Next(n) for any other n gives up to n elements, one per variant,
//    moves the cursor by the number given and answers S_FALSE when fewer than n came. The output
//    variants must be initialised: what they held is cleared first.
// A derived enumerator names its collection and says how to count and reach its elements:
//     class CEnumArray : public CEnumCollection<CEnumArray, CDispatchArray> {
//         static int32_t countOf(CDispatchArray& a);
//         static com::IDispatch* elementOf(CDispatchArray& a, int32_t i);   // no reference added
//     };
#include "geostore/model/cmd_target.h"
#include "geostore/model/dispatch_array.h"
#include "geostore_export.h"
#include "platform/com/enumerators.h"
#include "platform/com/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

class GEOSTORE_EXPORT CEnumBase : public com::Derive<CEnumBase, CSafeCmdTarget, com::IEnumVARIANT> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CEnumBase() = default;
    com::HRESULT Next(uint32_t count, com::VARIANT* items, uint32_t* fetched) override;
    com::HRESULT Skip(uint32_t count) override;
    com::HRESULT Reset() override;
    com::HRESULT Clone(com::IEnumVARIANT** out) override;
};

template <class Derived, class Collection>
class CEnumCollection : public CEnumBase {
public:
    CEnumCollection() = default;
    ~CEnumCollection() override { Destruct(); }

    // Releases the previous collection, holds the new one and resets the cursor.
    virtual void SetDispatchArray(Collection* collection) {
        Destruct();
        array_ = com::Ptr<Collection>(collection);
        Reset();
    }
    // The collection, without a new reference.
    virtual Collection* GetDispatchArray() const { return array_.get(); }
    virtual void SetIndex(int32_t index) { index_ = index; }
    virtual int32_t GetIndex() const { return index_; }

    // Lets go of the collection; the cursor becomes -1.
    void Destruct() {
        array_ = nullptr;
        index_ = -1;
    }

    com::HRESULT Next(uint32_t count, com::VARIANT* items, uint32_t* fetched) override {
        if (!items) return com::E_INVALIDARG;
        uint32_t got = 0;
        const int32_t size = array_ ? Derived::countOf(*array_) : 0;
        if (count == 1) {
            if (array_ && index_ >= 0 && index_ < size) {
                putElement(items[0], index_);
                got = 1;
            }
            if (fetched) *fetched = got;
            return Skip(1);
        }
        while (got < count && array_ && index_ >= 0 && index_ < size) {
            putElement(items[got], index_);
            ++got;
            ++index_;
        }
        if (fetched) *fetched = got;
        return got == count ? com::S_OK : com::S_FALSE;
    }
    com::HRESULT Skip(uint32_t count) override {
        const int64_t moved = std::min<int64_t>(int64_t{index_} + count, std::numeric_limits<int32_t>::max());
        index_ = static_cast<int32_t>(moved);
        const int32_t size = array_ ? Derived::countOf(*array_) : 0;
        return index_ > size ? com::S_FALSE : com::S_OK;
    }
    com::HRESULT Reset() override {
        SetIndex(0);
        return com::S_OK;
    }
    com::HRESULT Clone(com::IEnumVARIANT** out) override {
        if (!out) return com::E_INVALIDARG;
        *out = nullptr;
        try {
            com::Ptr<Derived> copy = com::make<Derived>();
            copy->SetDispatchArray(array_.get());
            copy->SetIndex(index_);
            *out = static_cast<com::IEnumVARIANT*>(copy.detach());
            return com::S_OK;
        } catch (...) {
            return com::E_OUTOFMEMORY;
        }
    }

protected:
    void finalRelease() override { Destruct(); }

private:
    void putElement(com::VARIANT& v, int32_t index) {
        com::VariantClear(&v);
        com::IDispatch* element = Derived::elementOf(*array_, index);
        if (element) element->AddRef();
        v.vt = com::VT_DISPATCH;
        v.pdispVal = element;
    }

    com::Ptr<Collection> array_;
    int32_t index_ = -1;
};

class GEOSTORE_EXPORT CEnumArray : public CEnumCollection<CEnumArray, CDispatchArray> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static int32_t countOf(CDispatchArray& a) { return a.GetCount(); }
    static com::IDispatch* elementOf(CDispatchArray& a, int32_t index) { return a[index]; }
};
