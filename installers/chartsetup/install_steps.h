#pragma once
// The parts of installing a map set that need no window: joining folder and names, the title
// proposal for the new folder, the copy of a whole disc and the messages of the install jobs.
#include "geofetch/tkcontrol/thread_job.h"

#include <cstdint>
#include <functional>
#include <string>

namespace chartsetup {

inline constexpr const char* kSizeTableFile = "table.lst";
inline constexpr const char* kDefaultMapTitle = "ローカルマップ";
inline constexpr int kMaxTitleNumber = 999;
inline constexpr const char* kBuildFailedText = "地図の作成に失敗しました。";
inline constexpr const char* kCutFailedText = "地図の切り出しに失敗しました。\n切り出し先のディスク容量が足りないかもしれません。";
inline constexpr const char* kFolderNotMadeText = "ディレクトリの作成に失敗しました。";
inline constexpr const char* kSourceMissingText = "インストール元の地図が見つかりません。ディスクが入っているか確かめてください。";
// Said of what an install made and could not take away again (a failed, cancelled or unlisted one).
inline constexpr const char* kNotRemovedText = "インストールで作ったファイルを削除できませんでした。";
// Said of a folder the user chose, holding a map the store would not list.
inline constexpr const char* kUnlistedMapText = "インストールした地図は一覧に載せられず、次のフォルダに残っています。";

// The folder and the name with one "/" between them; none added after a folder that ends in "/".
std::string JoinFolder(const std::string& folder, const std::string& name);

// Whether a title names one folder: not empty, without "/" or NUL, and neither "." nor "..".
bool IsFolderTitle(const std::string& title);
// A disc's title made fit to start a folder name: "/" and NUL become "_".
std::string TitleBase(const std::string& discTitle);

struct TitleProposal {
    std::string title;
    std::string folder;  // destination joined with the title
};
// The base followed by the first number from 001 to 999 whose folder does not exist in the
// destination (`exists` answers for a folder); "ローカルマップ" with the last candidate when all do.
TitleProposal ProposeTitle(const std::string& destination, const std::string& base,
                           const std::function<bool(const std::string&)>& exists);

// Copies the disc's "torvek.dat", "torvek.ini" and "tables.dat" (those it has; the control file
// must be there) into the folder, each made writable by its owner. The copies go to temporary
// names first and take their own names only when all arrived: a failed or cancelled copy leaves
// whatever the folder held before. `progress` hears the percentage of the bytes copied after each
// piece; `cancelled` is asked as often.
// A failed copy tells why in `failure` (when given): the file and what went wrong.
enum class CopyResult { Copied, Failed, Cancelled };
CopyResult CopyWholeSet(const std::string& sourceFolder, const std::string& destination,
                        const std::function<void(int percent)>& progress = {},
                        const std::function<bool()>& cancelled = {}, std::string* failure = nullptr);

// The whole-set copy as a worker job behind a progress dialog: percentages, then 0 or -1.
class CWholeSetCopyJob final : public CThreadJob {
public:
    static constexpr uint32_t kProgressMessage = 0x0400 + 32;
    ~CWholeSetCopyJob() override;
    void Setup(std::string sourceFolder, std::string destination);
    // Why a copy failed; read once the job has ended.
    const std::string& Failure() const { return failure_; }

protected:
    // 1 when copied, 0 when the copy failed or was cancelled.
    int Run() override;

private:
    std::string source_;
    std::string destination_;
    std::string failure_;
};

// The message the install shows for a builder's result, with the reason where the code tells one
// (naming the disc's folder or the file made); empty for success.
std::string BuildResultMessage(int result, const std::string& sourceFolder = {}, const std::string& output = {});
// The message of a failed whole-set copy, with the copy's own reason.
std::string CopyFailedMessage(const std::string& failure);
// A file or folder that could not be made or taken away: `sentence`, the path on a line of its own
// and the system's reason for the errno (none for 0).
std::string FileFailureMessage(const std::string& sentence, const std::string& path, int error);
// The message of a folder the wizard could not make, naming it and the system's reason (an errno).
std::string FolderNotMadeMessage(const std::string& folder, int error);
// What an errno means to a user who installs: the common ones in words, the others as the system says.
std::string SystemReason(int error);

}  // namespace chartsetup
