#pragma once
// Opening the user's database through the program's one engine, shared by every wizard that reads
// or writes spots, and the rules of the database page those wizards show.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsync {

class RecentDatabaseList;

// The three members of the engine control the program uses (the real one is hosted by the main
// dialog; tests give their own).
class UserDatabaseEngine {
public:
    virtual ~UserDatabaseEngine() = default;
    virtual bool IsDBOpen() = 0;
    virtual bool CloseDB() = 0;
    // 0 on success, else the engine's result code.
    virtual int32_t OpenDB(const std::string& path) = 0;
};

// What the user is told when a part of the suite DevSync needs cannot be made: what could not be
// done, the part (for whoever helps) and what to do about it.
std::string PartMissingText(const char* what, const char* part);
// The database a path names is not there: the message names it.
inline constexpr const char* kDatabaseMissingText =
    "データベースが見つかりません。ファイル名を確かめるか、参照...で選び直して下さい。";

// The engine's result codes the user is told about.
inline constexpr int32_t kOpenGeneralError = 1;
inline constexpr int32_t kOpenNotDatabase = 0x10000001;
inline constexpr int32_t kOpenReadOnly = 0x10000003;
inline constexpr int32_t kOpenInUse = 0x10000004;

// The prefecture code a spot at the position is stored with (13 for Tokyo), as Torvek's spots get
// theirs: the record library's code of the position from the installed maps' area code. 0 where no
// installed map names a prefecture.
int32_t PrefectureOfPosition(int32_t longitude, int32_t latitude);

// The text shown for an open result, null for success and for codes that show nothing.
const char* OpenFailureText(int32_t result);

// What the user is told when the open database did not take what a wizard stored: `sentence`, the
// database's file and why, as far as the file and its disk tell it (no right to write it or its
// folder, a read-only disk, no room left on the disk); the sentence alone when no file is known.
std::string StoreFailureText(const char* sentence, const std::string& databaseFile);

// Closes the open database, then opens `path`. On success the path goes in front of the recent
// list; on failure the user sees the result's text (when it has one) with the file and, for a file
// that cannot be written, why; every entry equal to the path leaves the list.
bool OpenUserDatabase(UserDatabaseEngine& engine, RecentDatabaseList& recent, const std::string& path);
// Closes the open database; whether one was open.
bool CloseUserDatabase(UserDatabaseEngine& engine);

// The page "database" of the navigation export and import and the camera export: a path, the
// recent list to pick from and the open on Next.
class DatabasePageModel {
public:
    DatabasePageModel(UserDatabaseEngine& engine, RecentDatabaseList& recent) : engine_(engine), recent_(recent) {}

    // Entering the page forward from its predecessor starts with an empty path.
    void EnterForward() { path_.clear(); }
    const std::string& path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    // The recent entries the list offers (the non-empty ones, newest first).
    std::vector<std::string> RecentEntries() const;
    // Choosing entry `index` of RecentEntries() copies it into the path.
    void ChooseRecent(size_t index);
    // Next: refuses an empty path with its message; otherwise opens the database and clears the
    // path when that fails. True when the wizard may go on.
    bool Next();

private:
    UserDatabaseEngine& engine_;
    RecentDatabaseList& recent_;
    std::string path_;
};

// The messages of the page.
inline constexpr const char* kNoFileNameText = "ファイル名が設定されていません";

}  // namespace devsync
