#pragma once
// CMwTable: the base of every table class of the user's spot database. One object stands for one
// table of the open database: it holds that table's definition and, between OpenRecord and
// CloseRecord, one table-type recordset on it, and offers the record and schema steps the table
// classes build on. Every step catches the database layer's errors and answers a result
// (result_codes.h); nothing is thrown out of it.
//
// The table definition is in one of three states: closed (after Create and CloseTable), new (made
// by a table class's CreateTable and not yet appended: fields and indexes collect in it) and open
// (appended, or opened by OpenTable: schema steps go to the database at once).
#include "reclib/record_cursor.h"
#include "reclib/result_codes.h"
#include "reclib/transaction.h"
#include "reclib_export.h"

#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dao {
class Database;
class Recordset;
struct TableDef;
}  // namespace dao

namespace reclib {

class RECLIB_EXPORT CMwTable : public CRecordCursor {
public:
    ~CMwTable() override;
    // A copy would share the database's objects.
    CMwTable(const CMwTable&) = delete;
    CMwTable& operator=(const CMwTable&) = delete;

    // Binds the object to an open database (not owned) with a closed table definition.
    Result Create(dao::Database* database);
    // Closes and frees the recordset and the table definition.
    Result Delete();
    // Opens the table definition by the object's own name, or by another name without changing
    // the object's own.
    Result OpenTable();
    Result OpenTable(const std::string& tableName);
    Result CloseTable();
    // Adds to this database a linked table of this table's name that reads the table of the same
    // name in another database file.
    Result CreateAttachTable(const std::string& otherDatabasePath);

    // The table definition (null before Create); it stays the object's.
    Result GetDaoTableDef(dao::TableDef*& tableDef);

    // Facts of the table definition; on error 0 or an emptied name, and kDataAccessError.
    Result GetFieldNum(int16_t& count);
    Result GetFieldName(int index, std::string& name);
    Result GetFieldType(int index, int16_t& type);
    Result GetFieldType(const std::string& fieldName, int16_t& type);
    // The number of records; 0 (with kOk) when the table cannot be opened.
    Result GetRecordNum(int32_t& count);
    // The field's "Caption" property; a field without one gives an empty text and kDataAccessError.
    Result GetCaption(int index, std::string& caption);
    Result GetCaption(const std::string& fieldName, std::string& caption);

    const std::string& TableName() const { return name_; }

protected:
    explicit CMwTable(std::string name);

    // Starts a new table definition of the object's name (fields and indexes follow, then
    // AppendTableDef); kDataAccessError when no database is bound.
    Result NewTableDef();
    // Appends the new table definition to the database; it is then open.
    Result AppendTableDef();
    // The table's primary index: "PrimaryKey" on one field, ascending, unique and required.
    Result AppendPrimaryKey(const std::string& fieldName);

    // Adds a field; its size follows from the type (Binary and unknown types give kFieldNotCreated,
    // as does any data-access error). The table name is recorded as the field's source only.
    Result CreateField(const std::string& tableName, const std::string& fieldName, int type, int32_t attributes,
                       int required, int allowZeroLength);
    Result DeleteField(const std::string& fieldName);
    Result DeleteTable(const std::string& tableName);
    // Sets the field's "Caption" property, creating it when missing; only on an open definition.
    Result PutCaption(const std::string& fieldName, const std::string& caption);

    // A table-type recordset on the open table definition, for one operation of a table class;
    // the record steps are the cursor's, a written field is cleared to Null first.
    Result OpenRecord() override;
    // A recordset on none of the table's rows, only to append to: opening the whole table reads
    // every row id first, so that each append would cost as much as the table is large.
    Result OpenAppendRecord();
    // A recordset on the one row whose field holds the key, that row current, to read, edit or
    // delete it; kDataAccessError, with nothing open, when no row does. Opening the whole table would read every row
    // id first, so that a step on one row would cost as much as the table is large.
    Result OpenRecordOf(const std::string& fieldName, int32_t key);
    using CRecordCursor::Seek;
    // To the record whose index value equals the key; kDataAccessError when none does.
    Result Seek(int32_t key, const std::string& indexName);

    bool CanAppend() const;
    bool CanUpdate() const;
    dao::Database* Database() const { return database_; }

    using Transaction = DatabaseTransaction;

    // Creates the table in one commit: a new definition, define (its fields and indexes, faults
    // not told), the definition appended, then fill (captions and first rows), whose result is
    // given back. kDataAccessError, with nothing kept, when the definition cannot be made or added.
    template <class Define, class Fill>
    Result CreateTableWith(Define define, Fill fill) {
        return guarded([&] {
            Transaction transaction(Database());
            if (NewTableDef() != kOk) return kDataAccessError;
            define();
            if (AppendTableDef() != kOk) return kDataAccessError;
            const Result rows = fill();
            transaction.Commit();
            return rows;
        });
    }

private:
    struct Definition;
    // Reloads an open definition from the database after a schema change.
    void Reload();

    dao::Database* database_ = nullptr;
    std::unique_ptr<Definition> definition_;
    std::string name_;
};

}  // namespace reclib
