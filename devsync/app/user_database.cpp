/*
 * Opens and closes the user's database through an engine passed in, and turns the engine's result
 * codes into messages and changes to the recent list. A page hands its path to OpenUserDatabase,
 * which closes what is open, tries the new file and then adds the path to the shared recent list
 * or removes it. The previous database is not reopened when the new one fails.
 */
#include "devsync/app/user_database.h"

#include "devsync/app/devsync_settings.h"
#include "platform/dao/write_access.h"
#include "platform/ui/message_box.h"
#include "reclib/spot_table.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace devsync {

int32_t PrefectureOfPosition(int32_t longitude, int32_t latitude) {
    int32_t code = 0;
    reclib::CSpotTable().GetResetPrefCode(code, longitude, latitude);
    return code;
}

const char* OpenFailureText(int32_t result) {
    switch (result) {
    case kOpenGeneralError: return "一般エラー";
    case kOpenNotDatabase: return "データベースではありません";
    case kOpenReadOnly: return "データベースが読み込み専用です";
    case kOpenInUse: return "データベースが排他オープン出来ません";
    default: return nullptr;
    }
}

std::string StoreFailureText(const char* sentence, const std::string& databaseFile) {
    return databaseFile.empty() ? std::string(sentence) : dao::notStoredMessage(sentence, databaseFile);
}

std::string PartMissingText(const char* what, const char* part) {
    return std::string(what) + "できませんでした。Torvekの部品（" + part +
           "）が見つかりません。\nTorvekをインストールし直して下さい。";
}

bool OpenUserDatabase(UserDatabaseEngine& engine, RecentDatabaseList& recent, const std::string& path) {
    if (engine.IsDBOpen()) engine.CloseDB();
    const int32_t result = engine.OpenDB(path);
    if (result == 0) {
        recent.Add(path);
        return true;
    }
    std::error_code ec;
    // This test comes before the general text, which would call a missing file "not a database".
    // The error_code overload keeps a failed lookup from throwing.
    if (result == kOpenNotDatabase && !std::filesystem::exists(path, ec)) {
        // The engine takes a missing file for a foreign one; the user learns which file is missing.
        ui::messageBox(std::string(kDatabaseMissingText) + "\n" + path, ui::Buttons::Ok, ui::Icon::Warning);
    } else if (result == kOpenReadOnly) {
        ui::messageBox(dao::notWritableMessage(OpenFailureText(result), path), ui::Buttons::Ok, ui::Icon::None);
    } else if (const char* text = OpenFailureText(result)) {
        ui::messageBox(std::string(text) + "\n" + path, ui::Buttons::Ok, ui::Icon::None);
    }
    // Reached after every failure, even for a code without a text: 0x10000002 shows nothing, yet
    // the path leaves the list.
    recent.Remove(path);
    return false;
}

bool CloseUserDatabase(UserDatabaseEngine& engine) {
    if (!engine.IsDBOpen()) return false;
    engine.CloseDB();
    return true;
}

std::vector<std::string> DatabasePageModel::RecentEntries() const {
    std::vector<std::string> out;
    for (const std::string& e : recent_.entries())
        if (!e.empty()) out.push_back(e);
    return out;
}

// The index counts the filtered entries, as the list shows them, not the raw recent list. One out
// of range leaves the path as it was.
void DatabasePageModel::ChooseRecent(size_t index) {
    const std::vector<std::string> entries = RecentEntries();
    if (index < entries.size()) path_ = entries[index];
}

bool DatabasePageModel::Next() {
    if (path_.empty()) {
        ui::messageBox(kNoFileNameText, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    if (OpenUserDatabase(engine_, recent_, path_)) return true;
    path_.clear();
    return false;
}

}  // namespace devsync
