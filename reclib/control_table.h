#pragma once
// CControlTable: table control of the user's spot database, one row with the schema version and the
// times the file was made and last closed (local time, from the suite's clock). Older files have no
// such table: the connection asks IsTable before it opens, closes or stamps it.
//
// Table control, no index:
//   field        type       attributes  caption
//   version      Long       fixed       "ﾊﾞｰｼﾞｮﾝ情報"
//   create_date  Date/Time  fixed       "作成日付"
//   update_date  Date/Time  fixed       "更新日付"
#include "reclib/mw_table.h"

#include <cstdint>

namespace reclib {

// The schema version a new file records.
inline constexpr int32_t kSchemaVersion = 4;

class RECLIB_EXPORT CControlTable : public CMwTable {
public:
    CControlTable();

    // Creates the table, its captions and its row (the version, and one reading of the clock as
    // both dates); kDataAccessError when the table or its row cannot be made.
    Result CreateTable();
    // Non-zero when the bound database has a table named exactly "control" (letter case counts).
    int IsTable();
    // Sets update_date of the row to the current local date and time; kDataAccessError without a
    // row or when the file cannot be written.
    Result UpdateDate();

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateCaption();
    Result CreateDefaultField();
};

}  // namespace reclib
