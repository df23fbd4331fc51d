/*
 * Reads and builds entry IDs and lists what a folder holds on disk. parseFolderId only takes the
 * text apart: a path can be used at once, while a pair of handles still has to go through
 * resolveFolderHandles, which looks both up in a table shared by the module. FolderHandles puts
 * one listing's records into that table and takes them out again, which ends the life of the IDs
 * built from them.
 */
#include "spotdirs/common/folder_browsing.h"

#include "platform/com/handle_table.h"
#include "platform/paths/stored_path.h"
#include "platform/paths/system_folders.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace spotdirs {

namespace fs = std::filesystem;

namespace {

// What a kind-2 handle stands for: a listing (its folder ignored) or one folder it listed.
struct ListingRecord {};
struct FolderRecord {
    // Compared by resolveFolderHandles, so that a folder handle paired with another listing's
    // handle names nothing.
    uint32_t listing;
    std::string path;
};

// Module-wide: every object of the module resolves the handles any other one handed out.
com::HandleTable& folderTable() {
    static com::HandleTable table;
    return table;
}

// Eight hex digits just fill 32 bits, so the length limit rules out overflow. Parsing must reach
// the last character: "1f" gives 31, while "0x1f" stops at the "x" and is refused.
std::optional<uint32_t> readHex(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

std::optional<FolderId> parseFolderId(std::string_view id, std::string_view progId) {
    if (id.empty()) return FolderId{};
    size_t first = id.find('\t');
    if (first == std::string_view::npos || id.substr(0, first) != progId) return std::nullopt;
    size_t second = id.find('\t', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view kindText = id.substr(first + 1, second - first - 1);
    int kind = 0;
    auto [end, ec] = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind);
    if (ec != std::errc() || end != kindText.data() + kindText.size()) return std::nullopt;
    std::string_view rest = id.substr(second + 1);
    FolderId out;
    if (kind == kPathIdKind) {
        // The path is all that follows the second tab, so it may hold tabs itself. A NUL is
        // refused because system calls would take the path as ending there.
        if (rest.empty() || rest.front() != '/' || rest.find('\0') != std::string_view::npos) return std::nullopt;
        out.kind = FolderIdKind::Path;
        out.path = std::string(rest);
        return out;
    }
    if (kind == kHandleIdKind) {
        size_t a = rest.find('\t');
        if (a == std::string_view::npos) return std::nullopt;
        size_t b = rest.find('\t', a + 1);
        // The second tab has to be the last character. For "0000000a\t0000000b\t" a is 8, b is 17
        // and the size is 18; a missing tab or anything after it is refused.
        if (b == std::string_view::npos || b + 1 != rest.size()) return std::nullopt;
        auto listing = readHex(rest.substr(0, a));
        auto folder = readHex(rest.substr(a + 1, b - a - 1));
        if (!listing || !folder) return std::nullopt;
        out.kind = FolderIdKind::Handle;
        out.listing = *listing;
        out.folder = *folder;
        return out;
    }
    return std::nullopt;
}

std::string pathFolderId(std::string_view progId, const std::string& path) {
    std::string id(progId);
    id += '\t';
    id += std::to_string(kPathIdKind);
    id += '\t';
    id += path;
    return id;
}

namespace {

// The ID with its kind-1 path mapped; other IDs unchanged.
template <class Map>
std::string mapPathOfId(std::string_view id, Map map) {
    const size_t first = id.find('\t');
    if (first == std::string_view::npos) return std::string(id);
    const size_t second = id.find('\t', first + 1);
    if (second == std::string_view::npos || id.substr(first + 1, second - first - 1) != std::to_string(kPathIdKind))
        return std::string(id);
    return std::string(id.substr(0, second + 1)) + map(id.substr(second + 1));
}

}  // namespace

std::string storableFolderId(std::string_view id) { return mapPathOfId(id, paths::storablePath); }

std::string resolveStoredFolderId(std::string_view id) { return mapPathOfId(id, paths::resolveStoredPath); }

std::string handleFolderId(std::string_view progId, uint32_t listing, uint32_t folder) {
    // Room for the longest case: four tabs, an int of up to 11 characters, two handles of 8 digits
    // and the closing NUL make 32. The ProgID is joined on outside the buffer, so its length does
    // not matter.
    char tail[32];
    std::snprintf(tail, sizeof tail, "\t%d\t%08x\t%08x\t", kHandleIdKind, listing, folder);
    return std::string(progId) + tail;
}

std::optional<std::string> resolveFolderHandles(uint32_t listing, uint32_t folder) {
    if (!folderTable().find<ListingRecord>(listing)) return std::nullopt;
    auto record = folderTable().find<FolderRecord>(folder);
    if (!record || record->listing != listing) return std::nullopt;
    return record->path;
}

uint32_t FolderHandles::listing() {
    if (!listing_) listing_ = folderTable().add(std::make_shared<ListingRecord>());
    return listing_;
}

uint32_t FolderHandles::add(const std::string& folderPath) {
    uint32_t owner = listing();
    if (!owner) return 0;
    uint32_t id = folderTable().add(std::make_shared<FolderRecord>(FolderRecord{owner, folderPath}));
    if (id) folders_.push_back(id);
    return id;
}

void FolderHandles::clear() {
    for (uint32_t id : folders_) folderTable().remove(id);
    folders_.clear();
    if (listing_) folderTable().remove(listing_);
    // With the handle back at 0, a second clear() does nothing and the next add() starts under a
    // new listing handle.
    listing_ = 0;
}

std::vector<FolderItem> rootFolders() {
    std::vector<FolderItem> out;
    std::string desktop = paths::desktopDir().string();
    listSubFolders(desktop, out);
    fs::path home = paths::homeDir();
    std::string homeName = home.filename().string();
    // filename() is empty for a path such as "/" or one ending in a slash; the whole path then
    // serves as the name.
    out.push_back({homeName.empty() ? home.string() : homeName, home.string()});
    out.push_back({"/", "/"});
    return out;
}

bool listSubFolders(const std::string& folder, std::vector<FolderItem>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    std::vector<FolderItem> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // isDirectory keeps its own error code, so one bad entry is passed over without ending the
        // walk or spoiling ec.
        if (!isDirectory(it->path())) continue;
        found.push_back({name, joinFolderPath(folder, name)});
    }
    std::sort(found.begin(), found.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
    // An error in mid-walk gives false although the folders read before it were appended.
    return !ec;
}

std::vector<FileItem> listMatchingFiles(const std::string& folder, const std::set<std::string>& patterns) {
    std::vector<FileItem> out;
    if (patterns.empty()) return out;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // Names are tested before the status call, which spares the disk for files no pattern
        // wants; a file that fits several patterns is still added once.
        bool matched = std::any_of(patterns.begin(), patterns.end(),
                                   [&](const std::string& p) { return nameMatchesPattern(name, p); });
        if (!matched) continue;
        std::error_code statError;
        fs::file_status status = fs::status(it->path(), statError);
        if (statError || !fs::is_regular_file(status)) continue;
        // Looks at the mode bits alone, not at the rights of this process: 0444 is read-only, 0464
        // is not, since the group may write.
        bool readOnly = (status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                                 fs::perms::others_write)) == fs::perms::none;
        out.push_back({name, joinFolderPath(folder, name), readOnly});
    }
    std::sort(out.begin(), out.end(), [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
    return out;
}

bool nameMatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern.empty() || pattern.find('/') != std::string_view::npos) return false;
    if (pattern.find('\0') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    // fnmatch would ask for a dot here; this line lets "README" match as well.
    if (pattern == "*.*") return true;
    std::string p(pattern), n(name);
    // Without FNM_PERIOD "*" also takes a leading dot, and FNM_NOESCAPE makes a backslash an
    // ordinary character.
    return fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::string joinFolderPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// "a.tar.gz" becomes "a.tar", ".profile" stays whole and "name." loses its dot.
std::string nameWithoutExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

}  // namespace spotdirs
