#pragma once
// Where the suite keeps its files. $TORVEK_HOME, when set, puts everything below one folder
// (tests use a temporary one); otherwise the XDG folders are used.
#include <filesystem>

namespace paths {

// The registry store and profile files.
std::filesystem::path configDir();
// The user's data: databases, history, routes, installed maps.
std::filesystem::path dataDir();
// Caches that can be thrown away.
std::filesystem::path cacheDir();
// Locks and sockets.
std::filesystem::path runtimeDir();

// Creates the folder (and its parents) when missing and returns it.
std::filesystem::path ensureDir(const std::filesystem::path& dir);

// The registry store's two files in configDir(). A folder whose "config" holds either is a home.
inline constexpr const char* kMachineStoreFile = "registry-machine.txt";
inline constexpr const char* kUserStoreFile = "registry-user.txt";

}  // namespace paths
