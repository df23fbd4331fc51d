/*
 * Tests for and deletes files and reads their version facts, with file system errors answered as
 * false instead of thrown.
 */
#include "appservices/file_helpers.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace appservices {

bool FileExists(std::string_view path) {
    if (path.empty()) return false;
    // exists() follows links, so a link whose target is gone counts as missing.
    std::error_code ec;
    return fs::exists(fs::path(std::string(path)), ec) && !ec;
}

bool ForceDeleteFile(std::string_view path) {
    if (path.empty()) return false;
    const fs::path p{std::string(path)};
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder gets past the folder test and
    // only the link is removed.
    const fs::file_status status = fs::symlink_status(p, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return false;
    // permissions() would follow a link and change its target. A failed change does not stop the
    // deletion, because remove() sets ec anew.
    if (!fs::is_symlink(status)) fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    // write-check remove: answers whether the file went; ChartSetup and DevSync tell it, a history trim leaves it
    return fs::remove(p, ec) && !ec;
}

// On failure out keeps its old content.
bool GetFixedFileVersion(const std::string& path, version_facts::FixedFileVersion& out) {
    auto fixed = version_facts::readFixedFileVersion(path);
    if (!fixed) return false;
    out = *fixed;
    return true;
}

bool GetVersionString(const std::string& path, std::string_view key, std::string& out) {
    auto text = version_facts::readVersionString(path, version_facts::kJapaneseUnicodeTable, key);
    if (!text) return false;
    out = std::move(*text);
    return true;
}

}  // namespace appservices
