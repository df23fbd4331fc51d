#pragma once
// One store file shared by the threads of this process and by other processes (internal).
#include "platform/ipc/named_lock.h"
#include "platform/registry/store_tree.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace registry::detail {

class StoreFile {
public:
    explicit StoreFile(std::filesystem::path path, mode_t newFileMode);
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Runs fn on the tree as the file holds it now.
    Status read(const std::function<Status(const Node&)>& fn);
    // Runs fn on the current tree under the cross-process lock; when it succeeds and says it
    // changed something, the tree replaces the file.
    Status write(const std::function<Status(Node&, bool& changed)>& fn);
    // See registry::transact.
    Status transact(const std::function<Status()>& body);
    // The load status of the file; *detail explains a damaged one.
    Status verify(std::string* detail);
    // ERROR_SUCCESS when this process may write the file.
    Status checkWritable();

    // The store for a path, shared by every caller in the process.
    static std::shared_ptr<StoreFile> forPath(const std::filesystem::path& path, mode_t newFileMode);

private:
    Status refresh(std::string* detail = nullptr);
    void removeStaleTemporary();
    Status lockFile();
    void unlockFile();
    Status persist();
    void forget();
    bool inOwnTransaction() const;

    std::recursive_mutex mutex_;
    std::filesystem::path path_;
    std::filesystem::path lockPath_;
    std::filesystem::path tempPath_;  // written under the lock, so one name serves every writer
    mode_t newFileMode_;
    Node tree_;
    bool loaded_ = false;
    // The file the tree was read from, kept open so its inode cannot be reused by a later file:
    // while the path still names this inode with the same size and time, the tree is current.
    int heldFd_ = -1;
    struct stat heldStat_ {};
    ipc::FileLock lock_;
    int transactionDepth_ = 0;
    std::thread::id transactionOwner_;
    bool transactionDirty_ = false;
};

}  // namespace registry::detail
