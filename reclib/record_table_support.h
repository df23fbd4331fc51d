#pragma once
// What the spot and object tables share: their field lists, the clock reading they stamp rows with,
// variant reads that take Null as 0, writing a record's links and making the spot object of a row
// (namespace support, for the library's own use; the spot and object queries make theirs the same
// way), and their common base CLinkedRecordTable with the row steps of a table whose rows carry a
// select_flag and links under a record kind.
#include "reclib/mw_table.h"
#include "reclib/result_codes.h"

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/dao/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace dao {
class Database;
}

namespace reclib {

class CAttribTable;
class CLinkTable;
class CRecordCursor;
class CLinkRecordQuery;
class CMwdbSpotObject;

namespace support {

struct TableField {
    std::string name;
    int type;
    int32_t attributes;
    bool required;
    bool zeroLength;
    std::string caption;
};

// A numbered column's name: numbered("text", 0) is "text1".
std::string numbered(const char* name, int index);

// The current local date and time, to the second, from the suite's clock.
com::Variant localNow();

bool isText(const com::Variant& v);
// Null and values that do not convert read as 0.
int32_t longOf(const com::Variant& v);
com::DATE dateOf(const com::Variant& v);
com::CY currencyOf(const com::Variant& v);

// The id column of the row the recordset appended last (after its Update); the recordset is left
// on that row.
Result appendedId(CRecordCursor& cursor, const char* idField, int32_t& id);

// Gives a record the links of a hyperlink array (an array of variants, or of texts; Null gives
// none; any other value is refused with kDataAccessError and writes nothing): an element that is
// an array of 32-bit integers {table, record} links to that record, any other element is a text
// link. The record's text links become exactly the array's texts; its record
// links stay as they are (a title included), and one already there, titled or not, is not added
// again, so writing the same array twice changes nothing. Links that other records hold stay.
Result writeLinks(dao::Database& db, CLinkTable& links, int32_t table, int32_t record, const com::Variant& array);

// The columns of the current row by name: a column's value (Empty when it cannot be read) and,
// where the reader knows a quicker way, its text or its being Null without the variant.
class ColumnReader {
public:
    using ByName = std::function<com::Variant(const std::string&)>;
    // True, with the text, when the column reads as text; false otherwise.
    using TextByName = std::function<bool(const std::string&, std::string&)>;
    // True when the column is Null.
    using NullByName = std::function<bool(const std::string&)>;

    // A reader of values only: texts and Nulls are told by the values.
    template <class F>
        requires std::is_invocable_r_v<com::Variant, const F&, const std::string&>
    ColumnReader(F byName) : byName_(std::move(byName)) {}
    ColumnReader(ByName byName, TextByName textByName, NullByName nullByName = {})
        : byName_(std::move(byName)), textByName_(std::move(textByName)), nullByName_(std::move(nullByName)) {}

    com::Variant operator()(const std::string& name) const { return byName_(name); }
    bool text(const std::string& name, std::string& text) const;
    // True when the reader knows the column to be Null without reading it; false when it is not
    // or the reader cannot tell (the value then says).
    bool knownNull(const std::string& name) const { return nullByName_ && nullByName_(name); }

private:
    ByName byName_;
    TextByName textByName_;
    NullByName nullByName_;
};

// What the spot objects of many rows of one result share, looked up once for all of them instead
// of once a row: the spot object class, each kind's icon and, for the full detail, the text links
// of the table's records. It holds only while the kinds, icons and links do not change, that is
// for one pass over a result.
class SpotRowBatch {
public:
    SpotRowBatch();
    ~SpotRowBatch();
    SpotRowBatch(const SpotRowBatch&) = delete;
    SpotRowBatch& operator=(const SpotRowBatch&) = delete;
    struct State;
    std::unique_ptr<State> state;
};

// The columns spotRecordOfSpotRow reads at brief detail (full detail reads more of them).
const std::vector<std::string>& briefSpotColumns();
// The record of a spot row (detail 1 full, else brief) that spotObjectOfSpotRow makes its spot
// object from; the record is cleared first.
void spotRecordOfSpotRow(const ColumnReader& column, int detail, CAttribTable* kinds, CLinkRecordQuery* links,
                         CMwdbSpotObject& record, SpotRowBatch* batch = nullptr);
// The spot object of a spot row (detail 1 full, else brief). The kind's icon picture and label
// offsets come from kinds when it is given (none without); the full detail's hyperlinks from links
// when it is given. Null and kDataAccessError when the spot object cannot be made. With a batch the
// class, icons and links are taken from it (and looked up into it at their first use).
Result spotObjectOfSpotRow(const ColumnReader& column, int detail, CAttribTable* kinds, CLinkRecordQuery* links,
                           com::Ptr<com::IDispatch>& spotObject, SpotRowBatch* batch = nullptr);
// The spot object of an object row: its drawing object restored from object_data and filled in.
// Null and kDataAccessError for object_data that is Null, damaged or of another class.
Result spotObjectOfObjectRow(const ColumnReader& column, int detail, CLinkRecordQuery* links,
                             com::Ptr<com::IDispatch>& spotObject);

}  // namespace support

// A table keyed by a counter id under index "PrimaryKey", with a select_flag column, whose rows
// hold links in table link under one record kind (kSpotRecord, kObjectRecord).
class RECLIB_EXPORT CLinkedRecordTable : public CMwTable {
public:
    // The connection's link table and link record query (not owned; null until set).
    void SetLinkTable(CLinkTable* links) { links_ = links; }
    void SetLinkRecordQuery(CLinkRecordQuery* query) { linkQuery_ = query; }

    bool IsExist(int32_t id);
    // A new spot object of the row; kDataAccessError (and null) for a missing row or when the spot
    // object cannot be made.
    Result GetRecordInfo(int32_t id, int detail, com::Ptr<com::IDispatch>& spotObject);
    Result GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject);
    // The table with its fields, captions and index "PrimaryKey" on the id field.
    Result CreateTable();
    // Deletes the row and every link in which it takes part; kDataAccessError for a missing row.
    Result DeleteRecord(int32_t id);
    // Deletes the rows of the ids (an id with no row is passed over) and every link in which they
    // take part, within the caller's transaction, kDeleteBatch rows at a time by their keys. After
    // each batch `step`, when given, hears how many ids are done; false stops there, what was
    // deleted left for the caller to roll back. Answers the ids done. Unlike the other steps it lets
    // a write fault through (dao::Error, with the system's reason), for the caller to roll back and
    // tell the user why.
    using StepDone = std::function<bool(size_t done)>;
    size_t DeleteRecords(const std::vector<int32_t>& ids, const StepDone& step = {});
    // Puts back the rows of the ids that the connection's undo record holds as deleted (with the
    // links in which they took part, all with their keys) and sets `changes` ("column = ?, ...",
    // bound to `values`) on them, batch by batch as DeleteRecords deletes; their deletions leave the
    // record and the change, with the rows' update_date stamped now as a write stamps it, joins it. An id whose row the record does not hold is passed over.
    // Answers the ids done, and lets a write fault through as DeleteRecords does.
    size_t RestoreDeletedRecords(const std::vector<int32_t>& ids, const std::string& changes,
                                 const std::vector<dao::Value>& values, const StepDone& step = {});
    static constexpr size_t kDeleteBatch = 256;
    Result ResetSelectFlag();
    Result SetSelectFlag(int32_t id, int flag);

protected:
    // fields: the table's columns, the id field (a counter) among them.
    CLinkedRecordTable(std::string table, int32_t recordKind, const char* idField,
                       std::vector<support::TableField> fields);
    ~CLinkedRecordTable() = default;

    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();

    // The id of the row at the position; 0 and kDataAccessError when there is none.
    Result GetRowID(uint32_t position, int32_t& id);
    // The current row as a spot object of the detail.
    virtual Result GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) = 0;

    // Opens the table on the row to write: a new one (AddNew) or row id (Seek, Edit); r takes the
    // first failure. False, with the table closed, when there is nothing to write: r is then kOk
    // when the table takes no new rows (nothing written) and kDataAccessError when it takes no edits.
    bool BeginWrite(bool isNew, int32_t id, Result& r);
    // Saves the row opened by BeginWrite, reads a new row's id into id, writes the record's links
    // (full detail) and commits; the first failure is given back with the transaction left open.
    Result EndWrite(Result r, bool isNew, int32_t& id, int detail, const CMwdbSpotObject& rec,
                    Transaction& transaction);

    CLinkTable* links_ = nullptr;
    CLinkRecordQuery* linkQuery_ = nullptr;

private:
    Result SetFlags(bool onlyOne, int32_t id, bool flag);

    // The condition of the links in which a batch of rows (bound twice, as DeleteRecords binds
    // them) takes part.
    std::string LinksOfBatch() const;

    int32_t recordKind_;
    const char* idField_;
    std::vector<support::TableField> fields_;
};

}  // namespace reclib
