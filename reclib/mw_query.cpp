// Behaviour the callers leave open, decided here:
// - Without a bound definition (none made or opened yet, or the stored query could not be
//   opened) every operation that needs one gives kDataAccessError and changes nothing; readers
//   still set their out values to 0 or empty, as they do on any failure.
// - A text value goes into the term as one Jet text literal, its double quotes doubled, so the
//   value can neither end the literal nor reach the SQL around it; * and ? in it keep their
//   pattern meaning. The stored query has to carry its condition as text (the query editor reads
//   it back), so the value cannot travel as a bound parameter.
// - Currency amounts are written in the fixed form of com::currencyText ("." and no grouping),
//   never in the process locale's.
// - A date outside the years 100 to 9999 writes no condition, like a code outside the list.
// - Table and field names given to SortQuery and GetFieldRange must name a table and one of its
//   columns; anything else gives kDataAccessError and leaves the SQL as it was.
// - A Null first or last value of GetFieldRange reads as 0, as does a value that does not convert.
// - DeleteRecord on a result that cannot be written, or at a position past the end, gives
//   kDataAccessError, not kOk: the record is still there.
#include "reclib/mw_query.h"

#include "reclib/transaction.h"

#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/schema.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace reclib {

namespace {

// --- conditions ---------------------------------------------------------------------------------

std::optional<std::string> textCondition(const std::string& field, int code, const std::string& value) {
    // The code says where wildcards go: 1 begins with the value, 2 contains it, 3 is the value
    // alone, 4 ends with it. Field name, code 1 and value ab give ((name) Like "ab*").
    const char* before = nullptr;
    const char* after = nullptr;
    switch (code) {
    case 1: before = "", after = "*"; break;
    case 2: before = "*", after = "*"; break;
    case 3: before = "", after = ""; break;
    case 4: before = "*", after = ""; break;
    default: return std::nullopt;
    }
    // The wildcards are joined on before quoting, so they land inside the literal. Code 3 also
    // compares with Like, so a * typed by the user still works as a pattern there.
    return "((" + field + ") Like " + dao::jetTextLiteral(before + value + after) + ")";
}

// The comparisons shared by numbers and currency, with the values already written as text.
std::optional<std::string> compareCondition(const std::string& field, int code, const std::string& from,
                                            const std::string& to) {
    // This prefix leaves one parenthesis open, which each return below closes. Field n, code 1, 3
    // and 7 give ((n) Between 3 And 7), both ends included; the second value is used by code 1
    // only.
    const std::string f = "((" + field + ")";
    switch (code) {
    case 1: return f + " Between " + from + " And " + to + ")";
    case 2: return f + "=" + from + ")";
    case 3: return f + "!=" + from + ")";
    case 4: return f + ">" + from + ")";
    case 5: return f + "<" + from + ")";
    case 6: return f + ">=" + from + ")";
    case 7: return f + "<=" + from + ")";
    default: return std::nullopt;
    }
}

std::optional<std::string> numberCondition(const std::string& field, int code, int32_t from, int32_t to) {
    return compareCondition(field, code, std::to_string(from), std::to_string(to));
}

std::optional<std::string> currencyCondition(const std::string& field, int code, const com::CY& from,
                                             const com::CY& to) {
    // An unlisted code is turned away before the amounts are formatted.
    if (code < 1 || code > 7) return std::nullopt;
    return compareCondition(field, code, com::currencyText(from), com::currencyText(to));
}

// The start (0:0:0) or end (23:59:59) of the date's calendar day as a Jet date literal.
std::optional<std::string> dayLiteral(const com::Date& date, bool end) {
    // The time of day is dropped: only the calendar day counts. A date that cannot be split gives
    // no literal, and dateCondition then writes no condition.
    const auto p = com::splitDate(date.value);
    if (!p) return std::nullopt;
    char text[64];
    // Jet reads date literals as month/day/year whatever the locale. The end of 5 March 2001
    // becomes #3/5/2001 23:59:59#.
    std::snprintf(text, sizeof text, "#%d/%d/%d %d:%d:%d#", p->month, p->day, p->year, end ? 23 : 0,
                  end ? 59 : 0, end ? 59 : 0);
    return std::string(text);
}

std::optional<std::string> dateCondition(const std::string& field, int code, const com::Date& from,
                                         const com::Date& to) {
    if (code < 1 || code > 7) return std::nullopt;
    const auto startA = dayLiteral(from, false);
    const auto endA = dayLiteral(from, true);
    const auto endB = dayLiteral(to, true);
    // All three literals are required whatever the code, so the second date must be valid even for
    // codes 2 to 7, which do not use it.
    if (!startA || !endA || !endB) return std::nullopt;
    const std::string f = "((" + field + ")";
    // Comparisons work on whole days, since a stored value may carry a time. For 5 March, code 2
    // covers 0:0:0 to 23:59:59, code 4 starts after 23:59:59 and code 5 ends before 0:0:0, so a
    // value at 14:30 on that day is equal, not later.
    switch (code) {
    case 1: return f + " Between " + *startA + " And " + *endB + ")";
    case 2: return f + " Between " + *startA + " And " + *endA + ")";
    // NOT encloses the whole range and opens a parenthesis of its own, hence the two closing ones.
    case 3: return "(NOT " + f + " Between " + *startA + " And " + *endA + "))";
    case 4: return f + " > " + *endA + ")";
    case 5: return f + " < " + *startA + ")";
    case 6: return f + " >= " + *startA + ")";
    default: return f + " <= " + *endA + ")";
    }
}

Result setTerm(std::string& term, std::optional<std::string> condition) {
    // Without a condition the old term stays, and the answer is still kOk, so a caller cannot tell
    // from the result that nothing was set.
    if (condition) term = std::move(*condition);
    return kOk;
}

Result addTerm(std::string& term, int join, const std::optional<std::string>& condition) {
    const std::string c = condition.value_or(std::string());
    // The join word goes in front of the new condition, so the term should already hold one. Term
    // A with join 3 and condition B gives A AND (NOT B). Nothing is put around the old term: A
    // joined with B by 2 and then C by 1 reads A OR B AND C, where AND binds first.
    switch (join) {
    case 1: term += " AND " + c; break;
    case 2: term += " OR " + c; break;
    case 3: term += " AND (NOT " + c + ")"; break;
    case 4: term += " OR (NOT " + c + ")"; break;
    default: break;
    }
    return kOk;
}

Result getTerm(std::string* out, std::optional<std::string> condition) {
    // A null out is accepted, and an absent condition leaves the string as it was; both answer
    // kOk.
    if (out && condition) *out = std::move(*condition);
    return kOk;
}

// --- names --------------------------------------------------------------------------------------

bool sameName(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal takes no end for b and would otherwise read
    // past it. Only ASCII letters are folded; the bytes of other characters must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// --- range values -------------------------------------------------------------------------------

void rangeValue(const com::Variant& v, int32_t& out) {
    // The overloads differ only in the target type, which lets FieldRange choose one by its
    // template argument. The converted value is used only when the call succeeds and the type is
    // the one asked for.
    com::Variant c;
    out = com::VariantChangeType(&c, &v, 0, com::VT_I4) == com::S_OK && c.vt == com::VT_I4 ? c.lVal : 0;
}

void rangeValue(const com::Variant& v, com::Date& out) {
    com::Variant c;
    out.value = com::VariantChangeType(&c, &v, 0, com::VT_DATE) == com::S_OK && c.vt == com::VT_DATE ? c.date : 0;
}

void rangeValue(const com::Variant& v, com::CY& out) {
    com::Variant c;
    out = com::VariantChangeType(&c, &v, 0, com::VT_CY) == com::S_OK && c.vt == com::VT_CY ? c.cyVal : com::CY{};
}

}  // namespace

// --- lifecycle ----------------------------------------------------------------------------------

CMwQuery::CMwQuery() : CRecordCursor(FieldWrite::Direct) {}

// Only the name is taken here; nothing can be opened until Create binds a database.
CMwQuery::CMwQuery(std::string queryName)
    : CRecordCursor(FieldWrite::Direct), queryName_(std::move(queryName)) {}

// Drops the recordset and the definition through Delete, as an explicit call would.
CMwQuery::~CMwQuery() { Delete(); }

Result CMwQuery::Create(dao::Database* database) {
    return guarded([&] {
        // The recordset goes before the definition it was opened from, an order kept wherever both
        // are dropped.
        recordset_.reset();
        queryDef_.reset();
        pendingName_.clear();
        // The pointer is borrowed, so the database must stay alive until Delete or another Create.
        // A null one unbinds the object and answers kDataAccessError.
        database_ = database;
        return database_ ? kOk : kDataAccessError;
    });
}

Result CMwQuery::CreateQuery(const char* name) {
    return guarded([&] {
        if (!database_) return kDataAccessError;
        recordset_.reset();
        queryDef_.reset();
        pendingName_.clear();
        // A null name asks for a definition that is never stored: no pending name is set, so
        // Append refuses it. With a name, a stored query of that name is removed first to make
        // room for Append.
        if (name) {
            for (const std::string& stored : database_->queryNames()) {
                if (stored == name) {
                    if (DeleteQuery(stored) != kOk) return kDataAccessError;
                    break;
                }
            }
        }
        // The definition stays temporary until Append stores it under its name, so that its SQL
        // is checked before anything of it reaches the file.
        queryDef_ = database_->createQueryDef();
        // Set only after the definition exists, so a failed creation leaves no name waiting.
        if (name) pendingName_ = name;
        return kOk;
    });
}

Result CMwQuery::OpenQuery() {
    return guarded([&] {
        // Everything old is dropped before the lookup, so a failed open leaves the object unbound
        // and not still on the previous query.
        recordset_.reset();
        queryDef_.reset();
        pendingName_.clear();
        if (!database_) return kDataAccessError;
        queryDef_ = database_->queryDef(queryName_);
        return kOk;
    });
}

Result CMwQuery::OpenQuery(const std::string& name) {
    // The name is kept even when opening fails; a later OpenQuery without a name tries the same
    // one.
    queryName_ = name;
    return OpenQuery();
}

Result CMwQuery::CloseQuery() {
    return guarded([&] {
        recordset_.reset();
        // The recordset and the pending name are cleared even when there is no definition; the
        // result only tells whether there was one to close.
        pendingName_.clear();
        if (!queryDef_) return kDataAccessError;
        queryDef_.reset();
        return kOk;
    });
}

Result CMwQuery::DeleteQuery(const std::string& name) {
    return guarded([&] {
        if (!database_) return kDataAccessError;
        database_->deleteQueryDef(name);
        // The deletion comes first, so if it throws, the held definition stays. Afterwards it is
        // dropped only if it is the stored query just deleted; a temporary definition or another
        // query remains bound.
        if (queryDef_ && queryDef_->stored() && queryDef_->name() == name) {
            recordset_.reset();
            queryDef_.reset();
        }
        return kOk;
    });
}

Result CMwQuery::Delete() {
    return guarded([&] {
        recordset_.reset();
        queryDef_.reset();
        pendingName_.clear();
        // The database may be closed next; nothing may reach it through this object until Create.
        database_ = nullptr;
        return kOk;
    });
}

Result CMwQuery::GetDaoQueryDef(dao::QueryDef*& queryDef) {
    // The pointer stays owned by this object, and is null, still with kOk, when nothing is bound.
    // Append, CreateQuery, OpenQuery, CloseQuery and Delete all replace or drop the definition
    // behind it.
    queryDef = queryDef_.get();
    return kOk;
}

Result CMwQuery::GetSQL(std::string& sql) {
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        sql = queryDef_->sql();
        return kOk;
    });
}

Result CMwQuery::SetSQL(const std::string& sql) {
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        queryDef_->setSql(sql);
        return kOk;
    });
}

Result CMwQuery::SetWorkSQL(const std::string& sql) {
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        queryDef_->setConnectionSql(sql);
        return kOk;
    });
}

Result CMwQuery::SetSearchSQL(const std::string& sql) {
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        // A refused text is refused here, before anything is kept.
        queryDef_->setConnectionSql(sql);
        // Only this second step may fail without failing the call: the step above is outside the
        // try. Exceptions other than dao::Error are not caught here.
        try {
            queryDef_->setSql(sql);
        } catch (const dao::Error&) {
            // Not written: this connection keeps it, and the file its last search.
        }
        return kOk;
    });
}

Result CMwQuery::Append() {
    return guarded([&] {
        // Needs a definition from CreateQuery with a name, not stored yet. Success clears the
        // pending name, so a second Append is refused.
        if (!database_ || !queryDef_ || pendingName_.empty() || queryDef_->stored()) return kDataAccessError;
        // The temporary definition's SQL is read before the assignment replaces it. If storing
        // throws, the temporary definition and its pending name remain.
        queryDef_ = database_->createQueryDef(pendingName_, queryDef_->sql());
        pendingName_.clear();
        return kOk;
    });
}

Result CMwQuery::StoreNewQuery(const std::string& name, const std::string& sql) {
    return guarded([&] {
        if (!database_ || name.empty()) return kDataAccessError;
        // A trial run with a nameless definition. CreateQuery with the real name deletes the
        // stored query of that name, so SQL that SetSQL refuses has to be found before that point.
        Result r = CreateQuery(nullptr);
        if (r == kOk) r = SetSQL(sql);
        if (r == kOk) {
            // Deleting the old query, setting the SQL and storing the new one belong together;
            // Commit is reached only when all of them succeed.
            DatabaseTransaction transaction(database_);
            r = CreateQuery(name.c_str());
            if (r == kOk) r = SetSQL(sql);
            if (r == kOk) r = Append();
            if (r == kOk) transaction.Commit();
        }
        // Run after success and failure alike, so the object is left without a definition; r was
        // settled before and is not affected.
        CloseQuery();
        return r;
    });
}

Result CMwQuery::RewriteStoredQuery(const std::string& name, const std::string& sql) {
    return guarded([&] {
        // An absent name is refused before OpenQuery, which would drop the current definition and
        // change queryName_.
        if (!database_ || !database_->hasQuery(name)) return kDataAccessError;
        if (OpenQuery(name) != kOk || !queryDef_) return kDataAccessError;
        const Result r = SetSQL(sql);
        CloseQuery();
        return r;
    });
}

Result CMwQuery::Execute() {
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        // Rows read before the statement ran would no longer reflect the table, so the open
        // recordset is dropped first. kFailOnError makes a refused row an error where DAO would
        // otherwise pass over it.
        recordset_.reset();
        queryDef_->execute(dao::kFailOnError);
        return kOk;
    });
}

// --- records ------------------------------------------------------------------------------------

Result CMwQuery::OpenRecord() {
    return guarded([&] {
        // The old recordset goes even when the open then fails, so a failed call never leaves
        // earlier rows to be read as new ones.
        recordset_.reset();
        if (!queryDef_) return kDataAccessError;
        // A dynaset lets rows be edited and deleted through it, where OpenSnapshot below gives a
        // fixed, read-only set.
        recordset_ = queryDef_->openRecordset(dao::kOpenDynaset, 0);
        return kOk;
    });
}

Result CMwQuery::OpenSnapshot() {
    return guarded([&] {
        recordset_.reset();
        if (!queryDef_) return kDataAccessError;
        recordset_ = queryDef_->openRecordset(dao::kOpenSnapshot, dao::kReadOnlyRecordset);
        return kOk;
    });
}

Result CMwQuery::GetFieldNum(int16_t& count) {
    count = 0;
    return guarded([&] {
        if (!queryDef_) return kDataAccessError;
        // The columns come from the definition, so the field calls work without an open recordset.
        count = static_cast<int16_t>(queryDef_->fields().size());
        return kOk;
    });
}

Result CMwQuery::GetFieldName(int index, std::string& name) {
    name.clear();
    return guarded([&] {
        if (!queryDef_ || index < 0) return kDataAccessError;
        const auto fields = queryDef_->fields();
        // Indexes count from 0: with three columns 2 is the last accepted and 3 is refused.
        // Negative ones are turned away above, before the conversion to an unsigned type.
        if (static_cast<std::size_t>(index) >= fields.size()) return kDataAccessError;
        name = fields[static_cast<std::size_t>(index)].name;
        return kOk;
    });
}

Result CMwQuery::GetFieldType(int index, int16_t& type) {
    type = 0;
    return guarded([&] {
        if (!queryDef_ || index < 0) return kDataAccessError;
        const auto fields = queryDef_->fields();
        if (static_cast<std::size_t>(index) >= fields.size()) return kDataAccessError;
        type = fields[static_cast<std::size_t>(index)].type;
        return kOk;
    });
}

Result CMwQuery::GetRecordNum(int32_t& count) {
    count = 0;
    if (!queryDef_) return kDataAccessError;
    // A query whose SQL cannot be opened reads as empty.
    return CountRecords(count);
}

// --- search term --------------------------------------------------------------------------------

Result CMwQuery::ResetSearchTerm() {
    // Only the gathered text is cleared; the definition's SQL is not touched.
    searchTerm_.clear();
    return kOk;
}

Result CMwQuery::SetSearchTerm(const std::string& field, int code, const std::string& value) {
    // The Set forms replace the term, the Add forms extend it and the Get forms below write to the
    // caller's string and leave the term alone. The type of the values selects the condition
    // builder.
    return guarded([&] { return setTerm(searchTerm_, textCondition(field, code, value)); });
}

Result CMwQuery::SetSearchTerm(const std::string& field, int code, int32_t from, int32_t to) {
    return guarded([&] { return setTerm(searchTerm_, numberCondition(field, code, from, to)); });
}

Result CMwQuery::SetSearchTerm(const std::string& field, int code, const com::Date& from, const com::Date& to) {
    return guarded([&] { return setTerm(searchTerm_, dateCondition(field, code, from, to)); });
}

Result CMwQuery::SetSearchTerm(const std::string& field, int code, const com::CY& from, const com::CY& to) {
    return guarded([&] { return setTerm(searchTerm_, currencyCondition(field, code, from, to)); });
}

Result CMwQuery::SetSearchTerm(const std::string& text) {
    return guarded([&] {
        // Taken as it stands, without quoting or checks, so the caller must supply a complete
        // condition.
        searchTerm_ = text;
        return kOk;
    });
}

Result CMwQuery::AddSearchTerm(int join, const std::string& field, int code, const std::string& value) {
    return guarded([&] { return addTerm(searchTerm_, join, textCondition(field, code, value)); });
}

Result CMwQuery::AddSearchTerm(int join, const std::string& field, int code, int32_t from, int32_t to) {
    return guarded([&] { return addTerm(searchTerm_, join, numberCondition(field, code, from, to)); });
}

Result CMwQuery::AddSearchTerm(int join, const std::string& field, int code, const com::Date& from,
                               const com::Date& to) {
    return guarded([&] { return addTerm(searchTerm_, join, dateCondition(field, code, from, to)); });
}

Result CMwQuery::AddSearchTerm(int join, const std::string& field, int code, const com::CY& from,
                               const com::CY& to) {
    return guarded([&] { return addTerm(searchTerm_, join, currencyCondition(field, code, from, to)); });
}

Result CMwQuery::AddSearchTerm(const std::string& text) {
    return guarded([&] {
        // The parentheses keep the added text together: term A with B OR C gives A AND (B OR C).
        searchTerm_ += " AND (" + text + ")";
        return kOk;
    });
}

Result CMwQuery::GetSearchTerm(std::string* out, const std::string& field, int code, const std::string& value) {
    return guarded([&] { return getTerm(out, textCondition(field, code, value)); });
}

Result CMwQuery::GetSearchTerm(std::string* out, const std::string& field, int code, int32_t from, int32_t to) {
    return guarded([&] { return getTerm(out, numberCondition(field, code, from, to)); });
}

Result CMwQuery::GetSearchTerm(std::string* out, const std::string& field, int code, const com::Date& from,
                               const com::Date& to) {
    return guarded([&] { return getTerm(out, dateCondition(field, code, from, to)); });
}

Result CMwQuery::GetSearchTerm(std::string* out, const std::string& field, int code, const com::CY& from,
                               const com::CY& to) {
    return guarded([&] { return getTerm(out, currencyCondition(field, code, from, to)); });
}

// --- ordering and ranges ------------------------------------------------------------------------

bool CMwQuery::IsColumnOf(const std::string& table, const std::string& field) const {
    try {
        if (!database_) return false;
        // SortQuery joins these names straight into its SQL, so they must first be found in the
        // database's own definitions.
        if (!database_->hasTable(table)) return false;
        std::string column = field;
        const auto dot = field.find('.');
        // A name may be qualified. For table spot, Spot.name splits at the first dot, the prefix
        // matches without regard to case, and name is looked up among the columns.
        if (dot != std::string::npos) {
            if (!sameName(field.substr(0, dot), table)) return false;
            column = field.substr(dot + 1);
        }
        if (column.empty()) return false;
        const dao::TableDef def = database_->tableDef(table);
        return std::any_of(def.fields.begin(), def.fields.end(),
                           [&](const dao::FieldInfo& f) { return sameName(f.name, column); });
    } catch (...) {
        // An error while looking counts as "not a column", so SortQuery refuses the name.
        return false;
    }
}

Result CMwQuery::SortQuery(const std::string& table, const std::string& field, int descending) {
    return guarded([&] {
        if (!queryDef_ || !IsColumnOf(table, field)) return kDataAccessError;
        // The field appears as given, qualifier included: table spot and field name give SELECT
        // name FROM spot ORDER BY name, on three lines.
        std::string sql = "SELECT " + field + "\r\nFROM " + table + "\r\nORDER BY " + field;
        // Exactly 1 sorts downwards; any other value sorts upwards.
        if (descending == 1) sql += " DESC";
        sql += ";";
        return SetSQL(sql);
    });
}

template <class Value>
Result CMwQuery::FieldRange(const std::string& table, const std::string& field, Value& low, Value& high) {
    return guarded([&] {
        // Sorting upwards puts the lowest value in the first row and the highest in the last. This
        // replaces the definition's SQL, and the sorting statement stays there afterwards. A
        // refused name returns before low and high are touched.
        if (SortQuery(table, field, 0) != kOk) return kDataAccessError;
        low = Value{};
        high = Value{};
        // A result that cannot be opened counts as an empty range: both values are zero and the
        // answer is kOk.
        if (OpenRecord() != kOk) return kOk;
        try {
            // Without rows there is nothing to move to, and both values stay zero. Rows 4, 9, 15
            // give 4 and 15; a single row gives the same value twice.
            if (!recordset_->eof()) {
                recordset_->moveFirst();
                rangeValue(recordset_->value(0), low);
                recordset_->moveLast();
                rangeValue(recordset_->value(0), high);
            }
        } catch (const dao::Error&) {
        }
        // Also reached after a dao::Error in the block above, in which case values already read
        // are kept and the rest stay zero.
        CloseRecord();
        return kOk;
    });
}

Result CMwQuery::GetFieldRange(const std::string& table, const std::string& field, int32_t& low, int32_t& high) {
    // Each of the three overloads instantiates the template for its type, which in turn selects
    // the matching rangeValue.
    return FieldRange(table, field, low, high);
}

Result CMwQuery::GetFieldRange(const std::string& table, const std::string& field, com::Date& low,
                               com::Date& high) {
    return FieldRange(table, field, low, high);
}

Result CMwQuery::GetFieldRange(const std::string& table, const std::string& field, com::CY& low, com::CY& high) {
    return FieldRange(table, field, low, high);
}

}  // namespace reclib
