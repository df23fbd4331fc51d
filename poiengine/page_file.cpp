#include "poiengine/page_file.h"


#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace poiengine {
namespace {

constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

bool realProbe(const std::string& path, FileSystemFacts& facts) {
    struct statvfs vfs {};
    struct statfs sfs {};
    if (::statvfs(path.c_str(), &vfs) != 0 || ::statfs(path.c_str(), &sfs) != 0) return false;
    facts.readOnlyMount = (vfs.f_flag & ST_RDONLY) != 0;
    facts.opticalDisc = sfs.f_type == kIso9660Magic || static_cast<long>(sfs.f_type) == kUdfMagic;
    return true;
}

std::atomic<int> writesBeforeFailure{-1};

std::mutex& probeMutex() {
    static std::mutex m;
    return m;
}
FileSystemProbe& probeHook() {
    static FileSystemProbe hook;
    return hook;
}

// pread and pwrite may move fewer bytes than asked, or be interrupted: go on until all are moved.
template <class Byte, class Transfer>
bool transferAll(Transfer transfer, int fd, Byte* buffer, std::size_t length, off_t offset) {
    while (length > 0) {
        ssize_t n = transfer(fd, buffer, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool fullRead(int fd, uint8_t* buffer, std::size_t length, off_t offset) {
    return transferAll(::pread, fd, buffer, length, offset);
}

bool fullWrite(int fd, const uint8_t* buffer, std::size_t length, off_t offset) {
    return transferAll(::pwrite, fd, buffer, length, offset);
}

}  // namespace

PageFile::~PageFile() { close(); }

Result PageFile::lockFor(bool shared) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return kOpenFailed;
    const auto mode = shared ? ipc::FileLock::Mode::Shared : ipc::FileLock::Mode::Exclusive;
    return lock_.acquire(ipc::NamedLock::nameOfFile("spf", st.st_dev, st.st_ino), mode) ? kOk : kOpenFailed;
}

Result PageFile::open(const std::string& path, bool sharedRead) {
    if (isOpen()) close();
    if (sharedRead) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly_ = true;
    } else {
        // write-check descriptor: the spot store's page file, written page by page in place under its lock
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        readOnly_ = false;
        if (fd_ < 0) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            readOnly_ = true;
        }
    }
    if (fd_ < 0) return kOpenFailed;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || lockFor(sharedRead) != kOk) {
        ::close(fd_);
        fd_ = -1;
        return kOpenFailed;
    }
    path_ = path;
    return kOk;
}

Result PageFile::create(const std::string& path) {
    if (isOpen()) close();
    // Truncate only once the lock is held, so a file someone else holds is left alone.
    // write-check descriptor: the spot store's page file, written page by page in place under its lock
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return kCreateFailed;
    readOnly_ = false;
    // write-check truncate: the spot store's page file, emptied under its lock
    if (lockFor(false) != kOk || ::ftruncate(fd_, 0) != 0) {
        lock_.release();
        ::close(fd_);
        fd_ = -1;
        return kCreateFailed;
    }
    path_ = path;
    return kOk;
}

Result PageFile::close() {
    Result r = kOk;
    if (fd_ >= 0 && ::close(fd_) != 0) r = kCloseFailed;
    fd_ = -1;
    lock_.release();
    return r;
}

Result PageFile::readPage(uint32_t page, uint8_t* buffer, std::size_t length) const {
    if (fd_ < 0) return kFileNotOpen;
    return fullRead(fd_, buffer, length, off_t(page) * kPageSize) ? kOk : kReadFailed;
}

Result PageFile::writePage(uint32_t page, const uint8_t* buffer, std::size_t length) const {
    if (fd_ < 0) return kFileNotOpen;
    if (int left = writesBeforeFailure.load(); left >= 0) {
        if (left == 0) return kWriteFailed;
        writesBeforeFailure = left - 1;
    }
    return fullWrite(fd_, buffer, length, off_t(page) * kPageSize) ? kOk : kWriteFailed;
}

Result PageFile::pageCount(uint32_t& count) const {
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return kReadFailed;
    count = static_cast<uint32_t>(st.st_size / kPageSize);
    return kOk;
}

Result PageFile::setPageCount(uint32_t count) const {
    if (fd_ < 0) return kFileNotOpen;
    // write-check truncate: the spot store's page file, cut to its page count under its lock
    return ::ftruncate(fd_, off_t(count) * kPageSize) == 0 ? kOk : kWriteFailed;
}

Result PageFile::remove(const std::string& path) {
    // write-check remove: answers kDeleteFailed; a store's deletion hands it on, a failed create's file goes quietly
    return ::unlink(path.c_str()) == 0 ? kOk : kDeleteFailed;
}

Result checkFileWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kWritabilityUnknown;
    FileSystemFacts facts;
    bool known;
    {
        std::lock_guard lock(probeMutex());
        known = probeHook() ? probeHook()(path, facts) : realProbe(path, facts);
    }
    if (!known) return kWritabilityUnknown;
    if (facts.opticalDisc) return kOnOpticalDisc;
    // The permission bits stand for the read-only attribute; access() covers the other reasons
    // the caller may not write (it says yes to root whatever the bits).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return kReadOnlyFile;
    if (facts.readOnlyMount) return kReadOnlyFile;
    return kOk;
}

Result checkDatabaseWritable(uint32_t fileFlags, const std::string& path) {
    if (!(fileFlags & 0x2)) return kChangesForbidden;
    return checkFileWritable(path);
}

void failPageWriteAfterForTesting(int writes) { writesBeforeFailure = writes; }

void setFileSystemProbeForTesting(FileSystemProbe probe) {
    std::lock_guard lock(probeMutex());
    probeHook() = std::move(probe);
}

}  // namespace poiengine
