#include "installers/chartsetup/install_steps.h"

#include "installers/chartsetup/map_set_list.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace chartsetup {

namespace fs = std::filesystem;

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsFolderTitle(const std::string& title) {
    return !title.empty() && title != "." && title != ".." && title.find('/') == std::string::npos &&
           title.find('\0') == std::string::npos;
}

std::string TitleBase(const std::string& discTitle) {
    std::string base = discTitle;
    for (char& c : base)
        if (c == '/' || c == '\0') c = '_';
    return base;
}

TitleProposal ProposeTitle(const std::string& destination, const std::string& base,
                           const std::function<bool(const std::string&)>& exists) {
    TitleProposal last;
    for (int n = 1; n <= kMaxTitleNumber; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", n);
        last.title = base + number;
        last.folder = JoinFolder(destination, last.title);
        if (!exists(last.folder)) return last;
    }
    last.title = kDefaultMapTitle;
    return last;
}

bool CopyWholeSet(const std::string& sourceFolder, const std::string& destination) {
    struct Copy {
        fs::path from, temporary, to;
    };
    std::vector<Copy> copies;
    std::error_code error;
    for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
        const fs::path from = fs::path(sourceFolder) / name;
        if (!fs::is_regular_file(from, error)) {
            if (name == std::string(kControlFile)) return false;
            continue;
        }
        copies.push_back({from, fs::path(destination) / (std::string(".") + name + ".part"), fs::path(destination) / name});
    }
    const auto dropTemporaries = [&] {
        for (const Copy& c : copies) fs::remove(c.temporary, error);
    };
    for (const Copy& c : copies) {
        // A disc's files are read-only; the installed copies belong to the user.
        if (!fs::copy_file(c.from, c.temporary, fs::copy_options::overwrite_existing, error)) {
            dropTemporaries();
            return false;
        }
        fs::permissions(c.temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        if (error) {
            dropTemporaries();
            return false;
        }
    }
    for (const Copy& c : copies) {
        fs::rename(c.temporary, c.to, error);
        if (error) {
            dropTemporaries();
            return false;
        }
    }
    return true;
}

std::string BuildResultMessage(int result) {
    switch (result & 0xF0) {
    case 0: return {};
    case 64: return "地図の切り出しに失敗しました。\n切り出し先のディスク容量が足りないかもしれません。";
    default: return "地図の作成に失敗しました。";
    }
}

}  // namespace chartsetup
