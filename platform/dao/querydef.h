#pragma once
// Stored queries: a name and Jet SQL text kept in the file as given (callers parse it back),
// checked when it is set and translated each time it runs. A definition without a name is
// temporary and never stored.
#include "torvekdao_export.h"
#include "platform/dao/database.h"
#include "platform/dao/schema.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {

class TORVEKDAO_EXPORT QueryDef {
public:
    const std::string& name() const { return name_; }
    const std::string& sql() const { return sql_; }
    bool temporary() const { return name_.empty(); }
    bool stored() const { return stored_; }
    // Checks the text against the database (3075 syntax, 3078 unknown table, 3061 unknown
    // column); a refused text raises and leaves the previous one. A stored query's text is
    // written into the file at once; when that write fails (a full disk) it raises, and a text the
    // connection was given before (setConnectionSql) stays the one it runs.
    void setSql(const std::string& sql);
    // The same check, but a stored query's new text is kept by this connection only and never
    // written: for the working texts a program sets before each pass (a list's kinds and sort, a
    // search), so that reading the records never writes to the file. Opened by name again on this
    // connection, the query has that text; the file and other connections keep theirs.
    void setConnectionSql(const std::string& sql);

    std::unique_ptr<Recordset> openRecordset(int32_t type = kOpenDynaset, int32_t options = 0,
                                             const std::vector<Value>& parameters = {});
    // Action queries run with fail-on-error.
    int64_t execute(int32_t options = kFailOnError, const std::vector<Value>& parameters = {});
    // The columns of the result, as a recordset would describe them.
    std::vector<FieldInfo> fields();

private:
    friend class Database;
    QueryDef(Database* owner, std::shared_ptr<Database::Impl> db, std::string name, std::string sql, bool stored)
        : owner_(owner), db_(std::move(db)), name_(std::move(name)), sql_(std::move(sql)), stored_(stored) {}
    // The owner is only reached while the connection is open, which it is no longer once the
    // owner has been destroyed.
    Database* owner_;
    std::shared_ptr<Database::Impl> db_;
    std::string name_;
    std::string sql_;
    bool stored_ = false;
};

// The stored text of a query: an exact name first, then one differing only in ASCII case.
std::optional<std::string> findQuerySql(const Database::Impl& db, const std::string& name);

}  // namespace dao
