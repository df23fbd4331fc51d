#pragma once
// CLinkRecordQuery: the stored query "link_record" over table link (link_table.h). The spot and
// object tables and queries point it at one record before they read that record's hyperlinks or
// delete every link the record takes part in; it keeps the SQL of its last statement in the file.
#include "reclib/mw_query.h"

#include <cstdint>
#include <unordered_map>

namespace reclib {

class RECLIB_EXPORT CLinkRecordQuery : public CMwQuery {
public:
    CLinkRecordQuery();

    // Makes and stores the query, replacing one of the same name, with the SQL of SetLinkAll(0, 0);
    // kDataAccessError when the definition cannot be made.
    Result CreateQuery();
    // The SQL of every link in which the record takes part, at either end.
    Result SetLinkAll(int32_t table, int32_t record);
    // The SQL of the record's text links.
    Result SetLinkHyperText(int32_t table, int32_t record);
    // Deletes every link in which the record takes part, at either end; all of them or, when the
    // database refuses one, none (kDataAccessError).
    Result DeleteLink(int32_t table, int32_t record);
    // The link_string of every row of the current SQL, as an array of variants from index 0;
    // without rows texts is left as it was.
    Result GetHyperText(com::Variant& texts);
    // What GetHyperText gives after SetLinkHyperText(table, record), for every record of the table
    // that has text links, read in one pass over table link (the stored SQL is left alone); a
    // record without text links has no entry.
    Result GetHyperTextOfTable(int32_t table, std::unordered_map<int32_t, com::Variant>& texts);
};

}  // namespace reclib
