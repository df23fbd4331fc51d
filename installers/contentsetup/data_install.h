#pragma once
// The install and removal steps of both pages, without a window: the address file copied whole
// into place, and facility genres copied into (or deleted from) the installed facility database,
// which exists only while it holds a genre. Every step may run on a worker thread: what it tells
// the user goes through ShowMessage, its progress through the callbacks given.
#include "installers/contentsetup/spot_data_store.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace contentsetup {

inline constexpr const char* kInstallFailedMessage = "データのインストールができませんでした。";
inline constexpr const char* kAlreadyInstalledMessage = "「%s」はすでにインストールされています。";
inline constexpr const char* kInstallingStatus = "「%s」 のデータをインストールしています...。";
inline constexpr const char* kRemovingStatus = "「%s」 のデータを削除しています...。";
// Asked before an install whose data seems larger than the destination's free space (both pages).
inline constexpr const char* kDiskSpaceQuestion =
    "指定したフォルダのディスク容量が足りないのでインストールできないと思われます。\nインストール先を変更するか、インストールするデータを減"
    "らしてください。\n\nもしディスクに空きがあるのにこのメッセージが出た場合、当社では保証しかねますが、\nお客様の責任においてこのままイン"
    "ストールを続けることもできます。\n\nインストールを続けますか?";
inline constexpr const char* kDiskFullMessage =
    "インストール先のディスクの空き容量が足りないため、「%s」をインストールできませんでした。\n"
    "インストール先を変更するか、ディスクの空きを増やしてください。";
// The question about the room of the destination `folder`, which it names on its second line.
std::string DiskSpaceQuestionText(const std::string& folder);
// The disk-full message of the data `name`, naming the `file` it could not be installed to on its
// second line.
std::string DiskFullText(const std::string& name, const std::string& file);

// ---- address data
enum class FileCopyResult { Done, Cancelled, Failed };
// Called with the bytes copied so far and the file's size; answers true to cancel.
using ByteProgress = std::function<bool(uint64_t done, uint64_t total)>;
// Copies `from` over `target` through a temporary file beside it, which replaces the target only
// once complete: a failed or cancelled copy leaves the target as it was. The copy is writable
// whatever the disc's file mode was.
// A failed copy fills `failure` (when given) with the message naming the file and why.
FileCopyResult CopyFileIntoPlace(const std::string& from, const std::string& target, const ByteProgress& progress,
                                 std::string* failure = nullptr);
// The install-failed message with the file and why it cannot be written there, as far as the
// system tells: a read-only place, a file or folder this user may not write.
std::string InstallFailedText(const std::string& file);

// ---- facility data
// What a new facility database takes on the disk before any genre is in it: the tables, their
// indexes and the root row (kept true by a test that makes one).
inline constexpr int64_t kNewGuideDatabaseBytes = 160 * 1024;
// The room an install of genres estimated at `estimate` bytes needs on the destination's disk: the
// genres, the engine's journal of the pages it changes meanwhile (no larger than a new database),
// and a new database when there is none yet.
uint64_t InstallRoomNeeded(const std::string& destination, int64_t estimate);

struct GenreProgress {
    std::function<void(const std::string& text)> status;
    // A new genre starts: the bar's range (rows + 1), its position back to 0; clears a cancel.
    std::function<void(int64_t range)> start;
    RowProgress row;  // after each copied row; true cancels the genre being copied
};

// Installs the named genres of `source` into `destination` in order, creating the database (and
// its folder) when missing; stops at the first refusal (after its message). A genre that failed for
// want of room is said to have found the disk full. A database this call began that holds no genre
// at the end does not stay. True when a genre was installed.
bool InstallGenres(const std::string& source, const std::string& destination, const std::vector<std::string>& names,
                   const GenreProgress& progress);
// A new facility database with the source's identity, the tables, indexes and the root row.
bool CreateGuideDatabase(const std::string& source, const std::string& destination);
// Removes the named genres (and a group row left alone); stops at the first failure. True when a
// genre was removed.
bool RemoveGenres(const std::string& destination, const std::vector<std::string>& names, const GenreProgress& progress);
// Deletes the database when it holds no genre.
void DeleteIfEmpty(const std::string& destination);
// Compacts the database through a free "db<n>.dbs" beside it, which then replaces it; on any
// failure the database stays as it was and the temporary file goes.
bool OptimizeDatabase(const std::string& destination, const std::string& fileName);

}  // namespace contentsetup
