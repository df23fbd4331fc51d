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

bool looksLikeSql(const std::string& s) {
    if (s.find_first_of(" \t\r\n(") != std::string::npos) return true;
    const std::string u = text::toUpperAscii(s);
    return u == "SELECT" || u == "TRANSFORM";
}

// The type of a result column that no table column stands behind (count(*), expressions).
FieldInfo expressionField(const std::string& name, const char* declared, const std::vector<std::vector<Value>>& rows,
                          size_t column) {
    if (declared && *declared) return detail::fieldFromDeclaredType(name, declared);
    FieldInfo f;
    f.name = name;
    f.type = kText;
    f.size = 255;
    for (const auto& row : rows) {
        const Value& v = row[column];
        if (v.isNull()) continue;
        switch (v.kind()) {
        case Value::Kind::Integer: {
            const int64_t x = v.asInteger();
            f.type = (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()) ? kLong : kDouble;
            break;
        }
        case Value::Kind::Real: f.type = kDouble; break;
        case Value::Kind::Blob: f.type = kLongBinary; break;
        default: f.type = kText; break;
        }
        break;
    }
    if (f.type != kText) f.size = defaultFieldSize(f.type);
    f.attributes = kFixedField;
    return f;
}

bool isYes(const Value& v) { return !v.isNull() && (v.asInteger() != 0 || v.asReal() != 0); }

com::Variant toVariant(const Value& v, const FieldInfo& f) {
    if (f.type == kBoolean) return com::Variant(isYes(v));
    if (v.isNull()) return com::Variant::null();
    switch (f.type) {
    case kByte: return com::Variant(static_cast<uint8_t>(v.asInteger()));
    case kInteger: return com::Variant(static_cast<int16_t>(v.asInteger()));
    case kLong: {
        if (v.kind() == Value::Kind::Real) return com::Variant(v.asReal());
        const int64_t x = v.asInteger();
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
        throw Error(e.scode() == com::DISP_E_OVERFLOW ? kOverflow : kTypeMismatch, f.name);
    }
}

// The stored form checked against the field's rules that SQLite would only report at Update.
Value checkedRaw(const Value& v, const FieldInfo& f) {
    if (v.isNull()) return f.type == kBoolean ? Value::boolean(false) : v;
    auto inRange = [&](int64_t lo, int64_t hi) {
        double x = v.asReal();
        if (v.kind() == Value::Kind::Integer) {
            const int64_t i = v.asInteger();
            if (i < lo || i > hi) throw Error(kOverflow, f.name);
            return Value::integer(i);
        }
        if (v.kind() == Value::Kind::Text) throw Error(kTypeMismatch, f.name);
        x = std::nearbyint(x);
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
            const double scaled = v.asReal() * 10000.0;
            if (!(std::fabs(scaled) <= static_cast<double>(kCurrencyLimit))) throw Error(kOverflow, f.name);
            return Value::currency(std::llround(scaled));
        }
    case kSingle:
    case kDouble:
    case kDate:
        if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Blob) throw Error(kTypeMismatch, f.name);
        if (f.type == kSingle && std::fabs(v.asReal()) > std::numeric_limits<float>::max()) throw Error(kOverflow, f.name);
        return Value::real(f.type == kSingle ? static_cast<double>(static_cast<float>(v.asReal())) : v.asReal());
    case kText:
    case kMemo: {
        if (v.kind() == Value::Kind::Blob) throw Error(kTypeMismatch, f.name);
        Value t = Value::text(v.asText());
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
    if (!open || !db || !db->db) throw Error(kObjectInvalid);
    return db->db;
}

void Recordset::Impl::requireCurrent() const {
    connection();
    if (afterDelete || pos < 0 || pos >= count()) throw Error(kNoCurrentRecord);
}

const std::vector<Value>& Recordset::Impl::currentRow() const {
    requireCurrent();
    if (!keyed) return rows[static_cast<size_t>(pos)];
    const int64_t key = keys[static_cast<size_t>(pos)];
    const int64_t changes = sqlite3_total_changes64(connection());
    if (changes != blockChanges) {
        block.clear();
        blockChanges = changes;
    }
    if (auto it = block.find(key); it != block.end()) return it->second;
    if (!readRow) {
        std::string sql = "SELECT rowid";
        for (const auto& column : baseColumns) sql += ", " + quoteName(column);
        sql += " FROM " + quoteName(baseTable) + " WHERE rowid IN (";
        for (int64_t i = 0; i < kBlock; ++i) sql += (i ? ", ?" : "?");
        readRow = std::make_unique<Statement>(connection(), sql + ")");
    }
    // The block of positions holding this one, so that moving either way reads each block once.
    const int64_t first = pos / kBlock * kBlock;
    const int64_t end = std::min(first + kBlock, count());
    block.clear();
    {
        // Reset at once: a finished read holds no lock on the file.
        ResetOnExit reset{*readRow};
        for (int64_t i = first; i < first + kBlock; ++i) {
            if (i < end) readRow->bindInt(static_cast<int>(i - first) + 1, keys[static_cast<size_t>(i)]);
            else readRow->bind(static_cast<int>(i - first) + 1, Value());
        }
        const int n = readRow->columnCount();
        while (readRow->step()) {
            std::vector<Value> row;
            row.reserve(static_cast<size_t>(n - 1));
            for (int i = 1; i < n; ++i) row.push_back(readRow->column(i));
            block.emplace(readRow->columnInt(0), std::move(row));
        }
    }
    auto it = block.find(key);
    if (it == block.end()) throw Error(kRecordDeleted);
    return it->second;
}

int64_t Recordset::Impl::positionOfKey(int64_t key) const {
    if (!keyed) return (key >= 0 && key < count()) ? key : -1;
    auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : static_cast<int64_t>(it - keys.begin());
}

// ---- opening -------------------------------------------------------------------------------------

namespace {

void loadKeys(Recordset::Impl& r, const std::string& orderBy) {
    Statement st(r.connection(), "SELECT rowid FROM " + quoteName(r.baseTable) + orderBy);
    r.keys.clear();
    while (st.step()) r.keys.push_back(st.columnInt(0));
}

// What a statement's result columns are: the field of the table column behind each, or none.
void describeColumns(const Database::Impl& db, PreparedQuery& q) {
    sqlite3_stmt* st = q.ready(db.connection()).get();
    const int n = sqlite3_column_count(st);
    q.columnNames.clear();
    q.columnFields.clear();
    std::unordered_map<std::string, std::optional<TableDef>> defs;
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* schema = sqlite3_column_database_name(st, i);
        std::optional<FieldInfo> f;
        if (table && origin && schema && std::string(schema) == "main") {
            auto it = defs.find(table);
            if (it == defs.end()) {
                std::optional<TableDef> def;
                try {
                    def = db.loadTableDef(table);
                } catch (const Error&) {
                }
                it = defs.emplace(table, std::move(def)).first;
            }
            if (it->second)
                if (const FieldInfo* src = it->second->field(origin)) f = *src;
        }
        q.columnNames.push_back(name ? name : "");
        q.columnFields.push_back(std::move(f));
    }
    q.described = true;
}

void describeFields(Recordset::Impl& r, const PreparedQuery& q, sqlite3_stmt* st, int n);

// Reads every row of a kept SELECT into the recordset, each value copied once out of SQLite.
void materialise(Recordset::Impl& r, PreparedQuery& q, const std::vector<Value>& params) {
    Statement& st = q.ready(r.connection());
    ResetOnExit reset{st};
    st.bindAll(q.lifted.empty() ? params : q.lifted);
    // SQLite may prepare the statement again at its first step (the schema changed): its columns
    // are counted and described after it, while the run still reads, so that what describing
    // them reads shares the run's hold on the file.
    bool more = st.step();
    const int n = st.columnCount();
    const int preparations = sqlite3_stmt_status(st.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!q.described || q.describedAt != preparations || static_cast<int>(q.columnNames.size()) != n) {
        describeColumns(*r.db, q);
        q.describedAt = preparations;
    }
    for (; more; more = st.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        st.appendRow(row, n);
        r.rows.push_back(std::move(row));
    }
    describeFields(r, q, st.get(), n);
}

void describeFields(Recordset::Impl& r, const PreparedQuery& q, sqlite3_stmt* st, int n) {
    r.fields.clear();
    r.fields.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& name = q.columnNames[static_cast<size_t>(i)];
        const auto& source = q.columnFields[static_cast<size_t>(i)];
        FieldInfo f = source ? *source
                             : expressionField(name, sqlite3_column_decltype(st, i), r.rows, static_cast<size_t>(i));
        f.name = name;
        f.ordinalPosition = static_cast<int16_t>(i);
        r.fields.push_back(std::move(f));
    }
}

// A statement run once, described as a kept one is.
void materialise(Recordset::Impl& r, sqlite3* c, const std::string& sql) {
    PreparedQuery q;
    q.statement = std::make_unique<Statement>(c, sql);
    materialise(r, q, {});
}

// The kept statement of a SELECT text, translated and prepared at its first use. Whether a
// dynaset's rows are one table's rows is read from the statement before it runs, so for a dynaset
// every kept statement is dropped first when the schema has changed.
PreparedQuery& preparedSelect(Database::Impl& d, const std::string& jet, bool dynaset) {
    if (dynaset && d.schemaChanged()) d.forgetPrepared();
    std::string key = Database::Impl::preparedKey('S', d.dialect, jet);
    if (PreparedQuery* q = d.findPrepared(key)) {
        // A statement that reads trigram indexes is right only while they are in step.
        bool ready = true;
        for (const auto& [table, column] : q->translated.substringIndexes)
            if (d.substringIndexFor(table, column).empty()) ready = false;
        if (ready) return *q;
        d.prepared.remove_if([&](const PreparedQuery& p) { return p.key == key; });
    }
    TranslatedSql t = translateJetSql(jet, d.dialect, [&d](const std::string& table, const std::string& column) {
        return d.substringIndexFor(table, column);
    });
    if (t.kind != TranslatedSql::Select) throw Error(kOperationNotSupported, "not a SELECT statement");
    // Texts written into the statement (a search's Like "トウ*" or name = "...", new at each
    // search) become parameters of a statement prepared once; its translation keeps them written in,
    // for a dynaset's keyed form.
    if (detail::LiftedTexts lifted; t.boundLikeProbe.empty() && detail::liftTexts(t.sql, lifted))
        return d.keepPrepared(std::move(key), std::move(t), lifted.sql, std::move(lifted.values));
    const std::string sql = t.sql;
    return d.keepPrepared(std::move(key), std::move(t), sql);
}

// Resets a kept SELECT's probe (formForRun) once the run it chose the form of has read its rows:
// while the probe is not reset, its read transaction holds, and the run takes no lock of its own.
struct ProbeReset {
    Database::Impl& d;
    PreparedQuery& q;
    ~ProbeReset() {
        if (!q.boundLikeProbe) return;
        detail::endLikeRun(d.likeRuns);
        q.boundLikeProbe->reset();
    }
};

// The form of a kept SELECT with Like on bound patterns to run with these parameters: as few
// range slots as the patterns fill (each slot costs every run a few function calls and an index
// seek), and the trigram indexes read where they serve every pattern and are in step. The probe
// is left to a ProbeReset of q.
PreparedQuery& formForRun(Database::Impl& d, PreparedQuery& q, const std::vector<Value>& params) {
    if (q.translated.boundLikeProbe.empty()) return q;
    if (!q.boundLikeProbe) q.boundLikeProbe = std::make_unique<Statement>(d.connection(), q.translated.boundLikeProbe);
    TranslateForm wanted;
    {
        q.boundLikeProbe->reset();
        q.boundLikeProbe->bindAll(params);
        detail::beginLikeRun(d.likeRuns);
        if (!q.boundLikeProbe->step()) return q;
        const int64_t count = q.boundLikeProbe->columnIsNull(0) ? 1 : q.boundLikeProbe->columnInt(0);
        // Forms of 1, 2, 4 ... slots: at most twice the slots a run needs, and few forms.
        wanted.rangeSlots = 1;
        while (wanted.rangeSlots < static_cast<size_t>(count)) wanted.rangeSlots *= 2;
        wanted.rangeSlots = std::min(wanted.rangeSlots, kLikeRangeSlots);
        wanted.narrowBound = q.boundLikeProbe->columnInt(1) != 0;
        wanted.textsOnly = q.boundLikeProbe->columnInt(2) != 0;
    }
    const auto lookup = [&d](const std::string& table, const std::string& column) {
        return d.substringIndexFor(table, column);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (wanted.rangeSlots == kLikeRangeSlots && !wanted.narrowBound && !wanted.textsOnly) return q;
        PreparedQuery* form = nullptr;
        for (auto& [made, kept] : q.forms)
            if (made.rangeSlots == wanted.rangeSlots && made.narrowBound == wanted.narrowBound &&
                made.textsOnly == wanted.textsOnly)
                form = kept.get();
        if (!form) {
            // The Jet text follows the purpose and dialect letters of the key.
            TranslatedSql t = translateJetSql(std::string_view(q.key).substr(2), d.dialect, lookup, wanted);
            auto made = std::make_unique<PreparedQuery>();
            made->key = q.key;
            made->statement = std::make_unique<Statement>(d.connection(), t.sql);
            made->translated = std::move(t);
            q.forms.emplace_back(wanted, std::move(made));
            form = q.forms.back().second.get();
        }
        // A form that reads trigram indexes is right only while they are in step.
        bool ready = true;
        for (const auto& [table, column] : form->translated.substringIndexes)
            if (d.substringIndexFor(table, column).empty()) ready = false;
        if (ready) return *form;
        wanted.narrowBound = false;
    }
    return q;
}

// The SELECT with its table's row id put before its columns. Its own ORDER BY terms that name a
// column by position then point one column further on.
std::string withRowIdFirst(const std::string& sql, const std::string& base) {
    std::string body = sql.substr(7);
    const auto terms = columnPositionTerms(body);
    for (auto term = terms.rbegin(); term != terms.rend(); ++term)
        body.replace(term->first, term->second, std::to_string(std::stoll(body.substr(term->first, term->second)) + 1));
    return "SELECT " + quoteName(base) + ".rowid, " + body;
}

// Whether a SELECT's columns all come from one table of this file, so that a dynaset can know its
// rows by that table's row ids; if so, prepares the statement that lists them.
bool findKeyedForm(const Database::Impl& db, PreparedQuery& q) {
    sqlite3_stmt* probe = q.ready(db.connection()).get();
    const std::string& sql = q.translated.sql;
    std::string base;
    std::vector<std::string> columns;
    const int n = sqlite3_column_count(probe);
    if (n == 0) return false;
    for (int i = 0; i < n; ++i) {
        const char* table = sqlite3_column_table_name(probe, i);
        const char* origin = sqlite3_column_origin_name(probe, i);
        const char* schema = sqlite3_column_database_name(probe, i);
        if (!table || !origin || !schema || std::string(schema) != "main") return false;
        if (i == 0) base = table;
        else if (base != table) return false;
        columns.push_back(origin);
    }
    // Grouping and set operations make rows that no single table row stands behind.
    const std::string u = text::toUpperAscii(sql);
    for (const char* word : {" DISTINCT ", " GROUP ", " UNION ", " HAVING ", " INTERSECT ", " EXCEPT "})
        if (u.find(word) != std::string::npos) return false;
    if (u.rfind("SELECT ", 0) != 0) return false;
    const std::string keyed = withRowIdFirst(sql, base);
    std::unique_ptr<Statement> st;
    try {
        st = std::make_unique<Statement>(db.connection(), keyed);
    } catch (const Error&) {
        return false;  // an alias hides the table's name: read the rows as a copy
    }
    TableDef def = db.loadTableDef(base);
    q.keyedFields.clear();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const FieldInfo* src = def.field(columns[static_cast<size_t>(i)]);
        FieldInfo f = src ? *src : detail::fieldFromDeclaredType(columns[static_cast<size_t>(i)], "");
        const char* name = sqlite3_column_name(st->get(), i + 1);
        f.name = name ? name : f.name;
        f.ordinalPosition = static_cast<int16_t>(i);
        q.keyedFields.push_back(std::move(f));
    }
    q.baseTable = def.name;
    q.baseColumns = std::move(columns);
    q.keyStatement = std::move(st);
    return true;
}

// A dynaset whose columns all come from one table of this file: its keys are that table's row ids.
bool openKeyedSelect(Recordset::Impl& r, PreparedQuery& q, const std::vector<Value>& params) {
    if (q.keyed < 0) q.keyed = findKeyedForm(*r.db, q) ? 1 : 0;
    if (q.keyed == 0) return false;
    Statement& st = *q.keyStatement;
    ResetOnExit reset{st};
    st.bindAll(params);
    r.keys.clear();
    while (st.step()) r.keys.push_back(st.columnInt(0));
    r.keyed = true;
    r.baseTable = q.baseTable;
    r.baseColumns = q.baseColumns;
    r.fields = q.keyedFields;
    return true;
}

}  // namespace

std::unique_ptr<Recordset> Database::openRecordset(const std::string& source, int32_t type, int32_t options,
                                                   const std::vector<Value>& parameters) {
    sqlite3* c = impl_->connection();
    if (options & kForwardOnlyOption) type = kOpenForwardOnly;
    if (type == 0) {
        type = kOpenDynaset;
        if (!looksLikeSql(source) && !findQuerySql(*impl_, source)) {
            const std::string stored = impl_->storedTableName(source);
            if (!stored.empty() && !impl_->loadTableDef(stored).linked()) type = kOpenTable;
        }
    }
    if (type != kOpenTable && type != kOpenDynaset && type != kOpenSnapshot && type != kOpenForwardOnly)
        throw Error(kInvalidArgument, "recordset type");
    auto r = std::make_unique<Recordset::Impl>();
    r->db = impl_;
    r->type = type;
    r->options = options;
    const bool writable = !impl_->readOnly && !(options & kReadOnlyRecordset);

    std::string sql;
    bool isSql = looksLikeSql(source);
    if (!isSql) {
        if (auto q = findQuerySql(*impl_, source)) {
            sql = *q;
            isSql = true;
        }
    }
    if (!isSql) {
        const std::string stored = impl_->storedTableName(source);
        if (stored.empty()) throw Error(kNoSuchTable, source);
        TableDef def = impl_->loadTableDef(stored);
        if (type == kOpenTable && def.linked()) throw Error(kOperationNotSupported, "a linked table opens as a dynaset");
        bool keyedOk = !def.linked() && (type == kOpenTable || type == kOpenDynaset);
        if (keyedOk) {
            r->baseTable = def.name;
            r->fields = def.fields;
            for (const auto& f : def.fields) r->baseColumns.push_back(f.name);
            try {
                loadKeys(*r, " ORDER BY rowid");
                r->keyed = true;
                r->updatable = writable;
            } catch (const Error&) {
                keyedOk = false;  // a table without row ids: read as a copy
                r->baseTable.clear();
                r->baseColumns.clear();
            }
        }
        if (!keyedOk) {
            const std::string order = def.linked() ? "" : " ORDER BY rowid";
            try {
                materialise(*r, c, "SELECT * FROM " + quoteName(def.name) + order);
            } catch (const Error&) {
                r->rows.clear();
                materialise(*r, c, "SELECT * FROM " + quoteName(def.name));
            }
            // The columns keep the table's own descriptions.
            for (auto& f : r->fields)
                if (const FieldInfo* src = def.field(f.name)) f = *src;
        }
    } else {
        if (type == kOpenTable) throw Error(kOperationNotSupported, "a statement opens as a dynaset or snapshot");
        PreparedQuery& kept = preparedSelect(*impl_, sql.empty() ? source : sql, type == kOpenDynaset);
        ProbeReset probeReset{*impl_, kept};
        PreparedQuery& q = formForRun(*impl_, kept, parameters);
        bool keyed = false;
        if (type == kOpenDynaset) keyed = openKeyedSelect(*r, q, parameters);
        if (keyed) r->updatable = writable;
        else materialise(*r, q, parameters);
    }
    r->pos = 0;
    return std::make_unique<Recordset>(std::move(r));
}

std::unique_ptr<Recordset> openRowReader(Database& db, const std::string& select) {
    Database::Impl& d = db.impl();
    PreparedQuery& kept = preparedSelect(d, select, false);
    auto r = std::make_unique<Recordset::Impl>();
    r->db = d.shared_from_this();
    r->type = kOpenForwardOnly;
    r->options = kReadOnlyRecordset;
    // A statement of its own: the kept one serves the connection's other reads while this one
    // waits between its rows.
    auto st = std::make_unique<Statement>(d.connection(), kept.sql);
    st->bindAll(kept.lifted);
    const bool more = st->step();
    const int n = st->columnCount();
    if (!kept.described || static_cast<int>(kept.columnNames.size()) != n) describeColumns(d, kept);
    if (more) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        st->appendRow(row, n);
        r->rows.push_back(std::move(row));
    }
    describeFields(*r, kept, st->get(), n);
    if (more) r->pending = std::move(st);
    r->pos = 0;
    return std::make_unique<Recordset>(std::move(r));
}

void Recordset::Impl::readPending() {
    const int n = static_cast<int>(fields.size());
    if (!pending->step()) {
        pending.reset();  // the end: the file is no longer held
        return;
    }
    std::vector<Value> row;
    row.reserve(static_cast<size_t>(n));
    pending->appendRow(row, n);
    rows.push_back(std::move(row));
}

// ---- Recordset --------------------------------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

int32_t Recordset::type() const { return impl_->type; }

void Recordset::close() {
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
    return impl_->pos < 0 || impl_->count() == 0;
}

int64_t Recordset::recordCount() const {
    impl_->connection();
    return impl_->count();
}

namespace {
void leaveEdit(Recordset::Impl& r) {
    r.editMode = kEditNone;
    r.buffer.clear();
    r.dirty.clear();
}
}  // namespace

void Recordset::moveFirst() {
    impl_->connection();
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
    leaveEdit(*impl_);
    // After a delete the next row has already moved into place (or the end has been reached).
    if (impl_->afterDelete) {
        impl_->afterDelete = false;
        return;
    }
    if (impl_->pos >= impl_->count()) throw Error(kNoCurrentRecord);
    ++impl_->pos;
    if (impl_->pending && impl_->pos >= impl_->count()) impl_->readPending();
}

void Recordset::movePrevious() {
    impl_->connection();
    if (impl_->type == kOpenForwardOnly) throw Error(kOperationNotSupported, "forward-only");
    if (impl_->pos < 0 || impl_->count() == 0) throw Error(kNoCurrentRecord);
    leaveEdit(*impl_);
    impl_->afterDelete = false;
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
        if (text::equalsIgnoreAsciiCase(f, name)) return static_cast<int>(i);
    }
    // "table.field" as Jet allows it in a field's name.
    if (auto dot = name.rfind('.'); dot != std::string::npos) return fieldIndex(name.substr(dot + 1));
    throw Error(kItemNotFound, name);
}

namespace {
// The stored value of the current record or of the edit buffer, where it is kept.
const Value& storedValue(const Recordset::Impl& r, int index) {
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
    return field(index).type != kBoolean && storedValue(*impl_, index).isNull();
}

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
    impl_->buffer[static_cast<size_t>(index)] = checkedRaw(v, f);
    impl_->dirty[static_cast<size_t>(index)] = true;
}

void Recordset::setValue(int index, const com::VARIANT& v) {
    const FieldInfo& f = field(index);
    impl_->connection();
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
        if (!r.dirty[i]) continue;
        const std::string q = quoteName(r.baseColumns[i]);
        columns += (columns.empty() ? "" : ", ") + q;
        marks += marks.empty() ? "?" : ", ?";
        sets += (sets.empty() ? "" : ", ") + q + " = ?";
        values.push_back(r.buffer[i]);
    }
    if (r.editMode == kEditAdd) {
        const std::string sql = values.empty()
                                    ? "INSERT INTO " + quoteName(r.baseTable) + " DEFAULT VALUES"
                                    : "INSERT INTO " + quoteName(r.baseTable) + " (" + columns + ") VALUES (" + marks + ")";
        detail::run(c, sql, values);
        const int64_t key = sqlite3_last_insert_rowid(c);
        const bool wasAtEnd = r.pos >= r.count();
        r.keys.push_back(key);
        if (wasAtEnd) r.pos = r.count();
        r.lastModified = {key, true};
    } else {
        if (!values.empty()) {
            values.push_back(Value::integer(r.editKey));
            const int64_t changed =
                detail::run(c, "UPDATE " + quoteName(r.baseTable) + " SET " + sets + " WHERE rowid = ?", values);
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
    r.keys.erase(r.keys.begin() + r.pos);
    r.afterDelete = true;
    r.invalidate();
}

Bookmark Recordset::bookmark() const {
    impl_->requireCurrent();
    if (impl_->keyed) return {impl_->keys[static_cast<size_t>(impl_->pos)], true};
    return {impl_->pos, true};
}

void Recordset::setBookmark(const Bookmark& b) {
    impl_->connection();
    if (!b.valid) throw Error(kInvalidBookmark);
    const int64_t p = impl_->positionOfKey(b.key);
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
    order += "rowid";
    loadKeys(r, order);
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
    if (op != "=" && keyValues.size() != 1) throw Error(kInvalidArgument, "range seek on one field");
    leaveEdit(r);
    std::string where;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        where += (i ? " AND " : "") + quoteName(r.indexFields[i].name) + " " + (i ? "=" : op) + " ?";
    }
    const bool backwards = op == "<" || op == "<=";
    std::string order;
    for (const auto& f : r.indexFields)
        order += quoteName(f.name) + ((f.descending != backwards) ? " DESC, " : ", ");
    order += backwards ? "rowid DESC" : "rowid";
    Statement st(c, "SELECT rowid FROM " + quoteName(r.baseTable) + " WHERE " + where + " ORDER BY " + order + " LIMIT 1");
    for (size_t i = 0; i < keyValues.size(); ++i) st.bind(static_cast<int>(i) + 1, keyValues[i]);
    int64_t found = -1;
    if (st.step()) found = r.positionOfKey(st.columnInt(0));
    st.reset();
    r.afterDelete = false;
    r.invalidate();
    r.noMatch = found < 0;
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
        Statement st(c, "SELECT dao_key FROM (SELECT " + cols + " FROM " + quoteName(r.baseTable) + ") AS " +
                            quoteName(r.baseTable) + " WHERE (" + expr + ")");
        st.bindAll(params);
        while (st.step()) matching.insert(st.columnInt(0));
    } else {
        std::string cols;
        for (size_t i = 0; i < r.fields.size(); ++i) cols += (i ? ", ? AS " : "? AS ") + quoteName(r.fields[i].name);
        perRow = std::make_unique<Statement>(c, "SELECT 1 FROM (SELECT " + cols + ") WHERE (" + expr + ")");
    }
    auto matches = [&](int64_t p) {
        if (r.keyed) return matching.count(r.keys[static_cast<size_t>(p)]) > 0;
        perRow->reset();
        const auto& row = r.rows[static_cast<size_t>(p)];
        for (size_t i = 0; i < row.size(); ++i) perRow->bind(static_cast<int>(i) + 1, row[i]);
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
    case FindFrom::Next: start = r.afterDelete ? r.pos : r.pos + 1; break;
    case FindFrom::Previous: start = r.pos - 1, step = -1; break;
    }
    leaveEdit(r);
    for (int64_t p = std::max<int64_t>(std::min(start, n), -1); p >= 0 && p < n; p += step) {
        if (matches(p)) {
            r.pos = p;
            r.afterDelete = false;
            r.noMatch = false;
            r.invalidate();
            return;
        }
    }
    r.noMatch = true;
}

}  // namespace

void Recordset::findFirst(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::First); }
void Recordset::findLast(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Last); }
void Recordset::findNext(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Next); }
void Recordset::findPrevious(const std::string& criteria, const std::vector<Value>& p) { find(*impl_, criteria, p, FindFrom::Previous); }
bool Recordset::noMatch() const { return impl_->noMatch; }

}  // namespace dao
