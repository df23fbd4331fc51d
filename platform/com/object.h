#pragma once
// Implementing component classes.
//
//     class Spot : public com::Object<Spot, ISpot, ICoreBag> {
//     public:
//         int32_t longitude() const;
//         void setLongitude(int32_t);
//         static constexpr auto members = com::members(
//             com::property(19, "Longitude", &Spot::longitude, &Spot::setLongitude));
//     };
//     com::Ptr<Spot> s = com::make<Spot>();
//
// Object supplies reference counting, QueryInterface for the listed interfaces (and their bases),
// and, when one of them derives from IDispatch, IDispatch from the class's member table.
// A class derived from another component class lists its own extra interfaces with Derive:
//     class Polyline : public com::Derive<Polyline, MapObject, IPolyline> { ... };
// its member table extends the base class's (same dispatch ids are replaced).
#include "platform/com/class_info.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "torvekcom_export.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace com {

class DispatchTable;
struct ClassInfo;

// Live objects and server locks of the module that compiles this (every shared library has its own
// count, because symbols are hidden); a server's "can unload now" answers from it.
inline std::atomic<long>& moduleLockCount() {
    static std::atomic<long> count{0};
    return count;
}
inline void lockModule() { ++moduleLockCount(); }
inline void unlockModule() { --moduleLockCount(); }

// What every object shares, whatever its interfaces. Reference counts are atomic: objects may be
// handed between threads.
class ObjectRoot {
public:
    // The count is the one of the library that made the object; the destructor may run in another
    // library (the one that owns the vtable), so it gives back to the counter it took from.
    ObjectRoot() : lockCount_(&moduleLockCount()) { ++*lockCount_; }
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;
    virtual ~ObjectRoot() { --*lockCount_; }

    uint32_t addRefRoot() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t releaseRoot() {
        uint32_t n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) {
            refs_.store(1);  // guards against re-entry while tearing down
            finalRelease();
            delete this;
        }
        return n;
    }

    // Aggregation. An inner object's interfaces hand QueryInterface, AddRef and Release to the outer
    // object (which it does not hold a reference to: the outer owns the inner); the outer reaches
    // the inner itself through the non-delegating IUnknown, the only pointer that counts the inner.
    IUnknown* outerUnknown() const { return outer_; }
    IUnknown* nonDelegatingUnknown() { return &inner_; }
    // Set once, by a class factory, before the object is handed out.
    void aggregateInto(IUnknown* outer) { outer_ = outer; }
    HRESULT delegateQuery(REFIID riid, void** out) {
        return outer_ ? outer_->QueryInterface(riid, out) : queryRoot(riid, out);
    }
    uint32_t delegateAddRef() { return outer_ ? outer_->AddRef() : addRefRoot(); }
    uint32_t delegateRelease() { return outer_ ? outer_->Release() : releaseRoot(); }

    virtual HRESULT queryRoot(REFIID riid, void** out) = 0;
    // The object's identity (the IUnknown that QueryInterface(IID_IUnknown) gives).
    virtual IUnknown* identity() = 0;
    // The member table that IDispatch serves; null when the class lists none.
    virtual const DispatchTable* dispatchTable() const { return nullptr; }
    // The class's type information stand-in; null when the class declares none.
    virtual const ClassInfo* comClassInfo() const { return nullptr; }
    // The dispinterface the member table belongs to (GUID_NULL when none).
    virtual const IID& defaultDispatchIid() const { return GUID_NULL; }

protected:
    // Runs once when the last reference goes, before the destructor; references may still be taken
    // and dropped here.
    virtual void finalRelease() {}

private:
    // The inner object's own IUnknown: counts the inner object and answers IUnknown with itself.
    // Any other interface it hands out counts against the outer object, as every use of that
    // interface will (its AddRef and Release go there).
    class NonDelegatingUnknown final : public IUnknown {
    public:
        explicit NonDelegatingUnknown(ObjectRoot& root) : root_(root) {}
        HRESULT QueryInterface(REFIID riid, void** out) override {
            if (!out) return E_POINTER;
            if (riid == IUnknown::iid) {
                *out = static_cast<IUnknown*>(this);
                root_.addRefRoot();
                return S_OK;
            }
            HRESULT hr = root_.queryRoot(riid, out);
            if (SUCCEEDED(hr) && root_.outer_) {
                root_.outer_->AddRef();
                root_.releaseRoot();
            }
            return hr;
        }
        uint32_t AddRef() override { return root_.addRefRoot(); }
        uint32_t Release() override { return root_.releaseRoot(); }

    private:
        ObjectRoot& root_;
    };

    std::atomic<long>* lockCount_;
    std::atomic<uint32_t> refs_{1};
    IUnknown* outer_ = nullptr;
    NonDelegatingUnknown inner_{*this};
};

// A new object with one reference, owned by the returned pointer.
template <class T, class... A>
Ptr<T> make(A&&... args) {
    return Ptr<T>::adopt(new T(std::forward<A>(args)...));
}

// ---- interface matching ---------------------------------------------------------------------------

namespace detail {

template <class C>
concept HasMemberVariable = requires { C::members; } && !requires { C::members(); };
template <class C>
concept HasMemberFunction = requires { C::members(); };
template <class C>
concept HasMembers = HasMemberVariable<C> || HasMemberFunction<C>;
template <class C>
concept HasClassInfo = requires { C::classInfo; };

template <class I>
concept HasBaseInterface = requires { typename I::base_interface; };

// Does interface I (or one of its declared bases) answer riid? IDispatch is recognised by type.
template <class I>
bool answers(REFIID riid) {
    if (riid == I::iid) return true;
    if constexpr (std::is_base_of_v<IDispatch, I>) {
        if (riid == IDispatch::iid) return true;
    }
    if constexpr (HasBaseInterface<I>) {
        return answers<typename I::base_interface>(riid);
    }
    return false;
}

// A mix-in that implements an interface names it as interface_type; a plain interface is itself.
template <class I>
struct InterfaceOfT {
    using type = I;
};
template <class I>
    requires requires { typename I::interface_type; }
struct InterfaceOfT<I> {
    using type = typename I::interface_type;
};
template <class I>
using InterfaceOf = typename InterfaceOfT<I>::type;

// Pointer to interface I of obj when I answers riid, else null.
template <class I, class Self>
void* interfaceFor(Self* obj, REFIID riid) {
    using Iface = InterfaceOf<I>;
    if (!answers<Iface>(riid)) return nullptr;
    return static_cast<Iface*>(static_cast<I*>(obj));
}

// Was the static member declared by Derived itself, not inherited from Base?
template <class Derived, class Base>
bool ownMembers() {
    if constexpr (!HasMembers<Derived>) {
        return false;
    } else if constexpr (!HasMembers<Base>) {
        return true;
    } else if constexpr (HasMemberFunction<Derived>) {
        return &Derived::members != &Base::members;
    } else {
        return static_cast<const void*>(&Derived::members) != static_cast<const void*>(&Base::members);
    }
}

template <class... Is>
constexpr bool anyDispatch = (std::is_base_of_v<IDispatch, Is> || ...);

template <class First, class... Rest>
struct FirstOf {
    using type = First;
};

template <class I, class... Rest>
constexpr const IID& firstDispatchIid() {
    if constexpr (std::is_base_of_v<IDispatch, I>) {
        if constexpr (requires { I::dispatch_iid; })
            return I::dispatch_iid;
        else
            return I::iid;
    } else if constexpr (sizeof...(Rest) > 0) {
        return firstDispatchIid<Rest...>();
    } else {
        return GUID_NULL;
    }
}



}  // namespace detail

// Dispatch-related entry points used by the interface layer below (defined in dispatch_impl.cpp).
TORVEKCOM_EXPORT HRESULT dispatchGetTypeInfoCount(ObjectRoot& self, uint32_t* count);
TORVEKCOM_EXPORT HRESULT dispatchGetTypeInfo(ObjectRoot& self, uint32_t index, ITypeInfo** out);
TORVEKCOM_EXPORT HRESULT dispatchGetIDsOfNames(ObjectRoot& self, REFIID riid, const char* const* names,
                                               uint32_t count, DISPID* ids);
TORVEKCOM_EXPORT HRESULT dispatchInvoke(ObjectRoot& self, DISPID id, REFIID riid, uint16_t flags,
                                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                        uint32_t* argErr);

namespace detail {

// Interfaces, plus IDispatch served from the member table when one of them is a dispinterface.
template <bool WithDispatch, class... Is>
class InterfaceLayer : public ObjectRoot, public Is... {};

template <class... Is>
class InterfaceLayer<true, Is...> : public ObjectRoot, public Is... {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override { return dispatchGetTypeInfoCount(*this, count); }
    HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** out) override {
        return dispatchGetTypeInfo(*this, index, out);
    }
    HRESULT GetIDsOfNames(REFIID riid, const char* const* names, uint32_t count, LCID, DISPID* ids) override {
        return dispatchGetIDsOfNames(*this, riid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, uint32_t* argErr) override {
        return dispatchInvoke(*this, id, riid, flags, params, result, excepInfo, argErr);
    }
};

}  // namespace detail

template <class C>
const DispatchTable& dispatchTableOf(const DispatchTable* base);

template <class Derived, class... Is>
class Object : public detail::InterfaceLayer<detail::anyDispatch<Is...>, Is...> {
    using First = typename detail::FirstOf<Is...>::type;

public:
    HRESULT QueryInterface(REFIID riid, void** out) override { return this->delegateQuery(riid, out); }
    uint32_t AddRef() override { return this->delegateAddRef(); }
    uint32_t Release() override { return this->delegateRelease(); }

    HRESULT queryRoot(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IUnknown::iid) {
            *out = identity();
        } else {
            if (riid == IDispatch::iid) {
                *out = dispatchPointer();
            } else {
                ((*out == nullptr ? (void)(*out = detail::interfaceFor<Is>(this, riid)) : (void)0), ...);
            }
        }
        if (!*out) return E_NOINTERFACE;
        this->addRefRoot();
        return S_OK;
    }
    IUnknown* identity() override { return static_cast<IUnknown*>(static_cast<First*>(this)); }
    // Mix-ins (connection points, class info, ...) reach the object through this.
    virtual ObjectRoot& objectRoot() { return *this; }

    const DispatchTable* dispatchTable() const override {
        if constexpr (detail::HasMembers<Derived>)
            return &dispatchTableOf<Derived>(nullptr);
        else
            return nullptr;
    }
    const ClassInfo* comClassInfo() const override {
        if constexpr (detail::HasClassInfo<Derived>)
            return &Derived::classInfo;
        else
            return nullptr;
    }
    const IID& defaultDispatchIid() const override { return detail::firstDispatchIid<Is...>(); }

    // This object as one of its interfaces, without a new reference.
    template <class I>
    I* as() {
        return static_cast<I*>(this);
    }

private:
    IDispatch* dispatchPointer() {
        IDispatch* d = nullptr;
        ((d == nullptr && std::is_base_of_v<IDispatch, Is> ? (void)(d = dispatchOf<Is>()) : (void)0), ...);
        return d;
    }
    template <class I>
    IDispatch* dispatchOf() {
        if constexpr (std::is_base_of_v<IDispatch, I>)
            return static_cast<IDispatch*>(static_cast<I*>(this));
        else
            return nullptr;
    }
};

// A component class derived from another one, adding interfaces and members.
template <class Derived, class Base, class... Extra>
class Derive : public Base, public Extra... {
public:
    using Base::Base;

    HRESULT QueryInterface(REFIID riid, void** out) override { return this->delegateQuery(riid, out); }
    uint32_t AddRef() override { return this->delegateAddRef(); }
    uint32_t Release() override { return this->delegateRelease(); }

    HRESULT queryRoot(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid != IUnknown::iid && riid != IDispatch::iid) {
            ((*out == nullptr ? (void)(*out = detail::interfaceFor<Extra>(this, riid)) : (void)0), ...);
            if (*out) {
                this->addRefRoot();
                return S_OK;
            }
        }
        return Base::queryRoot(riid, out);
    }
    ObjectRoot& objectRoot() override { return *this; }
    const DispatchTable* dispatchTable() const override {
        // A derived class without a member table of its own serves its base's.
        if constexpr (detail::HasMembers<Derived>) {
            if (detail::ownMembers<Derived, Base>()) return &dispatchTableOf<Derived>(Base::dispatchTable());
        }
        return Base::dispatchTable();
    }
    const ClassInfo* comClassInfo() const override {
        if constexpr (detail::HasClassInfo<Derived>) {
            if constexpr (detail::HasClassInfo<Base>) {
                if (&Derived::classInfo == &Base::classInfo) return Base::comClassInfo();
            }
            return &Derived::classInfo;
        } else {
            return Base::comClassInfo();
        }
    }
};

}  // namespace com

#include "platform/com/members.h"
