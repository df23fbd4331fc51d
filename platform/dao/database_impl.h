#pragma once
// The state behind a Database, shared by the layer's sources.
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/sqlite_util.h"
#include "platform/ipc/named_lock.h"

#include <sqlite3.h>

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dao {

// A Jet text translated and prepared once and kept for its next run. Whoever runs it binds its
// parameters and leaves it reset.
struct PreparedQuery {
    std::string key;  // purpose, dialect and the Jet text
    TranslatedSql translated;
    // Prepared from sql when it is kept, or at its first run where another form may serve every
    // run (a SELECT with Like on bound patterns, whose form of every range slot is long to plan).
    std::string sql;
    // Shared by the kept texts that differ only in the literals lifted out of sql (liftTexts).
    std::shared_ptr<detail::Statement> statement;
    // The values of those literals, bound at each run in place of the caller's (it has none).
    std::vector<Value> lifted;
    detail::Statement& ready(sqlite3* c) {
        if (!statement) statement = std::make_shared<detail::Statement>(c, sql);
        return *statement;
    }
    // A SELECT's result columns, read at its first run: the field behind a table's column, none
    // for an expression (typed from its values at each run). Read again once SQLite has prepared
    // the statement anew for a changed schema (describedAt counts its preparations then).
    bool described = false;
    int describedAt = 0;
    std::vector<std::string> columnNames;
    std::vector<std::optional<FieldInfo>> columnFields;
    // Whether a dynaset's rows are one table's rows (-1 not yet known), and then the statement
    // that lists their row ids.
    int keyed = -1;
    std::unique_ptr<detail::Statement> keyStatement;
    std::string baseTable;
    std::vector<std::string> baseColumns;
    std::vector<FieldInfo> keyedFields;
    // A SELECT with Like on bound patterns: the statement that tells which form serves a run's
    // parameters (translated.boundLikeProbe), and the forms other than this one, by their number
    // of range slots and whether they read trigram indexes; each prepared at its first use.
    std::unique_ptr<detail::Statement> boundLikeProbe;
    std::vector<std::pair<TranslateForm, std::unique_ptr<PreparedQuery>>> forms;
};

// Leaves a statement reset and unbound however its run ends.
struct ResetOnExit {
    detail::Statement& statement;
    ~ResetOnExit() { statement.reset(); }
};

namespace detail {
class LikeRuns;
}

struct Database::Impl : std::enable_shared_from_this<Database::Impl> {
    sqlite3* db = nullptr;
    detail::LikeRuns* likeRuns = nullptr;  // the connection's, while it is open
    std::filesystem::path path;
    ipc::NamedLock useLock;  // shared, or exclusive for an exclusive connection
    bool readOnly = false;
    bool exclusive = false;
    int32_t handle = 0;
    int transactionLevel = 0;
    Dialect dialect = Dialect::Dao;
    int64_t recordsAffected = 0;
    int attachedCount = 0;

    // Statements kept for their next run, the most recently used first.
    std::list<PreparedQuery> prepared;
    std::unique_ptr<detail::Statement> schemaProbe;
    int schemaChanges = 0;
    // Runs the probe: true when the schema changed since its last run. A run also brings the
    // connection's own copy of the schema up to date, so that a statement prepared next describes
    // its columns rightly before it ever runs.
    bool schemaChanged();
    // The kept statement of that key, or null. A kept statement follows schema changes by itself
    // (SQLite prepares it again); what was read from its columns is read again then.
    PreparedQuery* findPrepared(const std::string& key);
    // Prepares sql and keeps it under key (dropping the least recently used beyond a few dozen).
    // With lifted literals, a kept statement of the same sql serves, described as it was.
    PreparedQuery& keepPrepared(std::string key, TranslatedSql translated, const std::string& sql,
                                std::vector<Value> lifted = {});
    void forgetPrepared();
    static std::string preparedKey(char purpose, Dialect dialect, const std::string& jet);

    ~Impl();
    void closeNow();
    sqlite3* connection() const;        // 3420-like misuse: throws when closed
    void requireWritable() const;       // 3027 on a read-only connection

    // Metadata tables (created on first schema change of a file made elsewhere).
    bool hasMetadata() const;
    void ensureMetadata();
    // Linked tables: attaches each source file and shows its table under the linked name.
    void attachLinkedTables();
    void attachLinkedTable(const std::string& name, const std::string& connect, const std::string& source);

    std::string storedTableName(const std::string& name) const;  // "" when there is no such table

    // Trigram indexes (substring_index.cpp): the FTS table to read for a column's Like "*x*", or
    // "" when none is kept or it cannot be brought in step (on a read-only connection after
    // writes); where the connection can write, it is brought in step first.
    std::string substringIndexFor(const std::string& table, const std::string& column);
    // What substringIndexFor answered, while nothing in the file changed (the data version, which
    // other connections' commits move, and this connection's count of changed rows).
    std::unique_ptr<detail::Statement> dataVersionProbe;
    struct SubstringAnswers {
        int64_t dataVersion = -1;
        int64_t changes = -1;
        std::vector<std::pair<std::string, std::string>> asked;
        std::vector<std::string> answers;
    } substringAnswers;
    std::string checkSubstringIndex(const std::string& table, const std::string& column,
                                    const BuildProgress* progress = nullptr);
    // The indexes whose build a caller's progress callback stopped: read as absent on this
    // connection until ensureSubstringIndex is asked again.
    std::vector<std::pair<std::string, std::string>> substringBuildsStopped;
    // Set while an index is built or brought in step: a statement that a progress listener runs
    // meanwhile (a window painting its rows) reads rows, never a half-made index.
    bool substringWorkRunning = false;
    TableDef loadTableDef(const std::string& name) const;        // 3265 when there is none
    // What loadTableDef read, by the name asked (without case), kept while the file's schema
    // version and data version (other connections' commits) stay as they were when it was read;
    // this connection's own changes of its definitions drop it (forgetPrepared, forgetTableDefs).
    mutable std::unordered_map<std::string, TableDef> tableDefs;
    mutable int64_t tableDefsSchema = -1;
    mutable int64_t tableDefsData = -1;
    mutable std::unique_ptr<detail::Statement> tableDefsProbe;
    bool tableDefsCurrent() const;
    void forgetTableDefs() const {
        tableDefs.clear();
        nameAnswers.clear();
    }
    // What findQuerySql and storedTableName answered for a name (as written), kept as the table
    // definitions are and, besides, only while this connection changes no row (a stored query
    // written or dropped is a row). Opening a table or query by its name asks both each time.
    struct NameAnswers {
        std::optional<std::optional<std::string>> querySql;
        std::optional<std::string> storedTable;
    };
    mutable std::unordered_map<std::string, NameAnswers> nameAnswers;
    mutable int64_t nameAnswersChanges = -1;
    // The kept answers for the name, to read or fill in; null when nothing can be kept.
    NameAnswers* keptNameAnswers(const std::string& name) const;
    TableDef readTableDef(const std::string& name) const;

    // The undo record (undo_record.cpp): whether one is kept, and the tables whose changes its
    // triggers log, each with the columns they were made for.
    bool undoRecording = false;
    std::map<std::string, std::string> undoLoggedTables;
    // Stored queries given a new text on a read-only connection, or a working text for this
    // connection only (QueryDef::setConnectionSql): the file keeps its text, this connection reads
    // the new one (by name, as the file's are read).
    std::map<std::string, std::string> readOnlyQueryTexts;
};

namespace detail {
// The SQL column definition of a field inside CREATE TABLE (the field's rules as named constraints).
std::string columnDefinition(const FieldInfo& field, bool rowidAlias, bool indexRequired);
// The DAO type a column declared by another SQLite program is read as.
FieldInfo fieldFromDeclaredType(const std::string& name, const std::string& declared);
// ";DATABASE=<path>;" -> path (empty when absent).
std::string connectDatabasePath(const std::string& connect);
// The connection's Like functions. What they keep (LikeRuns, freed with the connection) is closed
// before the connection is; between beginLikeRun and endLikeRun, a bound pattern's range slots are
// filled from the spellings its column's index holds, which must not change meanwhile: a
// statement's probe holds its read from before the first until after the last.
class LikeRuns;
LikeRuns* registerFunctions(sqlite3* db);
void beginLikeRun(LikeRuns* runs);
void endLikeRun(LikeRuns* runs);
void closeLikeRuns(LikeRuns* runs);
// The tables of the layer's own beside a file's tables (schema_store.cpp).
extern const char* const kMetadataSchema;
// Holds the database file's use lock, shared or exclusive; 3045 when another connection's use
// excludes it (use_lock.cpp).
void takeUseLock(ipc::NamedLock& lock, const std::filesystem::path& file, bool exclusive);
// Jet's operators (+ - * / integer division, Mod, &, unary -) as the functions the translated texts call.
void registerOperators(sqlite3* db);
}  // namespace detail

}  // namespace dao
