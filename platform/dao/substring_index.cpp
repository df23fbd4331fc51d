// Trigram indexes kept beside a table's text column, so that Like "*x*" reads the rows holding the
// pattern's literal runs instead of every row.
//
// Layout in the file, all named "_dao_..." so that no table list shows them:
//   _dao_substring_indexes(table_name, column_name): one row per kept index;
//   "_dao_trigram.<table>.<column>": a contentless FTS5 table (trigram tokenizer, trigrams without
//     their places) over the column's text folded as Like folds it, keyed by the table's row id;
//   "_dao_trigram.<table>.<column>.log"(id, row, was_there, old): the rows written since the
//     index was last brought in step, each with the value the index holds for it (was_there 1)
//     or none (0, a new row);
//   triggers "_dao_trigram.<table>.<column>.insert/.delete/.update" on the table that add to the
//     log. They use nothing but SQLite's own SQL on ordinary tables, so any program can still
//     write the table, and a connection that does not trust the file's schema runs them.
// Before a statement reads the index, the connection brings it in step from the log (a
// connection that cannot write reads every row instead while the log is not empty). An index
// whose FTS table, log or triggers are gone is not trusted: it is rebuilt from its table.
#include "platform/dao/database_impl.h"
#include "platform/dao/errors.h"
#include "platform/dao/sqlite_util.h"

namespace dao {
using detail::quoteName;
using detail::quoteText;
using detail::Statement;

namespace {

constexpr const char* kRegistry = "_dao_substring_indexes";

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

struct Names {
    std::string table, column, fts, log;
    Names(std::string t, std::string c)
        : table(std::move(t)), column(std::move(c)), fts("_dao_trigram." + table + "." + column), log(fts + ".log") {}
    std::string trigger(const char* what) const { return fts + "." + what; }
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

bool complete(sqlite3* c, const Names& n) {
    return tableExists(c, n.fts) && tableExists(c, n.log) && tableExists(c, n.trigger("insert"), "trigger") &&
           tableExists(c, n.trigger("delete"), "trigger") && tableExists(c, n.trigger("update"), "trigger");
}

bool logEmpty(sqlite3* c, const Names& n) {
    Statement st(c, "SELECT EXISTS (SELECT 1 FROM " + quoteName(n.log) + ")");
    st.step();
    return st.columnInt(0) == 0;
}

// Makes what is missing and fills the index anew from its table.
void rebuild(sqlite3* c, const Names& n) {
    const std::string fts = quoteName(n.fts), col = quoteName(n.column), log = quoteName(n.log),
                      table = quoteName(n.table);
    inSavepoint(c, [&] {
        if (!tableExists(c, n.fts))
            detail::exec(c, "CREATE VIRTUAL TABLE " + fts + " USING fts5(" + col +
                                ", content='', tokenize='trigram', detail=none, columnsize=0)");
        else
            detail::exec(c, "INSERT INTO " + fts + "(" + fts + ") VALUES ('delete-all')");
        detail::exec(c, "CREATE TABLE IF NOT EXISTS " + log +
                            "(id INTEGER PRIMARY KEY, row INTEGER NOT NULL, was_there INTEGER NOT NULL, old)");
        detail::exec(c, "CREATE INDEX IF NOT EXISTS " + quoteName(n.log + ".row") + " ON " + log + "(row, id)");
        detail::exec(c, "CREATE TRIGGER IF NOT EXISTS " + quoteName(n.trigger("insert")) + " AFTER INSERT ON " + table +
                            " BEGIN INSERT INTO " + log + "(row, was_there) VALUES (new.rowid, 0); END");
        detail::exec(c, "CREATE TRIGGER IF NOT EXISTS " + quoteName(n.trigger("delete")) + " AFTER DELETE ON " + table +
                            " BEGIN INSERT INTO " + log + "(row, was_there, old) VALUES (old.rowid, 1, old." + col +
                            "); END");
        detail::exec(c, "CREATE TRIGGER IF NOT EXISTS " + quoteName(n.trigger("update")) + " AFTER UPDATE ON " + table +
                            " WHEN old.rowid IS NOT new.rowid OR old." + col + " IS NOT new." + col +
                            " COLLATE BINARY BEGIN INSERT INTO " + log + "(row, was_there, old) VALUES (old.rowid, 1, old." +
                            col + "); INSERT INTO " + log +
                            "(row, was_there) SELECT new.rowid, 0 WHERE new.rowid IS NOT old.rowid; END");
        detail::exec(c, "DELETE FROM " + log);
        // In row id order: the index flushes what it holds at every row id lower than the last,
        // and the column's own index would give the rows in name order.
        detail::exec(c, "INSERT INTO " + fts + "(rowid, " + col + ") SELECT rowid, jet_fold(" + col + ") FROM " + table +
                            " ORDER BY rowid");
    });
}

// Takes the logged writes into the index: out goes what it holds for each row written, in comes
// the row's value now, each in row id order.
void catchUp(sqlite3* c, const Names& n) {
    const std::string fts = quoteName(n.fts), col = quoteName(n.column), log = quoteName(n.log);
    inSavepoint(c, [&] {
        detail::exec(c, "INSERT INTO " + fts + "(" + fts + ", rowid, " + col + ") SELECT 'delete', row, jet_fold(old) FROM " + log +
                            " AS l WHERE was_there AND id = (SELECT min(id) FROM " + log + " WHERE row = l.row) ORDER BY row");
        detail::exec(c, "INSERT INTO " + fts + "(rowid, " + col + ") SELECT rowid, jet_fold(" + col + ") FROM " +
                            quoteName(n.table) + " WHERE rowid IN (SELECT row FROM " + log + ") ORDER BY rowid");
        detail::exec(c, "DELETE FROM " + log);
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

std::string Database::Impl::checkSubstringIndex(const std::string& table, const std::string& column) {
    sqlite3* c = connection();
    if (!tableExists(c, kRegistry)) return {};
    auto [t, col] = storedColumn(*this, table, column);
    if (t.empty()) return {};
    Statement known(c, "SELECT count(*) FROM " + std::string(kRegistry) + " WHERE table_name = ? AND column_name = ?");
    known.bindText(1, t);
    known.bindText(2, col);
    known.step();
    if (known.columnInt(0) == 0) return {};
    const Names n(std::move(t), std::move(col));
    try {
        if (!complete(c, n)) {
            if (readOnly) return {};
            rebuild(c, n);
        } else if (!logEmpty(c, n)) {
            if (readOnly) return {};
            catchUp(c, n);
        }
    } catch (const Error&) {
        return {};  // busy or refused: the rows are read instead
    }
    return n.fts;
}

bool Database::ensureSubstringIndex(const std::string& table, const std::string& column) {
    sqlite3* c = impl_->connection();
    const auto stored = storedColumn(*impl_, table, column);
    const std::string& t = stored.first;
    const std::string& col = stored.second;
    if (t.empty() || impl_->readOnly) return false;
    if (!tableExists(c, t)) return false;  // a linked table's view has no triggers
    // Known already: nothing to write (another program may hold the file for writing).
    if (tableExists(c, kRegistry)) {
        Statement known(c, "SELECT count(*) FROM " + std::string(kRegistry) + " WHERE table_name = ? AND column_name = ?");
        known.bindText(1, t);
        known.bindText(2, col);
        known.step();
        if (known.columnInt(0) > 0) {
            impl_->forgetPrepared();
            return !impl_->substringIndexFor(t, col).empty();
        }
    }
    inSavepoint(c, [&] {
        detail::exec(c, "CREATE TABLE IF NOT EXISTS " + std::string(kRegistry) +
                            "(table_name TEXT NOT NULL, column_name TEXT NOT NULL, PRIMARY KEY(table_name, column_name))");
        detail::run(c, "INSERT OR IGNORE INTO " + std::string(kRegistry) + "(table_name, column_name) VALUES (?, ?)",
                    {Value::text(t), Value::text(col)});
    });
    impl_->forgetPrepared();
    return !impl_->substringIndexFor(t, col).empty();
}

}  // namespace dao
