#pragma once
// The fields of the spot and object tables a card item may be bound to, with the names the data
// binding page shows for them and for the database's field types. One constant table: the page
// lists from it and takes a field's group (system, standard, custom) from it.
#include "cardkit32_export.h"

#include <cstdint>
#include <span>
#include <string>

namespace cardkit {

enum FieldCategory : int32_t { kFieldSystem = 0, kFieldStandard = 1, kFieldCustom = 2 };

struct FieldCatalogRow {
    int16_t recordType;  // 1 spot, 2 object
    const char* name;
    int16_t dataType;  // the database's field type code
    int32_t category;
    const char* displayName;
};

// The rows in table order: the spot table's, then the object table's.
CARDKIT32_EXPORT std::span<const FieldCatalogRow> FieldCatalog();

// The category of the first row of that record type with exactly that name; a field the table
// does not know is one the user added, so custom.
CARDKIT32_EXPORT int32_t GetFieldCategory(int16_t recordType, const std::string& name);

// The name of a field type code as the field list shows it; "unknown data type" for other codes.
CARDKIT32_EXPORT std::string GetDataTypeName(int32_t type);

// The field list's entry for a row: "<display name> (<type name>)".
CARDKIT32_EXPORT std::string GetFieldEntryText(const FieldCatalogRow& row);

}  // namespace cardkit
