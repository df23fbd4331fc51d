#include "platform/registry/store_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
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

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

StoreFile::StoreFile(fs::path path, mode_t newFileMode)
    : path_(std::move(path)), newFileMode_(newFileMode) {
    lockPath_ = path_;
    lockPath_ += ".lock";
    tempPath_ = path_;
    tempPath_ += ".tmp";
}

StoreFile::~StoreFile() {
    forget();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void StoreFile::forget() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
    loaded_ = false;
}

bool StoreFile::inOwnTransaction() const {
    return transactionDepth_ > 0 && transactionOwner_ == std::this_thread::get_id();
}

Status StoreFile::refresh(std::string* detail) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // No file yet: an empty store.
            forget();
            tree_ = Node{};
            loaded_ = true;
            return ERROR_SUCCESS;
        }
        if (detail) *detail = path_.string() + ": cannot be examined";
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    }
    if (loaded_ && heldFd_ >= 0 && sameFile(st, heldStat_)) return ERROR_SUCCESS;

    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return refresh(detail);  // replaced and removed meanwhile
        if (detail) *detail = path_.string() + ": cannot be opened";
        return err == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    }
    struct stat fst {};
    std::string text;
    if (::fstat(fd, &fst) != 0 || !readAll(fd, text)) {
        ::close(fd);
        forget();
        if (detail) *detail = path_.string() + ": cannot be read";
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

Status StoreFile::lockFile() {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, newFileMode_);
    if (lockFd_ < 0) return openError(errno);
    while (::flock(lockFd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(lockFd_);
        lockFd_ = -1;
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

void StoreFile::unlockFile() {
    if (lockFd_ < 0) return;
    ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
}

Status StoreFile::persist() {
    const std::string text =
        serializeStore(tree_, heldFd_ >= 0 ? static_cast<size_t>(heldStat_.st_size) : 0);
    const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, newFileMode_);
    if (fd < 0) {
        const Status s = openError(errno);
        forget();
        return s;
    }
    if (heldFd_ >= 0) ::fchmod(fd, heldStat_.st_mode & 07777);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tempPath_.c_str());
        forget();
        return openError(err);
    };
    if (!writeAll(fd, text)) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    if (g_abortBeforeRename) std::abort();
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return fail(errno);
    // Make the rename itself durable.
    const int dirFd = ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    struct stat st {};
    ::fstat(fd, &st);
    if (heldFd_ >= 0) ::close(heldFd_);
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
