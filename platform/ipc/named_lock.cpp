#include "platform/ipc/named_lock.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"

#include <cerrno>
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

std::string lockEntry(std::string_view fullName) { return "lock-" + entryName(fullName) + ".lock"; }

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

bool FileLock::tryLock(const fs::path& file, Mode mode, unsigned fileMode) {
    release();
    error_.clear();
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd < 0) {
            error_ = "cannot open the lock file " + file.string() + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    error_ = "the lock file " + file.string() + " keeps being replaced";
    return false;
}

bool NamedLock::acquire(std::string_view name, bool useGlobalPrefix) {
    release();
    error_.clear();
    std::string fullName = useGlobalPrefix ? "Global:" + std::string(name) : std::string(name);
    auto folder = RuntimeFolder::open(&error_);
    if (!folder) return false;
    const std::string entry = lockEntry(fullName);
    if (!lock_.tryLock(folder->entryPath(entry), FileLock::Mode::Exclusive)) {
        error_ = lock_.error();
        return false;
    }
    name_ = std::move(fullName);
    return true;
}

void NamedLock::release() {
    lock_.release();
    name_.clear();
}

fs::path NamedLock::lockFileFor(std::string_view fullName) { return paths::runtimeDir() / lockEntry(fullName); }

}  // namespace ipc
