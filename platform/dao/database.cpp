#include "platform/dao/database.h"

#include "platform/dao/database_impl.h"
#include "platform/text/ascii_case.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace dao {
using detail::Statement;

namespace {

// How long a statement waits for another connection's write to finish before it reports 3260.
constexpr int kBusyTimeoutMs = 10000;

// ---- open databases by handle ---------------------------------------------------------------

std::mutex handleMutex;
std::unordered_map<int32_t, Database*> handles;
int32_t nextHandle = 1;

int32_t registerHandle(Database* db) {
    std::lock_guard lock(handleMutex);
    int32_t h = nextHandle++;
    if (nextHandle <= 0) nextHandle = 1;
    handles[h] = db;
    return h;
}

void unregisterHandle(int32_t h) {
    std::lock_guard lock(handleMutex);
    handles.erase(h);
}

void configureConnection(Database::Impl& impl) {
    sqlite3* db = impl.db;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // A database file is outside input: its schema may not call functions with side effects, and
    // no statement may write SQLite's own schema tables.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Every name reaches SQL in double quotes: a name that matches no column must fail, never
    // become a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    if (!impl.readOnly) {
        // A rollback journal is removed at every commit, so a closed file stands alone.
        // A file another program keeps in WAL mode stays so while that program has it open.
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        // Readers read the file while a writer's transaction is open; a spilled cache would take
        // the exclusive lock before commit and shut them out.
        if (!impl.exclusive) detail::exec(db, "PRAGMA cache_spill=OFF");
    }
    // A search that looks rows up one by one in a large file reads its pages from the mapping, not
    // by a copy into the page cache per page.
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    // The undo record keeps the rows a command changed in temporary tables: in memory they cost the
    // command nothing more than the rows' size, where a temporary file wrote every one of them again
    // at each commit (a kind of 10^5 spots deleted in half the time).
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    impl.likeRuns = detail::registerFunctions(db);
}


}  // namespace

bool writable(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    const uid_t uid = ::geteuid();
    if (uid != 0) {
        if (st.st_uid == uid && !(st.st_mode & S_IWUSR)) return false;
        if (::access(p.c_str(), W_OK) != 0) return false;
    }
    struct statvfs vfs {};
    if (::statvfs(p.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
    return true;
}

// ---- Impl -------------------------------------------------------------------------------------

Database::Impl::~Impl() { closeNow(); }

// Enough for the texts a program runs again and again; more would only hold memory.
constexpr size_t kPreparedLimit = 32;

std::string Database::Impl::preparedKey(char purpose, Dialect dialect, const std::string& jet) {
    std::string key;
    key.reserve(jet.size() + 2);
    key += purpose;
    key += dialect == Dialect::Dao ? 'D' : 'A';
    key += jet;
    return key;
}

// SQLite prepares a statement again by itself when the schema it was made for has changed, from
// this connection or another; the probe's count of such preparations tells that it did.
bool Database::Impl::schemaChanged() {
    if (!schemaProbe) {
        schemaProbe = std::make_unique<Statement>(connection(), "SELECT 1 FROM sqlite_master LIMIT 1");
        schemaChanges = -1;
    }
    {
        ResetOnExit reset{*schemaProbe};
        schemaProbe->step();
    }
    const int changes = sqlite3_stmt_status(schemaProbe->get(), SQLITE_STMTSTATUS_REPREPARE, 0);
    const bool changed = changes != schemaChanges;
    schemaChanges = changes;
    return changed;
}

PreparedQuery* Database::Impl::findPrepared(const std::string& key) {
    connection();
    for (auto it = prepared.begin(); it != prepared.end(); ++it) {
        if (it->key != key) continue;
        if (it != prepared.begin()) prepared.splice(prepared.begin(), prepared, it);
        return &prepared.front();
    }
    return nullptr;
}

PreparedQuery& Database::Impl::keepPrepared(std::string key, TranslatedSql translated, const std::string& sql,
                                            std::vector<Value> lifted) {
    PreparedQuery q;
    if (!lifted.empty()) {
        for (const auto& kept : prepared) {
            if (!kept.statement || kept.sql != sql) continue;
            q.statement = kept.statement;
            q.described = kept.described;
            q.describedAt = kept.describedAt;
            q.columnNames = kept.columnNames;
            q.columnFields = kept.columnFields;
            break;
        }
    }
    q.lifted = std::move(lifted);
    if (!q.statement && translated.boundLikeProbe.empty()) q.statement = std::make_shared<Statement>(connection(), sql);
    q.key = std::move(key);
    q.translated = std::move(translated);
    q.sql = sql;
    prepared.push_front(std::move(q));
    while (prepared.size() > kPreparedLimit) prepared.pop_back();
    return prepared.front();
}

void Database::Impl::forgetPrepared() {
    prepared.clear();
    substringAnswers = {};
    tableDefs.clear();
}

void Database::Impl::closeNow() {
    prepared.clear();
    schemaProbe.reset();
    dataVersionProbe.reset();
    tableDefsProbe.reset();
    tableDefs.clear();
    detail::closeLikeRuns(likeRuns);
    likeRuns = nullptr;
    if (db) {
        if (transactionLevel > 0 && !readOnly) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        transactionLevel = 0;
        undoRecording = false;
        undoLoggedTables.clear();
        sqlite3_close_v2(db);
        db = nullptr;
    }
    useLock.release();
    if (handle) {
        unregisterHandle(handle);
        handle = 0;
    }
}

sqlite3* Database::Impl::connection() const {
    if (!db) throw Error(kInvalidArgument, "the database is closed");
    return db;
}

void Database::Impl::requireWritable() const {
    connection();
    if (readOnly) throw Error(kReadOnly);
}

// ---- Database -----------------------------------------------------------------------------------

Database::Database(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->handle = registerHandle(this);
}

// Recordsets may outlive their database object; they then find the connection closed.
Database::~Database() { impl_->closeNow(); }

std::unique_ptr<Database> Database::create(const fs::path& path, const std::string& locale, int32_t options,
                                           unsigned fileMode) {
    std::error_code ec;
    if (fs::exists(path, ec) || fs::is_symlink(path, ec)) throw Error(kDatabaseExists, path.string());
    // Made here with its mode, empty (which SQLite takes as a new database), so that no byte is
    // ever in a file of SQLite's default mode; its journals copy the file's mode.
    // write-check descriptor: a new database reserved exclusively before the engine writes it
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (made < 0) throw Error(errno == EEXIST ? kDatabaseExists : kDiskIo, path.string());
    ::close(made);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // write-check database: the database layer: the engine writes in place under its rollback journal
    const int rc = sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const int32_t number = impl->db ? detail::jetErrorFor(impl->db, rc, false) : kDiskIo;
        sqlite3_close_v2(impl->db);
        impl->db = nullptr;
        // write-check remove: the new database this call reserved, when the engine cannot open it (thrown)
        fs::remove(path, ec);
        throw Error(number == kFileNotFound ? kDiskIo : number, path.string());
    }
    try {
        configureConnection(*impl);
        detail::exec(impl->db, std::string("BEGIN;") + detail::kMetadataSchema);
        // The password and user parts of the locale text are not kept: SQLite files carry none.
        std::string kept;
        for (size_t start = 0; start < locale.size();) {
            size_t end = locale.find(';', start + 1);
            if (end == std::string::npos) end = locale.size();
            const std::string part = locale.substr(start, end - start);
            const std::string key = text::toLowerAscii(part.substr(part.rfind(';', 0) == 0 ? 1 : 0, 4));
            if (key != "pwd=" && key != "uid=") kept += part;
            start = end;
        }
        const int32_t order =
            text::toLowerAscii(kept).find("langid=0x0411") != std::string::npos ? kJapaneseCollatingOrder : 1033;
        detail::run(impl->db, "INSERT INTO _dao_database(key, value) VALUES('locale', ?), ('collating_order', ?),"
                              " ('options', ?)",
                    {Value::text(kept), Value::integer(order), Value::integer(options)});
        detail::exec(impl->db, "COMMIT");
        detail::takeUseLock(impl->useLock, path, false);
    } catch (...) {
        impl->closeNow();
        // write-check remove: the new database this call made, when its set-up failed (thrown)
        fs::remove(path, ec);
        throw;
    }
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

std::unique_ptr<Database> Database::open(const fs::path& path, bool exclusive, bool readOnly, const std::string&) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw Error(kFileNotFound, path.string());
    // An empty file would pass for an empty SQLite database; it is not one of ours.
    if (fs::file_size(path, ec) == 0) throw Error(kUnrecognisedFormat, path.string());
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->exclusive = exclusive;
    impl->readOnly = readOnly || !writable(path) || !writable(path.has_parent_path() ? path.parent_path() : ".");
    detail::takeUseLock(impl->useLock, path, exclusive);
    const int flags = impl->readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // write-check database: the database layer: the engine writes in place under its rollback journal
    int rc = sqlite3_open_v2(path.c_str(), &impl->db, flags, nullptr);
    try {
        if (rc != SQLITE_OK) detail::throwSqlite(impl->db, rc);
        sqlite3_busy_timeout(impl->db, kBusyTimeoutMs);
        {
            // Reading the schema is what tells an SQLite file from anything else. The probe is
            // finished before the Jet functions replace SQLite's like and glob: SQLite refuses to
            // replace a function while a statement is active, leaving its own.
            Statement probe(impl->db, "SELECT count(*) FROM sqlite_master");
            probe.step();
        }
        configureConnection(*impl);
        impl->attachLinkedTables();
    } catch (const Error& e) {
        impl->closeNow();
        if (e.number() == kDamaged || e.number() == kUnrecognisedFormat || e.number() == kInUse) throw;
        if (e.number() == kSyntaxError || e.number() == kInvalidArgument) throw Error(kUnrecognisedFormat, path.string());
        throw;
    }
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

void Database::close() { impl_->closeNow(); }
void Database::interrupt() {
    if (impl_->db) sqlite3_interrupt(impl_->db);
}
bool Database::isOpen() const { return impl_->db != nullptr; }
const fs::path& Database::path() const { return impl_->path; }
bool Database::updatable() const { return impl_->db && !impl_->readOnly; }
bool Database::exclusive() const { return impl_->exclusive; }
int32_t Database::handle() const { return impl_->handle; }
Dialect Database::dialect() const { return impl_->dialect; }
void Database::setDialect(Dialect d) { impl_->dialect = d; }
int64_t Database::recordsAffected() const { return impl_->recordsAffected; }

Database* Database::fromHandle(int32_t h) {
    std::lock_guard lock(handleMutex);
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : it->second;
}

std::string Database::locale() const {
    if (!impl_->hasMetadata()) return kJapaneseLocale;
    Statement st(impl_->connection(), "SELECT value FROM _dao_database WHERE key = 'locale'");
    return st.step() ? st.columnText(0) : std::string(kJapaneseLocale);
}

int32_t Database::collatingOrder() const {
    if (!impl_->hasMetadata()) return kJapaneseCollatingOrder;
    Statement st(impl_->connection(), "SELECT value FROM _dao_database WHERE key = 'collating_order'");
    return st.step() ? static_cast<int32_t>(st.columnInt(0)) : kJapaneseCollatingOrder;
}

// ---- transactions ----------------------------------------------------------------------------------

void Database::beginTrans() {
    sqlite3* c = impl_->connection();
    // A read-only connection has nothing to protect; holding a read transaction would keep the
    // writer from committing.
    if (!impl_->readOnly) {
        if (impl_->transactionLevel == 0) detail::exec(c, "BEGIN IMMEDIATE");
        else detail::exec(c, "SAVEPOINT dao_level" + std::to_string(impl_->transactionLevel + 1));
    }
    ++impl_->transactionLevel;
}

void Database::commitTrans() {
    sqlite3* c = impl_->connection();
    if (impl_->transactionLevel == 0) throw Error(kNoTransaction);
    if (!impl_->readOnly) {
        if (impl_->transactionLevel == 1) detail::exec(c, "COMMIT");
        else detail::exec(c, "RELEASE dao_level" + std::to_string(impl_->transactionLevel));
    }
    --impl_->transactionLevel;
}

void Database::rollback() {
    sqlite3* c = impl_->connection();
    if (impl_->transactionLevel == 0) throw Error(kNoTransaction);
    if (!impl_->readOnly) {
        if (impl_->transactionLevel == 1) {
            detail::exec(c, "ROLLBACK");
        } else {
            const std::string sp = "dao_level" + std::to_string(impl_->transactionLevel);
            detail::exec(c, "ROLLBACK TO " + sp + "; RELEASE " + sp);
        }
    }
    // Definitions read inside the transaction may hold what it took back.
    impl_->forgetTableDefs();
    --impl_->transactionLevel;
}

int Database::transactionLevel() const { return impl_->transactionLevel; }

}  // namespace dao
