/*
 * Numbers module files by path. The entry functions all end in enterModule, which returns the
 * existing id for a known path or appends the path and uses the new length as its id. Paths are
 * not removed, so an id keeps its meaning.
 */
#include "platform/com/module_ids.h"

#include "platform/com/registration.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace com {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, uint32_t> byPath;
    std::vector<std::string> paths;  // id - 1
};

Table& table() {
    static Table* t = new Table;  // modules may ask during exit
    return *t;
}

}  // namespace

uint32_t enterModule(const std::string& path) {
    if (path.empty()) return 0;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return 0;
    // Only the text is normalised: /a/./b.so and /a/b.so share an id, but a symbolic link and its
    // target do not.
    const std::string key = full.lexically_normal().string();
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.byPath.find(key); it != t.byPath.end()) return it->second;
    if (t.paths.size() >= UINT32_MAX - 1) return 0;
    t.paths.push_back(key);
    // Taken after the push, so the first path gets id 1 and 0 stays free for failure.
    const auto id = static_cast<uint32_t>(t.paths.size());
    t.byPath.emplace(key, id);
    return id;
}

uint32_t enterModuleOf(const void* address) { return enterModule(modulePathOf(address)); }

uint32_t enterProgram() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? 0 : enterModule(exe.string());
}

std::optional<std::string> modulePathOfId(uint32_t id) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (id == 0 || id > t.paths.size()) return std::nullopt;
    return t.paths[id - 1];
}

}  // namespace com
