#include "installers/chartsetup/install_steps.h"

#include "installers/chartsetup/map_set_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace chartsetup {

namespace fs = std::filesystem;

namespace {
constexpr size_t kCopyPieceBytes = 1 << 20;
}  // namespace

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

CopyResult CopyWholeSet(const std::string& sourceFolder, const std::string& destination,
                        const std::function<void(int)>& progress, const std::function<bool()>& cancelled) {
    struct Copy {
        fs::path from, temporary, to;
    };
    std::vector<Copy> copies;
    std::error_code error;
    uint64_t total = 0;
    for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
        const fs::path from = fs::path(sourceFolder) / name;
        if (!fs::is_regular_file(from, error)) {
            if (name == std::string(kControlFile)) return CopyResult::Failed;
            continue;
        }
        total += fs::file_size(from, error);
        copies.push_back({from, fs::path(destination) / (std::string(".") + name + ".part"), fs::path(destination) / name});
    }
    const auto dropTemporaries = [&] {
        for (const Copy& c : copies) fs::remove(c.temporary, error);
    };
    const auto fail = [&](CopyResult result) {
        dropTemporaries();
        return result;
    };
    std::vector<char> piece(kCopyPieceBytes);
    uint64_t done = 0;
    int shown = 0;
    for (const Copy& c : copies) {
        std::ifstream in(c.from, std::ios::binary);
        std::ofstream out(c.temporary, std::ios::binary | std::ios::trunc);
        if (!in || !out) return fail(CopyResult::Failed);
        while (in) {
            if (cancelled && cancelled()) return fail(CopyResult::Cancelled);
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const std::streamsize n = in.gcount();
            if (n <= 0) break;
            if (!out.write(piece.data(), n)) return fail(CopyResult::Failed);
            done += static_cast<uint64_t>(n);
            const int percent = total == 0 ? 100 : static_cast<int>(std::clamp<uint64_t>(done * 100 / total, 1, 100));
            if (progress && percent != shown) progress(shown = percent);
        }
        if (in.bad() || !out.flush()) return fail(CopyResult::Failed);
        out.close();
        // A disc's files are read-only; the installed copies belong to the user.
        fs::permissions(c.temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        if (error) return fail(CopyResult::Failed);
    }
    if (cancelled && cancelled()) return fail(CopyResult::Cancelled);
    for (const Copy& c : copies) {
        fs::rename(c.temporary, c.to, error);
        if (error) return fail(CopyResult::Failed);
    }
    return CopyResult::Copied;
}

CWholeSetCopyJob::~CWholeSetCopyJob() { Wait(); }

void CWholeSetCopyJob::Setup(std::string sourceFolder, std::string destination) {
    source_ = std::move(sourceFolder);
    destination_ = std::move(destination);
}

int CWholeSetCopyJob::Run() {
    const CopyResult result = CopyWholeSet(
        source_, destination_, [this](int percent) { PostProgress(percent); }, [this] { return IsCancelled(); });
    PostProgress(result == CopyResult::Cancelled ? -1 : 0);
    return result == CopyResult::Copied ? 1 : 0;
}

std::string BuildResultMessage(int result) {
    switch (result & 0xF0) {
    case 0: return {};
    case 64: return "地図の切り出しに失敗しました。\n切り出し先のディスク容量が足りないかもしれません。";
    default: return "地図の作成に失敗しました。";
    }
}

}  // namespace chartsetup
