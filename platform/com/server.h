#pragma once
// Server libraries: one line in one source file of a loadable module lists its classes,
//     TORVEK_COM_SERVER(&kTypeLib, SpotObject, SpotCollection)   // or nullptr for no type library
// and defines the module's exported entry points:
//     DllGetClassObject   class objects of the listed classes (by ClassInfo::creationClsid())
//     DllCanUnloadNow     S_OK when no object of the module and no server lock is alive
//     DllRegisterServer   the type library, then each class's entries (registration.h), then each
//                         class's own `static HRESULT updateRegistry(bool registering,
//                         const std::string& modulePath)` when it has one
//     DllUnregisterServer the same, removed
// Every listed class needs a `static constexpr com::ClassInfo classInfo` and a default constructor.
// A class that may be created as an aggregated inner object is listed as com::Aggregatable<Class>.
#include "platform/com/class_factory.h"
#include "platform/com/class_info.h"
#include "platform/com/registration.h"
#include "torvekcom_export.h"

#include <string>
#include <vector>

namespace com {

struct ServerClass {
    const ClassInfo* info;
    Ptr<IClassFactory> (*factory)();
    HRESULT (*updateRegistry)(bool registering, const std::string& modulePath);
};

struct ServerDefinition {
    const TypeLibInfo* typeLib = nullptr;
    std::vector<ServerClass> classes;
};

TORVEKCOM_EXPORT HRESULT serverGetClassObject(const ServerDefinition& server, REFCLSID clsid, REFIID riid, void** out);
TORVEKCOM_EXPORT HRESULT serverRegister(const ServerDefinition& server, const std::string& modulePath);
TORVEKCOM_EXPORT HRESULT serverUnregister(const ServerDefinition& server);

// Marks a class of a server's list as one its factory may create inside an outer object.
template <class T>
struct Aggregatable {};

namespace detail {
template <class T, bool CanAggregate>
ServerClass serverClassOf() {
    ServerClass c{&T::classInfo, &makeClassFactory<T, CanAggregate>, nullptr};
    if constexpr (requires(const std::string& p) { T::updateRegistry(true, p); }) c.updateRegistry = &T::updateRegistry;
    return c;
}
template <class T>
struct ServerClassOf {
    static ServerClass make() { return serverClassOf<T, false>(); }
};
template <class T>
struct ServerClassOf<Aggregatable<T>> {
    static ServerClass make() { return serverClassOf<T, true>(); }
};
template <class T>
ServerClass serverClass() {
    return ServerClassOf<T>::make();
}
}  // namespace detail

template <class... Classes>
ServerDefinition serverDefinition(const TypeLibInfo* typeLib) {
    return ServerDefinition{typeLib, {detail::serverClass<Classes>()...}};
}

}  // namespace com

#define TORVEK_COM_EXPORT_C extern "C" __attribute__((visibility("default")))

// The module's path is taken from a function of internal linkage: the address of an exported entry
// point can resolve to another module's symbol of the same name (every server exports DllRegisterServer).
#define TORVEK_COM_SERVER(typeLib, ...)                                                                   \
    namespace {                                                                                           \
    const ::com::ServerDefinition& torvekComServerDefinition() {                                          \
        static const ::com::ServerDefinition definition = ::com::serverDefinition<__VA_ARGS__>(typeLib);  \
        return definition;                                                                                \
    }                                                                                                     \
    }                                                                                                     \
    TORVEK_COM_EXPORT_C ::com::HRESULT DllGetClassObject(const ::com::CLSID& clsid, const ::com::IID& iid, \
                                                         void** out) {                                    \
        return ::com::serverGetClassObject(torvekComServerDefinition(), clsid, iid, out);                 \
    }                                                                                                     \
    TORVEK_COM_EXPORT_C ::com::HRESULT DllCanUnloadNow() {                                                \
        return ::com::moduleLockCount() == 0 ? ::com::S_OK : ::com::S_FALSE;                              \
    }                                                                                                     \
    TORVEK_COM_EXPORT_C ::com::HRESULT DllRegisterServer() {                                              \
        return ::com::serverRegister(torvekComServerDefinition(),                                         \
                                     ::com::modulePathOf(reinterpret_cast<const void*>(&torvekComServerDefinition))); \
    }                                                                                                     \
    TORVEK_COM_EXPORT_C ::com::HRESULT DllUnregisterServer() {                                            \
        return ::com::serverUnregister(torvekComServerDefinition());                                      \
    }
