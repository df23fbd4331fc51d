// Behaviour the callers leave open, decided here:
// - A type set without any of the ten type bits (1024, say) selects type 0, as 0 does, instead of
//   writing an empty condition the database refuses.
// - The search term is put in parentheses where it meets the type condition.
// - A refused search empties the result and gives kDataAccessError; a sort field that is not a
//   column of object is refused, the SQL left as it was; SetLockFlag with no record at the
//   position gives kDataAccessError (as in the spot queries).
#include "reclib/object_query.h"

#include "reclib/link_record_query.h"
#include "reclib/record_table_support.h"

namespace reclib {

namespace {
// Builds the SQL of four stored queries over table object and reads their current result as ids,
// list rows or spot objects. CreateQuery comes first and gives each query its starting text: every
// row for the list, view and convert queries, no row for the search query. SetList, SortList and
// Search then replace the text with a select, an optional type condition and an ORDER BY. The type
// condition comes from SetObjTypeTerm wherever a set of types is asked for. The search query also
// keeps a flag for its emptied state, which decides whether a new sort order is acted on.
constexpr const char* kObjectSelect = "SELECT object.*\r\n";
constexpr const char* kObjectFrom = "FROM object\r\n";
constexpr const char* kEveryObject = "SELECT object.*\r\nFROM object;";
// OLE date 0 is 30 December 1899, while CObjectTable stamps a new row with the current time. The
// condition therefore matches no row created that way, and the query still has its usual columns.
constexpr const char* kObjectNothing = "WHERE ((object.create_date)=0)\r\n";
constexpr int32_t kHighestTypeBit = 512;

// Only descending == 1 sorts downwards; 0, 2 or -1 all sort upwards. The field goes into the SQL
// as it stands, so each caller passes it through IsSortField first. "object.name" with 1 gives
// "ORDER BY object.name DESC;".
std::string objectOrderBy(const std::string& field, int descending) {
    return "ORDER BY " + field + (descending == 1 ? " DESC" : "") + ";";
}
}  // namespace

CObjectQuery::CObjectQuery(std::string queryName) : CRecordQuery(std::move(queryName)) {}

Result CObjectQuery::GetObjectID(uint32_t position, int32_t& id) { return ReadLongAt(position, "object_id", id); }

Result CObjectQuery::GetObjectPos(int32_t id, uint32_t& position) { return FindPosition("object_id", id, position); }

Result CObjectQuery::GetObjectType(uint32_t position, int32_t& type) {
    return ReadLongAt(position, "object_type", type);
}

Result CObjectQuery::GetViewLevel(uint32_t position, int32_t& level) {
    return ReadLongAt(position, "view_level", level);
}

Result CObjectQuery::GetTKListRows(ListRowData& rows) { return ReadAllListRows("object_id", "object_type", rows); }

Result CObjectQuery::GetTKListData(uint32_t count, int32_t* ids, std::string* names, int32_t* types, int* lockFlags,
                                   double* createDates, double* updateDates) {
    return ReadListRows(count, "object_id", "object_type", ids, names, types, lockFlags, createDates, updateDates);
}

// Takes no position: it reads whichever row is current, so the GetRecordInfo overloads hand it as
// a callback to the base class functions that go through the records.
Result CObjectQuery::GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) {
    return support::spotObjectOfObjectRow(CurrentRow(), detail, links_, spotObject);
}

Result CObjectQuery::GetRecordInfo(int detail, com::Variant& spotObjects) {
    return RecordsAsSpotObjects([&](com::Ptr<com::IDispatch>& one) { return GetInfo(detail, one); }, spotObjects);
}

Result CObjectQuery::GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject) {
    return RecordAsSpotObject(position, [&](com::Ptr<com::IDispatch>& one) { return GetInfo(detail, one); },
                              spotObject);
}

// Turns each set bit into one comparison joined by OR. Types 5 without WHERE gives
// "(((object.object_type)=1) OR ((object.object_type)=4))"; the outer pair lets a caller put AND
// beside it. It gives kOk on every path, which is why callers ignore the result.
Result CObjectQuery::SetObjTypeTerm(int withWhere, int32_t types, std::string& term) {
    term.clear();
    // Only the exact value 65535 lifts the condition. 1023, with all ten bits set, still writes
    // ten comparisons and so leaves out rows of type 0.
    if (types == kAllObjectTypes) return kOk;
    std::string condition;
    for (int32_t bit = 1; bit <= kHighestTypeBit; bit <<= 1)
        if (types & bit)
            condition += (condition.empty() ? "((object.object_type)=" : " OR ((object.object_type)=") +
                         std::to_string(bit) + ")";
    // Reached for 0 and for sets holding only higher bits, such as 1024.
    if (condition.empty()) {
        // Type 0 is one comparison: no parentheses of its own without WHERE.
        term = withWhere ? "WHERE (((object.object_type)=0))\r\n" : "((object.object_type)=0)";
        return kOk;
    }
    term = withWhere ? "WHERE (" + condition + ")\r\n" : "(" + condition + ")";
    return kOk;
}

CObjectListQuery::CObjectListQuery() : CObjectQuery("object_list") {}

Result CObjectListQuery::CreateQuery() {
    return guarded([&] {
        // The steps run in this order and stop at the first refusal, so Append is reached only
        // with the name and the SQL in place.
        if (CMwQuery::CreateQuery("object_list") != kOk || SetSQL(kEveryObject) != kOk) return kDataAccessError;
        return Append();
    });
}

// Here type is one value compared for equality, not a set of bits: 3 finds rows whose object_type
// is 3, whereas CObjectViewQuery::SetList(3) finds those of type 1 or 2.
Result CObjectListQuery::SortList(int32_t type, int descending, const std::string& field) {
    return guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        return SetWorkSQL(std::string(kObjectSelect) + kObjectFrom + "WHERE (((object.object_type)=" +
                          std::to_string(type) + "))\r\n" + objectOrderBy(field, descending));
    });
}

CObjectViewQuery::CObjectViewQuery() : CObjectQuery("object_view") {}

Result CObjectViewQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("object_view") != kOk || SetSQL(kEveryObject) != kOk) return kDataAccessError;
        return Append();
    });
}

Result CObjectViewQuery::SetList(int32_t types) {
    return guarded([&] {
        std::string where;
        SetObjTypeTerm(1, types, where);
        // For 65535 the where text is empty and ORDER BY follows the FROM line directly. Otherwise
        // the term brings its own line end.
        return SetWorkSQL(std::string(kObjectSelect) + kObjectFrom + where + "ORDER BY object.object_id;");
    });
}

Result CObjectViewQuery::SortList(int32_t types, int descending, const std::string& field) {
    return guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        std::string where;
        SetObjTypeTerm(1, types, where);
        return SetWorkSQL(std::string(kObjectSelect) + kObjectFrom + where + objectOrderBy(field, descending));
    });
}

CObjectConvertQuery::CObjectConvertQuery() : CObjectQuery("object_convert") {}

Result CObjectConvertQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("object_convert") != kOk || SetSQL(kEveryObject) != kOk) return kDataAccessError;
        return Append();
    });
}

Result CObjectConvertQuery::SetList(int32_t types) {
    return guarded([&] {
        std::string where;
        SetObjTypeTerm(1, types, where);
        return SetWorkSQL(std::string(kObjectSelect) + kObjectFrom + where + "ORDER BY object.object_id;");
    });
}

CObjectSearchQuery::CObjectSearchQuery() : CObjectQuery("object_search") {}

Result CObjectSearchQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("object_search") != kOk || EmptyList() != kOk) return kDataAccessError;
        return Append();
    });
}

Result CObjectSearchQuery::EmptyList() {
    // Set before the SQL is tried, so the query counts as emptied even when that SQL is refused.
    emptyList_ = true;
    return guarded([&] {
        return SetSearchSQL(std::string(kObjectSelect) + kObjectFrom + kObjectNothing + "ORDER BY object.object_id;");
    });
}

Result CObjectSearchQuery::Search(int32_t types) {
    // Must be cleared before SortList, which would otherwise return kOk without searching.
    emptyList_ = false;
    return SortList(0, "object.name", types);
}

Result CObjectSearchQuery::SortList(int descending, const std::string& field, int32_t types) {
    // Sorting an emptied list is a success that changes nothing; the field is not even checked.
    if (emptyList_) return kOk;
    const Result r = guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        std::string typeCondition;
        SetObjTypeTerm(0, types, typeCondition);
        const std::string& term = SearchTerm();
        std::string where;
        // The search term gets its own parentheses because AND binds tighter than OR: without
        // them, "a OR b" AND a type condition would let every row matching a through, whatever its
        // type.
        if (!term.empty() && !typeCondition.empty()) where = "WHERE ((" + term + ") AND " + typeCondition + ")\r\n";
        else if (!term.empty()) where = "WHERE (" + term + ")\r\n";
        else if (!typeCondition.empty()) where = "WHERE (" + typeCondition + ")\r\n";
        return SetSearchSQL(std::string(kObjectSelect) + kObjectFrom + where + objectOrderBy(field, descending));
    });
    // A refused sort field ends here just as a refused SQL does. EmptyList also sets the flag, so
    // later SortList calls do nothing until the next Search. Its own result is dropped, and the
    // caller gets kDataAccessError either way.
    if (r != kOk) {
        EmptyList();
        return kDataAccessError;
    }
    return kOk;
}

}  // namespace reclib
