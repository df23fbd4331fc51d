// The user's folders: below the test's own root with $TORVEK_HOME, else from the desktop's settings.
#include "platform/paths/system_folders.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using torvek_testing::ScopedEnv;

namespace {

struct Folder {
    const char* name;
    std::function<fs::path()> get;
};

const std::vector<Folder>& folders() {
    static const std::vector<Folder> all = {
        {"home", paths::homeDir},           {"desktop", paths::desktopDir},
        {"documents", paths::documentsDir}, {"pictures", paths::picturesDir},
        {"music", paths::musicDir},         {"videos", paths::videosDir},
        {"config", paths::configHomeDir},   {"data", paths::dataHomeDir},
        {"cache", paths::cacheHomeDir},     {"applications", paths::applicationsDir},
        {"autostart", paths::autostartDir}, {"mime", paths::mimeDir},
        {"fonts", paths::fontsDir},         {"temp", paths::tempDir},
    };
    return all;
}

fs::path folderNamed(const std::string& name) {
    for (const Folder& f : folders())
        if (name == f.name) return f.get();
    ADD_FAILURE() << "no folder " << name;
    return {};
}

// The variables a desktop session sets, pointed away from the root so a leak into them shows.
std::vector<std::unique_ptr<ScopedEnv>> foreignSession(const fs::path& elsewhere) {
    std::vector<std::unique_ptr<ScopedEnv>> vars;
    vars.push_back(std::make_unique<ScopedEnv>("HOME", (elsewhere / "realhome").string()));
    vars.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (elsewhere / "conf").string()));
    vars.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (elsewhere / "data").string()));
    vars.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (elsewhere / "cache").string()));
    vars.push_back(std::make_unique<ScopedEnv>("TMPDIR", (elsewhere / "tmp").string()));
    return vars;
}

TEST(SystemFolders, WithTorvekHomeEveryFolderLiesBelowTheRoot) {
    const fs::path root = torvek_testing::dataRoot();
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere / "conf");
    std::ofstream(elsewhere / "conf" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/somewhere/Desk\"\n";
    auto session = foreignSession(elsewhere);

    const struct {
        const char* folder;
        const char* below;
    } cases[] = {
        {"home", "home"},
        {"desktop", "home/Desktop"},
        {"documents", "home/Documents"},
        {"pictures", "home/Pictures"},
        {"music", "home/Music"},
        {"videos", "home/Videos"},
        {"config", "home/.config"},
        {"data", "home/.local/share"},
        {"cache", "home/.cache"},
        {"applications", "home/.local/share/applications"},
        {"autostart", "home/.config/autostart"},
        {"mime", "home/.local/share/mime"},
        {"fonts", "home/.local/share/fonts"},
        {"temp", "tmp"},
    };
    ASSERT_EQ(std::size(cases), folders().size());
    for (const auto& c : cases) EXPECT_EQ(folderNamed(c.folder), root / c.below) << c.folder;

    // A root given with a trailing slash answers the same folders.
    ScopedEnv slashed("TORVEK_HOME", root.string() + "/");
    EXPECT_EQ(paths::desktopDir(), root / "home/Desktop");
}

TEST(SystemFolders, TheRootsTemporaryFolderIsMadePrivate) {
    const fs::path temp = paths::tempDir();
    ASSERT_TRUE(fs::is_directory(temp));
    struct stat info{};
    ASSERT_EQ(::stat(temp.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(torvek_testing::dataRoot() / "home"));  // nothing else is made
}

TEST(SystemFolders, WithoutTorvekHomeTheDesktopsSettingsCount) {
    const fs::path base = torvek_testing::dataRoot() / "session";
    fs::create_directories(base / "conf");
    // As the desktop writes it, plus the odd lines a hand may add.
    std::ofstream(base / "conf" / "user-dirs.dirs")
        << "# This file is written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
           "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
           "XDG_PICTURES_DIR=\"$HOME/\"\n"
           "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n"
           "XDG_VIDEOS_DIR_OLD=\"/nothing\"\n"
           "  XDG_MUSIC_DIR=\"relative/Music\"\n"
           "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n";

    ScopedEnv noRoot("TORVEK_HOME", std::nullopt);
    ScopedEnv home("HOME", (base / "user").string() + "/");
    ScopedEnv config("XDG_CONFIG_HOME", (base / "conf").string());
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
    ScopedEnv temp("TMPDIR", "/x/tmp");

    const fs::path user = base / "user";
    const struct {
        const char* folder;
        fs::path expected;
    } cases[] = {
        {"home", user},
        {"desktop", user / "Schreibtisch"},
        {"documents", "/srv/docs"},
        {"pictures", user},                         // "$HOME" itself
        {"music", user},                            // a relative entry is no folder
        {"videos", user / "My \"Videos\""},         // escapes undone
        {"config", base / "conf"},
        {"data", "/x/data"},
        {"cache", user / ".cache"},
        {"applications", "/x/data/applications"},
        {"autostart", base / "conf" / "autostart"},
        {"mime", "/x/data/mime"},
        {"fonts", "/x/data/fonts"},
        {"temp", "/x/tmp"},
    };
    ASSERT_EQ(std::size(cases), folders().size());
    for (const auto& c : cases) EXPECT_EQ(folderNamed(c.folder), c.expected) << c.folder;
    EXPECT_FALSE(fs::exists("/x/tmp"));
}

TEST(SystemFolders, WithoutSettingsEveryFolderFallsBackToTheHome) {
    const fs::path user = torvek_testing::dataRoot() / "bare";
    ScopedEnv noRoot("TORVEK_HOME", std::nullopt);
    ScopedEnv home("HOME", user.string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);  // no user-dirs.dirs below the home either
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv temp("TMPDIR", std::nullopt);

    for (const char* name : {"home", "desktop", "documents", "pictures", "music", "videos"})
        EXPECT_EQ(folderNamed(name), user) << name;
    EXPECT_EQ(paths::configHomeDir(), user / ".config");
    EXPECT_EQ(paths::applicationsDir(), user / ".local/share/applications");
    EXPECT_EQ(paths::autostartDir(), user / ".config/autostart");
    EXPECT_EQ(paths::cacheHomeDir(), user / ".cache");
    EXPECT_EQ(paths::tempDir(), "/tmp");

    // Without a usable HOME the account's own home is taken.
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_TRUE(paths::homeDir().is_absolute());
}

}  // namespace
