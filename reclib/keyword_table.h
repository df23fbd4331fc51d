#pragma once
// CKeywordTable: table keyword of the user's spot database, the keywords offered for spots. A new
// table holds six default keywords; its index keeps each keyword once.
//
// Table keyword:
//   field    type      attributes  required  zero length  caption
//   keyword  Text 255  variable    yes       no           "ｷｰﾜｰﾄﾞ"
//   index "PrimaryKey" on keyword
#include "reclib/mw_table.h"

#include <cstdint>
#include <string>

namespace reclib {

class RECLIB_EXPORT CKeywordTable : public CMwTable {
public:
    CKeywordTable();

    // Creates the table with its index, caption and default keywords; kDataAccessError when the
    // table or its default keywords cannot be made.
    Result CreateTable();
    // The keyword at the position (0 the first, in table order); the text is set only when one is
    // read.
    Result GetKeyword(uint32_t position, std::string& keyword);
    // Appends a keyword; kDataAccessError, and the table unchanged, when the index refuses it (it is
    // there already) or the text does not fit.
    Result AddKeyword(const std::string& keyword);

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    Result CreateDefaultKeyword();
    Result CreateKeyword(const std::string& keyword);
};

}  // namespace reclib
