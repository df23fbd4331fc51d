#pragma once
// CRecordQuery: what the spot and object queries share over the current result of their query:
// the readers of a field at a position, the lock flag written through the dynaset, the position
// of a record by its id, the rows for a list control and the result as spot objects. Positions
// count from 0 in the order of the query's current result.
//
// The readers keep the old contract of answering kOk even when nothing could be read: the value
// then reads 0 (a text is left as it was). What writes or finds nothing says so with
// kDataAccessError.
#include "reclib/mw_query.h"

#include "platform/com/dispatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace reclib {

namespace support {
class ColumnReader;
}

class RECLIB_EXPORT CRecordQuery : public CMwQuery {
public:
    // Takes the spot objects of a pass one at a time; false ends the pass.
    using SpotObjectVisitor = std::function<bool(com::Ptr<com::IDispatch>)>;
    // Every row of a result as a list shows it: id, name (empty unless text), kind or object type,
    // lock flag (-1 true).
    struct ListRowData {
        std::vector<int32_t> ids;
        std::vector<std::string> names;
        std::vector<int32_t> kinds;
        std::vector<int> lockFlags;
    };
    // name, when the column at the position holds text; otherwise name is left as it was.
    Result GetName(uint32_t position, std::string& name);
    // lock_flag at the position: 0 for false, -1 for true.
    Result GetLockFlag(uint32_t position, int& flag);
    // create_date and update_date at the position, as OLE date numbers.
    Result GetCreateDate(uint32_t position, double& date);
    Result GetUpdateDate(uint32_t position, double& date);
    // Writes lock_flag (true for any flag but 0) of the record at the position through the
    // query's dynaset; kDataAccessError when there is no record there or it cannot be written.
    Result SetLockFlag(uint32_t position, int flag);

protected:
    explicit CRecordQuery(std::string queryName);

    // The column at the position into value (Empty when there is no record there).
    Result ReadAt(uint32_t position, const char* column, com::Variant& value);
    Result ReadLongAt(uint32_t position, const char* column, int32_t& value);
    // The position of the record whose id column holds id: kDataAccessError, with position left
    // alone, for an empty result; kDataAccessError with position 0xFFFFFFFF when it is missing.
    Result FindPosition(const char* idColumn, int32_t id, uint32_t& position);
    // count rows from the first into the caller's arrays (a null array is skipped); rows past the
    // end of the result store zeros and leave the names alone.
    Result ReadListRows(uint32_t count, const char* idColumn, const char* kindColumn, int32_t* ids,
                        std::string* names, int32_t* kinds, int* lockFlags, double* createDates,
                        double* updateDates);
    // Every row of the result as ReadListRows reads it (create and update dates left out), without
    // counting the result first; empty when it cannot be opened.
    Result ReadAllListRows(const char* idColumn, const char* kindColumn, ListRowData& rows);
    // The rows of a SELECT of this query's shape (`sql`) as ReadAllListRows reads them, fetched as
    // they are read: `between` is told the rows read so far after each part of them, and ends the
    // read by answering false. A statement of another shape is read whole as it opens.
    using RowsRead = std::function<bool(size_t read)>;
    Result ReadListRowsOf(const std::string& sql, const char* idColumn, const char* kindColumn, ListRowData& rows,
                          const RowsRead& between);
    // Every record as a spot object made by make from the current record: an array of dispatch
    // pointers from index 0 that the caller owns, or Empty for an empty result. A record whose
    // spot object cannot be made is left out and the result is kDataAccessError.
    using SpotObjectMaker = std::function<Result(com::Ptr<com::IDispatch>&)>;
    Result RecordsAsSpotObjects(const SpotObjectMaker& make, com::Variant& spotObjects,
                                const std::vector<std::string>* columns = nullptr);
    // The same pass handing each spot object to visit as it is made (null for a record whose spot
    // object cannot be made, which makes the result kDataAccessError); visit answers false to end
    // the pass there.
    // columns, when given, are all the columns make reads: the pass then reads only those where the
    // query's SQL allows it.
    Result VisitRecordsAsSpotObjects(const SpotObjectMaker& make, const SpotObjectVisitor& visit,
                                     const std::vector<std::string>* columns = nullptr);
    // The record at the position as a spot object; null and kDataAccessError when there is none.
    Result RecordAsSpotObject(uint32_t position, const SpotObjectMaker& make, com::Ptr<com::IDispatch>& spotObject);
    // Opens the result for one pass that reads every row once (a snapshot) and forgets the column
    // positions CurrentRow found in the previous one. With columns, a result whose SQL selects every
    // column of one table is read with those columns only (the rest read as Empty).
    Result OpenRows(const std::vector<std::string>* columns = nullptr);
    // The column reader of the current record, for the row conversions. It finds each column by
    // name once per recordset opened by the two members above.
    std::function<com::Variant(const std::string&)> CurrentRow();
    // The text of a column of the current record (true when it reads as text), without the
    // variant CurrentRow makes; the same column positions.
    std::function<bool(const std::string&, std::string&)> CurrentRowText();
    // Whether a column of the current record is Null, the same way.
    std::function<bool(const std::string&)> CurrentRowNull();
    // The three readers of the current record together.
    support::ColumnReader CurrentColumns();

private:
    int ColumnIndex(const std::string& name);
    void ForgetColumns();
    // The result's rows with the list's columns; columns gets the index of id, name, kind,
    // lock_flag, create_date and update_date (-1 for one it lacks). Null when it cannot be opened.
    std::unique_ptr<dao::Recordset> OpenListRows(const char* idColumn, const char* kindColumn, int (&columns)[6]);
    std::unordered_map<std::string, int> columns_;
    std::vector<std::pair<std::string, int>> order_;  // the columns in the order first asked for
    size_t next_ = 0;
};

}  // namespace reclib
