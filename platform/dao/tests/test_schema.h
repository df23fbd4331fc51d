/*
 * Builds table definitions in memory and gives the helpers a database test needs around them: a
 * path for its file and a way to turn a thrown error into a number. The two table builders
 * assemble their columns through field() and their key through primaryKey(), and return the
 * definition by value. Nothing here opens or changes a database, so the caller has to create the
 * table from what it gets.
 */
#pragma once
// Small schemas built through table definitions, and the helpers the database tests share.
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testing/data_root.h"

#include <filesystem>
#include <functional>
#include <string>

namespace dao_test {

// The error number fn throws, or 0 when it throws none.
inline int errorOf(const std::function<void()>& fn) {
    try {
        // Only dao::Error is turned into a number; an exception of another type passes through to
        // the caller.
        fn();
    } catch (const dao::Error& e) {
        return e.number();
    }
    return 0;
}

// Only joins the name to the data root, so calls with the same name under the same root share one
// path.
inline std::filesystem::path dbPath(const std::string& name = "test.dbm") {
    return torvek_testing::dataRoot() / name;
}

inline dao::FieldInfo field(const std::string& name, int16_t type, int32_t attributes, bool required = false,
                            bool zeroLength = false, const std::string& caption = {}) {
    dao::FieldInfo f;
    f.name = name;
    f.type = type;
    // The size follows from the type alone, so a column of another size needs it set on the
    // result.
    f.size = dao::defaultFieldSize(type);
    f.attributes = attributes;
    f.required = required;
    f.allowZeroLength = zeroLength;
    // An empty caption adds no Caption property at all, rather than one with empty text.
    if (!caption.empty()) f.properties.push_back({"Caption", dao::kText, dao::Value::text(caption)});
    return f;
}

inline dao::IndexInfo primaryKey(const std::string& fieldName) {
    dao::IndexInfo i;
    i.name = "PrimaryKey";
    i.fields = {{fieldName, false}};
    i.primary = i.unique = i.required = true;
    return i;
}

// A table with a field of every type the schemas use, plus the columns named like SQL words.
inline dao::TableDef everyTypeTable() {
    using namespace dao;
    TableDef t;
    t.name = "Sample";
    // After the attributes come required, zero length and caption: "name" is optional, accepts
    // empty text and has a caption.
    t.fields = {field("sample_id", kLong, 17, false, false, "ID"),
                field("flag", kBoolean, 33, true),
                field("small", kByte, 33),
                field("short_num", kInteger, 33),
                field("long_num", kLong, 33),
                field("money", kCurrency, 33),
                field("single_num", kSingle, 33),
                field("double_num", kDouble, 33),
                field("stamp", kDate, 33),
                field("name", kText, 34, false, true, "名前"),
                field("memo", kMemo, 34, false, true),
                field("blob", kLongBinary, 34),
                field("default", kBoolean, 33, true, false, "ﾃﾞﾌｫﾙﾄ"),
                field("left", kLong, 33, false, false, "左"),
                field("caption", kText, 34, false, true, "ｷｬﾌﾟｼｮﾝ")};
    t.indexes = {primaryKey("sample_id")};
    return t;
}

// Table, single column and text primary key all rest on the same word, so a statement must tell
// the table from its column.
inline dao::TableDef keywordTable() {
    using namespace dao;
    TableDef t;
    t.name = "keyword";
    t.fields = {field("keyword", kText, 34, true, false, "ｷｰﾜｰﾄﾞ")};
    t.indexes = {primaryKey("keyword")};
    return t;
}

}  // namespace dao_test
