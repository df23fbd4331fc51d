#pragma once
// What the spot and object tables share (private to the library): their field lists, the clock
// reading they stamp rows with, variant reads that take Null as 0, and writing a record's links.
#include "reclib/result_codes.h"

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

namespace dao {
class Database;
}

namespace reclib {

class CLinkTable;

namespace support {

struct TableField {
    std::string name;
    int type;
    int32_t attributes;
    bool required;
    bool zeroLength;
    std::string caption;
};

// The current local date and time, to the second, from the suite's clock.
com::Variant localNow();

bool isText(const com::Variant& v);
// Null and values that do not convert read as 0.
int32_t longOf(const com::Variant& v);
com::DATE dateOf(const com::Variant& v);
com::CY currencyOf(const com::Variant& v);

// Gives a record the links of a hyperlink array (an array of variants; other values add nothing):
// an element that is an array of 32-bit integers {table, record} links to that record, any other
// element is a text link. The record's text links become exactly the array's texts, and record
// links already there are not added again, so writing the same array twice changes nothing.
// Links that other records hold stay.
Result writeLinks(dao::Database& db, CLinkTable& links, int32_t table, int32_t record, const com::Variant& array);

}  // namespace support
}  // namespace reclib
