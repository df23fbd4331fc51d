#pragma once
// Recordsets: table-type (rows in table order, Seek on an index), dynaset (a keyset fixed when it
// opens, values read live, updatable when every column comes from one table), snapshot (a copy)
// and forward-only. No statement stays open between calls, so a reader never holds the file
// against a writer.
#include "torvekdao_export.h"
#include "platform/dao/database.h"
#include "platform/dao/schema.h"
#include "platform/dao/value.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {

// A position that survives moves: the row's key inside this recordset.
struct Bookmark {
    int64_t key = 0;
    bool valid = false;
    bool operator==(const Bookmark&) const = default;
};

// DAO's edit modes.
enum EditMode : int32_t { kEditNone = 0, kEditInProgress = 1, kEditAdd = 2 };

// A caller's variant as a statement parameter: Yes/No as -1/0, currency as its amount, dates as
// the OLE date number, text, bytes (VT_ARRAY|VT_UI1), Null for VT_NULL and VT_EMPTY. 3464 for
// variants that hold none of these.
TORVEKDAO_EXPORT Value parameterValue(const com::VARIANT& v);

class TORVEKDAO_EXPORT Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    int32_t type() const;
    void close();
    bool isOpen() const;

    // --- position ----------------------------------------------------------------------------
    bool eof() const;
    bool bof() const;
    int64_t recordCount() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    int64_t absolutePosition() const;   // -1 without a current record

    // --- fields ------------------------------------------------------------------------------
    int fieldCount() const;
    const FieldInfo& field(int index) const;          // 3265 out of range
    int fieldIndex(const std::string& name) const;    // 3265 when there is none; case ignored
    // The value of the current record (or of the edit buffer while editing) as a variant of the
    // field's type: Yes/No VT_BOOL, Byte VT_UI1, Integer VT_I2, Long VT_I4, Currency VT_CY,
    // Single VT_R4, Double VT_R8, Date/Time VT_DATE, Text and Memo VT_BSTR, Long Binary
    // VT_ARRAY|VT_UI1, Null VT_NULL.
    com::Variant value(int index) const;
    com::Variant value(const std::string& name) const;
    // True, with the text, when value(index) is a text (VT_BSTR); false otherwise. Reads a text
    // without making the variant, for readers of many rows.
    bool textValue(int index, std::string& text) const;
    // True when value(index) is Null (a Yes/No field never is), without making the variant.
    bool isNull(int index) const;
    // Writes into the edit buffer, converted to the field's type and checked against its size
    // (3163), range (3349) and type (3464). Null on a Yes/No field is No.
    void setValue(int index, const com::VARIANT& v);
    void setValue(const std::string& name, const com::VARIANT& v);
    void setNull(int index) { setValue(index, com::Variant::null()); }
    // The same on the stored form (a currency amount as its number, Yes/No as -1/0).
    Value rawValue(int index) const;
    void setRawValue(int index, const Value& v);

    // --- changes -----------------------------------------------------------------------------
    bool canUpdate() const;
    bool canAppend() const;
    int32_t editMode() const;
    void addNew();
    void edit();
    void update();          // 3020 without AddNew or Edit
    void cancelUpdate();    // 3020 without AddNew or Edit
    void deleteRecord();    // the current record; 3021 without one

    Bookmark bookmark() const;            // 3021 without a current record
    void setBookmark(const Bookmark& b);
    Bookmark lastModified() const;        // the row last added or changed through this recordset

    // --- table-type: index and Seek ----------------------------------------------------------
    std::string index() const;
    void setIndex(const std::string& indexName);   // orders the rows by that index; 3265 unknown
    // Comparison "=", ">=", ">", "<=" or "<" against the current index's fields (all but "="
    // on one-field indexes). Sets noMatch; leaves no current record when nothing matches.
    void seek(const std::string& comparison, const std::vector<Value>& keys);

    // --- Find with a criteria text (a WHERE expression in the database's dialect) -------------
    void findFirst(const std::string& criteria, const std::vector<Value>& parameters = {});
    void findLast(const std::string& criteria, const std::vector<Value>& parameters = {});
    void findNext(const std::string& criteria, const std::vector<Value>& parameters = {});
    void findPrevious(const std::string& criteria, const std::vector<Value>& parameters = {});
    bool noMatch() const;

    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace dao
