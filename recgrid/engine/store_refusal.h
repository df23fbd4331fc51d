#pragma once
// What the engine's views and runs say when the open database did not take a write of theirs.
#include "recgrid/engine/dbm_engine.h"

#include "platform/dao/write_access.h"
#include "reclib/mwdb_interface.h"

#include <string>

namespace recgrid {

// The sentences of a deletion, and of a paste or move into a kind, that the database did not take:
// the engine's drag and the views say them.
inline constexpr const char* kRecordsNotDeletedMessage = "レコードをデータベースから削除できませんでした。";
inline constexpr const char* kPastedNotStoredMessage = "貼り付けたスポットをデータベースに保存できませんでした。";

// The open database's file; empty when none is open.
inline std::string OpenDatabaseFile(CDBMEngine& engine) {
    std::string path;
    if (!engine.IsDBOpen() || engine.connection().GetDBFileName(path) != reclib::kOk) return {};
    return path;
}

// `sentence`, then the open database's file and why the write was not taken, as far as the file and
// its disk tell it (dao::notStoredMessage); the sentence alone when no database is open.
inline std::string NotStoredMessage(CDBMEngine& engine, const std::string& sentence) {
    const std::string path = OpenDatabaseFile(engine);
    return path.empty() ? sentence : dao::notStoredMessage(sentence, path);
}

// The same where the file or its disk shows why; the sentence alone where the write was refused for
// another cause (a text too long for its column), which the sentence tells by itself.
inline std::string NotStoredMessageWhereSeen(CDBMEngine& engine, const std::string& sentence) {
    const std::string path = OpenDatabaseFile(engine);
    const std::string reason = path.empty() ? std::string() : dao::notStoredReason(path);
    return reason.empty() ? sentence : sentence + "\n" + path + "\n" + reason;
}

}  // namespace recgrid
