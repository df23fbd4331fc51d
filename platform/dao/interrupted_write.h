#pragma once
// Whether a database file carries a write that did not end: its program was killed, or the machine
// stopped, in the middle of a transaction. SQLite takes such a write back as the next connection
// reads the file; this says beforehand that it will, so that a program can tell its user.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace dao {

// True when the file's rollback journal is there with content and no program holds the file's
// write lock (SQLite's reserved byte), that is when the journal is left from an ended program.
// Ask before this process opens the file: closing the descriptor looked through lets go of every
// lock this process holds on it.
inline bool interruptedWriteLeft(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file.string() + "-journal", ec);
    if (ec || size == 0) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr off_t kReservedByte = 0x40000000 + 1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedByte;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return !held;
}

}  // namespace dao
