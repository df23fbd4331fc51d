#pragma once
// Locks between processes of one user: the stand-in for named mutexes.
//
// What a lock is, for every lock scheme of the suite that moves onto this one:
// - A lock is flock() on a lock file. flock() locks the file itself (its device and inode), so
//   every path that reaches the same file meets the same lock; lock files are never removed, or
//   two processes could hold "the same" lock on two different files.
// - The lock belongs to the open file description of the holder, not to the process: a second
//   FileLock (or NamedLock) in the same process is shut out as another process is. The
//   descriptor is close-on-exec, so a started program never inherits it; a child made by a
//   bare fork() shares the description and keeps the lock alive while it lives.
// - The lock ends when it is released, when its object is destroyed, or when the process ends
//   for any reason (a crash or SIGKILL included): the next taker gets it at once. This is the
//   abandoned mutex that a new holder simply takes; nobody has to clean up after a dead holder.
// - Taking never waits: a lock held elsewhere answers false at once (the callers waited with a
//   zero time-out).
// - Shared holders exclude an exclusive taker and the reverse; shared holders do not exclude
//   each other.
// Objects are used from one thread at a time.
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
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// A lock taken by name: any text (a product identity such as "Quarrow Corporation:Torvek:5.0:Torvek")
// names one exclusive FileLock on the file lockFileFor(name) in the runtime folder
// (platform/ipc/runtime_folder.h), so the lock is per user and per data root.
class NamedLock {
public:
    NamedLock() = default;
    // Releases a held lock.
    ~NamedLock() = default;
    NamedLock(NamedLock&&) noexcept = default;
    NamedLock& operator=(NamedLock&&) noexcept = default;

    // Releases what this object held first, then takes `name` ("Global:" + name when asked)
    // without waiting. True when this object now holds it.
    bool acquire(std::string_view name, bool useGlobalPrefix = false);
    void release();
    bool held() const { return lock_.held(); }
    // The name as taken, with its prefix ("" when nothing is held).
    const std::string& name() const { return name_; }
    // Why the last acquire failed when the lock was not simply held elsewhere ("" otherwise).
    const std::string& error() const { return error_; }

    // The lock file of a full name (prefix included) in the current runtime folder.
    static std::filesystem::path lockFileFor(std::string_view fullName);

private:
    FileLock lock_;
    std::string name_;
    std::string error_;
};

}  // namespace ipc
