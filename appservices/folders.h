#pragma once
// Where the suite's things lie on the disk: the install root and its data folders, the folder the
// suite shares with the maker's other products, and the system folders that programs ask for.
// Every call reads the registry store and the file system afresh. Paths use "/" and never end
// with one (except "/" itself); backslashes in stored values are converted when read.
//
// Install root and data folders (HKEY_LOCAL_MACHINE, product key "\InstallRoot"):
//   "Path"           the install root; else "Path" of the key
//                    "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Torvek.exe".
//                    The suite's registration writes the data root here.
//   "<Name>Path"     an override of the data folder <Name> (SystemPath, FavoritesPath, ...);
//                    without one the folder is <install root>/<Name>. The registration writes
//                    SystemPath = the folder of the built programs and the shipped system files.
// An empty install root gives every data folder without an override an empty path, and nothing is
// created (a folder at the root of the file system is never made up).
//
// %NAME% references in stored paths are expanded from, in this order: the suite's own names
// (TORVEK_DATA_DIR, TORVEK_CONFIG_DIR, TORVEK_CACHE_DIR: the data root's folders, so stored paths
// follow $TORVEK_HOME), the Windows names a stored value may still hold, answered by the system
// folders (platform/paths/system_folders.h) whatever the environment says: USERPROFILE and HOMEPATH
// (the home), TEMP and TMP (the temporary folder), APPDATA (the config home), LOCALAPPDATA (the data
// home); then the process environment. Unknown names stay as they are.
//
// System folders on Linux (platform/paths/system_folders.h; below $TORVEK_HOME/home when it is set):
//   | Windows folder (CSIDL)              | here                                              |
//   |-------------------------------------|---------------------------------------------------|
//   | Desktop 0x00, desktop folder 0x10   | desktopDir: the XDG desktop folder                |
//   | Programs 0x02 (the menu)            | applicationsDir: the data home's "applications"   |
//   | My Documents 0x05                   | documentsDir: the XDG documents folder            |
//   | Startup 0x07                        | autostartDir: the config home's "autostart"       |
//   | My Music 0x0D, My Videos 0x0E       | musicDir, videosDir: the XDG music and videos     |
//   | Fonts 0x14                          | fontsDir: the data home's "fonts"                 |
//   | Application Data 0x1A               | configHomeDir: $XDG_CONFIG_HOME                   |
//   | Local Application Data 0x1C         | dataHomeDir: $XDG_DATA_HOME                       |
//   | Internet cache 0x20                 | cacheHomeDir: $XDG_CACHE_HOME                     |
//   | Windows 0x24                        | /usr/share (the system's shared data)             |
//   | System 0x25                         | /usr/lib                                          |
//   | Program Files 0x26                  | GetProgramFilesFolder                             |
//   | My Pictures 0x27                    | picturesDir: the XDG pictures folder              |
//   | Profile 0x28                        | homeDir                                           |
//   | Common Files 0x2B                   | GetCommonFilesFolder                              |
//   | any other number                    | "" (the shell has no path for it)                 |
// GetTempFolder is tempDir: $TORVEK_HOME/tmp (made when missing), else $TMPDIR, else /tmp.
// The values "DevicePath", "MediaPath", "WallPaperDir", "ProgramFilesDir" and "CommonFilesDir" of
// HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion" are read first, as on Windows.
// Without "CommonFilesDir" the common files folder is the data root (not the Windows folder):
// the shared-component folders below it are created on demand and must be writable.
#include <cstdint>
#include <string>
#include <string_view>

namespace appservices {

// ---- the product's folders ----------------------------------------------------------------------
std::string GetInstallRoot(bool create);
// The override "<name>Path" when set, else <install root>/<name> (the install root itself is
// created whatever the flag, when one is registered).
std::string GetDataFolder(std::string_view name, bool create);
std::string GetSystemFolder(bool create);
std::string GetFavoritesFolder(bool create);
std::string GetDatabasesFolder(bool create);
std::string GetPicturesFolder(bool create);
std::string GetFormsFolder(bool create);
std::string GetPalettesFolder(bool create);
std::string GetWebFolder(bool create);
// Exactly the web folder: help pages live there ("HelpPath" is never read).
std::string GetHelpFolder(bool create);
std::string GetLocalMapFolder(bool create);
std::string GetLocalDataFolder(bool create);
std::string GetHistoryFolder(bool create);
std::string GetRouteFolder(bool create);
std::string GetTrackFolder(bool create);

// The path of a program of the suite: the system folder (created on request), "/", the program's
// name (built programs have no extension). "" when the system folder is not known.
std::string GetProgramFilePath(std::string_view programName, bool create);

// ---- path helpers -----------------------------------------------------------------------------
// %NAME% references expanded as described above.
std::string ExpandEnvironmentStrings(std::string_view text);
// Expanded, backslashes made "/", one trailing "/" removed; created on request (a failed creation
// still answers the path).
std::string NormalizeFolder(std::string_view path, bool create);
// NormalizeFolder of base "/" name; "" when base is empty.
std::string JoinFolder(std::string_view base, std::string_view name, bool create);
// Creates every missing folder of the path; true when the whole path then exists as folders.
// Never changes the current directory.
bool CreateFolderPath(std::string_view path);

// ---- shared components -----------------------------------------------------------------------
// <common files>/Quarrow Shared; never created here.
std::string GetSharedBaseFolder();
// <shared base>/<name>, with the shared base, created on request.
std::string GetSharedSubFolder(std::string_view name, bool create);
inline constexpr const char* kSharedSpotDirectories = "ZoriRidorederEviduzov";
inline constexpr const char* kSharedPositioningDevices = "DeriveredodIzeduro";
inline constexpr const char* kSharedCartix = "Cartix";

// ---- system folders (none creates anything but the temporary folder below $TORVEK_HOME) -----
std::string GetSpecialFolderPath(int32_t csidl);
std::string GetWindowsFolder();
std::string GetWindowsSystemFolder();
std::string GetDeviceFolder();
std::string GetMediaFolder();
std::string GetWallPaperFolder();
std::string GetProgramFilesFolder();
std::string GetCommonFilesFolder();
std::string GetMyDocumentsFolder();
std::string GetTempFolder();

inline constexpr int32_t CSIDL_PERSONAL = 0x05;

}  // namespace appservices
