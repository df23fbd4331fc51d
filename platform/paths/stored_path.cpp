#include "platform/paths/stored_path.h"

#include "platform/paths/data_root.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace paths {
namespace {

// Lexically normal, without a trailing separator ("/a/b/" is the folder "/a/b").
fs::path normal(const fs::path& path) {
    fs::path n = path.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

std::optional<fs::path> homeRoot() {
    const char* root = std::getenv("TORVEK_HOME");
    if (!root || !*root) return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(root, ec);
    if (ec) return std::nullopt;
    return normal(absolute);
}

// The part of `path` below `folder`; nothing when it is not below it or is the folder itself.
std::optional<fs::path> lexicallyBelow(const fs::path& path, const fs::path& folder) {
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (f != folder.end() || p == path.end()) return std::nullopt;
    fs::path rest;
    for (auto part = p; part != path.end(); ++part) rest /= *part;
    return rest;
}

// As lexicallyBelow, also when the two name the same folders only through links.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
    if (auto rest = lexicallyBelow(path, folder)) return rest;
    std::error_code ec;
    const fs::path realFolder = fs::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    const fs::path realPath = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    return lexicallyBelow(normal(realPath), normal(realFolder));
}

bool isHome(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "config" / kMachineStoreFile, ec) ||
           fs::is_regular_file(folder / "config" / kUserStoreFile, ec);
}

}  // namespace

std::string storablePath(std::string_view path) {
    const fs::path given{std::string(path)};
    const std::optional<fs::path> root = homeRoot();
    if (!root || given.is_relative()) return std::string(path);
    if (const std::optional<fs::path> rest = below(normal(given), *root)) return rest->generic_string();
    return std::string(path);
}

std::string resolveStoredPath(std::string_view stored) {
    const fs::path given{std::string(stored)};
    const std::optional<fs::path> root = homeRoot();
    if (!root || stored.empty()) return std::string(stored);
    if (given.is_relative()) return (*root / given).lexically_normal().string();
    const fs::path path = normal(given);
    if (below(path, *root)) return std::string(stored);
    // The nearest home holding the path decides: another home's files are this home's copies of
    // them, unless that home holds this one.
    for (fs::path folder = path.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (!isHome(folder)) continue;
        if (below(*root, folder)) break;
        return (*root / *lexicallyBelow(path, folder)).string();
    }
    return std::string(stored);
}

}  // namespace paths
