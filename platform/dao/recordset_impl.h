#pragma once
// The state behind a Recordset. Internal to the database layer.
#include "platform/dao/database_impl.h"
#include "platform/dao/recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dao {

struct Recordset::Impl {
    std::shared_ptr<Database::Impl> db;
    int32_t type = kOpenDynaset;
    int32_t options = 0;
    bool open = true;
    std::vector<FieldInfo> fields;

    // Keyed recordsets know their rows by the base table's row ids and read values live;
    // the others hold a copy of their rows.
    bool keyed = false;
    std::string baseTable;                 // where changes go ("" = none)
    std::vector<std::string> baseColumns;  // per field, its column in the base table
    std::vector<int64_t> keys;
    std::vector<std::vector<Value>> rows;
    bool updatable = false;

    int64_t pos = 0;            // -1 before the first row, count() after the last
    bool afterDelete = false;   // the current row was deleted: no current record until a move

    int32_t editMode = kEditNone;
    std::vector<Value> buffer;
    std::vector<bool> dirty;
    int64_t editKey = 0;
    Bookmark lastModified;

    std::string index;
    std::vector<IndexField> indexFields;
    bool noMatch = false;

    // A keyed recordset reads its rows a block of positions at a time, one statement for the
    // block, as Jet fills its cache of a dynaset's rows: the block's values stand until the
    // recordset moves out of it, this connection changes a row (its count of changes moves) or
    // the recordset itself edits. Other connections' commits show from the next block read.
    static constexpr int64_t kBlock = 64;
    mutable std::unique_ptr<detail::Statement> readRow;
    mutable std::unordered_map<int64_t, std::vector<Value>> block;
    mutable int64_t blockChanges = -1;

    // A row reader's own statement while rows remain to be read (openRowReader): moving past the
    // last row read reads the next one.
    std::unique_ptr<detail::Statement> pending;
    void readPending();
    // The table's row ids in `orderBy`'s order as the keys (a table-type recordset and its index).
    void loadKeys(const std::string& orderBy);

    int64_t count() const { return keyed ? static_cast<int64_t>(keys.size()) : static_cast<int64_t>(rows.size()); }
    sqlite3* connection() const;
    void requireCurrent() const;
    const std::vector<Value>& currentRow() const;
    void invalidate() { block.clear(); }
    int64_t positionOfKey(int64_t key) const;
};

}  // namespace dao
