#pragma once
// Browsing the file system the way the file and history directories show it: the desktop as the
// root, folders as containers, a folder's files picked by name patterns.
//
//   root      the user's desktop folder: its sub-folders, then the home folder and "/" standing for
//             the file system above it; never files
//   a folder  its sub-folders (hidden dot-folders left out, as file managers leave them), then the
//             files whose names match one of the patterns, each name once, sorted by name
//
// Entry IDs, "<ProgID>\t<kind>\t...":
//   kind 1  "%s\t%d\t%s"              a folder or file by its absolute path (hosts build these too)
//   kind 2  "%s\t%d\t%08x\t%08x\t"    a listed folder: the listing's handle and the folder's handle
// The handles of kind 2 name records of a module-wide table; FolderHandles owns the records of one
// listing object and drops them when it forgets its entries. A handle is looked up when an ID is
// used, so a stale, foreign or made-up one resolves to nothing; handles are never reused.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace spotdirs {

enum class FolderIdKind { Root, Path, Handle };

struct FolderId {
    FolderIdKind kind = FolderIdKind::Root;
    std::string path;         // kind 1
    uint32_t listing = 0;     // kind 2
    uint32_t folder = 0;      // kind 2
};

inline constexpr int kPathIdKind = 1;
inline constexpr int kHandleIdKind = 2;

// Reads an ID of the module with that ProgID: "" is the root; nothing when the text is not one of
// the two kinds, names another ProgID, or (kind 1) holds no absolute path.
std::optional<FolderId> parseFolderId(std::string_view id, std::string_view progId);
std::string pathFolderId(std::string_view progId, const std::string& path);
// A kind-1 ID as a store keeps it, and back: its path relative to the home when it lies below it
// (platform/paths/stored_path.h), so that a copied home's entries name the copy's folders. Any
// other text is kept as it stands.
std::string storableFolderId(std::string_view id);
std::string resolveStoredFolderId(std::string_view id);
std::string handleFolderId(std::string_view progId, uint32_t listing, uint32_t folder);

// The folder a kind-2 ID names while the listing that made it keeps its entries.
std::optional<std::string> resolveFolderHandles(uint32_t listing, uint32_t folder);

// The handles one listing object hands out; dropped together by clear() or the destructor.
class FolderHandles {
public:
    FolderHandles() = default;
    FolderHandles(const FolderHandles&) = delete;
    FolderHandles& operator=(const FolderHandles&) = delete;
    ~FolderHandles() { clear(); }

    // The listing's own handle, made on first use; 0 when the table has run out.
    uint32_t listing();
    // A new handle for a sub-folder of this listing; 0 when the table has run out.
    uint32_t add(const std::string& folderPath);
    void clear();

private:
    uint32_t listing_ = 0;
    std::vector<uint32_t> folders_;
};

struct FolderItem {
    std::string name;  // as the folder shows it
    std::string path;  // absolute
};

struct FileItem {
    std::string name;  // the file's name with its extension
    std::string path;  // folder and name joined with "/"
    bool readOnly = false;  // its mode grants nobody write permission
};

// The root's folders: the desktop's sub-folders by name, then the home folder and "/".
std::vector<FolderItem> rootFolders();

// The sub-folders of a folder by name (links to folders count, dot-folders do not). False when the
// folder cannot be read.
bool listSubFolders(const std::string& folder, std::vector<FolderItem>& out);

// The files of a folder whose names match a pattern, sorted by name, each once. Only regular files
// (links followed) are listed.
std::vector<FileItem> listMatchingFiles(const std::string& folder, const std::set<std::string>& patterns);

// A wildcard pattern ("*", "?", "[...]") matched against a file name without regard to ASCII case;
// "*.*" matches every name, as it always has. A pattern is only ever compared with names: one with
// a "/" matches nothing.
bool nameMatchesPattern(std::string_view name, std::string_view pattern);

// Folder and name joined with one "/".
std::string joinFolderPath(std::string_view folder, std::string_view name);

// The name without its last extension (".jpg"); a leading dot alone is no extension.
std::string nameWithoutExtension(std::string_view name);

}  // namespace spotdirs
