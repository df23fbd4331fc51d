/*
 * Keeps one mutex-guarded list of shared resource sets and answers id look-ups by walking it from
 * the newest entry back. Adding first takes out an entry of the same module name, so a replaced
 * module moves to the newest place. Results are copies, so they stay valid after their module is
 * removed.
 */
#include "platform/docview/module_resources.h"

#include <algorithm>
#include <mutex>

namespace docview {

namespace {

struct Chain {
    std::mutex mutex;
    std::vector<std::shared_ptr<const ModuleResources>> modules;  // newest last
};

Chain& chain() {
    static Chain c;
    return c;
}

// pick runs under the lock, so it must not call anything here that locks again. An engaged
// optional ends the walk, even one holding 0 or an empty string.
template <class F>
auto findInChain(F&& pick) -> decltype(pick(std::declval<const ModuleResources&>())) {
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    for (auto it = c.modules.rbegin(); it != c.modules.rend(); ++it) {
        if (auto found = pick(**it)) return found;
    }
    return std::nullopt;
}

}  // namespace

void addModuleResources(std::shared_ptr<const ModuleResources> resources) {
    if (!resources) return;
    // Stays ahead of the lock below, since the removal takes the same non-recursive mutex.
    removeModuleResources(resources->module);
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    c.modules.push_back(std::move(resources));
}

void removeModuleResources(const std::string& module) {
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    std::erase_if(c.modules, [&](const auto& m) { return m->module == module; });
}

std::optional<std::vector<MenuPopup>> findMenuResource(int id) {
    return findInChain([id](const ModuleResources& m) -> std::optional<std::vector<MenuPopup>> {
        auto it = m.menus.find(id);
        if (it == m.menus.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<std::string> loadStringResource(int id) {
    return findInChain([id](const ModuleResources& m) -> std::optional<std::string> {
        auto it = m.strings.find(id);
        if (it == m.strings.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<int> findCursorResource(int id) {
    return findInChain([id](const ModuleResources& m) -> std::optional<int> {
        auto it = m.cursors.find(id);
        if (it == m.cursors.end()) return std::nullopt;
        return it->second;
    });
}

}  // namespace docview
