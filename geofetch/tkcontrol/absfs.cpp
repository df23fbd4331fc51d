/*
 * Lists the files of a folder, reads regular files by position and creates folder paths. A listing
 * is read and sorted once at open and then stepped through in memory, and its current name can be
 * joined with its folder to open a file. File reads are bounded by the length taken at open, with
 * the position kept in the object rather than in the descriptor. Failing to open is a plain false,
 * while I/O errors and reads or seeks without an open file throw.
 */
#include "geofetch/tkcontrol/absfs.h"

#include "platform/framework/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// ---- abs_dir ---------------------------------------------------------------------------------

bool abs_dir::open(const char* path) {
    close();
    if (path == nullptr) return false;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        // An entry whose type cannot be read is kept, since is_directory answers false on an
        // error.
        if (it->is_directory(typeError)) continue;
        names_.push_back(it->path().filename().string());
    }
    std::sort(names_.begin(), names_.end());
    path_ = path;
    position_ = 0;
    return true;
}

void abs_dir::close() {
    names_.clear();
    position_ = 0;
}

abs_dir& abs_dir::operator++() {
    if (position_ < names_.size()) ++position_;
    // Stepping past the last name empties the list, so good() turns false and further steps do
    // nothing.
    if (position_ >= names_.size()) names_.clear(), position_ = 0;
    return *this;
}

// ---- abs_file --------------------------------------------------------------------------------

bool abs_file::open(const char* name) {
    close();
    if (name == nullptr) return false;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // A folder can also be opened read-only, so the type is checked on the descriptor, which must
    // be closed again on refusal.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    length_ = static_cast<uint64_t>(st.st_size);
    position_ = 0;
    name_ = name;
    return true;
}

bool abs_file::open(const abs_dir& dir, const char* name) {
    // Tested before the path is put together, because appending a null pointer to a string is
    // undefined.
    if (name == nullptr) return false;
    return open((std::string(dir.path()) + "/" + name).c_str());
}

void abs_file::close() {
    // The name is kept, so a later read or seek on the closed file can still name it in the
    // exception.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    length_ = 0;
    position_ = 0;
}

// Only moves the stored position, without a system call. With a length of 100, -10 from end gives
// 90. A target past the end is accepted and the next read answers 0; one below 0 throws and leaves
// the position unchanged.
abs_file& abs_file::seek(int64_t offset, seek_dir origin) {
    if (fd_ < 0) throw framework::FileException(framework::FileError::Generic, EBADF, name_);
    int64_t base = 0;
    if (origin == cur) base = static_cast<int64_t>(position_);
    if (origin == end) base = static_cast<int64_t>(length_);
    const int64_t target = base + offset;
    if (target < 0) throw framework::FileException(framework::FileError::BadSeek, EINVAL, name_);
    position_ = static_cast<uint64_t>(target);
    return *this;
}

size_t abs_file::read(void* buffer, size_t count) {
    if (fd_ < 0) throw framework::FileException(framework::FileError::Generic, EBADF, name_);
    if (position_ >= length_ || count == 0) return 0;
    // With a length of 100 and the position at 90, a request for 20 becomes 10.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, length_ - position_));
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < wanted) {
        // pread may deliver less than asked or be interrupted by a signal, so the loop goes on
        // from what has arrived. The position moves only after the loop, so an exception leaves it
        // where it was.
        const ssize_t n = ::pread(fd_, out + done, wanted - done, static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw framework::FileException(framework::FileException::causeOf(errno), errno, name_);
        }
        if (n == 0) {
            // The file is shorter than when it was opened.
            throw framework::FileException(framework::FileError::EndOfFile, 0, name_);
        }
        done += static_cast<size_t>(n);
    }
    position_ += done;
    return done;
}

bool abs_file::readAt(uint64_t offset, void* buffer, size_t count) {
    // Subtracting after the offset check avoids the overflow that offset + count could have. With
    // a length of 100, offset 90 allows 10 bytes but not 11.
    if (fd_ < 0 || offset > length_ || count > length_ - offset) return false;
    seek(static_cast<int64_t>(offset), beg);
    return read(buffer, count) == count;
}

// ---- CreateFolderPath ------------------------------------------------------------------------

int CreateFolderPath(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    std::string text(path);
    // A backslash is an ordinary character in a POSIX file name, so it has to become a separator
    // first.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    fs::create_directories(fs::path(text), ec);
    if (ec) return 0;
    // create_directories also answers false when the folder already exists, so success is judged
    // by the error code and by a folder being there at the end.
    return fs::is_directory(fs::path(text), ec) ? 1 : 0;
}
