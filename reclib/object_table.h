#pragma once
// CObjectTable: table object of the user's spot database, one row per drawing object (a spot
// object of a drawing type): view level, type, dates, lock and search-selection flags, name,
// keyword, memo and, in object_data, the object itself archived as variant type 9, its class id
// and its own stream. Only the classes of drawing_object_classes.h are restored. Index
// "PrimaryKey" on object_id. Detail, ids and positions as in CSpotTable.
#include "reclib/mw_table.h"

#include "platform/com/dispatch.h"

#include <cstdint>
#include <vector>

namespace reclib {

class CLinkTable;
class CLinkRecordQuery;

class RECLIB_EXPORT CObjectTable : public CMwTable {
public:
    CObjectTable();

    void SetLinkTable(CLinkTable* links) { links_ = links; }
    void SetLinkRecordQuery(CLinkRecordQuery* query) { linkQuery_ = query; }

    Result CreateTable();
    Result GetObjectID(uint32_t position, int32_t& id);
    bool IsExist(int32_t id);
    // The row's drawing object restored as a new object and filled; kDataAccessError (and null)
    // for a missing row or an object_data that is Null, short, damaged or of another class.
    Result GetRecordInfo(int32_t id, int detail, com::Ptr<com::IDispatch>& spotObject);
    Result GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject);
    // As in CSpotTable: kDataAccessError with the table unchanged when the object cannot be read,
    // archived or saved, or (ChangeRecord) the row is missing.
    Result CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject);
    Result ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject);
    Result DeleteRecord(int32_t id);
    Result ResetSelectFlag();
    Result SetSelectFlag(int32_t id, int flag);

    // object_data of a drawing object, and the object back from it (null when it cannot be).
    static bool ArchiveObject(com::IDispatch* object, std::vector<uint8_t>& data);
    static com::Ptr<com::IDispatch> RestoreObject(const std::vector<uint8_t>& data);

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    Result GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject);

private:
    Result WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId);
    Result SetFlags(bool onlyOne, int32_t id, bool flag);

    CLinkTable* links_ = nullptr;
    CLinkRecordQuery* linkQuery_ = nullptr;
};

}  // namespace reclib
