#pragma once
// Locks between processes of one user: the stand-in for named mutexes.
//
// What a lock is, for every lock scheme of the suite that moves onto this one:
// - A lock is flock() on a lock file. flock() locks the file itself (its device and inode), so
//   every path that reaches the same file meets the same lock. A taker checks, once it holds the
//   lock, that the file is still the one at the path, and opens it again when not: so a named lock
//   file is taken away by its last holder (who first makes sure, with an exclusive lock, that
//   nobody else holds it), and the runtime folder keeps no file for every database ever opened.
// - The lock belongs to the open file description of the holder, not to the process: a second
//   FileLock (or NamedLock) in the same process is shut out as another process is. The
//   descriptor is close-on-exec, so a started program never inherits it; a child made by a
//   bare fork() shares the description and keeps the lock alive while it lives.
// - The lock ends when it is released, when its object is destroyed, or when the process ends
//   for any reason (a crash or SIGKILL included): the next taker gets it at once. This is the
//   abandoned mutex that a new holder simply takes; nobody has to clean up after a dead holder.
// - tryLock and acquire never wait: a lock held elsewhere answers false at once (the callers
//   waited with a zero time-out). lock and acquireWaiting wait until the holders let go, for
//   writers that take turns on one file rather than refuse each other.
// - Shared holders exclude an exclusive taker and the reverse; shared holders do not exclude
//   each other.
// Objects are used from one thread at a time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ipc {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Releases what this object held, then locks `file` (made with `fileMode` when missing)
    // without waiting. False, holding nothing, when the lock is held elsewhere (error() empty)
    // or the file cannot be opened (error() says why).
    bool tryLock(const std::filesystem::path& file, Mode mode, unsigned fileMode = 0600);
    // As tryLock, but waits while the lock is held elsewhere; false only with error() set.
    bool lock(const std::filesystem::path& file, Mode mode, unsigned fileMode = 0600);
    void release();
    // Releases; when nobody else holds the lock, `file` (the one this object locked) is taken away
    // first. A taker that opened it meanwhile finds it gone from the path and makes it anew.
    void releaseRemoving(const std::filesystem::path& file);
    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    // The errno behind error() (0 when error() is empty).
    int osError() const { return osError_; }

private:
    bool take(const std::filesystem::path& file, Mode mode, unsigned fileMode, bool wait);

    int fd_ = -1;
    std::string error_;
    int osError_ = 0;
};

// A lock taken by name: any text (a product identity such as "Quarrow Corporation:Torvek:5.0:Torvek")
// names one FileLock on the file lockFileFor(name) in the runtime folder
// (platform/ipc/runtime_folder.h), so the lock is per user and per data root. A lock that guards
// a file (a database in use) is named by nameOfFile, from the file's device and inode: every
// path that reaches the file meets the same lock, and nothing is left beside the user's files.
class NamedLock {
public:
    NamedLock() = default;
    // Releases a held lock.
    ~NamedLock() { release(); }
    NamedLock(NamedLock&&) noexcept = default;
    NamedLock& operator=(NamedLock&&) noexcept = default;

    // Releases what this object held first, then takes `name` ("Global:" + name when asked)
    // without waiting. True when this object now holds it.
    bool acquire(std::string_view name, bool useGlobalPrefix = false);
    // The same, shared or exclusive; acquireWaiting waits while the lock is held elsewhere.
    bool acquire(std::string_view name, FileLock::Mode mode);
    bool acquireWaiting(std::string_view name, FileLock::Mode mode);
    void release();
    bool held() const { return lock_.held(); }
    // release() takes the lock file away when nobody else holds it.
    // The name as taken, with its prefix ("" when nothing is held).
    const std::string& name() const { return name_; }
    // Why the last acquire failed when the lock was not simply held elsewhere ("" otherwise).
    const std::string& error() const { return error_; }

    // The lock file of a full name (prefix included) in the current runtime folder.
    static std::filesystem::path lockFileFor(std::string_view fullName);
    // Takes away the lock files of the current runtime folder that nobody holds, as their last
    // holder does: ones a killed program left, or builds that kept a file for every lock. Only
    // files named as lock files are looked at; a missing folder is not made.
    static void removeUnheldLockFiles();
    // The name of the lock that guards the file with this device and inode for one use ("dao",
    // "spf"): "<use>-<device>-<inode>" in hexadecimal.
    static std::string nameOfFile(std::string_view use, uint64_t device, uint64_t inode);

private:
    bool take(std::string_view fullName, FileLock::Mode mode, bool wait);

    FileLock lock_;
    std::filesystem::path file_;  // the lock file held
    std::string name_;
    std::string error_;
};

}  // namespace ipc
