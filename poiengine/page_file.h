#pragma once
// The operating-system side of one database file: a descriptor addressed in 4096-byte pages.
//
// A database file is used by one holder at a time. A read-only descriptor cannot hold a write
// lock, so the lock is the named lock of the database file's device and inode
// (platform/ipc/named_lock.h): exclusive for normal use, shared for the read-only shared modes.
// Such locks conflict between descriptors even inside one process, so a second manager of this
// process is refused just like another process.
#include "platform/ipc/named_lock.h"
#include "poiengine/result_codes.h"
#include "poiengine_export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace poiengine {

inline constexpr uint32_t kPageSize = 4096;

class PageFile {
public:
    PageFile() = default;
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Opens an existing file. sharedRead: read-only, other shared readers admitted. Otherwise
    // read-write, falling back to read-only, both exclusive. 11 on failure.
    Result open(const std::string& path, bool sharedRead);
    // Creates the file (or empties an existing one that nobody holds), read-write, exclusive.
    // 18 on failure.
    Result create(const std::string& path);
    // 17 when the system refuses.
    Result close();

    bool isOpen() const { return fd_ >= 0; }
    bool isReadOnly() const { return readOnly_; }
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    // length bytes from the start of the page: 12 without a file, 14 on a short or failed read.
    Result readPage(uint32_t page, uint8_t* buffer, std::size_t length) const;
    // 12 without a file, 15 on failure.
    Result writePage(uint32_t page, const uint8_t* buffer, std::size_t length) const;
    // File size / 4096 (14 on failure).
    Result pageCount(uint32_t& count) const;
    // 15 on failure.
    Result setPageCount(uint32_t count) const;

    // 16 when the file cannot be removed.
    static Result remove(const std::string& path);

private:
    Result lockFor(bool shared);

    int fd_ = -1;
    ipc::NamedLock lock_;
    bool readOnly_ = false;
    std::string path_;
};

// What the writability check needs to know of the file system a file lies on.
struct FileSystemFacts {
    bool readOnlyMount = false;
    bool opticalDisc = false;  // iso9660 or udf
};
// Fills the facts for a path; false when they cannot be found.
using FileSystemProbe = std::function<bool(const std::string& path, FileSystemFacts& facts)>;

// Whether the file may be written now, judged without touching it: 204 when the file cannot be
// examined, 203 on an optical disc, 205 when it has no write permission or lies on a read-only
// mount, else 0.
Result checkFileWritable(const std::string& path);

// The same, first asking whether the file's own attribute flags let its records change (206
// when flag 0x2 is clear).
Result checkDatabaseWritable(uint32_t fileFlags, const std::string& path);

// Lets the given number of page writes of this process succeed and fails the next one with 15;
// a negative count turns the failure off. For tests of what a failed write leaves behind.
void failPageWriteAfterForTesting(int writes);

// Replaces the file-system probe (tests mount nothing); an empty probe restores the real one.
void setFileSystemProbeForTesting(FileSystemProbe probe);

}  // namespace poiengine
