#include "platform/com/module_names.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"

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

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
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
    if (auto slash = fileName.find_last_of("/\\"); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    for (const KnownModule& known : kKnownModules) {
        if (!sameIgnoringCase(fileName, known.fileName)) continue;
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(known.progId, &clsid))) return std::nullopt;
        std::string path = registeredServerPath(clsid);
        if (path.empty()) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

void* loadModuleByName(std::string_view fileName) {
    auto path = modulePathOfName(fileName);
    if (!path) return nullptr;
    return dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace com
