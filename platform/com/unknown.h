#pragma once
// The root interface and the reference-counting smart pointer.
//
// An interface is an abstract struct deriving from IUnknown (or another interface) that names its id:
//     struct IThing : com::IUnknown {
//         static constexpr com::IID iid = com::guid("{...}");
//         virtual com::HRESULT Frob(int32_t how) = 0;
//     };
// A dispinterface (members reached only through Invoke) derives from IDispatch and adds nothing
// but its iid.
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "torvekcom_export.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace com {

struct IUnknown {
    static constexpr IID iid = guid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID riid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

template <class I>
constexpr const IID& iidOf() {
    return I::iid;
}

// Owns one reference. Construction from a raw pointer adds a reference (the raw pointer was
// borrowed); Ptr::adopt takes over a reference the caller already owns (an out-parameter's).
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    Ptr(const Ptr& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U>&& o) noexcept : p_(o.detach()) {}
    ~Ptr() { reset(); }

    Ptr& operator=(const Ptr& o) {
        Ptr(o).swap(*this);
        return *this;
    }
    Ptr& operator=(Ptr&& o) noexcept {
        Ptr(std::move(o)).swap(*this);
        return *this;
    }
    Ptr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    static Ptr adopt(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Releases what is held and hands out the slot for an out-parameter.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(p_, nullptr); }
    // A new reference for an out-parameter; a null out gives E_POINTER.
    HRESULT copyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }

    // QueryInterface for another interface; null when it is not there.
    template <class U>
    Ptr<U> query() const {
        Ptr<U> r;
        if (p_) static_cast<IUnknown*>(p_)->QueryInterface(iidOf<U>(), r.putVoid());
        return r;
    }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.p_ == b.p_; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// Identity test: two pointers name one object when their IUnknowns are the same.
TORVEKCOM_EXPORT bool sameObject(IUnknown* a, IUnknown* b);

// The task allocator: memory that crosses a component boundary and the receiver frees.
// Allocation and reallocation answer null when out of memory (a failed reallocation leaves the
// block as it was).
TORVEKCOM_EXPORT void* CoTaskMemAlloc(std::size_t bytes);
TORVEKCOM_EXPORT void* CoTaskMemRealloc(void* p, std::size_t bytes);
TORVEKCOM_EXPORT void CoTaskMemFree(void* p);

// Counts one allocation against the calling thread's AllocationFailure scope (below); false when
// it is the one to fail. Allocators of the runtime call it before each allocation.
TORVEKCOM_EXPORT bool allocationMayProceed();

// A test seam for out-of-memory paths: while the scope lives, the n-th allocation (from 1) made on
// the thread that opened it fails as out of memory. Counted in one sequence: CoTaskMemAlloc,
// CoTaskMemRealloc and every BSTR allocation (bstr.h). Only that one allocation fails; other
// threads and the allocations after it are untouched. A test walks a builder's allocations by
// failing position 1, 2, ... until a run makes fewer allocations than the position asked for.
// Scopes nest on one thread: the inner one counts until it ends, then the outer one again.
// Position 0 fails nothing and only counts.
class TORVEKCOM_EXPORT AllocationFailure {
public:
    explicit AllocationFailure(uint64_t failAt);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Allocations counted so far (the failed one included).
    uint64_t allocations() const { return count_; }
    // Whether the chosen allocation has been reached (and failed).
    bool failed() const { return failAt_ != 0 && count_ >= failAt_; }

private:
    friend bool allocationMayProceed();
    uint64_t failAt_;
    uint64_t count_ = 0;
    AllocationFailure* outer_;
};

}  // namespace com
