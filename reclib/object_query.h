#pragma once
// The object queries: stored queries over table object, the user's drawn map objects.
// CObjectQuery reads the current result; four subclasses each own one stored query:
//   CObjectListQuery    "object_list"     the objects of one object type, in a chosen order
//   CObjectViewQuery    "object_view"     the objects of a set of types, by object_id or in an order
//   CObjectConvertQuery "object_convert"  the objects of a set of types, for conversion and export
//   CObjectSearchQuery  "object_search"   the search result: search term and a set of types
// A type set combines the type bits 1, 2, 4, ... 512; 65535 stands for every type, bits above 512
// are ignored, and a set without any of the ten bits means type 0. Sort fields, descending and
// the stored texts as in the spot queries (spot_query.h); a sort field must be a column of object.
#include "reclib/record_query.h"

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <string>

namespace reclib {

class CLinkRecordQuery;

inline constexpr int32_t kAllObjectTypes = 65535;

class RECLIB_EXPORT CObjectQuery : public CRecordQuery {
public:
    // The link query of the full detail's hyperlinks (borrowed; null until the connection sets it).
    void SetLinkRecordQuery(CLinkRecordQuery* links) { links_ = links; }

    Result GetObjectID(uint32_t position, int32_t& id);
    // As CSpotQuery::GetSpotPos.
    Result GetObjectPos(int32_t id, uint32_t& position);
    Result GetObjectType(uint32_t position, int32_t& type);
    Result GetViewLevel(uint32_t position, int32_t& level);
    // As CSpotQuery::GetTKListData, with object_id and object_type.
    // Every row of the result as GetTKListData reads it, without counting the result first.
    Result GetTKListRows(ListRowData& rows);
    Result GetTKListData(uint32_t count, int32_t* ids, std::string* names, int32_t* types, int* lockFlags,
                         double* createDates, double* updateDates);
    // As CSpotQuery::GetRecordInfo; the drawing object of each record restored from object_data
    // (a record whose object cannot be restored is left out, with kDataAccessError).
    Result GetRecordInfo(int detail, com::Variant& spotObjects);
    Result GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject);

protected:
    explicit CObjectQuery(std::string queryName);
    Result GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject);
    // The type condition: empty for 65535; with withWhere not 0 as a WHERE line.
    Result SetObjTypeTerm(int withWhere, int32_t types, std::string& term);
    bool IsSortField(const std::string& field) const { return IsColumnOf("object", field); }

private:
    CLinkRecordQuery* links_ = nullptr;
};

class RECLIB_EXPORT CObjectListQuery : public CObjectQuery {
public:
    CObjectListQuery();
    Result CreateQuery();
    // The objects whose object_type is the one value given, sorted by field.
    Result SortList(int32_t type, int descending, const std::string& field);
};

class RECLIB_EXPORT CObjectViewQuery : public CObjectQuery {
public:
    CObjectViewQuery();
    Result CreateQuery();
    Result SetList(int32_t types);
    Result SortList(int32_t types, int descending, const std::string& field);
};

class RECLIB_EXPORT CObjectConvertQuery : public CObjectQuery {
public:
    CObjectConvertQuery();
    Result CreateQuery();
    Result SetList(int32_t types);
};

// Empty after CreateQuery and EmptyList, searched after Search, as CSpotSearchQuery; a refused SQL
// empties the result and gives kDataAccessError.
class RECLIB_EXPORT CObjectSearchQuery : public CObjectQuery {
public:
    CObjectSearchQuery();
    Result CreateQuery();
    Result Search(int32_t types);
    Result SortList(int descending, const std::string& field, int32_t types);
    Result EmptyList();
    bool IsEmptyList() const { return emptyList_; }

private:
    bool emptyList_ = false;
};

}  // namespace reclib
