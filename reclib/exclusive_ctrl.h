#pragma once
// CExclusiveCtrl: one database file used by one process at a time. A process that opens a file
// holds a lock on it (platform/ipc's named lock, under a name made from the file's device and
// inode, so that every spelling of its path meets the same lock); another process is refused
// until the holder's last connection to the file closes or the holder ends, however it ends, so a
// crashed program never leaves a file taken. Connections of one process share the lock and count
// their uses. This lock is apart from the database layer's own lock for exclusive opens.
#include "reclib_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace reclib {

class RECLIB_EXPORT CExclusiveCtrl {
public:
    CExclusiveCtrl() = default;
    // Gives up what the object still has registered.
    ~CExclusiveCtrl();
    CExclusiveCtrl(const CExclusiveCtrl&) = delete;
    CExclusiveCtrl& operator=(const CExclusiveCtrl&) = delete;

    // 1 when this process may use the file (it is now registered for this object, which gives up
    // any file it registered before), 0 when another process holds it or the file cannot be
    // reached.
    int Register(const std::filesystem::path& path);
    // 1 when this object had the file registered (by that path, or the path names that file) and
    // gave it up, 0 otherwise. The file is known by the identity it had when registered, so a file
    // replaced or removed since is still given up.
    int Unregister(const std::filesystem::path& path);
    // Gives up whatever the object has registered.
    void Unregister();

    // Whether any connection of this process has the file registered (for tests and diagnostics).
    static bool IsRegisteredHere(const std::filesystem::path& path);

    struct FileId {
        uint64_t device = 0;
        uint64_t inode = 0;
        auto operator<=>(const FileId&) const = default;
    };

private:
    std::optional<FileId> registered_;
    std::filesystem::path registeredPath_;
};

}  // namespace reclib
