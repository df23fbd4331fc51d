#pragma once
// The spot queries: stored queries over table spot joined with its kind (table attrib).
// CSpotQuery reads the current result (fields at a position, list rows, spot objects); four
// subclasses each own one stored query and rewrite its SQL for one use:
//   CSpotListQuery    "spot_list"     the spots of one kind, in a chosen order
//   CSpotViewQuery    "spot_view"     the spots of the kinds whose select_flag is set
//   CSpotConvertQuery "spot_convert"  the spots of one or several kinds, for conversion and export
//   CSpotSearchQuery  "spot_search"   the search result: search term, prefectures and an area
// The SQL is Jet SQL with lines ending in CR LF; the stored text stays in the file, so the last
// list, view, conversion or search is there at the next opening.
//
// A sort field goes into ORDER BY as given (a column of spot or attrib, "spot.name"); a field that
// is neither is refused (kDataAccessError, the SQL left). Descending 1 adds " DESC"; any other
// value sorts ascending. VARIANT arguments are read, never taken over.
#include "reclib/record_query.h"

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reclib {

class CAttribTable;
class CLinkRecordQuery;
class CMwdbSpotObject;
namespace support {
class SpotRowBatch;
}

class RECLIB_EXPORT CSpotQuery : public CRecordQuery {
public:
    // The kind table spot icons come from and the link query of the full detail's hyperlinks
    // (borrowed; null until the connection sets them).
    void SetAttribTable(CAttribTable* kinds) { kinds_ = kinds; }
    void SetLinkRecordQuery(CLinkRecordQuery* links) { links_ = links; }

    Result GetSpotID(uint32_t position, int32_t& id);
    // The position of the spot in the current result: kDataAccessError with position left alone
    // for an empty result, with position 0xFFFFFFFF when the spot is not in it.
    Result GetSpotPos(int32_t id, uint32_t& position);
    Result GetLongitude(uint32_t position, int32_t& value);
    Result GetLatitude(uint32_t position, int32_t& value);
    Result GetPrefCode(uint32_t position, int32_t& code);
    Result GetAttribID(uint32_t position, int32_t& kind);
    // count rows from the first: spot_id, name (only when text), attrib_id, lock_flag (-1 true),
    // create_date, update_date. The arrays are the caller's, with count elements at least; rows
    // past the end of the result read as zeros.
    // Every row of the result as GetTKListData reads it, without counting the result first.
    Result GetTKListRows(ListRowData& rows);
    Result GetTKListData(uint32_t count, int32_t* ids, std::string* names, int32_t* kinds, int* lockFlags,
                         double* createDates, double* updateDates);
    // Every spot of the result as a new spot object, in an array of dispatch pointers from index 0
    // that the caller owns; Empty for an empty result. withIcon 0 leaves the kind's icon out.
    Result GetRecordInfo(int detail, int withIcon, com::Variant& spotObjects);
    // The same spot objects handed to visit one at a time as they are made (null for a spot whose
    // spot object cannot be made), so that a long pass can show progress and stop early.
    Result VisitRecordInfo(int detail, int withIcon, const SpotObjectVisitor& visit);
    // Every spot of the result at full detail without its icon, as a record read back from the
    // spot object VisitRecordInfo(kFullDetail, 0) would make of it (CMwdbSpotObject::
    // TakeSpotObjectForm), handed to visit one at a time without making that spot object; visit
    // answers false to end the pass. For those who only read the spot objects' records. counted,
    // when given, hears the number of spots once the result is open and before the first visit
    // (not at all for a result that cannot be opened, which reads as empty). columns, when given,
    // name every column of table spot the visitor needs: the others may be left unread, their
    // fields then being what a Null column gives.
    Result VisitSpotRecords(const std::function<bool(CMwdbSpotObject&)>& visit,
                            const std::function<void(int32_t)>& counted = {},
                            const std::vector<std::string>* columns = nullptr);
    // The spot at the position as a new spot object; null and kDataAccessError when there is none.
    Result GetRecordInfo(uint32_t position, int detail, int withIcon, com::Ptr<com::IDispatch>& spotObject);

    // A pass over the current result that makes its spot objects a part at a time as they are
    // asked for, reading the rows of each part only (GetRecordInfo's spot objects, in its order).
    // It reads through a statement of its own, so a later sort or pass of the query leaves it as it
    // was; it holds the file's read until it reaches the end or is destroyed.
    class RECLIB_EXPORT SpotPass {
    public:
        ~SpotPass();
        SpotPass(const SpotPass&) = delete;
        SpotPass& operator=(const SpotPass&) = delete;
        // The spots of at most count more rows appended to spots (a row whose spot object cannot
        // be made is passed over); false once the result has no more rows.
        bool Next(int32_t count, std::vector<com::Ptr<com::IDispatch>>& spots);
        // How many rows the pass has gone past.
        int32_t Position() const { return position_; }

    private:
        friend class CSpotQuery;
        SpotPass();
        struct State;
        std::unique_ptr<State> state_;
        int32_t position_ = 0;
    };
    // Null when the result cannot be read.
    std::unique_ptr<SpotPass> OpenSpotPass(int detail, int withIcon);
    // The spots with these ids appended to spots as a pass makes them, in the ids' order, whatever
    // the current result; an id without a spot row is left out. One statement reads them all.
    Result GetRecordInfo(const std::vector<int32_t>& ids, int detail, int withIcon,
                         std::vector<com::Ptr<com::IDispatch>>& spots);

protected:
    explicit CSpotQuery(std::string queryName);
    // The spot object of the current record; a batch carries what the rows of one pass share.
    Result GetInfo(int detail, int withIcon, com::Ptr<com::IDispatch>& spotObject,
                   support::SpotRowBatch* batch = nullptr);
    // Whether a sort field names a column of spot or attrib.
    bool IsSortField(const std::string& field) const;
    // The condition that keeps the spots of the kinds whose select flag is set (CAttribTable's).
    std::string SelectedKinds() const;

private:
    CAttribTable* kinds_ = nullptr;
    CLinkRecordQuery* links_ = nullptr;
};

class RECLIB_EXPORT CSpotListQuery : public CSpotQuery {
public:
    CSpotListQuery();
    // Makes and stores "spot_list" (replacing one of that name) with every spot of the join.
    Result CreateQuery();
    // The spots of the kind, if the kind's select_flag is set, sorted by field.
    Result SortList(int32_t kind, int descending, const std::string& field);
};

class RECLIB_EXPORT CSpotViewQuery : public CSpotQuery {
public:
    CSpotViewQuery();
    Result CreateQuery();
    // The spots of the kinds whose select_flag is set, by spot_id or sorted by field.
    Result SetList();
    Result SortList(int descending, const std::string& field);
    // The list rows of the spots of the kinds whose select_flag is set, by spot_id, whatever the
    // query's own order, fetched a part at a time (ReadListRowsOf); the query's SQL stays as it is.
    Result GetChosenRows(ListRowData& rows, const RowsRead& between);

private:
    // The spots of the kinds whose select_flag is set, by spot_id.
    std::string ChosenByKey() const;
};

class RECLIB_EXPORT CSpotConvertQuery : public CSpotQuery {
public:
    CSpotConvertQuery();
    Result CreateQuery();
    // The spots of one kind, or of the kinds of an array of 32-bit integers, by spot_id; an empty
    // array selects nothing. Anything but such an array gives kDataAccessError and leaves the SQL.
    Result SetList(int32_t kind);
    Result SetList(const com::VARIANT& kinds);
};

// The search result is empty after CreateQuery and EmptyList, and a SortList keeps it so; Search
// makes it the spots of a search, which SortList then re-sorts. A search whose SQL the database
// refuses empties the result and gives kDataAccessError.
//
// kindMode 0: only kinds whose select_flag is set; 1: all kinds; any other value: every spot,
// whatever the term, prefectures and area. prefectures: an array of booleans, element i for
// prefecture code i + 1, selected when non-zero; none or all 47 selected (or any other value)
// means no limit. area: an array of four 32-bit integers, west, north, east and south, the bounds
// included; any other value means no limit. The search term, where it meets other conditions, is
// put in parentheses so that its own ORs cannot reach past them.
class RECLIB_EXPORT CSpotSearchQuery : public CSpotQuery {
public:
    CSpotSearchQuery();
    Result CreateQuery();
    Result Search(int kindMode, const com::VARIANT& prefectures, const com::VARIANT& area);
    Result SortList(int kindMode, const com::VARIANT& prefectures, const com::VARIANT& area, int descending,
                    const std::string& field);
    Result EmptyList();
    bool IsEmptyList() const { return emptyList_; }

protected:
    // The prefecture and area conditions; empty for no limit.
    Result SetPrefectTerm(const com::VARIANT& prefectures, std::string& term);
    Result SetRectangleTerm(const com::VARIANT& area, std::string& term);

private:
    bool emptyList_ = false;
};

}  // namespace reclib
