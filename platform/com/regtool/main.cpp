// torvek-regsvr: registers (or unregisters) a built server library into a registry store, as
// regsvr32 does on Windows.
//
//   torvek-regsvr [--unregister|-u] [--root <data root>] <server library>
//   torvek-regsvr [--unregister|-u] [--root <data root>] --library <name> <library>
//
// The second form records a plain library (one without classes) that programs load by name: its
// full path under the name's key (see platform/com/module_names.h); unregistering removes the key.
// With --root the store under that data root is used (the build uses its seed folder); without it
// the usual data root ($TORVEK_HOME or the XDG folders).
#include "platform/com/exceptions.h"
#include "platform/com/hresult.h"
#include "platform/com/module_names.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: torvek-regsvr [--unregister|-u] [--root <data root>] <server library>\n"
                 "       torvek-regsvr [--unregister|-u] [--root <data root>] --library <name> <library>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string root;
    std::string library;
    std::string plainName;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-u" || a == "--unregister" || a == "/u") {
            unregister = true;
        } else if (a == "--root") {
            if (++i >= argc) return usage();
            root = argv[i];
        } else if (a == "--library") {
            if (++i >= argc || !*argv[i]) return usage();
            plainName = argv[i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (library.empty()) {
            library = a;
        } else {
            return usage();
        }
    }
    if (library.empty()) return usage();
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        setenv("TORVEK_HOME", std::filesystem::absolute(root).c_str(), 1);
    }
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(library), ec);
    // A plain library's key can be removed after its file is gone.
    bool needFile = plainName.empty() || !unregister;
    if (needFile && (ec || !std::filesystem::is_regular_file(path))) {
        std::fprintf(stderr, "torvek-regsvr: %s: no such library\n", library.c_str());
        return 1;
    }
    if (!plainName.empty()) {
        int32_t status = com::recordLibraryPath(plainName, unregister ? std::string() : path.string());
        if (status != 0) {
            std::fprintf(stderr, "torvek-regsvr: cannot %s %s for %s: registry error %d\n",
                         unregister ? "remove" : "record", path.c_str(), plainName.c_str(), status);
            return 1;
        }
        return 0;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "torvek-regsvr: cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<com::HRESULT (*)()>(dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "torvek-regsvr: %s has no %s\n", path.c_str(), entry);
        return 1;
    }
    com::HRESULT hr = fn();
    if (com::FAILED(hr)) {
        std::fprintf(stderr, "torvek-regsvr: %s of %s failed: 0x%08X %s\n", entry, path.c_str(),
                     static_cast<unsigned>(hr), com::messageOf(hr).c_str());
        return 1;
    }
    // The library stays loaded until exit: its objects' destructors may run at exit.
    return 0;
}
