#pragma once
// CSpotTable: table spot of the user's spot database, one row per spot: position, kind, prefecture
// code, dates, lock and search-selection flags, name and address data, the user's free columns
// (text1-10, memo1-5, num1-5, date_time1-5, currency1-5, ole_object1-10) and, in table link, its
// links. Record operations speak in the map display module's spot objects, converted through
// CMwdbSpotObject (detail 1 full, anything else brief). Index "PrimaryKey" on spot_id.
//
// Spot objects go in borrowed; a spot object given out belongs to the caller. A spot id (signed)
// and a position (unsigned, 0 the first in table order) are told apart by their types.
#include "reclib/attrib_table.h"
#include "reclib/mw_table.h"
#include "reclib/record_table_support.h"

#include "platform/com/dispatch.h"

#include <cstdint>

namespace reclib {

class RECLIB_EXPORT CSpotTable : public CLinkedRecordTable {
public:
    CSpotTable();

    // The kind table (holding the icon table) the spot icons come from; bound by the connection.
    CAttribTable& GetAttribTable() { return attribs_; }

    // spot_id of the row at the position; 0 and kDataAccessError when there is none.
    Result GetSpotID(uint32_t position, int32_t& id);
    // Appends a row from the spot object; its id goes to id. kDataAccessError, with the table and
    // id unchanged, when the spot object cannot be read or the row cannot be saved.
    Result CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject);
    // Rewrites the row from the spot object; kDataAccessError (nothing changed) for a missing row,
    // a spot object that cannot be read or a row that cannot be saved.
    Result ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject);
    // Recomputes every row's pref_code from its position (every updatable row is written).
    Result ResetPrefCode();
    // The prefecture code of the position from the map control's area code (divided by 1000);
    // code is left as it came when the control cannot be made or names no prefecture.
    Result GetResetPrefCode(int32_t& code, int32_t longitude, int32_t latitude);

protected:
    // The current row into the record's fields and then a spot object; null when it cannot be made.
    Result GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) override;

private:
    Result WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId);

    CAttribTable attribs_;
};

}  // namespace reclib
