#include "platform/paths/system_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace paths {
namespace {

// Trailing slashes off, so joined and answered paths look alike whatever the variable held.
fs::path clean(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

// A variable holding a folder: set, not empty and absolute, else nothing.
std::optional<fs::path> folderVariable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || *v != '/') return std::nullopt;
    return clean(v);
}

std::optional<fs::path> torvekRoot() {
    const char* v = std::getenv("TORVEK_HOME");
    if (!v || !*v) return std::nullopt;
    return clean(v);
}

fs::path accountHome() {
    std::vector<char> buffer(16384);
    struct passwd entry{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return clean(found->pw_dir);
    return "/";
}

// One value of user-dirs.dirs: the text between the quotes, unescaped, "$HOME" replaced.
std::optional<fs::path> userDirValue(std::string_view quoted, const fs::path& home) {
    std::string text;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
        text += quoted[i];
    }
    constexpr std::string_view kHome = "$HOME";
    if (text.compare(0, kHome.size(), kHome) == 0) {
        std::string rest = text.substr(kHome.size());
        if (rest.empty() || rest == "/") return home;
        if (rest.front() != '/') return std::nullopt;  // "$HOMEWORK" is no folder below the home
        return clean(home.string() + rest);
    }
    if (text.empty() || text.front() != '/') return std::nullopt;
    return clean(text);
}

// XDG_<kind>_DIR from the desktop's user-dirs.dirs, when it names a folder.
std::optional<fs::path> userDir(std::string_view kind, const fs::path& home, const fs::path& configHome) {
    std::ifstream file(configHome / "user-dirs.dirs");
    if (!file) return std::nullopt;
    const std::string key = "XDG_" + std::string(kind) + "_DIR=";
    std::optional<fs::path> value;
    std::string line;
    while (std::getline(file, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.compare(0, key.size(), key) != 0) continue;
        rest.remove_prefix(key.size());
        if (rest.size() < 2 || rest.front() != '"') continue;
        // The closing quote is the last unescaped one.
        std::size_t close = std::string_view::npos;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == '\\') {
                ++i;
            } else if (rest[i] == '"') {
                close = i;
                break;
            }
        }
        if (close == std::string_view::npos) continue;
        // As when the shell reads the file: the last assignment wins.
        value = userDirValue(rest.substr(1, close - 1), home);
    }
    return value;
}

fs::path userFolder(std::string_view kind, const char* defaultName) {
    if (torvekRoot()) return homeDir() / defaultName;
    const fs::path home = homeDir();
    if (auto dir = userDir(kind, home, configHomeDir())) return *dir;
    return home;
}

}  // namespace

fs::path homeDir() {
    if (auto root = torvekRoot()) return *root / "home";
    if (auto home = folderVariable("HOME")) return *home;
    return accountHome();
}

fs::path desktopDir() { return userFolder("DESKTOP", "Desktop"); }
fs::path documentsDir() { return userFolder("DOCUMENTS", "Documents"); }
fs::path picturesDir() { return userFolder("PICTURES", "Pictures"); }
fs::path musicDir() { return userFolder("MUSIC", "Music"); }
fs::path videosDir() { return userFolder("VIDEOS", "Videos"); }

fs::path configHomeDir() {
    if (!torvekRoot())
        if (auto dir = folderVariable("XDG_CONFIG_HOME")) return *dir;
    return homeDir() / ".config";
}

fs::path dataHomeDir() {
    if (!torvekRoot())
        if (auto dir = folderVariable("XDG_DATA_HOME")) return *dir;
    return homeDir() / ".local" / "share";
}

fs::path cacheHomeDir() {
    if (!torvekRoot())
        if (auto dir = folderVariable("XDG_CACHE_HOME")) return *dir;
    return homeDir() / ".cache";
}

fs::path applicationsDir() { return dataHomeDir() / "applications"; }
fs::path autostartDir() { return configHomeDir() / "autostart"; }
fs::path mimeDir() { return dataHomeDir() / "mime"; }
fs::path fontsDir() { return dataHomeDir() / "fonts"; }

fs::path tempDir() {
    if (auto root = torvekRoot()) {
        const fs::path dir = *root / "tmp";
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            fs::create_directories(*root, ec);
            // Owner only, as a private temporary folder should be; a lost race leaves the other's folder.
            ::mkdir(dir.c_str(), 0700);
        }
        return dir;
    }
    if (auto dir = folderVariable("TMPDIR")) return *dir;
    return "/tmp";
}

}  // namespace paths
