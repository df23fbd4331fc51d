/*
 * Works out where the suite's, the shared and the system's folders lie. A path starts as a
 * registry value or a platform folder; registry text then has its %NAME% references expanded and
 * its backslashes turned into slashes. The suite's folders and the shared ones go through
 * NormalizeFolder, which can also create them, while the system folder settings go through
 * settingOr, which never does. An empty string means "not known" throughout and is passed up, so
 * that no path is built on a missing base. Nothing is cached, so a registry change shows at the
 * next call.
 */
#include "appservices/folders.h"

#include "appservices/registry_values.h"
#include "platform/paths/data_root.h"
#include "platform/paths/system_folders.h"
#include "platform/text/ascii_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace appservices {
namespace {

// Second source for the install root, asked only when the suite's own key gives no path.
constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Torvek.exe";
constexpr const char* kWindowsSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// Tries the name as written first, then in capitals: "Path" finds PATH, but "PATH" does not find a
// variable named Path. A variable that is set but empty counts as found, so its reference expands
// to nothing.
std::optional<std::string> environmentValue(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    // Windows treats the names without regard to case; stored values often say %Temp% or %UserProfile%.
    if (const char* v = std::getenv(text::toUpperAscii(name).c_str())) return std::string(v);
    return std::nullopt;
}

// The Windows folder names a stored value may hold answer the system folders, ahead of the
// environment: under $TORVEK_HOME they then lie below the root even when the process inherited a
// TEMP or TMP of its own, and a program's temporary files never land in a shared folder.
std::optional<std::string> systemFolderValue(const std::string& key) {
    // The key must already be in capitals, as variableValue makes it. HOMEPATH gives the complete
    // home folder, so it can stand alone in a path.
    if (key == "USERPROFILE" || key == "HOMEPATH") return paths::homeDir().string();
    if (key == "TEMP" || key == "TMP") return paths::tempDir().string();
    if (key == "APPDATA") return paths::configHomeDir().string();
    if (key == "LOCALAPPDATA") return paths::dataHomeDir().string();
    return std::nullopt;
}

// The order decides: the suite's own directories first, then the system folders, and the process
// environment last. The environment gets the name as written, not the key, because it tries the
// exact spelling first.
std::optional<std::string> variableValue(std::string_view name) {
    const std::string key = text::toUpperAscii(name);
    if (key == "TORVEK_DATA_DIR") return paths::dataDir().string();
    if (key == "TORVEK_CONFIG_DIR") return paths::configDir().string();
    if (key == "TORVEK_CACHE_DIR") return paths::cacheDir().string();
    if (auto v = systemFolderValue(key)) return v;
    return environmentValue(std::string(name));
}

std::string withSlashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A registry folder setting, expanded or not, else the fallback.
std::string settingOr(const char* name, bool expand, std::string fallback) {
    std::string v = ReadRegistryString(registry::HKEY_LOCAL_MACHINE, kWindowsSettingsKey, name);
    // The fallback is returned as it is, with neither expansion nor slash conversion.
    if (v.empty()) return fallback;
    // Expansion comes first, so that backslashes inside an expanded value are converted too.
    return withSlashes(expand ? ExpandEnvironmentStrings(v) : v);
}

}  // namespace

// ---- path helpers -------------------------------------------------------------------------------

std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            // A percent sign without a partner is ordinary text and is kept with the rest.
            out.append(text.substr(open));
            break;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // An empty name is never looked up, so "%%" comes out as "%%".
        std::optional<std::string> value = name.empty() ? std::nullopt : variableValue(name);
        if (value) {
            // The value is not scanned again; a reference inside it stays as text in this pass.
            out.append(*value);
            i = close + 1;
        } else {
            // Left as written; the closing sign may open the next reference.
            out.append(text.substr(open, close - open));
            // In "100%/%TEMP%/x" the first pair encloses "/", which is no variable. "%/" is copied
            // and the scan resumes at the second sign, so %TEMP% is still expanded. As close lies
            // beyond open, the loop always moves on.
            i = close;
        }
    }
    return out;
}

std::string NormalizeFolder(std::string_view path, bool create) {
    std::string result = withSlashes(ExpandEnvironmentStrings(path));
    // One trailing slash goes, but the root "/" stays, since removing it would leave the empty
    // string that means "not known".
    if (result.size() > 1 && result.back() == '/') result.pop_back();
    // The result of the creation is not used: callers get the path whether or not the folder could
    // be made.
    if (create && !result.empty()) CreateFolderPath(result);
    return result;
}

std::string JoinFolder(std::string_view base, std::string_view name, bool create) {
    // Without this an unknown base would turn "Web" into "/Web", a folder at the root of the file
    // system.
    if (base.empty()) return {};
    std::string joined(base);
    joined += '/';
    joined += name;
    return NormalizeFolder(joined, create);
}

bool CreateFolderPath(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path p{std::string(path)};
    fs::create_directories(p, ec);
    // create_directories returns false for a folder that already exists, so the answer comes from
    // looking at the path afterwards.
    return !ec && fs::is_directory(p, ec);
}

// ---- the product's folders ---------------------------------------------------------------------

std::string GetInstallRoot(bool create) {
    std::string root = ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "Path");
    if (root.empty()) root = ReadRegistryString(registry::HKEY_LOCAL_MACHINE, kAppPathsKey, "Path");
    if (root.empty()) return {};
    return NormalizeFolder(root, create);
}

std::string GetDataFolder(std::string_view name, bool create) {
    // The value name is the folder name plus "Path", such as "WebPath" for "Web". It holds a
    // complete path and need not lie below the install root.
    const std::string override =
        ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), std::string(name) + "Path");
    if (!override.empty()) return NormalizeFolder(override, create);
    // The root is created here whatever create says; create governs the folder below it.
    const std::string root = GetInstallRoot(true);
    if (root.empty()) return {};
    return JoinFolder(root, name, create);
}

std::string GetSystemFolder(bool create) { return GetDataFolder("System", create); }
std::string GetFavoritesFolder(bool create) { return GetDataFolder("Favorites", create); }
std::string GetDatabasesFolder(bool create) { return GetDataFolder("Databases", create); }
std::string GetPicturesFolder(bool create) { return GetDataFolder("Pictures", create); }
std::string GetFormsFolder(bool create) { return GetDataFolder("Forms", create); }
std::string GetPalettesFolder(bool create) { return GetDataFolder("Palettes", create); }
std::string GetWebFolder(bool create) { return GetDataFolder("Web", create); }
// No "HelpPath" value is read; a "WebPath" setting moves the help folder as well.
std::string GetHelpFolder(bool create) { return GetWebFolder(create); }
std::string GetLocalMapFolder(bool create) { return GetDataFolder("LocalMap", create); }
std::string GetLocalDataFolder(bool create) { return GetDataFolder("LocalData", create); }
std::string GetHistoryFolder(bool create) { return GetDataFolder("History", create); }
std::string GetRouteFolder(bool create) { return GetDataFolder("Route", create); }
std::string GetTrackFolder(bool create) { return GetDataFolder("Track", create); }

// create applies to the System folder, not to the program file, whose existence is not checked.
std::string GetProgramFilePath(std::string_view programName, bool create) {
    const std::string system = GetSystemFolder(create);
    if (system.empty()) return {};
    // A System folder of "/" is dropped here, so that the slash added next gives "/name" and not
    // "//name".
    std::string path = system == "/" ? std::string() : system;
    path += '/';
    path += programName;
    return path;
}

// ---- shared components ---------------------------------------------------------------------------

std::string GetSharedBaseFolder() { return JoinFolder(GetCommonFilesFolder(), "Quarrow Shared", false); }

std::string GetSharedSubFolder(std::string_view name, bool create) {
    return JoinFolder(GetSharedBaseFolder(), name, create);
}

// ---- system folders -----------------------------------------------------------------------------

std::string GetSpecialFolderPath(int32_t csidl) {
    // The last group of cases calls the functions below, so 0x26 and 0x2B follow the registry
    // settings as well.
    switch (csidl) {
    case 0x00:
    case 0x10: return paths::desktopDir().string();
    case 0x02: return paths::applicationsDir().string();
    case 0x05: return paths::documentsDir().string();
    case 0x07: return paths::autostartDir().string();
    case 0x0D: return paths::musicDir().string();
    case 0x0E: return paths::videosDir().string();
    case 0x14: return paths::fontsDir().string();
    case 0x1A: return paths::configHomeDir().string();
    case 0x1C: return paths::dataHomeDir().string();
    case 0x20: return paths::cacheHomeDir().string();
    case 0x24: return GetWindowsFolder();
    case 0x25: return GetWindowsSystemFolder();
    case 0x26: return GetProgramFilesFolder();
    case 0x27: return paths::picturesDir().string();
    case 0x28: return paths::homeDir().string();
    case 0x2B: return GetCommonFilesFolder();
    default: return {};
    }
}

std::string GetWindowsFolder() { return "/usr/share"; }
std::string GetWindowsSystemFolder() { return "/usr/lib"; }
std::string GetDeviceFolder() { return settingOr("DevicePath", true, GetWindowsSystemFolder()); }
std::string GetMediaFolder() { return settingOr("MediaPath", true, GetWindowsFolder()); }
std::string GetWallPaperFolder() { return settingOr("WallPaperDir", true, GetWindowsFolder()); }
// The one setting whose %NAME% references are left as written.
std::string GetProgramFilesFolder() { return settingOr("ProgramFilesDir", false, GetWindowsFolder()); }
// With no setting the shared components lie in the suite's own data directory.
std::string GetCommonFilesFolder() { return settingOr("CommonFilesDir", true, paths::dataDir().string()); }

std::string GetMyDocumentsFolder() {
    std::string documents = GetSpecialFolderPath(CSIDL_PERSONAL);
    if (!documents.empty()) return documents;
    // HOMEPATH is answered by systemFolderValue, so this gives the home folder even if the
    // environment has no such variable.
    return ExpandEnvironmentStrings("%HOMEPATH%");
}

std::string GetTempFolder() { return paths::tempDir().string(); }

}  // namespace appservices
