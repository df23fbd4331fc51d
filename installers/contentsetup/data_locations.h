#pragma once
// What both pages of ContentSetup share without a window: the data-location values of the
// registry with their defaults, the path helpers (paths joined with "/"), free space, the
// application id's registration, the rights check and the program's one way to show a message.
#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace contentsetup {

// ---- registry (all under HKEY_LOCAL_MACHINE)
// A string value, "" when missing.
std::string ReadMachineString(std::string_view key, std::string_view name);
// A string value, `fallback` when missing or empty.
std::string ReadMachineString(std::string_view key, std::string_view name, std::string_view fallback);
// A size in MB; `fallback` when missing or below 1.
int ReadSizeMb(std::string_view key, std::string_view name, int fallback);
// ERROR_SUCCESS once the store's file holds it; else why not (the file keeps its old bytes).
registry::Status WriteMachineString(std::string_view key, std::string_view name, std::string_view text);
// A data path (`DataPath_0`, `DataPath_1`) as the directories read it: kept relative to the home when
// it lies in it (platform/paths/stored_path.h), so that a copied home's directories open the copy's
// own data; one written whole by an older build is read as well.
std::string ReadDataPath(std::string_view key, std::string_view name);
registry::Status WriteDataPath(std::string_view key, std::string_view name, std::string_view path);

// `DataPath_1` of the key; when empty, the product's local data folder + "/" + the file name.
// Without the folder object (or without a local data folder) it shows why and answers "".
std::string GetInstalledDataPath(std::string_view key, std::string_view fileName);

// The close step's keeping of `DataPath_1`, which must name data that is there (the directories
// open what it names): the page's path when its file exists; else `lastGood`, the data the page
// found or installed last, while its file is there (an install that failed elsewhere leaves the
// last good data in use); else the stored path while its file is still there; else none. Answers
// the store's status as WriteMachineString does.
registry::Status SaveInstalledDataPath(std::string_view key, const std::string& path, const std::string& lastGood = {});

// The close's word when the store did not take the data locations: the directories go on reading
// the last ones kept, so the user hears which file refused them and why.
inline constexpr const char* kLocationsNotSavedMessage = "データの場所を保存できませんでした。";

// ---- paths
// The path with a trailing "/".
std::string AddTrailingBackslash(std::string_view path);
// The folder part, up to and including the last "/", when a file name ends the path (its last "/"
// stands before its last "."); otherwise the path unchanged.
std::string FolderOfPath(std::string_view path);
// Where a folder browser starts for a path: with the file name cut off and one trailing "/"
// removed (the root keeps its "/"); a path that does not end with the file name unchanged.
std::string StartFolderOf(std::string_view path, std::string_view fileName);
// True when both name the same folder or file, links and "." / ".." resolved (parts that do not
// exist yet compared as written). Two empty paths are not the same place.
bool SamePlace(std::string_view a, std::string_view b);
bool FileExists(std::string_view path);
// Makes the missing levels of a folder data is installed into (a fresh home has no local data
// folder yet), owner-only like the suite's other folders of the user's data; true when it is a
// folder afterwards. A folder that cannot be made is named in a message.
bool MakeDataFolder(std::string_view folder);
// Bytes free for the caller on the volume of the path (the nearest existing parent of a path that
// does not exist yet); 0 when unknown.
uint64_t GetFreeDiskSpace(std::string_view path);

inline constexpr const char* kFolderFailedMessage =
    "インストール先のフォルダ「%s」を作成できませんでした。\nインストール先のパスを確認してください。";

// ---- messages
// Shows the text with an OK button. Safe from a worker thread: the box opens on the GUI thread
// while the worker waits for it.
void ShowMessage(const std::string& text);
// The same for a question with Yes and No; true for Yes.
bool AskYesNo(const std::string& text);
// printf-style filling of a message's one "%s".
std::string FormatMessage(std::string_view format, std::string_view argument);

// ---- the program as a local server and its rights
// Writes (or removes) the application id under HKEY_CLASSES_ROOT\AppID; the key AppID itself
// stays. False when the store cannot be written.
bool RegisterAppId();
bool UnregisterAppId();
// Whether the machine part of the registry store can be written (else changes of settings fail).
bool MachineStoreWritable();

}  // namespace contentsetup
