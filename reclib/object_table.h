#pragma once
// CObjectTable: table object of the user's spot database, one row per drawing object (a spot
// object of a drawing type): view level, type, dates, lock and search-selection flags, name,
// keyword, memo and, in object_data, the object itself archived as variant type 9, its class id
// and its own stream. Only the classes of drawing_object_classes.h are restored. Index
// "PrimaryKey" on object_id. Detail, ids and positions as in CSpotTable.
#include "reclib/mw_table.h"
#include "reclib/record_table_support.h"

#include "platform/com/dispatch.h"

#include <cstdint>
#include <vector>

namespace reclib {

class RECLIB_EXPORT CObjectTable : public CLinkedRecordTable {
public:
    CObjectTable();

    Result GetObjectID(uint32_t position, int32_t& id);
    // As in CSpotTable: kDataAccessError with the table unchanged when the object cannot be read,
    // archived or saved, or (ChangeRecord) the row is missing.
    Result CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject);
    Result ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject);

    // object_data of a drawing object, and the object back from it (null when it cannot be).
    static bool ArchiveObject(com::IDispatch* object, std::vector<uint8_t>& data);
    static com::Ptr<com::IDispatch> RestoreObject(const std::vector<uint8_t>& data);

protected:
    // The row's drawing object restored as a new object and filled; kDataAccessError (and null)
    // for an object_data that is Null, short, damaged or of another class.
    Result GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) override;

private:
    Result WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId);
};

}  // namespace reclib
