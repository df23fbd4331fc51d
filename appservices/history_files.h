#pragma once
// The files of the history folder: names made from the local time, a new file reserved so that no
// two writers (threads or processes) ever share one, its content put in place whole, and the
// pruning that keeps the newest files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace framework {
class ByteStream;
}

namespace appservices {

struct LocalTime {
    int year = 0;    // four digits
    int month = 0;   // 1-12
    int day = 0;
    int hour = 0;    // 0-23
    int minute = 0;
    int second = 0;
};

// The suite's clock (platform/framework/clock.h) in the local zone; tests set it there.
LocalTime CurrentLocalTime();

// "%d年%d月%d日%d時%d分%d秒.spx" (UTF-8, no leading zeros): 2000年3月5日9時7分2秒.spx.
std::string HistoryFileName(const LocalTime& time);
// The folder and the name joined with "/".
std::string JoinFolderPath(const std::string& folder, const std::string& name);

// Creates the file for the name in the folder exclusively; when that name is taken (by a file of
// the same second, or by another writer just now) "_2", "_3", ... go before ".spx". Answers the
// path of the new, empty file; nothing when the folder is empty, missing or not writable.
std::optional<std::string> ReserveHistoryFile(const std::string& folder, const std::string& name);

// Fills a reserved file: `write` writes the whole content to the stream it is given, a
// replacement (platform/framework/byte_stream.h) put in place only once complete, so a reader
// never finds half a file. When anything fails the reserved file is removed too and the failure
// passes on (framework::FileException for the file's own).
void FillReservedFile(const std::string& reservedPath, const std::function<void(framework::ByteStream& out)>& write);

// When a file was made, in whole seconds since the epoch: its birth time where the file system
// keeps one, else its modification time; nothing when it cannot be read. A link's own times.
using CreationTimeSource = std::function<std::optional<int64_t>(const std::string& path)>;
std::optional<int64_t> FileCreationTime(const std::string& path);

inline constexpr std::size_t kHistoryFilesKept = 10;

// Deletes the oldest history files (by creation time, then by name among equal times) until `keep`
// remain. Only entries directly in the folder whose names end in ".spx" (any letter case) count;
// directories and other special files are skipped, a symbolic link is removed as a link. Read-only
// files are deleted too; failures to delete are ignored. `newest`, the file just written, is never
// deleted, whatever times the others carry. The temporary files that killed saves of history files
// left in the folder go too (those of a save still under way stay).
void PruneHistoryFolder(const std::string& folder, std::size_t keep, const CreationTimeSource& creationTime,
                        const std::string& newest);

}  // namespace appservices
