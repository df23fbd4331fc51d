// The undo record: temporary triggers on the file's tables write, for each row this connection
// inserts, updates or deletes, a step into a log in the connection's temporary store: the row's
// table and key, and for an update or a deletion the row's values as they were, kept in a shadow
// table of the same columns. Taking back runs the log backwards through one prepared statement per
// table and kind of change, bound per step. Nothing of it reaches the file, and the triggers see
// only this connection's statements.
#include "platform/dao/database.h"

#include "platform/dao/database_impl.h"
#include "platform/dao/undo_progress.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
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
// A step is a change of a row (tbl, op, rid): op 'i' an insert, 'u' an update, 'd' a deletion, whose
// values as they were are the shadow table's row of the same seq.
constexpr const char* kMakeTables =
    "CREATE TEMP TABLE IF NOT EXISTS _dao_undo_log(seq INTEGER PRIMARY KEY, tbl TEXT, op TEXT, rid INTEGER);"
    "CREATE TEMP TABLE IF NOT EXISTS _dao_undo_on(one INTEGER);"
    "CREATE TEMP TABLE IF NOT EXISTS _dao_undo_chosen(seq INTEGER PRIMARY KEY);";
constexpr const char* kOff = "DELETE FROM temp._dao_undo_on";
constexpr const char* kResume = "INSERT INTO temp._dao_undo_on VALUES(1)";
constexpr const char* kCount = "SELECT count(*) FROM temp._dao_undo_log";
constexpr const char* kStepsBelow =
    "SELECT tbl, op, rid, seq FROM temp._dao_undo_log WHERE seq < ?1 ORDER BY seq DESC LIMIT ?2";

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

// The row id's name and the columns, as signatureOf wrote them.
LoggedTable tableOf(const std::string& name, const std::string& signature) {
    LoggedTable t{name, {}, {}};
    size_t from = 0;
    for (size_t at = 0; at <= signature.size(); ++at) {
        if (at < signature.size() && signature[at] != '\x1f') continue;
        std::string part = signature.substr(from, at - from);
        if (from == 0) {
            t.rowid = std::move(part);
        } else {
            t.columns.push_back(std::move(part));
        }
        from = at + 1;
    }
    return t;
}

std::string triggerName(char op, const std::string& table) { return quoteName(std::string("_dao_undo_") + op + "_" + table); }

// The table of the values rows had before an update or a deletion: the row id as v0, the columns
// as v1 ... vn, typeless so that every value is kept as it was.
std::string shadowName(const std::string& table) { return quoteName("_dao_undo_old_" + table); }

// "v1, ... vn": the columns' values in a shadow table.
std::string shadowValues(size_t columns) {
    std::string names;
    for (size_t n = 1; n <= columns; ++n) names += (n > 1 ? ", v" : "v") + std::to_string(n);
    return names;
}

std::string shadowColumns(size_t columns) { return "v0, " + shadowValues(columns); }

std::string columnList(const LoggedTable& t) {
    std::string names;
    for (size_t n = 0; n < t.columns.size(); ++n) names += (n ? ", " : "") + quoteName(t.columns[n]);
    return names;
}

void dropTriggers(sqlite3* c, const std::string& table) {
    for (char op : {'i', 'u', 'd'}) exec(c, "DROP TRIGGER IF EXISTS temp." + triggerName(op, table));
    exec(c, "DROP TABLE IF EXISTS temp." + shadowName(table));
}

// The three triggers of one table, and its shadow table.
void makeTriggers(sqlite3* c, const LoggedTable& t) {
    const std::string target = "main." + quoteName(t.name);
    const std::string id = quoteName(t.rowid);
    const std::string table = quoteText(t.name);
    exec(c, "CREATE TEMP TABLE " + shadowName(t.name) + "(seq INTEGER PRIMARY KEY, " + shadowColumns(t.columns.size()) +
                ")");
    // Deletions taken back by their rows' ids (DeletionsTakenBack) are found by them.
    exec(c, "CREATE INDEX temp." + quoteName("_dao_undo_old_" + t.name + "_v0") + " ON " + shadowName(t.name) + "(v0)");
    const auto trigger = [&](char op, const char* event, const std::string& body) {
        exec(c, "CREATE TEMP TRIGGER " + triggerName(op, t.name) + " AFTER " + event + " ON " + target +
                    " WHEN EXISTS (SELECT 1 FROM " + kOn + ") BEGIN " + body + " END");
    };
    const auto step = [&](char op, const char* row) {
        return std::string("INSERT INTO ") + kTriggerLog + "(tbl, op, rid) VALUES(" + table + ", '" + op + "', " + row +
               "." + id + ");";
    };
    // Inside the trigger the log's new row is the last inserted: its seq keys the values.
    std::string values = "last_insert_rowid(), old." + id;
    for (const auto& col : t.columns) values += ", old." + quoteName(col);
    const std::string keep =
        "INSERT INTO " + shadowName(t.name) + "(seq, " + shadowColumns(t.columns.size()) + ") VALUES(" + values + ");";
    trigger('i', "INSERT", step('i', "new"));
    trigger('u', "UPDATE", step('u', "new") + " " + keep);
    trigger('d', "DELETE", step('d', "old") + " " + keep);
}

// Empties the log and the shadow tables of the tables logged.
void forgetSteps(sqlite3* c, const std::map<std::string, std::string>& tables) {
    exec(c, "DELETE FROM temp._dao_undo_log");
    for (const auto& entry : tables) exec(c, "DELETE FROM temp." + shadowName(entry.first));
}

// A step of the log.
struct Step {
    std::string table;
    char op = 0;
    int64_t rid = 0, seq = 0;
};

// Takes back a batch of steps, newest first, each table's statements prepared once. A run of
// deletions (or of inserts) of one table, one step after another in the log, is taken back by one
// statement over the run's span of the log: its rows are distinct, so they are put back in key
// order, which appends to the table's tree instead of splitting it at every row.
class Replay {
public:
    Replay(sqlite3* c, const std::map<std::string, std::string>& tables) : c_(c), tables_(tables) {}

    void take(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size();) {
            const Step& s = steps[i];
            Prepared& p = prepared(s.table);
            size_t end = i + 1;
            if (s.op == 'i' || s.op == 'd') {
                while (end < steps.size() && steps[end].op == s.op && steps[end].seq == steps[end - 1].seq - 1 &&
                       steps[end].table == s.table)
                    ++end;
            }
            switch (s.op) {
            case 'i': run(*p.remove, {steps[end - 1].seq, s.seq}); break;
            case 'd': run(*p.restore, {steps[end - 1].seq, s.seq}); break;
            case 'u': run(*p.change, {s.seq, s.rid}); break;
            default: throw Error(kSyntaxError, std::string("undo step of no known kind: ") + s.op);
            }
            i = end;
        }
    }

private:
    struct Prepared {
        std::unique_ptr<Statement> remove, change, restore;
    };

    static void run(Statement& s, std::initializer_list<int64_t> values) {
        int n = 0;
        for (int64_t v : values) s.bindInt(++n, v);
        s.step();
        s.reset();
    }

    Prepared& prepared(const std::string& name) {
        auto known = statements_.find(name);
        if (known != statements_.end()) return known->second;
        auto logged = tables_.find(name);
        if (logged == tables_.end()) throw Error(kSyntaxError, "undo step of a table not logged: " + name);
        const LoggedTable t = tableOf(name, logged->second);
        const std::string target = "main." + quoteName(t.name);
        const std::string id = quoteName(t.rowid);
        const std::string old = " FROM temp." + shadowName(t.name);
        const std::string columns = columnList(t), values = shadowValues(t.columns.size());
        Prepared p;
        p.remove =
            std::make_unique<Statement>(c_, "DELETE FROM " + target + " WHERE " + id +
                                                " IN (SELECT rid FROM temp._dao_undo_log WHERE seq BETWEEN ?1 AND ?2)");
        p.change = std::make_unique<Statement>(c_, "UPDATE " + target + " SET (" + columns + ") = (SELECT " + values +
                                                       old + " WHERE seq = ?1) WHERE " + id + " = ?2");
        p.restore =
            std::make_unique<Statement>(c_, "INSERT INTO " + target + "(" + id + ", " + columns + ") SELECT v0, " +
                                                values + old + " WHERE seq BETWEEN ?1 AND ?2 ORDER BY v0");
        return statements_.emplace(name, std::move(p)).first->second;
    }

    sqlite3* c_;
    const std::map<std::string, std::string>& tables_;
    std::map<std::string, Prepared> statements_;
};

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
    exec(c, kOff);
    forgetSteps(c, d.undoLoggedTables);
    exec(c, kResume);
    d.undoRecording = true;
}

void Database::endUndoRecord() {
    Impl& d = *impl_;
    if (!d.undoRecording) return;
    d.undoRecording = false;
    if (d.readOnly || !d.db) return;
    exec(d.db, kOff);
    forgetSteps(d.db, d.undoLoggedTables);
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
    exec(c, kOff);
    constexpr int64_t kProgressEvery = 256;
    int64_t total = 0;
    {
        Statement count(c, kCount);
        if (count.step()) total = count.columnInt(0);
    }
    bool stopped = false;
    db.beginTrans();
    try {
        {
            // The log is read a batch at a time as it is taken back, so that no long read of it
            // comes first.
            Statement log(c, kStepsBelow);
            Replay replay(c, d.undoLoggedTables);
            std::vector<Step> steps;
            int64_t done = 0;
            for (int64_t below = INT64_MAX; !stopped;) {
                steps.clear();
                log.bindInt(1, below);
                log.bindInt(2, kProgressEvery);
                while (log.step()) {
                    Step& s = steps.emplace_back();
                    s.table = log.columnText(0);
                    const std::string op = log.columnText(1);
                    s.op = op.empty() ? 0 : op[0];
                    s.rid = log.columnInt(2);
                    s.seq = log.columnInt(3);
                }
                log.reset();
                if (steps.empty()) break;
                replay.take(steps);
                done += static_cast<int64_t>(steps.size());
                below = steps.back().seq;
                stopped = progress && done % kProgressEvery == 0 && !progress(done, total);
            }
        }
        if (!stopped) db.commitTrans();
    } catch (...) {
        db.rollback();
        // The record stays as it was, so the caller may try again.
        exec(c, kResume);
        throw;
    }
    if (stopped) {
        db.rollback();
        exec(c, kResume);
        return false;
    }
    forgetSteps(c, d.undoLoggedTables);
    d.undoRecording = false;
    return true;
}

struct DeletionsTakenBack::Impl {
    sqlite3* c = nullptr;
    std::unique_ptr<Statement> choose, restore, forgetValues, forgetSteps, clear, off, resume;
};

DeletionsTakenBack::DeletionsTakenBack(Database& db, const std::string& table, const std::string& condition)
    : impl_(std::make_unique<Impl>()) {
    Database::Impl& d = db.impl();
    auto logged = d.undoLoggedTables.find(table);
    if (!d.undoRecording || d.readOnly || logged == d.undoLoggedTables.end()) return;
    sqlite3* c = d.connection();
    const LoggedTable t = tableOf(table, logged->second);
    const std::string columns = columnList(t), shadow = "temp." + shadowName(table);
    Impl& i = *impl_;
    // The deleted rows under the table's own names, so that the condition reads as over the table.
    i.choose = std::make_unique<Statement>(c, "WITH old(_dao_seq, " + quoteName(t.rowid) + ", " + columns +
                                                  ") AS (SELECT s.seq, " + shadowColumns(t.columns.size()) + " FROM " +
                                                  shadow +
                                                  " s JOIN temp._dao_undo_log l ON l.seq = s.seq WHERE l.op = 'd') "
                                                  "INSERT INTO temp._dao_undo_chosen SELECT _dao_seq FROM old WHERE (" +
                                                  condition + ")");
    const std::string isChosen = " WHERE seq IN (SELECT seq FROM temp._dao_undo_chosen)";
    i.restore = std::make_unique<Statement>(c, "INSERT INTO main." + quoteName(table) + "(" + quoteName(t.rowid) +
                                                   ", " + columns + ") SELECT " + shadowColumns(t.columns.size()) +
                                                   " FROM " + shadow + isChosen + " ORDER BY v0");
    i.forgetValues = std::make_unique<Statement>(c, "DELETE FROM " + shadow + isChosen);
    i.forgetSteps = std::make_unique<Statement>(c, "DELETE FROM temp._dao_undo_log" + isChosen);
    i.clear = std::make_unique<Statement>(c, "DELETE FROM temp._dao_undo_chosen");
    i.off = std::make_unique<Statement>(c, kOff);
    i.resume = std::make_unique<Statement>(c, kResume);
    i.c = c;
}

DeletionsTakenBack::~DeletionsTakenBack() = default;

int64_t DeletionsTakenBack::take(const std::vector<Value>& values) {
    Impl& i = *impl_;
    if (!i.c) return 0;
    const auto run = [](Statement& st) {
        while (st.step()) {
        }
        st.reset();
    };
    run(*i.clear);
    i.choose->bindAll(values);
    run(*i.choose);
    run(*i.off);
    int64_t back = 0;
    try {
        run(*i.restore);
        back = sqlite3_changes64(i.c);
    } catch (...) {
        run(*i.resume);
        throw;
    }
    run(*i.resume);
    run(*i.forgetValues);
    run(*i.forgetSteps);
    run(*i.clear);
    return back;
}

int64_t takeBackDeletions(Database& db, const std::string& table, const std::string& condition,
                          const std::vector<Value>& values) {
    return DeletionsTakenBack(db, table, condition).take(values);
}

}  // namespace dao
