/*
 * Finds the file behind a library's name and loads it. The name, without its directory, is tried
 * first against libraries known by a class they serve, whose path comes from that class's
 * InprocServer32 key, and then against plain libraries, whose path recordLibraryPath stores under
 * kLibraryPathsKey. A name in neither list, or without a recorded path, gives nothing; the name
 * itself is not passed to dlopen.
 */
#include "platform/com/module_names.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"

#include <dlfcn.h>

#include <array>
#include <utility>

namespace com {
namespace {

struct KnownModule {
    std::string_view fileName;  // lower case
    std::string_view progId;    // a class the library serves
};

constexpr std::array kKnownModules{
    KnownModule{"chartview32.ocx", "lumvix.SpotObject"},
};

// Plain libraries: the name of their key below kLibraryPathsKey. A file name matches as the name
// alone, with ".dll" (as programs wrote it) or as the built file ("lib<name>.so").
constexpr std::array<std::string_view, 1> kPlainLibraries{
    "PoiEngine",
};

bool namesPlainLibrary(std::string_view fileName, std::string_view library) {
    auto endsWith = [&](std::string_view suffix) {
        return fileName.size() >= suffix.size() &&
               text::equalsIgnoreAsciiCase(fileName.substr(fileName.size() - suffix.size()), suffix);
    };
    auto startsWith = [&](std::string_view prefix) {
        return fileName.size() >= prefix.size() &&
               text::equalsIgnoreAsciiCase(fileName.substr(0, prefix.size()), prefix);
    };
    std::string_view stem = fileName;
    if (endsWith(".dll")) {
        stem.remove_suffix(4);
    } else if (endsWith(".so") && startsWith("lib")) {
        // For "libPoiEngine.so", 15 characters, this takes 9 from position 3 and leaves
        // "PoiEngine". The prefix and suffix cannot overlap, so the size is at least 6 and the
        // subtraction does not wrap.
        stem = stem.substr(3, stem.size() - 6);
    }
    return text::equalsIgnoreAsciiCase(stem, library);
}

std::string recordedLibraryPath(std::string_view library) {
    registry::Key key;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, std::string(kLibraryPathsKey) + "\\" + std::string(library),
                          registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return {};
    std::string path;
    if (key.getString("", path) != registry::ERROR_SUCCESS) return {};
    return path;
}

std::string registeredServerPath(const CLSID& clsid) {
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid.toString() + "\\InprocServer32",
                          registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return {};
    std::string path;
    if (key.getString("", path) != registry::ERROR_SUCCESS) return {};
    return path;
}

}  // namespace

std::optional<std::string> modulePathOfName(std::string_view fileName) {
    // Accepts both kinds of separator, so "C:\bin\PoiEngine.dll" and "/opt/PoiEngine.dll" both
    // come down to the file name.
    if (auto slash = fileName.find_last_of("/\\"); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    for (const KnownModule& known : kKnownModules) {
        if (!text::equalsIgnoreAsciiCase(fileName, known.fileName)) continue;
        CLSID clsid{};
        // Once a name has matched, a failure ends the search; the plain libraries are not tried
        // after it.
        if (FAILED(CLSIDFromProgID(known.progId, &clsid))) return std::nullopt;
        std::string path = registeredServerPath(clsid);
        if (path.empty()) return std::nullopt;
        return path;
    }
    for (std::string_view library : kPlainLibraries) {
        if (!namesPlainLibrary(fileName, library)) continue;
        std::string path = recordedLibraryPath(library);
        // Empty stands for a missing key as well as a missing or empty value.
        if (path.empty()) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

int32_t recordLibraryPath(std::string_view name, const std::string& path) {
    // A separator in the name would address a key deeper in the tree than the library's own, and
    // an empty name would leave no key of its own to write or delete.
    if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return registry::ERROR_INVALID_PARAMETER;
    const std::string key = std::string(kLibraryPathsKey) + "\\" + std::string(name);
    // An empty path means "forget this library". Removing one that was not recorded counts as
    // success, so the call can be repeated.
    if (path.empty()) {
        registry::Status s = registry::deleteTree(registry::HKEY_LOCAL_MACHINE, key);
        return s == registry::ERROR_FILE_NOT_FOUND ? registry::ERROR_SUCCESS : s;
    }
    // The value is set only if the key could be created, and the first failing status is what the
    // lambda returns.
    return registry::transact(registry::HKEY_LOCAL_MACHINE, [&]() -> registry::Status {
        registry::Key k;
        registry::Status s = registry::createKey(registry::HKEY_LOCAL_MACHINE, key, registry::KEY_ALL_ACCESS, k);
        if (s == registry::ERROR_SUCCESS) s = k.setString("", path);
        return s;
    });
}

void* loadModuleByName(std::string_view fileName) {
    auto path = modulePathOfName(fileName);
    if (!path) return nullptr;
    // RTLD_NOW makes an unresolved symbol fail here with null instead of at a later call, and
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards. The caller
    // owns the handle and closes it with dlclose.
    return dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace com
