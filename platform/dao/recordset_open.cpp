// How a recordset is opened: the statement behind its source (a table, a stored query or a
// SELECT), kept per connection, its rows read or known by their keys, and the forward-only row
// reader. The recordset's moves and edits are in recordset.cpp.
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
            f.type = (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()) ? kLong
                                                                                                            : kDouble;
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

}  // namespace

// ---- opening -------------------------------------------------------------------------------------

void Recordset::Impl::loadKeys(const std::string& orderBy) {
    Statement st(connection(), "SELECT rowid FROM " + quoteName(baseTable) + orderBy);
    keys.clear();
    while (st.step()) keys.push_back(st.columnInt(0));
}

namespace {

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
        FieldInfo f =
            source ? *source : expressionField(name, sqlite3_column_decltype(st, i), r.rows, static_cast<size_t>(i));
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
        if (i == 0)
            base = table;
        else if (base != table)
            return false;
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
        if (type == kOpenTable && def.linked())
            throw Error(kOperationNotSupported, "a linked table opens as a dynaset");
        bool keyedOk = !def.linked() && (type == kOpenTable || type == kOpenDynaset);
        if (keyedOk) {
            r->baseTable = def.name;
            r->fields = def.fields;
            for (const auto& f : def.fields) r->baseColumns.push_back(f.name);
            try {
                r->loadKeys(" ORDER BY rowid");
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
        if (keyed)
            r->updatable = writable;
        else
            materialise(*r, q, parameters);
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

}  // namespace dao
