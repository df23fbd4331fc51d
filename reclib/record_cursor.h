#pragma once
// CRecordCursor: the record steps the table and query bases share over one recordset that lives
// between OpenRecord and CloseRecord: moving, positioning, reading and writing fields, adding and
// deleting records. How the recordset is opened (a table-type recordset on a table, a dynaset on
// a query definition) is the subclass's; so is whether a written field is cleared to Null first.
// Every step catches the database layer's errors and answers a result (result_codes.h).
#include "reclib/result_codes.h"
#include "reclib_export.h"

#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dao {
class Recordset;
}

namespace reclib {

class RECLIB_EXPORT CRecordCursor {
public:
    CRecordCursor(const CRecordCursor&) = delete;
    CRecordCursor& operator=(const CRecordCursor&) = delete;

    // The open recordset (null outside OpenRecord ... CloseRecord); it stays the object's.
    Result GetDaoRecordset(dao::Recordset*& recordset);
    // The field of the current record; the variant is cleared first.
    Result GetFieldData(int index, com::Variant& value);
    Result GetFieldData(const std::string& fieldName, com::Variant& value);

protected:
    enum class FieldWrite { Direct, NullFirst };
    explicit CRecordCursor(FieldWrite write);
    virtual ~CRecordCursor();

    // Opens the subclass's recordset for one operation, closing one still open.
    virtual Result OpenRecord() = 0;
    Result CloseRecord();
    Result MoveFirst();
    Result MoveNext();
    Result MoveLast();
    Result AddNew();
    Result Edit();
    Result Update();
    // To the record at a position (0 the first); at or past the end leaves no current record.
    // Always kOk.
    Result Seek(uint32_t position);
    // Writes the field of the record being added or edited.
    Result SetFieldData(int index, const com::VARIANT& value);
    Result SetFieldData(const std::string& fieldName, const com::VARIANT& value);
    // Deletes the record at the position with a recordset of its own; kDataAccessError when the
    // recordset cannot be written or has no record there.
    Result DeleteRecord(int position);
    // True when the recordset has a current record.
    bool HasCurrentRecord() const;
    // The record count, reached by moving to the last record (a dynaset knows its exact count only
    // then); the recordset is closed afterwards. 0 (with kOk) when the recordset cannot be opened.
    Result CountRecords(int32_t& count);

    std::unique_ptr<dao::Recordset> recordset_;

private:
    FieldWrite write_;
};

}  // namespace reclib
