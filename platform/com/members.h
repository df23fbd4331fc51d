/*
 * Turns pointers to member functions and data members into calls that can be made by dispatch id.
 * A tuple of typed descriptors becomes a DispatchTable whose entries hold the descriptor's address
 * and an invoke function instantiated for its type; a call through an entry casts both the
 * descriptor and the object back. For functions, callBound then makes one binder per parameter,
 * binds the arguments, calls, and writes out-arguments back. Descriptors must live as long as the
 * table that points at them, and the object must really be of the class the table was built for.
 */
#pragma once
// Member tables: how a component class lists its automation members, and the glue that unpacks
// Invoke's arguments into plain C++ calls.
//
//   com::property(id, "Name", &C::getter)                 read-only property
//   com::property(id, "Name", &C::getter, &C::setter)     read-write property
//   com::field(id, "Name", &C::dataMember)                read-write property over a data member
//   com::method(id, "Name", &C::function)                 method
// The functions may belong to the class or to any of its bases (the control framework's stock
// rows list ControlCore's functions this way).
//
// Parameter types: bool, the integer types, float, double, CY, com::Date, enums (as I4),
// std::string and std::string_view (a null BSTR gives ""), Bstr (null kept), Variant or
// const VARIANT& (anything, a left-out optional argument arrives as Variant::missing()),
// SafeArray, Ptr<IDispatch>, Ptr<IUnknown>, Ptr<AnyInterface> (by QueryInterface),
// std::optional<T> for optional arguments, T& for out and in/out arguments (the caller passes a
// by-reference variant), T* for optional out arguments, VARIANT* / Variant* for raw in/out access,
// and a single const DISPPARAMS& for raw access to every argument.
// Return types: void or any of the value types above. Errors: throw OleException or
// DispatchException; the caller receives DISP_E_EXCEPTION with the EXCEPINFO filled.
#include "platform/com/object.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace com {

enum class MemberKind : uint8_t { Method, Property };

using MemberInvoker = HRESULT (*)(const void* desc, ObjectRoot& self, uint16_t flags, DISPPARAMS& params,
                                  VARIANT* result, uint32_t* argErr);

// One member with its descriptor's type erased. invoke casts desc back without a check, so the two
// must come from the same entryOf call.
struct MemberEntry {
    DISPID id = DISPID_UNKNOWN;
    std::string_view name;
    MemberKind kind = MemberKind::Method;
    // entryOf sets this for methods too; kind is what tells a method from a property.
    bool canGet = false;
    bool canPut = false;
    uint16_t paramCount = 0;  // of the method, or of the getter (index arguments)
    const void* desc = nullptr;
    MemberInvoker invoke = nullptr;
};

class TORVEKCOM_EXPORT DispatchTable {
public:
    // Entries of `own` replace entries of `base` with the same dispatch id.
    DispatchTable(const DispatchTable* base, std::vector<MemberEntry> own);
    const MemberEntry* find(DISPID id) const;
    // Without regard to letter case.
    const MemberEntry* findName(std::string_view name) const;
    // The span looks into the table's own vector, so it must not outlive the table.
    std::span<const MemberEntry> entries() const { return entries_; }

private:
    std::vector<MemberEntry> entries_;  // in dispatch id order
};

// ---- descriptors ----------------------------------------------------------------------------------

template <class G, class S>
struct PropertyDesc {
    DISPID id;
    // Only the pointer is kept, and the view in MemberEntry refers to the same characters, so pass
    // a literal or other text that outlives the table.
    const char* name;
    G get;
    // Of type nullptr_t for a read-only property, so the descriptor's type alone tells
    // invokeProperty at compile time that there is no setter.
    S put;
};
template <class F>
struct MethodDesc {
    DISPID id;
    const char* name;
    F fn;
};
template <class M>
struct FieldDesc {
    DISPID id;
    const char* name;
    M field;
};

template <class G>
constexpr PropertyDesc<G, std::nullptr_t> property(DISPID id, const char* name, G get) {
    return {id, name, get, nullptr};
}
template <class G, class S>
constexpr PropertyDesc<G, S> property(DISPID id, const char* name, G get, S put) {
    return {id, name, get, put};
}
template <class F>
constexpr MethodDesc<F> method(DISPID id, const char* name, F fn) {
    return {id, name, fn};
}
template <class M>
constexpr FieldDesc<M> field(DISPID id, const char* name, M member) {
    return {id, name, member};
}
// Each descriptor keeps its own type in the tuple, which lets entryOf choose the matching overload
// for it later.
template <class... D>
constexpr std::tuple<D...> members(D... d) {
    return std::tuple<D...>(d...);
}

// ---- value conversions ----------------------------------------------------------------------------

namespace detail {

template <class T>
struct IsPtr : std::false_type {};
template <class T>
struct IsPtr<Ptr<T>> : std::true_type {
    using element = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using element = T;
};

TORVEKCOM_EXPORT HRESULT changeTo(const VARIANT& from, VARTYPE vt, Variant& out);
// Stores value into what a by-reference variant points at, converting to its type.
TORVEKCOM_EXPORT HRESULT storeByRef(VARIANT& target, Variant&& value);
TORVEKCOM_EXPORT Variant objectVariant(IUnknown* p, bool asDispatch);

// The variant type that carries V as a plain number, date or currency. VT_EMPTY marks the types
// that are none of these and need a branch of their own in fromVariant; an enum travels as I4
// whatever its underlying type.
template <class V>
constexpr VARTYPE scalarVt() {
    if constexpr (std::is_same_v<V, bool>) return VT_BOOL;
    else if constexpr (std::is_enum_v<V>) return VT_I4;
    else if constexpr (std::is_same_v<V, int8_t> || std::is_same_v<V, char>) return VT_I1;
    else if constexpr (std::is_same_v<V, uint8_t>) return VT_UI1;
    else if constexpr (std::is_same_v<V, int16_t>) return VT_I2;
    else if constexpr (std::is_same_v<V, uint16_t>) return VT_UI2;
    else if constexpr (std::is_same_v<V, int32_t>) return VT_I4;
    else if constexpr (std::is_same_v<V, uint32_t>) return VT_UI4;
    else if constexpr (std::is_same_v<V, int64_t>) return VT_I8;
    else if constexpr (std::is_same_v<V, uint64_t>) return VT_UI8;
    else if constexpr (std::is_same_v<V, float>) return VT_R4;
    else if constexpr (std::is_same_v<V, double>) return VT_R8;
    else if constexpr (std::is_same_v<V, CY>) return VT_CY;
    else if constexpr (std::is_same_v<V, Date>) return VT_DATE;
    else return VT_EMPTY;
}

template <class V>
constexpr bool isScalar = scalarVt<V>() != VT_EMPTY;

// Reads an argument (by-reference or not) as V.
template <class V>
HRESULT fromVariant(const VARIANT& arg, V& out) {
    // Once converted, integers and floating-point values are read by copying the first sizeof(V)
    // bytes of the variant's union, where its members all begin: 2 bytes for an int16_t, 8 for a
    // double. The other scalars are read through their own member.
    if constexpr (isScalar<V>) {
        Variant c;
        HRESULT hr = changeTo(arg, scalarVt<V>(), c);
        if (FAILED(hr)) return hr;
        // VARIANT_TRUE is -1, so true is tested as "not zero" rather than as 1.
        if constexpr (std::is_same_v<V, bool>) out = c.boolVal != 0;
        else if constexpr (std::is_enum_v<V>) out = static_cast<V>(c.lVal);
        else if constexpr (std::is_same_v<V, Date>) out = Date{c.date};
        else if constexpr (std::is_same_v<V, CY>) out = c.cyVal;
        else std::memcpy(&out, &c.llVal, sizeof(V));
        return S_OK;
    } else if constexpr (std::is_same_v<V, std::string>) {
        // A text put as text is taken as it stands: no converted copy of it is made first.
        if (arg.vt == VT_BSTR) {
            out.assign(bstrView(arg.bstrVal));
            return S_OK;
        }
        // A text by reference also comes this way, as VT_BYREF | VT_BSTR is not equal to VT_BSTR.
        Variant c;
        HRESULT hr = changeTo(arg, VT_BSTR, c);
        if (FAILED(hr)) return hr;
        out.assign(bstrView(c.bstrVal));
        return S_OK;
    } else if constexpr (std::is_same_v<V, Bstr>) {
        Variant c;
        HRESULT hr = changeTo(arg, VT_BSTR, c);
        if (FAILED(hr)) return hr;
        // The exchange leaves null in c, so the string has one owner and is not freed when c goes
        // out of scope.
        out = Bstr::adopt(std::exchange(c.bstrVal, nullptr));
        return S_OK;
    } else if constexpr (std::is_same_v<V, Variant>) {
        return VariantCopyInd(&out, &arg);
    } else if constexpr (std::is_same_v<V, SafeArray>) {
        Variant c;
        HRESULT hr = VariantCopyInd(&c, &arg);
        if (FAILED(hr)) return hr;
        // An array is taken only from a variant that holds one; a single value is not wrapped into
        // an array of one element.
        if (!(c.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        out = SafeArray::adopt(std::exchange(c.parray, nullptr));
        return S_OK;
    } else if constexpr (IsPtr<V>::value) {
        using I = typename IsPtr<V>::element;
        Variant c;
        // Two steps: the argument is first changed to a general object variant, then
        // QueryInterface asks that object for I. A null object succeeds and leaves out null, while
        // an object without the interface is reported as a type mismatch.
        HRESULT hr = changeTo(arg, std::is_same_v<I, IDispatch> ? VT_DISPATCH : VT_UNKNOWN, c);
        if (FAILED(hr)) return hr;
        out = nullptr;
        if (!c.punkVal) return S_OK;
        hr = c.punkVal->QueryInterface(iidOf<I>(), out.putVoid());
        return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
    } else {
        // The condition depends on V, so it fails only when this branch is instantiated for an
        // unsupported type, not whenever the header is included.
        static_assert(sizeof(V) == 0, "this parameter type cannot be passed through automation");
        return E_FAIL;
    }
}

// The way back from fromVariant, for return values, field reads and out-arguments. An rvalue is
// forwarded in the SafeArray branch and in the last one; the other branches read or copy it.
template <class V>
Variant toVariant(V&& value) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<D, bool>) return Variant(static_cast<bool>(value));
    else if constexpr (std::is_enum_v<D>) return Variant(static_cast<int32_t>(value));
    else if constexpr (std::is_same_v<D, int8_t> || std::is_same_v<D, char>) {
        Variant v;
        v.vt = VT_I1;
        v.cVal = static_cast<int8_t>(value);
        return v;
    } else if constexpr (std::is_same_v<D, uint16_t>) {
        Variant v;
        v.vt = VT_UI2;
        v.uiVal = value;
        return v;
    } else if constexpr (std::is_same_v<D, uint64_t>) {
        Variant v;
        v.vt = VT_UI8;
        v.ullVal = value;
        return v;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
        return Variant(std::string_view(value));
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return Variant(static_cast<const char*>(value));
    else if constexpr (std::is_same_v<D, SafeArray>) {
        // An array object that holds nothing goes out as a default Variant instead of an array
        // variant with a null pointer.
        if (!value) return Variant();
        return Variant(SafeArray(std::forward<V>(value)));
    } else if constexpr (std::is_same_v<D, Variant> || std::is_same_v<D, VARIANT>)
        return Variant(value);
    else if constexpr (IsPtr<D>::value) {
        using T = typename IsPtr<D>::element;
        // A pointer that converts to IDispatch* is passed as such. A class based on ObjectRoot for
        // which that conversion does not exist, or is ambiguous, goes through identity(), which
        // must not be called on null. Any other interface is passed on with asDispatch false.
        T* p = value.get();
        if constexpr (std::is_convertible_v<T*, IDispatch*>)
            return Variant(static_cast<IDispatch*>(p));
        else if constexpr (std::is_base_of_v<ObjectRoot, T>)
            return objectVariant(p ? static_cast<ObjectRoot*>(p)->identity() : nullptr, true);
        else
            return objectVariant(p, false);
    } else
        return Variant(std::forward<V>(value));
}

// ---- argument binders -------------------------------------------------------------------------------

template <class V>
using Stored = std::conditional_t<std::is_same_v<V, std::string_view>, std::string, V>;

// By value or const reference: converted in.
template <class V>
struct InBinder {
    // For a string_view parameter this is a std::string, so the view the function receives points
    // at text that lives until callBound returns. The function must not keep the view longer than
    // the call.
    Stored<V> value{};
    HRESULT bind(VARIANT* arg, bool missing) {
        if constexpr (IsOptional<V>::value) {
            // A left-out optional stays nullopt and succeeds; one that was given but does not
            // convert is still an error.
            if (missing) return S_OK;
            typename IsOptional<V>::element e{};
            HRESULT hr = fromVariant(*arg, e);
            if (SUCCEEDED(hr)) value = std::move(e);
            return hr;
        } else if constexpr (std::is_same_v<V, Variant>) {
            // Tests for an absent slot, not for missing: an argument the caller marked as left out
            // is itself a variant and is copied in as it came.
            if (!arg) {
                value = Variant::missing();
                return S_OK;
            }
            return fromVariant(*arg, value);
        } else {
            if (missing) return DISP_E_PARAMNOTOPTIONAL;
            return fromVariant(*arg, value);
        }
    }
    // Gives an lvalue, so a by-value parameter receives a copy and the binder keeps its own.
    auto& get() { return value; }
    HRESULT writeBack() { return S_OK; }
};

// Non-const reference: an out or in/out argument passed by reference.
template <class V>
struct OutBinder {
    V value{};
    // The caller's argument that writeBack stores into; stays null when direct is used.
    VARIANT* target = nullptr;
    // The caller's own variant, set for a Variant& parameter given VT_BYREF | VT_VARIANT. The
    // function then changes it in place, which is why writeBack has nothing to do.
    Variant* direct = nullptr;
    HRESULT bind(VARIANT* arg, bool missing) {
        if (!arg || missing) return DISP_E_PARAMNOTOPTIONAL;
        if (!(arg->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        if constexpr (std::is_same_v<V, Variant>) {
            if (arg->vt == (VT_BYREF | VT_VARIANT)) {
                // Viewing a plain VARIANT as a Variant holds only while Variant adds no data
                // members of its own.
                direct = static_cast<Variant*>(arg->pvarVal);
                return S_OK;
            }
        }
        target = arg;
        if (FAILED(fromVariant(*arg, value))) value = V{};  // a pure out-parameter may hold anything
        return S_OK;
    }
    // direct is set only when V is Variant, so the cast changes no type there; it is written as a
    // reinterpret_cast because the line must compile for the other types too.
    V& get() { return direct ? reinterpret_cast<V&>(*direct) : value; }
    HRESULT writeBack() {
        if (direct) return S_OK;
        // The stored type is the caller's, not V: an int32_t& given a VT_BYREF | VT_R8 argument is
        // written back as a double.
        return storeByRef(*target, toVariant(std::move(value)));
    }
};

// Pointer: an optional out argument; VARIANT* and Variant* give raw access to the argument.
template <class V>
struct PtrBinder {
    V value{};
    VARIANT* target = nullptr;
    // What the function receives: null for a left-out argument, the caller's variant for raw
    // access, or the address of value.
    V* pointer = nullptr;
    HRESULT bind(VARIANT* arg, bool missing) {
        if (!arg || missing) return S_OK;
        if constexpr (std::is_same_v<V, VARIANT> || std::is_same_v<V, Variant>) {
            // Looks through one level of VT_BYREF | VT_VARIANT. A direct argument is handed over
            // raw whatever it holds, and so is an inner variant that holds a value. An inner
            // variant that is itself a reference, such as VT_BYREF | VT_I4, goes on below and is
            // worked on as a converted copy.
            VARIANT* raw = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
            if (raw == arg || !(raw->vt & VT_BYREF)) {
                pointer = static_cast<V*>(raw);
                return S_OK;
            }
            arg = raw;
        }
        if (!(arg->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        target = arg;
        if (FAILED(fromVariant(*arg, value))) value = V{};
        // Points into this binder, so the binder must not move between bind and the call;
        // callBound keeps its tuple in place for that reason.
        pointer = &value;
        return S_OK;
    }
    V* get() { return pointer; }
    HRESULT writeBack() {
        // No target means that the argument was left out or that the function wrote straight into
        // the caller's variant.
        if (!target) return S_OK;
        return storeByRef(*target, toVariant(std::move(value)));
    }
};

// Picks the binder from the form of the parameter: long& gives OutBinder<long>, long* gives
// PtrBinder<long>, and both std::string and const std::string& give InBinder<std::string>. A const
// VARIANT& is held as a Variant, which gives it the same treatment of left-out arguments.
template <class A>
struct BinderFor {
    using V = std::remove_cvref_t<A>;
    using type = std::conditional_t<
        std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>, OutBinder<V>,
        std::conditional_t<std::is_pointer_v<A> && !std::is_same_v<V, const char*>,
                            PtrBinder<std::remove_cv_t<std::remove_pointer_t<A>>>,
                            InBinder<std::conditional_t<std::is_same_v<V, VARIANT>, Variant, V>>>>;
};

// ---- calling ----------------------------------------------------------------------------------------

template <class F>
struct FnTraits;
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Ret = R;
    using Class = C;
    using Args = std::tuple<A...>;
};
// The const and noexcept forms inherit from the plain one, so the calling code deals with a single
// shape. A pointer to anything but a member function has no traits and does not compile.
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

template <class M>
struct FieldTraits;
template <class T, class C>
struct FieldTraits<T C::*> {
    using Type = T;
    using Class = C;
};

// Checks the named arguments: only the property-put value may be named.
TORVEKCOM_EXPORT HRESULT checkNamedArgs(const DISPPARAMS& params, bool isPut);

// The argument for parameter i of n, or null when it was left out.
inline VARIANT* argumentAt(DISPPARAMS& params, std::size_t i, std::size_t n, bool isPut, uint32_t& index) {
    // Automation passes arguments last first, so parameter i sits at given - 1 - i: with three
    // given, parameter 0 is rgvarg[2] and parameter 2 is rgvarg[0]. When fewer are given than
    // declared, it is the trailing parameters that come back null.
    std::size_t given = params.cArgs;
    if (isPut) {
        // The new value is the setter's last parameter but sits at rgvarg[0], however many index
        // arguments precede it. For a setter (a, b, value) given two arguments, a is rgvarg[1],
        // value is rgvarg[0], and b counts as left out instead of taking the value.
        if (i + 1 == n) {
            index = 0;
            return given ? &params.rgvarg[0] : nullptr;
        }
        if (i + 1 < given) {
            index = static_cast<uint32_t>(given - 1 - i);
            return &params.rgvarg[index];
        }
        return nullptr;
    }
    if (i < given) {
        index = static_cast<uint32_t>(given - 1 - i);
        return &params.rgvarg[index];
    }
    return nullptr;
}

inline bool isMissing(const VARIANT* arg) {
    // Callers skip an argument in the middle of a list by passing VT_ERROR with
    // DISP_E_PARAMNOTFOUND, so that counts the same as an absent slot.
    return !arg || (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND);
}

// Runs in three stages: bind every argument, call fn once, write the out-arguments back. If
// binding fails, fn is not called. An exception from fn passes through before result is touched
// and before any writeBack runs.
template <class C, class F, class... A, std::size_t... I>
HRESULT callBound(C& obj, F fn, DISPPARAMS& params, VARIANT* result, uint32_t* argErr, bool isPut,
                  std::index_sequence<I...>) {
    constexpr std::size_t n = sizeof...(A);
    // Only too many arguments are refused here. Too few are left to the binders, since each knows
    // whether its parameter may be left out.
    if (params.cArgs > n) return DISP_E_BADPARAMCOUNT;
    if (isPut && params.cArgs == 0) return DISP_E_BADPARAMCOUNT;
    std::tuple<typename BinderFor<A>::type...> binders;
    HRESULT hr = S_OK;
    auto bindOne = [&](auto& binder, std::size_t i) {
        // The fold below visits every parameter from left to right; after the first failure the
        // rest return here, so the first error is the one reported.
        if (FAILED(hr)) return;
        uint32_t index = 0;
        VARIANT* arg = argumentAt(params, i, n, isPut, index);
        HRESULT r = binder.bind(arg, isMissing(arg));
        if (FAILED(r)) {
            // Overflow and a missing required argument keep their codes; any other conversion
            // failure reaches the caller as a type mismatch.
            hr = r == DISP_E_OVERFLOW || r == DISP_E_PARAMNOTOPTIONAL ? r : DISP_E_TYPEMISMATCH;
            // The position in rgvarg, not the parameter number: with three arguments given, a
            // failure in the first parameter reports 2. A left-out argument has no position, so
            // argErr stays as it was.
            if (argErr && arg) *argErr = index;
        }
    };
    (bindOne(std::get<I>(binders), I), ...);
    (void)bindOne;
    if (FAILED(hr)) return hr;
    using R = typename FnTraits<F>::Ret;
    if constexpr (std::is_void_v<R>) {
        (obj.*fn)(std::get<I>(binders).get()...);
        if (result) VariantInit(result);  // the caller's result may be uninitialised
    } else {
        // The return value is held in a local even when the caller wants none, so whatever it owns
        // is released at the end of this block; otherwise detach hands it to result.
        Variant value = toVariant((obj.*fn)(std::get<I>(binders).get()...));
        if (result) {
            VariantInit(result);  // the caller's result may be uninitialised
            value.detach(result);
        }
    }
    ((hr = SUCCEEDED(hr) ? std::get<I>(binders).writeBack() : hr), ...);
    // A failed write back stops the ones after it and is returned here, although fn has already
    // run and result may already be filled.
    return hr;
}

template <class C, class F, class Tuple>
struct Caller;
template <class C, class F, class... A>
struct Caller<C, F, std::tuple<A...>> {
    static HRESULT call(C& obj, F fn, DISPPARAMS& params, VARIANT* result, uint32_t* argErr, bool isPut) {
        // A function whose one parameter is DISPPARAMS gets the arguments unbound: no count check,
        // no conversion, no write back, and still in last-first order. The named arguments have
        // been checked by then.
        if constexpr (sizeof...(A) == 1 && (std::is_same_v<std::remove_cvref_t<A>, DISPPARAMS> && ...)) {
            using R = typename FnTraits<F>::Ret;
            if constexpr (std::is_void_v<R>) {
                (obj.*fn)(params);
                if (result) VariantInit(result);  // the caller's result may be uninitialised
            } else {
                Variant value = toVariant((obj.*fn)(params));
                if (result) {
                    VariantInit(result);  // the caller's result may be uninitialised
                    value.detach(result);
                }
            }
            return S_OK;
        } else {
            return callBound<C, F, A...>(obj, fn, params, result, argErr, isPut, std::index_sequence_for<A...>{});
        }
    }
};

// T is the class whose table lists the member (the member itself may belong to a base of T).
template <class T, class F>
HRESULT callMember(ObjectRoot& self, F fn, DISPPARAMS& params, VARIANT* result, uint32_t* argErr, bool isPut) {
    // Nothing is checked here: self must be a T, which holds as long as an object is called
    // through the table built for its own class or for a base of it.
    T& obj = static_cast<T&>(self);
    return Caller<T, F, typename FnTraits<F>::Args>::call(obj, fn, params, result, argErr, isPut);
}

// Assignment by value and by reference both run the same setter.
constexpr uint16_t kPutFlags = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
// Basic clients cannot always tell a method call from a property read and may set both flags, so
// either one reaches a getter or a method.
constexpr uint16_t kGetFlags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

template <class T, class G, class S>
HRESULT invokeProperty(const void* d, ObjectRoot& self, uint16_t flags, DISPPARAMS& params, VARIANT* result,
                       uint32_t* argErr) {
    const auto& desc = *static_cast<const PropertyDesc<G, S>*>(d);
    // Put is tested first, so a call that carries both put and get flags is treated as a put.
    if (flags & kPutFlags) {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            return DISP_E_MEMBERNOTFOUND;
        } else {
            HRESULT hr = checkNamedArgs(params, true);
            if (FAILED(hr)) return hr;
            // A put yields no value, so null is passed for result and the caller's variant is left
            // as it was.
            return callMember<T>(self, desc.put, params, nullptr, argErr, true);
        }
    }
    if (!(flags & kGetFlags)) return DISP_E_MEMBERNOTFOUND;
    HRESULT hr = checkNamedArgs(params, false);
    if (FAILED(hr)) return hr;
    return callMember<T>(self, desc.get, params, result, argErr, false);
}

template <class T, class F>
HRESULT invokeMethod(const void* d, ObjectRoot& self, uint16_t flags, DISPPARAMS& params, VARIANT* result,
                     uint32_t* argErr) {
    const auto& desc = *static_cast<const MethodDesc<F>*>(d);
    if (!(flags & kGetFlags)) return DISP_E_MEMBERNOTFOUND;
    HRESULT hr = checkNamedArgs(params, false);
    if (FAILED(hr)) return hr;
    return callMember<T>(self, desc.fn, params, result, argErr, false);
}

template <class T, class M>
HRESULT invokeField(const void* d, ObjectRoot& self, uint16_t flags, DISPPARAMS& params, VARIANT* result,
                    uint32_t* argErr) {
    const auto& desc = *static_cast<const FieldDesc<M>*>(d);
    using V = typename FieldTraits<M>::Type;
    T& obj = static_cast<T&>(self);
    if (flags & kPutFlags) {
        HRESULT hr = checkNamedArgs(params, true);
        if (FAILED(hr)) return hr;
        if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
        // Converted into a local first, so a value that does not fit leaves the field unchanged.
        V value{};
        hr = fromVariant(params.rgvarg[0], value);
        if (FAILED(hr)) {
            // The one argument is rgvarg[0], so its position is 0.
            if (argErr) *argErr = 0;
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
        obj.*(desc.field) = std::move(value);
        return S_OK;
    }
    if (!(flags & kGetFlags)) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result) {
        VariantInit(result);  // the caller's result may be uninitialised
        toVariant(obj.*(desc.field)).detach(result);
    }
    return S_OK;
}

template <class F>
constexpr uint16_t arityOf() {
    return static_cast<uint16_t>(std::tuple_size_v<typename FnTraits<F>::Args>);
}

// Keeps the address of d, so d must be the element inside the long-lived tuple and not a copy of
// it.
template <class T, class G, class S>
MemberEntry entryOf(const PropertyDesc<G, S>& d) {
    return {d.id, d.name, MemberKind::Property, true, !std::is_same_v<S, std::nullptr_t>, arityOf<G>(), &d,
            &invokeProperty<T, G, S>};
}
template <class T, class F>
MemberEntry entryOf(const MethodDesc<F>& d) {
    return {d.id, d.name, MemberKind::Method, true, false, arityOf<F>(), &d, &invokeMethod<T, F>};
}
template <class T, class M>
MemberEntry entryOf(const FieldDesc<M>& d) {
    // A field takes no index arguments and can be both read and written, hence the fixed 0 and the
    // two true values.
    return {d.id, d.name, MemberKind::Property, true, true, 0, &d, &invokeField<T, M>};
}

template <class C>
const auto& memberTuple() {
    // A class may list its members in a function or in a static object. The function's tuple is
    // kept in a static of its own, because table entries hold the addresses of its elements and a
    // temporary would leave them dangling.
    if constexpr (HasMemberFunction<C>) {
        static const auto table = C::members();
        return table;
    } else {
        return C::members;
    }
}

}  // namespace detail

// Builds the table for C on the first call and returns that same one afterwards. base is read only
// in that first call, so callers for one class must agree on it.
template <class C>
const DispatchTable& dispatchTableOf(const DispatchTable* base) {
    static const DispatchTable table = [base] {
        const auto& tuple = detail::memberTuple<C>();
        std::vector<MemberEntry> own;
        // Taking the elements by const reference matters: entryOf stores their addresses, and
        // by-value parameters would be gone when the lambda returns.
        std::apply([&](const auto&... d) { (own.push_back(detail::entryOf<C>(d)), ...); }, tuple);
        return DispatchTable(base, std::move(own));
    }();
    return table;
}

}  // namespace com
