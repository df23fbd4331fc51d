#pragma once
// The folder and file helpers of DevSync, NavPilot and the installers: making and removing folder
// trees on cards and in the picture store, free space before an export, and the sorted file finder
// the navigation program prunes its folders with. Paths are absolute (or relative) UTF-8 texts joined
// with "/"; no helper changes the current directory, so page workers may call them at any time.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace devsync {

// Every missing level of the path is created; true when the whole path is a folder afterwards. A
// path in the network form ("//server/share") is refused. Folders made before a failure stay.
bool CreateDirectoryPath(std::string_view path);
bool IsDirectory(std::string_view path);
// Removes the folder and everything in it, making write-protected entries writable first. A link
// inside the tree is removed as a link: what it points at is never touched. False when the folder
// cannot be read (nothing is removed then) or when anything in it stays behind.
bool RemoveDirectoryTree(std::string_view folder);
// AppServices' delete of a write-protected file, unchanged.
bool ForceDeleteFile(std::string_view path);
// True for an existing file or folder.
bool FileExists(std::string_view path);
// The bytes the caller may still write on the volume holding the path; a path whose last levels do
// not exist yet answers for its nearest existing parent. 0 when unknown (the empty path included).
uint64_t GetDiskFreeBytes(std::string_view path);
// The volume's allocation unit (what statvfs calls the fragment size): every file takes whole units
// of it, however short. Found like GetDiskFreeBytes; 0 when unknown.
uint64_t GetDiskBlockBytes(std::string_view path);

// What files and the folders made for them take out of a volume's free space when it allocates in
// units of `blockBytes` (0 when unknown: counted in bytes): every file in whole units, however short,
// and every new folder the units its entries need, at least one. `newFolderEntries` holds, for each
// folder made, how many entries it lists besides its own "." and ".."; an entry takes
// kFolderEntryBytes (a card's FAT entry with an 8.3 name; a disk's folder takes its one unit first).
inline constexpr uint64_t kFolderEntryBytes = 32;
uint64_t BytesOnVolume(const std::vector<uint64_t>& fileBytes, const std::vector<uint64_t>& newFolderEntries,
                       uint64_t blockBytes);

// File names in the order of their Shift-JIS bytes, the order the navigation program's lists and
// pruning have always used. Names without a Shift-JIS form sort after the others by their UTF-8 bytes.
struct Cp932NameOrder {
    bool operator()(const std::string& a, const std::string& b) const;
};

// True when the name matches a file-name pattern: "*" any run of characters, "?" one character,
// everything else literal and without regard to ASCII case; "*.*" matches every name.
bool MatchFileNamePattern(std::string_view name, std::string_view pattern);

class CFileFinder {
public:
    CFileFinder() = default;
    virtual ~CFileFinder() = default;

    // Empties the set, then adds every entry of the folder that one of the patterns matches: files,
    // sub-folders, and "." and ".." too when a pattern matches them. True in every case.
    virtual bool Find(std::string_view folder, const std::set<std::string>& patterns);

    std::set<std::string, Cp932NameOrder> files;
};

}  // namespace devsync
