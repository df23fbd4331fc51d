#pragma once
// CMwQuery: the base of every query class of the user's spot database. One object stands for one
// query definition of the open database (a stored query under a fixed or a user's name, or a
// temporary one that is never stored), opens a dynaset on it for each read, and keeps a search
// term: a Jet condition built field by field, which the search and user queries put into their
// WHERE clauses. Every step catches the database layer's errors and answers a result
// (result_codes.h); nothing is thrown out of it.
//
// Search term conditions, with the field as the caller gives it ("spot.name"):
//   text      1 begins with  ((f) Like "v*")        2 contains  ((f) Like "*v*")
//             3 equals       ((f) Like "v")         4 ends with ((f) Like "*v")
//   number    1 ((f) Between a And b)  2 ((f)=a)  3 ((f)!=a)  4 ((f)>a)  5 ((f)<a)  6 ((f)>=a)  7 ((f)<=a)
//   currency  the number patterns with the amounts as plain text ("12.5", "-3", no grouping)
//   date      whole days, written #m/d/yyyy h:m:s#: 1 ((f) Between #start of a# And #end of b#),
//             2 the same from the start to the end of a, 3 (NOT (the pattern of 2)),
//             4 ((f) > #end of a#)  5 ((f) < #start of a#)  6 ((f) >= #start of a#)  7 ((f) <= #end of a#)
//   joins     1 " AND c"  2 " OR c"  3 " AND (NOT c)"  4 " OR (NOT c)"
// The text value is one Jet text literal with its quotes doubled; its * and ? stay pattern
// characters. A code outside these lists writes nothing. The joined term gets no parentheses of
// its own: Jet's precedence (AND before OR) reads it.
#include "reclib/record_cursor.h"
#include "reclib/result_codes.h"
#include "reclib_export.h"

#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dao {
class Database;
class QueryDef;
class Recordset;
}  // namespace dao

namespace reclib {

class RECLIB_EXPORT CMwQuery : public CRecordCursor {
public:
    CMwQuery();
    ~CMwQuery() override;

    // Binds the object to an open database (not owned), with no query definition yet.
    Result Create(dao::Database* database);
    // Makes a new definition without SQL: with a name, after deleting the stored query of exactly
    // that name (letter case counts), to be stored by Append; with null, a temporary one.
    Result CreateQuery(const char* name);
    // Opens the stored query of the object's query name, or of a new query name.
    Result OpenQuery();
    Result OpenQuery(const std::string& name);
    Result CloseQuery();
    Result DeleteQuery(const std::string& name);
    // Frees the recordset and the definition and lets go of the database (Create binds again).
    Result Delete();
    // The definition (null when none is bound); it stays the object's.
    Result GetDaoQueryDef(dao::QueryDef*& queryDef);
    Result GetSQL(std::string& sql);

    // The columns of the definition's result; on error 0 or an emptied name, and kDataAccessError.
    Result GetFieldNum(int16_t& count);
    Result GetFieldName(int index, std::string& name);
    Result GetFieldType(int index, int16_t& type);
    // The number of records the definition gives; 0 (with kOk) when its SQL cannot be opened.
    Result GetRecordNum(int32_t& count);
    // Deletes the record at a position of the result (0 the first); kDataAccessError when the
    // result cannot be written or has no record there.
    using CRecordCursor::DeleteRecord;

    // --- search term ---------------------------------------------------------------------
    Result ResetSearchTerm();
    // The term becomes the condition (or, with a raw text, that text unchanged).
    Result SetSearchTerm(const std::string& field, int code, const std::string& value);
    Result SetSearchTerm(const std::string& field, int code, int32_t from, int32_t to);
    Result SetSearchTerm(const std::string& field, int code, const com::Date& from, const com::Date& to);
    Result SetSearchTerm(const std::string& field, int code, const com::CY& from, const com::CY& to);
    Result SetSearchTerm(const std::string& text);
    // Appends the condition with a join; a join outside 1 to 4 appends nothing, a code outside
    // the condition's list appends the join around an empty condition.
    Result AddSearchTerm(int join, const std::string& field, int code, const std::string& value);
    Result AddSearchTerm(int join, const std::string& field, int code, int32_t from, int32_t to);
    Result AddSearchTerm(int join, const std::string& field, int code, const com::Date& from, const com::Date& to);
    Result AddSearchTerm(int join, const std::string& field, int code, const com::CY& from, const com::CY& to);
    // Appends " AND (text)".
    Result AddSearchTerm(const std::string& text);
    // Writes the condition into out, leaving the term alone (and out, for a code outside the list).
    Result GetSearchTerm(std::string* out, const std::string& field, int code, const std::string& value);
    Result GetSearchTerm(std::string* out, const std::string& field, int code, int32_t from, int32_t to);
    Result GetSearchTerm(std::string* out, const std::string& field, int code, const com::Date& from,
                         const com::Date& to);
    Result GetSearchTerm(std::string* out, const std::string& field, int code, const com::CY& from,
                         const com::CY& to);
    const std::string& SearchTerm() const { return searchTerm_; }

    // The lowest and highest value of a column of a table (field "column" or "table.column").
    // Replaces the definition's SQL, so callers use a temporary definition. No rows, or a Null
    // value, gives 0; a name that is not a column of that table gives kDataAccessError.
    Result GetFieldRange(const std::string& table, const std::string& field, int32_t& low, int32_t& high);
    Result GetFieldRange(const std::string& table, const std::string& field, com::Date& low, com::Date& high);
    Result GetFieldRange(const std::string& table, const std::string& field, com::CY& low, com::CY& high);

    const std::string& QueryName() const { return queryName_; }

protected:
    explicit CMwQuery(std::string queryName);

    // Gives the definition new SQL; a text the database refuses gives kDataAccessError and leaves
    // the previous one.
    Result SetSQL(const std::string& sql);
    // The same for a working text set before each pass (a list's kinds and sort, a search): a
    // stored query keeps it in this connection only, so that listing never writes to the file
    // (a full disk, a file another program reads).
    Result SetWorkSQL(const std::string& sql);
    // The same for a search result's text, which the next open of the file finds again: written
    // into the file when it takes it, else (a full disk) kept by this connection, so that the
    // search still works.
    Result SetSearchSQL(const std::string& sql);
    // Stores a definition made by CreateQuery with a name.
    Result Append();
    // Stores a new query of the name with the SQL, replacing one of exactly that name in the same
    // transaction, and closes the definition; a refused SQL (checked first) or an empty name gives
    // kDataAccessError and leaves the stored queries as they were.
    Result StoreNewQuery(const std::string& name, const std::string& sql);
    // Opens the stored query of exactly that name (making it the object's query name), gives it
    // the SQL and closes it; a name that is not stored, or a refused SQL, changes nothing and gives
    // kDataAccessError.
    Result RewriteStoredQuery(const std::string& name, const std::string& sql);
    // Runs the definition as an action query that changes nothing when any row fails.
    Result Execute();

    // A dynaset on the definition, for one operation; the record steps are the cursor's.
    Result OpenRecord() override;
    // A read-only copy of the definition's rows, read in one statement: for a pass that reads every
    // row once (a dynaset fetches each row by itself).
    Result OpenSnapshot();

    // The definition's SQL becomes "SELECT field FROM table ORDER BY field" (DESC when descending
    // is 1). Table and field must name a table of the database and one of its columns.
    Result SortQuery(const std::string& table, const std::string& field, int descending);
    // Whether the field names a column of the table: "column" or "table.column".
    bool IsColumnOf(const std::string& table, const std::string& field) const;

    dao::Database* Database() const { return database_; }
    bool IsBound() const { return queryDef_ != nullptr; }

private:
    template <class Value>
    Result FieldRange(const std::string& table, const std::string& field, Value& low, Value& high);

    dao::Database* database_ = nullptr;
    std::unique_ptr<dao::QueryDef> queryDef_;
    // The name a definition made by CreateQuery is stored under by Append (empty: temporary).
    std::string pendingName_;
    std::string queryName_;
    std::string searchTerm_;
};

}  // namespace reclib
