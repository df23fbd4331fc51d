#pragma once
// A Jet-style database on an SQLite 3 file (.dbm and the suite's other databases).
//
// The user's tables are plain SQLite tables that any SQLite program can read; what Jet keeps
// beside them (DAO type codes, attributes, field properties such as "Caption", index flags,
// stored queries, the locale text) lives in tables of our own whose names start with "_dao_"
// and which table listings leave out.
//
// A connection and its recordsets are used by one thread at a time; connections on other
// threads work alongside. Exclusive use is held by a lock file in the runtime folder keyed by
// the database file's device and inode, so it holds across processes.
#include "torvekdao_export.h"
#include "platform/dao/errors.h"
#include "platform/dao/schema.h"
#include "platform/dao/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dao {

class Recordset;
class QueryDef;

// Hears of a long build as it goes: the rows done and the rows in all. False stops the build.
using BuildProgress = std::function<bool(int64_t done, int64_t total)>;

// DAO's recordset types.
enum RecordsetType : int32_t {
    kOpenTable = 1,
    kOpenDynaset = 2,
    kOpenSnapshot = 4,
    kOpenForwardOnly = 8,
};

// DAO's recordset and execute options.
enum RecordsetOption : int32_t {
    kDenyWrite = 1,
    kInconsistent = 16,
    kConsistent = 32,
    kReadOnlyRecordset = 4,
    kAppendOnly = 8,
    kFailOnError = 128,
    kForwardOnlyOption = 256,
};

// The SQL dialect of the texts a caller writes: DAO's (ANSI-89: Like with * and ?, "text",
// True) or ADO's (ANSI-92: LIKE with % and _). Both accept #date# literals and !=.
enum class Dialect { Dao, Ado };

class TORVEKDAO_EXPORT Database {
public:
    // Creates a new database file; 3204 when the file exists. The locale text (and a ";pwd=..."
    // part, which SQLite files do not carry) is accepted and recorded. The file is made with
    // fileMode less the umask before its first byte (0600 keeps a user's records from others).
    static std::unique_ptr<Database> create(const std::filesystem::path& path,
                                            const std::string& locale = kJapaneseLocale,
                                            int32_t options = 0, unsigned fileMode = 0644);
    // Opens an existing file: 3024 missing, 3343 not an SQLite database, 3045 in exclusive use
    // elsewhere (or, for an exclusive open, open anywhere else). A file or folder that cannot be
    // written opens for reading. The connect text may carry ";pwd=..." (ignored).
    static std::unique_ptr<Database> open(const std::filesystem::path& path, bool exclusive = false,
                                          bool readOnly = false, const std::string& connect = {});

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Rolls back an open transaction and closes. Recordsets of a closed database refuse to work.
    void close();
    // Ends what a statement of this connection is doing at its next step, from any thread: the
    // read or write under way fails (and lets go of the file). For a reader on a thread of its own
    // whose result is no longer wanted; the caller keeps the database open meanwhile.
    void interrupt();
    bool isOpen() const;

    const std::filesystem::path& path() const;
    std::string name() const { return path().string(); }
    bool updatable() const;
    bool exclusive() const;
    // The locale text the file was created with, and its collating order.
    std::string locale() const;
    int32_t collatingOrder() const;

    // The id under which this open database can be found in its process (the handle that crosses
    // automation calls as a 32-bit integer); 0 once closed.
    int32_t handle() const;
    static Database* fromHandle(int32_t handle);

    // SQL dialect of the texts given to execute, openRecordset and query definitions.
    Dialect dialect() const;
    void setDialect(Dialect dialect);

    // --- table definitions -------------------------------------------------------------------
    // Table names in the case they were created in, in creation order; our own tables are left out.
    std::vector<std::string> tableNames() const;
    bool hasTable(const std::string& name) const;       // case of ASCII letters ignored
    TableDef tableDef(const std::string& name) const;   // 3265 when there is none
    // Creates the table with its fields and indexes (a linked table when connect is set).
    void appendTableDef(const TableDef& def);
    void deleteTableDef(const std::string& name);
    void appendField(const std::string& table, const FieldInfo& field);
    void deleteField(const std::string& table, const std::string& field);
    // Sets a user-defined property of a field, creating it when missing.
    void setFieldProperty(const std::string& table, const std::string& field, const Property& property);
    void appendIndex(const std::string& table, const IndexInfo& index);
    void deleteIndex(const std::string& table, const std::string& index);
    // An index of the layer's own over columns of a table, for a search the file's indexes serve
    // badly: an ordinary SQLite index, so that every program writing the table keeps it in step,
    // named "_dao_search..." so that no Jet index list shows it. Made when missing; true when it
    // exists afterwards, false when it cannot be made (a read-only connection, no such table or
    // column): the search then reads more rows, with the same result.
    bool ensureSearchIndex(const std::string& table, const std::vector<std::string>& columns);
    // A trigram index over a text column, kept from now on, so that Like "*x*" on the column (in a
    // SELECT of that table alone) reads the rows that hold the pattern's literal runs rather than
    // every row, with the same result. Patterns whose runs are shorter than three characters still
    // read every row. Triggers log every program's writes to the table; a connection brings the
    // index in step from that log before it reads it, and rebuilds it when any part is missing.
    // No table or index list shows it, and the file stays an SQLite file any program can read and
    // write. True when it is ready; false on a read-only connection or for no such column.
    // Building it reads every row of the table (about a second per 10^6 rows): progress, when
    // given, hears of it every few thousand rows and at the end (a table of fewer rows, done in a
    // moment, reports nothing); answering false stops the build, which then leaves nothing
    // trusted in the file (the next connection to ask builds it again) and answers false.
    bool ensureSubstringIndex(const std::string& table, const std::string& column, const BuildProgress& progress = {});

    // --- transactions (nestable) -------------------------------------------------------------
    void beginTrans();
    void commitTrans();   // 3034 outside a transaction
    void rollback();      // 3034 outside a transaction
    int transactionLevel() const;

    // --- undo record -------------------------------------------------------------------------
    // From now on, keeps how to take back each change this connection makes to the rows of the
    // file's tables (the layer's own tables are left to their triggers), replacing what was kept
    // before. The changes themselves commit as they always do: the record lives in the
    // connection's temporary store, not in an open transaction, so other readers see them at
    // once and a crash loses no committed change (only the way back). A read-only connection
    // changes nothing and keeps an empty record.
    void startUndoRecord();
    // Takes back what was kept, newest change first, in one transaction, and ends the record;
    // false when none is kept. Another connection's later change of the same rows is overwritten.
    bool undoRecorded();
    // Ends the record, taking nothing back.
    void endUndoRecord();
    bool undoRecording() const;

    // --- data --------------------------------------------------------------------------------
    // Opens a recordset on a table name, a stored query's name or a statement. Parameters bind the
    // statement's "?" marks in order. Type 0 is DAO's default: table-type for a table of this
    // file, dynaset for the rest.
    std::unique_ptr<Recordset> openRecordset(const std::string& source, int32_t type = 0,
                                             int32_t options = 0, const std::vector<Value>& parameters = {});
    // Runs an action statement (or Jet DDL); gives the number of rows it changed. With
    // kFailOnError a failing statement leaves nothing changed.
    // The statements of openRecordset and execute are kept prepared, per text and dialect, for
    // their next run (a few dozen, the most recently used). A schema change through this
    // connection empties that cache; after one by another connection a kept statement is prepared
    // and described anew before its result is read.
    int64_t execute(const std::string& sql, int32_t options = 0, const std::vector<Value>& parameters = {});
    int64_t recordsAffected() const;

    // --- stored queries ----------------------------------------------------------------------
    // Names in name order; compared exactly (letter case counts).
    std::vector<std::string> queryNames() const;
    bool hasQuery(const std::string& name) const;
    // A definition bound to this database: named (not yet stored until appendQueryDef) or
    // temporary (empty name: never stored).
    std::unique_ptr<QueryDef> createQueryDef(const std::string& name = {}, const std::string& sql = {});
    std::unique_ptr<QueryDef> queryDef(const std::string& name);  // 3265 when there is none
    void appendQueryDef(QueryDef& def);                              // 3012 when the name exists
    void deleteQueryDef(const std::string& name);                    // 3265 when there is none

    // For the layer's own classes.
    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit Database(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// Compacts a closed database into a new file: 3204 when the destination exists, 3045 when the
// source is open elsewhere. The destination is written completely or not at all. The locale,
// options and password of the Jet call are accepted and ignored.
TORVEKDAO_EXPORT void compactDatabase(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      const std::string& locale = kJapaneseLocale, int32_t options = 0,
                                      const std::string& password = {});
// Whether a file or folder can be written, judged from its permission bits and its mount rather
// than from access(2) alone (which says yes to everything for root); false for a missing path. A
// database whose file or folder cannot be written opens for reading.
TORVEKDAO_EXPORT bool writable(const std::filesystem::path& path);
// Checks a closed database's integrity; a damaged file is reported with 3049, never rebuilt.
TORVEKDAO_EXPORT void repairDatabase(const std::filesystem::path& path);

}  // namespace dao
