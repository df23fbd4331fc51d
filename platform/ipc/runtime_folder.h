#pragma once
// The folder that holds the suite's locks and program endpoints (paths::runtimeDir()), opened
// only when it is ours alone, and the mapping of names (lock names, window classes) to entries
// in it.
//
// The folder is made with mode 0700. An existing folder is taken when it belongs to the
// effective user and no other user can write into it; one that is readable by others but not
// writable (a folder made earlier with the default mode) is narrowed to the owner's own bits,
// because nobody else can have planted anything in it; nothing is ever added to them (a folder
// its owner made read-only stays so, and a lock to be made in it is refused). A folder of another
// user, or one that others could write into, is refused: on a predictable shared path it could
// hold a socket or a lock of someone else's choosing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ipc {

class RuntimeFolder {
public:
    // Opens (making it when missing) the runtime folder; nothing, with `error` filled, when the
    // folder cannot be made or is refused.
    static std::optional<RuntimeFolder> open(std::string* error = nullptr);

    ~RuntimeFolder();
    RuntimeFolder(RuntimeFolder&& other) noexcept;
    RuntimeFolder& operator=(RuntimeFolder&& other) noexcept;
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A descriptor of the checked folder (O_PATH): entries are reached through it, so a folder
    // swapped after the check is never used.
    int fd() const { return fd_; }

    // The path of `entry` through the checked descriptor, at most `limit` bytes long when the
    // entry's name allows it (a socket address holds 107): the plain path when it fits, else
    // the descriptor's /proc/self/fd path. Valid while this object lives.
    std::string entryPath(const std::string& entry, size_t limit = 4095) const;

private:
    RuntimeFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

// A file-name-safe spelling of any text: letters, digits, "-", "_" and "." stay (a leading "."
// does not), every other byte is "%XX". Distinct texts give distinct spellings; a spelling longer
// than `maxLength` keeps its first part and ends with "~" and a 64-bit hash of the whole text,
// so the result never exceeds `maxLength` (at least 24).
std::string entryName(std::string_view text, size_t maxLength = 180);

// A system error number (errno) as the user reads it in a message: "アクセスが許されていません".
std::string systemErrorText(int error);

// A message on a file that could not be used: `sentence`, the file on a line of its own and, when
// `reason` is not empty, the reason as a sentence of its own ("…ディスクに空きがありません。").
std::string fileMessage(std::string_view sentence, const std::string& path, std::string_view reason);
// The same with the system's reason for an error number other than 0.
std::string fileErrorMessage(std::string_view sentence, const std::string& path, int error);

// Test hook, for the tests of the peer-credential check only: the runtime folder and the
// endpoints made after this call are opened to every user, and the folder's owner and mode are
// no longer checked. Never called by a program.
void openRuntimeFolderToOthersForTests();
bool runtimeFolderOpenToOthers();

}  // namespace ipc
