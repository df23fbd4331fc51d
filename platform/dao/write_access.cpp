/*
 * Finds out why a database file can't be written and builds the message for the user. Nothing is
 * cached: each call looks at the file system as it is then, so a reason describes the state after
 * the failed write, not during it. For an existing file whyNotWritable() decides first, and disk
 * space is considered only when it finds nothing. For a file still to be made, the folder is
 * judged instead and the cause is passed on as an errno value.
 */
#include "platform/dao/write_access.h"

#include "platform/dao/database.h"
#include "platform/ipc/runtime_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace dao {

namespace fs = std::filesystem;

namespace {

// Less room than a few pages of a database and its journal: a write there fails for want of it.
constexpr uint64_t kFullDiskBytes = 64 * 1024;

// A bare name such as "a.db" has no parent path; it lies in the current folder.
fs::path folderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Counts the blocks open to ordinary users. With 4096-byte blocks, 15 free (61440 bytes) is too
// little and 16 (65536) is enough. A failed query counts as having room.
bool withoutRoom(const fs::path& folder) {
    struct statvfs volume {};
    return ::statvfs(folder.c_str(), &volume) == 0 &&
           static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize < kFullDiskBytes;
}

}  // namespace

// The mount is tested before writable(), which also judges the mount and would otherwise report a
// read-only drive as missing permission. Any stat failure counts as Missing.
WriteBlock whyNotWritable(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return WriteBlock::Missing;
    struct statvfs vfs {};
    if (::statvfs(file.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return WriteBlock::ReadOnlyMount;
    if (!writable(file)) return WriteBlock::FileNotWritable;
    if (!writable(folderOf(file))) return WriteBlock::FolderNotWritable;
    return WriteBlock::None;
}

std::string writeBlockText(WriteBlock block) {
    switch (block) {
    case WriteBlock::Missing: return "ファイルが見つかりません。";
    case WriteBlock::ReadOnlyMount: return "ファイルのあるドライブは読み取り専用です。";
    case WriteBlock::FileNotWritable: return "ファイルに書き込む権限がありません。";
    case WriteBlock::FolderNotWritable: return "ファイルのあるフォルダーに書き込む権限がありません。";
    case WriteBlock::None: break;
    }
    return "ファイルは読み込み専用で開かれています。";
}

std::string notWritableMessage(const std::string& sentence, const fs::path& file) {
    return sentence + "\n" + file.string() + "\n" + writeBlockText(whyNotWritable(file));
}

std::string notStoredReason(const fs::path& file) {
    if (const WriteBlock block = whyNotWritable(file); block != WriteBlock::None) return writeBlockText(block);
    return withoutRoom(folderOf(file)) ? ipc::systemErrorText(ENOSPC) + "。" : std::string();
}

std::string notStoredMessage(const std::string& sentence, const fs::path& file) {
    const std::string reason = notStoredReason(file);
    return sentence + "\n" + file.string() + (reason.empty() ? "" : "\n" + reason);
}

std::string notMadeMessage(const std::string& sentence, const fs::path& file) {
    struct stat st {};
    // An existing file has its own permissions to judge, so the folder-only checks below don't
    // apply.
    if (::stat(file.c_str(), &st) == 0) return notStoredMessage(sentence, file);
    const fs::path folder = folderOf(file);
    struct statvfs volume {};
    int error = 0;
    if (::stat(folder.c_str(), &st) != 0) {
        // Read at once, before another system call can overwrite errno.
        error = errno;
    } else if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
        error = EROFS;
    } else if (!writable(folder)) {
        error = EACCES;
    } else if (withoutRoom(folder)) {
        error = ENOSPC;
    }
    // error is still 0 here when none of the checks found a cause.
    return ipc::fileErrorMessage(sentence, file.string(), error);
}

}  // namespace dao
