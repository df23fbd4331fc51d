#include "platform/framework/byte_stream.h"

#include "platform/framework/exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace framework {

// ---- FileStream

namespace {

// A temporary name no listing of the folder's own files matches: hidden, and not ending in the
// file's extension.
std::string temporaryName(const std::filesystem::path& target) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%lx%04llx", static_cast<unsigned long>(::getpid()),
                  static_cast<unsigned long long>((random() ^ counter++) & 0xffff));
    // Appended piece by piece: GCC 12 takes the inlined copies of a chained '+' for an overflow.
    std::string name(".");
    name += target.filename().string();
    name += suffix;
    name += ".tmp";
    return name;
}

void (*g_temporaryCreatedHook)(const std::filesystem::path&) = nullptr;

// The process id a temporary name of the file carries ("." file "." pid and four digits, in hex,
// ".tmp"), or 0 when the name is no temporary file of it.
pid_t temporaryOwner(std::string_view name, std::string_view file) {
    constexpr std::string_view kEnd = ".tmp";
    constexpr size_t kRandomDigits = 4;
    if (name.size() < file.size() + 2 || name[0] != '.' || name.substr(1, file.size()) != file ||
        name[file.size() + 1] != '.' || !name.ends_with(kEnd))
        return 0;
    const std::string_view digits = name.substr(file.size() + 2, name.size() - file.size() - 2 - kEnd.size());
    if (digits.size() <= kRandomDigits || digits.size() > kRandomDigits + 8) return 0;
    uint64_t pid = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) return 0;
        if (i < digits.size() - kRandomDigits) pid = pid * 16 + static_cast<uint64_t>(value);
    }
    return pid > 0 && pid <= static_cast<uint64_t>(std::numeric_limits<pid_t>::max()) ? static_cast<pid_t>(pid) : 0;
}

// After the rename the new content is in place whatever this answers; a file system that cannot
// sync a folder (or fails to) must not make the caller undo a save that took place.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileStream::FileStream(const std::filesystem::path& path, Mode mode, unsigned newFileMode) : path_(path), mode_(mode) {
    if (mode == Mode::Replace) {
        openReplacement(newFileMode, nullptr);
        return;
    }
    // write-check in-place: the write path itself: FileStream's Write and ReadWrite modes
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::Write ? "w+b" : "r+b";
    // write-check stream: the write path itself: FileStream's Write and ReadWrite modes
    file_ = std::fopen(path.c_str(), how);
    if (!file_) fail(errno);
}

FileStream::FileStream(const std::filesystem::path& path, const std::filesystem::path& temporary, unsigned newFileMode)
    : path_(path), mode_(Mode::Replace) {
    openReplacement(newFileMode, &temporary);
}

void FileStream::setTemporaryCreatedHookForTests(void (*hook)(const std::filesystem::path&)) {
    g_temporaryCreatedHook = hook;
}

void FileStream::removeStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    DIR* folder = ::opendir(parent.empty() ? "." : parent.c_str());
    if (!folder) return;
    const std::string file = path.filename().string();
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t owner = temporaryOwner(entry->d_name, file);
        // The named process may still be saving; so may a writer of another process id space,
        // which holds its lock.
        if (owner == 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        // write-check remove: a dead writer's temporary file beside the target, under its lock
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(folder), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

void FileStream::openReplacement(unsigned newFileMode, const std::filesystem::path* temporary) {
    namespace fs = std::filesystem;
    std::error_code ec;
    target_ = path_;
    if (fs::is_symlink(fs::symlink_status(path_, ec))) {
        target_ = fs::weakly_canonical(path_, ec);
        if (ec) fail(ec.value());
    }
    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) fail(EISDIR);
    // A device, pipe or socket is written where it is, never replaced by a file of that name.
    if (replacing && !S_ISREG(old.st_mode)) fail(EINVAL);
    // Owner-only asked: the old file's permissions for its owner, none for anyone else.
    const bool ownerOnly = (newFileMode & 077) == 0;
    const mode_t finalMode = !replacing ? newFileMode : ownerOnly ? old.st_mode & 07700 : old.st_mode & 07777;
    if (!temporary) removeStaleTemporaries(target_);
    // Made with O_EXCL so that no other writer's temporary file is ever taken over, and with no
    // more permissions than the final file has (the kernel applies the umask on top), so its
    // bytes are never readable by someone the saved file shuts out.
    int fd = -1;
    // write-check remove: Replace's temporary of the caller's naming, left by a dead writer
    if (temporary) ::unlink(temporary->c_str());  // a dead writer's, under the caller's lock
    for (int attempt = 0; fd < 0; ++attempt) {
        const fs::path temp = temporary ? *temporary : target_.parent_path() / temporaryName(target_);
        // write-check descriptor: the write path itself: Replace's temporary file, made exclusive
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : newFileMode);
        if (fd >= 0) {
            tempPath_ = temp;
        } else if (errno != EEXIST || temporary || attempt >= 100) {
            fail(errno);
        }
    }
    // Held while the stream lives: what marks the file as a save under way (removeStaleTemporaries).
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (replacing) ::fchmod(fd, finalMode);
    if (g_temporaryCreatedHook) g_temporaryCreatedHook(tempPath_);
    // write-check stream: the write path itself: Replace's temporary file as a stream
    file_ = fdopen(fd, "w+b");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        // write-check remove: Replace's own temporary, when it cannot become a stream (thrown)
        fs::remove(tempPath_, ec);
        tempPath_.clear();
        fail(err);
    }
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
    if (!tempPath_.empty()) {
        std::error_code ignored;
        // write-check remove: an uncommitted Replace's temporary: the file itself stays as it was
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
    if (::fsync(fileno(file_)) != 0) fail(errno);
    close();
    // write-check rename: the write path itself: the temporary file renamed over
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) fail(errno);
    tempPath_.clear();
    syncFolder(target_.parent_path());
}

void FileStream::commitAsNew() {
    if (mode_ != Mode::Replace || !file_) fail(EBADF);
    flush();
    if (::fsync(fileno(file_)) != 0) fail(errno);
    close();
    // write-check rename: the write path itself: a new file named only where no file is
    if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag: a hard link, too, makes the name only where there is none.
        // write-check rename: the write path itself: a new file named only where no file is
        if (errno != EINVAL || ::link(tempPath_.c_str(), target_.c_str()) != 0) fail(errno);
        // write-check remove: the temporary's own name, once the file holds its place
        ::unlink(tempPath_.c_str());
    }
    tempPath_.clear();
    syncFolder(target_.parent_path());
}

void replaceWithCopy(const std::filesystem::path& file, const std::filesystem::path& source, unsigned newFileMode) {
    FileStream in(source, FileStream::Mode::Read);
    FileStream out(file, FileStream::Mode::Replace, newFileMode);
    std::vector<char> buffer(1 << 20);
    for (std::size_t n; (n = in.read(buffer.data(), buffer.size())) > 0;) out.write(buffer.data(), n);
    out.commit();
}

bool replaceWithText(const std::filesystem::path& file, std::string_view content, int* error) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    try {
        FileStream out(file, FileStream::Mode::Replace);
        out.write(content.data(), content.size());
        out.commit();
        return true;
    } catch (const FileException& e) {
        // A folder that could not be made is why its file was not found.
        if (error) *error = ec && e.osError() == ENOENT ? ec.value() : e.osError();
        return false;
    }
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
