#pragma once
// The state behind a Database, shared by the layer's sources.
#include "platform/dao/database.h"
#include "platform/dao/sqlite_util.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dao {

struct Database::Impl {
    sqlite3* db = nullptr;
    std::filesystem::path path;
    int lockFd = -1;
    bool readOnly = false;
    bool exclusive = false;
    int32_t handle = 0;
    int transactionLevel = 0;
    Dialect dialect = Dialect::Dao;
    int64_t recordsAffected = 0;
    int attachedCount = 0;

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
    TableDef loadTableDef(const std::string& name) const;        // 3265 when there is none
};

namespace detail {
// The SQL column definition of a field inside CREATE TABLE (the field's rules as named constraints).
std::string columnDefinition(const FieldInfo& field, bool rowidAlias, bool indexRequired);
// The DAO type a column declared by another SQLite program is read as.
FieldInfo fieldFromDeclaredType(const std::string& name, const std::string& declared);
// ";DATABASE=<path>;" -> path (empty when absent).
std::string connectDatabasePath(const std::string& connect);
void registerFunctions(sqlite3* db);
// Jet's operators (+ - * / integer division, Mod, &, unary -) as the functions the translated texts call.
void registerOperators(sqlite3* db);
}  // namespace detail

}  // namespace dao
