#pragma once
// Class objects: IClassFactory and the generic factory every class gets from the runtime.
// Aggregation is not offered: an outer object gives CLASS_E_NOAGGREGATION.
#include "platform/com/exceptions.h"
#include "platform/com/object.h"

namespace com {

struct IClassFactory : IUnknown {
    static constexpr IID iid = guid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Makes objects of T (default-constructed) and hands out the asked interface.
template <class T>
class ClassFactory : public Object<ClassFactory<T>, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return resultOf([&] {
            Ptr<T> object = make<T>();
            return static_cast<ObjectRoot*>(object.get())->queryRoot(riid, out);
        });
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            lockModule();
        else
            unlockModule();
        return S_OK;
    }
};

// A factory calling a function to make each object (for classes that need arguments).
template <class F>
class FunctionFactory : public Object<FunctionFactory<F>, IClassFactory> {
public:
    explicit FunctionFactory(F f) : f_(std::move(f)) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return resultOf([&] {
            Ptr<IUnknown> object = f_();
            if (!object) return E_OUTOFMEMORY;
            return object->QueryInterface(riid, out);
        });
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            lockModule();
        else
            unlockModule();
        return S_OK;
    }

private:
    F f_;
};

template <class T>
Ptr<IClassFactory> makeClassFactory() {
    auto f = make<ClassFactory<T>>();
    return Ptr<IClassFactory>(f->template as<IClassFactory>());
}

}  // namespace com
