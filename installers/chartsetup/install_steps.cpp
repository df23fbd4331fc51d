#include "installers/chartsetup/install_steps.h"

#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/partial_install.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
                        const std::function<void(int)>& progress, const std::function<bool()>& cancelled,
                        std::string* failure) {
    const auto because = [failure](const fs::path& file, const std::string& what) {
        if (failure) *failure = file.string() + "\n" + what;
    };
    struct Copy {
        fs::path from, temporary, to;
    };
    std::vector<Copy> copies;
    std::error_code error;
    uint64_t total = 0;
    for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
        const fs::path from = fs::path(sourceFolder) / name;
        if (!fs::is_regular_file(from, error)) {
            if (name == std::string(kControlFile)) {
                because(from, kSourceMissingText);
                return CopyResult::Failed;
            }
            continue;
        }
        total += fs::file_size(from, error);
        copies.push_back({from, fs::path(destination) / (std::string(".") + name + ".part"), fs::path(destination) / name});
    }
    const auto dropTemporaries = [&] {
        for (const Copy& c : copies) fs::remove(c.temporary, error);
    };
    const auto fail = [&](CopyResult result, const fs::path& file = {}, const std::string& what = {}) {
        if (result == CopyResult::Failed) because(file, what.empty() ? SystemReason(errno) : what);
        dropTemporaries();
        return result;
    };
    std::vector<char> piece(kCopyPieceBytes);
    uint64_t done = 0;
    int shown = 0;
    for (const Copy& c : copies) {
        errno = 0;
        std::ifstream in(c.from, std::ios::binary);
        if (!in) return fail(CopyResult::Failed, c.from);
        std::ofstream out(c.temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail(CopyResult::Failed, c.temporary);
        while (in) {
            if (cancelled && cancelled()) return fail(CopyResult::Cancelled);
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const std::streamsize n = in.gcount();
            if (n <= 0) break;
            if (!out.write(piece.data(), n)) return fail(CopyResult::Failed, c.temporary);
            done += static_cast<uint64_t>(n);
            const int percent = total == 0 ? 100 : static_cast<int>(std::clamp<uint64_t>(done * 100 / total, 1, 100));
            if (progress && percent != shown) progress(shown = percent);
        }
        if (in.bad()) return fail(CopyResult::Failed, c.from);
        if (!out.flush()) return fail(CopyResult::Failed, c.temporary);
        // The close may still find the disk full (or the network gone): the copy is not whole then.
        out.close();
        if (!out) return fail(CopyResult::Failed, c.temporary);
        // A disc's files are read-only; the installed copies belong to the user.
        fs::permissions(c.temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        if (error) return fail(CopyResult::Failed, c.temporary, SystemReason(error.value()));
    }
    if (cancelled && cancelled()) return fail(CopyResult::Cancelled);
    for (const Copy& c : copies) {
        fs::rename(c.temporary, c.to, error);
        if (error) return fail(CopyResult::Failed, c.to, SystemReason(error.value()));
    }
    return CopyResult::Copied;
}

CWholeSetCopyJob::~CWholeSetCopyJob() { Wait(); }

void CWholeSetCopyJob::Setup(std::string sourceFolder, std::string destination) {
    source_ = std::move(sourceFolder);
    destination_ = std::move(destination);
}

int CWholeSetCopyJob::Run() {
    failure_.clear();
    const CopyResult result = CopyWholeSet(
        source_, destination_, [this](int percent) { PostProgress(percent); }, [this] { return IsCancelled(); },
        &failure_);
    PostProgress(result == CopyResult::Cancelled ? -1 : 0);
    return result == CopyResult::Copied ? 1 : 0;
}

std::string BuildResultMessage(int result, const std::string& sourceFolder, const std::string& output) {
    using Job = CPartialInstallJob;
    if ((result & 0xF0) == 0) return {};
    std::string message = (result & 0xF0) == 64 ? kCutFailedText : kBuildFailedText;
    const auto reason = [&](const std::string& text, const std::string& path = {}) {
        message += "\n\n" + text;
        if (!path.empty()) message += "\n" + path;
    };
    switch (result) {
    case Job::kNoMemory:
    case Job::kNoMemoryForIndex:
    case Job::kNoMemoryForTable:
    case Job::kNoMemoryForBlock: reason("メモリが足りません。"); break;
    case Job::kSourceUnreadable:
        reason("インストール元の地図を読めませんでした。ディスクが入っているか確かめてください。", sourceFolder);
        break;
    case Job::kNoUnitIndex:
    case Job::kNoUnitData: reason("インストール元の地図に、ユニットの表がありません。", sourceFolder); break;
    case Job::kMissingMapTable:
        reason("インストール元の地図のサイズテーブルに、地図に欠かせない色のテーブル（CCMT）か行政区画のテーブル（PLMT）が"
               "載っていません。",
               sourceFolder);
        break;
    case Job::kCannotOpen:
    case Job::kCannotOpenTable:
    case Job::kCannotOpenUnitData:
        reason("インストール元の地図のファイルを開けませんでした。ディスクが入っているか確かめてください。", sourceFolder);
        break;
    case Job::kCannotCreate: reason("地図のファイルを作れませんでした。", output); break;
    case Job::kBadBlock: reason("インストール元の地図のデータが壊れています。", sourceFolder); break;
    default: break;
    }
    return message;
}

std::string CopyFailedMessage(const std::string& failure) {
    std::string message = kBuildFailedText;
    if (!failure.empty()) message += "\n\n" + failure;
    return message;
}

std::string SystemReason(int error) {
    switch (error) {
    case 0: return {};
    case EACCES:
    case EPERM: return "書き込む権限がありません。";
    case ENOSPC:
    case EDQUOT: return "ディスクの空き容量が足りません。";
    case EROFS: return "書き込みのできないディスクです。";
    case EEXIST:
    case ENOTDIR: return "同じ名前のファイルがあります。";
    case EISDIR: return "同じ名前のフォルダがあります。";
    case ENOENT: return "ファイルかフォルダが見つかりません。";
    case ENAMETOOLONG: return "名前が長すぎます。";
    default: return std::strerror(error);
    }
}

std::string FolderNotMadeMessage(const std::string& folder, int error) {
    std::string message = std::string(kFolderNotMadeText) + "\n" + folder;
    if (const std::string reason = SystemReason(error); !reason.empty()) message += "\n" + reason;
    return message;
}

}  // namespace chartsetup
