#pragma once
// The user's folders that programs are asked for by kind: home, desktop, documents, the menus'
// application entries, autostart entries, fonts, the temporary folder, ... None of them is the
// suite's own (that is data_root.h); they belong to the desktop and every program shares them.
//
// With $TORVEK_HOME set, the home is $TORVEK_HOME/home and every folder is the desktop's default
// below it, the temporary folder $TORVEK_HOME/tmp: a test (each runs under its own root) never
// reads or writes the real user's folders, and a program's temporary files stay below its root.
//
//   | folder            | with $TORVEK_HOME            | without it                                   |
//   |-------------------|------------------------------|----------------------------------------------|
//   | homeDir           | <root>/home                  | $HOME, else the account's home, else "/"     |
//   | desktopDir        | <home>/Desktop               | XDG_DESKTOP_DIR of user-dirs.dirs, else home |
//   | documentsDir      | <home>/Documents             | XDG_DOCUMENTS_DIR, else home                 |
//   | picturesDir       | <home>/Pictures              | XDG_PICTURES_DIR, else home                  |
//   | musicDir          | <home>/Music                 | XDG_MUSIC_DIR, else home                     |
//   | videosDir         | <home>/Videos                | XDG_VIDEOS_DIR, else home                    |
//   | configHomeDir     | <home>/.config               | $XDG_CONFIG_HOME, else <home>/.config        |
//   | dataHomeDir       | <home>/.local/share          | $XDG_DATA_HOME, else <home>/.local/share     |
//   | cacheHomeDir      | <home>/.cache                | $XDG_CACHE_HOME, else <home>/.cache          |
//   | applicationsDir   | <data home>/applications     | the same                                     |
//   | autostartDir      | <config home>/autostart      | the same                                     |
//   | mimeDir           | <data home>/mime             | the same                                     |
//   | fontsDir          | <data home>/fonts            | the same                                     |
//   | tempDir           | <root>/tmp (made, private)   | $TMPDIR, else /tmp                           |
//
// user-dirs.dirs is read from the config home as the desktop writes it: lines
// XDG_<KIND>_DIR="$HOME/<relative>" or XDG_<KIND>_DIR="/<absolute>", with \" \\ \$ \` escapes;
// "$HOME" alone is the home. Empty or relative XDG variables and entries count as unset.
// Paths never end with "/" (except "/" itself). Only tempDir creates anything.
#include <filesystem>

namespace paths {

std::filesystem::path homeDir();
std::filesystem::path desktopDir();
std::filesystem::path documentsDir();
std::filesystem::path picturesDir();
std::filesystem::path musicDir();
std::filesystem::path videosDir();

// The desktop's base folders that every program keeps its settings, data and caches in.
std::filesystem::path configHomeDir();
std::filesystem::path dataHomeDir();
std::filesystem::path cacheHomeDir();

// Desktop entries (.desktop files) of the menus.
std::filesystem::path applicationsDir();
// Desktop entries started with the session.
std::filesystem::path autostartDir();
// The user's MIME packages (packages/*.xml; the database is built beside them).
std::filesystem::path mimeDir();
std::filesystem::path fontsDir();

// Below $TORVEK_HOME it is created (owner only) when missing, since callers write into it at once.
std::filesystem::path tempDir();

}  // namespace paths
