#pragma once
// Class objects: IClassFactory and the generic factory every class gets from the runtime.
// A class is created aggregated only when its server lists it as Aggregatable<Class> (server.h):
// given an outer object and asked for IUnknown, the factory hands out the inner object's
// non-delegating IUnknown; an outer object asking for anything else, or an outer object for a
// class that is not aggregatable, gets CLASS_E_NOAGGREGATION.
#include "platform/com/exceptions.h"
#include "platform/com/object.h"

namespace com {

struct IClassFactory : IUnknown {
    static constexpr IID iid = guid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Makes objects of T (default-constructed) and hands out the asked interface.
template <class T, bool Aggregatable = false>
class ClassFactory : public Object<ClassFactory<T, Aggregatable>, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) {
            if (!Aggregatable || riid != IUnknown::iid) return CLASS_E_NOAGGREGATION;
            return resultOf([&] {
                // The one reference the object is born with becomes the outer's hold on it; it
                // must never go through a delegating Release.
                ObjectRoot* object = new T();
                object->aggregateInto(outer);
                *out = object->nonDelegatingUnknown();
                return S_OK;
            });
        }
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

template <class T, bool Aggregatable = false>
Ptr<IClassFactory> makeClassFactory() {
    auto f = make<ClassFactory<T, Aggregatable>>();
    return Ptr<IClassFactory>(f->template as<IClassFactory>());
}

}  // namespace com
