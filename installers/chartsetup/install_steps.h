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
enum class CopyResult { Copied, Failed, Cancelled };
CopyResult CopyWholeSet(const std::string& sourceFolder, const std::string& destination,
                        const std::function<void(int percent)>& progress = {},
                        const std::function<bool()>& cancelled = {});

// The whole-set copy as a worker job behind a progress dialog: percentages, then 0 or -1.
class CWholeSetCopyJob final : public CThreadJob {
public:
    static constexpr uint32_t kProgressMessage = 0x0400 + 32;
    ~CWholeSetCopyJob() override;
    void Setup(std::string sourceFolder, std::string destination);

protected:
    // 1 when copied, 0 when the copy failed or was cancelled.
    int Run() override;

private:
    std::string source_;
    std::string destination_;
};

// The message the install shows for a builder's result; empty for success.
std::string BuildResultMessage(int result);

}  // namespace chartsetup
