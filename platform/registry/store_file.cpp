#include "platform/registry/store_file.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace registry {

namespace {
std::atomic<bool> g_abortBeforeRename{false};
}

void setAbortBeforeRename(bool on) { g_abortBeforeRename = on; }

namespace detail {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Status openError(int err) {
    if (err == EACCES || err == EPERM || err == EROFS) return ERROR_ACCESS_DENIED;
    if (err == ENOSPC || err == EDQUOT) return ERROR_DISK_FULL;
    return ERROR_CANTWRITE;
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

StoreFile::StoreFile(fs::path path, mode_t newFileMode)
    : path_(std::move(path)), newFileMode_(newFileMode) {
    lockPath_ = path_;
    lockPath_ += ".lock";
    tempPath_ = path_;
    tempPath_ += ".tmp";
}

StoreFile::~StoreFile() { forget(); }

void StoreFile::forget() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
    loaded_ = false;
}

bool StoreFile::inOwnTransaction() const {
    return transactionDepth_ > 0 && transactionOwner_ == std::this_thread::get_id();
}

// A save killed mid-way leaves the temporary file behind; the store's first reader takes it away
// unless a writer holds the lock, and may be saving into it now. Only a leftover makes a lock file.
void StoreFile::removeStaleTemporary() {
    struct stat st {};
    if (::lstat(tempPath_.c_str(), &st) != 0) return;
    ipc::FileLock probe;
    // write-check remove: a dead writer's temporary store, under the store's lock
    if (probe.tryLock(lockPath_, ipc::FileLock::Mode::Exclusive, newFileMode_)) ::unlink(tempPath_.c_str());
}

Status StoreFile::refresh(std::string* detail) {
    if (!loaded_) removeStaleTemporary();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // No file yet: an empty store.
            forget();
            tree_ = Node{};
            loaded_ = true;
            return ERROR_SUCCESS;
        }
        const int err = errno;
        if (detail) *detail = path_.string() + ": ファイルの情報を得られません（" + ipc::systemErrorText(err) + "）。";
        return err == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    }
    if (loaded_ && heldFd_ >= 0 && sameFile(st, heldStat_)) return ERROR_SUCCESS;

    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return refresh(detail);  // replaced and removed meanwhile
        if (detail) *detail = path_.string() + ": ファイルを開けません（" + ipc::systemErrorText(err) + "）。";
        return err == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    }
    struct stat fst {};
    std::string text;
    if (::fstat(fd, &fst) != 0 || !readAll(fd, text)) {
        const int err = errno;
        ::close(fd);
        forget();
        if (detail) *detail = path_.string() + ": ファイルを読めません（" + ipc::systemErrorText(err) + "）。";
        return ERROR_CANTREAD;
    }
    Node fresh;
    std::string why;
    if (!parseStore(text, fresh, &why)) {
        ::close(fd);
        forget();
        if (detail) *detail = path_.string() + ": " + why;
        return ERROR_BADDB;
    }
    forget();
    tree_ = std::move(fresh);
    heldFd_ = fd;
    heldStat_ = fst;
    loaded_ = true;
    return ERROR_SUCCESS;
}

// Writers take turns on the named lock's file lock (platform/ipc/named_lock.h), but on a lock
// file beside the store rather than a name in the runtime folder: the store is replaced at every
// write, so its own inode cannot key the lock, and every process that reaches the store must meet
// the lock whatever runtime folder its session gives it (a job without a login session has none
// or another one), or two writers could each replace the other's change.
Status StoreFile::lockFile() {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (lock_.lock(lockPath_, ipc::FileLock::Mode::Exclusive, newFileMode_)) return ERROR_SUCCESS;
    return openError(lock_.osError());
}

void StoreFile::unlockFile() { lock_.release(); }

Status StoreFile::persist() {
    const std::string text =
        serializeStore(tree_, heldFd_ >= 0 ? static_cast<size_t>(heldStat_.st_size) : 0);
    try {
        framework::FileStream out(path_, tempPath_, newFileMode_);
        out.write(text.data(), text.size());
        if (g_abortBeforeRename) {
            out.flush();
            std::abort();
        }
        out.commit();
    } catch (const framework::FileException& e) {
        forget();
        return openError(e.osError());
    }
    // Hold the new file, as refresh would, so the next read knows the tree is current. Writers
    // are shut out by the lock, so the path still names what was just written.
    forget();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return ERROR_SUCCESS;  // the next read loads the file
    }
    heldFd_ = fd;
    heldStat_ = st;
    loaded_ = true;
    return ERROR_SUCCESS;
}

Status StoreFile::read(const std::function<Status(const Node&)>& fn) {
    std::lock_guard guard(mutex_);
    if (!inOwnTransaction()) {
        if (const Status s = refresh(); s != ERROR_SUCCESS) return s;
    }
    return fn(tree_);
}

Status StoreFile::write(const std::function<Status(Node&, bool&)>& fn) {
    std::lock_guard guard(mutex_);
    bool changed = false;
    if (inOwnTransaction()) {
        const Status s = fn(tree_, changed);
        if (changed) transactionDirty_ = true;
        return s;
    }
    Status s = lockFile();
    if (s != ERROR_SUCCESS) return s;
    s = refresh();
    if (s == ERROR_SUCCESS) {
        s = fn(tree_, changed);
        if (s == ERROR_SUCCESS && changed) {
            s = persist();
        } else if (changed) {
            forget();  // a half-done change must not stay in the cache
        }
    }
    unlockFile();
    return s;
}

Status StoreFile::transact(const std::function<Status()>& body) {
    std::lock_guard guard(mutex_);
    if (inOwnTransaction()) return body();
    Status s = lockFile();
    if (s != ERROR_SUCCESS) return s;
    s = refresh();
    if (s != ERROR_SUCCESS) {
        unlockFile();
        return s;
    }
    transactionDepth_ = 1;
    transactionOwner_ = std::this_thread::get_id();
    transactionDirty_ = false;
    auto finish = [this] {
        transactionDepth_ = 0;
        transactionOwner_ = {};
    };
    try {
        s = body();
    } catch (...) {
        finish();
        if (transactionDirty_) forget();
        unlockFile();
        throw;
    }
    finish();
    if (transactionDirty_) {
        if (s == ERROR_SUCCESS) {
            s = persist();
        } else {
            forget();
        }
    }
    unlockFile();
    return s;
}

Status StoreFile::verify(std::string* detail) {
    std::lock_guard guard(mutex_);
    if (inOwnTransaction()) return ERROR_SUCCESS;
    forget();  // read the file itself, not a cached tree
    return refresh(detail);
}

Status StoreFile::checkWritable() {
    // The file is replaced by a rename, so its folder (or the first folder that exists on the way
    // to it) must be writable, and the file itself when it exists.
    std::error_code ec;
    if (fs::exists(path_, ec) && ::access(path_.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
    fs::path dir = path_.parent_path();
    while (!dir.empty() && !fs::exists(dir, ec) && dir != dir.parent_path()) dir = dir.parent_path();
    if (dir.empty()) return ERROR_SUCCESS;
    return ::access(dir.c_str(), W_OK) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::shared_ptr<StoreFile> StoreFile::forPath(const fs::path& path, mode_t newFileMode) {
    static std::mutex mapMutex;
    static std::map<fs::path, std::shared_ptr<StoreFile>> stores;
    std::lock_guard guard(mapMutex);
    auto it = stores.find(path);
    if (it != stores.end()) return it->second;
    // Each test uses its own data root; stores of roots nobody uses any more are dropped.
    if (stores.size() >= 8) {
        for (auto i = stores.begin(); i != stores.end();) {
            if (i->second.use_count() == 1) {
                i = stores.erase(i);
            } else {
                ++i;
            }
        }
    }
    auto store = std::make_shared<StoreFile>(path, newFileMode);
    stores.emplace(path, store);
    return store;
}

}  // namespace detail
}  // namespace registry
