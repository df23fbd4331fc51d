// Trigram indexes kept beside a table's text column, so that Like "*x*" reads the rows holding the
// pattern's literal runs instead of every row.
//
// Layout in the file, all named "_dao_..." so that no table list shows them:
//   _dao_substring_indexes(table_name, column_name, indexed_to): one row per kept index; the
//     index holds every row whose row id is at most indexed_to as it was when last brought in
//     step (NULL: never built, or built by a version that logged differently: rebuild);
//   "_dao_trigram.<table>.<column>": a contentless FTS5 table (trigram tokenizer, trigrams without
//     their places) over the column's text folded as Like folds it, keyed by the table's row id;
//   "_dao_trigram.<table>.<column>.log"(id, row, was_there, old): the rows at or below indexed_to
//     written since the index was last brought in step, each with the value the index holds for
//     it (was_there 1) or none (0, a row id new to the index);
//   triggers "_dao_trigram.<table>.<column>.insert/.delete/.update" on the table that add to the
//     log. A row added above indexed_to is not logged at all: bringing the index in step reads
//     those rows by a row id range, so appending, the common write, costs the table one look-up
//     per row. Updates that change neither the column nor the row id do not run the trigger.
//     The triggers use nothing but SQLite's own SQL on ordinary tables, so any program can still
//     write the table, and a connection that does not trust the file's schema runs them.
// Before a statement reads the index, the connection brings it in step from the log and the row
// id range (a connection that cannot write reads every row instead while either holds rows). An
// index whose FTS table, log, triggers or mark are missing is not trusted: it is rebuilt from its
// table, in one transaction, so a build that is stopped or killed leaves the index untrusted and
// the next connection that asks builds it again.
#include "platform/dao/database_impl.h"
#include "platform/dao/errors.h"
#include "platform/dao/sqlite_util.h"

#include <limits>

namespace dao {
using detail::quoteName;
using detail::quoteText;
using detail::Statement;

namespace {

constexpr const char* kRegistry = "_dao_substring_indexes";
// How many rows a build writes between two progress reports: often enough for a bar and a Cancel
// that answers within a fraction of a second, seldom enough to cost nothing.
constexpr int64_t kRowsPerReport = 4096;
// How many slices a listened build cuts the table's row ids into: a report for each, a few
// milliseconds apart at 10^6 rows.
constexpr uint64_t kSlices = 128;
// How many segments of one size the index merges (SQLite's default), set again after a build.
constexpr int kAutomerge = 4;

// Thrown through the build's transaction when the caller's progress callback stops it.
struct BuildStopped {};

bool tableExists(sqlite3* c, const std::string& name, const char* type = "table") {
    Statement st(c, "SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?");
    st.bindText(1, type);
    st.bindText(2, name);
    st.step();
    return st.columnInt(0) > 0;
}

// The stored (table, column) names of a column, or empty ones when there is no such column.
std::pair<std::string, std::string> storedColumn(const Database::Impl& d, const std::string& table,
                                                 const std::string& column) {
    const std::string stored = d.storedTableName(table);
    if (stored.empty()) return {};
    Statement st(d.connection(), "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
    st.bindText(1, stored);
    st.bindText(2, column);
    if (!st.step()) return {};
    return {stored, st.columnText(0)};
}

// The column that is the table's row id under a name of its own (INTEGER PRIMARY KEY), if any:
// an update that sets it moves the row.
std::string rowIdAlias(sqlite3* c, const std::string& table) {
    Statement st(c, "SELECT name, type FROM pragma_table_info(?) WHERE pk > 0");
    st.bindText(1, table);
    std::string name;
    int keys = 0;
    bool integer = false;
    while (st.step()) {
        ++keys;
        name = st.columnText(0);
        integer = sqlite3_stricmp(st.columnText(1).c_str(), "INTEGER") == 0;
    }
    return keys == 1 && integer ? name : std::string();
}

struct Names {
    std::string table, column, fts, log;
    Names(std::string t, std::string c)
        : table(std::move(t)), column(std::move(c)), fts("_dao_trigram." + table + "." + column), log(fts + ".log") {}
    std::string trigger(const char* what) const { return fts + "." + what; }
    // The row id up to which the index holds the table, as SQL a trigger can run.
    std::string indexedTo() const {
        return "(SELECT indexed_to FROM " + std::string(kRegistry) + " WHERE table_name = " + quoteText(table) +
               " AND column_name = " + quoteText(column) + ")";
    }
};

template <typename Fn>
void inSavepoint(sqlite3* c, Fn&& fn) {
    detail::exec(c, "SAVEPOINT dao_trigram");
    try {
        fn();
        detail::exec(c, "RELEASE dao_trigram");
    } catch (...) {
        sqlite3_exec(c, "ROLLBACK TO dao_trigram; RELEASE dao_trigram", nullptr, nullptr, nullptr);
        throw;
    }
}

// Whether the registry has the column that marks how far each index holds its table; a registry
// of an earlier layout gets it (NULL: each of its indexes is rebuilt) when the connection can write.
bool registryMarksRows(sqlite3* c, bool canWrite) {
    Statement st(c, "SELECT count(*) FROM pragma_table_info(?) WHERE name = 'indexed_to'");
    st.bindText(1, kRegistry);
    st.step();
    if (st.columnInt(0) > 0) return true;
    if (!canWrite) return false;
    detail::exec(c, "ALTER TABLE " + std::string(kRegistry) + " ADD COLUMN indexed_to INTEGER");
    return true;
}

// The row id up to which the index holds its table; nothing when it was never built.
std::optional<int64_t> indexedTo(sqlite3* c, const Names& n) {
    Statement st(c, "SELECT indexed_to FROM " + std::string(kRegistry) + " WHERE table_name = ? AND column_name = ?");
    st.bindText(1, n.table);
    st.bindText(2, n.column);
    if (!st.step() || st.columnIsNull(0)) return std::nullopt;
    return st.columnInt(0);
}

bool complete(sqlite3* c, const Names& n) {
    return tableExists(c, n.fts) && tableExists(c, n.log) && tableExists(c, n.trigger("insert"), "trigger") &&
           tableExists(c, n.trigger("delete"), "trigger") && tableExists(c, n.trigger("update"), "trigger");
}

// Whether the table was written since the index was last brought in step: logged rows, or rows
// above the mark.
bool behind(sqlite3* c, const Names& n, int64_t mark) {
    Statement st(c, "SELECT EXISTS (SELECT 1 FROM " + quoteName(n.log) + ") OR EXISTS (SELECT 1 FROM " +
                        quoteName(n.table) + " WHERE rowid > ?)");
    st.bindInt(1, mark);
    st.step();
    return st.columnInt(0) != 0;
}

void setMark(sqlite3* c, const Names& n, const std::string& value) {
    Statement st(c, "UPDATE " + std::string(kRegistry) + " SET indexed_to = " + value +
                        " WHERE table_name = ? AND column_name = ?");
    st.bindText(1, n.table);
    st.bindText(2, n.column);
    st.step();
}

// Writes the rows the statement reads (row id, text) into the index, in the order it gives them,
// reporting to progress every kRowsPerReport rows and at the end; a run of fewer rows, over in a
// moment, reports nothing, so that no caller shows a window for it.
void fill(sqlite3* c, const Names& n, const std::string& rowsSql, int64_t total, const BuildProgress* progress) {
    Statement read(c, rowsSql);
    Statement write(c, "INSERT INTO " + quoteName(n.fts) + "(rowid, " + quoteName(n.column) + ") VALUES (?, ?)");
    int64_t done = 0;
    const auto report = [&] {
        if (progress && *progress && !(*progress)(done, std::max(total, done))) throw BuildStopped{};
    };
    while (read.step()) {
        sqlite3_bind_value(write.get(), 1, sqlite3_column_value(read.get(), 0));
        sqlite3_bind_value(write.get(), 2, sqlite3_column_value(read.get(), 1));
        write.step();
        sqlite3_reset(write.get());
        if (++done % kRowsPerReport == 0) report();
    }
    if (done >= kRowsPerReport) report();
}

// Fills the index from the whole table by one statement per slice of the row id range, in row id
// order: the index flushes what it holds at every row id lower than the last, and the column's
// own index would give the rows in name order. With a listener the range is cut into slices so
// that it hears of the work (the rows done estimated from the row ids passed) and can stop it;
// without one it is one statement.
void fillWhole(sqlite3* c, const Names& n, const BuildProgress* progress) {
    Statement range(c, "SELECT min(rowid), max(rowid), count(*) FROM " + quoteName(n.table));
    range.step();
    const int64_t total = range.columnInt(2);
    if (total == 0) return;
    const uint64_t first = static_cast<uint64_t>(range.columnInt(0));
    const uint64_t span = static_cast<uint64_t>(range.columnInt(1)) - first;  // wraps as the ids run
    const bool listened = progress && *progress && total >= kRowsPerReport;
    const uint64_t slices = listened ? kSlices : 1;
    Statement insert(c, "INSERT INTO " + quoteName(n.fts) + "(rowid, " + quoteName(n.column) + ") SELECT rowid, jet_fold(" +
                            quoteName(n.column) + ") FROM " + quoteName(n.table) +
                            " WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
    for (uint64_t i = 0; i < slices; ++i) {
        // Slice i covers the ids first + span * i / slices up to the next one's start, exclusive;
        // the last one ends at the table's last id.
        const auto at = [&](uint64_t k) { return first + static_cast<uint64_t>((static_cast<unsigned __int128>(span) + 1) * k / slices); };
        const uint64_t low = at(i);
        const uint64_t high = i + 1 == slices ? first + span : at(i + 1) - 1;
        insert.bindInt(1, static_cast<int64_t>(low));
        insert.bindInt(2, static_cast<int64_t>(high));
        insert.step();
        insert.reset();
        if (!listened) continue;
        const int64_t done = i + 1 == slices
                                 ? total
                                 : static_cast<int64_t>(static_cast<unsigned __int128>(high - first + 1) * static_cast<uint64_t>(total) /
                                                        (static_cast<unsigned __int128>(span) + 1));
        if (!(*progress)(done, total)) throw BuildStopped{};
    }
}

int64_t rowCount(sqlite3* c, const std::string& sql) {
    Statement st(c, sql);
    st.step();
    return st.columnInt(0);
}

// Makes the index anew from its table: the triggers of any earlier layout go, what is missing is
// made, and the index is filled and marked in one transaction.
void rebuild(sqlite3* c, const Names& n, const BuildProgress* progress) {
    const std::string fts = quoteName(n.fts), col = quoteName(n.column), log = quoteName(n.log),
                      table = quoteName(n.table), mark = n.indexedTo();
    inSavepoint(c, [&] {
        std::vector<std::string> triggers;
        {
            Statement st(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? AND "
                            "substr(name, 1, length(?)) = ?");
            st.bindText(1, n.table);
            st.bindText(2, n.fts + ".");
            st.bindText(3, n.fts + ".");
            while (st.step()) triggers.push_back(st.columnText(0));
        }
        for (const std::string& t : triggers) detail::exec(c, "DROP TRIGGER " + quoteName(t));
        if (!tableExists(c, n.fts))
            detail::exec(c, "CREATE VIRTUAL TABLE " + fts + " USING fts5(" + col +
                                ", content='', tokenize='trigram', detail=none, columnsize=0)");
        else
            detail::exec(c, "INSERT INTO " + fts + "(" + fts + ") VALUES ('delete-all')");
        detail::exec(c, "CREATE TABLE IF NOT EXISTS " + log +
                            "(id INTEGER PRIMARY KEY, row INTEGER NOT NULL, was_there INTEGER NOT NULL, old)");
        detail::exec(c, "CREATE INDEX IF NOT EXISTS " + quoteName(n.log + ".row") + " ON " + log + "(row, id)");
        detail::exec(c, "CREATE TRIGGER " + quoteName(n.trigger("insert")) + " AFTER INSERT ON " + table +
                            " WHEN new.rowid <= " + mark + " BEGIN INSERT INTO " + log +
                            "(row, was_there) VALUES (new.rowid, 0); END");
        detail::exec(c, "CREATE TRIGGER " + quoteName(n.trigger("delete")) + " AFTER DELETE ON " + table +
                            " WHEN old.rowid <= " + mark + " BEGIN INSERT INTO " + log +
                            "(row, was_there, old) VALUES (old.rowid, 1, old." + col + "); END");
        // Only an update that names the column or the row id (under any of its names) runs it.
        std::string updated = col + ", rowid, oid, _rowid_";
        if (const std::string alias = rowIdAlias(c, n.table); !alias.empty()) updated += ", " + quoteName(alias);
        detail::exec(c, "CREATE TRIGGER " + quoteName(n.trigger("update")) + " AFTER UPDATE OF " + updated + " ON " +
                            table + " WHEN old.rowid IS NOT new.rowid OR old." + col + " IS NOT new." + col +
                            " COLLATE BINARY BEGIN INSERT INTO " + log +
                            "(row, was_there, old) SELECT old.rowid, 1, old." + col + " WHERE old.rowid <= " + mark +
                            "; INSERT INTO " + log + "(row, was_there) SELECT new.rowid, 0 WHERE new.rowid IS NOT "
                            "old.rowid AND new.rowid <= " + mark + "; END");
        detail::exec(c, "DELETE FROM " + log);
        // Segments are not merged while the index is filled (a fifth of the build's time); later
        // writes merge them as usual.
        detail::exec(c, "INSERT INTO " + fts + "(" + fts + ", rank) VALUES ('automerge', 0)");
        fillWhole(c, n, progress);
        detail::exec(c, "INSERT INTO " + fts + "(" + fts + ", rank) VALUES ('automerge', " +
                            std::to_string(kAutomerge) + ")");
        setMark(c, n, "coalesce((SELECT max(rowid) FROM " + table + "), " +
                          std::to_string(std::numeric_limits<int64_t>::min()) + ")");
    });
}

// Takes the writes since the last time into the index: out goes what it holds for each logged
// row, in comes the row's value now for each logged row and each row above the mark, each in
// row id order; the mark moves to the table's last row.
void catchUp(sqlite3* c, const Names& n, int64_t mark, const BuildProgress* progress) {
    const std::string fts = quoteName(n.fts), col = quoteName(n.column), log = quoteName(n.log),
                      table = quoteName(n.table), at = std::to_string(mark);
    inSavepoint(c, [&] {
        detail::exec(c, "INSERT INTO " + fts + "(" + fts + ", rowid, " + col + ") SELECT 'delete', row, jet_fold(old) FROM " + log +
                            " AS l WHERE was_there AND id = (SELECT min(id) FROM " + log + " WHERE row = l.row) ORDER BY row");
        const std::string logged = " FROM " + table + " WHERE rowid IN (SELECT row FROM " + log + " WHERE row <= " + at + ")";
        const std::string added = " FROM " + table + " WHERE rowid > " + at;
        fill(c, n, "SELECT rowid, jet_fold(" + col + ")" + logged + " UNION ALL SELECT rowid, jet_fold(" + col + ")" + added +
                       " ORDER BY 1",
             progress ? rowCount(c, "SELECT (SELECT count(*)" + logged + ") + (SELECT count(*)" + added + ")") : 0,
             progress);
        detail::exec(c, "DELETE FROM " + log);
        setMark(c, n, "coalesce((SELECT max(rowid) FROM " + table + "), " + at + ")");
    });
}

}  // namespace

namespace {

std::pair<int64_t, int64_t> changeMark(Database::Impl& d) {
    if (!d.dataVersionProbe) d.dataVersionProbe = std::make_unique<Statement>(d.connection(), "PRAGMA data_version");
    d.dataVersionProbe->step();
    const int64_t version = d.dataVersionProbe->columnInt(0);
    d.dataVersionProbe->reset();
    return {version, sqlite3_total_changes64(d.connection())};
}

}  // namespace

std::string Database::Impl::substringIndexFor(const std::string& table, const std::string& column) {
    connection();
    // Each run of a statement asks again: while nothing changed, the last answer stands.
    auto& memo = substringAnswers;
    const auto [version, changes] = changeMark(*this);
    if (memo.dataVersion != version || memo.changes != changes) memo = {version, changes, {}, {}};
    const std::pair<std::string, std::string> key{table, column};
    for (size_t i = 0; i < memo.asked.size(); ++i)
        if (memo.asked[i] == key) return memo.answers[i];
    std::string answer = checkSubstringIndex(table, column);
    const auto [after, changesAfter] = changeMark(*this);
    if (after != memo.dataVersion || changesAfter != memo.changes) memo = {after, changesAfter, {}, {}};
    memo.asked.push_back(key);
    memo.answers.push_back(answer);
    return answer;
}

std::string Database::Impl::checkSubstringIndex(const std::string& table, const std::string& column,
                                                const BuildProgress* progress) {
    sqlite3* c = connection();
    if (substringWorkRunning || !tableExists(c, kRegistry)) return {};
    auto [t, col] = storedColumn(*this, table, column);
    if (t.empty()) return {};
    for (const auto& stopped : substringBuildsStopped)
        if (stopped.first == t && stopped.second == col) return {};
    Statement known(c, "SELECT count(*) FROM " + std::string(kRegistry) + " WHERE table_name = ? AND column_name = ?");
    known.bindText(1, t);
    known.bindText(2, col);
    known.step();
    if (known.columnInt(0) == 0) return {};
    const Names n(std::move(t), std::move(col));
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(substringWorkRunning);
    try {
        if (!registryMarksRows(c, !readOnly)) return {};
        const std::optional<int64_t> mark = indexedTo(c, n);
        if (!mark || !complete(c, n)) {
            if (readOnly) return {};
            rebuild(c, n, progress);
        } else if (behind(c, n, *mark)) {
            if (readOnly) return {};
            catchUp(c, n, *mark, progress);
        }
    } catch (const Error&) {
        return {};  // busy or refused: the rows are read instead
    } catch (const BuildStopped&) {
        // Rolled back: the index stays untrusted in the file, and this connection reads rows
        // rather than build it again behind the caller who stopped it.
        substringBuildsStopped.emplace_back(n.table, n.column);
        return {};
    }
    return n.fts;
}

bool Database::ensureSubstringIndex(const std::string& table, const std::string& column, const BuildProgress& progress) {
    sqlite3* c = impl_->connection();
    const auto stored = storedColumn(*impl_, table, column);
    const std::string& t = stored.first;
    const std::string& col = stored.second;
    if (t.empty() || impl_->readOnly) return false;
    if (!tableExists(c, t)) return false;  // a linked table's view has no triggers
    // Asked again, the caller may build it: a build stopped earlier on this connection is tried anew.
    std::erase_if(impl_->substringBuildsStopped, [&](const auto& s) { return s.first == t && s.second == col; });
    // Known already: nothing to write unless it is behind (another program may hold the file for
    // writing).
    bool known = false;
    if (tableExists(c, kRegistry)) {
        Statement st(c, "SELECT count(*) FROM " + std::string(kRegistry) + " WHERE table_name = ? AND column_name = ?");
        st.bindText(1, t);
        st.bindText(2, col);
        st.step();
        known = st.columnInt(0) > 0;
    }
    if (!known) {
        inSavepoint(c, [&] {
            detail::exec(c, "CREATE TABLE IF NOT EXISTS " + std::string(kRegistry) +
                                "(table_name TEXT NOT NULL, column_name TEXT NOT NULL, indexed_to INTEGER, "
                                "PRIMARY KEY(table_name, column_name))");
            registryMarksRows(c, true);
            // A row of its own with no mark: whatever the file holds under the index's names is
            // rebuilt, never trusted.
            detail::run(c, "INSERT OR REPLACE INTO " + std::string(kRegistry) +
                               "(table_name, column_name, indexed_to) VALUES (?, ?, NULL)",
                        {Value::text(t), Value::text(col)});
        });
    }
    impl_->forgetPrepared();
    return !impl_->checkSubstringIndex(t, col, &progress).empty();
}

}  // namespace dao
