#include "appservices/history_files.h"

#include "appservices/file_helpers.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "platform/text/ascii_case.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace appservices {

namespace {

constexpr std::string_view kExtension = ".spx";

bool endsWithExtension(std::string_view name) {
    if (name.size() < kExtension.size()) return false;
    return text::equalsIgnoreAsciiCase(name.substr(name.size() - kExtension.size()), kExtension);
}

// The history file a save's temporary file (".<file>.<number>.tmp") stands beside; empty for any
// other name. FileStream::removeStaleTemporaries decides whether it is a leftover.
std::string savedFileOfTemporary(std::string_view name) {
    constexpr std::string_view kTemporaryEnd = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(kTemporaryEnd)) return {};
    name.remove_prefix(1);
    name.remove_suffix(kTemporaryEnd.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !endsWithExtension(name.substr(0, dot))) return {};
    return std::string(name.substr(0, dot));
}

// The name with "_<n>" before its extension (n >= 2).
std::string numberedName(const std::string& name, int n) {
    if (n < 2) return name;
    const std::size_t dot = endsWithExtension(name) ? name.size() - kExtension.size() : name.size();
    return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

// An exclusive create; the descriptor is closed at once. errno tells why it failed.
bool createExclusive(const std::string& path) {
    // write-check descriptor: a history file's name reserved exclusively; its content goes through FileStream
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, framework::kOwnerOnlyFileMode);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    // write-check remove: the name a failed save reserved (the failure is thrown); a name left is empty
    fs::remove(path, ec);
}

}  // namespace

LocalTime CurrentLocalTime() {
    const framework::DateTime now = framework::localDateTime();
    return LocalTime{now.year, now.month, now.day, now.hour, now.minute, now.second};
}

std::string HistoryFileName(const LocalTime& t) {
    return std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日" +
           std::to_string(t.hour) + "時" + std::to_string(t.minute) + "分" + std::to_string(t.second) + "秒" +
           std::string(kExtension);
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::optional<std::string> ReserveHistoryFile(const std::string& folder, const std::string& name) {
    if (folder.empty()) return std::nullopt;
    // Far more than one second of searches can make; it only bounds a folder gone wrong.
    constexpr int kMaxSuffix = 100000;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string path = JoinFolderPath(folder, numberedName(name, n));
        if (createExclusive(path)) return path;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

void FillReservedFile(const std::string& reservedPath, const std::function<void(framework::ByteStream&)>& write) {
    try {
        framework::FileStream out(reservedPath, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
        write(out);
        out.commit();
    } catch (...) {
        removeQuietly(reservedPath);
        throw;
    }
}

std::optional<int64_t> FileCreationTime(const std::string& path) {
    struct statx info{};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    if (info.stx_mask & STATX_BTIME) return static_cast<int64_t>(info.stx_btime.tv_sec);
    if (info.stx_mask & STATX_MTIME) return static_cast<int64_t>(info.stx_mtime.tv_sec);
    return std::nullopt;
}

void PruneHistoryFolder(const std::string& folder, std::size_t keep, const CreationTimeSource& creationTime,
                        const std::string& newest) {
    if (folder.empty()) return;
    struct Entry {
        int64_t created;
        std::string name;
        std::string path;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return;
    const std::string newestName = newest.empty() ? std::string() : fs::path(newest).filename().string();
    bool newestSeen = false;
    std::set<std::string> leftovers;  // history files that a save's temporary file stands beside
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (const std::string saved = savedFileOfTemporary(name); !saved.empty()) {
            leftovers.insert(saved);
            continue;
        }
        if (!endsWithExtension(name)) continue;
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
        if (!newestName.empty() && name == newestName) {
            newestSeen = true;
            continue;
        }
        const std::string path = JoinFolderPath(folder, name);
        const std::optional<int64_t> created = creationTime(path);
        if (!created) continue;
        entries.push_back({*created, name, path});
    }
    // A history file is never saved twice, so the temporary file of one whose save was killed
    // would stay for good: each save of a new one clears them all.
    for (const std::string& saved : leftovers) framework::FileStream::removeStaleTemporaries(fs::path(folder) / saved);
    // The file just written takes one of the places kept.
    const std::size_t others = newestSeen ? (keep > 0 ? keep - 1 : 0) : keep;
    if (entries.size() <= others) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.created != b.created ? a.created < b.created : a.name < b.name;
    });
    const std::size_t excess = entries.size() - others;
    for (std::size_t i = 0; i < excess; ++i) ForceDeleteFile(entries[i].path);
}

}  // namespace appservices
