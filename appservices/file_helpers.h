#pragma once
// Small file helpers of AppServices.
#include <string_view>

namespace appservices {

// True when the file system reports a status for the path (a file or a folder).
bool FileExists(std::string_view path);
// Makes a write-protected file writable (its other permissions kept) and deletes it; false when
// there is nothing to delete, the path is a folder, or the deletion fails.
bool ForceDeleteFile(std::string_view path);

}  // namespace appservices
