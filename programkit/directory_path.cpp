#include "programkit/directory_path.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace torvek {

bool IsDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool FolderExists(const std::filesystem::path& path) { return IsDirectory(path) && ::access(path.c_str(), X_OK) == 0; }

bool CreateDirectoryPath(const std::filesystem::path& path, unsigned mode) {
    const std::string text = path.string();
    if (text.empty()) {
        errno = ENOENT;
        return false;
    }
    // "//server/share" would otherwise make folders at the root of the file system.
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
        errno = EINVAL;
        return false;
    }
    std::filesystem::path level;
    for (const std::filesystem::path& part : path) {
        level /= part;
        if (part.empty() || part == "/" || part == ".") continue;
        std::error_code error;
        const auto status = std::filesystem::status(level, error);
        if (std::filesystem::is_directory(status)) continue;
        if (std::filesystem::exists(status)) {
            errno = ENOTDIR;  // a file (or other non-folder) stands where a level should be
            return false;
        }
        if (::mkdir(level.c_str(), static_cast<mode_t>(mode)) != 0) {
            // The look whether another process made it meanwhile must not replace the reason.
            const int error = errno;
            if (!IsDirectory(level)) {
                errno = error;
                return false;
            }
        }
    }
    if (IsDirectory(path)) return true;
    errno = ENOTDIR;
    return false;
}

}  // namespace torvek
