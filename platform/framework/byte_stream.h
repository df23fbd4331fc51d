#pragma once
// Byte streams an archive reads and writes: a file, a memory block, a borrowed run of bytes. Other
// layers (the component runtime's streams) add their own by deriving from ByteStream.
#include "platform/framework/memory_block.h"
#include "torvekframework_export.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace framework {

class TORVEKFRAMEWORK_EXPORT ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to n bytes and answers how many were read (fewer only at the end); FileException on error.
    virtual std::size_t read(void* buffer, std::size_t n) = 0;
    // Writes all n bytes or throws (FileException, NotSupportedException for a read-only stream).
    virtual void write(const void* data, std::size_t n) = 0;
    // Pushes buffered bytes to where they go.
    virtual void flush() {}
    // A name for messages (the file path), or empty.
    virtual std::string name() const { return {}; }
};

// The modes of what only its owner may read: location history, routes, the user's databases,
// settings and histories. Given to FileStream, the file is owner-only from its first byte.
inline constexpr unsigned kOwnerOnlyFileMode = 0600;
inline constexpr unsigned kOwnerOnlyFolderMode = 0700;

// A file on disk. Every failure is a FileException with its cause, errno and the path.
//
// Replace is the one way the suite saves a file whole: the content goes to a hidden temporary
// file beside the path, and commit() syncs it, renames it over the path and syncs the folder, so
// after a crash or a power cut at any moment the path holds the old content or the new, never a
// mix. The temporary file is made with its final mode, never wider: a new path gets `newFileMode`
// less the umask; a replaced file's permissions are kept, except that an owner-only
// `newFileMode` (no bits for group or others) keeps the result owner-only whatever the old file
// allowed. A path that is a symbolic link has the file it points to replaced, as writing through
// the link would.
//
// A temporary file whose save was killed is removed by the next Replace of the same path (or by
// removeStaleTemporaries): a save holds a lock on its temporary file while it lives, so one that
// nobody holds, named for a process that is gone, is a leftover.
class TORVEKFRAMEWORK_EXPORT FileStream : public ByteStream {
public:
    enum class Mode {
        Read,       // an existing file, reading
        Write,      // created or emptied, writing
        ReadWrite,  // an existing file, reading and writing
        Replace,    // written to a temporary file beside the path; commit() puts it in place
    };
    FileStream(const std::filesystem::path& path, Mode mode, unsigned newFileMode = 0666);
    // Replace mode through a temporary file of the caller's naming, for a writer that holds a
    // lock on the path: a temporary file that a writer which died left behind is taken over by
    // the next one rather than left to pile up.
    FileStream(const std::filesystem::path& path, const std::filesystem::path& temporary, unsigned newFileMode = 0666);
    ~FileStream() override;  // closes; an uncommitted Replace leaves the old file untouched
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t read(void* buffer, std::size_t n) override;
    void write(const void* data, std::size_t n) override;
    void flush() override;
    std::string name() const override { return path_.string(); }

    // Moves the position; answers the new one. BadSeek for a position before the start.
    uint64_t seek(int64_t offset, int origin = SEEK_SET);
    uint64_t position() const;
    uint64_t length() const;
    // Flushes and closes (a Replace stream is discarded unless committed); FileException on failure.
    void close();
    // Replace mode: flushes and syncs the temporary file, renames it over the path and syncs the
    // folder. On failure the old file is left as it was.
    void commit();
    // As commit(), for a path no file may hold yet: a file that appeared there meanwhile is kept,
    // and the answer is a FileException with EEXIST (a caller picking a free name tries the next).
    void commitAsNew();

    // Replace mode: the temporary file, for a library that writes only to a path of its own
    // opening (a printer's PDF file): what it writes there, commit() puts in place.
    const std::filesystem::path& temporaryPath() const { return tempPath_; }

    // Removes the temporary files of killed saves of path (see above); for openers of a file that
    // is saved through Replace. Quiet: what cannot be removed stays.
    static void removeStaleTemporaries(const std::filesystem::path& path);
    // Test seam: runs after the temporary file is made, before anything is written to it.
    static void setTemporaryCreatedHookForTests(void (*hook)(const std::filesystem::path& temporary));

private:
    [[noreturn]] void fail(int osError) const;
    void openReplacement(unsigned newFileMode, const std::filesystem::path* temporary);
    std::filesystem::path path_;
    std::filesystem::path target_;  // what Replace renames over: the path, or the file its link names
    std::filesystem::path tempPath_;
    std::FILE* file_ = nullptr;
    Mode mode_;
    bool lastWasWrite_ = false;
};

// Replaces file (through FileStream's Replace, with newFileMode) with a copy of source's bytes;
// FileException on failure, which leaves file as it was.
TORVEKFRAMEWORK_EXPORT void replaceWithCopy(const std::filesystem::path& file, const std::filesystem::path& source,
                                            unsigned newFileMode = 0666);

// Makes file's folder when missing and replaces file (through FileStream's Replace) with content;
// false when either fails, which leaves file as it was, and then `error` (when given) holds why
// (an errno value).
TORVEKFRAMEWORK_EXPORT bool replaceWithText(const std::filesystem::path& file, std::string_view content,
                                            int* error = nullptr);

// A growable stream over a memory block (the clipboard's global memory).
class TORVEKFRAMEWORK_EXPORT MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    // Reads and overwrites the block's bytes; size() starts at the block's size.
    explicit MemoryStream(MemoryBlock block);
    std::size_t read(void* buffer, std::size_t n) override;
    void write(const void* data, std::size_t n) override;  // MemoryException when it cannot grow

    std::size_t size() const { return size_; }
    std::size_t position() const { return position_; }
    void seek(std::size_t position);  // past the end is allowed: a later write fills the gap with zeros
    std::span<const uint8_t> bytes() const { return {block_.data(), size_}; }
    // Hands out the block cut to size(); the stream is left empty.
    MemoryBlock detach();

private:
    MemoryBlock block_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

// Reads borrowed bytes, which must outlive the stream; writing is not supported.
class TORVEKFRAMEWORK_EXPORT ByteViewStream : public ByteStream {
public:
    explicit ByteViewStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit ByteViewStream(std::string_view bytes)
        : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
    std::size_t read(void* buffer, std::size_t n) override;
    void write(const void* data, std::size_t n) override;
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace framework
