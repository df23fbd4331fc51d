/*
 * Builds the texts and cause codes that a catcher of framework exceptions sees. The message is put
 * together before the base class is constructed, so what() is complete from the start, while the
 * file and archive exceptions also keep their cause and file name for callers that branch on them.
 * The errno mapping stands apart: no constructor calls it.
 */
#include "platform/framework/exceptions.h"

#include <cerrno>
#include <cstring>

namespace framework {
namespace {

const char* archiveErrorText(ArchiveError cause) {
    switch (cause) {
    case ArchiveError::None: return "no error";
    case ArchiveError::Generic: return "archive error";
    case ArchiveError::ReadOnly: return "archive is open for loading";
    case ArchiveError::EndOfFile: return "unexpected end of archive";
    case ArchiveError::WriteOnly: return "archive is open for storing";
    case ArchiveError::BadIndex: return "archive names an object or class that is not there";
    case ArchiveError::BadClass: return "archive names a class that is not registered";
    case ArchiveError::BadSchema: return "archive holds a class version this program does not read";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "archive error";
}

// An empty part is left out with its punctuation: text "t", detail "Foo" and file "a.bin" give "t:
// Foo (a.bin)".
std::string withName(std::string text, const std::string& fileName, const std::string& detail) {
    if (!detail.empty()) text += ": " + detail;
    if (!fileName.empty()) text += " (" + fileName + ")";
    return text;
}

}  // namespace

MemoryException::MemoryException() : Exception("out of memory") {}
ResourceException::ResourceException(const std::string& what) : Exception(what) {}
NotSupportedException::NotSupportedException(const std::string& what) : Exception(what) {}
UserException::UserException() : Exception("abandoned by the user") {}

// An osError of 0 has no system text to show, so the message starts with "file error"; the cause
// is stored as given, not derived from osError.
FileException::FileException(FileError cause, int osError, const std::string& fileName)
    : Exception(withName(osError ? std::strerror(osError) : "file error", fileName, {})),
      cause_(cause), osError_(osError), fileName_(fileName) {}

// Several errno values share one cause, so the exact one survives only in osError().
FileError FileException::causeOf(int osError) {
    switch (osError) {
    case 0: return FileError::None;
    case ENOENT: return FileError::FileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EISDIR: return FileError::BadPath;
    case EMFILE: case ENFILE: return FileError::TooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: return FileError::AccessDenied;
    case ESPIPE: case EINVAL: return FileError::BadSeek;
    case EIO: return FileError::HardIO;
    case EBUSY: case ETXTBSY: return FileError::SharingViolation;
    case EDEADLK: case ENOLCK: return FileError::LockViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return FileError::DiskFull;
    default: return FileError::Generic;
    }
}

ArchiveException::ArchiveException(ArchiveError cause, const std::string& fileName, const std::string& detail)
    : Exception(withName(archiveErrorText(cause), fileName, detail)), cause_(cause), fileName_(fileName) {}

}  // namespace framework
