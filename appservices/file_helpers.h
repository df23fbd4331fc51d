#pragma once
// Small file helpers of AppServices.
#include "platform/version/version_facts.h"

#include <string>
#include <string_view>

namespace appservices {

// True when the file system reports a status for the path (a file or a folder).
bool FileExists(std::string_view path);
// Makes a write-protected file writable (its other permissions kept) and deletes it; false when
// there is nothing to delete, the path is a folder, or the deletion fails.
bool ForceDeleteFile(std::string_view path);

// The file's fixed version record; false when it has no (sound) version facts.
bool GetFixedFileVersion(const std::string& path, version_facts::FixedFileVersion& out);
// The string of the Japanese Unicode table ("041104b0"); false, out unchanged, when the file, the
// table or the key is not there.
bool GetVersionString(const std::string& path, std::string_view key, std::string& out);

}  // namespace appservices
