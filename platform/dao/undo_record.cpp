// The undo record: temporary triggers on the file's tables write, for each row this connection
// inserts, updates or deletes, the statement that puts the row back as it was, into a log in the
// connection's temporary store. Taking back runs the log backwards. Nothing of it reaches the
// file, and the triggers see only this connection's statements.
#include "platform/dao/database.h"

#include "platform/dao/database_impl.h"
#include "platform/dao/undo_progress.h"

#include <string>
#include <vector>

namespace dao {
using detail::exec;
using detail::quoteName;
using detail::quoteText;
using detail::Statement;

namespace {

// A trigger's statements name their table unqualified; a temporary trigger finds the temporary
// table first.
constexpr const char* kTriggerLog = "_dao_undo_log";
constexpr const char* kOn = "temp._dao_undo_on";
constexpr const char* kMakeTables =
    "CREATE TEMP TABLE IF NOT EXISTS _dao_undo_log(seq INTEGER PRIMARY KEY, sql TEXT NOT NULL);"
    "CREATE TEMP TABLE IF NOT EXISTS _dao_undo_on(one INTEGER);";
constexpr const char* kStart =
    "DELETE FROM temp._dao_undo_log; DELETE FROM temp._dao_undo_on; INSERT INTO temp._dao_undo_on VALUES(1);";
constexpr const char* kEnd = "DELETE FROM temp._dao_undo_on; DELETE FROM temp._dao_undo_log;";
constexpr const char* kPause = "DELETE FROM temp._dao_undo_on";
constexpr const char* kResume = "INSERT INTO temp._dao_undo_on VALUES(1)";
constexpr const char* kForget = "DELETE FROM temp._dao_undo_log";
constexpr const char* kSteps = "SELECT sql FROM temp._dao_undo_log ORDER BY seq DESC";

struct LoggedTable {
    std::string name;
    std::vector<std::string> columns;
    std::string rowid;  // a name of the row id no column takes
};

// The file's rowid tables other than the layer's and SQLite's own, with their columns.
std::vector<LoggedTable> loggableTables(sqlite3* c) {
    std::vector<LoggedTable> tables;
    Statement list(c,
                   "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND lower(name) NOT LIKE '\\_dao\\_%' ESCAPE '\\'"
                   " AND lower(name) NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND upper(sql) NOT LIKE 'CREATE VIRTUAL%'"
                   " AND upper(sql) NOT LIKE '%WITHOUT%ROWID%' ORDER BY name");
    while (list.step()) {
        LoggedTable t{list.columnText(0), {}, {}};
        Statement columns(c, "SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid");
        columns.bindText(1, t.name);
        while (columns.step()) t.columns.push_back(columns.columnText(0));
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            bool taken = false;
            for (const auto& col : t.columns) taken = taken || sqlite3_stricmp(col.c_str(), alias) == 0;
            if (!taken) {
                t.rowid = alias;
                break;
            }
        }
        if (!t.columns.empty() && !t.rowid.empty()) tables.push_back(std::move(t));
    }
    return tables;
}

std::string signatureOf(const LoggedTable& t) {
    std::string s = t.rowid;
    for (const auto& col : t.columns) s += "\x1f" + col;
    return s;
}

std::string triggerName(char op, const std::string& table) { return quoteName(std::string("_dao_undo_") + op + "_" + table); }

void dropTriggers(sqlite3* c, const std::string& table) {
    for (char op : {'i', 'u', 'd'}) exec(c, "DROP TRIGGER IF EXISTS temp." + triggerName(op, table));
}

// The three triggers of one table. Each builds its statement from the row's values as SQL
// literals (quote() keeps reals and blobs exact).
void makeTriggers(sqlite3* c, const LoggedTable& t) {
    const std::string target = "main." + quoteName(t.name);
    const std::string id = quoteName(t.rowid);
    const auto trigger = [&](char op, const char* event, const std::string& text) {
        exec(c, "CREATE TEMP TRIGGER " + triggerName(op, t.name) + " AFTER " + event + " ON " + target +
                    " WHEN EXISTS (SELECT 1 FROM " + kOn + ") BEGIN INSERT INTO " + kTriggerLog + "(sql) VALUES(" + text +
                    "); END");
    };
    trigger('i', "INSERT", quoteText("DELETE FROM " + target + " WHERE " + id + " = ") + " || new." + id);

    std::string set = quoteText("UPDATE " + target + " SET ");
    for (size_t n = 0; n < t.columns.size(); ++n) {
        const std::string col = quoteName(t.columns[n]);
        set += " || " + quoteText((n ? ", " : "") + col + " = ") + " || quote(old." + col + ")";
    }
    set += " || " + quoteText(" WHERE " + id + " = ") + " || new." + id;
    trigger('u', "UPDATE", set);

    std::string names = id;
    std::string values = "old." + id;
    for (const auto& col : t.columns) {
        names += ", " + quoteName(col);
        values += " || ', ' || quote(old." + quoteName(col) + ")";
    }
    trigger('d', "DELETE", quoteText("INSERT INTO " + target + "(" + names + ") VALUES(") + " || " + values + " || ')'");
}

}  // namespace

void Database::startUndoRecord() {
    Impl& d = *impl_;
    sqlite3* c = d.connection();
    if (d.readOnly) {
        d.undoRecording = true;
        return;
    }
    exec(c, kMakeTables);
    // The triggers follow the tables: made for a new table, made again for one whose columns
    // changed, dropped for one that is gone.
    bool schemaTouched = false;
    std::map<std::string, std::string> now;
    for (const LoggedTable& t : loggableTables(c)) {
        std::string signature = signatureOf(t);
        auto known = d.undoLoggedTables.find(t.name);
        if (known == d.undoLoggedTables.end() || known->second != signature) {
            dropTriggers(c, t.name);
            makeTriggers(c, t);
            schemaTouched = true;
        }
        now.emplace(t.name, std::move(signature));
    }
    for (const auto& [name, signature] : d.undoLoggedTables)
        if (!now.count(name)) {
            dropTriggers(c, name);
            schemaTouched = true;
        }
    d.undoLoggedTables = std::move(now);
    if (schemaTouched) d.forgetPrepared();
    exec(c, kStart);
    d.undoRecording = true;
}

void Database::endUndoRecord() {
    Impl& d = *impl_;
    if (!d.undoRecording) return;
    d.undoRecording = false;
    if (d.readOnly || !d.db) return;
    exec(d.db, kEnd);
}

bool Database::undoRecording() const { return impl_->undoRecording; }

bool Database::undoRecorded() { return dao::undoRecorded(*this, {}); }

bool undoRecorded(Database& db, const BuildProgress& progress) {
    Database::Impl& d = db.impl();
    sqlite3* c = d.connection();
    if (!d.undoRecording) return false;
    if (d.readOnly) {
        d.undoRecording = false;
        return true;
    }
    // Taking back is no change to record.
    exec(c, kPause);
    std::vector<std::string> steps;
    {
        Statement log(c, kSteps);
        while (log.step()) steps.push_back(log.columnText(0));
    }
    constexpr size_t kProgressEvery = 256;
    const auto total = static_cast<int64_t>(steps.size());
    db.beginTrans();
    try {
        for (size_t i = 0; i < steps.size(); ++i) {
            exec(c, steps[i]);
            if (progress && (i + 1) % kProgressEvery == 0 && !progress(static_cast<int64_t>(i + 1), total)) {
                db.rollback();
                exec(c, kResume);
                return false;
            }
        }
        db.commitTrans();
    } catch (...) {
        db.rollback();
        // The record stays as it was, so the caller may try again.
        exec(c, kResume);
        throw;
    }
    exec(c, kForget);
    d.undoRecording = false;
    return true;
}

}  // namespace dao
