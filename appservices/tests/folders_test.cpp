// Folder resolution against the registry store of the test's own data root.
#include "appservices/file_helpers.h"
#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "platform/paths/data_root.h"
#include "platform/paths/system_folders.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace appservices;

namespace {

// Both trees must go, because the install root falls back from the product key to the App Paths
// entry. Folder overrides such as HistoryPath sit beside Path in the product key and vanish with
// it.
void clearInstallRoot() {
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath());
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
}

// Starts a fresh setup: whatever was set before is wiped, so the named value is the only one under
// the key. Use it first in a test and addInstallValue after it.
void setInstallValue(const char* name, const std::string& value) {
    clearInstallRoot();
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), name, value);
}

// Adds to the current setup. Calling setInstallValue for a second value would erase the Path
// written before it.
void addInstallValue(const char* name, const std::string& value) {
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), name, value);
}

// Only builds the path and creates nothing, which lets the tests check whether a getter made the
// folder.
std::string root() { return (torvek_testing::dataRoot() / "install").string(); }

TEST(Folders, InstallRootComesFromTheProductKeyElseTheAppPathsEntry) {
    // The trailing backslash must be gone from the answer, since subfolder names are appended
    // after a slash.
    setInstallValue("Path", root() + "\\");
    EXPECT_EQ(GetInstallRoot(false), root());
    EXPECT_FALSE(fs::exists(root()));
    // The flag asks for the folder to be created; the call with false above left the disk
    // untouched.
    EXPECT_EQ(GetInstallRoot(true), root());
    EXPECT_TRUE(fs::is_directory(root()));

    // The product key has to be emptied first, as its Path would otherwise win over the App Paths
    // entry.
    clearInstallRoot();
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Torvek.exe", "Path", "/opt/x");
    EXPECT_EQ(GetInstallRoot(false), "/opt/x");
}

TEST(Folders, TheRegisteredDataRootFollowsTheCurrentRoot) {
    clearInstallRoot();
    registry::Key key;
    // Opened by hand because the value needs the type REG_EXPAND_SZ, which setString accepts.
    // ASSERT ends the test on failure, as the next step writes through this key.
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString("Path", "%TORVEK_DATA_DIR%", registry::REG_EXPAND_SZ);
    // The variable is resolved when the value is read, so a data root registered this way follows
    // the current one and the subfolders follow with it.
    EXPECT_EQ(GetInstallRoot(false), paths::dataDir().string());
    EXPECT_EQ(GetHistoryFolder(false), (paths::dataDir() / "History").string());
}

TEST(Folders, DataFoldersAndTheirOverrides) {
    setInstallValue("Path", root());
    struct Case {
        // The argument says whether to create the folder. The loop passes false, and GetHelpFolder
        // is expected to answer with Web, not with a folder of its own.
        std::function<std::string(bool)> getter;
        const char* name;
    } cases[] = {
        {GetSystemFolder, "System"},       {GetFavoritesFolder, "Favorites"}, {GetDatabasesFolder, "Databases"},
        {GetPicturesFolder, "Pictures"},   {GetFormsFolder, "Forms"},         {GetPalettesFolder, "Palettes"},
        {GetWebFolder, "Web"},             {GetHelpFolder, "Web"},            {GetLocalMapFolder, "LocalMap"},
        {GetLocalDataFolder, "LocalData"}, {GetHistoryFolder, "History"},     {GetRouteFolder, "Route"},
        {GetTrackFolder, "Track"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.getter(false), root() + "/" + c.name) << c.name;

    // Overrides: expanded, backslashes made slashes, one trailing separator removed, not created.
    setenv("APPSERVICES_TEST_PROFILE", (torvek_testing::dataRoot() / "profile").c_str(), 1);
    addInstallValue("HistoryPath", "%APPSERVICES_TEST_PROFILE%\\History\\");
    addInstallValue("FavoritesPath", "/elsewhere/favs");
    // Set to show that it has no effect: the help folder must still equal the web folder below.
    addInstallValue("HelpPath", "/never/read");
    EXPECT_EQ(GetHistoryFolder(false), (torvek_testing::dataRoot() / "profile" / "History").string());
    // Resolving an override with false creates neither the folder nor its parents; the call with
    // true below makes both profile and History.
    EXPECT_FALSE(fs::exists(torvek_testing::dataRoot() / "profile"));
    EXPECT_EQ(GetFavoritesFolder(false), "/elsewhere/favs");
    EXPECT_EQ(GetHelpFolder(false), GetWebFolder(false));
    EXPECT_EQ(GetHistoryFolder(true), (torvek_testing::dataRoot() / "profile" / "History").string());
    EXPECT_TRUE(fs::is_directory(torvek_testing::dataRoot() / "profile" / "History"));
    // The environment belongs to the whole process, so the variable is removed before another test
    // can see it.
    unsetenv("APPSERVICES_TEST_PROFILE");
}

TEST(Folders, AskingForADataFolderCreatesTheRootButNotTheFolder) {
    setInstallValue("Path", root());
    // The flag covers the subfolder alone. Even with false the install root itself comes into
    // being, unlike in GetInstallRoot(false).
    EXPECT_EQ(GetRouteFolder(false), root() + "/Route");
    EXPECT_TRUE(fs::is_directory(root()));
    EXPECT_FALSE(fs::exists(root() + "/Route"));
    GetRouteFolder(true);
    EXPECT_TRUE(fs::is_directory(root() + "/Route"));
}

// With no root, joining an empty string and /History would point at the top of the file system.
// The getters must return an empty path instead, even when asked to create, and the two checks on
// /History and /System watch for such stray folders.
TEST(Folders, AnEmptyInstallRootGivesEmptyFoldersAndCreatesNothing) {
    clearInstallRoot();
    EXPECT_EQ(GetInstallRoot(true), "");
    EXPECT_EQ(GetHistoryFolder(true), "");
    EXPECT_EQ(GetSystemFolder(true), "");
    EXPECT_EQ(GetProgramFilePath("Glance", true), "");
    EXPECT_FALSE(fs::exists("/History"));
    EXPECT_FALSE(fs::exists("/System"));
    // An override still answers.
    addInstallValue("TrackPath", root() + "/tracks");
    // An override is a full path and needs no install root, so it answers although Path is not
    // set.
    EXPECT_EQ(GetTrackFolder(false), root() + "/tracks");
}

TEST(Folders, ProgramFilesLieInTheSystemFolder) {
    setInstallValue("Path", root());
    EXPECT_EQ(GetProgramFilePath("Glance", false), root() + "/System/Glance");
    EXPECT_FALSE(fs::exists(root() + "/System"));
    // Here the flag creates the System folder that is to hold the program; the program file itself
    // is not made.
    EXPECT_EQ(GetProgramFilePath("NavPilot", true), root() + "/System/NavPilot");
    EXPECT_TRUE(fs::is_directory(root() + "/System"));

    // An override of the system folder moves the program paths too. Its trailing slash is dropped,
    // so the joined path has a single separator.
    addInstallValue("SystemPath", "/usr/lib/torvek/");
    EXPECT_EQ(GetProgramFilePath("Torvek", false), "/usr/lib/torvek/Torvek");
}

TEST(Folders, SharedComponentFolders) {
    // Without a setting the common files folder is the data root.
    EXPECT_EQ(GetCommonFilesFolder(), paths::dataDir().string());
    const fs::path common = torvek_testing::dataRoot() / "common";
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                        common.string());
    EXPECT_EQ(GetSharedBaseFolder(), (common / "Quarrow Shared").string());
    EXPECT_FALSE(fs::exists(common));
    // With false the path is composed without touching the disk. The call with true then has to
    // create three levels, since common does not exist yet either.
    EXPECT_EQ(GetSharedSubFolder(kSharedPositioningDevices, false), (common / "Quarrow Shared" / "DeriveredodIzeduro").string());
    EXPECT_FALSE(fs::exists(common));
    EXPECT_EQ(GetSharedSubFolder(kSharedPositioningDevices, true), (common / "Quarrow Shared" / "DeriveredodIzeduro").string());
    EXPECT_TRUE(fs::is_directory(common / "Quarrow Shared" / "DeriveredodIzeduro"));
}

TEST(Folders, EnvironmentExpansion) {
    setenv("APPSERVICES_TEST_VAR", "/v", 1);
    unsetenv("APPSERVICES_UNSET_VAR");
    // Names match in either case, and an unknown name stays as written, percent signs included. In
    // the text that starts with 50% the first two percent signs enclose just a blank; the second
    // must stay free to open the real name, or /v would never appear.
    struct Case {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"%APPSERVICES_TEST_VAR%/a", "/v/a"},
        {"%appservices_test_var%/a", "/v/a"},
        {"%APPSERVICES_UNSET_VAR%/a", "%APPSERVICES_UNSET_VAR%/a"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"50% %APPSERVICES_TEST_VAR%", "50% /v"},
        {"%TORVEK_DATA_DIR%", paths::dataDir().string()},
        {"%TORVEK_CONFIG_DIR%", paths::configDir().string()},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.text), c.expanded) << c.text;
    unsetenv("APPSERVICES_TEST_VAR");
}

TEST(Folders, CreateFolderPathMakesEveryMissingFolderWithoutMovingTheCurrentDirectory) {
    // Kept for comparison, because creating nested folders must not change the working directory
    // on success or on failure.
    const fs::path cwd = fs::current_path();
    const fs::path base = torvek_testing::dataRoot() / "a";
    fs::create_directories(base);
    EXPECT_TRUE(CreateFolderPath((base / "b" / "c").string()));
    EXPECT_TRUE(fs::is_directory(base / "b" / "c"));
    EXPECT_EQ(fs::current_path(), cwd);

    // A regular file in the middle of the path blocks the creation. The call must return false and
    // leave the file as it is.
    std::ofstream(base / "file") << "x";
    EXPECT_FALSE(CreateFolderPath((base / "file" / "d").string()));
    EXPECT_FALSE(fs::exists(base / "file" / "d"));
    EXPECT_FALSE(CreateFolderPath(""));
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(Folders, SystemFolders) {
    // An unknown folder number gives an empty path.
    EXPECT_EQ(GetSpecialFolderPath(0x7F), "");
    EXPECT_EQ(GetSpecialFolderPath(0x24), GetWindowsFolder());
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_PERSONAL).empty());
    EXPECT_EQ(GetMyDocumentsFolder(), GetSpecialFolderPath(CSIDL_PERSONAL));
    EXPECT_FALSE(GetTempFolder().empty());
    // This holds only while MediaPath is unset, so it has to come before the registry writes
    // below.
    EXPECT_EQ(GetMediaFolder(), GetWindowsFolder());
    EXPECT_EQ(GetDeviceFolder(), GetWindowsSystemFolder());
    setenv("APPSERVICES_MEDIA", "/media/x", 1);
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "MediaPath",
                        "%APPSERVICES_MEDIA%\\sounds");
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                        "%APPSERVICES_MEDIA%");
    // The media path is expanded and its backslash becomes a slash, whereas the program files
    // value just below is returned as stored.
    EXPECT_EQ(GetMediaFolder(), "/media/x/sounds");
    EXPECT_EQ(GetProgramFilesFolder(), "%APPSERVICES_MEDIA%");  // never expanded
    unsetenv("APPSERVICES_MEDIA");
}

// The shell's folder numbers and the Windows variable names, each with the folder it must answer
// below the test's root, and the same with the desktop's own settings instead of the root.
struct ShellFolder {
    // A value of -1 marks a row that checks the variable alone, so the number lookup is skipped.
    // One number may appear in two rows when two variables name the same folder, as 0x28 does.
    int32_t csidl;
    const char* variable;  // nullptr: no variable names it
    const char* belowRoot;
};

const ShellFolder kShellFolders[] = {
    {0x00, nullptr, "home/Desktop"},
    {0x10, nullptr, "home/Desktop"},
    {0x02, nullptr, "home/.local/share/applications"},
    {0x05, nullptr, "home/Documents"},
    {0x07, nullptr, "home/.config/autostart"},
    {0x0D, nullptr, "home/Music"},
    {0x0E, nullptr, "home/Videos"},
    {0x14, nullptr, "home/.local/share/fonts"},
    {0x1A, "APPDATA", "home/.config"},
    {0x1C, "LOCALAPPDATA", "home/.local/share"},
    {0x20, nullptr, "home/.cache"},
    {0x27, nullptr, "home/Pictures"},
    {0x28, "USERPROFILE", "home"},
    {0x28, "HOMEPATH", "home"},
    {-1, "TEMP", "tmp"},
    {-1, "TMP", "tmp"},
};

TEST(Folders, ShellFoldersAndWindowsNamesLieBelowTheRoot) {
    const fs::path root = torvek_testing::dataRoot();
    // What the process inherited never leads out of the root.
    torvek_testing::ScopedEnv temp("TEMP", "/foreign/temp"), tmp("TMP", "/foreign/tmp"),
        profile("USERPROFILE", "/foreign/home"), data("XDG_DATA_HOME", "/foreign/data");
    for (const ShellFolder& f : kShellFolders) {
        const std::string expected = (root / f.belowRoot).string();
        if (f.csidl >= 0) { EXPECT_EQ(GetSpecialFolderPath(f.csidl), expected) << f.csidl; }
        if (f.variable) {
            // Expansion replaces the name and leaves the rest alone, so the backslash before x
            // survives here; the folder getters are what turn backslashes into slashes.
            EXPECT_EQ(ExpandEnvironmentStrings(std::string("%") + f.variable + "%\\x"), expected + "\\x")
                << f.variable;
            // Stored values often write the names in another case.
            std::string lower = f.variable;
            // The cast matters because tolower is undefined for negative values, which a plain
            // char can hold.
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(ExpandEnvironmentStrings("%" + lower + "%"), expected) << lower;
        }
    }
    EXPECT_EQ(GetTempFolder(), (root / "tmp").string());
    EXPECT_TRUE(fs::is_directory(GetTempFolder()));
    EXPECT_EQ(GetMyDocumentsFolder(), (root / "home/Documents").string());
}

TEST(Folders, ShellFoldersFollowTheDesktopsSettingsWithoutARoot) {
    const fs::path base = torvek_testing::dataRoot() / "session";
    fs::create_directories(base / "conf");
    // Sets just the desktop and documents folders, one relative to $HOME and one absolute. Music
    // is left out on purpose for the table, where it falls back to the home folder.
    std::ofstream(base / "conf" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n"
                                                       "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    // std::nullopt removes a variable for the length of the test. Without TORVEK_HOME the XDG
    // variables and TMPDIR decide; the unset XDG_CACHE_HOME gives .cache below HOME, and the
    // foreign TEMP must lose to TMPDIR.
    torvek_testing::ScopedEnv noRoot("TORVEK_HOME", std::nullopt), home("HOME", (base / "u").string()),
        config("XDG_CONFIG_HOME", (base / "conf").string()), data("XDG_DATA_HOME", "/x/data"),
        cache("XDG_CACHE_HOME", std::nullopt), tmpdir("TMPDIR", "/x/tmp"), temp("TEMP", "/foreign/temp");

    const std::string u = (base / "u").string(), conf = (base / "conf").string();
    const struct {
        int32_t csidl;
        const char* variable;
        std::string expected;
    } cases[] = {
        {0x10, nullptr, u + "/Arbeitsfläche"},
        {0x02, nullptr, "/x/data/applications"},
        {0x05, nullptr, "/srv/docs"},
        {0x07, nullptr, conf + "/autostart"},
        {0x0D, nullptr, u},  // no music folder set: the home
        {0x14, nullptr, "/x/data/fonts"},
        {0x1A, "APPDATA", conf},
        {0x1C, "LOCALAPPDATA", "/x/data"},
        {0x20, nullptr, u + "/.cache"},
        {0x28, "USERPROFILE", u},
        {-1, "HOMEPATH", u},
        {-1, "TEMP", "/x/tmp"},
        {-1, "TMP", "/x/tmp"},
    };
    for (const auto& c : cases) {
        if (c.csidl >= 0) { EXPECT_EQ(GetSpecialFolderPath(c.csidl), c.expected) << c.csidl; }
        // The variables must give the same folders as the numbers, so APPDATA and 0x1A share one
        // expected path.
        if (c.variable) { EXPECT_EQ(ExpandEnvironmentStrings(std::string("%") + c.variable + "%"), c.expected); }
    }
    EXPECT_EQ(GetTempFolder(), "/x/tmp");
    EXPECT_EQ(GetMyDocumentsFolder(), "/srv/docs");
}

TEST(FileHelpers, ExistsAndForcedDeletion) {
    const fs::path dir = torvek_testing::dataRoot();
    const fs::path file = dir / "locked.txt";
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(FileExists(file.string()));
    // FileExists accepts folders as well, while ForceDeleteFile refuses them, so a true answer
    // from the first does not promise that the second will succeed.
    EXPECT_TRUE(FileExists(dir.string()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(ForceDeleteFile(file.string()));
    EXPECT_FALSE(FileExists(file.string()));
    // Deleting a file that is already gone counts as a failure, not as success.
    EXPECT_FALSE(ForceDeleteFile(file.string()));
    EXPECT_FALSE(ForceDeleteFile(dir.string()));
    EXPECT_TRUE(fs::exists(dir));
}

}  // namespace
