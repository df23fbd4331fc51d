#include "platform/ipc/named_lock.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace ipc {
namespace {

// A file removed or replaced between our open and our lock would leave us holding a lock nobody
// else meets; the taker checks that its descriptor is still the file at the path and retries.
constexpr int kReopenAttempts = 4;

constexpr std::string_view kLockEntryStart = "lock-";
constexpr std::string_view kLockEntryEnd = ".lock";

std::string lockEntry(std::string_view fullName) {
    return std::string(kLockEntryStart) + entryName(fullName) + std::string(kLockEntryEnd);
}

// Whether `file` still names the file open as `fd` (not removed or replaced since it was opened).
bool stillNamed(int fd, const fs::path& file) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Takes `file`, open as `fd`, away when nobody else holds its lock: exclusive without waiting (any
// holder, shared or exclusive, keeps it), and only while the path still names that file. A taker
// that opened it meanwhile finds it gone from the path once it has the lock, and makes it anew.
void removeWhenUnheld(int fd, const fs::path& file) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, file)) {
        // write-check remove: a lock file in the runtime folder that nobody holds any more
        ::unlink(file.c_str());
    }
}

}  // namespace

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the description drops the lock
    fd_ = -1;
}

void FileLock::releaseRemoving(const fs::path& file) {
    if (fd_ >= 0) removeWhenUnheld(fd_, file);
    release();
}

bool FileLock::tryLock(const fs::path& file, Mode mode, unsigned fileMode) { return take(file, mode, fileMode, false); }

bool FileLock::lock(const fs::path& file, Mode mode, unsigned fileMode) { return take(file, mode, fileMode, true); }

bool FileLock::take(const fs::path& file, Mode mode, unsigned fileMode, bool wait) {
    release();
    error_.clear();
    osError_ = 0;
    // The texts speak to the user: they end up in the message of a start that cannot take its lock.
    auto failed = [&](const char* what) {
        osError_ = errno;
        error_ = "ロックファイル\n" + file.string() + "\n" + what + " (" + systemErrorText(osError_) + ")。";
        return false;
    };
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    // A waiter goes on as long as it takes: each turn waits for the holder that took the file away.
    for (int attempt = 0; wait || attempt < kReopenAttempts; ++attempt) {
        // write-check descriptor: a lock file: no content, only its lock
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd < 0) return failed("を開けません");
        int rc;
        while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const bool heldElsewhere = !wait && errno == EWOULDBLOCK;
            if (!heldElsewhere) failed("をロックできません");
            // Held only by its last holder on its way out, who has taken it away: the lock is free.
            const bool removed = heldElsewhere && !stillNamed(fd, file);
            ::close(fd);
            if (removed) continue;
            return false;
        }
        if (stillNamed(fd, file)) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    error_ = "ロックファイル\n" + file.string() + "\nが何度も置き換えられます。";
    osError_ = EAGAIN;
    return false;
}

bool NamedLock::acquire(std::string_view name, bool useGlobalPrefix) {
    return take(useGlobalPrefix ? "Global:" + std::string(name) : std::string(name), FileLock::Mode::Exclusive, false);
}

bool NamedLock::acquire(std::string_view name, FileLock::Mode mode) { return take(name, mode, false); }

bool NamedLock::acquireWaiting(std::string_view name, FileLock::Mode mode) { return take(name, mode, true); }

bool NamedLock::take(std::string_view fullName, FileLock::Mode mode, bool wait) {
    release();
    error_.clear();
    auto folder = RuntimeFolder::open(&error_);
    if (!folder) return false;
    const std::string path = folder->entryPath(lockEntry(fullName));
    if (!(wait ? lock_.lock(path, mode) : lock_.tryLock(path, mode))) {
        error_ = lock_.error();
        return false;
    }
    // By its own name: the entry path may be one through the folder's descriptor, closed by then.
    file_ = folder->path() / lockEntry(fullName);
    name_ = std::string(fullName);
    return true;
}

void NamedLock::release() {
    lock_.releaseRemoving(file_);
    file_.clear();
    name_.clear();
}

fs::path NamedLock::lockFileFor(std::string_view fullName) { return paths::runtimeDir() / lockEntry(fullName); }

void NamedLock::removeUnheldLockFiles() {
    const fs::path dir = paths::runtimeDir();
    // Only a folder of this user's own that no other user writes into, as the locks are taken in;
    // none is made.
    struct stat folder {};
    if (::lstat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)))
        return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kLockEntryStart) || !name.ends_with(kLockEntryEnd)) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat file {};
        if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) removeWhenUnheld(fd, entry.path());
        ::close(fd);
    }
}

std::string NamedLock::nameOfFile(std::string_view use, uint64_t device, uint64_t inode) {
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "-%llx-%llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return std::string(use) + numbers;
}

}  // namespace ipc
