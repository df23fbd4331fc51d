// Choices the callers leave open, applied here:
// - Separators are "/" only; UTF-8 never hides one inside a character, so a name such as "表示" is
//   always one level.
// - Free space is what the caller may write (statvfs f_bavail): on a disk that keeps blocks for the
//   administrator, the volume's whole free count would let an export start that cannot finish.
// - Tree removal works on the entries' own status (links not followed) and has no length limit.
#include "devsync/files/file_helpers.h"

#include "appservices/file_helpers.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "programkit/directory_path.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace devsync {

namespace {

fs::path pathOf(std::string_view text) {
    return fs::path(std::string(text));
}

bool removeTree(const fs::path& folder) {
    std::error_code error;
    // Entries of a write-protected folder cannot be removed until it is writable again.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return false;
        const fs::path entry = it->path();
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        const bool removed = fs::is_directory(status) ? removeTree(entry) : ForceDeleteFile(entry.string());
        if (!removed)
            return false;
    }
    if (error)
        return false;
    // write-check remove: the answer is false when anything stays; the callers tell it
    return fs::remove(folder, error) && !error;
}

std::optional<struct statvfs> volumeAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// The volume of the path's nearest existing level.
std::optional<struct statvfs> volumeOf(std::string_view path) {
    std::string current(path);
    while (!current.empty()) {
        if (const auto info = volumeAt(current)) return info;
        // Up to the parent, keeping its separator ("/card/MAP/" for "/card/MAP/MAP00001").
        for (int i = 0; i < 2 && current.size() > 1 && current.back() == '/'; ++i) current.pop_back();
        const std::size_t slash = current.rfind('/');
        if (slash == std::string::npos || current.size() == 1) return std::nullopt;
        current.resize(slash + 1);
    }
    return std::nullopt;
}

std::optional<std::string> sortKey(const std::string& name) {
    return text::utf8ToCp932(name);
}

// Where the character after the one at pos begins: "?" stands for a whole character.
std::size_t nextCharacter(std::string_view text, std::size_t pos) {
    text::nextCodePoint(text, pos);
    return pos;
}

bool matchFrom(std::string_view name, std::size_t n, std::string_view pattern, std::size_t p) {
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            if (p == pattern.size())
                return true;
            for (std::size_t start = n;; start = nextCharacter(name, start)) {
                if (matchFrom(name, start, pattern, p))
                    return true;
                if (start >= name.size())
                    return false;
            }
        }
        if (n >= name.size())
            return false;
        if (c == '?') {
            n = nextCharacter(name, n);
            ++p;
            continue;
        }
        if (text::toLowerAscii(c) != text::toLowerAscii(name[n]))
            return false;
        ++n;
        ++p;
    }
    return n == name.size();
}

}  // namespace

bool CreateDirectoryPath(std::string_view path) {
    return torvek::CreateDirectoryPath(pathOf(path));
}

bool IsDirectory(std::string_view path) {
    return torvek::IsDirectory(pathOf(path));
}

bool RemoveDirectoryTree(std::string_view folder) {
    if (folder.empty())
        return false;
    std::error_code error;
    // A link given as the folder is no folder of ours to empty.
    if (!fs::is_directory(fs::symlink_status(pathOf(folder), error)))
        return false;
    return removeTree(pathOf(folder));
}

bool ForceDeleteFile(std::string_view path) {
    return appservices::ForceDeleteFile(path);
}

bool FileExists(std::string_view path) {
    return appservices::FileExists(path);
}

uint64_t GetDiskFreeBytes(std::string_view path) {
    const auto info = volumeOf(path);
    return info ? static_cast<uint64_t>(info->f_bavail) * static_cast<uint64_t>(info->f_frsize) : 0;
}

uint64_t GetDiskBlockBytes(std::string_view path) {
    const auto info = volumeOf(path);
    return info ? static_cast<uint64_t>(info->f_frsize) : 0;
}

uint64_t BytesOnVolume(const std::vector<uint64_t>& fileBytes, const std::vector<uint64_t>& newFolderEntries,
                       uint64_t blockBytes) {
    const uint64_t unit = std::max<uint64_t>(blockBytes, 1);
    const auto wholeUnits = [unit](uint64_t bytes) { return (bytes + unit - 1) / unit * unit; };
    uint64_t total = 0;
    for (const uint64_t bytes : fileBytes) total += wholeUnits(bytes);
    // Every folder also lists "." and "..".
    for (const uint64_t entries : newFolderEntries)
        total += std::max(wholeUnits((entries + 2) * kFolderEntryBytes), unit);
    return total;
}

bool Cp932NameOrder::operator()(const std::string& a, const std::string& b) const {
    const auto ka = sortKey(a);
    const auto kb = sortKey(b);
    if (ka && kb)
        return *ka < *kb;
    if (ka != kb)
        return ka.has_value();  // names with a Shift-JIS form first
    return a < b;
}

bool MatchFileNamePattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*")
        return true;
    return matchFrom(name, 0, pattern, 0);
}

bool CFileFinder::Find(std::string_view folder, const std::set<std::string>& patterns) {
    files.clear();
    std::error_code error;
    fs::directory_iterator it(pathOf(folder), error);
    if (error)
        return true;
    std::vector<std::string> names = {".", ".."};
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        names.push_back(it->path().filename().string());
    }
    for (const std::string& pattern : patterns)
        for (const std::string& name : names)
            if (MatchFileNamePattern(name, pattern))
                files.insert(name);
    return true;
}

}  // namespace devsync
