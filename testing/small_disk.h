#pragma once
// SmallDisk: a filesystem of a test's own (a tmpfs mounted over a folder of the test's data root,
// which needs root; mounted() says whether it came): small enough to be filled in a moment by
// fill() and freed again by free(), or mounted read-only (from the start, or once filled with what a
// test puts there). Unmounted when it goes.
#include "testing/data_root.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvek_testing {

struct SmallDiskOptions {
    std::string size = "8m";  // tmpfs's size option: "64k", "8m", ...
    bool readOnly = false;    // nothing can be written on it (fill() then fails)
};

class SmallDisk {
public:
    using Options = SmallDiskOptions;
    explicit SmallDisk(const std::string& name = "small-disk", const Options& options = {}) : dir_(dataRoot() / name) {
        std::filesystem::create_directories(dir_);
        const std::string data = "size=" + options.size;
        const unsigned long flags = options.readOnly ? MS_RDONLY : 0;
        if (::geteuid() == 0 && ::mount("tmpfs", dir_.c_str(), "tmpfs", flags, data.c_str()) == 0) mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& dir() const { return dir_; }
    // Writes a file until the filesystem has no block left; true when it ended full.
    bool fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return false;
        const std::string block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t wrote = ::write(fd, block.data(), block.size());
            if (wrote < 0) {
                full = errno == ENOSPC;
                break;
            }
            if (wrote < static_cast<ssize_t>(block.size())) continue;  // the last blocks, then ENOSPC
        }
        ::close(fd);
        return full;
    }
    // The bytes an ordinary write may still take.
    uint64_t freeBytes() const {
        struct statvfs info {};
        if (::statvfs(dir_.c_str(), &info) != 0) return 0;
        return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    }
    // Writes the filler until no more than `bytes` (a whole number of blocks, rounded down) are
    // free: a disk with just that much room. True when it got there.
    bool fillLeaving(uint64_t bytes) {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return false;
        const std::string block(4096, 'x');
        bool reached = false;
        for (;;) {
            const uint64_t left = freeBytes();
            if (left <= bytes) {
                reached = true;
                break;
            }
            const size_t chunk = left - bytes < block.size() ? static_cast<size_t>(left - bytes) : block.size();
            if (::write(fd, block.data(), chunk) < 0) break;
        }
        ::close(fd);
        return reached;
    }
    // Mounts the disk again read-only, keeping what was put on it (a home copied there first):
    // true when it is read-only now.
    bool remountReadOnly() {
        return mounted_ && ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    void free() {
        std::error_code ec;
        std::filesystem::remove(filler(), ec);
    }
    // Moves each of `folders` (relative to `home`) onto this disk with what it holds, and leaves a
    // link in its place: the home lives elsewhere, those folders' writes meet this disk.
    void hold(const std::filesystem::path& home, const std::vector<std::filesystem::path>& folders) const {
        namespace fs = std::filesystem;
        for (const fs::path& folder : folders) {
            const fs::path there = dir_ / folder.filename();
            fs::remove_all(there);
            fs::create_directories(there);
            if (fs::exists(home / folder)) fs::copy(home / folder, there, fs::copy_options::recursive);
            fs::remove_all(home / folder);
            fs::create_directories((home / folder).parent_path());
            fs::create_directory_symlink(there, home / folder);
        }
    }
    // The file fill() writes.
    std::filesystem::path filler() const { return dir_ / "filler"; }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
};

}  // namespace torvek_testing
