/*
 * Opens and checks the per-user runtime folder, spells arbitrary names as entries in it, and words
 * file errors for the user. The folder's checks run on an open descriptor that the RuntimeFolder
 * then owns, so what was checked is what later calls reach through fd(). One process-wide flag
 * turns the owner and mode checks off for tests.
 */
#include "platform/ipc/runtime_folder.h"

#include "platform/paths/data_root.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace ipc {
namespace {

std::atomic<bool> g_openToOthers{false};

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Leaves out '%' and '~' on purpose: entryName() uses the first to start an escape and the second
// to mark a shortened spelling, so neither may stand for itself.
bool keptByName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

uint64_t fnv1a(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string fileMessage(std::string_view sentence, const std::string& path, std::string_view reason) {
    std::string text = std::string(sentence) + "\n" + path;
    if (!reason.empty()) text += "\n" + std::string(reason) + "。";
    return text;
}

std::string fileErrorMessage(std::string_view sentence, const std::string& path, int error) {
    return fileMessage(sentence, path, error != 0 ? systemErrorText(error) : std::string());
}

std::string systemErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "アクセスが許されていません";
    case ENOENT: return "ファイルかフォルダがありません";
    case ENOTDIR: return "途中がフォルダではありません";
    case EISDIR: return "フォルダです";
    case ENOSPC: return "ディスクに空きがありません";
    case EDQUOT: return "使える容量を超えています";
    case EROFS: return "読み込み専用の場所です";
    case ELOOP: return "シンボリックリンクです";
    case ENAMETOOLONG: return "名前が長すぎます";
    default: return "システムのエラー " + std::to_string(error);
    }
}

std::optional<RuntimeFolder> RuntimeFolder::open(std::string* error) {
    const fs::path dir = paths::runtimeDir();
    // mkdir() makes one level only, so the parent has to exist first.
    if (dir.has_parent_path()) paths::ensureDir(dir.parent_path());
    const bool openToOthers = runtimeFolderOpenToOthers();
    // An existing folder is no failure here; whether it may be used is decided below, on the
    // descriptor.
    if (::mkdir(dir.c_str(), openToOthers ? 0777 : 0700) != 0 && errno != EEXIST) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nを作れません (" + systemErrorText(errno) + ")。");
        return std::nullopt;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The
    // descriptor is a readable one because fchmod() does not work on an O_PATH descriptor.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nを開けません (" + systemErrorText(errno) + ")。");
        return std::nullopt;
    }
    // From here the object owns fd, so each early return below closes it.
    RuntimeFolder folder(dir, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nの情報を読めません。");
        return std::nullopt;
    }
    if (openToOthers) {
        // The umask may have cut the mode given to mkdir(), so it is set again; only the owner
        // does so.
        if (st.st_uid == ::geteuid()) ::fchmod(fd, 0777);
        return folder;
    }
    if (st.st_uid != ::geteuid()) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nは別のユーザーのものです。");
        return std::nullopt;
    }
    // Mode 0775 is refused here, since others may already have put entries in the folder. Mode
    // 0755 passes and is narrowed below to 0700.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nには他のユーザーも書き込めます。");
        return std::nullopt;
    }
    // Only taken away, and only from a folder this user goes on to use: one its owner made
    // read-only (a home kept as it is) is refused further on and keeps every mode its owner set.
    if (const mode_t own = st.st_mode & S_IRWXU;
        (st.st_mode & 07777) != own && ::access(dir.c_str(), W_OK | X_OK) == 0 && ::fchmod(fd, own) != 0) {
        fail(error, "実行時フォルダ\n" + dir.string() + "\nを所有者だけが使えるようにできません。");
        return std::nullopt;
    }
    return folder;
}

RuntimeFolder::~RuntimeFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
RuntimeFolder::RuntimeFolder(RuntimeFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

RuntimeFolder& RuntimeFolder::operator=(RuntimeFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::string RuntimeFolder::entryPath(const std::string& entry, size_t limit) const {
    std::string plain = (path_ / entry).string();
    if (plain.size() <= limit) return plain;
    // This path is short whatever the folder's length, but it is not measured against `limit`: a
    // long entry can still exceed it, and the caller has to check.
    return "/proc/self/fd/" + std::to_string(fd_) + "/" + entry;
}

std::string entryName(std::string_view text, size_t maxLength) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Escaping a leading dot keeps "." and ".." from coming out as entries. "a:b" becomes
        // "a%3Ab", and a '%' in the text becomes "%25".
        if (keptByName(c) && !(i == 0 && c == '.')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // The tail takes 17 characters, so at least 7 of the spelling remain.
    if (maxLength < 24) maxLength = 24;
    if (out.size() <= maxLength) return out;
    // "~" and 16 hex digits end the shortened spelling; no whole spelling holds "~".
    std::string shortened = out.substr(0, maxLength - 17);
    // A "%XX" cut in two would read as another byte: drop its start.
    if (const size_t pct = shortened.rfind('%'); pct != std::string::npos && pct + 3 > shortened.size())
        shortened.resize(pct);
    // With a limit of 24, "abcde%3A…" is first cut to "abcde%3" and then to "abcde", while
    // "abcd%3A" ends on a whole escape and stays.
    shortened += '~';
    // The hash covers the original text, so names that differ only past the cut still get
    // different tails, barring a hash collision.
    const uint64_t h = fnv1a(text);
    for (int shift = 60; shift >= 0; shift -= 4) shortened += kHex[(h >> shift) & 15];
    return shortened;
}

void openRuntimeFolderToOthersForTests() { g_openToOthers = true; }
bool runtimeFolderOpenToOthers() { return g_openToOthers; }

}  // namespace ipc
