#pragma once
// Resolution of system identifiers on POSIX paths. Backslashes in stored identifiers are read as
// "/"; a path is absolute when it starts with "/".
#include <optional>
#include <string>

namespace uDOX {

std::u16string NormalizeSeparators(std::u16string path);
bool IsAbsolutePath(const std::u16string& path);
// The path up to and including its last "/", or empty.
std::u16string DirectoryOf(const std::u16string& path);
// Appends the relative path to the base, folding "./" and "../" at segment starts.
std::u16string JoinPath(const std::u16string& base, const std::u16string& relative);
// The current directory with "/" appended; empty when it cannot be had.
std::u16string CurrentDirectory();
// An absolute path unchanged; any other joined to the current directory.
std::u16string ResolvePath(const std::u16string& path);
// UTF-16 path to the UTF-8 bytes the file system takes; nothing for an unpaired surrogate.
std::optional<std::string> ToFileSystemPath(const std::u16string& path);

}  // namespace uDOX
