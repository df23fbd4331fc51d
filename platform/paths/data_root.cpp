/*
 * Works out the program's folders from environment variables, read afresh on every call, so a
 * changed variable counts from the next call on. Only ensureDir() creates anything.
 */
#include "platform/paths/data_root.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace paths {
namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty text counts as unset, so the next choice is tried.
    return (v && *v) ? v : nullptr;
}

fs::path home() {
    if (const char* h = env("HOME")) return h;
    return fs::temp_directory_path();
}

// $TORVEK_HOME/<sub>, or $<xdgVar>/torvek, or ~/<fallback>/torvek.
fs::path resolve(const char* sub, const char* xdgVar, const char* fallback) {
    if (const char* root = env("TORVEK_HOME")) return fs::path(root) / sub;
    if (const char* xdg = env(xdgVar)) return fs::path(xdg) / "torvek";
    return home() / fallback / "torvek";
}

}  // namespace

fs::path configDir() { return resolve("config", "XDG_CONFIG_HOME", ".config"); }
fs::path dataDir() { return resolve("data", "XDG_DATA_HOME", ".local/share"); }
fs::path cacheDir() { return resolve("cache", "XDG_CACHE_HOME", ".cache"); }

fs::path runtimeDir() {
    if (const char* root = env("TORVEK_HOME")) return fs::path(root) / "run";
    if (const char* xdg = env("XDG_RUNTIME_DIR")) return fs::path(xdg) / "torvek";
    // The user id keeps users of a shared temporary folder apart, as in torvek-1000 for id 1000.
    return fs::temp_directory_path() / ("torvek-" + std::to_string(::getuid()));
}

fs::path ensureDir(const fs::path& dir) {
    std::error_code ec;
    // With ec passed, a failure to create does not throw, and the path is returned either way.
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace paths
