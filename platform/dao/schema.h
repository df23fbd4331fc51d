#pragma once
// Table definitions as the Jet engine describes them: fields with DAO type codes, attributes and
// user-defined properties, and indexes. A table built here is appended to a database in one step.
#include "torvekdao_export.h"
#include "platform/dao/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dao {

// DAO's field type codes.
enum FieldType : int16_t {
    kBoolean = 1,     // Yes/No
    kByte = 2,
    kInteger = 3,     // 16-bit
    kLong = 4,        // 32-bit
    kCurrency = 5,
    kSingle = 6,
    kDouble = 7,
    kDate = 8,        // the OLE date number
    kBinary = 9,
    kText = 10,
    kLongBinary = 11, // OLE object
    kMemo = 12,
};

// DAO's field attribute flags.
enum FieldAttribute : int32_t {
    kFixedField = 1,
    kVariableField = 2,
    kAutoIncrField = 16,
    kUpdatableField = 32,
};

// Collating order of the Japanese locale text.
inline constexpr int32_t kJapaneseCollatingOrder = 1041;
inline constexpr const char* kJapaneseLocale = ";LANGID=0x0411;CP=932;COUNTRY=0";

// The size a field of this type gets when none is given (Text 255, numbers their width,
// Memo and Long Binary 0).
TORVEKDAO_EXPORT int32_t defaultFieldSize(int16_t type);
// True for the DAO type codes this layer stores.
TORVEKDAO_EXPORT bool isKnownFieldType(int16_t type);

// A user-defined property of a field ("Caption" of type Text).
struct Property {
    std::string name;
    int16_t type = kText;
    Value value;
};

struct TORVEKDAO_EXPORT FieldInfo {
    std::string name;
    int16_t type = kText;
    int32_t size = 0;            // 0: the type's default size
    int32_t attributes = 0;
    bool required = false;
    bool allowZeroLength = false;
    int16_t ordinalPosition = 0;
    int32_t collatingOrder = kJapaneseCollatingOrder;
    std::string defaultValue;    // Jet expression text; empty: none
    std::string sourceTable;     // informational
    std::string sourceField;
    std::vector<Property> properties;

    bool autoIncrement() const { return (attributes & kAutoIncrField) != 0; }
    // The property's value, or nullopt when the field has none of that name (case ignored).
    std::optional<Value> property(const std::string& propertyName) const;
};

struct IndexField {
    std::string name;
    bool descending = false;
};

struct IndexInfo {
    std::string name;
    std::vector<IndexField> fields;
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
};

struct TORVEKDAO_EXPORT TableDef {
    std::string name;
    std::vector<FieldInfo> fields;
    std::vector<IndexInfo> indexes;
    // A linked table: ";DATABASE=<path>;" and the table's name in that file.
    std::string connect;
    std::string sourceTableName;

    bool linked() const { return !connect.empty(); }
    // The field of that name (case ignored), or nullptr.
    const FieldInfo* field(const std::string& fieldName) const;
    FieldInfo* field(const std::string& fieldName);
    const IndexInfo* index(const std::string& indexName) const;
};

}  // namespace dao
