#pragma once
// The exceptions that the framework's callers catch by kind: out of memory, file errors with a cause,
// missing resources, unsupported operations, a user abort (a cancelled drawing pass) and damaged or
// misused archives. Cause numbers are the ones stored traces and messages show.
#include "torvekframework_export.h"

#include <stdexcept>
#include <string>

namespace framework {

// Base of every framework exception; what() is a short English description.
class TORVEKFRAMEWORK_EXPORT Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory could not be had. (Allocations by the standard library still throw std::bad_alloc.)
class TORVEKFRAMEWORK_EXPORT MemoryException : public Exception {
public:
    MemoryException();
};

// A resource (a picture sheet, a drawing object) is missing or cannot be made.
class TORVEKFRAMEWORK_EXPORT ResourceException : public Exception {
public:
    explicit ResourceException(const std::string& what = "resource not available");
};

// The object does not support the operation.
class TORVEKFRAMEWORK_EXPORT NotSupportedException : public Exception {
public:
    explicit NotSupportedException(const std::string& what = "operation not supported");
};

// The user (or a continue callback) abandoned the work; callers unwind without reporting an error.
class TORVEKFRAMEWORK_EXPORT UserException : public Exception {
public:
    UserException();
};

// Why a file operation failed.
enum class FileError {
    None = 0, Generic = 1, FileNotFound = 2, BadPath = 3, TooManyOpenFiles = 4, AccessDenied = 5,
    InvalidFile = 6, RemoveCurrentDir = 7, DirectoryFull = 8, BadSeek = 9, HardIO = 10,
    SharingViolation = 11, LockViolation = 12, DiskFull = 13, EndOfFile = 14,
};

class TORVEKFRAMEWORK_EXPORT FileException : public Exception {
public:
    FileException(FileError cause, int osError, const std::string& fileName);
    // The cause that fits an errno value (ENOENT -> FileNotFound, EACCES -> AccessDenied, ...).
    static FileError causeOf(int osError);
    FileError cause() const { return cause_; }
    int osError() const { return osError_; }
    const std::string& fileName() const { return fileName_; }

private:
    FileError cause_;
    int osError_;
    std::string fileName_;
};

// Why reading or writing an archive failed.
enum class ArchiveError {
    None = 0, Generic = 1, ReadOnly = 2, EndOfFile = 3, WriteOnly = 4, BadIndex = 5, BadClass = 6,
    BadSchema = 7,
};

class TORVEKFRAMEWORK_EXPORT ArchiveException : public Exception {
public:
    ArchiveException(ArchiveError cause, const std::string& fileName = {}, const std::string& detail = {});
    ArchiveError cause() const { return cause_; }
    const std::string& fileName() const { return fileName_; }

private:
    ArchiveError cause_;
    std::string fileName_;
};

}  // namespace framework
