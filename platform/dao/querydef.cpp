/*
 * Looks up, stores and runs named queries, whose text comes from the file's _dao_queries table or
 * from a set of texts that belongs to the connection. The connection's text takes precedence over
 * the file's, so code that writes or deletes a row also erases the entry of that name. A QueryDef
 * carries its own copy of the text and passes it to the owning database to run. Action statements
 * are translated once and then kept prepared under a key, while table and index statements go to
 * the schema methods.
 */
#include "platform/dao/querydef.h"

#include "platform/dao/database_impl.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/recordset.h"

namespace dao {
using detail::quoteName;
using detail::Statement;

std::optional<std::string> findQuerySql(const Database::Impl& db, const std::string& name) {
    if (const auto own = db.readOnlyQueryTexts.find(name); own != db.readOnlyQueryTexts.end()) return own->second;
    // The map's own lookup is case-sensitive, so a scan follows it. sqlite3_stricmp folds ASCII
    // letters alone, as the NOCASE query on the table below does, so both sources agree on which
    // names are the same.
    for (const auto& [ownName, sql] : db.readOnlyQueryTexts)
        if (sqlite3_stricmp(ownName.c_str(), name.c_str()) == 0) return sql;
    Database::Impl::NameAnswers* kept = db.keptNameAnswers(name);
    // This is consulted after the connection's texts, so a text given through setConnectionSql
    // takes effect at once, even when the file's text was kept earlier.
    if (kept && kept->querySql) return *kept->querySql;
    const auto answer = [&](std::optional<std::string> sql) {
        if (kept) kept->querySql = sql;
        return sql;
    };
    if (!db.hasMetadata()) return answer(std::nullopt);
    Statement exact(db.connection(), "SELECT sql FROM _dao_queries WHERE name = ?");
    exact.bindText(1, name);
    if (exact.step()) return answer(exact.columnText(0));
    Statement loose(db.connection(), "SELECT sql FROM _dao_queries WHERE name = ? COLLATE NOCASE ORDER BY name LIMIT 1");
    loose.bindText(1, name);
    if (loose.step()) return answer(loose.columnText(0));
    return answer(std::nullopt);
}

namespace {

// Whether the text translates and, for statements SQLite runs, prepares against this file.
void checkSql(Database::Impl& db, const std::string& sql) {
    TranslatedSql t = translateJetSql(sql, db.dialect);
    // The statement is a temporary, compiled and destroyed without a step, so checking an action
    // query changes no row. Table and index statements are accepted once they translate.
    if (t.kind == TranslatedSql::Select || t.kind == TranslatedSql::Action) Statement(db.connection(), t.sql);
}

}  // namespace

// ---- Database: statements and stored queries ----------------------------------------------------

int64_t Database::execute(const std::string& sql, int32_t options, const std::vector<Value>& parameters) {
    Impl& d = *impl_;
    sqlite3* c = d.connection();
    std::string text = sql;
    // Text without a blank, tab or line break is first tried as the name of a stored query. When
    // no query has that name it goes on to the translator as it stands.
    if (sql.find_first_of(" \t\r\n") == std::string::npos) {
        if (auto q = findQuerySql(d, sql)) text = *q;
    }
    d.recordsAffected = 0;
    const bool dropRefused = !(options & kFailOnError);
    std::string key = Impl::preparedKey(dropRefused ? 'I' : 'F', d.dialect, text);
    PreparedQuery* q = d.findPrepared(key);
    if (!q) {
        TranslatedSql t = translateJetSql(text, d.dialect);
        // Table and index statements return here before anything is kept, so they are translated
        // on each call and leave recordsAffected at 0.
        switch (t.kind) {
        case TranslatedSql::Select: throw Error(kSelectExecuted);
        case TranslatedSql::CreateTable: appendTableDef(t.table); return 0;
        case TranslatedSql::CreateIndex: appendIndex(t.targetTable, t.index); return 0;
        case TranslatedSql::DropTable: deleteTableDef(t.targetTable); return 0;
        case TranslatedSql::DropIndex: deleteIndex(t.targetTable, t.index.name); return 0;
        case TranslatedSql::Action: break;
        }
        d.requireWritable();
        std::string run = t.sql;
        // Without fail-on-error Jet drops the rows a rule refuses and carries on with the rest.
        if (dropRefused && t.insertOrUpdate) {
            // The prefix is seven characters with its blank, so "INSERT INTO t" becomes "INSERT OR
            // IGNORE INTO t".
            if (run.rfind("INSERT ", 0) == 0) run = "INSERT OR IGNORE " + run.substr(7);
            else if (run.rfind("UPDATE ", 0) == 0) run = "UPDATE OR IGNORE " + run.substr(7);
        }
        q = &d.keepPrepared(std::move(key), std::move(t), run);
    }
    // A statement found already prepared skipped the check in the branch above, so it is made here
    // for both paths.
    d.requireWritable();
    detail::Statement& st = q->ready(c);
    // The statement outlives this call, and SQLite refuses new bindings on one that has been
    // stepped and not reset. The guard resets it on a throw as well.
    ResetOnExit reset{st};
    st.bindAll(parameters);
    while (st.step()) {
    }
    d.recordsAffected = sqlite3_changes64(c);
    return d.recordsAffected;
}

std::vector<std::string> Database::queryNames() const {
    std::vector<std::string> names;
    if (!impl_->hasMetadata()) return names;
    Statement st(impl_->connection(), "SELECT name FROM _dao_queries ORDER BY name COLLATE BINARY");
    while (st.step()) names.push_back(st.columnText(0));
    return names;
}

bool Database::hasQuery(const std::string& name) const {
    if (!impl_->hasMetadata()) return false;
    Statement st(impl_->connection(), "SELECT 1 FROM _dao_queries WHERE name = ?");
    st.bindText(1, name);
    return st.step();
}

// The text is checked while the query is still unstored, so a refused text leaves no row behind.
// Empty text skips the check, and a named query may be stored without text; running it then raises
// kSyntaxError.
std::unique_ptr<QueryDef> Database::createQueryDef(const std::string& name, const std::string& sql) {
    impl_->connection();
    std::unique_ptr<QueryDef> q(new QueryDef(this, impl_, name, {}, false));
    if (!sql.empty()) q->setSql(sql);
    if (!name.empty()) appendQueryDef(*q);
    return q;
}

std::unique_ptr<QueryDef> Database::queryDef(const std::string& name) {
    if (!hasQuery(name)) throw Error(kItemNotFound, name);
    // The connection's text wins over the file's here too, so a query opened again by name shows
    // what setConnectionSql gave it.
    if (const auto kept = impl_->readOnlyQueryTexts.find(name); kept != impl_->readOnlyQueryTexts.end())
        return std::unique_ptr<QueryDef>(new QueryDef(this, impl_, name, kept->second, true));
    Statement st(impl_->connection(), "SELECT sql FROM _dao_queries WHERE name = ?");
    st.bindText(1, name);
    st.step();
    return std::unique_ptr<QueryDef>(new QueryDef(this, impl_, name, st.columnText(0), true));
}

void Database::appendQueryDef(QueryDef& def) {
    impl_->ensureMetadata();
    if (def.name_.empty() || def.stored_) throw Error(kInvalidArgument, "a temporary or stored query");
    // Queries and tables share one set of names, so a table's name is refused as well.
    if (hasQuery(def.name_) || hasTable(def.name_)) throw Error(kObjectExists, def.name_);
    detail::run(impl_->db, "INSERT INTO _dao_queries(name, sql) VALUES(?, ?)",
                {Value::text(def.name_), Value::text(def.sql_)});
    impl_->readOnlyQueryTexts.erase(def.name_);
    def.stored_ = true;
}

void Database::deleteQueryDef(const std::string& name) {
    impl_->requireWritable();
    if (!hasQuery(name)) throw Error(kItemNotFound, name);
    // The connection's text has to go with the row, since findQuerySql looks there first and would
    // still find the deleted query.
    detail::run(impl_->db, "DELETE FROM _dao_queries WHERE name = ?", {Value::text(name)});
    impl_->readOnlyQueryTexts.erase(name);
}

// ---- QueryDef --------------------------------------------------------------------------------------

void QueryDef::setSql(const std::string& sql) {
    checkSql(*db_, sql);
    if (stored_ && db_->readOnly) {
        // A file opened for reading keeps its definitions; the connection's lists still change.
        db_->readOnlyQueryTexts[name_] = sql;
    } else if (stored_) {
        // Setting the file's own text again updates no row, yet still drops a text given by
        // setConnectionSql, which returns the query to what the file holds.
        db_->requireWritable();
        // A text set again as it stands writes nothing: the file, and what the connection keeps
        // of it, stay as they were (a list query is set before every pass over it).
        detail::run(db_->connection(), "UPDATE _dao_queries SET sql = ?1 WHERE name = ?2 AND sql <> ?1",
                    {Value::text(sql), Value::text(name_)});
        // Only once the file holds the text: a write the disk refuses leaves the connection the text
        // it was given (setConnectionSql), never the file's older one.
        db_->readOnlyQueryTexts.erase(name_);
    }
    // This is reached after the check and the write have succeeded, so a failure in either leaves
    // the object with its previous text.
    sql_ = sql;
}

void QueryDef::setConnectionSql(const std::string& sql) {
    checkSql(*db_, sql);
    // Other QueryDef objects already open under this name keep their own copy and do not see the
    // change.
    if (stored_) db_->readOnlyQueryTexts[name_] = sql;
    sql_ = sql;
}

std::unique_ptr<Recordset> QueryDef::openRecordset(int32_t type, int32_t options, const std::vector<Value>& parameters) {
    // The owner is a raw pointer, so the connection is checked before it is followed.
    db_->connection();
    if (sql_.empty()) throw Error(kSyntaxError, "the query has no text");
    return owner_->openRecordset(sql_, type, options, parameters);
}

int64_t QueryDef::execute(int32_t options, const std::vector<Value>& parameters) {
    db_->connection();
    if (sql_.empty()) throw Error(kSyntaxError, "the query has no text");
    // Fail-on-error is forced whatever the caller passes, so a refused row raises an error instead
    // of being dropped.
    return owner_->execute(sql_, options | kFailOnError, parameters);
}

std::vector<FieldInfo> QueryDef::fields() {
    // The query is really opened, without parameters, to learn its columns. The descriptions are
    // copied because the recordset ends with this call.
    auto rs = openRecordset(kOpenDynaset, kReadOnlyRecordset);
    std::vector<FieldInfo> out;
    for (int i = 0; i < rs->fieldCount(); ++i) out.push_back(rs->field(i));
    return out;
}

}  // namespace dao
