#include "platform/framework/byte_stream.h"

#include "platform/framework/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace framework {

// ---- FileStream

FileStream::FileStream(const std::filesystem::path& path, Mode mode) : path_(path), mode_(mode) {
    if (mode == Mode::Replace) {
        std::string pattern = path.string() + ".XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) fail(errno);
        tempPath_ = pattern;
        // Keep the permissions a plain new file would get, not mkstemp's 0600.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        file_ = fdopen(fd, "w+b");
        if (!file_) {
            const int err = errno;
            ::close(fd);
            std::filesystem::remove(tempPath_);
            fail(err);
        }
        return;
    }
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::Write ? "w+b" : "r+b";
    file_ = std::fopen(path.c_str(), how);
    if (!file_) fail(errno);
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
    if (!tempPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(tempPath_, ignored);
    }
}

void FileStream::fail(int osError) const { throw FileException(FileException::causeOf(osError), osError, path_.string()); }

std::size_t FileStream::read(void* buffer, std::size_t n) {
    if (!file_) fail(EBADF);
    if (lastWasWrite_) std::fflush(file_);  // stdio needs a flush or seek between a write and a read
    lastWasWrite_ = false;
    const std::size_t got = std::fread(buffer, 1, n, file_);
    if (got < n && std::ferror(file_)) fail(errno ? errno : EIO);
    return got;
}

void FileStream::write(const void* data, std::size_t n) {
    if (!file_) fail(EBADF);
    if (mode_ == Mode::Read) fail(EBADF);
    if (!lastWasWrite_) std::fseek(file_, 0, SEEK_CUR);
    lastWasWrite_ = true;
    if (n && std::fwrite(data, 1, n, file_) != n) fail(errno ? errno : EIO);
}

void FileStream::flush() {
    if (file_ && std::fflush(file_) != 0) fail(errno);
}

uint64_t FileStream::seek(int64_t offset, int origin) {
    if (!file_) fail(EBADF);
    lastWasWrite_ = false;
    if (fseeko(file_, offset, origin) != 0) {
        const int err = errno;
        throw FileException(FileError::BadSeek, err, path_.string());
    }
    return position();
}

uint64_t FileStream::position() const {
    if (!file_) fail(EBADF);
    const off_t pos = ftello(file_);
    if (pos < 0) fail(errno);
    return static_cast<uint64_t>(pos);
}

uint64_t FileStream::length() const {
    if (!file_) fail(EBADF);
    std::fflush(file_);
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) fail(errno);
    return static_cast<uint64_t>(st.st_size);
}

void FileStream::close() {
    if (!file_) return;
    std::FILE* f = std::exchange(file_, nullptr);
    if (std::fclose(f) != 0) fail(errno);
}

void FileStream::commit() {
    if (mode_ != Mode::Replace || !file_) fail(EBADF);
    flush();
    if (fsync(fileno(file_)) != 0) fail(errno);
    close();
    std::error_code ec;
    std::filesystem::rename(tempPath_, path_, ec);
    if (ec) fail(ec.value());
    tempPath_.clear();
}

// ---- MemoryStream

MemoryStream::MemoryStream(MemoryBlock block) : block_(std::move(block)), size_(block_.size()) {}

std::size_t MemoryStream::read(void* buffer, std::size_t n) {
    if (position_ >= size_) return 0;
    const std::size_t got = std::min(n, size_ - position_);
    std::memcpy(buffer, block_.data() + position_, got);
    position_ += got;
    return got;
}

void MemoryStream::write(const void* data, std::size_t n) {
    if (n == 0) return;
    if (n > std::numeric_limits<std::size_t>::max() - position_) throw MemoryException();
    const std::size_t end = position_ + n;
    if (end > block_.size()) {
        // Grow geometrically so a long run of small writes stays linear.
        std::size_t capacity = std::max<std::size_t>(block_.size() + block_.size() / 2, 4096);
        if (!block_.tryResize(std::max(end, capacity))) block_.resize(end);
    }
    if (position_ > size_) std::memset(block_.data() + size_, 0, position_ - size_);
    std::memcpy(block_.data() + position_, data, n);
    position_ = end;
    size_ = std::max(size_, end);
}

void MemoryStream::seek(std::size_t position) { position_ = position; }

MemoryBlock MemoryStream::detach() {
    if (!block_.isNull()) block_.resize(size_);
    MemoryBlock out = std::move(block_);
    size_ = position_ = 0;
    return out;
}

// ---- ByteViewStream

std::size_t ByteViewStream::read(void* buffer, std::size_t n) {
    const std::size_t got = std::min(n, remaining());
    if (got) std::memcpy(buffer, bytes_.data() + position_, got);
    position_ += got;
    return got;
}

void ByteViewStream::write(const void*, std::size_t) { throw NotSupportedException("the byte view is read-only"); }

}  // namespace framework
