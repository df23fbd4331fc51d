/*
 * Does the windowless work of an install: finds a free folder name, copies a whole map set and
 * words the messages for what went wrong. CWholeSetCopyJob runs CopyWholeSet on the worker thread,
 * turning its percentages into posts and its outcome into a last post and a return value. Reasons
 * travel as text: CopyWholeSet notes the file and the SystemReason, the job keeps them in
 * failure_, and CopyFailedMessage puts the general sentence before them.
 */
#include "installers/chartsetup/install_steps.h"

#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/partial_install.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace chartsetup {

namespace fs = std::filesystem;

namespace {
// One piece is 1,048,576 bytes, which also sets how often a copy looks for a cancel and reports
// progress.
constexpr size_t kCopyPieceBytes = 1 << 20;
}  // namespace

// An empty folder gives the name alone; adding a "/" there would turn it into a path from the
// root.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The refused titles would lead elsewhere than to one new folder: "." is the destination itself,
// ".." its parent, and a "/" would reach into another level.
bool IsFolderTitle(const std::string& title) {
    return !title.empty() && title != "." && title != ".." && title.find('/') == std::string::npos &&
           title.find('\0') == std::string::npos;
}

// "A/B" becomes "A_B". An empty title stays empty, and "." or ".." stay as they are, so
// IsFolderTitle still has to judge the finished title.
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
        // Three digits and the closing NUL fit well within eight bytes. With the base "Map" the
        // candidates are Map001, Map002 and so on up to Map999.
        char number[8];
        std::snprintf(number, sizeof number, "%03d", n);
        last.title = base + number;
        last.folder = JoinFolder(destination, last.title);
        if (!exists(last.folder)) return last;
    }
    last.title = kDefaultMapTitle;
    return last;
}

// Works in three passes: list the files and add up their sizes, write them all uncommitted, then
// commit them and add the owner's rights. Only the control file is required; the other two are
// skipped when they are not there.
CopyResult CopyWholeSet(const std::string& sourceFolder, const std::string& destination,
                        const std::function<void(int)>& progress, const std::function<bool()>& cancelled,
                        std::string* failure) {
    const auto because = [failure](const fs::path& file, const std::string& what) {
        if (failure) *failure = file.string() + "\n" + what;
    };
    struct Copy {
        fs::path from, to;
    };
    std::vector<Copy> copies;
    std::error_code error;
    uint64_t total = 0;
    for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
        const fs::path from = fs::path(sourceFolder) / name;
        if (!fs::is_regular_file(from, error)) {
            // Making a std::string compares the characters; two plain pointers would be compared
            // by address.
            if (name == std::string(kControlFile)) {
                because(from, kSourceMissingText);
                return CopyResult::Failed;
            }
            continue;
        }
        total += fs::file_size(from, error);
        copies.push_back({from, fs::path(destination) / name});
    }
    std::vector<char> piece(kCopyPieceBytes);
    uint64_t done = 0;
    int shown = 0;
    // Each file is written beside its place, and none is put in place before all of them are whole:
    // a copy that fails or is cancelled leaves the folder as it was (the streams not committed
    // discard what they wrote).
    std::vector<std::unique_ptr<framework::FileStream>> written;
    try {
        for (const Copy& c : copies) {
            framework::FileStream in(c.from, framework::FileStream::Mode::Read);
            auto out = std::make_unique<framework::FileStream>(c.to, framework::FileStream::Mode::Replace);
            for (;;) {
                // Asked before each read, so a cancel waits for one piece at most.
                if (cancelled && cancelled()) return CopyResult::Cancelled;
                const size_t n = in.read(piece.data(), piece.size());
                if (n == 0) break;
                out->write(piece.data(), n);
                done += n;
                // A first piece of 1 MiB out of 300 MiB comes to 0 percent and is raised to 1,
                // because the progress dialog takes a post of 0 as the job's end.
                const int percent =
                    total == 0 ? 100 : static_cast<int>(std::clamp<uint64_t>(done * 100 / total, 1, 100));
                // Pieces that leave the percentage unchanged report nothing, so a large copy makes
                // about a hundred calls at most.
                if (progress && percent != shown) progress(shown = percent);
            }
            // The stream is kept uncommitted until the remaining files are written too.
            written.push_back(std::move(out));
        }
        // The last point at which a cancel counts; once the commits begin it is no longer asked.
        if (cancelled && cancelled()) return CopyResult::Cancelled;
        for (const auto& out : written) out->commit();
    } catch (const framework::FileException& e) {
        because(e.fileName(), SystemReason(e.osError()));
        return CopyResult::Failed;
    }
    // A disc's files are read-only; the installed copies belong to the user.
    for (const Copy& c : copies) {
        // The add option leaves the rights already there as they are and only grants the owner
        // reading and writing.
        fs::permissions(c.to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        if (error) {
            because(c.to, SystemReason(error.value()));
            return CopyResult::Failed;
        }
    }
    return CopyResult::Copied;
}

// Run uses this class's strings on the worker thread, so the thread must end before they are
// destroyed; a wait in the base destructor would come too late.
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
    // A failed copy posts 0 as well, so the dialog is accepted for it. The caller tells it from a
    // good copy by the return value below and by Failure().
    PostProgress(result == CopyResult::Cancelled ? -1 : 0);
    return result == CopyResult::Copied ? 1 : 0;
}

std::string BuildResultMessage(int result, const std::string& sourceFolder, const std::string& output) {
    using Job = CPartialInstallJob;
    // Bits 4 to 7 of the result decide: all zero means success, so 0x0F gives no message. 0x41 &
    // 0xF0 is 64 and takes the text about cutting out, any other value the general one.
    if ((result & 0xF0) == 0) return {};
    std::string message = (result & 0xF0) == 64 ? kCutFailedText : kBuildFailedText;
    // Both paths are optional parameters, so an empty one adds no line.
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
    // A failure without a case of its own still shows the opening sentence chosen above.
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
    // The empty text lets FileFailureMessage leave out its last line.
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
    case EBUSY:
    case ETXTBSY: return "ほかのプログラムが使っています。";
    default: return std::strerror(error);
    }
}

std::string FileFailureMessage(const std::string& sentence, const std::string& path, int error) {
    std::string message = sentence + "\n" + path;
    if (const std::string reason = SystemReason(error); !reason.empty()) message += "\n" + reason;
    return message;
}

std::string FolderNotMadeMessage(const std::string& folder, int error) {
    return FileFailureMessage(kFolderNotMadeText, folder, error);
}

}  // namespace chartsetup
