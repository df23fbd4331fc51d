#pragma once
// CLinkTable: table link of the user's spot database. A row links a spot or object record (the
// link end: table 1 spot, 2 object, and the record's identifier) either to another record (the
// linked end, link_string Null) or to a text such as a web address (linked end 0, 0).
//
// Table link, no index:
//   field             type      attributes  zero length  caption
//   link_table_id     Long      fixed       no           "ﾘﾝｸ元ﾃｰﾌﾞﾙID"
//   link_record_id    Long      fixed       no           "ﾘﾝｸ元ﾚｺｰﾄﾞID"
//   linked_table_id   Long      fixed       no           "ﾘﾝｸ先ﾃｰﾌﾞﾙID"
//   linked_record_id  Long      fixed       no           "ﾘﾝｸ先ﾚｺｰﾄﾞID"
//   link_string       Text 255  variable    yes          "ﾘﾝｸ文字列"
#include "reclib/mw_table.h"

#include <cstdint>

namespace reclib {

class RECLIB_EXPORT CLinkTable : public CMwTable {
public:
    CLinkTable();

    // Creates the table and its captions; kDataAccessError when it cannot be made.
    Result CreateTable();
    // Appends a link between two records; kDataAccessError (nothing appended) when it is refused.
    Result AddLink(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId);
    // Appends a link between two records that carries the title a card shows for it (a Null
    // title stores none); kDataAccessError (nothing appended) when it is refused.
    Result AddLink(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId,
                   const com::VARIANT& title);
    // Appends a text link; kDataAccessError (nothing appended) when it is refused.
    Result AddLink(int32_t linkTableId, int32_t linkRecordId, const com::VARIANT& text);

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateCaption();

private:
    Result Append(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId,
                  const com::VARIANT* text);
};

}  // namespace reclib
