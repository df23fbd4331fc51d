/*
 * Moves through, searches and edits a result held either as a list of rowids into one base table
 * or as complete rows in memory. The position is an index into that list: -1 lies before the first
 * record and the count lies after the last. Reads go to the edit buffer while an edit is open, and
 * otherwise to the current row, which keyed recordsets fetch in blocks. Writes need addNew or edit
 * first, collect checked values in the buffer and reach the table in update. After a delete, a
 * flag marks that the position already points at the following record.
 */
#include "platform/dao/recordset.h"

#include "platform/com/exceptions.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset_impl.h"
#include "platform/dao/row_reader.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace dao {
using detail::quoteName;
using detail::Statement;

namespace {

// Null counts as No. The second test catches a fraction such as 0.5, whose whole part is zero.
bool isYes(const Value& v) { return !v.isNull() && (v.asInteger() != 0 || v.asReal() != 0); }

com::Variant toVariant(const Value& v, const FieldInfo& f) {
    // Booleans are handled before the Null test, so a Null in a Yes/No field reads as False and
    // the caller does not get a Null variant.
    if (f.type == kBoolean) return com::Variant(isYes(v));
    if (v.isNull()) return com::Variant::null();
    switch (f.type) {
    case kByte: return com::Variant(static_cast<uint8_t>(v.asInteger()));
    case kInteger: return com::Variant(static_cast<int16_t>(v.asInteger()));
    case kLong: {
        if (v.kind() == Value::Kind::Real) return com::Variant(v.asReal());
        const int64_t x = v.asInteger();
        // SQLite integers have 64 bits, so a value outside the 32-bit range is handed out as a
        // double. 3000000000 stays 3000000000.0, where a plain cast would wrap it to -1294967296.
        if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
            return com::Variant(static_cast<double>(x));
        return com::Variant(static_cast<int32_t>(x));
    }
    case kCurrency: return com::Variant(com::CY{v.asCurrency()});
    case kSingle: return com::Variant(static_cast<float>(v.asReal()));
    case kDouble: return com::Variant(v.asReal());
    case kDate: return com::Variant(com::Date{v.asReal()});
    case kBinary:
    case kLongBinary: {
        // A binary field may hold text in SQLite, in which case the bytes of that text are
        // returned.
        if (v.kind() == Value::Kind::Blob) return com::Variant(com::SafeArray::fromBytes(v.asBlob()));
        const std::string t = v.asText();
        return com::Variant(com::SafeArray::fromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size())));
    }
    default:
        if (const std::string* t = v.textData()) return com::Variant(std::string_view(*t));
        return com::Variant(v.asText());
    }
}

// A caller's value in the stored form of the field, or Jet's error for it.
Value storedForm(const com::VARIANT& in, const FieldInfo& f) {
    const com::Variant v(in);
    const com::VARTYPE vt = static_cast<com::VARTYPE>(v.vt & ~com::VT_BYREF);
    // Clearing a Yes/No field means No; other fields become Null.
    if (vt == com::VT_NULL || vt == com::VT_EMPTY) return f.type == kBoolean ? Value::boolean(false) : Value();
    try {
        switch (f.type) {
        case kBoolean: return Value::boolean(v.toBool());
        case kByte: return Value::integer(v.toUInt8());
        case kInteger: return Value::integer(v.toInt16());
        case kLong: return Value::integer(v.toInt32());
        case kCurrency: return Value::currency(v.toCurrency().int64);
        case kSingle: return Value::real(v.toFloat());
        case kDouble: return Value::real(v.toDouble());
        case kDate: return Value::real(v.toDate());
        case kBinary:
        case kLongBinary:
            if (v.vt == (com::VT_ARRAY | com::VT_UI1)) return Value::blob(com::SafeArray::copyOf(v.parray).bytes());
            if (vt == com::VT_BSTR) {
                const std::string t = v.toString();
                return Value::blob(std::vector<uint8_t>(t.begin(), t.end()));
            }
            throw Error(kTypeMismatch, f.name);
        default:
            if (v.vt & com::VT_ARRAY) throw Error(kTypeMismatch, f.name);
            return Value::text(v.toString());
        }
    } catch (const com::OleException& e) {
        // Overflow keeps its own error number, other failed conversions count as a type mismatch,
        // and both name the field.
        throw Error(e.scode() == com::DISP_E_OVERFLOW ? kOverflow : kTypeMismatch, f.name);
    }
}

// The stored form checked against the field's rules that SQLite would only report at Update.
Value checkedRaw(const Value& v, const FieldInfo& f) {
    // Null passes here for other types without a look at whether the field requires a value.
    if (v.isNull()) return f.type == kBoolean ? Value::boolean(false) : v;
    auto inRange = [&](int64_t lo, int64_t hi) {
        double x = v.asReal();
        // Integers are compared as integers, without a detour through double, which cannot hold
        // every 64-bit value exactly.
        if (v.kind() == Value::Kind::Integer) {
            const int64_t i = v.asInteger();
            if (i < lo || i > hi) throw Error(kOverflow, f.name);
            return Value::integer(i);
        }
        if (v.kind() == Value::Kind::Text) throw Error(kTypeMismatch, f.name);
        // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
        // becomes 4. For a Byte field 255.4 is stored as 255, while 255.5 rounds to 256 and
        // overflows.
        x = std::nearbyint(x);
        // The test is written as a negation so that NaN, which fails both comparisons, is refused
        // before the cast to an integer.
        if (!(x >= static_cast<double>(lo) && x <= static_cast<double>(hi))) throw Error(kOverflow, f.name);
        return Value::integer(static_cast<int64_t>(x));
    };
    switch (f.type) {
    case kBoolean: return Value::boolean(v.asInteger() != 0 || (v.kind() == Value::Kind::Real && v.asReal() != 0));
    case kByte: return inRange(0, 255);
    case kInteger: return inRange(-32768, 32767);
    case kLong: return inRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case kCurrency:
        if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Blob) throw Error(kTypeMismatch, f.name);
        {
            // Currency is kept as a whole number of ten-thousandths. A real 1.23456 scales to
            // 12345.6 and is stored as 12346, which is 1.2346.
            const double scaled = v.asReal() * 10000.0;
            if (!(std::fabs(scaled) <= static_cast<double>(kCurrencyLimit))) throw Error(kOverflow, f.name);
            return Value::currency(std::llround(scaled));
        }
    case kSingle:
    case kDouble:
    case kDate:
        if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Blob) throw Error(kTypeMismatch, f.name);
        if (f.type == kSingle && std::fabs(v.asReal()) > std::numeric_limits<float>::max()) throw Error(kOverflow, f.name);
        // A Single is narrowed to float before it is stored, so the file holds the value that a
        // later read as a float gives back.
        return Value::real(f.type == kSingle ? static_cast<double>(static_cast<float>(v.asReal())) : v.asReal());
    case kText:
    case kMemo: {
        if (v.kind() == Value::Kind::Blob) throw Error(kTypeMismatch, f.name);
        Value t = Value::text(v.asText());
        // A Text field with size 0 gets a limit of 255. The length is counted in code points, not
        // bytes, so an accented letter of two UTF-8 bytes counts once; Memo fields have no limit
        // here.
        const int32_t size = f.size ? f.size : 255;
        if (f.type == kText && text::codePointCount(t.asText()) > static_cast<size_t>(size)) throw Error(kFieldTooSmall, f.name);
        if (!f.allowZeroLength && t.asText().empty()) throw Error(kZeroLength, f.name);
        return t;
    }
    case kBinary:
    case kLongBinary:
        if (v.kind() == Value::Kind::Blob) return v;
        if (v.kind() == Value::Kind::Text) {
            const std::string s = v.asText();
            return Value::blob(std::vector<uint8_t>(s.begin(), s.end()));
        }
        throw Error(kTypeMismatch, f.name);
    default: return v;
    }
}

}  // namespace

// There is no field to convert to, so the variant's own type decides the stored kind. Integer
// types up to VT_I8 widen to 64 bits, while types that are not listed, such as VT_UI8, are refused
// as a mismatch.
Value parameterValue(const com::VARIANT& in) {
    const com::Variant v(in);
    const com::VARTYPE vt = static_cast<com::VARTYPE>(v.vt & ~com::VT_BYREF);
    try {
        switch (vt) {
        case com::VT_EMPTY:
        case com::VT_NULL: return Value();
        case com::VT_BOOL: return Value::boolean(v.toBool());
        case com::VT_UI1:
        case com::VT_I1:
        case com::VT_I2:
        case com::VT_UI2:
        case com::VT_I4:
        case com::VT_UI4:
        case com::VT_INT:
        case com::VT_UINT:
        case com::VT_I8: return Value::integer(v.toInt64());
        case com::VT_R4:
        case com::VT_R8: return Value::real(v.toDouble());
        case com::VT_DATE: return Value::real(v.toDate());
        case com::VT_CY: return Value::currency(v.toCurrency().int64);
        case com::VT_BSTR: return Value::text(v.toString());
        case com::VT_ARRAY | com::VT_UI1: return Value::blob(com::SafeArray::copyOf(v.parray).bytes());
        default: throw Error(kTypeMismatch, "parameter of variant type " + std::to_string(v.vt));
        }
    } catch (const com::OleException&) {
        throw Error(kTypeMismatch, "parameter");
    }
}

// ---- Impl helpers ------------------------------------------------------------------------------

sqlite3* Recordset::Impl::connection() const {
    // Both ends are tested, because the database can be closed while the recordset still counts
    // itself as open.
    if (!open || !db || !db->db) throw Error(kObjectInvalid);
    return db->db;
}

void Recordset::Impl::requireCurrent() const {
    connection();
    // After a delete the position is a valid index but belongs to the record that followed, so the
    // flag has to be tested as well as the range.
    if (afterDelete || pos < 0 || pos >= count()) throw Error(kNoCurrentRecord);
}

// Returns a reference into the rows or the block cache. For a keyed recordset it lasts until the
// block is cleared, which reading a record outside the block or changing data on this connection
// brings about, so copy what must live longer.
const std::vector<Value>& Recordset::Impl::currentRow() const {
    requireCurrent();
    if (!keyed) return rows[static_cast<size_t>(pos)];
    const int64_t key = keys[static_cast<size_t>(pos)];
    // The counter covers changes made through this connection, including those of other recordsets
    // and of execute. Commits by other connections do not move it, so a cached block may be older
    // than the file.
    const int64_t changes = sqlite3_total_changes64(connection());
    if (changes != blockChanges) {
        block.clear();
        blockChanges = changes;
    }
    if (auto it = block.find(key); it != block.end()) return it->second;
    // The statement has a fixed number of placeholders, so one preparation serves every block,
    // including a short last one.
    if (!readRow) {
        std::string sql = "SELECT rowid";
        for (const auto& column : baseColumns) sql += ", " + quoteName(column);
        sql += " FROM " + quoteName(baseTable) + " WHERE rowid IN (";
        for (int64_t i = 0; i < kBlock; ++i) sql += (i ? ", ?" : "?");
        readRow = std::make_unique<Statement>(connection(), sql + ")");
    }
    // The block of positions holding this one, so that moving either way reads each block once.
    const int64_t first = pos / kBlock * kBlock;
    // Were kBlock 100, position 250 would load positions 200 to 299, or fewer when the recordset
    // ends earlier.
    const int64_t end = std::min(first + kBlock, count());
    block.clear();
    {
        // Reset at once: a finished read holds no lock on the file.
        ResetOnExit reset{*readRow};
        // Bindings survive a reset, so places beyond the last key are set to Null, which matches
        // no rowid. Otherwise keys of the block read before would remain in them.
        for (int64_t i = first; i < first + kBlock; ++i) {
            if (i < end) readRow->bindInt(static_cast<int>(i - first) + 1, keys[static_cast<size_t>(i)]);
            else readRow->bind(static_cast<int>(i - first) + 1, Value());
        }
        const int n = readRow->columnCount();
        while (readRow->step()) {
            std::vector<Value> row;
            row.reserve(static_cast<size_t>(n - 1));
            // Column 0 is the rowid, so field i comes from column i + 1.
            for (int i = 1; i < n; ++i) row.push_back(readRow->column(i));
            // IN returns rows in no promised order, so they are filed by rowid and not by
            // position.
            block.emplace(readRow->columnInt(0), std::move(row));
        }
    }
    auto it = block.find(key);
    // The key is still in the list but its row has gone from the table.
    if (it == block.end()) throw Error(kRecordDeleted);
    return it->second;
}

int64_t Recordset::Impl::positionOfKey(int64_t key) const {
    // A recordset without keys uses the position itself as its key. With keys this is a linear
    // search, so its cost grows with the number of records.
    if (!keyed) return (key >= 0 && key < count()) ? key : -1;
    auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : static_cast<int64_t>(it - keys.begin());
}

// ---- Recordset --------------------------------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

int32_t Recordset::type() const { return impl_->type; }

void Recordset::close() {
    // The prepared statement is released here and not left to the destructor, since SQLite will
    // not fully close a connection that still has statements.
    impl_->readRow.reset();
    impl_->pending.reset();
    impl_->open = false;
    impl_->editMode = kEditNone;
}

bool Recordset::isOpen() const { return impl_->open && impl_->db && impl_->db->db; }

bool Recordset::eof() const {
    impl_->connection();
    return impl_->pos >= impl_->count();
}

bool Recordset::bof() const {
    impl_->connection();
    // An empty recordset is at its beginning whatever the position says.
    return impl_->pos < 0 || impl_->count() == 0;
}

int64_t Recordset::recordCount() const {
    impl_->connection();
    return impl_->count();
}

namespace {
// Any move that succeeds comes through here and drops unsaved changes without an error, as seek
// and the find methods do.
void leaveEdit(Recordset::Impl& r) {
    r.editMode = kEditNone;
    r.buffer.clear();
    r.dirty.clear();
}
}  // namespace

void Recordset::moveFirst() {
    impl_->connection();
    // The test comes before the edit is dropped, so a move that fails on an empty recordset leaves
    // the edit open.
    if (impl_->count() == 0) throw Error(kNoCurrentRecord);
    leaveEdit(*impl_);
    impl_->pos = 0;
    impl_->afterDelete = false;
}

void Recordset::moveLast() {
    impl_->connection();
    if (impl_->count() == 0) throw Error(kNoCurrentRecord);
    if (impl_->type == kOpenForwardOnly && impl_->pos > impl_->count() - 1) throw Error(kNoCurrentRecord);
    leaveEdit(*impl_);
    impl_->pos = impl_->count() - 1;
    impl_->afterDelete = false;
}

void Recordset::moveNext() {
    impl_->connection();
    // Unlike the other moves, this one gives up the edit before it knows whether it can move.
    leaveEdit(*impl_);
    // After a delete the next row has already moved into place (or the end has been reached).
    if (impl_->afterDelete) {
        impl_->afterDelete = false;
        return;
    }
    // One step beyond the last record is allowed and makes eof true; the next call raises the
    // error.
    if (impl_->pos >= impl_->count()) throw Error(kNoCurrentRecord);
    ++impl_->pos;
    // While a read is pending, count() covers the rows fetched so far, so more are fetched before
    // the position can be taken for the end.
    if (impl_->pending && impl_->pos >= impl_->count()) impl_->readPending();
}

void Recordset::movePrevious() {
    impl_->connection();
    if (impl_->type == kOpenForwardOnly) throw Error(kOperationNotSupported, "forward-only");
    if (impl_->pos < 0 || impl_->count() == 0) throw Error(kNoCurrentRecord);
    leaveEdit(*impl_);
    impl_->afterDelete = false;
    // This is right after a delete too. With A, B, C and B deleted at position 1, C now stands at
    // 1, and one step back reaches A at 0.
    --impl_->pos;
}

int64_t Recordset::absolutePosition() const {
    impl_->connection();
    if (impl_->afterDelete || impl_->pos < 0 || impl_->pos >= impl_->count()) return -1;
    return impl_->pos;
}

int Recordset::fieldCount() const { return static_cast<int>(impl_->fields.size()); }

const FieldInfo& Recordset::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw Error(kItemNotFound, "field " + std::to_string(index));
    return impl_->fields[static_cast<size_t>(index)];
}

int Recordset::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < impl_->fields.size(); ++i) {
        const std::string& f = impl_->fields[i].name;
        // The full name is tried first, and the first match wins when two columns share a name.
        if (text::equalsIgnoreAsciiCase(f, name)) return static_cast<int>(i);
    }
    // "table.field" as Jet allows it in a field's name.
    if (auto dot = name.rfind('.'); dot != std::string::npos) return fieldIndex(name.substr(dot + 1));
    // A qualified name has been cut by now: a failed "Orders.Total" is reported as "Total".
    throw Error(kItemNotFound, name);
}

namespace {
// The stored value of the current record or of the edit buffer, where it is kept.
const Value& storedValue(const Recordset::Impl& r, int index) {
    // The buffer comes first because a record being added has no row to read. It is indexed
    // without a range check, so callers validate the index through field() beforehand.
    if (r.editMode != kEditNone) {
        r.connection();
        return r.buffer[static_cast<size_t>(index)];
    }
    return r.currentRow()[static_cast<size_t>(index)];
}
}  // namespace

Value Recordset::rawValue(int index) const {
    const FieldInfo& f = field(index);
    const Value& v = storedValue(*impl_, index);
    if (f.type == kBoolean) return Value::boolean(isYes(v));
    return v;
}

com::Variant Recordset::value(int index) const {
    const FieldInfo& f = field(index);
    return toVariant(storedValue(*impl_, index), f);
}
com::Variant Recordset::value(const std::string& name) const { return value(fieldIndex(name)); }

bool Recordset::isNull(int index) const {
    // A Yes/No field answers false without touching the record, so this does not raise
    // kNoCurrentRecord for one.
    return field(index).type != kBoolean && storedValue(*impl_, index).isNull();
}

// False means either that the field is not a text type or that it is Null, and the caller's string
// is then left alone. Use value() to tell the two apart.
bool Recordset::textValue(int index, std::string& text) const {
    const FieldInfo& f = field(index);
    switch (f.type) {
    case kBoolean: case kByte: case kInteger: case kLong: case kCurrency: case kSingle: case kDouble: case kDate:
    case kBinary: case kLongBinary:
        return false;  // value() gives these their own variant types
    default: break;
    }
    const Value& v = storedValue(*impl_, index);
    if (v.isNull()) return false;
    if (const std::string* t = v.textData()) text.assign(*t);
    else text = v.asText();
    return true;
}

void Recordset::setRawValue(int index, const Value& v) {
    const FieldInfo& f = field(index);
    impl_->connection();
    if (impl_->editMode == kEditNone) throw Error(kUpdateWithoutEdit);
    if (f.autoIncrement() || !impl_->updatable) throw Error(kFieldNotUpdatable, f.name);
    // The check throws before the buffer or the dirty mark changes, so a refused value leaves the
    // field as it was.
    impl_->buffer[static_cast<size_t>(index)] = checkedRaw(v, f);
    impl_->dirty[static_cast<size_t>(index)] = true;
}

void Recordset::setValue(int index, const com::VARIANT& v) {
    const FieldInfo& f = field(index);
    impl_->connection();
    // Tested before the conversion, so that a missing edit or addNew is reported ahead of an
    // unsuitable value.
    if (impl_->editMode == kEditNone) throw Error(kUpdateWithoutEdit);
    setRawValue(index, storedForm(v, f));
}

void Recordset::setValue(const std::string& name, const com::VARIANT& v) { setValue(fieldIndex(name), v); }

bool Recordset::canUpdate() const {
    return isOpen() && impl_->updatable && !impl_->db->readOnly;
}

bool Recordset::canAppend() const { return canUpdate(); }

int32_t Recordset::editMode() const { return impl_->editMode; }

void Recordset::addNew() {
    impl_->connection();
    if (!canAppend()) throw Error(kReadOnly);
    impl_->buffer.assign(impl_->fields.size(), Value());
    // These fields read as No while the record is being filled in, but they are not marked dirty.
    // Unless the caller sets them, the INSERT omits them and the table's own default applies.
    for (size_t i = 0; i < impl_->fields.size(); ++i)
        if (impl_->fields[i].type == kBoolean) impl_->buffer[i] = Value::boolean(false);
    impl_->dirty.assign(impl_->fields.size(), false);
    impl_->editMode = kEditAdd;
}

void Recordset::edit() {
    impl_->connection();
    if (!canUpdate()) throw Error(kReadOnly);
    impl_->requireCurrent();
    impl_->buffer = impl_->currentRow();
    impl_->dirty.assign(impl_->fields.size(), false);
    // The rowid is fixed now, and update writes to this row. The key list is indexed directly, so
    // an updatable recordset has to be a keyed one.
    impl_->editKey = impl_->keys[static_cast<size_t>(impl_->pos)];
    impl_->editMode = kEditInProgress;
}

void Recordset::update() {
    Impl& r = *impl_;
    sqlite3* c = r.connection();
    if (r.editMode == kEditNone) throw Error(kUpdateWithoutEdit);
    std::vector<Value> values;
    std::string columns, marks, sets;
    for (size_t i = 0; i < r.fields.size(); ++i) {
        // Unset fields stay out of the statement, so an edit does not overwrite changes made
        // elsewhere to other columns of the row.
        if (!r.dirty[i]) continue;
        const std::string q = quoteName(r.baseColumns[i]);
        columns += (columns.empty() ? "" : ", ") + q;
        marks += marks.empty() ? "?" : ", ?";
        sets += (sets.empty() ? "" : ", ") + q + " = ?";
        values.push_back(r.buffer[i]);
    }
    if (r.editMode == kEditAdd) {
        // SQLite accepts no empty column list, so a record with nothing set needs the DEFAULT
        // VALUES form.
        const std::string sql = values.empty()
                                    ? "INSERT INTO " + quoteName(r.baseTable) + " DEFAULT VALUES"
                                    : "INSERT INTO " + quoteName(r.baseTable) + " (" + columns + ") VALUES (" + marks + ")";
        detail::run(c, sql, values);
        const int64_t key = sqlite3_last_insert_rowid(c);
        // Taken before the key is added, because the count grows with it. With 3 records and
        // position 3, the new record lands at 3, and the position moves on to 4 to remain at the
        // end.
        const bool wasAtEnd = r.pos >= r.count();
        r.keys.push_back(key);
        if (wasAtEnd) r.pos = r.count();
        r.lastModified = {key, true};
    } else {
        if (!values.empty()) {
            // The key is bound last, to match the placeholder in the WHERE clause after those of
            // the SET list.
            values.push_back(Value::integer(r.editKey));
            const int64_t changed =
                detail::run(c, "UPDATE " + quoteName(r.baseTable) + " SET " + sets + " WHERE rowid = ?", values);
            // No row changed means the record was deleted in the meantime. The throw skips
            // leaveEdit, so the buffer and the edit mode remain.
            if (changed == 0) throw Error(kRecordDeleted);
        }
        r.lastModified = {r.editKey, true};
    }
    r.invalidate();
    leaveEdit(r);
}

void Recordset::cancelUpdate() {
    impl_->connection();
    if (impl_->editMode == kEditNone) throw Error(kUpdateWithoutEdit);
    leaveEdit(*impl_);
}

void Recordset::deleteRecord() {
    Impl& r = *impl_;
    sqlite3* c = r.connection();
    if (!canUpdate()) throw Error(kReadOnly);
    r.requireCurrent();
    leaveEdit(r);
    const int64_t key = r.keys[static_cast<size_t>(r.pos)];
    detail::run(c, "DELETE FROM " + quoteName(r.baseTable) + " WHERE rowid = ?", {Value::integer(key)});
    // Later keys move down by one, so the same position now names the following record, or the end
    // if the last one was deleted. The flag set next keeps that record from being read or deleted
    // before a move.
    r.keys.erase(r.keys.begin() + r.pos);
    r.afterDelete = true;
    r.invalidate();
}

Bookmark Recordset::bookmark() const {
    impl_->requireCurrent();
    // A rowid still finds its record after other records are deleted or setIndex sorts the list
    // anew, which a position would not.
    if (impl_->keyed) return {impl_->keys[static_cast<size_t>(impl_->pos)], true};
    return {impl_->pos, true};
}

void Recordset::setBookmark(const Bookmark& b) {
    impl_->connection();
    if (!b.valid) throw Error(kInvalidBookmark);
    const int64_t p = impl_->positionOfKey(b.key);
    // An unknown key is refused before anything changes, so the position and an open edit survive
    // the error.
    if (p < 0) throw Error(kInvalidBookmark);
    leaveEdit(*impl_);
    impl_->pos = p;
    impl_->afterDelete = false;
}

Bookmark Recordset::lastModified() const {
    impl_->connection();
    if (!impl_->lastModified.valid) throw Error(kNoCurrentRecord);
    return impl_->lastModified;
}

std::string Recordset::index() const { return impl_->index; }

void Recordset::setIndex(const std::string& indexName) {
    Impl& r = *impl_;
    r.connection();
    if (r.type != kOpenTable) throw Error(kOperationNotSupported, "Index on a table-type recordset only");
    TableDef def = r.db->loadTableDef(r.baseTable);
    const IndexInfo* idx = def.index(indexName);
    if (!idx) throw Error(kItemNotFound, indexName);
    std::string order = " ORDER BY ";
    for (const auto& f : idx->fields) order += quoteName(f.name) + (f.descending ? " DESC, " : ", ");
    // The rowid settles ties, so records with equal index values have a fixed order. An index on
    // City and Total descending gives ORDER BY City, Total DESC, rowid.
    order += "rowid";
    r.loadKeys(order);
    // The name is taken from the definition, not from the caller's spelling, and is set after the
    // keys have loaded, so a failed load leaves the former index in force.
    r.index = idx->name;
    r.indexFields = idx->fields;
    leaveEdit(r);
    r.pos = 0;
    r.afterDelete = false;
    r.invalidate();
}

void Recordset::seek(const std::string& comparison, const std::vector<Value>& keyValues) {
    Impl& r = *impl_;
    sqlite3* c = r.connection();
    if (r.type != kOpenTable) throw Error(kOperationNotSupported, "Seek on a table-type recordset only");
    if (r.indexFields.empty()) throw Error(kNoCurrentIndex);
    if (keyValues.empty() || keyValues.size() > r.indexFields.size()) throw Error(kInvalidArgument, "seek keys");
    const std::string op = comparison;
    if (op != "=" && op != ">=" && op != ">" && op != "<=" && op != "<") throw Error(kInvalidArgument, comparison);
    // With several keys each column is compared for equality, so a range comparison is limited to
    // the first index field.
    if (op != "=" && keyValues.size() != 1) throw Error(kInvalidArgument, "range seek on one field");
    leaveEdit(r);
    std::string where;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        where += (i ? " AND " : "") + quoteName(r.indexFields[i].name) + " " + (i ? "=" : op) + " ?";
    }
    // The smaller-than comparisons search from the other end, so that LIMIT 1 gives the nearest
    // record. In an ascending index over 10, 20 and 30, "<=" with 25 sorts downwards and finds 20,
    // where the normal order would give 10.
    const bool backwards = op == "<" || op == "<=";
    std::string order;
    for (const auto& f : r.indexFields)
        order += quoteName(f.name) + ((f.descending != backwards) ? " DESC, " : ", ");
    order += backwards ? "rowid DESC" : "rowid";
    Statement st(c, "SELECT rowid FROM " + quoteName(r.baseTable) + " WHERE " + where + " ORDER BY " + order + " LIMIT 1");
    for (size_t i = 0; i < keyValues.size(); ++i) st.bind(static_cast<int>(i) + 1, keyValues[i]);
    int64_t found = -1;
    // A row that is in the table but not in this recordset's key list gives -1 and counts as no
    // match.
    if (st.step()) found = r.positionOfKey(st.columnInt(0));
    st.reset();
    r.afterDelete = false;
    r.invalidate();
    r.noMatch = found < 0;
    // Without a match the position goes to the end, so there is no current record, whereas a
    // failed find leaves the position alone.
    r.pos = found < 0 ? r.count() : found;
}

namespace {

enum class FindFrom { First, Last, Next, Previous };

void find(Recordset::Impl& r, const std::string& criteria, const std::vector<Value>& params, FindFrom from) {
    sqlite3* c = r.connection();
    if (r.type == kOpenForwardOnly || r.type == kOpenTable) throw Error(kOperationNotSupported, "Find");
    const std::string expr = translateJetExpression(criteria, r.db->dialect);
    std::unordered_set<int64_t> matching;
    std::unique_ptr<Statement> perRow;
    if (r.keyed) {
        // The criteria name the recordset's fields, which may be aliases of the table's columns.
        std::string cols = "rowid AS dao_key";
        for (size_t i = 0; i < r.fields.size(); ++i)
            cols += ", " + quoteName(r.baseColumns[i]) + " AS " + quoteName(r.fields[i].name);
        // The subquery takes the table's own name as its alias, so criteria written as table.field
        // still resolve. The matches are collected once for the whole table, and the loop below
        // then tests keys in the recordset's order, so rows outside the recordset have no effect.
        Statement st(c, "SELECT dao_key FROM (SELECT " + cols + " FROM " + quoteName(r.baseTable) + ") AS " +
                            quoteName(r.baseTable) + " WHERE (" + expr + ")");
        st.bindAll(params);
        while (st.step()) matching.insert(st.columnInt(0));
    } else {
        std::string cols;
        // Rows without a key are tested one at a time: their values are bound as a one-row SELECT
        // under the field names, and the criteria are applied to that.
        for (size_t i = 0; i < r.fields.size(); ++i) cols += (i ? ", ? AS " : "? AS ") + quoteName(r.fields[i].name);
        perRow = std::make_unique<Statement>(c, "SELECT 1 FROM (SELECT " + cols + ") WHERE (" + expr + ")");
    }
    auto matches = [&](int64_t p) {
        if (r.keyed) return matching.count(r.keys[static_cast<size_t>(p)]) > 0;
        perRow->reset();
        const auto& row = r.rows[static_cast<size_t>(p)];
        for (size_t i = 0; i < row.size(); ++i) perRow->bind(static_cast<int>(i) + 1, row[i]);
        // Parameters follow the column values: with 3 fields and 2 parameters the values take
        // places 1 to 3 and the parameters 4 and 5.
        for (size_t i = 0; i < params.size(); ++i) perRow->bind(static_cast<int>(row.size() + i) + 1, params[i]);
        const bool hit = perRow->step();
        perRow->reset();
        return hit;
    };
    const int64_t n = r.count();
    int64_t start = 0, step = 1;
    switch (from) {
    case FindFrom::First: start = 0; break;
    case FindFrom::Last: start = n - 1, step = -1; break;
    // After a delete the next record already stands at the position, so adding 1 would skip it.
    case FindFrom::Next: start = r.afterDelete ? r.pos : r.pos + 1; break;
    case FindFrom::Previous: start = r.pos - 1, step = -1; break;
    }
    leaveEdit(r);
    // The start is held between -1 and n. A search onward from the end starts at n and one back
    // from the first record starts at -1, and neither enters the loop.
    for (int64_t p = std::max<int64_t>(std::min(start, n), -1); p >= 0 && p < n; p += step) {
        if (matches(p)) {
            r.pos = p;
            r.afterDelete = false;
            r.noMatch = false;
            r.invalidate();
            return;
        }
    }
    // The position and the flag of a preceding delete stay as they were, though an open edit has
    // been dropped.
    r.noMatch = true;
}

}  // namespace

void Recordset::findFirst(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::First); }
void Recordset::findLast(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Last); }
void Recordset::findNext(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Next); }
void Recordset::findPrevious(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Previous); }
// Holds the outcome of the last seek or find; moves do not reset it.
bool Recordset::noMatch() const { return impl_->noMatch; }

}  // namespace dao
